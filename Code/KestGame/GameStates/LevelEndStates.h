#pragma once
// The screens that close a piece of play.
//
// [SECTION] LevelWinState: the level-complete screen ("LevelWin")
// [SECTION] LevelUpState: the gold reward pop-up
// [SECTION] ExperienceLevelNotMetState: "Licence Level %d needed to hunt!"
// [SECTION] GameCompleteState: the end-of-game screen ("GameComplete")
//
// The panels are the layouts' transition nodes: they slide in and out through the
// transition calls at the top of LevelEndStates.cpp.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class KestCamera;

// ---------------------------------------------------------------------------
// [SECTION] LevelWinState
// ---------------------------------------------------------------------------

/// The level-complete screen: 'play', 'retr' and 'home' on a sliding panel.
class LevelWinState : public GameState
{
public:
    /// Status codes the game object turns into its follow-up.
    enum Status
    {
        kStatusNone = 0,
        kStatusRetry = 1,
        kStatusHome = 2,
        kStatusPlayOn = 3,
        kStatusHomeWithOffer = 4,
    };
    /// Panel phases.
    enum Phase
    {
        kPhaseShow = 0,
        kPhaseWaiting = 1,
        kPhaseCloseRequested = 6,
        kPhaseSlidingOut = 7,
        kPhaseSettling = 8,
    };

    LevelWinState();
    ~LevelWinState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// Removes every child.
    void OnLastStrongRelease() override;
    int GetStatus() override { return m_Status; }
    /// While active: the joystick retry in phase 1, the slide-in in phase 0, then the close
    /// sequence; 0 on the third update after the panel stopped.
    int Update() override;
    bool BlocksLowerStates() override { return true; }
    bool DeleteWhenFinished() override { return false; }
    /// Presses of 'play', 'retr' and 'home' while the panel rests; all else handled without
    /// action; nothing is handled while the panel slides.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    // -- Operations, in slot order ------------------------------------------------------
    /// Front-end page 1, the layout with the camera, the panel hidden, phase and status 0,
    /// the "LevelWin" music. 1.
    virtual int Setup(KestCamera* camera);
    virtual void EmptyHook() {}
    virtual bool PlaysMusic() { return true; }
    virtual void SetHomeStatus() { m_Status = kStatusHome; }
    virtual void BeginClose() { m_Phase = kPhaseCloseRequested; }
    virtual const char* GetLayoutPath() { return "UI//LevelWinScreen//WinScreen"; }
    /// The layout, the theme's level-list name in every anchor's 'bgr ' > 'name', the panel.
    virtual void LoadUI(int reload, KestCamera* camera);
    virtual void OnCloseStarted() { m_Phase = kPhaseSlidingOut; }
    virtual bool SkipsPanelSlide() { return false; }
    /// The panel exists and slides.
    virtual bool IsPanelBusy();
    /// The panel's slide; false without a panel.
    virtual bool SlidePanel(bool out, bool immediate);
    virtual int FurtherOperation() { return 0; }

    /// The joystick's retry: button 0 or 7 of the current level HUD's virtual controller held
    /// down (false without one).
    virtual bool IsRetryButtonHeld();

    int GetPhase() const { return m_Phase; }
    const TypeName& GetWeaponOfferName() const { return m_WeaponOfferName; }
    KestSceneNode* GetPanel() const { return m_Panel.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestCamera* GetCamera() const { return m_Camera; }

protected:
    /// 'retr': status 1, close, "Retry" logged, button sound.
    void Retry();
    /// The current level's leave step (Level::OnLeaveLevelCompleteScreen).
    void LeaveLevelCompleteScreen();

    int m_Status;
    TypeName m_WeaponOfferName;
    int m_Phase;
    int m_SettleFrames;
    KestStrongRef<KestSceneNode> m_Panel;
    KestCamera* m_Camera;
    ScreenAlignedNodes m_Anchors;
};

// ---------------------------------------------------------------------------
// [SECTION] LevelUpState
// ---------------------------------------------------------------------------

/// The gold reward pop-up ("LevelUpState").
class LevelUpState : public GameState
{
public:
    LevelUpState();
    ~LevelUpState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int GetStatus() override { return 0; }
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Keeps the gold, loads "UI/LevelUpState/LevelUpState" with the HUD camera, binds, hides
    /// the panel, show pending. 1.
    virtual int Setup(int gold);

