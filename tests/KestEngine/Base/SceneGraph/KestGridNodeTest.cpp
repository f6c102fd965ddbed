/*
 * Checks where a grid node places its children, by default and after gap, size and pause changes.
 * Each test gets a fresh engine and grid, adds plain scene nodes, then compares positions by
 * insertion index. Timed gaps also need engine ticks, since their offset grows over frames.
 */
#include "KestEngine/Base/SceneGraph/KestGridNode.h"

#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        m_Engine.m_TickAdvance = 0.1;
        m_Grid = static_cast<KestGridNode*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestGridNode::StaticType()));
        // A fatal failure here makes gtest skip the test body, so no test dereferences a null
        // grid.
        ASSERT_TRUE(m_Grid);
    }
    void AddChildren(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            KestSceneNode* child = new KestSceneNode();
            child->m_bManaged = true;
            child->m_bHeapOwned = true;
            m_Children.push_back(KestStrongRef<KestSceneNode>(child));
            child->SetParent(m_Grid.Get());
        }
    }
    void ExpectAt(int index, float x, float y, float z)
    {
        float px, py, pz;
        m_Children[size_t(index)]->GetPosition(px, py, pz);
        EXPECT_FLOAT_EQ(px, x) << "child " << index;
        EXPECT_FLOAT_EQ(py, y) << "child " << index;
        EXPECT_FLOAT_EQ(pz, z) << "child " << index;
    }

    // Declared first, so destroyed last: the children and grid release their references while the
    // engine still exists.
    KestTestEngine m_Engine;
    KestStrongRef<KestGridNode> m_Grid;
    std::vector<KestStrongRef<KestSceneNode>> m_Children;
};

TEST_F(GridTest, DefaultsPlaceRowsAndPages)
{
    AddChildren(41);
    ExpectAt(0, 0, 0, 0);
    ExpectAt(7, 350, 0, 0);
    ExpectAt(8, 0, 50, 0);
    ExpectAt(39, 350, 200, 0);
    // Eight columns by five rows fill a page with 40 children, so child 40 starts the next one at
    // x = 480.
    ExpectAt(40, 480, 0, 0);
}

TEST_F(GridTest, GapMovesTheRestOfItsRowOnly)
{
    AddChildren(10);
    m_Grid->SetItemGap(2, Vector3(100, 0, 0), 0.0f);
    ExpectAt(2, 100, 0, 0);
    // Column 3 starts at 3 * 50 = 150, and the gap after child 2 adds 100.
    ExpectAt(3, 250, 0, 0);
    ExpectAt(7, 450, 0, 0);
    ExpectAt(8, 0, 50, 0);
    EXPECT_EQ(m_Grid->IsItemGapDone(2), 1);
    EXPECT_EQ(m_Grid->IsItemGapDone(3), 0);
    EXPECT_FLOAT_EQ(m_Grid->GetTotalItemGap().x, 100.0f);
}

TEST_F(GridTest, TimedGapGrowsWithTheFrames)
{
    AddChildren(4);
    m_Grid->SetItemGap(2, Vector3(100, 0, 0), 0.5f);
    m_Engine.Tick();  // the frame clock starts
    float x = 0.0f;
    // Child 3's x before any gap, the floor for the first comparison.
    float last = 150.0f;
    while (!m_Grid->IsItemGapDone(2))
    {
        m_Engine.Tick();
        float y, z;
        m_Children[3]->GetPosition(x, y, z);
        EXPECT_GE(x, last);
        last = x;
        // Ends the loop if the gap never finishes.
        ASSERT_LT(m_Engine.GetFrameCount(), 50);
    }
    ExpectAt(3, 250, 0, 0);
    // Re-aiming starts from the previous target.
    m_Grid->SetItemGap(2, Vector3(0, 0, 0), 10.0f);
    EXPECT_NEAR(m_Grid->GetTotalItemGap().x, 100.0f, 2.0f);
}

TEST_F(GridTest, SizeOfZeroMakesOneEndlessRow)
{
    m_Grid->SetGridSize(0, 5, 1);
    AddChildren(12);
    // 11 * 50 = 550, past 480 with no wrap to a new row or page.
    ExpectAt(11, 550, 0, 0);
}

TEST_F(GridTest, PausedGridKeepsItsChildren)
{
    AddChildren(2);
    m_Grid->Pause();
    m_Children[1]->SetPosition(7, 7, 7);
    m_Grid->GetSpacing().x = 10.0f;
    const TypeId refresh('r', 'e', 'f', 'r');
    // The message still returns 1, but child 1 is not moved to the new spacing.
    EXPECT_EQ(m_Grid->HandleMessage(&refresh, &refresh), 1);
    ExpectAt(1, 7, 7, 7);
}
} // namespace
