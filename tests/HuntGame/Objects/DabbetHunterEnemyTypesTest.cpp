// The hunt enemy classes as the game makes them: each registered by its row under its FourCC
// and class name (a second registration refused), each made by type from a definition with
// its manager's record reached by the typed accessor of every class level.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterAnimals.h"
#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterSoldiers.h"

#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Holds one table of expected types against the live registries from two sides. Before each test
// the fixture runs the game's registration step. The first test then finds each type's row, makes
// and deletes an object through the node registry and another through the game object registry,
// and calls the row's two registration functions again. The second makes objects through the level
// world's object system from a definition it writes itself, and compares the records they reach.
const char kTag[] = "DabbetHunterEnemyTypesTest";

struct EnemyType
{
    TypeId fourCC;
    const char* className;
    const char* recordName;
};

// Both tests loop over this table alone, so a new class is covered only once it has an entry here.
// The order is free, since rows are looked up by FourCC.
const EnemyType kEnemyTypes[] = {
    {TypeId("pene"), "DabbetHunterEnemy", "DabbetHunterEnemyInfo"},
    {TypeId("srpg"), "DabbetHunterEnemySoldierRPG", "DabbetHunterEnemySoldierRPGInfo"},
    {TypeId("pesf"), "DabbetHunterEnemySoldierFlamethrower", "DabbetHunterEnemySoldierFlamethrowerInfo"},
    {TypeId("sroa"), "DabbetHunterEnemySoldierRoam", "DabbetHunterEnemySoldierRoamInfo"},
    {TypeId("worm"), "DabbetHunterWorm", "DabbetHunterWormInfo"},
    {TypeId("shee"), "Sheep", "SheepInfo"},
    {TypeId("pshe"), "DabbetHunterSheep", "DabbetHunterSheepInfo"},
    {TypeId("pssh"), "DabbetHunterSuperSheep", "DabbetHunterSuperSheepInfo"},
    {TypeId("vbas"), "DabbetHunterEnemyLandVehicleBase", "DabbetHunterEnemyLandVehicleBaseInfo"},
    {TypeId("jeep"), "DabbetHunterEnemyJeep01", "DabbetHunterEnemyJeep01Info"},
    {TypeId("petg"), "DabbetHunterEnemyTank01Gunner", "DabbetHunterEnemyTank01GunnerInfo"},
    {TypeId("peta"), "DabbetHunterEnemyTank01", "DabbetHunterEnemyTank01Info"},
    {TypeId("pemr"), "DabbetHunterEnemyMotorbike01Rider", "DabbetHunterEnemyMotorbike01RiderInfo"},
    {TypeId("pemg"), "DabbetHunterEnemyMotorbike01Gunner", "DabbetHunterEnemyMotorbike01GunnerInfo"},
    {TypeId("pemo"), "DabbetHunterEnemyMotorbike01", "DabbetHunterEnemyMotorbike01Info"},
    {TypeId("pemt"), "DabbetHunterEnemyMiniTrackTank01", "DabbetHunterEnemyMiniTrackTank01Info"},
    {TypeId("hbas"), "DabbetHunterEnemyHeliBase", "DabbetHunterEnemyHeliBaseInfo"},
    {TypeId("pehe"), "DabbetHunterEnemyHeli01", "DabbetHunterEnemyHeli01Info"},
    {TypeId("pehg"), "DabbetHunterEnemyHeli01Gunner", "DabbetHunterEnemyHeli01GunnerInfo"},
    {TypeId("pesh"), "DabbetHunterEnemyShieldedHeli01", "DabbetHunterEnemyShieldedHeli01Info"},
    {TypeId("hbos"), "DabbetHunterEnemyHeliBoss01", "DabbetHunterEnemyHeliBoss01Info"},
};

class DabbetHunterEnemyTypesTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        // Other tests of the run may have registered some hunt classes on their own, which the
        // step then reports as clashes: what counts is that every class is there by its row.
        RegisterHuntGameTypes();
        ASSERT_TRUE(AreHuntGameTypesRegistered());
    }

    // Scans the game's rows for the first whose manager type matches. The result points into that
    // table and is null when no row matches, so callers check it before use.
    static const HuntTypeRow* FindRow(const TypeId& type)
    {
        size_t count = 0;
        const HuntTypeRow* rows = GetHuntTypeRows(&count);
        for (size_t i = 0; i < count; ++i)
        {
            if (rows[i].m_ManagerType == type)
                return &rows[i];
        }
        return nullptr;
    }
};

} // namespace

