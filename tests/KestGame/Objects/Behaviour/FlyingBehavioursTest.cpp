// The flying devices driven by the joystick's jump button in runner mode and the jet pack by
// touch: the mech hover's two seconds of fuel and its ceiling, the jet pack's limits and
// touch flight, the helicopter's climb limit and the jet-pack hover's jet angle.

#include "PlayerBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Serves as the hand-made physics step and, in the jet angle test, as the time one behaviour
// update covers.
const float kFlyingFrame = 1.0f / 60.0f;

class FlyingBehavioursTest : public PlayerBehaviourTest
{
protected:
    /// A runner-mode world with the character high in the air.
    PlayerWorld& RunnerWorld()
    {
        // The height keeps the floor out of these tests: even three seconds of free fall at 850
        // per second squared cover only about 3825 of the 5000.
        PlayerWorld& world = NewWorld();
        world.m_Game.m_bRunner = true;
        world.PlaceInAir(0.0f, 5000.0f);
        return world;
    }
};

} // namespace

TEST_F(FlyingBehavioursTest, AMechHoverLiftsForTwoSecondsOfHoldingInAllAndNeverRisesAboveMinusFive)
{
    PlayerWorld& world = RunnerWorld();
    behaviourMechHover* hover = static_cast<behaviourMechHover*>(world.Enter("MechHover", Vector2(0.0f, 300.0f)));
    ASSERT_NE(nullptr, hover);
    TestJoystick& stick = world.m_Services.m_Joystick;
    int thrustFrames = 0;
    // Holds of 1 s, 0.5 s off, then 1.5 s: only the first 2 s of holding lift.
    const int pattern[][2] = {{60, 1}, {30, 0}, {90, 1}};
    for (const auto& phase : pattern)
    {
        if (phase[1])
            stick.Press(kButtonJump);
        else
            stick.Release(kButtonJump);
        for (int i = 0; i < phase[0]; ++i)
        {
            // The frame is taken apart so that speed and gravity scale are read after the
            // behaviour has set them and before physics changes the speed.
            world.UpdateBehaviourOnly();
            // The reduced gravity scale is the sign that the hover is thrusting. The exact
            // comparison works because 0.75 has an exact float value.
            if (world.Body()->GetGravityScale() == 0.75f)
            {
                ++thrustFrames;
                EXPECT_LE(world.Velocity().y, -5.0f);
            }
            world.m_Scene.m_Physics.Step(kFlyingFrame);
            stick.EndFrame();
        }
    }
    // Fuel runs down in float time steps, so the last lifting frame may fall one to either side of
    // 120.
    EXPECT_NEAR(120, thrustFrames, 1);
    EXPECT_LE(hover->GetFuel(), 0.0f);
    EXPECT_FLOAT_EQ(1.0f, world.Body()->GetGravityScale());
    // With the tank empty the button is still held, yet the hover stays current under full
    // gravity.
    EXPECT_EQ("MechHover", world.CurrentKey());
}

TEST_F(FlyingBehavioursTest, AJetPackNeverExceeds500AndTouchFliesAt250PerSecondAt60Fps)
{
    PlayerWorld& world = RunnerWorld();
    world.Enter("JetPack");
    world.m_Services.m_Joystick.Press(kButtonJump);
    float fastestX = 0.0f;
    float fastestUp = 0.0f;
    for (int i = 0; i < 120; ++i)
    {
        world.UpdateBehaviourOnly();
        // Sampled before the physics step, so the peaks are the values the jet pack itself set.
        // Equality with 500 then shows both that the limit holds and that it is reached.
        fastestX = std::max(fastestX, std::fabs(world.Velocity().x));
        fastestUp = std::max(fastestUp, world.Velocity().y);
        world.m_Scene.m_Physics.Step(kFlyingFrame);
    }
    EXPECT_FLOAT_EQ(500.0f, fastestX);
    EXPECT_FLOAT_EQ(500.0f, fastestUp);

    struct Case
    {
        float step;
        int facing;
        float expected;
    };
    // Touch speed grows with the length of the step: 250 at a sixtieth becomes 500 at a thirtieth.
    // A twentieth would give 750 by the same rule, and the limit holds it at 500. The facing
    // supplies the sign.
    const Case cases[] = {{1.0f / 60.0f, 1, 250.0f}, {1.0f / 60.0f, -1, -250.0f}, {1.0f / 30.0f, 1, 500.0f},
                          {1.0f / 20.0f, -1, -500.0f}};
    for (const Case& test : cases)
    {
        PlayerWorld& flier = NewWorld();
        flier.PlaceInAir(0.0f, 3000.0f);
        flier.m_Game.Use(kControlGesture);
        flier.m_Character->SetFacing(test.facing);
        flier.Enter("JetPack");
        flier.m_Services.m_bTouchDown = true;
        flier.UpdateBehaviourOnly(test.step);
        EXPECT_FLOAT_EQ(test.expected, flier.Velocity().x) << test.step;
        // The touch lifted stops the thrust.
        flier.m_Services.m_bTouchDown = false;
        flier.UpdateBehaviourOnly(test.step);
        // The thrust is checked and not the velocity, since no physics step has run that could
        // have slowed the character.
        EXPECT_FLOAT_EQ(0.0f, static_cast<behaviourJetPack*>(flier.m_Character->GetCurrentBehaviour())->GetThrust().y);
    }
}

