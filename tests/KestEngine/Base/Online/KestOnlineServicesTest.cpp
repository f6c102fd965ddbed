/*
 * Checks the online services one by one, with small subclasses that record or replace what would
 * go to a platform. Work reaches the services from other threads: content requests wait for the
 * next Update, while rewards and ad results wait until they are popped. The offer wall instead
 * saves its coins to a file, so its tests put a temporary directory behind the main file system.
 * Threads are joined before results are read, which makes the expected values exact.
 */
#include "KestEngine/Base/Online/KestOnlineServices.h"

#include "Support/KestFaultFileSystem.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<std::string, std::string> > Pairs;

// A parameter map given to LogEvent arrives here as parallel key and value arrays. They are copied
// into strings, so the record doesn't depend on how long the caller's arrays live.
struct RecordingAnalytics : public KestAnalytics
{
    void LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count) override
    {
        names.push_back(name);
        counts.push_back(count);
        Pairs pairs;
        for (int i = 0; i < count; ++i)
            pairs.emplace_back(keys[i], values[i]);
        sent.push_back(pairs);
    }
    std::vector<std::string> names;
    std::vector<int> counts;
    std::vector<Pairs> sent;
};

TEST(KestAnalyticsTest, AParameterMapSendsAtMostItsFirstEightKeysInKeyOrder)
{
    RecordingAnalytics analytics;
    // An empty map still sends its event, with a count of 0.
    analytics.LogEvent("Empty", std::map<std::string, std::string>());
    std::map<std::string, std::string> ten;
    // Keys go in from k9 down to k0, but std::map sorts them, so k0 to k7 are sent and k8 and k9
    // are dropped. Single digits keep text order and number order the same.
    for (int i = 9; i >= 0; --i)
        ten["k" + std::to_string(i)] = "v" + std::to_string(i);
    analytics.LogEvent("Ten", ten);
    ASSERT_EQ(2u, analytics.counts.size());
    EXPECT_EQ(0, analytics.counts[0]);
    EXPECT_EQ(8, analytics.counts[1]);
    EXPECT_EQ(std::make_pair(std::string("k0"), std::string("v0")), analytics.sent[1].front());
    EXPECT_EQ(std::make_pair(std::string("k7"), std::string("v7")), analytics.sent[1].back());
}

// Each test gets a directory of its own, so CoinsEarned.bin doesn't exist until the test or the
// wall writes it.
class OfferWallTest : public ::testing::Test
{
protected:
    OfferWallTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        // The previous file system goes back first, so the main pointer never refers to one that
        // has been shut down.
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    // The flag tells a missing file from an empty one, which the returned string alone can't.
    std::string File(bool* found = nullptr) { return KestReadFile(m_Dir / "CoinsEarned.bin", found); }

    // Declared before m_Files, whose constructor takes this directory's path; members are built in
    // declaration order.
    KestTempDir m_Dir;
    KestFaultFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
};

TEST_F(OfferWallTest, CoinsAreKeptInTheirFileAndTakenOnlyWithReset)
{
    KestOfferWall wall;
    ASSERT_TRUE(wall.Init());  // no file: 0 coins
    EXPECT_EQ(0, wall.TakeCoins(1));
    bool found = true;
    File(&found);
    EXPECT_FALSE(found);  // taking nothing writes nothing

    wall.AddCoins(0);
    wall.AddCoins(25);
    std::string expected;
    // The file is two little-endian 32-bit words, a 1 and then the coin total: 25 coins give 01 00
    // 00 00 19 00 00 00.
    KestPutLE32(expected, 1);
    KestPutLE32(expected, 25);
    EXPECT_EQ(expected, File());
    // With 0 the coins are only read, so the next call still returns 25; with 1 they are returned
    // and the total drops to 0.
    EXPECT_EQ(25, wall.TakeCoins(0));
    EXPECT_EQ(25, wall.TakeCoins(1));
    EXPECT_EQ(0, wall.GetCoins());

    std::string saved;
    KestPutLE32(saved, 1);
    KestPutLE32(saved, 40);
    ASSERT_TRUE(KestWriteFile(m_Dir / "CoinsEarned.bin", saved));
    KestOfferWall reread;
    reread.Init();
    EXPECT_EQ(40, reread.GetCoins());
    // The length is passed because the text holds zero bytes, and a plain C string would end after
    // the first byte. Three bytes can't hold the two words, so Init falls back to 0 coins instead
    // of keeping the 40 it had.
    ASSERT_TRUE(KestWriteFile(m_Dir / "CoinsEarned.bin", std::string("\x01\x00\x00", 3)));
    KestTestLog log;
    reread.Init();
    EXPECT_EQ(0, reread.GetCoins());
    EXPECT_TRUE(log.Contains("too short"));
}

