// The four-legged creatures' running: the change of action once the timer has run out and
// the run cycle ends, turning back from a level end, turning away from what the creature
// walks into, and the panic that keeps the creature's heading.

#include "HuntGame/Objects/DabbetBehaviourTestSupport.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Passing this full set lets a creature turn to any compass heading. Tests that need a heading to
// be unavailable hand MakeRunner a shorter list.
const std::vector<const char*> kAllRunDirections = {"nort", "neas", "east", "seas", "sout", "swes", "west", "nwes"};

/// A seed whose first draw mod 3 is the action and whose second draw is odd or even.
uint64_t SeedFor(uint32_t action, int secondParity)
{
    // Seeds are tried from 1 upwards until both draws fit, and a negative secondParity accepts
    // either parity. The action must be 0, 1 or 2, since no remainder of 3 matches anything else
    // and the search would not end. The search itself uses up draws, so a caller must seed the
    // generator again with the returned value.
    for (uint64_t seed = 1;; ++seed)
    {
        KestRandom::Seed(seed);
        const uint32_t first = KestRandom::Next();
        const uint32_t second = KestRandom::Next();
        if (first % 3 == action && (secondParity < 0 || int(second & 1) == secondParity))
            return seed;
    }
}

class DabbetRunTest : public DabbetBehaviourFixture
{
protected:
    /// A wandering creature at (x, y) facing East, walking at 40 (20 at the depth scale),
    /// running at 100, with the rest keys given.
    DabbetHunterGameCharacter* MakeRunner(float x, float y, const std::vector<const char*>& restKeys = {},
                                          const std::vector<const char*>& directions = kAllRunDirections)
    {
        // The rest keys are what ChooseNextAction can pick from, so each test decides by its list
        // whether an idle or a breath is possible. RunPanic is always there, Run comes with the
        // definition.
        CharacterDefinition* definition = Definition(directions, false, BodyBox(), "DabbetRun");
        definition->m_WalkSpeed = 40.0f;
        definition->m_RunSpeed = 100.0f;
        AddTestBehaviour(definition, "RunPanic", "DabbetRunPanic");
        for (const char* key : restKeys)
            AddTestBehaviour(definition, key, "behaviourTestIdle");
        DabbetHunterGameCharacter* creature = Make(definition, x, y);
        // Spawned without a heading a runner draws one: this one is given East.
        creature->SetDirection(kCompassEast);
        // The switch comes after the heading is set, so the run is entered facing East instead of
        // drawing a direction, and the tests can compare against a known start.
        creature->SwitchBehaviourNow(HuntKind::Run());
        creature->BindTimer(&m_Timer);
        return creature;
    }

    /// One step of the character as the World runs it, after the timer's step.
    void Step(DabbetHunterGameCharacter* creature, float seconds)
    {
        // The timer goes first so that the creature's update already sees these seconds as passed.
        m_Timer.Update(seconds);
        creature->Update(TestWorldToken());
    }

    static std::string Key(GameCharacter* character) { return character->GetCurrentKey().name.CStr(); }

    ~DabbetRunTest() override
    {
        // The creatures are held by the base fixture and outlive m_Timer, which is destroyed with
        // this class. Unbinding them here keeps them from holding a pointer to a timer that is
        // gone.
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
            creature->BindTimer(nullptr);
    }

    KestTimer m_Timer;
};

