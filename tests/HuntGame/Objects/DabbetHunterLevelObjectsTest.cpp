// The hunt's level objects made by type as the map loader and the HUD make them: the spawn
// point's compass direction and movement restriction, the trigger volume's re-arm delay, the
// virtual controls' set-up, the terrain-effect object; and the hunt weapon handle's spread of
// a shotgun's shots around the aim point by the target's depth in a hunt level.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"

#include "KestGame/Objects/LevelObjectTestWorld.h"
#include "KestGame/Systems/WeaponTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Name and value pairs in the order given, as a map object would carry them. A vector lets a test
// append one more property to a base set.
typedef std::vector<std::pair<std::string, std::string>> Properties;

class HuntLevelObjectsTest : public LevelObjectFixture
{
protected:
    // Registration runs after the base set-up and before a test body, so the lookups by type id
    // and type name in these tests can find the hunt types.
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        RegisterHuntGameTypes();
    }
};
} // namespace

TEST_F(HuntLevelObjectsTest, TheSpawnPointTakesItsCompassDirectionFromTheTable)
{
    // The eight names count clockwise from North at 0 to NorthWest at 7. Anything else gives 9,
    // including "Num", "Invalid", an empty text and an absent property. The match is exact and
    // case-sensitive: "West" gives 6 but "west" gives 9.
    const struct
    {
        const char* text;  // null: the property is absent
        int32_t direction;
    } kCases[] = {
        {"North", 0}, {"NorthEast", 1}, {"East", 2}, {"SouthEast", 3}, {"South", 4}, {"SouthWest", 5},
        {"West", 6},  {"NorthWest", 7}, {"Num", 9},  {"Invalid", 9},   {"Westward", 9}, {"west", 9},
        {"", 9},      {nullptr, 9},
    };
    for (const auto& c : kCases)
    {
        Properties properties = {{"Name", "Buck01"}};
        // A null text adds no property at all, which keeps the absent case apart from the empty
        // one. Both must end at 9.
        if (c.text)
            properties.push_back({"CompassDirection", c.text});
        DabbetHunterSpawnPoint* point = Make<DabbetHunterSpawnPoint>(10.0f, 20.0f, 32, 32, properties);
        ASSERT_NE(point, nullptr) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(*point->GetType(), TypeId("dhsp"));
        EXPECT_EQ(point->m_CompassDirection, c.direction) << (c.text ? c.text : "(absent)");
        EXPECT_FALSE(point->m_bRestrictEnvironmentMovement);
        EXPECT_STREQ(point->m_Name.CStr(), "Buck01");  // the framework's properties still read
    }
    // The loop above checks that the restriction stays off when its property is absent; this point
    // carries only that property, so the flag is read without a name or a direction.
    DabbetHunterSpawnPoint* restricted =
        Make<DabbetHunterSpawnPoint>(0.0f, 0.0f, 32, 32, {{"RestrictEnvironmentMovement", "true"}});
    ASSERT_NE(restricted, nullptr);
    EXPECT_TRUE(restricted->m_bRestrictEnvironmentMovement);
}

TEST_F(HuntLevelObjectsTest, TheTriggerVolumeAnswersItsRearmDelayOnlyWhenAMessageIsConfigured)
{
    // A delay alone configures no message, so re-arming answers 0 rather than 2.5 and leaves
    // nothing pending.
    DabbetHunterTriggerVolume* quiet = Make<DabbetHunterTriggerVolume>(0.0f, 0.0f, 32, 32, {{"HUDMessageTriggerDelay", "2.5"}});
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(*quiet->GetType(), TypeId("ptvo"));
    EXPECT_FLOAT_EQ(quiet->RearmMessages(), 0.0f);
    EXPECT_FALSE(quiet->AreMessagesPending());

    // With a sender and a message name the same delay counts: re-arming returns 2.5, marks the
    // messages pending and starts the countdown at the full 2.5.
    DabbetHunterTriggerVolume* hud = Make<DabbetHunterTriggerVolume>(
        0.0f, 0.0f, 32, 32,
        {{"HUDSenderName", "HUD"}, {"HUDMessageName", "ShowTip"}, {"HUDMessageTriggerDelay", "2.5"}});
    ASSERT_NE(hud, nullptr);
    EXPECT_FLOAT_EQ(hud->RearmMessages(), 2.5f);
    EXPECT_TRUE(hud->AreMessagesPending());
    EXPECT_FLOAT_EQ(hud->GetMessageCountdown(), 2.5f);

    // A level message without any HUD message is enough too. Its delay still comes from
    // HUDMessageTriggerDelay, here 1, in spite of that property's name.
    DabbetHunterTriggerVolume* level = Make<DabbetHunterTriggerVolume>(
        0.0f, 0.0f, 32, 32, {{"LevelSenderName", "Gate"}, {"LevelMessageName", "Open"}, {"HUDMessageTriggerDelay", "1"}});
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(level->RearmMessages(), 1.0f);
}

