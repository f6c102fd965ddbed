// A steady hunt frame on the sample game in data/, as the program draws it.
// - BM_SampleHuntFrame480x320: the program's own start-up (every type registered, the hunt
//   game created by the game entry hooks) on data/ at 480 x 320 on the headless OpenGL ES 1.1
//   context, the sample level ("Theme0"/"Story"/"Level 01") started directly as a level named
//   by the settings is, its briefing closed with the continue button's release, and the clock
//   run on until every spawn point has brought out all the creatures it may have at once. The
//   player has the first three series missions complete (so the meadow lets does out too), and
//   the spawn points' level-wide cap of two creatures is lifted, so every pool comes out.
//   Each iteration is one whole frame of 1/60 s: the GL view's clear, the engine frame (the
//   game, the World and its level, the HUD, the draw) and glFinish, so the GPU's share counts.
//   The hunt's clock is then given a day, so however long the run, every measured frame is a
//   hunt frame (never the results that follow its end).
//   Budget 4 ms a frame; a steady frame allocates nothing (allocs_per_frame).
//   Counters: creatures, does and bucks live in the level, allocs_per_frame.

#include "tests/Support/KestCountingNew.h"
#include "SampleProgramBench.h"

#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

using namespace SampleBench;

namespace
{
// The loading screen, the briefing and 30 s of the hunt: the last spawn point starts 8 s in,
// and creatures keep coming as others run off.
const int kWarmUpFrames = 60 * 45;

/// Marks the first missions of the hunting series complete, as a player past their first
/// hunts has them: the meadow then lets does out beside the bucks. False until the mission
/// table is there (read on the loader's thread: not while a loading screen is up).
bool CompleteFirstSeriesMissions(cGameBase* game, int count)
{
    MissionManager* missions = IsSettled(game) ? game->GetMissionManager() : nullptr;
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    if (!series || series->CountAchievements() < count)
        return false;
    for (int i = 0; i < count; ++i)
        series->GetAchievement(i)->SetComplete(true);
    return true;
}

/// The sample's spawn points let two creatures into the level at once, whatever their kind:
/// lifted, each point keeps its own pool and kind limits, and every creature comes out. The
/// does' limit follows the completed missions, as the level sets it when a hunt starts (the
/// missions may come in after that on the loader's thread).
void OpenTheSpawnPoints()
{
    // The loader lists the spawn points as it makes the level's objects: none is changed then.
    DabbetHunterStory* story = AsDabbetHunterStory(CurrentLevel());
    if (!story)
        return;
    for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
        point->m_MaxActiveInLevel = -1;
    const int32_t doeBand = story->GetDoeBand();
    for (DabbetHunterSpawnPoint* point : story->GetDoeSpawnPoints())
        point->m_MaxOfTypeActiveInLevel = doeBand;
}

}  // namespace

static void BM_SampleHuntFrame480x320(benchmark::State& state)
{
    SampleProgram program{DirectStart()};
    const bool launched = program.Launch();
    if (!launched)
        state.SkipWithError("no headless OpenGL ES 1.1 context");
    bool seasoned = false;
    bool loaded = true;
    for (int frame = 0; launched && loaded && frame < kWarmUpFrames; ++frame)
    {
        // The frames wait for the loader: the loading takes the same frames on any machine.
        loaded = program.WarmUpFrame();
        cGameBase* game = GetGameEntryObject();
        // The missions come with the level, on the loader's thread.
        if (!seasoned)
            seasoned = CompleteFirstSeriesMissions(game, 3);
        OpenTheSpawnPoints();
        CloseBriefing(game);
    }
    if (!loaded)
        state.SkipWithError("a loader did not finish its work within the frame's wait (two minutes)");
    else if (launched && (!seasoned || LiveCharacters(GetGameEntryObject()) == 0))
        state.SkipWithError("the sample hunt did not start with its creatures out");
    else if (launched && !GiveTheHuntADay())
        state.SkipWithError("the sample hunt has no clock to wind on");

    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = KestAllocationCount();
        program.FinishedFrame();
        allocations += KestAllocationCount() - before;
    }
    cGameBase* game = GetGameEntryObject();
    state.counters["creatures"] = double(LiveCharacters(game));
    state.counters["does"] = double(LiveCharacters(game, "DabbetDoe"));
    state.counters["bucks"] = double(LiveCharacters(game, "DabbetBuck"));
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SampleHuntFrame480x320)->Unit(benchmark::kMillisecond);
