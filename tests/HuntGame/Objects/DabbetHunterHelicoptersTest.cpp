// The helicopters on the enemies' world: their health bars; the outright kill that skips the
// spin; the height phases over the ground, a flying player followed, the wanted speeds, the
// climb over a ground vehicle and the right edge held against a player in a vehicle; the
// crash on the first solid contact while spinning; never left behind. Heli01's gunner: its
// seat, its pairs only at a flying player, its fall and its kill with the helicopter, and no
// other gunner's joint released by it late. The shield's rhythm and the boss's pairs.

#include "HuntGame/Objects/HuntEnemyTestSupport.h"

#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

KEST_TEST_BEHAVIOUR(behaviourTestHeli01GunnerIdle, "Heli01GunnerIdle")
KEST_TEST_BEHAVIOUR(behaviourTestHeli01GunnerShoot, "Heli01GunnerShoot")
KEST_TEST_BEHAVIOUR(behaviourTestHeli01GunnerFall, "Heli01GunnerFall")

/// The spin down: a death behaviour.
class behaviourTestHeliSpinDeath : public TestScriptedBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestHeliSpinDeath, "HeliSpinDeath")
    bool BlocksFiring() const override { return true; }
};

namespace
{

// The ground's top and the view's conversions: world x 0..960 over 480 pixels.
const float kGroundTop = 10.0f;
const float kViewRight = 960.0f;
const float kViewCentre = 480.0f;
// A 20-wide helicopter keeps half its width and 5 from the right edge.
const float kEdgeX = kViewRight - 15.0f;
// 45 % of the half view in from the right edge.
const float kCruiseX = kViewRight - 0.45f * (kViewRight - kViewCentre);

class DabbetHunterHelicoptersTest : public HuntEnemyFixture
{
protected:
    void AfterSetUp() override
    {
        // Before any character is made, so the behaviour block fits them.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourTestHeli01GunnerIdle>();
            RegisterBehaviourType<behaviourTestHeli01GunnerShoot>();
            RegisterBehaviourType<behaviourTestHeli01GunnerFall>();
            RegisterBehaviourType<behaviourTestHeliSpinDeath>();
        }
        HuntEnemyFixture::AfterSetUp();
        m_Characters.reset(new AdoptingCharacterMgr());
        m_Services->m_Characters = m_Characters.get();
        // The ground, 20 thick, its top at 10.
        m_World->MakeBlock(500.0f, 0.0f, 4000.0f, 20.0f);
    }
    void BeforeTearDown() override
    {
        m_Services->m_Characters = nullptr;
        m_Characters.reset();
        HuntEnemyFixture::BeforeTearDown();
    }

    /// A helicopter of type T at (x, y) with the spin down in its definition (unless told).
    template <class T>
    T* MakeHeli(float x, float y, bool spin = true, int32_t health = 500, const char* name = "Heli")
    {
        std::vector<std::pair<const char*, const char*>> keys = {{"Idle", "behaviourTestIdle"}};
        if (spin)
            keys.push_back({"HeliSpinDeath", "behaviourTestHeliSpinDeath"});
        CharacterDefinition* definition = m_World->NewDefinition(keys, false);
        definition->m_DefaultHealth = health;
        return Make<T>(x, y, name, 0, definition);
    }

    /// An inactive Heli01 gunner in the World's characters.
    DabbetHunterEnemyHeli01Gunner* MakeGunner()
    {
        CharacterDefinition* definition =
            m_World->NewDefinition({{"Idle", "behaviourTestIdle"},
                                    {"Heli01GunnerIdle", "behaviourTestHeli01GunnerIdle"},
                                    {"Heli01GunnerShoot", "behaviourTestHeli01GunnerShoot"},
                                    {"Heli01GunnerFall", "behaviourTestHeli01GunnerFall"}},
                                   false);
        DabbetHunterEnemyHeli01Gunner* gunner =
            Make<DabbetHunterEnemyHeli01Gunner>(-500.0f, 500.0f, "Heli01Gunner", 250, definition);
        gunner->StopAndDeactivate();
        m_Characters->AdoptCharacter(gunner);
        return gunner;
    }

