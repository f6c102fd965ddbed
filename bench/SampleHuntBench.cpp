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

#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Main/DabbetHunterEntry.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include "tests/Support/KestCountingNew.h"

#include <cstdio>
#include <cstdlib>  // Required for: mkdtemp
#include <filesystem>

namespace
{
const double kFrameSeconds = 1.0 / 60.0;
// The loading screen, the briefing and 30 s of the hunt: the last spawn point starts 8 s in,
// and creatures keep coming as others run off.
const int kWarmUpFrames = 60 * 45;

class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

/// Frames exactly 1/60 s apart, whatever the wall clock says.
class SteppedClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    void Step() { m_Now += SecondsToTicks(kFrameSeconds); }

    int64_t m_Now = 1000000000;
};

/// The hunt game with the sample level as the settings' direct start.
cGameBase* CreateSampleHunt()
{
    cGameBase* game = CreateDabbetHunterGame();
    if (GameSettings* settings = GetGameSettings())
    {
        DirectStartRecord& start = settings->m_DirectStart;
        std::snprintf(start.levelListName, sizeof(start.levelListName), "%s", "Theme0");
        start.levelSetType = LevelSetTypeId("Story");
        start.levelName = KestStringRef("Level 01");
    }
    return game;
}

/// Marks the first missions of the hunting series complete, as a player past their first
/// hunts has them: the meadow then lets does out beside the bucks. False until the mission
/// table is there.
bool CompleteFirstSeriesMissions(cGameBase* game, int count)
{
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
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
    GameObjectServices* services = GetGameObjectServices();
    DabbetHunterStory* story = services ? AsDabbetHunterStory(services->GetCurrentLevel()) : nullptr;
    if (!story)
        return;
    for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
        point->m_MaxActiveInLevel = -1;
    const int32_t doeBand = story->GetDoeBand();
    for (DabbetHunterSpawnPoint* point : story->GetDoeSpawnPoints())
        point->m_MaxOfTypeActiveInLevel = doeBand;
}

/// Puts a day on the hunt's clock, the way a timer pickup adds time, so a long run stays in
/// the hunt: the end of the hunt (the results, the save) is not a hunt frame.
bool GiveTheHuntADay()
{
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services ? services->GetCurrentLevel() : nullptr;
    if (!level || level->GetTimeLimit() <= 0.0f)
        return false;
    level->SetTimeLimit(level->GetElapsedTime() + 24.0f * 60.0f * 60.0f);
    return true;
}

/// Closes the hunt's briefing the way its continue button does, once it waits for the player.
void CloseBriefing(cGameBase* game)
{
    static const TypeId kContinue('c', 'o', 'n', 't');
    static const TypeId kRelease('r', 'e', 'l', ' ');
    if (GameState* briefing = game ? game->FindStateByName("DabbetHunterPreHuntState") : nullptr)
        briefing->HandleMessage(&kContinue, &kRelease);
}

/// The creatures live in the level: all of them, or those of one definition.
int LiveCreatures(cGameBase* game, const char* definition = nullptr)
{
    World* world = game ? game->FindWorldState() : nullptr;
    if (!world)
        return 0;
    GameCharacterMgr& characters = world->GetCharacterMgr();
    return definition ? int(characters.GetNumActiveOfDefinition(TypeName(definition)))
                      : int(characters.GetNumActiveCharacters(true));
}
}  // namespace

static void BM_SampleHuntFrame480x320(benchmark::State& state)
{
    SelectHeadlessAudioOutput();
    QuietSink sink;
    SetLogSink(&sink);
    char documents[] = "/tmp/kest-sample-hunt-XXXXXX";
    if (!mkdtemp(documents))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        SteppedClock clock;
        IPhoneEngineSetup setup;
        setup.clock = &clock;
        KestHeadlessSurface surface;
        KestAppDelegate delegate;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateSampleHunt);
        // The engine goes before the view's GL context, which its graphics resources need.
        IPhoneEngine* engine = new IPhoneEngine(setup);
        engine->GetIPhoneFileSystem().SetBundleRoot(KEST_TEST_DATA_DIR "/../data");
        engine->GetIPhoneFileSystem().SetDocumentsRoot(documents);
        const bool launched = delegate.DidFinishLaunching(&surface, KestViewFrame{0, 0, 480, 320});
        if (!launched)
            state.SkipWithError("no headless OpenGL ES 1.1 context");
        else
            delegate.DidBecomeActive();
        bool seasoned = false;
        for (int frame = 0; launched && frame < kWarmUpFrames; ++frame)
        {
            clock.Step();
            delegate.KestTick();
            cGameBase* game = GetGameEntryObject();
            // The missions come with the level, on the loader's thread.
            if (!seasoned)
                seasoned = CompleteFirstSeriesMissions(game, 3);
            OpenTheSpawnPoints();
            CloseBriefing(game);
        }
        if (launched && (!seasoned || LiveCreatures(GetGameEntryObject()) == 0))
            state.SkipWithError("the sample hunt did not start with its creatures out");
        else if (launched && !GiveTheHuntADay())
            state.SkipWithError("the sample hunt has no clock to wind on");

        uint64_t allocations = 0;
        for (auto _ : state)
        {
            clock.Step();
            const uint64_t before = KestAllocationCount();
            delegate.KestTick();
            glFinish();
            allocations += KestAllocationCount() - before;
        }
        cGameBase* game = GetGameEntryObject();
        state.counters["creatures"] = double(LiveCreatures(game));
        state.counters["does"] = double(LiveCreatures(game, "DabbetDoe"));
        state.counters["bucks"] = double(LiveCreatures(game, "DabbetBuck"));
        state.counters["allocs_per_frame"] =
            benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
        if (launched)
            EngineShutdown();
        delete engine;
        SetGameCreateFunction(nullptr);
    }
    SetLogSink(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
}
BENCHMARK(BM_SampleHuntFrame480x320)->Unit(benchmark::kMillisecond);
