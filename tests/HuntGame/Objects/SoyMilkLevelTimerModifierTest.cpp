// The soy-milk pickup: its ground sort point, its rise, wait and sinking, its kill.

#include "HuntObjectTestScene.h"

#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"

#include <gtest/gtest.h>

namespace
{
const char kPickup40[] = "<Definition><Physics><Body><Entity Type='Box' Width='20' Height='40' Density='1'/></Body>"
                         "</Physics><LevelTimerModifierInfo><Params Time='5'/></LevelTimerModifierInfo></Definition>";

void DestOnly(KestSceneNode* prototype)
{
    AddTestNode(AddTestNode(prototype, "dest"), "fx");
}

class SoyMilkTest : public ::testing::Test
{
protected:
    SoyMilkLevelTimerModifier* MakePickup(const char* definition = kPickup40)
    {
        SoyMilkLevelTimerModifier* pickup =
            m_Scene.MakeLevelObject<SoyMilkLevelTimerModifier>(100.0f, 200.0f, definition, &DestOnly);
        // The hunt level brings it up: reset and played.
        pickup->Pause();
        pickup->Reset();
        pickup->Play();
        return pickup;
    }
    float Y(SoyMilkLevelTimerModifier* pickup) { return pickup->GetCurrentPosition().y; }
    /// Frames until the pickup reaches the state; the seconds taken, -1 when it never does.
    float SecondsTo(SoyMilkLevelTimerModifier* pickup, int state, float limit = 10.0f)
    {
        for (int frame = 1; frame <= int(limit * 60.0f); ++frame)
        {
            m_Scene.Frame();
            if (pickup->GetPickupState() == state)
                return float(frame) / 60.0f;
        }
        return -1.0f;
    }

    HuntObjectScene m_Scene;
};

TEST_F(SoyMilkTest, RisesFromTheGroundStaysUpThreeSecondsAndSinksBackToRest)
{
    // Ground whose top is 100 below the map position; the block sorts from its centre.
    m_Scene.MakeBlock(100.0f, 50.0f, 400.0f, 100.0f);
    SoyMilkLevelTimerModifier* pickup = MakePickup();
    EXPECT_FLOAT_EQ(160.0f, pickup->GetHiddenPosition().y);
    EXPECT_FLOAT_EQ(190.0f, pickup->GetShownPosition().y);
    EXPECT_FLOAT_EQ(100.0f, pickup->GetHiddenPosition().x);
    // The ray hits the block's top (100), above the block's own sort point (50): just above that.
    EXPECT_FLOAT_EQ(51.0f, pickup->GetYSortPosition().y);
    EXPECT_FLOAT_EQ(100.0f, pickup->GetYSortPosition().x);
    EXPECT_FLOAT_EQ(160.0f, Y(pickup));
    EXPECT_EQ(SoyMilkLevelTimerModifier::kStart, pickup->GetPickupState());

    // 30 units at 150 per second: 0.2 s, then exactly at the shown point.
    const float rise = SecondsTo(pickup, SoyMilkLevelTimerModifier::kUp);
    EXPECT_NEAR(0.2f, rise, 2.0f / 60.0f);
    EXPECT_FLOAT_EQ(190.0f, Y(pickup));
    m_Scene.Frame();
    EXPECT_NEAR(190.0f, Y(pickup), 0.01f);  // stopped

    EXPECT_NEAR(3.0f, SecondsTo(pickup, SoyMilkLevelTimerModifier::kSinking), 2.0f / 60.0f);
    EXPECT_NEAR(0.2f, SecondsTo(pickup, SoyMilkLevelTimerModifier::kDone), 2.0f / 60.0f);
    EXPECT_FLOAT_EQ(160.0f, Y(pickup));
    EXPECT_EQ(kSceneNodePaused, pickup->GetState());
    m_Scene.Frame();
    EXPECT_FLOAT_EQ(160.0f, Y(pickup));

    // Played again it rises again.
    pickup->Reset();
    pickup->Play();
    EXPECT_GT(SecondsTo(pickup, SoyMilkLevelTimerModifier::kUp), 0.0f);

    // Without ground below the pickup sorts from its map position.
    SoyMilkLevelTimerModifier* floating = m_Scene.MakeLevelObject<SoyMilkLevelTimerModifier>(900.0f, 200.0f, kPickup40);
    EXPECT_FLOAT_EQ(200.0f, floating->GetYSortPosition().y);
}

TEST_F(SoyMilkTest, AShotAddsItsTimeAndSendsThePickupDownAtOnceOrAfterItsDestruction)
{
    SoyMilkLevelTimerModifier* pickup = MakePickup();
    m_Scene.Frame();
    m_Scene.Frame();
    ASSERT_EQ(SoyMilkLevelTimerModifier::kRising, pickup->GetPickupState());

    struct Case
    {
        float limit, expected;
    } limits[] = {{60.0f, 65.0f}, {-1.0f, -1.0f}};
    for (const Case& c : limits)
    {
        m_Scene.m_Level.SetTimeLimit(c.limit);
        pickup->Kill();
        EXPECT_FLOAT_EQ(c.expected, m_Scene.m_Level.GetTimeLimit()) << c.limit;
        EXPECT_EQ(SoyMilkLevelTimerModifier::kStartSinking, pickup->GetPickupState());
    }

    // The destruction plays: the pickup does not go down for 1 s, then sinks.
    ASSERT_EQ(kSceneNodePlaying, pickup->GetDestructionNode()->GetState());
    m_Scene.Frame();
    EXPECT_EQ(SoyMilkLevelTimerModifier::kSinking, pickup->GetPickupState());
    float last = Y(pickup);
    for (int frame = 0; frame < 58; ++frame)
    {
        m_Scene.Frame();
        EXPECT_GE(Y(pickup), last) << frame;
        last = Y(pickup);
    }
    m_Scene.Frame();
    m_Scene.Frame();
    m_Scene.Frame();
    EXPECT_LT(Y(pickup), last);
    const float sunk = SecondsTo(pickup, SoyMilkLevelTimerModifier::kDone);
    EXPECT_GT(sunk, 0.0f);
    EXPECT_FLOAT_EQ(160.0f, Y(pickup));

    // With its destruction paused it sinks at once.
    pickup->Reset();
    pickup->Play();
    m_Scene.Frame();
    m_Scene.Frame();
    const float before = Y(pickup);
    pickup->Kill();
    pickup->GetDestructionNode()->Pause();
    m_Scene.Frame();
    m_Scene.Frame();
    EXPECT_LT(Y(pickup), before);
}

TEST_F(SoyMilkTest, APickupWithoutHeightIsUpAtOnceAndDoneAtOnce)
{
    SoyMilkLevelTimerModifier* flat = MakePickup("<Definition/>");
    EXPECT_FLOAT_EQ(flat->GetHiddenPosition().y, flat->GetShownPosition().y);
    m_Scene.Frame();
    EXPECT_EQ(SoyMilkLevelTimerModifier::kUp, flat->GetPickupState());
    EXPECT_NEAR(3.0f, SecondsTo(flat, SoyMilkLevelTimerModifier::kDone), 2.0f / 60.0f);
    EXPECT_EQ(kSceneNodePaused, flat->GetState());
}
}  // namespace
