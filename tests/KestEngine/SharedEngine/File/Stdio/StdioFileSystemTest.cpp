// The stdio file system: handle slots and routing, positions of the three open
// modes, listing, renaming and deleting, archives before loose files.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "Support/KestChangeFailingFileSystem.h"
#include "Support/KestNonRegularFiles.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace
{
// Runs a StdioFileSystem against real files in a temporary folder and checks both the returned
// values and what is left on disk. The fixture initialises the file system and makes it the main
// one before the test body, then shuts it down and puts the earlier main one back. The main and
// memory file systems are global pointers, so tests that install a local object there must replace
// it before that object goes out of scope. Most tests pass full paths with FileLocationAsGiven,
// while those about bundles, documents and archives use the other locations. Log messages and the
// last file error are compared as well, because several refusals return the same 0.
class StdioFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Fs.Init();
        m_PreviousMain = SetMainFileSystem(&m_Fs);
    }
    void TearDown() override
    {
        m_Fs.Shutdown();
        // m_Fs is a member and dies with the fixture, so the global pointer must stop naming it
        // here.
        SetMainFileSystem(m_PreviousMain);
    }
    // Writes a file under the temporary folder and returns its full path. A failed write is
    // recorded with EXPECT because ASSERT needs a void function, so the test carries on with the
    // path. Callers that want a subfolder make it first.
    std::string Make(const std::string& name, const std::string& bytes)
    {
        std::string path = m_Dir / name;
        EXPECT_TRUE(KestWriteFile(path, bytes));
        return path;
    }

    // Declared before m_Fs and therefore destroyed after it, so the folder outlives the file
    // system that works in it.
    KestTempDir m_Dir;
    StdioFileSystem m_Fs{0};
    KestFileSystem* m_PreviousMain = nullptr;
};

// Records the handles the main file system routes to the memory file system.
class RoutedMem : public MemFileSystem
{
public:
    // Keeps the handle it was given and answers 77, which cannot be mistaken for the -1 that the
    // routing test expects when the call does not arrive here.
    int32_t Tell(FileHandle* handle) override
    {
        m_Last = *handle;
        return 77;
    }
    // 0 stands for no call received, as 0 is no valid handle.
    FileHandle m_Last = 0;
};
} // namespace

// A handle is the slot number counted from 1, which leaves 0 free to mean that the open failed.
// The same file may be open in all 32 slots at once.
TEST_F(StdioFileSystemTest, HandsOutSlotsOneToThirtyTwoAndReusesTheLowestFree)
{
    std::string path = Make("f.txt", "x");
    std::vector<FileHandle> handles;
    for (int i = 0; i < 32; ++i)
    {
        handles.push_back(m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 0));
        EXPECT_EQ(handles.back(), i + 1);
    }
    {
        KestTestLog log;
        // The 33rd open finds no slot: it returns 0 and logs exactly one entry.
        EXPECT_EQ(m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 0), 0);
        ASSERT_EQ(log.m_Entries.size(), 1u);
        EXPECT_EQ(log.m_Entries[0].message, "No free file handles!\n");
        EXPECT_EQ(log.m_Entries[0].level, 0);
    }
    // Slot 12 is closed before slot 5, so reusing slots in the order they were freed would give 12
    // first. The two opens below must get 5 and then 12.
    FileHandle fifth = 5;
    FileHandle twelfth = 12;
    EXPECT_EQ(m_Fs.Close(&twelfth), 0);
    EXPECT_EQ(m_Fs.Close(&fifth), 0);
    EXPECT_EQ(m_Fs.Close(&fifth), -1);  // already closed
    EXPECT_EQ(m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 0), 5);
    EXPECT_EQ(m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 0), 12);
    // The list still holds the numbers 5 and 12, which are open again by now, so this loop closes
    // all 32 slots.
    for (FileHandle h : handles)
        m_Fs.Close(&h);
}

// One handle number says which file system owns it. Up to 32 it is a stdio slot, the memory file
// system gets 1025 to 4096 in this table, and numbers above 4096 belong to the archives.
TEST_F(StdioFileSystemTest, RoutesHandlesByRange)
{
    RoutedMem mem;
    mem.Init();
    KestFileSystem* previous = SetMemFileSystem(&mem);
    struct Case
    {
        FileHandle handle;
        // The pair 4096 and 4097 pins the upper edge of the memory range. Handles 1 and 32 are
        // valid stdio numbers, but nothing is open in them here.
        bool toMem;
    } cases[] = {{1025, true}, {1040, true}, {4096, true}, {4097, false}, {32, false}, {1, false}, {0, false}};
    for (const Case& c : cases)
    {
        FileHandle h = c.handle;
        // Cleared for each case, or the 4096 recorded by one case would still be there when 4097
        // is checked and would look like a wrong route.
        mem.m_Last = 0;
        int32_t told = m_Fs.Tell(&h);
        EXPECT_EQ(mem.m_Last, c.toMem ? c.handle : 0) << c.handle;
        EXPECT_EQ(told, c.toMem ? 77 : -1) << c.handle;  // not open in stdio or the archives
    }
    // mem is a local object, so the global pointer has to be put back before the test returns.
    SetMemFileSystem(previous);
}

TEST_F(StdioFileSystemTest, ReadPositionsAndEndOfFile)
{
    std::string bytes(100, '\0');
    // Each byte holds its own offset, so the value from GetChar tells where the read took place: 4
    // back from the end of 100 bytes is offset 96, and the byte there is 96.
    for (int i = 0; i < 100; ++i)
        bytes[size_t(i)] = char(i);
    std::string path = Make("hundred.bin", bytes);
    // The last argument lets archives answer, yet a path as given still opens the loose file.
    FileHandle h = m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 1);
    ASSERT_NE(h, 0);
    EXPECT_EQ(m_Fs.GetFileSize(&h), 100u);
    EXPECT_EQ(m_Fs.Seek(&h, -4, SeekFromEnd), 0);
    EXPECT_EQ(m_Fs.Tell(&h), 96);
    EXPECT_EQ(m_Fs.GetChar(&h), 96);
    EXPECT_EQ(m_Fs.Seek(&h, 0, SeekFromStart), 0);

    char buffer[100];
    EXPECT_EQ(m_Fs.Read(buffer, 1, 100, &h), 100u);
    EXPECT_EQ(m_Fs.IsEof(&h), 0);  // the end is seen only by a read that hits it
    // This read finds nothing and returns -1, and it is what sets the end-of-file mark checked on
    // the next line. Reading exactly 100 of 100 bytes did not.
    EXPECT_EQ(m_Fs.GetChar(&h), -1);
    EXPECT_NE(m_Fs.IsEof(&h), 0);
    {
        KestTestLog log;
        // 7 is no known origin. The call logs an error at level 4 but still returns 0, so a caller
        // cannot notice the mistake from the result.
        EXPECT_EQ(m_Fs.Seek(&h, 0, 7), 0);
        EXPECT_TRUE(log.Contains("Invalid Seek origin"));
        EXPECT_EQ(log.m_Entries[0].level, 4);
    }
    // A position before the start of the file is a real failure and returns -1, unlike the unknown
    // origin above.
    EXPECT_EQ(m_Fs.Seek(&h, -1, SeekFromStart), -1);
    EXPECT_EQ(m_Fs.Close(&h), 0);
    EXPECT_EQ(m_Fs.Close(&h), -1);
}

