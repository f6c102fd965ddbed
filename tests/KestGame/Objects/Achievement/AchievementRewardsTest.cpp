/*
 * Grants achievement rewards to a player and checks the balance, the items and the saved inventory
 * file afterwards. Rewards pay into the active inventory, which exists only once a test has called
 * User(). Currency rewards add their count, while the item reward is a purchase that charges the
 * player.
 */
#include "KestGame/Objects/Achievement/AchievementRewards.h"

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <gtest/gtest.h>

namespace
{
class AchievementRewardsTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        ASSERT_TRUE(RegisterMissionManagerTypes());
    }
    // Looks on disk for the inventory file that a grant writes. The text is thrown away and only
    // the found flag matters.
    bool InventoryFileExists()
    {
        bool found = false;
        KestReadFile(m_Dir / "Inventory.xml", &found);
        return found;
    }
};

TEST_F(AchievementRewardsTest, CurrencyRewardsDescribeThemselvesPayAndWriteTheInventory)
{
    PlayerInventory& inventory = User();
    CoinAchievementReward coins;
    coins.SetCount(250);
    EXPECT_STREQ("250 coins", coins.GetDescription());
    EXPECT_STREQ("UI/Icons/CoinContractIcon.xml", coins.GetIconPath());
    // A path set on the reward replaces the default icon of its class.
    coins.SetIconSceneGraphFileName("UI/Own.xml");
    EXPECT_STREQ("UI/Own.xml", coins.GetIconPath());
    const int32_t before = inventory.GetCoins();
    // The file must be absent at this point. Otherwise finding it after the grant would not prove
    // that the grant wrote it.
    ASSERT_FALSE(InventoryFileExists());
    coins.Grant();
    EXPECT_EQ(before + 250, inventory.GetCoins());
    EXPECT_TRUE(InventoryFileExists());

    PremiumCurrencyAchievementReward gold;
    gold.SetCount(7);
    EXPECT_STREQ("7 gold", gold.GetDescription());
    // This class has no default icon, so the path is null and not an empty string.
    EXPECT_EQ(nullptr, gold.GetIconPath());
    const int32_t goldBefore = inventory.GetPremiumCurrency();
    gold.Grant();
    EXPECT_EQ(goldBefore + 7, inventory.GetPremiumCurrency());

    XpAchievementReward xp;
    // The largest int32_t value, with ten digits, must come out whole in the text. It is described
    // but not granted.
    xp.SetCount(2147483647);
    EXPECT_STREQ("2147483647 XP", xp.GetDescription());
}

TEST_F(AchievementRewardsTest, WithoutAnActiveInventoryNothingIsPaid)
{
    CoinAchievementReward coins;
    coins.SetCount(250);
    // User() was not called, so there is no inventory to pay into. The grant must do nothing, and
    // no file may appear.
    coins.Grant();
    EXPECT_FALSE(InventoryFileExists());
}

TEST_F(AchievementRewardsTest, TheItemRewardBuysThePackAndChargesItsCost)
{
    PlayerInventory& inventory = User();
    ShopItem* magnet = AddShopItem("util", "Magnet", 100.0f);
    ASSERT_NE(nullptr, magnet);
    magnet->m_DisplayTitle.Assign("Coin Magnet");
    PlayerInventoryAchievementReward reward;
    reward.Set(magnet->GetCategory().name.CStr(), "Magnet", 5);
    EXPECT_STREQ("Coin Magnet", reward.GetDescription());

    // Short of the cost: nothing.
    inventory.AddCoins(50 - inventory.GetCoins(), 0);
    // The coins were brought to exactly 50, whatever the player started with. The magnet costs
    // 100, so the purchase fails and the balance stays.
    reward.Grant();
    EXPECT_EQ(50, inventory.GetCoins());
    InventoryItem* item = inventory.FindItem(TypeName("Magnet").id);
    // Both outcomes are fine here: no entry for the item, or an entry with a count of zero.
    EXPECT_TRUE(item == nullptr || item->GetItemCount() == 0);

    inventory.AddCoins(50, 0);
    // 50 + 50 = 100 coins match the price exactly, so the purchase goes through and leaves 0.
    reward.Grant();
    EXPECT_EQ(0, inventory.GetCoins());
    // Looked up again, because the earlier pointer may have been null before the purchase.
    item = inventory.FindItem(TypeName("Magnet").id);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(1, item->GetItemCount());  // the pack, not ItemCount

    PlayerInventoryAchievementReward unknown;
    unknown.Set("util", "NoSuchItem", 1);
    EXPECT_STREQ("", unknown.GetDescription());
    // There is nothing to buy for an unknown item, and the call simply has to return.
    unknown.Grant();
}
}  // namespace
