// The framework's start-up registration: runs once, and the types it enters are created
// by their ids afterwards.

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

TEST(KestGameRegistrationTest, RunsOnceAndLeavesItsTypesCreatable)
{
    RegisterEngineTypes();
    EXPECT_FALSE(AreGameTypesRegistered());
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
