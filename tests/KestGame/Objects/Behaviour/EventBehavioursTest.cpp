// The event behaviours: the hit's knock-back and its landing, the death's timer, the chest
// approach and the respawn, driven through the character's own hit and death paths.

#include "PlayerBehaviourTestSupport.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Turns frame counts into seconds and drives the chest test's own loop. The counts only convert
// correctly while PlayerWorld's frames have this same length.
const float kEventFrame = 1.0f / 60.0f;

class EventBehavioursTest : public PlayerBehaviourTest
{
};

/// With an engine: its memory file system copies the behaviours' scene graphs, so the
/// behaviours find a body sprite.
class EventBehavioursSpriteTest : public KestGameObjectFixture
{
protected:
    // The world goes before the fixture takes its own parts down, since it was built on top of
    // them.
    void BeforeTearDown() override { m_World.reset(); }

    PlayerWorld& NewWorld()
    {
        // The old world is destroyed first. A single reset(new PlayerWorld()) would build the new
        // one while the old one was still alive.
        m_World.reset();
        m_World.reset(new PlayerWorld());
        m_World->Settle();
        EXPECT_TRUE(m_World->m_Character->IsGrounded());
        return *m_World;
    }

    std::unique_ptr<PlayerWorld> m_World;
};

/// The hunt game's answer: no knock-back.
class NoKnockBackSettings : public GameSettings
{
public:
    bool KnockBackOnHit() override { return false; }
};

} // namespace

TEST_F(EventBehavioursTest, AHitThrowsBetween162And675AgainstTheMotionAndBackwardsAlongIt)
{
    struct Case
    {
        float push;
        float motion;
        bool knockBack;
        float expected;  // horizontal speed
    };
    // A push of 300 gives 405, or 1.35 times the push. At that rate 100 would give 135 and is
    // raised to 162, and 1000 would give 1350 and is cut to 675. Against the motion the throw
    // follows the push; along it, or at rest, it goes the opposite way. Without knock-back the
    // motion of -50 stays.
    const Case cases[] = {
        {100.0f, -50.0f, true, 162.0f},  {300.0f, -50.0f, true, 405.0f},  {1000.0f, -50.0f, true, 675.0f},
        {-300.0f, 50.0f, true, -405.0f}, {100.0f, 50.0f, true, -162.0f},  {100.0f, 0.0f, true, -162.0f},
        {300.0f, -50.0f, false, -50.0f},
    };
    for (const Case& test : cases)
    {
        PlayerWorld& world = NewWorld();
        world.PlaceInAir(0.0f, 300.0f);
        // Lives for one pass of the loop only, so the world's own settings are put back before it
        // goes out of scope.
        NoKnockBackSettings hunt;
        if (!test.knockBack)
            SetGameSettings(&hunt);
        world.m_Services.m_pJoystick = nullptr;
        world.Enter("Fall", Vector2(test.motion, 0.0f));
        world.SetBodyVelocity(Vector2(test.motion, 0.0f));
        world.Hit(Vector2(test.push, 0.0f));
        ASSERT_EQ("TakeHit", world.PendingKey());
        // The hit only leaves TakeHit pending; this call is what enters it and sets the velocity
        // checked below.
        world.m_Character->ApplyPendingBehaviour();
        SetGameSettings(&world.m_Settings);
        EXPECT_NEAR(test.expected, world.Velocity().x, 1e-3f) << test.push << " " << test.motion;
        EXPECT_NEAR(test.knockBack ? 320.0f : 0.0f, world.Velocity().y, 1e-3f);
        EXPECT_FALSE(world.m_Character->IsGrounded());
        EXPECT_TRUE(world.m_Character->GetHitReaction());
    }
    EXPECT_FLOAT_EQ(162.0f, behaviourTakeHit::KnockBackSpeed(100.0f, -1.0f));
}

TEST_F(EventBehavioursSpriteTest, AHitWaitsItsDelayThenLandsInIdleFacingAsBeforeAndInvulnerable)
{
    PlayerWorld& world = NewWorld();
    world.m_Services.m_pJoystick = nullptr;
    // Long enough that some of it is still left when the character is back in Idle.
    world.m_Definition->m_InvulnerabilityTime = 2.0f;
    world.Enter("Idle");
    world.m_Character->SetFacing(1);
    world.GiveBodySprite("TakeHit");
    world.Hit(Vector2(100.0f, 0.0f));
    world.m_Character->ApplyPendingBehaviour();
    ASSERT_EQ("TakeHit", world.CurrentKey());
    ASSERT_NE(nullptr, world.m_Character->GetCurrentBehaviour()->GetBodySprite());
    EXPECT_EQ(-1, world.m_Character->GetFacing());  // thrown back against the push
    // Gives up after 240 frames, or 4 seconds. A result above zero means that Idle was reached.
    const int frames = world.FramesUntil("Idle", 240);
    ASSERT_GT(frames, 0);
    // At 60 frames a second, 0.35 seconds means 21 frames or more.
    EXPECT_GE(frames * kEventFrame, 0.35f);
    EXPECT_EQ(1, world.m_Character->GetFacing());  // the facing it entered the hit with
    EXPECT_GT(world.m_Character->GetInvulnerabilityTimer(), 0.0f);
}