    /// A Heli01 at (x, 300) with the gunner it found, which steps with the test.
    DabbetHunterEnemyHeli01* MakeHeli01(float x, int32_t health = 300)
    {
        DabbetHunterEnemyHeli01* heli = MakeHeli<DabbetHunterEnemyHeli01>(x, 300.0f, true, health);
        if (GameCharacter* gunner = heli->GetGunner())
            gunner->BindTimer(&m_World->m_Timer);
        return heli;
    }

    /// The player on foot at (x, y), or of the character type given.
    TestCharacter* MakePlayerOfType(float x, float y, int32_t type)
    {
        TestCharacter* player = MakePlayer(x, y);
        player->GetCharacterDefinition()->m_CharacterType = type;
        return player;
    }

    /// The steps (of count) after which the weapon had fired once more.
    std::vector<int> ShotSteps(CountingWeapon* weapon, int count)
    {
        std::vector<int> steps;
        for (int i = 1; i <= count; ++i)
        {
            const int before = weapon->m_Shots;
            Step();
            if (weapon->m_Shots > before)
                steps.push_back(i);
        }
        return steps;
    }

    static void Kill(GameCharacter* heli, int32_t damage)
    {
        heli->TakeHit(nullptr, nullptr, "test", 0, damage, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    }

    std::unique_ptr<AdoptingCharacterMgr> m_Characters;
};

} // namespace

TEST_F(DabbetHunterHelicoptersTest, EachHelicopterSetsItsHealthBarAtItsOffset)
{
    struct Case
    {
        GameCharacter* heli;
        float x, y, z;
    } cases[] = {
        {MakeHeli<DabbetHunterEnemyHeliBase>(600.0f, 300.0f), 0.0f, 120.0f, -2.0f},
        {MakeHeli<DabbetHunterEnemyHeli01>(600.0f, 300.0f), 0.0f, 86.0f, -2.0f},
        {MakeHeli<DabbetHunterEnemyShieldedHeli01>(600.0f, 300.0f), 20.0f, 86.0f, -2.0f},
        {MakeHeli<DabbetHunterEnemyHeliBoss01>(600.0f, 300.0f), 0.0f, 60.0f, -3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heli->GetTypeName());
        const HealthBar& bar = c.heli->GetHealthBar();
        EXPECT_FLOAT_EQ(c.x, bar.m_X);
        EXPECT_FLOAT_EQ(c.y, bar.m_Y);
        EXPECT_FLOAT_EQ(c.z, bar.m_Z);
        EXPECT_TRUE(bar.IsVisible());
    }
}

TEST_F(DabbetHunterHelicoptersTest, OnlyAKillingHitOf350OrMoreSkipsTheSpin)
{
    struct Case
    {
        int32_t health;
        int32_t damage;
        bool spinInDefinition;
        bool outright;
        bool spins;
    } cases[] = {
        {350, 350, true, true, false},
        {349, 349, true, false, true},
        {500, 400, true, false, false},
        {100, 100, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.damage << " against " << c.health);
        DabbetHunterEnemyHeliBase* heli =
            MakeHeli<DabbetHunterEnemyHeliBase>(600.0f, 300.0f, c.spinInDefinition, c.health);
        Kill(heli, c.damage);
        EXPECT_EQ(c.outright, heli->IsShotDownOutright());
        if (heli->GetHealth() > 0)
            continue;
        EXPECT_EQ(c.spins, heli->TryDeathBehaviour());
        EXPECT_EQ(c.spins, heli->IsInBehaviourKey(TypeName("HeliSpinDeath")));
        EXPECT_EQ(!c.spins, heli->GetHealthBar().IsVisible());
    }
}

