// The reward and energy pop-ups: grants to the inventory and their announcements, the
// energy timer's text, refills bought with gold, and the pop-ups' life on the state list.

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Platform/PlatformAnalytics.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

/// A heap node that its last strong reference deletes.
template <class T>
T* RewardHeapOwned(T* node)
{
    // Both flags are set before the first KestStrongRef is made, so a caller must wrap the result
    // at once and needs no delete. It is for states that a test never pushes; those given to
    // PushState are created with plain new.
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

// The tests pass these ids as the sender of a button message, so each must match the four
// characters the state under test listens for.
const TypeId kRewardOkay('o', 'k', 'a', 'y');
const TypeId kMoreGames('m', 'g', 'a', 'm');

/// A rewarded-video service the test makes ready or not and starting or refusing; it records
/// what the offers ask and hands over the rewards the test grants.
class RecordingAds : public KestAdService
{
public:
    // The question is logged before it is answered, so a test can compare the whole sequence of
    // calls, including a refused one, with an expected list.
    bool IsAdAvailable(const char* zone) override
    {
        m_Calls.push_back(std::string("ready? ") + zone);
        return m_bReady;
    }
    // A false answer stands for a video that was ready but did not start. The attempt is logged
    // all the same.
    bool ShowAd(const char* zone) override
    {
        m_Calls.push_back(std::string("show ") + zone);
        return m_bStarts;
    }
    /// A video watched to its end (or skipped) granting the reward text.
    void Grant(const char* text, bool skipped = false) { AdFinished(text, skipped ? 1 : 0); }
    /// The texts still queued, oldest first (the queue is emptied).
    std::vector<std::string> TakeAll()
    {
        std::vector<std::string> texts;
        KestServiceResult result;
        // The same result object is filled on each pass, so its text is copied into a string
        // before the next pop. Because this empties the queue, a test that still needs the entry
        // must use PeekResult instead.
        while (PopResult(&result))
            texts.push_back(result.text);
        return texts;
    }

    // No video is ready by default, so a test that expects ShowAd to be reached has to set this
    // first.
    bool m_bReady = false;
    bool m_bStarts = true;
    std::vector<std::string> m_Calls;
};

/// The states' online services with the recording video service; their log kept.
class VideoOnline : public KestOnline
{
public:
    // The video service gets its ad service before this object becomes the states' online
    // services, so a state finds it complete. Create it before calling Setup on an offer, since
    // Setup already writes to the log.
    VideoOnline()
    {
        m_Video.SetAdService(&m_Ads);
        m_VideoService = &m_Video;
        m_Previous = SetStateOnline(this);
    }
    // The services found at construction come back here, so objects of this type must end in the
    // reverse order of their creation, as locals in a scope do.
    ~VideoOnline() override { SetStateOnline(m_Previous); }
    // A null text is stored as an empty one, because a std::string cannot be built from a null
    // pointer.
    void LogText(const char* text) override { m_Log.push_back(text ? text : ""); }

    // Declared ahead of m_Video and therefore destroyed after it: the video service was given this
    // object's address.
    RecordingAds m_Ads;
    std::vector<std::string> m_Log;

private:
    KestVideoService m_Video;
    KestOnline* m_Previous;
};

/// Whether an event of the name (and, when given, the parameter) was sent.
bool WasSent(const std::string& name, const char* key = nullptr, const char* value = nullptr)
{
    // The search goes on past an event that has the name but lacks the parameter, since a later
    // event of the same name may carry it. When a key is given a value must come with it, as both
    // are compared.
    for (const AnalyticsEvent& event : GetPlatformAnalytics().GetEvents())
    {
        if (event.name != name)
            continue;
        if (!key)
            return true;
        for (const auto& parameter : event.parameters)
        {
            if (parameter.first == key && parameter.second == value)
                return true;
        }
    }
    return false;
}
const TypeId kUseGold('u', 'g', 'o', 'l');
const TypeId kRewardBack('b', 'a', 'c', 'k');

/// The framework's game whose user inventory the test makes the active one.
class RewardGame : public cGame
{
public:
    // A new game has no active inventory, and one test relies on that. The others get theirs
    // through Inventory(), which calls this.
    void Activate(PlayerInventory* inventory) { m_ActiveInventory = inventory; }
    /// A mission in play, so that the events with the game's context are sent.
    bool GetAnalyticsMission(std::string* displayName, int* attempts) override
    {
        *displayName = "Mission";
        *attempts = 0;
        return true;
    }
};

// Each test has its own game, settings and HUD bounds. Frame moves engine time and UpdateStates
// runs the state list; keeping the two apart lets a test place several updates or presses within
// one frame. StepFramesUntil is for waiting out a slide.
class RewardPopUpsTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        // The old game is destroyed on its own line first. With a single reset(new RewardGame())
        // the new game would be constructed while the old one still existed.
        m_Game.reset();
        m_Game.reset(new RewardGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        // The settings are handed over by address and belong to the fixture, so BeforeTearDown
        // must put the previous ones back before this object goes.
        m_PreviousSettings = SetGameSettings(&m_Settings);
        Frame(kFrame);
    }
    void BeforeTearDown() override
    {
        // States still on the list are removed while the game and the test's settings are in
        // place; only then are the settings swapped back and the base torn down.
        m_Game->RemoveAllStates();
        SetGameSettings(m_PreviousSettings);
        GameStatesTest::BeforeTearDown();
    }

    /// The active inventory with the refills held (and the categories the items need).
    PlayerInventory* Inventory(int32_t refills)
    {
        PlayerInventory* inventory = &m_Game->GetUserInventory();
        m_Game->InitInventoryCategories(inventory);
        static_cast<RewardGame*>(m_Game.get())->Activate(inventory);
        // Tables call this once per row on the same game, so the item may already exist with
        // another count: the first energy row leaves 10 refills and the second needs 9. SetCount
        // then fixes the number whether the item was found or created.
        InventoryItem* item =
            inventory->FindOrCreateItemAt(0, GetInventoryItemNames().energyRefill.id, "EnergyRefill", refills, false);
        EXPECT_NE(nullptr, item);
        if (item)
            item->SetCount(refills, false, false);
        return inventory;
    }

    // The kind of message matters: the award and the no-video notice close on a release, while the
    // offers act on the button going down, which is the default here.
    int Press(GameState* state, const TypeId& button, bool release = false)
    {
        return state->HandleMessage(&button, release ? &ButtonReleaseMessageId() : &ButtonDownMessageId());
    }

    /// The current level (Jungle J1) with the time limit, its clock at elapsed seconds.
    Level* TimedLevel(float limit, float elapsed)
    {
        // The order counts: the level class is registered and the catalogue written before Load
        // reads it. The level is then made current, because the time offer is given no level of
        // its own and works on the current one.
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        EXPECT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        Level* level = m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1");
        // EXPECT with an early return is used because the ASSERT macros only compile in functions
        // that return void. Callers must therefore check for null themselves.
        EXPECT_NE(nullptr, level);
        if (!level)
            return nullptr;
        m_Game->GetLevelMgr().SetCurrentLevel(level);
        level->SetTimeLimit(limit);
        level->SetElapsedTime(elapsed);
        return level;
    }

    /// The out-of-energy offer with its main page, set up and pushed; input counts.
    OutOfEnergyState* PushEnergyOffer()
    {
        // The layout has to be on disk before Setup. The single UpdateStates below also lets the
        // offer take a reward that is already queued, so a test that grants one beforehand finds
        // the queue empty on return.
        Write("UI/OutOfEnergyState/OutOfEnergyStateMiddleCenter.xml",
              NodeFile("<scnn Name=\"main\" numc=\"1\"><sudn Name=\"page\"/></scnn>"));
        OutOfEnergyState* offer = new OutOfEnergyState();
        offer->Setup();
        m_Game->PushState(offer, kPlaceTop);
        m_Game->UpdateStates();
        Frame(kFrame);
        return offer;
    }
    // A reference into the settings installed for the test, so a change made through it is what
    // the offers read.
    VideoOfferSettings& Offers() { return m_Settings.VideoOffers; }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;

    // A power of two, so this is exact in binary and adding up frames brings no rounding error: 32
    // of them make exactly one second.
    static constexpr double kFrame = 1.0 / 32.0;
};

} // namespace

// The border is 60 seconds, which still counts as seconds; 61 gives 61/60, rounded up to 2, so the
// smallest figure in minutes is 2. The singular follows the rounded figure: 0.2 becomes 1 and
// reads SECOND.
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

// What is granted is the smaller of the amount and the room left up to 10: with 3 held and 10
// offered, 7 go in and 7 are announced. With no room, or with a negative amount, the count stays
// as it was and the text is "full energy".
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
        CoinsAwardedState* award = RewardHeapOwned(new CoinsAwardedState());
        KestStrongRef<CoinsAwardedState> keep(award);
        // The grant happens in Setup itself, so the award need not be pushed or updated before the
        // inventory is checked.
        ASSERT_EQ(1, award->Setup(kRewardEnergyRefills, c.amount, 0, false));
        EXPECT_EQ(c.after, inventory->GetEnergyRefills()) << c.held << " + " << c.amount;
        EXPECT_EQ(c.announcement, award->GetAnnouncement()) << c.held << " + " << c.amount;
    }
}

TEST_F(RewardPopUpsTest, CashAndGoldAreGrantedSavedAndShownGrouped)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    // The balances are read first and the checks are made on the difference, so the test does not
    // depend on what a new inventory starts with.
    const int32_t coins = inventory->GetCoins();
    const int32_t gold = inventory->GetPremiumCurrency();
    CoinsAwardedState* cash = RewardHeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keepCash(cash);
    cash->Setup(kRewardCash, 12500, 0, false);
    EXPECT_EQ(coins + 12500, inventory->GetCoins());
    EXPECT_EQ("12,500 cash", cash->GetAnnouncement());
    CoinsAwardedState* premium = RewardHeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keepPremium(premium);
    premium->Setup(kRewardGold, 20, 0, false);
    EXPECT_EQ(gold + 20, inventory->GetPremiumCurrency());
    EXPECT_EQ("20 gold", premium->GetAnnouncement());
}

TEST_F(RewardPopUpsTest, WithoutAnInventoryNothingIsGranted)
{
    ASSERT_EQ(nullptr, m_Game->GetActiveInventory());
    CoinsAwardedState* award = RewardHeapOwned(new CoinsAwardedState());
    KestStrongRef<CoinsAwardedState> keep(award);
    award->Setup(kRewardCash, 50, 0, false);
    // The amount is still written, but the word for the currency stays empty, which leaves the
    // trailing space. Setup has to cope with a null inventory.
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
    Press(award, kRewardOkay);  // a press does nothing; the release closes
    Frame(kFrame);
    // This second press comes a frame later than the first, so if it is ignored the reason is that
    // it is a press, not that the state has only just become active.
    Press(award, kRewardOkay);
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    // The panel slides in from the right.
    KestSceneNode* panel = award->GetPanel();
    ASSERT_TRUE(IsPanelSliding(panel));
    // More than one frame shows a real slide and not a jump. The same check also fails on -1, the
    // answer when the condition never holds.
    ASSERT_LT(1, StepFramesUntil([&] { return HasPanelArrivedIn(panel); }));
    Press(award, kRewardOkay, true);
    // The award stops blocking as soon as it is released, so the states below can go on while its
    // panel is still leaving.
    EXPECT_FALSE(award->BlocksLowerStates());
    // It leaves once its panel has slid out to the left.
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    EXPECT_LT(1, StepFramesUntil([&] { return m_Game->FindCoinsAwardedState() == nullptr; }));
}

TEST_F(RewardPopUpsTest, OutOfEnergyNotSetUpFinishesAtItsFirstActiveUpdate)
{
    OutOfEnergyState* offer = new OutOfEnergyState();
    m_Game->PushState(offer, kPlaceTop);
    m_Game->UpdateStates();
    // One UpdateStates call is enough both to make the state active and to remove it, with no
    // frame in between.
    EXPECT_EQ(nullptr, m_Game->FindOutOfEnergyState());
}

TEST_F(RewardPopUpsTest, GoldBuysTenRefillsThroughTheAwardOnlyWhenEnergyIsNotFull)
{
    // Ten refills cost 5 gold. The rows are exactly enough gold, one too little, and enough gold
    // with the energy already full; only the first may buy.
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
        // The inventory is shared by the rows, so it is emptied of gold before the exact amount
        // for this row is added.
        inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
        inventory->AddPremiumCurrency(c.gold, 0);
        OutOfEnergyState* offer = new OutOfEnergyState();
        ASSERT_EQ(1, offer->Setup());
        m_Game->PushState(offer, kPlaceTop);
        m_Game->UpdateStates();
        Frame(kFrame);
        Press(offer, kUseGold);
        // The gold is gone right after the press, while the refills arrive only with the award two
        // updates later. That is why the two are checked at different points.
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
        Press(offer, kRewardBack);
        // The award and the offer of this row are cleared so that they cannot be found in the next
        // one.
        m_Game->RemoveAllStates();
    }
}

