// The water behaviours: the under-water gravity, the stroke's start and end by input, the
// joystick's, tilt's and touch's pushes and their frame factor, the unsupported keyboard,
// and the under-water hit's throw.

#include "PlayerBehaviourTestSupport.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{

// Steps the water behaviours without any water: a behaviour is entered by key high above the
// floor, and only its own step is run. Tests set a stick, tilt, touch or hit on the world's
// services, then read the request left pending or the change of the body's velocity. Input and
// settings have to be in place before that step, because the step reads them. Each new world
// replaces the one before it, so a reference from an earlier call must not be used again.
class WaterBehavioursTest : public PlayerBehaviourTest
{
protected:
    // The character settles on the floor first and is then lifted to y = 500, so no ground contact
    // interferes with the step.
    PlayerWorld& WaterWorld()
    {
        PlayerWorld& world = NewWorld();
        world.PlaceInAir(0.0f, 500.0f);
        return world;
    }

    /// The push a behaviour step gave, from the change of velocity times the mass.
    static Vector2 PushOf(PlayerWorld& world, float step)
    {
        // No physics step runs between the two readings, so gravity and damping add nothing. Only
        // a push that changes the velocity at once shows up here. Multiplying by the mass makes
        // the result independent of the body's size.
        const Vector2 before = world.Velocity();
        world.UpdateBehaviourOnly(step);
        const float mass = world.Body()->GetMass();
        return (world.Velocity() - before) * mass;
    }
};

} // namespace

TEST_F(WaterBehavioursTest, UnderWaterTheSwimmerSinksAtAFiveThousandthsGravityScale)
{
    for (const char* key : {"SwimCalibrate", "Swim", "SwimIdle", "UnderWaterTakeHit"})
    {
        PlayerWorld& world = WaterWorld();
        behaviour* entered = world.Enter(key);
        ASSERT_NE(nullptr, entered) << key;
        EXPECT_TRUE(entered->IsUnderwater()) << key;
        EXPECT_FLOAT_EQ(0.005f, world.Body()->GetGravityScale()) << key;
    }
    // The counterpart: drowning is entered in the same place but does not count as under water.
    PlayerWorld& world = WaterWorld();
    EXPECT_FALSE(world.Enter("Drown")->IsUnderwater());
}

TEST_F(WaterBehavioursTest, TheStickStartsTheStrokeBeyondItsDeadZoneAndTheStrokeEndsWithoutInput)
{
    struct Case
    {
        const char* from;
        float x;
        float y;
        const char* expected;
    };
    // Either axis alone can start the stroke: 0.3 is enough, 0.1 on both is not. The same 0.1 ends
    // a running stroke, while a full stick requests nothing and lets it go on.
    const Case cases[] = {{"SwimIdle", 0.1f, 0.1f, ""},
                          {"SwimIdle", 0.3f, 0.0f, "Swim"},
                          {"SwimIdle", 0.0f, -0.3f, "Swim"},
                          {"Swim", 0.1f, 0.1f, "SwimIdle"},
                          {"Swim", 1.0f, 0.0f, ""}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = WaterWorld();
        world.Enter(test.from);
        world.m_Services.m_Joystick.SetStick(test.x, test.y);
        // A full frame would apply the request and so clear the pending key that is compared next.
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.from << " " << test.x << " " << test.y;
    }
}

TEST_F(WaterBehavioursTest, TheStickPushesTheSameAtAnyFrameRateTiltAndTouchScaleWithIt)
{
    struct Case
    {
        int method;
        float step;
        Vector2 expected;
    };
    const float slow = 1.0f + 1.35f;  // the frame factor at 30 frames a second
    // With x at 37 for a full push, the half HUD stick gives 18.5, and at 30 frames a second 18.5
    // x 2.35 = 43.475. The joystick rows expect equal numbers at both steps.
    const Case cases[] = {
        {kControlJoystick, 1.0f / 60.0f, Vector2(37.0f, 1.0f)},
        {kControlJoystick, 1.0f / 30.0f, Vector2(37.0f, 1.0f)},
        // A tilt of 0.15 lies just past the dead zone and pushes the other way: 37 x (0.15 - 0.2).
        {kControlTilt, 1.0f / 60.0f, Vector2(1.85f, 0.0f)},
        {kControlTilt, 1.0f / 30.0f, Vector2(1.85f * slow, 0.0f)},
        {kControlGesture, 1.0f / 60.0f, Vector2(37.0f * 0.5f, 1.0f)},
        {kControlGesture, 1.0f / 30.0f, Vector2(37.0f * 0.5f * slow, slow)},
    };
    for (const Case& test : cases)
    {
        PlayerWorld& world = WaterWorld();
        world.Enter("Swim");
        world.m_Game.Use(test.method);
        // All three inputs are live at once, so a step that read the wrong one would show: the
        // stick is at 1, the HUD stick at 0.5 and the tilt at 0.075, which maps to 0.15.
        world.m_Services.m_Joystick.SetStick(1.0f, 0.0f);
        world.m_Services.m_Accelerometer = Vector3(0.0f, 0.15f * 0.5f, 0.0f);  // mid 0, range 1
        world.m_Services.m_bTouchDown = true;
        world.m_Services.m_HudStick = Vector2(0.5f, 0.0f);
        const Vector2 push = PushOf(world, test.step);
        EXPECT_NEAR(test.expected.x, push.x, 1e-3f) << test.method << " " << test.step;
        EXPECT_NEAR(test.expected.y, push.y, 1e-3f) << test.method << " " << test.step;
        EXPECT_EQ(1, world.m_Character->GetFacing());
    }
}

