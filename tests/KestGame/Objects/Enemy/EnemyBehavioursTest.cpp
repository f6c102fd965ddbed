// The enemy behaviours: idle timeouts and gravity, walking and dashing, the jump sequence,
// landing shakes, dying out of view, the gunners' lever and hatches, the motorbike's spin,
// the helicopter's spin death and the jeep's drive and jumps.

#include "KestGame/Objects/Enemy/EnemyTestSupport.h"

#include "KestGame/Objects/Behaviour/BehaviourKeys.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

/// The lever behaviour with a body sprite the test hands it.
class PullLeverProbe : public EnemyBehaviourHeli01GunnerPullLever
{
public:
    // The definition picks this class by the name "PullLeverProbe", but it keeps the key the
    // gunner's idle leads to, so the chain of behaviours runs on unchanged.
    KEST_DECLARE_BEHAVIOUR(PullLeverProbe, "Heli01GunnerPullLever")
    void SetBody(KestSpriteHandle* sprite) { m_BodySprite.Set(sprite); }
};

/// The jump start with a body sprite the test hands it.
class JumpStartProbe : public EnemyBehaviourJumpStart
{
public:
    // Filed under the key "JumpStart" like the behaviour it derives from; only the class name
    // given to the definition differs.
    KEST_DECLARE_BEHAVIOUR(JumpStartProbe, "JumpStart")
    void SetBody(KestSpriteHandle* sprite) { m_BodySprite.Set(sprite); }
};

namespace
{

/// A sprite that its last strong reference deletes.
KestSpriteHandle* HeapSprite()
{
    // The caller must take a strong reference at once. The plain pointer frees nothing, so a
    // sprite that no reference picks up leaks.
    KestSpriteHandle* sprite = new KestSpriteHandle();
    sprite->m_bManaged = true;
    sprite->m_bHeapOwned = true;
    return sprite;
}

/// An enemy that records the hits it takes.
class HitRecordingEnemy : public TestEnemy
{
public:
    // The hit is noted before it is passed on to the enemy, so one that kills or is refused still
    // shows in the lists.
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override
    {
        // A null kind is stored as a default TypeId, which keeps both lists the same length: one
        // index describes one hit in both.
        m_Kinds.push_back(hitKind ? *hitKind : TypeId());
        m_FromPlayer.push_back(fromPlayer);
        Enemy::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                       direction, logDeath, category, name);
    }
    std::vector<TypeId> m_Kinds;
    std::vector<int> m_FromPlayer;
};

// Tests drive the behaviours by hand: SetStep fixes the frame step, Run makes that many updates
// and Key turns the resulting state into a string. Run updates only the behaviour, so flags such
// as grounded stay under the test's control.
class EnemyBehavioursTest : public ::testing::Test
{
protected:
    EnemyBehavioursTest() : m_World(-900.0f)
    {
        // GoogleTest builds a new fixture for each test, but the registry outlives them all. The
        // static flag keeps the probes from being registered a second time, also for the derived
        // jeep tests.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<PullLeverProbe>();
            RegisterBehaviourType<JumpStartProbe>();
        }
    }

    // The false leaves out the roam box, which these behaviours do not need. Each pair is a
    // state's key and the name of the class that runs it.
    CharacterDefinition* Definition(const std::vector<std::pair<const char*, const char*>>& keys)
    {
        return m_World.NewDefinition(keys, false);
    }

    /// Runs the behaviour's update and applies its request, count times.
    void Run(GameCharacter* enemy, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            enemy->UpdateBehaviour(m_World.m_Services.m_World);
    }

    // The step stays in force until it is set again, so Run(enemy, n) covers n times these
    // seconds.
    void SetStep(float seconds)
    {
        m_World.m_Timer.Update(seconds);
    }

    // No request reads as an empty string, so a test can compare "nothing pending" the same way as
    // a real key.
    static std::string Key(const TypeName& key) { return GameCharacter::IsEmptyKey(key) ? "" : key.name.CStr(); }

    // Behaviours find the player through the services, so it is entered there last, once it stands
    // in "Idle". A second call replaces the first player.
    TestCharacter* MakePlayer(float x, float y)
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        TestCharacter* player = m_World.m_Scene.MakeCharacter(definition, x, y, "Hero", true);
        player->Respawn(x, y, 1, TypeName("Idle"), 0);
        m_World.m_Services.m_Player = player;
        return player;
    }

    // Helpers and tests share this world and change its services directly (view, gravity, level
    // speed). A change lasts to the end of the test, since the next one gets a new fixture.
    EnemyWorldFixture m_World;
};

} // namespace

