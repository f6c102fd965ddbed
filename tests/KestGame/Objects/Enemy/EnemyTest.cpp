// The enemy: its roam box, turning at the box's ends, aiming and firing at the player, the
// contact reactions (stomps, bounces, slides, run-overs, pass-through) and the behaviour chain.

#include "KestGame/Objects/Enemy/EnemyTestSupport.h"

#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>

#include <cmath>

// The player needs a state under the key "Slide", because a side contact kills the enemy only
// while the player is in it.
KEST_TEST_BEHAVIOUR(behaviourEnemyTestSlide, "Slide")

namespace
{

/// An enemy that records the hits it takes.
class RecordingEnemy : public TestEnemy
{
public:
    // Records first and forwards after, so the entries are there whatever the enemy then does with
    // the hit.
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override
    {
        // A null kind becomes a default TypeId. Each call adds one entry to all four lists, so an
        // index means the same hit in each.
        m_Kinds.push_back(hitKind ? *hitKind : TypeId());
        m_Instant.push_back(instant);
        m_FromPlayer.push_back(fromPlayer);
        m_Attackers.push_back(attacker);
        Enemy::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                       direction, logDeath, category, name);
    }
    std::vector<TypeId> m_Kinds;
    std::vector<int> m_Instant;
    std::vector<int> m_FromPlayer;
    std::vector<KestNode*> m_Attackers;
};

// Most tests call the enemy's handlers directly with contacts built by hand, so no physics step is
// needed and the order of events is the test's own.
class EnemyTest : public ::testing::Test
{
protected:
    EnemyTest() : m_World(0.0f)
    {
        // The registry lasts longer than one fixture, so the slide state is registered only for
        // the first one.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourEnemyTestSlide>();
        }
    }

    // The real enemy behaviours, except that "Death" is a plain idle: a killed enemy stays put
    // instead of going through its death fall. Without the roam box the enemy has no sensor to
    // notice the player with.
    CharacterDefinition* WalkerDefinition(bool roamBox = true)
    {
        return m_World.NewDefinition({{"Idle", "EnemyBehaviourIdle"},
                                      {"Walk", "EnemyBehaviourWalk"},
                                      {"Dash", "EnemyBehaviourDash"},
                                      {"Bounce", "EnemyBehaviourBounce"},
                                      {"Jump", "EnemyBehaviourJump"},
                                      {"JumpStart", "EnemyBehaviourJumpStart"},
                                      {"Hover", "EnemyBehaviourHover"},
                                      {"Fall", "EnemyBehaviourFall"},
                                      {"Death", "behaviourTestIdle"}},
                                     roamBox);
    }

    /// The player: a character with the test keys, in "Idle".
    TestCharacter* MakePlayer(float x, float y)
    {
        // The keys cover the states the tests put the player into and those the enemy asks of it
        // after a stomp, "Jump" and "JumpStanding".
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        AddTestBehaviour(definition, "Fall", "behaviourTestFall");
        AddTestBehaviour(definition, "Jump", "behaviourTestJump");
        AddTestBehaviour(definition, "JumpStanding", "behaviourTestJumpStanding");
        AddTestBehaviour(definition, "Run", "behaviourTestRun");
        AddTestBehaviour(definition, "Slide", "behaviourEnemyTestSlide");
        TestCharacter* player = m_World.m_Scene.MakeCharacter(definition, x, y, "Hero", true);
        player->Respawn(x, y, 1, TypeName("Idle"), 0);
        // The enemy looks the player up in the services. Each call replaces the last player, so a
        // loop over cases gets a fresh one each time.
        m_World.m_Services.m_Player = player;
        return player;
    }

    /// A contact record between the enemy's and the other character's body boxes.
    PhysicsContactRecord Contact(GameCharacter* enemy, GameCharacter* other, const Vector2& ownNormal)
    {
        // Starts out zeroed, so fields not set here hold 0 or null.
        PhysicsContactRecord record = {};
        record.ownObject = enemy;
        record.ownFixture = enemy->GetBodyFixture(GameCharacter::kBodyBox);
        // The normal points from the enemy to the other character: (0, 1) means the other is on
        // top, (-1, 0) that it is on the left. The other side gets the opposite.
        record.ownNormal = ownNormal;
        record.otherObject = other;
        record.otherFixture = other->GetBodyFixture(GameCharacter::kBodyBox);
        record.otherNormal = Vector2(-ownNormal.x, -ownNormal.y);
        return record;
    }

    // Turns "no state requested" into an empty string that the case tables can hold as a plain
    // value.
    static std::string Key(const TypeName& key) { return GameCharacter::IsEmptyKey(key) ? "" : key.name.CStr(); }

    EnemyWorldFixture m_World;
};

} // namespace

