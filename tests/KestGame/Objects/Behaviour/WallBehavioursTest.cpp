// The wall behaviours against a stepped wall: the grab's second, the slide's probe and fast
// slide, the stalled scurry, the controls outside runner mode and the flip's launch.

#include "PlayerBehaviourTestSupport.h"

#include <gtest/gtest.h>

namespace
{

const float kWallFrame = 1.0f / 60.0f;

class WallBehavioursTest : public PlayerBehaviourTest
{
protected:
    /// A world with a wall from y = 100 to 500 just right of the character, which hangs in
    /// the air facing it at height y.
    PlayerWorld& WallWorld(float y = 300.0f)
    {
        PlayerWorld& world = NewWorld();
        world.m_Scene.MakeBlock(25.0f, 300.0f, 20.0f, 400.0f);
        world.PlaceInAir(0.0f, y);
        return world;
    }
};

} // namespace

TEST_F(WallBehavioursTest, AGrabHoldsOneSecondThenSlidesAndRenewsTheAirMoves)
{
    PlayerWorld& world = WallWorld();
    world.m_Services.m_Joystick.SetStick(0.0f, 0.0f);
    world.m_Character->SetAirSpecialCount(2);
    world.m_Character->SetSideKickAvailable(false);
    ASSERT_NE(nullptr, world.Enter("WallGrab", Vector2(100.0f, 200.0f)));
    EXPECT_EQ(0, world.m_Character->GetAirSpecialCount());
    EXPECT_TRUE(world.m_Character->IsSideKickAvailable());
    EXPECT_EQ(0.0f, world.Body()->GetGravityScale());
    const float y = world.Body()->GetPosition().y * 30.0f;
    const int frames = world.FramesUntil("WallSlideDown", 120);
    EXPECT_NEAR(1.0f, frames * kWallFrame, 1.5f * kWallFrame);
    EXPECT_NEAR(y, world.Body()->GetPosition().y * 30.0f, 1.0f);  // it hung still
    EXPECT_FLOAT_EQ(0.2f, world.Body()->GetGravityScale());
}

TEST_F(WallBehavioursTest, ASlideFallsTheFrameItLosesTheWallAndDoesNotProbeWithARequestPending)
{
    struct Case
    {
        float y;                 // the character's height
        const char* pending;     // requested before the update ("" none)
        const char* expected;
    };
    const Case cases[] = {{300.0f, "", ""}, {60.0f, "", "Fall"}, {60.0f, "Idle", "Idle"}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = WallWorld(test.y);
        world.m_Services.m_pJoystick = nullptr;
        world.Enter("WallSlideDown");
        world.m_Scene.Step();
        if (test.pending[0])
            world.m_Character->RequestCharacterState(TypeName(test.pending), Vector2(0.0f, 0.0f));
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.y << " " << test.pending;
    }
}

