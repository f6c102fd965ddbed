// The gun shop played through the program and looked for on the picture: a seasoned player
// with cash opens the shop from the theme select, sees the categories, the machine guns with
// the Field Gun's box, stats and price, buys it, carries it, upgrades its damage on the
// screen of his guns and backs out to the theme select; the purchase, the hand and the
// upgrade are in the saved inventory. A player whose next mission asks for a machine gun is sent
// from the theme select's play to the machine guns, buys the Field Gun and hunts with it in his
// hands. Each screen's frame is written as a PNG into "GunShop" beside the test program.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;
namespace fs = std::filesystem;

const int32_t kStartingCash = 2500;
const int32_t kFieldGunPrice = 1500;
const int32_t kFieldGunFirstDamageLevel = 300;

TypeId Id(const char* name) { return TypeId(name[0], name[1], name[2], name[3]); }

/// Three series missions done and cash for a gun: the sample's starting inventory with more coins.
void WriteARichPlayer(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    TiXmlDocument inventory;
    ASSERT_TRUE(inventory.LoadFile((fs::path(kDataFolder) / "Inventory/Inventory.xml").string().c_str()));
    TiXmlElement* coin = inventory.RootElement()->FirstChildElement("Inventory")->FirstChildElement("coin");
    ASSERT_NE(nullptr, coin);
    coin->FirstChildElement("x0")->SetAttribute("ItemCount", kStartingCash);
    ASSERT_TRUE(inventory.SaveFile((fs::path(documents) / "Inventory.xml").string().c_str()));
}

/// The series mission hunted with a machine gun (tools/sample_shop.py).
const char* const kFieldGunMission = "Bucks with the Field Gun";

/// A rich player whose next series mission is the Field Gun's: every series mission before it
/// done.
void WriteARichPlayerBeforeTheFieldGunHunt(const std::string& documents)
{
    WriteARichPlayer(documents);
    const std::vector<std::string> before = SeriesGuidsBefore([](const TiXmlElement* mission) {
        const char* name = mission->Attribute("MissionName");
        return name && std::string(name) == kFieldGunMission;
    });
    ASSERT_FALSE(before.empty()) << "no series mission " << kFieldGunMission;
    WriteCompletedMissions(documents, before);
}

void ShopSnapshot(ScriptedHunt& hunt, const std::string& step)
{
    const std::string folder = FramesFolder("GunShop");
    EXPECT_TRUE(WritePNG(folder + "/" + step + ".png", hunt.Redraw())) << step;
}

/// The node's art is drawn: on the screen, a good share of its box changes when it is hidden.
void ExpectDrawn(ScriptedHunt& hunt, KestSceneNode* node, const std::string& what, double share = 0.2,
                 const char* art = nullptr)
{
    ASSERT_NE(nullptr, node) << what << " is missing";
    const DrawnElement found = hunt.LookFor(node, art);
    EXPECT_TRUE(found.onScreen) << what << " lies off the screen";
    EXPECT_GE(found.changed, share) << what << " is not drawn (box " << found.box.x0 << "," << found.box.y0 << " - "
                                    << found.box.x1 << "," << found.box.y1 << ")";
    if (art)
    {
        EXPECT_GE(found.matchesArt, 0.5) << what << " does not show " << art;
    }
}

/// The frame's pixels (RGB) in the box, given in engine pixels.
std::vector<unsigned char> GunBoxPixels(const Frame& frame, const ScreenBox& box)
{
    std::vector<unsigned char> pixels;
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
            pixels.insert(pixels.end(), frame.At(x, y), frame.At(x, y) + 3);
    return pixels;
}

/// The first node of that name under root whose parent is named parentName.
KestSceneNode* FindUnder(KestSceneNode* root, const TypeId& parentName, const TypeId& name)
{
    return FindNode(FindNode(root, parentName), name);
}

/// The saved inventory's weapon item of that name, or null.
const TiXmlElement* SavedWeapon(const TiXmlDocument& saved, const char* name)
{
    const TiXmlElement* inventory = saved.RootElement() ? saved.RootElement()->FirstChildElement("Inventory") : nullptr;
    const TiXmlElement* weapons = inventory ? inventory->FirstChildElement("weap") : nullptr;
    for (const TiXmlElement* item = weapons ? weapons->FirstChildElement() : nullptr; item;
         item = item->NextSiblingElement())
        if (item->Attribute("ItemName") && std::string(item->Attribute("ItemName")) == name)
            return item;
    return nullptr;
}

int32_t SavedCash(const TiXmlDocument& saved)
{
    int cash = -1;
    const TiXmlElement* inventory = saved.RootElement() ? saved.RootElement()->FirstChildElement("Inventory") : nullptr;
    const TiXmlElement* coin = inventory ? inventory->FirstChildElement("coin") : nullptr;
    if (coin && coin->FirstChildElement("x0"))
        coin->FirstChildElement("x0")->QueryIntAttribute("ItemCount", &cash);
    return cash;
}

InventoryItemWeapon* OwnedWeapon(ScriptedHunt& hunt, const char* name)
{
    InventoryCategory* weapons = hunt.Game()->GetActiveInventory()->GetCategory(PlayerInventory::kCategoryWeapons);
    return weapons ? NodeCast<InventoryItemWeapon>(weapons->FindItem(TypeName(name).id)) : nullptr;
}

