// The same hunt played twice in one process: a program run starts from its seed and its
// documents alone, whatever an earlier run in the process left behind (objects at other
// addresses, counters moved on, memory kept for reuse), and so plays frame for frame alike.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestMath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// One line a frame from the hunt's first frame on: the game's random state, then every
/// active creature's name, health and place (to a hundredth of a pixel) in the order the
/// character manager holds them.
std::string FrameLine(int frame)
{
    std::string line = "frame " + std::to_string(frame) + ": random " + std::to_string(KestRandom::GetState());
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
/// card), three shots at bucks, then a minute and a half run on. Answers a line for every
/// frame from the hunt's start; empty without a headless GL context.
std::vector<std::string> PlayAndRecord()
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
    EXPECT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    if (!hud)
        return lines;
    int frame = 0;
    lines.push_back(FrameLine(frame));
    hunt.SetFrameObserver([&]() { lines.push_back(FrameLine(++frame)); });
    for (int shot = 0; shot < 3 && hunt.TopIs("World"); ++shot)
        AimAndFire(hunt, hud);
    hunt.Frames(2700);
    hunt.SetFrameObserver(nullptr);
    ExpectACleanRun(hunt);
    return lines;
}

TEST(RepeatedHuntTest, TheSameHuntPlaysAlikeFrameForFrameWhenPlayedAgainInTheProcess)
{
    const std::vector<std::string> first = PlayAndRecord();
    if (first.empty() && !HasFailure())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_FALSE(HasFailure());
    // The hunt had creatures in it and they moved.
    ASSERT_GT(first.size(), 2700u);
    EXPECT_NE(std::string::npos, first.back().find("; ")) << first.back();
    const std::vector<std::string> second = PlayAndRecord();
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < first.size() && i < second.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "the second run parted from the first at hunt frame " << i;
    EXPECT_EQ(first.size(), second.size());
}
}  // namespace
