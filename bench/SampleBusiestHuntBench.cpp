// A steady hunt frame of the sample's busiest level, as the program draws it.
// - BM_SampleLevelCensus/<level>: which level is the busiest. For each hunt level of the sample
//   (the meadow's story level, the runner level "Enemy Run" and the timed level "Against the
//   Clock"), the player's documents hold the series progress that unlocks it (every "Hunting
//   Series" mission before the one played on it complete), the program starts it directly as
//   a level named by the settings is, the briefing is closed with the continue button's
//   release, and 90 s of the hunt are watched. Counters: the characters alive at once besides
//   the hunter (alive_max, alive_mean over the last 60 s) and how many times a character came
//   into the level (arrivals) in those 60 s.
// - BM_SampleBusiestHuntFrame480x320: the busiest of them, "Enemy Run" (the story level's spawn
//   points hold back while the level has 8 creatures about, its stampede and flock points at 4
//   and 5; the runner level's nine enemies come from points without a level-wide limit, and
//   three of them bring crews), reached the same way, then warmed up for 45 s of the hunt: every
//   enemy has come by then. Each iteration is one whole frame of 1/60 s: the GL view's clear,
//   the engine frame (the game, the World and its level, the HUD, the draw) and glFinish, so
//   the GPU's share counts. The hunt's clock is given a day, so every measured frame is a hunt
//   frame. Budget 4 ms a frame; a steady frame allocates nothing (allocs_per_frame).
//   The level never settles: an enemy that leaves or falls comes again from its spawn point
//   some seconds later (an arrival every 3 to 6 s), and a helicopter's gunner drops bombs;
//   a new character, its body and its behaviours' scene graphs are new objects. So beside
//   allocs_per_frame over every frame, allocs_per_quiet_frame counts only the frames in which
//   no character came or went.
//   Counters: alive (characters besides the hunter at the end), alive_min and alive_max over
//   the run, arrivals (characters that came into the level during the run), quiet_frames,
//   allocs_per_frame, allocs_per_quiet_frame.

#include "tests/Support/KestCountingNew.h"
#include "SampleProgramBench.h"

#include <algorithm>

using namespace SampleBench;

namespace
{
struct HuntLevel
{
    DirectStart start;
    /// The series mission played on the level: every one before it is complete.
    const char* mission;
};

const HuntLevel kLevels[] = {
    {{"Theme0", "Story", "Level 01"}, "Five bucks in all"},
    {{"Theme0", "Runner", "Enemy Run"}, "Run the enemy gauntlet"},
    {{"Theme0", "Timed", "Against the Clock"}, "Beat the clock and the boss"},
};

/// The loading screen and the briefing take a few seconds: the hunt then runs on. The warm-up
/// frames wait for the loader, so the frames they take do not depend on the machine.
const int kWarmUpFrames = 60 * 45;

const char* const kLoaderStuck = "a loader did not finish its work within the frame's wait (two minutes)";
const int kCensusFrames = 60 * 90;
const int kCensusSettleFrames = 60 * 30;

/// Starts the level for a player whose series has reached its mission; false (with the
/// reason given to the state) when it cannot.
bool StartLevel(benchmark::State& state, SampleProgram& program, const HuntLevel& level)
{
    const std::vector<std::string> before = SeriesMissionsBefore(level.mission);
    if (before.empty())
    {
        state.SkipWithError("the sample's series has no mission for the level");
        return false;
    }
    if (!WriteCompletedMissions(program.Documents(), before))
    {
        state.SkipWithError("the player's progress could not be written");
        return false;
    }
    if (!program.Launch())
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return false;
    }
    return true;
}