TEST_F(HuntLevelObjectsTest, TheControlsAndTheTerrainEffectAreMadeByTheirTypes)
{
    // Made through the registry from the hashed type name, not through Make, because the controls
    // are not placed in the map with a position, size and properties.
    VirtualControlSystem* controls = NodeTypeRegistry<VirtualControlSystem>::Instance().Create(
        "HuntLevelObjectsTest", TypeName("DabbetHunterVirtualControlSystem").id, nullptr);
    ASSERT_NE(controls, nullptr);
    // The strong reference keeps the controls alive for the checks below and lets go of them at
    // the end of the test.
    KestStrongRef<VirtualControlSystem> held(controls);
    EXPECT_EQ(*controls->GetType(), TypeName("DabbetHunterVirtualControlSystem").id);
    EXPECT_EQ(controls->Init(), 1);

    DabbetHunterTerrainEffectObject* effect = Make<DabbetHunterTerrainEffectObject>(0.0f, 0.0f, 32, 32, {});
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(*effect->GetType(), TypeId("dhte"));
    EXPECT_EQ(NodeCast<KestGameSceneNode>(effect), nullptr);  // its own type, not the base's

    WeaponHandle* weapon = NewWeaponOfType(TypeId("dhwh"));
    ASSERT_NE(weapon, nullptr);
    KestStrongRef<WeaponHandle> keep(weapon);
    EXPECT_EQ(*weapon->GetType(), TypeId("dhwh"));
}

// ---------------------------------------------------------------------------
// The shot spread
// ---------------------------------------------------------------------------

namespace
{
const char kBullet[] = "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'>"
                       "<CategoryBits><Bit Type='Projectile'/></CategoryBits></Entity></Body></Physics>"
                       "<ProjectileInfo Name='Pellet'><Range Distance='1000'/></ProjectileInfo></Definition>";

/// A hunt weapon handle that records the shots of its spread before they launch.
class RecordingHuntWeapon : public DabbetHunterWeaponHandle
{
public:
    // The arguments are copied by value, so a test can still check them after the launch, whatever
    // becomes of the projectile.
    struct Shot
    {
        Vector2 start;
        Vector2 direction;
        Vector2 velocity;
        Vector2 target;
    };
    std::vector<Shot> m_Shots;

protected:
    // The shot is passed on to the real launch after it is noted. Projectiles therefore still
    // appear, and a test can compare the noted shots with the live count.
    void LaunchShot(const char* path, GameObject* owner, const Vector2& start, const Vector2& direction,
                    const Vector2& velocity, const Vector2& target) override
    {
        m_Shots.push_back(Shot{start, direction, velocity, target});
        DabbetHunterWeaponHandle::LaunchShot(path, owner, start, direction, velocity, target);
    }
};

// Installed as the services' weapon factory. MakeWeapon relies on it: its static_cast holds only
// while new weapon handles come from here.
WeaponHandle* NewRecordingHuntWeapon()
{
    return new RecordingHuntWeapon();
}

/// A hunt level 320 high: depth scale 1.0 at the bottom to 0.2 at the top.
class BandStory : public DabbetHunterStory
{
public:
    // Y grows upwards, so top is the larger value. The shot spread test places its target against
    // these limits.
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = 0.0f;
        *right = 960.0f;
    }
};

