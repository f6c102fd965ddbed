// The stats bar's energy cells on the real renderer: of ten cells, those of the refills held
// are drawn at full opacity, the others at a quarter.

#include "ScreenPixelsTestSupport.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class PlayerStatsBarPixelsTest : public ScreenPixelsTest
{
protected:
    cGame* NewGame() override { return new InventoryTestGame(); }
    void AfterSetUp() override
    {
        m_PreviousCatalogue = SetInventoryWeaponCatalogue(&m_Catalogue);
        ScreenPixelsTest::AfterSetUp();
        // A white 16 x 16 cell, repeated by a grid 20 apart in one row.
        WriteSolidPng("UI/cell.png", 16, 255, 255, 255);
        Write("UI/PlayerStatsBarState/TopLeft.xml",
              NodeFile("<scnn Name=\"page\" numc=\"1\"><scnn Name=\"ener\" numc=\"1\"><scnn Name=\"flas\" numc=\"1\">"
                       "<grid Name=\"grid\" spax=\"20\" spay=\"0\" grdx=\"10\" grdy=\"1\" posx=\"40\" posy=\"-40\" "
                       "numc=\"1\"><spri Name=\"item\" resr=\"UI/cell.png\" layr=\"1\"/></grid></scnn></scnn></scnn>"));
        InventoryTestGame& game = static_cast<InventoryTestGame&>(*m_Game);
        game.Activate(&game.GetUserInventory());
        Shop& shop = game.GetShop();
        for (int i = 0; i < Shop::kCategoryCount; ++i)
        {
            ShopCategory* category = shop.GetCategory(i);
            if (std::string(category->GetNameText()) != "eref")
                continue;
            ShopItem* refill = new ShopItem();
            refill->SetItemName("EnergyRefill");
            refill->SetCategory(category->GetCategoryName());
            refill->m_bAutoIncrementsAfterPurchase = true;
            refill->m_AutoIncrementTime = 600.0f;
            refill->m_PlayerHoldCount = 10;
            category->GetItems().push_back(refill);
        }
        game.GetUserInventory().SetEnergyRefills(3, true);
    }
    void BeforeTearDown() override
    {
        ScreenPixelsTest::BeforeTearDown();
        SetInventoryWeaponCatalogue(m_PreviousCatalogue);
    }

    TestWeaponCatalogue m_Catalogue;
    InventoryWeaponCatalogue* m_PreviousCatalogue = nullptr;
};

} // namespace

TEST_F(PlayerStatsBarPixelsTest, ThreeOfTenCellsAreFullAndSevenAtAQuarter)
{
    PlayerStatsBarState* bar = new PlayerStatsBarState();
    ASSERT_EQ(1, bar->Setup());
    bar->Play();  // as the layout node plays it
    m_Game->PushState(bar, kPlaceTop);
    Frame();
    ASSERT_NE(nullptr, bar->GetCellGrid());
    ASSERT_EQ(10, bar->GetCellGrid()->GetChildCount());
    std::vector<unsigned char> pixels = Draw();
    // The grid starts 40 right of and 40 below the top-left corner: cell i covers x 40 + 20 i
    // to 55 + 20 i, y 280 to 295. White over black at full opacity, a quarter of white else.
    const KestRGBA full{255, 255, 255, 255};
    const KestRGBA quarter{64, 64, 64, 255};
    for (int i = 0; i < 10; ++i)
    {
        const KestRGBA want = i < 3 ? full : quarter;
        for (const int x : {41 + 20 * i, 48 + 20 * i, 54 + 20 * i})
            for (const int y : {281, 288, 294})
                EXPECT_TRUE(KestPixelNear(Pixel(pixels, x, y), want, 2)) << "cell " << i << ": " << Pixel(pixels, x, y);
    }
    // Only the ten cells are drawn (the hidden template is not).
    EXPECT_EQ(10 * 16 * 16, CountPixels(pixels, 0, 0, 480, 320, [](const KestRGBA& p) { return !IsBlack(p); }));

    // Ten of ten: every cell at full opacity.
    static_cast<InventoryTestGame&>(*m_Game).GetUserInventory().SetEnergyRefills(10, true);
    Frame();
    pixels = Draw();
    EXPECT_EQ(10 * 16 * 16, CountPixels(pixels, 0, 0, 480, 320, [&](const KestRGBA& p) { return p == full; }));
}
