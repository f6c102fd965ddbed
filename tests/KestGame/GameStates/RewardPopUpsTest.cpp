// The reward and energy pop-ups: grants to the inventory and their announcements, the
// energy timer's text, refills bought with gold, and the pop-ups' life on the state list.

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "Platform/PlatformAnalytics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

/// A heap node that its last strong reference deletes.
template <class T>
T* HeapOwned(T* node)
{
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kMoreGames('m', 'g', 'a', 'm');

/// The level-time offer over a level whose remaining time the test holds.
class TimedExtendLevelTime : public ExtendLevelTimeState
{
public:
    float m_Remaining = 100.0f;

protected:
    float GetLevelRemainingTime() override { return m_Remaining; }
    void SetLevelRemainingTime(float seconds) override { m_Remaining = seconds; }
};
const TypeId kUseGold('u', 'g', 'o', 'l');
const TypeId kBack('b', 'a', 'c', 'k');

/// The framework's game whose user inventory the test makes the active one.
class RewardGame : public cGame
{
public:
    void Activate(PlayerInventory* inventory) { m_ActiveInventory = inventory; }
};

class RewardPopUpsTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new RewardGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        Frame(kFrame);
    }

    /// The active inventory with the refills held (and the categories the items need).
    PlayerInventory* Inventory(int32_t refills)
    {
        PlayerInventory* inventory = &m_Game->GetUserInventory();
        m_Game->InitInventoryCategories(inventory);
        static_cast<RewardGame*>(m_Game.get())->Activate(inventory);
        InventoryItem* item =
            inventory->FindOrCreateItemAt(0, GetInventoryItemNames().energyRefill.id, "EnergyRefill", refills, false);
        EXPECT_NE(nullptr, item);
        if (item)
            item->SetCount(refills, false, false);
        return inventory;
    }

    int Press(GameState* state, const TypeId& button, bool release = false)
    {
        return state->HandleMessage(&button, release ? &ButtonReleaseMessageId() : &ButtonDownMessageId());
    }

    static constexpr double kFrame = 1.0 / 32.0;
};

} // namespace

TEST(EnergyTimerTest, MinutesAboveAMinuteElseSecondsRoundedUp)
{
    struct Case
    {
        double seconds;
        int figure;
        const char* unit;
    } cases[] = {{90.0, 2, "MINUTES"}, {45.5, 46, "SECONDS"}, {1.0, 1, "SECOND"}, {61.0, 2, "MINUTES"},
                 {60.0, 60, "SECONDS"}, {0.2, 1, "SECOND"}};
    for (const Case& c : cases)
    {
        int figure = 0;
        char unit[16];
        FormatEnergyTimer(c.seconds, &figure, unit, sizeof(unit));
        EXPECT_EQ(c.figure, figure) << c.seconds;
        EXPECT_STREQ(c.unit, unit) << c.seconds;
    }
}

TEST_F(RewardPopUpsTest, EnergyRefillsAreGrantedUpToTheLimit)
{
    struct Case
    {
        int32_t held;
        int amount;
        int32_t after;
        const char* announcement;
    } cases[] = {{3, 10, 10, "7 energy refills"}, {9, 10, 10, "1 energy refill"}, {10, 10, 10, "full energy"},
                 {3, -4, 3, "full energy"}};
    for (const Case& c : cases)
    {
        PlayerInventory* inventory = Inventory(c.held);
        ASSERT_NE(nullptr, inventory);
        CoinsAwardedState* award = HeapOwned(new CoinsAwardedState());
        KestStrongRef<CoinsAwardedState> keep(award);
        ASSERT_EQ(1, award->Setup(kRewardEnergyRefills, c.amount, 0, false));
        EXPECT_EQ(c.after, inventory->GetEnergyRefills()) << c.held << " + " << c.amount;
        EXPECT_EQ(c.announcement, award->GetAnnouncement()) << c.held << " + " << c.amount;
    }
}

TEST_F(RewardPopUpsTest, CashAndGoldAreGrantedSavedAndShownGrouped)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    const int32_t coins = inventory->GetCoins();
    const int32_t gold = inventory->GetPremiumCurrency();
    CoinsAwardedState* cash = HeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keepCash(cash);
    cash->Setup(kRewardCash, 12500, 0, false);
    EXPECT_EQ(coins + 12500, inventory->GetCoins());
    EXPECT_EQ("12,500 cash", cash->GetAnnouncement());
    CoinsAwardedState* premium = HeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keepPremium(premium);
    premium->Setup(kRewardGold, 20, 0, false);
    EXPECT_EQ(gold + 20, inventory->GetPremiumCurrency());
    EXPECT_EQ("20 gold", premium->GetAnnouncement());
}

TEST_F(RewardPopUpsTest, WithoutAnInventoryNothingIsGranted)
{
    ASSERT_EQ(nullptr, m_Game->GetActiveInventory());
    CoinsAwardedState* award = HeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keep(award);
    award->Setup(kRewardCash, 50, 0, false);
    EXPECT_EQ("50 ", award->GetAnnouncement());
}

TEST_F(RewardPopUpsTest, TheAwardShowsOnceActiveAndClosesOnOkayRelease)
{
    Inventory(0);
    Write("UI/CoinsAwarded/CoinsAwardedMiddleCenter.xml",
          NodeFile("<scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\" numc=\"1\"><font Name=\"txt2\"/></sion></scnn>"));
    CoinsAwardedState* award = new CoinsAwardedState();
    award->Setup(kRewardGold, 3, 0, false);
    ASSERT_NE(nullptr, award->GetText());
    KestStrongRef<InventoryTestFont> font(new InventoryTestFont());
    font->Bind(award->GetText(), "test");
    m_Game->PushState(award, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ("3 gold", TextOf(*award->GetText()));
    Press(award, kOkay);  // a press does nothing; the release closes
    Frame(kFrame);
    Press(award, kOkay);
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    // The panel slides in from the right.
    KestSceneNode* panel = award->GetPanel();
    ASSERT_TRUE(IsPanelSliding(panel));
    ASSERT_LT(1, FramesUntil([&] { return HasPanelArrivedIn(panel); }));
    Press(award, kOkay, true);
    EXPECT_FALSE(award->BlocksLowerStates());
    // It leaves once its panel has slid out to the left.
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    EXPECT_LT(1, FramesUntil([&] { return m_Game->FindCoinsAwardedState() == nullptr; }));
}

TEST_F(RewardPopUpsTest, OutOfEnergyNotSetUpFinishesAtItsFirstActiveUpdate)
{
    OutOfEnergyState* offer = new OutOfEnergyState();
    m_Game->PushState(offer, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindOutOfEnergyState());
}

TEST_F(RewardPopUpsTest, GoldBuysTenRefillsThroughTheAwardOnlyWhenEnergyIsNotFull)
{
    struct Case
    {
        int32_t gold;
        int32_t refills;
        bool bought;
    } cases[] = {{5, 0, true}, {4, 0, false}, {9, 10, false}};
    for (const Case& c : cases)
    {
        PlayerInventory* inventory = Inventory(c.refills);
        ASSERT_NE(nullptr, inventory);
        inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
        inventory->AddPremiumCurrency(c.gold, 0);
        OutOfEnergyState* offer = new OutOfEnergyState();
        ASSERT_EQ(1, offer->Setup());
        m_Game->PushState(offer, kPlaceTop);
        m_Game->UpdateStates();
        Frame(kFrame);
        Press(offer, kUseGold);
        EXPECT_EQ(c.bought ? c.gold - 5 : c.gold, inventory->GetPremiumCurrency()) << c.gold << " " << c.refills;
        m_Game->UpdateStates();  // the pages slide out
        m_Game->UpdateStates();  // the award goes on top
        if (c.bought)
        {
            ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
            EXPECT_EQ(10, inventory->GetEnergyRefills());
        }
        else
        {
            EXPECT_EQ(nullptr, m_Game->FindCoinsAwardedState());
            EXPECT_EQ(c.refills, inventory->GetEnergyRefills());
        }
        Press(offer, kBack);
        m_Game->RemoveAllStates();
    }
}

TEST_F(RewardPopUpsTest, OneGoldExtendsTheLevelBy25SecondsAndAVideoByItsOwn)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
    inventory->AddPremiumCurrency(1, 0);
    GetPlatformAnalytics().Reset();
    TimedExtendLevelTime* offer = new TimedExtendLevelTime();
    ASSERT_EQ(1, offer->Setup());
    m_Game->PushState(offer, kPlaceTop);
    m_Game->UpdateStates();
    Frame(kFrame);
    Press(offer, kUseGold);
    EXPECT_EQ(0, inventory->GetPremiumCurrency());
    EXPECT_NEAR(125.99f, offer->m_Remaining, 1e-3f);
    EXPECT_EQ(3, offer->GetPhase());
    std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("ExtendLevelTime", events.back().name);

    offer->GrantVideoReward("TimeExtend_30");
    EXPECT_NEAR(125.99f + 30.99f, offer->m_Remaining, 1e-3f);
    EXPECT_FALSE(offer->GrantVideoReward("EnergyRefill_5"));  // the energy offer's: left alone
    EXPECT_NEAR(125.99f + 30.99f, offer->m_Remaining, 1e-3f);
    EXPECT_TRUE(offer->GrantVideoReward("Bonus"));  // unknown: the default 25
    EXPECT_NEAR(125.99f + 30.99f + 25.99f, offer->m_Remaining, 1e-3f);

    // A level without a limit keeps it; the event is still sent.
    offer->m_Remaining = -1.0f;
    const size_t before = GetPlatformAnalytics().GetEvents().size();
    offer->ExtendLevelTime(25, true);
    EXPECT_FLOAT_EQ(-1.0f, offer->m_Remaining);
    EXPECT_EQ(before + 1, GetPlatformAnalytics().GetEvents().size());

    // 'back' slides out, then the offer finishes.
    Press(offer, kBack);
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindExtendLevelTimeState());
}

