// The spawn point: the entry spawn, the pool, the count per entry, the caps, the delays and
// their derived values, the off-screen rule on the point's timer, the spawn circle, the
// trigger gate, the names, the playable character, a burst that ends at a failed creation,
// and letting go of the characters.

#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestGame/Objects/LevelObjectTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
typedef std::vector<std::pair<std::string, std::string>> Properties;

class SpawnPointTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        ASSERT_NE(AddCharacter("Hunter"), nullptr);
    }

    /// A spawn point at (100, 200), 32 x 64, creating "Hunter" in behaviour "Walk".
    SpawnPoint* MakePoint(Properties properties)
    {
        properties.insert(properties.begin(), {"SpawnBehaviourBaseType", "Walk"});
        properties.insert(properties.begin(), {"CharacterToCreateName", "Hunter"});
        SpawnPoint* point = Make<SpawnPoint>(100.0f, 200.0f, 32, 64, properties);
        EXPECT_NE(point, nullptr);
        return point;
    }

    RecordingCharacter* Tracked(SpawnPoint* point, int index)
    {
        return index < int(point->m_Characters.size())
                   ? static_cast<RecordingCharacter*>(point->m_Characters[size_t(index)])
                   : nullptr;
    }
};

TEST_F(SpawnPointTest, DefaultsSpawnAtEntryThenWaitForTheReleaseAndTheOffScreenTime)
{
    SpawnPoint* point = MakePoint({});
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_NumCharactersInPool, 1);
    EXPECT_TRUE(point->m_bOffScreenCheckRequired);
    EXPECT_EQ(point->GetCharacterToCreateNameId().id, TypeName("Hunter").id);
    EXPECT_EQ(point->CanBeTargeted(), 0);
    const GameObject* asObject = point;
    EXPECT_EQ(asObject->CanBeTargeted(), 0);

    m_Services.m_bOnScreen = 1;  // in view: the entry spawn happens all the same
    point->OnLevelEnter(m_World.get(), nullptr);
    ASSERT_EQ(point->GetTrackedCount(), 1);
    // Arrivals during play do not grow the list.
    EXPECT_GE(point->m_Characters.capacity(), SpawnPoint::kReservedCharacters);
    RecordingCharacter* first = Tracked(point, 0);
    ASSERT_EQ(first->m_Spawns.size(), 1u);
    EXPECT_EQ(first->m_Spawns[0].x, 100.0f);
    EXPECT_EQ(first->m_Spawns[0].y, 200.0f);
    EXPECT_EQ(first->m_Behaviour.id, TypeName("Walk").id);
    EXPECT_EQ(first->GetSpawnPoint(), point);

    m_Services.m_bOnScreen = 0;
    Step(5.0f);
    EXPECT_EQ(point->GetSpawnCount(), 1);  // tracked: the pool is full
    EXPECT_EQ(point->GetOffScreenTimer(), 0.0f);

    point->ReleaseCharacter(first);
    EXPECT_EQ(point->GetTrackedCount(), 0);
    EXPECT_EQ(first->GetSpawnPoint(), nullptr);  // no longer the point's
    EXPECT_EQ(m_World->GetCharacterMgr().GetPendingRemovalCount(), 1u);
    Step(1.5f);
    EXPECT_EQ(point->GetSpawnCount(), 1);
    Step(0.5f);
    EXPECT_EQ(point->GetSpawnCount(), 2);
    EXPECT_EQ(point->GetTrackedCount(), 1);

    // In view the off-screen time starts again.
    point->ReleaseCharacter(Tracked(point, 0));
    m_Services.m_bOnScreen = 1;
    Step(3.0f);
    EXPECT_EQ(point->GetOffScreenTimer(), 0.0f);
    EXPECT_EQ(point->GetSpawnCount(), 2);
}

