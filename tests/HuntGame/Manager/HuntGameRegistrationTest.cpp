// The game layer's start-up registration: it runs once, after the framework's; it enters the
// manager of each of the 28 hunt object types, in the fixed order, and the hunt weapon
// handle's manager after them; each is found by its FourCC and its class name; each
// manager's resources hold the type's own record and count the type's cost.

#include "HuntGame/Manager/HuntGameRegistration.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndStateBase.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetRestBehaviours.h"
#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/GameStates/CharacterTestState.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/Objects/Achievement/Condition.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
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

#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace
{
// Passed as the first argument to the registries' Create calls and the managers' CreateObject
// calls below.
const char kTag[] = "HuntGameRegistrationTest";

/// One hunt object type as its manager must answer: keys, names, record and cost.
struct ExpectedType
{
    // The FourCC. GetResourceManager and the creatable map must both answer to it, and an object
    // of the type reports it as its GetType().
    TypeId type;
    // Compared as a string and, through TypeName, as an id. The same manager must be found under
    // that id as under the FourCC.
    const char* className;
    // Spelled out per row because it can't be derived from className: some managers end in
    // "Manager" and others in "Mgr", as "SheepMgr" beside "DabbetHunterEnemyManager".
    const char* managerName;
    // The type name that a definition read by this manager must report, which shows that the
    // manager was built with the right Info class.
    const char* recordName;
    // Taken from GameObjectResourceBase for the row's Info class. The record test expects one
    // loaded resource to add exactly this much to the manager's total.
    uint64_t cost;
};

// Info is used twice, as text for recordName and as the template argument for the cost, so the two
// can't drift apart. It is a separate argument because it doesn't follow from the class name:
// "pgch" is DabbetHunterGameCharacter, yet its record is DabbetHunterCharacterInfo.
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

// Kept out of kHuntTypes because its manager is checked differently: it is named "WeaponManager",
// comes after the 28 in the table, and isn't put through the record test.
const TypeId kWeaponHandleType("dhwh");

/// The framework's registration, then the game layer's, as Main runs them.
void RegisterAsMainDoes()
{
    // The order matters: engine types, then the framework's game types, then the hunt types. Tests
    // call this again and again in one process against the shared registry instances, so the three
    // calls must stand being repeated.
    RegisterEngineTypes();
    RegisterGameTypes();
    RegisterHuntGameTypes();
}

// Looks in one named map of the registry, where GetResourceManager takes no map. The result is
// null when the id isn't entered there, which the second-registration test relies on.
IGameObjectResourceManager* Find(int map, const TypeId& id)
{
    return ResourceManagerRegistry::Instance().Find(map, id);
}

// Checks two separate things: that a repeated start-up call is silent and still returns true, and
// that the rows carrying a manager function stand in the expected order. The order is read from
// the table itself, so it doesn't depend on which test ran first.
TEST(HuntGameRegistrationTest, RunsOnceAfterTheFrameworkWithTheManagersInTheirOrder)
{
    RegisterEngineTypes();
    RegisterGameTypes();
    // Once a process: when no earlier test of the run has registered the game layer, this
    // is its first run.
    if (!AreHuntGameTypesRegistered())
    {
        EXPECT_TRUE(RegisterHuntGameTypes());
    }
    EXPECT_TRUE(AreHuntGameTypesRegistered());
    {
        // Opened just before the second call and closed with the block, so it catches that call's
        // output and nothing from the first run. An attempt to register a class twice would log an
        // error line here.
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
        // Rows without a manager function are skipped, such as the game states, the tutorial steps
        // and the table steps. What is left is the sequence in which managers are entered.
        if (rows[i].m_pRegisterManager)
            order.push_back(rows[i].m_ManagerType);
    }
    std::vector<TypeId> expected;
    for (const ExpectedType& type : kHuntTypes)
        expected.push_back(type.type);
    // Has to be appended after the loop: the weapon handle is the last row with a manager.
    expected.push_back(kWeaponHandleType);
    // Comparing whole vectors also catches a row too many or too few, so a new object type with a
    // manager needs a row in kHuntTypes at the matching place.
    EXPECT_EQ(order, expected);

    // The hunt weapon handle's manager came last: it stands under the resource class name.
    IGameObjectResourceManager* weaponHandles = Find(ResourceManagerRegistry::kObjectTypes, kWeaponHandleType);
    ASSERT_NE(weaponHandles, nullptr);
    // The resources of the 28 types share this one type name, as the record test shows, so the key
    // can lead to a single manager. It is the weapon handle's, which makes this check sensitive to
    // the order of registration.
    EXPECT_EQ(Find(ResourceManagerRegistry::kResourceTypes, GetGameObjectResourceTypeName().id), weaponHandles);
}

// The pickup, the gallery classes and the ten tutorial steps are created by the names the
// maps and the tutorial files give, the steps in the table's order after the enemies.
TEST(HuntGameRegistrationTest, MapsAndTutorialFilesCreateThePickupGalleryAndTutorialClasses)
{
    RegisterEngineTypes();
    RegisterGameTypes();
    // The result is asserted here, which RegisterAsMainDoes doesn't do. True is expected even when
    // an earlier test has already registered the types.
    ASSERT_TRUE(RegisterHuntGameTypes());
    for (const char* name : {"SoyMilkLevelTimerModifier", "DabbetHunterShootingGalleryTarget",
                             "DabbetHunterShootingTargetGenerator"})
    {
        // The GameObject registry is asked by the class name's id. The strong reference holds the
        // new object until the end of the pass.
        KestStrongRef<GameObject> object(NodeTypeRegistry<GameObject>::Instance().Create(kTag, TypeName(name).id));
        ASSERT_NE(nullptr, object.Get()) << name;
        EXPECT_STREQ(name, object->GetTypeName());
        // The object's own type is its FourCC, not the name's id, and the node registry is keyed
        // by it. For "SoyMilkLevelTimerModifier" the first creation goes by the name and this one
        // by "smlt".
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
    // Finds where the tutorial block starts. If the first step isn't in the table, the loop ends
    // with first equal to count and the assertion after it stops the test before a row is read out
    // of range.
    while (first < count && std::string(rows[first].m_pName) != steps[0])
        ++first;
    // Strictly less, so at least one row must follow the ten steps. By the order in kStartUpOrder,
    // first is 45 of 66 rows, the steps fill 45 to 54, and row 55 is "DabbetHunterStory".
    ASSERT_LT(first + 10, count);
    // Fixes the block's place: the last enemy row comes directly before the first step, with no
    // table step in between.
    EXPECT_EQ(std::string("DabbetHunterEnemyHeliBoss01"), rows[first - 1].m_pName);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_STREQ(steps[i], rows[first + i].m_pName);
        EXPECT_NE(nullptr, rows[first + i].m_pRegisterClass) << steps[i];
        // Built straight from the name's FNV-1a hash instead of through TypeName, so the steps
        // must be found under that raw hash. The class table further down finds the same steps
        // through TypeName, which ties the two forms together.
        const TypeId id(Fnv1aString(steps[i]), 0);
        KestStrongRef<TutorialPage> page(NodeTypeRegistry<TutorialPage>::Instance().Create(kTag, id));
        ASSERT_NE(nullptr, page.Get()) << steps[i];
        EXPECT_EQ(id, *page->GetType());
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(kTag, id));
        EXPECT_NE(nullptr, node.Get()) << steps[i];
    }
}

