// The level objects' display node types the engine reaches by type id: registered as
// scene nodes, created by id, accepted by exactly their own checked cast, and loaded
// from node files like any scene node.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/ColourCycleBounceNode.h"
#include "KestGame/Objects/Decal.h"
#include "KestGame/Objects/LevelNodeTypes.h"
#include "KestGame/Objects/SlideTransitionNode.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
void RegisterOnce()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ASSERT_TRUE(KestSceneNode::RegisterType());
    ASSERT_TRUE(RegisterLevelNodeTypes());
}
} // namespace

TEST(LevelNodeTypesTest, EachTypeIsCreatedByItsIdAndCastOnlyToItself)
{
    RegisterOnce();
    struct Case
    {
        TypeId id;
    } cases[] = {{TypeId("rfnt")}, {TypeId("sion")}, {TypeId("deca")}};
    for (const Case& c : cases)
    {
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, c.id));
        ASSERT_TRUE(node);
        EXPECT_EQ(*node->GetType(), c.id);
        EXPECT_TRUE(node->m_bManaged);
        EXPECT_NE(AsSceneNode(node.Get()), nullptr);
        EXPECT_EQ(NodeCast<ColourCycleBounceNode>(node.Get()) != nullptr, c.id == TypeId("rfnt"));
        EXPECT_EQ(NodeCast<SlideTransitionNode>(node.Get()) != nullptr, c.id == TypeId("sion"));
        EXPECT_EQ(NodeCast<Decal>(node.Get()) != nullptr, c.id == TypeId("deca"));
        EXPECT_EQ(NodeCast<KestSceneNode>(node.Get()), nullptr);  // never a base-class cast
    }

    KestTestLog log;
    EXPECT_FALSE(RegisterLevelNodeTypes());  // a second registration keeps the first
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
}

TEST(LevelNodeTypesTest, LayoutsWithTheseNodesLoad)
{
    RegisterOnce();
    KestTempDir dir;
    KestRootedFileSystem main(dir.Path());
    MemFileSystem memory;
    main.Init();
    memory.Init();
    KestFileSystem* previousMain = SetMainFileSystem(&main);
    KestFileSystem* previousMemory = SetMemFileSystem(&memory);
    ASSERT_TRUE(KestWriteFile(dir / "layout.xml", "<KestXMLNodeFile Version=\"1\">"
                                                  "<sion Name=\"anch\" numc=\"2\">"
                                                  "<rfnt Name=\"titl\"/><deca Name=\"deco\" posx=\"4\"/>"
                                                  "</sion></KestXMLNodeFile>"));
    {
        KestSceneNode root;
        ASSERT_EQ(root.LoadXml("layout.xml"), 1);
        SlideTransitionNode* anchor = NodeCast<SlideTransitionNode>(root.GetChild(0));
        ASSERT_NE(anchor, nullptr);
        ASSERT_EQ(anchor->GetChildCount(), 2);
        EXPECT_NE(NodeCast<ColourCycleBounceNode>(anchor->GetChild(0)), nullptr);
        EXPECT_NE(NodeCast<Decal>(anchor->GetChild(1)), nullptr);
        EXPECT_EQ(anchor->GetChild(1)->GetPosition()[0], 4.0f);

        KestStrongRef<KestSceneNode> copy = anchor->Copy();
        ASSERT_TRUE(copy);
        EXPECT_NE(NodeCast<Decal>(copy->GetChild(1)), nullptr);
    }
    SetMainFileSystem(previousMain);
    SetMemFileSystem(previousMemory);
}