class HuntWeaponSpreadTest : public SystemsFixture
{
protected:
    // The factory has to be in place before the first MakeWeapon. The level is a member of this
    // fixture and not a heap object, so it is marked unmanaged before the services are given its
    // address.
    void AfterSetUp() override
    {
        SystemsFixture::AfterSetUp();
        Write("Projectiles/Pellet.xml", kBullet);
        m_Services->m_WeaponFactory = &NewRecordingHuntWeapon;
        m_Level.m_bManaged = false;
        m_Services->m_Level = &m_Level;
    }
    // Undone before the base tears down the systems: the weapons are released first, then the
    // services forget the level, which is destroyed along with the fixture.
    void BeforeTearDown() override
    {
        m_Weapons.clear();
        m_Services->m_Level = nullptr;
        SystemsFixture::BeforeTearDown();
    }
    // The projectile and fire texts are pasted in as raw XML attributes, so an empty text leaves
    // an element without attributes. The file name takes the number of weapons made so far, S0.xml
    // then S1.xml, so no weapon overwrites another's definition within a test.
    RecordingHuntWeapon* MakeWeapon(const std::string& category, const std::string& projectile, const std::string& fire)
    {
        const std::string path = "Weapons/S" + std::to_string(m_Weapons.size()) + ".xml";
        Write(path, "<Definition><WeaponInfo Name='Gun' Identifier='gun' Category='" + category +
                        "'></WeaponInfo><Projectile " + projectile + "/><FireParams " + fire + "/></Definition>");
        WeaponHandle* weapon = m_Services->NewWeaponHandle();
        // Held before it is created, so the fixture owns the handle even if CreateWeapon fails.
        // That failure is an EXPECT because a gtest ASSERT cannot be used in a function that
        // returns a value.
        m_Weapons.emplace_back(weapon);
        EXPECT_EQ(1, m_Services->CreateWeapon("HuntWeaponSpreadTest", path.c_str(), weapon, nullptr));
        weapon->Play();
        return static_cast<RecordingHuntWeapon*>(weapon);
    }
    size_t LiveProjectiles() { return m_Systems->m_ProjectileManager.GetLiveObjects().GetCount(); }

    BandStory m_Level;
    std::vector<KestStrongRef<WeaponHandle>> m_Weapons;
    const Vector2 kMuzzle{40.0f, 60.0f};
    const Vector2 kAim{500.0f, 300.0f};
    const Vector2 kVelocity{300.0f, 0.0f};
};
} // namespace

TEST_F(HuntWeaponSpreadTest, AShotgunSpreadsItsShotsOnACircleThatGrowsWithTheTargetsDistance)
{
    KestStrongRef<HitRecorder> shooter(NewManaged<HitRecorder>());
    KestStrongRef<HitRecorder> target(NewManaged<HitRecorder>());
    // The spread takes its depth from the shooter's target, not from the shooter or the aim point.
    // Without this link the shots would all go to the aim point, as checked further down.
    shooter->SetTarget(target.Get());
    target->m_bOwnYSort = true;
    RecordingHuntWeapon* shotgun = MakeWeapon("Shotgun", "Path='Projectiles/Pellet.xml' ShotPerProjectile='5'", "");

    // The radius from the target's depth scale: the top of the band is the farthest (0.2).
    const struct
    {
        // The radius falls from 50 at scale 0 to 25 at scale 1, so 0.2 gives 50 - 25 * 0.2 = 45. A
        // sortY of -1 lies just below the band and still gets the bottom's 25.
        float sortY;
        float radius;
    } kCases[] = {{319.0f, 45.0f}, {-1.0f, 25.0f}};
    for (const auto& c : kCases)
    {
        shotgun->m_Shots.clear();
        // Clearing the noted shots does not remove launched projectiles, so the live count is
        // compared with its value before this volley.
        const size_t before = LiveProjectiles();
        target->m_YSort = Vector2(0.0f, c.sortY);
        EXPECT_EQ(shotgun->FireShots(shooter.Get(), shooter.Get(), kMuzzle, 7, kVelocity, kAim), 1);
        ASSERT_EQ(shotgun->m_Shots.size(), 5u);
        EXPECT_EQ(LiveProjectiles(), before + 5);
        for (const RecordingHuntWeapon::Shot& shot : shotgun->m_Shots)
        {
            EXPECT_FLOAT_EQ(shot.start.x, kMuzzle.x);
            EXPECT_FLOAT_EQ(shot.start.y, kMuzzle.y);
            EXPECT_FLOAT_EQ(shot.velocity.x, kVelocity.x);
            // The offset is measured from the aim point, not the muzzle. With radius 45, a shot
            // whose direction is (0, 1) is expected to aim at (500, 345).
            const float dx = shot.target.x - kAim.x;
            const float dy = shot.target.y - kAim.y;
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.radius, 0.05f) << c.sortY;
            // Each target lies along its own launch direction from the aim point.
            EXPECT_NEAR(dx, shot.direction.x * c.radius, 0.05f);
            EXPECT_NEAR(dy, shot.direction.y * c.radius, 0.05f);
        }
    }
    // The scale is clamped to 0 and 1 at both ends: -3 gives the same 50 as 0, and 2 the same 25
    // as 1.
    EXPECT_FLOAT_EQ(DabbetHunterWeaponHandle::SpreadRadiusForDepthScale(0.0f), 50.0f);
    EXPECT_FLOAT_EQ(DabbetHunterWeaponHandle::SpreadRadiusForDepthScale(-3.0f), 50.0f);
    EXPECT_FLOAT_EQ(DabbetHunterWeaponHandle::SpreadRadiusForDepthScale(1.0f), 25.0f);
    EXPECT_FLOAT_EQ(DabbetHunterWeaponHandle::SpreadRadiusForDepthScale(2.0f), 25.0f);

    // No target, a rifle, or no hunt level: every shot goes at the aim point itself.
    const auto allAtAim = [&](RecordingHuntWeapon* weapon, GameObject* shooterObject) {
        // The same shotgun is used several times, so shots noted earlier must go before the five
        // are counted.
        weapon->m_Shots.clear();
        EXPECT_EQ(weapon->FireShots(shooterObject, shooterObject, kMuzzle, 0, kVelocity, kAim), 1);
        EXPECT_EQ(weapon->m_Shots.size(), 5u);
        for (const RecordingHuntWeapon::Shot& shot : weapon->m_Shots)
        {
            EXPECT_FLOAT_EQ(shot.target.x, kAim.x);
            EXPECT_FLOAT_EQ(shot.target.y, kAim.y);
        }
    };
    KestStrongRef<HitRecorder> untargeted(NewManaged<HitRecorder>());
    allAtAim(shotgun, untargeted.Get());
    allAtAim(shotgun, nullptr);
    // Same projectile and shot count as the shotgun, and a shooter with a target, so the category
    // alone turns the spread off.
    RecordingHuntWeapon* rifle = MakeWeapon("Sniper Rifle", "Path='Projectiles/Pellet.xml' ShotPerProjectile='5'", "");
    allAtAim(rifle, shooter.Get());
    // Cleared last, since the cases before it need the level. Weapon and shooter are the pair that
    // spread above, so only the missing level makes the difference.
    m_Services->m_Level = nullptr;
    allAtAim(shotgun, shooter.Get());
}

