// One hunt creature switching among the creature behaviour classes, each entered in turn, as
// a creature's life switches them (running, panic, herds, the charge and the leap, deaths,
// rests, the dog's and the bird's). Each class is listed in the creature's definition under
// its own name, so every switch builds a different class in the character's behaviour memory.
// The definition has no scene graphs, so an entry copies none: what is measured is the
// switch and the class's own entry. Classes not registered in this program are left out.
// - BM_DabbetBehaviourSwitch: one switch to the next class;
// - BM_DabbetBehaviourSwitchRound: one round through every class; counters: the classes
//   switched among, the thread CPU time per switch and the heap allocations per switch
//   counted by the replaced global operator new (expected 0: the behaviours keep their
//   direction lists in fixed arrays).

#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include "tests/Support/KestCountingNew.h"

#include <ctime>  // Required for: clock_gettime() [the thread's CPU time, steady under a loaded machine]
#include <memory>
#include <vector>

namespace
{

// The creature behaviour classes in their registration order.
const char* const kCreatureClasses[] = {
    "DabbetRun",          "DabbetRunPanic",        "DabbetStampede",
    "DabbetChargePlayer", "DabbetJumpAtPlayer",    "DabbetFallOffScreenDeath",
    "DabbetDeath",        "DabbetDeathEnter",      "DabbetIdle",
    "DabbetBreathe",      "DabbetBreatheNoExit",   "CarrotRun",
    "CarrotStampede",     "CarrotPreJump",         "CarrotJump",
    "CarrotFall",         "CarrotPlant",           "CarrotJumpOutOfGround",
    "RunnerBeanRun",      "RunnerBeanStampede",    "RunnerBeanRunPanic",
    "RunnerBeanPause",    "EggPlantRun",           "EggPlantRunPanic",
    "EggPlantPeek",       "EggPlantHide",          "EggPlantLook",
    "DabbetDogRun",       "DabbetDogIdle",         "DabbetDogIdleEnter",
    "DabbetDogIdleExit",  "DabbetDogBreathe",      "DabbetDogDeath",
    "DabbetDogDeathEnter", "SeitanBirdFly",        "SeitanBirdFlyPanic",
    "SeitanBirdStampede", "SeitanBirdDeathFallEnter", "SeitanBirdDeathFall",
    "SeitanBirdDeath",
};

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// An engine for the memory file system and the frame counter.
class BenchEngine : public EngineCore
{
public:
    explicit BenchEngine(KestFileSystem* memory)
        : EngineCore(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

class BandLevel : public Level
{
public:
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = -100000.0f;
        *right = 100000.0f;
    }
};

/// The physics and the current level; no World state (the leap's slow motion asks none).
class SwitchServices : public GameObjectServices
{
public:
    SwitchServices(WorldPhysics* physics, Level* level) : m_Physics(physics), m_Level(level)
    {
        m_Previous = SetGameObjectServices(this);
    }
    ~SwitchServices() override { SetGameObjectServices(m_Previous); }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }
    Level* GetCurrentLevel() override { return m_Level; }

private:
    WorldPhysics* m_Physics;
    Level* m_Level;
    GameObjectServices* m_Previous = nullptr;
};

/// One creature with a body in a physics world, its definition listing every registered
/// creature class under the class's own name.
class SwitchScene
{
public:
    SwitchScene() : m_Engine(InitMemory(&m_Memory)), m_Physics(0.0f, 0.0f), m_Services(&m_Physics, &m_Level)
    {
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterEngineTypes();
            RegisterPhysicsTypeNames();
            InitialiseCompassTable();
            RegisterHuntBehaviours();
        }
        m_Level.m_bManaged = false;
        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        document.Parse("<Params><Physics><Body><Entity Type='Box' Name='BodyBox' Width='40' Height='60' "
                       "OffsetY='30' Density='1'><CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits>"
                       "<Bit Type='Terrain'/><Bit Type='Character'/></MaskBits></Entity></Body></Physics></Params>");
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_WalkSpeed = 60.0f;
        m_Definition->m_RunSpeed = 120.0f;
        for (const char* className : kCreatureClasses)
        {
            const TypeName key(className);
            if (!NodeTypeRegistry<behaviour>::Instance().Find(key.id))
                continue;
            m_Definition->AddBehaviour(key.id, className, "Behaviours/None.xml", "", "", "", 0, 0.0f, 0.0f);
            m_Keys.push_back(key);
        }

