// A herd of 100 hunt creatures, each driven by DabbetBehaviourBase (given a walking speed, as
// the running classes give it) with all eight direction nodes, wandering a level's band in
// a real Box2D world whose depth scales shrink them as they walk up the screen. A frame is every creature's Update as the World runs it: the
// hunt character's step and its behaviour's (the band rules, the timer, the depth-scaled
// velocity, the scene-graph scale and the hit-box rebuild of the behaviours whose frame it
// is); the physics step between frames is not timed.
// - BM_DabbetHerdFrame: one frame; counters: the most hit boxes rebuilt in one frame
//   (target at most 4) and the average per frame (100 / 30 expected). Budget: 0.3 ms.
// - BM_DabbetRunnersFrame: the same with 60 creatures on DabbetRun, wandering, turning and
//   pushing each other (their boxes collide). Budget: 0.5 ms.

#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"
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

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

World* WorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// An engine for the frame counter the rebuilds are spread by.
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

/// A band from 0 to 320, nearer creatures (lower) drawn at full size, the farthest at half.
class HerdLevel : public Level
{
public:
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = -100000.0f;
        *right = 100000.0f;
    }
    float GetNearDepthScale() override { return 1.0f; }
    float GetFarDepthScale() override { return 0.5f; }
};

/// The World's physics and the current level.
class HerdServices : public GameObjectServices
{
public:
    HerdServices(WorldPhysics* physics, Level* level) : m_Physics(physics), m_Level(level)
    {
        m_Previous = SetGameObjectServices(this);
    }
    ~HerdServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return WorldToken(); }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }
    Level* GetCurrentLevel() override { return m_Level; }
    int GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale) override
    {
        if (!level)
            return 0;
        *scale = level->GetScaleForWorldPosY(bottomY, height, sortY, nullptr);
        return 1;
    }

private:
    WorldPhysics* m_Physics;
    Level* m_Level;
    GameObjectServices* m_Previous = nullptr;
};

/// The base with a walking speed, as every creature's running class gives it one.
class DabbetBenchWalk : public DabbetBehaviourBase
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetBenchWalk, "Run")

    void OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool) override
    {
        EnterAtSpeed(Vector2(GetSpeed(), GetSpeed()));
    }
    float GetSpeed() override { return 60.0f; }
};

/// 100 creatures in the band, each heading one of the diagonals or North or South.
class HerdScene
{
public:
    /// count creatures whose "Run" is the class.
    HerdScene(const char* runClass, int count)
        : m_Engine(InitMemory(&m_Memory)), m_Physics(0.0f, 0.0f), m_Services(&m_Physics, &m_Level), m_Count(count)
    {
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterEngineTypes();
            RegisterPhysicsTypeNames();
            InitialiseCompassTable();
            RegisterHuntBehaviours();
            RegisterBehaviourType<DabbetBenchWalk>();
        }
        m_Level.m_bManaged = false;
        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        document.Parse("<Params><Physics><Body><Entity Type='Box' Name='BodyBox' Width='40' Height='60' "
                       "OffsetY='30' Density='1'><CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits>"
                       "<Bit Type='Terrain'/><Bit Type='Character'/></MaskBits></Entity></Body></Physics></Params>");
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_WalkSpeed = 60.0f;
        m_Definition->AddBehaviour(HuntKind::Run().id, runClass, "Behaviours/Run.xml", "", "", "", 0, 0.0f,
                                   0.0f);
        KestSceneNode* graph =
            m_Definition->FindBehaviourEntry(HuntKind::Run().id)->GetVariants()[0]->GetSceneGraph();
        for (int32_t d = 0; d < kCompassNum; ++d)
        {
            KestSceneNode* node = Named(new KestSceneNode(), GetCompassNodeName(d));
            node->SetParent(graph);
            Named(new KestSpriteHandle(), TypeId("body"))->SetParent(node);
            Named(new KestSpriteHandle(), TypeId("shad"))->SetParent(node);
        }
        graph->Pause();

