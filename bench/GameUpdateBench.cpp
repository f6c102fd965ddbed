// The game object's per-frame update with eight states on the stack and the game lock
// free, for the framework's game and the hunt game: time per frame and heap allocations per
// frame in the steady state (counted by a replaced operator new). Beside it, the game clock's per-frame step against working the
// offset out with localtime and mktime every frame (glibc's mktime re-reads the time zone).

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <new>


namespace
{
class BenchEngine : public EngineCore
{
public:
    BenchEngine()
        : EngineCore(nullptr, nullptr, nullptr, nullptr, &m_Clock, nullptr, nullptr, &m_Threads, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override
    {
        m_Clock.Init();
        m_Threads.Init();
        bool result = EngineCore::Init(width, height);
        m_LastTicks = m_Clock.GetTime();
        return result;
    }
    bool Tick() override
    {
        BeginFrame();
        StepFrameTicks();
        return true;
    }
    void SetFrameDelta(int64_t ticks) { m_FrameDeltaTicks = ticks; }

    LinuxClock m_Clock;
    LinuxThreadFactories m_Threads;
};

/// A screen that stays; every other one lets the states below it stay active.
class BenchState : public GameState
{
public:
    BenchState(bool blocks) : GameState("BenchState"), m_bBlocks(blocks) {}
    void OnLastStrongRelease() override {}
    int Update() override
    {
        ++m_Updates;
        return 1;
    }
    bool BlocksLowerStates() override { return m_bBlocks; }

    bool m_bBlocks;
    int m_Updates = 0;
};

template <class Game>
void BM_GameUpdateEightStates(benchmark::State& state)
{
    BenchEngine engine;
    engine.Init(0, 0);
    for (int i = 0; i < 4; ++i)  // the engine runs from its fourth frame
        engine.Tick();
    engine.SetFrameDelta(16666667);
    GameSettings settings;
    SetGameSettings(&settings);
    {
        Game game;
        game.Init(1);
        game.RemoveAllStates();
        for (int i = 0; i < 8; ++i)
            game.PushState(new BenchState(i % 2 == 0), kPlaceTop);
        for (int i = 0; i < 100; ++i)  // warm up to the steady state
            game.Update();

        const uint64_t allocationsBefore = KestAllocationCount();
        for (auto _ : state)
            game.Update();
        const uint64_t allocations = KestAllocationCount() - allocationsBefore;
        state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
        state.counters["states"] = double(game.GetStates().size());
        game.Shutdown();
    }
    SetGameSettings(nullptr);
}
BENCHMARK_TEMPLATE(BM_GameUpdateEightStates, cGame);
BENCHMARK_TEMPLATE(BM_GameUpdateEightStates, DabbetHunterGame);

class ClockGame : public cGame
{
public:
    using cGame::UpdateGameClock;
};

void BM_GameClockStep(benchmark::State& state)
{
    GameSettings settings;
    SetGameSettings(&settings);
    {
        ClockGame game;
        game.SetClockOffset(90 * 60);
        for (auto _ : state)
        {
            game.UpdateGameClock();
            benchmark::DoNotOptimize(game.GetGameClock());
        }
    }
    SetGameSettings(nullptr);
}
BENCHMARK(BM_GameClockStep);

/// The same clock worked out through the calendar every frame.
void BM_GameClockMkTimeEveryFrame(benchmark::State& state)
{
    const int offset = 90 * 60;
    for (auto _ : state)
    {
        const time_t now = std::time(nullptr);
        struct tm parts;
        time_t clock = now;
        if (localtime_r(&now, &parts))
        {
            parts.tm_min += offset / 60;
            const time_t moved = std::mktime(&parts);
            clock = moved == time_t(-1) ? now : moved;
        }
        benchmark::DoNotOptimize(clock);
    }
}
BENCHMARK(BM_GameClockMkTimeEveryFrame);
}  // namespace
