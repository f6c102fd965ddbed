// 30 mesh owners and 50 turrets in a World, one frame of their updates.
// Each owner is a kinematic object over a 2D skeleton with 4 weapon sets (one cycling set
// firing at a time), 6 emitter locators (all switched on) and 2 targets (dummies jointed to
// it in the World's physics). The 50 turrets track the player, who stands inside every
// tracking volume: each frame the World's intersection pass reaches them, they turn and fire
// once a reload cycle.
// - BM_MeshOwnersAndTurretsFrame: the intersection pass and every object's 'time' step (the
//   containers' weapon sets, emitters and hits; the turrets' aim and fire): time per frame
//   (budget 0.3 ms) and heap allocations per steady frame (target 0);
// - BM_MeshOwnersAndTurretsFrameWithSkeletons: the same with the 30 skeletons posed each
//   frame, for comparison (the skeleton's own cost is KestMesh2DBench's).

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"
#include "KestGame/Objects/Turret/Turret.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include "tests/KestGame/Objects/GameObjectTestServices.h"
#include "tests/Support/KestCountingNew.h"
#include "tests/Support/KestSkeletonTestSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const int kOwners = 30;
const int kTurrets = 50;
const float kFrame = 1.0f / 60.0f;
const char kSets[4] = {'A', 'B', 'C', 'D'};

/// The owners' skeleton: per set a weapon bone and its enter (order 0..3), attack and exit
/// animations; six emitter locators; two target bones.
std::string OwnerSkeletonJson()
{
    std::string bones = "{\"name\": \"root\"}, {\"name\": \"IK_Target_Weapon\", \"parent\": \"root\"}";
    std::string animations;
    const std::string still = "{\"bones\": {\"root\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, "
                              "{\"time\": 0.5, \"angle\": 0}]}}}";
    for (int i = 0; i < 4; ++i)
    {
        const std::string key(1, kSets[i]);
        bones += ", {\"name\": \"Weapon_" + key + "-Weapons/Gun.xml\", \"parent\": \"root\", \"x\": " +
                 std::to_string(10 + 5 * i) + ", \"y\": 20, \"length\": 8}";
        // The attack first: a set keeps the names that follow its last attack animation.
        for (const std::string& name : {"Weapon_" + key + "_Attack", "Weapon_" + key + "_Enter_" + std::to_string(i),
                                         "Weapon_" + key + "_Exit"})
            animations += std::string(animations.empty() ? "" : ", ") + "\"" + name + "\": " + still;
    }
    for (int i = 0; i < 6; ++i)
        bones += ", {\"name\": \"EmitterLocator_E" + std::to_string(i) + "\", \"parent\": \"root\", \"x\": " +
                 std::to_string(3 * i) + ", \"y\": 5}";
    bones += ", {\"name\": \"Targets_A-Dummy.xml\", \"parent\": \"root\", \"x\": 8, \"y\": 30}"
             ", {\"name\": \"Targets_B-Dummy.xml\", \"parent\": \"root\", \"x\": 20, \"y\": 30}";
    animations += ", \"Damage_Hull\": " + still;
    return "{\"skeleton\": {\"spine\": \"2.1.27\"},\n\"bones\": [" + bones + "],\n\"animations\": {" + animations +
           "}}";
}

/// The game as the objects see it: the World, its physics and joints, the game's systems,
/// the player; everything is on screen.
class SceneServices : public TestGameObjectServices
{
public:
    b2Joint* CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition) override
    {
        return world ? world->GetPhysics().CreateRevoluteJoint(definition) : nullptr;
    }
    GameSystems* GetGameSystems() override { return m_Systems; }
    WeaponHandle* NewWeaponHandle() override { return AddTestNode<WeaponHandle>(nullptr, "weap"); }
    WeaponHandleManagerHandle* NewWeaponHandleManager() override
    {
        return AddTestNode<WeaponHandleManagerHandle>(nullptr, "whmh");
    }
    int CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner) override
    {
        return m_Systems ? m_Systems->m_WeaponManager.BindWeapon(tag, name, weapon, owner) : 0;
    }
    GameSystems* m_Systems = nullptr;
};