TEST_F(RewardPopUpsTest, OneGoldExtendsTheLevelBy25SecondsAndAVideoByItsOwn)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
    inventory->AddPremiumCurrency(1, 0);
    Level* level = TimedLevel(100.0f, 0.0f);
    ASSERT_NE(nullptr, level);
    GetPlatformAnalytics().Reset();
    VideoOnline online;
    ExtendLevelTimeState* offer = new ExtendLevelTimeState();
    ASSERT_EQ(1, offer->Setup());
    EXPECT_EQ(std::vector<std::string>{"Extend Level Time State"}, online.m_Log);
    m_Game->PushState(offer, kPlaceTop);
    // Presses count once the offer is at rest (a layout without the page is at once).
    ASSERT_LT(0, StepFramesUntil([&] { return offer->IsPanelAtRest(); }, kFrame, 8));
    Frame(kFrame);
    Press(offer, kUseGold);
    EXPECT_EQ(0, inventory->GetPremiumCurrency());
    // An extension adds its seconds plus 0.99, so 100 + 25 + 0.99 gives 125.99. The frames stepped
    // so far do not move the level's clock, which is still at 0.
    EXPECT_NEAR(125.99f, level->GetTimeRemaining(), 1e-3f);
    EXPECT_EQ(3, offer->GetPhase());
    EXPECT_TRUE(WasSent("ExtendLevelTime", "ExtendMethod", "Gold"));

    // The number after the underscore is the amount, so 30 gives 30.99 more. The answer tells
    // whether the text was dealt with, not whether anything was granted: true means it is used up,
    // false that it is another offer's and must stay available.
    offer->GrantVideoReward("TimeExtend_30");
    EXPECT_NEAR(125.99f + 30.99f, level->GetTimeRemaining(), 1e-3f);
    EXPECT_TRUE(WasSent("ExtendLevelTime", "ExtendMethod", "Video"));
    EXPECT_FALSE(offer->GrantVideoReward("EnergyRefill_5"));  // the energy offer's: left alone
    EXPECT_NEAR(125.99f + 30.99f, level->GetTimeRemaining(), 1e-3f);
    EXPECT_TRUE(offer->GrantVideoReward("Bonus"));  // unknown: the default 25
    EXPECT_NEAR(125.99f + 30.99f + 25.99f, level->GetTimeRemaining(), 1e-3f);
    // Nothing for no seconds, nor for more than one video may give.
    for (const char* text : {"TimeExtend_0", "TimeExtend_-40", "TimeExtend_301", "TimeExtend_99999999999999999999"})
    {
        // These are used up without a grant. The last text has twenty digits and does not fit a
        // 64-bit integer, so the amount must be refused without overflowing into a valid one.
        EXPECT_TRUE(offer->GrantVideoReward(text)) << text;
        EXPECT_NEAR(125.99f + 30.99f + 25.99f, level->GetTimeRemaining(), 1e-3f) << text;
    }

    // A level whose clock ran past its limit gets the whole extension.
    level->SetElapsedTime(200.0f);
    ASSERT_FLOAT_EQ(0.0f, level->GetTimeRemaining());
    // The limit stands at 182.97 by now, so simply raising it by 25.99 would leave only 8.96
    // seconds on a clock at 200. The extension has to count from the elapsed time instead to give
    // the full 25.99.
    offer->ExtendLevelTime(25, true);
    EXPECT_NEAR(25.99f, level->GetTimeRemaining(), 1e-3f);

    // A level without a limit keeps it; the event is still sent.
    level->SetTimeLimit(-1.0f);
    const size_t before = GetPlatformAnalytics().GetEvents().size();
    offer->ExtendLevelTime(25, true);
    EXPECT_FLOAT_EQ(-1.0f, level->GetTimeLimit());
    EXPECT_EQ(before + 1, GetPlatformAnalytics().GetEvents().size());

    // Once the confirmation is at rest (at once without one), 'back' slides out, then the
    // offer finishes.
    ASSERT_LT(0, StepFramesUntil([&] { return offer->IsPanelAtRest(); }, kFrame, 8));
    Press(offer, kRewardBack);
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
    // This is the other way to have nothing to show: Setup is called, but no layout was written,
    // so there is no banner.
    WeaponPowerUpState* banner = new WeaponPowerUpState();
    banner->Setup();
    EXPECT_FALSE(banner->BlocksLowerStates());
    m_Game->PushState(banner, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindStateByName("WeaponPowerUpState"));
}