// ---------------------------------------------------------------------------
// Roam box
// ---------------------------------------------------------------------------

TEST_F(EnemyTest, RoamBoxStopsAtWallFacesAndAtTheLastFloorBlock)
{
    // Ground 0..400 wide at y 0 (top 10), walls at x -150 and +150 (faces at -140 and 140).
    m_World.MakeBlock(0.0f, 0.0f, 400.0f, 20.0f);
    // The walls are 20 wide, so their inner faces lie 10 nearer than their centres, at -140 and
    // 140. The ground reaches on to 200 both ways, but the walls come first.
    m_World.MakeBlock(-150.0f, 110.0f, 20.0f, 200.0f);
    m_World.MakeBlock(150.0f, 110.0f, 20.0f, 200.0f);
    EnemyRoamBoxCalculator walls;
    ASSERT_TRUE(walls.Calculate(Vector2(0.0f, 40.0f), 40.0f));
    EXPECT_FLOAT_EQ(-140.0f, walls.left);
    EXPECT_FLOAT_EQ(140.0f, walls.right);
    // The box stands on the ground's top at 10 and is as tall as the height passed in: 10 + 40 =
    // 50.
    EXPECT_FLOAT_EQ(10.0f, walls.bottom);
    EXPECT_FLOAT_EQ(50.0f, walls.top);
}

TEST_F(EnemyTest, RoamBoxFollowsFloorBlocksToTheLastOneBeforeAWall)
{
    // Ground -100..100, a second block 100..200 to its right, a wall far off at 400.
    m_World.MakeBlock(0.0f, 0.0f, 200.0f, 20.0f);
    // Centred at 150 and 100 wide, it spans 100 to 200 and joins the first block without a gap, so
    // the floor goes on.
    m_World.MakeBlock(150.0f, 0.0f, 100.0f, 20.0f);
    m_World.MakeBlock(410.0f, 110.0f, 20.0f, 200.0f);
    m_World.MakeBlock(-410.0f, 110.0f, 20.0f, 200.0f);
    EnemyRoamBoxCalculator box;
    ASSERT_TRUE(box.Calculate(Vector2(0.0f, 40.0f), 40.0f));
    // On the left no block follows, so the box ends at the ground's own edge and not at the wall
    // face at -400. On the right it ends with the second block.
    EXPECT_FLOAT_EQ(-100.0f, box.left);
    EXPECT_FLOAT_EQ(200.0f, box.right);
}

