// The weapon offer: what its price panel shows for an owned or unowned weapon, the stat it
// draws, the payments, the import pop-up and the way back to the front end.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponIncentiveState.h"
#include "KestGame/Manager/Game/GameStateList.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Type ids are built from four characters, so the two-letter tag is filled up with blanks. A press
// sent with other padding would carry a different id.
const TypeId kIncentiveNo('n', 'o', ' ', ' ');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kCash('c', 'a', 's', 'h');

/// The inventory tests' game, with the player's permission for notifications given.
class FrontEndGame : public InventoryTestGame
{
public:
    FrontEndGame() { m_bHaveRequestedPushAccess = true; }
    // Stands in for the real change of screen and records the page instead. Since each call adds
    // an entry, a test can check both which page was asked for and that it was asked for once.
    int ReturnToFrontEnd(int page) override
    {
        m_Pages.push_back(page);
        return 1;
    }
    std::vector<int> m_Pages;
};

/// The text a text node shows; empty for none.
std::string Shown(const KestWeakRef<KestSceneNode>& node)
{
    KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node.Get());
    // A missing node, a node that is not a text and a text that has printed nothing give the same
    // empty string, so an expected "" does not prove that the node exists.
    if (!text || text->GetNumPrintCommands() < 1)
        return "";
    const TextPrintCommand* command = text->GetPrintCommand(0);
    // The command holds a pointer and a length, and the string is built from both instead of
    // looking for a terminator.
    return std::string(command->text, size_t(command->length));
}

std::string IncentiveNodeFile(const std::string& elements)
{
    return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
}

/// The offer's page with a price panel of a cash offer and a dual offer.
std::string OfferLayout()
{
    const std::string cashButton = "<butt Name=\"cash\" numc=\"2\"><spri Name=\"icon\"/><font Name=\"amou\"/></butt>";
    const std::string goldButton = "<butt Name=\"gold\" numc=\"2\"><spri Name=\"icon\"/><font Name=\"amou\"/></butt>";
    // Each numc gives the number of child elements written inside: 'page' holds the subtitle and
    // the panel, 'purc' its title, import box and two offers. When a child is added or removed,
    // its parent's count has to change too.
    return IncentiveNodeFile("<scnn Name=\"page\" numc=\"2\"><font Name=\"stit\"/>"
                    "<scnn Name=\"purc\" numc=\"4\"><font Name=\"titl\"/>"
                    "<scnn Name=\"impo\" numc=\"2\"><font Name=\"tim1\"/><font Name=\"tim2\"/></scnn>"
                    "<scnn Name=\"cash\" numc=\"2\"><font Name=\"titl\"/>" +
                    cashButton + "</scnn><scnn Name=\"both\" numc=\"3\"><font Name=\"titl\"/>" + cashButton +
                    goldButton + "</scnn></scnn></scnn>");
}

class WeaponIncentiveStateTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        // The old game is destroyed before the new one is built. A single reset with the new
        // object would construct it first, and two games would exist for a moment.
        m_Game.reset();
        m_Game.reset(new FrontEndGame());
        m_Game->Activate(&m_Game->GetUserInventory());
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Font = new InventoryTestFont();
        // The purchase tests count from these 1000 coins, and no premium currency is added, which
        // is why a press on 'gold' can be refused.
        Inventory().AddCoins(1000, 0);
        Write("UI/WeaponIncentiveState/MiddleCenter.xml", OfferLayout());
        Frame();
    }
    void BeforeTearDown() override
    {
        // The states go while the game and the font that their texts are bound to still exist.
        m_Game->RemoveAllStates();
        m_Font.Reset();
        InventoryFixture::BeforeTearDown();
    }
    // The cast is valid because AfterSetUp put a FrontEndGame into m_Game; a fixture that swaps
    // the game again must keep to that type.
    FrontEndGame& Game() { return *static_cast<FrontEndGame*>(m_Game.get()); }
    PlayerInventory& Inventory() { return m_Game->GetUserInventory(); }
    void Frame()
    {
        // One thirty-second of a second is exact in binary, so repeated frames add up without
        // rounding. This moves the engine alone; Step also updates the game's states.
        m_Engine->m_TickAdvance = 1.0 / 32.0;
        m_Engine->Tick();
    }
    InventoryItemWeapon* Own(const char* name)
    {
        return NodeCast<InventoryItemWeapon>(Inventory().FindOrCreateItemAt(9, TypeName(name).id, name, 1, false));
    }
    /// A ladder of levels for a stat (0 damage, 1 cartridge size, 2 fire delay, 3 reload, 4 blast).
    static void AddLadder(WeaponInfo* info, int stat, int levels)
    {
        for (int level = 0; level < levels; ++level)
        {
            WeaponUpgrade* upgrade = nullptr;
            switch (stat)
            {
            case 0: upgrade = new DamageAmtUpgrade(); info->m_DamageAmtUpgrades.push_back(upgrade); break;
            case 1: upgrade = new CartridgeSizeUpgrade(); info->m_CartridgeSizeUpgrades.push_back(upgrade); break;
            case 2: upgrade = new FireDelayUpgrade(); info->m_FireDelayUpgrades.push_back(upgrade); break;
            case 3:
                upgrade = new CartridgeChangeTimeUpgrade();
                info->m_CartridgeChangeTimeUpgrades.push_back(upgrade);
                break;
            default: upgrade = new BlastRadiusUpgrade(); info->m_BlastRadiusUpgrades.push_back(upgrade); break;
            }
            // The price tells stat and level apart: stat 3 at level 1 costs 10 * 4 + 1 = 41. A
            // wrong ladder therefore shows up in the amount on the panel.
            upgrade->m_Cost = 10 * (stat + 1) + level;
            upgrade->m_PremiumCost = 5;  // the player has no premium currency
        }
    }
    void BindFonts(KestSceneNode* node)
    {
        m_Font->BindAllBelow(node);
    }
    /// The offer pushed on the game's list and set up; its first activation fills the panel
    /// again with the texts bound.
    WeaponIncentiveState* Offer(const char* weapon)
    {
        m_State = new WeaponIncentiveState();
        m_Game->PushState(m_State, kPlaceTop);
        m_State->Setup(TypeName(weapon));
        KestSceneNode* panel = m_State->GetPricePanel().root.Get();
        // Binding starts at the panel's parent because the subtitle lies beside the panel on the
        // page, not below it.
        BindFonts(panel ? panel->GetParent() : nullptr);
        Step();
        return m_State;
    }
    /// One engine frame and one update of the game's states.
    void Step()
    {
        Frame();
        m_Game->UpdateStates();
    }
    /// Steps until the panel waits for a button.
    void SlideIn()
    {
        // The limit of four steps keeps an offer that never reaches phase 3 from hanging the run.
        // The assertion below then fails, but it leaves just this helper, and the calling test
        // goes on.
        for (int i = 0; i < 4 && m_State->GetPhase() != 3; ++i)
            Step();
        ASSERT_EQ(3, m_State->GetPhase());
        // One more engine frame separates the following press from the frame in which the panel
        // became ready, since input in the frame of an activation does not count.
        Frame();
    }
    void Press(const TypeId& button) { m_State->HandleMessage(&button, &ButtonDownMessageId()); }
    const ShopPricePanel& Panel() { return m_State->GetPricePanel(); }
    /// The offer is finished and gone from the list.
    bool Closed() { return !m_Game->FindStateByName("WeaponIncentiveState"); }

    WeaponIncentiveState* m_State = nullptr;
    KestStrongRef<InventoryTestFont> m_Font;
};

TEST_F(WeaponIncentiveStateTest, UnownedWeaponIsSoldAtTheShopPriceAndLeavesToTheFrontEndAfterItsImportPopUp)
{
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 500);
    // The shop's 300 differs from the catalogue's 500 on purpose, so the amount shown and the
    // amount charged both reveal which price was used: 1000 - 300 leaves 700 coins.
    ShopItem* item = AddShopItem("weap", "Rifle", 300.0f);
    ASSERT_NE(nullptr, item);
    item->m_ImportTime = 60.0f;
    Offer("Rifle");
    EXPECT_EQ("PURCHASE", Shown(Panel().title));
    EXPECT_EQ("300", Shown(Panel().cash.cashAmount));  // what the payment charges, not the catalogue's 500
    EXPECT_EQ("DELIVERY TIME : 00:01:00", Shown(Panel().importTime));
    EXPECT_EQ("", m_State->GetSubtitle());
    SlideIn();

    Press(kCash);
    EXPECT_EQ(4, m_State->GetPhase());
    EXPECT_EQ(700, Inventory().GetCoins());
    InventoryItem* owned = Inventory().FindItem(TypeName("Rifle").id);
    ASSERT_NE(nullptr, owned);
    InventoryItemImportState* popUp =
        static_cast<InventoryItemImportState*>(m_Game->FindStateByName("InventoryItemImportState"));
    ASSERT_NE(nullptr, popUp);
    EXPECT_EQ(owned, popUp->GetItem());
    // The pop-up holds the offer until it closes.
    Step();
    Step();
    EXPECT_FALSE(m_State->IsActive());
    EXPECT_TRUE(Game().m_Pages.empty());
    popUp->Close();
    for (int i = 0; i < 10 && !Closed(); ++i)
        Step();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::vector<int>{11}, Game().m_Pages);
    // One step more after closing: a second request for the front end would add another 11 to the
    // list.
    Step();
    EXPECT_EQ(std::vector<int>{11}, Game().m_Pages);
}

