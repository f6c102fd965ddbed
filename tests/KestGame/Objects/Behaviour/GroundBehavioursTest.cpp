// The ground behaviours on a stepped floor: the run's start and sprint, the stick's walk,
// run and idle, the slide's hand-overs, the idle fidget, the hand-over to "Fall" the frame
// the ground goes, the knife dash and the chest jump.

#include "PlayerBehaviourTestSupport.h"

#include <gtest/gtest.h>

namespace
{

const float kGroundFrame = 1.0f / 60.0f;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class GroundBehavioursTest : public PlayerBehaviourTest
{
};

} // namespace

TEST_F(GroundBehavioursTest, RunningFromAStandstillStartsAt90AndNearsTheRunSpeedWithAQuarterSecondHalfLife)
{
    PlayerWorld& world = NewWorld();
    // Set before entering, so that the first update already finds a stick that asks for running.
    world.m_Services.m_Joystick.SetStick(1.0f, 0.0f);
    behaviourRunning* run = static_cast<behaviourRunning*>(world.Enter("Run"));
    ASSERT_NE(nullptr, run);
    EXPECT_FLOAT_EQ(90.0f, run->GetCurrentSpeed());
    EXPECT_FLOAT_EQ(300.0f, run->GetTargetSpeed());
    for (int i = 0; i < 15; ++i)
        world.Frame();
    // `run` may only be read while "Run" is still current.
    ASSERT_EQ("Run", world.CurrentKey());
    // The gap to the target starts at 300 - 90 = 210 and halves every 15 frames: 105 is left here,
    // a speed of 195, and 52.5 after the next 15 frames, a speed of 247.5.
    EXPECT_NEAR(300.0f - 210.0f * 0.5f, run->GetCurrentSpeed(), 1.0f);
    EXPECT_NEAR(run->GetCurrentSpeed(), world.Velocity().x, 12.0f);  // set before the step's friction
    for (int i = 0; i < 15; ++i)
        world.Frame();
    EXPECT_NEAR(300.0f - 210.0f * 0.25f, run->GetCurrentSpeed(), 1.0f);
}

TEST_F(GroundBehavioursTest, ASprintStartsAfterTheRearmDelayAndLastsHalfASecondAfterRelease)
{
    PlayerWorld& world = NewWorld();
    TestJoystick& stick = world.m_Services.m_Joystick;
    stick.SetStick(1.0f, 0.0f);
    behaviourRunning* run = static_cast<behaviourRunning*>(world.Enter("Run"));
    ASSERT_NE(nullptr, run);
    stick.Press(kButtonSprint);
    // Entered from a standstill the sprint re-arms only after 0.3 s.
    int frames = 0;
    // The sprint shows in the target speed, which jumps from 300 to 450, while the current speed
    // only follows. The delay of 0.3 s is 18 frames, and the tolerance of a frame and a half
    // allows for counting whole frames.
    while (run->GetTargetSpeed() < 450.0f && frames < 60)
    {
        world.Frame();
        ++frames;
    }
    EXPECT_NEAR(0.3f, frames * kGroundFrame, 1.5f * kGroundFrame);
    // Holding for another half second shows that the sprint's half second does not run down while
    // the button is pressed.
    for (int i = 0; i < 30; ++i)
        world.Frame();
    EXPECT_FLOAT_EQ(450.0f, run->GetTargetSpeed());

    stick.Release(kButtonSprint);
    frames = 0;
    while (run->GetTargetSpeed() > 300.0f && frames < 60)
    {
        world.Frame();
        ++frames;
    }
    EXPECT_NEAR(0.5f, frames * kGroundFrame, 1.5f * kGroundFrame);
    EXPECT_FLOAT_EQ(300.0f, run->GetTargetSpeed());
    // The end of the sprint sets the delay again, so a new press cannot start the next sprint at
    // once.
    EXPECT_FLOAT_EQ(0.3f, run->GetSprintRearm());
}