TEST_F(RewardPopUpsTest, APowerUpBannerSlidesInHoldsAndLeavesByItself)
{
    Write("UI/WeaponPowerUpState/MiddleCenter.xml",
          NodeFile("<tasn Name=\"tasn\" numc=\"1\" tid=\"0\" hidu=\"0.25\" isha=\"true\"><sion Name=\"slid\"/></tasn>"));
    WeaponPowerUpState* banner = new WeaponPowerUpState();
    ASSERT_EQ(1, banner->Setup());
    ASSERT_NE(nullptr, banner->GetBanner());
    KestSceneNode* panel = banner->GetBanner()->FindChild(TypeId('s', 'l', 'i', 'd'), 0, TypeId('s', 'i', 'o', 'n'));
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(IsPanelSliding(panel));  // the hold brings its panel in
    m_Game->PushState(banner, kPlaceTop);

    // In, held, out: the banner stays until its panel has left.
    bool heldIn = false;
    // The state is looked up before the panel is touched, because the panel belongs to the banner
    // and must not be read once the banner is gone. The arrival is remembered in heldIn, as it is
    // over again by the time the loop ends.
    const int frames = StepFramesUntil([&] {
        if (!m_Game->FindStateByName("WeaponPowerUpState"))
            return true;
        heldIn = heldIn || HasPanelArrivedIn(panel);
        return false;
    });
    // 40 frames are 1.25 seconds, too long for a banner that appears and vanishes without sliding
    // or holding.
    EXPECT_GT(frames, 40);
    EXPECT_TRUE(heldIn);
}

TEST_F(RewardPopUpsTest, GetCurrencyGrantsVideoGoldThroughThePopUpAndShowsMoreGames)
{
    VideoOnline online;
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    const int32_t gold = inventory->GetPremiumCurrency();
    GetCurrencyState* offer = new GetCurrencyState();
    ASSERT_EQ(1, offer->Setup());
    m_Game->PushState(offer, kPlaceTop);
    m_Game->UpdateStates();
    Frame(kFrame);
    Press(offer, kMoreGames);
    // The calls are kept in a local vector so that find and the comparison with end use iterators
    // of one and the same container.
    const std::vector<std::string> calls = GetKestContentService().GetCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "request:more_games"));
    offer->GrantVideoReward("PremiumCurrency_0");
    EXPECT_EQ(2, offer->GetPhase());
    // Zero and an amount above the maximum both leave the phase at 2, so no award is on its way
    // after either of them.
    EXPECT_TRUE(offer->GrantVideoReward("PremiumCurrency_501"));  // above the most one video gives
    EXPECT_EQ(2, offer->GetPhase());
    // Unlike the direct calls above, this goes through the service's queue, and the offer takes it
    // at its next update. No video has to be ready or shown for that.
    online.m_Ads.Grant("PremiumCurrency_20");
    m_Game->UpdateStates();
    EXPECT_EQ(9, offer->GetPhase());
    EXPECT_TRUE(WasSent("PlayVideo.GetCurrencyState"));
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    ASSERT_NE(nullptr, m_Game->FindCoinsAwardedState());
    EXPECT_EQ(gold + 20, inventory->GetPremiumCurrency());
    m_Game->RemoveAllStates();
}

