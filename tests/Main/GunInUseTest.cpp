// A gun the player buys is shown in use by the shop, and an ordinary series hunt hands it: a
// player with cash buys the Field Gun with taps, sees it marked in use, backs out and hunts the
// next mission of the series (one that asks for no gun). On the hunt's frame the box of the gun
// in use shows his rifle and the other box the Field Gun; Gun puts the Field Gun in his hands
// and Fire shoots it. The frames are written as PNGs into "GunInUse" beside the test program.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
// Its own names: the folder's tests are compiled together.
namespace GunInUse
{
using namespace SampleGame;
namespace fs = std::filesystem;

const int32_t kStartingCash = 2500;
const int32_t kFieldGunPrice = 1500;

/// Three series missions done and cash for the Field Gun: the sample's starting inventory with
/// more coins.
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

void Snapshot(ScriptedHunt& hunt, const std::string& step)
{
    EXPECT_TRUE(WritePNG(FramesFolder("GunInUse") + "/" + step + ".png", hunt.Redraw())) << step;
}

/// The node is drawn on the frame: a good share of its box changes when it is hidden (and,
/// given art, the change has that art's colours).
void ExpectDrawn(ScriptedHunt& hunt, KestSceneNode* node, const std::string& what, double share,
                 const char* art = nullptr)
{
    ASSERT_NE(nullptr, node) << what << " is missing";
    const DrawnElement found = hunt.LookFor(node, art);
    EXPECT_TRUE(found.onScreen) << what << " lies off the screen";
    EXPECT_GE(found.changed, share) << what << " is not drawn";
    if (art)
    {
        EXPECT_GE(found.matchesArt, 0.5) << what << " does not show " << art;
    }
}

/// The columns of the frame that change when the node is hidden, as {first, last}; {-1, -1}
/// when none does.
std::pair<int, int> DrawnColumns(ScriptedHunt& hunt, KestSceneNode* node)
{
    const auto [shown, hidden] = hunt.DrawWithAndWithout(node);
    std::pair<int, int> columns(-1, -1);
    for (int y = 0; y < shown.height && !hidden.Empty(); ++y)
        for (int x = 0; x < shown.width; ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                continue;
            columns.first = columns.first < 0 ? x : std::min(columns.first, x);
            columns.second = std::max(columns.second, x);
        }
    return columns;
}

/// On the frame, the gun box's name is drawn and ends before its rounds (or "SELECT") begin.
::testing::AssertionResult NameClearOfRounds(ScriptedHunt& hunt, WeaponBox& box)
{
    const std::pair<int, int> name = DrawnColumns(hunt, box.GetNameText());
    const std::pair<int, int> rounds = DrawnColumns(hunt, box.GetAmmoText());
    if (name.first >= 0 && rounds.first >= 0 && name.second < rounds.first)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << TextOf(box.GetNameText()) << "\" (columns " << name.first << " - "
                                         << name.second << ") runs into \"" << TextOf(box.GetAmmoText())
                                         << "\" (columns " << rounds.first << " - " << rounds.second << ")";
}

/// The name of the weapon's definition, "" for none.
std::string NameOf(WeaponHandle* weapon)
{
    return weapon && weapon->GetWeaponInfo() ? weapon->GetWeaponInfo()->m_Name : std::string();
}

/// From the theme select into the shop's machine guns (their purchase hint closed), then the
/// Field Gun paid in coins; the list on top, else a fatal failure.
void BuyTheFieldGun(ScriptedHunt& hunt, WeaponShopState** bought)
{
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('s', 'h', 'o', 'p')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 120);
    ASSERT_NE(nullptr, shop) << Lines("no categories; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("WeaponShopState"); }, 300));
    if (TutorialState* hint = WaitFor<TutorialState>(hunt, "TutorialState", 120))
    {
        ASSERT_TRUE(hunt.TapNode(hint->GetFrameButton(true)));
        ASSERT_TRUE(hunt.RunUntil([&]() { return !hunt.Game()->FindStateByName("TutorialState"); }, 120));
    }
    auto* list = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 120);
    ASSERT_NE(nullptr, list) << Lines("no machine guns; the top states:", hunt.TopStates());
    KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    ASSERT_TRUE(hunt.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')));
    hunt.Frames(15);
    ASSERT_EQ(kStartingCash - kFieldGunPrice, hunt.Game()->GetActiveInventory()->GetCoins()) << "not bought";
    *bought = list;
}

void HuntWithTheGunInUse(ScriptedHunt& hunt)
{
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (testing::Test::HasFatalFailure())
        return;
    if (hunt.RunUntil([&]() { return hunt.TopIs("RateMyAppState"); }, 120))
    {
        hunt.Frames(30);
        ASSERT_TRUE(hunt.Tap(&static_cast<NoticeState*>(hunt.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e')));
        ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("FrontEndStateBase"); }, 300));
        hunt.Frames(30);
    }

    // Bought in the shop: its box marks it in use.
    WeaponShopState* list = nullptr;
    BuyTheFieldGun(hunt, &list);
    if (testing::Test::HasFatalFailure())
        return;
    Snapshot(hunt, "01_bought");
    KestSceneNode* box = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponSlotPanel::StaticType());
    EXPECT_EQ("Field Gun", TextOf(FindNode(box, TypeId('n', 'a', 'm', 'e'))));
    KestSceneNode* inUse = FindNode(FindNode(box, TypeId('e', 'q', 'u', 'i')), TypeId('t', 'e', 'x', 't'));
    EXPECT_EQ("In use", TextOf(inUse));
    ExpectDrawn(hunt, inUse, "the Field Gun's in-use mark", 0.05);

    // Back out to the theme select.
    ASSERT_TRUE(hunt.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 120);
    ASSERT_NE(nullptr, shop) << Lines("the gun list was not left; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; }, 120))
        << Lines("the shop was not left; the top states:", hunt.TopStates());
    hunt.Frames(30);

    // The next series mission asks for no gun.
    EnterTheHuntFromTheFrontEnd(hunt);
    if (testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);
    Snapshot(hunt, "02_hunting");

    // Both guns on the frame: the rifle in use, the Field Gun in the other box.
    WeaponBox& inHand = hud->GetWeaponBox(1);
    WeaponBox& other = hud->GetWeaponBox(0);
    EXPECT_EQ("Meadow Rifle", NameOf(HudWidget::GetActiveWeapon()));
    EXPECT_EQ("Meadow Rifle", TextOf(inHand.GetNameText()));
    ExpectDrawn(hunt, &inHand.GetIcon(inHand.GetShownSlot()), "the rifle's picture", 0.1,
                "Weapons/SniperRifle/Icon.png");
    ASSERT_NE(nullptr, other.GetShownWeapon()) << "the other gun box shows no gun";
    EXPECT_EQ("Field Gun", NameOf(other.GetShownWeapon()));
    EXPECT_EQ("Field Gun", TextOf(other.GetNameText()));
    EXPECT_EQ("SELECT", TextOf(other.GetAmmoText()));
    EXPECT_TRUE(NameClearOfRounds(hunt, other));
    ExpectDrawn(hunt, other.GetButton(), "the other gun's box", 0.3);
    ExpectDrawn(hunt, other.GetNameText(), "the other gun's name", 0.05);
    ExpectDrawn(hunt, hud->GetSwitchButton().GetButton(), "the Gun button", 0.3);

    // Gun: the Field Gun in the hunter's hands, its picture and full belt in the box in use.
    ASSERT_TRUE(hunt.TapNode(hud->GetSwitchButton().GetButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return NameOf(HudWidget::GetActiveWeapon()) == "Field Gun"; }, 30))
        << "Gun did not change the gun in use from " << NameOf(HudWidget::GetActiveWeapon());
    hunt.Frames(10);
    Snapshot(hunt, "03_switched");
    WeaponHandle* fieldGun = HudWidget::GetActiveWeapon();
    EXPECT_EQ(fieldGun, inHand.GetShownWeapon());
    EXPECT_EQ("Field Gun", TextOf(inHand.GetNameText()));
    EXPECT_EQ("30/30", TextOf(inHand.GetAmmoText()));
    ExpectDrawn(hunt, &inHand.GetIcon(inHand.GetShownSlot()), "the Field Gun's picture", 0.1,
                "Weapons/MachineGun/Icon.png");
    EXPECT_EQ("Meadow Rifle", TextOf(other.GetNameText()));
    EXPECT_TRUE(NameClearOfRounds(hunt, other));

    // Fire shoots the Field Gun.
    ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
    hunt.Frames(10);
    EXPECT_EQ(fieldGun, HudWidget::GetActiveWeapon());
    EXPECT_GT(30, fieldGun->GetAmmo()) << "the Field Gun fired no shot";
    EXPECT_EQ(std::to_string(fieldGun->GetAmmo()) + "/30", TextOf(inHand.GetAmmoText()));
    Snapshot(hunt, "04_fired");
    ExpectACleanRun(hunt);
}

}  // namespace GunInUse
}  // namespace

TEST(GunInUseTest, AGunBoughtAndShownInUseIsCarriedIntoAnOrdinaryHuntAndSwitchedToWithGun)
{
    SampleGame::ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start(&GunInUse::WriteARichPlayer, 480, 320))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    GunInUse::HuntWithTheGunInUse(hunt);
}
