// The fall, the slams, the backward propulsion and the parachute in a stepped world: the
// ledge jump's grace, the slams' extra acceleration and their one shake, the parachute's
// drift and its turn at a wall, and the landings by the key the character came from.

#include "PlayerBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Seconds become frame counts through this length: 0.2 s is 12 frames. It has to match the step
// that `Frame()` takes, or the timed cases below would press the button at the wrong moment.
const float kFallFrame = 1.0f / 60.0f;

class FallBehavioursTest : public PlayerBehaviourTest
{
protected:
    // Puts the character at x = 0 with nothing under it but the floor. Each test picks a height
    // that leaves enough fall for what it measures. `airSpecialClass` decides which class answers
    // to the "AirSpecial" key, so a test that casts the result of `Enter("AirSpecial")` must pass
    // the matching class name here.
    PlayerWorld& AirWorld(float y = 300.0f, const char* airSpecialClass = "behaviourAirDash")
    {
        PlayerWorld& world = NewWorld(airSpecialClass);
        world.PlaceInAir(0.0f, y);
        return world;
    }
};

} // namespace

TEST_F(FallBehavioursTest, AJumpStaysAllowedAQuarterSecondAfterWalkingOffALedge)
{
    struct Case
    {
        float entrySpeed;
        float pressAfter;  // seconds
        const char* expected;
    };
    // Entering with sideways speed opens the grace: a press after 12 frames still jumps, one after
    // 18 frames gets the air special. Entering with no sideways speed opens none, so even a press
    // at frame 0 goes to the air special.
    const Case cases[] = {{100.0f, 0.2f, "Jump"},       {-200.0f, 0.2f, "Jump"}, {100.0f, 0.3f, "AirSpecial"},
                          {0.0f, 0.1f, "AirSpecial"},   {0.0f, 0.0f, "AirSpecial"}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = AirWorld(2000.0f);
        world.Enter("Fall", Vector2(test.entrySpeed, 0.0f));
        // The half rounds to the nearest frame. Without it a quotient just under 18 would be cut
        // to 17.
        const int frames = int(test.pressAfter / kFallFrame + 0.5f);
        for (int i = 0; i < frames; ++i)
            world.Frame();
        // The character must still be falling here, or the press would test some other behaviour.
        // The start at 2000 leaves room for the longest wait of 18 frames.
        ASSERT_EQ("Fall", world.CurrentKey());
        world.m_Services.m_Joystick.Press(kButtonJump);
        // Updating the behaviour alone leaves its request pending, so the key and its parameter
        // can be read before a switch uses them up.
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.entrySpeed << " " << test.pressAfter;
        if (std::string(test.expected) == "Jump")
        {
            const float facing = float(world.m_Character->GetFacing());
            // The jump keeps the sideways speed but takes at least 123. An entry at 100 asks for
            // 123; an entry at -200 that has kept its speed asks for 200 times a facing of -1,
            // which is -200.
            EXPECT_FLOAT_EQ(std::max(123.0f, std::fabs(world.Velocity().x)) * facing,
                            world.m_Character->GetPendingParameter().x);
            EXPECT_FLOAT_EQ(700.0f, world.m_Character->GetPendingParameter().y);
            EXPECT_EQ(test.entrySpeed < 0.0f ? -1.0f : 1.0f, facing);
        }
    }
}

