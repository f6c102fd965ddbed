/*
 * Exercises a weapon's life in the inventory: buying upgrade levels, waiting for their import or
 * paying it off, becoming first choice of its category, and showing what the next level would
 * change. The tests put WeaponInfo definitions into the fixture's catalogue, own weapons under the
 * same names, and compare the items with the coin balance and the game clock. Definitions go in
 * before the weapon is owned. Levels are zero-based, and an effective level of -1 means that none
 * counts yet.
 */
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Sent to an upgrade track by hand after the clock has moved, since advancing the test clock alone
// delivers nothing.
const TypeId kTime('t', 'i', 'm', 'e');

class InventoryItemWeaponTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        // Activated before the coins are added: the test game's SaveGame writes the inventory only
        // while one is active.
        m_Game->Activate(&m_Game->GetUserInventory());
        Inventory().AddCoins(100000, 0);
    }
    PlayerInventory& Inventory() { return m_Game->GetUserInventory(); }
    InventoryItemWeapon* Own(const char* name)
    {
        // Finds or creates, so asking twice for one name does not add a second weapon. A name the
        // catalogue lacks still gives an item, one without a definition.
        return NodeCast<InventoryItemWeapon>(Inventory().FindOrCreateItemAt(9, TypeName(name).id, name, 1, false));
    }
    /// A damage ladder of the given import times (cost 100 × level + 100, import cost 7).
    WeaponInfo* AddRifle(std::initializer_list<float> importTimes)
    {
        WeaponInfo* info = m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 500);
        info->m_DamageAmt = 10;
        int level = 0;
        for (float importTime : importTimes)
        {
            DamageAmtUpgrade* upgrade = new DamageAmtUpgrade();
            upgrade->m_Cost = 100 * (level + 1);
            upgrade->m_ImportTime = importTime;
            upgrade->m_ImportCost = 7;
            // Damage rises from the base 10 to 15, 20, 25 and so on, so every level differs from
            // the one before.
            upgrade->m_DamageAmt = 10 + 5 * (level + 1);
            info->m_DamageAmtUpgrades.push_back(upgrade);
            ++level;
        }
        return info;
    }
};

TEST_F(InventoryItemWeaponTest, LevelsAreBoughtInTurnUntilTheStatIsMaxed)
{
    AddRifle({0.0f, 0.0f, 0.0f});
    InventoryItemWeapon* rifle = Own("Rifle");
    ASSERT_NE(rifle, nullptr);
    EXPECT_FALSE(rifle->IsUpgradeMaxed(0));
    EXPECT_TRUE(rifle->IsUpgradeMaxed(1));  // no ladder
    // An import time of 0 makes a level count at once, so the effective level equals the loop
    // index right after the purchase. The three levels cost 100, 200 and 300 coins.
    for (int level = 0; level < 3; ++level)
    {
        const int32_t coins = Inventory().GetCoins();
        EXPECT_EQ(100 * (level + 1), rifle->GetNextUpgradeCost(0));
        ASSERT_EQ(1, rifle->BuyUpgrade(0, "upgrades", false)) << level;
        EXPECT_EQ(level, rifle->GetEffectiveLevel(0));
        EXPECT_EQ(coins - 100 * (level + 1), Inventory().GetCoins());
    }
    // Past the last level a purchase is refused with 0 and the next cost is 0. Index 7, which has
    // no ladder here, gives the same cost.
    EXPECT_EQ(0, rifle->BuyUpgrade(0, "upgrades", false));
    EXPECT_TRUE(rifle->IsUpgradeMaxed(0));
    EXPECT_TRUE(rifle->IsFullyUpgraded());
    EXPECT_EQ(0, rifle->GetNextUpgradeCost(0));
    EXPECT_EQ(0, rifle->GetNextUpgradeCost(7));
}