TEST_F(HuntWeaponSpreadTest, NoShotsOrNoProjectileFireNothing)
{
    KestStrongRef<HitRecorder> shooter(NewManaged<HitRecorder>());
    // Without ShotPerProjectile there are no extra shots to fire, and the answer is 0.
    RecordingHuntWeapon* single = MakeWeapon("Shotgun", "Path='Projectiles/Pellet.xml'", "");
    EXPECT_EQ(single->FireShots(shooter.Get(), shooter.Get(), kMuzzle, 0, kVelocity, kAim), 0);
    // Shots are configured but no projectile path is. The answer is still 1, so a result of 1 does
    // not prove that anything was launched; the empty list and the live count show that.
    RecordingHuntWeapon* empty = MakeWeapon("Shotgun", "ShotPerProjectile='5'", "");
    EXPECT_EQ(empty->FireShots(shooter.Get(), shooter.Get(), kMuzzle, 0, kVelocity, kAim), 1);
    EXPECT_TRUE(empty->m_Shots.empty());
    EXPECT_EQ(LiveProjectiles(), 0u);
    // Never passed through CreateWeapon, so it has no definition to read shots from and answers 0.
    RecordingHuntWeapon unbound;
    EXPECT_EQ(unbound.FireShots(shooter.Get(), shooter.Get(), kMuzzle, 0, kVelocity, kAim), 0);

    // A fired shotgun's extra shots come through the spread: one shot and its five.
    KestStrongRef<HitRecorder> owner(NewManaged<HitRecorder>());
    RecordingHuntWeapon* shotgun = MakeWeapon("Shotgun", "Path='Projectiles/Pellet.xml' LaunchForce='300' ShotPerProjectile='5'", "");
    ASSERT_TRUE(shotgun->Fire(owner.Get(), Vector2(1.0f, 0.0f), kAim));
    // The main shot does not pass through LaunchShot, so only the five extra ones are noted, while
    // 1 + 5 = 6 projectiles are live.
    EXPECT_EQ(shotgun->m_Shots.size(), 5u);
    EXPECT_EQ(LiveProjectiles(), 6u);
}
