/*
 * Tests the player's inventory through the game fixture: its XML file, the choice between the
 * default and the player's own inventory, balances, recharging refills, rentals, imports and the
 * locks around the time step. A typical test writes or saves a file, reads it into a separate
 * PlayerInventory through ReadBack and compares, so the checked values come from the file and not
 * from memory. Time is moved by m_Game->Advance, and items act on it when they are then handed the
 * kInventoryTime message. HUD messages and observer calls land in file-level variables, which the
 * fixture resets before each test.
 */
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Handed to HandleMessage by address, on one item or on a whole inventory, to let it catch up with
// the game clock.
const TypeId kInventoryTime('t', 'i', 'm', 'e');

// Kept in order of arrival, so back() is the latest message. It lives at file level because
// RecordHUDMessage is a free function and has no fixture to reach.
std::vector<std::string> s_HUDMessages;
void RecordHUDMessage(const char* message) { s_HUDMessages.push_back(message); }

struct ObserverCalls
{
    int calls = 0;
};
ObserverCalls s_Observer;
// Ignores its arguments: the test using it only asks whether a notification came.
void CountObserver(uint32_t, InventoryItem*, int32_t, int32_t) { ++s_Observer.calls; }

// Adds the HUD hook, the observer counter and the read-back helpers to the common inventory
// fixture.
class PlayerInventoryTest : public InventoryFixture
{
protected:
    /// One energy refill in the inventory, recharging one every 600 s up to 5.
    InventoryItem* OneRechargingEnergyRefill(PlayerInventory& inventory)
    {
        // The shop item carries the recharge rule, while the inventory item holds the count and
        // the time. The look-up at the end can give null, so callers assert the result before
        // using it.
        ShopItem* shop = AddShopItem("eref", "EnergyRefill", 0.0f);
        shop->m_bAutoIncrementsAfterPurchase = true;
        shop->m_AutoIncrementTime = 600.0f;
        shop->m_PlayerHoldCount = 5;
        inventory.SetEnergyRefills(1, true);
        return inventory.FindItem(TypeName("EnergyRefill").id);
    }
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        s_HUDMessages.clear();
        s_Observer = ObserverCalls();
        SetInventoryHUDMessageHook(RecordHUDMessage);
    }
    void BeforeTearDown() override
    {
        // Unhooked before the base tear-down, so messages sent while the game is taken down are no
        // longer recorded.
        SetInventoryHUDMessageHook(nullptr);
        InventoryFixture::BeforeTearDown();
    }
    /// Reads the Documents file into a fresh inventory with the game's category set-up.
    bool ReadBack(PlayerInventory* into, const char* file = "Inventory.xml")
    {
        // The categories are set up first, so the reader fills an inventory laid out like the
        // game's own. A failed read returns false, which callers assert before they look at the
        // contents.
        m_Game->InitInventoryCategories(into);
        DescriptiveXmlReader reader;
        return reader.ReadFile(file, FileLocationDocuments, into);
    }
    // Finds or creates the item with a count of 0 and not rented, then sets the count, so a call
    // for an existing item replaces its count instead of adding to it. The result has the base
    // type; tests that need a gun cast it with NodeCast.
    InventoryItem* Give(PlayerInventory& inventory, int category, const char* name, int count)
    {
        InventoryItem* item = inventory.FindOrCreateItemAt(category, TypeName(name).id, name, 0, false);
        item->SetCount(count, false, false);
        return item;
    }
};

// ---------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------