TEST_F(RewardPopUpsTest, TheLevelTimeOfferTakesPressesOnlyAtRestThenSlidesToItsConfirmationAndOut)
{
    PlayerInventory* inventory = Inventory(0);
    ASSERT_NE(nullptr, inventory);
    inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
    // Two gold, although one purchase costs 1: if the page wrongly took a second press on its way
    // out, there would be gold to pay for it and the balance would show it.
    inventory->AddPremiumCurrency(2, 0);
    Write("UI/ExtendLevelTimeState/ExtendLevelTimeStateMiddleCenter.xml",
          NodeFile("<sudn Name=\"page\"/><sudn Name=\"vcom\" numc=\"1\"><scnn Name=\"desc\" numc=\"1\">"
                   "<font Name=\"txt2\"/></scnn></sudn>"));
    // The first pass buys and leaves from the confirmation; the second buys nothing and leaves
    // straight from the page. Each also tries its own button during the slide-in, so both are
    // covered.
    for (bool waitForThePage : {true, false})
    {
        ExtendLevelTimeState* offer = new ExtendLevelTimeState();
        GetResourceTracker()->SetLoadingEnabled(false);  // offered during play
        ASSERT_EQ(1, offer->Setup());
        // Setup has to load the layout even though loading is off, which the confirmation text
        // below proves, and then leave the switch as it found it. The test turns loading back on
        // itself.
        EXPECT_FALSE(GetResourceTracker()->IsLoadingEnabled());
        GetResourceTracker()->SetLoadingEnabled(true);
        ASSERT_NE(nullptr, offer->GetConfirmationText());
        KestStrongRef<InventoryTestFont> font(new InventoryTestFont());
        font->Bind(offer->GetConfirmationText(), "test");
        m_Game->PushState(offer, kPlaceTop);
        m_Game->UpdateStates();
        Frame(kFrame);
        // The second update, one frame later, catches the page in mid-slide, in phase 1.
        m_Game->UpdateStates();
        // While the page slides in, neither button counts: no gold goes, the offer stays.
        EXPECT_EQ(1, offer->GetPhase());
        EXPECT_FALSE(offer->IsPanelAtRest());
        const int32_t gold = inventory->GetPremiumCurrency();
        Press(offer, waitForThePage ? kUseGold : kRewardBack);
        EXPECT_EQ(gold, inventory->GetPremiumCurrency());
        EXPECT_EQ(1, offer->GetPhase());
        ASSERT_LT(0, StepFramesUntil([&] { return offer->IsPanelAtRest(); }));
        EXPECT_EQ(2, offer->GetPhase());
        if (waitForThePage)
        {
            Press(offer, kUseGold);
            EXPECT_EQ(gold - 1, inventory->GetPremiumCurrency());
            EXPECT_EQ(3, offer->GetPhase());
            // On its way out the page takes no second press.
            Frame(kFrame);
            m_Game->UpdateStates();
            Press(offer, kUseGold);
            EXPECT_EQ(gold - 1, inventory->GetPremiumCurrency());
            // The page slides out once, then the confirmation slides in.
            ASSERT_LT(1, StepFramesUntil([&] { return offer->GetPhase() == 5; }));
            EXPECT_EQ("25 seconds!", TextOf(*offer->GetConfirmationText()));
        }
        Press(offer, kRewardBack);
        // Leaving must take more than one frame from either page, so 'back' starts a slide and
        // does not drop the offer at once.
        EXPECT_LT(1, StepFramesUntil([&] { return m_Game->FindExtendLevelTimeState() == nullptr; }))
            << waitForThePage;
    }
}

namespace
{
// Each instance is a plain function, so its address fits the make field of the table whatever the
// offer's type. The layout must already be written, since Setup runs here.
template <class Offer>
GameState* MakeOffer()
{
    Offer* offer = new Offer();
    offer->Setup();
    return offer;
}

template <class Offer>
int PhaseOf(GameState* offer)
{
    // The cast is unchecked, so a row must pair this with the MakeOffer of the same type.
    return static_cast<Offer*>(offer)->GetPhase();
}

/// A video offer: its layout, how it is made, its phase, its video button and placement.
struct VideoOfferCase
{
    const char* name;
    const char* layoutFile;
    const char* layout;
    GameState* (*make)();
    int (*phase)(GameState*);
    TypeId button;
    // A pointer to member, so a row can name its own setting and the test can read and write it
    // through Offers().
    std::string VideoOfferSettings::*placement;
};

const VideoOfferCase kVideoOffers[] = {
    {"OutOfEnergyState", "UI/OutOfEnergyState/OutOfEnergyStateMiddleCenter.xml",
     "<scnn Name=\"main\" numc=\"1\"><sudn Name=\"page\"/></scnn>", MakeOffer<OutOfEnergyState>,
     PhaseOf<OutOfEnergyState>, TypeId('w', 'v', 'i', 'd'), &VideoOfferSettings::energyPlacement},
    {"ExtendLevelTimeState", "UI/ExtendLevelTimeState/ExtendLevelTimeStateMiddleCenter.xml", "<sudn Name=\"page\"/>",
     MakeOffer<ExtendLevelTimeState>, PhaseOf<ExtendLevelTimeState>, TypeId('w', 'v', 'i', 'd'),
     &VideoOfferSettings::levelTimePlacement},
    {"GetCurrencyState", "UI/GetCurrencyState/GetCurrencyStateMiddleCenter.xml", "<sudn Name=\"page\"/>",
     MakeOffer<GetCurrencyState>, PhaseOf<GetCurrencyState>, TypeId('f', 'g', 'o', 'l'),
     &VideoOfferSettings::freeGoldPlacement},
};
// The three offers share this number for a page that has arrived and takes presses, so one
// constant serves all rows.
const int kOfferResting = 2;
} // namespace

