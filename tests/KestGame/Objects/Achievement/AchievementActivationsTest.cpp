/*
 * Builds weapons and shop items in a test catalogue, states what an activation needs, then changes
 * the player's inventory and checks whether the activation is satisfied and what its description
 * says. The activations are not handed an inventory: they look at the active one, which the User()
 * call of the fixture provides. Weapon tests share the ladder built by AddLadderWeapon, so
 * expected texts such as "30 ammo" are ladder values at a level. Tests that need missions write
 * Missions.xml first and then load the mission manager of m_Game.
 */
#include "KestGame/Objects/Achievement/AchievementActivations.h"

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
class AchievementActivationsTest : public InventoryFixture
{
protected:
    // The base setup runs first, since the registration and the tests build on the fixture it
    // prepares. A failed registration is a fatal failure here, so it shows up as such and not as
    // missing nodes later.
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        ASSERT_TRUE(RegisterMissionManagerTypes());
    }

    /// A weapon with ladders: ammo 10/20/30, reload 2.0/1.5/1.0 s, damage 5/10/20, fire delay
    /// 1.0/0.5/0 s (levels 0-2), base values 4 ammo, 3 s, 1 damage, 2 s.
    WeaponInfo* AddLadderWeapon(const char* name, int category)
    {
        WeaponInfo* info = m_Catalogue.Add(name, category, 100);
        info->m_CartridgeSize = 4;
        info->m_CartridgeChangeTime = 3.0f;
        info->m_DamageAmt = 1;
        info->m_FireDelay = 2.0f;
        // The index into these four arrays is the upgrade level. Ammo and damage grow with the
        // level while reload and delay shrink, so "better" means larger for two stats and smaller
        // for the other two.
        const int ammo[3] = {10, 20, 30};
        const float reload[3] = {2.0f, 1.5f, 1.0f};
        const int damage[3] = {5, 10, 20};
        const float delay[3] = {1.0f, 0.5f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            CartridgeSizeUpgrade* a = new CartridgeSizeUpgrade();
            a->m_CartridgeSize = ammo[i];
            info->m_CartridgeSizeUpgrades.push_back(a);
            CartridgeChangeTimeUpgrade* r = new CartridgeChangeTimeUpgrade();
            r->m_CartridgeChangeTime = reload[i];
            info->m_CartridgeChangeTimeUpgrades.push_back(r);
            DamageAmtUpgrade* d = new DamageAmtUpgrade();
            d->m_DamageAmt = damage[i];
            info->m_DamageAmtUpgrades.push_back(d);
            FireDelayUpgrade* f = new FireDelayUpgrade();
            f->m_FireDelay = delay[i];
            info->m_FireDelayUpgrades.push_back(f);
        }
        return info;
    }
    // Puts a catalogued weapon into the inventory and moves it to the given slot. An item that
    // exists already is reused and only changes its slot. The result is null when the created item
    // is not a weapon, so a caller that dereferences it should check first.
    InventoryItemWeapon* Own(const char* name, int32_t slot)
    {
        InventoryItemWeapon* weapon =
            NodeCast<InventoryItemWeapon>(User().FindOrCreateItemAt(9, TypeName(name).id, name, 1, false));
        if (weapon)
            weapon->SetEquippedSlot(slot);
        return weapon;
    }
    // Writes the track fields directly, with no purchase or timer involved. A track that is
    // importing counts one level lower: level 2 with importing set acts as level 1.
    static void SetLevel(InventoryItemWeapon* weapon, int stat, int32_t level, bool importing)
    {
        weapon->GetTrack(stat)->m_UpgradeIndex = level;
        weapon->GetTrack(stat)->m_bImporting = importing;
    }
};

