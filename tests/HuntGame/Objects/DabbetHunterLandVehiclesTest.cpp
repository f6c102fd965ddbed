// The land vehicles on the enemies' world: their health bars and ground dust; the jeep's bursts,
// asked for only on the ground and held at a player well below; the tank's single shots and its
// gunner sent out of the hatch for two bursts, the tank going back to plain firing without it,
// the gunner out of reach inside, killed and removed with the tank, and no other gunner's joint
// released by it late; the motorbike's crew and crash, the crew going with the bike however the
// bike goes; the mini track tank's lob by the player's name and height.

#include "HuntGame/Objects/HuntEnemyTestSupport.h"

#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

KEST_TEST_BEHAVIOUR(behaviourTestTankGunnerIdleInTank, "TankGunnerIdleInTank")
KEST_TEST_BEHAVIOUR(behaviourTestTankGunnerExitHatch, "TankGunnerExitHatch")
KEST_TEST_BEHAVIOUR(behaviourTestTankGunnerShoot, "TankGunnerShoot")
KEST_TEST_BEHAVIOUR(behaviourTestTankGunnerEnterHatch, "TankGunnerEnterHatch")
KEST_TEST_BEHAVIOUR(behaviourTestMotorbike01Ride, "Motorbike01Ride")
KEST_TEST_BEHAVIOUR(behaviourTestMotorbike01GunnerShoot, "Motorbike01GunnerShoot")
KEST_TEST_BEHAVIOUR(behaviourTestMotorbike01SpinAndExplode, "Motorbike01SpinAndExplode")

/// A jump of the vehicle drive: airborne.
class behaviourTestVehicleJump : public TestScriptedBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestVehicleJump, "Jump")
    bool IsAirborne() const override { return true; }
};

namespace
{

class DabbetHunterLandVehiclesTest : public HuntEnemyFixture
{
protected:
    void AfterSetUp() override
    {
        // Before any character is made, so the behaviour block fits them.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourTestTankGunnerIdleInTank>();
            RegisterBehaviourType<behaviourTestTankGunnerExitHatch>();
            RegisterBehaviourType<behaviourTestTankGunnerShoot>();
            RegisterBehaviourType<behaviourTestTankGunnerEnterHatch>();
            RegisterBehaviourType<behaviourTestMotorbike01Ride>();
            RegisterBehaviourType<behaviourTestMotorbike01GunnerShoot>();
            RegisterBehaviourType<behaviourTestMotorbike01SpinAndExplode>();
            RegisterBehaviourType<behaviourTestVehicleJump>();
        }
        HuntEnemyFixture::AfterSetUp();
        m_Characters.reset(new AdoptingCharacterMgr());
        m_Services->m_Characters = m_Characters.get();
    }
    void BeforeTearDown() override
    {
        m_Services->m_Characters = nullptr;
        m_Characters.reset();
        HuntEnemyFixture::BeforeTearDown();
    }

    /// A vehicle of type T on the ground at (x, 100), facing left, with a counting weapon.
    template <class T>
    T* MakeVehicle(float x, CountingWeapon** weapon, const char* name = "Vehicle")
    {
        T* vehicle = Make<T>(x, 100.0f, name);
        vehicle->SetFacing(-1);
        vehicle->SetGrounded(true);
        *weapon = Arm(vehicle);
        return vehicle;
    }

    /// A tank on the ground at (x, 100); its gunner, when it found one, steps with the test
    /// and is given a counting weapon (its spawn emptied its slots).
    DabbetHunterEnemyTank01* MakeTank(float x, CountingWeapon** weapon, CountingWeapon** gunnerWeapon = nullptr)
    {
        DabbetHunterEnemyTank01* tank = MakeVehicle<DabbetHunterEnemyTank01>(x, weapon);
        if (GameCharacter* gunner = tank->GetGunner())
        {
            gunner->BindTimer(&m_World->m_Timer);
            CountingWeapon* armed = Arm(gunner);
            if (gunnerWeapon)
                *gunnerWeapon = armed;
        }
        return tank;
    }

