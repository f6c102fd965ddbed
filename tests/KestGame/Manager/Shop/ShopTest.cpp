/*
 * Checks how the shop is filled from Shop.xml and the weapon catalogue, and how weapon lists
 * follow price and ownership. The tests write the file, load it through the game's Shop and look
 * at the items by category. Weapons are generated from m_Catalogue and not taken from the file, so
 * the catalogue must be filled before ReadShop. The last test covers the node type registries,
 * which are shared and already filled at start-up.
 */
#include "KestGame/Manager/Shop/Shop.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestGame/Manager/ManagerRegistration.h"
#include "KestGame/Manager/Shop/ShopItemNode.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
class ShopTest : public InventoryFixture
{
protected:
    bool ReadShop()
    {
        // The doubled slash has to reach the same file that the tests write as Shop/Shop.xml.
        return m_Game->GetShop().Load("Shop//Shop.xml");
    }
    // Keeps order and duplicates, so comparing the result checks both.
    std::vector<std::string> Names(const std::vector<ShopItem*>& items)
    {
        std::vector<std::string> names;
        for (ShopItem* item : items)
            names.push_back(item->GetItemName());
        return names;
    }
};

// Holds the special cases: two packs under the same name, a raft with an empty name between two
// named ones, a weapon the catalogue does not know, and an xcoi block.
const char* const kShopFile =
    "<KestXMLDescriptiveNodeFile Version=\"1\"><Shop>"
    "<coin Name=\"coin\" Type=\"ShopItem\">"
    "<ShopItem ItemName=\"Coin\" PackQuantity=\"5\" Cost=\"10\"/>"
    "<ShopItem ItemName=\"Coin\" PackQuantity=\"1\" Cost=\"3\"/>"
    "</coin>"
    "<raft Name=\"raft\" Type=\"ShopItemRaft\"><ShopItemRaft ItemName=\"Log\" Speed=\"4\"/>"
    "<ShopItemRaft ItemName=\"\"/><ShopItemRaft ItemName=\"Late\"/></raft>"
    "<weap Name=\"weap\" Type=\"ShopItemWeapon\"><Bow ItemName=\"Fake\" PlayerHoldCount=\"9\" Cost=\"1\"/></weap>"
    "<xcoi Name=\"xcoi\" Type=\"ShopItem\"><ShopItem ItemName=\"BigCoins\" PackQuantity=\"100\"/></xcoi>"
    "</Shop></KestXMLDescriptiveNodeFile>";

TEST_F(ShopTest, ReadingFillsTheCategoriesAndGeneratesTheWeapons)
{
    WeaponInfo* bow = m_Catalogue.Add("Bow", kWeaponCategorySniperRifle, 700, 3);
    // Carried over to the generated shop item; it is also why the bow given to the player at the
    // end starts out importing.
    bow->m_ImportTime = 30.0f;
    Write("Shop/Shop.xml", kShopFile);
    ASSERT_TRUE(ReadShop());
    Shop& shop = m_Game->GetShop();

    // Two items are called Coin, and the look-up gives the pack of 1 for 3, although the pack of 5
    // comes first in the file.
    ShopItem* coin = shop.FindItemFor(TypeName("coin").id, TypeName("Coin").id);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(1, coin->m_PackQuantity);
    EXPECT_FLOAT_EQ(3.0f, coin->m_Cost);
    // The item of the xcoi block joins the coins in category 3, after the coin block's own, and
    // category 10 stays empty.
    EXPECT_EQ((std::vector<std::string>{"Coin", "Coin", "BigCoins"}), Names(shop.GetCategory(3)->GetItems()));
    EXPECT_TRUE(shop.GetCategory(10)->GetItems().empty());

    // The empty name ends the reading of this block, so Log is kept and Late, which follows it, is
    // not.
    ASSERT_EQ(1u, shop.GetCategory(1)->GetItems().size());
    ShopItemRaft* raft = NodeCast<ShopItemRaft>(shop.GetCategory(1)->GetItems()[0]);
    ASSERT_NE(raft, nullptr);
    EXPECT_EQ(4, raft->m_Speed);

    // Fake from the file is left out. The one weapon is the catalogue's Bow with its costs of 700
    // and 3, and its hold count is 1, not the 9 written in the file.
    ASSERT_EQ(1u, shop.GetCategory(9)->GetItems().size());
    ShopItemWeapon* weapon = NodeCast<ShopItemWeapon>(shop.GetCategory(9)->GetItems()[0]);
    ASSERT_NE(weapon, nullptr);
    EXPECT_STREQ("Bow", weapon->GetItemName());
    EXPECT_EQ(1, weapon->m_PlayerHoldCount);
    EXPECT_FLOAT_EQ(700.0f, weapon->m_Cost);
    EXPECT_FLOAT_EQ(3.0f, weapon->m_PremiumCost);
    EXPECT_FLOAT_EQ(30.0f, weapon->m_ImportTime);
    EXPECT_STREQ("You do not own the The Bow", weapon->m_UnownedMessage.CStr());
    EXPECT_EQ(nullptr, NodeCast<ShopItemWeapon>(coin));

    // An inventory weapon finds its shop item, which sets its import.
    m_Game->Activate(&m_Game->GetUserInventory());
    InventoryItem* owned = m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName("Bow").id, "Bow", 1, false);
    EXPECT_EQ(weapon, owned->GetShopItem());
    EXPECT_TRUE(owned->IsImporting());
}

