// The game layer's start-up registration: it runs once, after the framework's; it enters the
// manager of each of the 28 hunt object types, in the fixed order, and the hunt weapon
// handle's manager after them; each is found by its FourCC and its class name; each
// manager's resources hold the type's own record and count the type's cost.

#include "HuntGame/Manager/HuntGameRegistration.h"

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
const char kTag[] = "HuntGameRegistrationTest";

/// One hunt object type as its manager must answer: keys, names, record and cost.
struct ExpectedType
{
    TypeId type;
    const char* className;
    const char* managerName;
    const char* recordName;
    uint64_t cost;
};

#define EXPECTED(FourCC, ClassName, ManagerName, Info)                                                                 \
    {TypeId(FourCC), ClassName, ManagerName, #Info, GameObjectResourceBase<Info>::GetLoadCost()}

/// The 28 types in their registration order.
const ExpectedType kHuntTypes[] = {
    EXPECTED("smlt", "SoyMilkLevelTimerModifier", "SoyMilkLevelTimerModifierManager", SoyMilkLevelTimerModifierInfo),
    EXPECTED("pene", "DabbetHunterEnemy", "DabbetHunterEnemyManager", DabbetHunterEnemyInfo),
    EXPECTED("srpg", "DabbetHunterEnemySoldierRPG", "DabbetHunterEnemySoldierRPGMgr", DabbetHunterEnemySoldierRPGInfo),
    EXPECTED("pesf", "DabbetHunterEnemySoldierFlamethrower", "DabbetHunterEnemySoldierFlamethrowerMgr",
             DabbetHunterEnemySoldierFlamethrowerInfo),
    EXPECTED("sroa", "DabbetHunterEnemySoldierRoam", "DabbetHunterEnemySoldierRoamMgr",
             DabbetHunterEnemySoldierRoamInfo),
    EXPECTED("worm", "DabbetHunterWorm", "DabbetHunterWormMgr", DabbetHunterWormInfo),
    EXPECTED("shee", "Sheep", "SheepMgr", SheepInfo),
    EXPECTED("pshe", "DabbetHunterSheep", "DabbetHunterSheepMgr", DabbetHunterSheepInfo),
    EXPECTED("pssh", "DabbetHunterSuperSheep", "DabbetHunterSuperSheepMgr", DabbetHunterSuperSheepInfo),
    EXPECTED("vbas", "DabbetHunterEnemyLandVehicleBase", "DabbetHunterEnemyLandVehicleBaseMgr",
             DabbetHunterEnemyLandVehicleBaseInfo),
    EXPECTED("jeep", "DabbetHunterEnemyJeep01", "DabbetHunterEnemyJeep01Mgr", DabbetHunterEnemyJeep01Info),
    EXPECTED("petg", "DabbetHunterEnemyTank01Gunner", "DabbetHunterEnemyTank01GunnerMgr",
             DabbetHunterEnemyTank01GunnerInfo),
    EXPECTED("peta", "DabbetHunterEnemyTank01", "DabbetHunterEnemyTank01Mgr", DabbetHunterEnemyTank01Info),
    EXPECTED("pemr", "DabbetHunterEnemyMotorbike01Rider", "DabbetHunterEnemyMotorbike01RiderMgr",
             DabbetHunterEnemyMotorbike01RiderInfo),
    EXPECTED("pemg", "DabbetHunterEnemyMotorbike01Gunner", "DabbetHunterEnemyMotorbike01GunnerMgr",
             DabbetHunterEnemyMotorbike01GunnerInfo),
    EXPECTED("pemo", "DabbetHunterEnemyMotorbike01", "DabbetHunterEnemyMotorbike01Mgr",
             DabbetHunterEnemyMotorbike01Info),
    EXPECTED("pemt", "DabbetHunterEnemyMiniTrackTank01", "DabbetHunterEnemyMiniTrackTank01Mgr",
             DabbetHunterEnemyMiniTrackTank01Info),
    EXPECTED("hbas", "DabbetHunterEnemyHeliBase", "DabbetHunterEnemyHeliBaseMgr", DabbetHunterEnemyHeliBaseInfo),
    EXPECTED("pehe", "DabbetHunterEnemyHeli01", "DabbetHunterEnemyHeli01Mgr", DabbetHunterEnemyHeli01Info),
    EXPECTED("pehg", "DabbetHunterEnemyHeli01Gunner", "DabbetHunterEnemyHeli01GunnerMgr",
             DabbetHunterEnemyHeli01GunnerInfo),
    EXPECTED("pesh", "DabbetHunterEnemyShieldedHeli01", "DabbetHunterEnemyShieldedHeli01Mgr",
             DabbetHunterEnemyShieldedHeli01Info),
    EXPECTED("hbos", "DabbetHunterEnemyHeliBoss01", "DabbetHunterEnemyHeliBoss01Mgr", DabbetHunterEnemyHeliBoss01Info),
    EXPECTED("pgch", "DabbetHunterGameCharacter", "DabbetHunterGameCharacterManager", DabbetHunterCharacterInfo),
    EXPECTED("sgta", "DabbetHunterShootingGalleryTarget", "DabbetHunterShootingGalleryTargetManager",
             DabbetHunterShootingGalleryTargetInfo),
    EXPECTED("stge", "DabbetHunterShootingTargetGenerator", "DabbetHunterShootingTargetGeneratorManager",
             DabbetHunterShootingTargetGeneratorInfo),
    EXPECTED("dhsp", "DabbetHunterSpawnPoint", "DabbetHunterSpawnPointManager", DabbetHunterSpawnPointInfo),
    EXPECTED("dhte", "DabbetHunterTerrainEffectObject", "DabbetHunterTerrainEffectObjectManager",
             DabbetHunterTerrainEffectObjectInfo),
    EXPECTED("ptvo", "DabbetHunterTriggerVolume", "DabbetHunterTriggerVolumeManager", DabbetHunterTriggerVolumeInfo),
};
#undef EXPECTED

const TypeId kWeaponHandleType("dhwh");

/// The framework's registration, then the game layer's, as Main runs them.
void RegisterAsMainDoes()
{
    RegisterEngineTypes();
    RegisterGameTypes();
    RegisterHuntGameTypes();
}

IGameObjectResourceManager* Find(int map, const TypeId& id)
{
    return ResourceManagerRegistry::Instance().Find(map, id);
}

// Kept first: the registration has not run in this process before it.
TEST(HuntGameRegistrationTest, RunsOnceAfterTheFrameworkWithTheManagersInTheirOrder)
{
    RegisterEngineTypes();
    RegisterGameTypes();
    EXPECT_FALSE(AreHuntGameTypesRegistered());
    EXPECT_TRUE(RegisterHuntGameTypes());
    EXPECT_TRUE(AreHuntGameTypesRegistered());
    {
        KestTestLog log;
        EXPECT_TRUE(RegisterHuntGameTypes());  // a second call does nothing
        EXPECT_TRUE(log.m_Entries.empty());
    }

    // The rows with a manager, in the table's order: the 28 object types, then the weapon handle.
    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    std::vector<TypeId> order;
    for (size_t i = 0; i < count; ++i)
    {
        if (rows[i].m_pRegisterManager)
            order.push_back(rows[i].m_ManagerType);
    }
    std::vector<TypeId> expected;
    for (const ExpectedType& type : kHuntTypes)
        expected.push_back(type.type);
    expected.push_back(kWeaponHandleType);
    EXPECT_EQ(order, expected);

    // The hunt weapon handle's manager came last: it stands under the resource class name.
    IGameObjectResourceManager* weaponHandles = Find(ResourceManagerRegistry::kObjectTypes, kWeaponHandleType);
    ASSERT_NE(weaponHandles, nullptr);
    EXPECT_EQ(Find(ResourceManagerRegistry::kResourceTypes, GetGameObjectResourceTypeName().id), weaponHandles);
}

// The pickup, the gallery classes and the ten tutorial steps are created by the names the
// maps and the tutorial files give, the steps in the table's order after the enemies.
TEST(HuntGameRegistrationTest, MapsAndTutorialFilesCreateThePickupGalleryAndTutorialClasses)
{
    RegisterEngineTypes();
    RegisterGameTypes();
    ASSERT_TRUE(RegisterHuntGameTypes());
    for (const char* name : {"SoyMilkLevelTimerModifier", "DabbetHunterShootingGalleryTarget",
                             "DabbetHunterShootingTargetGenerator"})
    {
        KestStrongRef<GameObject> object(NodeTypeRegistry<GameObject>::Instance().Create(kTag, TypeName(name).id));
        ASSERT_NE(nullptr, object.Get()) << name;
        EXPECT_STREQ(name, object->GetTypeName());
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(kTag, *object->GetType()));
        EXPECT_NE(nullptr, node.Get()) << name;
    }

    const char* const steps[] = {"DabbetHunterTutorialDragControls", "DabbetHunterDoubleTapZoomIn",
                                 "DabbetHunterPressFireToShoot",     "DabbetHunterPressFireAgainToKill",
                                 "DabbetHunterDoubleTapZoomOut",     "DabbetHunterPressReload",
                                 "DabbetHunterKillFinalBuck",        "DabbetHunterSwitchWeapon",
                                 "DabbetHunterDoeWarning",           "DabbetHunterRestartLevel"};
    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    size_t first = 0;
    while (first < count && std::string(rows[first].m_pName) != steps[0])
        ++first;
    ASSERT_LT(first + 10, count);
    EXPECT_EQ(std::string("DabbetHunterEnemyHeliBoss01"), rows[first - 1].m_pName);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_STREQ(steps[i], rows[first + i].m_pName);
        EXPECT_NE(nullptr, rows[first + i].m_pRegisterClass) << steps[i];
        const TypeId id(Fnv1aString(steps[i]), 0);
        KestStrongRef<TutorialPage> page(NodeTypeRegistry<TutorialPage>::Instance().Create(kTag, id));
        ASSERT_NE(nullptr, page.Get()) << steps[i];
        EXPECT_EQ(id, *page->GetType());
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(kTag, id));
        EXPECT_NE(nullptr, node.Get()) << steps[i];
    }
}

