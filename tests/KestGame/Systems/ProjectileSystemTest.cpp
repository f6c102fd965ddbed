// Projectiles: the launch (speed, lifetime, body velocity), the removal rules, the live limit
// and the flush, contacts in a real Box2D world (bounces, side-on walls, the owner, fixtures of
// collision type None), the impact test at the target with area damage, bursts and the hits
// they deal.

#include "KestGame/Systems/ProjectileSystem.h"

#include "KestGame/Systems/WeaponTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Doubles as the fallback direction of Launch and as a slow launch velocity of length 1 for tests
// where the flight itself does not matter.
const Vector2 kRight(1.0f, 0.0f);
const Vector2 kZero(0.0f, 0.0f);

/// A projectile definition: a small circle that collides with plain objects and terrain, the
/// "ProjectileInfo" attributes and children given.
std::string ProjectileText(const std::string& attributes, const std::string& children,
                           const std::string& entityExtra = "")
{
    // The definition names no scene graph, so a projectile made from it has no graphics to wait
    // for when it bursts. The name 'Bullet' is what the hit and report checks look for.
    return "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1' " + entityExtra +
           "><CategoryBits><Bit Type='Projectile'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/>"
           "<Bit Type='Terrain'/></MaskBits></Entity></Body></Physics><ProjectileInfo Name='Bullet' " +
           attributes + ">" + children + "</ProjectileInfo></Definition>";
}

/// A target's definition: a box that collides with projectiles.
std::string TargetText(float width, float height, const char* category = "GameObjectHandle",
                       const std::string& extra = "", const std::string& children = "")
{
    // Box2D needs the masks of both fixtures to agree, so this Projectile bit pairs with the
    // GameObjectHandle and Terrain bits in ProjectileText. Friction 0 and restitution 1 let a
    // bouncing shot keep its speed along the contact normal.
    return "<Definition><Physics><Body><Entity Type='Box' Width='" + std::to_string(width) + "' Height='" +
           std::to_string(height) + "' Friction='0' Restitution='1' " + extra + "><CategoryBits><Bit Type='" +
           category + "'/></CategoryBits><MaskBits><Bit Type='Projectile'/></MaskBits>" + children +
           "</Entity></Body></Physics></Definition>";
}

// Googletest builds a new fixture for each test, so projectiles, services settings and written
// definitions do not carry over from one test to the next.
class ProjectileSystemTest : public SystemsFixture
{
protected:
    ProjectileManager& Projectiles() { return m_Systems->m_ProjectileManager; }

    /// A projectile of the definition text (written to the path) launched from the position
    /// with the velocity (direction and speed from it), owner and target given.
    ProjectileHandle* Launch(const std::string& path, const std::string& text, const Vector2& position,
                             const Vector2& velocity, GameObject* owner = nullptr, const Vector2& target = kZero,
                             int32_t damage = -1, float blast = 0.0f, const Vector2& ownerVelocity = kZero)
    {
        // An empty text leaves the file at the path as it is, which lets a test launch again from
        // a definition it wrote earlier.
        if (!text.empty())
            Write(path, text);
        // The one velocity argument supplies both the direction and the velocity of
        // CreateProjectile: (30, 40) has length 50 and gives the direction (0.6, 0.8).
        const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
        // A zero velocity has no direction and would divide by zero, so it falls back to kRight.
        const Vector2 direction = length > 0.0f ? Vector2(velocity.x / length, velocity.y / length) : kRight;
        // The default damage of -1 leaves the amount to the definition, while a value such as 1000
        // replaces it.
        KestWeakRef<GameObject> made =
            Projectiles().CreateProjectile(path.c_str(), owner, position, direction, velocity, ownerVelocity, target,
                                           ProjectileManager::kKeepGravityScale, damage, blast);
        // The result is null when the manager refuses the launch, as it does at the live limit.
        // The raw pointer does not keep the projectile alive, so it must not be used after a
        // FlushDead that releases it.
        return static_cast<ProjectileHandle*>(made.Get());
    }
};

}  // namespace

