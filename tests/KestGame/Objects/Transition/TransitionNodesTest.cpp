// The slide, panel-size, screen-mask and timer-hold transition nodes.

#include "../DisplayNodes/DisplayNodeTestSupport.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/Transition/TimerHoldNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class TransitionNodesTest : public KestDisplayNodeFixture
{
protected:
    /// A slide node at home (100, 50) sliding along the direction.
    KestStrongRef<SlideTransitionNode> MakeSlide(int32_t slideOnDirection = 0)
    {
        KestStrongRef<SlideTransitionNode> slide = Make<SlideTransitionNode>();
        slide->SetPosition(100.0f, 50.0f);
        slide->SetSlideOnDirection(slideOnDirection);
        slide->MoveTo(100.0f, 50.0f);  // a layout placed it: the home follows
        return slide;
    }
    /// Steps until the slide stops; answers the steps taken and the extremes of y.
    static int Run(SlideTransitionNode& slide, float step, float* minY = nullptr, float* maxY = nullptr)
    {
        int steps = 0;
        while (slide.IsTransitioning() && steps < 1000)
        {
            slide.Step(step);
            const float y = slide.GetPosition()[1];
            if (minY)
                *minY = std::min(*minY, y);
            if (maxY)
                *maxY = std::max(*maxY, y);
            ++steps;
        }
        return steps;
    }
};

TEST_F(TransitionNodesTest, SlideDirectionsAndAnOutWithoutAnInStayPut)
{
    struct Case
    {
        int32_t direction;
        float x, y;
    } cases[] = {{0, 0.0f, -1.0f}, {1, 0.0f, 1.0f}, {2, 1.0f, 0.0f}, {3, -1.0f, 0.0f}, {4, 0.0f, 0.0f}, {-1, 0.0f, 0.0f}};
    KestStrongRef<SlideTransitionNode> slide = MakeSlide();
    EXPECT_TRUE(slide->IsOut());
    EXPECT_FALSE(slide->IsIn());
    for (const Case& c : cases)
    {
        slide->SetSlideOnDirection(c.direction);
        EXPECT_EQ(c.x, slide->GetDirX()) << c.direction;
        EXPECT_EQ(c.y, slide->GetDirY()) << c.direction;
    }

    // Never slid in: the animated out ends on the first step, where it is, hidden.
    slide = MakeSlide();
    slide->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_TRUE(slide->IsTransitioningOut());
    EXPECT_EQ(1, Run(*slide, 0.1f));
    EXPECT_EQ(100.0f, slide->GetPosition()[0]);
    EXPECT_EQ(50.0f, slide->GetPosition()[1]);
    EXPECT_FALSE(slide->IsVisible());
    EXPECT_TRUE(slide->IsOut());
}

TEST_F(TransitionNodesTest, ASlideInOvershootsAndSettlesAtHomeAndGoesBackOut)
{
    KestStrongRef<SlideTransitionNode> slide = MakeSlide(0);  // (0, -1): comes up from below
    slide->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_TRUE(slide->IsVisible());
    EXPECT_EQ(100.0f, slide->GetPosition()[0]);
    EXPECT_EQ(50.0f - 195.0f, slide->GetPosition()[1]);
    float minY = 1e9f, maxY = -1e9f;
    const int steps = Run(*slide, 1.0f / 60.0f, &minY, &maxY);
    EXPECT_NEAR(0.74f * 60.0f, float(steps), 1.0f);
    EXPECT_GT(maxY, 50.5f);  // past home, then back
    EXPECT_NEAR(50.0f, slide->GetPosition()[1], 1e-3f);
    EXPECT_TRUE(slide->IsIn());
    EXPECT_FALSE(slide->IsOut());

    slide->Start(TransitionNode::kDirectionOut, 0);
    Run(*slide, 1.0f / 60.0f);
    EXPECT_NEAR(50.0f - 195.0f, slide->GetPosition()[1], 1e-2f);
    EXPECT_TRUE(slide->IsOut());
    EXPECT_FALSE(slide->IsVisible());

    // StartVariant slides along the variant's direction and shows the node.
    slide->StartVariant(TransitionNode::kDirectionIn, 2, 1);
    EXPECT_EQ(1.0f, slide->GetDirX());
    EXPECT_TRUE(slide->IsVisible());
    EXPECT_TRUE(slide->IsIn());
    EXPECT_NEAR(100.0f, slide->GetPosition()[0], 1e-3f);
    EXPECT_NEAR(50.0f, slide->GetPosition()[1], 1e-3f);
}

