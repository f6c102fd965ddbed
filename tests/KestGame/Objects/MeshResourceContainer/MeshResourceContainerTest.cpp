// The mesh resource container over a real 2D skeleton: emitters, weapon sets and targets read
// from bone names, emitter events, random damage animations (the finale last, all at death),
// the weapon sets' enter / ready / exit on their tracks, the cycle by order number, the
// intercept point, and the owner held weakly.

#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"

#include "MechTestSupport.h"

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/Turret/Turret.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSkeletonTestSupport.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
/// A character whose costume's mesh the test hands over.
class MeshCharacter : public GameCharacter
{
public:
    using GameCharacter::BuildMeshContainer;
    using GameCharacter::UpdateMeshContainer;
    MeshResourceContainer* GetContainer() const { return NodeCast<MeshResourceContainer>(m_MeshContainer.Get()); }
};

/// Services that record the emitter definitions asked for.
class MechServices : public TestGameObjectServices
{
public:
    int CreateEmitter(const char*, const char* path, EmitterHandle*) override
    {
        m_EmitterPaths.push_back(path ? path : "");
        return 0;
    }
    std::vector<std::string> m_EmitterPaths;
};

class MeshResourceContainerTest : public MechFixture
{
protected:
    MeshResourceContainerTest()
    {
        m_bInitEngine = false;
        m_bMemoryFileSystem = false;
    }
    void AfterSetUp() override
    {
        m_Services.reset(new MechServices());
        m_Mesh.Set(NewManagedNode<KestMesh2DHandle>());
        ASSERT_EQ(1, m_Mesh->Load("mech"));
        m_Mesh->Update(0.0f);
        m_Owner.Set(NewManagedNode<GameObject>());
    }
    void BeforeTearDown() override
    {
        m_Container.Reset();
        m_Owner.Reset();
        m_Mesh.Reset();
        m_Services.reset();
    }
    MeshResourceContainer* Make()
    {
        m_Container.Set(NewManaged2());
        return m_Container.Get();
    }
    MeshResourceContainer* NewManaged2()
    {
        MeshResourceContainer* container = new MeshResourceContainer(m_Owner.Get(), m_Mesh.Get(), true);
        container->m_bManaged = true;
        container->m_bHeapOwned = true;
        return container;
    }
    /// The names of the remaining damage animations.
    std::vector<std::string> Remaining() const
    {
        std::vector<std::string> names;
        for (const MeshDamageAnimation& animation : m_Container->GetDamageAnimations())
            names.push_back(animation.name);
        return names;
    }

    std::unique_ptr<MechServices> m_Services;
    KestStrongRef<KestMesh2DHandle> m_Mesh;
    KestStrongRef<GameObject> m_Owner;
    KestStrongRef<MeshResourceContainer> m_Container;
};

}  // namespace

TEST_F(MeshResourceContainerTest, BoneNamesGiveKeysAndDefinitions)
{
    BoneInfoMap weapons;
    m_Mesh->CollectBones("Weapon_", weapons);
    ASSERT_EQ(2u, weapons["Gun"].size());
    EXPECT_EQ("Minigun", weapons["Gun"][0].tag);  // Weapon_Gun_2-Rifle-Minigun
    EXPECT_EQ("Minigun", weapons["Gun"][1].tag);  // Weapon_Gun-Minigun

    MeshResourceContainer* container = Make();
    const MeshResourceContainer::EmitterMap& emitters = container->GetEmitters();
    ASSERT_EQ(1u, emitters.count("Smoke"));
    ASSERT_EQ(1u, emitters.count("Fire"));
    ASSERT_EQ(2u, emitters.at("Fire").size());
    // Both emitters of Fire stand at the first Fire bone.
    EXPECT_EQ(emitters.at("Fire")[0].boneIndex, emitters.at("Fire")[1].boneIndex);
    KestMesh2DBoneInfo bone;
    ASSERT_TRUE(m_Mesh->GetBoneInfo(&bone, emitters.at("Fire")[0].boneIndex));
    EXPECT_EQ("EmitterLocator_Fire_1-A", bone.name);
    // The per-frame position read gives the same place, and nothing for the root or past the end.
    float boneX = 0.0f, boneY = 0.0f;
    ASSERT_TRUE(m_Mesh->GetBoneWorldPosition(emitters.at("Fire")[0].boneIndex, &boneX, &boneY));
    EXPECT_FLOAT_EQ(bone.worldX, boneX);
    EXPECT_FLOAT_EQ(bone.worldY, boneY);
    EXPECT_FALSE(m_Mesh->GetBoneWorldPosition(0, &boneX, &boneY));
    EXPECT_FALSE(m_Mesh->GetBoneWorldPosition(1000, &boneX, &boneY));
    std::vector<std::string> paths = m_Services->m_EmitterPaths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::vector<std::string>({"", "A", "B"}), paths);  // Smoke has no definition
    EXPECT_EQ(static_cast<KestSceneNode*>(m_Owner.Get()), emitters.at("Smoke")[0].emitter->GetParent());

    // Emitter events switch the emitters of their key; an unknown key does nothing.
    container->OnActivateEmitter("Fire");
    container->OnActivateEmitter("Nothing");
    EXPECT_TRUE(emitters.at("Fire")[0].active);
    EXPECT_TRUE(emitters.at("Fire")[1].active);
    EXPECT_FALSE(emitters.at("Smoke")[0].active);
    container->SetEmitterOffset(Vector2(100.0f, 0.0f));
    container->Update();
    float x, y;
    emitters.at("Fire")[1].emitter->GetPosition(x, y);
    EXPECT_NEAR(110.0f, x, 1e-3f);  // bone x 10 at scale 1, plus the offset
    container->OnDeactivateEmitter("Fire");
    EXPECT_FALSE(emitters.at("Fire")[0].active);

    // The event names of an animation come from the mesh handle.
    EXPECT_EQ(std::vector<std::string>({"arm-Debris", "blink"}), m_Mesh->GetAnimationEventNames("Damage_A"));
    EXPECT_TRUE(m_Mesh->GetAnimationEventNames("Missing").empty());
}