TEST_F(ProjectileSystemTest, TheLaunchSetsSpeedLifetimeAndBodyVelocity)
{
    // Lifetime is the range distance over the final speed, after Speed Min is applied: 240 / 100 =
    // 2.4 s and 240 / 120 = 2 s.
    const std::string text = ProjectileText("", "<Speed Min='100' Max='900'/><Range Distance='240'/>");
    struct Case
    {
        Vector2 velocity;
        Vector2 ownerVelocity;
        float factor;
        float speed;
        float lifetime;
    };
    // The owner's speed counts in full, whatever its direction: 100 + 20 = 120, where adding the
    // two vectors would give about 116.6. The last three rows differ in the time factor alone,
    // which must leave speed and lifetime unchanged.
    const Case cases[] = {
        {{30.0f, 40.0f}, {0.0f, 20.0f}, 1.0f, 100.0f, 2.4f},  // 50 + 20 is below Speed Min
        {{60.0f, 80.0f}, {0.0f, 20.0f}, 1.0f, 120.0f, 2.0f},
        {{60.0f, 80.0f}, {0.0f, 20.0f}, 0.5f, 120.0f, 2.0f},
        {{60.0f, 80.0f}, {0.0f, 20.0f}, 0.0f, 120.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        m_Services->m_TimeFactor = c.factor;
        ProjectileHandle* shot =
            Launch("Projectiles/Fast.xml", text, Vector2(10.0f, 20.0f), c.velocity, nullptr, kZero, -1, 0.0f,
                   c.ownerVelocity);
        ASSERT_NE(nullptr, shot);
        EXPECT_FLOAT_EQ(c.speed, shot->GetSpeed());
        EXPECT_FLOAT_EQ(c.lifetime, shot->GetLifetime());
        EXPECT_EQ(50, shot->GetDamage());  // the definition's default damage
        EXPECT_EQ(kSceneNodePlaying, shot->GetState());
        // Projectile is the one category bit set in ProjectileText.
        EXPECT_EQ(64u, shot->GetCategoryBits());
        // The angle is in degrees, atan2(0.8, 0.6), and is the same for each row because (30, 40)
        // and (60, 80) point the same way.
        EXPECT_NEAR(53.130102f, shot->GetRotation(), 1e-3f);
        b2Body* body = shot->GetBox2DBody();
        ASSERT_NE(nullptr, body);
        // Box2D works in its own units, with 30 game units to one of them, so x 10 becomes 0.333.
        EXPECT_NEAR(10.0f / 30.0f, body->GetPosition().x, 1e-5f);
        // A slower world gets a proportionally faster body: at speed 120 the x velocity is 0.6 *
        // 120 / 30 = 2.4 for factor 1 and 4.8 for factor 0.5. Factor 0 must yield a body at rest,
        // not a division by zero.
        const float scale = c.factor == 0.0f ? 0.0f : 1.0f / (30.0f * c.factor);
        EXPECT_NEAR(0.6f * c.speed * scale, body->GetLinearVelocity().x, 1e-4f);
        EXPECT_NEAR(0.8f * c.speed * scale, body->GetLinearVelocity().y, 1e-4f);
    }
}

TEST_F(ProjectileSystemTest, FlightEndsByLifetimeOrByTimeOffScreen)
{
    // Distance 0 and no off-screen rule: lifetime 0, burst at the first step.
    ProjectileHandle* instant =
        Launch("Projectiles/Short.xml", ProjectileText("", "<Range Distance='0'/><Life UseOffScreenRemoval='0'/>"),
               kZero, Vector2(100.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, instant->GetLifetime());
    // With the defaults an on-screen projectile outlives its lifetime (1 s here).
    ProjectileHandle* lasting =
        Launch("Projectiles/Default.xml", ProjectileText("", "<Range Distance='100'/>"), kZero, Vector2(100.0f, 0.0f));
    // Off screen for 10 s ends even a long flight.
    ProjectileHandle* far =
        Launch("Projectiles/Far.xml", ProjectileText("", "<Range Distance='100000'/>"), kZero, Vector2(100.0f, 0.0f));
    // Its lifetime is 100000 / 100 = 1000 s, so only the attribute lets the short off-screen grace
    // end it early. The shot 'far' has the same lifetime without the attribute and has to wait for
    // the 10 s limit.
    ProjectileHandle* ignoring = Launch(
        "Projectiles/Ignoring.xml",
        ProjectileText("", "<Range Distance='100000'/><Life IgnoreLifeTimeForOffScreenRemoval='1'/>"), kZero,
        Vector2(100.0f, 0.0f));

    Tick(0.5f);
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, instant->GetPhase());
    // Brings the age to 2 s, twice the lifetime of 'lasting', while the services still report
    // everything as on screen.
    for (int i = 0; i < 3; ++i)
        Tick(0.5f);
    EXPECT_EQ(ProjectileHandle::kPhaseFlying, lasting->GetPhase());
    EXPECT_GT(lasting->GetAge(), lasting->GetLifetime());

    // Off-screen time starts to count here, separately from the age the shots already have.
    m_Services->m_bOnScreen = false;
    for (int i = 0; i < 3; ++i)
        Tick(0.5f);  // 1.5 s off screen: not more than the grace yet
    EXPECT_EQ(ProjectileHandle::kPhaseFlying, lasting->GetPhase());
    EXPECT_EQ(ProjectileHandle::kPhaseFlying, ignoring->GetPhase());
    // At 2 s off screen the grace is over. It ends 'lasting', which is past its lifetime, and
    // 'ignoring', which is not but is told to disregard that.
    Tick(0.5f);
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, lasting->GetPhase());
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, ignoring->GetPhase());
    // Fifteen more half seconds on top of 2 s make 9.5 s, one tick short of the 10 s limit.
    for (int i = 0; i < 15; ++i)
        Tick(0.5f);  // 9.5 s off screen
    EXPECT_EQ(ProjectileHandle::kPhaseFlying, far->GetPhase());
    Tick(0.5f);
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, far->GetPhase());
}

