// The dog's long runs and three-part rest, and the bird: its flight above the ground line with
// the shadow below it, its flocks, and its drop to the ground when shot.

#include "HuntGame/Objects/DabbetDogBirdBehaviours.h"
#include "HuntGame/Objects/DabbetHuntLevelTestSupport.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Puts dogs and birds into their behaviours and checks direction, timer, speed, height, shadow and
// kill count after each change. The two Make helpers return a creature that MakeWith has already
// faced East and switched to Run, so a test changes direction or depth scale first and then
// switches again, or asks for a death and applies it. Time passes through Step, while animation
// ends are imitated by setting the body sprite's status. The expected numbers rest on the
// fixture's depth scale of 0.5, walk speed of 40 and run speed of 100. The last test needs no
// creature and compares the end of the behaviour table with a list of classes.
class DabbetDogBirdTest : public HuntLevelCreatureFixture
{
protected:
    DabbetHunterGameCharacter* MakeDog(float x, float y)
    {
        return MakeWith("DabbetDog", x, y,
                        {{"IdleEnter", "DabbetDogIdleEnter"},
                         {"Idle", "DabbetDogIdle"},
                         {"IdleExit", "DabbetDogIdleExit"},
                         {"Breathe", "DabbetDogBreathe"},
                         {"DeathEnter", "DabbetDogDeathEnter"},
                         {"Death", "DabbetDogDeath"}},
                        "DabbetDogRun");
    }
    /// A bird standing at (x, y) (its ground line) before it takes off.
    DabbetHunterGameCharacter* MakeBird(float x, float y)
    {
        // Made standing, it takes off on its first flight.
        return MakeWith("SeitanBird", x, y,
                        {{"RunPanic", "SeitanBirdFlyPanic"},
                         {"Stampede", "SeitanBirdStampede"},
                         {"DeathFallEnter", "SeitanBirdDeathFallEnter"},
                         {"DeathFall", "SeitanBirdDeathFall"},
                         {"Death", "SeitanBirdDeath"}},
                        "SeitanBirdFly");
    }
    // Gives the shadow's y in the units of the creature's root, not of the world: a world distance
    // is divided by the root scale, so 125 at a scale of 0.5 counts as 250. The cast is unchecked,
    // so the current behaviour must derive from DabbetBehaviourBase.
    static float ShadowY(GameCharacter* character)
    {
        KestSpriteHandle* shadow = static_cast<DabbetBehaviourBase*>(character->GetCurrentBehaviour())->GetCurrentShadow();
        EXPECT_NE(shadow, nullptr);
        float x = 0.0f;
        float y = 0.0f;
        // EXPECT_NE records a failure but carries on, so a null shadow must be kept from the call;
        // 0 is returned then.
        if (shadow)
            shadow->GetPosition(x, y);
        return y;
    }
};

// ---------------------------------------------------------------------------
// The dog
// ---------------------------------------------------------------------------

TEST_F(DabbetDogBirdTest, ADogRunsLongStretchesFromTheSideItsSpawnPointGives)
{
    KestStrongRef<DabbetHunterSpawnPoint> spawn(new DabbetHunterSpawnPoint());
    spawn->m_bManaged = spawn->m_bHeapOwned = true;
    struct Case
    {
        // When false the dog gets no spawn point at all, so the first row's side of -1 must have
        // no effect.
        bool spawned;
        // The direction the dog has just before it enters the run; kCompassInvalid leaves the
        // choice to the spawn point or the default.
        int32_t heading;
        // Goes into m_SpawnDirection: -1 is expected to give West and 1 to give East.
        float side;
        int32_t direction;
    } cases[] = {
        {false, kCompassInvalid, -1.0f, kCompassEast},     // no spawn point: East
        {true, kCompassInvalid, -1.0f, kCompassWest},      // the spawn point faces left
        {true, kCompassInvalid, 1.0f, kCompassEast},
        {true, kCompassNorthWest, -1.0f, kCompassNorthWest},  // it keeps a direction it has
    };
    for (const Case& c : cases)
    {
        // A new dog for each case, so no direction carries over from the case before.
        DabbetHunterGameCharacter* dog = MakeDog(500.0f, 100.0f);
        spawn->m_SpawnDirection = c.side;
        dog->SetSpawnPoint(c.spawned ? spawn.Get() : nullptr);
        // Overwrites the East that MakeWith set. Without this the dog would keep East, as the last
        // row shows for a direction it has, and the spawn point's side would not be tried.
        dog->SetDirection(c.heading);
        dog->SwitchBehaviourNow(HuntKind::Run());
        DabbetDogRun* run = static_cast<DabbetDogRun*>(dog->GetCurrentBehaviour());
        ASSERT_EQ(*run->GetType(), *DabbetDogRun::StaticType());
        EXPECT_EQ(run->GetDirection(), c.direction) << c.spawned << " " << c.heading << " " << c.side;
        // The length varies from run to run, so the test checks the range, 10 up to but not
        // including 15, and not one value.
        EXPECT_GE(run->GetTimerDuration(), 10.0f);
        EXPECT_LT(run->GetTimerDuration(), 15.0f);
        // This is the walk speed MakeWith gives the definition, not the run speed of 100.
        EXPECT_FLOAT_EQ(run->GetSpeeds().x, 40.0f);
        // The spawn point is held by a local of this test, while the dogs live until the fixture's
        // destructor, so each dog lets go of it here.
        dog->SetSpawnPoint(nullptr);
    }
}