TEST_F(OfferWallTest, ACutWriteKeepsTheOldFile)
{
    KestOfferWall wall;
    wall.Init();
    wall.AddCoins(5);
    const std::string old = File();
    // The fault hits the temporary file, before anything has touched CoinsEarned.bin, so the
    // earlier total of 5 stays on disk.
    m_Files.Arm(2);  // the temporary file's write
    wall.AddCoins(5);
    EXPECT_EQ(old, File());
    m_Files.Arm(0);
}

TEST_F(OfferWallTest, CoinsAddedFromTwoThreadsAllCount)
{
    KestOfferWall wall;
    wall.Init();
    // Each call both adds and saves. Two threads of 1000 must leave 2000 in memory and in the
    // file, so an older total must not be saved over a newer one.
    auto add = [&wall] {
        for (int i = 0; i < 1000; ++i)
            wall.AddCoins(1);
    };
    std::thread first(add), second(add);
    first.join();
    second.join();
    EXPECT_EQ(2000, wall.TakeCoins(0));
    std::string expected;
    KestPutLE32(expected, 1);
    KestPutLE32(expected, 2000);
    EXPECT_EQ(expected, File());
}

// Turns each platform call into one line of text that can be compared whole. Null pointers are
// written as "(null)", since building a std::string from null is undefined.
struct RecordingContent : public KestContentService
{
    void ShowPlacement(const char* placement, const char* const keys[4], const char* const values[4]) override
    {
        Record("show", placement, keys, values);
    }
    void PreloadPlacement(const char* placement, const char* const keys[4], const char* const values[4]) override
    {
        Record("preload", placement, keys, values);
    }
    void Record(const char* what, const char* placement, const char* const keys[4], const char* const values[4])
    {
        std::string line = std::string(what) + " " + (placement ? placement : "(null)");
        for (int i = 0; i < 4; ++i)
            line += std::string(" ") + (keys[i] ? keys[i] : "(null)") + "=" + (values[i] ? values[i] : "(null)");
        calls.push_back(line);
    }
    std::vector<std::string> calls;
};