TEST_F(StdioFileSystemTest, AppendCountsFromTheOldEndAndWriteSeeksToTheRealEnd)
{
    std::string path = Make("log.txt", "0123456789");
    FileHandle h = m_Fs.Open(path.c_str(), OpenModeAppend, FileLocationAsGiven, 0);
    ASSERT_NE(h, 0);
    // An append handle reports 0 at first although the file already holds 10 bytes, and 2 after
    // two bytes are written. GetFileSize does count the old bytes, so the two must not be mixed
    // when working out an offset.
    EXPECT_EQ(m_Fs.Tell(&h), 0);
    EXPECT_EQ(m_Fs.GetFileSize(&h), 10u);
    EXPECT_EQ(m_Fs.Write("ab", 1, 2, &h), 2u);
    EXPECT_EQ(m_Fs.Tell(&h), 2);
    EXPECT_EQ(m_Fs.Close(&h), 0);
    EXPECT_EQ(KestReadFile(path), "0123456789ab");

    // Opening for writing empties the file: none of the 12 bytes from the append part are left in
    // the final text.
    h = m_Fs.Open(path.c_str(), OpenModeWrite, FileLocationAsGiven, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(m_Fs.Write("hello", 1, 5, &h), 5u);
    // Back at offset 0, the 'J' replaces the 'h' and leaves the position at 1. The seek to the end
    // must go to 5, so the '!' lands behind "Jello". Taking the current position for the end would
    // give "J!llo".
    EXPECT_EQ(m_Fs.Seek(&h, 0, SeekFromStart), 0);
    EXPECT_EQ(m_Fs.PutChar('J', &h), 'J');
    EXPECT_EQ(m_Fs.Seek(&h, 0, SeekFromEnd), 0);  // continues after "hello", not over it
    EXPECT_EQ(m_Fs.Write("!", 1, 1, &h), 1u);
    EXPECT_EQ(m_Fs.Flush(&h), 0);
    EXPECT_EQ(m_Fs.Close(&h), 0);
    EXPECT_EQ(KestReadFile(path), "Jello!");
}

// RenameFile and Delete return 1 for success and 0 for failure, the reverse of Close, Seek and
// Flush, where 0 is success.
TEST_F(StdioFileSystemTest, DeleteAndRenameAnswerWhatHappened)
{
    std::string a = Make("a.txt", "new");
    std::string b = Make("b.txt", "old");
    // The target already exists and is replaced, so b.txt ends up with the bytes of a.txt.
    EXPECT_EQ(m_Fs.RenameFile(a.c_str(), b.c_str(), FileLocationAsGiven), 1);
    EXPECT_EQ(KestReadFile(b), "new");
    EXPECT_FALSE(KestFileExists(a));
    // A rename that fails must leave the existing target alone, which the read after it confirms.
    EXPECT_EQ(m_Fs.RenameFile(a.c_str(), b.c_str(), FileLocationAsGiven), 0);  // source gone
    EXPECT_EQ(KestReadFile(b), "new");

    EXPECT_EQ(m_Fs.Delete(b.c_str(), FileLocationAsGiven), 1);
    EXPECT_FALSE(KestFileExists(b));
    EXPECT_EQ(m_Fs.Delete(b.c_str(), FileLocationAsGiven), 0);
}

TEST_F(StdioFileSystemTest, RefusesClimbingAndOverlongNames)
{
    KestTestLog log;
    // A name relative to a location may not leave it. The refusal gives 0, the same as a failed
    // open, and the log tells the reason.
    EXPECT_EQ(m_Fs.Open("../outside.txt", OpenModeWrite, FileLocationDocuments, 0), 0);
    // The depth is counted along the path: "a" goes down one, the first ".." comes back to the
    // root, and the second would go above it. Looking only at the start of the name would miss
    // this.
    EXPECT_EQ(m_Fs.FileExists("a/../../x", FileLocationBundle), 0);
    // The folder exists and only the last name is oversized, so its length is the one thing that
    // can make this open fail.
    std::string longName = m_Dir.Path() + "/" + std::string(300, 'n');
    EXPECT_EQ(m_Fs.Open(longName.c_str(), OpenModeWrite, FileLocationAsGiven, 0), 0);
    EXPECT_TRUE(log.Contains("climbs out"));
    EXPECT_TRUE(log.Contains("too long"));
}

TEST_F(StdioFileSystemTest, DuplicateReadsFromTheStartAndRefusesClosedSources)
{
    std::string path = Make("dup.txt", "abcdef");
    FileHandle h = m_Fs.Open(path.c_str(), OpenModeRead, FileLocationAsGiven, 0);
    char c[3] = {};
    // Moves the source to offset 3. The duplicate must still begin with 'a' and not 'd', so it has
    // a position of its own and does not take over the source's.
    m_Fs.Read(c, 1, 3, &h);
    FileHandle d = m_Fs.DuplicateFileHandle(h, nullptr);
    ASSERT_NE(d, 0);
    EXPECT_NE(d, h);
    EXPECT_EQ(m_Fs.GetChar(&d), 'a');
    EXPECT_EQ(m_Fs.GetFileSize(&d), 6u);
    m_Fs.Close(&d);
    m_Fs.Close(&h);
    // Neither a closed source nor handle 0 can be duplicated, and both answer 0 like a failed
    // open.
    EXPECT_EQ(m_Fs.DuplicateFileHandle(h, nullptr), 0);
    EXPECT_EQ(m_Fs.DuplicateFileHandle(0, nullptr), 0);
}

TEST_F(StdioFileSystemTest, ListDirSortsFiltersAndSkipsDots)
{
    ::mkdir((m_Dir / "sub").c_str(), 0775);
    ::mkdir((m_Dir / "Zed").c_str(), 0775);
    for (const char* name : {"b.XML", "a.xml", "B.png", "noext", "c.txt"})
        Make(name, "x");
    // Folders get a trailing slash, so a single comparison checks order, name and type together.
    auto names = [](const std::vector<DirEntry>& entries) {
        std::vector<std::string> out;
        for (const DirEntry& e : entries)
            out.push_back(e.name + (e.isDirectory ? "/" : ""));
        return out;
    };
    std::vector<DirEntry> out;
    EXPECT_EQ(m_Fs.ListDir(m_Dir.Path().c_str(), out, ListFilesAndDirectories, nullptr, nullptr, FileLocationAsGiven), 0);
    // Names are ordered by character code, so capitals come first: "Zed" stands before "a.xml".
    // Files and folders are mixed in one order, and "." and ".." are left out.
    EXPECT_EQ(names(out), (std::vector<std::string>{"B.png", "Zed/", "a.xml", "b.XML", "c.txt", "noext", "sub/"}));

    out.clear();
    std::vector<std::string> include{".xml", ""};
    m_Fs.ListDir(m_Dir.Path().c_str(), out, ListFiles, &include, nullptr, FileLocationAsGiven);
    // The include filter ignores case, as ".xml" also takes in "b.XML".
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.xml", "b.XML", "noext"}));

    out.clear();
    // Exclusion ignores case as well: ".PNG" drops "B.png" and ".txt" drops "c.txt", which leaves
    // three of the five files.
    std::vector<std::string> exclude{".PNG", ".txt"};
    m_Fs.ListDir(m_Dir.Path().c_str(), out, ListFiles, nullptr, &exclude, FileLocationAsGiven);
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.xml", "b.XML", "noext"}));

    out.clear();
    m_Fs.ListDir(m_Dir.Path().c_str(), out, ListDirectories, nullptr, nullptr, FileLocationAsGiven);
    EXPECT_EQ(names(out), (std::vector<std::string>{"Zed/", "sub/"}));

    // A folder that does not exist gives -1, where the successful listing above gave 0.
    EXPECT_EQ(m_Fs.ListDir((m_Dir / "missing").c_str(), out, ListFiles, nullptr, nullptr, FileLocationAsGiven), -1);
}

TEST_F(StdioFileSystemTest, ListDirRecursiveDescendsWhereTheCallbackAsks)
{
    ::mkdir((m_Dir / "in").c_str(), 0775);
    ::mkdir((m_Dir / "skip").c_str(), 0775);
    Make("in/deep.txt", "x");
    Make("skip/hidden.txt", "x");
    Make("top.txt", "x");
    struct Seen
    {
        std::vector<std::string> paths;
    } seen;
    // Called for files and folders alike. For a folder the return value decides whether its
    // contents are visited, so 0 for "skip" keeps the walk out of it.
    auto callback = [](const char* fullPath, int isDirectory, void* context) -> int {
        Seen* s = static_cast<Seen*>(context);
        std::string path(fullPath);
        // Cuts the full path down to its last name, so ".../in/deep.txt" is kept as "deep.txt" and
        // the expected list does not depend on where the temporary folder is.
        s->paths.push_back(path.substr(path.rfind('/', path.size() - (isDirectory ? 1 : 0)) + 1));
        return path.find("skip") == std::string::npos ? 1 : 0;
    };
    m_Fs.ListDirRecursive(m_Dir.Path().c_str(), callback, &seen, ListFilesAndDirectories, nullptr, nullptr,
                          FileLocationAsGiven);
    // The contents of a folder follow it directly, before its next sibling: "deep.txt" comes
    // between "in" and "skip". "skip" itself is still reported, but "hidden.txt" is not.
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"in", "deep.txt", "skip", "top.txt"}));
}