/// The definition files in a fresh folder of /dev/shm (or /tmp) as the main file system, read
/// through memory files.
struct DefinitionFolder
{
    DefinitionFolder()
    {
        SetThreadPrimitiveFactories(&threads);  // the memory files' queue needs them
        struct stat status;
        const std::string parent = stat("/dev/shm", &status) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = parent + "/KestMeshContainerTurretsBench.XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return;
        root = pattern;
        const std::pair<const char*, const char*> texts[] = {
            {"Dummy.xml", "<Definition><Physics><Body><Entity Type='Box' Width='10' Height='10' Density='1'>"
                          "<MaskBits><Bit Type='Terrain'/></MaskBits></Entity></Body></Physics>"
                          "<TargetDummyInfo><Params/></TargetDummyInfo></Definition>"},
            {"Weapons/Gun.xml", "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Shooter.xml' "
                                "FiringIsManuallyControlled='1'><FireNodes><Node FireDelay='0.1'/></FireNodes>"
                                "</WeaponHandleManagerInfo></Definition>"},
            {"Weapons/Shooter.xml", "<Definition><WeaponInfo Name='Shooter'/><FireParams FireDelay='0'/>"
                                    "<Projectile Path='Projectiles/Bullet.xml' LaunchForce='300'/></Definition>"},
            {"Projectiles/Bullet.xml", "<Definition><ProjectileInfo Name='Bullet'/></Definition>"},
        };
        if (mkdir((root + "/Weapons").c_str(), 0700) != 0 || mkdir((root + "/Projectiles").c_str(), 0700) != 0)
            return;
        for (const auto& file : texts)
        {
            FILE* out = std::fopen((root + "/" + file.first).c_str(), "wb");
            const size_t length = std::strlen(file.second);
            const bool written = out && std::fwrite(file.second, 1, length, out) == length;
            if (!out || std::fclose(out) != 0 || !written)
                return;
        }
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        memory.Init();  // XML documents are parsed from memory files
        SetMemFileSystem(&memory);
        ready = true;
    }
    LinuxThreadFactories threads;
    IPhoneFileSystem files;
    MemFileSystem memory;
    std::string root;
    bool ready = false;
};

/// An object of the definition at (x, y) with the scene graph (when given) bound, then
/// refreshed in the World (its body made).
template <class T, class Info>
T* MakeObject(SceneServices& services, const std::string& definition, float x, float y,
              KestSceneNode* root = nullptr)
{
    TestDefinition<Info>* record = new TestDefinition<Info>();
    record->ReadXml(definition.c_str());
    T* object = new T();
    object->m_bManaged = true;
    object->m_bHeapOwned = true;
    object->SetPosition(x, y);
    object->SetCentre(x, y);
    record->Bind(object, "bench");
    if (root)
    {
        object->SetSceneGraphRoot(root);
        root->SetParent(object);
        object->BindSceneGraph();
    }
    object->Refresh(services.FindWorldState(), services.GetCurrentLevel());
    return object;
}

