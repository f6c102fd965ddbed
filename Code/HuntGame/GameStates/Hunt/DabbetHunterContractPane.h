#pragma once
// The contract display embedded in the hunt's screens: up to six objective rows with icons,
// count-ups and pass, fail or progress marks, reward rows after a hunt, the contract's coin
// reward and a grid of small information items about the hunt (time of day, kind of hunt,
// predators, single-weapon rule).
//
// The owning screen binds the pane once to the root of its layout, fills it each time it is
// set up with its display mode, then either animates it (StartAnimation, then Update every
// frame until it answers 1) or shows everything at once (ShowAllRows).

#include "HuntGame/GameStates/Hunt/HuntDisplayCounters.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <cstdint>
#include <vector>

class Achievement;
class AchievementReward;
class Condition;
class DabbetHunterContractPane;
class DabbetHunterHUD;
class KestButton;
class KestFontHandleBase;
class KestGridNode;
class KestSpriteHandle;

/// One objective, reward or failed row of the pane.
class ContractObjectiveRow
{
public:
    enum
    {
        kCounterCount = 4,
    };
    /// What a row shows.
    enum Kind
    {
        kKindNone = 0,
        kKindCreature = 3,
        kKindNamedTarget = 4,
        kKindDefaultTarget = 5,
        kKindPoints = 6,
        kKindAccuracy = 7,
        kKindReward = 8,
        kKindFailed = 9,
    };

    struct Counter
    {
        RateCounter counter;
        int32_t value = 0;
        int32_t multiplier = 1;
        bool bActive = false;
    };

    ContractObjectiveRow();
    ~ContractObjectiveRow();

    /// The row's nodes under its item node ('it0N'); everything but the closed view hidden.
    void Bind(DabbetHunterContractPane* pane, KestSceneNode* item);
    /// Back to the closed view with nothing counted.
    void Reset();
    /// Set up as an objective: shown, sounds on, one counter towards counterTarget at
    /// max(20, counterTarget) per second.
    void Setup(int kind, const char* title, int32_t counterTarget, int32_t rowTarget, bool reveal);
    /// The icon scene copied in as the icon node's only child (render layer 3 in mode 2).
    void SetIcon(KestSceneNode* scene);
    /// The open view shown (with its sound), the closed view hidden.
    void Open();
    /// One animation step; 1 once every counter has finished.
    int Step(float seconds);
    /// Every counter at its target at once.
    void Finish();
    /// Pass mark (and sound) at or over the target; below it the progress mark for an
    /// accumulative row, else the fail mark and its sound.
    void Reveal();
    /// The reward granted once.
    void Grant();
    void RefreshText();

    bool IsPresent() const { return m_bPresent; }
    bool IsDone() const { return m_bDone; }
    int GetKind() const { return m_Kind; }
    int32_t GetTotal() const { return m_Total; }
    int32_t GetTarget() const { return m_Target; }
    int32_t GetValue() const { return m_Counters[m_CurrentCounter].value; }
    KestSceneNode* GetItem() const { return m_Item.Get(); }
    KestFontHandleBase* GetTitleText() const;
    KestFontHandleBase* GetValueText() const;
    KestSceneNode* GetOpenView() const { return m_OpenView.Get(); }
    KestSceneNode* GetClosedView() const { return m_ClosedView.Get(); }
    KestSceneNode* GetPassMark() const { return m_PassMark.Get(); }
    KestSceneNode* GetFailMark() const { return m_FailMark.Get(); }
    KestSceneNode* GetProgressMark() const { return m_ProgressMark.Get(); }
    KestSceneNode* GetIconNode() const { return m_Icon.Get(); }
    KestSfxHandle* GetFailSound() const { return m_FailSound.Get(); }
    KestSfxHandle& GetFailedSound() { return m_FailedSound; }
    bool IsGranted() const { return m_bGranted; }

    int m_SoundsOn;
    bool m_bBullseyes;
    bool m_bAccumulative;
    bool m_bReveal;
    AchievementReward* m_Reward;

private:
    friend class DabbetHunterContractPane;
    void SendCashNote();

    KestSfxHandle m_TickSound;
    KestSfxHandle m_FailedSound;
    int m_Kind;
    KestWeakRef<KestSceneNode> m_Title;
    KestStrongRef<KestSceneNode> m_Item;
    KestWeakRef<KestSceneNode> m_OpenView;
    KestWeakRef<KestSceneNode> m_ClosedView;
    KestWeakRef<KestSceneNode> m_Icon;
    KestWeakRef<KestSceneNode> m_PassMark;
    KestWeakRef<KestSfxHandle> m_PassSound;
    KestWeakRef<KestSceneNode> m_FailMark;
    KestWeakRef<KestSfxHandle> m_FailSound;
    KestWeakRef<KestSfxHandle> m_OpenSound;
    KestWeakRef<KestSceneNode> m_ProgressMark;
    KestWeakRef<KestSceneNode> m_OverSprite;
    KestWeakRef<KestSceneNode> m_ValueText;
    KestWeakRef<KestSceneNode> m_ExtraTexts[3];
    Counter m_Counters[kCounterCount];
    int m_CurrentCounter;
    int32_t m_Credited;
    float m_Delay;
    bool m_bPresent;
    int32_t m_Total;
    bool m_bDone;
    DabbetHunterContractPane* m_Pane;
    int32_t m_Target;
    float m_CashNoteTimer;
    bool m_bGranted;
};