TEST_F(StdioFileSystemTest, ModificationTimesMatchWithinFiveSeconds)
{
    std::string a = Make("a.dat", "a");
    std::string b = Make("b.dat", "b");
    std::string c = Make("c.dat", "c");
    // Sets access and modification time to the same whole second, so the differences between the
    // files are exact.
    auto setTime = [](const std::string& path, time_t seconds) {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimes(path.c_str(), times);
    };
    // The limit is inclusive: 1000000 and 1000005 are 5 apart and match, while 1000006 is 6 apart
    // and does not.
    setTime(a, 1000000);
    setTime(b, 1000005);
    setTime(c, 1000006);
    EXPECT_EQ(m_Fs.FileModificationTimesMatch(a.c_str(), b.c_str()), 1);
    // The older file now comes second. The difference must be taken without its sign, as
    // subtracting unsigned times the wrong way round would wrap to a huge number.
    EXPECT_EQ(m_Fs.FileModificationTimesMatch(b.c_str(), a.c_str()), 1);
    EXPECT_EQ(m_Fs.FileModificationTimesMatch(a.c_str(), c.c_str()), 0);
    // A file without a time matches nothing, so a missing one gives 0.
    EXPECT_EQ(m_Fs.FileModificationTimesMatch(a.c_str(), (m_Dir / "none").c_str()), 0);

    // The first path is the source and the second the target: c.dat goes from 1000006 to 1000000,
    // as read back below.
    EXPECT_EQ(m_Fs.CopyFileModificationTime(a.c_str(), c.c_str()), 1);
    uint32_t time = 0;
    EXPECT_EQ(m_Fs.GetFileModificationTime(c.c_str(), &time, FileLocationBundle, 1), 1);
    EXPECT_EQ(time, 1000000u);
}

TEST_F(StdioFileSystemTest, MakeDirectoriesKeepsAnAbsoluteRoot)
{
    // Backslashes and doubled slashes count as single separators, so this makes one/two/three. The
    // leading slash of the path has to survive the splitting, or the folders would be made below
    // the working directory.
    std::string nested = m_Dir / "one\\two//three";
    EXPECT_EQ(m_Fs.MakeDirectories(nested.c_str(), FileLocationAsGiven), 1);
    EXPECT_EQ(m_Fs.DirExists((m_Dir / "one/two/three").c_str(), FileLocationAsGiven), 1);
    EXPECT_EQ(m_Fs.MakeDirectories(nested.c_str(), FileLocationAsGiven), 1);  // already there
    // A regular file stands where a parent folder is needed, so "file/below" cannot be made and
    // the call returns 0.
    Make("file", "x");
    EXPECT_EQ(m_Fs.MakeDirectories((m_Dir / "file/below").c_str(), FileLocationAsGiven), 0);
}

