// A hunt's result is kept whole or not at all, whatever frame of its results the program is
// closed at: the real program on data/ plays "Score 300 in one hunt" (120 coins) to its results,
// is closed after each frame of them from the first on (its own quit path, the one the window's
// close takes: the delegate's WillTerminate, then the engine's shutdown), and is started again on
// the documents it left. The mission is done with all its reward (coins, XP, gold), or it is
// open with the player's earnings as they were before the hunt.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace SampleGame;

/// "Score 300 in one hunt", the second mission of the first series.
const uint32_t kScore300Guid = 103;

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

Earnings EarningsOf(ScriptedHunt& run)
{
    Earnings held;
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    MissionManager* missions = run.Game()->GetMissionManager();
    Achievement* mission = missions ? missions->FindAchievementByGuid(kScore300Guid) : nullptr;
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
Earnings EarningsAfterARestart(const std::string& documents)
{
    ScriptedHunt again;
    again.SetDrawing(false);
    EXPECT_TRUE(again.Start([&](const std::string& into) {
        fs::copy(documents, into, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }));
    EXPECT_NE(nullptr, WaitFor<DisclaimerState>(again, "DisclaimerState", 1800))
        << Lines("no first screen after the restart; the top states:", again.TopStates());
    EXPECT_TRUE(again.Game() && again.Game()->HasLoadedSave());
    return again.Game() ? EarningsOf(again) : Earnings();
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
        const Earnings kept = EarningsAfterARestart(run.Documents());
        const bool all = kept.missionDone && kept.SameEarnings(whole);
        const bool none = !kept.missionDone && kept.SameEarnings(before);
        EXPECT_TRUE(all || none) << "kept: " << kept.Describe() << "; before the hunt: " << before.Describe()
                                 << "; the whole result: " << whole.Describe();
        if (::testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFrame, HuntResultOnCloseTest, ::testing::Range(0, kSlices));
}  // namespace
