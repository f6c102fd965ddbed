#pragma once
// The results of a hunt: the framework's level-complete screen with the contract's verdict,
// the shot report (score, accuracy and time bonus) and the cash, XP and gold the hunt earned.
// Everything the hunt earned (the contract's reward, cash, XP, gold) is paid into the player's
// inventory as the results open and saved there in one save, with the mission it completed; the
// count-up only shows it. Home, Retry and Play leave through the framework's level-complete
// machine.

#include "HuntGame/GameStates/Hunt/HuntDisplayCounters.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/LevelEndStates.h"

#include <string>
#include <utility>
#include <vector>

class Achievement;
class AchievementGroup;
class InventoryItemWeapon;
class PlayerInventory;

class TutorialState;

class DabbetHunterPostHuntState : public LevelWinState
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// Registers the screen in the level-complete and game-state registries, as a scene node and as
    /// a game screen.
    static bool RegisterType();

    /// The results phases, in the order they run.
    enum ResultsPhase
    {
        kEvaluate = 0,
        kWaitActive,
        kOpenPage,
        kStartScore,
        kScore,
        kCash,
        kAward,
        kFinish,
        kWaitPanel,
        kSettle,
        kPlacement,
        /// The placement was shown: nothing more to do.
        kDone,
    };
    static constexpr int kPointsPerAccuracyPercent = 25;
    static constexpr int kPointsPerBonusSecond = 50;
    /// Seconds of time bonus a contract without a time limit earns.
    static constexpr int kUntimedBonusSeconds = 45;
    /// Cash a hunt earns at most without a contract coin reward.
    static constexpr int kCashWithoutReward = 12;
    static constexpr float kStripStepSeconds = 0.06f;

    DabbetHunterPostHuntState();
    /// The first results' tutorial goes with the results.
    ~DabbetHunterPostHuntState() override;

    /// The framework's update, then (while active) the results phase, the button strip and
    /// the texts.
    int Update() override;
    /// 'play' reports the next level (4 after the last level of the fifth set); the rest goes
    /// to the framework's screen.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Unlocks the next level, preloads "post_hunt", runs the framework's set-up, front-end page 1.
    int Setup(KestCamera* camera) override;
    void SetHomeStatus() override { m_Status = kStatusHomeWithOffer; }
    void BeginClose() override { m_Phase = kPhaseCloseRequested; }
    const char* GetLayoutPath() override { return "UI//PostHuntState//"; }
    void LoadUI(int reload, KestCamera* camera) override;
    /// Closes the results page, animated when it is open.
    void OnCloseStarted() override;
    bool SkipsPanelSlide() override { return m_bResultsRunning; }
    /// The base panel or any of the four buttons still moving.
    bool IsPanelBusy() override;
    /// out: the buttons slide out (strip 10); in: the base panel in at once, the buttons
    /// closed and opened one by one (strip 1). Answers false.
    bool SlidePanel(bool out, bool immediate) override;
    /// Stores the flag; 1 while waiting to be active opens the page at once.
    virtual void SetPageInstant(bool instant);

    int GetResultsPhase() const { return m_ResultsPhase; }
    int GetStripState() const { return m_StripState; }
    bool IsResultsRunning() const { return m_bResultsRunning; }
    int GetCash() const { return m_Cash; }
    int GetXpAwarded() const { return m_Xp; }
    int GetGold() const { return m_Gold; }
    /// The hunt's earnings were paid (and the save asked for), once.
    bool IsSettled() const { return m_bSettled; }
    int GetBaseScore() const { return m_BaseScore; }
    /// The shot report as it is shown now: the score, accuracy percent and bonus seconds counted so far.
    int GetShownScore() const { return m_ScoreCounter.current; }
    int GetShownAccuracy() const { return m_AccuracyCounter.current; }
    int GetShownTime() const { return m_TimeCounter.current; }
    KestSfxHandle& GetTickerSound() { return m_TickerSound; }
    KestSfxHandle& GetCashTickerSound() { return m_CashTickerSound; }
    int GetTimeBonusSeconds() const { return m_TimeBonusSeconds; }
    int GetContractCoinReward() const { return m_ContractCoinReward; }
    const std::string& GetWeaponCategory() const { return m_WeaponCategory; }
    bool IsFirstTime() const { return m_bFirstTime; }
    KestSceneNode* GetPage() const { return m_Page.Get(); }
    KestSceneNode* GetTitle() const { return m_Title.Get(); }
    KestSceneNode* GetDescriptionLine(size_t index) const
    {
        return index < m_DescriptionLines.size() ? m_DescriptionLines[index].Get() : nullptr;
    }
    size_t GetDescriptionLineCount() const { return m_DescriptionLines.size(); }
    /// Words the contract's verdict over the description lines, every word of it: a text too
    /// long for the lines at their size is printed smaller until it fits. False without lines
    /// or when it cannot be made to fit.
    bool ShowDescription(const char* text);
    /// The line that says the hunt's progress was not saved: it holds the words while the
    /// game's saves fail, else it is empty.
    KestSceneNode* GetUnsavedLine() const { return m_UnsavedLine.Get(); }
    KestSceneNode* GetText(int index) const { return index >= 0 && index < kTextCount ? m_Texts[index].Get() : nullptr; }
    KestSceneNode* GetButton(int index) const { return index >= 0 && index < kButtonCount ? m_Buttons[index].Get() : nullptr; }

    enum Texts
    {
        kTextScore = 0,
        kTextAccuracy,
        kTextTime,
        kTextCash,
        kTextGold,
        kTextXp,
        kTextCount
    };
    enum Buttons
    {
        kButtonHome = 0,
        kButtonPlay,
        kButtonRetry,
        kButtonContinue,
        kButtonCount
    };