TEST_F(FallBehavioursTest, SlamsGainNineHundredPerSecondSquaredTheSuperSlamAllTheWayAndBothShakeOnceOnLanding)
{
    struct Case
    {
        const char* key;
        float entrySpeed;
        bool limited;
    };
    // `limited` marks the slam whose extra acceleration ends once it falls faster than 350. The
    // other keeps it at every speed sampled below.
    const Case cases[] = {{"DownwardSlam", 230.0f, true}, {"SuperDownwardSlam", 400.0f, false}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = AirWorld(1200.0f);
        world.m_Services.m_pJoystick = nullptr;
        world.Enter(test.key);
        EXPECT_FLOAT_EQ(test.entrySpeed, world.Velocity().y) << test.key;
        bool checkedFast = false;
        bool checkedSlow = false;
        // Stopping at -600 goes well past the -350 limit while still in the air. The limited slam
        // rises about 31, then needs about 35 to reach -350 and 140 more to reach -600, far less
        // than the 1200 it starts with.
        while (world.Velocity().y > -600.0f && !world.m_Character->IsGrounded())
        {
            // The speed before the frame picks the expected gain, because that is what the slam
            // sees when it decides. Gravity alone takes about 14.2 per frame, gravity with the
            // slam's push about 29.2, so a tolerance of 0.1 tells them apart. Exactly -350 still
            // counts as pushed.
            const float before = world.Velocity().y;
            world.Frame();
            const float gain = world.Velocity().y - before;
            if (before > 0.0f)
            {
                EXPECT_NEAR(-850.0f * kFallFrame, gain, 0.1f) << test.key;  // rising: gravity only
            }
            else if (before >= -350.0f || !test.limited)
            {
                EXPECT_NEAR(-(850.0f + 900.0f) * kFallFrame, gain, 0.1f) << test.key << " at " << before;
                checkedFast = true;
            }
            else
            {
                EXPECT_NEAR(-850.0f * kFallFrame, gain, 0.1f) << test.key << " at " << before;
                checkedSlow = true;
            }
        }
        // These flags prove that the branches ran; otherwise a slam that landed early would pass
        // without a single comparison.
        EXPECT_TRUE(checkedFast);
        EXPECT_EQ(test.limited, checkedSlow) << test.key;
        EXPECT_TRUE(world.m_Services.m_Shakes.empty());
        ASSERT_GT(world.FramesUntil("Idle", 240), 0) << test.key;
        // Ten more frames on the ground give a repeated shake time to show up in the count.
        for (int i = 0; i < 10; ++i)
            world.Frame();
        ASSERT_EQ(1u, world.m_Services.m_Shakes.size()) << test.key;
        EXPECT_FLOAT_EQ(5.0f, world.m_Services.m_Shakes[0].amplitude[0]);
        EXPECT_FLOAT_EQ(4.5f, world.m_Services.m_Shakes[0].amplitude[1]);
        EXPECT_FLOAT_EQ(3.5f, world.m_Services.m_Shakes[0].amplitudeFloor[1]);
    }
}

TEST_F(FallBehavioursTest, TheDownwardSlamHangsItsTrailUnderTheCharacterWhileItLasts)
{
    PlayerWorld& world = AirWorld(600.0f);
    world.m_Services.m_pJoystick = nullptr;
    behaviourDownwardSlam* slam = static_cast<behaviourDownwardSlam*>(world.Enter("DownwardSlam"));
    ASSERT_NE(nullptr, slam);
    ASSERT_EQ(1u, world.m_Services.m_EmitterPaths.size());
    EXPECT_EQ("Particles/Emitters/SmashTrail.xml", world.m_Services.m_EmitterPaths[0]);
    EXPECT_EQ(world.m_Character, slam->GetTrail().GetParent());
    while (world.Velocity().y > 0.0f)
        world.Frame();
    // The loop ends as soon as the rise is over. One more frame lets the slam update with a
    // downward speed before the trail's state is read.
    world.Frame();
    EXPECT_EQ(kSceneNodePlaying, slam->GetTrail().GetState());
    // Counted while the trail is still attached, so the drop of one after landing can be put down
    // to it. `slam` is not read again once "Idle" has replaced it.
    const int children = world.m_Character->GetChildCount();
    ASSERT_GT(world.FramesUntil("Idle", 240), 0);
    EXPECT_EQ(children - 1, world.m_Character->GetChildCount());  // the trail went with the slam
}