TEST_F(DabbetRunTest, RunningCreaturesEnterWithTheirSpeedsAndDurations)
{
    DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f);
    DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(creature->GetCurrentBehaviour());
    ASSERT_EQ(*run->GetType(), *DabbetRun::StaticType());
    EXPECT_FLOAT_EQ(run->GetSpeeds().x, 40.0f);
    // The duration of a run is drawn, so only its range can be checked: from 2 up to but not
    // including 4 seconds. Other tests rely on these limits when they pick their step lengths.
    EXPECT_GE(run->GetTimerDuration(), 2.0f);
    EXPECT_LT(run->GetTimerDuration(), 4.0f);
    EXPECT_NEAR(creature->GetCharacterVelocity().x, 20.0f, 1e-3f);

    creature->SwitchBehaviourNow(HuntKind::RunPanic());
    behaviour* panic = creature->GetCurrentBehaviour();
    ASSERT_EQ(*panic->GetType(), *DabbetRunPanic::StaticType());
    EXPECT_FLOAT_EQ(static_cast<DabbetRunPanic*>(panic)->GetTimerDuration(), 1.5f);
    // The run speed of 100 is halved by the depth scale, just as the walk speed of 40 gives 20
    // above.
    EXPECT_NEAR(creature->GetCharacterVelocity().x, 50.0f, 1e-3f);
}

TEST_F(DabbetRunTest, APanicKeepsTheHeadingAndOneWithoutAHeadingFacesEast)
{
    DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f);
    // North-West is used because it differs from East, the heading a panic falls back to. A panic
    // that lost its heading would therefore show.
    ASSERT_TRUE(static_cast<DabbetBehaviourBase*>(creature->GetCurrentBehaviour())
                    ->SetDirection(kCompassNorthWest, false, false, true));
    creature->SwitchBehaviourNow(HuntKind::RunPanic());
    EXPECT_EQ(static_cast<DabbetBehaviourBase*>(creature->GetCurrentBehaviour())->GetDirection(), kCompassNorthWest);

    // Entered as a spawn behaviour the creature has no heading yet (9).
    ASSERT_TRUE(creature->Spawn(Vector2(500.0f, 100.0f), 0.0f, 1));
    ASSERT_EQ(creature->GetDirection(), kCompassInvalid);
    creature->SwitchBehaviourNow(HuntKind::RunPanic());
    EXPECT_EQ(static_cast<DabbetBehaviourBase*>(creature->GetCurrentBehaviour())->GetDirection(), kCompassEast);
    // Behaviour and creature each report a heading, so the fallback has to reach the creature as
    // well.
    EXPECT_EQ(creature->GetDirection(), kCompassEast);
}

TEST_F(DabbetRunTest, TheActionChangesOnlyOnceTheTimerHasRunOutAtTheCyclesLastFrame)
{
    DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f, {"Breathe"});
    DabbetRun* run = static_cast<DabbetRun*>(creature->GetCurrentBehaviour());
    KestSpriteHandle* body = run->GetBodySprite();
    ASSERT_NE(body, nullptr);

    // Action 1 leads to a breath, so a choice made too early would show as "Breathe". Without the
    // seed it might be a draw that keeps running and go unnoticed.
    KestRandom::Seed(SeedFor(1, -1));
    Step(creature, 1.0f);  // the timer still runs
    EXPECT_EQ(Key(creature), "Run");
    body->SetCurrentFrame(1);  // mid-cycle (a sheetless sprite's last frame is 0)
    // Together with the first step 6 seconds have passed, more than the longest duration of 4, so
    // the frame alone holds the change back now.
    Step(creature, 5.0f);
    EXPECT_EQ(Key(creature), "Run");
    body->SetCurrentFrame(0);
    // Seeded once more so that the draw behind this choice is certain, whatever the steps before
    // it have drawn.
    KestRandom::Seed(SeedFor(1, -1));
    Step(creature, 0.1f);
    EXPECT_EQ(Key(creature), "Breathe");
}