TEST_F(EnemyTest, RoamBoxFloorScanEndsAtABlockThatDoesNotMoveTheEdge)
{
    m_World.MakeBlock(0.0f, 0.0f, 200.0f, 20.0f);
    // A block whose body sits right of the ground's edge but whose object lies left of it:
    // the scan would meet it again and again.
    StaticPhysicsGameObject* odd = m_World.m_Scene.MakeObject<StaticPhysicsGameObject>(
        "<Entity Type='Box' Name='Block' Width='10' Height='20' OffsetX='15'>" + TerrainFilter("Terrain", "Solid") +
            "</Entity>",
        90.0f, 0.0f);
    // As an object the block spans 85 to 95, ending short of the ground's edge at 100. Its fixture
    // is shifted by 15 and spans 100 to 110, which is where the scan finds it.
    odd->SetDimensions(10, 20);
    EnemyRoamBoxCalculator box;
    ASSERT_TRUE(box.Calculate(Vector2(0.0f, 40.0f), 40.0f));
    // Taking over 95 would move the edge backwards. The scan stops instead and keeps 100.
    EXPECT_FLOAT_EQ(100.0f, box.right);
}

TEST_F(EnemyTest, SpawningOverNoTileKeepsTheOldBox)
{
    m_World.MakeBlock(0.0f, 0.0f, 200.0f, 20.0f);
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 0.0f, 40.0f, "Idle");
    const float right = enemy->GetRoamBox().right;
    EXPECT_FLOAT_EQ(100.0f, right);
    // Nothing lies below x 5000, so the calculation fails, as the last check shows, and the spawn
    // leaves the box from the first place as it was.
    enemy->Spawn(Vector2(5000.0f, 40.0f), 0.0f, 1);
    EXPECT_FLOAT_EQ(right, enemy->GetRoamBox().right);
    EnemyRoamBoxCalculator empty;
    EXPECT_FALSE(empty.Calculate(Vector2(5000.0f, 40.0f), 40.0f));
}

TEST_F(EnemyTest, WalkingEnemyTurnsAtTheBoxEndOnlyWithASpawnPointThatKeepsTheArea)
{
    m_World.MakeBlock(0.0f, 0.0f, 200.0f, 20.0f);
    // Only the plain spawn point makes the enemy turn. With none, or with one that ignores the
    // roam area, it walks on past the end.
    struct Case
    {
        SpawnPoint* spawnPoint;
        int facingAfter;
    } cases[] = {{TestSpawnPointToken(), 1}, {nullptr, -1}, {TestSpawnPointIgnoringRoamArea(), -1}};
    for (const Case& c : cases)
    {
        TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 0.0f, 40.0f, "Walk", "Soldier", c.spawnPoint);
        ASSERT_EQ(-1, enemy->GetFacing());  // the walk faces left
        // The box ends at -100. At -95 the enemy's centre is still inside it, but close enough to
        // the end to turn.
        const float xy[2] = {-95.0f, 40.0f};
        enemy->SetPosition2D(xy);
        // Called directly after the move, so nothing but the edge check can have turned the enemy.
        enemy->CheckRoamBoxEdges();
        EXPECT_EQ(c.facingAfter, enemy->GetFacing())
            << (c.spawnPoint ? "spawn point" : "none") << (c.spawnPoint == TestSpawnPointIgnoringRoamArea());
    }
}

// ---------------------------------------------------------------------------
// Aiming and firing
// ---------------------------------------------------------------------------

TEST_F(EnemyTest, LeftFacingEnemyRightOfThePlayerAimsAtItWhileTheBurstIsZero)
{
    // A player must exist, or the unchanged aim could come from having no target and not from
    // having no muzzle.
    TestCharacter* player = MakePlayer(0.0f, 0.0f);
    (void)player;
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 300.0f, 0.0f, "Idle");
    enemy->SetFacing(-1);
    // Straight up is a direction neither aiming at the player nor aiming ahead would give, so it
    // shows whether the aim was touched.
    enemy->SetFirstWeaponSlotAim(Vector2(0.0f, 1.0f), Vector2(0.0f, 0.0f));
    enemy->UpdateWeapons();
    // No weapon, so no muzzle: the slots keep their aims (AimAtPlayer aims only through a muzzle).
    EXPECT_FLOAT_EQ(1.0f, enemy->GetWeaponSlotAimDirection(0).y);
    // With a burst running it aims straight ahead.
    enemy->SetBurstCount(1);
    enemy->UpdateWeapons();
    EXPECT_FLOAT_EQ(-1.0f, enemy->GetWeaponSlotAimDirection(0).x);
    EXPECT_FLOAT_EQ(0.0f, enemy->GetWeaponSlotAimDirection(0).y);
}

