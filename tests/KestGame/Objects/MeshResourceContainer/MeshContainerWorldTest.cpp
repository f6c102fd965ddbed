// The mesh container and the turret in a running World, with the game's own services: target
// dummies spawned into the World's objects and jointed to their owner in its physics world,
// a weapon set firing projectiles through the container, and the turret's tracking volume
// seeing the player through the World's contact pass.

#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"

#include "MechTestSupport.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"
#include "KestGame/Objects/Turret/Turret.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestLevelTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
const int kDummyLayer = 2147483647;
const float kFrame = 1.0f / 30.0f;

/// The game object with its own services installed and the user inventory active.
class MechGame : public cGameBase
{
public:
    MechGame()
    {
        SetGameSettings(&m_Settings);
        // These frames never tick the engine, so its frame counter stays below 3, which the
        // World's pause check reads as the first frames after a resume and pauses.
        m_Settings.PauseCheckEnabled = false;
        InstallObjectServices();
        // The player's inventory names the player's character.
        m_UserInventory.SetPlayerName("Hunter");
        m_ActiveInventory = &m_UserInventory;
    }
    ~MechGame() override
    {
        UninstallObjectServices();
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    GameSettings m_Settings;
};

/// A turret definition: a small body, the tracking volume (a sensor that sees characters),
/// and the "Params" attributes.
std::string TurretText(const std::string& params)
{
    return "<Definition><Physics><Body>"
           "<Entity Type='Box' Width='40' Height='40' Density='1'><MaskBits><Bit Type='Terrain'/></MaskBits></Entity>"
           "<Entity Type='Circle' Name='TrackingVolume' Radius='150' IsSensor='1'>"
           "<VolumeOfInterestFunctions EndContact='1' Intersection='1'/>"
           "<CategoryBits><Bit Type='GameObjectHandle'/></CategoryBits><MaskBits><Bit Type='Character'/></MaskBits>"
           "</Entity></Body></Physics><TurretInfo><Params " +
           params + "/></TurretInfo></Definition>";
}

class MeshContainerWorldTest : public MechFixture
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        RegisterTestLevelClass();
        Write("Levels/Levels.xml",
              "<Levels><LeaderboardInfo/><LevelList DirectoryName='Yard' DisplayName='Yard'><LeaderboardInfo/>"
              "<LevelSet Type='Story' DisplayName='Story'><LeaderboardInfo/>"
              "<Level Type='TestLevel' LevelName='Y1' Unlocked='true'><LeaderboardInfo/></Level>"
              "</LevelSet></LevelList></Levels>");
        // The mech's target dummies and weapons (the bones name these files).
        Write("Dummy.xml", "<Definition><Physics><Body><Entity Type='Box' Width='10' Height='10' Density='1'>"
                           "<MaskBits><Bit Type='Terrain'/></MaskBits></Entity></Body></Physics>"
                           "<TargetDummyInfo><Params/></TargetDummyInfo></Definition>");
        Write("Minigun", "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Shooter.xml' "
                         "FiringIsManuallyControlled='1'><FireNodes><Node FireDelay='0.1'/></FireNodes>"
                         "</WeaponHandleManagerInfo></Definition>");
        Write("Saw", "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Shooter.xml'>"
                     "<FireNodes><Node FireDelay='0.1'/></FireNodes></WeaponHandleManagerInfo></Definition>");
        Write("Weapons/Shooter.xml", "<Definition><WeaponInfo Name='Shooter'/><FireParams FireDelay='0'/>"
                                     "<Projectile Path='Projectiles/Bullet.xml' LaunchForce='300'/></Definition>");
        Write("Projectiles/Bullet.xml",
              "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'>"
              "<CategoryBits><Bit Type='Projectile'/></CategoryBits><MaskBits><Bit Type='Terrain'/></MaskBits>"
              "</Entity></Body></Physics><ProjectileInfo Name='Bullet'><Range Distance='100000'/></ProjectileInfo>"
              "</Definition>");

