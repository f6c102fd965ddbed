// A player character switching Run -> Jump -> Fall -> Run every frame with the real player
// behaviours, against the same character running without a switch. A frame is the current
// behaviour's Update (with the switch the character applies right after it); a switching
// frame also requests the next key. The character has no physics body, so the frame costs
// are the behaviours' own work.
// - BM_PlayerRunFrame: one frame of Run without a switch;
// - BM_PlayerSwitchFrame: one frame that switches to the next of Run, Jump, Fall;
// - BM_PlayerSwitchRatio: 10,000 frames of each, their thread CPU times per frame, the ratio
//   of a switching frame to a plain one and the heap allocations per switch counted by the
//   replaced global operator new (expected 0);
// - BM_PlayerWorldRunFrame, BM_PlayerWorldSwitchFrame: one game frame: the character on a
//   floor of the World's physics, its whole Update and the physics step, without and with
//   the switch;
// - BM_PlayerWorldSwitchRatio: 999 game frames of each, their thread CPU times per frame and
//   the ratio of a switching frame to a plain one (target at most 1.5).

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include "tests/Support/KestCountingNew.h"

#include <ctime>  // Required for: clock_gettime() [the thread's CPU time, steady under a loaded machine]
#include <memory>
#include <string>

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

/// The World and its physics for the objects.
class BenchServices : public GameObjectServices
{
public:
    explicit BenchServices(WorldPhysics* physics) : m_Physics(physics) { m_Previous = SetGameObjectServices(this); }
    ~BenchServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return WorldToken(); }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }

private:
    WorldPhysics* m_Physics;
    GameObjectServices* m_Previous = nullptr;
};

std::string Entity(const char* type, const char* name, const char* size, const char* category, const char* mask,
                   const char* types)
{
    return std::string("<Entity Type='") + type + "' Name='" + name + "' " + size +
           " Density='1' Friction='0.5'><CategoryBits><Bit Type='" + category + "'/></CategoryBits><MaskBits>" + mask +
           "</MaskBits><CollisionTypeBits>" + types + "</CollisionTypeBits></Entity>";
}

/// The player character with a body on a long floor of the World's physics, running right;
/// a frame is the character's whole Update and the physics step.
class PhysicsPlayerScene
{
public:
    PhysicsPlayerScene() : m_Physics(0.0f, -850.0f), m_Services(&m_Physics)
    {
        PlayerScene registration;  // the types, once
        (void)registration;
        const char* characterMask = "<Bit Type='Terrain'/><Bit Type='Platform'/><Bit Type='GameObjectHandle'/>";
        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        document.Parse(("<Params><Physics><Body>" +
                        Entity("Box", "BodyBox", "Width='20' Height='40'", "Character", characterMask, "") +
                        Entity("Circle", "FootCircleLeft", "Radius='4' OffsetX='-6' OffsetY='-20'", "Character",
                               characterMask, "") +
                        Entity("Circle", "FootCircleCenter", "Radius='4' OffsetY='-20'", "Character", characterMask, "") +
                        Entity("Circle", "FootCircleRight", "Radius='4' OffsetX='6' OffsetY='-20'", "Character",
                               characterMask, "") +
                        "</Body></Physics></Params>")
                           .c_str());
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_bRequiresDirectionalSensors = true;
        m_Definition->m_bCanSwitchDirection = true;
        m_Definition->m_RunSpeed = 300.0f;
        m_Definition->m_RunSpeedVariationRange = 0.0f;
        const char* const rows[][2] = {{"Run", "behaviourRunning"}, {"Jump", "behaviourJumping"},
                                       {"Fall", "behaviourFall"}, {"Idle", "behaviourIdle"}};
        for (const auto& row : rows)
            m_Definition->AddBehaviour(TypeName(row[0]).id, row[1], "Behaviours/None.xml", "", "", "", 0, 0.0f, 0.0f);

        TiXmlDocument floorDocument;
        floorDocument.Parse(("<Params><Physics><Body>" +
                             Entity("Box", "Floor", "Width='1000000' Height='20'", "Terrain",
                                    "<Bit Type='Character'/><Bit Type='SurfaceSensor'/>", "<Bit Type='Solid'/>") +
                             "</Body></Physics></Params>")
                                .c_str());
        m_FloorBody.Read(floorDocument.FirstChildElement("Params"));
        m_FloorBody.CreateBodyInWorld("bench", m_Physics.GetBox2DWorld(), m_Floor.GetBodyNode(), &m_Floor,
                                      Vector2(0.0f, -10.0f));

        GameCharacter* character = new GameCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Character.Set(character);
        character->SetParent(&m_Layer);
        character->Init("Hero", Vector2(0.0f, 24.0f), 0.0f, 1, m_Definition.get(), false, nullptr);
        character->CreateCharacterBody(Vector2(0.0f, 24.0f), nullptr);
        const float xy[2] = {0.0f, 24.0f};
        character->SetPosition2D(xy);
        character->GetBodyNode()->Activate();
        character->BindTimer(&m_Timer);
        m_Timer.Update(kFrame);
        m_Keys[0] = TypeName("Run");
        m_Keys[1] = TypeName("Jump");
        m_Keys[2] = TypeName("Fall");
        for (int i = 0; i < 30; ++i)
            m_Physics.Step(kFrame);
        for (int i = 0; i < 6; ++i)
            SwitchFrame();
        Reset();
    }
    ~PhysicsPlayerScene()
    {
        m_Character->BindTimer(nullptr);
        m_Character->LeaveFollower();
        m_Character->SetParent(nullptr);
        m_Character.Reset();
    }