TEST_F(GroundBehavioursTest, TheStickWalksBelow06RunsFromItAndIdlesAfterAFifteenthOfASecondCentred)
{
    struct Case
    {
        const char* from;
        float x;
        const char* expected;
        int frames;  // frames of stick before the request
    };
    // 0.6 itself already runs. A nearly centred stick ends a walk in the first update, but a run
    // stays silent for two updates and asks for "Idle" in the third.
    const Case cases[] = {
        {"Idle", 0.5f, "Walk", 1}, {"Idle", 0.6f, "Run", 1}, {"Run", 0.5f, "Walk", 1},
        {"Walk", 0.6f, "Run", 1},  {"Walk", 0.1f, "Idle", 1}, {"Run", 0.1f, "Idle", 3},
    };
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.Enter(test.from);
        world.m_Services.m_Joystick.SetStick(test.x, 0.0f);
        // Starts at 1 so that the last of the `frames` updates is left for the check below. With
        // `frames` at 1 the loop is skipped.
        for (int i = 1; i < test.frames; ++i)
        {
            world.UpdateBehaviourOnly();
            EXPECT_EQ("", world.PendingKey()) << test.from << " " << test.x;
        }
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.from << " " << test.x;
    }
}

TEST_F(GroundBehavioursTest, ASlideRunsAfter12SecondsUnlessAWallStopsItOrTheGroundEnds)
{
    struct Case
    {
        const char* scene;
        const char* expected;
        float earliest;  // seconds
        float latest;
    };
    // On open floor the window accepts only 72 or 73 frames around 1.2 s. The other two must end
    // within 1 s, which proves that the wall or the ledge ended the slide and not its timer.
    const Case cases[] = {{"open floor", "Run", 1.19f, 1.22f}, {"wall", "Idle", 0.0f, 1.0f},
                          {"ledge", "Fall", 0.0f, 1.0f}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        if (std::string(test.scene) == "wall")
        {
            // The near face stands at x = 50, in the path of a slide that starts at 0.
            world.m_Scene.MakeBlock(60.0f, 50.0f, 20.0f, 100.0f);
            world.Settle();
        }
        if (std::string(test.scene) == "ledge")
        {
            // A shelf ending just ahead, high above the floor.
            world.m_Scene.MakeBlock(-100.0f, 290.0f, 240.0f, 20.0f);
            world.PlaceInAir(0.0f, 324.0f);
            world.Settle();
            ASSERT_TRUE(world.m_Character->IsGrounded());
        }
        world.m_Services.m_pJoystick = nullptr;
        world.Enter("Slide", Vector2(0.0f, 0.0f));
        ASSERT_NE(nullptr, world.Current<behaviourSlide>());
        // The cap of 90 frames is 1.5 s, beyond the slide's full length.
        const int frames = world.FramesUntil(test.expected, 90);
        ASSERT_GT(frames, 0) << test.scene;
        EXPECT_GE(frames * kGroundFrame, test.earliest) << test.scene;
        EXPECT_LE(frames * kGroundFrame, test.latest) << test.scene;
    }
}

TEST_F(GroundBehavioursTest, TheIdleFidgetWaitsTwoToFourSecondsAndThenAsksForNoInteraction)
{
    PlayerWorld& world = NewWorld();
    world.m_Services.m_pJoystick = nullptr;
    // Each entry picks a new delay, so 40 entries sample the range. Two seconds is allowed, four
    // is not.
    for (int i = 0; i < 40; ++i)
    {
        behaviourIdle* idle = static_cast<behaviourIdle*>(world.Enter("Idle"));
        ASSERT_NE(nullptr, idle);
        EXPECT_GE(idle->GetFidgetDelay(), 2.0f);
        EXPECT_LT(idle->GetFidgetDelay(), 4.0f);
    }
    world.m_Settings.IdleFidget = 1;
    behaviourIdle* idle = static_cast<behaviourIdle*>(world.Enter("Idle"));
    // Copied now, because the idle it comes from will have been replaced when the count is
    // compared. The cap of 300 frames is 5 s, longer than the longest delay.
    const float delay = idle->GetFidgetDelay();
    const int frames = world.FramesUntil("NoInteraction", 300);
    EXPECT_NEAR(delay, frames * kGroundFrame, 1.5f * kGroundFrame);
}

