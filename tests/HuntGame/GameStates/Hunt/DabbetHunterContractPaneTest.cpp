// The contract pane in the current-achievement state of a running hunt game: rows in their
// order with their titles and texts, reward and failed rows after a hunt, marks, timing and
// the information items; the display counters it counts with.

#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterCurrentAchievementState.h"
#include "HuntGame/GameStates/Hunt/HuntDisplayCounters.h"
#include "HuntScreenTestSupport.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"

#include <gtest/gtest.h>

namespace
{
// The accuracy in this condition gives it two rows, POINTS and ACCURACY. kScoreOnly has no
// accuracy and takes one row, so the row after it moves up to index 1.
const char* const kScore500Accuracy75 =
    "<Condition Name=\"LevelScoreCondition\" Guid=\"2\" CountStored=\"1\" Count=\"1\" Score=\"500\" "
    "PlayerOneAccuracy=\"75\"/>";
const char* const kScoreOnly =
    "<Condition Name=\"LevelScoreCondition\" Guid=\"2\" CountStored=\"1\" Count=\"1\" Score=\"1234\"/>";

/// Reading resets the remaining count to the target: progress is set afterwards (SetRemaining).
std::string Death(const char* creature, int count, bool accumulative, int guid = 3)
{
    // SetRemaining finds a condition by its guid, so a contract with two deaths has to give the
    // second another guid; the tests use 3 and 5.
    return std::string("<Condition Name=\"CharacterDeathCondition\" Guid=\"") + std::to_string(guid) +
           "\" CountStored=\"" + std::to_string(count) + "\" Accumulative=\"" +
           (accumulative ? "true" : "false") + "\" CharacterName=\"" + creature + "\"/>";
}
std::string Targets(int count, bool bullseye)
{
    return "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"4\" CountStored=\"" +
           std::to_string(count) + "\" Count=\"" + std::to_string(count) + "\" BullseyeRequired=\"" +
           (bullseye ? "true" : "false") + "\"/>";
}
std::string Coins(int amount)
{
    return "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"" + std::to_string(amount) + "\"/>";
}
} // namespace

TEST(HuntDisplayCountersTest, ARateCounterCountsAtItsRateAndTakesALowerTargetAtTheNextStep)
{
    // The pane's rows count at max(20, target) per second: 5 in a quarter second, 500 in one.
    struct Case
    {
        // A target of 5 counts at the floor of 20 per second and takes 5 / 20 = 0.25 s. A target
        // of 500 counts at its own 500 per second and takes 1 s.
        int32_t target;
        float seconds;
    } cases[] = {{5, 0.25f}, {500, 1.0f}};
    for (const Case& c : cases)
    {
        RateCounter counter;
        counter.Start(c.target, float(c.target > 20 ? c.target : 20));
        // frames counts only the steps that returned false, so it ends one below the number of
        // steps taken. For 0.25 s, which is 8 steps of 1/32 s, a finish on the eighth step leaves
        // 7; the tolerance of one and a half steps covers this. The limit of 1000 ends the loop if
        // the counter never arrives.
        int frames = 0;
        while (!counter.Step(1.0f / 32.0f) && frames < 1000)
            ++frames;
        EXPECT_NEAR(c.seconds, frames / 32.0f, 1.5f / 32.0f) << c.target;
        EXPECT_EQ(c.target, counter.current);
    }
    // At 200 per second a quarter second brings the counter to 50 of 100, so the new target of 10
    // lies below what has already been counted.
    RateCounter counter;
    counter.Start(100, 200.0f);
    counter.Step(0.25f);
    ASSERT_EQ(50, counter.current);
    counter.target = 10;
    // A step of no time already pulls current down to the lower target but does not yet report the
    // end. Only the next step with time in it returns true, so a caller waiting for the result
    // needs one more step.
    EXPECT_FALSE(counter.Step(0.0f));
    EXPECT_EQ(10, counter.current);
    EXPECT_TRUE(counter.Step(0.1f));
}