TEST_F(DabbetRunTest, TheNextActionIsChosenByADraw)
{
    // One row is one outcome of ChooseNextAction. A first draw of 0 mod 3 takes the idle entry,
    // else the idle, else the breath; 1 takes the breath; 2 goes on running, where an odd second
    // draw keeps the heading and an even one turns.
    struct Case
    {
        const char* what;
        std::vector<const char*> restKeys;
        bool panicking;
        uint32_t action;
        int parity;  // of the second draw; -1 any
        const char* key;
    } cases[] = {
        {"an idle entry", {"IdleEnter", "Idle", "Breathe"}, false, 0, -1, "IdleEnter"},
        {"an idle", {"Idle", "Breathe"}, false, 0, -1, "Idle"},
        {"a breath for want of an idle", {"Breathe"}, false, 0, -1, "Breathe"},
        {"a breath", {"IdleEnter", "Breathe"}, false, 1, -1, "Breathe"},
        {"back to running", {}, true, 2, -1, "Run"},
        {"running on", {}, false, 2, 1, "Run"},
        {"a turn", {}, false, 2, 0, "Run"},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f, c.restKeys);
        if (c.panicking)
            creature->SwitchBehaviourNow(HuntKind::RunPanic());
        DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(creature->GetCurrentBehaviour());
        // Seeding waits until the creature is made and switched, because entering a run draws
        // numbers too and would shift the sequence.
        KestRandom::Seed(SeedFor(c.action, c.parity));
        run->ChooseNextAction();
        // A choice of another behaviour is only requested at first; this carries it out without
        // waiting for an update. Afterwards run may no longer be the current behaviour, so it is
        // used below only in the rows that stay in it.
        creature->ApplyPendingBehaviour();
        EXPECT_EQ(Key(creature), c.key) << c.what;
        if (std::string(c.what) == "running on")
        {
            // The key "Run" would also fit a freshly entered run, so the pointer is compared to
            // show that the same behaviour carries on.
            EXPECT_EQ(creature->GetCurrentBehaviour(), run) << c.what;
            EXPECT_EQ(run->GetDirection(), kCompassEast);
            EXPECT_FLOAT_EQ(run->GetTimeLeft(), run->GetTimerDuration());
        }
        if (std::string(c.what) == "a turn")
        {
            EXPECT_NE(run->GetDirection(), kCompassEast) << c.what;
        }
    }
}

TEST_F(DabbetRunTest, ATurnNearAnEndHeadsTowardsTheMiddle)
{
    int turns = 0;
    // Turns are counted, not seeds: a seed whose draws do not lead to a turn is skipped before a
    // creature is made, so exactly eight turns are checked.
    for (uint64_t seed = 1; turns < 8; ++seed)
    {
        KestRandom::Seed(seed);
        const uint32_t action = KestRandom::Next() % 3;
        if (action != 2 || (KestRandom::Next() & 1) != 0)
            continue;
        // Heading West 100 right of the left end: the middle lies East.
        DabbetHunterGameCharacter* creature = MakeRunner(100.0f, 100.0f);
        DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(creature->GetCurrentBehaviour());
        run->SetDirection(kCompassWest, false, false, true);
        // The filter above used up both draws and making the creature may have used more. Seeding
        // again gives ChooseNextAction the same two draws that the filter accepted.
        KestRandom::Seed(seed);
        SeedRandForNearLevelEnd();
        run->ChooseNextAction();
        const int32_t d = run->GetDirection();
        EXPECT_TRUE(d == kCompassNorthEast || d == kCompassEast || d == kCompassSouthEast) << seed << " " << d;
        ++turns;
    }
}