TEST_F(MeshResourceContainerTest, WeaponSetsTakeTheirNamesAndOrderFromTheAnimations)
{
    MeshResourceContainer* container = Make();
    const MeshResourceContainer::WeaponSetMap& sets = container->GetWeaponSets();
    ASSERT_EQ(1u, sets.count("Gun"));
    ASSERT_EQ(2u, sets.at("Gun").size());
    EXPECT_EQ(2, sets.at("Gun")[0].order);
    EXPECT_EQ("Weapon_Gun_Enter_2", sets.at("Gun")[0].enterName);
    EXPECT_EQ("Weapon_Gun_Attack", sets.at("Gun")[0].attackName);
    EXPECT_EQ("Weapon_Gun_Exit", sets.at("Gun")[0].exitName);
    ASSERT_EQ(1u, sets.count("Saw"));
    EXPECT_EQ(0, sets.at("Saw")[0].order);  // "Enter" without a following "_"
    EXPECT_EQ(0u, sets.count("Axe"));           // no weapon bone: no slots
    EXPECT_EQ(std::vector<std::string>({"Gun", "Saw"}), container->GetComponentNames());

    // Starting queues the enter animation on track 2; the slots get ready when it has played.
    container->SetAutoCycle(false);
    container->StartWeaponSetExclusive("Gun");
    EXPECT_EQ("Weapon_Gun_Enter_2", m_Mesh->GetAnimationName(2));
    EXPECT_EQ(WeaponSetSlot::kEntering, sets.at("Gun")[1].state);
    container->UpdateWeaponSlots();
    EXPECT_FALSE(container->IsSetFiring("Gun"));
    m_Mesh->Update(1.0f);
    m_Mesh->Update(0.0f);
    ASSERT_EQ("", m_Mesh->GetAnimationName(2));
    container->UpdateWeaponSlots();
    EXPECT_TRUE(container->IsSetFiring("Gun"));
    EXPECT_EQ(WeaponSetSlot::kReady, sets.at("Gun")[0].state);

    // Mode 0 without the set stops it: its exit animation goes on track 3.
    container->SetActiveComponents(std::vector<std::string>({"Saw"}), 0);
    EXPECT_FALSE(container->IsSetFiring("Gun"));
    EXPECT_EQ(WeaponSetSlot::kIdle, sets.at("Gun")[0].state);
    EXPECT_EQ("Weapon_Gun_Exit", m_Mesh->GetAnimationName(3));
    EXPECT_EQ(WeaponSetSlot::kEntering, sets.at("Saw")[0].state);
}

