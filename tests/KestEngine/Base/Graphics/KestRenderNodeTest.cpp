/*
 * Checks when a render node stands in a layer list and where in it. Layer, priority, play state
 * and destruction each move a node in or out of the lists of the installed RenderLayerSet, which
 * the nodes find through a global rather than being handed one. The fixture installs its own set
 * for each test, and the tests compare a locked copy of a list with the expected order of nodes.
 * Later tests cover offsets, depth, properties, a set destroyed before its nodes, and several
 * threads changing one list.
 */
#include "KestEngine/Base/Graphics/KestRenderNode.h"

#include "Support/KestTestResources.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/// Installs its own layer set (and a manager the handles load through) for each test.
class RenderNodeTest : public ::testing::Test
{
protected:
    // The handles reach both the layer set and the manager through globals, so these must point at
    // this fixture before a test makes its first node. The resource counters are shared between
    // tests and start afresh here.
    RenderNodeTest() : m_Manager("TestResourceManager", KestResourceManager::kKeyName)
    {
        m_Previous = SetRenderLayerSet(&m_Set);
        KestTestResource::ResetCounters();
        KestTestHandleManager() = &m_Manager;
    }
    // The globals are put back in the destructor body, which runs before the members are
    // destroyed, so neither is left pointing at a dead manager or set.
    ~RenderNodeTest() override
    {
        KestTestHandleManager() = nullptr;
        SetRenderLayerSet(m_Previous);
    }

    // Copies the list under its lock, so a test can compare the result after the lock is gone. The
    // list pointer is used unchecked: pass only a layer that has a list, 0 to 31.
    std::vector<RenderNode*> ListOf(uint32_t layer)
    {
        RenderLayerList* list = m_Set.GetList(layer);
        KestScopedLock lock(list->GetLock());
        return std::vector<RenderNode*>(list->begin(), list->end());
    }

    KestTestResourceManager m_Manager;
    RenderLayerSet m_Set;
    // Not owned: the set that was installed before this test, kept only to be put back.
    RenderLayerSet* m_Previous;
};

TEST_F(RenderNodeTest, ListsOrderByPriorityThenByEntry)
{
    KestTestRenderHandle a, b, c, d, e;
    a.SetSortPriority(5);
    b.SetSortPriority(1);
    c.SetSortPriority(5);
    d.SetSortPriority(3);
    e.SetSortPriority(1);
    // Lower priorities come first and equals keep the order they entered in. b goes before a, c
    // after a, d between b and a, and e after b, which gives 1, 1, 3, 5, 5.
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&b, &e, &d, &a, &c}));
    EXPECT_EQ(a.GetState(), kSceneNodeStopped);  // listed without playing

    c.SetSortPriority(2);  // lowered: re-inserted before the higher ones
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&b, &e, &c, &d, &a}));
    b.SetSortPriority(5);  // raised to an equal: after the one already there
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&e, &c, &d, &a, &b}));
    e.SetSortPriority(1);  // unchanged: keeps its place
    EXPECT_EQ(ListOf(0).front(), &e);
}

TEST_F(RenderNodeTest, NegativePriorityKeepsTheNodeOutOfEveryList)
{
    KestTestRenderHandle node;
    node.SetSortPriority(4);
    ASSERT_TRUE(node.IsInLayerList());
    node.SetSortPriority(-1);
    EXPECT_FALSE(node.IsInLayerList());
    EXPECT_EQ(node.GetSortPriority(), -1);
    EXPECT_TRUE(ListOf(0).empty());
    node.SetRenderLayer(2);  // a layer alone does not list a node with a negative priority
    EXPECT_TRUE(ListOf(2).empty());
    // The node remembered layer 2 while it was unlisted, so a priority of zero or more is enough
    // to bring it back there.
    node.SetSortPriority(5);
    EXPECT_EQ(ListOf(2), (std::vector<RenderNode*>{&node}));
}

TEST_F(RenderNodeTest, LayersAboveThirtyOneAreStoredButListedNowhere)
{
    KestTestRenderHandle node;
    node.SetRenderLayer(3);
    ASSERT_EQ(ListOf(3), (std::vector<RenderNode*>{&node}));
    node.SetRenderLayer(40);
    EXPECT_TRUE(ListOf(3).empty());
    EXPECT_EQ(node.GetRenderLayer(), 40u);
    // Being marked as listed and having a list are separate facts: with layer 40 the node counts
    // as listed although there is no list behind it. Code that follows the flag must still expect
    // a null list.
    EXPECT_TRUE(node.IsInLayerList());
    EXPECT_EQ(node.GetLayerList(), nullptr);
    node.Pause();  // not playing, yet it leaves
    EXPECT_FALSE(node.IsInLayerList());
    node.SetRenderLayer(3);
    EXPECT_EQ(ListOf(3), (std::vector<RenderNode*>{&node}));
}

