// Weapons: the firing state cycle, the spread of a shot, ammunition and cartridge changes,
// the effective stats of the player's upgrades, World pauses, the parts of the scene graph
// and the barrel motion.

#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestGame/Manager/ManagerRegistration.h"
#include "KestGame/Systems/WeaponTestSupport.h"
#include "Support/KestSpriteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
const char kHandleTag[] = "WeaponHandleTest";

const char kBullet[] = "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'>"
                       "<CategoryBits><Bit Type='Projectile'/></CategoryBits></Entity></Body></Physics>"
                       "<ProjectileInfo Name='Bullet'><Range Distance='1000'/></ProjectileInfo></Definition>";

/// A weapon definition: the projectile element's and the fire parameters' attributes.
std::string WeaponText(const std::string& projectile, const std::string& fire, const std::string& info = "")
{
    // The arguments are pasted in as raw attribute text. An empty one leaves its element present
    // without those attributes, so the weapon takes its defaults for them.
    return "<Definition><WeaponInfo Name='Rifle' Identifier='rifle' " + info + ">" + "</WeaponInfo><Projectile " +
           projectile + "/><FireParams " + fire + "/></Definition>";
}

class WeaponHandleTest : public SystemsFixture
{
protected:
    void AfterSetUp() override
    {
        SystemsFixture::AfterSetUp();
        Write("Projectiles/Bullet.xml", kBullet);
    }
    void BeforeTearDown() override
    {
        // The weapons are released while the systems they were created through still exist; the
        // base teardown comes after.
        m_Weapons.clear();
        SystemsFixture::BeforeTearDown();
    }

    /// A weapon of the game's class bound to the definition text for the owner (refreshed:
    /// ready with a full cartridge), playing.
    WeaponHandle* MakeWeapon(const std::string& text, GameObject* owner = nullptr)
    {
        // The index gives every weapon its own file, W0.xml, then W1.xml. A repeated path could
        // find a definition that is already loaded instead of the text just written.
        const std::string path = "Weapons/W" + std::to_string(m_Weapons.size()) + ".xml";
        Write(path, text);
        WeaponHandle* weapon = m_Services->NewWeaponHandle();
        // The fixture holds the strong reference, so the raw pointer returned to the test stays
        // valid until teardown.
        m_Weapons.emplace_back(weapon);
        // A non-fatal check, since the fatal ASSERT macros of GoogleTest can only be used in
        // functions that return void.
        EXPECT_EQ(1, m_Services->CreateWeapon(kHandleTag, path.c_str(), weapon, owner));
        weapon->Play();
        return weapon;
    }
    size_t LiveProjectiles() { return m_Systems->m_ProjectileManager.GetLiveObjects().GetCount(); }
    /// The launch angles (degrees) of the live projectiles, in increasing order.
    std::vector<float> LaunchAngles()
    {
        std::vector<float> angles;
        for (auto& entry : m_Systems->m_ProjectileManager.GetLiveObjects().GetObjects())
            angles.push_back(entry.first->GetRotation());
        // Sorted so that a test can compare angles by index, whatever order the live set is walked
        // in.
        std::sort(angles.begin(), angles.end());
        return angles;
    }

    std::vector<KestStrongRef<WeaponHandle>> m_Weapons;
    const Vector2 kRight{1.0f, 0.0f};
    const Vector2 kNoTarget{0.0f, 0.0f};
};

}  // namespace