        m_Game.reset(new MechGame());
        LevelMgr& levels = m_Game->GetLevelMgr();
        ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
        levels.SetCurrentLevel(levels.FindLevel("Yard", LevelSetTypeId("Story"), "Y1"));
        ASSERT_NE(nullptr, levels.GetCurrentLevel());
        m_World = new World();
        m_Game->PushState(m_World, kPlaceBottom);
        m_World->SetActive(true);
        // Nothing falls: the objects stay where the test puts them.
        m_World->GetPhysics().GetBox2DWorld()->SetGravity(b2Vec2(0.0f, 0.0f));
        ASSERT_EQ(m_World, GetGameObjectServices()->FindWorldState());

        m_Mesh.Set(NewManagedNode<KestMesh2DHandle>());
        ASSERT_EQ(1, m_Mesh->Load("mech"));
        m_Mesh->Update(0.0f);
    }
    void BeforeTearDown() override
    {
        m_Graph.Reset();
        m_Mesh.Reset();
        if (m_World)
        {
            m_World->GetGameObjectSystem().Clear();
            m_World->GetCharacterMgr().RemoveAllCharacters();
        }
        m_Game->RemoveAllStates();
        m_World = nullptr;
        m_Game.reset();
    }

    Level* CurrentLevel() { return m_Game->GetLevelMgr().GetCurrentLevel(); }

    /// A turret of the parameters made by the World's objects at (x, y), with the given
    /// scene graph, entered into the level (which plays it).
    Turret* MakeTurret(const std::string& params, float x, float y, KestSceneNode* root)
    {
        static int s_Count = 0;
        const std::string path = "Turret" + std::to_string(s_Count++) + ".xml";
        Write(path, TurretText(params));
        AttributeMap map;
        SetAttribute(&map, KestStringRef("DefinitionPath"), path.c_str());
        AttributeReader reader(&map);
        GameObject* made = m_World->GetGameObjectSystem().CreateGameObject(*Turret::StaticType(), CurrentLevel(), x,
                                                                           y, 40, 40, &reader, false, false);
        Turret* turret = NodeCast<Turret>(made);
        EXPECT_NE(nullptr, turret);
        if (!turret)
            return nullptr;
        if (root)
        {
            turret->SetSceneGraphRoot(root);
            root->SetParent(turret);
            turret->BindSceneGraph();
        }
        turret->OnLevelEnter(m_World, CurrentLevel());  // reset, then played
        EXPECT_EQ(kSceneNodePlaying, turret->GetState());
        return turret;
    }
    /// A turret of the parameters at the origin whose scene graph's 'main' holds the mech's
    /// mesh; null unless it has its mesh container and its body.
    Turret* MakeMechTurret(const std::string& params)
    {
        m_Graph.Set(NewManagedNode<KestSceneNode>());
        TypeId meshName;
        meshName.FourCCFromString("mesh");
        m_Mesh->SetName(meshName);
        m_Mesh->SetParent(AddTestNode(m_Graph.Get(), "main"));
        Turret* turret = MakeTurret(params, 0.0f, 0.0f, m_Graph.Get());
        return turret && turret->GetContainer() && turret->GetBox2DBody() ? turret : nullptr;
    }
    /// One frame: the World's physics step, the mesh's animation, then the frame of the World
    /// and its objects (engine timer 3) and of the weapons (engine timer 4).
    void Frame(float dt = kFrame)
    {
        m_World->GetPhysics().Step(dt);
        if (m_Mesh)
            m_Mesh->Update(dt);
        m_Engine->GetTimer(3)->Update(dt);
        m_Engine->GetTimer(4)->Update(dt);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    size_t ProjectileCount() { return m_Game->GetSystems().m_ProjectileManager.GetLiveObjects().GetCount(); }

    std::unique_ptr<MechGame> m_Game;
    World* m_World = nullptr;
    KestStrongRef<KestMesh2DHandle> m_Mesh;
    KestStrongRef<KestSceneNode> m_Graph;
};

const float* BodyPosition(GameObject* object)
{
    return object->GetWorldPosition();
}

/// The live objects of a layer.
size_t CountObjects(GameObjectLayer* layer)
{
    size_t count = 0;
    KestScopedLock lock(layer->objects.GetLock());
    for (RefList<GameObject>::Iterator it = layer->objects.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}

}  // namespace