TEST_F(RenderNodeTest, PlayEntersAndPauseAndStopLeave)
{
    KestTestRenderHandle node;
    // Loading binds the resource and leaves the node paused; it takes Play to enter the list.
    ASSERT_EQ(node.Load("res"), 1);
    EXPECT_EQ(node.GetState(), kSceneNodePaused);
    EXPECT_TRUE(ListOf(0).empty());

    node.Play();
    EXPECT_EQ(node.GetState(), kSceneNodePlaying);
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&node}));
    node.Pause();
    EXPECT_EQ(node.GetState(), kSceneNodePaused);
    EXPECT_TRUE(ListOf(0).empty());
    node.Play();
    EXPECT_EQ(ListOf(0).size(), 1u);

    node.Stop();  // only leaves: resource and State stay
    EXPECT_TRUE(ListOf(0).empty());
    EXPECT_NE(node.GetResource(), nullptr);
    EXPECT_EQ(node.GetState(), kSceneNodePlaying);
    // The state still says playing after Stop, so Play may not return early on the state alone, or
    // the node would stay out of its list.
    node.Play();
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&node}));

    // A resource that refuses leaves a paused node paused and out of its list.
    node.Pause();
    // The node is paused first because Stop would have left the state at playing, and the refusal
    // could then not be told from a successful Play.
    static_cast<KestTestResource*>(node.GetResource())->m_PlayAnswer = 0;
    node.Play();
    EXPECT_EQ(node.GetState(), kSceneNodePaused);
    EXPECT_TRUE(ListOf(0).empty());
}

TEST_F(RenderNodeTest, RebindingMovesTheNodeBetweenHandleLists)
{
    // A render node's Stop keeps its resource; binding must still take it off that
    // resource's handle list.
    KestTestRenderHandle node;
    ASSERT_EQ(node.Load("first"), 1);
    // This reference keeps the first resource alive once the node has moved on, so its counts can
    // still be read.
    KestStrongRef<KestResourceBase> first(node.GetResource());
    ASSERT_EQ(node.Load("first"), 1);
    // Binding the same resource again must not enter the node twice: the count stays 1, not 2.
    EXPECT_EQ(first->GetCount(), 1);
    ASSERT_EQ(node.Load("second"), 1);
    EXPECT_EQ(first->GetCount(), 0);
    // The one strong reference left is the test's own, so the node has given up its reference as
    // well as its place in the handle list.
    EXPECT_EQ(first->GetStrongCount(), 1);
    EXPECT_EQ(node.GetResource()->GetCount(), 1);
}

TEST_F(RenderNodeTest, UnboundNodeNeverPlays)
{
    KestTestRenderHandle node;
    // Without a resource Play changes nothing, neither state nor list, whereas setting a layer or
    // priority lists even an unbound node.
    node.Play();
    EXPECT_EQ(node.GetState(), kSceneNodeStopped);
    EXPECT_FALSE(node.IsInLayerList());
    EXPECT_TRUE(ListOf(0).empty());
}

TEST_F(RenderNodeTest, DestroyedNodeLeavesItsList)
{
    KestTestRenderHandle keep;
    keep.SetRenderLayer(7);
    {
        // The inner scope destroys this node while the list lives on. Lists hold plain pointers,
        // so a node that did not take itself out would leave a dangling one.
        KestTestRenderHandle gone;
        gone.SetRenderLayer(7);
        ASSERT_EQ(ListOf(7).size(), 2u);
    }
    EXPECT_EQ(ListOf(7), (std::vector<RenderNode*>{&keep}));
}

TEST_F(RenderNodeTest, LayerAndPriorityTogetherMoveOnlyOnChange)
{
    KestTestRenderHandle a, b;
    a.SetLayerAndPriority(6, 10);
    b.SetLayerAndPriority(6, 10);
    a.SetLayerAndPriority(6, 10);  // unchanged: a stays first
    EXPECT_EQ(ListOf(6), (std::vector<RenderNode*>{&a, &b}));
    a.SetLayerAndPriority(8, 10);
    EXPECT_EQ(ListOf(6), (std::vector<RenderNode*>{&b}));
    EXPECT_EQ(ListOf(8), (std::vector<RenderNode*>{&a}));
    a.SetLayerAndPriority(8, -3);
    EXPECT_TRUE(ListOf(8).empty());
    EXPECT_FALSE(a.IsInLayerList());
}

TEST_F(RenderNodeTest, OffsetsAreAddedToWhatANodeIsGiven)
{
    // The offsets are set before the node is given its values, 3 + 2 = 5 and 1 + 10 = 11. They
    // belong to this test's set and go with it.
    m_Set.SetLayerOffset(2);
    m_Set.SetPriorityOffset(10);
    KestTestRenderHandle node;
    node.SetRenderLayer(3);
    node.SetSortPriority(1);
    EXPECT_EQ(node.GetRenderLayer(), 5u);
    EXPECT_EQ(node.GetSortPriority(), 11);
    EXPECT_EQ(ListOf(5), (std::vector<RenderNode*>{&node}));
}