TEST_F(DabbetHunterHelicoptersTest, TheHeightChangesInTimedPhasesAndFollowsAFlyingPlayer)
{
    TestCharacter* player = MakePlayer(100.0f, 300.0f);
    DabbetHunterEnemyHeliBase* heli = MakeHeli<DabbetHunterEnemyHeliBase>(600.0f, 300.0f);

    // The high phase at once.
    EXPECT_EQ(DabbetHunterEnemyHeliBase::kPhaseHigh, heli->GetPhase());
    EXPECT_GE(heli->GetHoverHeight(), 200.0f);
    EXPECT_LE(heli->GetHoverHeight(), 220.0f);
    EXPECT_NEAR(kGroundTop + heli->GetHoverHeight(), heli->GetTargetPoint().y, 1e-2f);
    EXPECT_GT(heli->GetPhaseTimer(), 4.0f - kStep - 1e-3f);
    EXPECT_LE(heli->GetPhaseTimer(), 7.0f);

    // 4 to 7 s later, the low phase.
    int steps = 0;
    while (heli->GetPhase() == DabbetHunterEnemyHeliBase::kPhaseHigh && steps < 100)
    {
        Step();
        ++steps;
    }
    EXPECT_GE(steps, int(4.0f / kStep) - 1);
    EXPECT_LE(steps, int(7.0f / kStep) + 1);
    Step();
    EXPECT_EQ(DabbetHunterEnemyHeliBase::kPhaseLow, heli->GetPhase());
    EXPECT_GE(heli->GetHoverHeight(), 170.0f);
    EXPECT_LE(heli->GetHoverHeight(), 180.0f);
    EXPECT_NEAR(kGroundTop + heli->GetHoverHeight(), heli->GetTargetPoint().y, 1e-2f);

    // A flying player is followed at its height on screen, never lower than 200 above the ground.
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeAirVehicle;
    Place(player, 100.0f, 500.0f);
    Step();
    EXPECT_EQ(DabbetHunterEnemyHeliBase::kPhaseFollow, heli->GetPhase());
    EXPECT_NEAR(500.0f, heli->GetTargetPoint().y, 0.5f);
    Place(player, 100.0f, 100.0f);
    // The screen point sampled stays until the phase samples again (2 to 2.75 s).
    Step(int(2.75f / kStep) + 1);
    EXPECT_NEAR(kGroundTop + 200.0f, heli->GetTargetPoint().y, 0.5f);
    EXPECT_FLOAT_EQ(200.0f, heli->GetHoverHeight());

    // On foot again: back to the timed phases.
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeLand;
    Step(2);
    EXPECT_EQ(DabbetHunterEnemyHeliBase::kPhaseHigh, heli->GetPhase());
}

TEST_F(DabbetHunterHelicoptersTest, TheWantedSpeedsDescendAt400AndClimbAt2000Or300WhileFollowing)
{
    TestCharacter* player = MakePlayer(100.0f, 300.0f);
    // Far above its target (about 210 over the ground): down at 400 at most.
    DabbetHunterEnemyHeliBase* high = MakeHeli<DabbetHunterEnemyHeliBase>(kCruiseX, 1000.0f);
    EXPECT_NEAR(-400.0f, high->GetCharacterVelocity().y, 0.5f);

    // Well below a target raised over a jeep: up at 2000.
    DabbetHunterEnemyJeep01* jeep = Make<DabbetHunterEnemyJeep01>(300.0f, 600.0f, "Jeep01");
    m_Characters->AdoptCharacter(jeep);
    DabbetHunterEnemyHeliBase* low = MakeHeli<DabbetHunterEnemyHeliBase>(kCruiseX, 100.0f);
    EXPECT_NEAR(2000.0f, low->GetCharacterVelocity().y, 0.5f);

    // Following a flying player far above: up at 300.
    jeep->StopAndDeactivate();
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeAirVehicle;
    Place(player, 100.0f, 1000.0f);
    DabbetHunterEnemyHeliBase* follower = MakeHeli<DabbetHunterEnemyHeliBase>(kEdgeX, 100.0f);
    EXPECT_EQ(DabbetHunterEnemyHeliBase::kPhaseFollow, follower->GetPhase());
    EXPECT_NEAR(300.0f, follower->GetCharacterVelocity().y, 0.5f);

    // Later steps blend from the current velocity towards the wanted one.
    follower->SetVelocity(Vector2(0.0f, 0.0f), false, false);
    Step();
    const float vy = follower->GetCharacterVelocity().y;
    EXPECT_GT(vy, 0.0f);
    EXPECT_LT(vy, 300.0f);
}