    /// An inactive tank gunner in the World's characters.
    DabbetHunterEnemyTank01Gunner* MakeTankGunner()
    {
        CharacterDefinition* definition =
            m_World->NewDefinition({{"Idle", "behaviourTestIdle"},
                                    {"TankGunnerIdleInTank", "behaviourTestTankGunnerIdleInTank"},
                                    {"TankGunnerExitHatch", "behaviourTestTankGunnerExitHatch"},
                                    {"TankGunnerShoot", "behaviourTestTankGunnerShoot"},
                                    {"TankGunnerEnterHatch", "behaviourTestTankGunnerEnterHatch"}},
                                   false);
        DabbetHunterEnemyTank01Gunner* gunner =
            Make<DabbetHunterEnemyTank01Gunner>(-500.0f, 500.0f, "Tank01Gunner", 0, definition);
        gunner->StopAndDeactivate();
        m_Characters->AdoptCharacter(gunner);
        return gunner;
    }

    /// An inactive crew member of type T and name in the World's characters, its start kind
    /// in its definition.
    template <class T>
    T* MakeCrewMember(const char* name, const char* kind, const char* kindClass)
    {
        CharacterDefinition* definition =
            m_World->NewDefinition({{"Idle", "behaviourTestIdle"}, {kind, kindClass}}, false);
        T* crew = Make<T>(-500.0f, 500.0f, name, 0, definition);
        crew->StopAndDeactivate();
        m_Characters->AdoptCharacter(crew);
        return crew;
    }

    /// A motorbike at (500, 100) facing right, with the crew members that are free.
    DabbetHunterEnemyMotorbike01* MakeMotorbike()
    {
        CharacterDefinition* definition =
            m_World->NewDefinition({{"Idle", "behaviourTestIdle"},
                                    {"Jump", "behaviourTestVehicleJump"},
                                    {"Motorbike01SpinAndExplode", "behaviourTestMotorbike01SpinAndExplode"}},
                                   false);
        DabbetHunterEnemyMotorbike01* bike = Make<DabbetHunterEnemyMotorbike01>(500.0f, 100.0f, "Bike", 0, definition);
        for (GameCharacter* crew : {bike->GetGunner(), bike->GetRider()})
        {
            if (crew)
                crew->BindTimer(&m_World->m_Timer);
        }
        return bike;
    }
    DabbetHunterEnemyMotorbike01Gunner* MakeBikeGunner()
    {
        return MakeCrewMember<DabbetHunterEnemyMotorbike01Gunner>("Motorbike01Gunner", "Motorbike01GunnerShoot",
                                                                   "behaviourTestMotorbike01GunnerShoot");
    }
    DabbetHunterEnemyMotorbike01Rider* MakeBikeRider()
    {
        return MakeCrewMember<DabbetHunterEnemyMotorbike01Rider>("Motorbike01Rider", "Motorbike01Ride",
                                                                  "behaviourTestMotorbike01Ride");
    }

    std::unique_ptr<AdoptingCharacterMgr> m_Characters;
};

} // namespace

TEST_F(DabbetHunterLandVehiclesTest, EachVehicleSetsItsHealthBarAtItsOffset)
{
    struct Case
    {
        GameCharacter* vehicle;
        float x, y, z;
    } cases[] = {
        {Make<DabbetHunterEnemyJeep01>(500.0f, 100.0f), 50.0f, 180.0f, -1.0f},
        {Make<DabbetHunterEnemyTank01>(500.0f, 100.0f), 0.0f, 220.0f, -1.0f},
        {Make<DabbetHunterEnemyMiniTrackTank01>(500.0f, 100.0f), 10.0f, 185.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vehicle->GetTypeName());
        const HealthBar& bar = c.vehicle->GetHealthBar();
        EXPECT_FLOAT_EQ(c.x, bar.m_X);
        EXPECT_FLOAT_EQ(c.y, bar.m_Y);
        EXPECT_FLOAT_EQ(c.z, bar.m_Z);
        EXPECT_FLOAT_EQ(100.0f, bar.m_DimensionX);
        EXPECT_FLOAT_EQ(20.0f, bar.m_DimensionY);
        EXPECT_EQ(2, bar.m_FrameBorder);
    }
}