TEST_F(SpawnPointTest, PoolCountAndCaps)
{
    struct Case
    {
        Properties properties;
        int afterEntry;
        int afterSecondRound;
    };
    const Case cases[] = {
        // A zero delay fills the pool at once, whatever SpawnMax says.
        {{{"NumCharactersInPool", "3"}, {"SpawnMax", "1"}}, 3, 3},
        // Two per entry, even once both are gone.
        {{{"SpawnMax", "2"}, {"OffScreenCheckRequired", "false"}}, 1, 2},
        {{{"MaxActiveInLevel", "0"}}, 0, 0},
        {{{"MaxOfTypeActiveInLevel", "0"}}, 0, 0},
        {{{"MaxActiveInLevel", "-1"}, {"MaxOfTypeActiveInLevel", "-1"}}, 1, 1},
        {{{"ManualSpawnPoint", "true"}, {"OffScreenCheckRequired", "false"}}, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        SpawnPoint* point = MakePoint(c.properties);
        ASSERT_NE(point, nullptr);
        point->OnLevelEnter(m_World.get(), nullptr);
        EXPECT_EQ(point->GetSpawnCount(), c.afterEntry);
        for (int round = 0; round < 2; ++round)
        {
            while (point->GetTrackedCount() > 0)
                point->ReleaseCharacter(Tracked(point, 0));
            Step(0.1f);
        }
        EXPECT_EQ(point->GetSpawnCount(), c.afterSecondRound);
        point->SetOnLevelEnterEnable(false);
        point->Pause();
    }
}

TEST_F(SpawnPointTest, DelaysFollowTheirKeysAndTheFirstSpawnWaitsForTheInitialDelay)
{
    SpawnPoint* fixed = MakePoint({{"SpawnDelay", "3"}});
    EXPECT_EQ(fixed->m_SpawnDelayMin, 3.0f);
    EXPECT_EQ(fixed->m_SpawnDelayMax, 3.0f);
    EXPECT_EQ(fixed->GetInitialSpawnDelay(), 3.0f);

    SpawnPoint* waiting = MakePoint({{"InitialSpawnDelay", "5"}, {"OffScreenCheckRequired", "false"}});
    waiting->OnLevelEnter(m_World.get(), nullptr);
    EXPECT_EQ(waiting->GetSpawnCount(), 0);
    Step(4.0f);
    EXPECT_EQ(waiting->GetSpawnCount(), 0);
    Step(1.0f);
    EXPECT_EQ(waiting->GetSpawnCount(), 1);

    SpawnPoint* eager = MakePoint(
        {{"InitialSpawnDelay", "5"}, {"IgnoreDelayOnFirstSpawn", "true"}, {"OffScreenCheckRequired", "false"}});
    eager->OnLevelEnter(m_World.get(), nullptr);
    EXPECT_EQ(eager->GetSpawnCount(), 1);
    // Only the entry evaluation skips the wait: after the next entry without a spawn at the
    // entry (the character test state is up) the initial delay applies again.
    m_Services.m_bCharacterTest = 1;
    eager->OnLevelEnter(m_World.get(), nullptr);
    m_Services.m_bCharacterTest = 0;
    EXPECT_EQ(eager->GetSpawnCount(), 0);
    Step(1.0f);
    EXPECT_EQ(eager->GetSpawnCount(), 0);
}

TEST_F(SpawnPointTest, SpawnCircleTurnsByTheDeltaFromTheInitialAngle)
{
    SpawnPoint* point = MakePoint({{"Radius", "10"},
                                   {"InitialSpawnAngle", "90"},
                                   {"SpawnRotationDelta", "90"},
                                   {"NumCharactersInPool", "4"}});
    point->OnLevelEnter(m_World.get(), nullptr);
    ASSERT_EQ(point->GetTrackedCount(), 4);
    std::vector<Vector2> spawns;
    for (int i = 0; i < 4; ++i)
        spawns.push_back(Tracked(point, i)->m_Spawns.at(0));
    const float expected[4][2] = {{-10.0f, 0.0f}, {0.0f, -10.0f}, {10.0f, 0.0f}, {0.0f, 10.0f}};
    for (const float* e : expected)
    {
        bool found = false;
        for (const Vector2& s : spawns)
            found = found || (std::fabs(s.x - 100.0f - e[0]) < 0.2f && std::fabs(s.y - 200.0f - e[1]) < 0.2f);
        EXPECT_TRUE(found) << e[0] << "," << e[1];
    }
    EXPECT_FLOAT_EQ(point->GetCurrentSpawnAngle(), 90.0f);  // 90 + 4 x 90, modulo 360

    SpawnPoint* base = MakePoint({{"CreateAtSpawnPointBase", "true"}});
    EXPECT_EQ(base->GetSpawnPosition().y, 200.0f - 32.0f);
}

TEST_F(SpawnPointTest, TriggerGateAndRemainTriggered)
{
    static const TypeName listenerAdded("ListenerAdded");
    static const TypeName on("TriggerOn");
    static const TypeName off("TriggerOff");
    const TypeId sender('t', 'v', 'o', 'l');
    for (bool remain : {false, true})
    {
        SCOPED_TRACE(remain);
        SpawnPoint* point = MakePoint({{"OffScreenCheckRequired", "false"}, {"RemainTriggered", remain ? "true" : "false"}});
        point->HandleMessage(&sender, &listenerAdded.id);
        point->OnLevelEnter(m_World.get(), nullptr);
        EXPECT_EQ(point->GetSpawnCount(), 0);
        EXPECT_EQ(point->HandleMessage(&sender, &on.id), 1);
        Step(0.1f);
        EXPECT_EQ(point->GetSpawnCount(), 1);
        point->ReleaseCharacter(Tracked(point, 0));
        point->HandleMessage(&sender, &off.id);
        Step(0.1f);
        EXPECT_EQ(point->GetSpawnCount(), remain ? 2 : 1);
        point->SetOnLevelEnterEnable(false);
        point->Pause();
    }
}

TEST_F(SpawnPointTest, NamesWithoutABehaviourCreateNothingUntilSet)
{
    SpawnPoint* point = Make<SpawnPoint>(0.0f, 0.0f, 10, 10, {{"CharacterToCreateName", "Hunter"}});
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->m_CharacterToCreateName.CStr(), "Hunter");
    EXPECT_NE(point->GetCharacterToCreateNameId().id, TypeName("Hunter").id);
    point->OnLevelEnter(m_World.get(), nullptr);
    EXPECT_EQ(point->GetSpawnCount(), 0);
    point->SetCharacterName("Hunter");
    point->OnLevelEnter(m_World.get(), nullptr);
    EXPECT_EQ(point->GetSpawnCount(), 1);
    EXPECT_EQ(point->GetCharacterUniqueIdentifier().id, TypeName("Hunter").id);
    point->SetCharacterName(nullptr);
    EXPECT_EQ(point->GetCharacterToCreateNameId().id, TypeName("Hunter").id);
}