class DabbetHunterContractPane
{
public:
    enum
    {
        kRowCount = 6,
    };
    /// The screens that embed the pane.
    enum Mode
    {
        kModePauseMenu = 1,
        kModeLoadingScreen = 2,
        kModeBountyBoard = 3,
        kModeAfterHunt = 4,
    };

    DabbetHunterContractPane();
    ~DabbetHunterContractPane();

    /// The pane's nodes among the direct children of the root (once, after the layout loaded).
    void Bind(KestSceneNode* root);
    /// The current contract into the rows, reward button and information items.
    void Fill(int mode);
    /// Opens the first used row from the current one; 1 when it did (or the pane was
    /// already animating).
    int StartAnimation();
    /// One frame of the count-up; 1 once every row is done and the total has caught up;
    /// 0 before StartAnimation.
    int Update(float seconds);
    /// Every used row finished and opened at once, revealed and its reward granted when asked.
    void ShowAllRows(int reveal, int grant);
    /// Every row closed, nothing animating, the info panel hidden.
    void Reset();
    /// The text over the three info lines (width 140); shows the info panel when show is 1.
    void SetInfoText(const char* text, int show);
    void HideUnusedRows();
    /// A copy of the item template named 'aiNN' with the source's child id as its icon;
    /// false (nothing added) without a source, id, text or matching child.
    bool AddInfoItem(KestSceneNode* source, const TypeId& id, const char* text);
    /// The 'pup ' child of the info grid's button named id, or null.
    KestSceneNode* GetInfoItemPopup(const TypeId& id) const;

    int GetMode() const { return m_Mode; }
    int32_t GetCoinReward() const { return m_CoinReward; }
    int32_t GetRunningTotal() const { return m_RunningTotal; }
    bool IsAnimating() const { return m_bAnimating; }
    bool IsDone() const { return m_bDone; }
    int GetCurrentRow() const { return m_CurrentRow; }
    ContractObjectiveRow& GetRow(int index) { return m_Rows[index]; }
    KestSceneNode* GetInfoGrid() const;
    KestSceneNode* GetInfoPanel() const { return m_InfoPanel.Get(); }
    KestSceneNode* GetInfoLine(int index) const { return m_InfoLines[index].Get(); }
    KestSceneNode* GetSubtitle() const { return m_Subtitle.Get(); }
    KestSceneNode* GetTitle() const { return m_Title.Get(); }
    KestSceneNode* GetSkipButton() const { return m_SkipButton.Get(); }
    KestSceneNode* GetRewardText() const { return m_RewardText.Get(); }
    KestSceneNode* GetRewardPopup() const { return m_RewardPopup.Get(); }

private:
    friend class ContractObjectiveRow;
    /// The condition's rows from row; answers the next free row.
    int FillConditionRow(int row, Condition* condition, const char** subtitle);
    /// Mode 4: reward rows of a complete contract, else the failed row; from row.
    void FillOutcomeRows(int row, Achievement* contract);
    /// The reward button with the contract's coins ("+%d"); hidden without them.
    void FillRewardButton(Achievement* contract);
    /// The reward button put away: its pop-up paused, its text empty, not drawn.
    void HideRewardButton();
    void FillInfoItems(Achievement* contract);
    /// The next used row after index, or -1.
    int NextUsedRow(int index) const;

    KestStrongRef<KestSceneNode> m_RewardButton;
    KestWeakRef<KestSceneNode> m_RewardIcon;
    KestWeakRef<KestSceneNode> m_RewardText;
    KestWeakRef<KestSceneNode> m_RewardPopup;
    // Strong: the button leaves the layout at Bind and has no other holder.
    KestStrongRef<KestSceneNode> m_SkipButton;
    KestWeakRef<KestSceneNode> m_InfoGrid;
    KestStrongRef<KestSceneNode> m_InfoItemTemplate;
    ContractObjectiveRow m_Rows[kRowCount];
    KestWeakRef<KestSceneNode> m_InfoPanel;
    KestWeakRef<KestSceneNode> m_InfoLines[3];
    KestWeakRef<KestSceneNode> m_ObjectiveGrid;
    KestWeakRef<KestSceneNode> m_Title;
    KestWeakRef<KestSceneNode> m_Tab;
    KestWeakRef<KestSceneNode> m_Subtitle;
    KestWeakRef<KestSceneNode> m_TotalText;
    int m_Mode;
    int32_t m_CoinReward;
    int m_CurrentRow;
    int32_t m_Credited;
    float m_RowDelay;
    EasedCounter m_TotalCounter;
    int32_t m_RunningTotal;
    bool m_bAnimating;
    bool m_bDone;
};

/// The running hunt's score: the story level's own (every kill, hit and wreck of the player's
/// adds to it), as the HUD's score box shows it; 0 without a story level.
int32_t GetHuntScore();

/// The contract's conditions with every score condition first, the others in their order.
std::vector<Condition*> GetConditionsScoreFirst(Achievement* contract);
/// A copy of the scene as the holder's only child, played and depth-sorted; null (holder
/// untouched) without a holder, a scene or a copy.
KestSceneNode* ReplaceWithPlayingCopy(KestSceneNode* holder, KestSceneNode* scene);
