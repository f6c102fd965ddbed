// Registering a managed game-object type under the manager name its game gives it ("…Mgr")
// or, without one, under the type name followed by "Manager".

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char kRegistrationTag[] = "ObjectTypeRegistrationTest";

class ObjectTypeRegistrationTest : public KestGameObjectFixture
{
};

}  // namespace

TEST_F(ObjectTypeRegistrationTest, AManagerIsFoundByTheNameItWasRegisteredUnder)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    ASSERT_TRUE(RegisterManagedObjectType<KestTestCrate>("TestCrateMgr"));
    EXPECT_EQ(1, RegisterObjectManager<KestTestBarrel>(""));  // an empty name is no name

    IGameObjectResourceManager* crates = GetResourceManager(*KestTestCrate::StaticType());
    ASSERT_NE(nullptr, crates);
    EXPECT_STREQ("TestCrateMgr", crates->GetName());
    EXPECT_EQ(crates, registry.Find(ResourceManagerRegistry::kManagerTypes, TypeName("TestCrateMgr").id));
    EXPECT_EQ(nullptr, registry.Find(ResourceManagerRegistry::kManagerTypes, TypeName("TestCrateManager").id));
    EXPECT_EQ(crates, GetResourceManager(KestTestCrate::GetStaticTypeName().id));

    IGameObjectResourceManager* barrels = GetResourceManager(*KestTestBarrel::StaticType());
    ASSERT_NE(nullptr, barrels);
    EXPECT_STREQ("TestBarrelManager", barrels->GetName());
    EXPECT_EQ(barrels, registry.Find(ResourceManagerRegistry::kManagerTypes, TypeName("TestBarrelManager").id));

    // The named registration made the creators too: a crate is made by its FourCC.
    KestStrongRef<KestNode> crate(NodeTypeRegistry<KestNode>::Instance().Create(kRegistrationTag, *KestTestCrate::StaticType()));
    EXPECT_NE(nullptr, NodeCast<KestTestCrate>(crate.Get()));
    // A second registration under another name keeps the first manager.
    EXPECT_EQ(0, RegisterObjectManager<KestTestCrate>("OtherCrateMgr"));
    EXPECT_EQ(crates, GetResourceManager(*KestTestCrate::StaticType()));
}