TEST_F(DabbetHunterLandVehiclesTest, TheJeepFiresBurstsOfThreeOnlyFromTheGround)
{
    MakePlayer(0.0f, 100.0f);
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemyJeep01* jeep = MakeVehicle<DabbetHunterEnemyJeep01>(500.0f, &weapon);

    // The first burst 2 s after the spawn, its shots 0.075 apart (one an update), then 3 s.
    Step(15);
    EXPECT_EQ(0, weapon->m_Shots);
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);
    EXPECT_FLOAT_EQ(0.075f, jeep->GetFireCooldown());
    Step(2);
    EXPECT_EQ(3, weapon->m_Shots);
    EXPECT_FLOAT_EQ(3.0f, jeep->GetFireCooldown());
    EXPECT_EQ(0, jeep->GetBurstCount());

    // Off the ground its timer runs out but it asks for nothing until it lands.
    jeep->SetGrounded(false);
    Step(30);
    EXPECT_EQ(3, weapon->m_Shots);
    EXPECT_FALSE(jeep->IsFireRequested());
    jeep->SetGrounded(true);
    Step();
    EXPECT_EQ(4, weapon->m_Shots);
}

TEST_F(DabbetHunterLandVehiclesTest, AShotHeldAtAPlayerWellBelowIsAskedAgainNextUpdate)
{
    TestCharacter* player = MakePlayer(0.0f, 40.0f);  // 60 below the jeep
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemyJeep01* jeep = MakeVehicle<DabbetHunterEnemyJeep01>(500.0f, &weapon);
    Step(20);
    EXPECT_EQ(0, weapon->m_Shots);
    EXPECT_LE(jeep->GetFireCooldown(), 0.0f);
    Place(player, 0.0f, 41.0f);
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
}

TEST_F(DabbetHunterLandVehiclesTest, TheTankSendsItsGunnerOutForTwoBurstsBetweenItsShots)
{
    MakePlayer(0.0f, 100.0f);
    DabbetHunterEnemyTank01Gunner* gunner = MakeTankGunner();
    CountingWeapon* weapon = nullptr;
    CountingWeapon* gunnerWeapon = nullptr;
    DabbetHunterEnemyTank01* tank = MakeTank(500.0f, &weapon, &gunnerWeapon);

    // Activated in the tank beside the hatch, out of reach and without a body.
    ASSERT_EQ(gunner, tank->GetGunner());
    EXPECT_TRUE(gunner->IsActive());
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("TankGunnerIdleInTank")));
    EXPECT_NEAR(462.0f, gunner->GetWorldPosition()[0], 1e-2f);
    EXPECT_NEAR(258.0f, gunner->GetWorldPosition()[1], 1e-2f);
    EXPECT_EQ(0, gunner->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(0, gunner->IsBodyActive());
    EXPECT_NE(nullptr, gunner->GetJoint());
    EXPECT_EQ(tank, gunner->GetJointPartner());

    // Its shot 2 s after the start; with its gunner active the next waits 3 s.
    Step(17);
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_FLOAT_EQ(3.0f, tank->GetFireCooldown());
    EXPECT_EQ(DabbetHunterEnemyTank01::kHatchStart, tank->GetFiringState());
    // The hatch opens 2 s later.
    Step(15);
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("TankGunnerIdleInTank")));
    Step();
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("TankGunnerExitHatch")));
    EXPECT_EQ(DabbetHunterEnemyTank01::kGunnerOut, tank->GetFiringState());

    // Out (its exit ended): two bursts of three, 0.035 apart and 2 s between, the first 1 s after.
    gunner->SwitchBehaviourNow(TypeName("TankGunnerShoot"));
    EXPECT_EQ(1, gunner->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(1, gunner->IsBodyActive());
    Step(8);
    EXPECT_EQ(0, gunnerWeapon->m_Shots);
    Step();
    EXPECT_EQ(1, gunnerWeapon->m_Shots);
    Step(2);
    EXPECT_EQ(3, gunnerWeapon->m_Shots);
    EXPECT_FLOAT_EQ(2.0f, gunner->GetFireCooldown());
    Step(15);
    EXPECT_EQ(3, gunnerWeapon->m_Shots);
    Step(3);
    EXPECT_EQ(6, gunnerWeapon->m_Shots);
    EXPECT_EQ(DabbetHunterEnemyTank01Gunner::kGoIn, gunner->GetFiringState());
    Step();
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("TankGunnerEnterHatch")));

    // Back inside, the tank re-arms with its 3 s.
    gunner->SwitchBehaviourNow(TypeName("TankGunnerIdleInTank"));
    Step(2);
    EXPECT_EQ(DabbetHunterEnemyTank01::kFiring, tank->GetFiringState());
    EXPECT_FLOAT_EQ(3.0f - kStep, tank->GetFireCooldown());
    EXPECT_EQ(6, gunnerWeapon->m_Shots);
}

