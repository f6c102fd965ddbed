/*
 * Feeds lists of named byte sizes to the usage report writer and compares the text file it leaves
 * behind with the exact expected bytes, line endings included. The fixture roots the engine's file
 * system in a temporary directory, so the report is written there and read back from the same
 * place. The expected texts fix the layout: entries from largest to smallest, then a summary by
 * group, then a total.
 */
#include "KestEngine/Base/Resources/KestResourceUsageReport.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

namespace
{
class ResourceUsageReportTest : public ::testing::Test
{
protected:
    ResourceUsageReportTest() : m_FileSystem(m_Dir.Path()), m_Engine(Options()) {}
    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_FileSystem;
        return options;
    }
    std::string Report(std::vector<ResourceUsageEntry> entries)
    {
        // EXPECT is used here because ASSERT can only return from a void function, and this helper
        // returns the text.
        EXPECT_EQ(WriteResourceUsageReport(entries), 1);
        bool found = false;
        std::string text = KestReadFile(m_Dir / "ResourceUsage.txt", &found);
        EXPECT_TRUE(found);
        return text;
    }

    KestTempDir m_Dir;
    KestRootedFileSystem m_FileSystem;
    KestTestEngine m_Engine;
};

TEST_F(ResourceUsageReportTest, LinesSummaryAndTotalByteForByte)
{
    // Sizes are cut down to whole KB: 300000 / 1024 is 292.9, giving 292, and 5000 gives 4. The
    // total adds the rounded figures, 292 + 4 + 2 = 298, whereas the raw sum of 307048 bytes would
    // give 299. Entries whose name begins with Addr: are summed under Memory.
    const std::string expected = "292 KB - UI/Menu/bg.png\r\n"
                                 "  4 KB - Fonts/a.png\r\n"
                                 "  2 KB - Addr:0x1a2b Size:2048\r\n"
                                 "\r\n"
                                 "Summary\r\n"
                                 "-------\r\n"
                                 "\r\n"
                                 "292 KB - UI\r\n"
                                 "  4 KB - Fonts\r\n"
                                 "  2 KB - Memory\r\n"
                                 "\r\n"
                                 "Total\r\n"
                                 "-----\r\n"
                                 "\r\n"
                                 "298 KB\r\n";
    EXPECT_EQ(Report({{"UI/Menu/bg.png", 300000}, {"Addr:0x1a2b Size:2048", 2048}, {"Fonts/a.png", 5000}}),
              expected);
}

TEST_F(ResourceUsageReportTest, GroupingPaddingAndRoundingDown)
{
    // The group is the first folder, with either slash accepted, but PlatformSpecific and a
    // resolution folder are skipped when a further folder follows. A bare file name falls under
    // Loose. Equal KB figures are still ordered by bytes, so 2047 comes before 1024. The figures
    // are padded to the widest one, "1,953", including its comma.
    const std::string expected = "1,953 KB - PlatformSpecific/1024x768/UI/x.png (512x512x32 linear)\r\n"
                                 "    1 KB - PlatformSpecific/x.png\r\n"
                                 "    1 KB - x.png\r\n"
                                 "    0 KB - Textures\\small.png\r\n"
                                 "\r\n"
                                 "Summary\r\n"
                                 "-------\r\n"
                                 "\r\n"
                                 "1,953 KB - UI\r\n"
                                 "    1 KB - PlatformSpecific\r\n"
                                 "    1 KB - Loose\r\n"
                                 "    0 KB - Textures\r\n"
                                 "\r\n"
                                 "Total\r\n"
                                 "-----\r\n"
                                 "\r\n"
                                 "1,955 KB\r\n";
    EXPECT_EQ(Report({{"x.png", 1024},
                      {"Textures\\small.png", 1023},
                      {"PlatformSpecific/1024x768/UI/x.png (512x512x32 linear)", 2000000},
                      {"PlatformSpecific/x.png", 2047}}),
              expected);
}

TEST_F(ResourceUsageReportTest, EmptyListWritesSummaryAndZeroTotal)
{
    // With no entries both lists are empty, but the headings and blank lines stay and the total
    // reads 0 KB.
    EXPECT_EQ(Report({}), "\r\nSummary\r\n-------\r\n\r\n\r\nTotal\r\n-----\r\n\r\n0 KB\r\n");
}
} // namespace
