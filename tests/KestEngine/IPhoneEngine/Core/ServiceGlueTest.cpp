// The outside-service glue over the recording stand-ins.

#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"

#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"
#include "Platform/PlatformContentProvider.h"
#include "Platform/PlatformNotifications.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/PlatformVideoAds.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The glue and the platform objects behind the Get... functions are shared by the whole process,
// so this fixture resets them around each test and makes a temporary folder the main file system
// meanwhile. The tests work from two ends: they ask through the service objects of IPhoneOnline or
// the free functions, then play the outside service's answer with calls such as ContentFetched or
// VideoAdCompleted, and check what was recorded or handed back.
class ServiceGlueTest : public ::testing::Test
{
protected:
    ServiceGlueTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        m_Files.Init();
        // The file system that was in place is kept, so that TearDown can put it back.
        m_Previous = SetMainFileSystem(&m_Files);
        ResetAll();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the reset still runs on the test's own file system, and the
        // previous one is back in place before m_Files shuts down, so the main file system is not
        // left pointing at one that has ended.
        ResetAll();
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    static void ResetAll()
    {
        ResetServiceGlue();
        // The settings test loads another bundle and system version from a file; without this they
        // would carry over into whichever test runs next.
        GetServiceSettings().SetDefaults();
        GetPlatformNotifications().Reset();
        GetPlatformContentProvider().Reset();
        GetPlatformVideoAds().Reset();
        GetPlatformUserDefaults().Reset();
    }

    // Declared before m_Files, which is built from its path: members are made in this order and
    // destroyed in reverse, so the folder outlives the file system rooted in it.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
};

TEST_F(ServiceGlueTest, EventNamesKeepLettersDigitsDashAndUnderscoreUpTo31)
{
    // The spaces, the colon and the dots drop out, leaving 22 characters, so the limit of 31 cuts
    // nothing here; the next line tests the cut alone.
    EXPECT_EQ("MissionCompleteT0HSM12", MakeEventAnalyticsName("Mission Complete : T0.HS.M12"));
    EXPECT_EQ(std::string(31, 'a'), MakeEventAnalyticsName(std::string(40, 'a').c_str()));
    EXPECT_EQ("a-b_c", MakeEventAnalyticsName("a-b_c!?"));

    const char* keys[1] = {"Level"};
    const char* values[1] = {"3"};
    KestServiceLogLines serviceLog;
    // Keys and values are parallel arrays with their count last. The event's name goes through the
    // same filter, so "Level Start" is logged as "LevelStart".
    AnalyticsLogEvent("Level Start", keys, values, 1);
    // The JSON's own backslashes are written doubled, as every backslash the log writes.
    EXPECT_TRUE(serviceLog.Contains("Event analytics event \"LevelStart\" {\"data\":\"{\\\\\"Level\\\\\":\\\\\"3\\\\\"}\"}"))
        << serviceLog.Text();

    // The phone's analytics class: an empty name sends nothing, a missing value goes as "".
    IPhoneOnline online;
    serviceLog.Skip();
    online.GetAnalytics()->LogEvent("");
    EXPECT_TRUE(serviceLog.Lines().empty());
    // The null value of "b" does not end the list of pairs: "c" after it is still sent.
    online.GetAnalytics()->LogEvent("Shop", "a", "1", "b", nullptr, "c", "3");
    EXPECT_TRUE(serviceLog.Contains("Analytics event \"Shop\" {\"a\":\"1\",\"b\":\"\",\"c\":\"3\"}"));
}

TEST_F(ServiceGlueTest, NotificationsAreBadgedInFireOrderCancelledByIdAndClearedWhenPast)
{
    IPhoneOnline online;
    KestNotificationService* service = online.GetNotificationService();
    // Scheduled in the opposite order to firing: the list comes back sorted by time, 30 seconds
    // before 60, and the badges 1 and 2 follow that order.
    EXPECT_TRUE(service->Schedule("late", "Later", 60.0f));
    EXPECT_TRUE(service->Schedule("soon", "Sooner", 30.0f));
    const std::vector<LocalNotification>& scheduled = GetPlatformNotifications().GetScheduled();
    ASSERT_EQ(2u, scheduled.size());
    EXPECT_EQ("soon", scheduled[0].id);
    EXPECT_EQ(1, scheduled[0].badge);
    EXPECT_EQ("late", scheduled[1].id);
    EXPECT_EQ(2, scheduled[1].badge);
    EXPECT_FALSE(service->Cancel("unknown"));
    // An id used again adds a second notification instead of replacing the first, so cancelling
    // "late" removes both, the one at 60 seconds and the one at 90, and returns 2.
    ScheduleLocalNotification("late", "Again", 90.0f);
    EXPECT_EQ(2, CancelLocalNotifications("late"));

    // Clearing past notifications drops the fired ones and renumbers the rest.
    ScheduleLocalNotification("later", "x", 120.0f);
    // The cut-off lies 45 seconds ahead: "soon", due at 30, counts as past, while "later", due at
    // 120, stays and moves up to badge 1.
    ClearPastLocalNotifications(double(time(nullptr)) + 45.0);
    ASSERT_EQ(1u, GetPlatformNotifications().GetScheduled().size());
    EXPECT_EQ("later", GetPlatformNotifications().GetScheduled()[0].id);
    EXPECT_EQ(1, GetPlatformNotifications().GetScheduled()[0].badge);
    EXPECT_EQ(0, GetPlatformNotifications().GetApplicationBadge());
}

