// The level objects' display node types the engine reaches by type id: registered as
// scene nodes, created by id, accepted by exactly their own checked cast, and loaded
// from node files like any scene node.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/Decal.h"
#include "KestGame/Objects/LevelNodeTypes.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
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

KestStrongRef<KestSceneNode> Create(const TypeId& id)
{
    return KestStrongRef<KestSceneNode>(
        static_cast<KestSceneNode*>(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, id)));
}

KestStrongRef<KestSceneNode> Visual(const char* name)
{
    KestStrongRef<KestSceneNode> node = Create(*KestSceneNode::StaticType());
    TypeId id;
    id.FourCCFromString(name);
    node->SetName(id);
    node->SetBounds(Vector3(-10.0f, -5.0f, 0.0f), Vector3(10.0f, 5.0f, 0.0f));
    return node;
}
} // namespace

// The engine takes a Decal for a button and an 'rfnt' node for a text node by their
// type ids: each must be the class it is taken for.
TEST(LevelNodeTypesTest, DecalIsAButtonAndTheTextNodeIsAFontHandle)
{
    RegisterOnce();
    KestStrongRef<KestSceneNode> decal = Create(*Decal::StaticType());
    ASSERT_TRUE(decal);
    KestButton* button = NodeCast<KestButton>(decal.Get());
    ASSERT_EQ(button, static_cast<KestButton*>(NodeCast<Decal>(decal.Get())));

    // The button's child handling: a state's child is shown only in that state.
    KestStrongRef<KestSceneNode> idle = Visual("idle");
    KestStrongRef<KestSceneNode> down = Visual("down");
    idle->SetParent(decal.Get());
    down->SetParent(decal.Get());
    EXPECT_EQ(button->GetVisual(KestButton::kDown), down.Get());
    EXPECT_FALSE(down->IsVisible());
    EXPECT_TRUE(idle->IsVisible());
    // Its hit test, over the bounds fitted to the children.
    EXPECT_EQ(button->IsPointInside(9.0f, 4.0f), 1);
    EXPECT_EQ(button->IsPointInside(11.0f, 0.0f), 0);

    // AssignCamera writes the button's camera member: the Decal has one.
    KestStrongRef<KestSceneNode> root = Create(*KestSceneNode::StaticType());
    decal->SetParent(root.Get());
    KestStrongRef<KestCamera> camera(new KestCamera());
    camera->m_bManaged = true;
    camera->m_bHeapOwned = true;
    EXPECT_EQ(KestButton::AssignCamera(root.Get(), camera.Get()), 1);
    EXPECT_EQ(button->GetCamera(), camera.Get());
    decal->SetParent(nullptr);
    button->SetCamera(nullptr);

    KestStrongRef<KestSceneNode> text = Create(TypeId("rfnt"));
    ASSERT_TRUE(text);
    KestFontHandleBase* handle = KestFontHandleBase::AsTextNode(text.Get());
    ASSERT_EQ(handle, static_cast<KestFontHandleBase*>(NodeCast<ColourCycleBounceNode>(text.Get())));
    // The font handle's own text storage, with its command and character capacities.
    EXPECT_EQ(handle->GetCommandCapacity(), 10);
    EXPECT_EQ(handle->GetCharCapacity(), 128);
    EXPECT_EQ(handle->GetNumPrintCommands(), 0);
}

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

    // Every display, transition and utility node type, with the engine's casts for the
    // sprite-like and text types.
    const char* const kIds[] = {"bnod", "bspr", "deca", "edcn", "esno", "ftsn", "hbar", "mion", "mrsn", "msfx", "rfnt",
                                "rspr", "rnod", "sudn", "scre", "sanr", "sion", "sspr", "tasn"};
    for (const char* text : kIds)
    {
        TypeId id;
        id.FourCCFromString(text);
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, id));
        ASSERT_TRUE(node) << text;
        EXPECT_EQ(id, *node->GetType()) << text;
        EXPECT_NE(AsSceneNode(node.Get()), nullptr) << text;
        const bool spriteLike = id == TypeId("rspr") || id == TypeId("sspr") || id == TypeId("bspr");
        EXPECT_EQ(spriteLike, AsSpriteHandle(node.Get()) != nullptr) << text;
        EXPECT_EQ(id == TypeId("rfnt"), KestFontHandleBase::AsTextNode(node.Get()) != nullptr) << text;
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
