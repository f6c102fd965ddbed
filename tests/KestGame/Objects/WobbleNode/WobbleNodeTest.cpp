/*
 * Checks how a wobbling node's rotation swings and settles. The tests step the node by hand and
 * read its angle back from the local matrix, so no clock or scene is needed. Start has to come
 * before the stepping for a swing to begin. The last test registers the node types first and then
 * creates the node through the registry.
 */
#include "KestGame/Objects/WobbleNode/WobbleNode.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Takes the angle from the first two matrix entries, so a positive uniform scale cancels out.
float Degrees(WobbleNode& node)
{
    const float* m = node.GetLocalMatrix()->m;
    return std::atan2(m[1], m[0]) * 180.0f / 3.14159265f;
}

/// Steps the node for the given seconds at 1/240 s a frame; answers the angles seen.
std::vector<float> RunFor(WobbleNode& node, float seconds)
{
    std::vector<float> angles;
    const float dt = 1.0f / 240.0f;
    for (float t = 0.0f; t < seconds; t += dt)
    {
        node.Step(dt);
        angles.push_back(Degrees(node));
    }
    return angles;
}

TEST(WobbleNodeTest, AStartedNodeSwingsThreeCyclesAndRestsUpright)
{
    WobbleNode node;
    node.Step(1.0f / 60.0f);
    EXPECT_EQ(WobbleNode::kStateResting, node.m_WobbleState);
    node.Start();
    // A cycle lasts 0.25 s, so three end at 0.75 s: these 178 steps stop at about 0.742 s, still
    // swinging, and the further 0.1 s below passes the end.
    std::vector<float> angles = RunFor(node, 0.74f);
    float low = 0.0f, high = 0.0f;
    for (float a : angles)
    {
        low = std::min(low, a);
        high = std::max(high, a);
    }
    EXPECT_NEAR(-2.5f, low, 0.05f);
    EXPECT_NEAR(2.5f, high, 0.05f);
    EXPECT_EQ(WobbleNode::kStateWobbling, node.m_WobbleState);
    RunFor(node, 0.1f);
    EXPECT_NE(WobbleNode::kStateWobbling, node.m_WobbleState);
    EXPECT_NEAR(0.0f, Degrees(node), 1e-4f);
    // A quarter cycle in, the first swing reaches the left side.
    node.Start();
    node.Step(0.0f);
    node.Step(0.0625f);
    EXPECT_NEAR(-2.5f, Degrees(node), 1e-3f);
}

TEST(WobbleNodeTest, EndlessWobblesAndAZeroSpeedRests)
{
    WobbleNode endless;
    endless.m_WobbleIterations = -1;
    endless.Start();
    RunFor(endless, 10.0f);
    EXPECT_EQ(WobbleNode::kStateWobbling, endless.m_WobbleState);

    WobbleNode still;
    still.m_WobbleSpeed = 0.0f;
    still.Start();
    RunFor(still, 0.5f);
    EXPECT_NEAR(0.0f, Degrees(still), 1e-4f);

    WobbleNode unstarted;
    unstarted.SetRotationDegrees(10.0f);
    RunFor(unstarted, 1.0f);
    EXPECT_NEAR(10.0f, Degrees(unstarted), 1e-3f);
}

TEST(WobbleNodeTest, NodeFilesCreateItByItsTypeId)
{
    if (!AreEngineTypesRegistered())
        RegisterEngineTypes();
    RegisterGameTypes();
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", TypeId('w', 'o', 'b', 'n'));
    ASSERT_NE(nullptr, node);
    EXPECT_NE(nullptr, AsSceneNode(node));
    // No strong reference holds the created node, so the test deletes it itself.
    delete node;
}
}  // namespace
