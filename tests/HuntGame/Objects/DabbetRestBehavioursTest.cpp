// The four-legged creatures outside running: the predator's leap at the hunter in slow
// motion and its hit, the three deaths with one kill report each, the idle that loops the
// middle of its animation, and the breathing.

#include "HuntGame/Objects/DabbetHuntLevelTestSupport.h"
#include "HuntGame/Objects/DabbetRestBehaviours.h"

#include "Support/KestSpriteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Puts a creature into one of its leap, death, idle or breathing behaviours and checks what it
// does over steps of chosen length. The usual path is to make the creature with the kinds it
// needs, switch it, read the state set at entry, then step it and read velocity, sprite, timer and
// key again. Effects outside the creature, such as particles, level messages and deaths, are read
// from the recorder m_Rest, which also holds the viewer flag. A test that sets that flag clears it
// again. The last test stands apart from the fixture and compares the registration table with the
// classes.
class DabbetRestTest : public HuntLevelCreatureFixture
{
};

// ---------------------------------------------------------------------------
// The leap
// ---------------------------------------------------------------------------

TEST_F(DabbetRestTest, APredatorLeapsInSlowMotionAndItsHitEndsTheHuntOnce)
{
    // The low start matters: 50 / 320 is about 0.16, under the 0.22 share of the view that decides
    // whether the leap ends in a hit.
    DabbetHunterGameCharacter* bear = MakePredator(240.0f, 50.0f);
    // The leap is built next, in the frame slot after the run's: entered in its own frame, it
    // reshapes the hit box to the depth scale at once (the slots run on across the process).
    RunToFrameSlot((Current(bear)->GetFrameSlot() + 1) % DabbetBehaviourBase::kRebuildFrameSpread);
    bear->SwitchBehaviourNow(HuntKind::JumpAtPlayer());
    DabbetJumpAtPlayer* leap = static_cast<DabbetJumpAtPlayer*>(bear->GetCurrentBehaviour());
    ASSERT_EQ(*leap->GetType(), *DabbetJumpAtPlayer::StaticType());
    // The slot comes from the frame count, so this confirms that the leap was built in its own
    // frame and that the depth checks below see the body already moved to the front.
    ASSERT_EQ(leap->GetFrameSlot(), int32_t(m_Engine.GetFrameCount() % DabbetBehaviourBase::kRebuildFrameSpread));

    // Entry: South, up at 300, slow motion, the camera on it, the body in front of the scene.
    EXPECT_EQ(leap->GetDirection(), kCompassSouth);
    EXPECT_FLOAT_EQ(bear->GetCharacterVelocity().y, 300.0f);
    EXPECT_FLOAT_EQ(bear->GetCharacterVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(m_World.GetTargetTimeScale(), 0.2f);
    EXPECT_TRUE(m_Story.GetCameraFocusState().focusRequested);
    // The focus lies a little to the right of the bear: 240 + 15 = 255.
    EXPECT_NEAR(m_Story.GetCameraFocusState().focusPoint.x, 240.0f + 30.0f * 0.5f, 1.0f);
    ASSERT_TRUE(bear->IsGroundPositionStored());
    // The ground position is stored apart from the body, so the sorting line stays at 50 when the
    // body leaves the ground. From here on the two move separately.
    EXPECT_FLOAT_EQ(bear->GetYSortPosition().y, 50.0f);
    ASSERT_NE(leap->GetBodySprite(), nullptr);
    EXPECT_NEAR(leap->GetBodySprite()->GetWorldPosition()[2], FrontDepth(), 1e-2f);
    // In the air a contact is refused, and so are panic and the charge. The falling death is still
    // let through, so the predator can be shot during the leap.
    EXPECT_FALSE(leap->KeepContact(PhysicsContactRecord()));
    EXPECT_FALSE(leap->CanSwitchTo(HuntKind::RunPanic().id));
    EXPECT_FALSE(leap->CanSwitchTo(HuntKind::ChargePlayer().id));
    EXPECT_TRUE(leap->CanSwitchTo(HuntKind::FallOffScreenDeath().id));

    // Half way: the first step eased from the start (b = 0), the ground sank at 1800.
    m_World.SetTargetTimeScale(1.0f);
    // The target scale was set back to 1 just before this step, so the 0.2 read below can only
    // come from the leap setting it again, not from its entry.
    Step(bear, 0.36f);
    EXPECT_NEAR(bear->GetCharacterVelocity().y, 300.0f, 1.0f);
    // 1800 x 0.36 = 648, which takes the ground line from 50 to -598.
    EXPECT_NEAR(bear->GetYSortPosition().y, 50.0f - 1800.0f * 0.36f, 1.0f);
    EXPECT_FLOAT_EQ(m_World.GetTargetTimeScale(), 0.2f);  // asked for again every frame
    // Then b = 0.5: velocity 300 x 0.5 - 375 x 0.5, sinking at 950.
    Step(bear, 0.36f);
    // 150 - 187.5 = -37.5, so the body is already on its way down. Each step uses the easing value
    // reached at its start, which is why the second step of 0.36 s works with 0.5 and not with the
    // end value.
    EXPECT_NEAR(bear->GetCharacterVelocity().y, -37.5f, 3.0f);
    // The second step sinks by 950 x 0.36 = 342, from -598 to -940.
    EXPECT_NEAR(bear->GetYSortPosition().y, 50.0f - 648.0f - 950.0f * 0.36f, 3.0f);
    // The leap is over low in the view: blood at five points, normal time at once, the hunt
    // level told which predator it was.
    ASSERT_TRUE(leap->HasReachedPlayer());
    // This has to be an ASSERT, since the loop below indexes the recorded lists up to 4.
    ASSERT_EQ(m_Rest.m_Particles.size(), 5u);
    // The first point is where the bear started, the other four are its corners at 150 to each
    // side and 125 up and down: 240 - 150 = 90 and 50 + 125 = 175. The order counts, as the points
    // are compared index by index.
    const Vector2 expected[5] = {{240.0f, 50.0f}, {90.0f, 175.0f}, {90.0f, -75.0f}, {390.0f, 175.0f}, {390.0f, -75.0f}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_Rest.m_Particles[size_t(i)], "Particles/Blood/ScreenHit/Definition.xml");
        EXPECT_NEAR(m_Rest.m_ParticlePositions[size_t(i)].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(m_Rest.m_ParticlePositions[size_t(i)].y, expected[i].y, 1e-3f) << i;
    }
    // Both scales are read, because a target of 1 alone would not show that the current scale has
    // already arrived there.
    EXPECT_FLOAT_EQ(m_World.GetCurrentTimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(m_World.GetTargetTimeScale(), 1.0f);
    EXPECT_EQ(m_Story.GetPredatorType().id, TypeName("DabbetBear").id);
    ASSERT_EQ(m_Rest.m_LevelMessages.size(), 1u);
    EXPECT_EQ(m_Rest.m_LevelMessages[0].first, TypeName("KilledByAPredator").id);
    EXPECT_EQ(m_Rest.m_LevelMessages[0].second, *DabbetJumpAtPlayer::StaticType());

    // Later frames show the hit no more.
    Step(bear, 0.1f);
    // The behaviour stays current after its hit, so without a guard these counts would grow with
    // further steps.
    EXPECT_EQ(m_Rest.m_Particles.size(), 5u);
    EXPECT_EQ(m_Rest.m_LevelMessages.size(), 1u);
}

// The counterpart of the hit above: the leap runs out, but from a start at 100 the share is 100 /
// 320 = 0.3125, so there is no blood, no message and no return to normal time.
TEST_F(DabbetRestTest, ALeapEndingHighInTheViewKeepsTheSlowMotion)
{
    DabbetHunterGameCharacter* bear = MakePredator(240.0f, 100.0f);  // 100 / 320 > 0.22
    bear->SwitchBehaviourNow(HuntKind::JumpAtPlayer());
    // One second is longer than the two steps of 0.36 s after which the leap above was over, so
    // this leap has ended too.
    Step(bear, 1.0f);
    m_World.SetTargetTimeScale(1.0f);
    // With the target at 1 before this step, reading 0.2 afterwards shows that the leap goes on
    // asking for slow motion even when it is over.
    Step(bear, 0.1f);
    EXPECT_FALSE(static_cast<DabbetJumpAtPlayer*>(bear->GetCurrentBehaviour())->HasReachedPlayer());
    EXPECT_TRUE(m_Rest.m_Particles.empty());
    EXPECT_TRUE(m_Rest.m_LevelMessages.empty());
    EXPECT_FLOAT_EQ(m_World.GetTargetTimeScale(), 0.2f);
}

// ---------------------------------------------------------------------------
// Deaths
// ---------------------------------------------------------------------------

TEST_F(DabbetRestTest, APredatorShotInItsLeapFallsInFrontAndGoesAtItsGroundLine)
{
    DabbetHunterGameCharacter* bear = MakePredator(240.0f, 200.0f);
    bear->SwitchBehaviourNow(HuntKind::JumpAtPlayer());
    const float inTheAir[2] = {240.0f, 260.0f};
    // The body is lifted by hand to 60 above its stored ground line of 200, as if it had been shot
    // in mid-air.
    bear->SetPosition2D(inTheAir);
    // The death is only asked for here; ApplyPendingBehaviour then makes it the current behaviour.
    // Reading the behaviour between the two calls would still give the leap.
    ASSERT_TRUE(bear->TryDeathBehaviour());
    bear->ApplyPendingBehaviour();
    DabbetFallOffScreenDeath* fall = static_cast<DabbetFallOffScreenDeath*>(bear->GetCurrentBehaviour());
    ASSERT_EQ(*fall->GetType(), *DabbetFallOffScreenDeath::StaticType());

    // The kill counts as the fall begins; the body falls at 900, in front, past shots.
    EXPECT_EQ(Kills(), 1);
    EXPECT_FLOAT_EQ(bear->GetCharacterVelocity().y, -900.0f);
    EXPECT_TRUE(fall->BlocksFiring());
    EXPECT_TRUE(fall->RefusesHits());
    ASSERT_NE(fall->GetBodySprite(), nullptr);
    EXPECT_NEAR(fall->GetBodySprite()->GetWorldPosition()[2], FrontDepth(), 1e-2f);

    Step(bear, 0.1f);
    EXPECT_TRUE(bear->IsActive());  // above its ground line (200)
    EXPECT_FLOAT_EQ(bear->GetCharacterVelocity().y, -900.0f);
    // One unit under the ground line of 200 is enough for the next step to take the creature away.
    const float low[2] = {240.0f, 199.0f};
    bear->SetPosition2D(low);
    Step(bear, 0.1f);
    EXPECT_FALSE(bear->IsActive());
    EXPECT_EQ(Kills(), 1);
}

TEST_F(DabbetRestTest, EachDeathReportsItsKillOnce)
{
    struct Case
    {
        bool deathEnter;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases)
    {
        // The recorded deaths are emptied so that the second pass counts from zero and can expect
        // 1 again.
        m_Rest.m_Deaths.clear();
        // Each pair gives the key a creature switches by and the class that serves it. Without a
        // "DeathEnter" entry the creature goes straight to "Death"; with one it passes through
        // that first.
        std::vector<std::pair<const char*, const char*>> kinds = {{"Death", "DabbetDeath"}};
        if (c.deathEnter)
            kinds.push_back({"DeathEnter", "DabbetDeathEnter"});
        DabbetHunterGameCharacter* doe = MakeWith("DabbetBuck", 500.0f, 100.0f, kinds);
        ASSERT_TRUE(doe->TryDeathBehaviour());
        doe->ApplyPendingBehaviour();
        EXPECT_EQ(Kills(), 1) << c.deathEnter;
        if (c.deathEnter)
        {
            ASSERT_EQ(Key(doe), "DeathEnter");
            EXPECT_EQ(Current(doe)->GetDirection(), kCompassSouthEast);
            KestSpriteHandle* body = Current(doe)->GetBodySprite();
            ASSERT_NE(body, nullptr);
            body->SetAnimationStatus(1);  // still playing
            Step(doe, 0.1f);
            EXPECT_EQ(Key(doe), "DeathEnter");
            // A status of 0 means the animation has ended, and that is what hands over to "Death".
            // Time alone does not, as the step before showed.
            body->SetAnimationStatus(0);
            Step(doe, 0.1f);
            ASSERT_EQ(Key(doe), "Death");
            // Out of "DeathEnter" the body keeps the facing it died with.
            EXPECT_EQ(Current(doe)->GetDirection(), kCompassSouthEast);
        }
        DabbetDeath* death = static_cast<DabbetDeath*>(doe->GetCurrentBehaviour());
        ASSERT_EQ(*death->GetType(), *DabbetDeath::StaticType());
        EXPECT_TRUE(death->BlocksFiring());
        EXPECT_TRUE(death->RefusesHits());
        // In the second pass "Death" has followed "DeathEnter" by now, and the kill reported at
        // the start of the first must not be reported again by the second.
        EXPECT_EQ(Kills(), 1) << c.deathEnter;

        // The body flattens to three quarters of its height over 0.65 s, then goes.
        KestSpriteHandle* body = death->GetBodySprite();
        ASSERT_NE(body, nullptr);
        // Half of the 0.65 s gives half of the flattening: 1 - 0.25 x 0.5 = 0.875. The step that
        // switched from "DeathEnter" does not count towards this time.
        Step(doe, 0.325f);
        EXPECT_NEAR(body->GetScale()[1], 0.875f, 1e-4f);
        EXPECT_TRUE(doe->IsActive());
        Step(doe, 0.325f);
        EXPECT_NEAR(body->GetScale()[1], 0.75f, 1e-4f);
        // The creature goes in the same step in which the flattening is complete, at 1 - 0.25 =
        // 0.75.
        EXPECT_FALSE(doe->IsActive());
        EXPECT_EQ(Kills(), 1) << c.deathEnter;
    }
}

// ---------------------------------------------------------------------------
// Rest
// ---------------------------------------------------------------------------

TEST_F(DabbetRestTest, EachCreatureLoopsItsOwnShareOfTheIdle)
{
    struct Case
    {
        const char* creature;
        int32_t start;
        int32_t end;
    } cases[] = {
        {"DabbetUnicorn", 5, 18}, {"DabbetFourHornedGoat", 8, 15}, {"DabbetOryx", 5, 17},
        {"DabbetBoar", 8, 15},    {"DabbetBuck", 5, 15},
    };
    for (const Case& c : cases)
    {
        // Starting from -1, which no row expects, makes a value that was never written show up as
        // a failure.
        int32_t start = -1;
        int32_t end = -1;
        DabbetIdle::GetLoopFrames(TypeName(c.creature), 20, &start, &end);
        EXPECT_EQ(start, c.start) << c.creature;
        EXPECT_EQ(end, c.end) << c.creature;
    }
}

TEST_F(DabbetRestTest, AnIdleUnicornLoopsItsMiddleUntilItsTimeIsUpThenPlaysOutAndRuns)
{
    DabbetHunterGameCharacter* unicorn = MakeWith("DabbetUnicorn", 500.0f, 100.0f, {{"Idle", "DabbetIdle"}});
    unicorn->SwitchBehaviourNow(HuntKind::Idle());
    DabbetIdle* idle = static_cast<DabbetIdle*>(unicorn->GetCurrentBehaviour());
    ASSERT_EQ(*idle->GetType(), *DabbetIdle::StaticType());
    // The rest is drawn from 0.5 up to 2.5 s. The three short steps below add up to 0.3 s and so
    // end before the shortest rest, while the later step of 3 s outlasts the longest.
    EXPECT_GE(idle->GetTimerDuration(), 0.5f);
    EXPECT_LT(idle->GetTimerDuration(), 2.5f);
    EXPECT_FLOAT_EQ(unicorn->GetCharacterVelocity().x, 0.0f);

    KestSheetLayout layout;
    layout.frameCount = 20;
    layout.frameWidth = 10.0f;
    layout.frameHeight = 10.0f;
    layout.textureWidth = 200;
    layout.textureHeight = 10;
    KestStrongRef<KestTestSpriteSheet> sheet = KestMakeSheet(layout);
    KestSpriteHandle* body = idle->GetBodySprite();
    ASSERT_NE(body, nullptr);
    // The sheet is bound after the idle was entered, so the loop of 5 to 18 must be worked out
    // from the frame count during the steps and not at entry.
    sheet->Bind(body, "test");
    ASSERT_NE(body->GetSheet(), nullptr);
    body->SetAnimationStatus(1);

    body->SetCurrentFrame(4);
    // Frame 4 lies before the loop start of 5, so the opening part is still playing.
    Step(unicorn, 0.1f);
    EXPECT_EQ(idle->GetPhase(), DabbetIdle::kPhaseIntro);
    body->SetCurrentFrame(17);
    Step(unicorn, 0.1f);
    EXPECT_EQ(idle->GetPhase(), DabbetIdle::kPhaseLoop);
    // The end of the loop is exclusive: 17 is left alone, while 18 is sent back to 5.
    EXPECT_EQ(body->GetCurrentFrame(), 17);
    body->SetCurrentFrame(18);  // past the loop: back to its start
    Step(unicorn, 0.1f);
    EXPECT_EQ(body->GetCurrentFrame(), 5);

    body->SetCurrentFrame(18);
    Step(unicorn, 3.0f);  // the rest is over: the end plays
    EXPECT_EQ(idle->GetPhase(), DabbetIdle::kPhaseOutro);
    // The same frame 18 that went back to 5 before now stays, because once the time is up the loop
    // no longer holds the animation.
    EXPECT_EQ(body->GetCurrentFrame(), 18);
    EXPECT_EQ(Key(unicorn), "Idle");
    body->SetAnimationStatus(0);
    Step(unicorn, 0.1f);
    EXPECT_EQ(Key(unicorn), "Run");
}

TEST_F(DabbetRestTest, AnIdleOfOneFrameWaitsForItsTimerWithoutALoop)
{
    DabbetHunterGameCharacter* buck = MakeWith("DabbetBuck", 500.0f, 100.0f, {{"Idle", "DabbetIdle"}});
    buck->SwitchBehaviourNow(HuntKind::Idle());
    DabbetIdle* idle = static_cast<DabbetIdle*>(buck->GetCurrentBehaviour());
    KestSpriteHandle* body = idle->GetBodySprite();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetSheet(), nullptr);  // one frame: the loop starts and ends at 0
    body->SetAnimationStatus(0);
    // The animation counts as ended from the start here, yet the idle must stay until its timer
    // runs out.
    Step(buck, 0.1f);
    EXPECT_EQ(idle->GetPhase(), DabbetIdle::kPhaseLoop);
    EXPECT_EQ(Key(buck), "Idle");
    // With the animation already over there is no end part to wait for, so this single step leads
    // through to "Run".
    Step(buck, 3.0f);
    EXPECT_EQ(Key(buck), "Run");
}

// The creature faces East before the switch, so East afterwards is taken as the facing kept.
// Having an "IdleEnter" kind is enough for that; the creature is switched straight to "Idle" and
// does not pass through it.
TEST_F(DabbetRestTest, AnIdleFacesADrawnWayUnlessItFollowsIdleEnterOrTheViewerIsUp)
{
    struct Case
    {
        bool idleEnter;
        bool viewer;
        bool keeps;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, const char*>> kinds = {{"Idle", "DabbetIdle"}};
        if (c.idleEnter)
            kinds.push_back({"IdleEnter", "DabbetIdle"});
        DabbetHunterGameCharacter* buck = MakeWith("DabbetBuck", 500.0f, 100.0f, kinds);
        m_Rest.m_bViewer = c.viewer;
        // A seed whose first draw mod 8 is not East.
        uint64_t seed = 1;
        // A draw of East would look just like a kept facing and fail the first case by chance, so
        // a seed is searched that rules it out.
        for (;; ++seed)
        {
            KestRandom::Seed(seed);
            if (KestRandom::Next() % 8 != kCompassEast)
                break;
        }
        // The search used up the first draw, so the same seed is set again to let the idle receive
        // that very value.
        KestRandom::Seed(seed);
        buck->SwitchBehaviourNow(HuntKind::Idle());
        EXPECT_EQ(Current(buck)->GetDirection() == kCompassEast, c.keeps) << c.idleEnter << c.viewer;
        m_Rest.m_bViewer = false;
    }
}

TEST_F(DabbetRestTest, BreathingSwaysOnePercentAndRunsAgainUnlessItHasNoExit)
{
    DabbetHunterGameCharacter* buck = MakeWith("DabbetBuck", 500.0f, 100.0f,
                                               {{"Breathe", "DabbetBreathe"}, {"BreatheNoExit", "DabbetBreatheNoExit"}});
    KestSpriteHandle* running = Current(buck)->GetBodySprite();
    ASSERT_NE(running, nullptr);
    buck->SwitchBehaviourNow(HuntKind::Breathe());
    DabbetBreathe* breathe = static_cast<DabbetBreathe*>(buck->GetCurrentBehaviour());
    ASSERT_EQ(*breathe->GetType(), *DabbetBreathe::StaticType());
    EXPECT_TRUE(breathe->OnSequenceEnd());
    EXPECT_GE(breathe->GetTimerDuration(), 0.5f);
    EXPECT_LT(breathe->GetTimerDuration(), 2.5f);
    KestSpriteHandle* body = breathe->GetBodySprite();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetAnimationStatus(), 0);  // the breath is the only motion

    Step(buck, 0.1f);
    // The height swings by 0.01 at 1.6 breaths a second. After 0.1 s that is sin(1.005), about
    // 0.844, and a scale of about 1.0084. The width stays at 1.
    const float expected = 1.0f + 0.01f * std::sin(0.1f * 2.0f * kPi * 1.6f);
    EXPECT_NEAR(body->GetScale()[1], expected, 1e-5f);
    EXPECT_FLOAT_EQ(body->GetScale()[0], 1.0f);
    EXPECT_EQ(Key(buck), "Breathe");
    // This step alone covers the longest possible rest, so the outcome does not depend on the
    // duration drawn.
    Step(buck, 2.5f);
    EXPECT_EQ(Key(buck), "Run");

    buck->SwitchBehaviourNow(HuntKind::BreatheNoExit());
    DabbetBreatheNoExit* still = static_cast<DabbetBreatheNoExit*>(buck->GetCurrentBehaviour());
    ASSERT_EQ(*still->GetType(), *DabbetBreatheNoExit::StaticType());
    EXPECT_EQ(still->GetDirection(), kCompassSouthEast);
    EXPECT_FLOAT_EQ(still->GetTimerDuration(), 60.0f);
    EXPECT_FALSE(still->CanSwitchTo(HuntKind::RunPanic().id));
    EXPECT_FALSE(still->CanSwitchTo(HuntKind::ChargePlayer().id));
    EXPECT_TRUE(still->CanSwitchTo(HuntKind::Death().id));
    // One second beyond the 60 s timer. The plain breathing would go on to "Run" here, this one
    // starts over.
    Step(buck, 61.0f);
    EXPECT_EQ(Key(buck), "BreatheNoExit");
    // The second of overshoot is dropped: the time left is the full 60, not 59.
    EXPECT_FLOAT_EQ(still->GetTimeLeft(), 60.0f);  // the timer starts over
    Step(buck, 0.2f);
    // The breath starts over together with the timer. From 0.2 s the scale is about 1.009; a
    // breath carried on from 61.2 s would give about 0.995 and fail.
    EXPECT_NEAR(still->GetBodySprite()->GetScale()[1], 1.0f + 0.01f * std::sin(0.2f * 2.0f * kPi * 1.6f), 1e-4f);
}