TEST_F(ProjectileSystemTest, TheLiveLimitHoldsUntilFinishedProjectilesAreFlushed)
{
    // Lifetime 0 makes all the projectiles burst on the same tick, so the counts below change in
    // one step.
    Write("Projectiles/Short.xml", ProjectileText("", "<Range Distance='0'/><Life UseOffScreenRemoval='0'/>"));
    // A weak reference does not hold the projectile, so it can show later that the flush really
    // released it.
    KestWeakRef<GameObject> first(Launch("Projectiles/Short.xml", "", kZero, Vector2(10.0f, 0.0f)));
    // The assertion also guards the loop: if a launch failed below the limit the count would stop
    // growing, and the test ends instead of spinning forever.
    while (Projectiles().GetLiveObjects().GetCount() < ProjectileManager::kMaxLiveProjectiles)
        ASSERT_NE(nullptr, Launch("Projectiles/Short.xml", "", kZero, Vector2(10.0f, 0.0f)));
    EXPECT_EQ(nullptr, Launch("Projectiles/Short.xml", "", kZero, Vector2(10.0f, 0.0f)));

    Tick(0.1f);  // every projectile bursts (no 'main': nothing to play)
    // A bursting projectile is not finished yet, so it stays in the live list and still takes up a
    // place under the limit.
    EXPECT_EQ(0, Projectiles().FlushDead());
    Tick(0.1f);  // the destruction graphics are found finished
    EXPECT_TRUE(static_cast<ProjectileHandle*>(first.Get())->IsFinished());
    // The return value is the number of projectiles released, here the whole list.
    EXPECT_EQ(int(ProjectileManager::kMaxLiveProjectiles), Projectiles().FlushDead());
    EXPECT_EQ(nullptr, first.Get());  // released
    EXPECT_NE(nullptr, Launch("Projectiles/Short.xml", "", kZero, Vector2(10.0f, 0.0f)));
    EXPECT_EQ(1u, Projectiles().GetLiveObjects().GetCount());
}