TEST_F(MeshResourceContainerTest, TheCycleTakesOrderNumbersUpToTheNumberOfSetsOnly)
{
    // Saw has order 0, Gun order 2: the first pick is the lowest order.
    MeshResourceContainer* container = Make();
    container->CycleWeaponSets();
    EXPECT_EQ(1, container->GetCycleState());
    EXPECT_EQ(0, container->GetCycleIndex());
    EXPECT_EQ(WeaponSetSlot::kEntering, container->GetWeaponSets().at("Saw")[0].state);
    EXPECT_EQ(WeaponSetSlot::kIdle, container->GetWeaponSets().at("Gun")[0].state);

    // Orders 5 and 7 with two sets (orders 0 to 2 take part): one pass, nothing chosen.
    ASSERT_TRUE(KestWriteTextFile(m_Dir.Path() + "/mech2.json", MechSkeletonJson("Weapon_Gun_Enter_5",
                                                                                   "Weapon_Saw_Enter_7")));
    ASSERT_TRUE(KestWriteTextFile(m_Dir.Path() + "/mech2.atlas", KestHeroAtlasText("mech")));
    KestStrongRef<KestMesh2DHandle> far(NewManagedNode<KestMesh2DHandle>());
    ASSERT_EQ(1, far->Load("mech2"));
    far->Update(0.0f);
    KestStrongRef<MeshResourceContainer> unordered(new MeshResourceContainer(m_Owner.Get(), far.Get(), false));
    unordered->m_bManaged = true;
    unordered->m_bHeapOwned = true;
    ASSERT_EQ(5, unordered->GetWeaponSets().at("Gun")[0].order);
    unordered->CycleWeaponSets();
    EXPECT_EQ(1, unordered->GetCycleState());
    EXPECT_EQ(WeaponSetSlot::kIdle, unordered->GetWeaponSets().at("Gun")[0].state);
    EXPECT_EQ(WeaponSetSlot::kIdle, unordered->GetWeaponSets().at("Saw")[0].state);

    // With cycling off nothing is chosen, and the state still moves on.
    KestStrongRef<MeshResourceContainer> manual(NewManaged2());
    manual->SetAutoCycle(false);
    manual->CycleWeaponSets();
    EXPECT_EQ(1, manual->GetCycleState());
    EXPECT_EQ(-1, manual->GetCycleIndex());
}

TEST_F(MeshResourceContainerTest, DamageAnimationsPlayOnceAndTheFinalesWaitForDeath)
{
    MeshResourceContainer* container = Make();
    const std::vector<std::string> all({"Damage_A", "Damage_B", "Damage_Finale", "Damage_Finale"});
    ASSERT_EQ(all, Remaining());
    EXPECT_EQ(std::vector<std::string>({"Debris"}), container->GetDamageAnimations()[0].particleNames);
    m_Owner->SetHealth(10);

    // A hit plays when the two low bits of the engine's next draw are 0: one state that
    // draws a play and one that does not.
    for (uint64_t seed : {uint64_t(4), uint64_t(5)})
    {
        KestRandom::Seed(seed);
        const bool plays = (KestRandom::Next() & 3u) == 0;
        KestRandom::Seed(seed);
        KestStrongRef<MeshResourceContainer> probe(NewManaged2());
        probe->QueueHit(Vector2(1.0f, 2.0f), Vector2(0.0f, 1.0f), 5);
        EXPECT_EQ(1u, probe->GetPendingHits().size());
        probe->Update();
        EXPECT_TRUE(probe->GetPendingHits().empty());
        EXPECT_EQ(plays ? 3u : 4u, probe->GetDamageAnimations().size()) << seed;
    }

    // While the owner lives the finales are never chosen; with only finales left (two of them)
    // nothing plays and the draw does not go on for ever.
    for (int i = 0; i < 200; ++i)
        container->QueueHit(Vector2(), Vector2(), 5);
    container->Update();
    EXPECT_EQ(std::vector<std::string>({"Damage_Finale", "Damage_Finale"}), Remaining());

    // At health 0 everything left plays in the same update, each once.
    m_Owner->SetHealth(0);
    container->Update();
    EXPECT_TRUE(Remaining().empty());
    EXPECT_EQ(0u, m_Mesh->GetAnimationName(4).find("Damage_"));  // queued on the damage track
    container->Update();
    EXPECT_TRUE(Remaining().empty());
}

TEST_F(MeshResourceContainerTest, TheInterceptLeadsAMovingTargetAndTheOwnerIsHeldWeakly)
{
    Vector2 at;
    ASSERT_TRUE(ComputeInterceptPoint(Vector2(0.0f, 0.0f), 100.0f, Vector2(100.0f, 0.0f), Vector2(0.0f, 0.0f), &at));
    EXPECT_NEAR(100.0f, at.x, 1e-3f);
    ASSERT_TRUE(ComputeInterceptPoint(Vector2(0.0f, 0.0f), 100.0f, Vector2(0.0f, 100.0f), Vector2(50.0f, 0.0f), &at));
    EXPECT_NEAR(57.735f, at.x, 1e-2f);  // t = 2 / sqrt(3): 50 t across, 100 t travelled
    EXPECT_NEAR(100.0f, at.y, 1e-3f);
    EXPECT_FALSE(ComputeInterceptPoint(Vector2(0.0f, 0.0f), 10.0f, Vector2(100.0f, 0.0f), Vector2(50.0f, 0.0f), &at));

    MeshResourceContainer* container = Make();
    KestWeakRef<GameObject> owner(m_Owner.Get());
    m_Owner.Reset();
    EXPECT_EQ(nullptr, owner.Get());  // freed although the container lives
    EXPECT_EQ(nullptr, container->GetOwner());
    container->Update();  // without an owner
}