TEST_F(PlayerInventoryTest, WriteThenReadGivesTheSameInventory)
{
    PlayerInventory& inventory = User();
    inventory.SetVersion(3);
    inventory.SetPlayerName("Player1");
    inventory.SetVehicleName("Jeep");
    // The second argument picks the earned counter: 120 goes to counter 2 and 7 to counter 9. The
    // copy must show both the balances and these counters.
    inventory.AddCoins(120, 2);
    inventory.AddPremiumCurrency(7, 9);
    InventoryItem* util = Give(inventory, 6, "Magnet", 4);
    // Set by hand to differ from a plain item, so a writer or reader that loses the flag is
    // noticed.
    util->SetImporting(true);
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    InventoryItemWeapon* rifle = NodeCast<InventoryItemWeapon>(
        inventory.FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
    ASSERT_NE(rifle, nullptr);
    rifle->SetEquippedSlot(kWeaponSlotRightSecondary);
    // Only track 2 is changed. The copy must show 1 there and -1, the value of an untouched track,
    // on track 0, which also catches tracks stored under the wrong index.
    rifle->GetTrack(2)->m_UpgradeIndex = 1;
    // One level needs 100 points here, so 250 points become level 2 with 50 points left over.
    inventory.AddXP(250, false);
    ASSERT_EQ(1, m_Game->SaveInventory());

    const std::string text = ReadDocument("Inventory.xml");
    EXPECT_NE(text.find("<Inventory "), std::string::npos);
    EXPECT_NE(text.find("ImportTime="), std::string::npos);
    EXPECT_NE(text.find("Importing=\"true\""), std::string::npos);
    // Compares positions in the text, so it checks the order of the categories. If "<ride" were
    // absent, find would give npos, the largest position, and the check would fail too.
    EXPECT_LT(text.find("<ride"), text.find("<weap"));
    EXPECT_NE(text.find("<x0 "), std::string::npos);
    EXPECT_EQ(text.find("Inventory.xml.tmp"), std::string::npos);
    // A finished save leaves no temporary file beside the real one.
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml.tmp"));

    PlayerInventory copy;
    ASSERT_TRUE(ReadBack(&copy));
    EXPECT_EQ(3, copy.GetVersion());
    EXPECT_STREQ("Player1", copy.GetPlayerName());
    EXPECT_STREQ("Jeep", copy.GetVehicleName());
    EXPECT_EQ(120, copy.GetCoins());
    EXPECT_EQ(7, copy.GetPremiumCurrency());
    EXPECT_EQ(120, copy.GetEarned(2));
    EXPECT_EQ(7, copy.GetEarned(9));
    EXPECT_EQ(2, copy.GetXPLevel());
    EXPECT_EQ(50, copy.GetXPPoints());
    InventoryItem* magnet = copy.FindItem(TypeName("Magnet").id);
    ASSERT_NE(magnet, nullptr);
    EXPECT_EQ(4, magnet->GetItemCount());
    EXPECT_TRUE(magnet->IsImporting());
    // The purchase time is what recharging counts from, so it has to survive the file unchanged
    // and not restart at the time of reading.
    EXPECT_EQ(util->GetPurchaseTime(), magnet->GetPurchaseTime());
    InventoryItemWeapon* rifleCopy = NodeCast<InventoryItemWeapon>(copy.FindItem(TypeName("Rifle").id));
    ASSERT_NE(rifleCopy, nullptr);
    EXPECT_EQ(kWeaponSlotRightSecondary, rifleCopy->GetEquippedSlot());
    EXPECT_EQ(1, rifleCopy->GetTrack(2)->m_UpgradeIndex);
    EXPECT_EQ(-1, rifleCopy->GetTrack(0)->m_UpgradeIndex);
}

TEST_F(PlayerInventoryTest, ReadingStopsAtTheFirstMissingItemAndUnknownSlotsStayEmpty)
{
    // Items are numbered x0, x1 and so on, and reading a category ends at the first number that is
    // absent. With x1 left out, A is read and C under x2 is not reached. "Pocket" names no weapon
    // slot.
    Write("Inventory.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"1\">"
          "<util Name=\"util\"><x0 ItemName=\"A\" ItemCount=\"1\"/><x2 ItemName=\"C\" ItemCount=\"3\"/></util>"
          "<weap Name=\"weap\"><x0 ItemName=\"Bow\" ItemCount=\"1\" Equipped=\"Pocket\"/></weap>"
          "</Inventory></KestXMLDescriptiveNodeFile>");
    PlayerInventory inventory;
    ASSERT_TRUE(ReadBack(&inventory));
    EXPECT_NE(inventory.FindItem(TypeName("A").id), nullptr);
    EXPECT_EQ(inventory.FindItem(TypeName("C").id), nullptr);
    // An unknown slot name does not drop the weapon: the bow is counted, slot 1 stays empty, and
    // asking for slot 0 gives it.
    ASSERT_EQ(1, inventory.GetWeaponCount());
    EXPECT_EQ(nullptr, inventory.GetWeaponInSlot(1));
    EXPECT_NE(nullptr, inventory.GetWeaponInSlot(0));
}

TEST_F(PlayerInventoryTest, TheFirstReadMovesTheBalancesIntoTheEarnedCountersOnce)
{
    // The file has no InitialisedInventory attribute, so reading it does the one-time move. Earned
    // counter 0 becomes 35, from 5 GameCoins and 30 of the Coin item; counter 6 takes the 6
    // premium currency, and the 4 lives become the starting lives.
    Write("Inventory.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"1\" GameCoins=\"5\">"
          "<life Name=\"life\"><x0 ItemName=\"Life\" ItemCount=\"4\"/></life>"
          "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"30\"/></coin>"
          "<pcur Name=\"pcur\"><x0 ItemName=\"PremiumCurrency\" ItemCount=\"6\"/></pcur>"
          "</Inventory></KestXMLDescriptiveNodeFile>");
    PlayerInventory inventory;
    ASSERT_TRUE(ReadBack(&inventory));
    EXPECT_TRUE(inventory.IsInitialised());
    EXPECT_EQ(35, inventory.GetEarned(0));
    EXPECT_EQ(6, inventory.GetEarned(6));
    EXPECT_EQ(4, inventory.GetStartingLives());

    // SaveInventory writes the active inventory, so this one is activated first. The second read
    // finds it initialised already and must leave 35; moving the balance again would give 65.
    m_Game->Activate(&inventory);
    ASSERT_EQ(1, m_Game->SaveInventory());
    PlayerInventory again;
    ASSERT_TRUE(ReadBack(&again));
    EXPECT_EQ(35, again.GetEarned(0));
    EXPECT_EQ(6, again.GetEarned(6));
    // The inventory is a local of this test, so the game must let go of it before it goes out of
    // scope.
    m_Game->Activate(nullptr);
}

// ---------------------------------------------------------------------------
// Loading and saving
// ---------------------------------------------------------------------------

const char* const kDefaultFile =
    "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" StartingLives=\"3\" InitialisedInventory=\"true\">"
    "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"100\"/></coin>"
    "</Inventory></KestXMLDescriptiveNodeFile>";

// The player's file is used only when its version is not 0. With Version 0 the default's 100 coins
// are in play; with Version 1 it is the player's 999.
TEST_F(PlayerInventoryTest, LoadChoosesTheUserInventoryOnlyWithAVersion)
{
    // The path with the directory is the default inventory, and the plain name is the player's
    // file.
    Write("Inventory/Inventory.xml", kDefaultFile);
    Write("Inventory.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"0\" InitialisedInventory=\"true\">"
          "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"999\"/></coin>"
          "</Inventory></KestXMLDescriptiveNodeFile>");
    ASSERT_EQ(1, m_Game->RunLoadInventories());
    EXPECT_EQ(&m_Game->GetDefaultInventory(), m_Game->GetActiveInventory());
    EXPECT_EQ(100, m_Game->GetActiveInventory()->GetCoins());

    Write("Inventory.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"1\" InitialisedInventory=\"true\">"
          "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"999\"/></coin>"
          "</Inventory></KestXMLDescriptiveNodeFile>");
    ASSERT_EQ(1, m_Game->RunLoadInventories());
    PlayerInventory* active = m_Game->GetActiveInventory();
    ASSERT_EQ(&m_Game->GetUserInventory(), active);
    // The player's file says version 1 and has no lives. After loading, the version is the
    // default's 2 and the life count its 3 starting lives, while the 999 coins remain the
    // player's.
    EXPECT_EQ(2, active->GetVersion());
    EXPECT_EQ(999, active->GetCoins());
    EXPECT_EQ(3, active->GetLifeCount());

    // The next save of the game writes what was read.
    ASSERT_EQ(1, m_Game->SaveGame());
    PlayerInventory saved;
    ASSERT_TRUE(ReadBack(&saved));
    EXPECT_EQ(999, saved.GetCoins());
    EXPECT_EQ(3, saved.GetLifeCount());
}

// The start writes nothing (the files of a save are written together, by the game's save): the
// default becomes the player's file with the first save.
TEST_F(PlayerInventoryTest, TheDefaultBecomesThePlayersFileWhenThereIsNone)
{
    Write("Inventory/Inventory.xml", kDefaultFile);
    ASSERT_EQ(1, m_Game->RunLoadInventories());
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml"));
    ASSERT_EQ(1, m_Game->SaveGame());
    PlayerInventory saved;
    ASSERT_TRUE(ReadBack(&saved));
    EXPECT_EQ(100, saved.GetCoins());
}

// The reader only reads: an inventory that does not read is left where it is by it. The start's
// save store is what keeps it aside, before the reader is given its (no) bytes.
TEST_F(PlayerInventoryTest, AnUnreadablePlayerFileIsMovedAsideByTheStartNeverReplaced)
{
    // Ends in the middle of a tag, so parsing must fail.
    const std::string broken = "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"4\"";
    Write("Inventory/Inventory.xml", kDefaultFile);
    Write("Inventory.xml", broken);
    m_Game->RunLoadInventories();
    EXPECT_EQ(&m_Game->GetDefaultInventory(), m_Game->GetActiveInventory());
    EXPECT_EQ(broken, KestReadFile(m_Dir / "Inventory.xml"));
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml.unreadable"));

    // Has to run before the load: it moves the bytes, unchanged, to the name ending in
    // .unreadable. The load alone, as above, falls back to the default and touches nothing.
    m_Game->PrepareSaveFiles();
    m_Game->RunLoadInventories();
    EXPECT_EQ(&m_Game->GetDefaultInventory(), m_Game->GetActiveInventory());
    bool found = false;
    EXPECT_EQ(broken, KestReadFile(m_Dir / "Inventory.xml.unreadable", &found));
    EXPECT_TRUE(found);
}

// Makes file operation n of a purchase fail, then reads what is on disk, and repeats with n one
// higher until a purchase gets through without a failure. The cut thus walks through the save one
// operation at a time; the limit of 200 only keeps the loop finite.
TEST_F(PlayerInventoryTest, APurchaseCutAtAnyFileOperationLeavesTheOldOrTheNewInventory)
{
    PlayerInventory& inventory = User();
    inventory.SetVersion(1);
    inventory.AddCoins(1000, 0);
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    inventory.FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false);
    ShopItem* magnet = AddShopItem("util", "Magnet", 100.0f);
    ASSERT_EQ(1, m_Game->SaveInventory());

    int failures = 0;
    for (int n = 1; n < 200; ++n)
    {
        m_Main.Arm(n);
        inventory.BuyItem(6, magnet, "test", false, false);
        const bool failed = m_Main.HasFailed();
        // Disarmed before the read-back and before the save that ends the pass, so neither of them
        // meets the injected failure.
        m_Main.Arm(0);
        PlayerInventory saved;
        ASSERT_TRUE(ReadBack(&saved)) << "cut at operation " << n;
        const int32_t coins = saved.GetCoins();
        // Prices and the starting balance are multiples of 100, so any other balance would be a
        // mixed state. The file may lag behind memory but not run ahead: in the first pass it
        // holds 1000 if the old inventory survived and 900 if the new one was written.
        EXPECT_EQ(0, coins % 100) << n;
        EXPECT_GE(coins, inventory.GetCoins()) << n;
        // The rifle has no part in the purchase, so its absence would show a file that was only
        // partly written.
        EXPECT_NE(nullptr, saved.FindItem(TypeName("Rifle").id)) << n;
        if (!failed)
            break;
        ++failures;
        // Brings the file level with memory again, so the next pass has one known old state to
        // compare with.
        ASSERT_EQ(1, m_Game->SaveInventory());
    }
    // Without this the test would also pass if no operation had ever been cut and the loop had
    // ended in its first pass.
    EXPECT_GT(failures, 3);
}