TEST_F(TransitionNodesTest, SlidesOfNoLengthOtherModesAndAMovedHome)
{
    // A duration of 0 ends each way on its first step, never with a position of NaN.
    KestStrongRef<SlideTransitionNode> slide = MakeSlide(3);
    slide->m_Duration = 0.0f;
    slide->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(1, Run(*slide, 0.1f));
    EXPECT_NEAR(100.0f, slide->GetPosition()[0], 1e-3f);
    slide->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_EQ(1, Run(*slide, 0.1f));
    EXPECT_TRUE(slide->IsOut());
    EXPECT_NEAR(100.0f - 195.0f, slide->GetPosition()[0], 1e-3f);
    EXPECT_FALSE(std::isnan(slide->GetPosition()[1]));

    // Mode 2 is put at its start by Start and never moved by a step; it still finishes.
    KestStrongRef<SlideTransitionNode> fixed = MakeSlide(0);
    fixed->m_Mode = 2;
    fixed->Start(TransitionNode::kDirectionIn, 0);
    const float y = fixed->GetPosition()[1];
    const int steps = Run(*fixed, 0.1f);
    EXPECT_EQ(8, steps);
    EXPECT_EQ(y, fixed->GetPosition()[1]);
    EXPECT_TRUE(fixed->IsIn());
    fixed->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_EQ(50.0f, fixed->GetPosition()[1]);
    Run(*fixed, 0.1f);
    EXPECT_EQ(50.0f, fixed->GetPosition()[1]);
    EXPECT_TRUE(fixed->IsOut());

    // Moved by a layout while at rest: the home moves along and the next slide ends there.
    KestStrongRef<SlideTransitionNode> moved = MakeSlide(0);
    moved->Start(TransitionNode::kDirectionIn, 1);
    moved->SetPosition(130.0f, 70.0f);
    moved->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_EQ(130.0f, moved->GetHome()[0]);
    EXPECT_EQ(70.0f, moved->GetHome()[1]);
    Run(*moved, 0.05f);
    moved->Start(TransitionNode::kDirectionIn, 0);
    Run(*moved, 0.05f);
    EXPECT_NEAR(130.0f, moved->GetPosition()[0], 1e-3f);
    EXPECT_NEAR(70.0f, moved->GetPosition()[1], 1e-3f);
}

