// A scene node's children list and its lock cost no heap of their own: building a node,
// parenting it, moving, turning and stopping it and destroying the tree allocate only the
// nodes and the child-list block of the one node that has children, with threading on.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Support/KestTestThreading.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

namespace
{
KestSceneNode* NewAllocNode()
{
    KestSceneNode* node = new KestSceneNode();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}
} // namespace

TEST(KestSceneNodeAllocation, ParentingAndMovingAllocateOnlyTheNodesAndOneBlock)
{
    KestTestThreading threading(true);  // the Linux factories
    const uint64_t start = KestAllocationCount();
    KestStrongRef<KestSceneNode> parent(NewAllocNode());
    EXPECT_EQ(KestAllocationCount() - start, 1u) << "a node is one allocation: its lists and locks are in it";

    const int kChildren = 3;
    const uint64_t beforeChildren = KestAllocationCount();
    for (int i = 0; i < kChildren; ++i)
    {
        KestStrongRef<KestSceneNode> child(NewAllocNode());
        child->SetParent(parent.Get());
        child->SetPosition(1.0f + i, 2.0f);
        child->SetRotationDegrees(30.0f);
        child->MarkTransformDirty();
    }
    parent->Stop();
    // The children, and the first block of the parent's child list (4 nodes hold 3 children).
    EXPECT_EQ(KestAllocationCount() - beforeChildren, uint64_t(kChildren) + 1);
    EXPECT_EQ(parent->GetChildCount(), kChildren);
    EXPECT_TRUE(parent->GetChildren().GetLock().IsCreated()) << "the locks were taken";

    const uint64_t beforeTeardown = KestAllocationCount();
    parent.Reset();
    EXPECT_EQ(KestAllocationCount() - beforeTeardown, 0u) << "tearing the tree down allocates nothing";
}

TEST(KestSceneNodeAllocation, DestroyingANodeWhoseLockWasNeverTakenCreatesNone)
{
    KestRecordingFactories factories;
    KestTestThreading threading(true, &factories);
    {
        KestStrongRef<KestSceneNode> node(NewAllocNode());
        EXPECT_FALSE(node->GetChildren().GetLock().IsCreated());
    }
    EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 0);

    // One whose lock was taken gives its section back.
    {
        KestStrongRef<KestSceneNode> parent(NewAllocNode());
        KestStrongRef<KestSceneNode> child(NewAllocNode());
        child->SetParent(parent.Get());
    }
    EXPECT_GT(factories.m_CriticalSections.m_Creates.load(), 0);
    EXPECT_EQ(factories.m_CriticalSections.m_Destroys.load(), factories.m_CriticalSections.m_Creates.load());
}
