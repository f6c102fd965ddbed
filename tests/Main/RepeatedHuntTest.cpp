// The same hunt played again in one process, also after a different hunt: a program run
// starts from its game object, its seed and its documents alone, whatever an earlier run in
// the process left behind (objects at other addresses, counters moved on, memory kept for
// reuse, a hunt left paused, the other choices of its front end), and so plays frame for
// frame alike.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// One line a frame from the hunt's first frame on: the game's and the effects' random
/// states, the hunt's score and the HUD's tallies of the creatures, then every active
/// creature's name, health and place (to a hundredth of a pixel) in the order the character
/// manager holds them.
std::string FrameLine(ScriptedHunt& hunt, DabbetHunterHUD* hud, int frame)
{
    std::string line = "frame " + std::to_string(frame) + ": random " + std::to_string(KestRandom::GetState()) +
                       ", effects " + std::to_string(KestEffectsRandom::GetState());
    if (Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel())
        line += "; score " + std::to_string(level->GetScore());
    std::vector<CreatureTally> tallies;
    hud->GetTallies().CollectCreatureTallies(&tallies, 2);
    for (const CreatureTally& tally : tallies)
        line += "; " + std::to_string(tally.creature.code) + " killed " + std::to_string(tally.kills);
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        const float* position = creature->GetWorldPosition();
        char place[160];
        std::snprintf(place, sizeof(place), "; %s %d (%.2f, %.2f)", creature->GetNameId().name.CStr(),
                      int(creature->GetHealth()), double(position[0]), double(position[1]));
        line += place;
    }
    return line;
}

/// A seasoned player's buck hunt, not drawn: into it by touches (the theme select's second
/// card), three shots at bucks, then a minute and a half run on; the briefing stays up for
/// the frames asked before its bar is touched. Answers a line for every frame from the hunt's
/// start; empty without a headless GL context.
std::vector<std::string> PlayAndRecord(int framesOnTheBriefing = 0)
{
    std::vector<std::string> lines;
    ScriptedHunt hunt;
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        return lines;
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return lines;
    EXPECT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    EXPECT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    if (!briefing)
    {
        ADD_FAILURE() << Lines("no briefing; the top states:", hunt.TopStates());
        return lines;
    }
    hunt.Frames(framesOnTheBriefing);
    EXPECT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    if (!hud)
        return lines;
    int frame = 0;
    lines.push_back(FrameLine(hunt, hud, frame));
    hunt.SetFrameObserver([&]() { lines.push_back(FrameLine(hunt, hud, ++frame)); });
    for (int shot = 0; shot < 3 && hunt.TopIs("World"); ++shot)
        AimAndFire(hunt, hud);
    hunt.Frames(2700);
    hunt.SetFrameObserver(nullptr);
    ExpectACleanRun(hunt);
    return lines;
}

/// A different hunt, left in play: the theme select's bounty board (its bubbles read to their
/// end), its first contract entered, one shot, then the hunt paused and the program closed
/// with the pause menu up. False without a headless GL context.
bool PlayAContractAndLeaveItPaused()
{
    ScriptedHunt hunt;
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        return false;
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return true;
    EXPECT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'b', 'o', 'a')));
    hunt.Frames(60);
    for (int bubble = 0; bubble < 4 && TutorialOf(hunt); ++bubble)
        EXPECT_TRUE(DismissedBubbles().Dismiss(hunt));
    EXPECT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '0')));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    if (!briefing)
    {
        ADD_FAILURE() << Lines("no contract briefing; the top states:", hunt.TopStates());
        return true;
    }
    EXPECT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 300));
    DabbetHunterHUD* hud = Hud(hunt);
    if (!hud)
        return true;
    AimAndFire(hunt, hud);
    hunt.Frames(120);
    EXPECT_TRUE(hunt.TapNode(hud->GetPauseButton()));
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("PauseMenu"); }, 60)) << Lines("the top states:", hunt.TopStates());
    hunt.Frames(30);
    return true;
}

/// Where the second run parted from the first (the hunt frame and both lines), or "".
std::string WhereTheRunsPart(const std::vector<std::string>& first, const std::vector<std::string>& second)
{
    for (size_t i = 0; i < first.size() && i < second.size(); ++i)
    {
        if (first[i] != second[i])
            return "at hunt frame " + std::to_string(i) + ":\n  " + first[i] + "\n  " + second[i];
    }
    return first.size() == second.size() ? "" : "in length";
}

// The frames before a hunt are the program's, not the hunt's: a hunt entered some frames
// later (as after a load that took longer, its loader thread being slower) plays frame for
// frame as it does entered at once.
TEST(RepeatedHuntTest, TheSameHuntPlaysAlikeHoweverManyFramesCameBeforeIt)
{
    const std::vector<std::string> first = PlayAndRecord();
    if (first.empty() && !HasFailure())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(first.size(), 2700u);
    for (int later : {1, 7, 17})
    {
        const std::vector<std::string> again = PlayAndRecord(later);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ("", WhereTheRunsPart(first, again)) << "the hunt entered " << later << " frames later parted from the first";
    }
}

TEST(RepeatedHuntTest, TheSameHuntPlaysAlikeFrameForFrameWhenPlayedAgainInTheProcess)
{
    const std::vector<std::string> first = PlayAndRecord();
    if (first.empty() && !HasFailure())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_FALSE(HasFailure());
    // The hunt had creatures in it and they moved, and a shot told.
    ASSERT_GT(first.size(), 2700u);
    EXPECT_NE(std::string::npos, first.back().find("; ")) << first.back();
    EXPECT_EQ(std::string::npos, first.back().find("; score 0;")) << "nothing was scored: " << first.back();
    auto same = [&](const std::vector<std::string>& again, const char* when) {
        for (size_t i = 0; i < first.size() && i < again.size(); ++i)
            ASSERT_EQ(first[i], again[i]) << "the run " << when << " parted from the first at hunt frame " << i;
        EXPECT_EQ(first.size(), again.size()) << when;
    };
    const std::vector<std::string> second = PlayAndRecord();
    ASSERT_FALSE(HasFailure());
    same(second, "straight after");

    // A different hunt in between, closed while paused, changes nothing of the next run.
    ASSERT_TRUE(PlayAContractAndLeaveItPaused());
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> third = PlayAndRecord();
    ASSERT_FALSE(HasFailure());
    same(third, "after a contract hunt left paused");
}
}  // namespace