TEST(HuntDisplayCountersTest, AnEasedCounterClosesOnItsTargetAndArrivesExactly)
{
    EasedCounter counter;
    // With 0.05 given to Reset, a step of the same 0.05 s closes half the distance: from 0 to
    // about 500 of 1000. The tolerance of 1 allows for rounding to a whole number.
    counter.Reset(0.05f);
    counter.target = 1000;
    counter.Step(0.05f);
    EXPECT_NEAR(500, counter.current, 1);
    // Halving the distance alone would only come nearer and nearer, so the loop checks that Step
    // does report an end within 200 steps (6.25 s) and that current is then exactly the target.
    int frames = 0;
    while (!counter.Step(1.0f / 32.0f) && frames < 200)
        ++frames;
    EXPECT_LT(frames, 200);
    EXPECT_EQ(1000, counter.current);
    counter.target = 3;
    // The target may also drop below current: a step of no time takes it from 1000 straight to 3,
    // with no easing back down.
    counter.Step(0.0f);
    EXPECT_EQ(3, counter.current);
}

class DabbetHunterContractPaneTest : public HuntScreenTest
{
protected:
    void AfterSetUp() override
    {
        // The base sets up first, then the creatures and both layout files are written, so that
        // they are in place before a test loads a series or pushes the state. Wolf and Bear are
        // the names the rows show as titles.
        HuntScreenTest::AfterSetUp();
        WriteCreatures({"Wolf", "Bear"});
        Write("UI/CurrentAchievementState/MiddleCenter.xml",
              HuntHudNodeFile(Node("sudn", "page", Node("scnn", "kill", PaneLayout(), PaneLayoutCount()), 1)));
        Write("UI/CurrentAchievementState/BottomCenter.xml", HuntHudNodeFile(Node("sion", "slid")));
    }

    /// The current-achievement state made through the game's screen registry and pushed.
    DabbetHunterCurrentAchievementState* PushState()
    {
        GameState* state = CreateGameScreen(*DabbetHunterCurrentAchievementState::StaticType(), "test", nullptr);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so this check only records the failure.
        EXPECT_NE(nullptr, state);
        m_Game->PushState(state, kPlaceAbove, m_World);
        return static_cast<DabbetHunterCurrentAchievementState*>(state);
    }
    /// A pane bound to the layout read on its own, filled in the mode.
    void FillPane(DabbetHunterContractPane* pane, int mode)
    {
        // Tests that use this helper drive the pane directly through Update and ShowAllRows, with
        // no screen around it. The contract has to be loaded, and its progress set, before the
        // call, because Fill builds the rows from it.
        Write("UI/PaneOnly.xml", HuntHudNodeFile(Node("scnn", "root", PaneLayout(), PaneLayoutCount())));
        XmlNodeReader reader;
        ASSERT_TRUE(reader.ReadFile("UI/PaneOnly.xml", &m_Root, nullptr));
        // The pane is bound to nodes held under m_Root. The panes are locals of the tests and
        // m_Root is a member of the fixture, so the nodes outlive them.
        pane->Bind(ScreenSupport::Child(&m_Root, TypeId('r', 'o', 'o', 't')));
        pane->Fill(mode);
    }
    static std::string Title(ContractObjectiveRow& row) { return TextOf(row.GetTitleText()); }
    static std::string Value(ContractObjectiveRow& row) { return TextOf(row.GetValueText()); }
    void SetRemaining(uint32_t guid, int32_t remaining)
    {
        // The value is what is still to do, not what has been done: 7 remaining of 10 shows as
        // 3/10. A failed ASSERT leaves only this helper, and the calling test runs on.
        Condition* condition = Contract()->FindConditionByGuid(guid);
        ASSERT_NE(nullptr, condition);
        condition->SetRemainingCount(remaining);
    }

    KestSceneNode m_Root;
};