TEST_F(DabbetRunTest, ACreatureBeyondAnEndTurnsBackAfterHalfASecond)
{
    // The x values lie beyond either end. A heading with a part pointing back into the level, such
    // as South-West at the right end, must be left alone.
    struct Case
    {
        float x;
        int32_t heading;
        bool turns;
    } cases[] = {
        {-60.0f, kCompassWest, true},
        {-60.0f, kCompassNorthWest, true},
        {-60.0f, kCompassEast, false},       // already heading back
        {1060.0f, kCompassEast, true},
        {1060.0f, kCompassSouthWest, false},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = MakeRunner(c.x, 100.0f);
        DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(creature->GetCurrentBehaviour());
        run->SetDirection(c.heading, false, false, true);
        // After 0.3 seconds the half second is not over, after the second step 0.6 seconds have
        // passed and it is. Both stay well below the shortest run of 2 seconds, so a turn seen
        // here cannot come from the timer's choice of action.
        Step(creature, 0.3f);
        EXPECT_EQ(run->GetDirection(), c.heading) << c.x << " " << c.heading;
        Step(creature, 0.3f);
        const int32_t d = run->GetDirection();
        if (!c.turns)
        {
            EXPECT_EQ(d, c.heading) << c.x << " " << c.heading;
            continue;
        }
        if (c.x < 0.0f)
            EXPECT_TRUE(d == kCompassNorthEast || d == kCompassEast || d == kCompassSouthEast) << d;
        else
            EXPECT_TRUE(d == kCompassSouthWest || d == kCompassWest || d == kCompassNorthWest) << d;
    }
}

TEST_F(DabbetRunTest, WalkingIntoTerrainTurnsAwayButCreaturesPushEachOther)
{
    StaticPhysicsGameObject* wall = m_Scene.MakeBlock(700.0f, 100.0f, 20.0f, 400.0f);
    DabbetHunterGameCharacter* other = MakeRunner(800.0f, 100.0f);
    KestPhysicsFixture* terrain = wall->GetBodyNode()->GetFixtures().Begin().Get();
    KestPhysicsFixture* character = BodyBoxFixture(other);
    ASSERT_NE(terrain, nullptr);

    // The new heading is drawn, so the check is repeated with different seeds, each time on a new
    // creature because the one before has turned away from East.
    for (int round = 0; round < 20; ++round)
    {
        DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f);
        DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(creature->GetCurrentBehaviour());
        PhysicsContactRecord contact = {};
        contact.ownObject = creature;
        contact.ownFixture = BodyBoxFixture(creature);
        // The normal points from the creature to what it touches: for a creature facing East, (1,
        // 0) is something ahead and (-1, 0) something behind.
        contact.ownNormal = Vector2(1.0f, 0.0f);
        contact.otherObject = other;
        contact.otherFixture = character;
        // True keeps the contact, which lets creatures push each other. Terrain gives false in
        // both cases below, whether or not the creature turns.
        EXPECT_TRUE(run->KeepContact(contact));
        EXPECT_EQ(run->GetDirection(), kCompassEast);

        contact.otherObject = wall;
        contact.otherFixture = terrain;
        contact.ownNormal = Vector2(-1.0f, 0.0f);  // behind: it moves away from it
        EXPECT_FALSE(run->KeepContact(contact));
        EXPECT_EQ(run->GetDirection(), kCompassEast);

        contact.ownNormal = Vector2(1.0f, 0.0f);
        // Each round gets its own repeatable seed: 1, then 7920, then 15839.
        KestRandom::Seed(uint64_t(round) * 7919u + 1u);
        EXPECT_FALSE(run->KeepContact(contact));
        const int32_t d = run->GetDirection();
        EXPECT_TRUE(d == kCompassSouthWest || d == kCompassWest || d == kCompassNorthWest || d == kCompassNorth ||
                    d == kCompassSouth)
            << d;
    }

    // Without the H triple the creature takes North, then South.
    DabbetHunterGameCharacter* narrow = MakeRunner(500.0f, 100.0f, {}, {"east", "sout"});
    // With only East and South to choose from, the three western headings and North all drop out.
    // One answer remains, so no seed is needed.
    DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(narrow->GetCurrentBehaviour());
    PhysicsContactRecord contact = {};
    contact.ownObject = narrow;
    contact.ownFixture = BodyBoxFixture(narrow);
    contact.ownNormal = Vector2(1.0f, 0.0f);
    contact.otherObject = wall;
    contact.otherFixture = terrain;
    EXPECT_FALSE(run->KeepContact(contact));
    EXPECT_EQ(run->GetDirection(), kCompassSouth);
}