// ---------------------------------------------------------------------------
// Generic behaviours
// ---------------------------------------------------------------------------

TEST_F(EnemyBehavioursTest, IdleFinishesOnlyWithATimeoutOnceItsStepsReachIt)
{
    // A quarter second is exact in binary, so four steps add up to exactly 1.0 and the timeout can
    // be checked to the very update.
    SetStep(0.25f);
    CharacterDefinition* waiting = Definition({{"Idle", "EnemyBehaviourIdle"}, {"Jump", "behaviourTestJump"}});
    TestEnemy* forever = m_World.MakeEnemy(waiting, 0.0f, 0.0f, "Idle");
    // Twenty steps make 5 s, five times the timeout used below, and still nothing ends the idle.
    Run(forever, 20);
    EXPECT_EQ("Idle", Key(forever->GetCurrentKey()));

    CharacterDefinition* timed = Definition({{"Idle", "EnemyBehaviourIdle"}, {"Jump", "behaviourTestJump"}});
    // The flag switches the timeout on and the value alone is not enough to go by; both are set
    // here.
    timed->m_bHasIdleTimeout = true;
    timed->m_IdleTimeout = 1.0f;
    TestEnemy* enemy = m_World.MakeEnemy(timed, 0.0f, 0.0f, "Idle");
    // Three steps reach 0.75 s, short of the 1.0 s timeout; the fourth reaches it and the idle
    // hands over to the jump.
    Run(enemy, 3);
    EXPECT_EQ("Idle", Key(enemy->GetCurrentKey()));
    Run(enemy, 1);
    EXPECT_EQ("Jump", Key(enemy->GetCurrentKey()));
}

TEST_F(EnemyBehavioursTest, IdleWithoutRigidityStopsAndFloatsElseKeepsItsVelocityAndFallGravity)
{
    for (bool rigid : {false, true})
    {
        CharacterDefinition* definition = Definition({{"Idle", "EnemyBehaviourIdle"}, {"Run", "behaviourTestRun"}});
        definition->m_bUseRigidInIdle = rigid;
        definition->m_FallGravityMultiplier = 2.5f;
        // The enemy starts in "Run" so that it has a speed when "Idle" is entered. Stopping or
        // keeping that speed happens on entry, with no update in between.
        TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Run");
        enemy->SetVelocity(Vector2(120.0f, 0.0f), false, false);
        enemy->SwitchBehaviourNow(TypeName("Idle"));
        // Without rigidity both the speed of 120 and the gravity scale become 0, so the enemy
        // hangs still. With it the speed stays and the scale is the definition's 2.5.
        EXPECT_FLOAT_EQ(rigid ? 120.0f : 0.0f, enemy->GetCharacterVelocity().x) << rigid;
        EXPECT_FLOAT_EQ(rigid ? 2.5f : 0.0f, enemy->GetBox2DBody()->GetGravityScale()) << rigid;
    }
}