TEST_F(DabbetHunterLandVehiclesTest, WithoutItsGunnerTheTankFiresEveryTwoSeconds)
{
    MakePlayer(0.0f, 100.0f);
    // A tank that finds no gunner fires every 2 s and never opens its hatch.
    CountingWeapon* lone = nullptr;
    DabbetHunterEnemyTank01* alone = MakeTank(700.0f, &lone);
    EXPECT_EQ(nullptr, alone->GetGunner());

    DabbetHunterEnemyTank01Gunner* gunner = MakeTankGunner();
    CountingWeapon* weapon = nullptr;
    CountingWeapon* gunnerWeapon = nullptr;
    DabbetHunterEnemyTank01* tank = MakeTank(500.0f, &weapon, &gunnerWeapon);
    ASSERT_EQ(gunner, tank->GetGunner());
    Step(17 + 16);
    ASSERT_EQ(DabbetHunterEnemyTank01::kGunnerOut, tank->GetFiringState());

    // Its gunner killed: back to state 1, then shots every 2 s.
    gunner->StopAndDeactivate();
    Step();
    EXPECT_EQ(DabbetHunterEnemyTank01::kRearm, tank->GetFiringState());
    Step();
    EXPECT_FLOAT_EQ(2.0f - kStep, tank->GetFireCooldown());
    Step(15);
    EXPECT_EQ(2, weapon->m_Shots);
    EXPECT_FLOAT_EQ(2.0f, tank->GetFireCooldown());
    EXPECT_EQ(DabbetHunterEnemyTank01::kFiring, tank->GetFiringState());

    // 50 updates: shots at 17, 33 and 49.
    EXPECT_EQ(3, lone->m_Shots);
    EXPECT_EQ(DabbetHunterEnemyTank01::kFiring, alone->GetFiringState());
}

TEST_F(DabbetHunterLandVehiclesTest, TheTanksGunnerDiesAndGoesWithTheTank)
{
    DabbetHunterEnemyTank01Gunner* gunner = MakeTankGunner();
    CountingWeapon* weapon = nullptr;
    CountingWeapon* gunnerWeapon = nullptr;
    DabbetHunterEnemyTank01* tank = MakeTank(500.0f, &weapon, &gunnerWeapon);
    ASSERT_EQ(gunner, tank->GetGunner());
    ASSERT_GT(gunner->GetHealth(), 0);

    // Even inside, where nothing else reaches it, the tank's own hit kills it.
    tank->TryDeathBehaviour();
    EXPECT_EQ(0, gunner->GetHealth());
    EXPECT_NE(GameCharacter::kLifeAlive, gunner->GetLifeState());

    DabbetHunterEnemyTank01Gunner* other = MakeTankGunner();
    CountingWeapon* secondWeapon = nullptr;
    DabbetHunterEnemyTank01* second = MakeTank(800.0f, &secondWeapon);
    ASSERT_EQ(other, second->GetGunner());
    second->Deactivate(false);
    EXPECT_FALSE(other->IsActive());
}