// ---------------------------------------------------------------------------
// Money
// ---------------------------------------------------------------------------

TEST_F(PlayerInventoryTest, PricesAreChargedWholeAndBalancesNeverGoNegative)
{
    PlayerInventory& inventory = User();
    ShopItem* exact = AddShopItem("util", "Exact", 50.0f);
    // The fraction of a price is dropped: 99.9 is charged as 99, so 100 coins leave 1.
    ShopItem* fraction = AddShopItem("util", "Fraction", 99.9f);
    inventory.AddCoins(50, 0);
    EXPECT_EQ(1, inventory.BuyItem(6, exact, "shop", false, false));
    EXPECT_EQ(0, inventory.GetCoins());
    EXPECT_EQ(0, inventory.BuyItem(6, fraction, "shop", false, false));
    inventory.AddCoins(100, 0);
    EXPECT_EQ(1, inventory.BuyItem(6, fraction, "shop", false, false));
    EXPECT_EQ(1, inventory.GetCoins());
    // Spending more than the balance stops at zero: 1 coin less 500 gives 0 and not -499.
    inventory.SpendCoins(500);
    EXPECT_EQ(0, inventory.GetCoins());
    EXPECT_EQ(0, inventory.BuyItem(12, exact, "shop", false, false));
    EXPECT_EQ(0, inventory.BuyItem(6, nullptr, "shop", false, false));
    // Earned counters only record income: 50 and 100 were added under counter 0, and the spending
    // in between does not lower it.
    EXPECT_EQ(150, inventory.GetEarned(0));
    // Asserted and not merely expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(s_HUDMessages.empty());
    EXPECT_EQ("ResetCoins", s_HUDMessages.back());
    inventory.AddPremiumCurrency(3, 6);
    EXPECT_EQ("ResetPremiumCurrency", s_HUDMessages.back());
}

