// The services' log file: lines written before a file system is installed reach the
// file, in order, with the first line written after it; every line ends once.

#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ServiceLogTest : public ::testing::Test
{
protected:
    ServiceLogTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(nullptr);
        GetServiceLog().Reset();
    }
    void TearDown() override
    {
        GetServiceLog().Reset();
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    std::string FileText() { return KestReadFile(m_Dir / ServiceLog::GetFileName()); }

    KestTestLog m_Log;
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
};
} // namespace

TEST_F(ServiceLogTest, LinesFromBeforeTheDocumentsFolderReachTheFileFirst)
{
    GetServiceLog().Write("first %d", 1);
    GetServiceLog().Write("second\n");
    EXPECT_EQ(GetServiceLog().GetPendingCount(), 2u);

    SetMainFileSystem(&m_Files);
    GetServiceLog().Write("third");
    EXPECT_EQ(FileText(), "first 1\nsecond\nthird\n");
    EXPECT_EQ(GetServiceLog().GetPendingCount(), 0u);
    GetServiceLog().Write("fourth");
    EXPECT_EQ(FileText(), "first 1\nsecond\nthird\nfourth\n");
    // The engine log got each line once, with one line end.
    ASSERT_EQ(m_Log.m_Entries.size(), 4u);
    EXPECT_EQ(m_Log.m_Entries[1].line, "INFO: Service: second\n");
}

TEST_F(ServiceLogTest, OnlyTheFirstLinesWaitWhileNoFileCanBeOpened)
{
    for (size_t i = 0; i < ServiceLog::kPendingLimit + 10; ++i)
        GetServiceLog().Write("line %zu", i);
    EXPECT_EQ(GetServiceLog().GetPendingCount(), ServiceLog::kPendingLimit);
    EXPECT_EQ(GetServiceLog().GetLines().size(), ServiceLog::kPendingLimit + 10);

    SetMainFileSystem(&m_Files);
    GetServiceLog().Write("late");
    const std::string text = FileText();
    EXPECT_EQ(text.find("line 0\nline 1\n"), 0u);
    EXPECT_NE(text.find("line 255\nlate\n"), std::string::npos);
    EXPECT_EQ(text.find("line 256\n"), std::string::npos);
}