TEST_F(TransitionNodesTest, APanelGrowsPastItsSizeSettlesAndShrinksAway)
{
    KestStrongRef<PanelSizeTransitionNode> panel = Make<PanelSizeTransitionNode>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(PanelSizeTransitionNode::kInConfirming, panel->GetTransitionState());
    EXPECT_TRUE(panel->IsIn());
    SetFrame(0.05);
    EXPECT_EQ(1, Tick(*panel));
    EXPECT_EQ(PanelSizeTransitionNode::kIn, panel->GetTransitionState());

    panel->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_TRUE(panel->IsTransitioningIn());
    EXPECT_TRUE(panel->IsVisible());
    float peak = 0.0f;
    for (int i = 0; i < 20 && !panel->IsIn(); ++i)
    {
        panel->Update(0.05f);
        peak = std::max(peak, panel->GetScale()[0]);
    }
    EXPECT_NEAR(1.1f, peak, 1e-5f);
    EXPECT_NEAR(1.0f, panel->GetScale()[0], 1e-5f);
    EXPECT_EQ(1.0f, panel->GetScale()[2]);

    // In and out started in one frame: the last Start wins.
    panel->Start(TransitionNode::kDirectionIn, 0);
    panel->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_TRUE(panel->IsTransitioningOut());
    for (int i = 0; i < 20 && !panel->IsOut(); ++i)
        panel->Update(0.05f);
    EXPECT_EQ(0.0f, panel->GetScale()[0]);
    panel->Update(0.05f);
    EXPECT_EQ(PanelSizeTransitionNode::kOut, panel->GetTransitionState());
    EXPECT_FALSE(panel->IsVisible());

    // Phases of no length end at once.
    panel->m_SlideUpDuration0 = panel->m_SlideUpDuration1 = panel->m_SlideDownDuration0 = 0.0f;
    panel->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(PanelSizeTransitionNode::kBetweenPhases, panel->GetTransitionState());
    EXPECT_NEAR(1.1f, panel->GetScale()[0], 1e-6f);
    panel->Update(0.0f);
    EXPECT_EQ(PanelSizeTransitionNode::kInConfirming, panel->GetTransitionState());
    EXPECT_EQ(1.0f, panel->GetScale()[0]);

    panel->Start(TransitionNode::kDirectionOut, 1);
    EXPECT_EQ(PanelSizeTransitionNode::kOut, panel->GetTransitionState());
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(TransitionNodesTest, TheMaskClosesAroundItsHoleAndOpensAndLeaves)
{
    KestStrongRef<MaskScreenInOutNode> mask = Make<MaskScreenInOutNode>();
    ASSERT_TRUE(mask);
    KestPrimitiveHandle& rectangles = mask->GetMaskHandle();
    ASSERT_EQ(4, rectangles.GetNumPrimitives());
    EXPECT_EQ(1u, rectangles.GetRenderLayer());

    // Duration 0, transition 0: the hole at full scale, finished on the next step, still shown.
    mask->m_Duration = 0.0f;
    mask->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(10.0f, mask->GetSprite().GetScale()[0]);
    EXPECT_EQ(kSceneNodePlaying, rectangles.GetState());
    const float expected[4][2] = {{240.0f, 160.0f + 1024.0f}, {240.0f + 1024.0f, 160.0f}, {240.0f, 160.0f - 1024.0f},
                                  {240.0f - 1024.0f, 160.0f}};
    for (int i = 0; i < 4; ++i)
    {
        Primitive* p = rectangles.GetPrimitiveAddress(i);
        EXPECT_EQ(expected[i][0], p->GetPosition()[0]) << i;
        EXPECT_EQ(expected[i][1], p->GetPosition()[1]) << i;
        EXPECT_EQ(2050.0f, p->GetSide()[0] * 2.0f);
        EXPECT_EQ(0.0f, p->m_FillColour.r);
    }
    mask->Step(0.1f);
    EXPECT_TRUE(mask->IsIn());
    EXPECT_EQ(10.0f, mask->GetSprite().GetScale()[0]);
    EXPECT_EQ(kSceneNodePlaying, rectangles.GetState());

    // Transition 1 with duration 0: one closed frame, then off screen.
    mask->Start(TransitionNode::kDirectionOut, 0);
    EXPECT_EQ(0.0f, mask->GetSprite().GetScale()[0]);
    EXPECT_TRUE(mask->IsTransitioningOut());
    mask->Step(0.1f);
    EXPECT_TRUE(mask->IsOut());
    EXPECT_EQ(kSceneNodePaused, rectangles.GetState());

    // Over a second the hole grows with the elapsed time.
    mask->m_Duration = 1.0f;
    mask->Start(TransitionNode::kDirectionOut, 0);
    mask->Step(0.5f);
    EXPECT_FLOAT_EQ(5.0f, mask->GetSprite().GetScale()[0]);
    mask->Start(TransitionNode::kDirectionOut, 1);
    EXPECT_EQ(kSceneNodePaused, rectangles.GetState());

    // Without a primitive from the graphics system it still runs its timing.
    m_Graphics->m_bRefusePrimitive = true;
    KestStrongRef<MaskScreenInOutNode> bare = Make<MaskScreenInOutNode>();
    EXPECT_EQ(0, bare->GetMaskHandle().GetNumPrimitives());
    bare->Start(TransitionNode::kDirectionIn, 0);
    bare->Step(2.0f);
    EXPECT_TRUE(bare->IsIn());
}

class TimerHoldTest : public TransitionNodesTest
{
protected:
    void AfterSetUp() override
    {
        TransitionNodesTest::AfterSetUp();
        m_Game.reset(new cGameBase());
    }
    void BeforeTearDown() override { m_Game.reset(); }
    std::unique_ptr<cGameBase> m_Game;
};

TEST_F(TimerHoldTest, WithoutChildrenItShakesHoldsAndEnds)
{
    SetFrame(0.1);
    KestStrongRef<TimerHoldNode> hold = Make<TimerHoldNode>();
    ASSERT_TRUE(hold);
    EXPECT_EQ(0.0f, hold->m_HoldInDuration);
    KestCamera* camera = m_Game->GetCamera(0);
    const int shakes = camera->GetShakeCount();
    EXPECT_EQ(1, Tick(*hold));
    EXPECT_EQ(TimerHoldNode::kHolding, hold->GetHoldState());
    ASSERT_EQ(shakes + 1, camera->GetShakeCount());
    const CameraShake* shake = camera->GetShake(camera->GetShakeCount() - 1);
    EXPECT_EQ(10.0f, shake->amplitude[0]);
    EXPECT_EQ(9.5f, shake->amplitude[1]);
    EXPECT_EQ(6.5f, shake->amplitudeFloor[1]);
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kWaitingForOut, hold->GetHoldState());
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kDone, hold->GetHoldState());
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kDone, hold->GetHoldState());

    KestStrongRef<TimerHoldNode> quiet = Make<TimerHoldNode>();
    quiet->m_bIgnoreShake = true;
    Tick(*quiet);
    EXPECT_EQ(TimerHoldNode::kHolding, quiet->GetHoldState());
    EXPECT_EQ(shakes + 1, camera->GetShakeCount());
}