TEST_F(WeaponHandleTest, AShotRunsTheFireDelayAndTheReloadWaitBackToReady)
{
    // No CartridgeSize is given, so the ammunition reads as the largest int32_t and never limits
    // the shots here. The times used are exact binary fractions, so the ticks add up to the limits
    // without rounding error.
    WeaponHandle* weapon =
        MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300'", "FireDelay='0.5' ReloadTime='0.25'"));
    ASSERT_EQ(WeaponHandle::kFireStateReady, weapon->GetFireState());
    EXPECT_EQ(2147483647, weapon->GetAmmo());
    EXPECT_FLOAT_EQ(300.0f, weapon->GetLaunchForce());
    EXPECT_EQ(TypeId('w', 'e', 'a', 'p'), *weapon->GetType());
    EXPECT_EQ(16384u, weapon->GetCategoryBits());
    EXPECT_EQ(4, weapon->GetTimerIndex());

    ASSERT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    EXPECT_TRUE(weapon->IsFiring());
    // In the tick the state became 9 the delay has not started: a second shot goes.
    EXPECT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(2u, LiveProjectiles());
    // Half of the 0.5 fire delay. This tick starts the delay, which is why the next shot is
    // refused although the one before it was not.
    Tick(0.25f);
    EXPECT_FALSE(weapon->Fire(nullptr, kRight, kNoTarget));  // the delay runs
    // The delay is now complete at 0.25 + 0.25, and the weapon moves on to the 0.25 reload wait
    // instead of becoming ready.
    Tick(0.25f);
    EXPECT_EQ(WeaponHandle::kFireStateReloadWait, weapon->GetFireState());
    EXPECT_FALSE(weapon->Fire(nullptr, kRight, kNoTarget));
    Tick(0.125f);
    EXPECT_EQ(WeaponHandle::kFireStateReloadWait, weapon->GetFireState());
    // 0.125 + 0.125 fills the reload wait, and only now is a shot accepted again.
    Tick(0.125f);
    EXPECT_EQ(WeaponHandle::kFireStateReady, weapon->GetFireState());
    EXPECT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    // Two projectiles from the first tick and this one; the refused shots added none.
    EXPECT_EQ(3u, LiveProjectiles());

    // Without a reload time the fire delay leads straight back to ready.
    WeaponHandle* quick = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5'"));
    ASSERT_TRUE(quick->Fire(nullptr, kRight, kNoTarget));
    Tick(0.5f);
    EXPECT_EQ(WeaponHandle::kFireStateReady, quick->GetFireState());

    // Empty and changing refuse.
    for (int32_t state : {WeaponHandle::kFireStateEmpty, WeaponHandle::kFireStateChangingCartridge})
    {
        // The state is forced on a weapon that was just ready and has no cartridge limit, so the
        // refusal can come only from the state.
        quick->SetFireState(state);
        EXPECT_FALSE(quick->Fire(nullptr, kRight, kNoTarget)) << state;
    }
}

TEST_F(WeaponHandleTest, AWeaponWithoutAProjectileFiresWithoutSpendingAmmo)
{
    // The projectile element has no Path, so there is nothing to launch, while the cartridge of
    // three would show a round being spent.
    WeaponHandle* weapon = MakeWeapon(WeaponText("LaunchForce='300'", "CartridgeSize='3'"));
    EXPECT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(WeaponHandle::kFireStateFiring, weapon->GetFireState());
    EXPECT_EQ(3, weapon->GetAmmo());
    EXPECT_EQ(0u, LiveProjectiles());

    // An unbound weapon does nothing and answers the neutral values.
    KestStrongRef<WeaponHandle> empty(NewManaged<WeaponHandle>());
    // This handle never went through CreateWeapon, so it has no definition; every getter below
    // must cope with that.
    EXPECT_FALSE(empty->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(0, empty->GetCartridgeSize());
    EXPECT_EQ(nullptr, empty->GetWeaponName());
    EXPECT_STREQ("", empty->GetIdentifierText());
    EXPECT_EQ(TypeId(), empty->GetArmType());
    const TypeId time('t', 'i', 'm', 'e');
    // Zero here means that the message was not handled.
    EXPECT_EQ(0, empty->HandleMessage(&time, &time));
}

TEST_F(WeaponHandleTest, AShotSpreadsItsProjectilesFromTheAimMinusHalfTheRange)
{
    struct Case
    {
        int amount;
        float range;
        std::vector<float> angles;
    };
    // The first projectile leaves at minus half the range and the last at plus half: for 30
    // degrees and three projectiles that is -15, 0 and 15. A single projectile keeps the first
    // angle, -15, and is not centred. An amount of zero launches nothing.
    const Case cases[] = {
        {3, 30.0f, {-15.0f, 0.0f, 15.0f}},
        {1, 30.0f, {-15.0f}},
        {1, 0.0f, {0.0f}},
        {0, 30.0f, {}},
    };
    for (const Case& c : cases)
    {
        // The projectiles of the previous case would otherwise still be live and be counted among
        // this case's angles.
        m_Systems->m_ProjectileManager.ClearInstances();
        WeaponHandle* weapon = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300' LaunchAmount='" +
                                                         std::to_string(c.amount) + "' SpreadRange='" +
                                                         std::to_string(c.range) + "'",
                                                     ""));
        // Fire reports success even for the case that launches no projectile.
        EXPECT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
        const std::vector<float> angles = LaunchAngles();
        // Fatal, because the loop below indexes both lists by the length of one of them.
        ASSERT_EQ(c.angles.size(), angles.size()) << c.amount << " " << c.range;
        for (size_t i = 0; i < angles.size(); ++i)
            EXPECT_NEAR(c.angles[i], angles[i], 1e-3f) << c.amount << " " << c.range;
    }
}