TEST_F(DabbetRunTest, AShotRestartsAPanickingCreaturesTimer)
{
    DabbetHunterGameCharacter* creature = MakeRunner(500.0f, 100.0f);
    creature->SwitchBehaviourNow(HuntKind::RunPanic());
    DabbetRunPanic* panic = static_cast<DabbetRunPanic*>(creature->GetCurrentBehaviour());
    creature->SetHealth(10);
    Step(creature, 1.0f);
    // A panic lasts 1.5 seconds, so 0.5 is left after a step of 1. Being different from the full
    // time, it makes the restart visible.
    ASSERT_FLOAT_EQ(panic->GetTimeLeft(), 0.5f);

    AdoptingCharacterMgr characters;
    m_Services.m_Characters = &characters;
    characters.AdoptCharacter(creature);
    creature->AlertCreaturesToShot(Vector2(500.0f, 100.0f));
    // The same pointer and no pending switch show that the timer is restarted in place, without
    // entering the panic a second time.
    EXPECT_EQ(creature->GetCurrentBehaviour(), panic);
    EXPECT_FALSE(creature->IsSwitchPending(HuntKind::RunPanic()));
    EXPECT_FLOAT_EQ(panic->GetTimeLeft(), 1.5f);
    // The manager is a local of this test, so the services must let go of it before it is
    // destroyed.
    m_Services.m_Characters = nullptr;
}

} // namespace

namespace
{

// ---------------------------------------------------------------------------
// Stampede and charge
// ---------------------------------------------------------------------------

class DabbetHerdTest : public DabbetRunTest
{
protected:
    /// A creature of the definition's keys entered into the kind, facing East first.
    DabbetHunterGameCharacter* MakeIn(const TypeName& kind, float x, float y, bool predator = false)
    {
        // MakeRunner has already entered Run facing East and bound the timer, so the kind entered
        // below starts from that heading. The leap key is included for the charge tests.
        DabbetHunterGameCharacter* creature = MakeRunner(x, y, {"JumpAtPlayer"});
        CharacterDefinition* definition = creature->GetCharacterDefinition();
        definition->m_SprintSpeed = 200.0f;
        AddTestBehaviour(definition, "Stampede", "DabbetStampede");
        GiveDirections(definition, HuntKind::Stampede(), kAllRunDirections);
        if (predator)
        {
            AddTestBehaviour(definition, "ChargePlayer", "DabbetChargePlayer");
            GiveDirections(definition, HuntKind::ChargePlayer(), kAllRunDirections);
        }
        // The switch has to come last, since the behaviour and its directions must be in the
        // definition before the creature can enter the kind.
        creature->SwitchBehaviourNow(kind);
        return creature;
    }
    static DabbetRunningBehaviour* Running(GameCharacter* character)
    {
        return static_cast<DabbetRunningBehaviour*>(character->GetCurrentBehaviour());
    }
};

TEST_F(DabbetHerdTest, AStampedeHeadsWestNeitherPanicsNorChargesAndLeavesAtItsEnd)
{
    DabbetHunterGameCharacter* creature = MakeIn(HuntKind::Stampede(), 500.0f, 100.0f);
    DabbetStampede* stampede = static_cast<DabbetStampede*>(creature->GetCurrentBehaviour());
    ASSERT_EQ(*stampede->GetType(), *DabbetStampede::StaticType());
    EXPECT_EQ(stampede->GetHeading(), kCompassWest);
    EXPECT_EQ(stampede->GetDirection(), kCompassEast);  // off its heading: a tenth of a second
    EXPECT_FLOAT_EQ(stampede->GetTimerDuration(), 0.1f);
    EXPECT_FLOAT_EQ(stampede->GetSpeeds().x, 200.0f);
    EXPECT_FALSE(stampede->CanSwitchTo(HuntKind::RunPanic().id));
    EXPECT_FALSE(stampede->CanSwitchTo(HuntKind::ChargePlayer().id));
    EXPECT_TRUE(stampede->CanSwitchTo(HuntKind::Death().id));
    ASSERT_TRUE(stampede->SetDirection(kCompassWest, false, false, true));
    // Once on its heading the herd runs without a time limit; the tenth of a second above applies
    // only while it is off it.
    EXPECT_EQ(stampede->GetTimerDuration(), FLT_MAX);

    // A herd heading West leaves at the left end. At 1060 it is outside too, but on its way in, so
    // it must stay active.
    struct Case
    {
        float x;
        bool gone;
    } cases[] = {{-60.0f, true}, {1060.0f, false}};
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* herd = MakeIn(HuntKind::Stampede(), c.x, 100.0f);
        ASSERT_TRUE(Running(herd)->SetDirection(kCompassWest, false, false, true));
        Step(herd, 0.3f);
        EXPECT_TRUE(herd->IsActive()) << c.x;
        Step(herd, 0.3f);
        EXPECT_EQ(!herd->IsActive(), c.gone) << c.x;
    }
}