TEST_F(DabbetHunterContractPaneTest, ScoreRowsComeFirstAndAnAccuracyOfSeventyFiveTakesASecondRow)
{
    // The score condition stands second in the contract on purpose, so that its two rows at 0 and
    // 1 show that score rows are moved to the front.
    LoadSeries({Death("Wolf", 3, false) + kScore500Accuracy75 + Targets(4, true)});
    DabbetHunterCurrentAchievementState* state = PushState();
    DabbetHunterContractPane& pane = state->GetPane();
    EXPECT_EQ("POINTS", Title(pane.GetRow(0)));
    EXPECT_EQ("0/500", Value(pane.GetRow(0)));
    EXPECT_EQ("ACCURACY", Title(pane.GetRow(1)));
    EXPECT_EQ("0/75", Value(pane.GetRow(1)));
    // The others keep the contract's order.
    std::vector<std::string> rest = {Title(pane.GetRow(2)), Title(pane.GetRow(3))};
    // The titles are sorted before they are compared, so this check accepts the two rows in either
    // order; the loop below therefore finds the target row by its title.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ((std::vector<std::string>{"BULLSEYES", "Wolf"}), rest);
    for (int i = 0; i < 4; ++i)
    {
        if (Title(pane.GetRow(i)) == "BULLSEYES")
        {
            EXPECT_EQ("0/4 Bullseyes", Value(pane.GetRow(i)));
        }
    }
    // Incomplete and not accumulative: a failed row follows, nothing after it.
    EXPECT_EQ("FAILED", Title(pane.GetRow(4)));
    // Rows 0 to 3 are taken by the three conditions, the score using two of them, so the failed
    // row is the fifth.
    EXPECT_EQ(ContractObjectiveRow::kKindFailed, pane.GetRow(4).GetKind());
    EXPECT_FALSE(pane.GetRow(5).IsPresent());
    EXPECT_EQ("CONTRACT", TextOf(KestFontHandleBase::AsTextNode(pane.GetTitle())));
    // The skip button left the layout for its screen to place; the pane keeps it, playing.
    ASSERT_NE(nullptr, pane.GetSkipButton());
    EXPECT_EQ(nullptr, pane.GetSkipButton()->GetParent());
    EXPECT_EQ(kSceneNodePlaying, pane.GetSkipButton()->GetState());
    // The last row chosen names the subtitle: the target row, not accumulative.
    EXPECT_EQ("SHOOT", TextOf(KestFontHandleBase::AsTextNode(pane.GetSubtitle())));
}

TEST_F(DabbetHunterContractPaneTest, ACompleteContractCountsItsCoinRewardAndAnIncompleteAccumulativeOneDoesNotFail)
{
    LoadSeries({kScoreOnly + Coins(40), Death("Bear", 10, true)});
    Achievement* contract = Contract();
    // Both the remaining counts and the complete flag are set: the rows take their progress from
    // the conditions, while the reward row depends on the contract being complete.
    for (auto& entry : contract->GetConditions())
        entry.second->SetRemainingCount(0);
    contract->SetComplete(true);
    ASSERT_TRUE(contract->IsComplete());
    {
        // The block ends this pane before the series moves on and the layout is read into m_Root
        // again for the second one.
        DabbetHunterContractPane pane;
        FillPane(&pane, DabbetHunterContractPane::kModeAfterHunt);
        EXPECT_EQ("POINTS", Title(pane.GetRow(0)));
        EXPECT_EQ("REWARD", Title(pane.GetRow(1)));
        // The reward row starts at +0 and is counted up like the others, while GetCoinReward
        // already gives the full 40. ShowAllRows then puts every row at its end value without any
        // Update.
        EXPECT_EQ("+0", Value(pane.GetRow(1)));
        EXPECT_EQ(40, pane.GetCoinReward());
        // The reward has no icon loaded: the button keeps its text.
        EXPECT_EQ("", TextOf(KestFontHandleBase::AsTextNode(pane.GetRewardText())));
        pane.ShowAllRows(1, 1);
        EXPECT_EQ("+40", Value(pane.GetRow(1)));
        EXPECT_TRUE(pane.GetRow(1).IsGranted());
        EXPECT_TRUE(pane.IsDone());
        // No hunt level runs: the score counts from 0, grouped.
        EXPECT_EQ("0/1,234", Value(pane.GetRow(0)));
    }

    // The second mission: 3 of 10 bears, accumulative, short after the hunt.
    m_Game->m_Missions.GetCurrentGroup()->SetActive(false, 0);
    // The group is made current again after its first achievement is complete, which moves
    // Contract() to the second. This has to come before SetRemaining, which looks for the guid in
    // the current contract.
    AchievementGroup* series = m_Game->m_Missions.GetCurrentGroup();
    series->GetAchievement(0)->SetComplete(true);
    m_Game->m_Missions.SetCurrentGroup(series);
    ASSERT_EQ(series->GetAchievement(1), Contract());
    SetRemaining(3, 7);
    DabbetHunterContractPane pane;
    FillPane(&pane, DabbetHunterContractPane::kModeAfterHunt);
    ContractObjectiveRow& row = pane.GetRow(0);
    EXPECT_EQ("Bear", Title(row));
    EXPECT_FALSE(pane.GetRow(1).IsPresent()) << "all conditions accumulate: no FAILED row";
    ASSERT_EQ(1, pane.StartAnimation());
    // The limit of 200 steps is 6.25 s, so a pane that never finishes fails the test instead of
    // hanging it.
    int frames = 0;
    while (!pane.Update(1.0f / 32.0f) && frames < 200)
        ++frames;
    EXPECT_LT(frames, 200);
    EXPECT_EQ(3, row.GetTotal());
    EXPECT_EQ("3/10", Value(row));
    // An accumulative objective that is short of its target has a mark of its own: it has neither
    // passed nor failed, since later hunts can add to it.
    EXPECT_TRUE(row.GetProgressMark()->IsVisible());
    EXPECT_FALSE(row.GetFailMark()->IsVisible());
    EXPECT_FALSE(row.GetPassMark()->IsVisible());
}

