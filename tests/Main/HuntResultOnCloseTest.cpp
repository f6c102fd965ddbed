// A hunt's result is kept whole or not at all, whatever frame of its results the program is
// closed at: the real program on data/ plays "Score 300 in one hunt" (120 coins) to its results,
// is closed after each frame of them from the first on (its own quit path, the one the window's
// close takes: the delegate's WillTerminate, then the engine's shutdown), and is started again on
// the documents it left. The mission is done with all its reward (coins, XP, gold), or it is
// open with the player's earnings as they were before the hunt.
//
// A goal met in the middle of a hunt is the player's only with its pay: "Two bucks in one hunt"
// (150 coins) is met early, the hunt goes on and saves twice (a sound switch changed and the
// hunt resumed, an energy refill come due), and the program is closed at frames across the rest
// of the hunt and at every frame of its results. The mission is never kept done and unpaid.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace SampleGame;

/// "Score 300 in one hunt", the second mission of the first series.
const uint32_t kScore300Guid = 103;
/// "Two bucks in one hunt", the third, and what it pays.
const uint32_t kTwoBucksGuid = 105;
const int32_t kTwoBucksCoins = 150;

/// What a player's game holds of the hunt's result.
struct Earnings
{
    bool missionDone = false;
    int32_t coins = 0;
    int32_t gold = 0;
    int32_t xpLevel = 0;
    int32_t xpPoints = 0;

    bool SameEarnings(const Earnings& other) const
    {
        return coins == other.coins && gold == other.gold && xpLevel == other.xpLevel && xpPoints == other.xpPoints;
    }
    std::string Describe() const
    {
        return std::string(missionDone ? "mission done" : "mission open") + ", " + std::to_string(coins) + " coins, " +
               std::to_string(gold) + " gold, XP level " + std::to_string(xpLevel) + " + " + std::to_string(xpPoints);
    }
};

/// A restart keeps all of the hunt's result (the mission done with everything it pays) or none of
/// it (the mission open, nothing paid): "" then, else what it kept.
std::string AllOrNone(const Earnings& kept, const Earnings& before, const Earnings& whole)
{
    if ((kept.missionDone && kept.SameEarnings(whole)) || (!kept.missionDone && kept.SameEarnings(before)))
        return "";
    return "kept: " + kept.Describe() + "; before the hunt: " + before.Describe() +
           "; the whole result: " + whole.Describe();
}

Earnings EarningsOf(ScriptedHunt& run, uint32_t guid = kScore300Guid)
{
    Earnings held;
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    MissionManager* missions = run.Game()->GetMissionManager();
    Achievement* mission = missions ? missions->FindAchievementByGuid(guid) : nullptr;
    EXPECT_NE(nullptr, inventory);
    EXPECT_NE(nullptr, mission);
    if (!inventory || !mission)
        return held;
    held.missionDone = mission->IsComplete();
    held.coins = inventory->GetCoins();
    held.gold = inventory->GetPremiumCurrency();
    held.xpLevel = inventory->GetXPLevel();
    held.xpPoints = inventory->GetXPPoints();
    return held;
}

/// The points the HUD's score box shows.
int HudPointsShown(DabbetHunterHUD* hud)
{
    const std::string text = TextOf(hud->GetScoreBox().GetCount());
    int points = 0;
    for (char c : text)
        if (c >= '0' && c <= '9')
            points = points * 10 + (c - '0');
    return points;
}

/// The program started with a player who has done the first mission, the hunt of the second
/// played to 300 points and run out: true once the results are on the list (the frame that
/// opened them has run). *before: the earnings as the hunt began.
bool PlayToTheResults(ScriptedHunt& run, Earnings* before)
{
    DabbetHunterHUD* hud =
        StartInMissionHunt(run, [](const std::string& documents) { WriteCompletedSeriesMissions(documents, 1); });
    if (!hud)
        return false;
    *before = EarningsOf(run);
    EXPECT_FALSE(before->missionDone);
    for (int i = 0; i < 60 && run.TopIs("World") && !run.Game()->FindLevelWinState(); ++i)
    {
        if (HudPointsShown(hud) >= 300)
            break;
        const std::string ammo = TextOf(hud->GetWeaponBox(1).GetAmmoText());
        if (ammo == "RELOAD" || ammo.compare(0, 2, "0/") == 0)
        {
            run.TapNode(hud->GetReloadButton().GetButton());
            run.RunUntil([&]() { return !run.TopIs("World") || TextOf(hud->GetWeaponBox(1).GetAmmoText()) != "RELOADING"; },
                         150);
            continue;
        }
        AimAndFire(run, hud);
    }
    EXPECT_LE(300, HudPointsShown(hud)) << "the bucks shot did not make 300";
    UndrawnStretch undrawn(run);
    const bool shown = run.RunUntil([&]() { return run.Game()->FindLevelWinState() != nullptr; }, 150 * 30);
    EXPECT_TRUE(shown) << Lines("the hunt never ended in its results; the top states:", run.TopStates());
    return shown;
}

