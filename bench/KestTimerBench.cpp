// The engine timers' 'time' broadcast to 1,000 bound nodes: time per frame and heap
// allocations per frame in the steady state (counted by a replaced operator new).

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "Platform/LinuxClock.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>


namespace
{
const TypeId kTime('t', 'i', 'm', 'e');

class SteppedNode : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        if (*message != kTime)
            return 0;
        m_Elapsed += m_Link.GetTimer()->GetStep();
        return 1;
    }
    KestTimerLink m_Link;
    float m_Elapsed = 0.0f;
};

class BenchEngine : public EngineCore
{
public:
    BenchEngine()
        : EngineCore(nullptr, nullptr, nullptr, nullptr, &m_Clock, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override
    {
        m_Clock.Init();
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
};

struct Scene
{
    explicit Scene(int nodes)
    {
        engine.Init(0, 0);
        engine.SetFrameDelta(16666667);
        // Two controls of 0.5 on timer 0, as a slowed world would have.
        slow.SetScale(0.5f);
        slower.SetScale(0.5f);
        slow.SetAffectsTimer(0, true);
        slower.SetAffectsTimer(0, true);
        for (int i = 0; i < nodes; ++i)
        {
            std::unique_ptr<SteppedNode> node(new SteppedNode());
            node->m_Link.Bind(engine.GetTimer(0), node.get());
            steppers.push_back(std::move(node));
        }
    }
    ~Scene()
    {
        steppers.clear();
    }

    BenchEngine engine;
    TimeScaleControl slow;
    TimeScaleControl slower;
    std::vector<std::unique_ptr<SteppedNode> > steppers;
};

/// The engine half of a frame (all 32 timers; timer 0 holds the nodes).
void BM_BeginFrameTimeBroadcast(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    for (int i = 0; i < 100; ++i)  // warm up to the steady state
        scene.engine.BeginFrame();
    uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
        scene.engine.BeginFrame();
    uint64_t allocations = KestAllocationCount() - allocationsBefore;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    if (!scene.steppers.empty())
        benchmark::DoNotOptimize(scene.steppers[0]->m_Elapsed);
}
BENCHMARK(BM_BeginFrameTimeBroadcast)->Arg(1000)->Arg(0);

/// One timer's update alone: the factor product and the broadcast.
void BM_TimerUpdateBroadcast(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    KestTimer* timer = scene.engine.GetTimer(0);
    uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
        timer->Update(0.016666668f);
    state.counters["allocs_per_frame"] =
        double(KestAllocationCount() - allocationsBefore) / double(state.iterations());
    benchmark::DoNotOptimize(scene.steppers[0]->m_Elapsed);
}
BENCHMARK(BM_TimerUpdateBroadcast)->Arg(1000);

/// The plain holder walk (no place marker), for comparison with the guarded one.
void BM_PlainHolderBroadcast(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    KestTimer* timer = scene.engine.GetTimer(0);
    for (auto _ : state)
        timer->Broadcast(&timer->GetName(), &kTime);
    benchmark::DoNotOptimize(scene.steppers[0]->m_Elapsed);
}
BENCHMARK(BM_PlainHolderBroadcast)->Arg(1000);
} // namespace