/// The category screen: a card per category of the catalogue with its picture and name, the
/// way back and the way to the player's guns.
void CheckTheCategories(ScriptedHunt& hunt, WeaponShopSelectCategoryState* shop, const std::string& size)
{
    ShopSnapshot(hunt, size + "_01_categories");
    ASSERT_EQ((std::vector<std::string>{"Sniper Rifle", "Machine Gun"}), shop->GetCategoryNames());
    KestSceneNode* grid = shop->GetCategoryGrid();
    ASSERT_NE(nullptr, grid);
    ASSERT_EQ(2, grid->GetChildCount());
    const char* pictures[] = {"Weapons/SniperRifle/Icon.png", "Weapons/MachineGun/Icon.png"};
    for (int n = 0; n < 2; ++n)
    {
        KestSceneNode* card = grid->GetChild(n);
        const std::string what = "category card " + shop->GetCategoryNames()[size_t(n)];
        ExpectDrawn(hunt, FindButton(card, TypeId('b', '0', '0', char('0' + n))), what, 0.5, "UI/Shop/Category.png");
        ExpectDrawn(hunt, FindNode(card, TypeId('i', 'c', 'o', 'n')), what + "'s gun", 0.2, pictures[n]);
        EXPECT_EQ(shop->GetCategoryNames()[size_t(n)], TextOf(FindNode(card, TypeId('t', 'i', 't', 'l'))));
        ExpectDrawn(hunt, FindNode(card, TypeId('t', 'i', 't', 'l')), what + "'s name", 0.05);
    }
    ExpectDrawn(hunt, shop->GetPageTitle(), "the shop's title", 0.05);
    // The stats bar over the front end stays whole over the shop's cover: the XP bar and the
    // energy cells, not a part of them.
    auto* statsNode = static_cast<PlayerStatsBarNode*>(
        FindNode(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 's', 'b', 'a')));
    ASSERT_NE(nullptr, statsNode);
    PlayerStatsBarState* stats = statsNode->GetStatsBarState();
    ASSERT_NE(nullptr, stats);
    ExpectDrawn(hunt, FindNode(&stats->GetAnchors(), TypeId('p', 'r', 'o', 'g')), "the XP bar over the shop", 0.5);
    ASSERT_NE(nullptr, stats->GetCellGrid());
    ASSERT_LT(0, stats->GetCellGrid()->GetChildCount());
    ExpectDrawn(hunt, stats->GetCellGrid()->GetChild(0), "an energy cell over the shop", 0.3,
                "UI/FrontEnd/EnergyCell.png");
    ExpectDrawn(hunt, FindButton(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')), "the categories' way back", 0.3,
                "UI/Buttons/Button.png");
    ExpectDrawn(hunt, FindButton(&shop->GetAnchors(), TypeId('m', 'w', 'e', 'a')), "the way to the player's guns", 0.3,
                "UI/Buttons/Button.png");
}