TEST_F(RewardPopUpsTest, PopUpsPushedWithoutSetupOrBannerFinishAtOnce)
{
    m_Game->PushState(new ExtendLevelTimeState(), kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindExtendLevelTimeState());
    WeaponPowerUpState* banner = new WeaponPowerUpState();
    banner->Setup();
    EXPECT_FALSE(banner->BlocksLowerStates());
    m_Game->PushState(banner, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindStateByName("WeaponPowerUpState"));
}

TEST_F(RewardPopUpsTest, GetCurrencyGrantsVideoGoldThroughThePopUpAndShowsMoreGames)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    const int32_t gold = inventory->GetPremiumCurrency();
    GetCurrencyState* offer = new GetCurrencyState();
    ASSERT_EQ(1, offer->Setup());
    m_Game->PushState(offer, kPlaceTop);
    m_Game->UpdateStates();
    Frame(kFrame);
    Press(offer, kMoreGames);
    const std::vector<std::string> calls = GetKestContentService().GetCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "request:more_games"));
    offer->GrantVideoReward("PremiumCurrency_0");
    EXPECT_EQ(2, offer->GetPhase());
    offer->GrantVideoReward("PremiumCurrency_20");
    EXPECT_EQ(9, offer->GetPhase());
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    EXPECT_EQ(gold + 20, inventory->GetPremiumCurrency());
    m_Game->RemoveAllStates();
}

TEST_F(RewardPopUpsTest, TheLevelTimeOfferSlidesToItsConfirmationAndOutEvenWhenLeftWhileSlidingIn)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    inventory->AddPremiumCurrency(1, 0);
    Write("UI/ExtendLevelTimeState/ExtendLevelTimeStateMiddleCenter.xml",
          NodeFile("<sudn Name=\"page\"/><sudn Name=\"vcom\" numc=\"1\"><scnn Name=\"desc\" numc=\"1\">"
                   "<font Name=\"txt2\"/></scnn></sudn>"));
    for (bool waitForThePage : {true, false})
    {
        TimedExtendLevelTime* offer = new TimedExtendLevelTime();
        ASSERT_EQ(1, offer->Setup());
        ASSERT_NE(nullptr, offer->GetConfirmationText());
        KestStrongRef<InventoryTestFont> font(new InventoryTestFont());
        font->Bind(offer->GetConfirmationText(), "test");
        m_Game->PushState(offer, kPlaceTop);
        m_Game->UpdateStates();
        Frame(kFrame);
        m_Game->UpdateStates();
        if (waitForThePage)
        {
            EXPECT_EQ(1, offer->GetPhase());  // the page is still sliding in
            ASSERT_LT(0, FramesUntil([&] { return offer->GetPhase() == 2; }));
            Press(offer, kUseGold);
            EXPECT_EQ(3, offer->GetPhase());
            // The page slides out once, then the confirmation slides in.
            ASSERT_LT(1, FramesUntil([&] { return offer->GetPhase() == 5; }));
            EXPECT_EQ("25 seconds!", TextOf(*offer->GetConfirmationText()));
        }
        Press(offer, kBack);
        EXPECT_LT(1, FramesUntil([&] { return m_Game->FindExtendLevelTimeState() == nullptr; }))
            << waitForThePage;
    }
}