TEST_F(ProjectileSystemTest, ABouncingProjectileStrikesOnItsLastBounce)
{
    // The Terrain category is what makes BounceOffTerrain apply to these walls.
    const std::string wall = TargetText(20.0f, 400.0f, "Terrain");
    HitRecorder* left = MakeStatic("Walls/Wall.xml", wall, -100.0f, 0.0f, kCategoryTerrain);
    HitRecorder* right = MakeStatic("Walls/Wall.xml", "", 100.0f, 0.0f, kCategoryTerrain);
    ProjectileHandle* shot = Launch(
        "Projectiles/Bouncer.xml",
        ProjectileText("", "<Physics BounceOffTerrain='1' NumBouncesBeforeDestroy='3'/><Range Distance='100000'/>",
                       "Restitution='1' Friction='0'"),
        kZero, Vector2(600.0f, 0.0f));
    ASSERT_NE(nullptr, shot);
    int bouncesSeen = 0;
    // Only the physics world steps here, so the contacts alone must count the bounces and mark the
    // shot struck. The cap of 600 steps, 10 s of simulated time, ends the loop if the strike never
    // comes.
    for (int step = 0; step < 600 && !shot->IsStruck(); ++step)
    {
        m_WorldPhysics->Step(1.0f / 60.0f);
        if (shot->GetBounces() != bouncesSeen)
        {
            bouncesSeen = shot->GetBounces();
            // The third contact is the strike itself, so only the first two must leave the shot
            // unstruck.
            if (bouncesSeen < 3)
            {
                EXPECT_FALSE(shot->IsStruck());
            }
        }
    }
    ASSERT_TRUE(shot->IsStruck());
    EXPECT_EQ(3, shot->GetBounces());
    EXPECT_EQ(1u, left->m_Hits.size() + right->m_Hits.size());  // only the strike hits
    // The strike happens during a physics step, when Box2D does not allow a body to be destroyed.
    // The phase change and the removal of the body are therefore checked after the projectile's
    // own tick.
    Tick(1.0f / 60.0f);
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, shot->GetPhase());
    EXPECT_EQ(nullptr, shot->GetBox2DBody());

    // A side-on wall contact ends a bouncing projectile that is told so at once.
    ProjectileHandle* sideways =
        Launch("Projectiles/Sideways.xml",
               ProjectileText("",
                              "<Physics BounceOffTerrain='1' DestroyOnSidewaysTerrainCollision='1'/>"
                              "<Range Distance='100000'/>",
                              "Restitution='1' Friction='0'"),
               kZero, Vector2(600.0f, 0.0f));
    // The wall is 100 units away at 600 units a second, so contact comes after about 10 steps and
    // the cap of 120 leaves ample room.
    for (int step = 0; step < 120 && !sideways->IsStruck(); ++step)
        m_WorldPhysics->Step(1.0f / 60.0f);
    EXPECT_TRUE(sideways->IsStruck());
    // The contact that ends the flight is still counted as a bounce.
    EXPECT_EQ(1, sideways->GetBounces());
}

TEST_F(ProjectileSystemTest, TheOwnerIsSparedUntilTheShotLeavesIt)
{
    // The shot is launched from the owner's own position, so without the sparing rule it would hit
    // the owner at once.
    HitRecorder* owner = MakeStatic("Targets/Owner.xml", TargetText(40.0f, 40.0f), 0.0f, 0.0f);
    // Stands between the owner and the wall, so the shot can reach the wall only by passing
    // through it.
    HitRecorder* ghost = MakeStatic(
        "Targets/Ghost.xml",
        TargetText(20.0f, 200.0f, "GameObjectHandle", "", "<CollisionTypeBits><Bit Type='None'/></CollisionTypeBits>"),
        60.0f, 0.0f);
    HitRecorder* target = MakeStatic("Targets/Wall.xml", TargetText(20.0f, 200.0f), 120.0f, 0.0f);
    // At 300 units a second the shot moves 5 units a frame and needs about 24 frames to reach the
    // target's position at x 120.
    ProjectileHandle* shot = Launch("Projectiles/Bullet.xml", ProjectileText("", "<Range Distance='100000'/>"),
                                    kZero, Vector2(300.0f, 0.0f), owner);
    EXPECT_EQ(0, shot->ShouldCollideWith(owner));
    // Whole frames: the World's contact filter makes no contact with the spared owner, so the
    // shot's own frame sees it leave.
    for (int step = 0; step < 120 && !shot->IsStruck(); ++step)
        StepWorld(1.0f / 60.0f);
    EXPECT_TRUE(owner->m_Hits.empty());
    EXPECT_TRUE(shot->HasLeftOwner());
    // The sparing is temporary: once the shot has left, its owner can be hit like any other
    // object.
    EXPECT_EQ(1, shot->ShouldCollideWith(owner));
    // The fixture of collision type None was hit and the flight went on to the wall.
    ASSERT_FALSE(ghost->m_Hits.empty());
    ASSERT_EQ(1u, target->m_Hits.size());
    EXPECT_TRUE(shot->IsStruck());

    const HitRecorder::Hit& hit = target->m_Hits[0];
    // The hit is credited to the owner, not to the projectile. The cast gives both sides of the
    // comparison the same pointer type.
    EXPECT_EQ(static_cast<KestNode*>(owner), hit.attacker);
    EXPECT_EQ(TypeId('p', 'r', 'o', 'j'), hit.kind);
    EXPECT_EQ("Bullet", hit.source);
    EXPECT_EQ(50, hit.damage);
    EXPECT_EQ(0, hit.fromPlayer);
    // This is the attacker's place at x 0, not the point of impact near x 120, which is checked
    // separately below.
    EXPECT_FLOAT_EQ(0.0f, hit.attackerPosition.x);
    EXPECT_NEAR(300.0f, hit.direction.x, 1e-2f);  // the projectile's velocity
    EXPECT_NEAR(shot->GetWorldPosition()[0], hit.hitPosition.x, 1e-3f);
    // Every hit was reported to the missions, and counted.
    EXPECT_EQ(size_t(shot->GetHits()), m_Services->m_Reports.size());
    EXPECT_EQ("Bullet", m_Services->m_Reports.back().name);
}