TEST_F(FallBehavioursTest, AParachuteSinksAtTwentyDriftsAt190AndTurnsAtAWall)
{
    PlayerWorld& world = AirWorld(1500.0f, "behaviourParachute");
    // The block is given by centre and size: its left face is at x = 290 and it spans y = 1200 to
    // 1800. Sinking at 20 per second from 1500, the parachute stays level with it for the whole
    // test.
    world.m_Scene.MakeBlock(300.0f, 1500.0f, 20.0f, 600.0f);
    world.m_Services.m_Joystick.SetStick(0.0f, 0.0f);
    behaviourParachute* parachute = static_cast<behaviourParachute*>(world.Enter("AirSpecial"));
    ASSERT_NE(nullptr, parachute);
    EXPECT_TRUE(parachute->IsStillAir());
    for (int i = 0; i < 10; ++i)
        world.Frame();
    // What the parachute sets each frame (the step then adds its gravity).
    world.UpdateBehaviourOnly();
    EXPECT_NEAR(0.0f, world.Velocity().x, 1e-3f);
    EXPECT_FLOAT_EQ(-20.0f, world.Velocity().y);

    // One frame of half tilt is enough to start the full drift of 190, and the drift goes on after
    // the stick is centred again.
    world.m_Services.m_Joystick.SetStick(0.5f, 0.0f);
    world.Frame();
    world.m_Services.m_Joystick.SetStick(0.0f, 0.0f);
    EXPECT_FALSE(parachute->IsStillAir());
    world.UpdateBehaviourOnly();
    EXPECT_FLOAT_EQ(190.0f, world.Velocity().x);
    // It drifts into the wall at x = 290 and turns back.
    int frames = 0;
    // At 190 per second the wall is about a second and a half away. The cap of 240 frames makes a
    // missing turn fail instead of looping forever.
    while (world.m_Character->GetFacing() == 1 && frames < 240)
    {
        world.Frame();
        ++frames;
    }
    ASSERT_EQ(-1, world.m_Character->GetFacing());
    world.UpdateBehaviourOnly();
    EXPECT_FLOAT_EQ(-190.0f, world.Velocity().x);
    // The wall only turns the parachute; it does not hand over to another behaviour.
    EXPECT_EQ("AirSpecial", world.CurrentKey());
}

TEST_F(FallBehavioursTest, APropulsionLandsInRunFromASlideAndInIdleFromAJump)
{
    struct Case
    {
        const char* from;
        bool stopOnLanding;
        const char* expected;
    };
    // The last two cases differ only in the setting, so together they show that it, and not the
    // key alone, decides how a propulsion from "Jump" lands.
    const Case cases[] = {{"Slide", true, "Run"}, {"Jump", true, "Idle"}, {"Jump", false, "Run"}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = AirWorld();
        world.m_Services.m_pJoystick = nullptr;
        // No frame runs between this and the propulsion. A slide updated in mid-air would ask for
        // "Fall", and the propulsion would then come from the wrong key.
        world.Enter(test.from, Vector2(100.0f, 0.0f));
        ASSERT_TRUE(world.m_Character->PropelBackwards(Vector2(-200.0f, 300.0f)));
        // Applying the request directly lets the launch velocity be read before gravity has worked
        // on it.
        world.m_Character->ApplyPendingBehaviour();
        ASSERT_EQ("PropelBackwards", world.CurrentKey());
        EXPECT_NEAR(-200.0f, world.Velocity().x, 0.5f);
        EXPECT_NEAR(300.0f, world.Velocity().y, 0.5f);
        // A settings class that does not stop on landing.
        class RunningSettings : public GameSettings
        {
        public:
            bool StopOnLanding() override { return false; }
        } running;
        if (!test.stopOnLanding)
            SetGameSettings(&running);
        // The result is kept and checked only after the settings are put back. A fatal assertion
        // in between would return early and leave the global settings pointing at a destroyed
        // local.
        const int frames = world.FramesUntil(test.expected, 240);
        SetGameSettings(&world.m_Settings);
        EXPECT_GT(frames, 0) << test.from << " " << test.stopOnLanding;
    }
}

TEST_F(FallBehavioursTest, RunningOffAShelfFallsAndLandsRunning)
{
    PlayerWorld& world = NewWorld();
    // A shelf from x = -100 to 100 with its top 200 above the floor.
    world.m_Scene.MakeBlock(0.0f, 190.0f, 200.0f, 20.0f);
    world.PlaceInAir(0.0f, 224.0f);
    world.Settle();
    ASSERT_TRUE(world.m_Character->IsGrounded());
    world.m_Services.m_Joystick.SetStick(1.0f, 0.0f);
    world.Enter("Run");
    ASSERT_GT(world.FramesUntil("Fall", 120), 0);
    // The body's position is in physics units, and 30 world units make one of them. Beyond 90 the
    // character has reached the end of the shelf, so the fall did not start early.
    EXPECT_GT(world.Body()->GetPosition().x * 30.0f, 90.0f);  // at the shelf's edge
    behaviourFall* fall = world.Current<behaviourFall>();
    ASSERT_NE(nullptr, fall);
    EXPECT_GT(fall->GetJumpDelay(), 0.2f);  // entered moving: the ledge jump's grace
    // The stick is still held over, so the landing goes to "Run". The height check after it rules
    // out a return to the shelf, whose top is at 200.
    EXPECT_GT(world.FramesUntil("Run", 120), 0);
    EXPECT_LT(world.Body()->GetPosition().y * 30.0f, 100.0f);  // down on the floor
}