/// The program started again on a copy of the documents the closed one left: its earnings once
/// the saves are read (its first screen is up).
Earnings EarningsAfterARestart(const std::string& documents, uint32_t guid = kScore300Guid)
{
    ScriptedHunt again;
    again.SetDrawing(false);
    EXPECT_TRUE(again.Start([&](const std::string& into) {
        fs::copy(documents, into, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }));
    EXPECT_NE(nullptr, WaitFor<DisclaimerState>(again, "DisclaimerState", 1800))
        << Lines("no first screen after the restart; the top states:", again.TopStates());
    EXPECT_TRUE(again.Game() && again.Game()->HasLoadedSave());
    return again.Game() ? EarningsOf(again, guid) : Earnings();
}

/// The frames are shared out over this many checks, which run side by side: each closes the
/// program at every kSlices-th frame, from its own first.
const int kSlices = 6;

class HuntResultOnCloseTest : public ::testing::TestWithParam<int>
{
};

TEST_P(HuntResultOnCloseTest, AResultsScreenClosedAtAnyFrameKeepsTheMissionWithAllItsRewardOrNeither)
{
    // The whole result: the results counted to their end and the program closed then.
    Earnings before;
    Earnings whole;
    int countFrames = 0;
    {
        ScriptedHunt run;
        run.SetDrawing(false);
        if (!PlayToTheResults(run, &before))
        {
            if (run.HeadlessGLMissing())
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            return;
        }
        auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindLevelWinState());
        ASSERT_TRUE(run.RunUntil(
            [&]() {
                ++countFrames;
                return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement;
            },
            1800))
            << "the results never finished counting";
        whole = EarningsOf(run);
        ASSERT_TRUE(whole.missionDone);
        EXPECT_EQ(before.coins + 120 + results->GetCash(), whole.coins);
        run.Stop();
        const Earnings kept = EarningsAfterARestart(run.Documents());
        EXPECT_TRUE(kept.missionDone && kept.SameEarnings(whole)) << "after the whole results: " << kept.Describe();
    }
    // Closed after each frame of the results (this check's share of them), from the one that
    // opened them to a few past the end of the count-up.
    for (int frames = GetParam(); frames <= countFrames + 5; frames += kSlices)
    {
        SCOPED_TRACE("closed " + std::to_string(frames) + " frames after the results opened");
        ScriptedHunt run;
        run.SetDrawing(false);
        Earnings start;
        ASSERT_TRUE(PlayToTheResults(run, &start));
        ASSERT_TRUE(start.missionDone == before.missionDone && start.SameEarnings(before))
            << "the hunt began otherwise than the first: " << start.Describe();
        run.Frames(frames);
        run.Stop();
        EXPECT_EQ(AllOrNone(EarningsAfterARestart(run.Documents()), before, whole), "");
        if (::testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFrame, HuntResultOnCloseTest, ::testing::Range(0, kSlices));
}  // namespace

namespace
{
/// The frames (counted from the program's start) at which the hunt of "Two bucks in one hunt"
/// passed its steps.
struct MidHuntMarks
{
    int64_t goalMet = -1;        // the second buck down: the goal met, the hunt going on
    int64_t resumed = -1;        // the sound switched off in the pause menu and the hunt resumed (a save)
    int64_t refilled = -1;       // an energy refill come due on its timer (a save)
    int64_t resultsOpened = -1;  // the frame that opened the results had run
    int64_t counted = -1;        // the results counted to their end
};

/// Whether Missions.xml in the folder holds the mission as done.
bool SavedAsDone(const std::string& documents, uint32_t guid)
{
    const std::string text = ReadAll(fs::path(documents) / "Missions.xml");
    const std::string item = "Guid=\"" + std::to_string(guid) + "\"";
    for (size_t at = text.find(item); at != std::string::npos; at = text.find(item, at + 1))
    {
        const size_t start = text.rfind('<', at);
        const size_t end = text.find('>', at);
        const std::string element = text.substr(start, end - start);
        if (element.find("AchievementSaveDataItem") != std::string::npos &&
            element.find("Complete=\"false\"") == std::string::npos)
            return true;
    }
    return false;
}

/// The program started with a player who has done the first two missions, and the hunt of the
/// third played: two bucks shot (the goal met), the pause menu's sound switched and Resume, an
/// energy refill come due, the hunt run out to its results and the results counted up. The
/// play stops once it has run `closeAt` frames from the start (at the end of a step: a shot,
/// a touch), else at the end of the count. *before: the earnings as the hunt began. False when
/// the play failed (a failure is reported) or the test cannot run (no headless GL).
bool PlayTheGoalMetMidHunt(ScriptedHunt& run, int64_t closeAt, Earnings* before, MidHuntMarks* marks)
{
    DabbetHunterHUD* hud =
        StartInMissionHunt(run, [](const std::string& documents) { WriteCompletedSeriesMissions(documents, 2); });
    if (!hud)
        return false;
    *before = EarningsOf(run, kTwoBucksGuid);
    EXPECT_FALSE(before->missionDone);
    const auto due = [&]() { return run.FramesRun() >= closeAt; };
    UndrawnStretch undrawn(run);

    // Two bucks: the HUD shows the quota met and the hunt goes on.
    for (int i = 0; i < 60 && run.TopIs("World") && BuckKills(hud) < 2; ++i)
    {
        if (GunIsEmpty(hud))
        {
            run.TapNode(hud->GetReloadButton().GetButton());
            run.RunUntil([&]() { return !run.TopIs("World") || !GunIsReloading(hud); }, 150);
            continue;
        }
        AimAndFire(run, hud);
    }
    Achievement* mission = run.Game()->GetMissionManager()->FindAchievementByGuid(kTwoBucksGuid);
    if (BuckKills(hud) < 2 || !run.TopIs("World") || !mission || !mission->IsComplete())
    {
        ADD_FAILURE() << "the goal was not met in the hunt: " << BuckKills(hud) << " bucks; the top states: "
                      << Lines("", run.TopStates());
        return false;
    }
    marks->goalMet = run.FramesRun();
    if (due())
        return true;

    // The sound switched off in the pause menu, and Resume: a settings change is saved.
    if (!run.TapNode(hud->GetPauseButton()) || !run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30))
    {
        ADD_FAILURE() << Lines("no pause menu; the top states:", run.TopStates());
        return false;
    }
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    if (!menu || !run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60))
    {
        ADD_FAILURE() << "the pause menu never opened";
        return false;
    }
    if (due())
        return true;
    EXPECT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('s', 'f', 'x', ' ')));
    run.Frames(5);
    if (due())
        return true;
    EXPECT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    if (!run.RunUntil([&]() { return run.TopIs("World"); }, 120))
    {
        ADD_FAILURE() << Lines("Resume did not go back to the hunt; the top states:", run.TopStates());
        return false;
    }
    marks->resumed = run.FramesRun();
    run.RunUntil(due, 60);
    if (due())
        return true;

    // An energy refill comes due on its timer as the hunt goes on (its ten minutes taken as
    // passed), and the inventory saves it.
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    InventoryItem* energy = inventory->FindItem(TypeName("EnergyRefill").id);
    if (!energy)
    {
        ADD_FAILURE() << "the player has no energy refills";
        return false;
    }
    const int32_t refills = inventory->GetEnergyRefills();
    energy->SetPurchaseTime(GetInventoryNow() - 600);
    if (!run.RunUntil([&]() { return due() || inventory->GetEnergyRefills() > refills; }, 30))
    {
        ADD_FAILURE() << "no energy refill came due";
        return false;
    }
    if (due())
        return true;
    marks->refilled = run.FramesRun();

    // The hunt runs out (the goal met, no more time is offered), to its results.
    if (!run.RunUntil([&]() { return due() || run.Game()->FindLevelWinState() != nullptr; }, 130 * 30))
    {
        ADD_FAILURE() << Lines("the hunt never ended in its results; the top states:", run.TopStates());
        return false;
    }
    if (due())
        return true;
    marks->resultsOpened = run.FramesRun();
    auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindLevelWinState());
    if (!run.RunUntil(
            [&]() { return due() || results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; }, 1800))
    {
        ADD_FAILURE() << "the results never finished counting";
        return false;
    }
    if (!due() || results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
        marks->counted = run.FramesRun();
    return true;
}