TEST_F(DabbetHerdTest, AHerdHeadsWhereItsHuntSpawnPointPoints)
{
    KestStrongRef<DabbetHunterSpawnPoint> spawn(new DabbetHunterSpawnPoint());
    spawn->m_bManaged = spawn->m_bHeapOwned = true;
    struct Case
    {
        int32_t pointed;
        int32_t heading;
    } cases[] = {{kCompassEast, kCompassEast}, {kCompassInvalid, kCompassWest}};
    for (const Case& c : cases)
    {
        // MakeIn would enter the stampede at once. The spawn point has to be set before that,
        // because the heading is settled on entry, so the creature is built step by step here.
        DabbetHunterGameCharacter* herd = MakeRunner(500.0f, 100.0f, {"JumpAtPlayer"});
        AddTestBehaviour(herd->GetCharacterDefinition(), "Stampede", "DabbetStampede");
        GiveDirections(herd->GetCharacterDefinition(), HuntKind::Stampede(), kAllRunDirections);
        // An invalid direction on the spawn point means none is given, and the herd falls back to
        // West.
        spawn->m_CompassDirection = c.pointed;
        herd->SetSpawnPoint(spawn.Get());
        herd->SwitchBehaviourNow(HuntKind::Stampede());
        DabbetStampede* stampede = static_cast<DabbetStampede*>(herd->GetCurrentBehaviour());
        ASSERT_EQ(*stampede->GetType(), *DabbetStampede::StaticType());
        EXPECT_EQ(stampede->GetHeading(), c.heading) << c.pointed;
        // The creature is held by the fixture and outlives the local spawn point, so the link is
        // cut here.
        herd->SetSpawnPoint(nullptr);
    }
}

TEST_F(DabbetHerdTest, AStampedeThatMeetsAWallSideOnTurnsNorthOrSouth)
{
    DabbetHunterGameCharacter* creature = MakeIn(HuntKind::Stampede(), 500.0f, 100.0f);
    ASSERT_TRUE(Running(creature)->SetDirection(kCompassWest, false, false, true));
    // The update turns the new heading into a velocity. The creature must really be moving West
    // before the physics step, which produces the contact itself instead of a record filled in by
    // hand.
    creature->UpdateBehaviour(nullptr);
    ASSERT_LT(creature->GetCharacterVelocity().x, 0.0f);
    m_Scene.MakeBlock(505.0f, 160.0f, 20.0f, 200.0f);  // just inside its left side
    m_Scene.Step();
    const int32_t d = Running(creature)->GetDirection();
    EXPECT_TRUE(d == kCompassNorth || d == kCompassSouth) << d;
}

