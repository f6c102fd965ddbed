// Frames that are not drawn: the program run with its drawing switched off must play exactly
// as it does drawn (the scene's transforms, the touches' hit tests and the game's state move
// on all the same), and whatever reads pixels still sees the screen as it stands.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
using namespace SampleGame;

/// What a run has come to: the engine frame, the game's random state, the top states, the
/// hunt's score and kills and its creatures (text), and where each creature stands and how it
/// moves (numbers).
struct Snapshot
{
    std::string text;
    std::vector<float> numbers;
};

Snapshot SnapshotOf(ScriptedHunt& hunt)
{
    Snapshot snapshot;
    std::ostringstream out;
    out << "engine frame " << GetEngine()->GetFrameCount() << "; random state " << KestRandom::GetState() << "\n"
        << Lines("the top states:", hunt.TopStates()) << "\n";
    if (Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel())
        out << "score " << level->GetScore() << "\n";
    if (DabbetHunterHUD* hud = Hud(hunt))
        out << "buck kills " << BuckKills(hud) << "\n";
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        const float* position = creature->GetWorldPosition();
        const Vector2 velocity = creature->GetCharacterVelocity();
        out << creature->GetNameId().name.CStr() << " health " << int(creature->GetHealth()) << "\n";
        snapshot.numbers.insert(snapshot.numbers.end(), {position[0], position[1], velocity.x, velocity.y});
    }
    snapshot.text = out.str();
    return snapshot;
}

/// The same text, and numbers that differ by no more than a hundredth of a pixel (or pixel a
/// second) for each second the hunt has run: a margin for rounding, while anything that
/// changed with the drawing would change the game's flow. Both runs play in this process, one
/// after the other: a run starts from its seed and documents alone.
::testing::AssertionResult Alike(const Snapshot& a, const Snapshot& b, double seconds)
{
    if (a.text != b.text)
        return ::testing::AssertionFailure() << a.text << "\n-- against --\n" << b.text;
    if (a.numbers.size() != b.numbers.size())
        return ::testing::AssertionFailure() << "the creatures differ in number";
    for (size_t i = 0; i < a.numbers.size(); ++i)
        if (std::fabs(a.numbers[i] - b.numbers[i]) > 0.01 * seconds + 0.01)
            return ::testing::AssertionFailure() << "creature " << i / 4 << "'s value " << i % 4 << ": "
                                                 << a.numbers[i] << " against " << b.numbers[i];
    return ::testing::AssertionSuccess();
}

/// The share of the pixels that differ between two frames of one size; 1 when they differ in size.
double DifferingShare(const SampleGame::Frame& a, const SampleGame::Frame& b, const ScreenBox* box = nullptr)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty())
        return 1.0;
    // The frames' pixels, or those in the box (frame pixels).
    const int x0 = box ? std::max(0, int(box->x0)) : 0;
    const int y0 = box ? std::max(0, int(box->y0)) : 0;
    const int x1 = box ? std::min(a.width, int(box->x1)) : a.width;
    const int y1 = box ? std::min(a.height, int(box->y1)) : a.height;
    size_t differing = 0;
    size_t all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const unsigned char* p = a.At(x, y);
            const unsigned char* q = b.At(x, y);
            differing += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
            ++all;
        }
    return all ? double(differing) / double(all) : 1.0;
}

/// What one run of the hunt came to.
struct HuntRun
{
    Snapshot afterShots;      // the snapshot after the shots
    Snapshot afterMinute;     // and after a minute more
    SampleGame::Frame before; // the screen looked at before the minute
    SampleGame::Frame after;  // and after it
    ScreenBox clock;          // where the hunt's clock is drawn, in the frame's pixels
    double minuteSeconds = 0.0;
};

/// A seasoned player's buck hunt: into it by touches (the theme select's second card), three
/// shots at bucks, the screen looked at, then a minute run on and the screen looked at again.
void PlayAHunt(bool draw, HuntRun* out)
{
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    hunt.SetDrawing(draw);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        return;
    EXPECT_EQ(draw, hunt.Drawing());
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    for (int shot = 0; shot < 3 && hunt.TopIs("World"); ++shot)
        AimAndFire(hunt, hud);
    out->afterShots = SnapshotOf(hunt);
    out->before = hunt.Redraw();
    EXPECT_TRUE(hunt.ScreenBoxOf(hud->GetTimerBox().GetNode(), &out->clock));
    const float scale = float(out->before.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    out->clock.x0 *= scale;
    out->clock.y0 *= scale;
    out->clock.x1 *= scale;
    out->clock.y1 *= scale;
    const auto start = std::chrono::steady_clock::now();
    hunt.Frames(1800);
    out->minuteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out->afterMinute = SnapshotOf(hunt);
    // Drawn, the last frame is the one the minute ended on; undrawn, it is drawn when looked at.
    out->after = draw ? hunt.Redraw() : hunt.LastFrame();
    ExpectACleanRun(hunt);
}

TEST(UndrawnFramesTest, AHuntPlaysTheSameDrawnOrNotAndLooksTheSameWhenLookedAt)
{
    HuntRun drawn;
    ASSERT_NO_FATAL_FAILURE(PlayAHunt(true, &drawn));
    if (drawn.afterShots.text.empty())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    HuntRun undrawn;
    ASSERT_NO_FATAL_FAILURE(PlayAHunt(false, &undrawn));
    // Three shots among the meadow's creatures: a hunt in play is compared (at least one buck
    // down; how many of the three shots tell depends on the rifle and the bucks' boxes).
    const size_t kills = drawn.afterShots.text.find("buck kills ");
    ASSERT_NE(std::string::npos, kills) << drawn.afterShots.text;
    const int killed = std::atoi(drawn.afterShots.text.c_str() + kills + std::strlen("buck kills "));
    EXPECT_GE(killed, 1) << drawn.afterShots.text;
    EXPECT_LE(killed, 3) << drawn.afterShots.text;
    EXPECT_TRUE(Alike(drawn.afterShots, undrawn.afterShots, 13.0));
    EXPECT_TRUE(Alike(drawn.afterMinute, undrawn.afterMinute, 73.0));
    // The screens looked at show the same, and the minute changed what they show.
    ASSERT_FALSE(drawn.after.Empty());
    ASSERT_FALSE(undrawn.after.Empty());
    EXPECT_LT(DifferingShare(drawn.before, undrawn.before), 0.01) << "the screens looked at before the minute differ";
    EXPECT_LT(DifferingShare(drawn.after, undrawn.after), 0.01) << "the screens looked at after the minute differ";
    // However few creatures the view holds after the minute, its clock reads a minute less.
    EXPECT_GT(DifferingShare(undrawn.before, undrawn.after, &undrawn.clock), 0.02)
        << "the screen was not drawn again when looked at: its clock reads as before the minute";
    std::printf("1800 hunt frames: %.2f s drawn, %.2f s not drawn\n", drawn.minuteSeconds, undrawn.minuteSeconds);
}
}  // namespace