TEST_F(DabbetDogBirdTest, ADogRestsInThreePartsFacingTheWayItStood)
{
    DabbetHunterGameCharacter* dog = MakeDog(500.0f, 100.0f);
    // NorthWest differs from the East a new dog has, so the checks below can tell a direction
    // carried through the rest from a default one.
    ASSERT_TRUE(Current(dog)->SetDirection(kCompassNorthWest, false, false, true));
    dog->SwitchBehaviourNow(HuntKind::IdleEnter());
    ASSERT_EQ(*dog->GetCurrentBehaviour()->GetType(), *DabbetDogIdleEnter::StaticType());
    EXPECT_EQ(Current(dog)->GetDirection(), kCompassNorthWest);

    // With the status at 1 a step leaves the dog in IdleEnter; at 0 the next step moves it on.
    // This part therefore ends with its animation, not after a fixed time.
    Current(dog)->GetBodySprite()->SetAnimationStatus(1);
    Step(dog, 0.1f);
    EXPECT_EQ(Key(dog), "IdleEnter");
    EXPECT_FLOAT_EQ(dog->GetCharacterVelocity().x, 0.0f);
    Current(dog)->GetBodySprite()->SetAnimationStatus(0);
    Step(dog, 0.1f);
    ASSERT_EQ(Key(dog), "Idle");
    DabbetDogIdle* idle = static_cast<DabbetDogIdle*>(dog->GetCurrentBehaviour());
    EXPECT_EQ(idle->GetDirection(), kCompassNorthWest);
    EXPECT_GE(idle->GetTimerDuration(), 0.5f);
    EXPECT_LT(idle->GetTimerDuration(), 2.5f);
    // 0.4 s is under the shortest rest of 0.5 s, so the dog must still be in Idle whatever length
    // it got.
    Step(dog, 0.4f);
    EXPECT_EQ(Key(dog), "Idle");
    // Brings the time in Idle to 0.4 + 2.2 = 2.6 s, past the upper limit of 2.5 s, so any length
    // has run out.
    Step(dog, 2.2f);
    ASSERT_EQ(Key(dog), "IdleExit");
    EXPECT_EQ(Current(dog)->GetDirection(), kCompassNorthWest);
    // The last part waits for its animation just as the first did, and hands over to Run.
    Current(dog)->GetBodySprite()->SetAnimationStatus(1);
    Step(dog, 0.1f);
    EXPECT_EQ(Key(dog), "IdleExit");
    Current(dog)->GetBodySprite()->SetAnimationStatus(0);
    Step(dog, 0.1f);
    EXPECT_EQ(Key(dog), "Run");

    // Or it breathes where it stands, and runs again.
    ASSERT_TRUE(Current(dog)->SetDirection(kCompassSouthWest, false, false, true));
    dog->SwitchBehaviourNow(HuntKind::Breathe());
    ASSERT_EQ(*dog->GetCurrentBehaviour()->GetType(), *DabbetDogBreathe::StaticType());
    EXPECT_EQ(Current(dog)->GetDirection(), kCompassSouthWest);
    Step(dog, 2.6f);
    EXPECT_EQ(Key(dog), "Run");
}

