// The colour-cycling, bouncing and fading text and sprite nodes, the turning node and the
// wandering node.

#include "DisplayNodeTestSupport.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/DisplayNodes/MotionNodes.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
class DisplayEffectNodesTest : public KestDisplayNodeFixture
{
};

float Angle(KestSceneNode& node)
{
    const float* m = node.GetLocalMatrix()->m;
    return std::atan2(m[1], m[0]) * 180.0f / 3.14159265f;
}

TEST_F(DisplayEffectNodesTest, TheRetroTableAndColourChangesThatNeverRepeat)
{
    float rgba[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(GetRandomRetroColour(3, rgba));
    EXPECT_EQ(0.0f, rgba[0]);
    EXPECT_EQ(1.0f, rgba[1]);
    EXPECT_EQ(1.0f, rgba[2]);
    EXPECT_EQ(1.0f, rgba[3]);
    KestTestLog log;
    EXPECT_FALSE(GetRandomRetroColour(6, rgba));
    EXPECT_TRUE(log.Contains("Index out of range in Colour::GetRandomRetroColour(int iIndex)"));
    EXPECT_EQ(0.0f, rgba[0]);

    // With a step of 0.05 s the 0.09 s interval is reached on every second tick, and a
    // change never shows the colour shown before it.
    std::srand(7);
    KestStrongRef<ColourCycleBounceNode> text = Make<ColourCycleBounceNode>();
    ASSERT_TRUE(text);
    int previous = text->GetEffect().lastColour;
    int changes = 0;
    for (int tick = 1; tick <= 400; ++tick)
    {
        text->Step(0.05f);
        const int shown = text->GetEffect().lastColour;
        if (tick % 2 == 1)
        {
            EXPECT_EQ(previous, shown) << "tick " << tick;
            EXPECT_FLOAT_EQ(0.05f, text->GetEffect().colourTime);
        }
        else
        {
            EXPECT_NE(previous, shown) << "tick " << tick;
            EXPECT_EQ(0.0f, text->GetEffect().colourTime);
            ++changes;
        }
        previous = shown;
        // The whole tint, alpha included, is the retro colour on every tick.
        GetRandomRetroColour(shown, rgba);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rgba[i], text->GetTintColour()[i]);
    }
    EXPECT_EQ(200, changes);

    // The sprite keeps its alpha.
    KestStrongRef<ColourCycleNode> sprite = Make<ColourCycleNode>();
    ASSERT_TRUE(sprite);
    sprite->SetTintColour(0.5f, 0.5f, 0.5f, 0.25f);
    sprite->Step(0.1f);
    GetRandomRetroColour(sprite->GetEffect().lastColour, rgba);
    EXPECT_EQ(rgba[0], sprite->GetTintColour()[0]);
    EXPECT_EQ(rgba[2], sprite->GetTintColour()[2]);
    EXPECT_EQ(0.25f, sprite->GetTintColour()[3]);
}

TEST_F(DisplayEffectNodesTest, ABounceOvershootsAndSettlesWithoutSnapping)
{
    KestStrongRef<ColourCycleBounceNode> text = Make<ColourCycleBounceNode>();
    KestStrongRef<ColourCycleNode> sprite = Make<ColourCycleNode>();
    ASSERT_TRUE(text && sprite);
    text->GetEffect().colourCycleEnabled = false;
    sprite->GetEffect().colourCycleEnabled = false;
    text->StartBounce(0.5f, 1.0f);
    sprite->StartBounce(0.5f, 1.0f);
    EXPECT_EQ(0.5f, text->GetScale()[0]);
    float peak = 0.0f;
    int ticks = 0;
    while (text->GetEffect().bounceEnabled && ticks < 1000)
    {
        // The bounce advances once per tick whatever the step.
        text->Step(ticks % 2 ? 0.0f : 1.0f);
        sprite->Step(0.01f);
        peak = std::max(peak, text->GetScale()[1]);
        ++ticks;
    }
    EXPECT_EQ(55, ticks);
    EXPECT_NEAR(1.25f, peak, 0.01f);
    const float settled = text->GetScale()[1];
    EXPECT_NEAR(1.01f, settled, 0.005f);
    EXPECT_NE(1.0f, settled);
    EXPECT_EQ(settled, text->GetScale()[0]);
    EXPECT_EQ(settled, text->GetScale()[2]);
    EXPECT_EQ(settled, sprite->GetScale()[1]);
    EXPECT_FALSE(sprite->GetEffect().bounceEnabled);
}

TEST_F(DisplayEffectNodesTest, TheFadeHoldsThenDipsToTheMinimumAndBack)
{
    KestStrongRef<ColourCycleBounceNode> text = Make<ColourCycleBounceNode>();
    ASSERT_TRUE(text);
    text->GetEffect().colourCycleEnabled = false;
    text->SetTintColour(0.2f, 0.4f, 0.6f, 1.0f);
    text->SetFade(true, 0.7f, 1.0f, 0.35f);
    struct Case
    {
        float step;
        float alpha;
    } cases[] = {{0.5f, 1.0f}, {0.5f, 1.0f}, {0.0875f, 0.85f}, {0.0875f, 0.7f}, {0.0875f, 0.85f}, {0.0875f, 1.0f},
                 {0.5f, 1.0f}, {0.675f, 0.7f}};
    float total = 0.0f;
    for (const Case& c : cases)
    {
        text->Step(c.step);
        total += c.step;
        EXPECT_NEAR(c.alpha, text->GetTintColour()[3], 2e-3f) << "at " << total << " s";
        EXPECT_EQ(0.2f, text->GetTintColour()[0]);
        EXPECT_EQ(0.4f, text->GetTintColour()[1]);
        EXPECT_EQ(0.6f, text->GetTintColour()[2]);
    }

    // A cycle speed of 0 (allowed by its range) leaves the captured alpha, never NaN.
    KestStrongRef<ColourCycleBounceNode> flat = Make<ColourCycleBounceNode>();
    flat->GetEffect().colourCycleEnabled = false;
    flat->SetTintColour(1.0f, 1.0f, 1.0f, 0.5f);
    flat->SetFade(true, 0.7f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        flat->Step(0.1f);
        EXPECT_EQ(0.5f, flat->GetTintColour()[3]);
    }
}