TEST_F(WeaponHandleTest, TheCartridgeRunsOutAndIsChanged)
{
    // Two rounds and three projectiles a shot: two leave and the change starts.
    WeaponHandle* weapon = MakeWeapon(
        WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300' LaunchAmount='3'",
                   "CartridgeSize='2' CartridgeChangeTime='1'"));
    // The amount is cut to the rounds left: three are wanted, two are in the cartridge, so two
    // leave and the count ends at 0, not below.
    ASSERT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(2u, LiveProjectiles());
    EXPECT_EQ(0, weapon->GetAmmo());
    // The change begins within the same Fire call that spent the last round, without waiting for a
    // tick.
    EXPECT_TRUE(weapon->IsChangingCartridge());
    Tick(0.75f);
    // 1 second less the 0.75 that has passed.
    EXPECT_FLOAT_EQ(0.25f, weapon->GetCartridgeChangeTimeRemaining());
    EXPECT_FALSE(weapon->Fire(nullptr, kRight, kNoTarget));
    Tick(0.25f);
    EXPECT_EQ(WeaponHandle::kFireStateReady, weapon->GetFireState());
    // The cartridge is refilled only when the change ends, together with the return to ready.
    EXPECT_EQ(2, weapon->GetAmmo());
    EXPECT_FLOAT_EQ(0.0f, weapon->GetCartridgeChangeTimeRemaining());  // the leftover timer counts

    // Without the automatic change the weapon waits empty until Reload.
    WeaponHandle* manual = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300'",
                                                 "CartridgeSize='1' CartridgeChangeAutomatic='0' "
                                                 "CartridgeChangeTime='0.5'"));
    manual->Reload();  // a full cartridge: nothing
    EXPECT_EQ(WeaponHandle::kFireStateReady, manual->GetFireState());
    // The only round is spent. With the automatic change switched off the state becomes empty,
    // where the first weapon went straight into its change.
    ASSERT_TRUE(manual->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(WeaponHandle::kFireStateEmpty, manual->GetFireState());
    // Twice the change time passes, which shows that no change is running unseen.
    Tick(1.0f);
    EXPECT_EQ(WeaponHandle::kFireStateEmpty, manual->GetFireState());
    EXPECT_FALSE(manual->Fire(nullptr, kRight, kNoTarget));
    // The same call that did nothing on a full cartridge starts the change on an empty one, and
    // the 0.5 seconds count from here.
    manual->Reload();
    EXPECT_TRUE(manual->IsChangingCartridge());
    Tick(0.5f);
    EXPECT_EQ(1, manual->GetAmmo());
    EXPECT_EQ(WeaponHandle::kFireStateReady, manual->GetFireState());
}