TEST_F(DabbetHunterHelicoptersTest, TheHorizontalSpeedAtTheTargetIsTheLevelsOrElseThePlayers)
{
    TestCharacter* player = MakePlayer(100.0f, 300.0f);
    player->SetRunSpeed(333.0f);
    m_Services->m_LevelRunSpeed = 120.0f;
    DabbetHunterEnemyHeliBase* withLevel = MakeHeli<DabbetHunterEnemyHeliBase>(kCruiseX, 300.0f);
    EXPECT_NEAR(kCruiseX, withLevel->GetTargetPoint().x, 1e-2f);
    EXPECT_NEAR(120.0f, withLevel->GetCharacterVelocity().x, 0.5f);

    m_Services->m_LevelRunSpeed = -1.0f;
    DabbetHunterEnemyHeliBase* without = MakeHeli<DabbetHunterEnemyHeliBase>(kCruiseX, 300.0f);
    EXPECT_NEAR(333.0f, without->GetCharacterVelocity().x, 0.5f);

    // Far from the target: full speed on top, towards it.
    DabbetHunterEnemyHeliBase* behind = MakeHeli<DabbetHunterEnemyHeliBase>(kCruiseX - 700.0f, 300.0f);
    EXPECT_NEAR(333.0f + 600.0f, behind->GetCharacterVelocity().x, 0.5f);
}

TEST_F(DabbetHunterHelicoptersTest, TheTargetClearsAGroundVehicleBeneathAndHoldsTheEdgeAgainstAVehicle)
{
    TestCharacter* player = MakePlayer(100.0f, 300.0f);
    DabbetHunterEnemyHeliBase* heli = MakeHeli<DabbetHunterEnemyHeliBase>(700.0f, 250.0f);
    EXPECT_NEAR(kCruiseX, heli->GetTargetPoint().x, 1e-2f);

    // A jeep whose top (y + 20) is within 230 of the target: 230 above it, 50 left of its left
    // edge (x - 10).
    DabbetHunterEnemyJeep01* jeep = Make<DabbetHunterEnemyJeep01>(600.0f, 100.0f, "Jeep01");
    m_Characters->AdoptCharacter(jeep);
    Step();
    EXPECT_NEAR(540.0f, heli->GetTargetPoint().x, 1e-2f);
    EXPECT_NEAR(350.0f, heli->GetTargetPoint().y, 1e-2f);
    // Inactive, it is not looked at.
    jeep->StopAndDeactivate();
    Step();
    EXPECT_NEAR(kCruiseX, heli->GetTargetPoint().x, 1e-2f);

    // A player in a land vehicle: at the right edge, held there 1.5 s after it leaves it.
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeLandVehicle;
    Step();
    EXPECT_NEAR(kEdgeX, heli->GetTargetPoint().x, 1e-2f);
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeLand;
    Step(int(1.5f / kStep));
    EXPECT_NEAR(kEdgeX, heli->GetTargetPoint().x, 1e-2f);
    Step();
    EXPECT_NEAR(kCruiseX, heli->GetTargetPoint().x, 1e-2f);

    // The shielded helicopter always holds the edge.
    DabbetHunterEnemyShieldedHeli01* shielded =
        MakeHeli<DabbetHunterEnemyShieldedHeli01>(700.0f, 250.0f, false, 500, "ShieldedHeli01");
    EXPECT_NEAR(kEdgeX, shielded->GetTargetPoint().x, 1e-2f);
}