TEST_F(EnemyBehavioursTest, WalkAndDashMoveAtTheirSpeedsAndADashEndsAfterItsTime)
{
    SetStep(0.25f);
    CharacterDefinition* definition =
        Definition({{"Walk", "EnemyBehaviourWalk"}, {"Dash", "EnemyBehaviourDash"}, {"Idle", "behaviourTestIdle"}});
    definition->m_WalkSpeed = 80.0f;
    definition->m_RunSpeed = 300.0f;
    definition->m_bHasDashTime = true;
    // With steps of 0.25 s the dash lasts two updates: after the first it still runs, after the
    // second it has had its 0.5 s.
    definition->m_DashTime = 0.5f;
    TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Walk");
    // Entering the walk turns the enemy left, and the speed takes the sign of the facing: 80
    // becomes -80.
    EXPECT_EQ(-1, enemy->GetFacing());
    EXPECT_FLOAT_EQ(-80.0f, enemy->GetCharacterVelocity().x);
    // The dash keeps the facing it finds, so turning right first gives +300. It must be set before
    // the switch, as the speed is given on entry.
    enemy->SetFacing(1);
    enemy->SwitchBehaviourNow(TypeName("Dash"));
    EXPECT_FLOAT_EQ(300.0f, enemy->GetCharacterVelocity().x);
    Run(enemy, 1);
    EXPECT_EQ("Dash", Key(enemy->GetCurrentKey()));
    Run(enemy, 1);
    // A dash that ran out leads to "Walk", although "Idle" is defined as well.
    EXPECT_EQ("Walk", Key(enemy->GetCurrentKey()));
}

TEST_F(EnemyBehavioursTest, JumpSpeedComesFromTheHeightAndGravity)
{
    // The launch speed is the root of twice height times gravity: 2 * 100 * 850 = 170000, whose
    // root is about 412.3.
    EXPECT_NEAR(std::sqrt(2.0f * 100.0f * 850.0f), EnemyJumpSpeed(100.0f, 850.0f), 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, EnemyJumpSpeed(0.0f, 850.0f));
    // A negative height would give NaN: no jump.
    EXPECT_FLOAT_EQ(0.0f, EnemyJumpSpeed(-5.0f, 850.0f));

    CharacterDefinition* definition =
        Definition({{"Jump", "EnemyBehaviourJump"}, {"Fall", "behaviourTestFall"}, {"Idle", "behaviourTestIdle"}});
    definition->m_JumpHeight = 100.0f;
    TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Idle");
    enemy->SwitchBehaviourNow(TypeName("Jump"));
    // Entering the jump gives the speed at once and clears the grounded flag, before any update
    // has run.
    EXPECT_NEAR(std::sqrt(2.0f * 100.0f * 850.0f), enemy->GetCharacterVelocity().y, 0.05f);
    EXPECT_FALSE(enemy->IsGrounded());

    // The enemy uses this same definition object, so the new height counts from the next time the
    // jump is entered.
    definition->m_JumpHeight = 0.0f;
    // Leaving for "Idle" first makes the next switch a fresh entry into the jump.
    enemy->SwitchBehaviourNow(TypeName("Idle"));
    enemy->SwitchBehaviourNow(TypeName("Jump"));
    // A height of 0 gives a speed of 0. With no rise to wait for, the first update already ends
    // the jump in "Fall".
    Run(enemy, 1);
    EXPECT_EQ("Fall", Key(enemy->GetCurrentKey()));
}

TEST_F(EnemyBehavioursTest, JumpStartCountsOnlyAfterItsAnimationEnded)
{
    SetStep(0.1f);
    CharacterDefinition* definition = Definition({{"JumpStart", "JumpStartProbe"}, {"Jump", "behaviourTestJump"}});
    TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "JumpStart");
    Run(enemy, 10);  // no body sprite: never finishes
    EXPECT_EQ(0, enemy->m_Finished);
    KestStrongRef<KestSpriteHandle> sprite(HeapSprite());
    // The cast holds only while "JumpStart" is the current behaviour, as that key is bound to the
    // probe in this definition.
    static_cast<JumpStartProbe*>(enemy->GetCurrentBehaviour())->SetBody(sprite.Get());
    sprite->SetAnimationStatus(1);  // a looping wind-up keeps playing
    // Another full second passes here. If time counted while the animation played, the wind-up
    // would end now instead of three steps after the animation.
    Run(enemy, 10);
    EXPECT_EQ(0, enemy->m_Finished);
    sprite->SetAnimationStatus(0);
    // Status 0 means the animation has ended, and only now does the delay run. It is longer than
    // two steps of 0.1 s and is over with the third.
    Run(enemy, 2);
    EXPECT_EQ(0, enemy->m_Finished);
    Run(enemy, 1);
    EXPECT_EQ(1, enemy->m_Finished);
}