TEST_F(ProjectileSystemTest, PlayersAndCharactersAreSkippedAsTheDefinitionSays)
{
    Write("Targets/Crate.xml", TargetText(10.0f, 10.0f));
    // The four objects share one definition and one place, so the category argument is what tells
    // them apart.
    HitRecorder* player = MakeStatic("Targets/Crate.xml", "", 0.0f, 0.0f, kCategoryCharacter);
    HitRecorder* npc = MakeStatic("Targets/Crate.xml", "", 0.0f, 0.0f, kCategoryCharacter);
    HitRecorder* crate = MakeStatic("Targets/Crate.xml", "", 0.0f, 0.0f, kCategoryGameObjectHandle);
    HitRecorder* ground = MakeStatic("Targets/Crate.xml", "", 0.0f, 0.0f, kCategoryTerrain);
    // The player and the npc have the same category; only this pointer marks which of them is the
    // player.
    m_Services->m_Player = player;
    // The four numbers are the expected answers of ShouldCollideWith for the object of the same
    // name.
    struct Case
    {
        const char* physics;
        int player, npc, crate, ground;
    };
    // Ignoring the player exempts that one character, not the npc. Colliding only with the player
    // rules out the npc and the crate, but terrain still stops the shot.
    const Case cases[] = {
        {"", 1, 1, 1, 1},
        {"ShouldIgnorePlayerCollision='1'", 0, 1, 1, 1},
        {"ShouldOnlyCollideWithPlayer='1'", 1, 0, 0, 1},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // A path of its own for each row keeps one row's definition from being used for another.
        const std::string path = "Projectiles/Filter" + std::to_string(index++) + ".xml";
        // The shot starts far from the objects and the world is not stepped, so the filter is
        // asked directly and no contact can disturb the answers.
        ProjectileHandle* shot = Launch(path, ProjectileText("", std::string("<Physics ") + c.physics + "/>"),
                                        Vector2(500.0f, 500.0f), kRight);
        EXPECT_EQ(c.player, shot->ShouldCollideWith(player)) << c.physics;
        EXPECT_EQ(c.npc, shot->ShouldCollideWith(npc)) << c.physics;
        EXPECT_EQ(c.crate, shot->ShouldCollideWith(crate)) << c.physics;
        EXPECT_EQ(c.ground, shot->ShouldCollideWith(ground)) << c.physics;
    }
    m_Services->m_Player = nullptr;
}