TEST_F(InventoryItemWeaponTest, AnImportingLevelCountsOnlyWhenDeliveredOrPaid)
{
    AddRifle({3600.0f, 3600.0f});
    InventoryItemWeapon* rifle = Own("Rifle");
    ASSERT_EQ(1, rifle->BuyUpgrade(0, "upgrades", false));
    EXPECT_EQ(-1, rifle->GetEffectiveLevel(0));
    EXPECT_EQ(100, rifle->GetNextUpgradeCost(0));  // the level being imported
    // Buying again while importing would sell the same level twice.
    const int32_t coins = Inventory().GetCoins();
    EXPECT_EQ(0, rifle->BuyUpgrade(0, "upgrades", false));
    EXPECT_EQ(coins, Inventory().GetCoins());

    // The import takes 3600 s. At 3599 s the message changes nothing; one second later the same
    // message delivers level 0.
    InventoryItemUpgrade* track = rifle->GetTrack(0);
    m_Game->Advance(3599);
    track->HandleMessage(nullptr, &kTime);
    EXPECT_EQ(-1, rifle->GetEffectiveLevel(0));
    m_Game->Advance(1);
    track->HandleMessage(nullptr, &kTime);
    EXPECT_EQ(0, rifle->GetEffectiveLevel(0));
    EXPECT_EQ(1u, m_Game->GetImportQueueSize());

    // Nothing importing: nothing to pay for.
    EXPECT_EQ(0, rifle->FinishUpgradeNow(0, "upgrades", false));
    EXPECT_EQ(coins, Inventory().GetCoins());
    ASSERT_EQ(1, rifle->BuyUpgrade(0, "upgrades", false));
    ASSERT_EQ(1, rifle->FinishUpgradeNow(0, "upgrades", false));
    EXPECT_EQ(1, rifle->GetEffectiveLevel(0));
    // The balance was noted after the first purchase, so only the second level's 200 and the
    // import cost of 7 are missing. The refused calls took nothing.
    EXPECT_EQ(coins - 200 - 7, Inventory().GetCoins());
}

TEST_F(InventoryItemWeaponTest, WithoutLaddersOrDefinitionAWeaponIsFullyUpgraded)
{
    // Two ways to have nothing to buy: Bare has a definition without ladders, Unknown has no
    // definition. Both count as fully upgraded, and the calls on Unknown return 0 instead of
    // failing on the absent definition.
    m_Catalogue.Add("Bare", kWeaponCategoryShotgun, 10);
    EXPECT_TRUE(Own("Bare")->IsFullyUpgraded());
    InventoryItemWeapon* unknown = Own("Unknown");
    EXPECT_TRUE(unknown->IsFullyUpgraded());
    EXPECT_EQ(0, unknown->BuyUpgrade(0, "upgrades", false));
    UpgradeDisplayInfo info;
    EXPECT_EQ(0, unknown->GetUpgradeInfo(0, &info));
    EXPECT_EQ(0.0f, unknown->GetDamagePerMinute());
}

TEST_F(InventoryItemWeaponTest, OnlyThePrimarySlotMakesFirstChoice)
{
    m_Catalogue.Add("A", kWeaponCategoryShotgun, 10);
    m_Catalogue.Add("B", kWeaponCategoryShotgun, 20);
    m_Catalogue.Add("C", kWeaponCategoryMachineGun, 30);
    InventoryItemWeapon* a = Own("A");
    InventoryItemWeapon* b = Own("B");
    InventoryItemWeapon* c = Own("C");
    EXPECT_FALSE(a->IsFirstChoice());
    EXPECT_TRUE(b->IsFirstChoice());  // the newest becomes first choice of its category
    EXPECT_TRUE(c->IsFirstChoice());
    // The secondary slot leaves the choice with B. The primary slot moves it to A, and C keeps its
    // own because it is in another category.
    a->SetEquippedSlot(kWeaponSlotRightSecondary);
    EXPECT_FALSE(a->IsFirstChoice());
    EXPECT_TRUE(b->IsFirstChoice());
    a->SetEquippedSlot(kWeaponSlotRightPrimary);
    EXPECT_TRUE(a->IsFirstChoice());
    EXPECT_FALSE(b->IsFirstChoice());
    EXPECT_TRUE(c->IsFirstChoice());
    EXPECT_EQ(a, Inventory().GetWeaponInSlot(kWeaponSlotRightPrimary));
    EXPECT_STREQ("RightPrimary", a->GetEquippedSlotName());
    // An unknown slot name is refused and the weapon stays in the slot it had.
    EXPECT_FALSE(a->SetEquippedSlotByName("Pocket"));
    EXPECT_EQ(kWeaponSlotRightPrimary, a->GetEquippedSlot());
    EXPECT_FALSE(m_Catalogue.m_Loaded.empty());
}