TEST_F(WeaponIncentiveStateTest, AnImportingWeaponIsOfferedToRushAndItsArrivalClosesTheOffer)
{
    m_Catalogue.Add("Bow", kWeaponCategoryShotgun, 50);
    ShopItem* item = AddShopItem("weap", "Bow", 100.0f);
    ASSERT_NE(nullptr, item);
    item->m_ImportTime = 3600.0f;
    item->m_ImportCost = 40;
    item->m_ImportPremiumCost = 2;
    // The purchase goes straight through the inventory, so the weapon is already on its way when
    // the offer is set up, and the panel has to show the rush prices 40 and 2 instead of the price
    // 100.
    ASSERT_EQ(1, Inventory().BuyItem(9, item, "test", false, false));
    Offer("Bow");
    EXPECT_EQ("IMPORT IMMEDIATELY?", m_State->GetSubtitle());
    EXPECT_EQ("IMPORTING", Shown(Panel().title));
    EXPECT_EQ("40", Shown(Panel().both.cashAmount));
    EXPECT_EQ("2", Shown(Panel().both.goldAmount));
    SlideIn();
    EXPECT_EQ("DELIVERY TIME : 01:00:00", Shown(Panel().importTime));

    // One second more than the import time of 3600, so the import is over. No button is pressed;
    // the offer has to notice the arrival in its own update.
    Game().Advance(3601);
    for (int i = 0; i < 6 && !Closed(); ++i)
        Step();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::vector<int>{11}, Game().m_Pages);
}

TEST_F(WeaponIncentiveStateTest, AnUpgradeThatImportsGetsTheUpgradeImportPopUp)
{
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryShotgun, 50);
    AddLadder(info, 0, 2);
    info->m_DamageAmtUpgrades[0]->m_ImportTime = 120.0f;
    InventoryItemWeapon* gun = Own("Gun");
    ASSERT_NE(nullptr, gun);
    // The number in the upper half of the seed becomes the draw, and its remainder by the five
    // stats is the start. From 3 the search passes 3 and 4 without levels, wraps to 0 and stops
    // there.
    KestRandom::Seed(uint64_t(3) << 32);  // starts at stat 3; only stat 0 has levels
    Offer("Gun");
    ASSERT_EQ(0, m_State->GetChosenStat());
    EXPECT_EQ("UPGRADE", Shown(Panel().title));
    EXPECT_EQ("DELIVERY TIME : 00:02:00", Shown(Panel().importTime));
    SlideIn();
    Press(kCash);
    EXPECT_EQ(4, m_State->GetPhase());
    InventoryItemImportState* popUp =
        static_cast<InventoryItemImportState*>(m_Game->FindStateByName("InventoryItemImportState"));
    ASSERT_NE(nullptr, popUp);
    // An upgrade's pop-up refers to the track and leaves the item null, the reverse of the pop-up
    // for a bought weapon.
    EXPECT_EQ(gun->GetTrack(0), popUp->GetTrack());
    EXPECT_EQ(nullptr, popUp->GetItem());
}