TEST_F(EnemyTest, AimAtPlayerLeadsAMovingPlayerFromTheMuzzle)
{
    TestCharacter* player = MakePlayer(0.0f, 0.0f);
    player->SetVelocity(Vector2(-50.0f, 0.0f), false, false);
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 400.0f, 0.0f, "Idle");
    enemy->SetFacing(-1);
    TestDefinition<WeaponInfo>* definition = new TestDefinition<WeaponInfo>();
    // The launch force is the projectile's speed in the lead calculation below.
    definition->ReadXml("<Definition><WeaponInfo Identifier='gun'/><Projectile LaunchForce='200'/></Definition>");
    KestStrongRef<WeaponHandle> weapon(new WeaponHandle());
    // Both flags let the last strong reference delete the weapon, as it was made with new.
    weapon->m_bManaged = true;
    weapon->m_bHeapOwned = true;
    definition->Bind(weapon.Get(), "test");
    // The parent gives the muzzle its place: the weapon sits at the enemy, at x 400.
    weapon->SetParent(enemy);
    WeaponSlotEntry* entry = WeaponSlotEntry::Create();
    entry->SetWeapon(weapon.Get());
    enemy->GetWeaponSlot(0).AddEntry(0, entry);
    // The group must be selected before the weapons update, as the aim is taken through the weapon
    // the slot currently uses.
    enemy->GetWeaponSlot(0).SelectGroup(0);
    enemy->UpdateWeapons();
    // The muzzle (the weapon, at the enemy) is 400 right of a player running away left at 50:
    // a projectile at 200 catches it after 400 / (200 - 50) s, 133.3 further left.
    const Vector2 aimPoint = enemy->GetWeaponSlotAimTarget(0);
    EXPECT_NEAR(-400.0f / 3.0f, aimPoint.x, 0.5f);
    // Enemy and player are at the same height, so leading the player changes the aim point but not
    // the direction.
    EXPECT_NEAR(-1.0f, enemy->GetWeaponSlotAimDirection(0).x, 1e-3f);
    // The weapon is taken off the enemy and out of its slot before the test's own reference goes,
    // so the enemy does not keep it.
    weapon->SetParent(nullptr);
    enemy->GetWeaponSlot(0).ClearGroup(0);
}

TEST_F(EnemyTest, TargetingRequestsFireFarAwayOrForTheMortarAndFiringStartsTheCooldown)
{
    // The plain soldier fires at 700 but not at 500, so its limit lies in between. The mortar
    // fires at close range too, and in a runner level only at a player on its left.
    struct Case
    {
        const char* name;
        float enemyX;
        bool runner;
        bool fire;
    } cases[] = {
        {"Soldier", 700.0f, false, true},        {"Soldier", 500.0f, false, false},
        {"SoldierMortar", 100.0f, false, true},  {"SoldierMortar", -100.0f, false, true},
        {"SoldierMortar", -100.0f, true, false},  // runner level: never at a player to its right
        {"Soldier", 700.0f, true, true},
    };
    TestCharacter* player = MakePlayer(0.0f, 0.0f);
    for (const Case& c : cases)
    {
        m_World.m_Services.m_bRunner = c.runner;
        TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), c.enemyX, 0.0f, "Idle", c.name);
        // Targeting takes the aim and may ask for a shot, but fires nothing; that is left to the
        // weapon update.
        enemy->TargetPlayer(player);
        EXPECT_EQ(c.fire, enemy->IsFireRequested()) << c.name << " at " << c.enemyX << " runner " << c.runner;
        // The player's position is taken as the target even in the cases that ask for no shot.
        EXPECT_FLOAT_EQ(0.0f, enemy->GetTargetPosition().x);
    }
    m_World.m_Services.m_bRunner = false;

    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 700.0f, 0.0f, "Idle");
    // The enemy must face left, since one facing right keeps its request and never fires.
    enemy->SetFacing(-1);
    enemy->TargetPlayer(player);
    ASSERT_TRUE(enemy->IsFireRequested());
    enemy->UpdateWeapons();
    // The weapon update uses up the request and starts the 2 s cooldown in the same call.
    EXPECT_FALSE(enemy->IsFireRequested());
    EXPECT_FLOAT_EQ(2.0f, enemy->GetFireCooldown());
    // While cooling down the enemy takes no new aim.
    enemy->TargetPlayer(player);
    EXPECT_FALSE(enemy->IsFireRequested());
    // With no new request the update only runs the cooldown down, here by 0.1.
    enemy->UpdateWeapons();
    EXPECT_NEAR(1.9f, enemy->GetFireCooldown(), 1e-5f);
}

