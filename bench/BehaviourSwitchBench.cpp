// One character switching between two registered behaviours every frame. Each behaviour's
// Update runs the common input step and, while switching is on, requests the other key; the
// character applies the request right after that Update. The definitions have no scene
// graphs, so entering copies none.
// - BM_BehaviourFrame: one behaviour frame without a switch;
// - BM_BehaviourFrameWithSwitch: one behaviour frame that switches;
// - BM_BehaviourSwitchRatio: 10,000 frames of each, their thread CPU times per frame, the
//   ratio of a switching frame to a plain one, and the heap allocations per switch counted
//   by the replaced global operator new (expected 0).

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <cstdlib>
#include <ctime>  // Required for: clock_gettime() [the thread's CPU time, steady under a loaded machine]
#include <memory>
#include <new>

namespace
{

bool s_bSwitching = false;

/// Runs the common step, then (while switching) asks for Run.
class behaviourBenchIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourBenchIdle, "Idle")
    void Update(World* world) override
    {
        behaviour::Update(world);
        if (s_bSwitching)
            SwitchToRun(GetOwner());
    }
};

/// Runs the common step, then (while switching) asks for Idle; larger than the other.
class behaviourBenchRun : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourBenchRun, "Run")
    void Update(World* world) override
    {
        behaviour::Update(world);
        if (s_bSwitching)
            SwitchToIdle(GetOwner());
    }
    float m_Speeds[16] = {};
};

/// Seconds of CPU time this thread has used.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

World* WorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// A grounded character with the keys Idle and Run, in Idle.
class SwitchingScene
{
public:
    SwitchingScene()
    {
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterEngineTypes();
            RegisterPhysicsTypeNames();
            RegisterBehaviourType<behaviourBenchIdle>();
            RegisterBehaviourType<behaviourBenchRun>();
        }
        m_Definition.reset(new CharacterDefinition());
        m_Definition->AddBehaviour(BehaviourKeyIdle().id, "behaviourBenchIdle", "Behaviours/None.xml", "", "", "", 0,
                                   0.0f, 0.0f);
        m_Definition->AddBehaviour(BehaviourKeyRun().id, "behaviourBenchRun", "Behaviours/None.xml", "", "", "", 0,
                                   0.0f, 0.0f);
        GameCharacter* character = new GameCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Character.Set(character);
        character->SetCharacterDefinition(m_Definition.get());
        character->SetGrounded(true);
        // The first switches build the function-local statics of the path.
        character->SwitchBehaviourNow(BehaviourKeyRun());
        character->SwitchBehaviourNow(BehaviourKeyIdle());
    }
    ~SwitchingScene()
    {
        s_bSwitching = false;
        m_Character.Reset();
    }

    void Frame() { m_Character->UpdateBehaviour(WorldToken()); }
    GameCharacter* GetCharacter() { return m_Character.Get(); }

private:
    std::unique_ptr<CharacterDefinition> m_Definition;
    KestStrongRef<GameCharacter> m_Character;
};

void BM_BehaviourFrame(benchmark::State& state)
{
    SwitchingScene scene;
    s_bSwitching = false;
    for (auto _ : state)
    {
        scene.Frame();
        benchmark::DoNotOptimize(scene.GetCharacter()->GetCurrentBehaviour());
    }
}
BENCHMARK(BM_BehaviourFrame);

void BM_BehaviourFrameWithSwitch(benchmark::State& state)
{
    SwitchingScene scene;
    s_bSwitching = true;
    for (auto _ : state)
    {
        scene.Frame();
        benchmark::DoNotOptimize(scene.GetCharacter()->GetCurrentBehaviour());
    }
    s_bSwitching = false;
}
BENCHMARK(BM_BehaviourFrameWithSwitch);

void BM_BehaviourSwitchRatio(benchmark::State& state)
{
    const int kFrames = 10000;
    SwitchingScene scene;
    double plainSeconds = 0.0;
    double switchSeconds = 0.0;
    uint64_t allocations = 0;
    long switches = 0;
    for (auto _ : state)
    {
        s_bSwitching = false;
        double start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            scene.Frame();
        plainSeconds += ThreadSeconds() - start;

        s_bSwitching = true;
        const TypeId* before = scene.GetCharacter()->GetCurrentBehaviour()->GetType();
        const uint64_t allocationsBefore = KestAllocationCount();
        start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            scene.Frame();
        switchSeconds += ThreadSeconds() - start;
        const uint64_t allocationsAfter = KestAllocationCount();
        s_bSwitching = false;
        allocations += allocationsAfter - allocationsBefore;
        switches += kFrames;
        // An even number of switches ends where it began.
        if (scene.GetCharacter()->GetCurrentBehaviour()->GetType() != before)
            state.SkipWithError("the character did not switch every frame");
    }
    const double runs = double(state.iterations());
    state.counters["plain_ns_per_frame"] = plainSeconds * 1e9 / (runs * kFrames);
    state.counters["switch_ns_per_frame"] = switchSeconds * 1e9 / (runs * kFrames);
    state.counters["switch_to_plain_ratio"] = plainSeconds > 0.0 ? switchSeconds / plainSeconds : 0.0;
    state.counters["allocations_per_switch"] = switches ? double(allocations) / double(switches) : 0.0;
}
BENCHMARK(BM_BehaviourSwitchRatio)->Unit(benchmark::kMillisecond);

} // namespace
