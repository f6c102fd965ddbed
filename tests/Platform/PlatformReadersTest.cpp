// The documents' smaller files each have a largest size their reader takes: a larger one (a
// sparse file of 4 GB too) is refused at the open, named, and never read; and the two logs the
// game appends to never grow a file that shares their name with a place elsewhere, nor say what
// stands in their place at every line.

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/ServiceLog.h"
#include "Support/KestNonRegularFiles.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class DocumentsReadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        GetPlatformUserDefaults().Reset();
        GetGameCenterPlayer().Reset();
        GetPlatformAnalytics().Reset();
    }
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files{m_Dir.Path()};
    KestFileSystem* m_Previous = nullptr;
};

/// Bytes of a file of exactly size bytes: the text, then '#' padding its reader passes over.
std::string Padded(const std::string& text, uint64_t size)
{
    return text + std::string(size_t(size) - text.size(), '#');
}

std::string Words(uint32_t value)
{
    std::string out;
    KestPutLE32(out, value);
    return out;
}
}  // namespace

TEST_F(DocumentsReadersTest, AFileLargerThanItsReaderTakesIsRefusedUnreadAndNamed)
{
    const struct Reader
    {
        const char* name;
        uint64_t largest;
        std::string text;             // what the reader is asked to find at the start of the file
        std::function<bool()> reads;  // whether the reader took the file's text
    } readers[] = {
        {PlatformUserDefaults::GetFileName(), PlatformUserDefaults::kMaxFileBytes, "pushRequested=1\n",
         [] {
             GetPlatformUserDefaults().Reset();
             return GetPlatformUserDefaults().GetBool("pushRequested");
         }},
        {GameCenterPlayer::GetFileName(), GameCenterPlayer::kMaxFileBytes, "achievement first 50.000000\n",
         [] {
             GetGameCenterPlayer().Reset();
             return GetGameCenterPlayer().Load();
         }},
        {KestOnline::kFileName, KestOnline::kMaxFileBytes, Words(3) + Words(0) + Words(0),
         [] {
             KestOnline online;
             return online.MergeFile();
         }},
        {KestOfferWall::kFileName, KestOfferWall::kMaxFileBytes, Words(1) + Words(25),
         [] {
             KestOfferWall wall;
             wall.Init();
             return wall.GetCoins() == 25;
         }},
        {UpdateTableDownloader::kTableFile, UpdateTable::kMaxFileBytes, Words(0),
         [] {
             UpdateTable table;
             return table.Load(UpdateTableDownloader::kTableFile);
         }},
    };
    for (const Reader& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        const std::string path = m_Dir / reader.name;
        ASSERT_TRUE(KestWriteFile(path, Padded(reader.text, reader.largest)));
        EXPECT_TRUE(reader.reads());  // as large as it may be: read

        const uint64_t tooLarge[] = {reader.largest + 1, (4ULL << 30) + 5, 4ULL << 30};
        for (uint64_t size : tooLarge)
        {
            SCOPED_TRACE(size);
            // Sparse: a reader that read it whole would take gigabytes and seconds.
            ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
            KestTestLog log;
            EXPECT_FALSE(reader.reads());
            EXPECT_TRUE(log.Contains(reader.name));
            EXPECT_TRUE(log.Contains(std::to_string(size))) << "the size is told whole, never cut to 32 bits";
        }
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

TEST_F(DocumentsReadersTest, ALogWithAnotherNameElsewhereIsReplacedNotAppendedTo)
{
    KestTempDir elsewhere;
    const struct
    {
        const char* name;
        std::function<void()> write;
        const char* line;
    } logs[] = {
        {ServiceLog::GetFileName(), [] { GetServiceLog().Write("a service line"); }, "a service line\n"},
        {PlatformAnalytics::GetLogFileName(), [] { GetPlatformAnalytics().LogEvent("AnEvent"); }, "AnEvent\n"},
    };
    for (const auto& log : logs)
    {
        SCOPED_TRACE(log.name);
        const std::string outside = elsewhere / (std::string(log.name) + ".outside");
        const std::string inside = m_Dir / log.name;
        ASSERT_TRUE(KestWriteFile(outside, "27 bytes of somebody else\n"));
        ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);
        KestTestLog engineLog;
        log.write();
        log.write();
        EXPECT_EQ(KestReadFile(outside), "27 bytes of somebody else\n");
        EXPECT_EQ(KestReadFile(inside), std::string(log.line) + log.line);
        EXPECT_TRUE(engineLog.Contains("a hard link to a file elsewhere"));
        struct stat status;
        ASSERT_EQ(::stat(inside.c_str(), &status), 0);
        EXPECT_EQ(status.st_nlink, 1u);
    }
}

// A FIFO at a log's name takes none of its lines and is said once for the run, in one line
// naming it, however many lines are written: never an error line at every line.
TEST_F(DocumentsReadersTest, ALogWithAFifoInItsPlaceIsSaidOnceForTheRun)
{
    const struct
    {
        const char* name;
        std::function<void()> write;
    } logs[] = {
        {ServiceLog::GetFileName(), [] { GetServiceLog().Write("a service line"); }},
        {PlatformAnalytics::GetLogFileName(), [] { GetPlatformAnalytics().LogEvent("AnEvent"); }},
    };
    for (const auto& log : logs)
    {
        SCOPED_TRACE(log.name);
        ASSERT_TRUE(KestMakeFifo(m_Dir / log.name));
        KestTestLog engineLog;
        for (int i = 0; i < 6; ++i)
        {
            KestFifoWatch watch(m_Dir / log.name);
            log.write();
            EXPECT_TRUE(watch.AnsweredAtOnce()) << "waited for the FIFO's other end";
        }
        std::vector<std::string> errors;
        for (const KestTestLog::Entry& entry : engineLog.m_Entries)
            if (entry.level >= 2)
                errors.push_back(entry.message);
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? std::string("nothing said") : errors[1]);
        EXPECT_NE(errors[0].find(m_Dir / log.name), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("is a FIFO, not a file"), std::string::npos) << errors[0];
        struct stat status;
        ASSERT_EQ(::lstat((m_Dir / log.name).c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO stays as it was";
    }
}