/// The machine guns: the Field Gun's card in the list, its box with name, picture and price,
/// its stats and the price panel's pay button.
void CheckTheFieldGunOnSale(ScriptedHunt& hunt, WeaponShopState* list, const std::string& size)
{
    ShopSnapshot(hunt, size + "_03_machine_guns");
    ASSERT_EQ(1u, list->GetEntryCount());
    KestSceneNode* anchors = &list->GetAnchors();
    ExpectDrawn(hunt, FindButton(anchors, TypeId('b', '0', '0', '0')), "the Field Gun's card", 0.5, "UI/Shop/Card.png");
    ExpectDrawn(hunt, list->GetEntrySprite(0, true), "the chosen card's frame", 0.02, "UI/Shop/CardSelected.png");
    KestSceneNode* box = FindNode(anchors, TypeId('i', 't', 'e', 'm'), WeaponSlotPanel::StaticType());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Field Gun", TextOf(FindNode(box, TypeId('n', 'a', 'm', 'e'))));
    ExpectDrawn(hunt, FindNode(box, TypeId('n', 'a', 'm', 'e')), "the gun's name", 0.05);
    ExpectDrawn(hunt, FindNode(box, TypeId('g', 'r', 'a', 'p')), "the gun's picture", 0.2,
                "Weapons/MachineGun/Icon.png");
    KestSceneNode* cost = FindNode(box, TypeId('c', 'o', 's', 't'));
    EXPECT_EQ("1,500", TextOf(cost));
    ExpectDrawn(hunt, cost, "the gun's price in its box", 0.05);
    KestSceneNode* stats = FindNode(anchors, TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    ASSERT_NE(nullptr, stats);
    for (const char* line : {"dama", "ammo", "rate", "relo"})
    {
        KestSceneNode* value = FindUnder(stats, Id(line), TypeId('v', 'a', 'l', 'u'));
        EXPECT_FALSE(TextOf(value).empty()) << line;
        ExpectDrawn(hunt, value, std::string("the stat ") + line, 0.05);
        ExpectDrawn(hunt, FindUnder(stats, Id(line), TypeId('c', 'a', 'p', 't')), std::string("the caption ") + line,
                    0.05);
    }
    // Each stat's bar counts the upgrade levels bought: a gun on sale has none, and its bar
    // shows its six empty places and says what it counts, not an empty gauge.
    for (const char* line : {"dama", "ammo", "rate", "relo"})
    {
        KestSceneNode* row = FindNode(stats, Id(line));
        ASSERT_NE(nullptr, row) << line;
        EXPECT_EQ("UPGRADES", TextOf(FindNode(row, TypeId('u', 'c', 'a', 'p')))) << line;
        ExpectDrawn(hunt, FindNode(row, TypeId('u', 'c', 'a', 'p')), std::string("the bar's caption of ") + line, 0.05);
        for (int place = 0; place < 6; ++place)
            ExpectDrawn(hunt, FindNode(row, TypeId('s', 'o', 'c', char('0' + place))),
                        std::string("place ") + std::to_string(place) + " of the bar of " + line, 0.3,
                        "UI/Shop/PipSocket.png");
    }
    EXPECT_EQ("35/52", TextOf(FindUnder(stats, TypeId('d', 'a', 'm', 'a'), TypeId('v', 'a', 'l', 'u'))));
    KestSceneNode* offer = FindNode(stats, TypeId('c', 'a', 's', 'h'));
    ASSERT_NE(nullptr, offer);
    EXPECT_EQ("PURCHASE", TextOf(FindUnder(stats, TypeId('p', 'u', 'r', 'c'), TypeId('t', 'i', 't', 'l'))));
    ExpectDrawn(hunt, FindButton(offer, TypeId('c', 'a', 's', 'h')), "the pay button", 0.3, "UI/Buttons/Button.png");
    KestSceneNode* amount = FindNode(FindButton(offer, TypeId('c', 'a', 's', 'h')), TypeId('a', 'm', 'o', 'u'));
    EXPECT_EQ("1,500", TextOf(amount));
    ExpectDrawn(hunt, amount, "the price on the pay button", 0.05);
    ExpectDrawn(hunt, FindButton(anchors, TypeId('b', 'a', 'c', 'k')), "the list's way back", 0.3,
                "UI/Buttons/Button.png");
}

/// From the start to the theme select, settled there.
void ReachTheThemeSelect(ScriptedHunt& hunt)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(90);
}

/// From the theme select through the shop's categories to the machine guns; a first visit
/// shows how to buy one, closed by its frame.
void OpenTheMachineGuns(ScriptedHunt& hunt, const std::string& size, WeaponShopState** list)
{
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('s', 'h', 'o', 'p')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("no categories; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
    TutorialState* tutorial = WaitFor<TutorialState>(hunt, "TutorialState", 90);
    ASSERT_NE(nullptr, tutorial) << Lines("no purchase tutorial; the top states:", hunt.TopStates());
    ShopSnapshot(hunt, size + "_02_purchase_tutorial");
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(true)));
    *list = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 120);
    ASSERT_NE(nullptr, *list) << Lines("no machine guns; the top states:", hunt.TopStates());
}

void RunTheShop(ScriptedHunt& hunt, const std::string& size)
{
    ReachTheThemeSelect(hunt);
    if (testing::Test::HasFatalFailure())
        return;
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    ASSERT_EQ(kStartingCash, inventory->GetCoins());
    ASSERT_EQ(nullptr, OwnedWeapon(hunt, "MachineGun"));

    // The theme select's shop opens the categories.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('s', 'h', 'o', 'p')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("no categories; the top states:", hunt.TopStates());
    CheckTheCategories(hunt, shop, size);
    if (testing::Test::HasFatalFailure())
        return;

    // "My guns": the gun the player has, the rifle, with its upgrades.
    ASSERT_TRUE(hunt.Tap(&shop->GetAnchors(), TypeId('m', 'w', 'e', 'a')));
    auto* mine = WaitFor<CurrentWeaponsWithUpgradeState>(hunt, "CurrentWeaponsWithUpgradeState", 90);
    ASSERT_NE(nullptr, mine) << Lines("no guns of the player; the top states:", hunt.TopStates());
    ShopSnapshot(hunt, size + "_01b_my_rifle");
    KestSceneNode* rifleBox = FindNode(mine->GetAnchors().FindAnchor(1, 1), TypeId('i', 't', 'e', 'm'),
                                       WeaponSlotPanel::StaticType());
    EXPECT_EQ("Meadow Rifle", TextOf(FindNode(rifleBox, TypeId('n', 'a', 'm', 'e'))));
    ExpectDrawn(hunt, FindNode(rifleBox, TypeId('g', 'r', 'a', 'p')), "the rifle's picture", 0.2,
                "Weapons/SniperRifle/Icon.png");
    // Its reload: the time its clip takes to change, the time a first upgrade saves and that
    // upgrade's price, as every other stat of it shows them.
    {
        ASSERT_TRUE(hunt.Tap(&mine->GetAnchors(), TypeId('r', 'e', 'l', 'o')));
        hunt.Frames(5);
        ASSERT_EQ(3, mine->GetSelectedUpgrade());
        ShopSnapshot(hunt, size + "_01b_my_rifle_reload");
        KestSceneNode* rifleStats = FindNode(mine->GetAnchors().FindAnchor(3, 1), TypeId('w', 'g', 'r', 'i'));
        ASSERT_NE(nullptr, rifleStats);
        ASSERT_EQ(1, rifleStats->GetChildCount());
        KestSceneNode* line = FindNode(rifleStats->GetChild(0), TypeId('r', 'e', 'l', 'o'));
        const WeaponInfo* rifle = OwnedWeapon(hunt, "SniperRifle")->GetWeaponInfo();
        ASSERT_NE(nullptr, rifle);
        const std::string now = TextOf(FindNode(line, TypeId('v', 'a', 'l', 'u')));
        EXPECT_LT(0.0f, rifle->GetCartridgeChangeTime(-1)) << "the rifle's clip changes at once: " << now;
        EXPECT_NE(std::string::npos, now.find("(MS)")) << now;
        EXPECT_NE(0u, now.find("0/")) << "the rifle reloads in no time: " << now;
        const std::string gain = TextOf(FindNode(line, TypeId('u', 'p', 'g', 'r')));
        EXPECT_EQ('-', gain.size() > 1 ? gain[1] : ' ') << "a reload upgrade saves no time: " << gain;
        ExpectDrawn(hunt, FindNode(line, TypeId('u', 'p', 'g', 'r')), "the time a reload upgrade saves", 0.05);
        KestSceneNode* price = FindNode(rifleStats->GetChild(0), TypeId('p', 'u', 'r', 'c'));
        KestSceneNode* pay = FindButton(FindNode(price, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h'));
        ASSERT_NE(nullptr, pay);
        ExpectDrawn(hunt, pay, "the reload upgrade's pay button", 0.3, "UI/Buttons/Button.png");
        const std::string cost = TextOf(FindNode(pay, TypeId('a', 'm', 'o', 'u')));
        EXPECT_FALSE(cost.empty() || cost == "0") << "the reload upgrade has no price: " << cost;
    }
    // Its collection: the category screen below, set up again for the player's own guns and
    // brought over this one; its way back leaves it, and this screen's the shop.
    ASSERT_TRUE(hunt.Tap(&mine->GetAnchors(), TypeId('s', 'w', 'a', 'p')));
    auto* collection = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, collection) << Lines("no collection; the top states:", hunt.TopStates());
    ShopSnapshot(hunt, size + "_01c_collection");
    EXPECT_EQ("WEAPON COLLECTION", TextOf(collection->GetPageTitle()));
    ExpectDrawn(hunt, collection->GetPageTitle(), "the collection's title", 0.05);
    EXPECT_EQ((std::vector<std::string>{"Sniper Rifle"}), collection->GetCategoryNames());
    // A kind of gun of the collection: its guns are the collection's, titled so (not the shop).
    ASSERT_TRUE(hunt.Tap(collection->GetCategoryGrid(), TypeId('b', '0', '0', '0')));
    auto* ownGuns = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 120);
    ASSERT_NE(nullptr, ownGuns) << Lines("no guns of the collection; the top states:", hunt.TopStates());
    ShopSnapshot(hunt, size + "_01d_collection_rifles");
    EXPECT_EQ("WEAPON COLLECTION", TextOf(ownGuns->GetPageTitle()));
    ExpectDrawn(hunt, ownGuns->GetPageTitle(), "the collection's title over its guns", 0.05);
    ASSERT_TRUE(hunt.Tap(&ownGuns->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_EQ(collection, WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90))
        << Lines("the collection's guns were not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&collection->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_EQ(mine, WaitFor<CurrentWeaponsWithUpgradeState>(hunt, "CurrentWeaponsWithUpgradeState", 90))
        << Lines("the collection was not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&mine->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; }, 120))
        << Lines("the player's guns were not left; the top states:", hunt.TopStates());
    hunt.Frames(30);

    // The shop again, for the machine guns.
    WeaponShopState* list = nullptr;
    OpenTheMachineGuns(hunt, size, &list);
    if (testing::Test::HasFatalFailure())
        return;
    CheckTheFieldGunOnSale(hunt, list, size);
    if (testing::Test::HasFatalFailure())
        return;

    // Paid in coins: the gun is the player's and saved. The hunt carries one gun, the first
    // choice of the category a mission asks for; the only machine gun is that choice at once.
    KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    ASSERT_TRUE(hunt.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')));
    hunt.Frames(15);
    EXPECT_EQ(kStartingCash - kFieldGunPrice, inventory->GetCoins());
    InventoryItemWeapon* gun = OwnedWeapon(hunt, "MachineGun");
    ASSERT_NE(nullptr, gun);
    EXPECT_EQ(1, gun->GetItemCount());
    EXPECT_TRUE(gun->IsFirstChoice());
    EXPECT_EQ(gun, hunt.Game()->GetShop().FindFirstChoiceWeapon("Machine Gun"));
    EXPECT_EQ(kWeaponSlotRightPrimary, OwnedWeapon(hunt, "SniperRifle")->GetEquippedSlot());
    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile((fs::path(hunt.Documents()) / "Inventory.xml").string().c_str()));
    ASSERT_NE(nullptr, SavedWeapon(saved, "MachineGun"));
    EXPECT_EQ(kStartingCash - kFieldGunPrice, SavedCash(saved));
    ShopSnapshot(hunt, size + "_04_bought");
    KestSceneNode* box = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponSlotPanel::StaticType());
    ExpectDrawn(hunt, FindNode(list->GetEntrySprite(0, true)->GetParent(), TypeId('o', 'w', 'n', 'e')),
                "the card's owned mark", 0.05);
    ExpectDrawn(hunt, FindUnder(box, TypeId('e', 'q', 'u', 'i'), TypeId('t', 'e', 'x', 't')), "the gun's in-use mark",
                0.05);
    EXPECT_NE(kSceneNodePlaying, FindNode(stats, TypeId('p', 'u', 'r', 'c'))->GetState())
        << "an owned gun shows a price";
    KestSceneNode* upgrade = box->FindChild(TypeId('u', 'p', 'g', 'r'), 0, TypeId());
    ExpectDrawn(hunt, upgrade, "the way to the gun's upgrades", 0.3, "UI/Buttons/Button.png");

    // Its upgrades: the screen of the player's gun, showing the Field Gun.
    ASSERT_TRUE(hunt.TapNode(upgrade));
    auto* guns = WaitFor<CurrentWeaponsWithUpgradeState>(hunt, "CurrentWeaponsWithUpgradeState", 90);
    ASSERT_NE(nullptr, guns) << Lines("no upgrades; the top states:", hunt.TopStates());
    ASSERT_EQ(gun, guns->GetWeapon());
    ASSERT_EQ(1, guns->GetPageCount());
    ShopSnapshot(hunt, size + "_05_upgrades");
    KestSceneNode* anchors = &guns->GetAnchors();
    ExpectDrawn(hunt, FindButton(anchors, TypeId('b', 'a', 'c', 'k')), "the upgrades' way back", 0.3,
                "UI/Buttons/Button.png");
    const char* icons[] = {"UI/Achievement/Icons/Damage.png", "UI/Achievement/Icons/Ammo.png",
                           "UI/Achievement/Icons/FireRate.png", "UI/Achievement/Icons/Reload.png"};
    const char* rows[] = {"dama", "ammo", "rate", "relo"};
    for (int r = 0; r < 4; ++r)
    {
        KestSceneNode* row = FindButton(anchors, Id(rows[r]));
        ExpectDrawn(hunt, FindNode(row, TypeId('i', 'd', 'l', 'e')), std::string("the upgrade row ") + rows[r], 0.3,
                    "UI/Buttons/Small.png");
        ExpectDrawn(hunt, FindNode(row, TypeId('i', 'c', 'o', 'n')), std::string("the icon of ") + rows[r], 0.2,
                    icons[r]);
        ExpectDrawn(hunt, FindNode(row, TypeId('t', 'i', 't', 'l')), std::string("the name of ") + rows[r], 0.05);
    }
    // The box shows the Field Gun, and its price panel the damage's first level.
    KestSceneNode* slotGrid = FindNode(guns->GetAnchors().FindAnchor(1, 1), TypeId('w', 'g', 'r', 'i'));
    ASSERT_NE(nullptr, slotGrid);
    ASSERT_EQ(1, slotGrid->GetChildCount());
    EXPECT_EQ("Field Gun", TextOf(FindNode(slotGrid->GetChild(0), TypeId('n', 'a', 'm', 'e'))));
    ExpectDrawn(hunt, FindNode(slotGrid->GetChild(0), TypeId('g', 'r', 'a', 'p')), "the gun's picture", 0.2,
                "Weapons/MachineGun/Icon.png");
    KestSceneNode* statsGrid = FindNode(guns->GetAnchors().FindAnchor(3, 1), TypeId('w', 'g', 'r', 'i'));
    ASSERT_NE(nullptr, statsGrid);
    ASSERT_EQ(1, statsGrid->GetChildCount());
    KestSceneNode* price = FindNode(statsGrid->GetChild(0), TypeId('p', 'u', 'r', 'c'));
    EXPECT_EQ("UPGRADE", TextOf(FindNode(price, TypeId('t', 'i', 't', 'l'))));
    KestSceneNode* pay = FindButton(FindNode(price, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h'));
    ExpectDrawn(hunt, pay, "the upgrade's pay button", 0.3, "UI/Buttons/Button.png");
    EXPECT_EQ("300", TextOf(FindNode(pay, TypeId('a', 'm', 'o', 'u'))));
    ExpectDrawn(hunt, FindNode(statsGrid->GetChild(0), TypeId('f', 's', 'e', 'l')), "the damage line's highlight",
                0.05);

    // The first damage level, paid in coins.
    ASSERT_TRUE(hunt.TapNode(pay));
    hunt.Frames(15);
    EXPECT_EQ(0, gun->GetEffectiveLevel(kWeaponUpgradeDamage));
    EXPECT_EQ(kStartingCash - kFieldGunPrice - kFieldGunFirstDamageLevel, inventory->GetCoins());
    EXPECT_EQ("600", TextOf(FindNode(pay, TypeId('a', 'm', 'o', 'u'))));
    ASSERT_TRUE(saved.LoadFile((fs::path(hunt.Documents()) / "Inventory.xml").string().c_str()));
    EXPECT_EQ(kStartingCash - kFieldGunPrice - kFieldGunFirstDamageLevel, SavedCash(saved));
    ShopSnapshot(hunt, size + "_06_upgraded");
    // Every other row: its first level's price, and the line it names highlighted.
    const struct
    {
        const char* row;
        int32_t selected;
        const char* price;
    } others[] = {{"ammo", 1, "250"}, {"rate", 2, "400"}, {"relo", 3, "350"}};
    for (const auto& other : others)
    {
        ASSERT_TRUE(hunt.Tap(anchors, Id(other.row)));
        hunt.Frames(5);
        EXPECT_EQ(other.selected, guns->GetSelectedUpgrade()) << other.row;
        EXPECT_EQ(other.price, TextOf(FindNode(pay, TypeId('a', 'm', 'o', 'u')))) << other.row;
        ExpectDrawn(hunt, pay, std::string("the pay button of ") + other.row, 0.3, "UI/Buttons/Button.png");
        ExpectDrawn(hunt, FindUnder(statsGrid->GetChild(0), Id(other.row), TypeId('f', 's', 'e', 'l')),
                    std::string("the highlight of the line ") + other.row, 0.05);
    }
    // The belt changes in 2.2 seconds, 1.5 fully upgraded.
    EXPECT_EQ("2,200/1,500(MS)",
              TextOf(FindUnder(statsGrid->GetChild(0), TypeId('r', 'e', 'l', 'o'), TypeId('v', 'a', 'l', 'u'))));
    ShopSnapshot(hunt, size + "_06b_reload_row");
    // Every row keeps its icon while the player looks and chooses: the row chosen last and the
    // others, seconds after each choice.
    for (const char* chosen : {"dama", "relo"})
    {
        ASSERT_TRUE(hunt.Tap(anchors, Id(chosen)));
        hunt.Frames(90);
        ShopSnapshot(hunt, size + "_06c_icons_after_" + chosen);
        for (int r = 0; r < 4; ++r)
            ExpectDrawn(hunt, FindNode(FindButton(anchors, Id(rows[r])), TypeId('i', 'c', 'o', 'n')),
                        std::string("the icon of ") + rows[r] + " after choosing " + chosen, 0.2, icons[r]);
    }

    // Back out: the gun list, the categories, the theme select.
    ASSERT_TRUE(hunt.Tap(anchors, TypeId('b', 'a', 'c', 'k')));
    list = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 90);
    ASSERT_NE(nullptr, list) << Lines("the upgrades were not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("the gun list was not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; }, 120))
        << Lines("the shop was not left; the top states:", hunt.TopStates());
    hunt.Frames(30);
    ShopSnapshot(hunt, size + "_07_theme_select");
}
/// The first node of that name below root that may be drawn: it and every node above it below
/// root visible and not paused; null when none.
KestSceneNode* FindShownCardNode(KestSceneNode* root, const TypeId& name)
{
    for (int i = 0; root && i < root->GetChildCount(); ++i)
    {
        KestSceneNode* child = root->GetChild(i);
        if (!child || child->GetState() == kSceneNodePaused || !child->IsVisible())
            continue;
        if (child->GetName() == name)
            return child;
        if (KestSceneNode* found = FindShownCardNode(child, name))
            return found;
    }
    return nullptr;
}

/// The player's guns screen shows that gun: its box's name and picture are on the frame.
void ExpectTheGunShown(ScriptedHunt& hunt, CurrentWeaponsWithUpgradeState* guns, const std::string& name,
                       const char* picture, const std::string& road)
{
    KestSceneNode* box = FindNode(guns->GetAnchors().FindAnchor(1, 1), TypeId('i', 't', 'e', 'm'),
                                  WeaponSlotPanel::StaticType());
    ASSERT_NE(nullptr, box) << road;
    EXPECT_EQ(name, TextOf(FindNode(box, TypeId('n', 'a', 'm', 'e')))) << road;
    ExpectDrawn(hunt, FindNode(box, TypeId('n', 'a', 'm', 'e')), road + ": the gun's name", 0.05);
    ExpectDrawn(hunt, FindNode(box, TypeId('g', 'r', 'a', 'p')), road + ": the gun's picture", 0.2, picture);
}

/// A player with the rifle buys the Field Gun, opens his guns from the machine guns (the Field
/// Gun), then his collection, picks a category, the gun in it and its upgrade: the screen of his
/// guns shows the gun picked, each way round, never the one it showed before.
void UpgradeTheGunPickedInTheCollection(ScriptedHunt& hunt, const std::string& size)
{
    ReachTheThemeSelect(hunt);
    if (testing::Test::HasFatalFailure())
        return;
    WeaponShopState* list = nullptr;
    OpenTheMachineGuns(hunt, size, &list);
    if (testing::Test::HasFatalFailure())
        return;
    KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    ASSERT_TRUE(hunt.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')));
    hunt.Frames(15);
    ASSERT_NE(nullptr, OwnedWeapon(hunt, "MachineGun"));
    ASSERT_TRUE(hunt.Tap(&list->GetAnchors(), TypeId('m', 'w', 'e', 'a')));
    auto* guns = WaitFor<CurrentWeaponsWithUpgradeState>(hunt, "CurrentWeaponsWithUpgradeState", 90);
    ASSERT_NE(nullptr, guns) << Lines("no guns of the player; the top states:", hunt.TopStates());
    ExpectTheGunShown(hunt, guns, "Field Gun", "Weapons/MachineGun/Icon.png", "my guns from the machine guns");

    const struct
    {
        const char* category;
        const char* gun;
        const char* picture;
    } picks[] = {{"Sniper Rifle", "Meadow Rifle", "Weapons/SniperRifle/Icon.png"},
                 {"Machine Gun", "Field Gun", "Weapons/MachineGun/Icon.png"}};
    for (const auto& pick : picks)
    {
        const std::string road = std::string("collection, ") + pick.category + ", " + pick.gun + ", upgrade";
        ASSERT_TRUE(hunt.Tap(&guns->GetAnchors(), TypeId('s', 'w', 'a', 'p'))) << road;
        auto* collection = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
        ASSERT_NE(nullptr, collection) << road << Lines(": no collection; the top states:", hunt.TopStates());
        const std::vector<std::string>& names = collection->GetCategoryNames();
        const auto at = std::find(names.begin(), names.end(), pick.category);
        ASSERT_NE(names.end(), at) << road;
        const int n = int(at - names.begin());
        const char card[5] = {'b', '0', '0', char('0' + n), 0};
        ASSERT_TRUE(hunt.Tap(collection->GetCategoryGrid(), Id(card))) << road;
        auto* owned = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 90);
        ASSERT_NE(nullptr, owned) << road << Lines(": no guns of the category; the top states:", hunt.TopStates());
        KestSceneNode* box =
            FindNode(&owned->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponSlotPanel::StaticType());
        ASSERT_EQ(pick.gun, TextOf(FindNode(box, TypeId('n', 'a', 'm', 'e')))) << road;
        KestSceneNode* upgrade = FindShownCardNode(box, TypeId('u', 'p', 'g', 'r'));
        ASSERT_NE(nullptr, upgrade) << road << ": no upgrade button shown";
        ASSERT_TRUE(hunt.TapNode(upgrade)) << road;
        ASSERT_EQ(guns, WaitFor<CurrentWeaponsWithUpgradeState>(hunt, "CurrentWeaponsWithUpgradeState", 90))
            << road << Lines(": not back on the player's guns; the top states:", hunt.TopStates());
        ShopSnapshot(hunt, size + "_08_upgrade_" + std::to_string(&pick - picks));
        ExpectTheGunShown(hunt, guns, pick.gun, pick.picture, road);
    }
}

/// A tutorial over the shop is read and closed with its frame's button.
void CloseTheShopTutorial(ScriptedHunt& hunt, const std::string& snapshot, KestSceneNode* screen = nullptr)
{
    TutorialState* tutorial = WaitFor<TutorialState>(hunt, "TutorialState", 120);
    ASSERT_NE(nullptr, tutorial) << Lines("no tutorial; the top states:", hunt.TopStates());
    ShopSnapshot(hunt, snapshot);
    // Its bubble covers nothing of the screen it tells of.
    if (screen)
    {
        EXPECT_TRUE(TutorialBubbleClearOf(hunt, screen, snapshot.c_str()));
    }
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(true)));
    ASSERT_TRUE(hunt.RunUntil([&]() { return !hunt.Game()->FindStateByName("TutorialState"); }, 120))
        << Lines("the tutorial stays; the top states:", hunt.TopStates());
}

/// The mission that asks for a machine gun: the theme select's play sends a player without one
/// to the machine guns (their hint first), he buys the Field Gun and backs out; play again
/// starts the hunt with the Field Gun in his hands, and it fires.
void HuntWithTheFieldGun(ScriptedHunt& hunt, const std::string& size)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    // A series this far on brings the offer to rate the game: not now.
    if (hunt.RunUntil([&]() { return hunt.TopIs("RateMyAppState"); }, 120))
    {
        auto* offer = WaitFor<RateMyAppState>(hunt, "RateMyAppState", 60);
        ASSERT_NE(nullptr, offer);
        ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('n', 'o', ' ', ' ')));
        ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("FrontEndStateBase"); }, 300));
        hunt.Frames(30);
    }
    ASSERT_EQ(nullptr, OwnedWeapon(hunt, "MachineGun"));
    // The mission's card shows the machine gun it asks for.
    ShopSnapshot(hunt, size + "_09_field_gun_mission");
    ExpectDrawn(hunt, FindShownCardNode(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('m', 'g', 'u', 'n')),
                "the mission card's machine gun", 0.2, "UI/FrontEnd/Themes/Gunmgun.png");

    // No machine gun: play opens the categories, set on the machine guns with their hint.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("WeaponShopSelectCategoryState"); }, 300));
    CloseTheShopTutorial(
        hunt, size + "_10_machine_gun_hint",
        &static_cast<WeaponShopSelectCategoryState*>(hunt.Game()->FindStateByName("WeaponShopSelectCategoryState"))
             ->GetAnchors());
    if (testing::Test::HasFatalFailure())
        return;
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("no categories after play; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("WeaponShopState"); }, 300));
    CloseTheShopTutorial(hunt, size + "_11_first_purchase",
                         &static_cast<WeaponShopState*>(hunt.Game()->FindStateByName("WeaponShopState"))->GetAnchors());
    if (testing::Test::HasFatalFailure())
        return;
    auto* list = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 120);
    ASSERT_NE(nullptr, list) << Lines("no machine guns; the top states:", hunt.TopStates());
    KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    ASSERT_TRUE(hunt.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')));
    hunt.Frames(15);
    InventoryItemWeapon* gun = OwnedWeapon(hunt, "MachineGun");
    ASSERT_NE(nullptr, gun);
    EXPECT_EQ(kWeaponSlotNone, gun->GetEquippedSlot()) << "bought, not yet carried";
    ASSERT_TRUE(hunt.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("the gun list was not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; }, 120))
        << Lines("the shop was not left; the top states:", hunt.TopStates());
    hunt.Frames(30);

    // Play again: the briefing, then the hunt with the Field Gun in the hunter's hands.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    auto* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing before the hunt; the top states:", hunt.TopStates());
    EXPECT_EQ(kWeaponSlotRightPrimary, gun->GetEquippedSlot());
    EXPECT_NE(kWeaponSlotRightPrimary, OwnedWeapon(hunt, "SniperRifle")->GetEquippedSlot());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120))
        << Lines("no hunt; the top states:", hunt.TopStates());
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);
    WeaponHandle* inHands = HudWidget::GetActiveWeapon();
    ASSERT_NE(nullptr, inHands);
    ASSERT_NE(nullptr, inHands->GetWeaponInfo());
    EXPECT_EQ("Field Gun", inHands->GetWeaponInfo()->m_Name);
    EXPECT_EQ(30, inHands->GetAmmo()) << "the Field Gun's belt is full";
    ShopSnapshot(hunt, size + "_12_hunting_with_the_field_gun");
    ExpectDrawn(hunt, hud->GetFireButton().GetButton(), "the fire button", 0.3);
    // The box under the score shows the gun in hand: its name, its picture and its belt.
    WeaponBox& gunBox = hud->GetWeaponBox(1);
    ExpectDrawn(hunt, gunBox.GetButton(), "the gun in use's box", 0.3);
    EXPECT_EQ(inHands, gunBox.GetShownWeapon());
    EXPECT_EQ("Field Gun", TextOf(gunBox.GetNameText()));
    ExpectDrawn(hunt, gunBox.GetNameText(), "the gun's name", 0.05);
    ExpectDrawn(hunt, &gunBox.GetIcon(gunBox.GetShownSlot()), "the gun's picture", 0.1,
                "Weapons/MachineGun/Icon.png");
    EXPECT_EQ("30/30", TextOf(gunBox.GetAmmoText()));
    ExpectDrawn(hunt, gunBox.GetAmmoText(), "the gun's rounds", 0.05);
    EXPECT_TRUE(GunBoxesClearOfTheHud(hud));
    ScreenBox roundsBox;
    ASSERT_TRUE(hunt.ScreenBoxOf(gunBox.GetAmmoText(), &roundsBox));
    const std::vector<unsigned char> fullBelt = GunBoxPixels(hunt.Redraw(), roundsBox);
    ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
    hunt.Frames(10);
    EXPECT_EQ(inHands, HudWidget::GetActiveWeapon());
    EXPECT_GT(30, inHands->GetAmmo()) << "the Field Gun fired no shot";
    // The box counts the rounds down, on the picture too.
    EXPECT_EQ(std::to_string(inHands->GetAmmo()) + "/30", TextOf(gunBox.GetAmmoText()));
    EXPECT_NE(fullBelt, GunBoxPixels(hunt.Redraw(), roundsBox)) << "the rounds drawn did not change";
    ShopSnapshot(hunt, size + "_13_the_field_gun_fired");
}

/// The run wrote no line above the information levels, whatever its words.
void ExpectNoGunShopErrorLine(ScriptedHunt& hunt)
{
    ExpectACleanRun(hunt);
    for (size_t i = hunt.LogEntriesBeforeGame(); i < hunt.Log().m_Entries.size(); ++i)
        EXPECT_LE(hunt.Log().m_Entries[i].level, 1) << hunt.Log().m_Entries[i].message;
}

}  // namespace

TEST(GunShopTest, AFieldGunIsBoughtCarriedAndUpgradedOnScreensThePlayerSees)
{
    if (!RunAtEachWindowSize(&WriteARichPlayer, [](ScriptedHunt& hunt, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            hunt.SetDrawing(false);
            RunTheShop(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectNoGunShopErrorLine(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(GunShopTest, AMissionForAMachineGunIsHuntedWithTheFieldGunThePlayerBuysForIt)
{
    if (!RunAtEachWindowSize(&WriteARichPlayerBeforeTheFieldGunHunt, [](ScriptedHunt& hunt, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            hunt.SetDrawing(false);
            HuntWithTheFieldGun(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectNoGunShopErrorLine(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(GunShopTest, TheUpgradeOfAGunPickedInTheCollectionShowsThatGun)
{
    if (!RunAtEachWindowSize(&WriteARichPlayer, [](ScriptedHunt& hunt, const std::string& size) {
            hunt.SetDrawing(false);
            UpgradeTheGunPickedInTheCollection(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectNoGunShopErrorLine(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