// The upper bound belongs to its band: 50 is still "1-50" and 51 opens the next. 1000000 is the
// last balance with a closed band, and one more falls into the open one.
TEST_F(PlayerInventoryTest, CoinAndPremiumLabelsNameTheBalanceBand)
{
    PlayerInventory& inventory = User();
    const struct
    {
        int32_t coins;
        const char* label;
    } cases[] = {{0, "0"}, {50, "1-50"}, {51, "51-100"}, {1000000, "750001-1000000"}, {1000001, "1000000+"}};
    for (const auto& c : cases)
    {
        inventory.SetItemCount(TypeName("Coin").id, c.coins, nullptr, false);
        // Covers an inventory that has no Coin item after the call above; the balance is then
        // brought there by AddCoins.
        if (!inventory.FindItem(TypeName("Coin").id))
            inventory.AddCoins(c.coins, 0);
        EXPECT_STREQ(c.label, inventory.GetCoinBalanceLabel()) << c.coins;
    }
    // The premium currency falls in the same bands, counted on its own item.
    inventory.SetItemCount(TypeName("Coin").id, 0, nullptr, false);
    for (const auto& c : cases)
    {
        // The item is first made with one unit, and the count set next replaces that unit, so the
        // 1 does not shift the band.
        if (!inventory.FindItem(GetInventoryItemNames().premiumCurrency.id))
            inventory.AddPremiumCurrency(1, 0);
        inventory.SetItemCount(GetInventoryItemNames().premiumCurrency.id, c.coins, nullptr, false);
        EXPECT_STREQ(c.label, inventory.GetPremiumCurrencyBalanceLabel()) << c.coins;
        // The coins stay at 0 throughout, so a label worked out from the wrong item would show
        // here.
        EXPECT_STREQ("0", inventory.GetCoinBalanceLabel());
    }
}