TEST_F(RenderNodeTest, PriorityFromDepthIsClamped)
{
    KestTestRenderHandle node;
    node.SetPosition(0.0f, 0.0f, 300.0f);
    node.SetSortPriorityFromDepth();
    // The priority is 100000 less the depth, 100000 - 300 = 99700, so farther nodes come earlier
    // in the list.
    EXPECT_EQ(node.GetSortPriority(), 99700);
    EXPECT_EQ(ListOf(0), (std::vector<RenderNode*>{&node}));
    node.SetPosition(0.0f, 0.0f, 1.0e12f);
    node.SetSortPriorityFromDepth();
    // 100000 - 1e12 lies far below the int range, where a plain float conversion is undefined, so
    // the lowest int is used. Being negative, it also takes the node out of its list.
    EXPECT_EQ(node.GetSortPriority(), INT32_MIN);
    EXPECT_TRUE(ListOf(0).empty());
}

TEST_F(RenderNodeTest, ListsThatGoFirstLeaveNodesSafe)
{
    KestTestRenderHandle node;
    {
        RenderLayerSet local;
        SetRenderLayerSet(&local);
        node.SetRenderLayer(4);
        ASSERT_EQ(node.GetLayerList(), local.GetList(4));
    }
    EXPECT_EQ(GetRenderLayerSet(), nullptr);  // the set uninstalled itself
    EXPECT_EQ(node.GetLayerList(), nullptr);
    EXPECT_TRUE(node.IsInLayerList());
    node.SetRenderLayer(4);  // equal and listed: nothing
    // The node still counts as listed, so setting the same layer again does nothing. Pausing
    // clears that mark and lets the last SetRenderLayer enter the newly installed set.
    node.Pause();
    EXPECT_FALSE(node.IsInLayerList());
    SetRenderLayerSet(&m_Set);
    node.SetRenderLayer(4);
    EXPECT_EQ(ListOf(4), (std::vector<RenderNode*>{&node}));
}

TEST_F(RenderNodeTest, PropertiesApplyLayerAndPriorityTogether)
{
    KestTestRenderHandle writer;
    KestMapVisitor written;
    writer.VisitProperties(&written);
    // Only the last eight names are compared, so properties added ahead of the tint colour do not
    // disturb the check.
    const std::vector<std::string> tail(written.m_Order.end() - 8, written.m_Order.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TintColourR", "TintColourG", "TintColourB", "TintColourA",
                                              "RenderLayer", "SortPriority", "ZTest", "ZWrite"}));
    EXPECT_EQ(written.m_Order.front(), "Resource");
    EXPECT_EQ(written.m_Values["Resource"], "Invalid");
    EXPECT_EQ(written.m_Values["ZTest"], "1");
    EXPECT_EQ(written.m_Values["ZWrite"], "2");

    KestTestRenderHandle reader;
    KestMapVisitor values(true);
    // The text an unbound node writes for its resource must not be taken for a name to load, which
    // the load count of 0 confirms.
    values.m_Values["Resource"] = "Invalid";
    values.m_Values["RenderLayer"] = "4";
    values.m_Values["SortPriority"] = "7";
    values.m_Values["TintColourA"] = "0.5";
    reader.VisitProperties(&values);
    EXPECT_EQ(reader.m_Loads, 0);
    EXPECT_EQ(reader.GetState(), kSceneNodeStopped);
    EXPECT_EQ(reader.GetSortPriority(), 7);
    EXPECT_FLOAT_EQ(reader.GetTintColour()[3], 0.5f);
    EXPECT_EQ(ListOf(4), (std::vector<RenderNode*>{&reader}));
    EXPECT_EQ(reader.GetRenderObject(), nullptr);  // listed, yet never drawn
}

TEST_F(RenderNodeTest, NodesEnterAndLeaveWhileAListIsWalked)
{
    // Declared before the threads and destroyed after both are joined, so it covers their whole
    // run.
    KestTestThreading threading;
    const int kNodes = 64;
    std::vector<std::unique_ptr<KestTestRenderHandle>> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.emplace_back(new KestTestRenderHandle);
    std::atomic<bool> done{false};
    // Holds the list's lock for a whole walk and expects priorities that do not fall. Starting at
    // the lowest int lets any first node pass.
    std::thread walker([&] {
        while (!done.load())
        {
            RenderLayerList* list = m_Set.GetList(9);
            KestScopedLock lock(list->GetLock());
            int previous = INT32_MIN;
            for (RenderNode* node : *list)
            {
                EXPECT_LE(previous, node->GetSortPriority());
                previous = node->GetSortPriority();
            }
        }
    });
    // Each thread moves its own half of the nodes, so only the list is shared. The remainder of 13
    // changes with each round, which forces a move every time, and it is not negative, so no node
    // drops out.
    std::thread mover([&] {
        for (int round = 0; round < 50; ++round)
            for (int i = kNodes / 2; i < kNodes; ++i)
                nodes[i]->SetLayerAndPriority(9, (i * 7 + round) % 13);
    });
    for (int round = 0; round < 50; ++round)
        for (int i = 0; i < kNodes / 2; ++i)
            nodes[i]->SetLayerAndPriority(9, (i * 5 + round) % 11);
    // The walker is told to stop only after both movers are through, so it walks during the
    // changes. With everything joined, each of the 64 nodes must be counted once.
    mover.join();
    done = true;
    walker.join();
    EXPECT_EQ(m_Set.GetList(9)->GetCount(), kNodes);
}
} // namespace