TEST_F(DabbetDogBirdTest, ADogDiesFacingItsWayWithOneKillReport)
{
    DabbetHunterGameCharacter* dog = MakeDog(500.0f, 100.0f);
    ASSERT_TRUE(Current(dog)->SetDirection(kCompassWest, false, false, true));
    // Asking for the death and entering it are separate steps here: the pending behaviour is
    // applied by hand, so DeathEnter can be checked before any time passes.
    ASSERT_TRUE(dog->TryDeathBehaviour());
    dog->ApplyPendingBehaviour();
    ASSERT_EQ(*dog->GetCurrentBehaviour()->GetType(), *DabbetDogDeathEnter::StaticType());
    EXPECT_TRUE(dog->GetCurrentBehaviour()->RefusesHits());
    EXPECT_EQ(Current(dog)->GetDirection(), kCompassWest);
    // The kill is counted on entering the first part of the death. The same check at the end of
    // the test shows that going on to the second part adds no other.
    EXPECT_EQ(Kills(), 1);
    Current(dog)->GetBodySprite()->SetAnimationStatus(0);
    Step(dog, 0.1f);
    ASSERT_EQ(*dog->GetCurrentBehaviour()->GetType(), *DabbetDogDeath::StaticType());
    EXPECT_EQ(Current(dog)->GetDirection(), kCompassWest);
    EXPECT_TRUE(dog->GetCurrentBehaviour()->BlocksFiring());
    Step(dog, 0.7f);
    EXPECT_FALSE(dog->IsActive());
    EXPECT_EQ(Kills(), 1);
}

// ---------------------------------------------------------------------------
// The bird
// ---------------------------------------------------------------------------

TEST_F(DabbetDogBirdTest, ABirdTakesOffOnceAndFliesAtTheSizeItTookOffWith)
{
    DabbetHunterGameCharacter* bird = MakeBird(500.0f, 100.0f);
    SeitanBirdFly* fly = static_cast<SeitanBirdFly*>(bird->GetCurrentBehaviour());
    ASSERT_EQ(*fly->GetType(), *SeitanBirdFly::StaticType());
    // Up 250 x 0.5 over its ground line; the shadow 250 x 0.5 below the bird at a root
    // scale of 0.5, so 250 of the root's units below its authored (0, -40).
    ASSERT_TRUE(bird->IsGroundPositionStored());
    // The sort position stays on the ground line at 100 while the body is drawn at 225, so height
    // does not alter where the bird sorts.
    EXPECT_FLOAT_EQ(bird->GetYSortPosition().y, 100.0f);
    EXPECT_FLOAT_EQ(bird->GetWorldPosition()[1], 225.0f);
    EXPECT_FLOAT_EQ(fly->GetFlightScale(), 0.5f);
    EXPECT_NEAR(ShadowY(bird), -290.0f, 1e-3f);
    // FLT_MAX as the duration means that the flight does not run out by time.
    EXPECT_EQ(fly->GetTimerDuration(), FLT_MAX);
    EXPECT_FLOAT_EQ(fly->GetSpeeds().x, 40.0f);

    // A turn keeps the new direction's shadow on the ground too.
    ASSERT_TRUE(fly->SetDirection(kCompassWest, false, false, true));
    EXPECT_NEAR(ShadowY(bird), -290.0f, 1e-3f);

    // Nearer the camera the depth scale grows; the bird keeps its size.
    m_Rest.m_DepthScale = 0.8f;
    Step(bird, 0.1f);
    // Would read 0.8 if the root followed the new depth scale during the flight.
    EXPECT_FLOAT_EQ(bird->GetSceneGraphRoot()->GetScale()[1], 0.5f);

    // Panicking it stays at its height, its shadow (authored at 0, 0) lowered by that height
    // over its ground line (125), at the panic's root scale of 0.8.
    bird->SwitchBehaviourNow(HuntKind::RunPanic());
    ASSERT_EQ(*bird->GetCurrentBehaviour()->GetType(), *SeitanBirdFlyPanic::StaticType());
    EXPECT_FLOAT_EQ(Current(bird)->GetTimerDuration(), 1.5f);
    // Panic uses the definition's run speed of 100, where plain flight uses the walk speed of 40.
    EXPECT_FLOAT_EQ(Current(bird)->GetSpeeds().x, 100.0f);
    EXPECT_EQ(Current(bird)->GetDirection(), kCompassWest);
    // The height is still 225 - 100 = 125, but the root scale is now 0.8, so the offset is 125 /
    // 0.8 = 156.25 where it was 250 at 0.5.
    EXPECT_NEAR(ShadowY(bird), -125.0f / 0.8f, 1e-3f);

    // Flying again it does not rise a second time.
    const float height = bird->GetWorldPosition()[1];
    // The second entry into flight must find the ground line already stored; another rise would
    // show as a greater height than the one noted above.
    bird->SwitchBehaviourNow(HuntKind::Run());
    EXPECT_FLOAT_EQ(bird->GetWorldPosition()[1], height);
    EXPECT_FLOAT_EQ(bird->GetYSortPosition().y, 100.0f);
}