// ---------------------------------------------------------------------------
// Counts, refills, experience and rentals
// ---------------------------------------------------------------------------

TEST_F(PlayerInventoryTest, DecrementAtZeroChangesNothing)
{
    PlayerInventory& inventory = User();
    InventoryItem* item = Give(inventory, 6, "Magnet", 0);
    inventory.AddCountObserver(CountObserver, 1);
    // A decrement at zero must have no side effects either: no observer is told and the usage
    // count does not rise. UseItem likewise returns 0 for an item with none left.
    item->DecrementCount();
    EXPECT_EQ(0, s_Observer.calls);
    EXPECT_EQ(0, item->GetUsageCount());
    EXPECT_EQ(0, inventory.UseItem(TypeName("Magnet").id, nullptr));
    // 2147483647 is the largest int32_t. Adding 5 more has to stay there, where plain addition
    // would overflow.
    item->AddCount(2147483647, false);
    item->AddCount(5, false);
    EXPECT_EQ(2147483647, item->GetItemCount());
}

TEST_F(PlayerInventoryTest, EnergyRefillsRechargeByWholePeriodsUpToTheHoldCount)
{
    PlayerInventory& inventory = User();
    InventoryItem* energy = OneRechargingEnergyRefill(inventory);
    ASSERT_NE(energy, nullptr);
    const time_t start = energy->GetPurchaseTime();
    // 1250 s hold two whole periods of 600 s, so the count goes from 1 to 3. The purchase time
    // moves by just 1200 s, which leaves the other 50 s counting towards the next refill.
    m_Game->Advance(1250);
    energy->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(3, energy->GetItemCount());
    EXPECT_EQ(start + 1200, energy->GetPurchaseTime());

    // With the 50 s left over, 3050 s are due, which is five periods, but the hold count of 5
    // leaves room for only two more.
    m_Game->Advance(3000);
    energy->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(5, energy->GetItemCount());
    EXPECT_EQ(5, inventory.GetMaxEnergyRefills());

    // Full: the recharge time only moves to now.
    m_Game->Advance(700);
    energy->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(5, energy->GetItemCount());
    EXPECT_EQ(m_Game->GetGameClock(), energy->GetPurchaseTime());

    // One used from full: the next one comes a whole period later.
    m_Game->Advance(100);
    inventory.UseEnergyRefill();
    EXPECT_EQ(4, inventory.GetEnergyRefills());
    EXPECT_EQ(m_Game->GetGameClock(), energy->GetPurchaseTime());
    EXPECT_EQ("ResetEnergyRefill", s_HUDMessages.back());
    // One second short of a period. Had the use not restarted the time, the 100 s spent at full
    // would count as well, and 699 s would bring the refill too early.
    m_Game->Advance(599);
    energy->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(4, energy->GetItemCount());
    m_Game->Advance(1);
    energy->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(5, energy->GetItemCount());
}