TEST_F(StdioFileSystemTest, ArchivesAnswerBundleReadsBeforeLooseFiles)
{
    // Bundle names are looked up below the temporary folder with this file system, so the archive
    // and the loose files there play the part of the game's bundle.
    KestRootedFileSystem fs(m_Dir.Path());
    fs.Init();
    SetMainFileSystem(&fs);
    KestWadWriter wad;
    // Stored with a backslash, asked for below as "UI//Logo.png" and "UI/Logo.png": the names must
    // meet in one form to be found. The loose file of the same name has other bytes, which shows
    // which of the two was read.
    wad.Add("UI\\Logo.png", "archived logo");
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ::mkdir((m_Dir / "UI").c_str(), 0775);
    Make("UI/Logo.png", "loose logo");
    Make("UI/Only.png", "loose only");

    ASSERT_EQ(KestMountArchives(&fs), 1);
    FileHandle h = fs.Open("UI//Logo.png", OpenModeRead, FileLocationBundle, 1);
    // Archive handles lie above 4096, past the memory range, so the handle alone proves that the
    // archive answered.
    EXPECT_GT(h, 4096);
    char text[32] = {};
    // Reads at most 31 bytes into a buffer filled with zeros, so the text is always terminated for
    // the comparison.
    fs.Read(text, 1, sizeof(text) - 1, &h);
    EXPECT_STREQ(text, "archived logo");
    fs.Close(&h);

    // A whole read opens what Open opens.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs.ReadWholeFile("UI/Logo.png", FileLocationBundle, 1, 100, bytes, nullptr), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "archived logo");
    // With 0 as the third argument the archives are left out, and the same name now yields the
    // loose file.
    EXPECT_EQ(fs.ReadWholeFile("UI/Logo.png", FileLocationBundle, 0, 100, bytes, nullptr), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "loose logo");
    EXPECT_EQ(fs.ReadWholeFile("UI/Only.png", FileLocationBundle, 1, 100, bytes, nullptr), 0);

    // Without the fallback a bundle file missing from every archive is not there.
    EXPECT_EQ(fs.Open("UI/Only.png", OpenModeRead, FileLocationBundle, 1), 0);
    EXPECT_EQ(fs.FileExists("UI/Only.png", FileLocationBundle), 0);
    EXPECT_EQ(fs.FileExists("UI/Logo.png", FileLocationBundle), 1);
    // Other locations and archive-less opens go to the loose file.
    h = fs.Open("UI/Only.png", OpenModeRead, FileLocationDocuments, 1);
    EXPECT_GT(h, 0);
    // A handle from 1 to 32 is a stdio slot, so the loose file was opened and not an archive
    // entry.
    EXPECT_LE(h, 32);
    fs.Close(&h);

    // Returns the earlier setting, which is 0 here, so that a caller can put it back. While it is
    // on, a bundle file missing from the archives may be taken from the loose files.
    uint8_t previous = fs.SetLooseFileFallback(1);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(fs.FileExists("UI/Only.png", FileLocationBundle), 1);
    h = fs.Open("UI/Only.png", OpenModeRead, FileLocationBundle, 1);
    EXPECT_GT(h, 0);
    EXPECT_LE(h, 32);
    fs.Close(&h);
    fs.SetLooseFileFallback(previous);

    FileInfo info{};
    info.archiveIndex = -5;
    EXPECT_EQ(fs.GetFileInfo("UI/Logo.png", &info), 1);
    EXPECT_EQ(info.inArchive, 1);
    EXPECT_EQ(info.where, 1);
    // "archived logo" has 13 bytes and "loose only" has 10, so the size also tells which copy was
    // described.
    EXPECT_EQ(info.size, 13u);
    // The fallback is off again, yet GetFileInfo still describes the loose file that Open and
    // FileExists refuse for the bundle. Its success does not mean that a bundle open will work.
    EXPECT_EQ(fs.GetFileInfo("UI/Only.png", &info), 1);
    EXPECT_EQ(info.inArchive, 0);
    EXPECT_EQ(info.where, 0);
    EXPECT_EQ(info.size, 10u);
    fs.Shutdown();
    // fs is local and about to be destroyed. The main pointer goes to the fixture's file system,
    // and TearDown then restores the one from before the test.
    SetMainFileSystem(&m_Fs);
}

// Linux opens a folder for reading and seeks it to a made-up end: a folder named where a file
// is expected (a map or a texture named "/" in a damaged node file) must not open as a file.
TEST_F(StdioFileSystemTest, FoldersDoNotOpenAsFiles)
{
    const std::string folder = m_Dir / "Maps";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Make("Maps/map.tmx", "<map/>");
    // Covers a plain folder, the root and a path that ends in a slash.
    for (const char* name : {folder.c_str(), "/", "/tmp/"})
    {
        // A new log for each name, so that the message must come from this open and not from the
        // one before.
        KestTestLog log;
        EXPECT_EQ(m_Fs.Open(name, OpenModeRead, FileLocationAsGiven, 0), 0) << name;
        EXPECT_TRUE(log.Contains("is a folder, not a file")) << name;
    }
    // The slot went back: the next file still gets handle 1.
    FileHandle file = m_Fs.Open((folder + "/map.tmx").c_str(), OpenModeRead, FileLocationAsGiven, 0);
    // The lowest free slot is handed out, so getting 1 proves that none of the three failed opens
    // kept its slot.
    EXPECT_EQ(file, 1);
    m_Fs.Close(&file);
}