        const int32_t headings[6] = {kCompassNorthEast, kCompassSouthEast, kCompassSouthWest,
                                     kCompassNorthWest, kCompassNorth,     kCompassSouth};
        for (int i = 0; i < m_Count; ++i)
        {
            DabbetHunterGameCharacter* creature = new DabbetHunterGameCharacter();
            creature->m_bManaged = true;
            creature->m_bHeapOwned = true;
            m_Creatures.emplace_back(creature);
            creature->SetParent(&m_Layer);
            const Vector2 at(float(i % 20) * 80.0f, 40.0f + float(i / 20) * 55.0f);
            creature->Init("DabbetBuck", at, 0.0f, 1, m_Definition.get(), false, nullptr);
            creature->CreateCharacterBody(at, nullptr);
            const float xy[2] = {at.x, at.y};
            creature->SetPosition2D(xy);
            creature->GetBodyNode()->Activate();
            creature->SetActive(true);
            creature->BindTimer(&m_Timer);
            creature->SwitchBehaviourNow(HuntKind::Run());
            static_cast<DabbetBehaviourBase*>(creature->GetCurrentBehaviour())
                ->SetDirection(headings[i % 6], false, true, true);
        }
        m_Timer.Update(kFrame);
        m_Fixtures.resize(size_t(m_Count), nullptr);
        // A second of frames settles the herd and builds the path's statics.
        for (int i = 0; i < 60; ++i)
        {
            Frame();
            Step();
        }
    }
    ~HerdScene()
    {
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
        {
            creature->BindTimer(nullptr);
            creature->LeaveFollower();
            creature->SetParent(nullptr);
        }
        m_Creatures.clear();
    }

    /// Every creature's behaviour, one frame.
    void Frame()
    {
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
            creature->Update(WorldToken());
    }
    /// The physics step and the next engine frame; answers the hit boxes the frame rebuilt.
    int Step()
    {
        int rebuilt = 0;
        for (int i = 0; i < m_Count; ++i)
        {
            KestPhysicsFixture* fixture = m_Creatures[i]->GetBodyFixture(GameCharacter::kBodyBox);
            rebuilt += fixture != m_Fixtures[i] ? 1 : 0;
            m_Fixtures[i] = fixture;
        }
        m_Physics.Step(kFrame);
        m_Engine.BeginFrame();
        // The engine frame has no clock here: the physics timer's step places the bodies' nodes.
        m_Engine.GetTimer(2)->Update(kFrame);
        return rebuilt;
    }

private:
    static constexpr float kFrame = 1.0f / 60.0f;

    template <class T>
    static T* Named(T* node, const TypeId& name)
    {
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        node->SetName(name);
        return node;
    }

    static KestFileSystem* InitMemory(MemFileSystem* memory)
    {
        memory->Init();
        return memory;
    }

    // The behaviours' scene graphs are copied through the engine's memory file system.
    MemFileSystem m_Memory;
    BenchEngine m_Engine;
    KestTimer m_Timer;
    WorldPhysics m_Physics;
    HerdLevel m_Level;
    HerdServices m_Services;
    KestSceneNode m_Layer;
    std::unique_ptr<CharacterDefinition> m_Definition;
    std::vector<KestStrongRef<DabbetHunterGameCharacter>> m_Creatures;
    std::vector<KestPhysicsFixture*> m_Fixtures;
    int m_Count;
};

void RunHerdFrames(benchmark::State& state, const char* runClass, int count)
{
    HerdScene scene(runClass, count);
    int mostRebuilt = 0;
    long rebuilt = 0;
    for (auto _ : state)
    {
        scene.Frame();
        state.PauseTiming();
        const int frameRebuilt = scene.Step();
        mostRebuilt = std::max(mostRebuilt, frameRebuilt);
        rebuilt += frameRebuilt;
        state.ResumeTiming();
    }
    state.counters["most_rebuilds_in_a_frame"] = mostRebuilt;
    state.counters["rebuilds_per_frame"] = state.iterations() ? double(rebuilt) / double(state.iterations()) : 0.0;
}

void BM_DabbetHerdFrame(benchmark::State& state)
{
    RunHerdFrames(state, "DabbetBenchWalk", 100);
}
BENCHMARK(BM_DabbetHerdFrame)->Unit(benchmark::kMicrosecond);

void BM_DabbetRunnersFrame(benchmark::State& state)
{
    RunHerdFrames(state, "DabbetRun", 60);
}
BENCHMARK(BM_DabbetRunnersFrame)->Unit(benchmark::kMicrosecond);

} // namespace