TEST_F(WeaponHandleTest, RefusedProjectilesCostNoRoundAndExtraShotsAreFree)
{
    KestStrongRef<GameObject> owner(NewManaged<GameObject>());
    WeaponHandle* weapon =
        MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300' ShotPerProjectile='2' "
                              "ShotSpreadRangeInDegrees='20'",
                              "CartridgeSize='5'"),
                   owner.Get());
    ASSERT_TRUE(weapon->Fire(owner.Get(), kRight, kNoTarget));
    EXPECT_EQ(3u, LiveProjectiles());  // the shot and its two extra projectiles
    // Three projectiles left but only the shot itself costs a round: 5 - 1 = 4.
    EXPECT_EQ(4, weapon->GetAmmo());
    // The owner's record gains one miss and no hit at the launch.
    EXPECT_EQ(1, owner->GetMisses());  // the extra ones are not recorded
    EXPECT_EQ(0, owner->GetHits());
    // The extra projectiles are only bounded, not fixed: a range of 20 degrees allows up to 10 on
    // either side of the aim.
    for (float angle : LaunchAngles())
        EXPECT_LE(std::fabs(angle), 10.0f);

    // With the live set full the shot launches nothing and keeps its rounds.
    ProjectileManager& projectiles = m_Systems->m_ProjectileManager;
    // The set is filled directly through the manager, so neither the weapon's rounds nor the
    // owner's record change. The fatal check also ends the loop if a creation fails; the count
    // would then never reach the limit.
    while (projectiles.GetLiveObjects().GetCount() < ProjectileManager::kMaxLiveProjectiles)
        ASSERT_TRUE(projectiles.CreateProjectile("Projectiles/Bullet.xml", nullptr, Vector2(), kRight, kRight, Vector2(),
                                                 kNoTarget, ProjectileManager::kKeepGravityScale, -1, 0.0f)
                        .Get());
    // The earlier shot left the weapon in its firing state. Forcing it ready leaves the full live
    // set as the one reason for nothing being launched.
    weapon->SetFireState(WeaponHandle::kFireStateReady);
    // The shot still counts as fired, yet with no projectile made neither the rounds nor the
    // misses move.
    EXPECT_TRUE(weapon->Fire(owner.Get(), kRight, kNoTarget));
    EXPECT_EQ(4, weapon->GetAmmo());
    EXPECT_EQ(1, owner->GetMisses());
}