struct Scene
{
    Scene()
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        RegisterGameTypes();
        world.reset(new World());
        world->GetPhysics().GetBox2DWorld()->SetGravity(b2Vec2(0.0f, 0.0f));
        services.m_World = world.get();
        services.m_Physics = world->GetPhysics().GetBox2DWorld();
        services.UseEmptyLevel();
        services.m_Systems = &systems;
        ok = folder.ready && BuildSkeleton() && BuildPlayer() && BuildOwners() && BuildTurrets();
    }
    ~Scene()
    {
        world->GetGameObjectSystem().Clear();
        for (KestStrongRef<GameObject>& object : objects)
        {
            if (PhysicsGameObject* body = object->AsPhysicsObject())
                body->LeaveFollower();
            object->BindTimer(nullptr);
            object->SetParent(nullptr);
        }
        objects.clear();
        meshes.clear();
        world.reset();
    }

    /// The skeleton has no slots: its atlas pages need no textures.
    bool BuildSkeleton()
    {
        skeleton = new KestTestMesh2DResource();
        const std::string atlasText = KestChainAtlasText();
        KestSkelAtlas* atlas = KestSkelAtlas::Create(atlasText.data(), atlasText.size(), "");
        if (!atlas)
            return false;
        const std::string json = OwnerSkeletonJson();
        KestSkelJson reader(atlas);
        KestMesh2DResourceInfo& info = skeleton->GetInfo();
        info.Atlas = atlas;
        info.SkeletonData = reader.ReadSkeletonData(json.data(), json.size());
        info.Bounds = KestSkelBounds::Create();
        return info.SkeletonData != nullptr;
    }
    bool BuildPlayer()
    {
        GameObject* player = MakeObject<DynamicPhysicsGameObject, PhysicsGameObjectInfo>(
            services,
            "<Definition><Physics><Body><Entity Type='Box' Width='20' Height='40' Density='1'>"
            "<CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/></MaskBits>"
            "</Entity></Body></Physics></Definition>",
            0.0f, 0.0f);
        player->SetCategoryBits(kCategoryCharacter);
        objects.emplace_back(player);
        services.m_Player = player;
        return player->AsPhysicsObject()->GetBox2DBody() != nullptr;
    }
    bool BuildOwners()
    {
        for (int i = 0; i < kOwners; ++i)
        {
            KestStrongRef<KestSceneNode> root(AddTestNode(nullptr, "root"));
            KestMesh2DHandle* mesh = AddTestNode<KestMesh2DHandle>(AddTestNode(root.Get(), "main"), "mesh");
            meshes.emplace_back(mesh);
            skeleton->Bind(mesh, "bench");
            mesh->Update(0.0f);
            GameObject* owner = MakeObject<KinematicPhysicsGameObject, PhysicsGameObjectInfo>(
                services,
                "<Definition><Physics><Body><Entity Type='Box' Width='40' Height='60' Density='1'>"
                "<MaskBits><Bit Type='Terrain'/></MaskBits></Entity></Body></Physics></Definition>",
                2000.0f + 100.0f * float(i), 0.0f, root.Get());
            objects.emplace_back(owner);
            MeshResourceContainer* container = owner->CreateMeshContainer(mesh, false);  // the one bound
            if (!container || container->GetWeaponSets().size() != 4 || container->GetEmitters().size() != 6)
                return false;
            container->SetupTargets();
            // Everything read from its files: jointed dummies with bodies, manual weapons.
            if (container->GetTargets().size() != 2 || !container->GetTargets().begin()->second.dummy ||
                !container->GetTargets().begin()->second.dummy->GetBox2DBody() ||
                !container->GetWeaponSets().begin()->second[0].weapon ||
                !container->GetWeaponSets().begin()->second[0].weapon->IsFiringManuallyControlled())
                return false;
            containers.push_back(container);
            for (int e = 0; e < 6; ++e)
                container->OnActivateEmitter(("E" + std::to_string(e)).c_str());
            owner->OnLevelEnter(services.FindWorldState(), services.GetCurrentLevel());
            owner->Play();
            owner->BindTimer(&timer);
        }
        return true;
    }
    bool BuildTurrets()
    {
        const std::string definition =
            "<Definition><Physics><Body>"
            "<Entity Type='Box' Width='20' Height='20' Density='1'><MaskBits><Bit Type='Terrain'/></MaskBits></Entity>"
            "<Entity Type='Circle' Name='TrackingVolume' Radius='400' IsSensor='1'>"
            "<VolumeOfInterestFunctions EndContact='1' Intersection='1'/>"
            "<CategoryBits><Bit Type='GameObjectHandle'/></CategoryBits><MaskBits><Bit Type='Character'/></MaskBits>"
            "</Entity></Body></Physics><TurretInfo><Params Mode='TrackPlayer' ReloadTime='0.5'/></TurretInfo>"
            "</Definition>";
        for (int i = 0; i < kTurrets; ++i)
        {
            KestStrongRef<KestSceneNode> root(AddTestNode(nullptr, "root"));
            AddTestNode<KestSpriteHandle>(AddTestNode(AddTestNode(root.Get(), "main"), "base"), "turr");
            Turret* turret = MakeObject<Turret, TurretInfo>(services, definition, -250.0f + 10.0f * float(i),
                                                            200.0f + float(i % 5) * 20.0f, root.Get());
            objects.emplace_back(turret);
            if (!turret->GetTrackingVolume() || !turret->GetBarrel())
                return false;
            turret->OnLevelEnter(services.FindWorldState(), services.GetCurrentLevel());
            turret->Play();
            turret->BindTimer(&timer);
        }
        // The contacts of the player with every tracking volume, as the World's step makes them.
        world->GetPhysics().Step(kFrame);
        return world->GetPhysics().GetIntersections().size() >= size_t(kTurrets);
    }

    /// The World's intersection pass, then every object's 'time' step.
    void Frame(bool poseSkeletons)
    {
        if (poseSkeletons)
        {
            for (KestStrongRef<KestMesh2DHandle>& mesh : meshes)
                mesh->Update(kFrame);
        }
        world->GetPhysics().DispatchIntersections();
        timer.Update(kFrame);
    }

    DefinitionFolder folder;
    std::unique_ptr<World> world;
    GameSystems systems{nullptr};
    SceneServices services;
    KestTimer timer;
    KestStrongRef<KestTestMesh2DResource> skeleton;
    std::vector<KestStrongRef<GameObject>> objects;
    std::vector<KestStrongRef<KestMesh2DHandle>> meshes;
    std::vector<MeshResourceContainer*> containers;  // held by their owners
    bool ok = false;
};