TEST_F(MeshContainerWorldTest, TargetDummiesJoinTheWorldJointedToTheirOwnerAndLeaveWithTheContainer)
{
    Turret* owner = MakeMechTurret("Mode='None'");
    ASSERT_NE(nullptr, owner);
    MeshResourceContainer* container = owner->GetContainer();

    const int first = TargetDummy::GetSpawnCount();
    container->ResetForSpawn();
    const MeshResourceContainer::TargetMap& targets = container->GetTargets();
    ASSERT_EQ(2u, targets.size());
    TargetDummy* gun = targets.at("Gun").dummy.Get();
    TargetDummy* saw = targets.at("Saw").dummy.Get();
    ASSERT_NE(nullptr, gun);
    ASSERT_NE(nullptr, saw);
    // Named by the program-wide counter, made on the top layer, the current layer kept.
    EXPECT_STREQ(("TargetDummy_" + std::to_string(first)).c_str(), gun->GetName().CStr());
    EXPECT_STREQ(("TargetDummy_" + std::to_string(first + 1)).c_str(), saw->GetName().CStr());
    EXPECT_EQ(first + 2, TargetDummy::GetSpawnCount());
    EXPECT_NE(kDummyLayer, m_World->GetGameObjectSystem().GetCurrentLayer());
    GameObjectLayer* layer = m_World->GetGameObjectSystem().FindLayer(kDummyLayer);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(2u, CountObjects(layer));
    EXPECT_STREQ("Gun", gun->GetTargetKey());
    EXPECT_EQ(static_cast<GameObject*>(owner), gun->GetOwner());

    // At the key's first bone in the skeleton's space: (24, 30 - half the owner + half the
    // dummy), the owner 40 high and the dummy 10.
    EXPECT_NEAR(24.0f, BodyPosition(gun)[0], 1e-2f);
    EXPECT_NEAR(30.0f - 20.0f + 5.0f, BodyPosition(gun)[1], 1e-2f);

    // Jointed to the owner's body by a revolute joint of the World's physics, at 0.01 mass.
    b2Body* dummyBody = gun->GetBox2DBody();
    ASSERT_NE(nullptr, dummyBody);
    EXPECT_NEAR(0.01f, dummyBody->GetMass(), 1e-5f);
    ASSERT_NE(nullptr, dummyBody->GetJointList());
    b2Joint* joint = dummyBody->GetJointList()->joint;
    EXPECT_EQ(e_revoluteJoint, joint->GetType());
    EXPECT_EQ(owner->GetBox2DBody(), dummyBody->GetJointList()->other);
    EXPECT_TRUE(m_World->GetPhysics().HasJoint(joint));
    EXPECT_FALSE(joint->GetCollideConnected());

    // A second set-up makes no new dummies.
    container->SetupTargets();
    EXPECT_EQ(first + 2, TargetDummy::GetSpawnCount());
    EXPECT_EQ(gun, container->GetTargets().at("Gun").dummy.Get());

    // Paused until the set of its key runs; the set's stop pauses it again.
    EXPECT_EQ(kSceneNodePaused, gun->GetState());
    container->SetAutoCycle(false);
    container->StartWeaponSet("Gun");
    EXPECT_EQ(kSceneNodePlaying, gun->GetState());
    EXPECT_EQ(kSceneNodePaused, saw->GetState());
    container->StopWeaponSet("Gun");
    EXPECT_EQ(kSceneNodePaused, gun->GetState());
    container->StartWeaponSet("Gun");

    // The World's physics carries the running set's dummy along with its owner.
    owner->GetBox2DBody()->SetLinearVelocity(b2Vec2(2.0f, 1.0f));  // 60 and 30 pixels a second
    const float startX = BodyPosition(gun)[0];
    const float startY = BodyPosition(gun)[1];
    Frames(30);
    const b2Vec2 moved = owner->GetBox2DBody()->GetPosition();
    EXPECT_NEAR(2.0f, moved.x, 0.05f);
    EXPECT_NEAR(startX + 60.0f, dummyBody->GetPosition().x * 30.0f, 1.0f);
    EXPECT_NEAR(startY + 30.0f, dummyBody->GetPosition().y * 30.0f, 1.0f);

    // Killing a dummy pauses it and tells its owner; the container's end takes every dummy
    // out of the World, and they go.
    saw->Play();
    saw->Kill();
    EXPECT_EQ(kSceneNodePaused, saw->GetState());
    KestWeakRef<TargetDummy> gunAlive(gun);
    KestWeakRef<TargetDummy> sawAlive(saw);
    owner->CreateMeshContainer(nullptr, false);
    EXPECT_EQ(nullptr, owner->GetContainer());
    EXPECT_EQ(0u, CountObjects(layer));
    EXPECT_EQ(nullptr, gunAlive.Get());
    EXPECT_EQ(nullptr, sawAlive.Get());
    Frames(2);  // the World steps on without them
}

