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
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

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
/// second) for each second the hunt has run. Each run plays in a process of its own started
/// from the same state (a second run in one process drifts: counters and the heap carry on
/// from the first), while anything that changed with the drawing would change the game's flow.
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
double DifferingShare(const SampleGame::Frame& a, const SampleGame::Frame& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        differing += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                         std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
                     24;
    return double(differing) / double(a.rgba.size() / 4);
}

/// What one run of the hunt came to.
struct HuntRun
{
    Snapshot afterShots;      // the snapshot after the shots
    Snapshot afterMinute;     // and after a minute more
    SampleGame::Frame before; // the screen looked at before the minute
    SampleGame::Frame after;  // and after it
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
    const auto start = std::chrono::steady_clock::now();
    hunt.Frames(1800);
    out->minuteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out->afterMinute = SnapshotOf(hunt);
    // Drawn, the last frame is the one the minute ended on; undrawn, it is drawn when looked at.
    out->after = draw ? hunt.Redraw() : hunt.LastFrame();
    ExpectACleanRun(hunt);
}

// A run's record, written by the process that played it for the one that compares.
void Put(std::FILE* file, const void* data, size_t size) { std::fwrite(data, 1, size, file); }
template <class T>
void PutVector(std::FILE* file, const std::vector<T>& values)
{
    const uint64_t count = values.size();
    Put(file, &count, sizeof(count));
    Put(file, values.data(), values.size() * sizeof(T));
}
bool Get(std::FILE* file, void* data, size_t size) { return std::fread(data, 1, size, file) == size; }
template <class T>
bool GetVector(std::FILE* file, std::vector<T>* values)
{
    uint64_t count = 0;
    if (!Get(file, &count, sizeof(count)) || count > (uint64_t(1) << 28))
        return false;
    values->resize(size_t(count));
    return Get(file, values->data(), values->size() * sizeof(T));
}

void WriteRun(std::FILE* file, const HuntRun& run)
{
    for (const Snapshot* snapshot : {&run.afterShots, &run.afterMinute})
    {
        PutVector(file, std::vector<char>(snapshot->text.begin(), snapshot->text.end()));
        PutVector(file, snapshot->numbers);
    }
    for (const SampleGame::Frame* frame : {&run.before, &run.after})
    {
        Put(file, &frame->width, sizeof(frame->width));
        Put(file, &frame->height, sizeof(frame->height));
        PutVector(file, frame->rgba);
    }
    Put(file, &run.minuteSeconds, sizeof(run.minuteSeconds));
}

bool ReadRun(std::FILE* file, HuntRun* run)
{
    for (Snapshot* snapshot : {&run->afterShots, &run->afterMinute})
    {
        std::vector<char> text;
        if (!GetVector(file, &text) || !GetVector(file, &snapshot->numbers))
            return false;
        snapshot->text.assign(text.begin(), text.end());
    }
    for (SampleGame::Frame* frame : {&run->before, &run->after})
        if (!Get(file, &frame->width, sizeof(frame->width)) || !Get(file, &frame->height, sizeof(frame->height)) ||
            !GetVector(file, &frame->rgba))
            return false;
    return Get(file, &run->minuteSeconds, sizeof(run->minuteSeconds));
}

/// Plays the hunt in a process of its own, started from this one as it stands, so that each
/// run begins from the same process-wide state (a second program run in one process does not:
/// counters and the heap carry on from the first). The child's failures are its own report;
/// false when it failed or left no record.
::testing::AssertionResult PlayAHuntApart(bool draw, HuntRun* out)
{
    char path[] = "/tmp/UndrawnFramesRunXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return ::testing::AssertionFailure() << "no file for the run's record";
    close(fd);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        HuntRun run;
        PlayAHunt(draw, &run);
        std::FILE* file = std::fopen(path, "wb");
        if (file)
        {
            WriteRun(file, run);
            std::fclose(file);
        }
        std::fflush(nullptr);
        _exit(file && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child;
    std::FILE* file = std::fopen(path, "rb");
    const bool read = file && ReadRun(file, out);
    if (file)
        std::fclose(file);
    std::remove(path);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the " << (draw ? "drawn" : "undrawn") << " run failed (above)";
    if (!read)
        return ::testing::AssertionFailure() << "the " << (draw ? "drawn" : "undrawn") << " run left no record";
    return ::testing::AssertionSuccess();
}

TEST(UndrawnFramesTest, AHuntPlaysTheSameDrawnOrNotAndLooksTheSameWhenLookedAt)
{
    HuntRun drawn;
    ASSERT_TRUE(PlayAHuntApart(true, &drawn));
    if (drawn.afterShots.text.empty())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    HuntRun undrawn;
    ASSERT_TRUE(PlayAHuntApart(false, &undrawn));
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
    EXPECT_GT(DifferingShare(undrawn.before, undrawn.after), 0.01) << "the screen was not drawn again when looked at";
    std::printf("1800 hunt frames: %.2f s drawn, %.2f s not drawn\n", drawn.minuteSeconds, undrawn.minuteSeconds);
}
}  // namespace