TEST_F(WeaponIncentiveStateTest, OwnedWeaponOffersAStatDrawnFromTheSharedGenerator)
{
    struct Case
    {
        // The first stat looked at is this number's remainder by 5: 8 and 13 both start at 3, 2
        // starts at 2.
        uint32_t random;
        std::vector<int> ladders;  // stats with one level
        int maxed;                 // a stat bought out first (-1: none)
        int chosen;
    };
    const Case cases[] = {
        {8, {3, 4}, 3, 4},        // starts at 3, maxed, goes on to 4
        {2, {1}, -1, 1},          // 2, 3, 4, 0 have no levels: 1
        {13, {0, 3}, -1, 3},      // starts at 3 itself
    };
    // Catalogue and inventory live on through the loop, so each case needs a weapon of its own.
    const char* const names[] = {"Gun0", "Gun1", "Gun2"};
    for (size_t index = 0; index < 3; ++index)
    {
        const Case& c = cases[index];
        SCOPED_TRACE(c.random);
        WeaponInfo* info = m_Catalogue.Add(names[index], kWeaponCategoryShotgun, 50);
        for (int stat : c.ladders)
            AddLadder(info, stat, 2);
        InventoryItemWeapon* gun = Own(names[index]);
        ASSERT_NE(nullptr, gun);
        if (c.maxed >= 0)
        {
            // The ladder has two levels, so two purchases are needed before the stat counts as
            // maxed.
            ASSERT_EQ(1, gun->BuyUpgrade(c.maxed, "test", false));
            ASSERT_EQ(1, gun->BuyUpgrade(c.maxed, "test", false));
            ASSERT_TRUE(gun->IsUpgradeMaxed(c.maxed));
        }
        // Seeded directly before the offer is made, so that the offer's draw is the first one
        // taken from the generator.
        KestRandom::Seed(uint64_t(c.random) << 32);
        WeaponIncentiveState* offer = Offer(names[index]);
        EXPECT_EQ(c.chosen, offer->GetChosenStat());
        EXPECT_EQ("UPGRADE", Shown(Panel().title));
        EXPECT_EQ(std::to_string(10 * (c.chosen + 1)), Shown(Panel().both.cashAmount));
        EXPECT_EQ("", offer->GetSubtitle());  // no display names in these ladders
        // Later fills keep the stat.
        offer->Show();
        EXPECT_EQ(c.chosen, offer->GetChosenStat());

        // Read anew for each case because the cases before it have already spent coins.
        const int32_t coins = Inventory().GetCoins();
        SlideIn();
        Press(kGold);  // no premium currency: refused, the panel waits
        EXPECT_EQ(3, offer->GetPhase());
        Press(kCash);
        EXPECT_EQ(4, offer->GetPhase());
        EXPECT_EQ(coins - 10 * (c.chosen + 1), Inventory().GetCoins());
        // Levels count from 0, so the first one bought gives 0.
        EXPECT_EQ(0, gun->GetEffectiveLevel(c.chosen));
        // The finished offer must leave the list before the next case pushes another state of the
        // same name.
        m_Game->RemoveAllStates();
    }
}

TEST_F(WeaponIncentiveStateTest, FullyUpgradedWeaponOnlyCloses)
{
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryShotgun, 50);
    // A single level in a single ladder: one purchase makes the whole weapon fully upgraded, since
    // stats without levels do not stand in the way.
    AddLadder(info, 0, 1);
    InventoryItemWeapon* gun = Own("Gun");
    ASSERT_EQ(1, gun->BuyUpgrade(0, "test", false));
    ASSERT_TRUE(gun->IsFullyUpgraded());
    WeaponIncentiveState* offer = Offer("Gun");
    EXPECT_EQ("", Shown(Panel().title));  // the panel keeps its layout state
    EXPECT_EQ(int(WeaponIncentiveState::kNoStat), offer->GetChosenStat());
    SlideIn();
    const int32_t coins = Inventory().GetCoins();
    Press(kGold);
    Press(kCash);
    EXPECT_EQ(3, offer->GetPhase());
    EXPECT_EQ(coins, Inventory().GetCoins());
    Press(kIncentiveNo);
    EXPECT_EQ(4, offer->GetPhase());
}

TEST_F(WeaponIncentiveStateTest, WithoutADefinitionOnlyNoWorksAndInputWaitsForTheNextFrame)
{
    WeaponIncentiveState* offer = Offer("Nothing");
    EXPECT_EQ(nullptr, offer->GetWeaponInfo());
    SlideIn();
    // Reactivated: the press in the same frame does not count.
    offer->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    offer->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    Press(kCash);
    Press(kIncentiveNo);
    EXPECT_EQ(3, offer->GetPhase());
    // An engine frame alone opens the input again; the states need no update for it.
    Frame();
    Press(kIncentiveNo);
    EXPECT_EQ(4, offer->GetPhase());
    GameState* created = CreateGameState("WeaponIncentiveState", nullptr);
    ASSERT_NE(nullptr, created);
    EXPECT_STREQ("WeaponIncentiveState", created->GetName());
    // The created state was never pushed on a list, so the test has to free it itself.
    delete created;
}

} // namespace