// What stands at a name is told without following a link; a file opened for writing or appending
// is never opened through a link (whether it points at a file or at nothing yet), and what the
// link points at stays as it was; a rename moves the link itself.
TEST_F(StdioFileSystemTest, LinksAreToldAsLinksAndNeverWrittenThrough)
{
    // A second folder for the target of the broken link: if an open created a file through that
    // link, it would appear here and be caught below.
    KestTempDir outside;
    const std::string target = Make("Save.xml", "<Save/>");
    ASSERT_EQ(mkdir((m_Dir / "Folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), (m_Dir / "ToFile").c_str()), 0);
    ASSERT_EQ(symlink((outside / "nothing").c_str(), (m_Dir / "ToNothing").c_str()), 0);
    ASSERT_EQ(symlink((m_Dir / "Folder").c_str(), (m_Dir / "ToFolder").c_str()), 0);
    ASSERT_EQ(mkfifo((m_Dir / "Pipe").c_str(), 0644), 0);
    const struct
    {
        const char* name;
        // A link is told as a link whatever it points at, a folder included. A path that runs
        // through a regular file, such as "Save.xml/Inside", counts as absent and not as an error.
        int kind;
    } kinds[] = {{"Save.xml", FileKindRegular}, {"Folder", FileKindDirectory}, {"ToFile", FileKindLink},
                 {"ToNothing", FileKindLink},   {"ToFolder", FileKindLink},     {"Pipe", FileKindOther},
                 {"Missing", FileKindAbsent},   {"Save.xml/Inside", FileKindAbsent}};
    for (const auto& k : kinds)
        EXPECT_EQ(k.kind, m_Fs.GetFileKind((m_Dir / k.name).c_str(), FileLocationAsGiven)) << k.name;

    for (OpenMode mode : {OpenModeWrite, OpenModeAppend})
        for (const char* link : {"ToFile", "ToNothing"})
        {
            // Cleared first, so the ELOOP checked below must come from this open and not from an
            // earlier one.
            SetLastFileError(0);
            FileHandle handle = m_Fs.Open((m_Dir / link).c_str(), mode, FileLocationAsGiven, 0);
            EXPECT_EQ(0, handle) << link << " opened for " << (mode == OpenModeWrite ? "writing" : "appending");
            // Entered only if an open was not refused. Writing then makes the mistake visible in
            // the checks of the link targets after the loops.
            if (handle)
            {
                m_Fs.Write("over", 1, 4, &handle);
                m_Fs.Close(&handle);
            }
            EXPECT_EQ(ELOOP, GetLastFileError()) << link;
        }
    EXPECT_EQ("<Save/>", KestReadFile(target));
    EXPECT_FALSE(KestFileExists(outside / "nothing"));
    // Read through a link as before.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(1, m_Fs.ReadWholeFile((m_Dir / "ToFile").c_str(), FileLocationAsGiven, 0, 100, bytes, nullptr));

    for (const char* link : {"ToFile", "ToNothing"})
    {
        const std::string moved = std::string(link) + ".moved";
        // The broken link must move too, so a rename cannot depend on the target being there.
        EXPECT_EQ(1, m_Fs.RenameFile((m_Dir / link).c_str(), (m_Dir / moved).c_str(), FileLocationAsGiven)) << link;
        EXPECT_EQ(FileKindLink, m_Fs.GetFileKind((m_Dir / moved).c_str(), FileLocationAsGiven)) << link;
    }
    EXPECT_EQ("<Save/>", KestReadFile(target));
}

TEST_F(StdioFileSystemTest, AnExistenceScopeAnswersAsStatDoes)
{
    Make("a.xml", "a");
    ::mkdir((m_Dir / "Sub").c_str(), 0775);
    ASSERT_EQ(::symlink((m_Dir / "a.xml").c_str(), (m_Dir / "link.xml").c_str()), 0);
    ASSERT_EQ(::symlink((m_Dir / "gone.xml").c_str(), (m_Dir / "broken.xml").c_str()), 0);
    // Picks names where an answer from a folder listing could differ from stat: another case, a
    // folder, a working and a broken link, a file used as a folder, a missing folder, and paths
    // with "." or "..".
    const std::string names[] = {"a.xml", "A.xml", "b.xml", "Sub", "link.xml", "broken.xml", "a.xml/b.xml",
                                 "missing/a.xml", "Sub/../a.xml", "./a.xml"};
    // Answers taken before any scope exists, used as the reference for the ones given inside the
    // scopes.
    std::vector<int> plain;
    for (const std::string& name : names)
        plain.push_back(m_Fs.FileExists((m_Dir / name).c_str(), FileLocationAsGiven));
    // A broken link gives 0 although its name is in the folder, since stat follows it to nothing.
    // "A.xml" gives 0 because case counts, and "Sub" gives 1 because a folder exists too.
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 1, 0, 0, 0, 1, 1}), plain);

    FileExistenceScope scope;
    {
        FileExistenceScope inner;  // nested: the outer scope keeps the listings
        // The second pass asks for the same names once the folder has been listed, so both ways of
        // answering are compared with the reference.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (size_t i = 0; i < plain.size(); ++i)
                EXPECT_EQ(plain[i], m_Fs.FileExists((m_Dir / names[i]).c_str(), FileLocationAsGiven)) << names[i];
        }
    }
    // Listed once the folder was tested twice: a file made since goes unseen until the scope ends.
    Make("b.xml", "b");
    // The inner scope has ended, but the outer one still holds the listing from before b.xml was
    // made.
    EXPECT_EQ(m_Fs.FileExists((m_Dir / "b.xml").c_str(), FileLocationAsGiven), 0);
    uint32_t time = 0;
    // The time is read from the disk and not from the listing, so within one scope this call can
    // find a file that FileExists denies.
    EXPECT_EQ(m_Fs.GetFileModificationTime((m_Dir / "b.xml").c_str(), &time, FileLocationAsGiven, 0), 1);
}

TEST_F(StdioFileSystemTest, ExistenceOutsideAScopeSeesEveryChange)
{
    {
        // Two questions about the same folder are enough to have it listed. Both names are absent,
        // so a listing that outlived the scope would go on denying x.xml after it is made.
        FileExistenceScope scope;
        EXPECT_EQ(m_Fs.FileExists((m_Dir / "x.xml").c_str(), FileLocationAsGiven), 0);
        EXPECT_EQ(m_Fs.FileExists((m_Dir / "y.xml").c_str(), FileLocationAsGiven), 0);
    }
    Make("x.xml", "x");
    EXPECT_EQ(m_Fs.FileExists((m_Dir / "x.xml").c_str(), FileLocationAsGiven), 1);
    // Removes the file without going through m_Fs, so the file system gets no hint of the change
    // and must look at the disk again.
    std::remove((m_Dir / "x.xml").c_str());
    EXPECT_EQ(m_Fs.FileExists((m_Dir / "x.xml").c_str(), FileLocationAsGiven), 0);
}