// A manager is reachable by several keys in several maps, and these checks compare pointers, so a
// second manager entered under one of the keys would fail even if it had the same name.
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
        // A manager's own type is the id of its manager name, not of the class it serves. This is
        // why it has an entry in the manager map apart from those in the creatable map.
        EXPECT_EQ(*manager->GetType(), TypeName(type.managerName).id);
        EXPECT_EQ(Find(ResourceManagerRegistry::kManagerTypes, TypeName(type.managerName).id), manager);
        // Collected as pointers, so two types that shared one manager would collapse into a single
        // entry and bring the count below 28.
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
    // The name "WeaponManager" leads to the hunt manager in this map, though the framework's
    // weapon manager is registered too and is still found by "weap".
    EXPECT_EQ(Find(ResourceManagerRegistry::kManagerTypes, TypeName("WeaponManager").id), weaponHandles);
    IGameObjectResourceManager* frameworkWeapons = GetResourceManager(TypeId("weap"));
    ASSERT_NE(frameworkWeapons, nullptr);
    EXPECT_NE(frameworkWeapons, weaponHandles);
    // Makes sure that the handle's manager isn't one of the 28 under another key.
    EXPECT_EQ(managers.count(weaponHandles), 0u);
}

// Tries to register a taken type twice more, once through its own table row and once directly
// under a new manager name. Both must return 0 and leave the earlier manager in place.
TEST(HuntGameRegistrationTest, ASecondRegistrationOfATypeKeepsTheFirstManager)
{
    RegisterAsMainDoes();
    const TypeId spawnPoints("dhsp");
    IGameObjectResourceManager* first = GetResourceManager(spawnPoints);
    ASSERT_NE(first, nullptr);

    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    const HuntTypeRow* row = nullptr;
    // The loop stops as soon as row is set, and row stays null when no row has the type, which the
    // assertion below catches.
    for (size_t i = 0; i < count && !row; ++i)
        row = rows[i].m_ManagerType == spawnPoints ? &rows[i] : nullptr;
    ASSERT_NE(row, nullptr);
    // The function is given its own row, so it can take the type and names from there. It gets
    // past the run-once guard of RegisterHuntGameTypes and tests the refusal of the registration
    // itself.
    EXPECT_EQ(row->m_pRegisterManager(*row), 0);
    EXPECT_EQ(RegisterObjectManager<DabbetHunterSpawnPointInfo>(spawnPoints, TypeName("DabbetHunterSpawnPoint").id,
                                                                "AnotherSpawnPointManager"),
              0);
    EXPECT_EQ(GetResourceManager(spawnPoints), first);
    EXPECT_EQ(GetResourceManager(TypeName("DabbetHunterSpawnPoint").id), first);
    // A refused registration must leave nothing behind, not even an entry under the new manager
    // name, although that name was free.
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
        // Returns a plain pointer that the test owns, hence the delete calls in this loop. The
        // kind chooses which sort of achievement child is made, and each class is asked for under
        // its own kind first.
        KestNode* node = CreateAchievementChild(c.kind, TypeName(c.name).id);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(TypeName(c.name).id, *node->GetType()) << c.name;
        delete node;
        // The same id must work through the general node kind as well. A null result is only noted
        // here, because the delete below does nothing with a null pointer.
        node = CreateAchievementChild(kAchievementChildNode, TypeName(c.name).id);
        EXPECT_NE(node, nullptr) << c.name;
        delete node;
    }
}

