#pragma once
// Page 11: the theme select, where the player chooses what to hunt. Two modes: the Hunting
// Series of the four themes (browsed by swiping or with the arrows) and the bounty board of
// contracts; in both the mission board shows up to three cards. A card's button, or the play
// button for the current mission, starts the hunt once the mission's requirements and the
// player's energy pass. The page also shows the player stats bar and the contract pane of the
// current mission, runs the front-end tutorials and the content placements, and owns the
// "ThemeSelect" element of the save.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"
#include "HuntGame/GameStates/FrontEnd/ThemeSelectBoard.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <string>
#include <vector>

class EmitterHandle;
class PlayerStatsBarNode;
class PlayerStatsBarState;
class TiXmlElement;
class TutorialState;

/// Page 11: the theme select.
class DabbetHunterFrontEndPageThemeSelect : public FrontEndPageBase
{
public:
    /// The tutorials the page shows, each once (FirstContractOnThemeSelect once per entry until
    /// the player has read it to its end; none comes back once read).
    enum Tutorial
    {
        kTutorialFirstContract = 0,
        kTutorialBountyBoard,
        kTutorialBountyBoardSelectContract,
        kTutorialMissionInfo,
        kTutorialEnergyInfo,
        kTutorialCount,
    };

    /// Loads the layout "UI//FrontEnd//Pages//ThemeSelect" and binds its nodes.
    explicit DabbetHunterFrontEndPageThemeSelect(FrontEndPageContext* context);
    ~DabbetHunterFrontEndPageThemeSelect() override;

    /// The game's message filters first; then button presses while active and the stats bar
    /// is settled.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Collects the card templates at the first entry, resets the per-visit flags, chooses the
    /// theme when none is chosen and applies the mode.
    void OnEnter() override;
    void Update() override;
    /// The stats bar is still showing a change, or a hunt start waits for it.
    bool IsBusy() override;
    /// While a paid start is pending the page is not paused under a pop-up (the request to
    /// send notices that taking the energy may bring up): a paused page is entered afresh when
    /// uncovered, which would drop the start.
    bool StaysPlayingWhenCovered() override { return m_StayPlayingCountdown > 0 || m_bStartPending; }
    /// Also clears the particle system's live particles.
    void Pause() override;

    /// The player stats bar of the page's 'psba' node, once the node has made it.
    PlayerStatsBarState* GetStatsBarState() const;
    /// Takes every particle emitter of the page's layout off the scene (before a hunt starts).
    void DetachEmitters();

    /// The first active mission of the current group: whether every required (required met)
    /// and every optional (recommended met) activation is satisfied. With skipEnergy the
    /// "EnergyRefill" item requirement is not counted; in bounty mode weapon requirements are
    /// not counted either. Both true without a mission.
    static void CheckMissionActivations(bool* requiredMet, bool* recommendedMet, bool skipEnergy);
    /// The mission's first experience-level requirement decides: level := its level, answer
    /// whether it is met; true when there is none or no mission.
    static bool CheckExperienceRequirement(int32_t* level);

    /// Writes the "ThemeSelect" element (the board's card markers of the four themes, then
    /// whether the bounty-board tutorial was played) anew under the save's parent element;
    /// false only without a parent.
    static bool WriteSaveElement(TiXmlElement* parent);
    /// Reads the "ThemeSelect" element under the parent into the front-end values; false
    /// (nothing changed) when there is none.
    static bool ReadSaveElement(const TiXmlElement* parent);