TEST_F(StdioFileSystemTest, AnOpenFileGivesItsTimeAsWhenOpened)
{
    const std::string a = Make("a.dat", "a");
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimes(a.c_str(), times), 0);
    FileHandle handle = m_Fs.Open(a.c_str(), OpenModeRead, FileLocationAsGiven, 0);
    ASSERT_NE(handle, 0);
    // The duplicate must give the file's time as well, and both must agree with the time found by
    // name: 1000000 in all three.
    FileHandle copy = m_Fs.DuplicateFileHandle(handle, nullptr);
    uint32_t opened = 0, copied = 0, byName = 0;
    EXPECT_EQ(m_Fs.GetOpenFileModificationTime(&handle, &opened), 1);
    EXPECT_EQ(m_Fs.GetOpenFileModificationTime(&copy, &copied), 1);
    EXPECT_EQ(m_Fs.GetFileModificationTime(a.c_str(), &byName, FileLocationAsGiven, 0), 1);
    EXPECT_EQ(opened, 1000000u);
    EXPECT_EQ(copied, byName);
    m_Fs.Close(&handle);
    m_Fs.Close(&copy);
    // Closed handles and memory files cannot tell.
    EXPECT_EQ(m_Fs.GetOpenFileModificationTime(&handle, &opened), 0);
    MemFileSystem memory;
    memory.Init();
    char bytes[4] = {};
    FileHandle memoryHandle = memory.OpenMemory(bytes, sizeof(bytes));
    EXPECT_EQ(memory.GetOpenFileModificationTime(&memoryHandle, &opened), 0);
    memory.Close(&memoryHandle);
}

TEST_F(StdioFileSystemTest, AWholeReadGivesTheBytesAndTimeOrNothing)
{
    const std::string a = Make("a.dat", "twelve bytes");
    Make("empty.dat", "");
    ::mkdir((m_Dir / "folder.dat").c_str(), 0775);
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimes(a.c_str(), times), 0);
    struct Case
    {
        const char* name;
        // The cap is inclusive: the file has 12 bytes, so 12 reads it and 11 fails without
        // returning a part. An empty file counts as a failure for this call, while ReadRegularFile
        // reports it as read whole.
        uint32_t maxBytes;
        int result;
    } cases[] = {
        {"a.dat", 12, 1}, {"a.dat", 11, 0}, {"empty.dat", 100, 0}, {"folder.dat", 100, 0}, {"none.dat", 100, 0},
    };
    for (const Case& c : cases)
    {
        // Starts with three bytes and the time 7, so that a failed read must clear both and cannot
        // just leave them alone.
        std::vector<uint8_t> bytes(3, 'x');
        uint32_t time = 7;
        EXPECT_EQ(m_Fs.ReadWholeFile((m_Dir / c.name).c_str(), FileLocationAsGiven, 0, c.maxBytes, bytes, &time), c.result)
            << c.name << " " << c.maxBytes;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.result ? "twelve bytes" : "") << c.name;
        EXPECT_EQ(time, c.result ? 1000000u : 0u) << c.name;
    }

    // A search path for the location: the copy Open would read, timed through the open handle.
    ::mkdir((m_Dir / "Live").c_str(), 0775);
    const std::string live = Make("Live/a.dat", "live");
    struct timeval liveTimes[2] = {{2000000, 0}, {2000000, 0}};
    ASSERT_EQ(::utimes(live.c_str(), liveTimes), 0);
    // The bare name is now found under Live. That copy has other bytes and the time 2000000, so
    // content or time taken from the first a.dat would show.
    ASSERT_EQ(m_Fs.AddSearchPath(FileLocationAsGiven, (m_Dir / "Live/").c_str(), FileLocationAsGiven), 1);
    std::vector<uint8_t> bytes;
    uint32_t time = 0;
    EXPECT_EQ(m_Fs.ReadWholeFile("a.dat", FileLocationAsGiven, 0, 100, bytes, &time), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "live");
    EXPECT_EQ(time, 2000000u);
}

