// The current-achievement screen over a running hunt: continue only once the page is open
// and the bar in, the series moving on once the pane has counted a finished contract, the
// first-mission tutorial, and a layout without its page.

#include "HuntGame/GameStates/Hunt/DabbetHunterCurrentAchievementState.h"
#include "HuntScreenTestSupport.h"
#include "KestGame/GameStates/TutorialState.h"

#include <gtest/gtest.h>

namespace
{
// The id sent as the sender of a button-down message when a test presses continue.
const TypeId kCont('c', 'o', 'n', 't');
const char* const kScore = "<Condition Name=\"LevelScoreCondition\" Guid=\"2\" CountStored=\"1\" Score=\"100\"/>";
} // namespace

class DabbetHunterCurrentAchievementStateTest : public HuntScreenTest
{
protected:
    void AfterSetUp() override
    {
        // The layouts and the tutorial file have to exist before a state is pushed. The tutorial
        // list has a single entry, enough for the first test to wait for a tutorial state.
        HuntScreenTest::AfterSetUp();
        Write("UI/CurrentAchievementState/MiddleCenter.xml",
              HuntHudNodeFile(Node("sudn", "page", Node("scnn", "kill", PaneLayout(), PaneLayoutCount()), 1)));
        Write("UI/CurrentAchievementState/BottomCenter.xml", HuntHudNodeFile(Node("sion", "slid")));
        Write("Tutorials/FirstMissionComplete/Tutorials.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials><Tutorial Name=\"Only\"/></Tutorials>"
              "</KestXMLDescriptiveNodeFile>");
    }
    DabbetHunterCurrentAchievementState* Push()
    {
        GameState* state = CreateGameScreen(*DabbetHunterCurrentAchievementState::StaticType(), "test", nullptr);
        EXPECT_NE(nullptr, state);
        m_Game->PushState(state, kPlaceAbove, m_World);
        return static_cast<DabbetHunterCurrentAchievementState*>(state);
    }
    /// Completes the series' mission at index.
    void Complete(AchievementGroup* series, int index)
    {
        Achievement* mission = series->GetAchievement(index);
        // Finishes the conditions as well as the flag, so that the pane has a full count to show
        // for the mission.
        for (auto& entry : mission->GetConditions())
            entry.second->SetRemainingCount(0);
        mission->SetComplete(true);
    }
};

TEST_F(DabbetHunterCurrentAchievementStateTest, TheFirstSeriesMissionCountsMovesTheSeriesOnShowsItsTutorialThenContinues)
{
    // The series needs a second mission to move on to. The first is completed before the push, so
    // the screen opens on a finished contract that is still the current one.
    AchievementGroup* series = LoadSeries({kScore, kScore});
    Complete(series, 0);
    DabbetHunterCurrentAchievementState* state = Push();
    ASSERT_NE(nullptr, state->GetPage());
    // The layout hangs in the screen's own tree.
    EXPECT_EQ(state->GetPage(), state->FindChild(TypeId('p', 'a', 'g', 'e'), 1, TypeId()));
    EXPECT_TRUE(state->BlocksLowerStates());
    // Refused while the page opens.
    state->HandleMessage(&kCont, &ButtonDownMessageId());
    StateFrames(1);
    EXPECT_LT(state->GetPhase(), 3);
    // FramesUntil gives a negative number when the condition is not met, so the comparison with 0
    // is the check for running out of frames. From phase 3 on the page is open.
    ASSERT_GE(FramesUntil([&] { return state->GetPhase() >= 3; }), 0);
    state->HandleMessage(&kCont, &ButtonDownMessageId());
    EXPECT_LT(state->GetPhase(), 6) << "the bar is not in while the pane counts";

    ASSERT_GE(FramesUntil([&] { return m_Game->FindTutorialState() != nullptr; }), 0);
    EXPECT_TRUE(state->IsFirstMission());
    // The series has moved on by the time the tutorial is up, so Contract() is already the second
    // mission while the screen still shows the count of the first.
    EXPECT_EQ(series->GetAchievement(1), Contract()) << "the finished contract moved the series on";
    EXPECT_EQ(5, state->GetPhase()) << "the continue bar comes in under the tutorial";

    // The player leaves the tutorial.
    m_Game->RemoveState(m_Game->FindTutorialState());
    // The phase alone is not enough to wait for: it was 5 already under the tutorial. Continue is
    // accepted only when the bar has arrived too.
    ASSERT_GE(FramesUntil([&] { return state->GetPhase() == 5 && HasPanelArrivedIn(state->GetContinueBar()); }), 0);
    state->HandleMessage(&kCont, &ButtonDownMessageId());
    // The comma runs one frame first and then reads the phase, since the press takes effect by the
    // following frame.
    EXPECT_EQ(7, (StateFrames(1), state->GetPhase()));
    // The states below are released as soon as the screen starts to close, before it has left the
    // stack.
    EXPECT_FALSE(state->BlocksLowerStates());
    EXPECT_GE(FramesUntil([&] { return !OnStack(state); }), 0);
}

TEST_F(DabbetHunterCurrentAchievementStateTest, ALaterUnfinishedContractLeavesTheSeriesAndShowsNoTutorial)
{
    AchievementGroup* series = LoadSeries({kScore, kScore});
    Complete(series, 0);
    // Moves the series to its second mission before the push, so the screen finds an unfinished
    // contract that is not the first.
    ASSERT_TRUE(m_Game->m_Missions.RefreshCurrentGroup());
    ASSERT_EQ(series->GetAchievement(1), Contract());
    DabbetHunterCurrentAchievementState* state = Push();
    ASSERT_GE(FramesUntil([&] { return state->GetPhase() == 5; }), 0);
    EXPECT_FALSE(state->IsFirstMission());
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
    // An unfinished contract stays the current one even after the pane has counted it.
    EXPECT_EQ(series->GetAchievement(1), Contract());
    // The score condition has one row and is not accumulative, so the failed row follows at index
    // 1.
    EXPECT_EQ("FAILED", TextOf(state->GetPane().GetRow(1).GetTitleText()));
}

TEST_F(DabbetHunterCurrentAchievementStateTest, ALayoutWithoutItsPageFinishesInsteadOfBlockingForEver)
{
    LoadSeries({kScore});
    // Replaces the layout written in AfterSetUp and has to come before Push, so that the screen
    // finds no page node.
    Write("UI/CurrentAchievementState/MiddleCenter.xml", HuntHudNodeFile(Node("scnn", "none")));
    DabbetHunterCurrentAchievementState* state = Push();
    EXPECT_EQ(nullptr, state->GetPage());
    // With no page to open, waiting for it would hold the screen and the hunt below it for good;
    // the state therefore does not block and removes itself without a press of continue.
    EXPECT_FALSE(state->BlocksLowerStates());
    EXPECT_GE(FramesUntil([&] { return !OnStack(state); }, 2), 0);
}
