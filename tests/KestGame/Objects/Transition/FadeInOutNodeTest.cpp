// The fade node: instant fades, the fade curve over a timer's steps, turning back halfway,
// the timer reference held only while playing, and its registration by FourCC.

#include "KestGame/Objects/Transition/FadeInOutNode.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/KestGameRegistration.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class FadeInOutNodeTest : public KestGameObjectFixture
{
};

TEST_F(FadeInOutNodeTest, InstantFadesJumpToTheirEnds)
{
    FadeInOutNode fade;
    fade.Start(TransitionNode::kDirectionOut, 1);
    EXPECT_EQ(fade.GetOpacity(), 0.0f);
    EXPECT_EQ(fade.GetState(), kSceneNodePaused);
    EXPECT_FALSE(fade.IsTransitioning());
    EXPECT_TRUE(fade.IsOut());
    EXPECT_EQ(fade.GetTimer(), nullptr);

    fade.Start(TransitionNode::kDirectionIn, 1);
    EXPECT_EQ(fade.GetOpacity(), 1.0f);
    EXPECT_EQ(fade.GetState(), kSceneNodePlaying);
    EXPECT_TRUE(fade.IsTransitioningIn());
    EXPECT_EQ(fade.GetTimer(), GetEngine()->GetTimer(3));
    // The next 'time' finishes the fade at full opacity.
    fade.Step(0.01f);
    EXPECT_FALSE(fade.IsTransitioning());
    EXPECT_TRUE(fade.IsIn());
    EXPECT_EQ(fade.GetAlpha(), 1.0f);
    EXPECT_EQ(fade.GetOpacity(), 1.0f);
}

TEST_F(FadeInOutNodeTest, FadeFollowsTheSineCurveAndTurnsBackWhereItIs)
{
    FadeInOutNode fade;
    fade.SetDuration(1.0f);
    fade.Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(fade.GetOpacity(), 0.0f);  // the last computed alpha
    fade.Step(0.25f);
    EXPECT_FLOAT_EQ(fade.GetOpacity(), FastSin(0.25f * 1.57079632679f));
    fade.Step(0.25f);
    EXPECT_FLOAT_EQ(fade.GetElapsed(), 0.5f);
    const float halfway = fade.GetOpacity();

    // A fade out begun halfway goes back from there.
    fade.Start(TransitionNode::kDirectionOut, 0);
    EXPECT_EQ(fade.GetOpacity(), halfway);
    EXPECT_TRUE(fade.IsTransitioningOut());
    fade.Step(0.25f);
    EXPECT_FLOAT_EQ(fade.GetElapsed(), 0.25f);
    EXPECT_FLOAT_EQ(fade.GetOpacity(), FastSin(0.25f * 1.57079632679f));
    fade.Step(1.0f);
    EXPECT_EQ(fade.GetElapsed(), 0.0f);
    EXPECT_EQ(fade.GetOpacity(), 0.0f);
    EXPECT_FALSE(fade.IsTransitioning());

    // A fade of no length ends on its first step.
    fade.SetDuration(0.0f);
    fade.Start(TransitionNode::kDirectionIn, 0);
    fade.Step(0.01f);
    EXPECT_EQ(fade.GetOpacity(), 1.0f);
    EXPECT_FALSE(fade.IsTransitioning());
}

TEST_F(FadeInOutNodeTest, TimeMessagesStepTheFadeByTheTimer)
{
    FadeInOutNode fade;
    fade.SetDuration(1.0f);
    fade.SetTimerId(40);  // past the last timer: timer 0
    fade.Start(TransitionNode::kDirectionIn, 0);
    KestTimer* timer = GetEngine()->GetTimer(0);
    ASSERT_EQ(fade.GetTimer(), timer);
    timer->Update(0.5f);
    EXPECT_FLOAT_EQ(fade.GetElapsed(), 0.5f);
    static const TypeId other('o', 't', 'h', 'r');
    EXPECT_EQ(fade.HandleMessage(nullptr, &other), 0);

    fade.Pause();
    EXPECT_EQ(fade.GetTimer(), nullptr);
    timer->Update(0.25f);
    EXPECT_FLOAT_EQ(fade.GetElapsed(), 0.5f);
}

TEST_F(FadeInOutNodeTest, RegisteredByItsFourCC)
{
    RegisterGameTypes();
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", TypeId('f', 'o', 'i', 'n'));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(IsSceneNodeType(*node->GetType()));
    FadeInOutNode* fade = static_cast<FadeInOutNode*>(node);
    EXPECT_EQ(fade->GetTimerId(), 3u);
    EXPECT_EQ(fade->GetDuration(), 0.25f);
    KestStrongRef<KestNode> owner(node);
}
}  // namespace