TEST_F(PlayerInventoryTest, UnusableRechargePeriodsAddNothing)
{
    PlayerInventory& inventory = User();
    ShopItem* shop = AddShopItem("eref", "EnergyRefill", 0.0f);
    shop->m_bAutoIncrementsAfterPurchase = true;
    shop->m_PlayerHoldCount = 5;
    // No period can be divided by 0, 0.5 is less than one whole second, and 3.0e9 is above the
    // largest int32_t. Each must leave the count at 1 however long the wait, and not fill it to 5.
    for (float period : {0.0f, 0.5f, 3.0e9f})
    {
        shop->m_AutoIncrementTime = period;
        // Puts the count back to 1, so each period is judged without the one before it.
        inventory.SetEnergyRefills(1, true);
        InventoryItem* energy = inventory.FindItem(TypeName("EnergyRefill").id);
        m_Game->Advance(4000000);
        energy->HandleMessage(nullptr, &kInventoryTime);
        EXPECT_EQ(1, energy->GetItemCount()) << period;
    }
}

TEST_F(PlayerInventoryTest, ExperienceGainsWholeLevelsAtTheStartingNeed)
{
    PlayerInventory& inventory = User();
    // At 100 points a level, 250 points give two levels and leave 50. The percentage runs from 0
    // to 100, not from 0 to 1.
    inventory.AddXP(250, true);
    EXPECT_EQ(2, inventory.GetXPLevel());
    EXPECT_EQ(50, inventory.GetXPPoints());
    EXPECT_FLOAT_EQ(50.0f, inventory.GetXPPercent());
    // With a need of 0, taking off levels would never use the points up, so experience added now
    // changes neither level nor points.
    m_Game->m_XpNeed = 0;
    inventory.AddXP(100, false);
    EXPECT_EQ(2, inventory.GetXPLevel());
    EXPECT_EQ(50, inventory.GetXPPoints());
}

TEST_F(PlayerInventoryTest, RentalsEndAtZeroAndOutrightPurchasesOwn)
{
    PlayerInventory& inventory = User();
    ShopItem* boost = AddShopItem("util", "Boost", 10.0f);
    // The last argument of BuyItem selects the rental: it charges 5 instead of 10, leaving 95 of
    // 100 coins, and gives the 2 uses as the item's count.
    boost->m_RentalCost = 5;
    boost->m_RentalUsageAmount = 2;
    inventory.AddCoins(100, 0);
    ASSERT_EQ(1, inventory.BuyItem(6, boost, "shop", false, true));
    InventoryItem* rented = inventory.FindItem(TypeName("Boost").id);
    EXPECT_TRUE(rented->IsRented());
    EXPECT_EQ(2, rented->GetItemCount());
    EXPECT_EQ(95, inventory.GetCoins());
    // Buying outright turns the rented item into an owned one in place, so the pointer from before
    // the purchase is still used after it.
    ASSERT_EQ(1, inventory.BuyItem(6, boost, "shop", false, false));
    EXPECT_FALSE(rented->IsRented());

    // Both this item and the next have a count of 0 and differ only in being rented, so the count
    // alone must not get an item removed.
    InventoryItem* owned = Give(inventory, 6, "Owned", 0);
    (void)owned;
    InventoryItem* expired = inventory.FindOrCreateItemAt(6, TypeName("Gone").id, "Gone", 0, true);
    ASSERT_TRUE(expired->IsRented());
    // Takes the ended rental out of the inventory. From here on the old pointer to it is not used,
    // and the checks look items up by name.
    inventory.UpdateItems();
    EXPECT_EQ(nullptr, inventory.FindItem(TypeName("Gone").id));
    EXPECT_NE(nullptr, inventory.FindItem(TypeName("Owned").id));

    // The theme's name matches no list, yet the purchase must succeed and save the game. The check
    // asks for at least one more game save, not for an exact number.
    ShopItem* theme = AddShopItem("thms", "NoSuchList", 1.0f);
    const int saves = m_Game->m_GameSaves;
    EXPECT_EQ(1, inventory.BuyItem(7, theme, "shop", false, false));
    EXPECT_LT(saves, m_Game->m_GameSaves);
}