TEST_F(WeaponHandleTest, ThePlayersWeaponFiresWithTheUpgradeLevelsItOwns)
{
    static bool s_Registered = false;
    // The flag is static so that the manager types are registered once per process, even if the
    // test is repeated.
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterManagerTypes();
    }
    // The base values are damage 10 and cartridge 4. The upgrade lists are counted from zero:
    // damage 20, 30, 40 for levels 0 to 2, and cartridge 8 for level 0.
    const std::string text = "<Definition><WeaponInfo Name='Rifle' Identifier='rifle'>"
                             "<DamageAmt><Upgrade DamageAmt='20'/><Upgrade DamageAmt='30'/>"
                             "<Upgrade DamageAmt='40'/></DamageAmt>"
                             "<CartridgeSize><Upgrade CartridgeSize='8'/></CartridgeSize></WeaponInfo>"
                             "<Projectile Path='Projectiles/Bullet.xml' DamageAmt='10'/>"
                             "<FireParams CartridgeSize='4' FireDelay='0.5'/></Definition>";
    PlayerInventory inventory;
    // The category's type text decides the class of the items it creates, so it must be set before
    // the item is made; the cast below depends on it.
    inventory.GetCategory(PlayerInventory::kCategoryWeapons)->SetTypeText("InventoryItemWeapon");
    // The item has the same name as the Identifier in the weapon's definition, which is how the
    // weapon finds its item.
    InventoryItemWeapon* item = NodeCast<InventoryItemWeapon>(
        inventory.FindOrCreateItemAt(PlayerInventory::kCategoryWeapons, TypeName("rifle").id, "rifle", 1, false));
    ASSERT_NE(nullptr, item);
    item->GetTrack(kWeaponUpgradeDamage)->m_UpgradeIndex = 2;
    // A level that is still importing is not used yet, so damage falls back from level 2 (40) to
    // level 1 (30).
    item->GetTrack(kWeaponUpgradeDamage)->m_bImporting = true;
    item->GetTrack(kWeaponUpgradeAmmo)->m_UpgradeIndex = 0;
    m_Services->m_Inventory = &inventory;

    KestStrongRef<GameObject> player(MakeStatic("Characters/Player.xml", "<Definition/>", 0.0f, 0.0f,
                                                kCategoryCharacter));
    // Player and inventory are both set before the weapon is made, so its first full cartridge
    // already has the upgraded 8 rounds and not the base 4.
    m_Services->m_Player = player.Get();
    WeaponHandle* weapon = MakeWeapon(text, player.Get());
    EXPECT_EQ(player.Get(), weapon->GetOwner());
    EXPECT_EQ(item, weapon->GetPlayerInventoryItem());
    EXPECT_EQ(30, weapon->GetEffectiveDamageAmt());  // level 2 still importing: level 1
    EXPECT_EQ(8, weapon->GetCartridgeSize());
    EXPECT_EQ(8, weapon->GetAmmo());
    ASSERT_TRUE(weapon->Fire(player.Get(), kRight, kNoTarget));
    ASSERT_EQ(1u, LiveProjectiles());
    auto live = m_Systems->m_ProjectileManager.GetLiveObjects().GetObjects().begin();
    // The projectile carries the effective damage, not the 10 written in the projectile element.
    EXPECT_EQ(30, static_cast<ProjectileHandle*>(live->first)->GetDamage());

    // Another character carries base values; so does the player's weapon in a category whose
    // item is not a weapon item.
    KestStrongRef<GameObject> other(MakeStatic("Characters/Player.xml", "", 0.0f, 0.0f, kCategoryCharacter));
    // The same definition and the same inventory, but the owner is not the player, so no item
    // applies and the base values 10 and 4 stand.
    WeaponHandle* theirs = MakeWeapon(text, other.Get());
    EXPECT_EQ(nullptr, theirs->GetPlayerInventoryItem());
    EXPECT_EQ(10, theirs->GetEffectiveDamageAmt());
    EXPECT_EQ(4, theirs->GetCartridgeSize());

    PlayerInventory plain;
    // This category creates items of the plain class. One named rifle exists, yet it holds no
    // upgrade tracks for the weapon to read.
    plain.GetCategory(PlayerInventory::kCategoryWeapons)->SetTypeText("InventoryItem");
    ASSERT_NE(nullptr,
              plain.FindOrCreateItemAt(PlayerInventory::kCategoryWeapons, TypeName("rifle").id, "rifle", 1, false));
    // The inventory is exchanged under the existing weapon, whose answers change at once: the item
    // is looked up when asked for, not remembered from the binding.
    m_Services->m_Inventory = &plain;
    EXPECT_EQ(nullptr, weapon->GetPlayerInventoryItem());
    EXPECT_EQ(10, weapon->GetEffectiveDamageAmt());
    // Both inventories and the player end with this function, while the weapons live on until
    // teardown. The services must not keep pointers to them.
    m_Services->m_Inventory = nullptr;
    m_Services->m_Player = nullptr;
}

