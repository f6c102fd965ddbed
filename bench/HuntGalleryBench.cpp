// A shooting-gallery hunt's frame: 20 target generators with 3 targets each (60 targets)
// and 10 soy-milk pickups stepped by the objects' timer. The hunt level starts a resting
// generator or pickup again at once and the player hits one target a frame, so targets flip
// up and down and pickups rise and sink all the time. Time per frame and heap allocations per
// frame in the steady state; the physics world steps after each frame, outside the timing.

#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/HuntLevelLinks.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "KestGame/Objects/Level/Level.h"

#include <benchmark/benchmark.h>
#include "tests/KestGame/Objects/GameObjectTestServices.h"
#include "tests/Support/KestCountingNew.h"

#include <vector>

namespace
{
const char kBody[] = "<Physics><Body><Entity Type='Box' Width='20' Height='40' Density='1'/></Body></Physics>";

void TargetPrototype(KestSceneNode* prototype)
{
    AddTestNode<KestSpriteHandle>(AddTestNode(AddTestNode(prototype, "main"), "base"), "targ");
    AddTestNode(prototype, "dest");
}

/// A gallery hunt in default-target mode.
class GalleryLinks : public HuntLevelLinks
{
public:
    int GetPlayMode() override { return 1; }
};

struct Scene;

/// The services of the scene: a level object made is a gallery target of the scene.
class SceneServices : public TestGameObjectServices
{
public:
    GameObject* CreateLevelObject(World*, const TypeId& type, Level*, float x, float y, PropertyVisitor*) override;
    // The test table records every destruction; a hunt's analytics keep nothing per shot.
    void ReportObjectDestroyed(uint32_t) override {}
    Scene* m_Scene = nullptr;
};

struct Scene
{
    Scene()
    {
        RegisterEngineTypes();
        RegisterSharedEngineTypes();
        RegisterPhysicsTypeNames();
        memory.Init();
        previousMemory = SetMemFileSystem(&memory);
        previousLinks = SetHuntLevelLinks(&links);
        services.m_Scene = this;
        services.m_World = TestWorldToken();
        services.m_Physics = physics.GetBox2DWorld();
        services.m_Level = &level;
        std::string list;
        for (int i = 0; i < 3; ++i)
            list += "<Target ClassName='DabbetHunterShootingGalleryTarget' DefinitionPath='T.xml' DefaultTarget='true'/>";
        const std::string generator = "<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>" +
                                      list + "</TargetList></Params></DabbetHunterShootingTargetGeneratorInfo></Definition>";
        for (int i = 0; i < 20; ++i)
            generators.push_back(Make<DabbetHunterShootingTargetGenerator>(float(i) * 100.0f, 0.0f, generator.c_str()));
        const std::string pickup = std::string("<Definition>") + kBody +
                                   "<LevelTimerModifierInfo><Params Time='5'/></LevelTimerModifierInfo></Definition>";
        for (int i = 0; i < 10; ++i)
            pickups.push_back(Make<SoyMilkLevelTimerModifier>(float(i) * 200.0f, 300.0f, pickup.c_str()));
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
        SetHuntLevelLinks(previousLinks);
        SetMemFileSystem(previousMemory);
    }

    template <class T>
    T* Make(float x, float y, const char* definitionXml, void (*prototype)(KestSceneNode*) = nullptr)
    {
        TestDefinition<typename T::InfoType>* definition = new TestDefinition<typename T::InfoType>();
        definition->ReadXml(definitionXml);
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
        object->BindTimer(&timer);
        object->Refresh(services.FindWorldState(), &level);
        object->OnLevelEnter(services.FindWorldState(), &level);
        return object;
    }

    /// One frame: resting generators and pickups start again, one target is hit, the timer steps.
    void Frame()
    {
        for (DabbetHunterShootingTargetGenerator* generator : generators)
        {
            if (generator->GetState() == kSceneNodePaused)
            {
                generator->Reset();
                generator->Play();
            }
        }
        for (SoyMilkLevelTimerModifier* pickup : pickups)
        {
            if (pickup->GetState() == kSceneNodePaused)
            {
                pickup->Reset();
                pickup->Play();
            }
        }
        GameObject* shot = generators[size_t(frame++) % generators.size()]->GetCurrentTarget();
        if (shot && shot->GetState() == kSceneNodePlaying)
        {
            shot->Kill();
            ++shots;
        }
        timer.Update(1.0f / 60.0f);
    }
    void StepPhysics() { physics.Step(1.0f / 60.0f); }

    MemFileSystem memory;
    KestFileSystem* previousMemory = nullptr;
    GalleryLinks links;
    HuntLevelLinks* previousLinks = nullptr;
    PhysicsWorld physics{0.0f, 0.0f};
    SceneServices services;
    Level level;
    KestSceneNode layer;
    KestTimer timer;
    std::vector<KestStrongRef<GameObject>> objects;
    std::vector<DabbetHunterShootingTargetGenerator*> generators;
    std::vector<SoyMilkLevelTimerModifier*> pickups;
    int frame = 0;
    int shots = 0;
};

GameObject* SceneServices::CreateLevelObject(World*, const TypeId& type, Level*, float x, float y, PropertyVisitor*)
{
    if (type != DabbetHunterShootingGalleryTarget::GetStaticTypeName().id)
        return nullptr;
    const std::string target = std::string("<Definition>") + kBody +
                               "<DabbetHunterShootingGalleryTargetInfo><Params DirName='Doe' TargetRadius='40'/>"
                               "</DabbetHunterShootingGalleryTargetInfo></Definition>";
    return m_Scene->Make<DabbetHunterShootingGalleryTarget>(x, y, target.c_str(), &TargetPrototype);
}

void BM_HuntGalleryFrame(benchmark::State& state)
{
    Scene scene;
    for (int i = 0; i < 600; ++i)  // warm up to the steady state
    {
        scene.Frame();
        scene.StepPhysics();
    }
    const uint64_t allocationsBefore = KestAllocationCount();
    const int shotsBefore = scene.shots;
    for (auto _ : state)
    {
        scene.Frame();
        state.PauseTiming();
        scene.StepPhysics();
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] =
        double(KestAllocationCount() - allocationsBefore) / double(state.iterations());
    state.counters["shots_per_frame"] = double(scene.shots - shotsBefore) / double(state.iterations());
    state.counters["targets"] = double(scene.objects.size() - scene.generators.size() - scene.pickups.size());
}
BENCHMARK(BM_HuntGalleryFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