TEST_F(DabbetRestTest, BreathingKeepsTheFacingWhileTheCharacterViewerIsUp)
{
    DabbetHunterGameCharacter* buck = MakeWith("DabbetBuck", 500.0f, 100.0f,
                                               {{"Breathe", "DabbetBreathe"}, {"BreatheNoExit", "DabbetBreatheNoExit"}});
    // North-west differs from the south-east that "BreatheNoExit" takes without the viewer, so a
    // facing that was not kept would be noticed.
    ASSERT_TRUE(Current(buck)->SetDirection(kCompassNorthWest, false, false, true));
    m_Rest.m_bViewer = true;
    buck->SwitchBehaviourNow(HuntKind::Breathe());
    EXPECT_EQ(Current(buck)->GetDirection(), kCompassNorthWest);
    buck->SwitchBehaviourNow(HuntKind::BreatheNoExit());
    EXPECT_EQ(Current(buck)->GetDirection(), kCompassNorthWest);
    m_Rest.m_bViewer = false;
}

// Both creatures also have the matching entry kind, the case in which an idle keeps its owner's
// facing instead of drawing one. With no valid facing to keep, East has to take its place.
TEST_F(DabbetRestTest, ARestOrDeathTakingAnOwnerWithoutADirectionFacesEast)
{
    struct Case
    {
        const char* kind;
        std::vector<std::pair<const char*, const char*>> kinds;
    } cases[] = {
        {"Death", {{"Death", "DabbetDeath"}, {"DeathEnter", "DabbetDeathEnter"}}},
        {"Idle", {{"Idle", "DabbetIdle"}, {"IdleEnter", "DabbetIdle"}}},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* buck = MakeWith("DabbetBuck", 500.0f, 100.0f, c.kinds);
        // Spawned, the creature has no direction yet (9).
        ASSERT_TRUE(buck->Spawn(Vector2(500.0f, 100.0f), 0.0f, 1));
        ASSERT_EQ(buck->GetDirection(), kCompassInvalid);
        buck->SwitchBehaviourNow(TypeName(c.kind));
        ASSERT_EQ(Key(buck), c.kind);
        EXPECT_EQ(Current(buck)->GetDirection(), kCompassEast) << c.kind;
        // The creature itself must get the direction too, not just its behaviour, or it would
        // still hold the invalid value.
        EXPECT_EQ(buck->GetDirection(), kCompassEast) << c.kind;
        Step(buck, 0.1f);
    }
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

TEST(DabbetRestRegistration, TheRestClassesFollowTheRunningClassesWithTheirKinds)
{
    struct Row
    {
        BehaviourRegistration row;
        const TypeId* type;
        const char* kind;
        size_t size;
    } rows[] = {
        {&RegisterBehaviourType<DabbetJumpAtPlayer>, DabbetJumpAtPlayer::StaticType(), "JumpAtPlayer",
         sizeof(DabbetJumpAtPlayer)},
        {&RegisterBehaviourType<DabbetFallOffScreenDeath>, DabbetFallOffScreenDeath::StaticType(),
         "FallOffScreenDeath", sizeof(DabbetFallOffScreenDeath)},
        {&RegisterBehaviourType<DabbetDeath>, DabbetDeath::StaticType(), "Death", sizeof(DabbetDeath)},
        {&RegisterBehaviourType<DabbetDeathEnter>, DabbetDeathEnter::StaticType(), "DeathEnter",
         sizeof(DabbetDeathEnter)},
        {&RegisterBehaviourType<DabbetIdle>, DabbetIdle::StaticType(), "Idle", sizeof(DabbetIdle)},
        {&RegisterBehaviourType<DabbetBreathe>, DabbetBreathe::StaticType(), "Breathe", sizeof(DabbetBreathe)},
        {&RegisterBehaviourType<DabbetBreatheNoExit>, DabbetBreatheNoExit::StaticType(), "BreatheNoExit",
         sizeof(DabbetBreatheNoExit)},
    };
    // Registration has to run before the lookups below, which expect to find each type in the
    // registry.
    RegisterHuntBehaviours();
    // After the base, the hunter's behaviour and the four running classes.
    const size_t first = 6;
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        // The table is compared by position, with these seven rows at indices 6 to 12. Adding or
        // moving an entry ahead of them means changing the first index as well.
        EXPECT_EQ(kHuntBehaviours[first + i], rows[i].row) << i;
        EXPECT_NE(NodeTypeRegistry<behaviour>::Instance().Find(*rows[i].type), nullptr) << rows[i].kind;
        // The largest size must cover each of these classes, so one that grows past it is caught
        // here.
        EXPECT_GE(LargestBehaviourSize(), rows[i].size) << rows[i].kind;
    }
    // The keys carry no class prefix and are the same strings the tests above use in their kind
    // lists. The kind column of the rows only labels failures, so the keys are checked separately
    // here.
    EXPECT_STREQ(DabbetJumpAtPlayer::StaticKeyId().name.CStr(), "JumpAtPlayer");
    EXPECT_STREQ(DabbetFallOffScreenDeath::StaticKeyId().name.CStr(), "FallOffScreenDeath");
    EXPECT_STREQ(DabbetDeath::StaticKeyId().name.CStr(), "Death");
    EXPECT_STREQ(DabbetDeathEnter::StaticKeyId().name.CStr(), "DeathEnter");
    EXPECT_STREQ(DabbetIdle::StaticKeyId().name.CStr(), "Idle");
    EXPECT_STREQ(DabbetBreathe::StaticKeyId().name.CStr(), "Breathe");
    EXPECT_STREQ(DabbetBreatheNoExit::StaticKeyId().name.CStr(), "BreatheNoExit");
}

} // namespace
