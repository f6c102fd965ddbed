// 1,000 display and transition nodes (200 each of the fading colour-cycle text, the turning
// node, the wandering node, the pulse and a sliding slide node) stepped by one engine
// frame: time per frame and heap allocations per frame in the steady state.

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/DisplayNodes/MotionNodes.h"
#include "KestGame/Objects/DisplayNodes/SmallAnimatedNodes.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "Platform/LinuxClock.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"
#include "tests/Support/KestGraphicsTestSupport.h"

#include <vector>

namespace
{
// An engine that owns its clock and passes null for the other constructor arguments. The base is
// constructed before m_Clock, so the base constructor receives the address of a clock that is not
// alive yet; the clock can be used only from Init onwards.
class BenchEngine : public EngineCore
{
public:
    BenchEngine()
        : EngineCore(nullptr, nullptr, nullptr, nullptr, &m_Clock, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    // Left empty because the engine is a plain member of Scene: the enclosing scope ends its life,
    // not the last strong reference.
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override
    {
        // The clock must be initialised before anything reads it. m_LastTicks is then taken after
        // the base Init, so the stored starting time does not include the time Init itself took.
        m_Clock.Init();
        bool result = EngineCore::Init(width, height);
        m_LastTicks = m_Clock.GetTime();
        return result;
    }
    // The timed loop calls BeginFrame directly, so work added to this override does not show up in
    // the benchmark's figures.
    bool Tick() override
    {
        BeginFrame();
        StepFrameTicks();
        return true;
    }
    void SetFrameDelta(int64_t ticks) { m_FrameDeltaTicks = ticks; }

    LinuxClock m_Clock;
};

// Both flags are set before the first strong reference is made, so the reference counting sees a
// managed, heap-owned object from the start. T needs a default constructor.
template <class T>
KestStrongRef<T> NewNode()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return KestStrongRef<T>(node);
}

// Member order matters here: the engine is declared first, so it is constructed before the
// resource and the nodes and destroyed after all of them.
struct Scene
{
    explicit Scene(int perKind)
    {
        engine.Init(0, 0);
        engine.SetFrameDelta(16666667);
        for (int i = 0; i < perKind; ++i)
        {
            KestStrongRef<ColourCycleBounceNode> text = NewNode<ColourCycleBounceNode>();
            resource->Bind(text.Get(), "bench");
            text->SetFade(true, 0.7f, 1.0f, 0.35f);
            text->Play();
            texts.push_back(text);

            KestStrongRef<RotationNode> turn = NewNode<RotationNode>();
            turn->Play();
            turns.push_back(turn);

            KestStrongRef<RandomMotionNode> wander = NewNode<RandomMotionNode>();
            // The ranges have to be filled in before the three Pick calls below, which choose the
            // first targets; with the order swapped, those would come from the default ranges.
            wander->m_MinMove = Vector3(-10.0f, -10.0f, 0.0f);
            wander->m_MaxMove = Vector3(10.0f, 10.0f, 0.0f);
            wander->m_MoveTimeMin = wander->m_RotationTimeMin = wander->m_ScaleTimeMin = 0.5f;
            wander->m_MoveTimeMax = wander->m_RotationTimeMax = wander->m_ScaleTimeMax = 2.0f;
            wander->m_RotationDeltaMax = 90.0f;
            wander->m_MaxScale = Vector3(1.5f, 1.5f, 1.0f);
            wander->PickMoveTarget();
            wander->PickRotation();
            wander->PickScaleTarget();
            wander->Play();
            wanders.push_back(wander);

            KestStrongRef<PulseNode> pulse = NewNode<PulseNode>();
            pulse->Play();
            pulses.push_back(pulse);

            KestStrongRef<SlideTransitionNode> slide = NewNode<SlideTransitionNode>();
            slide->m_Duration = 1.0e6f;  // sliding for the whole run
            slide->Start(0, 0);
            slides.push_back(slide);
        }
    }

    BenchEngine engine;
    KestStrongRef<KestTestDrawResource> resource{new KestTestDrawResource()};
    std::vector<KestStrongRef<ColourCycleBounceNode>> texts;
    std::vector<KestStrongRef<RotationNode>> turns;
    std::vector<KestStrongRef<RandomMotionNode>> wanders;
    std::vector<KestStrongRef<PulseNode>> pulses;
    std::vector<KestStrongRef<SlideTransitionNode>> slides;
};

/// One engine frame: the timers broadcast 'time' and every node takes its step.
void BM_DisplayNodesFrame(benchmark::State& state)
{
    // The argument is the total over five kinds: 1000 gives 200 of each, and 1004 also gives 200.
    // It must be at least 5, since texts[0] is read at the end.
    Scene scene(int(state.range(0)) / 5);
    for (int i = 0; i < 100; ++i)  // warm up to the steady state
        scene.engine.BeginFrame();
    // Read after building the scene and warming up, so allocations made there stay out of the
    // result.
    const uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
        scene.engine.BeginFrame();
    // An average over the run, not a peak: 500 allocations in 1000 frames show as 0.5, so any
    // value above zero means that some frame allocated.
    state.counters["allocs_per_frame"] =
        double(KestAllocationCount() - allocationsBefore) / double(state.iterations());
    benchmark::DoNotOptimize(scene.texts[0]->GetTotalTime());
}
BENCHMARK(BM_DisplayNodesFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace
