// The weapon shop with upgrades and the upgrade and import screens: price order, the price
// panel's texts, prices shown against prices charged, swiping, upgrades, import notifications,
// the import countdown and the arrival pop-up.

#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformNotifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Reads exactly four characters without checking the length, so the name passed must have at least
// four.
TypeId Id(const char* name) { return TypeId(name[0], name[1], name[2], name[3]); }

// Marks a node as managed and heap-owned so that strong references can hold and free it. The tests
// use it for nodes they keep in a KestStrongRef themselves instead of pushing them on the game's
// list.
template <class T>
T* ShopHeapOwned(T* node)
{
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

std::string Printed(KestSceneNode* node)
{
    KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    // An empty result covers a null node, a node that is no text and a text without a print
    // command. Text printed before a font was bound reads as empty too, which is why the helpers
    // bind first and then build again.
    if (!text || text->GetNumPrintCommands() < 1)
        return "";
    const TextPrintCommand* command = text->GetPrintCommand(0);
    return std::string(command->text, size_t(command->length));
}

// A null node counts as not playing. A check that something is hidden therefore also passes when
// the node is missing, so tests assert the pointer first where that matters.
bool Playing(KestSceneNode* node) { return node && node->GetState() == kSceneNodePlaying; }

std::string ShopNodeFile(const std::string& elements)
{
    return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
}

std::string Offer(const char* name, bool cash, bool gold)
{
    auto button = [](const char* id) {
        return std::string("<butt Name=\"") + id + "\" numc=\"2\"><spri Name=\"icon\"/><font Name=\"amou\"/></butt>";
    };
    // The title plus one for each button: 3 for an offer with both currencies, 2 for one with a
    // single currency. The count has to agree with the elements joined below.
    const int count = 1 + (cash ? 1 : 0) + (gold ? 1 : 0);
    return std::string("<scnn Name=\"") + name + "\" numc=\"" + std::to_string(count) + "\"><font Name=\"titl\"/>" +
           (cash ? button("cash") : "") + (gold ? button("gold") : "") + "</scnn>";
}

/// A 'purc' price panel with its import box and three offers.
std::string PricePanelXml()
{
    // The five children are the title, the import box and the three offers. The import box comes
    // before the offers, and each offer has its own title and amounts.
    return "<scnn Name=\"purc\" numc=\"5\"><font Name=\"titl\"/><scnn Name=\"impo\" numc=\"2\"><font Name=\"tim1\"/>"
           "<font Name=\"tim2\"/></scnn>" +
           Offer("cash", true, false) + Offer("gold", false, true) + Offer("both", true, true) + "</scnn>";
}

/// The inventory tests' game, with the player's permission for notifications given.
class ShopGame : public InventoryTestGame
{
public:
    ShopGame() { m_bHaveRequestedPushAccess = true; }
};

// Shared set-up for the screen tests: a game with plenty of both currencies, a weapon category in
// its shop and the layout files of the upgrade shop. Derived fixtures call this AfterSetUp first
// and then add files and weapons, and they choose the kind of game by overriding MakeGame.
class WeaponShopTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Game.reset();
        // MakeGame is virtual and is called here, not in a constructor, so the override of a
        // derived fixture is reached. The old game is already gone at this point.
        m_Game.reset(MakeGame());
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Font = new InventoryTestFont();
        // Enough of both currencies that no purchase in these tests is refused for lack of money.
        User().AddCoins(100000, 0);
        User().AddPremiumCurrency(1000, 0);
        // AddWeapon copies the category's name into the items it creates, so the names have to be
        // set before the first weapon is added.
        m_Game->GetShop().GetCategory(9)->SetNames("weap", "ShopItemWeapon");
        // The notification list belongs to the platform and outlives a single game, so it is
        // emptied both before and after a test. Otherwise a note left by one test could satisfy or
        // break another.
        GetPlatformNotifications().Reset();
        WriteShopLayout();
    }
    virtual InventoryTestGame* MakeGame() { return new ShopGame(); }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        GetPlatformNotifications().Reset();
        InventoryFixture::BeforeTearDown();
    }

    void Frame()
    {
        // Sixty-four such frames make two seconds. The engine ticks before the states update, so a
        // touch set before this call is there for the screens in the same frame.
        m_Engine->m_TickAdvance = 1.0 / 32.0;
        m_Engine->Tick();
        m_Game->UpdateStates();
    }
    void Touch(float x, bool down)
    {
        ScopedInputSource source(3);
        TouchRecord record;
        // The current record is read first and just its position and down flag are changed, so the
        // remaining fields keep their values. The height stays at 100, which makes a swipe purely
        // horizontal.
        m_Engine->IO().GetTouch(&record, 0);
        record.x = x;
        record.y = 100.0f;
        record.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    }

    /// A catalogue weapon with a weapon shop item of its own prices.
    WeaponInfo* AddWeapon(const char* name, int category, float cost, float premiumCost = 0.0f, float importTime = 0.0f)
    {
        // The definition starts with the same prices as the shop item. A test that must tell the
        // two sources apart changes m_Cost on the returned definition afterwards.
        WeaponInfo* info = m_Catalogue.Add(name, category, int(cost), int(premiumCost));
        ShopCategory* shop = m_Game->GetShop().GetCategory(9);
        ShopItemWeapon* item = new ShopItemWeapon();
        item->SetItemName(name);
        item->SetCategory(shop->GetCategoryName());
        item->SetWeapon(info);
        item->m_PackQuantity = 1;
        item->m_Cost = cost;
        item->m_PremiumCost = premiumCost;
        item->m_ImportTime = importTime;
        // Rushing an import costs 30 coins or 3 premium whatever the weapon costs, so a rush price
        // on the panel cannot be mistaken for the purchase price.
        item->m_ImportCost = 30;
        item->m_ImportPremiumCost = 3;
        // The title differs from the item's name: "Gun" is shown as "Title Gun". Texts and ids
        // that take the wrong one of the two fail their comparison.
        item->m_DisplayTitle.Assign((std::string("Title ") + name).c_str());
        shop->GetItems().push_back(item);
        return info;
    }
    ShopItem* ShopItemOf(const char* name) { return m_Game->GetShop().GetCategory(9)->FindItem(TypeName(name).id, 1); }
    InventoryItemWeapon* Own(const char* name)
    {
        return NodeCast<InventoryItemWeapon>(User().FindOrCreateItemAt(9, TypeName(name).id, name, 1, false));
    }
    void AddDamageLadder(WeaponInfo* info, int levels, float importTime)
    {
        for (int level = 0; level < levels; ++level)
        {
            DamageAmtUpgrade* upgrade = new DamageAmtUpgrade();
            // Prices run 100, 200, 300 for levels 0, 1, 2, while the display names count from 1:
            // level 1 is "Barrel 2" and costs 200. The premium cost of 0 leaves the panel with a
            // cash offer alone.
            upgrade->m_Cost = 100 * (level + 1);
            upgrade->m_PremiumCost = 0;
            upgrade->m_ImportTime = importTime;
            upgrade->m_ImportCost = 7;
            upgrade->m_DisplayName = "Barrel " + std::to_string(level + 1);
            upgrade->m_DamageAmt = 10 + level;
            info->m_DamageAmtUpgrades.push_back(upgrade);
        }
    }

    void WriteShopLayout()
    {
        // The files have to be there before a shop is set up. The 'pdot' grid holds one 'item',
        // which the screen repeats for each listed weapon; its 'defa' and 'sele' children are the
        // two looks of a page dot.
        Write("UI/WeaponShopWithUpgradeState/MiddleCenter.xml",
              ShopNodeFile("<scnn Name=\"item\" numc=\"3\"><wbno Name=\"weap\"/><wbsn Name=\"stat\"/>"
                       "<scnn Name=\"upan\" numc=\"6\"><font Name=\"titl\"/><font Name=\"stit\"/><font Name=\"full\"/>"
                       "<scnn Name=\"grap\"/><spri Name=\"wbox\"/>" +
                       PricePanelXml() +
                       "</scnn></scnn><grid Name=\"pdot\" spax=\"20\" spay=\"0\" numc=\"1\"><scnn Name=\"item\" "
                       "numc=\"2\"><scnn Name=\"defa\"/><scnn Name=\"sele\"/></scnn></grid>"));
        // Again a single 'item' in the grid, repeated for each upgrade row. The spacing of 80 is
        // what the tests' grid position is worked out from.
        Write("UI/WeaponShopWithUpgradeState/BottomCenter.xml",
              ShopNodeFile("<sion Name=\"slid\" numc=\"1\"><grid Name=\"ucat\" spax=\"80\" numc=\"1\"><scnn "
                       "Name=\"item\" numc=\"1\"><butt Name=\"butt\" numc=\"3\"><font Name=\"titl\"/><spri "
                       "Name=\"sidl\"/><spri Name=\"ssel\"/></butt></scnn></grid></sion>"));
        // A picture for one upgrade level; it appears when that level's m_SceneGraphPath names
        // this file.
        Write("UI/Upgrades/Barrel2.xml", ShopNodeFile("<spri Name=\"pict\"/>"));
    }

    /// Binds the test font to every text below the node.
    void BindFonts(KestSceneNode* node)
    {
        m_Font->BindAllBelow(node);
    }
    void BindFonts(ScreenAlignedNodes& anchors)
    {
        // Visits each place of the anchor grid, so texts are bound wherever a screen's layout
        // files put them.
        for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
            for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
                BindFonts(anchors.FindAnchor(column, row));
    }

    /// A shop screen pushed on the list, set up, its texts bound and built again.
    WeaponShopWithUpgradeState* PushShop(const char* category, InventoryItem* preselected = nullptr)
    {
        WeaponShopWithUpgradeState* shop = new WeaponShopWithUpgradeState();
        m_Game->PushState(shop, kPlaceTop);
        // The texts come into being in this call, so the font can be bound only after it. The
        // rebuild then prints them again with the font in place, and a test can read them.
        shop->Setup(category, false, 0, preselected);
        BindFonts(shop->GetAnchors());
        Rebuild(shop);
        return shop;
    }
    // Sends the message a state gets when it becomes active again. It also closes the input for
    // the current frame, so a test needs a Frame before its next press.
    void Rebuild(GameState* state) { state->HandleMessage(&GameStateSenderId(), &GameStateReactivateId()); }
    // The default is the button-down message, as for paying. Rows and list entries are chosen in
    // the tests with the release message. The handler's result is passed back, and the equip test
    // uses it to tell a refused press from an accepted one.
    int Press(GameState* state, const char* button, bool release = false)
    {
        const TypeId id = Id(button);
        return state->HandleMessage(&id, release ? &ButtonReleaseMessageId() : &ButtonDownMessageId());
    }
    std::string Shown(ShopPricePanel::Offer& offer, bool gold) { return Printed((gold ? offer.goldAmount : offer.cashAmount).Get()); }

    KestStrongRef<InventoryTestFont> m_Font;
    /// Weapons the catalogue no longer lists (freed after the game and its shop).
    std::vector<std::unique_ptr<WeaponInfo>> m_Orphans;
};

} // namespace

// ---------------------------------------------------------------------------
// Price order and panel
// ---------------------------------------------------------------------------

TEST_F(WeaponShopTest, WeaponsSortByShopPriceWithGoldAtItsCoinValue)
{
    // Ten premium compare as 500 coins, 50 for each, so "Gold" comes before "Cash" at 600 although
    // its coin price is 0.
    WeaponInfo* cash = AddWeapon("Cash", kWeaponCategoryShotgun, 600.0f);
    WeaponInfo* gold = AddWeapon("Gold", kWeaponCategoryShotgun, 0.0f, 10.0f);
    // In the catalogue for 9999 but without a shop item: its shop price is 0, and it sorts to the
    // front.
    WeaponInfo* none = m_Catalogue.Add("None", kWeaponCategoryShotgun, 9999);
    EXPECT_TRUE(CompareWeaponInfoByPrice(gold, cash));
    EXPECT_FALSE(CompareWeaponInfoByPrice(cash, gold));
    EXPECT_FLOAT_EQ(500.0f, GetWeaponShopPrice(gold));
    EXPECT_FLOAT_EQ(0.0f, GetWeaponShopPrice(none));

    std::vector<WeaponInfo*> weapons;
    std::vector<uint32_t> owned;
    Own("Gold");
    CollectCategoryWeapons("Shotgun", false, &weapons, &owned);
    EXPECT_EQ((std::vector<WeaponInfo*>{none, gold, cash}), weapons);
    // The second list holds positions in the first: "Gold" is the one owned weapon and stands at
    // index 1 after "None".
    EXPECT_EQ((std::vector<uint32_t>{1}), owned);
    CollectCategoryWeapons("Shotgun", true, &weapons, &owned);
    EXPECT_EQ((std::vector<WeaponInfo*>{gold}), weapons);
}

TEST_F(WeaponShopTest, PricePanelOffersAndTexts)
{
    Write("panel.xml", ShopNodeFile(PricePanelXml()));
    // The strong reference frees the tree at the end of the test, which is why the node has to be
    // marked as heap-owned.
    KestStrongRef<KestSceneNode> root(ShopHeapOwned(new KestSceneNode()));
    XmlNodeReader reader;
    ASSERT_TRUE(reader.ReadFile("panel.xml", root.Get(), nullptr));
    BindFonts(root.Get());
    ShopPricePanel panel;
    // The panel keeps references to nodes it finds below 'purc', so this comes after the file has
    // been read; the check that follows makes sure that the deepest of them was found.
    ShopPricePanel::Bind(&panel, root->FindChild(Id("purc"), 0, TypeId()));
    ASSERT_NE(nullptr, panel.both.goldAmount.Get());

    struct Case
    {
        bool cash, gold;
        int kind;
        bool importing;
        const char* offer;  // "both", "cash", "gold" or "" (no panel)
        const char* offerTitle;
        const char* title;
    } cases[] = {
        {true, true, 0, false, "both", "BUY NOW!?", "PURCHASE"},
        {true, true, 1, false, "both", "BUY NOW!?", "UPGRADE"},
        {true, true, 2, true, "both", "GET NOW?", "IMPORTING"},
        {true, false, 0, false, "cash", "BUY NOW!", "PURCHASE"},
        {false, true, 2, true, "gold", "GET NOW!", "IMPORTING"},
        {false, false, 1, false, "", "", "UPGRADE"},
    };
    for (const Case& c : cases)
    {
        // One panel goes through the rows in turn, so each call also has to hide the offer the row
        // before it showed.
        ShopPricePanel::Show(&panel, c.cash, 1234567, c.gold, 25, c.kind, c.importing, 3725.0f, true);
        const std::string offer = c.offer;
        // In the last row neither currency is offered and the panel's root is hidden, yet its
        // title is still set to "UPGRADE".
        EXPECT_EQ(!offer.empty(), Playing(panel.root.Get())) << offer;
        EXPECT_EQ(offer == "both", Playing(panel.both.node.Get()));
        EXPECT_EQ(offer == "cash", Playing(panel.cash.node.Get()));
        EXPECT_EQ(offer == "gold", Playing(panel.gold.node.Get()));
        EXPECT_EQ(c.title, Printed(panel.title.Get()));
        if (offer == "both")
        {
            EXPECT_EQ(c.offerTitle, Printed(panel.both.title.Get()));
            EXPECT_EQ("1,234,567", Shown(panel.both, false));
            EXPECT_EQ("25", Shown(panel.both, true));
        }
        else if (offer == "cash")
        {
            EXPECT_EQ(c.offerTitle, Printed(panel.cash.title.Get()));
            EXPECT_EQ("1,234,567", Shown(panel.cash, false));
        }
        else if (offer == "gold")
        {
            EXPECT_EQ(c.offerTitle, Printed(panel.gold.title.Get()));
        }
    }
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds: 3600 + 120 + 5.
    ShopPricePanel::Show(&panel, true, 1, false, 0, 0, false, 3725.0f, true);
    EXPECT_EQ("DELIVERY TIME : 01:02:05", Printed(panel.importTime.Get()));
    ShopPricePanel::Show(&panel, true, 1, false, 0, 0, false, 0.0f, false);
    EXPECT_FALSE(Playing(panel.importBox.Get()));
    // The delivery time drops fractions, so 59.9 shows 59 seconds. The pop-up's countdown rounds
    // up instead.
    ShopPricePanel::SetDeliveryTime(&panel, 59.9f);
    EXPECT_EQ("DELIVERY TIME : 00:00:59", Printed(panel.importTime.Get()));
}

// ---------------------------------------------------------------------------
// Shop with upgrades
// ---------------------------------------------------------------------------

TEST_F(WeaponShopTest, ThePurchasePanelShowsAndChargesTheShopItemPrice)
{
    WeaponInfo* gun = AddWeapon("Gun", kWeaponCategoryShotgun, 600.0f, 9.0f);
    gun->m_Cost = 999;  // the definition's own price is not what the shop charges
    gun->m_PremiumCost = 99;
    WeaponShopWithUpgradeState* shop = PushShop("Shotgun");
    ShopPricePanel& panel = shop->GetPricePanel();
    EXPECT_EQ("WEAPON PURCHASE", Printed(shop->GetTitle()));
    ASSERT_TRUE(Playing(panel.both.node.Get()));
    EXPECT_EQ("600", Shown(panel.both, false));
    EXPECT_EQ("9", Shown(panel.both, true));

    // A press in the frame of the build is ignored.
    const int32_t coins = User().GetCoins();
    Press(shop, "cash");
    EXPECT_EQ(coins, User().GetCoins());
    // The input opens with the next frame; the same press is then accepted.
    Frame();
    Press(shop, "cash");
    EXPECT_EQ(coins - 600, User().GetCoins());
    ASSERT_NE(nullptr, FindOwnedWeaponItem(gun));
    // Bought outright without an import time: no notification, no import pop-up.
    EXPECT_TRUE(GetPlatformNotifications().GetScheduled().empty());
    EXPECT_EQ(nullptr, m_Game->FindStateByName("InventoryItemImportState"));
    // Owned now: the upgrade view, with no ladder the damage row is full.
    EXPECT_EQ("DAMAGE UPGRADE", Printed(shop->GetTitle()));
    EXPECT_TRUE(Playing(shop->GetFullyUpgradedText()));
    EXPECT_FALSE(Playing(panel.root.Get()));
    // With no next level there is no picture to load, so the box stays empty.
    EXPECT_EQ(0, shop->GetUpgradePicture()->GetChildCount());
}

TEST_F(WeaponShopTest, SwipesMoveOneWeaponAndWrapAtTheListedCount)
{
    AddWeapon("A", kWeaponCategoryShotgun, 100.0f);
    AddWeapon("B", kWeaponCategoryShotgun, 200.0f);
    // A shop item without a catalogue weapon counts in the shop but is not listed.
    ShopItemWeapon* stray = new ShopItemWeapon();
    stray->SetItemName("Stray");
    stray->m_PackQuantity = 1;
    stray->SetWeapon(m_Catalogue.Add("Orphan", kWeaponCategoryShotgun, 1));
    // The test takes over the weapon before the catalogue forgets it. The stray shop item still
    // points at it, so it must not be freed while the shop exists.
    m_Orphans.emplace_back(m_Catalogue.m_Weapons.back());
    m_Catalogue.m_Weapons.pop_back();
    m_Game->GetShop().GetCategory(9)->GetItems().push_back(stray);

    WeaponShopWithUpgradeState* shop = PushShop("Shotgun");
    // Two weapons are listed while the category counts three. The difference lets the swipes below
    // show which of the two numbers they wrap at.
    ASSERT_EQ(2u, shop->GetWeapons().size());
    EXPECT_EQ(3, shop->GetCategoryWeaponCount());
    EXPECT_EQ(0, shop->GetSelectedIndex());
    EXPECT_EQ(2u, shop->GetPageDotCount());
    ASSERT_NE(nullptr, shop->GetPageDot(0, true));
    // Both looks of a dot exist all the time; the selection decides which one plays.
    EXPECT_TRUE(Playing(shop->GetPageDot(0, true)));
    EXPECT_FALSE(Playing(shop->GetPageDot(0, false)));

    // A frame follows each touch because input is taken once a frame. The screen has to see the
    // finger down at the start, then at the end, and then lifted, before it can judge the
    // distance.
    auto swipe = [&](float from, float to) {
        Touch(from, true);
        Frame();
        Touch(to, true);
        Frame();
        Touch(to, true);
        Frame();
        Touch(to, false);
        Frame();
    };
    swipe(300.0f, 260.0f);  // 40: too short
    EXPECT_EQ(0, shop->GetSelectedIndex());
    swipe(300.0f, 200.0f);  // left: next weapon
    EXPECT_EQ(1, shop->GetSelectedIndex());
    EXPECT_TRUE(Playing(shop->GetPageDot(1, true)));
    // From index 1 the next is 2, which equals the listed count and becomes 0. With the category's
    // count of 3 it would stay 2 and point past the list.
    swipe(300.0f, 200.0f);  // wraps at the listed count, not the shop's
    EXPECT_EQ(0, shop->GetSelectedIndex());
    swipe(200.0f, 300.0f);  // right from 0: the last
    EXPECT_EQ(1, shop->GetSelectedIndex());
}

TEST_F(WeaponShopTest, AnOwnedWeaponShowsItsUpgradeRowsAndNextLevel)
{
    WeaponInfo* gun = AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
    AddDamageLadder(gun, 3, 0.0f);
    gun->m_DamageAmtUpgrades[1]->m_SceneGraphPath = "UI/Upgrades/Barrel2.xml";
    InventoryItemWeapon* item = Own("Gun");
    ASSERT_EQ(1, item->BuyUpgrade(0, "test", false));  // level 0 owned; level 1 next
    WeaponShopWithUpgradeState* shop = PushShop("Shotgun");
    EXPECT_EQ(4u, shop->GetUpgradeRowCount());
    EXPECT_EQ(4, shop->GetUpgradeGrid()->GetChildCount());
    // Four rows 80 apart span 3 * 80 = 240, and centring them puts the first one at -120.
    float x = 0, y = 0, z = 0;
    shop->GetUpgradeGrid()->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(-120.0f, x);
    EXPECT_EQ("DAMAGE UPGRADE", Printed(shop->GetTitle()));
    EXPECT_EQ("Barrel 2", Printed(shop->GetSubtitle()));
    EXPECT_EQ(1, shop->GetUpgradePicture()->GetChildCount());
    EXPECT_FALSE(Playing(shop->GetFullyUpgradedText()));
    // Level 0 is owned, so the price is that of level 1: 100 * 2.
    EXPECT_EQ("200", Shown(shop->GetPricePanel().cash, false));

    // Paying charges exactly the shown price.
    Frame();
    const int32_t coins = User().GetCoins();
    // This press buys level 1. The panel moves on to level 2 at 300 in the same call, with no
    // rebuild by the test.
    Press(shop, "cash");
    EXPECT_EQ(coins - 200, User().GetCoins());
    EXPECT_EQ(1, item->GetEffectiveLevel(0));
    EXPECT_EQ("300", Shown(shop->GetPricePanel().cash, false));

    // Another row: the ammo ladder is empty, so the row is full.
    Frame();
    Press(shop, "ammo", true);
    EXPECT_EQ(1, shop->GetSelectedUpgrade());
    EXPECT_EQ("AMMO UPGRADE", Printed(shop->GetTitle()));
    EXPECT_TRUE(Playing(shop->GetFullyUpgradedText()));
    EXPECT_FALSE(Playing(shop->GetPricePanel().root.Get()));
}

TEST_F(WeaponShopTest, ImportsScheduleNotificationsAndRushingCancelsThem)
{
    AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f, 0.0f, 3600.0f);
    WeaponShopWithUpgradeState* shop = PushShop("Shotgun");
    Frame();
    Press(shop, "cash");
    // The id is "import." and the item's name, while the text uses the display title. The id has
    // to be the same when scheduling and when cancelling, or rushing could not find the note.
    const LocalNotification* note = GetPlatformNotifications().Find("import.Gun");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ("Your Title Gun has finished importing!", note->text);
    EXPECT_EQ(m_Game->GetCurrentTime() + 3600, note->time);
    GameState* popUp = m_Game->FindStateByName("InventoryItemImportState");
    ASSERT_NE(nullptr, popUp);

    // The shop now offers the import at the shop item's import prices.
    m_Game->RemoveState(popUp);
    EXPECT_EQ("WEAPON IMPORTING", Printed(shop->GetTitle()));
    EXPECT_EQ("IMPORT IMMEDIATELY?", Printed(shop->GetSubtitle()));
    EXPECT_EQ("30", Shown(shop->GetPricePanel().both, false));
    // A weapon on its way is already an inventory item, but it does not count as owned in the list
    // until it arrives.
    EXPECT_EQ(0u, shop->GetOwnedIndexes().size());
    EXPECT_FALSE(Playing(shop->GetFullyUpgradedText()));
    Frame();  // the list reactivates the shop, whose input opens a frame later
    Frame();
    const int32_t coins = User().GetCoins();
    // The same button now rushes the import instead of buying: it takes the item's import cost of
    // 30, ends the import and removes the scheduled note. The weapon then counts as owned, and its
    // damage row appears.
    Press(shop, "cash");
    EXPECT_EQ(coins - 30, User().GetCoins());
    EXPECT_EQ(nullptr, GetPlatformNotifications().Find("import.Gun"));
    EXPECT_EQ("DAMAGE UPGRADE", Printed(shop->GetTitle()));
}

TEST_F(WeaponShopTest, AnUpgradeImportSchedulesItsNotificationAndPopUp)
{
    WeaponInfo* gun = AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
    AddDamageLadder(gun, 2, 600.0f);
    InventoryItemWeapon* item = Own("Gun");
    WeaponShopWithUpgradeState* shop = PushShop("Shotgun");
    Frame();
    Press(shop, "cash");
    InventoryItemUpgrade* track = item->GetTrack(0);
    ASSERT_TRUE(track->m_bImporting);
    const std::string id = MakeUpgradeImportNotificationId(item, track);
    // Item name, track name and level make up the id, so notes for different tracks or levels of
    // one weapon do not replace each other. The final 0 is the level being imported.
    EXPECT_EQ("import.Gun." + std::string(track->m_TrackName) + ".0", id);
    const LocalNotification* note = GetPlatformNotifications().Find(id.c_str());
    ASSERT_NE(nullptr, note);
    EXPECT_EQ("Your Title Gun Damage upgrade has finished importing!", note->text);
    EXPECT_NE(nullptr, m_Game->FindStateByName("InventoryItemImportState"));
}

TEST_F(WeaponShopTest, NotificationIdsWithAndWithoutAShopItem)
{
    WeaponInfo* gun = AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
    (void)gun;
    // Listed in the catalogue but not sold in the shop. An id for it has no shop item to take a
    // name from, so that part is left out.
    m_Catalogue.Add("Loose", kWeaponCategoryShotgun, 1);
    InventoryItemWeapon* owned = Own("Gun");
    InventoryItemWeapon* loose = Own("Loose");
    EXPECT_EQ("import.Gun", MakeImportNotificationId(ShopItemOf("Gun")));
    // The level is set directly, without buying anything, since only the number at the end of the
    // id matters here.
    owned->GetTrack(1)->m_UpgradeIndex = 2;
    loose->GetTrack(1)->m_UpgradeIndex = 2;
    const std::string track = owned->GetTrack(1)->m_TrackName;
    EXPECT_EQ("import.Gun." + track + ".2", MakeUpgradeImportNotificationId(owned, owned->GetTrack(1)));
    EXPECT_EQ("import." + track + ".2", MakeUpgradeImportNotificationId(loose, loose->GetTrack(1)));
}

// ---------------------------------------------------------------------------
// Import countdown and pop-ups
// ---------------------------------------------------------------------------

TEST(ImportCountdownTest, SecondsMinutesAndHours)
{
    // Each unit rounds up and keeps its upper limit: 45.2 gives 46 seconds, 60 is still seconds
    // and 61 becomes 2 minutes. At 3601 the 61 started minutes read as 1 hour and 1 minute. A
    // minute part of zero is left out, as in "2 HOURS".
    struct Case
    {
        double seconds;
        const char* text;
    } cases[] = {{45.2, "46 SECONDS"},       {0.5, "1 SECOND"},
                 {60.0, "60 SECONDS"},       {61.0, "2 MINUTES"},
                 {3600.0, "60 MINUTES"},     {3601.0, "1 HOUR and 1 MINUTE"},
                 {5400.0, "1 HOUR and 30 MINUTES"}, {7200.0, "2 HOURS"},
                 {7260.0, "2 HOURS and 1 MINUTE"}};
    for (const Case& c : cases)
    {
        // The starting text shows that the function really writes its result; a return value of
        // false means time is left.
        std::string text = "unchanged";
        EXPECT_FALSE(FormatImportCountdown(c.seconds, &text));
        EXPECT_EQ(c.text, text) << c.seconds;
    }
    std::string text = "kept";
    // At zero the function reports the end with true and leaves the text as it was, so the caller
    // has to handle the arrival itself.
    EXPECT_TRUE(FormatImportCountdown(0.0, &text));
    EXPECT_EQ("kept", text);
}

TEST_F(WeaponShopTest, TheImportPopUpClosesWhenTheImportArrives)
{
    Write("UI/InventoryItemImportState/InventoryItemImportStateMiddleCenter.xml",
          ShopNodeFile("<scnn Name=\"main\" numc=\"3\"><ftsn Name=\"bsho\"/><ftsn Name=\"bwin\"/><sion Name=\"slid\" "
                   "numc=\"2\"><scnn Name=\"desc\" numc=\"1\"><font Name=\"txt2\"/></scnn>" +
                   std::string("<scnn Name=\"impo\" numc=\"0\"/>") + "</sion></scnn>"));
    AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f, 0.0f, 120.0f);
    // Bought through the inventory and not through a shop screen, so no pop-up is opened and the
    // test can push its own.
    ASSERT_EQ(1, User().BuyItem(9, ShopItemOf("Gun"), "test", false, false));
    InventoryItem* item = User().FindItem(TypeName("Gun").id);
    ASSERT_TRUE(item->IsImporting());
    InventoryItemImportState* popUp = new InventoryItemImportState();
    popUp->Setup(item, false);
    m_Game->PushState(popUp, kPlaceTop);
    popUp->SetActive(true);
    EXPECT_EQ(1, popUp->Update());
    EXPECT_EQ("2 MINUTES", popUp->GetCountdownText());
    // 119 of the 120 seconds pass, and the countdown switches to the singular "1 SECOND".
    m_Game->Advance(119);
    popUp->UpdateCountdown();
    EXPECT_EQ("1 SECOND", popUp->GetCountdownText());
    EXPECT_FALSE(popUp->IsClosing());
    // Now 121 seconds have gone by, one past the end. The pop-up learns of it from the 'time'
    // message and closes by itself, without a button.
    m_Game->Advance(2);
    const TypeId time('t', 'i', 'm', 'e');
    popUp->HandleMessage(&time, &time);
    EXPECT_TRUE(popUp->IsClosing());
}

TEST_F(WeaponShopTest, ImportCompleteNamesTheWeaponAndOpensTheShop)
{
    // Two groups of three texts: the item's arrival and the upgrade's arrival are read from
    // different ones, through GetItemText and GetUpgradeText.
    Write("UI/ImportCompleteState/ImportCompleteStateMiddleCenter.xml",
          ShopNodeFile("<scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\" numc=\"2\"><scnn Name=\"uico\" numc=\"3\">"
                   "<font Name=\"txt0\"/><font Name=\"txt1\"/><font Name=\"txt2\"/></scnn><scnn Name=\"wico\" "
                   "numc=\"3\"><font Name=\"txt0\"/><font Name=\"txt1\"/><font Name=\"txt2\"/></scnn></sion></scnn>"));
    AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
    InventoryItemWeapon* item = Own("Gun");

    ImportCompleteState* arrived = new ImportCompleteState();
    arrived->SetupItem(item);
    // The first set-up creates the texts, the second one writes them again with the font bound.
    // The upgrade screen below goes through the same two passes.
    BindFonts(arrived->GetAnchors());
    arrived->SetupItem(item);
    EXPECT_EQ("Title Gun (Shotgun)", Printed(arrived->GetItemText(1)));

    // This screen is never pushed on the game's list, so the test holds it in a strong reference
    // of its own and marks it as heap-owned for that.
    ImportCompleteState* upgrade = ShopHeapOwned(new ImportCompleteState());
    KestStrongRef<ImportCompleteState> keepUpgrade(upgrade);
    upgrade->Setup(item->GetTrack(2));
    BindFonts(upgrade->GetAnchors());
    upgrade->Setup(item->GetTrack(2));
    EXPECT_EQ("The fire rate upgrade for your", Printed(upgrade->GetUpgradeText(0)));
    EXPECT_EQ("Title Gun (Shotgun)", Printed(upgrade->GetUpgradeText(1)));

    // 'mwea' sets up an open shop again and moves it above, else pushes one.
    m_Game->PushState(arrived, kPlaceTop);
    arrived->SetActive(true);
    Frame();
    Press(arrived, "mwea");
    // No shop was open, so the button has pushed a new one. It lies above the closing pop-up and
    // is set to the category of the weapon that arrived.
    GameState* shop = m_Game->FindWeaponShopWithUpgradeState();
    ASSERT_NE(nullptr, shop);
    EXPECT_EQ(shop, m_Game->GetTopState());
    EXPECT_TRUE(arrived->IsClosing());
    EXPECT_EQ("Shotgun", static_cast<WeaponShopWithUpgradeState*>(shop)->GetCategory());
}

TEST_F(WeaponShopTest, UpgradeScreenGridIconsAndRushing)
{
    // The stat grid has one 'item' to repeat for each stat. Its empty 'icon' node takes the loaded
    // icon, and 'impo' is the marker beside the two selection sprites.
    Write("UI/UpgradeWeaponState/BottomCenter.xml",
          ShopNodeFile("<sion Name=\"slid\" numc=\"1\"><grid Name=\"ucat\" spax=\"80\" numc=\"1\"><scnn "
                   "Name=\"item\" numc=\"1\"><butt Name=\"butt\" numc=\"5\"><font Name=\"titl\"/><scnn "
                   "Name=\"icon\"/><spri Name=\"sidl\"/><spri Name=\"ssel\"/><scnn Name=\"impo\"/></butt></scnn>"
                   "</grid></sion>"));
    Write("UI/UpgradeWeaponState/MiddleRightColCenter.xml",
          ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"wsli\" numc=\"1\"><grid Name=\"wgri\" numc=\"1\">"
                   "<wbsn Name=\"item\" numc=\"1\">" +
                   PricePanelXml() + "</wbsn></grid></sion></sudn>"));
    // Just the icon file for the fire rate is written; finding its 'fire' sprite below stat 2
    // proves that the file was loaded into the right button.
    Write("UI/Icons/FireRate.xml", ShopNodeFile("<spri Name=\"fire\"/>"));
    WeaponInfo* gun = AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
    AddDamageLadder(gun, 2, 600.0f);
    InventoryItemWeapon* item = Own("Gun");
    // The weapon has to be equipped, since the screen is set up with no weapon given.
    item->SetEquippedSlot(kWeaponSlotRightPrimary);

    UpgradeWeaponState* screen = new UpgradeWeaponState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(0);
    ASSERT_EQ(4u, screen->GetStatButtonCount());
    float x = 0, y = 0, z = 0;
    screen->GetStatGrid()->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(-120.0f, x);
    ASSERT_NE(nullptr, screen->GetStatIcon(2));
    EXPECT_NE(nullptr, screen->GetStatIcon(2)->FindChild(Id("fire"), 0, TypeId()));

    // Buy the first damage level (importing), then 'cash' rushes it instead of buying.
    Frame();
    Press(screen, "cash");
    ASSERT_TRUE(item->GetTrack(0)->m_bImporting);
    const int32_t coins = User().GetCoins();
    Frame();
    // The price of 7 is the level's import cost. Had the press bought the next level, 200 coins
    // would be gone.
    Press(screen, "cash");
    EXPECT_FALSE(item->GetTrack(0)->m_bImporting);
    EXPECT_EQ(coins - 7, User().GetCoins());
    // The level counts once its import is over; before the rush the track was merely importing.
    EXPECT_EQ(0, item->GetEffectiveLevel(0));

    // A reactivation after a deactivation keeps the stat; the first activation selects Damage.
    Frame();
    Press(screen, "rate", true);
    EXPECT_EQ(2, screen->GetSelectedStat());
    screen->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    Rebuild(screen);
    EXPECT_EQ(2, screen->GetSelectedStat());
    // No deactivation came before this message, so it counts as a first activation and the
    // selection returns to stat 0.
    Rebuild(screen);
    EXPECT_EQ(0, screen->GetSelectedStat());
}

// ---------------------------------------------------------------------------
// Category selection
// ---------------------------------------------------------------------------

namespace
{
/// The category screen with a tutorial screen the test can see.
class HintCategoryState : public WeaponShopSelectCategoryState
{
public:
    using WeaponShopSelectCategoryState::BindLayout;
    // The path of each tutorial the screen asked for, in order; its size shows whether a hint was
    // requested again.
    std::vector<std::string> m_Tutorials;

protected:
    // Replaces the creation of the real tutorial screen, so no tutorial file is needed. The screen
    // still gets a state to push and cover itself with.
    GameState* CreateTutorialState(const char* path) override
    {
        m_Tutorials.push_back(path);
        return new TutorialStandIn();
    }
    class TutorialStandIn : public GameState
    {
    public:
        TutorialStandIn() : GameState("TutorialState") {}
        void OnLastStrongRelease() override {}
        int Update() override { return 1; }
    };
};
} // namespace

TEST_F(WeaponShopTest, TheCategoryListNumbersCategoriesInCatalogueOrder)
{
    Write("UI/WeaponShopSelectCategoryState/BottomCenter.xml",
          ShopNodeFile("<sion Name=\"slid\" numc=\"1\"><grid Name=\"wcat\" spax=\"100\" numc=\"1\"><scnn Name=\"item\" "
                   "numc=\"3\"><butt Name=\"butt\"/><font Name=\"titl\"/><scnn Name=\"icon\"/></scnn></grid></sion>"));
    // The order of these calls is the catalogue order: Shotgun is met first, then Machine Gun, and
    // the second shotgun adds no further entry.
    AddWeapon("S1", kWeaponCategoryShotgun, 100.0f);
    AddWeapon("M1", kWeaponCategoryMachineGun, 100.0f);
    AddWeapon("S2", kWeaponCategoryShotgun, 100.0f);
    WeaponShopSelectCategoryState* screen = new WeaponShopSelectCategoryState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(false, 0, nullptr, false);
    EXPECT_EQ((std::vector<std::string>{"Shotgun", "Machine Gun"}), screen->GetCategoryNames());
    KestSceneNode* grid = screen->GetCategoryGrid();
    ASSERT_EQ(2, grid->GetChildCount());
    // The screen gives each button an id made from 'b' and a three-digit index, by which a press
    // finds its category.
    EXPECT_NE(nullptr, grid->GetChild(0)->FindChild(Id("b000"), 0, TypeId()));
    EXPECT_NE(nullptr, grid->GetChild(1)->FindChild(Id("b001"), 0, TypeId()));
    // Two entries 100 apart are centred, so the first lies at -50.
    float x = 0, y = 0, z = 0;
    grid->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(-50.0f, x);
    // A press beyond the list does nothing; owned only lists the owned categories.
    Frame();
    const size_t states = m_Game->GetStates().size();
    // The list has two categories, so index 999 is out of range and no state may be pushed.
    Press(screen, "b999");
    EXPECT_EQ(states, m_Game->GetStates().size());
    // Index 1 is Machine Gun, and the list it opens holds the single weapon of that category.
    Press(screen, "b001");
    GameState* list = m_Game->FindWeaponShopState();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1u, static_cast<WeaponShopState*>(list)->GetWeapons().size());
    m_Game->RemoveState(list);
    // With "M1" owned, setting up the same screen again has to replace the old category names, not
    // add to them.
    Own("M1");
    screen->Setup(true, 0, nullptr, false);
    EXPECT_EQ((std::vector<std::string>{"Machine Gun"}), screen->GetCategoryNames());
}

TEST_F(WeaponShopTest, TheFixedPageMarksCategoriesWithWeaponsToBuyAndShowsHintsOnce)
{
    Write("UI/WeaponShopSelectCategoryState/MiddleCenter.xml",
          ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><font Name=\"titl\"/></sudn>"
                   "<scnn Name=\"shot\" numc=\"1\"><butt Name=\"shot\" numc=\"1\"><scnn Name=\"item\" numc=\"2\">"
                   "<scnn Name=\"iava\"/><scnn Name=\"icon\"/></scnn></butt></scnn>"
                   "<scnn Name=\"srif\" numc=\"1\"><butt Name=\"srif\" numc=\"1\"><scnn Name=\"item\" numc=\"2\">"
                   "<scnn Name=\"iava\"/><scnn Name=\"icon\"/></scnn></butt></scnn>"));
    AddWeapon("S1", kWeaponCategoryShotgun, 100.0f);
    AddWeapon("S2", kWeaponCategoryShotgun, 200.0f);
    AddWeapon("R1", kWeaponCategorySniperRifle, 100.0f);
    // The one sniper rifle is owned, so nothing is left to buy in its category and the marker goes
    // out. Both shotguns are unowned, so theirs plays.
    Own("R1");
    HintCategoryState* screen = new HintCategoryState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(true, 0, "Machine Gun", true);
    BindFonts(screen->GetAnchors());
    // The class above makes BindLayout public for this call: the page is bound a second time so
    // that its title is printed with the font.
    screen->BindLayout();
    EXPECT_EQ("WEAPON COLLECTION", Printed(screen->GetPageTitle()));
    EXPECT_TRUE(Playing(screen->GetAvailableMarker("Shotgun")));
    EXPECT_FALSE(Playing(screen->GetAvailableMarker("Sniper Rifle")));

    Frame();
    Frame();
    ASSERT_EQ(1u, screen->m_Tutorials.size());
    // The hint's path comes from the category name with its blank removed: "Machine Gun" becomes
    // "MachineGun".
    EXPECT_EQ("Tutorials/MachineGunPurchaseHint", screen->m_Tutorials[0]);
    // The fixed page opens the shop with upgrades for its category.
    m_Game->RemoveState(m_Game->FindTutorialState());
    // The first frame lets the list reactivate the screen after the tutorial is gone, and the
    // second opens its input.
    Frame();
    Frame();
    Press(screen, "shot");
    GameState* shop = m_Game->FindWeaponShopWithUpgradeState();
    ASSERT_NE(nullptr, shop);
    EXPECT_EQ("Shotgun", static_cast<WeaponShopWithUpgradeState*>(shop)->GetCategory());
    // The reactivation in between did not ask for the hint a second time.
    EXPECT_EQ(1u, screen->m_Tutorials.size());
}

// ---------------------------------------------------------------------------
// Weapon list
// ---------------------------------------------------------------------------

class WeaponListTest : public WeaponShopTest
{
protected:
    void AfterSetUp() override
    {
        WeaponShopTest::AfterSetUp();
        // Each list entry has a button, the unselected and selected sprites 'sidl' and 'ssel', and
        // the 'owne' and 'impo' nodes. The entries are 100 wide, which decides whether the list
        // fits the view.
        Write("UI/WeaponShopState/BottomLeft.xml",
              ShopNodeFile("<sion Name=\"slid\" numc=\"1\"><drag Name=\"wdra\" numc=\"1\"><grid Name=\"wgri\" spax=\"100\" "
                       "numc=\"1\"><scnn Name=\"item\" numc=\"5\"><butt Name=\"butt\"/><scnn Name=\"sidl\"/><scnn "
                       "Name=\"ssel\"/><scnn Name=\"owne\"/><scnn Name=\"impo\"/></scnn></grid></drag></sion>"));
        Write("UI/WeaponShopState/MiddleRightColCenter.xml",
              ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"wsli\" numc=\"1\"><grid Name=\"wgri\" numc=\"1\">"
                       "<wbsn Name=\"item\" numc=\"1\">" +
                       PricePanelXml() + "</wbsn></grid></sion></sudn>"));
        Write("UI/WeaponShopState/MiddleLeftColCenter.xml",
              ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"wsli\" numc=\"1\"><grid Name=\"wgri\" numc=\"1\">"
                       "<wbno Name=\"item\"/></grid></sion></sudn>"));
    }
    // Same order as for the shop: set up to create the texts, bind the font, then rebuild. The
    // list is not ready for a press until a frame later.
    WeaponShopState* PushList(const char* category)
    {
        WeaponShopState* list = new WeaponShopState();
        m_Game->PushState(list, kPlaceTop);
        list->Setup(category, false, 0, nullptr);
        BindFonts(list->GetAnchors());
        Rebuild(list);
        return list;
    }
    int32_t DragAxis(WeaponShopState* list) { return static_cast<KestDragPlane*>(list->GetDragPlane())->GetDragAxis(); }
};

TEST_F(WeaponListTest, SelectionPricesAndTheDragAxis)
{
    WeaponInfo* cheap = AddWeapon("Cheap", kWeaponCategoryShotgun, 100.0f);
    AddWeapon("Mid", kWeaponCategoryShotgun, 300.0f, 4.0f);
    AddWeapon("Dear", kWeaponCategoryShotgun, 500.0f);
    cheap->m_Cost = 1;  // the definition's price is not the one charged
    Own("Cheap");
    Own("Dear");
    WeaponShopState* list = PushList("Shotgun");
    ASSERT_EQ(3u, list->GetEntryCount());
    // The most expensive owned weapon is selected first; its entry shows 'ssel'.
    EXPECT_EQ(2, list->GetSelectedIndex());
    EXPECT_TRUE(Playing(list->GetEntrySprite(2, true)));
    EXPECT_FALSE(Playing(list->GetEntrySprite(2, false)));
    EXPECT_TRUE(Playing(list->GetEntrySprite(0, false)));
    // Three entries of 100 fit the 480 view: the list cannot be dragged; a wider list
    // gets the saved axis back.
    EXPECT_EQ(3, DragAxis(list));
    // Simulates an axis of 1 in use before the list is built again. While the entries fit, the
    // rebuild puts 3 in its place and keeps the 1 for later.
    static_cast<KestDragPlane*>(list->GetDragPlane())->SetDragAxis(1);
    Rebuild(list);  // fits again: 1 is saved
    EXPECT_EQ(3, DragAxis(list));
    // At 900 the new weapons sort behind the others, so indexes 0 to 2 keep their meaning for the
    // checks below.
    for (const char* name : {"W1", "W2", "W3"})
        AddWeapon(name, kWeaponCategoryShotgun, 900.0f);
    Rebuild(list);
    EXPECT_EQ(1, DragAxis(list));
    // Six entries of 100 make 600, and the view shows 480, so the list can be dragged by the
    // remaining 120.
    EXPECT_FLOAT_EQ(120.0f, static_cast<KestDragPlane*>(list->GetDragPlane())->GetExtentsMax().x);
    Rebuild(list);
    ASSERT_EQ(6u, list->GetEntryCount());

    Frame();
    // In price order index 1 is "Mid" at 300 coins or 4 premium.
    Press(list, "b001", true);
    EXPECT_EQ(1, list->GetSelectedIndex());
    EXPECT_EQ("300", Shown(list->GetPricePanel().both, false));
    EXPECT_EQ("4", Shown(list->GetPricePanel().both, true));
    Frame();
    const int32_t gold = User().GetPremiumCurrency();
    Press(list, "gold");
    EXPECT_EQ(gold - 4, User().GetPremiumCurrency());
    EXPECT_NE(nullptr, FindOwnedWeaponItem(list->GetWeapons()[1]));
}