TEST(HuntGameRegistrationTest, EachManagerIsFoundByItsFourCCAndItsClassName)
{
    RegisterAsMainDoes();
    std::set<IGameObjectResourceManager*> managers;
    for (const ExpectedType& type : kHuntTypes)
    {
        SCOPED_TRACE(type.className);
        IGameObjectResourceManager* manager = GetResourceManager(type.type);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(GetResourceManager(TypeName(type.className).id), manager);
        EXPECT_EQ(Find(ResourceManagerRegistry::kCreatableTypes, type.type), manager);
        EXPECT_EQ(Find(ResourceManagerRegistry::kCreatableTypes, TypeName(type.className).id), manager);
        EXPECT_STREQ(manager->GetName(), type.managerName);
        EXPECT_EQ(*manager->GetType(), TypeName(type.managerName).id);
        EXPECT_EQ(Find(ResourceManagerRegistry::kManagerTypes, TypeName(type.managerName).id), manager);
        managers.insert(manager);
    }
    EXPECT_EQ(managers.size(), 28u);  // one manager per type
    // "Sheep" is a class of its own beside DabbetHunterSheep.
    EXPECT_NE(GetResourceManager(TypeId("shee")), GetResourceManager(TypeId("pshe")));

    // The hunt weapon handle's manager is a weapon catalogue of its own, beside the framework's.
    IGameObjectResourceManager* weaponHandles = GetResourceManager(kWeaponHandleType);
    ASSERT_NE(weaponHandles, nullptr);
    EXPECT_EQ(GetResourceManager(TypeName("DabbetHunterWeaponHandle").id), weaponHandles);
    EXPECT_EQ(Find(ResourceManagerRegistry::kCreatableTypes, kWeaponHandleType), weaponHandles);
    EXPECT_STREQ(weaponHandles->GetName(), "WeaponManager");
    EXPECT_EQ(*weaponHandles->GetType(), TypeName("WeaponManager").id);
    EXPECT_EQ(Find(ResourceManagerRegistry::kManagerTypes, TypeName("WeaponManager").id), weaponHandles);
    IGameObjectResourceManager* frameworkWeapons = GetResourceManager(TypeId("weap"));
    ASSERT_NE(frameworkWeapons, nullptr);
    EXPECT_NE(frameworkWeapons, weaponHandles);
    EXPECT_EQ(managers.count(weaponHandles), 0u);
}