TEST_F(DabbetHunterHelicoptersTest, WhileSpinningTheFirstSolidContactRequestsItsDeath)
{
    DabbetHunterEnemyHeliBase* heli = MakeHeli<DabbetHunterEnemyHeliBase>(600.0f, 300.0f);
    DabbetHunterEnemyHeliBoss01* boss = MakeHeli<DabbetHunterEnemyHeliBoss01>(600.0f, 300.0f);
    // A block overlapping the helicopters gives a real contact.
    StaticPhysicsGameObject* block = m_World->MakeBlock(600.0f, 300.0f, 20.0f, 20.0f);
    KestPhysicsFixture* blockFixture = block->GetBodyNode()->FindNamedFixture(TypeName("Block").id);
    ASSERT_NE(nullptr, blockFixture);
    m_World->m_Scene.Step();
    // The real contact between a helicopter and the block.
    auto contactWith = [&](GameCharacter* heli) -> b2Contact* {
        for (b2Contact* each = m_World->m_Scene.m_Physics.GetBox2DWorld()->GetContactList(); each;
             each = each->GetNext())
        {
            const b2Body* a = each->GetFixtureA()->GetBody();
            const b2Body* b = each->GetFixtureB()->GetBody();
            if ((a == heli->GetBox2DBody() && b == block->GetBox2DBody()) ||
                (b == heli->GetBox2DBody() && a == block->GetBox2DBody()))
                return each;
        }
        return nullptr;
    };

    struct Case
    {
        GameCharacter* heli;
        bool spinning;
        bool beginContact;
        bool dies;
    } cases[] = {
        {heli, true, true, true},
        {heli, true, false, false},
        {heli, false, true, false},
        // Every contact of the boss is disabled, even while it spins.
        {boss, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.heli->GetTypeName() << " spinning " << c.spinning << ", begin "
                                        << c.beginContact);
        c.heli->SetLifeState(GameCharacter::kLifeAlive);
        c.heli->SwitchBehaviourNow(TypeName(c.spinning ? "HeliSpinDeath" : "Idle"));
        blockFixture->SetContactEvents(c.beginContact, false, false, true);
        b2Contact* contact = contactWith(c.heli);
        ASSERT_NE(nullptr, contact);
        const int kept = c.heli->OnPreSolve(block, c.heli->GetBodyFixture(GameCharacter::kBodyBox), blockFixture,
                                            contact, nullptr);
        EXPECT_EQ(c.dies, c.heli->GetLifeState() == GameCharacter::kLifeDeathRequested);
        if (c.dies)
        {
            EXPECT_EQ(1, kept);
        }
        if (c.heli == boss)
        {
            EXPECT_EQ(0, kept);
        }
        c.heli->SetLifeState(GameCharacter::kLifeAlive);
    }
}

TEST_F(DabbetHunterHelicoptersTest, GroundDustPlaysOnTheGroundBelowWhileItIsNear)
{
    Write("Character/Heli/Definition.xml",
          "<Definition><Params><Physics><Body>" + BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) +
              "</Body></Physics><Emitter><Resource Identifier='GroundDust' Path='Fx/Dust.xml'/></Emitter>"
              "</Params></Definition>");
    Write("Character/Heli/Behaviours.xml", "<Behaviours/>");
    CharacterDefinition* definition = new CharacterDefinition();
    ASSERT_TRUE(definition->Load("Heli", "The Heli", "Character/Heli/"));
    definition->LoadResources();
    AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
    DabbetHunterEnemyHeliBase* heli = Make<DabbetHunterEnemyHeliBase>(600.0f, 130.0f, "Heli", 0, definition);
    EmitterHandle* dust = heli->FindEmitter("GroundDust");
    ASSERT_NE(nullptr, dust);
    dust->Pause();

    // The ground 120 below: played there, at the interval halfway from 0.45 to 0.25.
    Step();
    EXPECT_EQ(kSceneNodePlaying, dust->GetState());
    EXPECT_NEAR(0.0f, dust->GetPosition()[0], 1e-3f);
    EXPECT_NEAR(kGroundTop - 130.0f, dust->GetPosition()[1], 1e-3f);
    EXPECT_NEAR(0.35f, dust->GetEmissionInterval(), 1e-4f);

    // Its bottom more than 240 above the ground: paused.
    Place(heli, 600.0f, 400.0f);
    Step();
    EXPECT_EQ(kSceneNodePaused, dust->GetState());
}

TEST_F(DabbetHunterHelicoptersTest, HelicoptersAndTheirGunnerAreNeverLeftBehind)
{
    MakeGunner();
    DabbetHunterEnemyHeli01* heli = MakeHeli01(-500.0f);
    GameCharacter* gunner = heli->GetGunner();
    ASSERT_NE(nullptr, gunner);
    Step(8);
    EXPECT_TRUE(heli->IsActive());
    EXPECT_TRUE(gunner->IsActive());
    EXPECT_EQ(0.0f, heli->GetLeftBehindTime());
}