TEST_F(ProjectileSystemTest, AShotAtTheTargetHitsTheBestTargetAndDealsAreaDamage)
{
    // With both attributes the impact test runs within the launch, which is why the checks below
    // find hits before any Tick.
    const std::string atTarget =
        ProjectileText("CreateAtTargetPos='1' PerformAabbImpactTest='1'", "<Range Distance='100'/>");
    Write("Targets/Small.xml", TargetText(10.0f, 10.0f));
    const Vector2 target(200.0f, 100.0f);
    HitRecorder* front = MakeStatic("Targets/Small.xml", "", 200.0f, 100.0f);
    // Makes the recorder use the y-sort position set here, so the ranking of the targets can be
    // chosen independently of where they stand.
    front->m_bOwnYSort = true;
    front->m_YSort = Vector2(200.0f, 0.0f);
    // Only 3 units from the target point and 10 wide, it is a candidate too; its y-sort y of 5
    // loses to the 0 of 'front'.
    HitRecorder* behind = MakeStatic("Targets/Small.xml", "", 203.0f, 100.0f);
    behind->m_bOwnYSort = true;
    behind->m_YSort = Vector2(203.0f, 5.0f);

    // Blast radius 0: only the best target (the lowest y-sort y), fully.
    ProjectileHandle* point = Launch("Projectiles/Point.xml", atTarget, kZero, kRight, nullptr, target, 1000, 0.0f);
    EXPECT_TRUE(point->IsStruck());
    EXPECT_EQ(front, point->GetBestTarget());
    ASSERT_EQ(1u, front->m_Hits.size());
    EXPECT_EQ(1000, front->m_Hits[0].damage);
    EXPECT_TRUE(behind->m_Hits.empty());
    // The launch position is the target's, not the kZero passed as the start.
    EXPECT_FLOAT_EQ(200.0f, point->GetLaunchPosition().x);
    EXPECT_NEAR(200.0f, point->GetWorldPosition()[0], 1e-3f);

    // Radius 100: an object 50 away with radius 20 takes 1 - 2500 / 10400 of the damage.
    HitRecorder* side = MakeStatic("Targets/Small.xml", "", 250.0f, 100.0f);
    // The falloff divides the squared distance by the sum of both squared radii: 50 * 50 = 2500
    // over 100 * 100 + 20 * 20 = 10400.
    side->m_Radius = 20.0f;
    side->m_bOwnYSort = true;
    side->m_YSort = Vector2(250.0f, 6.0f);
    // Also 50 away, on the other side, so its distance would put it within the blast; only its
    // y-sort y of 300 keeps it out.
    HitRecorder* high = MakeStatic("Targets/Small.xml", "", 150.0f, 100.0f);
    high->m_bOwnYSort = true;
    high->m_YSort = Vector2(150.0f, 300.0f);  // fails the height test
    // Drops the hit of the first shot, so that the count of 1 below belongs to the blast alone.
    front->m_Hits.clear();
    ProjectileHandle* blast = Launch("Projectiles/Point.xml", "", kZero, kRight, nullptr, target, 1000, 100.0f);
    // One hit at full damage: the best target must not be struck a second time by the area damage.
    ASSERT_EQ(1u, front->m_Hits.size());
    EXPECT_EQ(1000, front->m_Hits[0].damage);
    ASSERT_EQ(1u, side->m_Hits.size());
    // The cast truncates: 0.7596 * 1000 is about 759.6 and becomes 759.
    EXPECT_EQ(int32_t((1.0f - 2500.0f / 10400.0f) * 1000.0f), side->m_Hits[0].damage);
    EXPECT_EQ(1u, behind->m_Hits.size());
    EXPECT_TRUE(high->m_Hits.empty());
    // The hits are those on 'front', 'behind' and 'side'.
    EXPECT_EQ(3, blast->GetHits());

    // Without a World nothing is hit, but the shot still counts as struck.
    m_Services->m_World = nullptr;
    ProjectileHandle* lost = Launch("Projectiles/Point.xml", "", kZero, kRight, nullptr, target, 1000, 100.0f);
    EXPECT_TRUE(lost->IsStruck());
    EXPECT_EQ(0, lost->GetHits());
    EXPECT_EQ(nullptr, lost->GetBestTarget());
    // Puts the World back before the tick that follows.
    m_Services->m_World = TestWorldToken();

    // Created at the target, it bursts on its first step.
    Tick(0.01f);
    // Its lifetime is 100 / 1 = 100 s, so it is the strike at launch and not age that ends it
    // after 0.01 s.
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, point->GetPhase());
}