TEST(HuntGameRegistrationTest, ASecondRegistrationOfATypeKeepsTheFirstManager)
{
    RegisterAsMainDoes();
    const TypeId spawnPoints("dhsp");
    IGameObjectResourceManager* first = GetResourceManager(spawnPoints);
    ASSERT_NE(first, nullptr);

    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    const HuntTypeRow* row = nullptr;
    for (size_t i = 0; i < count && !row; ++i)
        row = rows[i].m_ManagerType == spawnPoints ? &rows[i] : nullptr;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->m_pRegisterManager(*row), 0);
    EXPECT_EQ(RegisterObjectManager<DabbetHunterSpawnPointInfo>(spawnPoints, TypeName("DabbetHunterSpawnPoint").id,
                                                                "AnotherSpawnPointManager"),
              0);
    EXPECT_EQ(GetResourceManager(spawnPoints), first);
    EXPECT_EQ(GetResourceManager(TypeName("DabbetHunterSpawnPoint").id), first);
    EXPECT_EQ(Find(ResourceManagerRegistry::kManagerTypes, TypeName("AnotherSpawnPointManager").id), nullptr);
}

TEST(HuntGameRegistrationTest, MissionFilesCreateTheHuntMissionClassesByName)
{
    RegisterAsMainDoes();
    const struct
    {
        const char* name;
        AchievementChildKind kind;
    } classes[] = {
        {"DabbetHunterGeneratedAchievement", kAchievementChildAchievement},
        {"DabbetHunterWeaponAchievementActivation", kAchievementChildActivation},
        {"ShootingGalleryTargetHitCondition", kAchievementChildCondition},
        {"DabbetHunterLevelStartCondition", kAchievementChildCondition},
        {"DabbetHunterLevelAchievementInformation", kAchievementChildInformation},
    };
    for (const auto& c : classes)
    {
        KestNode* node = CreateAchievementChild(c.kind, TypeName(c.name).id);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(TypeName(c.name).id, *node->GetType()) << c.name;
        delete node;
        node = CreateAchievementChild(kAchievementChildNode, TypeName(c.name).id);
        EXPECT_NE(node, nullptr) << c.name;
        delete node;
    }
}