TEST_F(DabbetDogBirdTest, AFlockHeadsWhereItsSpawnPointPointsKeepsItsGraphicsAndLeavesAtItsEnd)
{
    KestStrongRef<DabbetHunterSpawnPoint> spawn(new DabbetHunterSpawnPoint());
    spawn->m_bManaged = spawn->m_bHeapOwned = true;
    // The flock takes its heading from this compass direction, whereas the dog's run is tested
    // with m_SpawnDirection.
    spawn->m_CompassDirection = kCompassWest;

    DabbetHunterGameCharacter* bird = MakeBird(60.0f, 100.0f);
    ASSERT_TRUE(bird->DisablesGfxOnDeactivate());
    bird->SetSpawnPoint(spawn.Get());
    // Clears the East from MakeWith, so that West can come only from the spawn point.
    bird->SetDirection(kCompassInvalid);
    bird->SwitchBehaviourNow(HuntKind::Stampede());
    SeitanBirdStampede* flock = static_cast<SeitanBirdStampede*>(bird->GetCurrentBehaviour());
    ASSERT_EQ(*flock->GetType(), *SeitanBirdStampede::StaticType());
    EXPECT_EQ(flock->GetDirection(), kCompassWest);
    EXPECT_EQ(flock->GetHeading(), kCompassWest);
    // Was true before the switch, so entering the flock is what turns it off.
    EXPECT_FALSE(bird->DisablesGfxOnDeactivate());
    EXPECT_EQ(flock->GetTimerDuration(), FLT_MAX);
    // Compared with the definition's own value because MakeWith sets just the walk and run speeds.
    EXPECT_FLOAT_EQ(flock->GetSpeeds().x, bird->GetCharacterDefinition()->m_SprintSpeed);
    EXPECT_FALSE(flock->CanSwitchTo(HuntKind::RunPanic().id));
    EXPECT_FALSE(flock->CanSwitchTo(HuntKind::ChargePlayer().id));
    // The bird is still 125 over its line, so the shadow is at -40 - 125 / 0.5 = -290, as in plain
    // flight.
    EXPECT_NEAR(ShadowY(bird), -290.0f, 1e-3f);

    // The band's left edge is at 0, so x = -60 is well outside it on the side the flock is heading
    // for; the height is kept.
    const float beyond[2] = {-60.0f, bird->GetWorldPosition()[1]};
    bird->SetPosition2D(beyond);
    // Being outside does not remove the bird at once: it is still active after 0.3 s and gone by
    // 0.6 s, which is why there are two steps.
    Step(bird, 0.3f);
    EXPECT_TRUE(bird->IsActive());
    Step(bird, 0.3f);
    EXPECT_FALSE(bird->IsActive());
    // The bird outlives this test's reference to the spawn point, so it is detached first.
    bird->SetSpawnPoint(nullptr);
}

TEST_F(DabbetDogBirdTest, AFlockWithoutAnyDirectionFacesEast)
{
    DabbetHunterGameCharacter* bird = MakeBird(500.0f, 100.0f);
    // Without this the bird would still have the East from MakeWith and the fallback would go
    // untested.
    bird->SetDirection(kCompassInvalid);
    bird->SwitchBehaviourNow(HuntKind::Stampede());
    ASSERT_EQ(*bird->GetCurrentBehaviour()->GetType(), *SeitanBirdStampede::StaticType());
    EXPECT_EQ(Current(bird)->GetDirection(), kCompassEast);
    // The fallback must reach the character as well as its behaviour, replacing the invalid
    // direction.
    EXPECT_EQ(bird->GetDirection(), kCompassEast);
    // No check follows; the update just has to run through for a flock that has no spawn point.
    Step(bird, 0.1f);
}

