// The screens' slide operations over the slide ('sion') and panel-size ('sudn') transition
// nodes: over time and at once, from a direction, and the answers for no panel and for a
// plain node.

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <gtest/gtest.h>

namespace
{
// Shared helpers for the slide tests: Make builds a panel of a given node type, and
// FramesWhileSliding steps the engine so that a test can wait for a slide to end and tell from the
// count that it took time.
class PanelTransitionsTest : public GameStatesTest
{
protected:
    KestStrongRef<KestSceneNode> Make(const TypeId& type)
    {
        // The registry returns the base KestNode, so the result goes through AsSceneNode; the
        // strong reference then holds the node for as long as the test uses it.
        KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, type);
        return KestStrongRef<KestSceneNode>(AsSceneNode(node));
    }
    /// Engine frames of 1/32 s until the panel stops sliding; -1 when it never does.
    int FramesWhileSliding(KestSceneNode* panel)
    {
        for (int frames = 0; frames < 200; ++frames)
        {
            // Checked before the frame is stepped, so a panel that already stands still gives 0.
            // The cap of 200 frames is 6.25 s, and the -1 after it fails the callers' EXPECT_GT
            // checks too.
            if (!IsPanelSliding(panel))
                return frames;
            Frame(1.0 / 32.0);
        }
        return -1;
    }
};
} // namespace

TEST_F(PanelTransitionsTest, TransitionPanelsSlideOverTimeOrAtOnce)
{
    // Both transition types must keep the same contract, so each runs the whole sequence; the
    // trace names the type that failed.
    const TypeId types[] = {TypeId('s', 'i', 'o', 'n'), TypeId('s', 'u', 'd', 'n')};
    for (const TypeId& type : types)
    {
        KestStrongRef<KestSceneNode> panel = Make(type);
        ASSERT_TRUE(panel);
        ASSERT_NE(nullptr, AsPanelTransition(panel.Get()));
        SCOPED_TRACE(panel->GetType()->code);
        // The second argument slides out (true) or in (false), the third does it at once. Starting
        // fully out gives the timed slide in below a way to go.
        SlidePanel(panel.Get(), true, true);
        EXPECT_TRUE(HasPanelArrivedOut(panel.Get()));
        EXPECT_FALSE(HasPanelArrivedIn(panel.Get()));
        EXPECT_FALSE(IsPanelSliding(panel.Get()));

        SlidePanel(panel.Get(), false, false);
        // On its way a panel has arrived at neither end, so "not arrived in" must not be read as
        // "arrived out".
        EXPECT_TRUE(IsPanelSliding(panel.Get()));
        EXPECT_FALSE(HasPanelArrivedIn(panel.Get()));
        EXPECT_FALSE(HasPanelArrivedOut(panel.Get()));
        // More than 3 frames of 1/32 s, so the slide lasts longer than about 0.09 s and did not
        // jump to its end.
        EXPECT_GT(FramesWhileSliding(panel.Get()), 3);
        EXPECT_TRUE(HasPanelArrivedIn(panel.Get()));
        EXPECT_TRUE(panel->IsVisible());

        SlidePanel(panel.Get(), true, false);
        EXPECT_TRUE(IsPanelSliding(panel.Get()));
        EXPECT_FALSE(HasPanelArrivedOut(panel.Get()));
        EXPECT_GT(FramesWhileSliding(panel.Get()), 2);
        EXPECT_TRUE(HasPanelArrivedOut(panel.Get()));

        SlidePanel(panel.Get(), false, true);
        EXPECT_TRUE(HasPanelArrivedIn(panel.Get()));
        EXPECT_FALSE(IsPanelSliding(panel.Get()));
    }
}