TEST_F(FlyingBehavioursTest, AHelicopterClimbsAtMost700AndReleasingDropsTheLiftButKeepsTheRunSpeed)
{
    PlayerWorld& world = RunnerWorld();
    world.Enter("HeliFly");
    EXPECT_FLOAT_EQ(300.0f, world.Velocity().x);
    EXPECT_FLOAT_EQ(150.0f, world.Velocity().y);
    world.m_Services.m_Joystick.Press(kButtonJump);
    float fastestUp = 0.0f;
    for (int i = 0; i < 120; ++i)
    {
        world.UpdateBehaviourOnly();
        fastestUp = std::max(fastestUp, world.Velocity().y);
        world.m_Scene.m_Physics.Step(kFlyingFrame);
    }
    EXPECT_FLOAT_EQ(700.0f, fastestUp);
    world.m_Services.m_Joystick.Release(kButtonJump);
    // Nothing steps the physics between this reading and the comparison, so only added lift could
    // make the two differ.
    const float before = world.Velocity().y;
    world.UpdateBehaviourOnly();
    EXPECT_FLOAT_EQ(before, world.Velocity().y);  // no lift added
    EXPECT_FLOAT_EQ(300.0f, world.Velocity().x);
    // Unlike the mech hover, the helicopter keeps its reduced gravity with the button released.
    EXPECT_FLOAT_EQ(0.75f, world.Body()->GetGravityScale());
}

TEST_F(FlyingBehavioursTest, TheJetPackHoversJetAngleStaysBetween10And170)
{
    PlayerWorld& world = RunnerWorld();
    behaviourJetPackHover* hover = static_cast<behaviourJetPackHover*>(world.Enter("JetPackHover"));
    ASSERT_NE(nullptr, hover);
    EXPECT_FLOAT_EQ(170.0f, hover->GetJetAngle());
    EXPECT_FLOAT_EQ(300.0f, world.Velocity().x);
    TestJoystick& stick = world.m_Services.m_Joystick;
    stick.Press(kButtonJump);
    world.UpdateBehaviourOnly();
    // One update turns the jet by 500 / 60, about 8.3 degrees, so the angle goes from 170 to about
    // 161.7.
    EXPECT_NEAR(170.0f - 500.0f * kFlyingFrame, hover->GetJetAngle(), 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, world.Body()->GetGravityScale());
    // Thirty updates could turn it by 250 degrees, more than the 160 between the limits, so the
    // angle runs into its lower limit and has to stop there.
    for (int i = 0; i < 30; ++i)
    {
        world.UpdateBehaviourOnly();
        EXPECT_GE(hover->GetJetAngle(), 10.0f);
    }
    EXPECT_FLOAT_EQ(10.0f, hover->GetJetAngle());
    stick.Release(kButtonJump);
    // On release the jet swings back to the upper limit within the same number of updates. No
    // physics runs here, so the speed is what the behaviour left.
    for (int i = 0; i < 30; ++i)
    {
        world.UpdateBehaviourOnly();
        EXPECT_LE(hover->GetJetAngle(), 170.0f);
        EXPECT_LE(world.Velocity().y, 500.0f);
    }
    EXPECT_FLOAT_EQ(170.0f, hover->GetJetAngle());
    EXPECT_FLOAT_EQ(0.85f, world.Body()->GetGravityScale());
}