TEST_F(ServiceGlueTest, APlacementIsReadyOnceAfterItsContentArrived)
{
    IPhoneOnline online;
    KestContentService* content = online.GetContentService();
    EXPECT_EQ(-1, content->GetPlacementState("store"));
    // "only-key" has no value before the list ends, so that pair is left out and the request
    // carries one dimension.
    content->PreloadContent("store", "k", "v", "only-key", nullptr);
    content->Update();
    content->PreloadContent("store");
    content->Update();  // a second preload does nothing
    ASSERT_EQ(1u, GetPlatformContentProvider().GetRequests().size());
    EXPECT_EQ(1u, GetPlatformContentProvider().GetRequests()[0].dimensions.size());
    EXPECT_EQ(0, content->GetPlacementState("store"));
    ContentWillBeFetched("store");
    EXPECT_EQ(1, content->GetPlacementState("store"));
    ContentFetched("store");
    // Reading the state 2 uses it up: the same question right after answers -1, as for a placement
    // never requested. A caller must act on the first 2 it sees.
    EXPECT_EQ(2, content->GetPlacementState("store"));
    EXPECT_EQ(-1, content->GetPlacementState("store"));

    // The text of 600 characters is cut to 511; the value beside it is unaffected.
    ContentRewardUnlocked(std::string(600, 'r').c_str(), 3);
    KestServiceResult reward;
    ASSERT_TRUE(content->PopReward(&reward));
    EXPECT_EQ(511u, std::strlen(reward.text));
    EXPECT_EQ(3, reward.value);
}

TEST_F(ServiceGlueTest, PushRegistrationIsSavedAndAPushesContentRequestIsSentOnce)
{
    IPhoneOnline online;
    ContentRegisterForPushNotifications(false);
    EXPECT_EQ(0, GetPlatformContentProvider().GetRegistrationCount());  // never asked for
    SetLaunchRemoteNotification("{\"aps\":1}");
    // Asking is saved at once, in memory and in the file, but the phone counts as registered only
    // after DidRegisterForRemoteNotifications.
    EXPECT_TRUE(online.RegisterForPushNotifications());
    EXPECT_TRUE(GetPlatformUserDefaults().GetBool("pushRequested"));
    EXPECT_NE(std::string::npos, KestReadFile(m_Dir / "UserDefaults.txt").find("pushRequested=1"));
    EXPECT_EQ(1, GetPlatformContentProvider().GetRegistrationCount());
    EXPECT_FALSE(online.IsRegisteredForPushNotifications());
    KestServiceLogLines serviceLog;
    DidRegisterForRemoteNotifications("token-bytes");
    EXPECT_TRUE(serviceLog.Contains("Registered for remote notifications"));
    ASSERT_EQ(1u, GetPlatformContentProvider().GetHandledNotifications().size());  // the held one
    EXPECT_TRUE(online.IsRegisteredForPushNotifications());
    DidFailToRegisterForRemoteNotifications("no network");
    EXPECT_TRUE(serviceLog.Contains("Failed to register for remote notifications"));

    KestContentService* content = online.GetContentService();
    // The answer is false, yet the request is left pending; the first SendPushRequest sends it and
    // clears it, so the second has nothing to send.
    EXPECT_FALSE(PushShouldSendContentRequest("push-offer"));
    EXPECT_TRUE(content->IsPushRequestPending());
    EXPECT_TRUE(content->SendPushRequest());
    EXPECT_FALSE(content->SendPushRequest());
    int sent = 0;
    for (const PlatformContentProvider::Request& request : GetPlatformContentProvider().GetRequests())
        sent += request.placement == "push-offer" && request.sent ? 1 : 0;
    EXPECT_EQ(1, sent);
}