TEST_F(PlayerInventoryTest, TheGunARentalReplacedTakesItsSlotBackAfterARestart)
{
    // Two guns of his own that hold no slot; the second held the hand before the lent gun.
    m_Catalogue.Add("Shotgun", kWeaponCategoryShotgun, 100);
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    m_Catalogue.Add("Lent", kWeaponCategoryMachineGun, 100);
    PlayerInventory& inventory = User();
    Give(inventory, 9, "Shotgun", 1);
    InventoryItemWeapon* rifle = NodeCast<InventoryItemWeapon>(Give(inventory, 9, "Rifle", 1));
    InventoryItemWeapon* lent =
        NodeCast<InventoryItemWeapon>(inventory.FindOrCreateItemAt(9, TypeName("Lent").id, "Lent", 1, true));
    ASSERT_TRUE(rifle && lent);
    // Noted before the lent gun takes the slot. The shotgun was given first, so simply picking the
    // first gun without a slot would bring back the wrong one.
    inventory.NoteSlotHolderBeforeRental(kWeaponSlotRightPrimary, rifle);
    lent->SetEquippedSlot(kWeaponSlotRightPrimary);
    lent->SetCount(0, false, false);  // its one hunt used
    ASSERT_EQ(1, m_Game->SaveInventory());

    // The program closed; the next start reads the save, and its front end removes the rental.
    PlayerInventory restarted;
    ASSERT_TRUE(ReadBack(&restarted));
    // Made active because the save below writes the active inventory; it is released at the end,
    // since it is a local of this test.
    m_Game->Activate(&restarted);
    restarted.UpdateItems();
    EXPECT_EQ(nullptr, restarted.FindItem(TypeName("Lent").id));
    InventoryItemWeapon* inHand = restarted.GetWeaponInSlot(kWeaponSlotRightPrimary);
    ASSERT_NE(nullptr, inHand);
    EXPECT_STREQ("Rifle", inHand->GetItemNameText());
    // Once it is back, the save carries no note any more: it reads as it did before the rental.
    ASSERT_EQ(1, m_Game->SaveInventory());
    EXPECT_EQ(std::string::npos, ReadDocument("Inventory.xml").find("SlotHolderBeforeRental"));
    m_Game->Activate(nullptr);
}

TEST_F(PlayerInventoryTest, ImportsFinishOnTimeOrWhenPaidAndNeverForNothing)
{
    PlayerInventory& inventory = User();
    ShopItem* crate = AddShopItem("util", "Crate", 10.0f);
    crate->m_ImportTime = 60.0f;
    crate->m_ImportCost = 5;
    inventory.AddCoins(100, 0);
    ASSERT_EQ(1, inventory.BuyItem(6, crate, "shop", false, false));
    InventoryItem* item = inventory.FindItem(TypeName("Crate").id);
    ASSERT_TRUE(item->IsImporting());
    // The import takes 60 s: at 59 s it is still under way, and the next second completes it.
    m_Game->Advance(59);
    item->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_TRUE(item->IsImporting());
    m_Game->Advance(1);
    item->HandleMessage(nullptr, &kInventoryTime);
    EXPECT_FALSE(item->IsImporting());
    // The finished import is queued once, even though the item was given the time message twice.
    EXPECT_EQ(1u, m_Game->GetImportQueueSize());
    const int32_t coins = inventory.GetCoins();
    // Nothing is left to speed up, so the call returns 0 and the import cost of 5 coins is not
    // taken.
    EXPECT_EQ(0, inventory.FinishImportNow(crate, "shop", false));
    EXPECT_EQ(coins, inventory.GetCoins());
}

TEST_F(PlayerInventoryTest, TheStepWaitsWhileTheInventoriesAreReadOnTheLoaderThread)
{
    // A recharging refill with a very early purchase time gives the step something to change while
    // the loader is replacing the same items.
    ShopItem* shop = AddShopItem("eref", "EnergyRefill", 0.0f);
    shop->m_bAutoIncrementsAfterPurchase = true;
    shop->m_AutoIncrementTime = 600.0f;
    shop->m_PlayerHoldCount = 5;
    Write("Inventory/Inventory.xml", kDefaultFile);
    std::string user =
        "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"1\" InitialisedInventory=\"true\">"
        "<util Name=\"util\">";
    // Forty items here and one refill make the 41 counted at the end. A list filled twice or left
    // half cleared by an overlapping step would give another number.
    for (int i = 0; i < 40; ++i)
        user += "<x" + std::to_string(i) + " ItemName=\"U" + std::to_string(i) + "\" ItemCount=\"1\"/>";
    user += "</util><eref Name=\"eref\"><x0 ItemName=\"EnergyRefill\" ItemCount=\"1\" PurchaseTimeLow=\"1\"/>"
            "</eref></Inventory></KestXMLDescriptiveNodeFile>";
    Write("Inventory.xml", user);
    ASSERT_EQ(1, m_Game->RunLoadInventories());

    std::atomic<bool> done(false);
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i)
            m_Game->RunLoadInventories();
        done = true;
    });
    int steps = 0;
    // The second condition gives at least one step even when the loader finishes first.
    while (!done || steps == 0)
    {
        m_Game->GetUserInventory().HandleMessage(nullptr, &kInventoryTime);
        m_Game->GetDefaultInventory().HandleMessage(nullptr, &kInventoryTime);
        ++steps;
    }
    // The items are looked at only after the join, so no loader is running any more while they are
    // counted.
    loader.join();
    PlayerInventory* active = m_Game->GetActiveInventory();
    ASSERT_EQ(&m_Game->GetUserInventory(), active);
    EXPECT_EQ(41, int(active->GetCategory(6)->GetItemList().size() + active->GetCategory(8)->GetItemList().size()));
}