TEST_F(EnemyBehavioursTest, ALandingShakesTheCameraOnlyInView)
{
    for (bool inView : {false, true})
    {
        // Both rounds use the same services, so the list is emptied to count only this round's
        // shakes.
        m_World.m_Services.m_Shakes.clear();
        m_World.m_Services.m_bInView = inView;
        CharacterDefinition* definition = Definition({{"Fall", "EnemyBehaviourFall"}, {"Idle", "behaviourTestIdle"}});
        definition->m_bCamShakeOnLand = true;
        TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Fall");
        // No physics step runs here, so the test sets the grounded flag itself: false keeps the
        // fall going, true ends it at the next update.
        enemy->SetGrounded(false);
        Run(enemy, 1);
        EXPECT_EQ("Fall", Key(enemy->GetCurrentKey()));
        enemy->SetGrounded(true);
        Run(enemy, 1);
        EXPECT_EQ("Idle", Key(enemy->GetCurrentKey()));
        // The landing leads to "Idle" in both rounds; the view decides only about the shake. The
        // assert also guards the read of the first entry below.
        ASSERT_EQ(inView ? 1u : 0u, m_World.m_Services.m_Shakes.size());
        if (inView)
        {
            EXPECT_FLOAT_EQ(4.5f, m_World.m_Services.m_Shakes[0].amplitude[1]);
            EXPECT_FLOAT_EQ(3.5f, m_World.m_Services.m_Shakes[0].amplitudeFloor[1]);
        }
    }
}

TEST_F(EnemyBehavioursTest, ADeadEnemyFallsWithCollisionsOffUntilOutOfView)
{
    CharacterDefinition* definition = Definition({{"Death", "EnemyBehaviourDeath"}, {"Idle", "behaviourTestIdle"}});
    TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Idle");
    // Death is entered from a normal state, since its work is done on entry: the upward push of
    // 300 and the cleared masks.
    enemy->SwitchBehaviourNow(TypeName("Death"));
    b2Body* body = enemy->GetBox2DBody();
    ASSERT_NE(nullptr, body);
    // The body stays enabled so that it can still move. Only its collisions go: in Box2D a mask of
    // 0 matches no category.
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_NEAR(300.0f, enemy->GetCharacterVelocity().y, 0.01f);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        EXPECT_EQ(0, fixture->GetFilterData().maskBits);
    // A dying enemy takes no more hits, so it cannot be killed a second time on its way down.
    EXPECT_TRUE(enemy->GetCurrentBehaviour()->RefusesHits());
    Run(enemy, 3);
    EXPECT_EQ(0, enemy->m_Deactivations);
    // While in view the enemy keeps falling however many updates pass. The first update out of
    // view deactivates it.
    m_World.m_Services.m_bInView = false;
    Run(enemy, 1);
    EXPECT_EQ(1, enemy->m_Deactivations);
}

// ---------------------------------------------------------------------------
// Gunners
// ---------------------------------------------------------------------------