TEST_F(DisplayEffectNodesTest, TheTextNodeAnswersOnlyTimeAndHoldsItsTimerOnlyWhilePlaying)
{
    KestStrongRef<ColourCycleBounceNode> text = Make<ColourCycleBounceNode>();
    ASSERT_TRUE(text);
    EXPECT_EQ(0, Send(*text, "hide"));
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(1, Tick(*text));

    // Without a timer a tick has no step.
    EXPECT_EQ(nullptr, text->GetTimer());
    EXPECT_EQ(0.0f, text->GetTotalTime());

    KestStrongRef<KestTestDrawResource> resource(new KestTestDrawResource());
    resource->Bind(text.Get(), "test");
    text->Play();
    ASSERT_EQ(kSceneNodePlaying, text->GetState());
    EXPECT_EQ(m_Engine->GetTimer(3), text->GetTimer());
    text->SetTimerId(40);  // past the last timer: timer 0
    EXPECT_EQ(m_Engine->GetTimer(0), text->GetTimer());
    m_Engine->GetTimer(0)->Update(0.25f);
    EXPECT_FLOAT_EQ(0.25f, text->GetTotalTime());
    text->Pause();
    EXPECT_EQ(nullptr, text->GetTimer());
    m_Engine->GetTimer(0)->Update(0.25f);
    EXPECT_FLOAT_EQ(0.25f, text->GetTotalTime());
    text->SetTimerId(5);  // not playing: only stored
    EXPECT_EQ(nullptr, text->GetTimer());
    EXPECT_EQ(5u, text->GetTimerId());
}

TEST_F(DisplayEffectNodesTest, TheRotationNodeTurnsOnTheRawFrameTimeAndStopsShortOfItsTime)
{
    KestSceneNode root;
    RotationNode* node = Load<RotationNode>(root, "rot.xml", "<rnod Name=\"turn\" rsta=\"10\" rtim=\"2\" rdel=\"90\"/>");
    ASSERT_NE(nullptr, node);
    EXPECT_NEAR(10.0f, Angle(*node), 1e-3f);  // the start angle at once
    // Not playing: answered, not turned.
    SetFrame(0.25);
    EXPECT_EQ(1, Tick(*node));
    EXPECT_NEAR(10.0f, node->GetRotation(), 1e-4f);
    EXPECT_EQ(0, Send(*node, "show"));

    node->Play();
    // The timer's own scaled step does not matter: a slowed timer still turns it by the raw time.
    for (int i = 0; i < 20; ++i)
        Tick(*node);
    // Seven ticks of 0.25 s turn it; the eighth reaches 2.0 s and adds nothing.
    EXPECT_NEAR(10.0f + 7 * 0.25f * 90.0f, node->GetRotation(), 1e-3f);
    EXPECT_LT(node->GetRotation() - 10.0f, 180.0f);

    node->Reset();
    EXPECT_EQ(0.0f, node->GetElapsed());
}

TEST_F(DisplayEffectNodesTest, TheWanderingNodeMovesRelativeToItsLoadedPlaceAndCopiesStay)
{
    KestSceneNode root;
    RandomMotionNode* node =
        Load<RandomMotionNode>(root, "wander.xml",
                               "<mrsn Name=\"wand\" posx=\"100\" posy=\"50\" mmix=\"0\" mmiy=\"-10\" mmax=\"0\" "
                               "mmay=\"10\" mtmi=\"1\" mtma=\"1\"/>");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(100.0f, node->m_MinMove.x);
    EXPECT_EQ(100.0f, node->m_MaxMove.x);
    EXPECT_EQ(40.0f, node->m_MinMove.y);
    EXPECT_EQ(60.0f, node->m_MaxMove.y);
    EXPECT_EQ(100.0f, node->m_MoveTarget.x);
    EXPECT_EQ(1.0f, node->m_MoveDuration);
    // The phases of no length stay still.
    EXPECT_EQ(0.0f, node->m_RotationDuration);
    EXPECT_EQ(0.0f, node->m_ScaleDuration);

    node->Play();
    SetFrame(0.25);
    const float scaleBefore = node->GetScale()[0];
    for (int i = 0; i < 10; ++i)
    {
        Tick(*node);
        EXPECT_EQ(100.0f, node->GetPosition()[0]);
        EXPECT_GE(node->GetPosition()[1], 40.0f);
        EXPECT_LE(node->GetPosition()[1], 60.0f);
    }
    EXPECT_NEAR(0.0f, Angle(*node), 1e-4f);
    EXPECT_EQ(scaleBefore, node->GetScale()[0]);

    // A copy through the binary format keeps the shifted range as it is.
    KestStrongRef<KestSceneNode> copy = node->Copy();
    RandomMotionNode* copied = NodeCast<RandomMotionNode>(copy.Get());
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(100.0f, copied->m_MinMove.x);
    EXPECT_EQ(40.0f, copied->m_MinMove.y);
    EXPECT_EQ(60.0f, copied->m_MaxMove.y);

    // A paused node does not move.
    node->Pause();
    const float y = node->GetPosition()[1];
    Tick(*node);
    EXPECT_EQ(y, node->GetPosition()[1]);
}
}  // namespace