TEST_F(WeaponHandleTest, APopUpOverTheWorldHoldsTheTimers)
{
    // Two projectiles from a cartridge of two empty it in one shot, so this weapon goes directly
    // into its cartridge change.
    WeaponHandle* weapon = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchAmount='2'",
                                                 "FireDelay='0.5' ReloadTime='0.5' CartridgeSize='2' "
                                                 "CartridgeChangeTime='0.5'"));
    WeaponHandle* firing = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5' ReloadTime='0.5'"));
    WeaponHandle* waiting = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5' ReloadTime='0.5'"));
    ASSERT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    ASSERT_TRUE(firing->Fire(nullptr, kRight, kNoTarget));
    // Requests the reload wait directly, without a shot, so that the three weapons cover the three
    // timed states at once.
    waiting->SetState(WeaponHandle::kRequestReloadWait);
    ASSERT_TRUE(weapon->IsChangingCartridge());
    m_Services->m_bWorldActive = false;
    // Longer than each of the 0.5 waits, so any timer that still ran would have changed its
    // weapon's state.
    Tick(1.0f);
    EXPECT_TRUE(weapon->IsChangingCartridge());
    EXPECT_TRUE(firing->IsFiring());
    EXPECT_EQ(WeaponHandle::kFireStateReloadWait, waiting->GetFireState());
    // Nothing of the held tick was added to the timer, so none of it is made up for later.
    EXPECT_FLOAT_EQ(0.0f, weapon->GetStateTimer());
    m_Services->m_bWorldActive = true;
    // One full wait after the World resumes, and each weapon advances by exactly one state; the
    // firing one stops at its reload wait.
    Tick(0.5f);
    EXPECT_EQ(WeaponHandle::kFireStateReady, weapon->GetFireState());
    EXPECT_EQ(WeaponHandle::kFireStateReloadWait, firing->GetFireState());
    EXPECT_EQ(WeaponHandle::kFireStateReady, waiting->GetFireState());
}

// ---------------------------------------------------------------------------
// Parts
// ---------------------------------------------------------------------------

namespace
{
/// A sprite bound to a sheet with the locators (one position each, on every frame).
KestSpriteHandle* AddLocatorSprite(KestSceneNode* parent, const char* name,
                                   const std::vector<std::pair<std::string, std::pair<float, float>>>& locators,
                                   std::vector<KestStrongRef<KestTestSpriteSheet>>* sheets)
{
    KestSheetLayout layout;
    // With a single frame, each locator needs just one position.
    layout.frameCount = 1;
    for (const auto& locator : locators)
        layout.locators.emplace_back(locator.first, std::vector<std::pair<float, float>>{locator.second});
    KestStrongRef<KestTestSpriteSheet> sheet = KestMakeSheet(layout);
    // The caller's list keeps the sheet alive after this function returns, for as long as the
    // sprite bound to it is in use.
    sheets->push_back(sheet);
    KestSpriteHandle* sprite = AddTestNode<KestSpriteHandle>(parent, name);
    sheet->Bind(sprite, "test");
    return sprite;
}
}  // namespace