TEST_F(TimerHoldTest, WithChildrenItWaitsForAllInHoldsAndSendsAllOut)
{
    KestSceneNode root;
    TimerHoldNode* hold = Load<TimerHoldNode>(
        root, "hold.xml",
        "<tasn Name=\"hold\" numc=\"3\" hidu=\"0.25\"><sion Name=\"one \" sldd=\"0.5\"/><scnn Name=\"none\"/>"
        "<sudn Name=\"two \"/></tasn>");
    ASSERT_NE(nullptr, hold);
    ASSERT_EQ(2, hold->GetTransitionCount());
    SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(hold->GetChild(0));
    PanelSizeTransitionNode* panel = NodeCast<PanelSizeTransitionNode>(hold->GetChild(2));
    ASSERT_TRUE(slide && panel);

    SetFrame(0.1);
    // The slide reports out until it has come in.
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kWaitingForIn, hold->GetHoldState());
    hold->Start(TransitionNode::kDirectionIn, 1);
    EXPECT_TRUE(hold->IsIn());
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kHolding, hold->GetHoldState());
    Tick(*hold);
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kHolding, hold->GetHoldState());
    Tick(*hold);  // 0.3 s > 0.25 s
    EXPECT_EQ(TimerHoldNode::kWaitingForOut, hold->GetHoldState());
    EXPECT_TRUE(hold->IsTransitioningOut());
    EXPECT_TRUE(slide->IsTransitioningOut());
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kWaitingForOut, hold->GetHoldState());
    slide->Step(1.0f);
    for (int i = 0; i < 5; ++i)
        panel->Update(0.1f);
    EXPECT_TRUE(hold->IsOut());
    Tick(*hold);
    EXPECT_EQ(TimerHoldNode::kDone, hold->GetHoldState());

    // Its timer is held only while it plays.
    EXPECT_EQ(nullptr, hold->GetTimer());
    hold->Play();
    EXPECT_EQ(m_Engine->GetTimer(3), hold->GetTimer());
    hold->SetTimerId(40);
    EXPECT_EQ(m_Engine->GetTimer(0), hold->GetTimer());
    hold->Pause();
    EXPECT_EQ(nullptr, hold->GetTimer());
}
}  // namespace