TEST_F(AchievementActivationsTest, AnItemCountsOnlyWhenOwnedAndAWeaponOnlyInARightHandSlot)
{
    PlayerInventory& inventory = User();
    ShopItem* magnet = AddShopItem("util", "Magnet", 100.0f);
    magnet->m_DisplayTitle.Assign("Coin Magnet");
    PlayerInventoryAchievementActivation magnetNeeded;
    magnetNeeded.Set("util", "Magnet");
    // The text is available before the item is owned. It joins the shop item's display title, not
    // its name "Magnet", with the word for a required activation.
    EXPECT_STREQ("Coin Magnet required", magnetNeeded.GetDescription());
    EXPECT_FALSE(magnetNeeded.IsSatisfied());
    magnetNeeded.SetRequired(false);
    // Set is repeated after the flag changes, so this case does not show whether the flag alone
    // would renew the text. The weapon and category tests below do change it with SetRequired
    // alone.
    magnetNeeded.Set("util", "Magnet");
    EXPECT_TRUE(magnetNeeded.IsOptional());
    EXPECT_STREQ("Coin Magnet recommended", magnetNeeded.GetDescription());
    inventory.FindOrCreateItemAt(6, TypeName("Magnet").id, "Magnet", 1, false);
    // No slot was given to the magnet: for an item that is not a weapon, owning it is enough.
    EXPECT_TRUE(magnetNeeded.IsSatisfied());

    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    InventoryItemWeapon* rifle =
        NodeCast<InventoryItemWeapon>(inventory.FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
    ASSERT_NE(nullptr, rifle);
    PlayerInventoryAchievementActivation rifleNeeded;
    rifleNeeded.Set("weapons", "Rifle");
    // The rifle is owned in each of these cases, so the slot alone decides. Ownership without a
    // slot is not enough, and neither left-hand slot counts.
    const struct
    {
        int32_t slot;
        bool satisfied;
    } cases[] = {{kWeaponSlotNone, false}, {kWeaponSlotRightPrimary, true}, {kWeaponSlotRightSecondary, true},
                 {kWeaponSlotLeftPrimary, false}, {kWeaponSlotLeftSecondary, false}};
    for (const auto& c : cases)
    {
        rifle->SetEquippedSlot(c.slot);
        EXPECT_EQ(c.satisfied, rifleNeeded.IsSatisfied()) << c.slot;
    }

    PlayerInventoryAchievementActivation unknown;
    unknown.Set("nosuchgroup", "Magnet");
    // A group the shop does not know gives an empty text and not a null pointer, even though the
    // item name itself exists.
    EXPECT_STREQ("", unknown.GetDescription());
}

TEST_F(AchievementActivationsTest, ExperienceLevelAndRequiredMission)
{
    RequiredExperienceLevelAchievementActivation level;
    level.Set(3);
    EXPECT_STREQ("Level: 3", level.GetDescription());
    EXPECT_FALSE(level.IsSatisfied());  // no active inventory
    // Called for its effect only: it makes an inventory active. The same check is then repeated
    // against a new player, who is still below level 3.
    User();
    EXPECT_FALSE(level.IsSatisfied());
    level.Set(0);
    EXPECT_TRUE(level.IsSatisfied());

    // The file has to be in place before Load below. Its one achievement has no conditions, which
    // makes it complete as soon as it is loaded.
    Write("Missions/Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"1\" GroupName=\"Theme 0\">"
          "<Achievement Name=\"Achievement\" Guid=\"7\" MissionCategory=\"Mission 3\" /></AchievementGroup>"
          "</MissionManager></KestXMLDescriptiveNodeFile>");
    RequiredMissionAchievementActivation mission;
    mission.Set(7);
    EXPECT_STREQ("", mission.GetDescription());  // the table is not loaded yet
    EXPECT_FALSE(mission.IsSatisfied());
    ASSERT_NE(nullptr, m_Game->GetMissionManager());
    m_Game->GetMissionManager()->Load();
    // The text is put together from the GroupName of the group and the MissionCategory of the
    // achievement. The activation was set before the load and was not set again, so it looks the
    // mission up when asked.
    EXPECT_STREQ("Complete Theme 0, Mission 3 to unlock", mission.GetDescription());
    EXPECT_TRUE(mission.IsSatisfied());  // no conditions: complete
    // No achievement in the file has this Guid. An unknown mission counts as not satisfied and has
    // an empty description, the same as before the load.
    mission.Set(8);
    EXPECT_FALSE(mission.IsSatisfied());
    EXPECT_STREQ("", mission.GetDescription());
}

TEST_F(AchievementActivationsTest, AWeaponActivationNeedsItsUpgradeLevelsWithImportingTracksOneLower)
{
    AddLadderWeapon("Rifle", kWeaponCategorySniperRifle);
    PlayerInventoryWeaponAchievementActivation activation;
    activation.Set("weapons", "Rifle");
    // The arguments are levels for ammo, reload, damage and fire delay, in that order, and -1
    // leaves a stat out. Level 2 of ammo is 30 on the ladder.
    activation.SetUpgrades(2, -1, -1, -1);
    EXPECT_FALSE(activation.IsSatisfied());  // not owned

    InventoryItemWeapon* rifle = Own("Rifle", kWeaponSlotRightSecondary);
    ASSERT_NE(nullptr, rifle);
    SetLevel(rifle, kWeaponUpgradeAmmo, 2, true);  // effective level 1
    EXPECT_FALSE(activation.IsSatisfied());
    EXPECT_STREQ("The Rifle with at least 30 ammo required", activation.GetDescription());
    // The level number stays the same and just the importing flag is cleared, so the effective
    // level rises from 1 to 2 and meets the need.
    SetLevel(rifle, kWeaponUpgradeAmmo, 2, false);
    EXPECT_TRUE(activation.IsSatisfied());
    // With nothing left unmet the text falls back to the bare weapon name.
    // WeaponAchievementActivation differs here, as it keeps naming its first threshold.
    EXPECT_STREQ("The Rifle required", activation.GetDescription());
    rifle->SetEquippedSlot(kWeaponSlotLeftPrimary);
    EXPECT_FALSE(activation.IsSatisfied());
    // Back to a right-hand slot, so that the cases below can fail through their upgrade levels
    // alone.
    rifle->SetEquippedSlot(kWeaponSlotRightPrimary);

    // The first unmet requirement in the order ammo, reload, damage, fire rate; reload in
    // milliseconds rounded up, the fire rate of a zero delay as 0 shots a minute.
    const struct
    {
        int32_t reload, damage, fireDelay;
        const char* text;
    } cases[] = {
        {1, -1, -1, "The Rifle with reload 1500ms or less required"},
        {-1, 2, 1, "The Rifle with at least 20 damage required"},
        {-1, -1, 1, "The Rifle with at least 120 RPM fire rate required"},
        {-1, -1, 2, "The Rifle with at least 0 RPM fire rate required"},
    };
    // Each text comes from the ladder at the needed level: reload level 1 is 1.5 s, shown as
    // 1500ms, and fire delay level 1 is 0.5 s, shown as 60 / 0.5 = 120 RPM. The second case lacks
    // both damage and fire rate, and names damage because it comes earlier in the order.
    for (const auto& c : cases)
    {
        // The call replaces the four levels together, so the ammo need from above is gone and no
        // case inherits from the one before it.
        activation.SetUpgrades(-1, c.reload, c.damage, c.fireDelay);
        EXPECT_FALSE(activation.IsSatisfied()) << c.text;
        EXPECT_STREQ(c.text, activation.GetDescription());
    }
    // The activation still holds the last case of the table, fire delay level 2. Raising this one
    // track is therefore enough to satisfy it.
    SetLevel(rifle, kWeaponUpgradeFireRate, 2, false);
    EXPECT_TRUE(activation.IsSatisfied());
    activation.SetRequired(false);
    EXPECT_STREQ("The Rifle recommended", activation.GetDescription());
}

TEST_F(AchievementActivationsTest, ACategoryActivationTestsBothRightHandWeaponsStatByStat)
{
    // Switches off the first-choice mode, so weapons are judged by their right-hand slots. The
    // next test covers the other mode.
    m_Game->m_FirstChoice = 0;
    AddLadderWeapon("Rifle", kWeaponCategorySniperRifle);
    AddLadderWeapon("Gun", kWeaponCategorySniperRifle);
    AddLadderWeapon("Boom", kWeaponCategoryExplosive);
    WeaponAchievementActivation activation;
    activation.Set(true, "Sniper Rifle", "RentalRifle");
    EXPECT_STREQ("RentalRifle", activation.GetWeaponRentalName());
    // The category text from the mission data is translated to the type id of the weapon category.
    // A text that matches none gives a default TypeId, as the end of this test shows.
    EXPECT_EQ(TypeId('s', 'n', 'i', 'p'), activation.GetCategoryTypeId());

    // No thresholds: any weapon of the category.
    EXPECT_FALSE(activation.IsSatisfied());
    EXPECT_STREQ("Sniper Rifle required", activation.GetDescription());
    // An explosive in the primary slot must not help a sniper rifle activation: the category
    // fails, and it counts neither as equipped nor as owned.
    InventoryItemWeapon* boom = Own("Boom", kWeaponSlotRightPrimary);
    EXPECT_FALSE(activation.IsSatisfied());
    EXPECT_FALSE(activation.IsWeaponOfCategoryEquipped());
    EXPECT_FALSE(activation.OwnsWeaponOfCategory());
    InventoryItemWeapon* rifle = Own("Rifle", kWeaponSlotRightSecondary);
    EXPECT_TRUE(activation.IsSatisfied());
    EXPECT_TRUE(activation.IsWeaponOfCategoryEquipped());
    EXPECT_TRUE(activation.OwnsWeaponOfCategory());
    EXPECT_STREQ("Sniper Rifle required", activation.GetDescription());

    // Ammo 20 and damage 10: the rifle has the ammo, the gun in the primary slot the damage.
    activation.SetThresholds(20, FLT_MAX, 10, FLT_MAX);
    // Ammo and damage are minima, reload and fire delay are maxima. So 0 switches off the first
    // pair and FLT_MAX the second. The rifle misses both thresholds that are set, and the text
    // names ammo, the earlier one.
    EXPECT_FALSE(activation.IsSatisfied());
    EXPECT_STREQ("Sniper Rifle with at least 20 ammo required", activation.GetDescription());
    SetLevel(rifle, kWeaponUpgradeAmmo, 1, false);
    // Level 1 gives 20 ammo, exactly the threshold, and that is enough. Damage is now the first
    // unmet stat.
    EXPECT_STREQ("Sniper Rifle with at least 10 damage required", activation.GetDescription());
    // The argument is the right-hand slot: 0 is the primary, holding the explosive, and 1 the
    // secondary, holding the rifle.
    EXPECT_EQ(kWeaponUpgradeDamage, activation.FirstUnmetStat(1));
    EXPECT_EQ(kWeaponUpgradeNone, activation.FirstUnmetStat(0));  // another category
    // True although the rifle's damage is still too low now: the top of its ladder, 30 ammo and 20
    // damage, clears both thresholds.
    EXPECT_TRUE(activation.MeetsFullyUpgraded(1));
    EXPECT_FALSE(activation.MeetsFullyUpgraded(0));
    // Frees the primary slot before the gun takes it, so two weapons never claim the same slot.
    boom->SetEquippedSlot(kWeaponSlotNone);
    InventoryItemWeapon* gun = Own("Gun", kWeaponSlotRightPrimary);
    // Level 1 gives the gun 10 damage. The gun lacks the ammo and the rifle lacks the damage, so
    // neither passes alone, yet together they cover both stats and the activation is satisfied.
    SetLevel(gun, kWeaponUpgradeDamage, 1, false);
    EXPECT_TRUE(activation.IsSatisfied());
    // Nothing unmet: the description names the first requirement that is set.
    EXPECT_STREQ("Sniper Rifle with at least 20 ammo required", activation.GetDescription());

    // Reload truncated to whole milliseconds, a non-positive fire delay as 0 shots a minute.
    activation.SetThresholds(0, 0.0015f, 0, FLT_MAX);
    EXPECT_FALSE(activation.IsSatisfied());
    // 0.0015 s is 1.5 ms and shows as 1ms, since this class cuts the fraction off. The weapon
    // activation with upgrade levels rounds up instead, so the two should not share one conversion
    // unnoticed.
    EXPECT_STREQ("Sniper Rifle with reload 1ms or less required", activation.GetDescription());
    activation.SetThresholds(0, FLT_MAX, 0, 0.0f);
    activation.SetRequired(false);
    EXPECT_STREQ("Sniper Rifle with at least 0 RPM fire rate recommended", activation.GetDescription());
    // Slot 0 now holds the gun, a weapon of the right category, so the index that gave "none"
    // above reports the fire rate. A maximum delay of 0 s is a real threshold and not a
    // switched-off one.
    EXPECT_EQ(kWeaponUpgradeFireRate, activation.FirstUnmetStat(0));

    WeaponAchievementActivation other;
    other.Set(true, "Laser", "");
    EXPECT_EQ(TypeId(), other.GetCategoryTypeId());
}

TEST_F(AchievementActivationsTest, WithFirstChoicesOnlyTheFirstChoiceWeaponCounts)
{
    m_Game->m_FirstChoice = 1;
    WeaponInfo* info = AddLadderWeapon("Rifle", kWeaponCategorySniperRifle);
    // Besides the catalogue entry, the weapon gets an item in the shop's weapon category that
    // refers to the same WeaponInfo. The tests that judge by slot do without it.
    ShopItemWeapon* shopRifle = new ShopItemWeapon();
    shopRifle->SetItemName("Rifle");
    shopRifle->SetWeapon(info);
    m_Game->GetShop().GetCategory(Shop::kCategoryWeapons)->GetItems().push_back(shopRifle);

    WeaponAchievementActivation activation;
    activation.Set(true, "Sniper Rifle", "");
    activation.SetThresholds(20, FLT_MAX, 0, FLT_MAX);
    InventoryItemWeapon* rifle = Own("Rifle", kWeaponSlotNone);
    // The rifle has 20 ammo and meets the threshold before either check. The first-choice flag is
    // then the one thing that differs between the failing and the passing call.
    SetLevel(rifle, kWeaponUpgradeAmmo, 1, false);
    rifle->SetFirstChoice(false);
    // Not first choice: nothing to test, nothing written.
    EXPECT_FALSE(activation.IsSatisfied());
    EXPECT_STREQ("Sniper Rifle with at least 20 ammo required", activation.GetDescription());
    rifle->SetFirstChoice(true);
    EXPECT_TRUE(activation.IsSatisfied());  // held in no slot, still the first choice
}

TEST_F(AchievementActivationsTest, WeaponActivationsReadFromAMissionFile)
{
    AddLadderWeapon("Rifle", kWeaponCategorySniperRifle);
    // The first activation sets Required to false, a minimum of 25 ammo and the primary-only flag.
    // The second leaves Required out, and its description below ends in "required", which is the
    // default.
    Write("Missions/Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"1\" GroupName=\"Theme 0\">"
          "<Achievement Name=\"Achievement\" Guid=\"7\" MissionCategory=\"Mission 3\">"
          "<AchievementActivation Name=\"WeaponAchievementActivation\" Required=\"false\" "
          "WeaponCategory=\"Sniper Rifle\" CartridgeSize=\"25\" PrimaryOnly=\"true\"/>"
          "<AchievementActivation Name=\"PlayerInventoryWeaponAchievementActivation\" ItemGroup=\"weapons\" "
          "ItemName=\"Rifle\" DamageAmountUpgrade=\"1\"/>"
          "</Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
    MissionManager* manager = m_Game->GetMissionManager();
    ASSERT_TRUE(manager->Load());
    Achievement* mission = manager->FindAchievementByGuid(7);
    ASSERT_NE(nullptr, mission);
    WeaponAchievementActivation* weapon = nullptr;
    PlayerInventoryWeaponAchievementActivation* owned = nullptr;
    // Picks the two activations by class, so the test does not depend on the order in which the
    // container returns them. The plain pointers stay owned by the mission.
    for (auto& entry : mission->GetActivations())
    {
        if (!weapon)
            weapon = NodeCast<WeaponAchievementActivation>(entry.second.Get());
        if (!owned)
            owned = NodeCast<PlayerInventoryWeaponAchievementActivation>(entry.second.Get());
    }
    ASSERT_NE(nullptr, weapon);
    ASSERT_NE(nullptr, owned);
    EXPECT_TRUE(weapon->IsOptional());
    EXPECT_TRUE(weapon->IsPrimaryOnly());
    EXPECT_STREQ("Sniper Rifle", weapon->GetWeaponCategory());
    EXPECT_TRUE(weapon->HasCartridgeSizeRequirement());
    // The file has no attribute for the reload time, so that threshold stays switched off.
    EXPECT_FALSE(weapon->HasChangeTimeRequirement());
    InventoryItemWeapon* rifle = Own("Rifle", kWeaponSlotRightPrimary);
    // DamageAmountUpgrade="1" is a level and not an amount: level 1 of the damage ladder is 10.
    EXPECT_STREQ("The Rifle with at least 10 damage required", owned->GetDescription());
    SetLevel(rifle, kWeaponUpgradeDamage, 1, false);
    EXPECT_TRUE(owned->IsSatisfied());
}

TEST_F(AchievementActivationsTest, TheObjectsUnitRegistersEveryActivationAndRewardByClassName)
{
    for (const char* name : {"RequiredMissionAchievementActivation", "RequiredExperienceLevelAchievementActivation",
                             "PlayerInventoryAchievementActivation", "PlayerInventoryWeaponAchievementActivation",
                             "WeaponAchievementActivation"})
    {
        // Creating by type id proves more than a lookup: the node must also report the type it was
        // registered under. The caller owns the created node, hence the delete below.
        AchievementActivation* node =
            NodeTypeRegistry<AchievementActivation>::Instance().Create(KEST_ALLOC_TAG, TypeName(name).id);
        ASSERT_NE(nullptr, node) << name;
        EXPECT_EQ(TypeName(name).id, *node->GetType()) << name;
        delete node;
        // Each class must be in the general node registry as well as in the one for activations. A
        // class missing from either one fails here with its name.
        EXPECT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(TypeName(name).id)) << name;
    }
    for (const char* name : {"PlayerInventoryAchievementReward", "CoinAchievementReward",
                             "PremiumCurrencyAchievementReward", "XpAchievementReward"})
    {
        EXPECT_NE(nullptr, NodeTypeRegistry<AchievementReward>::Instance().Find(TypeName(name).id)) << name;
        EXPECT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(TypeName(name).id)) << name;
    }
}
}  // namespace
