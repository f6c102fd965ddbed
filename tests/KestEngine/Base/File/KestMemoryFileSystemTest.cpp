// The memory file system: handle numbers through the queue, buffer bounds,
// whole-file loads through the main file system, and the XML file operations.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
// Tests a file system that keeps its files in memory, using a real one rooted in a temporary
// folder beside it. Each test gets its own pair, installed as the global main and memory file
// systems, because the XML functions and reads routed by handle reach them through those globals.
// Memory handles run from 1025 to 1040 and come from a first-in, first-out queue. Several tests
// therefore end by taking numbers until 0 comes back, which shows whether one was lost or handed
// out twice.
class MemFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Main.Init();
        m_Mem.Init();
        m_PreviousMain = SetMainFileSystem(&m_Main);
        m_PreviousMem = SetMemFileSystem(&m_Mem);
    }
    void TearDown() override
    {
        // Must run before the members are destroyed, or the globals would still point at them.
        SetMainFileSystem(m_PreviousMain);
        SetMemFileSystem(m_PreviousMem);
    }

    KestTestThreading m_Threading;
    KestTempDir m_Dir;
    // Built from the path of m_Dir, so it has to stay declared after it; destruction then runs in
    // reverse and the folder outlives both file systems.
    KestRootedFileSystem m_Main{m_Dir.Path()};
    MemFileSystem m_Mem;
    KestFileSystem* m_PreviousMain = nullptr;
    KestFileSystem* m_PreviousMem = nullptr;
};
} // namespace

TEST_F(MemFileSystemTest, HandlesComeBackInTheOrderTheyWereFreed)
{
    char buffer[4];
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_Mem.OpenMemory(buffer, sizeof(buffer)), 1025 + i);
    // All 16 numbers are out, so the 17th open gets 0, the value for no handle.
    EXPECT_EQ(m_Mem.OpenMemory(buffer, sizeof(buffer)), 0);
    FileHandle h1030 = 1030, h1025 = 1025;
    EXPECT_EQ(m_Mem.Close(&h1030), 0);
    EXPECT_EQ(m_Mem.Close(&h1025), 0);
    EXPECT_EQ(m_Mem.Close(&h1025), -1);  // a second close must not free the number twice
    // 1030 comes first although 1025 is lower, because it was closed first.
    EXPECT_EQ(m_Mem.OpenMemory(buffer, sizeof(buffer)), 1030);
    EXPECT_EQ(m_Mem.OpenMemory(buffer, sizeof(buffer)), 1025);
    // Had the second close queued 1025 again, this open would return it instead of 0.
    EXPECT_EQ(m_Mem.OpenMemory(buffer, sizeof(buffer)), 0);
}

TEST_F(MemFileSystemTest, OpenLoadsTheWholeFileAndAMissingFileKeepsItsNumber)
{
    ASSERT_TRUE(KestWriteFile(m_Dir / "doc.xml", "<root a=\"1\"/>"));
    EXPECT_EQ(m_Mem.Open("missing.xml", OpenModeRead, FileLocationBundle, 1), 0);
    FileHandle h = m_Mem.Open("doc.xml", OpenModeRead, FileLocationBundle, 1);
    EXPECT_EQ(h, 1026);  // 1025 went back to the end of the queue
    EXPECT_EQ(m_Mem.GetFileSize(&h), 13u);
    char text[32] = {};
    EXPECT_EQ(m_Main.Read(text, 1, sizeof(text), &h), 13u);  // routed here by the main file system
    EXPECT_STREQ(text, "<root a=\"1\"/>");
    EXPECT_EQ(m_Main.Close(&h), 0);

    KestTestLog log;
    EXPECT_EQ(m_Mem.Open("doc.xml", OpenModeWrite, FileLocationBundle, 1), 0);
    EXPECT_EQ(KestReadFile(m_Dir / "doc.xml"), "<root a=\"1\"/>");  // not truncated

    char buffer[1];
    int free = 0;
    // The numbers taken here are never closed. A count of 16 means the missing file, the refused
    // write and the closed file each gave theirs back.
    while (m_Mem.OpenMemory(buffer, 1))
        ++free;
    EXPECT_EQ(free, 16);
}

