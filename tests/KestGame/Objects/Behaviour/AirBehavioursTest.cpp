// The jump behaviours in the air: the held boost and its frame-rate factor, the air special
// after a release, the joystick's double jump and steering, drag steering, the standing
// jump's landing, the side kick and the air dash.

#include "PlayerBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Turns frame counts into seconds for the comparisons with flight times below.
const float kFrame = 1.0f / 60.0f;
const char* const kLandDust = "Particles/FootDustLand/Particle.xml";

// The behaviours are driven through a PlayerWorld: a test sets the input, runs a frame or the
// behaviour alone, then reads the body's velocity and the requested state key.
class AirBehavioursTest : public PlayerBehaviourTest
{
protected:
    /// A world with the character in the air at (0, 300).
    PlayerWorld& AirWorld(const char* airSpecialClass = "behaviourAirDash")
    {
        PlayerWorld& world = NewWorld(airSpecialClass);
        world.PlaceInAir(0.0f, 300.0f);
        return world;
    }
};

} // namespace

TEST_F(AirBehavioursTest, TheFirstBoostPushIsTheDecayedBoostByMassAndFrameRate)
{
    struct Case
    {
        float step;
        float factor;
    };
    // The factor does not grow in step with the frame time: it is 1 up to a sixtieth of a second,
    // and 1.45 for both a thirtieth and a fifteenth.
    const Case cases[] = {{1.0f / 120.0f, 1.0f}, {1.0f / 60.0f, 1.0f}, {1.0f / 30.0f, 1.45f}, {1.0f / 15.0f, 1.45f}};
    for (const Case& test : cases)
    {
        EXPECT_FLOAT_EQ(test.factor, JumpBoostFrameFactor(test.step));
        PlayerWorld& world = AirWorld();
        behaviourJumping* jump = static_cast<behaviourJumping*>(world.Enter("Jump", Vector2(0.0f, 300.0f)));
        ASSERT_NE(nullptr, jump);
        // The boost takes its frame factor from the timer, so the step has to be set before Boost
        // is called.
        world.m_Timer.Update(test.step);
        // The gain is measured as a difference, about 26.99 at a factor of 1 and 39.14 at 1.45, so
        // the jump's own starting speed drops out.
        const float before = world.Velocity().y;
        jump->Boost(true);
        // The impulse (0, 80.1) x m / 2.9675515 x k changes the speed by 80.1 / 2.9675515 x k.
        EXPECT_NEAR(80.1f / 2.9675515f * test.factor, world.Velocity().y - before, 0.01f) << test.step;
        // The stored boost is the same for each step: the frame factor scales the impulse, not
        // this vector.
        EXPECT_NEAR(80.1f, jump->GetBoostVector().y, 1e-3f);
    }
}

TEST_F(AirBehavioursTest, AHeldTouchBoostsOnlyWhileRisingAndAPressAfterTheReleaseAsksForTheAirSpecialOnce)
{
    PlayerWorld& world = AirWorld();
    world.m_Game.Use(kControlGesture);
    behaviourJumping* jump = static_cast<behaviourJumping*>(world.Enter("Jump", Vector2(0.0f, 300.0f)));
    world.m_Services.m_bTouchDown = true;
    // Rising: each frame's push adds to the climb.
    float before = world.Velocity().y;
    world.UpdateBehaviourOnly();
    EXPECT_GT(world.Velocity().y, before);
    // Falling: the hold no longer pushes.
    world.SetBodyVelocity(Vector2(0.0f, -10.0f));
    world.UpdateBehaviourOnly();
    EXPECT_FLOAT_EQ(-10.0f, world.Velocity().y);
    // A touch held since the start of the jump is not a new press, so nothing has been requested
    // so far.
    EXPECT_EQ("", world.PendingKey());

    world.m_Services.m_bTouchDown = false;
    // The behaviour has to see one frame without the touch to note the release; otherwise the next
    // touch would pass for the same hold.
    world.UpdateBehaviourOnly();
    EXPECT_TRUE(jump->IsReleased());
    // The body is set rising again because a boost works only then; at a falling speed the check
    // for no push would prove nothing.
    world.SetBodyVelocity(Vector2(0.0f, 100.0f));
    world.m_Services.m_bTouchDown = true;
    world.UpdateBehaviourOnly();
    EXPECT_EQ("AirSpecial", world.PendingKey());
    EXPECT_FLOAT_EQ(100.0f, world.Velocity().y);  // no push any more
    // One air special per airborne phase: with one spent the hold asks nothing.
    world.m_Character->RequestCharacterState(TypeName("Jump"), Vector2(0.0f, 100.0f));
    // The Jump requested just above serves as a marker: if it is still pending after the update,
    // the behaviour has asked for nothing.
    world.m_Character->SetAirSpecialCount(1);
    world.UpdateBehaviourOnly();
    EXPECT_EQ("Jump", world.PendingKey());
    EXPECT_FLOAT_EQ(100.0f, world.Velocity().y);
}