    ThemeSelectBoard& GetBoard() { return m_Board; }
    DabbetHunterContractPane& GetContractPane() { return m_ContractPane; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    bool IsStartPending() const { return m_bStartPending; }
    int32_t GetSwipeState() const { return m_SwipeState; }
    /// The card whose button is held down (its hunt starts when it is let go there), or -1.
    int32_t GetPressedCard() const { return m_PressedCard; }
    int32_t GetZeroEnergyUpdates() const { return m_ZeroEnergyUpdates; }
    bool WasTutorialShown(Tutorial which) const { return m_bTutorialShown[which]; }
    const TypeId& GetOpenPopUp() const { return m_OpenPopUp; }
    const std::string& GetShopWeaponName() const { return m_ShopWeaponName; }
    int32_t GetShopSlot() const { return m_ShopSlot; }
    int32_t GetShopValue() const { return m_ShopValue; }
    int32_t GetRequiredMissionKind() const { return m_RequiredMissionKind; }
    static const char* GetPlacementName(int huntKind) { return huntKind == 1 ? "bountyboard_select" : "mission_select"; }

    /// The theme after and before the selected one (arrows and swipes).
    void NextTheme();
    void PreviousTheme();

private:
    void BindLayout();
    /// Applies SelectedHuntKind: tabs, shop button, both drag planes' page, the current group,
    /// the board.
    void ApplyMode();
    /// The contract pane and Hunt! read one selection: the mission Hunt! starts (FindSelectedMission:
    /// the first active mission of the mode's group, which is made the current group, the one the
    /// hunt's states read). The pane is filled with it anew when it is not the one it shows (or
    /// with anew), whatever changed it; under an open pop-up of the pane, once it has closed.
    void FollowSelectedMission(bool anew);
    void ChangeTheme(int32_t theme);
    /// The play button or a card button: requirements, then energy, then the pending start.
    void RequestStart(const TypeId& sender);
    void RequestSkip(int slot);
    /// Makes the card's mission the one active mission of its group, and the group current.
    void SelectCard(int slot);
    void OpenRequirementPopUp(const TypeId& sender, int index);
    /// Every pop-up of the entry grid and the contract pane closed: playing the anchors plays
    /// every node under them, the pop-ups too.
    void PausePopUps();
    /// One of the contract pane's pop-ups (an information item's or the reward's), when it exists.
    void OpenContractPopUp(const TypeId& sender, KestSceneNode* popUp);
    void HandlePopUpPress(const TypeId& sender);
    void PushOutOfEnergy();
    bool PushTutorial(const char* path);
    /// Not shown on this page yet, nor read to its end by the player.
    bool Wants(Tutorial which) const;
    /// The folders of the page's tutorials, by Tutorial.
    static const char* const s_TutorialFolders[kTutorialCount];
    void UpdateTutorials();
    bool IsTutorialPending();
    /// The content placements, the push request and the content rewards; true when one applied.
    bool UpdateContent();
    void UpdateEnergyNotification();
    void UpdateSwipe();
    /// Lets a held card go once its finger has travelled the swipe distance.
    void UpdatePressedCard();

    ScreenAlignedNodes m_Anchors;
    ThemeSelectBoard m_Board;
    bool m_bRefreshMode;
    KestWeakRef<KestSceneNode> m_ThemeTab;
    KestWeakRef<KestSceneNode> m_BountyTab;
    KestWeakRef<KestSceneNode> m_ShopButton;
    DabbetHunterContractPane m_ContractPane;
    /// The group and the mission (and a generated contract's draw) the contract pane shows
    /// (compared only).
    const AchievementGroup* m_ContractPaneGroup;
    const Achievement* m_ContractPaneMission;
    uint64_t m_ContractPaneDraw;
    KestWeakRef<KestSceneNode> m_PlayButton;
    int32_t m_StayPlayingCountdown;
    std::vector<KestWeakRef<EmitterHandle> > m_Emitters;
    TypeId m_OpenPopUp;
    KestWeakRef<PlayerStatsBarNode> m_StatsBarNode;
    KestWeakRef<KestDragPlane> m_ThemeDrag;
    KestWeakRef<KestDragPlane> m_BoardDrag;
    KestWeakRef<KestGridNode> m_ThemeGrid;
    KestWeakRef<KestSceneNode> m_Indicator;
    KestWeakRef<KestGridNode> m_EntryGrid;
    std::string m_ShopWeaponName;
    int32_t m_ShopSlot;
    int32_t m_ShopValue;
    int32_t m_RequiredMissionKind;
    int32_t m_SwipeState;
    int32_t m_PressedCard;
    bool m_bTutorialShown[kTutorialCount];
    /// The bubble the page put up, while it stands.
    KestWeakRef<TutorialState> m_Tutorial;
    bool m_bStartPending;
    int32_t m_ZeroEnergyUpdates;
    bool m_bTemplatesCollected;
};