TEST_F(EnemyBehavioursTest, HelicopterGunnerIdlesFourToSixSecondsThenPullsTheLeverForOneBomb)
{
    SetStep(0.5f);
    // A fixed seed makes the drawn idle time repeatable; the checks below hold for whatever value
    // in the range comes out.
    std::srand(7);
    CharacterDefinition* definition = Definition(
        {{"Heli01GunnerIdle", "EnemyBehaviourHeli01GunnerIdle"}, {"Heli01GunnerPullLever", "PullLeverProbe"}});
    TestEnemy* gunner = m_World.MakeEnemy(definition, 0.0f, 0.0f, "Heli01GunnerIdle");
    EXPECT_EQ(-1, gunner->GetFacing());
    // Read before the first update, so the number of updates can be held against the full time
    // drawn on entry.
    const float idle = static_cast<EnemyBehaviourHeli01GunnerIdle*>(gunner->GetCurrentBehaviour())->GetIdleTime();
    EXPECT_GE(idle, 4.0f);
    EXPECT_LE(idle, 6.0f);
    int updates = 0;
    // The cap keeps a stuck gunner from hanging the test: 20 updates are 10 s, well past the
    // longest idle of 6 s.
    while (Key(gunner->GetCurrentKey()) == "Heli01GunnerIdle" && updates < 20)
    {
        Run(gunner, 1);
        ++updates;
    }
    // The idle ends with the first step that reaches its time. An idle of 4.7 s takes 4.7 / 0.5 =
    // 9.4, so 10 updates.
    EXPECT_EQ(int(std::ceil(idle / 0.5f)), updates);
    ASSERT_EQ("Heli01GunnerPullLever", Key(gunner->GetCurrentKey()));

    // Without a body sprite the lever never finishes: no bomb.
    Run(gunner, 5);
    EXPECT_TRUE(m_World.m_Services.m_Projectiles.empty());
    KestStrongRef<KestSpriteHandle> sprite(HeapSprite());
    // The assert on the key above makes this cast valid: the lever's key is bound to the probe.
    PullLeverProbe* lever = static_cast<PullLeverProbe*>(gunner->GetCurrentBehaviour());
    lever->SetBody(sprite.Get());
    sprite->SetAnimationStatus(1);  // a looping lever drops nothing
    Run(gunner, 5);
    EXPECT_TRUE(m_World.m_Services.m_Projectiles.empty());
    sprite->SetAnimationStatus(0);
    // The end of the animation is what releases the bomb, and the same update moves the lever on
    // to its waiting phase.
    Run(gunner, 1);
    EXPECT_EQ(1u, m_World.m_Services.m_Projectiles.size());
    EXPECT_EQ(1, lever->GetPhase());
    Run(gunner, 1);  // the wait
    // One update of 0.5 s is enough for the wait, so the phase goes from 1 to 3 between two
    // checks.
    EXPECT_EQ(3, lever->GetPhase());
    // The sprite must count as playing again, or the way back would be over as soon as it began.
    sprite->SetAnimationStatus(1);
    Run(gunner, 1);  // the lever goes back
    EXPECT_EQ(kSpriteBackwardOnce, sprite->GetPlaybackMode());
    EXPECT_EQ("Heli01GunnerPullLever", Key(gunner->GetCurrentKey()));
    sprite->SetAnimationStatus(0);
    Run(gunner, 1);
    EXPECT_EQ("Heli01GunnerIdle", Key(gunner->GetCurrentKey()));
    // The lever's way back ends with the same status 0 as the pull, but drops no second bomb.
    EXPECT_EQ(1u, m_World.m_Services.m_Projectiles.size());
}

TEST_F(EnemyBehavioursTest, AFallingGunnerDiesOnLandingAsThePlayersKill)
{
    CharacterDefinition* definition = Definition({{"Heli01GunnerFall", "EnemyBehaviourHeli01GunnerFall"}});
    HitRecordingEnemy* gunner =
        m_World.MakeEnemy<HitRecordingEnemy>(definition, 0.0f, 0.0f, "Heli01GunnerFall");
    // The fall halves the gravity on entry, so the gunner comes down slowly.
    EXPECT_FLOAT_EQ(0.5f, gunner->GetBox2DBody()->GetGravityScale());
    gunner->SetGrounded(false);
    Run(gunner, 5);
    EXPECT_TRUE(gunner->m_Kinds.empty());
    gunner->SetGrounded(true);
    Run(gunner, 1);
    ASSERT_EQ(1u, gunner->m_Kinds.size());
    // Nobody struck the gunner: the behaviour deals this hit itself on landing and marks it as the
    // player's, so the kill counts for the player.
    EXPECT_EQ(TypeId('g', 'c', 'h', 'a'), gunner->m_Kinds[0]);
    EXPECT_EQ(1, gunner->m_FromPlayer[0]);
}