TEST_F(DabbetHunterLandVehiclesTest, TheMiniTrackTankLobsByThePlayersNameAndHeight)
{
    struct Case
    {
        const char* name;
        float above;
        float degrees;
        float force;
    } cases[] = {
        {"HeliSmall", 780.0f, 20.0f, 800.0f}, {"HeliSmall", 1000.0f, 20.0f, 800.0f},
        {"JetPack", 390.0f, 42.5f, 650.0f},   {"HeliSmall", 0.0f, 65.0f, 500.0f},
        {"HeliSmall", -50.0f, 65.0f, 500.0f}, {"Hero", 780.0f, 65.0f, 550.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.above << " above");
        MakePlayer(0.0f, 100.0f + c.above, std::string(), c.name);
        CountingWeapon* weapon = nullptr;
        DabbetHunterEnemyMiniTrackTank01* tank = MakeVehicle<DabbetHunterEnemyMiniTrackTank01>(500.0f, &weapon);
        tank->UpdateWeapons();
        const float radians = c.degrees * 0.017453292f;
        EXPECT_NEAR(-std::sin(radians), tank->GetWeaponSlotAimDirection(0).x, 0.01f);
        EXPECT_NEAR(std::cos(radians), tank->GetWeaponSlotAimDirection(0).y, 0.01f);
        EXPECT_NEAR(c.force, weapon->GetLaunchForce(), 1e-2f);
        tank->StopAndDeactivate();
    }
}

TEST_F(DabbetHunterLandVehiclesTest, TheMiniTrackTankFiresOneShellEveryFiveSeconds)
{
    MakePlayer(0.0f, 100.0f);
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemyMiniTrackTank01* tank = MakeVehicle<DabbetHunterEnemyMiniTrackTank01>(500.0f, &weapon);
    Step(16);
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_FLOAT_EQ(5.0f, tank->GetFireCooldown());
    Step(39);
    EXPECT_EQ(1, weapon->m_Shots);
    Step();
    EXPECT_EQ(2, weapon->m_Shots);
}

TEST_F(DabbetHunterLandVehiclesTest, TheMotorbikeCarriesItsGunnerBehindItsRider)
{
    DabbetHunterEnemyMotorbike01Gunner* gunner = MakeBikeGunner();
    DabbetHunterEnemyMotorbike01Rider* rider = MakeBikeRider();
    DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
    ASSERT_EQ(gunner, bike->GetGunner());
    ASSERT_EQ(rider, bike->GetRider());
    EXPECT_NEAR(433.0f, gunner->GetWorldPosition()[0], 1e-2f);
    EXPECT_NEAR(183.0f, gunner->GetWorldPosition()[1], 1e-2f);
    EXPECT_NEAR(500.0f, rider->GetWorldPosition()[0], 1e-2f);
    EXPECT_NEAR(183.0f, rider->GetWorldPosition()[1], 1e-2f);
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("Motorbike01GunnerShoot")));
    EXPECT_TRUE(rider->IsInBehaviourKey(TypeName("Motorbike01Ride")));
    EXPECT_EQ(bike, gunner->GetJointPartner());
    EXPECT_EQ(bike, rider->GetJointPartner());
    // The gunner faces left whatever way the bike faces.
    EXPECT_EQ(-1, gunner->GetFacing());
    EXPECT_EQ(1, rider->GetFacing());

    const HealthBar& bar = bike->GetHealthBar();
    EXPECT_FLOAT_EQ(0.0f, bar.m_X);
    EXPECT_FLOAT_EQ(170.0f, bar.m_Y);
    EXPECT_FLOAT_EQ(-2.0f, bar.m_Z);
    EXPECT_TRUE(bar.IsVisible());

    // The bike dies with its crew, and its crew goes with it.
    bike->TryDeathBehaviour();
    EXPECT_EQ(0, gunner->GetHealth());
    EXPECT_EQ(0, rider->GetHealth());
}