TEST_F(ShopTest, WeaponListsFollowPriceAndWhatThePlayerOwns)
{
    const char* names[] = {"W1", "W2", "W3", "W4", "W5"};
    const int costs[] = {500, 100, 300, 200, 400};
    for (int i = 0; i < 5; ++i)
        m_Catalogue.Add(names[i], kWeaponCategoryShotgun, costs[i]);
    m_Catalogue.Add("Premium", kWeaponCategoryShotgun, 0, 10);  // 500 in coins
    m_Catalogue.Add("Other", kWeaponCategoryExplosive, 50);
    Write("Shop/Shop.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Shop><weap Name=\"weap\" Type=\"ShopItemWeapon\"/></Shop>"
          "</KestXMLDescriptiveNodeFile>");
    ASSERT_TRUE(ReadShop());
    Shop& shop = m_Game->GetShop();
    // The five W weapons and Premium make 6; Other belongs to another category.
    EXPECT_EQ(6, shop.CountWeaponsInCategory("Shotgun"));

    m_Game->Activate(&m_Game->GetUserInventory());
    std::vector<ShopItem*> all;
    shop.GetWeaponItems("Shotgun", &all, -1.0f, true, false, true);
    EXPECT_EQ(6u, all.size());

    // Owning W3 at 300 removes it and the cheaper W2 and W4 from the list. Left are W5 at 400 and
    // two weapons at 500.
    m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName("W3").id, "W3", 1, false);  // third cheapest
    std::vector<ShopItem*> after;
    shop.GetWeaponItems("Shotgun", &after, -1.0f, true, false, true);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ("W5", Names(after)[0]);
    EXPECT_FLOAT_EQ(400.0f, GetShopItemPrice(after[0]));
    // W1 and Premium both come to 500, so the test checks the price in the last place and not the
    // name.
    EXPECT_FLOAT_EQ(500.0f, GetShopItemPrice(after[2]));

    std::vector<ShopItem*> unowned;
    // With these flags only the owned W3 is left out, so the cheaper weapons are listed again: 6
    // less 1 is 5.
    shop.GetWeaponItems("Shotgun", &unowned, -1.0f, true, true, false);
    EXPECT_EQ(5u, unowned.size());
    // The category does hold a weapon, yet there is no first choice, so callers have to expect
    // null.
    EXPECT_EQ(nullptr, shop.FindFirstChoiceWeapon("Explosive"));
}

TEST_F(ShopTest, StartUpRegistersTheManagerTypesOnce)
{
    // Each base type has a registry of its own, so a name is looked up in the one for the type
    // wanted.
    EXPECT_NE(nullptr, NodeTypeRegistry<InventoryItem>::Instance().Find(TypeName("InventoryItemWeapon").id));
    EXPECT_NE(nullptr, NodeTypeRegistry<ShopItem>::Instance().Find(TypeName("ShopItemRaft").id));
    EXPECT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(TypeName("ShopItem").id));

    // Made before the call so that it catches the error. The types are registered already, so a
    // second registration must return false and report the clash.
    KestTestLog log;
    EXPECT_FALSE(RegisterManagerTypes());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));

    ASSERT_NE(nullptr, FindManagerSharedName("Runner"));
    // Shared names are matched with their case.
    EXPECT_EQ(nullptr, FindManagerSharedName("runner"));
    EXPECT_EQ(0, GetControlMethodId("Gesture"));
    EXPECT_EQ(4, GetControlMethodId("Tilt"));

    // The caller owns the created node and deletes it. The static_cast is unchecked and relies on
    // this type id making a ShopItemNode.
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", TypeId('s', 'h', 'i', 't'));
    ASSERT_NE(nullptr, AsSceneNode(node));
    EXPECT_EQ(1, static_cast<ShopItemNode*>(node)->GetItemQuantity());
    delete node;

    // NodeCast goes by the object's real type: null for a plain ShopItem, the same address when
    // the type matches.
    ShopItem plain;
    EXPECT_EQ(nullptr, NodeCast<ShopItemWeapon>(&plain));
    InventoryItemWeapon weapon;
    EXPECT_EQ(&weapon, NodeCast<InventoryItemWeapon>(&weapon));
}
}  // namespace