TEST_F(ProjectileSystemTest, ABurstFansOutItsProjectilesAndPlaysItsDestruction)
{
    // Unlike the definitions of ProjectileText, the shell gets a graph with both nodes, so the
    // switch from 'main' to 'dest' can be observed.
    Write("Graphs/Shot.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/><scnn Name=\"dest\"/></KestXMLNodeFile>");
    // The shard names no speed of its own and has its own damage, which lets the checks tell what
    // it takes from the shell and what from its definition.
    Write("Projectiles/Shard.xml",
          "<Definition><ProjectileInfo Name='Shard'><Range Distance='100000'/><Explosion DamageIssueAmount='7'/>"
          "</ProjectileInfo></Definition>");
    const std::string shell =
        "<Definition><ComponentInfo><Params SceneGraphPath='Graphs/Shot.xml'/></ComponentInfo>"
        "<Physics><Body><Entity Type='Circle' Radius='2' Density='1'/></Body></Physics>"
        "<ProjectileInfo Name='Shell'><Range Distance='0'/><Life UseOffScreenRemoval='0'/>"
        "<Explosion DamageIssueAmount='90'><Projectile Path='Projectiles/Shard.xml' LaunchAmount='3' "
        "SpreadRange='90'/></Explosion></ProjectileInfo></Definition>";
    // The strong reference keeps the owner alive for the whole test, as the shards are compared
    // with it after the burst.
    KestStrongRef<GameObject> owner(NewManaged<GameObject>());
    ProjectileHandle* shot = Launch("Projectiles/Shell.xml", shell, Vector2(40.0f, 0.0f), Vector2(300.0f, 0.0f),
                                    owner.Get());
    ASSERT_NE(nullptr, shot->GetMainNode());
    EXPECT_EQ(kSceneNodePlaying, shot->GetMainNode()->GetState());
    // After the flush 'shot' points to a released object, so the last check goes through this weak
    // reference.
    KestWeakRef<GameObject> held(shot);

    Tick(0.1f);  // lifetime 0: the burst
    EXPECT_EQ(ProjectileHandle::kPhaseDestroying, shot->GetPhase());
    EXPECT_EQ(kSceneNodePaused, shot->GetMainNode()->GetState());
    EXPECT_EQ(kSceneNodePlaying, shot->GetDestructionNode()->GetState());
    EXPECT_FALSE(shot->IsFinished());
    // The shell stays in the list while its destruction plays, so it counts along with the three
    // shards.
    ASSERT_EQ(4u, Projectiles().GetLiveObjects().GetCount());
    // Collected and sorted before the comparison, so the test does not depend on the order in
    // which the list holds the shards.
    std::vector<float> angles;
    for (auto& entry : Projectiles().GetLiveObjects().GetObjects())
    {
        ProjectileHandle* shard = static_cast<ProjectileHandle*>(entry.first);
        if (shard == shot)
            continue;
        EXPECT_EQ(owner.Get(), shard->GetOwner());
        // The shard's own 7, not the 90 of the shell that launched it.
        EXPECT_EQ(7, shard->GetDamage());
        EXPECT_NEAR(300.0f, shard->GetSpeed(), 1e-2f);
        angles.push_back(shard->GetRotation());
    }
    std::sort(angles.begin(), angles.end());
    ASSERT_EQ(3u, angles.size());
    // The shell flies at 0 degrees and the fan is centred on that: a spread of 90 over three
    // shards gives steps of 90 / 2 = 45, with a shard on each edge.
    EXPECT_NEAR(-45.0f, angles[0], 1e-3f);
    EXPECT_NEAR(0.0f, angles[1], 1e-3f);
    EXPECT_NEAR(45.0f, angles[2], 1e-3f);

    Tick(0.1f);  // the empty 'dest' has played out
    EXPECT_TRUE(shot->IsFinished());
    EXPECT_EQ(kSceneNodePaused, shot->GetState());
    Projectiles().FlushDead();
    EXPECT_EQ(nullptr, held.Get());
    // Only the finished shell is flushed; the shards have a range of 100000 at speed 300 and are
    // still flying.
    EXPECT_EQ(3u, Projectiles().GetLiveObjects().GetCount());
}