TEST_F(DabbetHerdTest, AChargeRunsTowardsTheMiddleOfTheViewAndLeapsLowInIt)
{
    KestCamera camera;
    camera.SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    m_Services.m_Camera = &camera;
    m_Services.m_World = nullptr;  // no World to ask about the way ahead

    // The view is 480 wide. From 96 to 384, a fifth in from either side, the charge runs straight
    // down; at 48 or 400 it runs diagonally inwards; at -50 or 600, outside the view, it runs
    // level towards it. The right edge at 480 still counts as inside.
    struct Case
    {
        float x;
        int32_t direction;
    } cases[] = {
        {-50.0f, kCompassEast}, {48.0f, kCompassSouthEast}, {96.0f, kCompassSouth}, {240.0f, kCompassSouth},
        {384.0f, kCompassSouth}, {400.0f, kCompassSouthWest}, {480.0f, kCompassSouthWest}, {600.0f, kCompassWest},
    };
    for (const Case& c : cases)
    {
        // A height of 200 is far above the lowest tenth of the view, so the leap does not
        // interfere with the directions.
        DabbetHunterGameCharacter* creature = MakeIn(HuntKind::ChargePlayer(), c.x, 200.0f, true);
        DabbetChargePlayer* charge = static_cast<DabbetChargePlayer*>(creature->GetCurrentBehaviour());
        ASSERT_EQ(*charge->GetType(), *DabbetChargePlayer::StaticType());
        EXPECT_EQ(charge->ComputeChargeDirection(nullptr, false), c.direction) << c.x;
        EXPECT_EQ(charge->GetDirection(), c.direction) << c.x;
    }

    // Without a view there is no answer; the charge keeps the creature's heading.
    KestCamera flat;
    // Left and right are equal, so the view has no width to measure a position against. The camera
    // is swapped before the creature is made because the charge asks for its direction on entry.
    flat.SetOrthographic(0.0f, 0.0f, 0.0f, 320.0f);
    m_Services.m_Camera = &flat;
    DabbetHunterGameCharacter* lost = MakeIn(HuntKind::ChargePlayer(), 0.0f, 200.0f, true);
    EXPECT_EQ(static_cast<DabbetChargePlayer*>(lost->GetCurrentBehaviour())->ComputeChargeDirection(nullptr, false),
              kCompassInvalid);
    EXPECT_EQ(Running(lost)->GetDirection(), kCompassEast);
    m_Services.m_Camera = &camera;

    // Off screen the warning icon shows where it comes from, clamped to the screen.
    DabbetHunterGameCharacter* far = MakeIn(HuntKind::ChargePlayer(), -100.0f, 100.0f, true);
    far->UpdateBehaviour(nullptr);
    EXPECT_EQ(far->GetWarningIcon().GetState(), kSceneNodePlaying);
    EXPECT_FLOAT_EQ(far->GetWarningIcon().GetPosition()[0], 0.0f);
    // The icon sits 30 above the creature's height of 100, while its x of -100 is clamped to the
    // left edge at 0.
    EXPECT_FLOAT_EQ(far->GetWarningIcon().GetPosition()[1], 130.0f);
    EXPECT_TRUE(GameCharacter::IsEmptyKey(far->GetPendingKey()));

    // In the middle 70 % and the lowest tenth of the view it leaps.
    struct Leap
    {
        float x;
        float y;
        bool leaps;
    } leaps[] = {{240.0f, 20.0f, true}, {60.0f, 20.0f, false}, {240.0f, 40.0f, false}};
    for (const Leap& l : leaps)
    {
        DabbetHunterGameCharacter* creature = MakeIn(HuntKind::ChargePlayer(), l.x, l.y, true);
        creature->UpdateBehaviour(nullptr);
        // The current key is read without applying a pending switch first: the leap has to take
        // effect within the update.
        EXPECT_EQ(creature->GetCurrentKey().id == HuntKind::JumpAtPlayer().id, l.leaps) << l.x << " " << l.y;
    }
    // Both cameras are locals of this test, so the services must not keep pointing at one.
    m_Services.m_Camera = nullptr;
}

} // namespace