TEST_F(InventoryItemWeaponTest, RepairGivesTheDearestOfAGroupFirstChoice)
{
    m_Game->m_FirstChoice = 0;
    AddShopItem("weap", "Cheap", 500.0f);
    AddShopItem("weap", "Dear", 1500.0f);
    // Gold has no coin price, only a premium one, so ranking it among the others needs both
    // prices.
    ShopItem* premium = AddShopItem("weap", "Gold", 0.0f);
    premium->m_PremiumCost = 20.0f;
    m_Catalogue.Add("Cheap", kWeaponCategoryShotgun, 500);
    m_Catalogue.Add("Dear", kWeaponCategoryShotgun, 1500);
    m_Catalogue.Add("Gold", kWeaponCategoryMachineGun, 0, 20);
    m_Catalogue.Add("Plain", kWeaponCategoryMachineGun, 0);
    InventoryItemWeapon* cheap = Own("Cheap");
    InventoryItemWeapon* dear = Own("Dear");
    InventoryItemWeapon* gold = Own("Gold");
    InventoryItemWeapon* plain = Own("Plain");
    // True means the first weapon ranks as the cheaper one. Gold's 20 premium lands between 500
    // and 1500 coins, and Plain, free and not in the shop, ranks below it.
    EXPECT_TRUE(PlayerInventory::ComparePrice(plain, gold));
    EXPECT_TRUE(PlayerInventory::ComparePrice(gold, dear));
    EXPECT_TRUE(PlayerInventory::ComparePrice(cheap, gold));
    EXPECT_FALSE(PlayerInventory::ComparePrice(dear, gold));
    // The dearest wins within a category: Dear over Cheap among the shotguns, Gold over Plain
    // among the machine guns. Plain was acquired last, so a newest-wins rule would give a
    // different result.
    Inventory().UpdateItems();
    EXPECT_TRUE(dear->IsFirstChoice());
    EXPECT_FALSE(cheap->IsFirstChoice());
    EXPECT_TRUE(gold->IsFirstChoice());
    EXPECT_FALSE(plain->IsFirstChoice());
}

TEST_F(InventoryItemWeaponTest, UpgradeGainsShowTheNextLevelsDifference)
{
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryMachineGun, 10);
    info->m_FireDelay = 0.25f;  // 240 a minute
    info->m_CartridgeChangeTime = 1.5f;
    FireDelayUpgrade* faster = new FireDelayUpgrade();
    faster->m_FireDelay = 0.2f;  // 300 a minute
    info->m_FireDelayUpgrades.push_back(faster);
    CartridgeChangeTimeUpgrade* reload = new CartridgeChangeTimeUpgrade();
    reload->m_CartridgeChangeTime = 1.25f;
    info->m_CartridgeChangeTimeUpgrades.push_back(reload);
    // Second in the fire-rate ladder, so it becomes the next level only after the faster one has
    // been bought.
    FireDelayUpgrade* broken = new FireDelayUpgrade();
    broken->m_FireDelay = 0.0f;
    info->m_FireDelayUpgrades.push_back(broken);

    InventoryItemWeapon* gun = Own("Gun");
    UpgradeDisplayInfo rate, reloadInfo, none;
    ASSERT_EQ(1, gun->GetUpgradeInfo(kWeaponUpgradeFireRate, &rate));
    EXPECT_EQ(-1, rate.level);
    // The gain is the next level's value minus the current one: 60 / 0.2 - 60 / 0.25 = 300 - 240 =
    // 60 shots a minute.
    EXPECT_FLOAT_EQ(60.0f, rate.gain);
    ASSERT_EQ(1, gun->GetUpgradeInfo(kWeaponUpgradeReloadSpeed, &reloadInfo));
    // Reload gains are in milliseconds, and a shorter reload is negative: (1.25 - 1.5) * 1000 =
    // -250.
    EXPECT_FLOAT_EQ(-250.0f, reloadInfo.gain);
    // With a definition present, an index without a ladder still returns 1, with level -1; without
    // a definition the call returns 0.
    EXPECT_EQ(1, gun->GetUpgradeInfo(9, &none));
    EXPECT_EQ(-1, none.level);

    // A delay of 0 rates 0 shots a minute, never a division by zero.
    ASSERT_EQ(1, gun->BuyUpgrade(kWeaponUpgradeFireRate, "upgrades", false));
    ASSERT_EQ(1, gun->GetUpgradeInfo(kWeaponUpgradeFireRate, &rate));
    // The bought level now counts, so the base is 300 and the gain is 0 - 300.
    EXPECT_FLOAT_EQ(-300.0f, rate.gain);
}
}  // namespace
