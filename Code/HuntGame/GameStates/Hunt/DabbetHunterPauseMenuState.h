#pragma once
// The hunt's pause menu: the framework's pause menu with the current contract's progress on a
// page of its own, a banner naming the contract, its own sound and music labels and a cycle
// through the story level's aiming schemes. After opening, its button strip opens the play
// container once the contract's rows have been shown finished, then the home and retry ones.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "KestGame/GameStates/PauseMenuState.h"

class DabbetHunterStory;

class DabbetHunterPauseMenuState : public PauseMenuState
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// Registers the menu in the pause-menu registry, as a scene node and as a game screen.
    static bool RegisterType();

    enum
    {
        /// The strip: waiting to show the rows, opening the play container, opening the home and
        /// retry containers, over.
        kStripShowRows = 0,
        kStripOpenPlay = 1,
        kStripEnding = 2,
        kStripOver = 3,
    };
    static constexpr float kRowsDelay = 0.125f;
    static constexpr float kStripStepSeconds = 0.06f;
    /// Width the contract's name is fitted to in the banner.
    static constexpr float kBannerTextWidth = 230.0f;
    /// The render layer of the menu: the one the game's last camera (the overlay over the
    /// world and the HUD) draws.
    static constexpr int kMenuRenderLayer = 3;

    DabbetHunterPauseMenuState();
    ~DabbetHunterPauseMenuState() override;

    /// 'retr' released with input allowed first restores the unsaved progress of the current
    /// and persistent groups; every message then goes to the framework's menu.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The framework's update; while open, the strip.
    int Update() override;
    bool IsTransitioning() override;
    bool SlidePanels(bool out, bool immediate) override;
    void RefreshSoundIcons() override;
    /// The next of the story level's 30 aiming schemes (29 wraps to 0).
    void OnControlToggle() override;
    void RefreshControlMethodText() override;
    void LoadUI(int reload) override;
    void BindButtons() override;
    void Open() override;
    void SaveIfSettingsChanged() override { PauseMenuState::SaveIfSettingsChanged(); }

    int GetStripState() const { return m_StripState; }
    KestSceneNode* GetContractPage() const { return m_ContractPage.Get(); }
    DabbetHunterContractPane& GetContractPane() { return m_ContractPane; }
    KestSceneNode* GetPlayContainer() const { return m_PlayContainer.Get(); }
    KestSceneNode* GetHomeContainer() const { return m_HomeContainer.Get(); }
    KestSceneNode* GetRetryContainer() const { return m_RetryContainer.Get(); }
    KestSceneNode* GetSfxLabel() const { return m_Spare[0].Get(); }
    KestSceneNode* GetMusicLabel() const { return m_Spare[1].Get(); }
    KestSceneNode* GetControlText() const { return m_ControlMethodText.Get(); }
    KestSceneNode* GetBannerIcon() const { return m_BannerIcon.Get(); }
    KestSceneNode* GetBannerTarget() const { return m_BannerTarget.Get(); }
    KestSceneNode* GetBannerTitle() const { return m_BannerTitle.Get(); }
    KestSceneNode* GetAchievedSprite() const { return m_Achieved.Get(); }
    KestSceneNode* GetNotAchievedSprite() const { return m_NotAchieved.Get(); }

protected:
    /// The banner of the contract (the current group's first active achievement).
    void FillBanner();
    /// The running level when it is the hunt's story level, else null.
    static DabbetHunterStory* CurrentStory();
    /// The strip's step after the framework's update.
    void UpdateStrip();
    /// Shows or hides the hunt HUD's pause button (its panel), which does nothing under the menu.
    static void ShowHudPauseButton(bool shown);

    int m_StripState;
    float m_StripTimer;
    KestStrongRef<KestSceneNode> m_ContractPage;
    KestStrongRef<KestSceneNode> m_HomeContainer;
    KestStrongRef<KestSceneNode> m_PlayContainer;
    KestStrongRef<KestSceneNode> m_RetryContainer;
    KestStrongRef<KestSceneNode> m_BannerTitle;
    KestStrongRef<KestSceneNode> m_BannerLine0;
    KestStrongRef<KestSceneNode> m_BannerLine1;
    KestStrongRef<KestSceneNode> m_BannerTarget;
    KestStrongRef<KestSceneNode> m_Achieved;
    KestStrongRef<KestSceneNode> m_NotAchieved;
    KestStrongRef<KestSceneNode> m_BannerIcon;
    /// The node the contract pane is bound to ('kill' of the contract page).
    KestStrongRef<KestSceneNode> m_ContractNode;
    DabbetHunterContractPane m_ContractPane;
};