TEST_F(EnemyTest, RightFacingEnemyNeverFiresAndAimsAhead)
{
    TestCharacter* player = MakePlayer(0.0f, 0.0f);
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 700.0f, 0.0f, "Idle");
    enemy->SetFacing(1);
    enemy->TargetPlayer(player);
    // Targeting does not look at the facing, so the request is made. The weapon update is what
    // holds the shot back.
    ASSERT_TRUE(enemy->IsFireRequested());
    enemy->UpdateWeapons();
    EXPECT_TRUE(enemy->IsFireRequested());  // kept, never fired
    EXPECT_FLOAT_EQ(0.0f, enemy->GetFireCooldown());
    EXPECT_FLOAT_EQ(1.0f, enemy->GetWeaponSlotAimDirection(0).x);
    // Both slots are turned ahead, away from the player on the left.
    EXPECT_FLOAT_EQ(1.0f, enemy->GetWeaponSlotAimDirection(1).x);
}

TEST_F(EnemyTest, WithoutARoamBoxTheEnemyNeverNoticesThePlayer)
{
    TestCharacter* player = MakePlayer(0.0f, 0.0f);
    TestEnemy* blind = m_World.MakeEnemy(WalkerDefinition(false), 700.0f, 0.0f, "Idle");
    blind->SetFacing(-1);
    EXPECT_EQ(nullptr, blind->GetRoamBoxFixture());
    // Only contacts of the roam box sensor count as seeing. Here the two body boxes touch, and the
    // enemy ignores it.
    blind->OnIntersection(player, blind->GetBodyFixture(GameCharacter::kBodyBox),
                          player->GetBodyFixture(GameCharacter::kBodyBox), nullptr);
    EXPECT_FALSE(blind->SeesPlayer());
    EXPECT_FALSE(blind->IsFireRequested());

    TestEnemy* watcher = m_World.MakeEnemy(WalkerDefinition(true), 700.0f, 0.0f, "Idle");
    watcher->SetFacing(-1);
    ASSERT_NE(nullptr, watcher->GetRoamBoxFixture());
    // The same call with the sensor's fixture makes the enemy notice the player and, being 700
    // away, ask for a shot at once.
    watcher->OnIntersection(player, watcher->GetRoamBoxFixture(), player->GetBodyFixture(GameCharacter::kBodyBox),
                            nullptr);
    EXPECT_TRUE(watcher->SeesPlayer());
    EXPECT_TRUE(watcher->IsFireRequested());
    // Sight ends only with this call, so a sensor contact that began must also be reported as
    // ended.
    watcher->OnEndContact(player, watcher->GetRoamBoxFixture(), player->GetBodyFixture(GameCharacter::kBodyBox),
                          nullptr);
    EXPECT_FALSE(watcher->SeesPlayer());
}

