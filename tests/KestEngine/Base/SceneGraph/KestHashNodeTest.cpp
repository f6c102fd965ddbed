// The hash node: its text property stores the interned hash of the text and writes the
// interned text back.

#include "KestEngine/Base/SceneGraph/KestHashNode.h"

#include "Support/KestIdMapVisitor.h"

#include <gtest/gtest.h>

namespace
{

TEST(HashNodeTest, LoadingATextStoresItsInternedHash)
{
    KestHashNode node;
    EXPECT_EQ(TypeId(), node.GetHash().id);

    KestIdMapVisitor reader(true);
    reader.m_Values["hash"] = "Ref_Terrain";
    node.VisitProperties(&reader);
    EXPECT_EQ(KestStringRef("Ref_Terrain").GetHash(), node.GetHash().id.code);
    EXPECT_EQ(Fnv1aString("Ref_Terrain"), node.GetHash().id.code);
    EXPECT_EQ(0u, node.GetHash().id.extra);
    EXPECT_STREQ("Ref_Terrain", node.GetHash().name.CStr());

    // An empty text leaves the hash as it is.
    KestIdMapVisitor empty(true);
    empty.m_Values["hash"] = "";
    node.VisitProperties(&empty);
    EXPECT_EQ(Fnv1aString("Ref_Terrain"), node.GetHash().id.code);

    KestIdMapVisitor writer;
    node.VisitProperties(&writer);
    EXPECT_EQ("Ref_Terrain", writer.m_Values["hash"]);
    // The scene-node properties come first.
    EXPECT_EQ("hash", writer.m_Order.back());
}

TEST(HashNodeTest, ANodeWithoutHashWritesAnEmptyText)
{
    KestHashNode node;
    KestIdMapVisitor writer;
    node.VisitProperties(&writer);
    ASSERT_EQ(1u, writer.m_Values.count("hash"));
    EXPECT_EQ("", writer.m_Values["hash"]);
}

TEST(HashNodeTest, TheRegistryMakesHashNodes)
{
    KestHashNode::RegisterType();
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", TypeId('s', 'n', 'w', 'h'));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(TypeId('s', 'n', 'w', 'h'), *node->GetType());
    EXPECT_TRUE(IsSceneNodeType(TypeId('s', 'n', 'w', 'h')));
    delete node;
}

}  // namespace