/// An engine over a temporary folder, with the game layer's types registered.
class HuntObjectRecordTest : public KestGameObjectFixture
{
protected:
    // Lets the base fixture finish its set-up before the hunt types are registered. The types may
    // already be there from an earlier test, which the registration calls accept.
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterAsMainDoes();
    }
};

// Each type's manager is used twice: with a file that doesn't exist, to see the record's defaults
// and the memory count, and with a real file, to see that its values reach the record.
TEST_F(HuntObjectRecordTest, EachTypesResourceHoldsItsOwnRecordAndCostsItsLoad)
{
    // One file serves the 28 types because each record has m_DefaultHealth. The 7 differs from the
    // default of 100, so reading 7 later proves that the file was used.
    WriteDefinition("Hunt.xml", "DefaultHealth=\"7\"");
    int index = 0;
    for (const ExpectedType& type : kHuntTypes)
    {
        SCOPED_TRACE(type.className);
        // An unchecked cast from the interface, needed for CreateObject and the memory totals. It
        // holds only if each of these managers really is a KestResourceManager.
        KestResourceManager* manager = static_cast<KestResourceManager*>(GetResourceManager(type.type));
        ASSERT_NE(manager, nullptr);
        // The managers outlive a single test, so the total may not start at zero. The check below
        // compares the growth and not the absolute figure.
        const int64_t before = manager->GetTotalMemory();

        // Any game object binds: the hunt classes are not needed to read their definitions.
        KestStrongRef<KestTestCrate> object(new KestTestCrate());
        // An object made with plain new needs these two flags set by hand. Creation through a
        // registry sets them itself, as CreatesFrom checks.
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        // The counter gives each type its own file name, from "Missing0.xml" for "smlt" to
        // "Missing27.xml" for "ptvo". None of them is written, so the record can't be filled from
        // a file.
        const std::string missing = "Missing" + std::to_string(index++) + ".xml";
        // A file that isn't there is no failure: the call still returns 1 and binds a resource
        // whose record keeps its defaults.
        ASSERT_EQ(manager->CreateObject(kTag, missing.c_str(), object.Get()), 1);
        KestResourceBase* resource = object->GetResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(*resource->GetType(), GetGameObjectResourceTypeName().id);
        ASSERT_NE(object->GetDefinition(), nullptr);
        EXPECT_STREQ(object->GetDefinition()->GetTypeNameId().name.CStr(), type.recordName);
        EXPECT_EQ(object->GetDefinition()->m_DefaultHealth, 100);  // the defaults
        EXPECT_EQ(*resource->GetMemoryUsage(), type.cost);
        // The cost is unsigned and the totals are signed, hence the cast before adding.
        EXPECT_EQ(manager->GetTotalMemory(), before + int64_t(type.cost));
        // The object still holds its resource, so no part of the total may count as inactive at
        // this point.
        EXPECT_EQ(manager->GetActiveMemory(), manager->GetTotalMemory());

        // A definition that is there is read into the type's record.
        KestStrongRef<KestTestCrate> read(new KestTestCrate());
        read->m_bManaged = true;
        read->m_bHeapOwned = true;
        ASSERT_EQ(manager->CreateObject(kTag, "Hunt.xml", read.Get()), 1);
        EXPECT_EQ(read->GetDefinition()->m_DefaultHealth, 7);
    }
}