TEST_F(EnemyTest, DropBombLaunchesOneBombDownwardsOnlyInAWorld)
{
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 50.0f, 80.0f, "Idle");
    enemy->DropBomb();
    ASSERT_EQ(1u, m_World.m_Services.m_Projectiles.size());
    EXPECT_EQ("Projectiles/Bomb/Definition.xml", m_World.m_Services.m_Projectiles[0]);
    EXPECT_FLOAT_EQ(-1.0f, m_World.m_Services.m_ProjectileDirection[0].y);
    // The world is taken away for one call and put back at once, because the fixture still needs
    // it when it is torn down.
    World* world = m_World.m_Services.m_World;
    m_World.m_Services.m_World = nullptr;
    enemy->DropBomb();
    m_World.m_Services.m_World = world;
    // The count is unchanged: without a world the drop does nothing.
    EXPECT_EQ(1u, m_World.m_Services.m_Projectiles.size());
}

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------

TEST_F(EnemyTest, AStillPlayerBouncesStraightUpOffABounceOffHeadEnemy)
{
    {
        CharacterDefinition* definition = WalkerDefinition();
        definition->m_bBounceOffHead = true;
        // The sideways 123 is there to be left out: the player has no sideways speed, so its
        // request carries 0 and only the upward 700.
        definition->m_BounceForce = Vector2(123.0f, 700.0f);
        RecordingEnemy* enemy = m_World.MakeEnemy<RecordingEnemy>(definition, 0.0f, 0.0f, "Idle");
        TestCharacter* player = MakePlayer(0.0f, 40.0f);
        player->SetVelocity(Vector2(0.0f, -100.0f), false, false);
        PhysicsContactRecord record = Contact(enemy, player, Vector2(0.0f, 1.0f));
        enemy->OnEnemyPreSolve(record);
        // Both sides are only asked to change state. The requests stay pending, which is why the
        // test reads the pending keys.
        EXPECT_EQ("Bounce", Key(enemy->GetPendingKey()));
        EXPECT_EQ("JumpStanding", Key(player->GetPendingKey()));
        EXPECT_FLOAT_EQ(0.0f, player->GetPendingParameter().x);
        EXPECT_FLOAT_EQ(700.0f, player->GetPendingParameter().y);
        // The player cannot be hit for 5 frames, so touching the enemy it bounces off does not
        // hurt it.
        EXPECT_EQ(5, player->GetNoHitFrames());
        EXPECT_TRUE(enemy->m_Kinds.empty());
    }
}

TEST_F(EnemyTest, StompSlideAndSideKillsAreInstantEnemyHitsFromThePlayer)
{
    // The normal tells a stomp from a side contact. A stomp kills from any of the states tried, a
    // side contact only during a slide. Sideways speed picks the player's jump after a stomp.
    struct Case
    {
        const char* playerKey;
        Vector2 ownNormal;
        float playerVx;
        bool killed;
        const char* playerRequest;
    } cases[] = {
        {"Fall", Vector2(0.0f, 1.0f), 50.0f, true, "Jump"},           // from above, moving: "Jump"
        {"Idle", Vector2(0.0f, 1.0f), 0.0f, true, "JumpStanding"},    // still: stands up
        {"Slide", Vector2(-1.0f, 0.0f), 200.0f, true, ""},            // slid into from the side
        {"Run", Vector2(-1.0f, 0.0f), 200.0f, false, ""},             // just ran into it
    };
    for (const Case& c : cases)
    {
        CharacterDefinition* definition = WalkerDefinition();
        // Bouncing and contact damage are switched off so that only the kill rules decide the
        // outcome.
        definition->m_bIsKillable = true;
        definition->m_bBounceOffHead = false;
        definition->m_HPDamageToIssueOnCollision = 0;
        RecordingEnemy* enemy = m_World.MakeEnemy<RecordingEnemy>(definition, 0.0f, 0.0f, "Idle");
        TestCharacter* player = MakePlayer(-20.0f, 40.0f);
        player->SwitchBehaviourNow(TypeName(c.playerKey));
        player->SetVelocity(Vector2(c.playerVx, -100.0f), false, false);
        PhysicsContactRecord record = Contact(enemy, player, c.ownNormal);
        enemy->OnEnemyPreSolve(record);
        ASSERT_EQ(c.killed ? 1u : 0u, enemy->m_Kinds.size()) << c.playerKey;
        if (c.killed)
        {
            EXPECT_EQ(TypeId('e', 'n', 'e', 'm'), enemy->m_Kinds[0]);
            EXPECT_EQ(1, enemy->m_Instant[0]);
            EXPECT_EQ(1, enemy->m_FromPlayer[0]);
            // The enemy is its own attacker in this hit. That the player gets the kill is carried
            // by the flag alone.
            EXPECT_EQ(enemy, enemy->m_Attackers[0]);
        }
        // A slide kill asks nothing of the player, so it slides on through.
        EXPECT_EQ(c.playerRequest, Key(player->GetPendingKey())) << c.playerKey;
    }
}