TEST_F(WeaponHandleTest, ThePartsAreFoundAndTheBarrelSlides)
{
    WeaponHandle* weapon = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5'"));
    std::vector<KestStrongRef<KestTestSpriteSheet>> sheets;
    KestStrongRef<KestSceneNode> root(NewManaged<KestSceneNode>());
    KestSceneNode* main = AddTestNode(root.Get(), "main");
    // The locators cover both ends of the barrel's travel and the primary grip. Secondary grip,
    // recoil and shell casing are left out on purpose, to see what the weapon does without them.
    KestSpriteHandle* body = AddLocatorSprite(main, "body",
                                              {{"Muzzle", {30.0f, 0.0f}},
                                               {"BarrelStart", {10.0f, 2.0f}},
                                               {"BarrelEnd", {20.0f, 4.0f}},
                                               {"PrimaryGrip", {-5.0f, 0.0f}}},
                                              &sheets);
    KestSceneNode* barrel = AddTestNode(body, "barr");
    KestSpriteHandle* barrelBody = AddLocatorSprite(barrel, "body", {{"Muzzle", {8.0f, 1.0f}}}, &sheets);
    KestSceneNode* muzzle = AddTestNode(body, "muzz");
    KestSceneNode* recoil = AddTestNode(body, "reco");
    KestSceneNode* shell = AddTestNode(body, "shel");
    // The root is named and attached before BindSceneGraph looks for the parts under it, and the
    // refresh comes after the binding.
    weapon->SetSceneGraphRoot(root.Get());
    root->SetParent(weapon);
    weapon->BindSceneGraph();
    SendSystemRefresh(weapon);

    EXPECT_EQ(body, weapon->GetBody());
    ASSERT_NE(nullptr, weapon->GetPrimaryGrip());
    EXPECT_EQ(nullptr, weapon->GetSecondaryGrip());
    EXPECT_EQ(barrel, weapon->GetBarrel());
    // The barrel's own muzzle wins; the recoil falls back to nothing on either sprite.
    EXPECT_EQ(barrelBody->GetLocatorNode("Muzzle"), weapon->GetMuzzleLocator());
    // Binding moves the effect node: it was added under the body and now hangs from the locator
    // found for it, so it follows the barrel.
    EXPECT_EQ(weapon->GetMuzzleLocator(), muzzle->GetParent());
    EXPECT_EQ(nullptr, weapon->GetRecoilLocator());
    // Without a locator of its own a part stays where it was added, under the body.
    EXPECT_EQ(body, recoil->GetParent());
    EXPECT_EQ(body, shell->GetParent());  // no "ShellCasing" locator
    Vector4 at;
    ASSERT_TRUE(weapon->GetMuzzlePosition(&at));

    weapon->Play();
    // Starting the weapon does not start the muzzle effect; it waits paused for a shot.
    EXPECT_EQ(kSceneNodePaused, muzzle->GetState());
    float x, y;
    barrel->GetPosition(x, y);
    EXPECT_FLOAT_EQ(10.0f, x);  // placed at BarrelStart
    EXPECT_FLOAT_EQ(2.0f, y);
    Tick(0.25f);
    barrel->GetPosition(x, y);
    // Half of the 0.5 second travel, which equals the fire delay here: midway between (10, 2) and
    // (20, 4) is (15, 3).
    EXPECT_FLOAT_EQ(15.0f, x);
    EXPECT_FLOAT_EQ(3.0f, y);
    Tick(0.25f);
    barrel->GetPosition(x, y);
    EXPECT_FLOAT_EQ(20.0f, x);  // at the end: from now on end to start
    Tick(0.125f);
    barrel->GetPosition(x, y);
    // A quarter of the way back: 20 - 10 * 0.125 / 0.5 = 17.5.
    EXPECT_FLOAT_EQ(17.5f, x);
    Tick(0.375f);
    barrel->GetPosition(x, y);
    // 0.125 + 0.375 completes the travel back to the start.
    EXPECT_FLOAT_EQ(10.0f, x);
    Tick(0.25f);
    barrel->GetPosition(x, y);
    EXPECT_FLOAT_EQ(15.0f, x);  // end to start again

    // The first shot stops the motion where it is and restarts the effects.
    ASSERT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget));
    EXPECT_EQ(kSceneNodePlaying, muzzle->GetState());
    // A duration of zero marks the motion as stopped, so the next tick leaves the barrel at 15,
    // where the shot caught it.
    EXPECT_FLOAT_EQ(0.0f, weapon->GetBarrelDuration());
    Tick(0.25f);
    barrel->GetPosition(x, y);
    EXPECT_FLOAT_EQ(15.0f, x);
    // The finished effects are paused by the next step.
    EXPECT_EQ(kSceneNodePaused, muzzle->GetState());

    // Without the barrel's own muzzle the body's is taken.
    WeaponHandle* plain = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml'", ""));
    KestStrongRef<KestSceneNode> plainRoot(NewManaged<KestSceneNode>());
    KestSpriteHandle* plainBody =
        AddLocatorSprite(AddTestNode(plainRoot.Get(), "main"), "body", {{"Muzzle", {30.0f, 0.0f}}}, &sheets);
    // This barrel has no sprite below it and therefore no locators, which forces the search to
    // fall back to the body.
    AddTestNode(plainBody, "barr");
    KestSceneNode* plainMuzzle = AddTestNode(plainBody, "muzz");
    plain->SetSceneGraphRoot(plainRoot.Get());
    plainRoot->SetParent(plain);
    plain->BindSceneGraph();
    EXPECT_EQ(plainBody->GetLocatorNode("Muzzle"), plain->GetMuzzleLocator());
    EXPECT_EQ(plain->GetMuzzleLocator(), plainMuzzle->GetParent());
}