TEST_F(DabbetHunterHelicoptersTest, Heli01CarriesAGunnerThatFiresPairsOnlyAtAFlyingPlayer)
{
    TestCharacter* player = MakePlayerOfType(100.0f, 300.0f, kCharacterTypeAirVehicle);
    DabbetHunterEnemyHeli01Gunner* gunner = MakeGunner();
    DabbetHunterEnemyHeli01* heli = MakeHeli01(600.0f);
    ASSERT_EQ(gunner, heli->GetGunner());
    EXPECT_NEAR(562.0f, gunner->GetWorldPosition()[0], 1e-2f);
    EXPECT_NEAR(310.0f, gunner->GetWorldPosition()[1], 1e-2f);
    EXPECT_EQ(heli, gunner->GetJointPartner());
    // Seated: out of reach and without a body.
    EXPECT_EQ(0, gunner->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(0, gunner->IsBodyActive());
    // At a flying player it shoots at once.
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("Heli01GunnerShoot")));
    CountingWeapon* weapon = Arm(gunner);
    CountingWeapon* heliWeapon = Arm(heli);

    // Pairs 0.25 apart, 3.0 between.
    const std::vector<int> shots = ShotSteps(weapon, 60);
    ASSERT_GE(shots.size(), 4u);
    EXPECT_LE(shots[0], int(0.5f / kStep));
    EXPECT_EQ(shots[0] + 2, shots[1]);
    EXPECT_EQ(shots[1] + 24, shots[2]);
    EXPECT_EQ(shots[2] + 2, shots[3]);
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);
    EXPECT_EQ(0, heliWeapon->m_Shots);

    // On foot: the next request puts it to idling, without a shot.
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeLand;
    const int before = weapon->m_Shots;
    Step(30);
    EXPECT_EQ(before, weapon->m_Shots);
    EXPECT_EQ(DabbetHunterEnemyHeli01Gunner::kIdling, gunner->GetFiringState());
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("Heli01GunnerIdle")));

    // Flying again: shooting again.
    player->GetCharacterDefinition()->m_CharacterType = kCharacterTypeAirVehicle;
    Step(12);
    EXPECT_GT(weapon->m_Shots, before);
}

TEST_F(DabbetHunterHelicoptersTest, TheGunnerNeverFiresAtAPlayerOnFoot)
{
    MakePlayer(100.0f, 300.0f);
    MakeGunner();
    DabbetHunterEnemyHeli01* heli = MakeHeli01(600.0f);
    DabbetHunterEnemyHeli01Gunner* gunner = static_cast<DabbetHunterEnemyHeli01Gunner*>(heli->GetGunner());
    ASSERT_NE(nullptr, gunner);
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("Heli01GunnerIdle")));
    CountingWeapon* weapon = Arm(gunner);
    Step(60);
    EXPECT_EQ(0, weapon->m_Shots);
}