TEST_F(PanelTransitionsTest, ASlideFromADirectionMovesAlongItAndComesHome)
{
    KestStrongRef<KestSceneNode> panel = Make(TypeId('s', 'i', 'o', 'n'));
    SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(panel.Get());
    ASSERT_NE(nullptr, slide);
    // The rest point is set both as position and as target; the slide in has to end there again.
    slide->SetPosition(100.0f, 50.0f);
    slide->MoveTo(100.0f, 50.0f);
    SlidePanel(panel.Get(), true, true);
    SlidePanelFrom(panel.Get(), false, kPanelFromRight, false);
    // From the right is the direction (1, 0): y must stay at exactly 50 throughout, while x may
    // end within 0.01 of 100.
    EXPECT_EQ(1.0f, slide->GetDirX());
    EXPECT_EQ(0.0f, slide->GetDirY());
    Frame(1.0 / 32.0);
    EXPECT_TRUE(IsPanelSliding(panel.Get()));
    EXPECT_NE(100.0f, slide->GetPosition()[0]);  // on its way along x only
    EXPECT_EQ(50.0f, slide->GetPosition()[1]);
    EXPECT_GT(FramesWhileSliding(panel.Get()), 3);
    EXPECT_NEAR(100.0f, slide->GetPosition()[0], 0.01f);
    EXPECT_EQ(50.0f, slide->GetPosition()[1]);

    // Out towards the left at once: the direction turns to -1, and the panel has left its rest
    // point without a frame being stepped.
    SlidePanelFrom(panel.Get(), true, kPanelFromLeft, true);
    EXPECT_EQ(-1.0f, slide->GetDirX());
    EXPECT_TRUE(HasPanelArrivedOut(panel.Get()));
    EXPECT_NE(100.0f, slide->GetPosition()[0]);
}

TEST_F(PanelTransitionsTest, NoPanelOrAPlainNodeShowsOrHidesAtOnce)
{
    KestSceneNode root;
    Write("panels.xml", NodeFile("<scnn Name=\"pane\" numc=\"2\"><sion Name=\"one \"/><sudn Name=\"two \"/></scnn>"));
    ASSERT_EQ(1, root.LoadXml("panels.xml"));
    KestSceneNode* parent = root.GetChild(0);
    ASSERT_NE(nullptr, parent);
    // FindPanel takes the slide node, else the panel-size node.
    EXPECT_EQ(parent->GetChild(0), FindPanel(parent, TypeId('o', 'n', 'e', ' ')));
    EXPECT_EQ(parent->GetChild(1), FindPanel(parent, TypeId('t', 'w', 'o', ' ')));
    EXPECT_EQ(nullptr, FindPanel(parent, TypeId('n', 'o', 'n', 'e')));

    // No panel: nothing to do, nothing shows.
    SlidePanel(nullptr, false, false);
    SlidePanelFrom(nullptr, true, kPanelFromLeft, false);
    EXPECT_EQ(nullptr, AsPanelTransition(nullptr));
    EXPECT_FALSE(IsPanelSliding(nullptr));
    EXPECT_FALSE(HasPanelArrivedIn(nullptr));
    // A missing panel counts as out and never as in, so waiting for it to leave ends at once,
    // while waiting for it to arrive would not end.
    EXPECT_TRUE(HasPanelArrivedOut(nullptr));
    EXPECT_EQ(nullptr, FindPanel(nullptr, TypeId('o', 'n', 'e', ' ')));

    // A plain node plays when slid in and pauses when slid out, never sliding.
    KestStrongRef<KestSceneNode> plain = Make(TypeId('s', 'c', 'n', 'n'));
    ASSERT_TRUE(plain);
    EXPECT_EQ(nullptr, AsPanelTransition(plain.Get()));
    // The direction and the request to take time make no difference to a plain node: it has
    // arrived in the same call.
    SlidePanelFrom(plain.Get(), false, kPanelFromRight, false);
    EXPECT_EQ(kSceneNodePlaying, plain->GetState());
    EXPECT_TRUE(HasPanelArrivedIn(plain.Get()));
    EXPECT_FALSE(IsPanelSliding(plain.Get()));
    SlidePanel(plain.Get(), true, false);
    EXPECT_EQ(kSceneNodePaused, plain->GetState());
    EXPECT_TRUE(HasPanelArrivedOut(plain.Get()));
}