// ---------------------------------------------------------------------------
// Motorbike and helicopters
// ---------------------------------------------------------------------------

TEST_F(EnemyBehavioursTest, TheRiderlessMotorbikeSpinsUpThenDiesOnLandingOrAfterThreeSeconds)
{
    CharacterDefinition* definition =
        Definition({{"Motorbike01SpinAndExplode", "EnemyBehaviourMotorbike01SpinAndExplode"}});
    definition->m_bCanSwitchDirection = true;
    // In the air: no turn during the first 0.05 s, then 720 degrees a second, slowing.
    SetStep(0.04f);
    HitRecordingEnemy* bike =
        m_World.MakeEnemy<HitRecordingEnemy>(definition, 0.0f, 200.0f, "Motorbike01SpinAndExplode");
    bike->GetBox2DBody()->SetFixedRotation(false);
    bike->SetGrounded(false);
    Run(bike, 1);
    // The timer runs down from 3 s. After 0.04 s it stands at 2.96, still above the 2.95 where the
    // turning starts.
    EXPECT_FLOAT_EQ(0.0f, bike->GetBox2DBody()->GetAngle());
    SetStep(0.01f);
    Run(bike, 1);  // timer 2.95: full speed
    // One step of 0.01 s at 720 degrees a second is 7.2 degrees, about 0.126 radians; the minus
    // sign means clockwise.
    const float expected = -720.0f * kPi / 180.0f * 0.01f;
    EXPECT_NEAR(expected, bike->GetBox2DBody()->GetAngle(), 1e-4f);
    EXPECT_TRUE(bike->m_Kinds.empty());
    SetStep(0.5f);
    Run(bike, 5);  // 2.95 - 2.5 = 0.45 s left
    EXPECT_TRUE(bike->m_Kinds.empty());
    // The sixth half second takes the timer from 0.45 to below 0, and the bike is hit although it
    // never landed.
    Run(bike, 1);
    ASSERT_EQ(1u, bike->m_Kinds.size());
    // The death may take the body away, so the angle is checked only if there still is one. The
    // spin leaves it upright.
    if (b2Body* body = bike->GetBox2DBody())
    {
        EXPECT_FLOAT_EQ(0.0f, body->GetAngle());
    }

    // A second bike with its whole time left shows that being grounded is enough: it dies at its
    // first update.
    HitRecordingEnemy* landed =
        m_World.MakeEnemy<HitRecordingEnemy>(definition, 0.0f, 200.0f, "Motorbike01SpinAndExplode");
    landed->SetGrounded(true);
    SetStep(0.01f);
    Run(landed, 1);
    EXPECT_EQ(1u, landed->m_Kinds.size());
}