TEST_F(GroundBehavioursTest, LosingTheGroundAsksForFallInThatFrameAndTheMovingOnesDropTheTouch)
{
    struct Case
    {
        const char* key;
        bool clearsTouch;
    };
    const Case cases[] = {{"Run", false},        {"Walk", true},       {"CrouchIdle", true}, {"CrouchWalk", true},
                          {"CrouchDown", true},  {"Slide", true},      {"GroundRoll", true}, {"Idle", false},
                          {"NoInteraction", false}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.m_Services.m_pJoystick = nullptr;
        world.m_Game.Use(kControlJoystick);
        world.Enter(test.key);
        // The order matters: the behaviour is entered on the floor, then loses it, and the touch
        // is set last so that nothing before the tested update can clear it.
        world.PlaceInAir(0.0f, 400.0f);
        world.m_Character->SetGestureCode(GestureHandler::Hold);
        world.UpdateBehaviourOnly();
        EXPECT_EQ("Fall", world.PendingKey()) << test.key;
        EXPECT_EQ(test.clearsTouch ? int(GestureHandler::None) : int(GestureHandler::Hold),
                  world.m_Character->GetGestureCode())
            << test.key;
    }
}

TEST_F(GroundBehavioursTest, TheKnifeDashRunsAt450AboveTheRunSpeedForItsTimeThenFalls)
{
    struct Case
    {
        const char* name;
        float dashTime;
    };
    // The character's name decides the dash time: 0.45 s is 27 frames for "Hero" and 0.8 s is 48
    // for "Trike".
    const Case cases[] = {{"Hero", 0.45f}, {"Trike", 0.8f}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld("behaviourAirDash", test.name);
        world.m_Services.m_pJoystick = nullptr;
        behaviourRunKnife* knife = static_cast<behaviourRunKnife*>(world.Enter("RunKnife"));
        ASSERT_NE(nullptr, knife);
        EXPECT_FLOAT_EQ(test.dashTime, knife->GetDashTimeLeft()) << test.name;
        // The run speed of 300 plus the dash's 450.
        EXPECT_FLOAT_EQ(750.0f, world.Velocity().x) << test.name;
        const int frames = world.FramesUntil("Fall", 120);
        EXPECT_NEAR(test.dashTime, frames * kGroundFrame, 1.5f * kGroundFrame) << test.name;
    }
}

TEST_F(GroundBehavioursTest, OutsideRunnerModeAJumpFirstTriesTheOpenChestItTouches)
{
    struct Case
    {
        bool runner;
        bool chestOpen;
        const char* expected;
    };
    // An open chest wins outside runner mode, a closed one leaves the standing jump, and runner
    // mode jumps as usual even at an open chest.
    const Case cases[] = {{false, true, "TreasureChestJumpIn"}, {false, false, "JumpStanding"}, {true, true, "Jump"}};
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.m_Game.m_bRunner = test.runner;
        world.m_Services.m_bChestOpen = test.chestOpen;
        // The contact timer is handed a bare pointer below, so this reference keeps the chest
        // alive through the update.
        KestStrongRef<TestTreasureChest> chest = TestTreasureChest::Make();
        world.Enter("Idle");
        world.m_Character->GetChestContactTimer().Start(chest.Get(), Vector2(0.0f, 0.0f));
        world.m_Services.m_Joystick.Press(kButtonJump);
        world.UpdateBehaviourOnly();
        EXPECT_EQ(test.expected, world.PendingKey()) << test.runner << test.chestOpen;
    }
}

TEST(RunAnimationWeightTest, TheWeightIsClampedAndZeroForAnEmptySpeedRange)
{
    // (250 - 200) / (300 - 200) is 0.5. A speed of 400 would give 2 and one of 100 would give -1,
    // so both are clamped. Equal limits would divide by zero, and reversed ones would give 0.5 by
    // the same formula; both count as empty and return 0.
    EXPECT_FLOAT_EQ(0.5f, RunAnimationWeight(250.0f, 200.0f, 300.0f));
    EXPECT_FLOAT_EQ(1.0f, RunAnimationWeight(400.0f, 200.0f, 300.0f));
    EXPECT_FLOAT_EQ(0.0f, RunAnimationWeight(100.0f, 200.0f, 300.0f));
    EXPECT_FLOAT_EQ(0.0f, RunAnimationWeight(250.0f, 300.0f, 300.0f));
    EXPECT_FLOAT_EQ(0.0f, RunAnimationWeight(250.0f, 300.0f, 200.0f));
}
