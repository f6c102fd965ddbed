// The weapon offer: what it offers for an owned or unowned weapon, the stat it draws, the
// payments and the way back to the front end.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/WeaponIncentiveState.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const TypeId kNo('n', 'o', ' ', ' ');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kCash('c', 'a', 's', 'h');

class FrontEndGame : public InventoryTestGame
{
public:
    int ReturnToFrontEnd(int page) override
    {
        m_Pages.push_back(page);
        return 1;
    }
    std::vector<int> m_Pages;
};

class RecordingIncentive : public WeaponIncentiveState
{
public:
    std::vector<int> m_PopUps;  // track, -1 for an item

protected:
    void PushImportPopUp(InventoryItem* item, InventoryItemWeapon* weapon, int track) override
    {
        m_PopUps.push_back(item ? -1 : (weapon ? track : -2));
    }
};

class WeaponIncentiveStateTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new FrontEndGame());
        m_Game->Activate(&m_Game->GetUserInventory());
        Inventory().AddCoins(1000, 0);
        Frame();
    }
    void BeforeTearDown() override
    {
        m_State.Reset();
        InventoryFixture::BeforeTearDown();
    }
    FrontEndGame& Game() { return *static_cast<FrontEndGame*>(m_Game.get()); }
    PlayerInventory& Inventory() { return m_Game->GetUserInventory(); }
    void Frame()
    {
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
            upgrade->m_Cost = 10 * (stat + 1) + level;
            upgrade->m_PremiumCost = 5;  // the player has no premium currency
        }
    }
    RecordingIncentive* Offer(const char* weapon)
    {
        m_State = new RecordingIncentive();
        m_State->m_bManaged = true;
        m_State->m_bHeapOwned = true;
        m_State->Setup(TypeName(weapon));
        m_State->SetActive(true);
        return m_State.Get();
    }
    /// Updates until the panel waits for a button.
    void SlideIn()
    {
        for (int i = 0; i < 4 && m_State->GetPhase() != 3; ++i)
            m_State->Update();
        ASSERT_EQ(3, m_State->GetPhase());
        Frame();
    }
    void Press(const TypeId& button) { m_State->HandleMessage(&button, &ButtonDownMessageId()); }

    KestStrongRef<RecordingIncentive> m_State;
};

TEST_F(WeaponIncentiveStateTest, UnownedWeaponIsSoldAtTheShopPriceAndLeavesToTheFrontEnd)
{
    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 500);
    ShopItem* item = AddShopItem("weap", "Rifle", 300.0f);
    ASSERT_NE(nullptr, item);
    item->m_ImportTime = 60.0f;
    RecordingIncentive* offer = Offer("Rifle");
    EXPECT_EQ(0, offer->GetPriceDisplay().kind);  // "PURCHASE"
    EXPECT_EQ(300, offer->GetPriceDisplay().cash);  // what the payment charges, not the catalogue's 500
    EXPECT_EQ("", offer->GetSubtitle());
    SlideIn();

    Press(kCash);
    EXPECT_EQ(4, offer->GetPhase());
    EXPECT_EQ(700, Inventory().GetCoins());
    ASSERT_NE(nullptr, Inventory().FindItem(TypeName("Rifle").id));
    EXPECT_EQ(std::vector<int>{-1}, offer->m_PopUps);
    int result = 1;
    for (int i = 0; i < 5 && result == 1; ++i)
        result = offer->Update();
    EXPECT_EQ(0, result);
    EXPECT_EQ(std::vector<int>{11}, Game().m_Pages);
    EXPECT_EQ(0, offer->Update());
    EXPECT_EQ(std::vector<int>{11}, Game().m_Pages);
}

TEST_F(WeaponIncentiveStateTest, OwnedWeaponOffersAStatDrawnFromTheSharedGenerator)
{
    struct Case
    {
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
            ASSERT_EQ(1, gun->BuyUpgrade(c.maxed, "test", false));
            ASSERT_EQ(1, gun->BuyUpgrade(c.maxed, "test", false));
            ASSERT_TRUE(gun->IsUpgradeMaxed(c.maxed));
        }
        KestRandom::Seed(uint64_t(c.random) << 32);
        RecordingIncentive* offer = Offer(names[index]);
        EXPECT_EQ(c.chosen, offer->GetChosenStat());
        EXPECT_EQ(1, offer->GetPriceDisplay().kind);  // "UPGRADE"
        EXPECT_EQ(10 * (c.chosen + 1), offer->GetPriceDisplay().cash);
        EXPECT_EQ("", offer->GetSubtitle());  // no display names in these ladders
        // Later fills keep the stat.
        offer->Show();
        EXPECT_EQ(c.chosen, offer->GetChosenStat());

        const int32_t coins = Inventory().GetCoins();
        SlideIn();
        Press(kGold);  // no premium currency: refused, the panel waits
        EXPECT_EQ(3, offer->GetPhase());
        Press(kCash);
        EXPECT_EQ(4, offer->GetPhase());
        EXPECT_EQ(coins - 10 * (c.chosen + 1), Inventory().GetCoins());
        EXPECT_EQ(0, gun->GetEffectiveLevel(c.chosen));
        m_State.Reset();
    }
}

TEST_F(WeaponIncentiveStateTest, FullyUpgradedWeaponOnlyCloses)
{
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryShotgun, 50);
    AddLadder(info, 0, 1);
    InventoryItemWeapon* gun = Own("Gun");
    ASSERT_EQ(1, gun->BuyUpgrade(0, "test", false));
    ASSERT_TRUE(gun->IsFullyUpgraded());
    RecordingIncentive* offer = Offer("Gun");
    EXPECT_EQ(0, offer->GetPriceDisplay().shows);
    EXPECT_EQ(int(WeaponIncentiveState::kNoStat), offer->GetChosenStat());
    SlideIn();
    const int32_t coins = Inventory().GetCoins();
    Press(kGold);
    Press(kCash);
    EXPECT_EQ(3, offer->GetPhase());
    EXPECT_EQ(coins, Inventory().GetCoins());
    Press(kNo);
    EXPECT_EQ(4, offer->GetPhase());
}

TEST_F(WeaponIncentiveStateTest, WithoutADefinitionOnlyNoWorksAndInputWaitsForTheNextFrame)
{
    RecordingIncentive* offer = Offer("Nothing");
    EXPECT_EQ(nullptr, offer->GetWeaponInfo());
    for (int i = 0; i < 3; ++i)
        offer->Update();
    ASSERT_EQ(3, offer->GetPhase());
    // Reactivated: the press in the same frame does not count.
    offer->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    offer->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    Press(kCash);
    Press(kNo);
    EXPECT_EQ(3, offer->GetPhase());
    Frame();
    Press(kNo);
    EXPECT_EQ(4, offer->GetPhase());
    GameState* created = CreateGameState("WeaponIncentiveState", nullptr);
    ASSERT_NE(nullptr, created);
    EXPECT_STREQ("WeaponIncentiveState", created->GetName());
    delete created;
}

} // namespace