TEST_F(DabbetHunterHelicoptersTest, ASpinDropsTheGunnerWorth1000ToThePlayerAndAnOutrightKillKillsIt)
{
    TestCharacter* player = MakePlayer(100.0f, 300.0f);
    DabbetHunterEnemyHeli01Gunner* gunner = MakeGunner();
    DabbetHunterEnemyHeli01* heli = MakeHeli01(600.0f);
    ASSERT_EQ(gunner, heli->GetGunner());
    ASSERT_NE(nullptr, gunner->GetJoint());

    Kill(heli, 300);
    EXPECT_TRUE(heli->TryDeathBehaviour());
    EXPECT_TRUE(gunner->IsInBehaviourKey(TypeName("Heli01GunnerFall")));
    EXPECT_GT(gunner->GetHealth(), 0);
    // Its joint goes at its next update; falling, it can be hit.
    Step();
    EXPECT_EQ(nullptr, gunner->GetJoint());
    EXPECT_EQ(1, gunner->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(1, gunner->IsBodyActive());
    gunner->TakeHit(player, nullptr, "test", 1, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(1000, gunner->GetScore());

    // Another attacker earns its definition's score.
    DabbetHunterEnemyHeli01Gunner* second = MakeGunner();
    DabbetHunterEnemyHeli01* other = MakeHeli01(800.0f);
    ASSERT_EQ(second, other->GetGunner());
    Kill(other, 300);
    other->TryDeathBehaviour();
    second->TakeHit(other, nullptr, "test", 1, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(250, second->GetScore());

    // Killed outright, the helicopter kills its gunner by its own hit.
    DabbetHunterEnemyHeli01Gunner* third = MakeGunner();
    DabbetHunterEnemyHeli01* shotDown = MakeHeli01(400.0f, 500);
    ASSERT_EQ(third, shotDown->GetGunner());
    Kill(shotDown, 500);
    EXPECT_FALSE(shotDown->TryDeathBehaviour());
    EXPECT_EQ(0, third->GetHealth());
    EXPECT_NE(GameCharacter::kLifeAlive, third->GetLifeState());
    EXPECT_FALSE(third->IsInBehaviourKey(TypeName("Heli01GunnerFall")));
}

TEST_F(DabbetHunterHelicoptersTest, AGunnerWhoseHelicoptersBodyWentReleasesNoOtherGunnersJoint)
{
    b2World* physics = m_World->m_Scene.m_Physics.GetBox2DWorld();
    DabbetHunterEnemyHeli01Gunner* first = MakeGunner();
    DabbetHunterEnemyHeli01* dead = MakeHeli01(500.0f);
    ASSERT_EQ(first, dead->GetGunner());
    ASSERT_EQ(1, physics->GetJointCount());

    // The helicopter's body goes (its joint with it) while its gunner still rides.
    dead->Deactivate(false);
    EXPECT_EQ(0, physics->GetJointCount());
    EXPECT_EQ(nullptr, first->GetJoint());

    DabbetHunterEnemyHeli01Gunner* second = MakeGunner();
    DabbetHunterEnemyHeli01* other = MakeHeli01(800.0f);
    ASSERT_EQ(second, other->GetGunner());
    ASSERT_EQ(1, physics->GetJointCount());
    first->ReleaseJoint(true);
    EXPECT_EQ(1, physics->GetJointCount());
    EXPECT_NE(nullptr, second->GetJoint());
    EXPECT_EQ(other, second->GetJointPartner());
}

TEST_F(DabbetHunterHelicoptersTest, TheShieldedHelicopterIsOutOfReachAndSilentUnderItsShield)
{
    MakePlayer(100.0f, 300.0f);
    DabbetHunterEnemyShieldedHeli01* heli =
        MakeHeli<DabbetHunterEnemyShieldedHeli01>(600.0f, 300.0f, false, 500, "ShieldedHeli01");
    CountingWeapon* weapon = Arm(heli);
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kRaise, heli->GetShieldState());

    // 3 s under the shield: no hits, no shots.
    for (int i = 1; i < int(3.0f / kStep); ++i)
    {
        Step();
        EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kRaised, heli->GetShieldState());
        EXPECT_EQ(0, heli->CanTakeHit(nullptr, nullptr));
    }
    Step();
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kLower, heli->GetShieldState());
    EXPECT_EQ(1, heli->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(0, weapon->m_Shots);

    // Then 5 s open: the first shot 1.0 s after, pairs 0.05 apart, then 3.0.
    Step();
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kLowered, heli->GetShieldState());
    const std::vector<int> shots = ShotSteps(weapon, int(5.0f / kStep) - 2);
    ASSERT_EQ(4u, shots.size());
    EXPECT_EQ(int(1.0f / kStep), shots[0]);
    EXPECT_EQ(shots[0] + 1, shots[1]);
    EXPECT_EQ(shots[1] + 24, shots[2]);
    EXPECT_EQ(shots[2] + 1, shots[3]);
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kLowered, heli->GetShieldState());

    // Shielded again.
    Step();
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kRaise, heli->GetShieldState());
    Step();
    EXPECT_EQ(DabbetHunterEnemyShieldedHeli01::kRaised, heli->GetShieldState());
    EXPECT_EQ(0, heli->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(4, weapon->m_Shots);
}