        DabbetHunterGameCharacter* creature = new DabbetHunterGameCharacter();
        creature->m_bManaged = true;
        creature->m_bHeapOwned = true;
        m_Creature.Set(creature);
        creature->SetParent(&m_Layer);
        const Vector2 at(500.0f, 100.0f);
        creature->Init("DabbetBuck", at, 0.0f, 1, m_Definition.get(), false, nullptr);
        creature->CreateCharacterBody(at, nullptr);
        const float xy[2] = {at.x, at.y};
        creature->SetPosition2D(xy);
        creature->GetBodyNode()->Activate();
        creature->SetActive(true);
        creature->SetDirection(kCompassEast);
        creature->BindTimer(&m_Timer);
        m_Timer.Update(1.0f / 60.0f);
        // A first round builds the function-local statics the classes' entries use.
        for (size_t i = 0; i < m_Keys.size(); ++i)
            Switch();
    }
    ~SwitchScene()
    {
        m_Creature->BindTimer(nullptr);
        m_Creature->LeaveFollower();
        m_Creature->SetParent(nullptr);
        m_Creature.Reset();
    }

    /// Into the next class, as a behaviour's request is applied after its Update.
    void Switch()
    {
        m_Next = (m_Next + 1) % m_Keys.size();
        m_Creature->RequestCharacterState(m_Keys[m_Next], Vector2(0.0f, 0.0f));
        m_Creature->ApplyPendingBehaviour();
    }
    size_t GetClassCount() const { return m_Keys.size(); }
    GameCharacter* GetCreature() { return m_Creature.Get(); }

private:
    static KestFileSystem* InitMemory(MemFileSystem* memory)
    {
        memory->Init();
        return memory;
    }

    MemFileSystem m_Memory;
    BenchEngine m_Engine;
    WorldPhysics m_Physics;
    BandLevel m_Level;
    SwitchServices m_Services;
    KestTimer m_Timer;
    KestSceneNode m_Layer;
    std::unique_ptr<CharacterDefinition> m_Definition;
    KestStrongRef<DabbetHunterGameCharacter> m_Creature;
    std::vector<TypeName> m_Keys;
    size_t m_Next = 0;
};

void BM_DabbetBehaviourSwitch(benchmark::State& state)
{
    SwitchScene scene;
    for (auto _ : state)
    {
        scene.Switch();
        benchmark::DoNotOptimize(scene.GetCreature()->GetCurrentBehaviour());
    }
}
BENCHMARK(BM_DabbetBehaviourSwitch);

void BM_DabbetBehaviourSwitchRound(benchmark::State& state)
{
    SwitchScene scene;
    const size_t classes = scene.GetClassCount();
    double seconds = 0.0;
    uint64_t allocations = 0;
    uint64_t switches = 0;
    for (auto _ : state)
    {
        const uint64_t before = KestAllocationCount();
        const double start = ThreadSeconds();
        for (size_t i = 0; i < classes; ++i)
            scene.Switch();
        seconds += ThreadSeconds() - start;
        allocations += KestAllocationCount() - before;
        switches += classes;
    }
    state.counters["classes"] = double(classes);
    state.counters["ns_per_switch"] = switches ? seconds * 1e9 / double(switches) : 0.0;
    state.counters["allocations_per_switch"] = switches ? double(allocations) / double(switches) : 0.0;
}
BENCHMARK(BM_DabbetBehaviourSwitchRound);

} // namespace