TEST_F(DabbetDogBirdTest, AShotBirdStopsDropsOntoItsGroundLineAndFlattensWithOneKill)
{
    DabbetHunterGameCharacter* bird = MakeBird(500.0f, 100.0f);
    ASSERT_TRUE(bird->TryDeathBehaviour());
    bird->ApplyPendingBehaviour();
    ASSERT_EQ(*bird->GetCurrentBehaviour()->GetType(), *SeitanBirdDeathFallEnter::StaticType());
    EXPECT_EQ(Kills(), 1);
    EXPECT_TRUE(bird->GetCurrentBehaviour()->BlocksFiring());
    EXPECT_TRUE(bird->GetCurrentBehaviour()->RefusesHits());
    EXPECT_FLOAT_EQ(bird->GetCharacterVelocity().y, 0.0f);
    // 0 - 125 / 0.5 = -250: the height over the ground line in the root's units.
    EXPECT_NEAR(ShadowY(bird), -250.0f, 1e-3f);  // its authored shadow lowered to the ground

    Current(bird)->GetBodySprite()->SetAnimationStatus(0);
    Step(bird, 0.1f);
    ASSERT_EQ(Key(bird), "DeathFall");
    SeitanBirdDeathFall* fall = static_cast<SeitanBirdDeathFall*>(bird->GetCurrentBehaviour());
    EXPECT_FLOAT_EQ(fall->GetTarget().y, 100.0f);
    // The step that ends DeathFallEnter does not lower the bird yet, so the fall below starts from
    // the full 125.
    EXPECT_NEAR(ShadowY(bird), -250.0f, 1e-3f);
    // 100 a second: 125 takes 1.25 s, the shadow rising as the body comes down.
    Step(bird, 1.0f);
    // 225 - 100 x 1.0 = 125, which leaves 25 to fall.
    EXPECT_NEAR(bird->GetWorldPosition()[1], 125.0f, 1e-2f);
    // Comes to -50, which is the remaining 25 divided by the root scale of 0.5.
    EXPECT_NEAR(ShadowY(bird), -250.0f + 100.0f / 0.5f, 1e-2f);
    EXPECT_EQ(Key(bird), "DeathFall");
    // Half a second would cover 50, twice what is left. The body must stop at the target and not
    // go on to 75, and the same step moves it to Death.
    Step(bird, 0.5f);
    EXPECT_FLOAT_EQ(bird->GetWorldPosition()[1], 100.0f);  // exactly on the line
    ASSERT_EQ(Key(bird), "Death");
    ASSERT_EQ(*bird->GetCurrentBehaviour()->GetType(), *SeitanBirdDeath::StaticType());
    // Still one kill after all three parts of the death.
    EXPECT_EQ(Kills(), 1);
    Step(bird, 0.7f);
    EXPECT_FALSE(bird->IsActive());
    EXPECT_EQ(Kills(), 1);
}