TEST_F(EnemyBehavioursTest, SpinDeathCapsTheUpwardSpeedAndLosesItsLiftOncePerUpdate)
{
    m_World.m_Services.m_Gravity = 850.0f;
    CharacterDefinition* definition =
        Definition({{"HeliSpinDeath", "EnemyBehaviourEnemyHeliSpinDeath"}, {"Idle", "behaviourTestIdle"}});
    TestEnemy* heli = m_World.MakeEnemy(definition, 0.0f, 300.0f, "Idle");
    // The request only notes the state and its start velocity; the spin begins when the pending
    // behaviour is applied.
    heli->RequestCharacterState(TypeName("HeliSpinDeath"), Vector2(50.0f, 2000.0f));
    heli->ApplyPendingBehaviour();
    ASSERT_EQ("HeliSpinDeath", Key(heli->GetCurrentKey()));
    // The requested 2000 upwards is cut to 850, the same figure as the gravity set above. The
    // helicopter faces left although the requested sideways speed is positive.
    EXPECT_NEAR(850.0f, heli->GetCharacterVelocity().y, 0.01f);
    EXPECT_EQ(-1, heli->GetFacing());
    EnemyBehaviourEnemyHeliSpinDeath* spin =
        static_cast<EnemyBehaviourEnemyHeliSpinDeath*>(heli->GetCurrentBehaviour());
    EXPECT_TRUE(spin->RefusesHits());
    // A frame step of 0 leaves the lift as it is (and does not hang).
    SetStep(0.0f);
    Run(heli, 1);
    EXPECT_FLOAT_EQ(850.0f, spin->GetLift());
    SetStep(1.0f);
    Run(heli, 1);
    // The lift falls by 300 a second: 850 - 300 = 550 after one update of 1 s.
    EXPECT_FLOAT_EQ(550.0f, spin->GetLift());
    Run(heli, 2);
    // Two more updates give 250 and then -50. Once the lift is below 0 it is no longer lowered, so
    // the next update leaves -50.
    EXPECT_FLOAT_EQ(-50.0f, spin->GetLift());
    Run(heli, 1);
    EXPECT_FLOAT_EQ(-50.0f, spin->GetLift());
}

// ---------------------------------------------------------------------------
// Jeep
// ---------------------------------------------------------------------------

namespace
{
// The ground reaches from -1000 to 1000, so 1000 is the edge the jeep's target is measured from.
class JeepTest : public EnemyBehavioursTest
{
protected:
    /// A jeep at (0, 30) over a long ground block (top 10), optionally with a wall face at wallX.
    TestEnemy* MakeJeep(float wallX, bool ground = true, const char* name = "Jeep")
    {
        if (ground)
            m_World.MakeBlock(0.0f, 0.0f, 2000.0f, 20.0f);
        // wallX is the face towards the jeep, so the centre of the 20 wide wall lies 10 further
        // right. It stands on the ground, from 10 up to 210. A wallX of 0 means no wall.
        if (wallX > 0.0f)
            m_World.MakeBlock(wallX + 10.0f, 110.0f, 20.0f, 200.0f);
        CharacterDefinition* definition = Definition({{"EnemyJeepDrive", "EnemyBehaviourEnemyJeepDrive"},
                                                      {"EnemyJeepJump", "EnemyBehaviourEnemyJeepJump"},
                                                      {"Idle", "behaviourTestIdle"}});
        TestEnemy* jeep = m_World.MakeEnemy(definition, 0.0f, 30.0f, "Idle", name);
        // The drive is entered only after the blocks are in place, because entering it already
        // looks at the road ahead.
        jeep->SwitchBehaviourNow(TypeName("EnemyJeepDrive"));
        return jeep;
    }
    // Valid only while the jeep is driving. Once a pending jump has been applied, the current
    // behaviour is of another class.
    EnemyBehaviourEnemyJeepDrive* Drive(TestEnemy* jeep)
    {
        return static_cast<EnemyBehaviourEnemyJeepDrive*>(jeep->GetCurrentBehaviour());
    }
};
} // namespace

TEST_F(JeepTest, WithoutAPlayerNothingChanges)
{
    // With a player this wall makes the jeep jump, as the next test shows, so it is the missing
    // player that keeps the request empty.
    TestEnemy* jeep = MakeJeep(150.0f);
    jeep->SetVelocity(Vector2(12.0f, 0.0f), false, false);
    Drive(jeep)->Drive(false);
    EXPECT_FLOAT_EQ(12.0f, jeep->GetCharacterVelocity().x);
    EXPECT_EQ("", Key(jeep->GetPendingKey()));
}