protected:
    /// Once, as the results open: the contract's verdict and reward, the shot report's figures,
    /// the cash, XP and gold, all paid into the inventory with no save between, then one save.
    void Settle();
    /// The contract's verdict, its coin reward and its time bonus; grants a complete one.
    void Evaluate(AchievementGroup* group, Achievement* contract);
    /// The HUD recorded the contract's quota met in this hunt.
    bool CurrentQuotaMet() const;
    /// The time bonus of a quota met: the whole seconds the clock showed left then (the seconds
    /// left at the hunt's end when the HUD never saw it met), or the untimed bonus.
    int QuotaTimeBonusSeconds() const;
    /// The weapon the results recommend: the next one up in the contract's weapon category, or
    /// the first shotgun the player lacks while a shotgun contract waits.
    void ChooseFeaturedWeapon(Achievement* contract);
    /// The cheapest weapon of the category the player does not own, only after the given one
    /// when it is set; the featured item stays as it is when none qualifies.
    void FeatureNextUnowned(const InventoryItemWeapon* after);
    /// The shot-report tutorial after the very first series hunt; false while another
    /// tutorial is still on screen.
    bool ShowFirstTimeTutorial();
    /// One step of the shown score towards the base score and both bonuses.
    void StepScore(float seconds);
    /// The score, then the accuracy and time bonuses counted up; true once the time is counted.
    bool CountScore(float seconds);
    /// The cash the hunt earned from its time bonus, accuracy and hits.
    int ComputeCash() const;
    /// Cash, XP and gold (paid as the results opened) counted up; true once the gold is counted.
    bool Award(float seconds);
    /// The counters' targets from the settled figures.
    void SetCounterTargets();
    /// The words about the saves lie clear of the buttons (and, room allowing, of the page)
    /// while the results are up; false lets them go.
    void KeepNoticeClear(bool keep);
    void UpdateStrip(float seconds);
    void RefreshTexts();
    void OpenButton(int index, int next, int without);
    void SetPhase(int phase);

    /// The category the featured weapon comes from ("Shotgun" until a contract names one).
    std::string m_WeaponCategory;
    int m_ResultsPhase;
    float m_PhaseTimer;
    bool m_bPageInstant;
    bool m_bResultsRunning;
    bool m_bSettled;
    /// The contract is the first mission of the first theme's "Hunting Series".
    bool m_bFirstTime;
    /// The tutorial shown over the first results, while it is up.
    KestWeakRef<TutorialState> m_Tutorial;
    int m_StripState;
    float m_StripTimer;
    /// 0 base score, 1 accuracy, 2 time.
    int m_ScoreSubPhase;
    /// 0 cash, 1 XP, 2 gold.
    int m_AwardSubPhase;
    int m_BaseScore;
    int m_AccuracyBonus;
    int m_TimeBonus;
    int m_Hits;
    int m_TimeBonusSeconds;
    int m_ContractCoinReward;
    /// The settled figures: the player's accuracy percent, the cash, XP and gold paid.
    int m_AccuracyPercent;
    int m_Cash;
    int32_t m_Xp;
    int m_Gold;
    EasedCounter m_ScoreCounter;
    RateCounter m_AccuracyCounter;
    RateCounter m_TimeCounter;
    EasedCounter m_CashCounter;
    RateCounter m_XpCounter;
    RateCounter m_GoldCounter;
    KestSfxHandle m_CashTickerSound;
    KestSfxHandle m_TickerSound;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestSceneNode> m_Title;
    /// 'des0', 'des1', ... of 'desc': the complete contract's text.
    std::vector<KestStrongRef<KestSceneNode>> m_DescriptionLines;
    std::vector<std::pair<float, float>> m_DescriptionScales;  // each line's size as laid out
    KestStrongRef<KestSceneNode> m_Texts[kTextCount];
    KestStrongRef<KestSceneNode> m_UnsavedLine;
    bool m_bUnsavedShown;  ///< the unsaved line holds its words
    KestStrongRef<KestSceneNode> m_ContinueStrip;
    KestStrongRef<KestSceneNode> m_Buttons[kButtonCount];
};