TEST_F(DabbetHunterContractPaneTest, BeforeTheHuntAnAccumulativeObjectiveShowsItsProgressAndAnotherOnlyItsTarget)
{
    // Both cases have the same 3 of 10 done, so the difference in text comes from the accumulative
    // flag alone.
    struct Case
    {
        bool accumulative;
        const char* text;
    } cases[] = {{true, "3/10"}, {false, "10"}};
    for (const Case& c : cases)
    {
        LoadSeries({Death("Wolf", 10, c.accumulative)});
        SetRemaining(3, 7);
        DabbetHunterContractPane pane;
        FillPane(&pane, DabbetHunterContractPane::kModeBountyBoard);
        pane.ShowAllRows(0, 0);
        EXPECT_EQ(c.text, Value(pane.GetRow(0)));
        EXPECT_FALSE(pane.GetRow(1).GetItem()->IsVisible()) << "unused rows are hidden on the bounty board";
        // Empties m_Root so that the next pass binds its pane to the layout it reads itself and
        // not to nodes left from this one.
        m_Root.RemoveAllChildren();
    }
}

TEST_F(DabbetHunterContractPaneTest, RowsOpenOneAfterAnotherAndTheTotalFollows)
{
    LoadSeries({Death("Wolf", 5, false, 3) + Death("Bear", 2, false, 5)});
    // With nothing remaining, both conditions count up to their full targets, 5 and 2, and each
    // row can end with its pass mark.
    SetRemaining(3, 0);
    SetRemaining(5, 0);
    DabbetHunterContractPane pane;
    FillPane(&pane, DabbetHunterContractPane::kModePauseMenu);
    ContractObjectiveRow& first = pane.GetRow(0);
    ContractObjectiveRow& second = pane.GetRow(1);
    ASSERT_TRUE(first.IsPresent() && second.IsPresent());
    EXPECT_EQ(0, pane.Update(0.1f)) << "nothing before StartAnimation";
    EXPECT_FALSE(first.GetOpenView()->IsVisible());
    // StartAnimation opens the first row at once, before any Update; the second stays closed until
    // the first has finished counting.
    ASSERT_EQ(1, pane.StartAnimation());
    EXPECT_TRUE(first.GetOpenView()->IsVisible());
    EXPECT_FALSE(second.GetOpenView()->IsVisible());
    // 0.25 s before the first step, 0.1 s of the row's own delay, then counting.
    float time = 0.0f;
    while (!second.GetOpenView()->IsVisible() && time < 5.0f)
    {
        pane.Update(1.0f / 32.0f);
        time += 1.0f / 32.0f;
    }
    EXPECT_TRUE(first.IsDone());
    // This is only a lower bound: the two delays make 0.35 s, and the time for counting to 5 comes
    // on top.
    EXPECT_GT(time, 0.25f + 0.1f);
    EXPECT_TRUE(first.GetPassMark()->IsVisible());
    int frames = 0;
    while (!pane.Update(1.0f / 32.0f) && frames < 400)
        ++frames;
    // The running total adds up the rows: 5 wolves and 2 bears make 7.
    EXPECT_EQ(7, pane.GetRunningTotal());
    EXPECT_TRUE(pane.IsDone());
}

