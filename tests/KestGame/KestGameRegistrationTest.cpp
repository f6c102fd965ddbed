// The framework's start-up registration: runs once, and the types it enters are created
// by their ids afterwards.

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

TEST(KestGameRegistrationTest, RunsOnceAndLeavesItsTypesCreatable)
{
    RegisterEngineTypes();
    // The first call, in a process where nothing has registered the framework yet: another
    // test of this program may have registered it in this one, so a child process that
    // starts afresh and runs this test up to here makes it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = AreGameTypesRegistered();
            const bool registered = RegisterGameTypes();
            std::_Exit(!before && registered && AreGameTypesRegistered() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(RegisterGameTypes());
    EXPECT_TRUE(AreGameTypesRegistered());

    KestTestLog log;
    EXPECT_TRUE(RegisterGameTypes());  // a second call registers nothing again
    EXPECT_FALSE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));

    const TypeId ids[] = {TypeId("comp"), TypeId("dpgo"), TypeId("kpgo"), TypeId("spgo"),
                          TypeId("deca"), TypeId("rfnt"), TypeId("sion"), TypeId("gcha"),
                          TypeId("sgrh"), TypeId("weap"), TypeId("emit")};
    for (const TypeId& id : ids)
    {
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, id));
        ASSERT_TRUE(node);
        EXPECT_EQ(*node->GetType(), id);
        EXPECT_NE(AsSceneNode(node.Get()), nullptr);  // node files attach them
    }
    GameObject* character =
        NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, TypeName("GameCharacter").id);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(*character->GetType(), TypeId("gcha"));
    delete character;

    // The live weapon: by name as a game object, and by FourCC in its own registry, from
    // which the weapon catalogue makes its prototypes.
    GameObject* weapon = NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, TypeName("WeaponHandle").id);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(*weapon->GetType(), TypeId("weap"));
    delete weapon;
    WeaponHandle* prototype = NodeTypeRegistry<WeaponHandle>::Instance().Create(KEST_ALLOC_TAG, TypeId("weap"));
    ASSERT_NE(prototype, nullptr);
    delete prototype;
}

TEST(KestGameRegistrationTest, EnemiesAndTheirBehavioursAreCreatableByName)
{
    RegisterEngineTypes();
    RegisterGameTypes();

    GameObject* enemy = NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, TypeName("Enemy").id);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(*enemy->GetType(), TypeId("enem"));
    delete enemy;

    // Every enemy behaviour fits the behaviour block every character reserves.
    const size_t sizes[] = {sizeof(EnemyBehaviourIdle), sizeof(EnemyBehaviourDash), sizeof(EnemyBehaviourJumpStart),
                            sizeof(EnemyBehaviourHover), sizeof(EnemyBehaviourHeli01GunnerPullLever),
                            sizeof(EnemyBehaviourEnemyHeliSpinDeath), sizeof(EnemyBehaviourEnemyJeepDrive),
                            sizeof(EnemyBehaviourMotorbike01SpinAndExplode), sizeof(EnemySpineBehaviour)};
    for (size_t size : sizes)
        EXPECT_GE(LargestBehaviourSize(), size);
    size_t rows = 0;
    for (const BehaviourRegistration* row = kEnemyBehaviours; *row; ++row)
        ++rows;
    EXPECT_EQ(30u, rows);

    const size_t blockSize = LargestBehaviourSize();
    std::vector<std::max_align_t> memory(blockSize / sizeof(std::max_align_t) + 1);
    void* block = memory.data();
    behaviour* walk = CreateBehaviour(*EnemyBehaviourWalk::StaticType(), block, blockSize, nullptr, Vector2());
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ("Walk", walk->GetKey());
    DestroyBehaviour(walk);
    EXPECT_EQ(nullptr, CreateBehaviour(TypeName("EnemyBehaviourNotThere").id, block, blockSize, nullptr, Vector2()));
    ASSERT_NE(nullptr, BehaviourTypeRegistry::Instance().Find(TypeName("EnemySpineBehaviour").id));

    // A second registration of a class is refused and logged; the first stays.
    KestTestLog log;
    EXPECT_FALSE(RegisterBehaviourType<EnemyBehaviourWalk>());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));

    // The character types.
    CharacterDefinition definition;
    const char* names[] = {"Land", "Air", "LandVehicle", "AirVehicle"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(i, definition.GetCharacterType(names[i]));
}