TEST_F(DabbetDogBirdTest, ABirdAtDepthScaleZeroLandsAtOnceAndItsShadowStaysPut)
{
    // Set before the bird is made, because MakeWith switches to Run and the take-off height is
    // worked out then: 250 x 0 = 0.
    m_Rest.m_DepthScale = 0.0f;
    DabbetHunterGameCharacter* bird = MakeBird(500.0f, 100.0f);
    EXPECT_FLOAT_EQ(bird->GetWorldPosition()[1], 100.0f);  // no height to rise to
    bird->SwitchBehaviourNow(HuntKind::DeathFall());
    ASSERT_EQ(Key(bird), "DeathFall");
    const float shadow = ShadowY(bird);
    // Height divided by root scale would be 0 / 0 here, which is not a number, so the shadow's
    // place must be found without that division.
    EXPECT_TRUE(std::isfinite(shadow));
    // With no distance to fall, a single short step is enough to land and go on to Death.
    Step(bird, 0.1f);
    EXPECT_EQ(Key(bird), "Death");
    EXPECT_FLOAT_EQ(bird->GetWorldPosition()[1], 100.0f);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

TEST(DabbetDogBirdRegistration, TheDogAndBirdClassesCloseTheListWithTheirKinds)
{
    struct Row
    {
        BehaviourRegistration row;
        const TypeId* type;
        const TypeName& kind;
        // Written out as text so that the key's name is checked against something other than the
        // class itself. Dog and bird classes share kinds: both have a "Run" and a "Death".
        const char* expectedKind;
        size_t size;
    } rows[] = {
        {&RegisterBehaviourType<DabbetDogRun>, DabbetDogRun::StaticType(), DabbetDogRun::StaticKeyId(), "Run",
         sizeof(DabbetDogRun)},
        {&RegisterBehaviourType<DabbetDogIdle>, DabbetDogIdle::StaticType(), DabbetDogIdle::StaticKeyId(), "Idle",
         sizeof(DabbetDogIdle)},
        {&RegisterBehaviourType<DabbetDogIdleEnter>, DabbetDogIdleEnter::StaticType(),
         DabbetDogIdleEnter::StaticKeyId(), "IdleEnter", sizeof(DabbetDogIdleEnter)},
        {&RegisterBehaviourType<DabbetDogIdleExit>, DabbetDogIdleExit::StaticType(), DabbetDogIdleExit::StaticKeyId(),
         "IdleExit", sizeof(DabbetDogIdleExit)},
        {&RegisterBehaviourType<DabbetDogBreathe>, DabbetDogBreathe::StaticType(), DabbetDogBreathe::StaticKeyId(),
         "Breathe", sizeof(DabbetDogBreathe)},
        {&RegisterBehaviourType<DabbetDogDeath>, DabbetDogDeath::StaticType(), DabbetDogDeath::StaticKeyId(), "Death",
         sizeof(DabbetDogDeath)},
        {&RegisterBehaviourType<DabbetDogDeathEnter>, DabbetDogDeathEnter::StaticType(),
         DabbetDogDeathEnter::StaticKeyId(), "DeathEnter", sizeof(DabbetDogDeathEnter)},
        {&RegisterBehaviourType<SeitanBirdFly>, SeitanBirdFly::StaticType(), SeitanBirdFly::StaticKeyId(), "Run",
         sizeof(SeitanBirdFly)},
        {&RegisterBehaviourType<SeitanBirdFlyPanic>, SeitanBirdFlyPanic::StaticType(),
         SeitanBirdFlyPanic::StaticKeyId(), "RunPanic", sizeof(SeitanBirdFlyPanic)},
        {&RegisterBehaviourType<SeitanBirdStampede>, SeitanBirdStampede::StaticType(),
         SeitanBirdStampede::StaticKeyId(), "Stampede", sizeof(SeitanBirdStampede)},
        {&RegisterBehaviourType<SeitanBirdDeathFallEnter>, SeitanBirdDeathFallEnter::StaticType(),
         SeitanBirdDeathFallEnter::StaticKeyId(), "DeathFallEnter", sizeof(SeitanBirdDeathFallEnter)},
        {&RegisterBehaviourType<SeitanBirdDeathFall>, SeitanBirdDeathFall::StaticType(),
         SeitanBirdDeathFall::StaticKeyId(), "DeathFall", sizeof(SeitanBirdDeathFall)},
        {&RegisterBehaviourType<SeitanBirdDeath>, SeitanBirdDeath::StaticType(), SeitanBirdDeath::StaticKeyId(),
         "Death", sizeof(SeitanBirdDeath)},
    };
    // Comes before the loop, whose look-ups need the types to be in the registry already.
    RegisterHuntBehaviours();
    const size_t count = sizeof(rows) / sizeof(rows[0]);
    size_t end = 0;
    // The table has no stored length; a null entry ends it, and end becomes the number of entries
    // before that.
    while (kHuntBehaviours[end])
        ++end;
    // The last rows before the null row.
    ASSERT_GE(end, count);
    for (size_t i = 0; i < count; ++i)
    {
        // Lines the rows up with the table's tail, so their order matters. With 13 rows and, say,
        // 20 entries, row 0 is compared with entry 7 and row 12 with entry 19. The assertion above
        // keeps the unsigned subtraction from wrapping when the table is shorter than the list.
        EXPECT_EQ(kHuntBehaviours[end - count + i], rows[i].row) << i;
        EXPECT_NE(NodeTypeRegistry<behaviour>::Instance().Find(*rows[i].type), nullptr) << i;
        EXPECT_STREQ(rows[i].kind.name.CStr(), rows[i].expectedKind) << i;
        // A class that grows past the reported largest size fails here.
        EXPECT_GE(LargestBehaviourSize(), rows[i].size) << i;
    }
}

} // namespace