/// The start-up steps, in order: the classes by their names, the tables by theirs.
const char* const kStartUpOrder[] = {
    "DabbetHunterKilledADoeState",
    "DabbetHunterKilledByAPredatorState",
    "DabbetHunterCharacterTestState",
    "DabbetHunterCurrentAchievementState",
    "DabbetHunterHUD",
    "DabbetHunterRunnerHUD",
    "DabbetHunterTimedModeHUD",
    "DabbetHunterPauseMenuState",
    "DabbetHunterPreHuntState",
    "DabbetHunterPostHuntState",
    "DabbetHunterGameCompleteState",
    "ThemeSelectProgressTable",
    "DabbetHunterFrontEndState",
    "SettingsNamesAndConstants",
    "SoyMilkLevelTimerModifier",
    "DabbetHunterGeneratedAchievement",
    "DabbetHunterWeaponAchievementActivation",
    "ShootingGalleryTargetHitCondition",
    "DabbetHunterLevelStartCondition",
    "DabbetHunterLevelAchievementInformation",
    "LevelModeTables",
    "HuntBehaviours",
    "DabbetHunterEnemy",
    "EnemyTextHandle",
    "DabbetHunterEnemySoldierRPG",
    "DabbetHunterEnemySoldierFlamethrower",
    "DabbetHunterEnemySoldierRoam",
    "DabbetHunterWorm",
    "Sheep",
    "DabbetHunterSheep",
    "DabbetHunterSuperSheep",
    "DabbetHunterEnemyLandVehicleBase",
    "DabbetHunterEnemyJeep01",
    "DabbetHunterEnemyTank01Gunner",
    "DabbetHunterEnemyTank01",
    "DabbetHunterEnemyMotorbike01Rider",
    "DabbetHunterEnemyMotorbike01Gunner",
    "DabbetHunterEnemyMotorbike01",
    "DabbetHunterEnemyMiniTrackTank01",
    "DabbetHunterEnemyHeliBase",
    "DabbetHunterEnemyHeli01",
    "DabbetHunterEnemyHeli01Gunner",
    "DabbetHunterEnemyShieldedHeli01",
    "ShieldedHeliShieldName",
    "DabbetHunterEnemyHeliBoss01",
    "DabbetHunterTutorialDragControls",
    "DabbetHunterDoubleTapZoomIn",
    "DabbetHunterPressFireToShoot",
    "DabbetHunterPressFireAgainToKill",
    "DabbetHunterDoubleTapZoomOut",
    "DabbetHunterPressReload",
    "DabbetHunterKillFinalBuck",
    "DabbetHunterSwitchWeapon",
    "DabbetHunterDoeWarning",
    "DabbetHunterRestartLevel",
    "DabbetHunterStory",
    "ControlSchemeNames",
    "DabbetHunterGameCharacter",
    "DirectionTables",
    "DabbetHunterShootingGalleryTarget",
    "DabbetHunterShootingTargetGenerator",
    "DabbetHunterSpawnPoint",
    "DabbetHunterTerrainEffectObject",
    "DabbetHunterTriggerVolume",
    "DabbetHunterVirtualControlSystem",
    "DabbetHunterWeaponHandle",
};