TEST_F(DabbetHunterEnemyTypesTest, EachClassIsRegisteredByItsRowUnderItsFourCCAndName)
{
    for (const EnemyType& type : kEnemyTypes)
    {
        SCOPED_TRACE(type.className);
        const TypeId& fourCC = type.fourCC;
        const HuntTypeRow* row = FindRow(fourCC);
        // An ASSERT leaves the whole test, not just this pass of the loop: a missing row also
        // leaves the later types unchecked. The trace above tells which type it was.
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(type.className, row->m_pName);
        ASSERT_NE(nullptr, row->m_pRegisterClass);

        KestNode* byFourCC = NodeTypeRegistry<KestNode>::Instance().Create(kTag, fourCC);
        ASSERT_NE(nullptr, byFourCC);
        EXPECT_EQ(fourCC, *byFourCC->GetType());
        EXPECT_TRUE(IsSceneNodeType(fourCC));
        // Only EXPECTs stand between the null check and this delete, so a failed comparison still
        // frees the object.
        delete byFourCC;

        // This registry is asked by the id of the class name, not by the FourCC: the sheep is
        // requested as "Sheep", yet the object made must still report "shee" as its type.
        GameObject* byName = NodeTypeRegistry<GameObject>::Instance().Create(kTag, TypeName(type.className).id);
        ASSERT_NE(nullptr, byName);
        EXPECT_EQ(fourCC, *byName->GetType());
        EXPECT_STREQ(type.className, byName->GetTypeName());
        // The cast is unchecked, so every class in the table has to derive from GameCharacter.
        EXPECT_NE(nullptr, static_cast<GameCharacter*>(byName)->AsEnemy());
        delete byName;

        // Registered once: the second time the creators and the manager are refused.
        IGameObjectResourceManager* manager = GetResourceManager(fourCC);
        ASSERT_NE(nullptr, manager);
        {
            KestTestLog log;
            EXPECT_FALSE(row->m_pRegisterClass());
            EXPECT_EQ(0, row->m_pRegisterManager(*row));
        }
        // The refused attempt must leave the first manager in place, hence the same pointer as
        // before it.
        EXPECT_EQ(manager, GetResourceManager(fourCC));
    }
}

TEST_F(DabbetHunterEnemyTypesTest, MadeByTypeEveryClassLevelReachesTheManagersRecord)
{
    // One file serves all the types because the type is passed separately at creation. The health
    // of 9 is the mark that shows each record was filled from this file.
    WriteDefinition("Enemies/Sheep.xml", "DefaultHealth=\"9\"");
    for (const EnemyType& type : kEnemyTypes)
    {
        SCOPED_TRACE(type.className);
        KestStrongRef<GameObject> object = m_World->GetGameObjectSystem().CreateObjectFromDefinition(
            kTag, "Enemies/Sheep.xml", type.fourCC);
        ASSERT_TRUE(object);
        // The exact type is settled before the unchecked cast below relies on it.
        ASSERT_EQ(type.fourCC, *object->GetType());
        DabbetHunterEnemy* enemy = static_cast<DabbetHunterEnemy*>(object.Get());
        ASSERT_NE(nullptr, enemy->GetDefinition());
        EXPECT_STREQ(type.recordName, enemy->GetDefinition()->GetTypeNameId().name.CStr());
        EXPECT_EQ(9, enemy->GetDefinition()->m_DefaultHealth);
        EXPECT_EQ(static_cast<GameObjectInfo*>(enemy->GetTypedInfo()), enemy->GetDefinition());
    }

    // The super sheep's four levels all read the one record.
    KestStrongRef<GameObject> object =
        m_World->GetGameObjectSystem().CreateObjectFromDefinition(kTag, "Enemies/Sheep.xml", TypeId("pssh"));
    ASSERT_TRUE(object);
    DabbetHunterSuperSheep* sheep = static_cast<DabbetHunterSuperSheep*>(object.Get());
    GameObjectInfo* record = sheep->GetDefinition();
    EXPECT_EQ(record, static_cast<GameObjectInfo*>(sheep->GetTypedInfo()));
    // Each cast makes the call start from another class level's GetTypedInfo. The results are
    // converted to GameObjectInfo pointers so that they can be compared with the one record.
    EXPECT_EQ(record, static_cast<GameObjectInfo*>(static_cast<DabbetHunterSheep*>(sheep)->GetTypedInfo()));
    EXPECT_EQ(record, static_cast<GameObjectInfo*>(static_cast<Sheep*>(sheep)->GetTypedInfo()));
    EXPECT_EQ(record, static_cast<GameObjectInfo*>(static_cast<DabbetHunterEnemy*>(sheep)->GetTypedInfo()));
}
