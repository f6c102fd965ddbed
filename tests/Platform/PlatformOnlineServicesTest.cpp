/*
 * Tests achievement progress and its listeners, the coin balance and the recorded analytics
 * events, each test on an object of its own. The two listener functions get a Heard through the
 * context pointer and add one string per call, so a single vector comparison shows who was called,
 * with what and in which order. The coin tests use TakeCoins both to read the balance and to empty
 * it.
 */
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformOfferWall.h"
#include "Platform/PlatformOnline.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
struct Heard
{
    std::vector<std::string> calls;
};

// The percent is cut to a whole number, so 50.0f is recorded as "=50".
void Listen(void* context, const AchievementEntry* entry, float percent)
{
    static_cast<Heard*>(context)->calls.push_back(std::string(entry->name) + "=" + std::to_string(int(percent)));
}

void ListenToo(void* context, const AchievementEntry* entry, float percent)
{
    static_cast<Heard*>(context)->calls.push_back(std::string("too:") + entry->name + "=" + std::to_string(int(percent)));
}

TEST(PlatformOnlineServices, StartSetsTheStartedFlag)
{
    PlatformOnlineServices online;
    EXPECT_FALSE(online.IsStarted());
    online.Start();
    EXPECT_TRUE(online.IsStarted());
    EXPECT_EQ(1, online.ArePushNotificationsAvailable());
}

TEST(PlatformOnlineServices, ListenersAreUniqueAndHearOnlyRisingProgress)
{
    PlatformOnlineServices online;
    Heard heard;
    EXPECT_TRUE(online.AddProgressListener(&Listen, &heard));
    // The same function with the same context is refused; another function with that context is
    // taken, hence the count of 2.
    EXPECT_FALSE(online.AddProgressListener(&Listen, &heard));
    EXPECT_TRUE(online.AddProgressListener(&ListenToo, &heard));
    EXPECT_EQ(2u, online.GetProgressListenerCount());

    EXPECT_TRUE(online.SetAchievementProgress("Hunter", 50.0f));
    // Lower progress is accepted but changes nothing: the call returns true, 50 stays and neither
    // listener hears 40.
    EXPECT_TRUE(online.SetAchievementProgress("Hunter", 40.0f));
    EXPECT_FLOAT_EQ(50.0f, online.GetAchievementProgress("Hunter"));
    EXPECT_EQ((std::vector<std::string>{"Hunter=50", "too:Hunter=50"}), heard.calls);

    EXPECT_TRUE(online.RemoveProgressListener(&ListenToo, &heard));
    EXPECT_FALSE(online.RemoveProgressListener(&ListenToo, &heard));
    heard.calls.clear();
    online.SetAchievementProgress("Hunter", 60.0f);
    EXPECT_EQ((std::vector<std::string>{"Hunter=60"}), heard.calls);
    EXPECT_FALSE(online.SetAchievementProgress("", 10.0f));
}

TEST(PlatformOfferWall, CoinsAreTakenOnlyWithReset)
{
    PlatformOfferWall wall;
    wall.AddCoins(0);
    wall.AddCoins(-5);
    EXPECT_EQ(0, wall.TakeCoins(1));
    wall.AddCoins(30);
    // 0 only reads the balance, so the next call still finds 30; 1 takes it and leaves 0.
    EXPECT_EQ(30, wall.TakeCoins(0));
    EXPECT_EQ(30, wall.TakeCoins(1));
    EXPECT_EQ(0, wall.TakeCoins(1));
}

TEST(PlatformOfferWall, CoinsFromTwoThreadsBothCount)
{
    PlatformOfferWall wall;
    std::thread a([&]() {
        for (int i = 0; i < 1000; ++i)
            wall.AddCoins(1);
    });
    std::thread b([&]() {
        for (int i = 0; i < 1000; ++i)
            wall.AddCoins(2);
    });
    // Both threads must end before the balance is read: 1000 * 1 + 1000 * 2 = 3000, and a lost
    // update would make it less.
    a.join();
    b.join();
    EXPECT_EQ(3000, wall.TakeCoins(1));
}

TEST(PlatformAnalytics, EventsAreRecordedWithTheirParametersInOrder)
{
    PlatformAnalytics analytics;
    analytics.LogEvent("Mission Complete : M1");
    analytics.LogEvent("Decision", "Decision", "Retry");
    std::map<std::string, std::string> parameters;
    // "b" goes in first, but std::map is ordered by key, so "a" is recorded first.
    parameters["b"] = "2";
    parameters["a"] = "1";
    analytics.LogEvent("Map", parameters);
    // An empty or null name adds no event, so five calls leave three.
    analytics.LogEvent("");
    analytics.LogEvent(nullptr, "x", "y");

    const std::vector<AnalyticsEvent> events = analytics.GetEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("Mission Complete : M1", events[0].name);
    EXPECT_TRUE(events[0].parameters.empty());
    ASSERT_EQ(1u, events[1].parameters.size());
    EXPECT_EQ("Retry", events[1].parameters[0].second);
    ASSERT_EQ(2u, events[2].parameters.size());
    EXPECT_EQ("a", events[2].parameters[0].first);
    EXPECT_EQ("b", events[2].parameters[1].first);
}
}  // namespace