TEST_F(EventBehavioursSpriteTest, AGenericDeathEndsAfter115SecondsWithABodySpriteAndAtOnceWithout)
{
    for (bool sprite : {true, false})
    {
        PlayerWorld& world = NewWorld();
        world.m_Services.m_pJoystick = nullptr;
        world.Enter("Idle");
        if (sprite)
            world.GiveBodySprite("Death");
        // The loop below waits for the character to become inactive, so it has to be active when
        // the death begins.
        world.m_Character->SetActive(true);
        world.Enter("Death");
        EXPECT_TRUE(world.m_Character->IsFiringBlocked());
        EXPECT_FLOAT_EQ(0.6f, world.m_Character->GetScale()[0]);
        int frames = 0;
        // The cap ends the loop after about 3.3 seconds if the death never finishes, and the check
        // after it then fails.
        while (world.m_Character->IsActive() && frames < 200)
        {
            world.Frame();
            ++frames;
        }
        EXPECT_FALSE(world.m_Character->IsActive());
        // 1.15 seconds are 69 frames, and the tolerance of one and a half frames accepts 68 to 70.
        if (sprite)
            EXPECT_NEAR(1.15f, frames * kEventFrame, 1.5f * kEventFrame);
        else
            EXPECT_EQ(1, frames);
    }
}

TEST_F(EventBehavioursSpriteTest, TheChestApproachStaysAboveTheChestOpensItOnceAndEntersItOnce)
{
    PlayerWorld& world = NewWorld();
    world.m_Services.m_pJoystick = nullptr;
    world.m_Services.m_bChestOpen = true;
    KestStrongRef<TestTreasureChest> chest = TestTreasureChest::Make();
    chest->SetPosition(40.0f, 10.0f);
    world.Enter("Idle");
    // The chest keeps its contact for the whole approach (a new behaviour's entry restarts
    // the contact's countdown).
    world.m_Character->GetChestContactTimer().duration = 10.0f;
    world.m_Character->GetChestContactTimer().Start(chest.Get(), Vector2(40.0f, 10.0f));
    // The joystick is connected for a single frame, so the jump starts the approach and no later
    // frame sees any input.
    world.m_Services.m_Joystick.Press(kButtonJump);
    world.m_Services.m_pJoystick = &world.m_Services.m_Joystick;
    world.Frame();
    world.m_Services.m_pJoystick = nullptr;
    ASSERT_EQ("TreasureChestJumpIn", world.CurrentKey());
    // The sprite is handed over after the first entry, so the behaviour is entered a second time
    // to pick it up. The contact has to survive that, which the next check makes sure of.
    world.GiveBodySprite("TreasureChestJumpIn");
    world.Enter("TreasureChestJumpIn");
    ASSERT_EQ(chest.Get(), world.m_Character->GetChestContactTimer().chest.Get());
    ASSERT_NE(nullptr, world.m_Character->GetCurrentBehaviour()->GetBodySprite());
    EXPECT_FLOAT_EQ(40.0f, chest->GetWorldPosition()[0]);
    float lowest = 1e9f;
    for (int i = 0; i < 180; ++i)
    {
        // Where the approach puts the character (the physics step then moves it on).
        world.m_Timer.Update(kEventFrame);
        world.m_Character->Update(TestWorldToken());
        // The body's position is scaled by 30 to compare it with the world units the chest is
        // placed in.
        lowest = std::min(lowest, world.Body()->GetPosition().y * 30.0f);
        world.m_Scene.m_Physics.Step(kEventFrame);
    }
    // The chest stands at 10 and the approach keeps 32 above it. With half a unit of tolerance the
    // lowest point allowed is 41.5.
    EXPECT_GE(lowest, 10.0f + 32.0f - 0.5f);
    EXPECT_NEAR(40.0f, world.Body()->GetPosition().x * 30.0f, 0.5f);
    // The count covers all 180 frames, or 3 seconds, so opening the chest again in a later frame
    // would show up here.
    EXPECT_EQ(1, world.m_Services.m_ChestOpened);
    ASSERT_EQ(1u, world.m_Services.m_ChestStates.size());
    EXPECT_EQ(6, world.m_Services.m_ChestStates[0]);
    EXPECT_TRUE(world.Current<behaviourTreasureChestJumpIn>()->IsEntered());
}

TEST(TreasureChestApproachTest, TheApproachEasesInAndOutFromZeroToOne)
{
    EXPECT_NEAR(0.0f, behaviourTreasureChestJumpIn::ApproachEase(0.0f), 1e-4f);
    EXPECT_NEAR(0.5f, behaviourTreasureChestJumpIn::ApproachEase(0.5f), 1e-3f);
    EXPECT_NEAR(1.0f, behaviourTreasureChestJumpIn::ApproachEase(1.0f), 1e-4f);
    // After a tenth of the time less than a tenth of the way is done, which a linear approach
    // would fail.
    EXPECT_LT(behaviourTreasureChestJumpIn::ApproachEase(0.1f), 0.1f);  // a slow start
    EXPECT_GT(behaviourTreasureChestJumpIn::ApproachEase(0.9f), 0.9f);  // a slow stop
}

TEST_F(EventBehavioursSpriteTest, ARespawnReturnsToTheRespawnPositionWithoutGravityAndIdlesAfterItsAnimation)
{
    PlayerWorld& world = NewWorld();
    world.m_Services.m_pJoystick = nullptr;
    // Starts well away from the ground, so that the position checked after the entry must come
    // from the respawn itself.
    world.PlaceInAir(500.0f, 400.0f);
    world.Enter("Fall");
    world.GiveBodySprite("ReSpawn");
    world.Enter("ReSpawn");
    const Vector2& respawn = world.m_Character->GetRespawnPosition();
    EXPECT_NEAR(respawn.x, world.Body()->GetPosition().x * 30.0f, 1e-3f);
    EXPECT_NEAR(respawn.y, world.Body()->GetPosition().y * 30.0f, 1e-3f);
    EXPECT_EQ(0.0f, world.Body()->GetGravityScale());
    EXPECT_EQ(1, world.FramesUntil("Idle", 5));  // the sprite has no animation to wait for
}