TEST_F(EnemyTest, AVehicleRunsOverAnEnemyWithoutCountingForThePlayer)
{
    RecordingEnemy* enemy = m_World.MakeEnemy<RecordingEnemy>(WalkerDefinition(), 0.0f, 0.0f, "Idle");
    CharacterDefinition* jeepDefinition = WalkerDefinition();
    // The type in the definition makes it a vehicle; the name "Jeep" plays no part in being run
    // over.
    jeepDefinition->m_CharacterType = kCharacterTypeLandVehicle;
    RecordingEnemy* jeep = m_World.MakeEnemy<RecordingEnemy>(jeepDefinition, 30.0f, 0.0f, "Idle", "Jeep");
    PhysicsContactRecord record = Contact(enemy, jeep, Vector2(1.0f, 0.0f));
    enemy->OnEnemyPreSolve(record);
    ASSERT_EQ(1u, enemy->m_Kinds.size());
    // The enemy dies from the vehicle, so the hit is not marked as the player's.
    EXPECT_EQ(0, enemy->m_FromPlayer[0]);
    // The vehicle itself is not run over by a plain enemy.
    PhysicsContactRecord back = Contact(jeep, enemy, Vector2(-1.0f, 0.0f));
    jeep->OnEnemyPreSolve(back);
    EXPECT_TRUE(jeep->m_Kinds.empty());
}

TEST_F(EnemyTest, TwoPassThroughCharactersNeverCollide)
{
    CharacterDefinition* first = WalkerDefinition();
    CharacterDefinition* second = WalkerDefinition();
    first->m_bAllowPassThrough = true;
    second->m_bAllowPassThrough = true;
    TestEnemy* a = m_World.MakeEnemy(first, 0.0f, 0.0f, "Idle");
    TestEnemy* b = m_World.MakeEnemy(second, 30.0f, 0.0f, "Idle");
    PhysicsContactRecord record = Contact(a, b, Vector2(1.0f, 0.0f));
    // The returned value says whether the contact stays solid: false lets the two pass through
    // each other.
    EXPECT_FALSE(a->OnEnemyPreSolve(record));
    // The definition is read at each contact, so the change works on an enemy already made. One
    // side allowing it is not enough.
    second->m_bAllowPassThrough = false;
    PhysicsContactRecord again = Contact(a, b, Vector2(1.0f, 0.0f));
    EXPECT_TRUE(a->OnEnemyPreSolve(again));
    // The enemy's own sensor never makes a solid contact.
    PhysicsContactRecord sensor = Contact(a, b, Vector2(1.0f, 0.0f));
    // The pair would collide with its body boxes, as just shown, so the false comes from the
    // sensor fixture.
    sensor.ownFixture = a->GetRoamBoxFixture();
    EXPECT_FALSE(a->OnEnemyPreSolve(sensor));
}

