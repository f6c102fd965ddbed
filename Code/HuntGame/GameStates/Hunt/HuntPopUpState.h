#pragma once
// The hunt's simple pop-ups (the briefing before a hunt and the two early ends): a page opens,
// the continue bar slides in, the player's continue button ('cont' released) closes the page
// and the screen finishes.
//
// Phases: 0 page closed at once then opened, bar out at once; 1 waits for the page; 2 slides
// the bar in; 3 waits for the player; 4 page and bar shown at once, then closed and slid
// out; 5 waits for the page to close; 6 stops blocking and finishes.

#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class HuntPopUpState : public GameState
{
public:
    enum Phase
    {
        kPhaseStart = 0,
        kPhaseOpening = 1,
        kPhaseShowBar = 2,
        kPhaseWaiting = 3,
        kPhaseClose = 4,
        kPhaseClosing = 5,
        kPhaseFinished = 6,
    };

    explicit HuntPopUpState(const char* name);
    ~HuntPopUpState() override;

    void OnLastStrongRelease() override {}
    /// ('cont', 'rel ') once the page is open and the bar absent or in: the page closes.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// One step of the phases while active; 0 once finished.
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocking; }
    bool DeleteWhenFinished() override { return true; }

    int GetPhase() const { return m_Phase; }
    KestSceneNode* GetPage() const { return m_Page.Get(); }
    KestSceneNode* GetContinueBar() const { return m_ContinueBar.Get(); }

protected:
    /// Loads the layout from the folder (HUD camera, loading switched on meanwhile) and binds
    /// the page and the continue bar.
    void LoadLayout(const char* folder);
    /// Phase 0 run at once, the anchors played, blocking while there is a page.
    void Start();
    int Step();
    SlideTransitionNode* GetMiddleAnchor() { return m_Anchors.FindAnchor(2, 1); }

    int m_Phase;
    float m_PhaseTimer;
    bool m_bBlocking;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestSceneNode> m_ContinueBar;
};

/// Loads a hunt screen's layout folder into its anchors on the HUD camera, with resource
/// loading switched on meanwhile (screens load while a level runs with it off).
void LoadHuntScreenLayout(ScreenAlignedNodes* anchors, const char* folder, int reload);