TEST_F(JeepTest, JumpsWallsAndGapsWithTheirSpeeds)
{
    // The farther wall needs the higher jump: 910 at 230 against 800 at 150. Missing ground counts
    // as a gap and also gives 800.
    struct Case
    {
        float wallX;
        bool ground;
        float jumpSpeed;  // 0: no jump
    } cases[] = {{150.0f, true, 800.0f}, {230.0f, true, 910.0f}, {0.0f, true, 0.0f}, {0.0f, false, 800.0f}};
    for (const Case& c : cases)
    {
        TestEnemy* jeep = MakeJeep(c.wallX, c.ground);
        MakePlayer(-300.0f, 30.0f);
        // The jump the drive asks while being entered is dropped.
        EXPECT_EQ("EnemyJeepDrive", Key(jeep->GetCurrentKey()));
        EXPECT_EQ("", Key(jeep->GetPendingKey()));
        Drive(jeep)->Drive(false);
        if (c.jumpSpeed > 0.0f)
        {
            ASSERT_EQ("EnemyJeepJump", Key(jeep->GetPendingKey())) << c.wallX << " " << c.ground;
            // The forward speed is 360 for walls and gaps alike; only the upward speed depends on
            // the case.
            EXPECT_FLOAT_EQ(360.0f, jeep->GetPendingParameter().x);
            EXPECT_FLOAT_EQ(c.jumpSpeed, jeep->GetPendingParameter().y);
        }
        else
        {
            EXPECT_EQ("", Key(jeep->GetPendingKey())) << c.wallX;
        }
        // Each case builds its own blocks: clear them for the next.
        for (KestStrongRef<PhysicsGameObject>& object : m_World.m_Scene.m_Objects)
        {
            // Clearing the list drops only the list's own references. A block still held by its
            // parent would stay and be met by the next case.
            object->LeaveFollower();
            object->SetParent(nullptr);
        }
        m_World.m_Scene.m_Objects.clear();
    }
}

TEST_F(JeepTest, TheMiniTankKeepsAQuarterWidthFromTheEdgeOthersHalfPlusFive)
{
    MakePlayer(-300.0f, 30.0f);
    TestEnemy* jeep = MakeJeep(0.0f, true, "Jeep");
    Drive(jeep)->Drive(false);
    const float width = Drive(jeep)->GetBodySize().x;
    // The ground ends at 1000. A jeep 40 wide would aim for 1000 - 25 = 975, the mini tank for
    // 1000 - 10 = 990.
    EXPECT_FLOAT_EQ(1000.0f - (width / 2.0f + 5.0f), Drive(jeep)->GetTarget().x);
    // Only the name sets the tank apart: the definition is built the same way, which is why the
    // jeep's width serves for both.
    TestEnemy* tank = MakeJeep(0.0f, false, "MiniTrackTank01");
    m_World.MakeBlock(0.0f, 0.0f, 2000.0f, 20.0f);
    Drive(tank)->Drive(false);
    EXPECT_FLOAT_EQ(1000.0f - width / 4.0f, Drive(tank)->GetTarget().x);
}

TEST_F(JeepTest, DrivesAtThePlayersRunSpeedPlusTheEasedCatchUp)
{
    TestCharacter* player = MakePlayer(-300.0f, 30.0f);
    player->SetRunSpeed(200.0f);
    TestEnemy* jeep = MakeJeep(0.0f);
    // The drive keeps half a width plus 5 from the screen corner as well. Adding both here puts
    // its target exactly 600 right of the jeep at x 0.
    m_World.m_Services.m_ScreenCorner = Vector2(600.0f + 5.0f + Drive(jeep)->GetBodySize().x / 2.0f, 600.0f);
    SetStep(0.25f);
    // The speed given on entry is wiped, so the value below comes from this call alone.
    jeep->SetVelocity(Vector2(0.0f, 0.0f), false, false);
    Drive(jeep)->Drive(true);  // snap: the wanted speed outright, 600 or more away: full catch-up
    // The player's run speed of 200 plus the full catch-up of 600.
    EXPECT_NEAR(800.0f, jeep->GetCharacterVelocity().x, 0.5f);
    // A run speed set by the level takes the place of the player's own: 100 + 600 = 700.
    m_World.m_Services.m_LevelRunSpeed = 100.0f;
    Drive(jeep)->Drive(true);
    EXPECT_NEAR(700.0f, jeep->GetCharacterVelocity().x, 0.5f);
}