// While a loader thread runs the start of play it holds the game lock: the step, which may save
// and a save reads the whole game, waits for it, and catches up once the lock is let go.
TEST_F(PlayerInventoryTest, TheStepWaitsWhileTheStartOfPlayHoldsTheGameLock)
{
    // Declared before Init, so it is in place when the game lock is made and lasts until the test
    // ends.
    KestTestThreading threading;
    m_Game->Init(1);  // makes the game lock
    PlayerInventory& inventory = User();
    InventoryItem* energy = OneRechargingEnergyRefill(inventory);
    ASSERT_NE(energy, nullptr);
    KestCriticalSectionBase* gameLock = m_Game->GetGameLock();
    ASSERT_NE(nullptr, gameLock);
    m_Game->Advance(1250);

    // Passes the turn between the threads: 1 means the loader holds the lock, 2 lets it go on, and
    // 3 says that the lock is released.
    std::atomic<int> stage(0);
    std::thread loader([&] {
        gameLock->Lock();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        gameLock->Unlock();
        stage = 3;
    });
    while (stage != 1)
        std::this_thread::yield();
    // These calls have to return while the other thread holds the lock. If they blocked, the test
    // would hang, because stage becomes 2 only after the loop.
    for (int i = 0; i < 5; ++i)
        inventory.HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(1, energy->GetItemCount()) << "the step ran while the start of play held the game";
    stage = 2;
    loader.join();
    // The time held back is not lost: one step after the release finds 1250 s due and adds both
    // refills, taking 1 to 3.
    inventory.HandleMessage(nullptr, &kInventoryTime);
    EXPECT_EQ(3, energy->GetItemCount());
}

TEST_F(PlayerInventoryTest, LivesResetToTheStartingCountAndAreUsedOneByOne)
{
    PlayerInventory& inventory = User();
    // ResetLives takes the life count from this number, and UseLife then takes off one.
    inventory.SetStartingLives(3);
    m_Game->ResetLives(&inventory);
    EXPECT_EQ(3, inventory.GetLifeCount());
    inventory.UseLife();
    EXPECT_EQ(2, inventory.GetLifeCount());
}
}  // namespace

namespace
{
// The start judges the player's file by reading it into a copy: the copy's guns take no hand of
// the game (the gun in the hand of the inventory in play stays, no gun's scenes are loaded).
TEST_F(PlayerInventoryTest, AnInventoryJudgedByReadingACopyLeavesTheGunsInHandAsTheyAre)
{
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    m_Catalogue.Add("Shotgun", kWeaponCategoryShotgun, 100);
    PlayerInventory& inventory = User();
    inventory.SetVersion(1);
    InventoryItemWeapon* rifle = NodeCast<InventoryItemWeapon>(Give(inventory, 9, "Rifle", 1));
    InventoryItemWeapon* shotgun = NodeCast<InventoryItemWeapon>(Give(inventory, 9, "Shotgun", 1));
    ASSERT_TRUE(rifle && shotgun);
    // The file is saved with the shotgun in hand, and the rifle takes the slot afterwards. If
    // judging the file acted on the game, the shotgun would be back in the hand.
    shotgun->SetEquippedSlot(kWeaponSlotRightPrimary);
    ASSERT_EQ(1, m_Game->SaveInventory());
    const std::string file = KestReadFile(m_Dir / "Inventory.xml");
    // Without a stored slot there would be no gun for the copy to equip, and the checks below
    // would prove nothing.
    ASSERT_NE(std::string::npos, file.find("Equipped=\""));
    rifle->SetEquippedSlot(kWeaponSlotRightPrimary);
    ASSERT_EQ(rifle, inventory.GetWeaponInSlot(kWeaponSlotRightPrimary));
    const size_t loaded = m_Catalogue.m_Loaded.size();

    EXPECT_EQ(int(SaveFileSet::kWhole),
              m_Game->JudgeSaveFileText("Inventory.xml", std::vector<uint8_t>(file.begin(), file.end())));
    EXPECT_EQ(rifle, inventory.GetWeaponInSlot(kWeaponSlotRightPrimary));
    EXPECT_EQ(kWeaponSlotRightPrimary, rifle->GetEquippedSlot());
    EXPECT_EQ(loaded, m_Catalogue.m_Loaded.size());
}
}  // namespace