TEST_F(ServiceGlueTest, AVideoAdMutesUntilItsCompletionAlsoWhenSkipped)
{
    IPhoneOnline online;
    IPhoneVideoAds& ads = online.GetVideoAds();
    EXPECT_EQ(-1, VideoAdCanShow("zone"));
    EXPECT_FALSE(ads.ShowAd("zone"));
    GetPlatformVideoAds().SetReady("zone", true);
    EXPECT_TRUE(ads.IsAdAvailable("zone"));
    EXPECT_TRUE(ads.ShowAd("zone"));
    VideoAdCompleted("coins", true);
    KestServiceResult result;
    ASSERT_TRUE(ads.PopResult(&result));
    EXPECT_STREQ("coins", result.text);
    EXPECT_EQ(1, result.value);  // skipped
    EXPECT_EQ(-1, VideoAdShow("zone"));  // shown once, not ready again
}

TEST_F(ServiceGlueTest, TheFeaturedAppIsPackedOnceWithinItsCapacityAndReadBack)
{
    char buffer[256];
    // The fill pattern shows whether the call wrote anything: with no valid app it returns 0 and
    // the first byte keeps its 0x5A.
    std::memset(buffer, 0x5A, sizeof(buffer));
    EXPECT_EQ(0, GetFeaturedApp(buffer, sizeof(buffer)));
    EXPECT_EQ(0x5A, static_cast<unsigned char>(buffer[0]));

    FeaturedApp& app = GetDelegateFeaturedApp();
    app.Name = "Tom &amp; Jerry";
    app.Cost = "";
    app.Description = "Caf\xc3\xa9";
    app.Amount = 40;
    app.IconUrl = "http://icon";
    app.RedirectUrl = "http://go";
    // Valid is what a successful read uses up: the second Get returns 0, and the flag has to be
    // set again below before another packing can be tried.
    app.Valid = true;
    IPhoneFeaturedApp featured;
    KestFeaturedAppRecord record;
    ASSERT_EQ(1, featured.Get(&record));
    EXPECT_EQ("Tom & Jerry", record.Name);
    EXPECT_EQ("", record.Cost);
    // The HTML entity in the name is decoded, while the two UTF-8 bytes of the accented letter
    // become a single question mark.
    EXPECT_EQ("Caf?", record.Description);
    EXPECT_EQ(40, record.Amount);
    EXPECT_EQ("http://go", record.RedirectUrl);
    EXPECT_EQ(0, featured.Get(&record));  // consumed

    app.Valid = true;
    // Name, description and redirect address alone take 11 + 4 + 9 = 24 bytes, more than the 20
    // given.
    char small[20];
    EXPECT_EQ(0, GetFeaturedApp(small, sizeof(small)));  // would not fit: nothing written past it

    // A length that runs past the buffer fails the read and leaves the text as it was.
    std::string packed;
    // The length prefix claims 200 bytes where 5 follow. The offset stays at 0 too, not moved past
    // the prefix.
    KestPutLE32(packed, 200);
    packed += "short";
    size_t offset = 0;
    std::string text = "unchanged";
    EXPECT_FALSE(ReadPackedText(packed.data(), packed.size(), &offset, &text));
    EXPECT_EQ("unchanged", text);
    EXPECT_EQ(0u, offset);
}

TEST_F(ServiceGlueTest, SettingsComeFromTheirFileAndTheKeysFollowTheBundle)
{
    ServiceSettings& settings = GetServiceSettings();
    EXPECT_EQ("4.1", settings.Get("SystemVersion"));
    EXPECT_EQ("MWN2XRT8KVQ4HLP6JAE9", settings.GetAnalyticsKey());
    ASSERT_TRUE(KestWriteFile(m_Dir / "ServiceSettings.txt", "# local\nBundleIdentifier=org.other\nSystemVersion=10.0\n"));
    ASSERT_TRUE(settings.Load());
    EXPECT_EQ("10.0", settings.Get("SystemVersion"));
    // The file names no key: the analytics key changed because it is chosen by the bundle
    // identifier.
    EXPECT_EQ("TKV9QWM3HXL7NRA2GPE6", settings.GetAnalyticsKey());
    EXPECT_EQ("", settings.GetContentToken());
    EXPECT_EQ("", settings.GetEventAnalyticsKey());
    char id[64];
    EXPECT_EQ(1, GetDeviceIdentifier(id, sizeof(id)));
    // A buffer too short for the identifier gives 0, so the result must be checked before the text
    // is used.
    EXPECT_EQ(0, GetDeviceIdentifier(id, 4));
    EXPECT_EQ(0, OpenExternalURL("http://example.invalid"));
}
}  // namespace