TEST_F(AirBehavioursTest, TheJoysticksPressAsksForTheAirSpecialElseForADoubleJump)
{
    struct Case
    {
        const char* airSpecialClass;
        const char* expected;
        float velocityY;  // 0: the current velocity
    };
    const Case cases[] = {{"behaviourAirDash", "AirSpecial", 0.0f},
                          {"behaviourParachute", "AirSpecial", 0.0f},
                          {"", "DoubleJump", 270.0f}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = AirWorld(test.airSpecialClass);
        world.Enter("Jump", Vector2(40.0f, 100.0f));
        world.m_Services.m_Joystick.Press(kButtonJump);
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.airSpecialClass;
        const Vector2& parameter = world.m_Character->GetPendingParameter();
        EXPECT_FLOAT_EQ(40.0f, parameter.x) << test.airSpecialClass;
        // The air special is handed the body's current velocity, while the double jump replaces
        // the vertical part with 270 and keeps the 40 sideways.
        EXPECT_FLOAT_EQ(test.velocityY > 0.0f ? test.velocityY : world.Velocity().y, parameter.y)
            << test.airSpecialClass;
    }
}

TEST_F(AirBehavioursTest, AStickAgainstTheMotionTurnsAndSteersOnceAtTheSwipeSpeed)
{
    PlayerWorld& world = AirWorld();
    world.Enter("Jump", Vector2(200.0f, 100.0f));
    ASSERT_EQ(1, world.m_Character->GetFacing());
    world.m_Services.m_Joystick.SetStick(-0.5f, 0.0f);
    world.UpdateBehaviourOnly();
    EXPECT_EQ(-1, world.m_Character->GetFacing());
    // The new speed is a fixed 123 to the left: neither the half deflection of the stick nor the
    // old speed of 200 shows in it.
    EXPECT_FLOAT_EQ(-123.0f, world.Velocity().x);
    // Already moving left: nothing more happens.
    world.SetBodyVelocity(Vector2(-60.0f, 100.0f));
    world.UpdateBehaviourOnly();
    EXPECT_EQ(-1, world.m_Character->GetFacing());
    // The speed of 60 is not raised to 123, so steering acts on the turn and not in each frame the
    // stick is held.
    EXPECT_FLOAT_EQ(-60.0f, world.Velocity().x);
}

TEST_F(AirBehavioursTest, ADragOfFourUnitsDoesNotSteerAndOneOfFiveAgainstTheFacingTurns)
{
    PlayerWorld& world = AirWorld();
    world.m_Game.Use(kControlGesture);
    world.Enter("Jump", Vector2(0.0f, 100.0f));
    world.m_Services.m_bTouchDown = true;
    world.m_Services.m_Touch = Vector2(100.0f, 100.0f);
    world.UpdateBehaviourOnly();  // the drag starts here
    // From 100 to 96 is a drag of 4 to the left, one short of what a turn needs.
    world.m_Services.m_Touch = Vector2(96.0f, 101.0f);
    world.m_Character->SetGestureCode(GestureHandler::Hold);
    world.UpdateBehaviourOnly();
    EXPECT_EQ(1, world.m_Character->GetFacing());
    EXPECT_FLOAT_EQ(0.0f, world.Velocity().x);
    // Measured from the same start, 95 makes the drag 5, which is enough. The start must therefore
    // not move along with the touch.
    world.m_Services.m_Touch = Vector2(95.0f, 101.0f);
    world.UpdateBehaviourOnly();
    EXPECT_EQ(-1, world.m_Character->GetFacing());
    EXPECT_FLOAT_EQ(-123.0f, world.Velocity().x);
    // The turn uses up the gesture: the Hold set above is gone.
    EXPECT_EQ(int(GestureHandler::None), world.m_Character->GetGestureCode());
}

