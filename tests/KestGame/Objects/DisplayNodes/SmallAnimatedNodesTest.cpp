// The pulse, bounce-sprite, interval and fit-to-screen nodes.

#include "DisplayNodeTestSupport.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/DisplayNodes/SmallAnimatedNodes.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
// Feeds the small animated nodes one tick at a time and checks the phase, offset, child states or
// scale they reach. A test makes its node through the registry or reads it from a one-node XML
// file, sets the frame time with SetFrame, then sends 'time' messages that each spend one frame
// time. SetFrame therefore has to come before the ticks, and the expected values are counted in
// ticks. The bounce sprite differs in moving a fixed step per tick, and the fit-to-screen node is
// given a camera instead of ticks.
class SmallAnimatedNodesTest : public KestDisplayNodeFixture
{
};

/// Runs ticks of the current frame time; answers the node's alpha after the last one.
float TickFor(PulseNode& node, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        // The fixture's Tick is protected, so this free function has to build the same message
        // itself.
        static const TypeId time('t', 'i', 'm', 'e'), sender('t', 'e', 's', 't');
        node.HandleMessage(&sender, &time);
    }
    return node.GetAlpha();
}

TEST_F(SmallAnimatedNodesTest, APulseFadesUpHoldsFadesDownAndStartsAgain)
{
    KestStrongRef<PulseNode> pulse = Make<PulseNode>();
    ASSERT_TRUE(pulse);
    // A sixteenth of a second is a whole number of nanoseconds, so SetFrame loses nothing in
    // rounding: 4 ticks make 0.25 s and 16 make 1.0 s.
    SetFrame(0.0625);
    // 0.25 s of frames fade it up.
    EXPECT_LT(TickFor(*pulse, 3), 1.0f);
    EXPECT_NEAR(1.0f, TickFor(*pulse, 1), 1e-6f);
    EXPECT_EQ(PulseNode::kHoldUp, pulse->GetPhase());
    EXPECT_NEAR(1.0f, pulse->GetOpacity(), 1e-6f);
    // Held for 1.0 s, then down over 0.25 s.
    TickFor(*pulse, 15);
    // 15 ticks are 0.9375 s, just short of the hold's end. The next tick completes 1.0 s and
    // changes the phase, and the fade down still takes its own four ticks.
    EXPECT_EQ(PulseNode::kHoldUp, pulse->GetPhase());
    TickFor(*pulse, 1);
    EXPECT_EQ(PulseNode::kFadeDown, pulse->GetPhase());
    TickFor(*pulse, 3);
    EXPECT_GT(pulse->GetAlpha(), 0.0f);
    EXPECT_EQ(0.0f, TickFor(*pulse, 1));
    EXPECT_EQ(PulseNode::kHoldDown, pulse->GetPhase());
    // Hold down 0: the next tick starts the fade up again.
    TickFor(*pulse, 1);
    EXPECT_EQ(PulseNode::kFadeUp, pulse->GetPhase());

    // A fade of no length ends at once rather than dividing by it.
    pulse->Reset();
    // Reset has put the pulse back at the start of its fade up, so a single tick must both reach
    // full alpha and pass into the hold.
    pulse->m_FadeUpDuration = 0.0f;
    TickFor(*pulse, 1);
    EXPECT_EQ(PulseNode::kHoldUp, pulse->GetPhase());
    EXPECT_NEAR(1.0f, pulse->GetAlpha(), 1e-6f);
}

TEST_F(SmallAnimatedNodesTest, StartOutFalseStartsShownAndTheTimerIdIsBoundOnlyWhilePlaying)
{
    KestSceneNode root;
    PulseNode* pulse = Load<PulseNode>(root, "pulse.xml", "<bnod Name=\"puls\" tid=\"7\" sout=\"0\"/>");
    ASSERT_NE(nullptr, pulse);
    // With sout at 0 the cycle is entered at the fade down and at full level, where the default
    // node of the test above begins with the fade up.
    EXPECT_EQ(PulseNode::kFadeDown, pulse->GetPhase());
    EXPECT_EQ(1.0f, pulse->GetLevel());
    EXPECT_EQ(nullptr, pulse->GetTimer());
    SetFrame(0.05);
    pulse->Play();
    EXPECT_EQ(m_Engine->GetTimer(7), pulse->GetTimer());
    EXPECT_LT(pulse->GetLevel(), 1.0f);  // Play runs one update: the fade down has begun
    // While the node plays, a new id rebinds it at once; 40 is past the last timer and falls back
    // to timer 0.
    pulse->SetTimerId(40);
    EXPECT_EQ(m_Engine->GetTimer(0), pulse->GetTimer());
    pulse->Pause();
    EXPECT_EQ(nullptr, pulse->GetTimer());
    EXPECT_EQ(0, Send(*pulse, "kill"));
}

