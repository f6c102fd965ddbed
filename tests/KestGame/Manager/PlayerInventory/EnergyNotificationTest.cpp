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

    // 600 s to the next refill plus four more periods up to the hold count.
    const time_t now = m_Game->GetGameClock();
    energy->SetPurchaseTime(now);
    m_Game->ScheduleEnergyNotification(energy);
    const LocalNotification* planned = GetPlatformNotifications().Find(kId);
    ASSERT_NE(nullptr, planned);
    EXPECT_EQ("Your energy has recharged!", planned->text);
    EXPECT_EQ(now + 600 + 2400, planned->time);
    EXPECT_EQ(1u, GetPlatformNotifications().GetScheduled().size());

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