class MissionMetMidHuntOnCloseTest : public ::testing::TestWithParam<int>
{
};

TEST_P(MissionMetMidHuntOnCloseTest, AGoalMetInTheHuntIsKeptWithAllItsRewardOrNotAtAllWhereverTheProgramCloses)
{
    // The whole play, the program closed once the results have counted: the mission and all it
    // paid. The saves of the hunt after the goal was met wrote the mission as it stood before.
    Earnings before;
    Earnings whole;
    MidHuntMarks marks;
    {
        ScriptedHunt run;
        run.SetDrawing(false);
        std::string seenDone;
        run.SetFrameObserver([&]() {
            // (The frame that opens the results saves what they pay.)
            if (marks.goalMet >= 0 && seenDone.empty() && !run.Game()->FindLevelWinState() &&
                SavedAsDone(run.Documents(), kTwoBucksGuid))
                seenDone = "Missions.xml held the mission done " + std::to_string(run.FramesRun() - marks.goalMet) +
                           " frames after the goal was met, before the hunt's results";
        });
        if (!PlayTheGoalMetMidHunt(run, INT64_MAX, &before, &marks))
        {
            if (run.HeadlessGLMissing())
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            return;
        }
        run.SetFrameObserver(nullptr);
        ASSERT_GE(marks.counted, 0);
        EXPECT_TRUE(seenDone.empty()) << seenDone;
        auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindLevelWinState());
        whole = EarningsOf(run, kTwoBucksGuid);
        ASSERT_TRUE(whole.missionDone);
        EXPECT_EQ(before.coins + kTwoBucksCoins + results->GetCash(), whole.coins);
        EXPECT_TRUE(SavedAsDone(run.Documents(), kTwoBucksGuid));
        run.Stop();
        const Earnings kept = EarningsAfterARestart(run.Documents(), kTwoBucksGuid);
        EXPECT_TRUE(kept.missionDone && kept.SameEarnings(whole)) << "after the whole results: " << kept.Describe();
    }
    // Where the program is closed: at the goal, in the pause menu, after each save, along the
    // rest of the hunt, then at every frame of the results from the one that opened them to a
    // few past the end of the count-up. This check takes every kSlices-th of them.
    std::vector<int64_t> closes = {marks.goalMet, marks.goalMet + 40, marks.resumed, marks.resumed + 1,
                                   marks.refilled, marks.refilled + 1};
    for (int64_t at = marks.refilled + 300; at < marks.resultsOpened - 1; at += 600)
        closes.push_back(at);
    closes.push_back(marks.resultsOpened - 1);
    for (int64_t at = marks.resultsOpened; at <= marks.counted + 5; ++at)
        closes.push_back(at);
    for (size_t i = size_t(GetParam()); i < closes.size(); i += kSlices)
    {
        SCOPED_TRACE("closed at frame " + std::to_string(closes[i]) + " (the goal met at " +
                     std::to_string(marks.goalMet) + ", the results opened at " + std::to_string(marks.resultsOpened) +
                     ")");
        ScriptedHunt run;
        run.SetDrawing(false);
        Earnings start;
        MidHuntMarks again;
        ASSERT_TRUE(PlayTheGoalMetMidHunt(run, closes[i], &start, &again));
        ASSERT_TRUE(start.missionDone == before.missionDone && start.SameEarnings(before))
            << "the hunt began otherwise than the first: " << start.Describe();
        ASSERT_EQ(marks.goalMet, again.goalMet) << "the hunt went otherwise than the first";
        run.Stop();
        EXPECT_EQ(AllOrNone(EarningsAfterARestart(run.Documents(), kTwoBucksGuid), before, whole), "");
        if (::testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(AcrossTheHunt, MissionMetMidHuntOnCloseTest, ::testing::Range(0, kSlices));
}  // namespace