/// The characters about in the level, looked at between frames: how many times one came into
/// the level (one that leaves and comes again counts again), and whether the last frame
/// changed who is about (one came or went).
class Cast
{
public:
    /// True when the cast differs from the last look.
    bool Look(cGameBase* game)
    {
        m_Now.clear();
        if (World* world = IsSettled(game) ? game->FindWorldState() : nullptr)
            world->GetCharacterMgr().CollectActiveCharacters(m_Now, true);
        std::sort(m_Now.begin(), m_Now.end());
        for (GameCharacter* character : m_Now)
            if (!std::binary_search(m_Before.begin(), m_Before.end(), character))
                ++m_Arrivals;
        const bool changed = m_Now != m_Before;
        m_Before.swap(m_Now);
        return changed;
    }
    void ResetArrivals() { m_Arrivals = 0; }
    int Arrivals() const { return m_Arrivals; }

private:
    std::vector<GameCharacter*> m_Before;
    std::vector<GameCharacter*> m_Now;
    int m_Arrivals = 0;
};
}  // namespace

static void BM_SampleLevelCensus(benchmark::State& state)
{
    const HuntLevel& level = kLevels[state.range(0)];
    state.SetLabel(level.start.level);
    SampleProgram program(level.start);
    if (!StartLevel(state, program, level))
        return;
    int most = 0;
    double total = 0.0;
    Cast cast;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kCensusFrames; ++frame)
        {
            if (!program.WarmUpFrame())
            {
                state.SkipWithError(kLoaderStuck);
                break;
            }
            cGameBase* game = GetGameEntryObject();
            CloseBriefing(game);
            cast.Look(game);
            if (frame == kCensusSettleFrames)
                cast.ResetArrivals();
            const int alive = LiveCharacters(game);
            most = std::max(most, alive);
            if (frame >= kCensusSettleFrames)
                total += alive;
        }
        if (state.error_occurred())
            break;
    }
    state.counters["alive_max"] = double(most);
    state.counters["alive_mean"] = total / double(kCensusFrames - kCensusSettleFrames);
    state.counters["arrivals"] = double(cast.Arrivals());
}
BENCHMARK(BM_SampleLevelCensus)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_SampleBusiestHuntFrame480x320(benchmark::State& state)
{
    const HuntLevel& level = kLevels[1];
    SampleProgram program(level.start);
    if (!StartLevel(state, program, level))
        return;
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
    {
        if (!program.WarmUpFrame())
        {
            state.SkipWithError(kLoaderStuck);
            return;
        }
        CloseBriefing(GetGameEntryObject());
    }
    if (!CurrentLevel())
    {
        state.SkipWithError("the hunt's level was not in play after the warm-up");
        return;
    }
    if (LiveCharacters(GetGameEntryObject()) == 0)
    {
        state.SkipWithError("the hunt did not start with its enemies out");
        return;
    }
    if (!GiveTheHuntADay())
    {
        state.SkipWithError("the hunt has no clock to wind on");
        return;
    }

    uint64_t allocations = 0;
    uint64_t quietAllocations = 0;
    int64_t quietFrames = 0;
    int fewest = LiveCharacters(GetGameEntryObject());
    int most = fewest;
    Cast cast;
    cast.Look(GetGameEntryObject());
    cast.ResetArrivals();
    for (auto _ : state)
    {
        const uint64_t before = KestAllocationCount();
        program.FinishedFrame();
        const uint64_t made = KestAllocationCount() - before;
        allocations += made;
        // The census between frames, outside the count and the time.
        state.PauseTiming();
        cGameBase* game = GetGameEntryObject();
        const int alive = LiveCharacters(game);
        fewest = std::min(fewest, alive);
        most = std::max(most, alive);
        if (!cast.Look(game))
        {
            quietAllocations += made;
            ++quietFrames;
        }
        state.ResumeTiming();
    }
    state.counters["alive"] = double(LiveCharacters(GetGameEntryObject()));
    state.counters["alive_min"] = double(fewest);
    state.counters["alive_max"] = double(most);
    state.counters["arrivals"] = double(cast.Arrivals());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["quiet_frames"] = double(quietFrames);
    state.counters["allocs_per_quiet_frame"] = quietFrames ? double(quietAllocations) / double(quietFrames) : 0.0;
}
BENCHMARK(BM_SampleBusiestHuntFrame480x320)->Unit(benchmark::kMillisecond);
