/*
 * Checks how KestLog turns a level and a printf-style format into one finished line, and how the
 * sink behind it is set and called. The tests make a KestTestLog, which installs itself as the
 * sink and records the level, message and line of what reaches it in m_Entries. A test that logs
 * several times empties it with Clear first, so that index 0 is the newest entry.
 */
#include "KestEngine/Base/Misc/KestLog.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

TEST(KestLog, LevelsChooseThePrefix)
{
    KestTestLog log;
    struct Case { int level; const char* line; };
    const Case cases[] = {
        {0, "INFO: m\n"}, {1, "INFO: m\n"}, {2, "ERROR: m\n"}, {3, "ERROR: m\n"}, {4, "ERROR: m\n"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        KestLog(c.level, "%s", "m");
        ASSERT_EQ(log.m_Entries.size(), 1u);
        EXPECT_EQ(log.m_Entries[0].line, c.line) << c.level;
        EXPECT_EQ(log.m_Entries[0].message, "m");
    }
    log.Clear();
    // Levels below 0 and above 4 are dropped before the sink, so not even an empty entry appears.
    KestLog(5, "silent");
    KestLog(-1, "silent");
    EXPECT_TRUE(log.m_Entries.empty());
}

TEST(KestLog, AMessageThatCarriesItsPrefixOrLineEndDoesNotGetThemTwice)
{
    KestTestLog log;
    struct Case { int level; const char* message; const char* line; };
    const Case cases[] = {
        {3, "ERROR: Failed to write XML file a.xml!", "ERROR: Failed to write XML file a.xml!\n"},
        {2, "ERROR: x", "ERROR: x\n"},
        {0, "INFO: x", "INFO: x\n"},
        {2, "ERROR:x", "ERROR: ERROR:x\n"},       // not the prefix as written
        {1, "ERROR: x", "INFO: ERROR: x\n"},      // the level decides the prefix
        {4, "An ERROR: x", "ERROR: An ERROR: x\n"},
        // A message that ends its own line keeps one line end; other newlines stay.
        {0, "loaded\n", "INFO: loaded\n"},
        {3, "ERROR: a\nb\n", "ERROR: a\nb\n"},
        {2, "two\n\n", "ERROR: two\n\n"},
        {0, "", "INFO: \n"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        KestLog(c.level, "%s", c.message);
        ASSERT_EQ(log.m_Entries.size(), 1u);
        EXPECT_EQ(log.m_Entries[0].line, c.line) << c.message;
    }
}

TEST(KestLog, SinkWritesNothingForSilentLevelsButAnswersOne)
{
    KestTestLog log;
    EXPECT_EQ(log.Write("quiet", 5), 1);
    // A direct Write skips KestLog's level check: the entry is recorded, but its line stays empty
    // for level 5.
    ASSERT_EQ(log.m_Entries.size(), 1u);
    EXPECT_EQ(log.m_Entries[0].line, "");
}

TEST(KestLog, LongMessagesAreCutNeverOverflow)
{
    KestTestLog log;
    std::string big(3000, 'x');
    KestLog(2, "%s", big.c_str());
    ASSERT_EQ(log.m_Entries.size(), 1u);
    EXPECT_EQ(log.m_Entries[0].message.size(), 2047u);
    // The limit of 2047 includes the 7 characters of "ERROR: ", so at most 2040 of the 3000 x's
    // fit in the line.
    EXPECT_EQ(log.m_Entries[0].line.size(), 2047u);
    EXPECT_EQ(log.m_Entries[0].line.rfind("ERROR: xxx", 0), 0u);

    log.Clear();
    log.Write(big.c_str(), 0);
    EXPECT_EQ(log.m_Entries[0].line.size(), 2047u);
}

TEST(KestLog, SetLogSinkIsRefusedOnceASinkIsSet)
{
    KestTestLog log;  // installs itself
    EngineLogSink other;
    EXPECT_FALSE(SetLogSink(&other));
    EXPECT_EQ(GetLogSink(), &log);
    LogError("through LogError");
    ASSERT_EQ(log.m_Entries.size(), 1u);
    EXPECT_EQ(log.m_Entries[0].level, 3);
    EXPECT_EQ(log.m_Entries[0].line, "ERROR: through LogError\n");
}

TEST(KestLog, FormatsArgumentsAsData)
{
    KestTestLog log;
    // The percent signs stand in an argument, not in the format, so they must come out unchanged.
    KestLog(0, "%s", "100% %s %d");
    EXPECT_EQ(log.m_Entries[0].line, "INFO: 100% %s %d\n");
}