/// The scene, built and warmed up once for the program: every owner's first set has entered
/// and fires, every turret tracks the player and has fired.
Scene& GetScene()
{
    static Scene s_Scene;
    static bool s_WarmedUp = false;
    if (s_Scene.ok && !s_WarmedUp)
    {
        s_WarmedUp = true;
        for (int i = 0; i < 120; ++i)
            s_Scene.Frame(true);
    }
    return s_Scene;
}

void RunFrames(benchmark::State& state, bool poseSkeletons)
{
    Scene& scene = GetScene();
    if (!scene.ok)
    {
        state.SkipWithError("the scene could not be built");
        return;
    }
    const uint64_t before = KestAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state)
    {
        scene.Frame(poseSkeletons);
        ++frames;
    }
    const uint64_t allocations = KestAllocationCount() - before;
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    // What the frames did: sets firing on the owners, turrets that have fired.
    int sets = 0;
    for (MeshResourceContainer* container : scene.containers)
    {
        for (const std::string& key : container->GetComponentNames())
            sets += container->IsSetFiring(key) ? 1 : 0;
    }
    int fired = 0;
    for (KestStrongRef<GameObject>& object : scene.objects)
    {
        if (Turret* turret = NodeCast<Turret>(object.Get()))
            fired += turret->GetShotCount() > 0 ? 1 : 0;
    }
    state.counters["owner_sets_firing"] = double(sets);
    state.counters["turrets_fired"] = double(fired);
}

void BM_MeshOwnersAndTurretsFrame(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_MeshOwnersAndTurretsFrame)->Unit(benchmark::kMicrosecond);

void BM_MeshOwnersAndTurretsFrameWithSkeletons(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_MeshOwnersAndTurretsFrameWithSkeletons)->Unit(benchmark::kMicrosecond);

}  // namespace