TEST_F(WeaponListTest, EquipButtonsMoveTheSlotsAndSave)
{
    AddWeapon("A", kWeaponCategoryShotgun, 100.0f);
    AddWeapon("B", kWeaponCategoryShotgun, 200.0f);
    // Both are owned and "B" costs more, so the list starts with "B" selected and the buttons act
    // on it.
    InventoryItemWeapon* a = Own("A");
    InventoryItemWeapon* b = Own("B");
    WeaponShopState* list = PushList("Shotgun");
    Frame();
    // No primary weapon yet: 'epri' does nothing.
    EXPECT_EQ(0, Press(list, "epri"));
    EXPECT_EQ(kWeaponSlotNone, b->GetEquippedSlot());
    EXPECT_EQ(1, Press(list, "esec"));
    EXPECT_EQ(kWeaponSlotRightSecondary, b->GetEquippedSlot());
    // Set directly on the item so that the primary slot is taken and the exchange below has a
    // partner.
    a->SetEquippedSlot(kWeaponSlotRightPrimary);
    Frame();
    // 'stpr' exchanges the two: "B" moves from secondary to primary, and "A" gets the slot that
    // "B" had. Neither slot ends up empty or held twice.
    EXPECT_EQ(1, Press(list, "stpr"));
    EXPECT_EQ(kWeaponSlotRightPrimary, b->GetEquippedSlot());
    EXPECT_EQ(kWeaponSlotRightSecondary, a->GetEquippedSlot());
    // The slot's name in the saved file shows that the change was written, not just made in
    // memory.
    EXPECT_NE(std::string::npos, ReadDocument("Inventory.xml").find("RightPrimary"));
}

// ---------------------------------------------------------------------------
// Current weapons
// ---------------------------------------------------------------------------

namespace
{
/// A game whose player carries one weapon slot.
class OneSlotGame : public ShopGame
{
public:
    // The current weapons screen makes one page for each weapon slot, so this answer leaves it a
    // single page.
    int GetTuningCount() override { return 1; }
};
} // namespace

class CurrentWeaponsTest : public WeaponShopTest
{
protected:
    void AfterSetUp() override
    {
        WeaponShopTest::AfterSetUp();
        // Both current weapons screens read files of the same names from their own folders, so one
        // loop writes the shared layouts. The upgrade version additionally needs the row grid
        // written below.
        for (const char* base : {"UI/CurrentWeaponsState/", "UI/CurrentWeaponsWithUpgradeState/"})
        {
            Write(std::string(base) + "MiddleLeftColCenter.xml",
                  ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"wsli\" numc=\"1\"><grid Name=\"wgri\" "
                           "numc=\"1\"><wbno Name=\"item\"/></grid></sion></sudn>"));
            Write(std::string(base) + "MiddleRightColCenter.xml",
                  ShopNodeFile("<sudn Name=\"page\" numc=\"3\"><sion Name=\"nsli\" numc=\"1\"><butt Name=\"npag\"/></sion>"
                           "<sion Name=\"psli\" numc=\"1\"><butt Name=\"ppag\"/></sion><sion Name=\"wsli\" numc=\"1\">"
                           "<grid Name=\"wgri\" numc=\"1\"><wbsn Name=\"item\" numc=\"1\">" +
                           PricePanelXml() + "</wbsn></grid></sion></sudn>"));
        }
        Write("UI/CurrentWeaponsWithUpgradeState/BottomCenter.xml",
              ShopNodeFile("<sion Name=\"slid\" numc=\"1\"><grid Name=\"ucat\" spax=\"80\" numc=\"1\"><scnn Name=\"item\" "
                       "numc=\"1\"><butt Name=\"butt\" numc=\"4\"><font Name=\"titl\"/><scnn Name=\"sidl\"/><scnn "
                       "Name=\"ssel\"/><scnn Name=\"impo\"/></butt></scnn></grid></sion>"));
        m_Gun = AddWeapon("Gun", kWeaponCategoryShotgun, 100.0f);
        AddDamageLadder(m_Gun, 2, 0.0f);
        // "Gun" is owned before "Pea". The order matters to the weapon rules test, which asks
        // whether the later weapon takes over as first choice.
        m_Primary = Own("Gun");
        m_Primary->SetEquippedSlot(kWeaponSlotRightPrimary);
        AddWeapon("Pea", kWeaponCategoryShotgun, 50.0f);
        m_Secondary = Own("Pea");
        m_Secondary->SetEquippedSlot(kWeaponSlotRightSecondary);
    }
    /// Frames until the state's phase settles (at most two seconds).
    template <class T>
    void Settle(T* state)
    {
        // The limit stops a slide that never ends, and reaching it does not fail the test. Callers
        // therefore check the phase themselves after this returns.
        for (int i = 0; i < 64 && (state->GetPhase() == 0 || state->GetPhase() == 2); ++i)
            Frame();
    }

    WeaponInfo* m_Gun = nullptr;
    InventoryItemWeapon* m_Primary = nullptr;
    InventoryItemWeapon* m_Secondary = nullptr;
};

TEST_F(CurrentWeaponsTest, APageChangeIsRefusedWhileTheSlideMoves)
{
    CurrentWeaponsState* screen = new CurrentWeaponsState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup();
    EXPECT_EQ(kCurrentWeaponsPrimary, screen->GetPhase());
    Frame();
    Press(screen, "npag");
    EXPECT_EQ(kCurrentWeaponsToSecondary, screen->GetPhase());
    Frame();
    // Makes sure that the slide is still under way; otherwise the refusal checked next would prove
    // nothing.
    ASSERT_TRUE(static_cast<SlideTransitionNode*>(screen->GetSlotSlider())->IsTransitioning());
    Press(screen, "ppag");  // refused: the slide is moving
    EXPECT_EQ(kCurrentWeaponsToSecondary, screen->GetPhase());
    Settle(screen);
    EXPECT_EQ(kCurrentWeaponsSecondary, screen->GetPhase());
    Frame();
    // The same button that was refused during the slide is accepted once the phase has settled on
    // the secondary page.
    Press(screen, "ppag");
    EXPECT_EQ(kCurrentWeaponsToPrimary, screen->GetPhase());
    Settle(screen);
    EXPECT_EQ(kCurrentWeaponsPrimary, screen->GetPhase());
}

TEST_F(CurrentWeaponsTest, SwipesChangePagesOnlyTowardsTheOtherPage)
{
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(false, 0, nullptr);
    EXPECT_EQ(m_Primary, screen->GetWeapon());
    // Press, move and release each get a frame of their own. The screen judges the direction from
    // where the touch began to where it ended: a falling x is a swipe to the left.
    auto swipe = [&](float from, float to) {
        Touch(from, true);
        Frame();
        Touch(to, true);
        Frame();
        Touch(to, false);
        Frame();
    };
    swipe(200.0f, 300.0f);  // right on the primary page: nothing
    EXPECT_EQ(kCurrentWeaponsPrimary, screen->GetPhase());
    swipe(300.0f, 200.0f);  // left: to the secondary page
    Settle(screen);
    EXPECT_EQ(kCurrentWeaponsSecondary, screen->GetPhase());
    EXPECT_TRUE(screen->IsSecondaryShown());
    swipe(300.0f, 200.0f);  // left on the secondary page: nothing
    EXPECT_EQ(kCurrentWeaponsSecondary, screen->GetPhase());
}

class OneSlotCurrentWeaponsTest : public CurrentWeaponsTest
{
protected:
    // Used by the base AfterSetUp, so the game has its single slot before weapons and layouts are
    // added.
    InventoryTestGame* MakeGame() override { return new OneSlotGame(); }
};

TEST_F(OneSlotCurrentWeaponsTest, AOneSlotGameShowsTheGivenWeaponAndBuysItsUpgrade)
{
    // Drops events left from earlier work, so that a purchase event found at the end comes from
    // this test.
    GetPlatformAnalytics().Reset();
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(false, 0, m_Secondary);
    EXPECT_EQ(1, screen->GetPageCount());
    EXPECT_EQ(m_Secondary, screen->GetWeapon());
    // "Pea" has no damage ladder: the panel hides; the given weapon is the one upgraded.
    EXPECT_FALSE(Playing(screen->GetPricePanel(0).root.Get()));

    // A second screen on top of the first, this time for the weapon that has a ladder. Its first
    // level costs 100 coins.
    CurrentWeaponsWithUpgradeState* gun = new CurrentWeaponsWithUpgradeState();
    m_Game->PushState(gun, kPlaceTop);
    gun->Setup(false, 0, m_Primary);
    BindFonts(gun->GetAnchors());
    Rebuild(gun);
    EXPECT_EQ("100", Shown(gun->GetPricePanel(0).cash, false));
    Frame();
    const int32_t coins = User().GetCoins();
    Press(gun, "cash");
    EXPECT_EQ(coins - 100, User().GetCoins());
    EXPECT_EQ(0, m_Primary->GetEffectiveLevel(0));
    // The inventory logs the purchase (its transaction location goes with the context event,
    // which needs a mission).
    bool logged = false;
    // Looks through the whole log, because other events may stand before or after the purchase.
    for (const AnalyticsEvent& event : GetPlatformAnalytics().GetEvents())
        logged = logged || event.name == "ShopItemUpgradePurchase";
    EXPECT_TRUE(logged);
}

