// 200 doors (half of them opening and closing on their triggers), 100 check points and 50
// treasure-chest passages stepped by one frame of updates: time per frame and heap
// allocations per frame in the steady state. The physics world steps once after each frame
// of updates, as the World does (a door switching its body leaves work for the world's next
// step); a second benchmark times that step alone for comparison.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include <benchmark/benchmark.h>
#include "tests/KestGame/Objects/GameObjectTestServices.h"
#include "tests/Support/KestCountingNew.h"

#include <vector>

namespace
{
void DoorPrototype(KestSceneNode* prototype)
{
    KestSceneNode* main = AddTestNode(prototype, "main");
    AddTestNode<KestSpriteHandle>(main, "door");
    AddTestNode<KestSfxHandle>(main, "open");
    AddTestNode<KestSfxHandle>(main, "clos");
}

struct Scene
{
    Scene()
    {
        RegisterEngineTypes();
        RegisterSharedEngineTypes();
        RegisterPhysicsTypeNames();
        memory.Init();
        previousMemory = SetMemFileSystem(&memory);
        services.m_World = TestWorldToken();
        services.m_Physics = physics.GetBox2DWorld();
        services.m_Level = &level;
        level.CreateFadeNode();
        for (int i = 0; i < 200; ++i)
            Make<Door, DoorInfo>(float(i) * 40.0f, 0.0f, DoorPrototype);
        for (int i = 0; i < 100; ++i)
            Make<CheckPoint, CheckPointInfo>(float(i) * 80.0f, 200.0f, nullptr);
        for (int i = 0; i < 50; ++i)
            Make<TreasureChestOut, TreasureChestOutInfo>(float(i) * 160.0f, 400.0f, nullptr);
    }
    ~Scene()
    {
        for (KestStrongRef<GameObject>& object : objects)
        {
            if (PhysicsGameObject* body = object->AsPhysicsObject())
                body->LeaveFollower();
            object->SetParent(nullptr);
        }
        objects.clear();
        SetMemFileSystem(previousMemory);
    }

    template <class T, class Info>
    void Make(float x, float y, void (*prototype)(KestSceneNode*))
    {
        TestDefinition<Info>* definition = new TestDefinition<Info>();
        definition->ReadXml("<Definition/>");
        if (prototype)
            prototype(definition->GetInfo().GetPrototype());
        T* object = new T();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        objects.emplace_back(object);
        object->SetParent(&layer);
        object->SetPosition(x, y);
        object->SetCentre(x, y);
        definition->Bind(object, "bench");
        object->Refresh(services.FindWorldState(), &level);
        object->OnLevelEnter(services.FindWorldState(), &level);
    }

    /// One frame: every tenth frame half the doors flip their trigger; every object updates.
    void Frame()
    {
        if (++frame % 10 == 0)
        {
            const int on = (frame / 10) % 2;
            for (size_t i = 0; i < 200; i += 2)
                objects[i]->SetTriggered(on);
        }
        for (KestStrongRef<GameObject>& object : objects)
            object->Update(services.FindWorldState(), &level);
    }
    void StepPhysics() { physics.Step(1.0f / 60.0f); }

    MemFileSystem memory;
    KestFileSystem* previousMemory = nullptr;
    PhysicsWorld physics{0.0f, 0.0f};
    TestGameObjectServices services;
    Level level;
    KestSceneNode layer;
    std::vector<KestStrongRef<GameObject>> objects;
    int frame = 0;
};

void BM_LevelObjectsFrame(benchmark::State& state)
{
    Scene scene;
    for (int i = 0; i < 100; ++i)  // warm up to the steady state
    {
        scene.Frame();
        scene.StepPhysics();
    }
    const uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
    {
        scene.Frame();
        state.PauseTiming();
        scene.StepPhysics();
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] =
        double(KestAllocationCount() - allocationsBefore) / double(state.iterations());
}
BENCHMARK(BM_LevelObjectsFrame)->Unit(benchmark::kMicrosecond);

/// The physics step that follows each frame, alone.
void BM_LevelObjectsPhysicsStep(benchmark::State& state)
{
    Scene scene;
    for (int i = 0; i < 100; ++i)
    {
        scene.Frame();
        scene.StepPhysics();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Frame();
        state.ResumeTiming();
        scene.StepPhysics();
    }
}
BENCHMARK(BM_LevelObjectsPhysicsStep)->Unit(benchmark::kMicrosecond);
}  // namespace