// Nothing but a regular file opens at a name of the player's files, in any mode, and no open
// waits: a FIFO with nobody at its other end, a socket, a folder and a link (to a file, to the
// FIFO) each answer at once with a failure, the system's reason for it (what a failed save tells)
// and an error in the log that says what stands there. What stands there is left as it was.
TEST_F(StdioFileSystemTest, NothingButARegularFileOpensAtAPlayersFileAndNoOpenWaits)
{
    KestTempDir outside;
    const std::string elsewhere = outside / "Elsewhere.xml";
    ASSERT_TRUE(KestWriteFile(elsewhere, "someone else's"));
    const std::string pipe = m_Dir / "Pipe";
    ASSERT_TRUE(KestMakeFifo(pipe));
    ASSERT_TRUE(KestMakeSocket(m_Dir / "Socket"));
    ASSERT_EQ(0, mkdir((m_Dir / "Folder").c_str(), 0755));
    ASSERT_EQ(0, symlink(elsewhere.c_str(), (m_Dir / "LinkToFile").c_str()));
    ASSERT_EQ(0, symlink(pipe.c_str(), (m_Dir / "LinkToPipe").c_str()));
    const struct
    {
        const char* name;
        // ENXIO is expected in read mode too. POSIX lets a non-blocking read open of a FIFO
        // succeed, so the file system has to check what it opened and refuse it by itself.
        int error;
        const char* words;
    } standing[] = {{"Pipe", ENXIO, "is a FIFO, not a file"},     {"Socket", ENXIO, "is a socket, not a file"},
                    {"Folder", EISDIR, "is a folder, not a file"}, {"LinkToFile", ELOOP, "is a link, not a file"},
                    {"LinkToPipe", ELOOP, "is a link, not a file"}};
    const struct
    {
        OpenMode mode;
        const char* what;
    } modes[] = {{OpenModeRead, "read"}, {OpenModeWrite, "write"}, {OpenModeAppend, "append"}};
    for (const auto& s : standing)
        for (const auto& m : modes)
        {
            SCOPED_TRACE(std::string(s.name) + " opened to " + m.what);
            KestTestLog log;
            // Both records are emptied before each open: the last error and the kept failure are
            // separate, and either could still hold the value of the previous round.
            SetLastFileError(0);
            ClearFileFailure();
            // Set up just before the open and asked right after it, so only this open is judged. A
            // blocking open of a FIFO without a partner would otherwise hang the test.
            KestFifoWatch watch(pipe);
            FileHandle handle = m_Fs.Open((m_Dir / s.name).c_str(), m.mode, FileLocationDocuments, 0);
            EXPECT_TRUE(watch.AnsweredAtOnce()) << "the open waited";
            EXPECT_EQ(0, handle);
            if (handle)
                m_Fs.Close(&handle);
            EXPECT_EQ(s.error, GetLastFileError());
            // Only the modes that write are checked for a kept failure, since that is what a
            // failed save reports.
            if (m.mode != OpenModeRead)
            {
                EXPECT_EQ(s.error, GetLastFileFailure().error) << "a failed save would not say why";
            }
            EXPECT_TRUE(log.Contains(s.words)) << "nothing says what stands there";
            // Made new: refused for anything standing there, and nothing is written through it.
            SetLastFileError(0);
            // Creating a new file answers EEXIST for all five, links included, instead of the
            // error for their kind. That is how POSIX treats exclusive creation, which does not
            // follow a link at the name.
            handle = m_Fs.Open((m_Dir / s.name).c_str(), OpenModeWriteNew, FileLocationDocuments, 0);
            EXPECT_EQ(0, handle);
            EXPECT_EQ(EEXIST, GetLastFileError());
        }
    // The whole-file reads too, and the XML reads (through the memory file system).
    MemFileSystem memory;
    memory.Init();
    // The XML functions reach their files through the global memory file system, so one must be
    // installed for the reads below and the former one put back afterwards.
    KestFileSystem* previousMemory = SetMemFileSystem(&memory);
    for (const auto& s : standing)
    {
        SCOPED_TRACE(s.name);
        KestFifoWatch watch(pipe);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(0, m_Fs.ReadWholeFile((m_Dir / s.name).c_str(), FileLocationDocuments, 0, 100, bytes, nullptr));
        const FileLocation documents = FileLocationDocuments;
        FileHandle xml = XmlFileOpen((m_Dir / s.name).c_str(), "r", &documents);
        EXPECT_EQ(0, xml);
        if (xml)
            XmlFileClose(xml);
        EXPECT_TRUE(watch.AnsweredAtOnce()) << "a read waited";
    }
    SetMemFileSystem(previousMemory);
    memory.Shutdown();
    struct stat status;
    // The pipe must still be a FIFO: an open that replaced it with a regular file would pass the
    // error checks but fail here.
    ASSERT_EQ(0, lstat(pipe.c_str(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ("someone else's", KestReadFile(elsewhere));
    // A regular file still opens in every mode; made new only where nothing stands.
    const std::string save = Make("Save.xml", "<Save/>");
    for (const auto& m : modes)
    {
        FileHandle handle = m_Fs.Open(save.c_str(), m.mode, FileLocationDocuments, 0);
        EXPECT_NE(0, handle) << m.what;
        m_Fs.Close(&handle);
    }
    // Nothing stands at this name, so the open succeeds. Repeating it below must fail with EEXIST
    // and leave the three bytes in place, which shows that a refused open does not empty the file.
    FileHandle made = m_Fs.Open((m_Dir / "New.xml").c_str(), OpenModeWriteNew, FileLocationDocuments, 0);
    ASSERT_NE(0, made);
    EXPECT_EQ(3u, m_Fs.Write("new", 1, 3, &made));
    EXPECT_EQ(0, m_Fs.Close(&made));
    EXPECT_EQ("new", KestReadFile(m_Dir / "New.xml"));
    EXPECT_EQ(0, m_Fs.Open((m_Dir / "New.xml").c_str(), OpenModeWriteNew, FileLocationDocuments, 0));
    EXPECT_EQ(EEXIST, GetLastFileError());
    EXPECT_EQ("new", KestReadFile(m_Dir / "New.xml"));
}

// A bundle file may be a link (an asset shared between folders) and is read through it; a FIFO
// there is refused all the same, and the open does not wait on it.
TEST_F(StdioFileSystemTest, ABundleFileIsReadThroughALinkButNeverFromAFifo)
{
    const std::string asset = Make("Asset.xml", "<Asset/>");
    const std::string pipe = m_Dir / "Pipe";
    ASSERT_TRUE(KestMakeFifo(pipe));
    ASSERT_EQ(0, symlink(asset.c_str(), (m_Dir / "Linked.xml").c_str()));
    ASSERT_EQ(0, symlink(pipe.c_str(), (m_Dir / "LinkedPipe.xml").c_str()));
    // The same kind of link is refused with ELOOP under FileLocationDocuments, so the location
    // decides whether a link is followed.
    FileHandle linked = m_Fs.Open((m_Dir / "Linked.xml").c_str(), OpenModeRead, FileLocationBundle, 0);
    ASSERT_NE(0, linked);
    // Duplicating must accept the link as well, or a handle that opened through it could not be
    // copied.
    FileHandle copy = m_Fs.DuplicateFileHandle(linked, nullptr);
    EXPECT_NE(0, copy);
    m_Fs.Close(&copy);
    m_Fs.Close(&linked);
    // The second name is a link to the FIFO. It is followed and judged by what it leads to, so the
    // error is ENXIO and the message speaks of a FIFO and not of a link.
    for (const char* name : {"Pipe", "LinkedPipe.xml"})
    {
        KestTestLog log;
        KestFifoWatch watch(pipe);
        FileHandle handle = m_Fs.Open((m_Dir / name).c_str(), OpenModeRead, FileLocationBundle, 0);
        EXPECT_TRUE(watch.AnsweredAtOnce()) << name;
        EXPECT_EQ(0, handle) << name;
        EXPECT_EQ(ENXIO, GetLastFileError()) << name;
        EXPECT_TRUE(log.Contains("is a FIFO, not a file")) << name;
    }
}

// One call reads a whole file of the player's and tells apart a file read whole (an empty one
// too), nothing there, something there that is no file (and what), a file too large (with its
// size) and one that cannot be opened (with the reason): the stdio one and, for file systems
// that stand in front of another, the general one built on Open and Read.
TEST_F(StdioFileSystemTest, AWholeReadOfAPlayersFileTellsWhatItFound)
{
    KestTempDir outside;
    Make("Save.xml", "<Save/>");
    Make("Empty.xml", "");
    Make("Big.xml", std::string(100, 'b'));
    // Sparse files of 4 GB and more take no room: a size cut to 32 bits would tell them small.
    for (const auto& sparse : {std::make_pair("Four.xml", 4ull << 30), std::make_pair("FourAndTen.xml", (4ull << 30) + 10),
                               std::make_pair("FourLessOne.xml", (4ull << 30) - 1)})
    {
        Make(sparse.first, "");
        // Extending an empty file with truncate sets its size without writing any data.
        ASSERT_EQ(0, ::truncate((m_Dir / sparse.first).c_str(), off_t(sparse.second)));
    }
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(0, ::utimes((m_Dir / "Save.xml").c_str(), times));
    ASSERT_TRUE(KestWriteFile(outside / "Elsewhere.xml", "someone else's"));
    ASSERT_EQ(0, symlink((outside / "Elsewhere.xml").c_str(), (m_Dir / "Link.xml").c_str()));
    ASSERT_EQ(0, mkdir((m_Dir / "Folder.xml").c_str(), 0755));
    const std::string pipe = m_Dir / "Pipe.xml";
    ASSERT_TRUE(KestMakeFifo(pipe));
    ASSERT_TRUE(KestMakeSocket(m_Dir / "Socket.xml"));
    // One name of 300 characters, past the 255 bytes that Linux allows, so the system itself
    // answers ENAMETOOLONG.
    const std::string tooLong = std::string(300, 'n');
    const struct
    {
        std::string name;
        int result;
        int kind;
        const char* what;  // from the stdio one
        // Set only when the file could not be read for a system reason. The other outcomes,
        // refusals included, leave it at 0 and are told apart by result and kind.
        int error;
        uint64_t size;
        std::string bytes;
    } cases[] = {
        {"Save.xml", FileReadWhole, FileKindRegular, "a file", 0, 7, "<Save/>"},
        {"Empty.xml", FileReadWhole, FileKindRegular, "a file", 0, 0, ""},
        {"Missing.xml", FileReadMissing, FileKindAbsent, "nothing", 0, 0, ""},
        {"Save.xml/Inside.xml", FileReadMissing, FileKindAbsent, "nothing", 0, 0, ""},
        {"Folder.xml", FileReadNotAFile, FileKindDirectory, "a folder", 0, 0, ""},
        {"Link.xml", FileReadNotAFile, FileKindLink, "a link", 0, 0, ""},
        {"Pipe.xml", FileReadNotAFile, FileKindOther, "a FIFO", 0, 0, ""},
        {"Socket.xml", FileReadNotAFile, FileKindOther, "a socket", 0, 0, ""},
        {"Big.xml", FileReadTooLarge, FileKindRegular, "a file", 0, 100, ""},
        {"Four.xml", FileReadTooLarge, FileKindRegular, "a file", 0, 4ull << 30, ""},
        {"FourAndTen.xml", FileReadTooLarge, FileKindRegular, "a file", 0, (4ull << 30) + 10, ""},
        {"FourLessOne.xml", FileReadTooLarge, FileKindRegular, "a file", 0, (4ull << 30) - 1, ""},
        {tooLong, FileReadFailed, FileKindUnknown, "nothing", ENAMETOOLONG, 0, ""},
    };
    // Wraps m_Fs, so its ReadRegularFile is the general one that works through Open and Read. Both
    // must give the same result, kind and error for each case.
    KestChangeFailingFileSystem inFront(&m_Fs);
    for (KestFileSystem* files : {static_cast<KestFileSystem*>(&m_Fs), static_cast<KestFileSystem*>(&inFront)})
    {
        const bool stdio = files == &m_Fs;
        SCOPED_TRACE(stdio ? "stdio" : "general");
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name.substr(0, 40));
            KestTestLog log;
            KestFifoWatch watch(pipe);
            // Old contents must be gone after a failure and also after an empty file is read,
            // where the expected bytes are none.
            std::vector<uint8_t> bytes(3, 'x');
            FileReadOutcome outcome;
            // The cap is 64 bytes: the 7 bytes of Save.xml fit, while the 100 of Big.xml do not
            // and are reported with their size.
            const int read = files->ReadRegularFile((m_Dir / c.name).c_str(), FileLocationDocuments, 64, bytes,
                                                    &outcome);
            EXPECT_TRUE(watch.AnsweredAtOnce()) << "the read waited";
            EXPECT_EQ(c.result == FileReadWhole ? 1 : 0, read);
            EXPECT_EQ(c.result, outcome.result);
            EXPECT_EQ(c.kind, outcome.kind);
            EXPECT_EQ(c.error, outcome.error);
            // The general read sees a handle's 32-bit size: of a file too large, at least the cap.
            if (stdio || c.size <= 64)
            {
                EXPECT_EQ(c.size, outcome.size);
            }
            else
            {
                EXPECT_GT(outcome.size, 64u);
            }
            EXPECT_EQ(c.bytes, std::string(bytes.begin(), bytes.end()));
            if (stdio)
            {
                EXPECT_STREQ(c.what, outcome.what);
            }
            if (stdio && c.name == "Save.xml")
            {
                EXPECT_EQ(1000000u, outcome.modificationTime);
            }
            EXPECT_EQ(c.result != FileReadWhole && c.result != FileReadMissing, log.Contains("ERROR: "))
                << "only a file read whole or missing goes unsaid";
        }
    }
    EXPECT_EQ("someone else's", KestReadFile(outside / "Elsewhere.xml"));
}

// A close that fails after every byte was read (a network folder's late error) is a failed read,
// told for what it is: never a whole read, nor a "short read" of all the bytes.
TEST_F(StdioFileSystemTest, AWholeReadWhoseCloseFailsIsAFailedReadToldForWhatItIs)
{
    class CloseFails : public KestChangeFailingFileSystem
    {
    public:
        using KestChangeFailingFileSystem::KestChangeFailingFileSystem;
        // Closes the real handle first so that its slot is freed, and sets the error afterwards,
        // so nothing in the real close can overwrite the EIO.
        int Close(FileHandle* handle) override
        {
            KestChangeFailingFileSystem::Close(handle);
            SetLastFileError(EIO);
            return -1;
        }
    };
    Make("Save.xml", "<Save/>");
    CloseFails inFront(&m_Fs);
    KestTestLog log;
    std::vector<uint8_t> bytes;
    FileReadOutcome outcome;
    // All 7 bytes arrive before the close fails. They must still be thrown away, and the outcome
    // must carry the error from the close.
    EXPECT_EQ(0, inFront.ReadRegularFile((m_Dir / "Save.xml").c_str(), FileLocationDocuments, 64, bytes, &outcome));
    EXPECT_EQ(FileReadFailed, outcome.result);
    EXPECT_EQ(EIO, outcome.error);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.Contains("could not be closed"));
    EXPECT_FALSE(log.Contains("read whole"));
}