TEST_F(SpawnPointTest, FailedCreationChangesNothingAndEndsTheBurst)
{
    SpawnPoint* point = Make<SpawnPoint>(0.0f, 0.0f, 10, 10,
                                         {{"CharacterToCreateName", "Nobody"},
                                          {"SpawnBehaviourBaseType", "Walk"},
                                          {"NumCharactersInPool", "5"},
                                          {"OffScreenCheckRequired", "false"}});
    point->OnLevelEnter(m_World.get(), nullptr);  // would loop for ever without the stop
    EXPECT_EQ(point->GetSpawnCount(), 0);
    EXPECT_EQ(point->GetTrackedCount(), 0);
    EXPECT_EQ(point->SpawnCharacter(1), nullptr);

    m_Services.m_World = nullptr;
    SpawnPoint* noWorld = MakePoint({});
    EXPECT_EQ(noWorld->SpawnCharacter(1), nullptr);
    m_Services.m_World = m_World.get();
}

TEST_F(SpawnPointTest, PlayableTakesTheCostumeOfThePlayersCharacter)
{
    CharacterDefinition* diver = AddCharacter("Diver");
    ASSERT_NE(diver, nullptr);
    diver->m_UnderWaterCostumeName.Assign("DiverWet");
    diver->m_OnLandCostumeName.Assign("DiverDry");
    m_Services.m_PlayerText = "Diver";
    for (bool underWater : {true, false})
    {
        SpawnPoint* point = MakePoint({{"IsPlayable", "true"}, {"IsPlayer", "true"},
                                       {"UnderWaterCostume", underWater ? "true" : "false"}});
        const char* costume = underWater ? "DiverWet" : "DiverDry";
        EXPECT_EQ(point->GetCharacterToCreateNameId().id, TypeName(costume).id);
        EXPECT_STREQ(point->m_CharacterUniqueIdentifierName.CStr(), costume);
        EXPECT_STREQ(point->m_CharacterToCreateName.CStr(), "Hunter");  // keeps its text
        EXPECT_EQ(m_Services.m_InventoryName, costume);
    }
}

TEST_F(SpawnPointTest, DisablingLetsGoOfTheCharactersAndClearingDropsTheirLinks)
{
    SpawnPoint* point = MakePoint({{"NumCharactersInPool", "2"}, {"DisableCharactersOnDisable", "true"}});
    point->OnLevelEnter(m_World.get(), nullptr);
    ASSERT_EQ(point->GetTrackedCount(), 2);
    RecordingCharacter* a = Tracked(point, 0);
    RecordingCharacter* b = Tracked(point, 1);
    point->Pause();
    EXPECT_EQ(point->GetTrackedCount(), 0);
    EXPECT_EQ(a->m_Deactivations, 1);
    EXPECT_EQ(b->m_Deactivations, 1);

    SpawnPoint* other = MakePoint({{"NumCharactersInPool", "2"}});
    other->OnLevelEnter(m_World.get(), nullptr);
    RecordingCharacter* c = Tracked(other, 0);
    other->ClearCharacters();
    EXPECT_EQ(c->GetSpawnPoint(), nullptr);
    EXPECT_EQ(other->GetTrackedCount(), 0);
    other->ForgetCharacter(c);  // not tracked: nothing
    other->ReleaseCharacter(nullptr);
}
}  // namespace

namespace
{
TEST_F(SpawnPointTest, PreloadingLoadsTheCharactersTheSpawnPointsName)
{
    const std::string dir = "Character/Ghost/";
    Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
    Write(dir + "Behaviours.xml", "<Behaviours/>");
    CharacterDefinition* ghost = m_Game->GetCharacterResourceManager().AddDefinition("Ghost", dir.c_str(), "Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->AreResourcesLoaded());
    Make<SpawnPoint>(0.0f, 0.0f, 10, 10, {{"CharacterToCreateName", "Ghost"}, {"SpawnBehaviourBaseType", "Float"}});
    m_World->GetGameObjectSystem().LoadCharacterDefinitions(*SpawnPoint::StaticType());
    EXPECT_TRUE(ghost->AreResourcesLoaded());
}
}  // namespace