TEST_F(RewardPopUpsTest, EachOfferAsksForAVideoAtItsOwnPlacementAndWithoutOneShowsTheNoticeThenComesBack)
{
    VideoOnline online;
    Inventory(0);
    // The three outcomes are a video that starts, none ready, and one that is ready but refuses to
    // start. The last two must end in the same notice.
    struct Service
    {
        bool ready;
        bool starts;
    } services[] = {{true, true}, {false, true}, {true, false}};
    for (const VideoOfferCase& c : kVideoOffers)
    {
        Write(c.layoutFile, NodeFile(c.layout));
        // The row's index plus 10 ends the id, giving 10, 11 and 12. The ids differ, so an offer
        // that asks at another's placement fails the comparison of calls.
        Offers().*c.placement = std::string("12345-00000000") + std::to_string(&c - kVideoOffers + 10);
        const std::string placement = Offers().*c.placement;
        for (const Service& service : services)
        {
            const bool started = service.ready && service.starts;
            SCOPED_TRACE(std::string(c.name) + (started ? " started" : " no video"));
            online.m_Ads.m_bReady = service.ready;
            online.m_Ads.m_bStarts = service.starts;
            online.m_Ads.m_Calls.clear();
            GameState* offer = c.make();
            m_Game->PushState(offer, kPlaceTop);
            ASSERT_LE(0, StepFramesUntil([&] { return c.phase(offer) == kOfferResting; }));
            Frame(kFrame);
            Press(offer, c.button);
            // The video may be shown only after a positive answer, so when none is ready the
            // question must be the sole call.
            std::vector<std::string> calls = {"ready? " + placement};
            if (service.ready)
                calls.push_back("show " + placement);
            EXPECT_EQ(calls, online.m_Ads.m_Calls);
            if (started)
            {
                // The reward comes later through the service; the offer waits.
                EXPECT_EQ(-1, StepFramesUntil([&] { return c.phase(offer) != kOfferResting; }, kFrame, 8));
                m_Game->RemoveAllStates();
                continue;
            }
            // The page slides out, then the notice goes directly above the offer.
            ASSERT_LT(1, StepFramesUntil([&] { return m_Game->FindStateByName("VideoAdvertsNotAvailableState"); }));
            GameState* notice = m_Game->FindStateByName("VideoAdvertsNotAvailableState");
            ASSERT_EQ(2u, m_Game->GetStates().size());
            EXPECT_EQ(offer, m_Game->GetStates().front());
            EXPECT_EQ(notice, m_Game->GetStates().back());
            EXPECT_FALSE(offer->IsActive());
            // Closed, it gives way to the offer, which slides back in.
            Frame(kFrame);
            Press(notice, kRewardOkay, true);
            ASSERT_LT(0, StepFramesUntil([&] { return !m_Game->FindStateByName("VideoAdvertsNotAvailableState"); }));
            // Checked before any further frame, to show that the offer really comes back in and
            // was not simply left at rest under the notice.
            EXPECT_NE(kOfferResting, c.phase(offer));
            EXPECT_LT(1, StepFramesUntil([&] { return c.phase(offer) == kOfferResting; }));
            m_Game->RemoveAllStates();
        }
    }
}