// Compares the complete table with kStartUpOrder, including steps that aren't classes, such as
// "LevelModeTables". It registers nothing and only reads the rows. Adding, moving or renaming a
// row means making the same change in that list.
TEST(HuntGameRegistrationTest, EveryStepOfTheStartUpOrderRunsSomething)
{
    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        names.push_back(rows[i].m_pName);
        // A row may have a class function, a manager function or both. One with neither would keep
        // its place in the order without doing any work.
        EXPECT_TRUE(rows[i].m_pRegisterClass || rows[i].m_pRegisterManager) << rows[i].m_pName << " does nothing";
    }
    EXPECT_EQ(std::vector<std::string>(std::begin(kStartUpOrder), std::end(kStartUpOrder)), names);
}

/// The registries a class is entered in.
enum Registry : unsigned
{
    // One bit per registry, so a class can be listed in several at once. DabbetHunterHUD has
    // kInHuds | kInNodes, which is 128 + 1 = 129.
    kInNodes = 1u << 0,
    kInGameStates = 1u << 1,
    kInCharacterTests = 1u << 2,
    kInFrontEnds = 1u << 3,
    kInPauseMenus = 1u << 4,
    kInLevelWins = 1u << 5,
    kInGameCompletes = 1u << 6,
    kInHuds = 1u << 7,
    kInActivations = 1u << 8,
    kInConditions = 1u << 9,
    kInInformations = 1u << 10,
    kInBehaviours = 1u << 11,  // both behaviour registries
    kInGameObjects = 1u << 12,  // by the class name; the node registry has the FourCC
    kInTutorials = 1u << 13,
    kInLevels = 1u << 14,
    kInVirtualControls = 1u << 15,
    kInWeaponHandles = 1u << 16,  // by the FourCC
};

// States which registries must be able to create a class and which id to ask them for.
struct ExpectedClass
{
    const char* name;
    const char* fourCC;  // null: known by its name everywhere
    // The test tries just the registries whose bits are set here. It doesn't check that the class
    // is absent from the others.
    unsigned registries;
};

