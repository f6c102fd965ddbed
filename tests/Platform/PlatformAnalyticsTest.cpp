// The analytics stand-in's record and log: one line per event appended to the documents
// folder's log after what it already holds, the latest events kept in a bounded record (the
// oldest dropped, long texts cut), and an event recorded and logged without an allocation.

#include "Platform/PlatformAnalytics.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/IPhoneFileSystem.h"
#include "Support/KestCountingNew.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/// A log that keeps nothing, so that it makes no allocation either.
class AnalyticsQuietLog : public EngineLogSink
{
public:
    int Write(const char*, int) override
    {
        ++m_Lines;
        return 1;
    }
    int m_Lines = 0;
};

class PlatformAnalyticsRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program's own file system, its documents folder a new one.
        m_Files.SetBundleRoot(m_Dir.Path().c_str());
        m_Files.SetDocumentsRoot(m_Dir.Path().c_str());
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    std::string LogText() { return KestReadFile(m_Dir / PlatformAnalytics::GetLogFileName()); }

    KestTestLog m_Log;
    KestTempDir m_Dir;
    IPhoneFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
    PlatformAnalytics m_Analytics;
};
}  // namespace

TEST_F(PlatformAnalyticsRecordTest, EachEventIsOneLineAppendedToTheLog)
{
    ASSERT_TRUE(KestWriteFile(m_Dir / PlatformAnalytics::GetLogFileName(), "Earlier [Time=0]\n"));
    m_Analytics.LogEvent("Overall Play Time", "Time", "0-1");
    const char* keys[] = {"GameMode", nullptr};
    const char* values[] = {"Story", "x"};
    m_Analytics.LogEventPairs("PlayTimeInMinutes", keys, values, 2);
    m_Analytics.LogEvent("AnalyticsRegsitered");
    EXPECT_EQ("Earlier [Time=0]\n"
              "Overall Play Time [Time=0-1]\n"
              "PlayTimeInMinutes [GameMode=Story] [=x]\n"
              "AnalyticsRegsitered\n",
              LogText());
    const std::vector<AnalyticsEvent> events = m_Analytics.GetEvents();
    ASSERT_EQ(3u, events.size());
    ASSERT_EQ(2u, events[1].parameters.size());
    EXPECT_EQ("", events[1].parameters[1].first);
    EXPECT_EQ("x", events[1].parameters[1].second);
    EXPECT_TRUE(events[2].parameters.empty());
}

TEST_F(PlatformAnalyticsRecordTest, TheRecordKeepsTheLatestEvents)
{
    SetMainFileSystem(nullptr);
    struct Case
    {
        const char* what;
        int events;
        size_t textLength;  // of each of the nine values
    };
    const Case cases[] = {
        {"more events than it holds", PlatformAnalytics::kMaxRecordedEvents + 7, 1},
        {"more text than it holds", 40, 4000},
    };
    const char* keys[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Analytics.Reset();
        const std::string text(c.textLength, 'v');
        const char* values[9];
        for (const char*& value : values)
            value = text.c_str();
        for (int i = 0; i < c.events; ++i)
            m_Analytics.LogEventPairs(("Event " + std::to_string(i)).c_str(), keys, values, 9);
        const std::vector<AnalyticsEvent> events = m_Analytics.GetEvents();
        ASSERT_FALSE(events.empty());
        ASSERT_LT(events.size(), size_t(c.events));
        // The newest events, in order, up to the last one logged.
        const int first = c.events - int(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            ASSERT_EQ("Event " + std::to_string(first + int(i)), events[i].name);
        const AnalyticsEvent& last = events.back();
        ASSERT_EQ(9u, last.parameters.size());
        EXPECT_EQ("i", last.parameters[8].first);
        EXPECT_EQ(std::min(c.textLength, size_t(PlatformAnalytics::kMaxRecordedText)),
                  last.parameters[8].second.size());
    }
}

TEST_F(PlatformAnalyticsRecordTest, AnEventMakesNoAllocation)
{
    // The log file is opened once before, as the first event of a run opens it.
    m_Analytics.LogEvent("First");
    AnalyticsQuietLog quiet;
    EngineLogSink* previous = ReplaceLogSink(&quiet);
    const char* key = "GameMode";
    const char* value = "Story";
    const uint64_t before = KestAllocationCount();
    for (int i = 0; i < 50; ++i)
    {
        m_Analytics.LogEvent("Overall Play Time", "Time", "1h-1h15");
        m_Analytics.LogEventPairs("PlayTimeInMinutes", &key, &value, 1);
    }
    const uint64_t made = KestAllocationCount() - before;
    ReplaceLogSink(previous);
    EXPECT_EQ(0u, made);
    EXPECT_EQ(100, quiet.m_Lines) << "every event goes to the engine log";
    EXPECT_EQ(101u, m_Analytics.GetEvents().size());
}