TEST_F(CurrentWeaponsTest, SwapAndShopReuseAnOpenCategoryScreen)
{
    WeaponShopSelectCategoryState* category = new WeaponShopSelectCategoryState();
    m_Game->PushState(category, kPlaceTop);
    category->Setup(false, 0, nullptr, false);
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(false, 0, nullptr);
    Frame();
    // The category screen already lies below this one. The swap has to bring it to the top, not
    // push a second, which the count by name verifies.
    Press(screen, "swap");
    size_t categories = 0;
    for (GameState* state : m_Game->GetStates())
        categories += std::string(state->GetName()) == "WeaponShopSelectCategoryState" ? 1 : 0;
    EXPECT_EQ(1u, categories);
    EXPECT_EQ(category, m_Game->GetTopState());
    // The swap started on the primary page and passes that slot on to the category screen as kind
    // 1.
    EXPECT_EQ(1, category->GetSlotKind());

    // 'shop' with a category screen open closes this screen onto it.
    Frame();
    Frame();
    // The swap left the category screen on top, so this screen is moved back up. The two frames
    // that follow let it be reactivated and open its input before the next press.
    m_Game->MoveState(screen, kPlaceTop);
    Frame();
    Frame();
    Press(screen, "shop");
    // The press closes the screen, and the frame lets the list drop it.
    Frame();
    EXPECT_EQ(nullptr, m_Game->FindCurrentWeaponsWithUpgradeState());
}

// ---------------------------------------------------------------------------
// The game's weapon rules
// ---------------------------------------------------------------------------

namespace
{
/// The shop game answering either the framework's weapon rules or the hunt's: one weapon
/// carried, no hand-slot choice, weapons following the inventory's first choices, one slot.
class WeaponRulesGame : public ShopGame
{
public:
    explicit WeaponRulesGame(bool huntRules) : m_bHuntRules(huntRules) {}
    // Under the hunt's rules the same answer of 1 is given for each switch index; otherwise the
    // question goes on to the base game. The flag is fixed when the game is built, so the rules
    // cannot change within a test.
    int GetGameSwitch(int index) override { return m_bHuntRules ? 1 : cGameBase::GetGameSwitch(index); }
    int GetTuningCount() override { return m_bHuntRules ? 1 : cGameBase::GetTuningCount(); }

private:
    bool m_bHuntRules;
};

struct WeaponRulesCase
{
    const char* name;
    bool huntRules;
    /// The category screen's slot kind after a fixed category was pressed.
    int categorySlotKind;
    /// The slot panel action the weapon list shows for "Gun" (equipped primary).
    const char* listAction;
    /// "Pea", owned after "Gun", became the first choice of the category.
    bool secondFirstChoice;
    int currentWeaponPages;
};

// GoogleTest finds this function by the argument's type and prints the row's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const WeaponRulesCase& rules, std::ostream* out) { *out << rules.name; }
} // namespace

/// The current-weapons set-up ("Gun" owned and equipped primary, then "Pea" owned and equipped
/// secondary) under the rules of the row, with the weapon list's slot panel carrying its actions.
class WeaponRulesTest : public CurrentWeaponsTest, public ::testing::WithParamInterface<WeaponRulesCase>
{
protected:
    // The parameter is already set when the fixture's set-up runs, so the game can be built from
    // the row's rules.
    InventoryTestGame* MakeGame() override { return new WeaponRulesGame(GetParam().huntRules); }
    void AfterSetUp() override
    {
        CurrentWeaponsTest::AfterSetUp();
        // The panel's 'item' gets a node for each of ten actions. The screen decides which of them
        // plays, and ShownAction reads that back.
        Write("UI/WeaponShopState/MiddleLeftColCenter.xml",
              ShopNodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"wsli\" numc=\"1\"><grid Name=\"wgri\" numc=\"1\">"
                       "<wbno Name=\"item\" numc=\"10\"><scnn Name=\"swap\"/><scnn Name=\"supg\"/><scnn Name=\"upgr\"/>"
                       "<scnn Name=\"epup\"/><scnn Name=\"epri\"/><scnn Name=\"esec\"/><scnn Name=\"eeit\"/>"
                       "<scnn Name=\"purc\"/><scnn Name=\"stpr\"/><scnn Name=\"stse\"/></wbno></grid></sion></sudn>"));
    }
    /// The one playing action of the weapon list's slot panel, "" when none or several play.
    static std::string ShownAction(WeaponShopState* list)
    {
        std::string shown;
        KestSceneNode* panel = list->GetAnchors().FindAnchor(1, 1)->FindChild(Id("item"), 1, *WeaponSlotPanel::StaticType());
        for (const char* action : {"swap", "supg", "upgr", "epup", "epri", "esec", "eeit", "purc", "stpr", "stse"})
        {
            // A second playing action adds "+" to the first, as in "swap+". That matches no
            // expected name, so the comparison fails. A missing panel gives an empty string.
            if (panel && Playing(panel->FindChild(Id(action), 0, TypeId())))
                shown += shown.empty() ? action : "+";
        }
        return shown;
    }
};

TEST_P(WeaponRulesTest, TheScreensAndTheInventoryFollowTheGameRules)
{
    const WeaponRulesCase& rules = GetParam();
    // The inventory: a weapon bought later becomes the first choice of its category, or not.
    EXPECT_EQ(rules.secondFirstChoice, m_Secondary->IsFirstChoice());
    EXPECT_EQ(!rules.secondFirstChoice, m_Primary->IsFirstChoice());

    // The weapon list: "Gun" (the dearest owned, selected) is offered as the secondary, or
    // shown by its category's first choice.
    WeaponShopState* list = new WeaponShopState();
    m_Game->PushState(list, kPlaceTop);
    list->Setup("Shotgun", false, 0, nullptr);
    // In price order "Pea" at 50 comes first and "Gun" at 100 second, so index 1 is "Gun".
    ASSERT_EQ(1, list->GetSelectedIndex());
    EXPECT_EQ(rules.listAction, ShownAction(list));
    m_Game->RemoveState(list);

    // The category screen: a fixed category chooses the primary slot itself, or leaves the
    // choice to the player; the shop opens on the category's first choice.
    WeaponShopSelectCategoryState* category = new WeaponShopSelectCategoryState();
    m_Game->PushState(category, kPlaceTop);
    category->Setup(true, 0, nullptr, false);
    Frame();
    Frame();
    Press(category, "shot");
    EXPECT_EQ(rules.categorySlotKind, category->GetSlotKind());
    ASSERT_NE(nullptr, m_Game->FindWeaponShopWithUpgradeState());
    // The shop and then the category screen are removed so that the current weapons screen starts
    // on a list without them.
    m_Game->RemoveState(m_Game->FindWeaponShopWithUpgradeState());
    m_Game->RemoveState(category);

    // The current weapons: one page per weapon slot.
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    m_Game->PushState(screen, kPlaceTop);
    screen->Setup(false, 0, nullptr);
    EXPECT_EQ(rules.currentWeaponPages, screen->GetPageCount());
    // The number of grid children is checked besides the page count, to show that the slot panels
    // were really created for those pages.
    KestSceneNode* grid = screen->GetSlotSlider()->FindChild(Id("wgri"), 0, TypeId());
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(rules.currentWeaponPages, grid->GetChildCount());
    EXPECT_EQ(m_Primary, screen->GetWeapon());
}

// Each row gives the name, the rules flag, the slot kind, the list action, the later first choice
// and the page count. The last argument turns the row's name into the test's suffix, so names must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FrameworkAndHunt, WeaponRulesTest,
                         ::testing::Values(WeaponRulesCase{"Framework", false, 0, "stse", false, 2},
                                           WeaponRulesCase{"Hunt", true, 1, "epup", true, 1}),
                         [](const ::testing::TestParamInfo<WeaponRulesCase>& info) { return std::string(info.param.name); });
