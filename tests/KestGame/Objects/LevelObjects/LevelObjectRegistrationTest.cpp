// The level objects are known at start-up by FourCC and type name, each with its manager,
// and a definition file binds through that manager into the object's own record.

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class LevelObjectRegistrationTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        // The base fixture is set up first and the game types are registered on top of it, before
        // the test body looks up creators and managers.
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
    }
};

TEST_F(LevelObjectRegistrationTest, EachTypeHasItsCreatorsAndOneManagerUnderBothIds)
{
    struct Case
    {
        TypeId fourCC;
        const char* typeName;
        const char* recordName;
    } cases[] = {
        {TypeId("lexi"), "LevelExit", "LevelExitInfo"},
        {TypeId("ltmo"), "LevelTimerModifier", "LevelTimerModifierInfo"},
        {TypeId("cpoi"), "CheckPoint", "CheckPointInfo"},
        {TypeId("door"), "Door", "DoorInfo"},
        {TypeId("tche"), "TreasureChest", "TreasureChestInfo"},
        {TypeId("tcou"), "TreasureChestOut", "TreasureChestOutInfo"},
        {TypeId("tcin"), "TreasureChestIn", "TreasureChestInInfo"},
        {TypeId("tbeg"), "TerrainBegin", "TerrainBeginInfo"},
        {TypeId("tend"), "TerrainEnd", "TerrainEndInfo"},
    };
    // The health sits in ComponentInfo, not in an element named after one type's record, so the
    // same file can be loaded for each case.
    Write("Defs/Empty.xml", "<Definition><ComponentInfo><Params DefaultHealth=\"7\"/></ComponentInfo></Definition>");
    for (const Case& c : cases)
    {
        const TypeName name(c.typeName);
        IGameObjectResourceManager* manager = GetResourceManager(c.fourCC);
        ASSERT_NE(nullptr, manager) << c.typeName;
        // The FourCC and the type name id must lead to the same manager instance, not merely to
        // two managers of one kind.
        EXPECT_EQ(manager, GetResourceManager(name.id)) << c.typeName;
        EXPECT_EQ(name.id, ResourceManagerRegistry::Instance().GetCreatorName(c.fourCC)) << c.typeName;

        KestStrongRef<GameObject> object(NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, name.id));
        ASSERT_TRUE(object) << c.typeName;
        EXPECT_EQ(c.fourCC, *object->GetType());
        EXPECT_STREQ(c.typeName, object->GetTypeName());
        // Both flags come from the creator here; objects made with plain new, as in the
        // level-object scene, have to set them by hand.
        EXPECT_TRUE(object->m_bManaged);
        EXPECT_TRUE(object->m_bHeapOwned);
        // The second route goes through the registry of the base class KestNode, keyed by FourCC,
        // and must also yield a scene node.
        KestStrongRef<KestNode> byFourCC(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, c.fourCC));
        ASSERT_TRUE(byFourCC) << c.typeName;
        EXPECT_NE(nullptr, AsSceneNode(byFourCC.Get()));

        // The manager reads the file into the type's own record.
        ASSERT_EQ(1, object->Load("Defs/Empty.xml")) << c.typeName;
        ASSERT_NE(nullptr, object->GetDefinition());
        // Checking the record's name shows that the manager created the type's own record and not
        // just a common base. The 7 below shows that the shared fields were read into it.
        EXPECT_EQ(TypeName(c.recordName).id, object->GetDefinition()->GetTypeNameId().id) << c.typeName;
        EXPECT_EQ(7, object->GetDefinition()->m_DefaultHealth);
    }

    Write("Defs/Timer.xml",
          "<Definition><LevelTimerModifierInfo><Params Time=\"-2.5\"/></LevelTimerModifierInfo></Definition>");
    KestStrongRef<GameObject> modifier(
        NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, TypeName("LevelTimerModifier").id));
    ASSERT_EQ(1, modifier->Load("Defs/Timer.xml"));
    // The cast is valid because the object was created under this type's name. The negative value
    // must survive the reading, since it shortens a limit.
    EXPECT_FLOAT_EQ(-2.5f, static_cast<LevelTimerModifier*>(modifier.Get())->GetInfo()->m_Time);
}
}  // namespace