TEST_F(MemFileSystemTest, ReadsAndWritesStopAtTheEndOfTheBuffer)
{
    char buffer[16 + 4];
    std::memcpy(buffer, "0123456789abcdef", 16);
    std::memcpy(buffer + 16, "GRD!", 4);  // guard bytes after the file
    FileHandle h = m_Mem.OpenMemory(buffer, 16);

    char out[16] = {};
    EXPECT_EQ(m_Mem.Seek(&h, 6, SeekFromStart), 0);
    EXPECT_EQ(m_Mem.Read(out, 4, 3, &h), 2u);  // 10 bytes left: two whole elements, all 10 copied
    EXPECT_EQ(std::string(out, 10), "6789abcdef");
    // The position moves by the bytes copied, not by whole elements: 6 + 10 = 16, not 6 + 8 = 14.
    EXPECT_EQ(m_Mem.Tell(&h), 16);
    EXPECT_EQ(m_Mem.IsEof(&h), 1);

    EXPECT_EQ(m_Mem.Seek(&h, 11, SeekFromStart), 0);
    EXPECT_EQ(m_Mem.Write("XXXXXXXX", 5, 1, &h), 1u);  // 8 bytes asked, 5 fit
    EXPECT_EQ(m_Mem.Seek(&h, 11, SeekFromStart), 0);
    // From 11 only 5 of the 8 bytes fit. They are copied, but the one element is not whole, so the
    // count is 0.
    EXPECT_EQ(m_Mem.Write("YYYYYYYY", 8, 1, &h), 0u);
    EXPECT_EQ(std::string(buffer, 20), "0123456789aYYYYYGRD!");

    EXPECT_EQ(m_Mem.Seek(&h, 0, SeekFromEnd), 0);
    EXPECT_EQ(m_Mem.GetChar(&h), -1);
    EXPECT_EQ(m_Mem.PutChar('Q', &h), -1);
    // Seeking past the end reports failure yet still moves the position, to 16 + 1 = 17; reads
    // from there must give nothing.
    EXPECT_EQ(m_Mem.Seek(&h, 1, SeekFromEnd), -1);
    EXPECT_EQ(m_Mem.Tell(&h), 17);
    EXPECT_EQ(m_Mem.Read(out, 1, 1, &h), 0u);
    // 17 - 20 would land before the buffer. The writes that follow must leave both the file and
    // the guard bytes untouched.
    EXPECT_EQ(m_Mem.Seek(&h, -20, SeekFromCurrent), -1);
    EXPECT_EQ(m_Mem.Write("Z", 1, 1, &h), 0u);
    EXPECT_EQ(m_Mem.PutChar('Z', &h), -1);
    EXPECT_EQ(std::string(buffer, 20), "0123456789aYYYYYGRD!");
    // A valid seek makes the handle usable again after the refused ones.
    EXPECT_EQ(m_Mem.Seek(&h, 0, SeekFromStart), 0);
    EXPECT_EQ(m_Mem.PutChar('P', &h), 'P');
    EXPECT_EQ(m_Mem.GetChar(&h), '1');
    EXPECT_EQ(m_Mem.Close(&h), 0);  // the caller's buffer is not freed (ASan would tell)
    EXPECT_EQ(buffer[0], 'P');
}

TEST_F(MemFileSystemTest, RefusedOperationsSaySo)
{
    KestTestLog log;
    std::vector<DirEntry> entries;
    EXPECT_EQ(m_Mem.FileExists("a", FileLocationBundle), 0);
    EXPECT_EQ(m_Mem.DirExists("a", FileLocationBundle), 0);
    EXPECT_EQ(m_Mem.Delete("a", FileLocationBundle), 0);
    EXPECT_EQ(m_Mem.ListDir("a", entries, ListFiles, nullptr, nullptr, FileLocationBundle), -1);
    // Comparing the whole list also fixes the order and rules out extra messages.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"FileExists does not work via the MemFileSystem.",
                                                        "DirExists does not work via the MemFileSystem.",
                                                        "Delete does not work via the MemFileSystem.",
                                                        "ListDir does not work via the MemFileSystem."}));
    for (const KestTestLog::Entry& e : log.m_Entries)
        EXPECT_EQ(e.level, 4);
}

TEST_F(MemFileSystemTest, XmlFilesReadFromMemoryAndWriteThroughTheMainFileSystem)
{
    ASSERT_TRUE(KestWriteFile(m_Dir / "in.xml", "<a/>"));
    FileHandle in = XmlFileOpen("in.xml", "rb", nullptr);  // only the first character counts
    // The range tells who opened the file: 1025 to 1040 is the memory file system, 1 to 32 the
    // main one.
    EXPECT_GE(in, 1025);
    EXPECT_LE(in, 1040);
    EXPECT_EQ(XmlFileSize(in), 4u);
    char text[8] = {};
    EXPECT_EQ(XmlFileRead(text, 1, 4, in), 4u);
    EXPECT_STREQ(text, "<a/>");
    EXPECT_EQ(XmlFileClose(in), 0);

    FileLocation documents = FileLocationDocuments;
    FileHandle out = XmlFileOpen("out.xml", "w", &documents);
    EXPECT_GE(out, 1);
    EXPECT_LE(out, 32);
    EXPECT_EQ(XmlFileWrite("<b>", 1, 3, out), 3u);
    EXPECT_EQ(XmlFilePutChar('!', out), '!');
    EXPECT_EQ(XmlFileClose(out), 0);
    EXPECT_EQ(KestReadFile(m_Dir / "out.xml"), "<b>!");

    KestTestLog log;
    EXPECT_EQ(XmlFileOpen("in.xml", "a", nullptr), 0);
    EXPECT_TRUE(log.Contains("Invalid file mode."));
}

TEST_F(MemFileSystemTest, ThreadsTakeAndReturnNumbersWithoutSharingOne)
{
    std::atomic<int> inUse[16];
    for (std::atomic<int>& u : inUse)
        u = 0;
    std::atomic<int> clashes{0};
    auto worker = [&] {
        char buffer[8];
        for (int i = 0; i < 2000; ++i)
        {
            FileHandle h = m_Mem.OpenMemory(buffer, sizeof(buffer));
            // Skipping 0 also keeps the index below from becoming -1025.
            if (!h)
                continue;
            // The exchange marks the number and returns its old mark in one step, so a second
            // holder of the same number sees 1.
            if (inUse[h - 1025].exchange(1) != 0)
                ++clashes;
            m_Mem.Write("abcdefgh", 1, 8, &h);
            // Cleared before the close: once the number is back in the queue another thread may
            // take it, and a mark still set would count as a false clash.
            inUse[h - 1025] = 0;
            m_Mem.Close(&h);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(clashes.load(), 0);
    char buffer[1];
    int free = 0;
    while (m_Mem.OpenMemory(buffer, 1))
        ++free;
    EXPECT_EQ(free, 16);
}
