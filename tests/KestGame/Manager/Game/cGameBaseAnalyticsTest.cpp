// The game object's analytics: play-time ranges and milestones, registration, shop events
// with their mission context, notifications behind the player's permission, the rating
// offer's growing intervals and the online achievements' progress.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformNotifications.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The game clock in these tests stands still at this value, and the times given for offers and
// notifications are offsets from it, so a limit of whole days can be tested to the second.
const time_t kNow = 1800000000;

/// "name|key=value|..." of every recorded event.
std::vector<std::string> Events()
{
    // Parameters are joined in the order the event holds them, so a changed order fails a
    // comparison just as a changed value does.
    std::vector<std::string> out;
    for (const AnalyticsEvent& event : GetPlatformAnalytics().GetEvents())
    {
        std::string line = event.name;
        for (const auto& pair : event.parameters)
            line += "|" + pair.first + "=" + pair.second;
        out.push_back(line);
    }
    return out;
}

// Opens the protected clock, play time and rating state to the tests, and answers the questions
// the game asks of its missions and screens from plain fields. A test sets the fields first, then
// calls the game and reads the recorded events or the state list.
class AnalyticsGame : public SaveTestGame
{
public:
    void SetClock(time_t now) { m_GameClock = now; }
    // The two values go together: the milestone is the key of the next range to report, and -1 is
    // that of a new player, for whom even "0" is still to be sent.
    void SetPlayTime(float seconds, int nextMilestone)
    {
        m_TotalPlayTime = seconds;
        m_NextPlayTimeMilestone = nextMilestone;
    }
    void SetRateState(time_t lastOffer, int prompts)
    {
        m_RateLastOfferTime = lastOffer;
        m_RatePromptCount = prompts;
    }
    using cGameBase::ReportPlayTime;

    bool m_bHasMission = false;
    bool m_bCanAsk = true;
    Achievement* m_Known = nullptr;
    std::string m_LastRequest;

protected:
    // With no mission the outputs stay untouched and the result is false. The fixed name and the 3
    // attempts come back in the context string that the shop test expects.
    bool GetAnalyticsMission(std::string* displayName, int* attempts) override
    {
        if (!m_bHasMission)
            return false;
        *displayName = "T0.HS.M12";
        *attempts = 3;
        return true;
    }
    // Even "Known" is not found until a test sets m_Known.
    Achievement* FindMissionAchievement(const char* name) override
    {
        return std::string(name) == "Known" ? m_Known : nullptr;
    }
    // A null result stands for a request that cannot be shown, and then m_LastRequest keeps its
    // old text. The state's name is the one the tests look for on the state list.
    GameState* CreatePushNotificationRequestState(const char* request) override
    {
        if (!m_bCanAsk)
            return nullptr;
        m_LastRequest = request;
        return new TestState("PushNotificationRequestState", nullptr);
    }
    GameState* CreateRateMyAppState() override { return new TestState("RateMyAppState", nullptr); }
};

class AnalyticsTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    // The platform services outlive a single test, so they are emptied before the game is made;
    // otherwise events of an earlier test would be counted in this one.
    void AfterSetUp() override
    {
        GetPlatformAnalytics().Reset();
        GetPlatformNotifications().Reset();
        m_Game.reset(new AnalyticsGame());
        m_Game->SetClock(kNow);
    }
    // The game goes first, so that whatever it leaves with the notification service on its way out
    // is cleared as well.
    void BeforeTearDown() override
    {
        m_Game.reset();
        GetPlatformNotifications().Reset();
    }

    std::unique_ptr<AnalyticsGame> m_Game;
};

