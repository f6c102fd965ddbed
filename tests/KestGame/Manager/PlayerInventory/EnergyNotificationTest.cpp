// The "energy recharged" notification the inventory plans for the energy refills, as it
// reaches the platform's local notifications once the player has allowed them.

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Platform/PlatformNotifications.h"

namespace
{
const char* const kId = "AutoIncrement.EnergyRefill";

class NotifyingGame : public InventoryTestGame
{
public:
    NotifyingGame() { m_bHaveRequestedPushAccess = true; }
};

class EnergyNotificationTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new NotifyingGame());
        GetPlatformNotifications().Reset();
    }
    void BeforeTearDown() override
    {
        InventoryFixture::BeforeTearDown();
        GetPlatformNotifications().Reset();
    }
};

TEST_F(EnergyNotificationTest, TheRechargeIsAnnouncedWhenMoreThanHalfAMinuteIsLeft)
{
    PlayerInventory& inventory = User();
    ShopItem* shop = AddShopItem("eref", "EnergyRefill", 0.0f);
    shop->m_bAutoIncrementsAfterPurchase = true;
    shop->m_AutoIncrementTime = 600.0f;
    shop->m_PlayerHoldCount = 5;
    inventory.SetEnergyRefills(1, true);
    InventoryItem* energy = inventory.FindItem(TypeName("EnergyRefill").id);
    ASSERT_NE(nullptr, energy);

    // The notice comes when the energy is full again: at the end of the running period, and a
    // period later for each further refill missing. Full energy has none coming.
    const time_t now = m_Game->GetGameClock();
    const struct
    {
        int32_t held;
        time_t after;  // -1: nothing planned
    } cases[] = {{1, 600 + 3 * 600}, {4, 600}, {0, 600 + 4 * 600}, {5, -1}};
    for (const auto& c : cases)
    {
        energy->SetCount(c.held, false, false);
        energy->SetPurchaseTime(now);
        m_Game->ScheduleEnergyNotification(energy);
        const LocalNotification* planned = GetPlatformNotifications().Find(kId);
        if (c.after < 0)
        {
            EXPECT_EQ(nullptr, planned) << c.held << " held";
            continue;
        }
        ASSERT_NE(nullptr, planned) << c.held << " held";
        EXPECT_EQ("Your energy has recharged!", planned->text);
        EXPECT_EQ(now + c.after, planned->time) << c.held << " held";
        EXPECT_EQ(1u, GetPlatformNotifications().GetScheduled().size());
    }
    energy->SetCount(1, false, false);

    // 30 s or less left: the old plan is cancelled and none is made.
    energy->SetPurchaseTime(now - 570);
    m_Game->ScheduleEnergyNotification(energy);
    EXPECT_EQ(nullptr, GetPlatformNotifications().Find(kId));

    // Without the service nothing is planned.
    GetPlatformNotifications().SetAvailable(false);
    energy->SetPurchaseTime(now);
    m_Game->ScheduleEnergyNotification(energy);
    GetPlatformNotifications().SetAvailable(true);
    EXPECT_TRUE(GetPlatformNotifications().GetScheduled().empty());
}
}  // namespace