// The rows follow kStartUpOrder with the steps for tables, names and behaviours left out. The bits
// can't be guessed from the kind of class: the character test and post-hunt states are also in the
// game state registry, while the pause menu and front end states are not.
const ExpectedClass kHuntClasses[] = {
    {"DabbetHunterKilledADoeState", nullptr, kInGameStates | kInNodes},
    {"DabbetHunterKilledByAPredatorState", nullptr, kInGameStates | kInNodes},
    {"DabbetHunterCharacterTestState", nullptr, kInCharacterTests | kInNodes | kInGameStates},
    {"DabbetHunterCurrentAchievementState", nullptr, kInGameStates | kInNodes},
    {"DabbetHunterHUD", nullptr, kInHuds | kInNodes},
    {"DabbetHunterRunnerHUD", nullptr, kInHuds | kInNodes},
    {"DabbetHunterTimedModeHUD", nullptr, kInHuds | kInNodes},
    {"DabbetHunterPauseMenuState", nullptr, kInPauseMenus | kInNodes},
    {"DabbetHunterPreHuntState", nullptr, kInGameStates | kInNodes},
    {"DabbetHunterPostHuntState", nullptr, kInLevelWins | kInNodes | kInGameStates},
    {"DabbetHunterGameCompleteState", nullptr, kInGameCompletes | kInNodes},
    {"DabbetHunterFrontEndState", nullptr, kInFrontEnds | kInNodes},
    {"SoyMilkLevelTimerModifier", "smlt", kInNodes | kInGameObjects},
    {"DabbetHunterGeneratedAchievement", nullptr, kInNodes},
    {"DabbetHunterWeaponAchievementActivation", nullptr, kInActivations | kInNodes},
    {"ShootingGalleryTargetHitCondition", nullptr, kInConditions | kInNodes},
    {"DabbetHunterLevelStartCondition", nullptr, kInConditions | kInNodes},
    {"DabbetHunterLevelAchievementInformation", nullptr, kInInformations | kInNodes},
    {"DabbetHunterEnemy", "pene", kInNodes | kInGameObjects},
    {"DabbetHunterEnemySoldierRPG", "srpg", kInNodes | kInGameObjects},
    {"DabbetHunterEnemySoldierFlamethrower", "pesf", kInNodes | kInGameObjects},
    {"DabbetHunterEnemySoldierRoam", "sroa", kInNodes | kInGameObjects},
    {"DabbetHunterWorm", "worm", kInNodes | kInGameObjects},
    {"Sheep", "shee", kInNodes | kInGameObjects},
    {"DabbetHunterSheep", "pshe", kInNodes | kInGameObjects},
    {"DabbetHunterSuperSheep", "pssh", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyLandVehicleBase", "vbas", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyJeep01", "jeep", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyTank01Gunner", "petg", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyTank01", "peta", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyMotorbike01Rider", "pemr", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyMotorbike01Gunner", "pemg", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyMotorbike01", "pemo", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyMiniTrackTank01", "pemt", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyHeliBase", "hbas", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyHeli01", "pehe", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyHeli01Gunner", "pehg", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyShieldedHeli01", "pesh", kInNodes | kInGameObjects},
    {"DabbetHunterEnemyHeliBoss01", "hbos", kInNodes | kInGameObjects},
    {"DabbetHunterTutorialDragControls", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterDoubleTapZoomIn", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterPressFireToShoot", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterPressFireAgainToKill", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterDoubleTapZoomOut", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterPressReload", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterKillFinalBuck", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterSwitchWeapon", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterDoeWarning", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterRestartLevel", nullptr, kInTutorials | kInNodes},
    {"DabbetHunterStory", nullptr, kInLevels | kInNodes},
    {"DabbetHunterGameCharacter", "pgch", kInNodes | kInGameObjects},
    {"DabbetHunterShootingGalleryTarget", "sgta", kInNodes | kInGameObjects},
    {"DabbetHunterShootingTargetGenerator", "stge", kInNodes | kInGameObjects},
    {"DabbetHunterSpawnPoint", "dhsp", kInNodes | kInGameObjects},
    {"DabbetHunterTerrainEffectObject", "dhte", kInNodes | kInGameObjects},
    {"DabbetHunterTriggerVolume", "ptvo", kInNodes | kInGameObjects},
    {"DabbetHunterVirtualControlSystem", nullptr, kInVirtualControls | kInNodes},
    {"DabbetHunterWeaponHandle", "dhwh", kInNodes | kInGameObjects | kInWeaponHandles},
};

/// The creature behaviours, each in both behaviour registries.
const char* const kHuntBehaviourClasses[] = {
    "DabbetBehaviourBase",      "DabbetPlayerBehaviour",   "DabbetRun",
    "DabbetRunPanic",           "DabbetStampede",          "DabbetChargePlayer",
    "DabbetJumpAtPlayer",       "DabbetFallOffScreenDeath", "DabbetDeath",
    "DabbetDeathEnter",         "DabbetIdle",              "DabbetBreathe",
    "DabbetBreatheNoExit",      "CarrotRun",               "CarrotStampede",
    "CarrotPreJump",            "CarrotJump",              "CarrotFall",
    "CarrotPlant",              "CarrotJumpOutOfGround",   "RunnerBeanRun",
    "RunnerBeanStampede",       "RunnerBeanRunPanic",      "RunnerBeanPause",
    "EggPlantRun",              "EggPlantRunPanic",        "EggPlantPeek",
    "EggPlantHide",             "EggPlantLook",            "DabbetDogRun",
    "DabbetDogIdle",            "DabbetDogIdleEnter",      "DabbetDogIdleExit",
    "DabbetDogBreathe",         "DabbetDogDeath",          "DabbetDogDeathEnter",
    "SeitanBirdFly",            "SeitanBirdFlyPanic",      "SeitanBirdStampede",
    "SeitanBirdDeathFallEnter", "SeitanBirdDeathFall",     "SeitanBirdDeath",
};

// The id under which a class is known by name, used wherever no FourCC applies.
TypeId IdOf(const char* text)
{
    return TypeName(text).id;
}

/// A new object of the id from Base's registry, managed and owned, is of the class.
template <class Base>
::testing::AssertionResult CreatesFrom(const TypeId& id, const TypeId& type)
{
    // The reference releases the object on each return path, so a failed check doesn't leak it.
    KestStrongRef<Base> made(NodeTypeRegistry<Base>::Instance().Create(kTag, id));
    if (!made.Get())
        return ::testing::AssertionFailure() << "not created";
    // Creation without a memory argument must set both flags. The HUD test below shows the other
    // case, where memory is supplied and m_bHeapOwned stays false.
    if (!made->m_bManaged || !made->m_bHeapOwned)
        return ::testing::AssertionFailure() << "not managed and owned";
    // Compared with type, not with the id used for the lookup, because the two can differ: a game
    // object asked for by its class name reports its FourCC.
    if (*made->GetType() != type)
        return ::testing::AssertionFailure() << "another class made";
    return ::testing::AssertionSuccess();
}

/// One registry: its bit, what the test calls it, its creation, and whether it is keyed by
/// the class's FourCC (when it has one) rather than its name.
struct RegistryCheck
{
    // Tested against ExpectedClass::registries to decide whether this registry applies to a class.
    unsigned bit;
    const char* what;
    ::testing::AssertionResult (*creates)(const TypeId& id, const TypeId& type);
    // True for the node and weapon handle registries. It makes no difference for a class without a
    // FourCC, since both ids are then the same.
    bool byFourCC;
};

// Each row points to CreatesFrom built for its own base class. That lets one loop at run time
// cover registries that are separate template types.
const RegistryCheck kRegistries[] = {
    {kInNodes, "node", &CreatesFrom<KestNode>, true},
    {kInGameStates, "game state", &CreatesFrom<GameState>, false},
    {kInCharacterTests, "character test", &CreatesFrom<CharacterTestState>, false},
    {kInFrontEnds, "front end", &CreatesFrom<FrontEndStateBase>, false},
    {kInPauseMenus, "pause menu", &CreatesFrom<PauseMenuState>, false},
    {kInLevelWins, "level win", &CreatesFrom<LevelWinState>, false},
    {kInGameCompletes, "game complete", &CreatesFrom<GameCompleteState>, false},
    {kInHuds, "HUD", &CreatesFrom<HUD>, false},
    {kInActivations, "activation", &CreatesFrom<AchievementActivation>, false},
    {kInConditions, "condition", &CreatesFrom<Condition>, false},
    {kInInformations, "information", &CreatesFrom<AchievementInformation>, false},
    {kInGameObjects, "game object", &CreatesFrom<GameObject>, false},
    {kInTutorials, "tutorial", &CreatesFrom<TutorialPage>, false},
    {kInLevels, "level", &CreatesFrom<Level>, false},  // the class name's hash, as LevelClassId
    {kInVirtualControls, "virtual controls", &CreatesFrom<VirtualControlSystem>, false},
    {kInWeaponHandles, "weapon handle", &CreatesFrom<WeaponHandle>, true},
};

TEST(HuntGameRegistrationTest, EveryClassIsCreatedByItsIdFromEachOfItsRegistries)
{
    RegisterAsMainDoes();
    for (const ExpectedClass& c : kHuntClasses)
    {
        const TypeId name = IdOf(c.name);
        // Level classes are looked up through LevelClassId, so it has to give the same id as
        // TypeName for any listed name.
        ASSERT_EQ(LevelClassId(c.name), name);
        // Starts as the name's id and is overwritten only when the class has a FourCC. Classes
        // without one therefore need no special case in the checks below.
        TypeId fourCC = name;
        if (c.fourCC)
            fourCC.FourCCFromString(c.fourCC);
        for (const RegistryCheck& registry : kRegistries)
        {
            if (!(c.registries & registry.bit))
                continue;
            // The second argument is the type that the object must report, whichever id found it.
            // DabbetHunterWeaponHandle is asked for as "dhwh" among the nodes and weapon handles
            // and by its name among the game objects, and reports "dhwh" in all three.
            EXPECT_TRUE(registry.creates(registry.byFourCC ? fourCC : name, fourCC))
                << c.name << " in the " << registry.what << " registry";
        }
    }
    for (const char* behaviourClass : kHuntBehaviourClasses)
    {
        SCOPED_TRACE(behaviourClass);
        const TypeId id = IdOf(behaviourClass);
        BehaviourFactoryBase* factory = BehaviourTypeRegistry::Instance().Find(id);
        ASSERT_NE(nullptr, factory);
        // Both registries must hold the very same factory object, not two that make the same
        // class.
        EXPECT_EQ(factory, NodeTypeRegistry<behaviour>::Instance().Find(id));
        EXPECT_TRUE(CreatesFrom<behaviour>(id, id));
    }
    // The leap's two velocities are set as its class is entered.
    EXPECT_EQ(Vector2(0.0f, 300.0f), DabbetJumpAtPlayer::GetLeapStartVelocity());
    EXPECT_EQ(Vector2(0.0f, -375.0f), DabbetJumpAtPlayer::GetLeapEndVelocity());
    EXPECT_EQ(TypeName("ShieldedHeliShield").id, GetShieldedHeliShieldName().id);
}

// Covers creation in memory supplied by the caller, then shows that a refused second registration
// leaves the factory found at the start in place.
TEST(HuntGameRegistrationTest, AHudMadeInGivenMemoryIsNotHeapOwnedAndASecondRegistrationKeepsTheFirst)
{
    RegisterAsMainDoes();
    const TypeId id = IdOf("DabbetHunterHUD");
    NodeFactoryBase<HUD>* factory = NodeTypeRegistry<HUD>::Instance().Find(id);
    ASSERT_NE(nullptr, factory);
    const size_t alignment = alignof(std::max_align_t);
    // Rounds the node size up to a multiple of the alignment, which std::aligned_alloc requires of
    // its size. With an alignment of 16, a size of 100 becomes (100 + 15) / 16 * 16 = 112.
    const size_t size = (factory->GetNodeSize() + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, size);
    ASSERT_NE(nullptr, memory);
    HUD* hud = NodeTypeRegistry<HUD>::Instance().Create(kTag, id, memory);
    // The object must sit at the start of the given block. Otherwise the registry would have
    // allocated its own memory, or the HUD pointer would not match the block that is freed below.
    ASSERT_EQ(memory, static_cast<void*>(hud));
    EXPECT_TRUE(hud->m_bManaged);
    // The block came from std::aligned_alloc, so nothing may delete the object. This flag records
    // that its memory belongs to someone else.
    EXPECT_FALSE(hud->m_bHeapOwned);
    EXPECT_EQ(id, *hud->GetType());
    // Destruction and release are separate steps here: the destructor has to run while the block
    // is still valid, and std::free then returns it. A delete expression would not match how the
    // memory was obtained.
    hud->~HUD();
    std::free(memory);

    // Registering the HUD's row again is refused with the registry's line; the first stays.
    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    const HuntTypeRow* row = nullptr;
    for (size_t i = 0; i < count && !row; ++i)
        row = std::string(rows[i].m_pName) == "DabbetHunterHUD" ? &rows[i] : nullptr;
    ASSERT_NE(nullptr, row);
    ASSERT_NE(nullptr, row->m_pRegisterClass);
    // Opened after the row is found, so the error line it holds can only come from the
    // registration that follows.
    KestTestLog log;
    EXPECT_FALSE(row->m_pRegisterClass());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    // The same factory pointer as before the attempt shows that the entry was neither replaced nor
    // removed.
    EXPECT_EQ(factory, NodeTypeRegistry<HUD>::Instance().Find(id));
}
} // namespace
