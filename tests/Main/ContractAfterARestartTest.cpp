// The contract Hunt! starts is the one the theme select's contract pane shows, on the series
// board and on the bounty board, also in a program started again after one was closed while a
// contract tapped on the bounty board was loading. The real program on data/, touches only; the
// pane is read as the player reads it (its rows' goals, its reward) and so is the briefing of the
// hunt Hunt! starts.

#include "Main/BoardCardSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The goals the pane's rows show, in row order (a time row left out, as the briefing's goals
/// leave it out).
std::vector<int> PaneGoals(DabbetHunterContractPane& pane)
{
    std::vector<int> goals;
    for (int r = 0; r < DabbetHunterContractPane::kRowCount; ++r)
    {
        ContractObjectiveRow& row = pane.GetRow(r);
        if (!row.IsPresent() || TextOf(row.GetValueText()).find(':') != std::string::npos)
            continue;
        goals.push_back(row.GetTarget());
    }
    return goals;
}

std::string GoalsText(const std::vector<int>& numbers)
{
    std::string text;
    for (int number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return "(" + text + ")";
}

/// On the theme select (on the bounty board with bounty), Hunt!: the briefing of the hunt it
/// starts asks for the goals the pane showed.
void ExpectHuntToStartWhatThePaneShows(ScriptedHunt& run, bool bounty, const std::string& when)
{
    SCOPED_TRACE(when + (bounty ? ", the bounty board" : ", the series board"));
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_LT(0, energy);
    if (bounty)
    {
        TapIntoTheBountyBoard(run);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    run.Frames(30);
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    const std::vector<int> shown = PaneGoals(page.GetContractPane());
    const int32_t reward = page.GetContractPane().GetCoinReward();
    ASSERT_FALSE(shown.empty()) << "the pane shows no goal";
    ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("Hunt! brought no briefing; the top states:", run.TopStates());
    run.Frames(30);
    EXPECT_EQ(GoalsText(shown), GoalsText(BriefingGoals(briefing))) << "the pane showed one contract, Hunt! started another";
    // The contract the hunt plays pays what the pane said.
    MissionManager* missions = run.Game()->GetMissionManager();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    Achievement* played = group ? group->GetActiveAchievement(0) : nullptr;
    ASSERT_NE(nullptr, played);
    int32_t pays = -1;
    for (auto& entry : played->GetRewards())
        if (auto* coins = NodeCast<CoinAchievementReward>(entry.second.Get()))
            if (pays < 0)
                pays = coins->GetCount();
    EXPECT_EQ(reward, pays) << "the pane's reward is not the played contract's";
}
} // namespace

TEST(ContractAfterARestartTest, HuntStartsTheContractThePaneShows)
{
    {
        ScriptedHunt run;
        run.SetDrawing(false);
        if (!run.Start(&WriteThreeCompletedSeriesMissions))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        ExpectHuntToStartWhatThePaneShows(run, true, "a first start");
    }
    // Closed while the last card's contract loads (its card is not the pane's first contract), at
    // moments from the loading screen's first frame on (12 frames: 0.4 s): started again, each
    // board's pane shows what Hunt! starts.
    for (int frames : {1, 6, 12, 18})
    {
        const std::string when = "closed " + std::to_string(frames) + " frames into the contract's loading";
        KestTempDir kept;
        {
            ScriptedHunt run;
            run.SetDrawing(false);
            ASSERT_TRUE(run.Start(&WriteThreeCompletedSeriesMissions)) << run.StartFailure();
            int32_t energy = 0;
            OpenTheThemeSelect(run, &energy);
            if (HasFatalFailure())
                return;
            TapIntoTheBountyBoard(run);
            if (HasFatalFailure())
                return;
            KestSceneNode* board =
                FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('m', 'b', 'o', 'u'));
            ASSERT_NE(nullptr, board);
            ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', '2'))));
            // The energy taken brings the request to send notices the first time: No.
            if (run.RunUntil([&]() { return run.TopIs("PushNotificationRequestState") || run.TopIs("LoadingScreen"); },
                             120) &&
                run.TopIs("PushNotificationRequestState"))
            {
                run.Frames(20);
                ASSERT_TRUE(run.Tap(static_cast<NoticeState*>(run.Top())->GetPanel(), TypeId('c', 'a', 'n', 'c')));
            }
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("LoadingScreen"); }, 300))
                << Lines("the contract never began to load; the top states:", run.TopStates());
            run.Frames(frames);
            run.Stop();
            fs::copy(run.Documents(), kept.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        for (bool bounty : {false, true})
        {
            ScriptedHunt again;
            again.SetDrawing(false);
            ASSERT_TRUE(again.Start([&](const std::string& into) {
                fs::copy(kept.Path(), into, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            }));
            ExpectHuntToStartWhatThePaneShows(again, bounty, when);
            if (HasFatalFailure())
                return;
        }
    }
}