TEST_F(MeshResourceContainerTest, AGameObjectBuildsItsContainerAndATurretStartsEverySet)
{
    KestStrongRef<Turret> turret(NewManagedNode<Turret>());
    KestStrongRef<TestDefinition<TurretInfo>> definition(NewManagedNode<TestDefinition<TurretInfo>>());
    definition->ReadXml("<Definition><TurretInfo><Params Mode='None'/></TurretInfo></Definition>");
    definition->Bind(turret.Get(), "test");
    KestStrongRef<KestSceneNode> root(NewManagedNode<KestSceneNode>());
    KestSceneNode* main = AddTestNode(root.Get(), "main");
    TypeId meshName;
    meshName.FourCCFromString("mesh");
    m_Mesh->SetName(meshName);
    m_Mesh->SetParent(main);
    turret->SetSceneGraphRoot(root.Get());
    root->SetParent(turret.Get());
    turret->BindSceneGraph();
    MeshResourceContainer* container = turret->GetContainer();
    ASSERT_NE(nullptr, container);
    EXPECT_EQ(m_Mesh.Get(), container->GetMesh());
    EXPECT_EQ(static_cast<GameObject*>(turret.Get()), container->GetOwner());
    turret->BindSceneGraph();  // the same mesh keeps its container
    EXPECT_EQ(container, turret->GetContainer());

    turret->Play();
    EXPECT_EQ("Buzz", m_Mesh->GetAnimationName(0));
    EXPECT_FALSE(container->IsAutoCycle());
    for (const auto& set : container->GetWeaponSets())
        EXPECT_EQ(WeaponSetSlot::kEntering, set.second.front().state) << set.first;
    // Pausing the owner pauses the container's weapons and dummies; nothing fails without them.
    turret->Pause();
    m_Mesh->SetParent(nullptr);
    turret->BindSceneGraph();  // no mesh any more: no container
    EXPECT_EQ(nullptr, turret->GetContainer());
}

TEST_F(MeshResourceContainerTest, ACharacterPlaysItsAnimationsAndFramesThroughItsContainer)
{
    KestStrongRef<MeshCharacter> character(NewManagedNode<MeshCharacter>());
    KestTimer timer;
    character->BindTimer(&timer);
    character->SetHealth(10);
    character->BuildMeshContainer(m_Mesh.Get(), true, Vector2(3.0f, 4.0f));
    MeshResourceContainer* container = character->GetContainer();
    ASSERT_NE(nullptr, container);
    EXPECT_EQ(static_cast<GameObject*>(character.Get()), container->GetOwner());
    character->BuildMeshContainer(m_Mesh.Get(), true, Vector2(3.0f, 4.0f));
    EXPECT_EQ(container, character->GetContainer());  // the same mesh keeps its container

    // The costume's offset moves the emitters.
    container->OnActivateEmitter("Smoke");
    container->Update();
    float x, y;
    container->GetEmitters().at("Smoke")[0].emitter->GetPosition(x, y);
    EXPECT_NEAR(5.0f + 3.0f, x, 1e-3f);
    EXPECT_NEAR(6.0f + 4.0f, y, 1e-3f);

    // A one-shot animation restarts: it loops on track 0 and the emitters go out.
    character->PlayOneShotAnimation("Buzz", 0.5f);
    EXPECT_EQ("Buzz", m_Mesh->GetAnimationName(0));
    EXPECT_FALSE(container->GetEmitters().at("Smoke")[0].active);
    EXPECT_NE(kSceneNodePlaying, container->GetEmitters().at("Smoke")[0].emitter->GetState());
    // Without a restart the emitters stay; an unknown name leaves the animation as it is.
    container->OnActivateEmitter("Smoke");
    container->PlayAnimation("Weapon_Saw_Attack", false);
    EXPECT_EQ("Weapon_Saw_Attack", m_Mesh->GetAnimationName(0));
    EXPECT_TRUE(container->GetEmitters().at("Smoke")[0].active);
    container->PlayAnimation("Missing", true);
    EXPECT_EQ("Weapon_Saw_Attack", m_Mesh->GetAnimationName(0));

    // The character's frame runs the container's: at health 0 every damage animation goes.
    character->SetHealth(0);
    ASSERT_FALSE(container->GetDamageAnimations().empty());
    character->UpdateMeshContainer();
    EXPECT_TRUE(container->GetDamageAnimations().empty());
    character->BindTimer(nullptr);
}