TEST_F(EnemyTest, RunningIntoAWallTurnsTheEnemyAndEndsADash)
{
    StaticPhysicsGameObject* wall = m_World.MakeBlock(40.0f, 0.0f, 20.0f, 200.0f);
    TestEnemy* enemy = m_World.MakeEnemy(WalkerDefinition(), 0.0f, 0.0f, "Dash");
    // The enemy must face the wall. The normal (1, 0) points to the right, towards the block.
    enemy->SetFacing(1);
    // Filled in by hand because the helper takes two characters and a wall is none.
    PhysicsContactRecord record = {};
    record.ownObject = enemy;
    record.ownFixture = enemy->GetBodyFixture(GameCharacter::kBodyBox);
    record.ownNormal = Vector2(1.0f, 0.0f);
    record.otherObject = wall;
    record.otherFixture = wall->GetBodyNode()->FindNamedFixture(TypeName("Block").id);
    // The lookup goes by the fixture's name, so a changed name in the block would end the test
    // here and not in the contact code.
    ASSERT_NE(nullptr, record.otherFixture);
    record.otherNormal = Vector2(-1.0f, 0.0f);
    enemy->OnEnemyPreSolve(record);
    EXPECT_EQ(-1, enemy->GetFacing());
    // The turn is immediate, but the end of the dash is only a request for "Walk".
    EXPECT_EQ("Walk", Key(enemy->GetPendingKey()));
}

// ---------------------------------------------------------------------------
// The behaviour chain
// ---------------------------------------------------------------------------

TEST_F(EnemyTest, FinishedBehavioursLeadToTheirSuccessors)
{
    // After a jump the hover timeout decides: above 0 leads to "Hover", 0 straight to "Fall".
    // After an idle the wind-up comes first if the definition has one. "Walk" has no successor and
    // asks for nothing.
    struct Case
    {
        const char* current;
        float hoverTimeout;
        bool hasJumpStart;
        const char* next;
    } cases[] = {
        {"Idle", 0.0f, true, "JumpStart"}, {"Idle", 0.0f, false, "Jump"}, {"JumpStart", 0.0f, true, "Jump"},
        {"Jump", 1.0f, true, "Hover"},     {"Jump", 0.0f, true, "Fall"},  {"Hover", 1.0f, true, "Fall"},
        {"Fall", 0.0f, true, "Idle"},      {"Dash", 0.0f, true, "Walk"},  {"Bounce", 0.0f, true, "Idle"},
        {"Walk", 0.0f, true, ""},
    };
    for (const Case& c : cases)
    {
        CharacterDefinition* definition =
            c.hasJumpStart ? WalkerDefinition()
                           : m_World.NewDefinition({{"Idle", "EnemyBehaviourIdle"}, {"Jump", "EnemyBehaviourJump"}});
        definition->m_HoverTimeout = c.hoverTimeout;
        TestEnemy* enemy = m_World.MakeEnemy(definition, 0.0f, 0.0f, c.current);
        ASSERT_EQ(c.current, Key(enemy->GetCurrentKey()));
        // Reporting the end directly spares waiting for timeouts, animations and landings, so only
        // the choice of the next state is tested.
        enemy->OnBehaviourFinished();
        EXPECT_EQ(c.next, Key(enemy->GetPendingKey())) << c.current;
    }
}

TEST_F(EnemyTest, RegistersUnderItsFourCCAndItsTypeName)
{
    // The class is filed twice: in the node registry under its type code and in the game object
    // registry under its type name. Both hand over a new object that the caller must delete.
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", *Enemy::StaticType());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(*Enemy::StaticType(), *node->GetType());
    delete node;
    GameObject* object = NodeTypeRegistry<GameObject>::Instance().Create("test", Enemy::GetStaticTypeName().id);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("Enemy", object->GetTypeName());
    delete object;
}