    int GetGold() const { return m_Gold; }
    bool IsClosing() const { return m_bClosing; }
    KestFontHandle* GetText(int index) const { return index >= 0 && index < 3 ? m_Texts[index].Get() : nullptr; }
    KestFontHandle* GetIconText() const { return m_IconText.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    void Bind();
    void Show();

    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Panel;
    KestStrongRef<KestFontHandle> m_Texts[3];
    KestStrongRef<KestFontHandle> m_IconText;
    int m_InputGate;
    bool m_bBlocks;
    bool m_bDeactivated;
    bool m_bBlocked;
    bool m_bShowPending;
    bool m_bClosing;
    int m_Gold;
};

// ---------------------------------------------------------------------------
// [SECTION] ExperienceLevelNotMetState
// ---------------------------------------------------------------------------

/// "Licence Level %d needed to hunt!" until 'back' ("ExperienceLevelNotMetState").
class ExperienceLevelNotMetState : public GameState
{
public:
    ExperienceLevelNotMetState();
    ~ExperienceLevelNotMetState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int GetStatus() override { return 0; }
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Keeps the level, loads "UI/ExperienceLevelNotMetState/ExperienceLevelNotMetState",
    /// binds and shows. 1.
    virtual int Setup(int level);

    int GetPhase() const { return m_Phase; }
    int GetLevel() const { return m_Level; }
    KestFontHandle* GetLevelText() const { return m_LevelText.Get(); }

protected:
    void Bind();
    void Show();

    int m_Phase;
    ScreenAlignedNodes m_Anchors;
    std::vector<KestSceneNode*> m_Panels;
    KestStrongRef<KestSceneNode> m_Page;
    bool m_bBlocks;
    int m_InputGate;
    bool m_bDeactivated;
    bool m_bBackPressed;
    int m_Level;
    KestStrongRef<KestFontHandle> m_LevelText;
};

// ---------------------------------------------------------------------------
// [SECTION] GameCompleteState
// ---------------------------------------------------------------------------

/// The end-of-game screen ("GameComplete", type "GameCompleteState").
class GameCompleteState : public GameState
{
public:
    GameCompleteState();
    ~GameCompleteState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// Pauses the last four sprites.
    void OnLastStrongRelease() override;
    int GetStatus() override { return 0; }
    /// The texts every update; the continue panel after a touch past 1 s or at 5 s; 0 once
    /// 'cont' was released and the panel rests.
    int Update() override;
    bool BlocksLowerStates() override { return false; }
    bool DeleteWhenFinished() override { return false; }
    /// 'cont' released while the continue panel rests.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Gives the two texts the built-in title font on the HUD's layer, loads the screen's own
    /// continue layout ("UI/GameCompleteState/GameCompleteState", HUD camera) and takes its
    /// middle-centre 'slid' panel, hidden. 1.
    virtual int Setup();
    /// Whether the input system reports a touch held or begun this frame; the test games
    /// answer their own.
    virtual bool IsTouched();

    int GetPhase() const { return m_Phase; }
    float GetTime() const { return m_Time; }
    KestFontHandle& GetTitle() { return m_Title; }
    KestFontHandle& GetSubtitle() { return m_Subtitle; }
    KestSceneNode* GetContinuePanel() const { return m_ContinuePanel.Get(); }

protected:
    int m_Phase;
    float m_Time;
    KestFontHandle m_Title;
    KestFontHandle m_Subtitle;
    KestSpriteHandle m_Sprites[6];
    bool m_bContinuePressed;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_ContinuePanel;  // one per screen, from the screen's own layout
};