/// An engine over a temporary folder, with the game layer's types registered.
class HuntObjectRecordTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterAsMainDoes();
    }
};

TEST_F(HuntObjectRecordTest, EachTypesResourceHoldsItsOwnRecordAndCostsItsLoad)
{
    WriteDefinition("Hunt.xml", "DefaultHealth=\"7\"");
    int index = 0;
    for (const ExpectedType& type : kHuntTypes)
    {
        SCOPED_TRACE(type.className);
        KestResourceManager* manager = static_cast<KestResourceManager*>(GetResourceManager(type.type));
        ASSERT_NE(manager, nullptr);
        const int64_t before = manager->GetTotalMemory();

        // Any game object binds: the hunt classes are not needed to read their definitions.
        KestStrongRef<KestTestCrate> object(new KestTestCrate());
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        const std::string missing = "Missing" + std::to_string(index++) + ".xml";
        ASSERT_EQ(manager->CreateObject(kTag, missing.c_str(), object.Get()), 1);
        KestResourceBase* resource = object->GetResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(*resource->GetType(), GetGameObjectResourceTypeName().id);
        ASSERT_NE(object->GetDefinition(), nullptr);
        EXPECT_STREQ(object->GetDefinition()->GetTypeNameId().name.CStr(), type.recordName);
        EXPECT_EQ(object->GetDefinition()->m_DefaultHealth, 100);  // the defaults
        EXPECT_EQ(*resource->GetMemoryUsage(), type.cost);
        EXPECT_EQ(manager->GetTotalMemory(), before + int64_t(type.cost));
        EXPECT_EQ(manager->GetActiveMemory(), manager->GetTotalMemory());

        // A definition that is there is read into the type's record.
        KestStrongRef<KestTestCrate> read(new KestTestCrate());
        read->m_bManaged = true;
        read->m_bHeapOwned = true;
        ASSERT_EQ(manager->CreateObject(kTag, "Hunt.xml", read.Get()), 1);
        EXPECT_EQ(read->GetDefinition()->m_DefaultHealth, 7);
    }
}
} // namespace