TEST_F(WaterBehavioursTest, TheTiltMapsItsRangeAndAnEmptyRangeGivesNoPush)
{
    // The value is taken from the middle and divided by half the range, then held to -1..1: 0.15 /
    // 0.5 = 0.3, and (-0.3 - 0.2) / 0.25 = -2 becomes -1. A range of zero or less gives 0 instead
    // of a division.
    EXPECT_FLOAT_EQ(0.3f, SwimBehaviour::MapTilt(0.15f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, SwimBehaviour::MapTilt(2.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(-1.0f, SwimBehaviour::MapTilt(-0.3f, 0.2f, 0.5f));
    EXPECT_FLOAT_EQ(0.0f, SwimBehaviour::MapTilt(0.4f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, SwimBehaviour::MapTilt(0.4f, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(-1.85f, SwimBehaviour::TiltPush(0.0f, -0.15f).x);
    EXPECT_FLOAT_EQ(0.0f, SwimBehaviour::TiltPush(0.05f, 0.1f).x);
    // The upward push also starts past the dead zone of 0.2: 1 + 33 x (1 - 0.2) = 27.4.
    EXPECT_FLOAT_EQ(1.0f + 33.0f * 0.8f, SwimBehaviour::TiltPush(1.0f, 0.0f).y);

    PlayerWorld& world = WaterWorld();
    world.m_Settings.m_TiltRange[1] = 0.0f;
    world.Enter("Swim");
    world.m_Game.Use(kControlTilt);
    world.m_Services.m_Accelerometer = Vector3(0.0f, 0.5f, 0.0f);
    const Vector2 push = PushOf(world, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(0.0f, push.x);
}

TEST_F(WaterBehavioursTest, TheKeyboardIsNotSupportedUnderWaterAndNeverPushes)
{
    PlayerWorld& world = WaterWorld();
    world.Enter("Swim");
    world.m_Game.Use(kControlKeyboard);
    KestTestLog log;
    const Vector2 push = PushOf(world, 1.0f / 60.0f);
    EXPECT_TRUE(log.Contains("Control Method not supported!"));
    EXPECT_FLOAT_EQ(0.0f, push.x);
    EXPECT_FLOAT_EQ(0.0f, push.y);
    // Lack of a usable control is not taken as lack of input: the stroke does not ask for
    // "SwimIdle".
    EXPECT_EQ("", world.PendingKey());
}

TEST_F(WaterBehavioursTest, AnUnderWaterHitThrowsBetween20And40AgainstTheMotion)
{
    struct Case
    {
        float push;
        float motion;
        Vector2 expected;
    };
    // When the push opposes the motion, its x keeps its sign and its size is held to 20..40, with
    // 40 upward. The last two rows do not oppose it, and a push of 10 then gives -20 and only 20
    // upward.
    const Case cases[] = {{10.0f, -30.0f, Vector2(20.0f, 40.0f)},   {100.0f, -30.0f, Vector2(40.0f, 40.0f)},
                          {30.0f, -30.0f, Vector2(30.0f, 40.0f)},   {-100.0f, 30.0f, Vector2(-40.0f, 40.0f)},
                          {10.0f, 30.0f, Vector2(-20.0f, 20.0f)},   {10.0f, 0.0f, Vector2(-20.0f, 20.0f)}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = WaterWorld();
        world.Enter("SwimIdle");
        world.SetBodyVelocity(Vector2(test.motion, 0.0f));
        world.Hit(Vector2(test.push, 0.0f));
        ASSERT_EQ("UnderWaterTakeHit", world.PendingKey());
        // Applies the request the hit made. Going through Enter would replace it with a new one
        // carrying a zero velocity.
        world.m_Character->ApplyPendingBehaviour();
        EXPECT_FLOAT_EQ(test.expected.x, world.Velocity().x) << test.push << " " << test.motion;
        EXPECT_FLOAT_EQ(test.expected.y, world.Velocity().y) << test.push << " " << test.motion;
        EXPECT_TRUE(world.m_Character->GetHitReaction());
    }
}