TEST_F(DabbetHunterHelicoptersTest, TheBossFiresPairsHalfASecondApartThreeSecondsBetween)
{
    MakePlayer(100.0f, 300.0f);
    DabbetHunterEnemyHeliBoss01* boss = MakeHeli<DabbetHunterEnemyHeliBoss01>(600.0f, 300.0f);
    CountingWeapon* weapon = Arm(boss);
    Step(int(2.0f / kStep) - 1);
    EXPECT_EQ(0, weapon->m_Shots);
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
    // A pair starts aimed at the player, on its left.
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);
    const std::vector<int> shots = ShotSteps(weapon, 40);
    ASSERT_EQ(3u, shots.size());
    EXPECT_EQ(4, shots[0]);
    EXPECT_EQ(shots[0] + 24, shots[1]);
    EXPECT_EQ(shots[1] + 4, shots[2]);
}

TEST_F(DabbetHunterHelicoptersTest, AHelicopterShotDownExplodesWhereItsFallReachesTheGroundAndScoresItsPoints)
{
    TestCharacter* player = MakePlayer(100.0f, 100.0f);
    // The ground's fixtures report no contact to a falling helicopter, and the boss and the
    // shielded helicopter refuse every contact: the fall itself finds the ground.
    struct Case
    {
        const char* what;
        float middleY;   // where its middle is when it is looked at (its bottom is 20 lower)
        float fallSpeed; // downwards, per second (a step is 0.125 s)
        bool crashes;
    } cases[] = {
        {"its bottom well above the ground", 60.0f, 0.0f, false},
        {"its bottom just above the ground", kGroundTop + 21.0f, 0.0f, false},
        {"its bottom on the ground", kGroundTop + 20.0f, 0.0f, true},
        {"its bottom in the ground", kGroundTop + 5.0f, 0.0f, true},
        {"a fast fall that passed the ground in one step", kGroundTop - 100.0f, 2000.0f, true},
        {"a fast fall still above the ground", kGroundTop + 300.0f, 2000.0f, false},
    };
    struct Kind
    {
        const char* name;
        std::function<GameCharacter*(CharacterDefinition*)> make;
    } kinds[] = {
        {"Heli01", [&](CharacterDefinition* d) { return Make<DabbetHunterEnemyHeliBase>(600.0f, 300.0f, "Heli01", 500, d); }},
        {"ShieldedHeli01",
         [&](CharacterDefinition* d) { return Make<DabbetHunterEnemyShieldedHeli01>(600.0f, 300.0f, "ShieldedHeli01", 700, d); }},
        {"HeliBoss01",
         [&](CharacterDefinition* d) { return Make<DabbetHunterEnemyHeliBoss01>(600.0f, 300.0f, "HeliBoss01", 2000, d); }},
    };
    for (const Kind& kind : kinds)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.what);
            CharacterDefinition* definition =
                m_World->NewDefinition({{"Idle", "behaviourTestIdle"}, {"HeliSpinDeath", "behaviourTestHeliSpinDeath"}},
                                       false);
            definition->m_DefaultHealth = 300;
            GameCharacter* heli = kind.make(definition);
            const int32_t points = definition->m_DefaultScore;
            // The player's killing shot: it spins down, its kill the player's.
            static const TypeId kShot('p', 'r', 'o', 'j');
            heli->TakeHit(player, &kShot, "Bullet", 1, 0, 1, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            ASSERT_TRUE(heli->IsInBehaviourKey(TypeName("HeliSpinDeath")));
            m_Services->m_ScoresAdded.clear();
            Place(heli, 600.0f, c.middleY);
            heli->SetVelocity(Vector2(0.0f, -c.fallSpeed), false, false);
            Step();
            EXPECT_EQ(c.crashes, heli->GetLifeState() == GameCharacter::kLifeDeathRequested);
            EXPECT_TRUE(m_Services->m_ScoresAdded.empty()) << "scored before it exploded";
            // The next step explodes it: the player's kill scores its definition's points.
            Step();
            if (c.crashes)
            {
                EXPECT_FALSE(heli->IsActive());
                EXPECT_EQ(std::vector<int32_t>{points}, m_Services->m_ScoresAdded);
            }
            else
            {
                EXPECT_TRUE(heli->IsActive());
                EXPECT_TRUE(m_Services->m_ScoresAdded.empty());
                heli->StopAndDeactivate();
            }
        }
}
