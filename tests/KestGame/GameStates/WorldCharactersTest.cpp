// The characters of a running level: at level entry the World loads the definitions its
// spawn points and treasure chests name, the spawn points create their characters with their
// emitters, the characters take part in the depth sort, and a joint that went with a body is
// not released again by its owner.

#include "KestGame/GameStates/RunningWorldTestSupport.h"

#include "KestGame/Objects/LevelObjects/LevelObjects.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"

namespace
{
class WorldCharactersTest : public RunningWorldFixture
{
protected:
    /// A spawn point of the level creating the catalogue's character in "Idle".
    SpawnPoint* MakeSpawnPoint(World* world, const char* character, float x, float y)
    {
        return NodeCast<SpawnPoint>(MakeLevelObject(world, *SpawnPoint::StaticType(), x, y,
                                                    {{"CharacterToCreateName", character},
                                                     {"SpawnBehaviourBaseType", "Idle"}}));
    }

    /// A character of the World's character manager, respawned in "Idle" at (x, y).
    GameCharacter* MakeCharacter(World* world, const char* name, float x, float y)
    {
        GameCharacter* character = world->GetCharacterMgr().CreateCharacter(TypeName("Crew"), TypeName(name), x, y,
                                                                            0.0f, false, 1, 0, 0, nullptr);
        if (character)
            character->Respawn(x, y, 1, TypeName("Idle"), 1);
        return character;
    }

    static GameCharacter* FindCharacter(World* world, const char* name)
    {
        return world->GetCharacterMgr().FindCharacter(TypeName(name), false);
    }
};

}  // namespace

TEST_F(WorldCharactersTest, SpawnPointsOfARunningLevelCreateTheirCharactersWithTheirEmitters)
{
    Write("Particles/Emitters/Dust.xml", "<Definition><EmitterInfo/></Definition>");
    CharacterDefinition* ghost =
        AddCharacter("Ghost", "<Emitter><Resource Identifier='Dust' Path='Particles/Emitters/Dust.xml'/></Emitter>");
    CharacterDefinition* chesty = AddCharacter("Chesty");
    CharacterDefinition* other = AddCharacter("Other");
    ASSERT_TRUE(ghost && chesty && other);
    other->LoadResources();  // left from an earlier level

    World* world = StartWorld();
    ASSERT_NE(nullptr, MakeSpawnPoint(world, "Ghost", 100.0f, 200.0f));
    ASSERT_NE(nullptr, MakeLevelObject(world, *TreasureChest::StaticType(), 300.0f, 200.0f,
                                       {{"CharacterTypeName", "Chesty"}}));
    world->OnLevelEnter();

    // Exactly the definitions the level names are loaded.
    EXPECT_TRUE(ghost->AreResourcesLoaded());
    EXPECT_TRUE(chesty->AreResourcesLoaded());
    EXPECT_FALSE(other->AreResourcesLoaded());

    GameCharacter* character = FindCharacter(world, "Ghost");
    ASSERT_NE(nullptr, character);
    EXPECT_TRUE(character->IsActive());
    EXPECT_EQ(ghost, character->GetCharacterDefinition());
    ASSERT_EQ(1u, character->GetEmitterInstances().size());
    EmitterHandle* dust = character->GetEmitterInstances().begin()->second.Get();
    ASSERT_NE(nullptr, dust);
    EXPECT_NE(nullptr, dust->GetEmitterInfo());  // bound by the game's emitter system
}

TEST_F(WorldCharactersTest, CharactersAreDrawnInTheOrderOfTheirHeightWhileActive)
{
    ASSERT_NE(nullptr, AddCharacter("High"));
    ASSERT_NE(nullptr, AddCharacter("Low"));
    World* world = StartWorld();
    MakeSpawnPoint(world, "High", 100.0f, 300.0f);
    MakeSpawnPoint(world, "Low", 150.0f, 100.0f);
    world->OnLevelEnter();
    GameCharacter* high = FindCharacter(world, "High");
    GameCharacter* low = FindCharacter(world, "Low");
    ASSERT_TRUE(high && low);

    // Band 4 from its minimum, lowest y first.
    world->GetGameObjectSystem().DepthSort();
    EXPECT_EQ(35000.0f, low->GetPosition()[2]);
    EXPECT_EQ(35001.0f, high->GetPosition()[2]);

    // A deactivated character that is neither dying nor holding its fire keeps its depth.
    low->Deactivate(false);
    world->GetGameObjectSystem().DepthSort();
    EXPECT_EQ(35000.0f, high->GetPosition()[2]);
    EXPECT_EQ(35000.0f, low->GetPosition()[2]);
}

TEST_F(WorldCharactersTest, AJointThatWentWithItsBodyIsNotReleasedAgainAtTheAddressOfAnotherJoint)
{
    CharacterDefinition* crew = AddCharacter(
        "Crew", "<Physics><Body><Entity Type='Box' Name='BodyBox' Width='20' Height='40' Density='1'/></Body>"
                "</Physics>");
    ASSERT_NE(nullptr, crew);
    crew->LoadResources();
    World* world = StartWorld();
    b2World* physics = world->GetPhysics().GetBox2DWorld();
    GameCharacter* firstVehicle = MakeCharacter(world, "Vehicle1", 0.0f, 100.0f);
    GameCharacter* firstCrew = MakeCharacter(world, "Crew1", 30.0f, 100.0f);
    GameCharacter* secondVehicle = MakeCharacter(world, "Vehicle2", 300.0f, 100.0f);
    GameCharacter* secondCrew = MakeCharacter(world, "Crew2", 330.0f, 100.0f);
    ASSERT_TRUE(firstVehicle && firstCrew && secondVehicle && secondCrew);
    ASSERT_NE(nullptr, firstCrew->GetBox2DBody());

    firstVehicle->AttachWithJoint(firstCrew, false);
    const b2Joint* first = firstVehicle->GetJoint();
    ASSERT_NE(nullptr, first);
    // The crew's body goes, and Box2D takes the joint with it: its owner lets go of it.
    firstCrew->Deactivate(false);
    EXPECT_EQ(0, physics->GetJointCount());
    EXPECT_EQ(nullptr, firstVehicle->GetJoint());

    // Box2D's allocator hands the freed block to the next joint.
    secondVehicle->AttachWithJoint(secondCrew, false);
    ASSERT_EQ(first, secondVehicle->GetJoint());
    firstVehicle->ReleaseJoint(true);  // the late release of the first pair
    EXPECT_EQ(1, physics->GetJointCount());
    EXPECT_TRUE(world->GetPhysics().HasJoint(secondVehicle->GetJoint()));

    // The second owner's own release still destroys its joint, once.
    secondVehicle->ReleaseJoint(true);
    EXPECT_EQ(0, physics->GetJointCount());
}