TEST_F(WeaponHandleTest, ALauncherSetsTheLaunchForceOfItsNextShots)
{
    struct Case
    {
        float set;  // negative: left as the definition gives it
        float speed;
    };
    // The first case keeps the 300 of the definition; the others replace it with their own value.
    const Case cases[] = {{-1.0f, 300.0f}, {800.0f, 800.0f}, {500.0f, 500.0f}};
    for (const Case& c : cases)
    {
        // Leaves the new shot as the only live projectile, so the first entry read below is the
        // right one.
        m_Systems->m_ProjectileManager.ClearInstances();
        WeaponHandle* weapon = MakeWeapon(WeaponText("Path='Projectiles/Bullet.xml' LaunchForce='300'", ""));
        if (c.set >= 0.0f)
            weapon->SetLaunchForce(c.set);
        ASSERT_TRUE(weapon->Fire(nullptr, kRight, kNoTarget)) << c.set;
        ASSERT_EQ(1u, LiveProjectiles()) << c.set;
        // The live set hands out a more general type, hence the cast. The projectile's speed
        // equals the launch force of its shot.
        auto* shot = static_cast<ProjectileHandle*>(m_Systems->m_ProjectileManager.GetLiveObjects().GetObjects().begin()->first);
        EXPECT_FLOAT_EQ(c.speed, shot->GetSpeed()) << c.set;
    }
}

TEST_F(WeaponHandleTest, ACarriersWeaponDefinitionStaysReadUntilTheLevelEnds)
{
    // The last carrier's weapon goes and the next carrier's takes the same definition, not a
    // new read of the file; the level's end lets it go with its last weapon.
    Write("Weapons/Carried.xml", WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5'"));
    WeaponManager& weapons = m_Systems->m_WeaponManager;
    // Made with plain new, so the two ownership flags are set by hand in the next lines.
    KestStrongRef<GameObject> carrier(new GameObject());
    carrier->m_bManaged = true;
    carrier->m_bHeapOwned = true;
    // Kept only to compare addresses between the two arrivals; it holds no reference that could
    // keep the definition loaded.
    KestResourceBase* definition = nullptr;
    for (int arrival = 0; arrival < 2; ++arrival)
    {
        KestStrongRef<WeaponHandle> weapon(m_Services->NewWeaponHandle());
        ASSERT_EQ(1, m_Services->CreateWeapon(kHandleTag, "Weapons/Carried.xml", weapon.Get(), carrier.Get()));
        if (arrival == 0)
            definition = weapon->GetResource();
        EXPECT_EQ(weapon->GetResource(), definition) << arrival;
        // Drops the only strong reference, so the weapon is gone when the manager is asked for its
        // definition.
        weapon.Reset();
        EXPECT_EQ(weapons.FindBase("Weapons/Carried.xml"), definition) << arrival;
    }
    // Two weapons came and went with one definition, which is counted once.
    EXPECT_EQ(weapons.GetCarrierDefinitionCount(), 1u);

    // A weapon without a carrier (a catalogue prototype) leaves its definition to its holders.
    Write("Weapons/Loose.xml", WeaponText("Path='Projectiles/Bullet.xml'", "FireDelay='0.5'"));
    {
        KestStrongRef<WeaponHandle> loose(m_Services->NewWeaponHandle());
        // Bound through the manager with a null carrier, so nothing retains the definition once
        // the weapon goes at the end of this block.
        ASSERT_EQ(1, weapons.BindWeapon(kHandleTag, "Weapons/Loose.xml", loose.Get(), nullptr));
    }
    EXPECT_EQ(weapons.FindBase("Weapons/Loose.xml"), nullptr);

    // The carrier itself is still alive here, so the definition is let go by the clearing and not
    // by the carrier's end.
    m_Systems->ClearInstances(false);
    EXPECT_EQ(weapons.GetCarrierDefinitionCount(), 0u);
    EXPECT_EQ(weapons.FindBase("Weapons/Carried.xml"), nullptr);
}