    /// Back at the start of the floor, running: every round crosses the same ground (a
    /// character left where it stopped would run off the floor's end after some rounds).
    void Reset()
    {
        m_Next = 0;
        const float xy[2] = {0.0f, 24.0f};
        m_Character->SetPosition2D(xy);
        m_Character->SwitchBehaviourNow(m_Keys[0]);
        for (int i = 0; i < 30; ++i)
            PlainFrame();
    }
    void PlainFrame()
    {
        m_Character->Update(WorldToken());
        m_Physics.Step(kFrame);
    }
    void SwitchFrame()
    {
        m_Next = (m_Next + 1) % 3;
        m_Character->RequestCharacterState(m_Keys[m_Next], m_Character->GetCharacterVelocity());
        m_Character->Update(WorldToken());
        m_Physics.Step(kFrame);
    }
    GameCharacter* GetCharacter() { return m_Character.Get(); }

private:
    static constexpr float kFrame = 1.0f / 60.0f;

    KestTimer m_Timer;
    WorldPhysics m_Physics;
    BenchServices m_Services;
    KestSceneNode m_Layer;
    std::unique_ptr<CharacterDefinition> m_Definition;
    PhysicsBodyDefinition m_FloorBody;
    StaticPhysicsGameObject m_Floor;
    KestStrongRef<GameCharacter> m_Character;
    TypeName m_Keys[3];
    int m_Next = 0;
};

/// Game frames of one kind, the character put back at the start every 999 frames.
void RunWorldFrames(benchmark::State& state, bool switching)
{
    PhysicsPlayerScene scene;
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame == 999)
        {
            state.PauseTiming();
            scene.Reset();
            frame = 0;
            state.ResumeTiming();
        }
        if (switching)
            scene.SwitchFrame();
        else
            scene.PlainFrame();
    }
}

void BM_PlayerWorldRunFrame(benchmark::State& state)
{
    RunWorldFrames(state, false);
}
BENCHMARK(BM_PlayerWorldRunFrame);

void BM_PlayerWorldSwitchFrame(benchmark::State& state)
{
    RunWorldFrames(state, true);
}
BENCHMARK(BM_PlayerWorldSwitchFrame);

void BM_PlayerWorldSwitchRatio(benchmark::State& state)
{
    const int kFrames = 999;
    PhysicsPlayerScene scene;
    double plainSeconds = 0.0;
    double switchSeconds = 0.0;
    uint64_t allocations = 0;
    uint64_t plainAllocations = 0;
    long switches = 0;
    for (auto _ : state)
    {
        scene.Reset();
        const uint64_t plainBefore = KestAllocationCount();
        double start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            scene.PlainFrame();
        plainSeconds += ThreadSeconds() - start;
        plainAllocations += KestAllocationCount() - plainBefore;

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
    // The switching character jumps and lands every few frames: its contact bookkeeping and
    // the physics allocate, the switches themselves do not (see BM_PlayerSwitchRatio).
    state.counters["allocations_per_switching_frame"] = switches ? double(allocations) / double(switches) : 0.0;
    state.counters["allocations_per_plain_frame"] = switches ? double(plainAllocations) / double(switches) : 0.0;
}
BENCHMARK(BM_PlayerWorldSwitchRatio)->Unit(benchmark::kMillisecond);

} // namespace
