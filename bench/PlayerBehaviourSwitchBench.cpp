// A player character switching Run -> Jump -> Fall -> Run every frame with the real player
// behaviours, against the same character running without a switch. A frame is the current
// behaviour's Update (with the switch the character applies right after it); a switching
// frame also requests the next key. The character has no physics body, so the frame costs
// are the behaviours' own work.
// - BM_PlayerRunFrame: one frame of Run without a switch;
// - BM_PlayerSwitchFrame: one frame that switches to the next of Run, Jump, Fall;
// - BM_PlayerSwitchRatio: 10,000 frames of each, their thread CPU times per frame, the ratio
//   of a switching frame to a plain one (target at most 1.5) and the heap allocations per
//   switch counted by the replaced global operator new (expected 0).

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <ctime>  // Required for: clock_gettime() [the thread's CPU time, steady under a loaded machine]
#include <memory>

namespace
{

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

/// A grounded player character with Run, Jump and Fall, running.
class PlayerScene
{
public:
    PlayerScene()
    {
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterEngineTypes();
            RegisterPhysicsTypeNames();
            RegisterPlayerBehaviourTypes();
        }
        m_Definition.reset(new CharacterDefinition());
        const char* const rows[][2] = {{"Run", "behaviourRunning"}, {"Jump", "behaviourJumping"},
                                       {"Fall", "behaviourFall"}};
        for (const auto& row : rows)
            m_Definition->AddBehaviour(TypeName(row[0]).id, row[1], "Behaviours/None.xml", "", "", "", 0, 0.0f, 0.0f);
        m_Definition->m_bCanSwitchDirection = true;
        GameCharacter* character = new GameCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Character.Set(character);
        character->SetCharacterDefinition(m_Definition.get());
        character->SetRunSpeed(300.0f);
        character->BindTimer(&m_Timer);
        m_Timer.Update(1.0f / 60.0f);
        m_Keys[0] = TypeName("Run");
        m_Keys[1] = TypeName("Jump");
        m_Keys[2] = TypeName("Fall");
        // The first round builds the function-local statics of the path.
        for (int i = 0; i < 6; ++i)
            SwitchFrame();
        Reset();
    }
    ~PlayerScene()
    {
        m_Character->BindTimer(nullptr);
        m_Character.Reset();
    }

    /// Back to running on the ground.
    void Reset()
    {
        m_Next = 0;
        m_Character->SetGrounded(true);
        m_Character->SwitchBehaviourNow(m_Keys[0]);
    }
    void PlainFrame()
    {
        m_Character->SetGrounded(true);
        m_Character->UpdateBehaviour(WorldToken());
    }
    void SwitchFrame()
    {
        m_Next = (m_Next + 1) % 3;
        m_Character->SetGrounded(m_Next == 0);
        m_Character->RequestCharacterState(m_Keys[m_Next], m_Character->GetCharacterVelocity());
        m_Character->ApplyPendingBehaviour();
        m_Character->UpdateBehaviour(WorldToken());
    }
    GameCharacter* GetCharacter() { return m_Character.Get(); }

private:
    KestTimer m_Timer;
    std::unique_ptr<CharacterDefinition> m_Definition;
    KestStrongRef<GameCharacter> m_Character;
    TypeName m_Keys[3];
    int m_Next = 0;
};

void BM_PlayerRunFrame(benchmark::State& state)
{
    PlayerScene scene;
    for (auto _ : state)
    {
        scene.PlainFrame();
        benchmark::DoNotOptimize(scene.GetCharacter()->GetCurrentBehaviour());
    }
}
BENCHMARK(BM_PlayerRunFrame);

void BM_PlayerSwitchFrame(benchmark::State& state)
{
    PlayerScene scene;
    for (auto _ : state)
    {
        scene.SwitchFrame();
        benchmark::DoNotOptimize(scene.GetCharacter()->GetCurrentBehaviour());
    }
}
BENCHMARK(BM_PlayerSwitchFrame);

void BM_PlayerSwitchRatio(benchmark::State& state)
{
    const int kFrames = 9999;  // a multiple of 3: the switching ends in Run again
    PlayerScene scene;
    double plainSeconds = 0.0;
    double switchSeconds = 0.0;
    uint64_t allocations = 0;
    long switches = 0;
    for (auto _ : state)
    {
        scene.Reset();
        double start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            scene.PlainFrame();
        plainSeconds += ThreadSeconds() - start;

        scene.Reset();
        const uint64_t allocationsBefore = KestAllocationCount();
        start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            scene.SwitchFrame();
        switchSeconds += ThreadSeconds() - start;
        allocations += KestAllocationCount() - allocationsBefore;
        switches += kFrames;
    }
    const double runs = double(state.iterations());
    state.counters["plain_ns_per_frame"] = plainSeconds * 1e9 / (runs * kFrames);
    state.counters["switch_ns_per_frame"] = switchSeconds * 1e9 / (runs * kFrames);
    state.counters["switch_to_plain_ratio"] = plainSeconds > 0.0 ? switchSeconds / plainSeconds : 0.0;
    state.counters["allocations_per_switch"] = switches ? double(allocations) / double(switches) : 0.0;
}
BENCHMARK(BM_PlayerSwitchRatio)->Unit(benchmark::kMillisecond);

} // namespace