TEST_F(RewardPopUpsTest, AWatchedVideoRefillsEnergyThroughThePopUpAndIsReported)
{
    VideoOnline online;
    online.m_Ads.m_bReady = true;
    PlayerInventory* inventory = Inventory(0);
    GetPlatformAnalytics().Reset();
    OutOfEnergyState* offer = PushEnergyOffer();
    EXPECT_EQ(std::vector<std::string>{"Out of energy state"}, online.m_Log);
    Press(offer, TypeId('w', 'v', 'i', 'd'));
    // No amount: reported, nothing granted, the offer stays.
    online.m_Ads.Grant("EnergyRefill_0");
    m_Game->UpdateStates();
    EXPECT_TRUE(WasSent("PlayVideo", "Location", "OutOfEnergyState"));
    EXPECT_TRUE(WasSent("PlayVideo.OutOfEnergyState"));
    // A reward of zero is taken and reported like any watched video, yet the offer stays at rest
    // and can be used again.
    EXPECT_EQ(kOfferResting, offer->GetPhase());
    EXPECT_EQ(0, inventory->GetEnergyRefills());

    online.m_Ads.Grant("EnergyRefill_5");
    ASSERT_LT(1, StepFramesUntil([&] { return m_Game->FindCoinsAwardedState() != nullptr; }));
    EXPECT_EQ(5, inventory->GetEnergyRefills());
    EXPECT_EQ("5 energy refills",
              static_cast<CoinsAwardedState*>(m_Game->FindCoinsAwardedState())->GetAnnouncement());
    // The reward must be off the queue once granted, or the next offer of this kind would grant it
    // again.
    EXPECT_TRUE(online.m_Ads.TakeAll().empty());
}

TEST_F(RewardPopUpsTest, AVideoRewardWaitsForItsOwnOfferAndSkippedOrOversizedRewardsGrantNothing)
{
    VideoOnline online;
    PlayerInventory* inventory = Inventory(0);
    Level* level = TimedLevel(100.0f, 0.0f);
    ASSERT_NE(nullptr, level);
    // The level-time offer leaves the energy offer's reward queued.
    ExtendLevelTimeState* timeOffer = new ExtendLevelTimeState();
    timeOffer->Setup();
    m_Game->PushState(timeOffer, kPlaceTop);
    m_Game->UpdateStates();
    online.m_Ads.Grant("EnergyRefill_5");
    m_Game->UpdateStates();
    EXPECT_FLOAT_EQ(100.0f, level->GetTimeRemaining());
    KestServiceResult queued;
    // Peeking leaves the entry in the queue, which matters because the energy offer has to find it
    // below.
    ASSERT_TRUE(online.m_Ads.PeekResult(&queued));
    EXPECT_STREQ("EnergyRefill_5", queued.text);
    m_Game->RemoveAllStates();

    // The energy offer takes it.
    PushEnergyOffer();
    EXPECT_TRUE(online.m_Ads.TakeAll().empty());
    ASSERT_LT(0, StepFramesUntil([&] { return m_Game->FindCoinsAwardedState() != nullptr; }));
    EXPECT_EQ(5, inventory->GetEnergyRefills());
    m_Game->RemoveAllStates();

    // A skipped video and one above the most a video may give are taken for nothing.
    Offers().maxEnergyRefills = 4;
    // With the most set to 4, each reward fails for one reason only: 3 is within the limit but
    // skipped, 5 was watched but is too much. The events are reset so that the earlier video is
    // not counted.
    GetPlatformAnalytics().Reset();
    online.m_Ads.Grant("EnergyRefill_3", true);
    online.m_Ads.Grant("EnergyRefill_5");
    OutOfEnergyState* offer = PushEnergyOffer();
    EXPECT_TRUE(online.m_Ads.TakeAll().empty());
    EXPECT_EQ(-1, StepFramesUntil([&] { return m_Game->FindCoinsAwardedState() != nullptr; }, kFrame, 40));
    EXPECT_EQ(kOfferResting, offer->GetPhase());
    // The 5 refills are those of the first video; neither of the later two added any.
    EXPECT_EQ(5, inventory->GetEnergyRefills());
    const std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    // The one event is the oversized video's: it was watched to its end, so it is reported
    // although it granted nothing.
    EXPECT_EQ(1, std::count_if(events.begin(), events.end(), [](const AnalyticsEvent& event) {
                  return event.name == "PlayVideo.OutOfEnergyState";
              }));  // the skipped video is not reported
}