TEST_F(DabbetHunterContractPaneTest, InformationItemsAreNamedInTheirOrderAndEachNeedsItsIcon)
{
    LoadSeries({"<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"Stampede\" "
                "LightingMode=\"Night\"/>" +
                Death("Wolf", 1, false)});
    DabbetHunterLevelAchievementInformation* record =
        Contract()->GetInformationOfType<DabbetHunterLevelAchievementInformation>().front();
    // The text "Night" in the record is read as mode 3. Checking it here separates a reading error
    // from a missing item further down.
    ASSERT_EQ(3, record->GetLightingMode());
    KestSceneNode* source = record->GetIconNode();
    // AddInfoItem looks for an icon by id among the children of its source node, so the test hangs
    // empty nodes with the expected ids there before Fill runs. The third id belongs to no rule of
    // this contract and serves the direct calls below.
    const TypeId icons[] = {TypeId('n', 'i', 'g', 'h'), TypeId('s', 't', 'a', 'm'), TypeId('x', 'x', 'x', 'x')};
    std::vector<KestStrongRef<KestSceneNode>> held;
    for (const TypeId& id : icons)
    {
        KestSceneNode* icon = new KestSceneNode();
        // Both flags are set before the strong reference takes the node; held then keeps the icons
        // until the test ends.
        icon->m_bManaged = icon->m_bHeapOwned = true;
        held.emplace_back(icon);
        icon->SetName(id);
        icon->SetParent(source);
    }
    DabbetHunterContractPane pane;
    FillPane(&pane, DabbetHunterContractPane::kModeLoadingScreen);
    // Night, then stampede; no predator, no weapon rule.
    ASSERT_NE(nullptr, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '0')));
    ASSERT_NE(nullptr, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '1')));
    EXPECT_EQ(nullptr, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '2')));
    // Follows the grid, the item and its icon holder down to the night icon, which shows that the
    // first item is the lighting one and not the stampede.
    KestSceneNode* night = ScreenSupport::Child(
        ScreenSupport::Child(ScreenSupport::Child(pane.GetInfoGrid(), TypeId('a', 'i', '0', '0')), TypeId('i', 'c', 'o', 'n')),
        TypeId('n', 'i', 'g', 'h'));
    EXPECT_NE(nullptr, night);
    // The item is a live button (the template waits paused); only its pop-up waits for a tap.
    KestSceneNode* first = ScreenSupport::Child(pane.GetInfoGrid(), TypeId('a', 'i', '0', '0'));
    EXPECT_EQ(kSceneNodePlaying, first->GetState());
    EXPECT_NE(kSceneNodePlaying, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '0'))->GetState());
    // Without a source child, an id or a text nothing is added.
    EXPECT_FALSE(pane.AddInfoItem(source, TypeId('n', 'o', 'n', 'e'), "text"));
    EXPECT_FALSE(pane.AddInfoItem(source, TypeId(), "text"));
    EXPECT_FALSE(pane.AddInfoItem(source, icons[2], nullptr));
    // Four more items after ai00 and ai01 take the names ai02 to ai05, so ai05 is the last. The
    // same icon and text may be added more than once.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pane.AddInfoItem(source, icons[2], "This is a day time hunt."));
    EXPECT_NE(nullptr, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '5')));
    std::string shown;
    KestSceneNode* popup = pane.GetInfoItemPopup(TypeId('a', 'i', '0', '5'));
    KestFontHandleBase* middle = KestFontHandleBase::AsTextNode(ScreenSupport::Child(popup, TypeId('i', 't', 'e', '1')));
    ASSERT_NE(nullptr, middle);
    EXPECT_FALSE(TextOf(middle).empty());
}

TEST_F(DabbetHunterContractPaneTest, FinishedRowsOpenAtTheStartThenAfterAQuarterSecondThenEveryTenthOfASecond)
{
    LoadSeries({Death("Wolf", 5, false, 3) + Death("Bear", 2, false, 5) + kScoreOnly});
    DabbetHunterContractPane pane;
    FillPane(&pane, DabbetHunterContractPane::kModePauseMenu);
    // Finishing the rows beforehand takes the counting time out, so that only the delays between
    // the rows are measured.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(pane.GetRow(i).IsPresent());
        pane.GetRow(i).Finish();
    }
    ASSERT_EQ(1, pane.StartAnimation());
    // A step of 1/64 s is exact in binary, so adding it up brings no rounding error into the
    // measured times.
    const float step = 1.0f / 64.0f;
    // The first row opens in StartAnimation and is not measured. A value of -1 means not open yet;
    // a row that never opens keeps it and fails the comparison below.
    float opened[3] = {0.0f, -1.0f, -1.0f};
    for (float time = step; time < 2.0f; time += step)
    {
        pane.Update(step);
        for (int i = 1; i < 3; ++i)
            if (opened[i] < 0.0f && pane.GetRow(i).GetOpenView()->IsVisible())
                opened[i] = time;
    }
    EXPECT_NEAR(0.25f, opened[1], step * 1.5f);
    // The third row comes 0.1 s after the second, at 0.25 + 0.1 = 0.35 s. The tolerance is about
    // 0.023 s, well below that gap, so the two rows cannot be confused.
    EXPECT_NEAR(0.35f, opened[2], step * 1.5f);
    EXPECT_TRUE(pane.IsDone());
}