TEST_F(AirBehavioursTest, AStandingJumpLaysTheLandingDustTwiceAndEndsInIdle)
{
    PlayerWorld& world = NewWorld();
    world.m_Services.m_pJoystick = nullptr;
    world.Enter("JumpStanding", Vector2(0.0f, 300.0f));
    // Up at 300 against a gravity of 850: about 0.7 s in the air.
    const int frames = world.FramesUntil("Idle", 120);
    // 2 x 300 / 850 is about 0.71 s, or 42 frames; the tolerance of 0.1 s allows 6 frames either
    // way.
    EXPECT_NEAR(2.0f * 300.0f / 850.0f, frames * kFrame, 0.1f);
    EXPECT_EQ(2, std::count(world.m_Services.m_Particles.begin(), world.m_Services.m_Particles.end(), kLandDust));
}

TEST_F(AirBehavioursTest, ASideKickFliesAt250ForThreeTenthsWithoutGravityThenJumps)
{
    PlayerWorld& world = AirWorld();
    world.m_Services.m_pJoystick = nullptr;
    world.m_Character->SetSideKickAvailable(true);
    world.Enter("AirSideKick");
    // Entering the state spends the side kick that was made available above.
    EXPECT_FALSE(world.m_Character->IsSideKickAvailable());
    EXPECT_FLOAT_EQ(250.0f, world.Velocity().x);
    EXPECT_EQ(0.0f, world.Body()->GetGravityScale());
    const int frames = world.FramesUntil("Jump", 60);
    // 0.3 s is 18 frames, and the tolerance lets the change come one frame early or late.
    EXPECT_NEAR(0.3f, frames * kFrame, 1.5f * kFrame);
}

TEST_F(AirBehavioursTest, AnAirDashStartsAt250FromTheRunSpeedInTheFacingDirection)
{
    struct Case
    {
        int facing;
        float expected;
    };
    // The dash adds 250 in the facing direction to a run speed that stays at +300. Facing left
    // therefore gives 50, still a movement to the right.
    const Case cases[] = {{1, 300.0f + 250.0f}, {-1, 300.0f - 250.0f}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = AirWorld();
        world.m_Character->SetFacing(test.facing);
        world.m_Character->SetAirSpecialCount(0);
        world.Enter("AirSpecial");
        EXPECT_FLOAT_EQ(test.expected, world.Velocity().x) << test.facing;
        EXPECT_FLOAT_EQ(250.0f, world.Velocity().y) << test.facing;
        EXPECT_EQ(1, world.m_Character->GetAirSpecialCount());
    }
}

TEST_F(AirBehavioursTest, AJumpFromTheGroundFliesAndLandsRunningAStandingOneIdle)
{
    struct Case
    {
        float stick;
        const char* jump;
        const char* landing;
    };
    const Case cases[] = {{0.5f, "Jump", "Run"}, {0.0f, "JumpStanding", "Idle"}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.Enter("Idle");
        world.m_Services.m_Joystick.SetStick(test.stick, 0.0f);
        world.m_Services.m_Joystick.Press(kButtonJump);
        world.Frame();
        // The stick is centred in both cases once the jump has begun, so the landing state has to
        // follow from the kind of jump and not from the stick.
        world.m_Services.m_Joystick.SetStick(0.0f, 0.0f);
        world.m_Services.m_Joystick.Release(kButtonJump);  // no held boost
        ASSERT_EQ(test.jump, world.CurrentKey()) << test.stick;
        // 2 x 700 / 850 is about 1.65 s, or 99 frames, so the limit of 240 is reached only if the
        // landing never comes.
        const int frames = world.FramesUntil(test.landing, 240);
        // Up at 700 against a gravity of 850: about 1.65 s in the air.
        EXPECT_NEAR(2.0f * 700.0f / 850.0f, frames * (1.0f / 60.0f), 0.1f) << test.stick;
    }
}