TEST_F(SmallAnimatedNodesTest, ABounceSpriteBobsBetweenItsRestAndItsHeight)
{
    KestStrongRef<BounceSprite> sprite = Make<BounceSprite>();
    ASSERT_TRUE(sprite);
    sprite->SetPosition(30.0f, 100.0f);
    sprite->SetBounce(10.0f, 4.0f);
    // Direction 1 lowers the offset and 0 raises it. From the full height 10 a step of 4 gives 6,
    // then 2, then -2, which is held at 0 and turns the sprite round; going up, 4 and 8 are
    // followed by 12, held at 10, and it turns again.
    const float expected[] = {6.0f, 2.0f, 0.0f, 4.0f, 8.0f, 10.0f, 6.0f};
    const int directions[] = {1, 1, 0, 0, 0, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(1, Tick(*sprite));
        EXPECT_EQ(expected[i], sprite->GetOffset()) << "step " << i;
        EXPECT_EQ(directions[i], sprite->GetBounceDirection()) << "step " << i;
        EXPECT_EQ(30.0f, sprite->GetPosition()[0]);
        EXPECT_EQ(100.0f + expected[i], sprite->GetPosition()[1]);
    }
    EXPECT_EQ(0, Send(*sprite, "hide"));

    // Disabled, it stays put.
    sprite->m_bBounceEnabled = false;
    Tick(*sprite);
    EXPECT_EQ(6.0f, sprite->GetOffset());
}

TEST_F(SmallAnimatedNodesTest, IntervalNodesSwitchTheirChildrenOnlyWhilePlaying)
{
    SetFrame(0.25);
    KestStrongRef<IntervalSequenceNode> sequence = Make<IntervalSequenceNode>();
    KestStrongRef<KestSceneNode> children[3];
    for (KestStrongRef<KestSceneNode>& child : children)
    {
        child = KestStrongRef<KestSceneNode>(new KestSceneNode());
        child->m_bManaged = true;
        child->m_bHeapOwned = true;
        child->SetParent(sequence.Get());
    }
    sequence->Play();
    sequence->Reset();  // the children start switched off
    for (const KestStrongRef<KestSceneNode>& child : children)
        EXPECT_EQ(kSceneNodePaused, child->GetState());
    // One more child is switched on each second: after 2 s children 0 and 1 play and child 2 is
    // still paused. Seconds 4 and 5 run past the last child, where all three stay on and the next
    // index stops at 3.
    for (int second = 1; second <= 5; ++second)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(1, Tick(*sequence));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(c < second ? kSceneNodePlaying : kSceneNodePaused, children[c]->GetState())
                << "child " << c << " after " << second << " s";
    }
    EXPECT_EQ(3, sequence->GetNextIndex());

    KestStrongRef<IntervalToggleNode> toggle = Make<IntervalToggleNode>();
    KestStrongRef<KestSceneNode> child(new KestSceneNode());
    child->m_bManaged = true;
    child->m_bHeapOwned = true;
    child->SetParent(toggle.Get());
    toggle->m_Interval = 0.5f;
    // Paused, it counts no time although 'time' keeps coming.
    toggle->Play();
    toggle->Pause();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(1, Tick(*toggle));
    EXPECT_FALSE(toggle->AreChildrenOn());
    toggle->Play();
    // Reset follows Play so that counting starts from zero: 0.25 s leaves the children off, 0.5 s
    // turns them on and 1.0 s turns them off again.
    toggle->Reset();
    Tick(*toggle);
    EXPECT_FALSE(toggle->AreChildrenOn());
    Tick(*toggle);
    EXPECT_TRUE(toggle->AreChildrenOn());
    EXPECT_EQ(kSceneNodePlaying, child->GetState());
    Tick(*toggle);
    Tick(*toggle);
    EXPECT_FALSE(toggle->AreChildrenOn());
    EXPECT_EQ(kSceneNodePaused, child->GetState());
    EXPECT_EQ(0, Send(*toggle, "show"));
}

TEST_F(SmallAnimatedNodesTest, FitToScreenScalesTheLayoutToTheCamera)
{
    struct Case
    {
        float width, height;
        bool aspect, overflow;
        float sx, sy;
    } cases[] = {
        {960.0f, 640.0f, true, true, 2.0f, 2.0f},          {1136.0f, 640.0f, false, true, 2.3667f, 2.0f},
        {1136.0f, 640.0f, true, true, 2.3667f, 2.3667f}, {1136.0f, 640.0f, true, false, 2.0f, 2.0f},
    };
    // The layout is 480 x 320, so a 1136 x 640 camera asks for 1136 / 480 = 2.3667 across and 640
    // / 320 = 2 up. Without aspect correction each axis takes its own factor; with it both take
    // the larger if overflow is allowed, otherwise the smaller.
    for (const Case& c : cases)
    {
        FitToScreenNode node;
        KestCamera camera;
        camera.SetOrthographic(0.0f, c.width, 0.0f, c.height);
        node.m_bAspectCorrect = c.aspect;
        node.m_bOverflowAllowed = c.overflow;
        ASSERT_TRUE(node.FitToCamera(&camera));
        EXPECT_NEAR(c.sx, node.GetScale()[0], 1e-4f);
        EXPECT_NEAR(c.sy, node.GetScale()[1], 1e-4f);
        EXPECT_EQ(1.0f, node.GetScale()[2]);
    }
    FitToScreenNode still;
    KestCamera perspective;
    perspective.SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    EXPECT_FALSE(still.FitToCamera(&perspective));
    EXPECT_EQ(1.0f, still.GetScale()[0]);

    // Read without a game there is no camera for the layer: the scale stays and it is logged.
    KestTestLog log;
    KestSceneNode root;
    FitToScreenNode* read = Load<FitToScreenNode>(root, "fit.xml", "<ftsn Name=\"fits\" layr=\"3\"/>");
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(3, read->m_Layer);
    EXPECT_EQ(1.0f, read->GetScale()[0]);
    EXPECT_TRUE(log.Contains("no camera for layer 3"));
}
}  // namespace