TEST_F(MeshContainerWorldTest, AWeaponSetFiresProjectilesThroughTheContainer)
{
    Turret* turret = MakeMechTurret("Mode='None' ReloadTime='0.2'");
    ASSERT_NE(nullptr, turret);
    MeshResourceContainer* container = turret->GetContainer();
    const std::vector<WeaponSetSlot>& gun = container->GetWeaponSets().at("Gun");
    const std::vector<WeaponSetSlot>& saw = container->GetWeaponSets().at("Saw");
    ASSERT_TRUE(gun[0].weapon && gun[1].weapon && saw[0].weapon);
    ASSERT_NE(nullptr, gun[0].weapon->GetWeapon());
    EXPECT_EQ(1, gun[0].weapon->IsFiringManuallyControlled());
    EXPECT_EQ(0, saw[0].weapon->IsFiringManuallyControlled());
    container->SetAimPoint(Vector2(100000.0f, 4.0f));  // far to the right

    // Both sets entered at the turret's start; nothing fires while the enter animations play
    // (Gun's, then Saw's, 0.5 s each on track 2).
    EXPECT_EQ("Buzz", m_Mesh->GetAnimationName(0));
    Frames(15);
    EXPECT_FALSE(container->IsSetFiring("Gun"));
    EXPECT_EQ(0u, ProjectileCount());

    // Ready: the manually controlled weapons fire at the turret's shots, along the aim; the
    // timed Saw is kept paused.
    Frames(45);
    EXPECT_TRUE(container->IsSetFiring("Gun"));
    EXPECT_TRUE(container->IsSetFiring("Saw"));
    EXPECT_EQ(kSceneNodePaused, saw[0].weapon->GetState());
    const size_t fired = ProjectileCount();
    EXPECT_GE(fired, 2u);
    EXPECT_GE(turret->GetShotCount(), 1);
    for (const auto& live : m_Game->GetSystems().m_ProjectileManager.GetLiveObjects().GetObjects())
    {
        ProjectileHandle* shot = NodeCast<ProjectileHandle>(live.first);
        ASSERT_NE(nullptr, shot);
        EXPECT_EQ(static_cast<GameObject*>(turret), shot->GetOwner());
        EXPECT_NEAR(0.0f, shot->GetRotation(), 1.0f);
        // Launched from one of the Gun's bones (30, 4) and (32, 8) over the owner's base (the
        // middle of its bottom edge, 20 below its centre).
        EXPECT_NEAR(31.0f, shot->GetLaunchPosition().x, 4.0f);
        EXPECT_NEAR(-20.0f + 6.0f, shot->GetLaunchPosition().y, 4.0f);
    }

    // Aimed up and ahead, the next shots follow; a target behind a weapon that may not fire
    // behind (the weapon's default) gets shots straight ahead.
    const struct
    {
        Vector2 aim;
        float degrees;
    } cases[] = {{Vector2(100000.0f, 100000.0f), 45.0f}, {Vector2(-100000.0f, 4.0f), 0.0f}};
    for (const auto& c : cases)
    {
        container->SetAimPoint(c.aim);
        m_Game->GetSystems().m_ProjectileManager.ClearInstances();
        Frames(30);
        ASSERT_GE(ProjectileCount(), 1u);
        for (const auto& live : m_Game->GetSystems().m_ProjectileManager.GetLiveObjects().GetObjects())
            EXPECT_NEAR(c.degrees, live.first->GetRotation(), 1.0f) << c.aim.x;
        // The weapon's locator turns to the shot's direction + 90 degrees (facing right).
        const float* m = gun[0].locator->GetLocalMatrix()->m;
        EXPECT_NEAR(c.degrees + 90.0f, std::atan2(m[1], m[0]) * 180.0f / kPi, 1.0f) << c.aim.x;
    }
    // Each Gun slot's own IK target bone (the turret's container has one per slot) stands at
    // the up-and-ahead aim point in the mesh's space, relative to the owner's base (0, -20);
    // the target behind moved neither.
    m_Mesh->Update(0.0f);
    for (const char* name : {"IK_Target_Gun", "IK_Target_Gun1"})
    {
        KestMesh2DBoneInfo target;
        ASSERT_TRUE(m_Mesh->GetBoneInfoByName(&target, name));
        EXPECT_NEAR(100000.0f, target.worldX, 1.0f) << name;
        EXPECT_NEAR(100020.0f, target.worldY, 1.0f) << name;
    }

    // A triggered turret stops firing.
    turret->SetTriggered(1);
    const int shots = turret->GetShotCount();
    Frames(30);
    EXPECT_EQ(shots, turret->GetShotCount());
}