// A range's lower limit is exclusive: 3600 s is exactly 60 minutes and still "50-60", while 3660 s
// is 61 minutes and falls in "1h-1h15". In the same way 10 hours gives "5h-10h" and 11 hours
// "10h+".
TEST_F(AnalyticsTest, PlayTimeRangeLabelIsThatOfTheGreatestKeyBelowTheDuration)
{
    const struct
    {
        double seconds;
        const char* label;
    } cases[] = {
        {0.0, "0"},          {30.0, "0-1"},       {90.0, "1-2"},          {3600.0, "50-60"},
        {3660.0, "1h-1h15"}, {36000.0, "5h-10h"}, {39600.0, "10h+"},      {1.0e9, "10h+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.label, m_Game->GetPlayTimeRangeLabel(TimebaseSecondsToTicks(c.seconds))) << c.seconds;
    m_Game->SetPlayTime(90.0f, -1);
    EXPECT_EQ("1-2", m_Game->GetTotalPlayTimeRangeLabel());
}

TEST_F(AnalyticsTest, PlayTimeMilestonesAreSentOncePerRange)
{
    // A new player's first frame: "0" and "0-1".
    m_Game->SetPlayTime(0.02f, -1);
    // From -1, a play time just above zero passes the keys -1 and 0, which send "0" and "0-1". The
    // next key is 1 minute, not reached yet, so the second call below adds nothing.
    m_Game->ReportPlayTime();
    EXPECT_EQ((std::vector<std::string>{"Overall Play Time|Time=0", "Overall Play Time|Time=0-1"}), Events());
    EXPECT_EQ(1, m_Game->GetNextPlayTimeMilestone());
    m_Game->ReportPlayTime();
    EXPECT_EQ(2u, Events().size());

    // 61 minutes later: every range up to "1h-1h15", one event each.
    GetPlatformAnalytics().Reset();
    // The milestone is carried over from the first report. Keys 1 to 60 lie below 61 minutes and
    // give thirteen events in rising order; the next key, 75, is the start of the range after
    // "1h-1h15".
    m_Game->SetPlayTime(61.0f * 60.0f, m_Game->GetNextPlayTimeMilestone());
    m_Game->ReportPlayTime();
    const std::vector<std::string> expected = {
        "Overall Play Time|Time=1-2",   "Overall Play Time|Time=2-3",   "Overall Play Time|Time=3-4",
        "Overall Play Time|Time=4-5",   "Overall Play Time|Time=5-10",  "Overall Play Time|Time=10-15",
        "Overall Play Time|Time=15-20", "Overall Play Time|Time=20-25", "Overall Play Time|Time=25-30",
        "Overall Play Time|Time=30-40", "Overall Play Time|Time=40-50", "Overall Play Time|Time=50-60",
        "Overall Play Time|Time=1h-1h15"};
    EXPECT_EQ(expected, Events());
    EXPECT_EQ(75, m_Game->GetNextPlayTimeMilestone());

    // The end of the table, or a saved milestone that is no key, sends nothing more.
    for (int milestone : {INT_MAX, 7})
    {
        GetPlatformAnalytics().Reset();
        // The play time is far beyond the last range, so only the milestone can be what keeps the
        // events back. 7 lies between the keys 5 and 10 and matches neither.
        m_Game->SetPlayTime(1.0e7f, milestone);
        m_Game->ReportPlayTime();
        EXPECT_TRUE(Events().empty()) << milestone;
    }
}

TEST_F(AnalyticsTest, RegistrationIsReportedOnceAndEveryEventReachesTheLogFile)
{
    m_Game->RegisterAnalytics();
    m_Game->RegisterAnalytics();
    EXPECT_EQ((std::vector<std::string>{"AnalyticsRegsitered", "PushNotifications|Registered=False"}), Events());
    // The log has its own form: one line per event, with the parameters in square brackets, and no
    // brackets for an event that has none.
    const std::string log = KestReadFile(m_Dir / PlatformAnalytics::GetLogFileName());
    EXPECT_EQ("AnalyticsRegsitered\nPushNotifications [Registered=False]\n", log);
}

TEST_F(AnalyticsTest, ShopEventsAreSentByNameAndWithTheMissionContext)
{
    ShopItem item;
    item.m_DisplayTitle.Assign("Longbow");
    // 90 seconds is what makes the context below say "Play Time=1-2".
    m_Game->SetPlayTime(90.0f, -1);

    // Without a current mission only the event by name goes out.
    m_Game->LogShopItemEvent(&item, "Shop", false, false);
    EXPECT_EQ((std::vector<std::string>{"ShopItemPurchase|Name=Longbow"}), Events());

    GetPlatformAnalytics().Reset();
    m_Game->m_bHasMission = true;
    // The two flags choose the wording: the first gives "Import" and "Importing", the second
    // "Imported", neither "Purchase". Each of the three valid calls sends two events, by name and
    // with context; the null item and the null upgrade name send none, which leaves six.
    m_Game->LogShopItemEvent(&item, "Shop", true, false);
    m_Game->LogShopItemEvent(&item, "Front", false, true);
    m_Game->LogShopItemUpgradeEvent(&item, "Damage", 2, "Upgrade", false, false);
    m_Game->LogShopItemEvent(nullptr, "Shop", false, false);
    m_Game->LogShopItemUpgradeEvent(&item, nullptr, 1, "Shop", false, false);
    const std::string context = "|Mission=T0.HS.M12|Mission Attempts=3|Play Time=1-2";
    EXPECT_EQ((std::vector<std::string>{
                  "ShopItemImport|Name=Longbow",
                  "Shop Item Longbow Importing" + context + "|Transaction Location=Shop",
                  "ShopItemImported|Name=Longbow",
                  "Shop Item Longbow Imported" + context + "|Transaction Location=Front",
                  "ShopItemUpgradePurchase|Name=Longbow|Upgrade=Damage|UpgradeIndex=2",
                  "Shop Item Longbow Upgrade Damage 2 Purchase" + context + "|Transaction Location=Upgrade",
              }),
              Events());
}

TEST_F(AnalyticsTest, NotificationsWaitForThePlayersPermission)
{
    PlatformNotifications& service = GetPlatformNotifications();

    // First time: the request is shown and the notification waits for the answer.
    EXPECT_EQ(2, m_Game->ScheduleLocalNotification("N1", "to tell you", "Ready!", kNow + 600));
    EXPECT_NE(nullptr, m_Game->FindStateByName("PushNotificationRequestState"));
    EXPECT_EQ("to tell you", m_Game->m_LastRequest);
    EXPECT_EQ(1, m_Game->GetPushOfferCount());
    EXPECT_TRUE(service.GetScheduled().empty());

    // Refused: nothing scheduled, and not asked again on the same day.
    m_Game->OnPushPermissionAnswer(2);
    EXPECT_FALSE(m_Game->HasRequestedPushAccess());
    EXPECT_EQ(0, m_Game->ScheduleLocalNotification("N2", "again", "Later!", kNow + 700));
    EXPECT_EQ(1, m_Game->GetPushOfferCount());

    // A day later it asks again; granted, the remembered notification is scheduled.
    m_Game->SetClock(kNow + 86400);
    // Exactly 86400 seconds after the last offer is enough to ask again, unlike the rating offer,
    // whose interval must be exceeded.
    EXPECT_EQ(2, m_Game->ScheduleLocalNotification("N3", "again", "Now!", kNow + 90000));
    m_Game->OnPushPermissionAnswer(1);
    EXPECT_TRUE(m_Game->HasRequestedPushAccess());
    ASSERT_NE(nullptr, service.Find("N3"));
    EXPECT_EQ("Now!", service.Find("N3")->text);
    EXPECT_EQ(kNow + 90000, service.Find("N3")->time);

    // With permission, straight to the service; cancelling answers the service's result.
    EXPECT_EQ(1, m_Game->ScheduleLocalNotification("N4", "x", "Direct", kNow + 5));
    EXPECT_EQ(1, m_Game->CancelLocalNotification("N4"));
    EXPECT_EQ(nullptr, service.Find("N4"));
    service.SetAvailable(false);
    EXPECT_EQ(0, m_Game->ScheduleLocalNotification("N5", "x", "Off", kNow + 5));
    // N3 was scheduled above and not cancelled since, so the 0 comes from the service being off
    // and not from an unknown name.
    EXPECT_EQ(0, m_Game->CancelLocalNotification("N3"));
}

TEST_F(AnalyticsTest, APermissionRequestThatCannotBeShownCountsNoOffer)
{
    m_Game->m_bCanAsk = false;
    EXPECT_EQ(0, m_Game->ScheduleLocalNotification("N1", "ask", "text", kNow + 60));
    EXPECT_EQ(0, m_Game->GetPushOfferCount());
    EXPECT_EQ(nullptr, m_Game->FindStateByName("PushNotificationRequestState"));
}

TEST_F(AnalyticsTest, RatingOffersComeAtGrowingIntervalsUntilAnswered)
{
    // Prompts so far -> whole days that must be exceeded (capped at 7).
    for (int prompts = 0; prompts <= 9; ++prompts)
    {
        const int days = prompts > 7 ? 7 : prompts;
        // With 3 prompts, an offer exactly 3 days ago is refused and one a second older is
        // accepted. With 8 or 9 prompts the limit stays at 7 days.
        m_Game->SetRateState(kNow - time_t(days) * 86400, prompts);
        EXPECT_EQ(0, m_Game->OfferRateApp(nullptr)) << prompts;
        m_Game->SetRateState(kNow - time_t(days) * 86400 - 1, prompts);
        ASSERT_EQ(1, m_Game->OfferRateApp(nullptr)) << prompts;
        EXPECT_EQ(prompts + 1, m_Game->GetRatePromptCount());
        // Only one offer on the stack at a time.
        m_Game->SetRateState(0, 0);
        EXPECT_EQ(0, m_Game->OfferRateApp(nullptr));
        m_Game->RemoveState(m_Game->FindRateMyAppState());
    }

    m_Game->OnRateAppLater();
    EXPECT_EQ(3, m_Game->GetRateUserResponse());
    m_Game->SetRateState(0, 0);
    EXPECT_EQ(1, m_Game->OfferRateApp(nullptr));  // "later" keeps the offers coming
    m_Game->RemoveState(m_Game->FindRateMyAppState());
    m_Game->OnRateAppDeclined();
    // The interval is cleared again, so that the refusal is due to the player's answer alone.
    m_Game->SetRateState(0, 0);
    EXPECT_EQ(0, m_Game->OfferRateApp(nullptr));
    m_Game->OnRateAppAccepted();
    EXPECT_EQ(0, m_Game->OfferRateApp(nullptr));
}

TEST_F(AnalyticsTest, OnlineProgressAnnouncesKnownMissionsWhenComplete)
{
    // The address of the game's own field serves as a non-null pointer without building an
    // Achievement. There is no such object behind it, so code reached from this test must not read
    // through it.
    Achievement* const known = reinterpret_cast<Achievement*>(&m_Game->m_Known);  // only its address is used
    m_Game->m_Known = known;
    // Progress is saved with the game's save, once the player's save was read (here: none).
    ASSERT_EQ(1, m_Game->LoadGame(0));
    m_Game->OnMissionProgress("Unknown", 1.0f);
    // SaveTestGame counts each request to save mission progress, and with m_MissionsDone at 0 it
    // writes no file. An unknown mission asks for no save even when complete; a known one saves at
    // 0.5 and again at 1.0, but is announced only at 1.0.
    EXPECT_EQ(0, m_Game->m_MissionSaves);
    m_Game->OnMissionProgress("Known", 0.5f);
    EXPECT_EQ(0u, m_Game->GetAnnouncementQueueSize());
    EXPECT_EQ(1, m_Game->m_MissionSaves);
    m_Game->OnMissionProgress("Known", 1.0f);
    EXPECT_EQ(1u, m_Game->GetAnnouncementQueueSize());
    EXPECT_EQ(2, m_Game->m_MissionSaves);
}
}  // namespace