TEST_F(WallBehavioursTest, PullingTheStickDownSlidesFasterForTheRestOfTheSlide)
{
    PlayerWorld& world = WallWorld();
    behaviourWallSlideDown* slide = static_cast<behaviourWallSlideDown*>(world.Enter("WallSlideDown"));
    ASSERT_NE(nullptr, slide);
    EXPECT_FLOAT_EQ(26.0f, slide->GetProbeLength());
    world.Frame();
    EXPECT_FLOAT_EQ(0.2f, world.Body()->GetGravityScale());
    world.m_Services.m_Joystick.SetStick(0.0f, -0.5f);
    world.Frame();
    world.m_Services.m_Joystick.SetStick(0.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
        world.Frame();
    EXPECT_EQ("WallSlideDown", world.CurrentKey());
    EXPECT_FLOAT_EQ(0.8f, world.Body()->GetGravityScale());
}

TEST_F(WallBehavioursTest, AStalledScurrySlidesDownEvenWithAnEdgeInReach)
{
    // A low wall whose top edge is within the ledge probe's reach.
    PlayerWorld& world = NewWorld();
    world.m_Scene.MakeBlock(25.0f, 100.0f, 20.0f, 200.0f);
    world.PlaceInAir(0.0f, 180.0f);
    world.m_Services.m_pJoystick = nullptr;
    world.Enter("WallScurry");
    EXPECT_FLOAT_EQ(500.0f, world.Velocity().y);
    world.SetBodyVelocity(Vector2(0.0f, 0.0f));
    world.UpdateBehaviourOnly();
    EXPECT_EQ("WallSlideDown", world.PendingKey());
}

TEST_F(WallBehavioursTest, OutsideRunnerModeTheJumpButtonAndATapDoNothingOnAWall)
{
    struct Case
    {
        bool runner;
        int method;
        const char* expected;
    };
    const Case cases[] = {{false, kControlJoystick, ""}, {false, kControlGesture, ""},
                          {true, kControlJoystick, "Jump"}, {true, kControlGesture, "Jump"}};
    for (const Case& test : cases)
    {
        for (const char* key : {"WallGrab", "WallSlideDown"})
        {
            PlayerWorld& world = WallWorld();
            world.m_Game.m_bRunner = test.runner;
            world.Enter(key);
            world.m_Game.Use(test.method);
            world.m_Services.m_Joystick.Press(kButtonJump);
            world.m_Services.m_bTouchDown = true;
            world.m_Character->SetGestureCode(GestureHandler::Tap);
            world.UpdateBehaviourOnly();
            EXPECT_EQ(test.expected, world.PendingKey()) << key << " runner " << test.runner << " " << test.method;
            if (test.runner)
            {
                EXPECT_FLOAT_EQ(-123.0f, world.m_Character->GetPendingParameter().x);  // away from the wall
                EXPECT_FLOAT_EQ(700.0f, world.m_Character->GetPendingParameter().y);
            }
        }
    }
}

TEST_F(WallBehavioursTest, AFlipIsThrownUpJustHighEnoughToReachTheEdge)
{
    struct Case
    {
        float edgeAboveFeet;
        float expected;
    };
    // The origin stands 24 above the feet: an edge 100 above the feet is 124 above the origin's
    // foot offset (an edge below the feet gives no upward speed, not the root of a negative).
    const Case cases[] = {{100.0f, std::sqrt(2.0f * 850.0f * 124.0f)}, {-50.0f, 0.0f}, {-24.0f, 0.0f}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.PlaceInAir(0.0f, 300.0f);
        world.m_Scene.Step();
        ASSERT_FLOAT_EQ(24.0f, world.m_Character->GetFootOffset());
        const Vector2 feet = world.m_Character->GetBasePosition();
        world.m_Character->SetClimbTarget(Vector2(30.0f, feet.y + test.edgeAboveFeet));
        world.Enter("WallFlip");
        EXPECT_NEAR(test.expected, world.Velocity().y, 0.05f) << test.edgeAboveFeet;
    }
    // With the origin 20 above the bottom, an edge 100 above the feet: 120 up.
    EXPECT_NEAR(451.7f, behaviourWallFlip::LaunchSpeed(850.0f, 100.0f + 20.0f), 0.05f);
}

TEST_F(WallBehavioursTest, ARisingScurryFlipsOverTheEdgeItReachesAndLandsOnTop)
{
    // A wall 200 high whose top is at y = 200.
    PlayerWorld& world = NewWorld();
    world.m_Scene.MakeBlock(35.0f, 100.0f, 40.0f, 200.0f)->SetDimensions(40, 200);
    world.PlaceInAir(0.0f, 120.0f);
    world.m_Services.m_pJoystick = nullptr;
    world.Enter("WallScurry");
    ASSERT_GT(world.FramesUntil("WallFlip", 60), 0);
    EXPECT_FLOAT_EQ(200.0f, world.m_Character->GetClimbTarget().y);
    EXPECT_FLOAT_EQ(31.0f, world.m_Character->GetClimbTarget().x);
    ASSERT_GT(world.FramesUntil("Idle", 240), 0);
    const b2Vec2 at = world.Body()->GetPosition();
    EXPECT_GT(at.y * 30.0f, 200.0f);  // on top of the wall
    EXPECT_NEAR(31.0f, at.x * 30.0f, 4.0f);
}