TEST(KestContentServiceTest, RequestsFromSeveralThreadsAreMadeByTheNextUpdateInRequestOrder)
{
    RecordingContent content;
    ASSERT_TRUE(content.Init());
    // Queued before the threads start, so it has to be the first call made.
    content.RequestContent("first", "k", "v");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&content, t] {
            for (int i = 0; i < 50; ++i)
                content.PreloadContent(("p" + std::to_string(t)).c_str(), nullptr, std::to_string(i).c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(content.calls.empty());
    content.Update();
    // One request from this thread plus 4 threads times 50 makes 201.
    ASSERT_EQ(201u, content.calls.size());
    EXPECT_EQ("show first k=v (null)=(null) (null)=(null) (null)=(null)", content.calls[0]);
    // Each thread's requests keep their order.
    int next[4] = {0, 0, 0, 0};
    for (size_t i = 1; i < content.calls.size(); ++i)
    {
        const std::string& call = content.calls[i];
        ASSERT_EQ(0u, call.find("preload p")) << call;
        // "preload p" is nine characters long, so index 9 is the thread's digit. Threads may
        // interleave freely; only the numbers within one thread must count up from 0.
        const int t = call[9] - '0';
        EXPECT_EQ("preload p" + std::to_string(t) + " (null)=" + std::to_string(next[t]) +
                      " (null)=(null) (null)=(null) (null)=(null)",
                  call);
        ++next[t];
    }
    // The first Update emptied the queue, so a second one makes no further calls.
    content.Update();
    EXPECT_EQ(201u, content.calls.size());
}

TEST(KestContentServiceTest, RewardsKeepAtMost511CharactersAndComeOutOldestFirst)
{
    // The base class is used directly, so the last checks show its own answers: no push request is
    // sent and a placement's state is -1.
    KestContentService content;
    content.Init();
    std::thread platform([&content] {
        // The text is cut from 600 characters to 511, while its value 7 is kept.
        content.PushReward(std::string(600, 'r').c_str(), 7);
        content.PushReward("EnergyRefill_2", 2);
        content.SetPushRequestPending(true);
    });
    platform.join();
    KestServiceResult result;
    ASSERT_TRUE(content.PopReward(&result));
    EXPECT_EQ(std::string(511, 'r'), result.text);
    EXPECT_EQ(7, result.value);
    ASSERT_TRUE(content.PopReward(&result));
    EXPECT_STREQ("EnergyRefill_2", result.text);
    EXPECT_FALSE(content.PopReward(&result));
    EXPECT_TRUE(content.IsPushRequestPending());
    EXPECT_FALSE(content.SendPushRequest());
    EXPECT_EQ(-1, content.GetPlacementState("any"));
}

// Stands in for the game's master volume. The value is atomic because the test thread and the
// thread that finishes the ad both use it.
struct VolumeAds : public KestAdService
{
    std::atomic<float> volume{0.6f};

protected:
    float ReadMasterVolume() override { return volume.load(); }
    void ApplyMasterVolume(float value) override { volume.store(value); }
};

TEST(KestAdServiceTest, AFinishedAdFromAnotherThreadRestoresTheVolumeThenQueuesItsResult)
{
    VolumeAds ads;
    KestVideoService video;
    // The ad service is attached before Init; once Init returns, it holds the master volume of 0.6
    // as its saved value.
    video.SetAdService(&ads);
    ASSERT_TRUE(video.Init());
    EXPECT_FLOAT_EQ(0.6f, ads.GetSavedMasterVolume());
    EXPECT_FALSE(ads.IsAdAvailable("zone"));
    EXPECT_FALSE(ads.ShowAd("zone"));
    ads.volume.store(0.0f);  // what showing a video does
    // AdFinished runs on the other thread and writes the saved 0.6 over the 0 set above.
    std::thread platform([&ads] { ads.AdFinished("zone", 1); });
    platform.join();
    EXPECT_FLOAT_EQ(0.6f, ads.volume.load());
    KestServiceResult result;
    ASSERT_TRUE(ads.PeekResult(&result));  // a peek leaves it queued
    EXPECT_STREQ("zone", result.text);
    ASSERT_TRUE(ads.PopResult(&result));
    EXPECT_STREQ("zone", result.text);
    EXPECT_EQ(1, result.value);
    EXPECT_FALSE(ads.PeekResult(&result));
    EXPECT_FALSE(ads.PopResult(&result));
}

TEST(KestSocialServiceTest, AProfileIsHandedOutOnlyWhileLoggedIn)
{
    KestFacebook facebook;
    KestWeakRef<KestSocialProfile> profile;
    // While logged out the call fails and leaves the reference empty.
    EXPECT_FALSE(facebook.GetProfile(&profile));
    EXPECT_EQ(nullptr, profile.Get());
    facebook.SetLoggedIn(true);
    EXPECT_TRUE(facebook.GetProfile(&profile));
    EXPECT_EQ(facebook.GetProfileNode(), profile.Get());
    // Asking again with a reference that is already filled succeeds too.
    EXPECT_TRUE(facebook.GetProfile(&profile));
    EXPECT_EQ(TypeId('p', 'f', 'b', ' '), *facebook.GetType());
    EXPECT_EQ(TypeId('p', 'f', 'b', 't'), *facebook.GetProfileNode()->GetType());
    KestTwitter twitter;
    EXPECT_EQ(TypeId('p', 't', 'w', 'i'), *twitter.GetType());
    EXPECT_EQ(TypeId('p', 't', 'w', 't'), *twitter.GetProfileNode()->GetType());
}
}  // namespace