TEST_F(DabbetHunterLandVehiclesTest, TheMotorbikeCrashesOnlyOnceBothItsCrewAreGone)
{
    DabbetHunterEnemyMotorbike01Gunner* gunner = MakeBikeGunner();
    DabbetHunterEnemyMotorbike01Rider* rider = MakeBikeRider();
    DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
    bike->GetBox2DBody()->SetLinearVelocity(b2Vec2(-100.0f / kPhysicsPixelsPerMetre, 20.0f / kPhysicsPixelsPerMetre));
    EXPECT_TRUE(bike->CanJumpGaps());

    // Only its gunner gone: it rides on and still leaps gaps.
    gunner->StopAndDeactivate();
    Step();
    EXPECT_EQ(DabbetHunterEnemyMotorbike01::kRiding, bike->GetCrashState());
    EXPECT_TRUE(bike->CanJumpGaps());
    EXPECT_EQ(1, bike->CanTakeHit(nullptr, nullptr));

    // Its rider gone too: it spins up and away, out of reach, its bar hidden.
    rider->StopAndDeactivate();
    EXPECT_FALSE(bike->CanJumpGaps());
    Step();
    EXPECT_EQ(DabbetHunterEnemyMotorbike01::kCrashing, bike->GetCrashState());
    EXPECT_STREQ("Motorbike01SpinAndExplode", bike->GetPendingKey().name.CStr());
    EXPECT_NEAR(-100.0f, bike->GetPendingParameter().x, 1e-2f);
    EXPECT_NEAR(720.0f, bike->GetPendingParameter().y, 1e-2f);
    EXPECT_EQ(0, bike->CanTakeHit(nullptr, nullptr));
    EXPECT_FALSE(bike->GetHealthBar().IsVisible());
    Step();
    EXPECT_TRUE(bike->IsInBehaviourKey(TypeName("Motorbike01SpinAndExplode")));
    EXPECT_EQ(0, bike->IsBodyActive());
}

TEST_F(DabbetHunterLandVehiclesTest, AMotorbikeWithOnlyOneCrewMemberNeverCrashes)
{
    MakeBikeRider();
    DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
    ASSERT_EQ(nullptr, bike->GetGunner());
    bike->GetRider()->StopAndDeactivate();
    Step(3);
    EXPECT_EQ(DabbetHunterEnemyMotorbike01::kRiding, bike->GetCrashState());
    EXPECT_FALSE(bike->CanJumpGaps());
}

TEST_F(DabbetHunterLandVehiclesTest, TheMotorbikesDeactivationTakesItsCrewWithIt)
{
    b2World* physics = m_World->m_Scene.m_Physics.GetBox2DWorld();
    DabbetHunterEnemyMotorbike01Gunner* gunner = MakeBikeGunner();
    DabbetHunterEnemyMotorbike01Rider* rider = MakeBikeRider();
    // Every way a bike goes: deactivated, stopped, removed after its death.
    void (*const ways[])(GameCharacter*) = {
        [](GameCharacter* bike) { bike->Deactivate(false); },
        [](GameCharacter* bike) { bike->StopAndDeactivate(); },
        [](GameCharacter* bike) { bike->DeactivateOnDeath(); },
    };
    for (size_t i = 0; i < sizeof(ways) / sizeof(ways[0]); ++i)
    {
        SCOPED_TRACE(testing::Message() << "way " << i);
        // The crew let go by the bike before is free for the next one.
        DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
        ASSERT_EQ(gunner, bike->GetGunner());
        ASSERT_EQ(rider, bike->GetRider());
        ASSERT_EQ(2, physics->GetJointCount());
        ways[i](bike);
        EXPECT_FALSE(bike->IsActive());
        EXPECT_FALSE(gunner->IsActive());
        EXPECT_FALSE(rider->IsActive());
        EXPECT_EQ(nullptr, gunner->GetJoint());
        EXPECT_EQ(nullptr, rider->GetJoint());
        EXPECT_EQ(0, physics->GetJointCount());
    }
}

TEST_F(DabbetHunterLandVehiclesTest, ACrewMemberWhoseBikesBodyWentReleasesNoOtherCrewsJoint)
{
    b2World* physics = m_World->m_Scene.m_Physics.GetBox2DWorld();
    DabbetHunterEnemyMotorbike01Rider* first = MakeBikeRider();
    DabbetHunterEnemyMotorbike01* dead = MakeMotorbike();
    ASSERT_EQ(first, dead->GetRider());
    ASSERT_EQ(1, physics->GetJointCount());

    // The bike's body goes (its joint with it) while its rider still rides.
    dead->DabbetHunterEnemyLandVehicleBase::Deactivate(false);
    EXPECT_EQ(0, physics->GetJointCount());
    EXPECT_EQ(nullptr, first->GetJoint());

    DabbetHunterEnemyMotorbike01Rider* second = MakeBikeRider();
    DabbetHunterEnemyMotorbike01* other = MakeMotorbike();
    ASSERT_EQ(second, other->GetRider());
    ASSERT_EQ(1, physics->GetJointCount());
    first->ReleaseJoint(true);
    EXPECT_EQ(1, physics->GetJointCount());
    EXPECT_NE(nullptr, second->GetJoint());
    EXPECT_EQ(other, second->GetJointPartner());
}