TEST_F(MeshContainerWorldTest, TheTrackingVolumeSeesThePlayerThroughTheWorldsContactPass)
{
    KestStrongRef<KestTestSpriteSheet> sheet;
    {
        KestSheetLayout layout;
        layout.frameCount = 1;
        layout.animated = false;
        sheet = KestMakeSheet(layout);
    }
    KestStrongRef<KestSceneNode> root(NewManagedNode<KestSceneNode>());
    KestSceneNode* base = AddTestNode(AddTestNode(root.Get(), "main"), "base");
    KestSpriteHandle* barrel = AddTestNode<KestSpriteHandle>(base, "turr");
    sheet->Bind(barrel, "test");
    Turret* turret = MakeTurret("Mode='TrackPlayer' ReloadTime='0.5'", 0.0f, 0.0f, root.Get());
    ASSERT_NE(nullptr, turret);
    ASSERT_NE(nullptr, turret->GetTrackingVolume());

    // The player's character, 100 to the right: inside the 150 volume.
    Write("Character/Hunter/Definition.xml",
          "<Definition><Params DefaultHealth='30'><Physics><Body>"
          "<Entity Type='Box' Name='BodyBox' Width='20' Height='40' Density='1'>"
          "<CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/></MaskBits>"
          "</Entity></Body></Physics></Params></Definition>");
    Write("Character/Hunter/Behaviours.xml", "<Behaviours/>");
    CharacterDefinition* definition =
        m_Game->GetCharacterResourceManager().AddDefinition("Hunter", "Character/Hunter/", "Hunter");
    ASSERT_NE(nullptr, definition);
    definition->LoadResources();
    GameCharacter* player = m_World->GetCharacterMgr().CreateCharacter(TypeName("Hunter"), TypeName("Hunter"), 100.0f,
                                                                       0.0f, 0.0f, true, 1, 0, 0, nullptr);
    ASSERT_NE(nullptr, player);
    ASSERT_EQ(static_cast<GameObject*>(player), GetGameObjectServices()->GetPlayerCharacter());
    ASSERT_NE(nullptr, player->GetBox2DBody());

    // The World's contact pass finds the pair and the turret turns towards the player at
    // 90 degrees a second, firing once aimed.
    Frames(3);
    EXPECT_EQ(Turret::kTrackingActive, turret->GetTrackingState());
    EXPECT_LT(turret->GetAimAngle(), 0.0f);
    Frames(45);
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 0.5f);
    EXPECT_GE(turret->GetShotCount(), 1);

    // The player leaves the volume: the end of the contact reaches the turret, which waits
    // 2 s and turns back to where it started.
    const b2Vec2 far(1000.0f / 30.0f, 0.0f);
    player->GetBox2DBody()->SetTransform(far, 0.0f);
    player->GetBox2DBody()->SetAwake(true);  // as a moving character is
    Frames(2);
    EXPECT_EQ(Turret::kTrackingReturning, turret->GetTrackingState());
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 0.5f);
    Frames(57);  // inside the wait
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 0.5f);
    Frames(45);
    EXPECT_FLOAT_EQ(turret->GetInitialAngle(), turret->GetAimAngle());
    const int shots = turret->GetShotCount();
    Frames(30);
    EXPECT_EQ(shots, turret->GetShotCount());  // nobody inside: no shot
}
