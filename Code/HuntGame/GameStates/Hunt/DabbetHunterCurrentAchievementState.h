#pragma once
// The pop-up after a hunt that shows the contract's outcome: the contract pane counts up its
// rows and rewards, a finished "Hunting Series" contract moves the series on and is saved,
// and the continue bar then waits for the player.

#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class DabbetHunterCurrentAchievementState : public GameState
{
public:
    DabbetHunterCurrentAchievementState();
    ~DabbetHunterCurrentAchievementState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// In the state and node registries and among the game's screens (created set up).
    static bool RegisterType();
    static GameState* CreateScreen(const char* tag, const char* argument);

    void OnLastStrongRelease() override {}
    /// ('cont', 'down') once the page is open and the continue bar in: the page closes.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// One step of the phases while active; 0 once the page has closed.
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocking; }
    bool DeleteWhenFinished() override { return true; }

    /// LoadUI, Bind and Start; 1.
    virtual int Setup();
    /// The layout from "UI/CurrentAchievementState/" on the HUD camera.
    virtual void LoadUI(int reload);
    /// The page, the pane (its 'kill' child, filled after a hunt) and the continue bar.
    virtual void Bind();
    virtual void Start();

    int GetPhase() const { return m_Phase; }
    bool IsFirstMission() const { return m_bFirstMission; }
    DabbetHunterContractPane& GetPane() { return m_Pane; }
    KestSceneNode* GetPage() const { return m_Page.Get(); }
    KestSceneNode* GetContinueBar() const { return m_ContinueBar.Get(); }

private:
    int Step();
    /// A finished "Hunting Series" contract: the series moves on and is saved.
    void OnPaneDone();

    int m_Phase;
    float m_PhaseTimer;
    bool m_bBlocking;
    bool m_bFirstMission;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestSceneNode> m_ContinueBar;
    DabbetHunterContractPane m_Pane;
};