TEST_F(DabbetHunterLandVehiclesTest, TheMotorbikeGunnerFiresBurstsOfThreeEveryFourSeconds)
{
    // Level with the gunner, who rides 83 above the bike (lower down it holds its fire).
    MakePlayer(0.0f, 183.0f);
    MakeBikeGunner();
    DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
    GameCharacter* gunner = bike->GetGunner();
    ASSERT_NE(nullptr, gunner);
    CountingWeapon* weapon = Arm(gunner);
    Step(15);
    EXPECT_EQ(0, weapon->m_Shots);
    Step(3);
    EXPECT_EQ(3, weapon->m_Shots);
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);
    EXPECT_FLOAT_EQ(4.0f, static_cast<Enemy*>(gunner)->GetFireCooldown());
    Step(31);
    EXPECT_EQ(3, weapon->m_Shots);
    Step();
    EXPECT_EQ(4, weapon->m_Shots);
}

TEST_F(DabbetHunterLandVehiclesTest, AGunnerWhoseTanksBodyWentReleasesNoOtherGunnersJoint)
{
    b2World* physics = m_World->m_Scene.m_Physics.GetBox2DWorld();
    DabbetHunterEnemyTank01Gunner* first = MakeTankGunner();
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemyTank01* dead = MakeTank(500.0f, &weapon);
    ASSERT_EQ(first, dead->GetGunner());
    ASSERT_NE(nullptr, first->GetJoint());
    ASSERT_EQ(1, physics->GetJointCount());

    // The tank's body goes (its joint with it) while its gunner still rides.
    dead->DabbetHunterEnemyLandVehicleBase::Deactivate(false);
    EXPECT_EQ(0, physics->GetJointCount());
    EXPECT_EQ(nullptr, first->GetJoint());

    // Another tank's gunner is joined (the physics world may reuse the joint's memory), then
    // the first gunner lets go of its joint late: the new joint holds.
    DabbetHunterEnemyTank01Gunner* second = MakeTankGunner();
    DabbetHunterEnemyTank01* other = MakeTank(800.0f, &weapon);
    ASSERT_EQ(second, other->GetGunner());
    ASSERT_EQ(1, physics->GetJointCount());
    first->ReleaseJoint(true);
    EXPECT_EQ(1, physics->GetJointCount());
    EXPECT_NE(nullptr, second->GetJoint());
    EXPECT_EQ(other, second->GetJointPartner());
}

TEST_F(DabbetHunterLandVehiclesTest, GroundDustFollowsTheSpeedAndPausesInTheAir)
{
    Write("Character/Jeep/Definition.xml",
          "<Definition><Params><Physics><Body>" + BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) +
              "</Body></Physics><Emitter><Resource Identifier='GroundDust' Path='Fx/Dust.xml'/></Emitter>"
              "</Params></Definition>");
    Write("Character/Jeep/Behaviours.xml", "<Behaviours/>");
    CharacterDefinition* definition = new CharacterDefinition();
    ASSERT_TRUE(definition->Load("Jeep", "The Jeep", "Character/Jeep/"));
    definition->LoadResources();
    AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
    DabbetHunterEnemyJeep01* jeep = Make<DabbetHunterEnemyJeep01>(500.0f, 100.0f, "Jeep01", 0, definition);
    EmitterHandle* dust = jeep->FindEmitter("GroundDust");
    ASSERT_NE(nullptr, dust);
    jeep->SetGrounded(true);
    KestRandom::Seed(12345);

    // The rate from 0.25 s at 320 or slower to 0.15 s at 620 or faster, give or take 0.025.
    struct Case
    {
        float speed;
        float interval;
    } cases[] = {{0.0f, 0.25f}, {320.0f, 0.25f}, {470.0f, 0.2f}, {620.0f, 0.15f}, {900.0f, 0.15f}, {-500.0f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.speed);
        jeep->GetBox2DBody()->SetLinearVelocity(b2Vec2(c.speed / kPhysicsPixelsPerMetre, 0.0f));
        // Paused by itself once its limit had gone: it starts again within the delay.
        dust->Pause();
        int steps = 0;
        while (dust->GetState() != kSceneNodePlaying && steps < 4)
        {
            Step();
            ++steps;
        }
        ASSERT_EQ(kSceneNodePlaying, dust->GetState());
        EXPECT_NEAR(c.interval, dust->GetEmissionInterval(), 0.025f);
        EXPECT_GE(dust->GetEmissionLimit(), 3u);
        EXPECT_LE(dust->GetEmissionLimit(), 7u);
        EXPECT_GE(jeep->GetDustTimer(), 0.25f);
        EXPECT_LT(jeep->GetDustTimer(), 0.35f);
        EXPECT_FLOAT_EQ(-100.0f, dust->GetPosition()[0]);
        EXPECT_FLOAT_EQ(-50.0f, dust->GetPosition()[1]);
    }

    // In the air it pauses and stays paused.
    jeep->SetGrounded(false);
    Step(3);
    EXPECT_EQ(kSceneNodePaused, dust->GetState());
}

TEST_F(DabbetHunterLandVehiclesTest, ARiderlessMotorbikeLandingFromAJumpOnALeftFacingFaceDies)
{
    MakeBikeGunner();
    DabbetHunterEnemyMotorbike01Rider* rider = MakeBikeRider();
    DabbetHunterEnemyMotorbike01* bike = MakeMotorbike();
    ASSERT_EQ(rider, bike->GetRider());
    // A block overlapping the bike gives a real contact whose manifold the cases set.
    StaticPhysicsGameObject* block = m_World->MakeBlock(515.0f, 100.0f, 20.0f, 100.0f);
    KestPhysicsFixture* blockFixture = block->GetBodyNode()->FindNamedFixture(TypeName("Block").id);
    ASSERT_NE(nullptr, blockFixture);
    m_World->m_Scene.Step();
    b2Body* bikeBody = bike->GetBox2DBody();
    b2Contact* contact = nullptr;
    for (b2Contact* each = m_World->m_Scene.m_Physics.GetBox2DWorld()->GetContactList(); each && !contact;
         each = each->GetNext())
    {
        if (each->GetFixtureA()->GetBody() == bikeBody || each->GetFixtureB()->GetBody() == bikeBody)
            contact = each;
    }
    ASSERT_NE(nullptr, contact);
    KestPhysicsFixture* bikeFixture = bike->GetBodyFixture(GameCharacter::kBodyBox);

    struct Case
    {
        bool riderAboard;
        bool jumping;
        bool beginContact;
        float normalX;
        bool dies;
    } cases[] = {
        {false, true, true, -1.0f, true},
        {false, true, true, 1.0f, false},
        {false, true, true, -0.99f, false},
        {false, true, false, -1.0f, false},
        {false, false, true, -1.0f, false},
        {true, true, true, -1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rider " << c.riderAboard << ", jumping " << c.jumping << ", begin "
                                        << c.beginContact << ", normal x " << c.normalX);
        if (c.riderAboard)
            rider->Respawn(500.0f, 183.0f, 1, TypeName("Motorbike01Ride"), 0);
        else
            rider->StopAndDeactivate();
        bike->SwitchBehaviourNow(TypeName(c.jumping ? "Jump" : "Idle"));
        blockFixture->SetContactEvents(c.beginContact, false, false, true);
        contact->GetManifold()->localNormal.Set(c.normalX, 0.0f);
        bike->SetLifeState(GameCharacter::kLifeAlive);
        const int kept = bike->OnPreSolve(block, bikeFixture, blockFixture, contact, nullptr);
        EXPECT_EQ(c.dies, bike->GetLifeState() == GameCharacter::kLifeDeathRequested);
        if (c.dies)
        {
            EXPECT_EQ(1, kept);
        }
    }
    bike->SetLifeState(GameCharacter::kLifeAlive);
}
