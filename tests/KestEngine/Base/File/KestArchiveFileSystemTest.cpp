// Asset archives: lookups, member reads, the mount sequence with update
// archives, damaged archives, and opening and closing from several threads.

#include "KestEngine/Base/File/KestArchiveFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Gives each test its own temporary folder, with a file system rooted in it and installed as the
// main one. Archives are written into the folder and then opened by name through m_Fs.
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Fs.Init();
        // The setter returns the file system it replaces, which is kept so that TearDown can put
        // it back after the shutdown.
        m_PreviousMain = SetMainFileSystem(&m_Fs);
    }
    void TearDown() override
    {
        m_Fs.Shutdown();
        SetMainFileSystem(m_PreviousMain);
    }
    // Reads a whole file through the same calls as other code. A handle of 0 gives the text
    // "<missing>", which keeps an absent file apart from an empty one.
    std::string ReadAll(const char* name)
    {
        FileHandle h = m_Fs.Open(name, OpenModeRead, FileLocationBundle, 1);
        if (!h)
            return "<missing>";
        std::string out(m_Fs.GetFileSize(&h), '\0');
        // The read is skipped for an empty file, as there is no first byte to point to. Cutting
        // the text to the count read makes a short read visible in the comparison.
        size_t got = out.empty() ? 0 : m_Fs.Read(&out[0], 1, out.size(), &h);
        out.resize(got);
        m_Fs.Close(&h);
        return out;
    }

    // Must stay above m_Fs: members are built in the order of declaration, and m_Fs takes its root
    // from this folder.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Fs{m_Dir.Path()};
    KestFileSystem* m_PreviousMain = nullptr;
};
} // namespace

TEST_F(ArchiveTest, LookupsFoldSeparatorsButKeepCase)
{
    // Both versions of the directory layout must behave alike in name lookups; they differ only in
    // the stored times.
    for (uint32_t version : {1u, 2u})
    {
        KestWadWriter wad(version);
        wad.Add("Sprites\\Hero.png", "hero", 1234);
        wad.Add("Data/Slash.xml", "written with slashes");
        ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
        ASSERT_EQ(m_Fs.OpenWadFile("Assets.wad", FileLocationBundle), 1);
        // Names are reduced before the lookup, so "UI/../Sprites/./Hero.png" works although the
        // archive holds no UI folder. A folder name alone is not a member, and a different case
        // does not match.
        struct Case
        {
            const char* name;
            const char* expected;
        } cases[] = {
            {"Sprites\\Hero.png", "hero"},      {"Sprites/Hero.png", "hero"},
            {"/Sprites//Hero.png", "hero"},     {"UI/../Sprites/./Hero.png", "hero"},
            {"sprites\\hero.png", "<missing>"}, {"Sprites", "<missing>"},
            {"Data\\Slash.xml", "written with slashes"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ReadAll(c.name), c.expected) << "version " << version << ": " << c.name;
        // Starts at 99 so that the 0 expected for version 1 must have been written by the call,
        // which still reports success.
        uint32_t time = 99;
        EXPECT_EQ(m_Fs.GetFileModificationTime("Sprites/Hero.png", &time, FileLocationBundle, 1), 1);
        EXPECT_EQ(time, version >= 2 ? 1234u : 0u);
        // The archive is closed before the next round writes a new one under the same name.
        EXPECT_EQ(m_Fs.CloseWadFile(), 1);
    }
}

TEST_F(ArchiveTest, ArchiveNamesHaveNoRootButStdioNamesKeepTheirs)
{
    struct Case
    {
        const char* name;
        const char* archive;
        // The leading separator is what differs: the archive form drops it, so "/" shrinks to
        // nothing, while the stdio form keeps it. Neither adds one, as "Data/x/../Slash.xml"
        // shows.
        const char* stdio;
    } cases[] = {
        {"/Sprites//Hero.png", "Sprites\\Hero.png", "/Sprites/Hero.png"},
        {"\\UI\\.\\Logo.png", "UI\\Logo.png", "/UI/Logo.png"},
        {"Data/x/../Slash.xml", "Data\\Slash.xml", "Data/Slash.xml"},
        {"/", "", "/"},
    };
    WadFileSystem& wad = m_Fs.GetWadFileSystem();
    StdioFileSystem stdio(0);
    for (const Case& c : cases)
    {
        char out[KestMaxPath];
        ASSERT_EQ(wad.GetFullFilePath(out, sizeof(out), c.name, FileLocationBundle), 1) << c.name;
        EXPECT_STREQ(out, c.archive) << c.name;
        ASSERT_EQ(stdio.GetFullFilePath(out, sizeof(out), c.name, FileLocationAsGiven), 1) << c.name;
        EXPECT_STREQ(out, c.stdio) << c.name;
    }
}

TEST_F(ArchiveTest, ListingFiltersDirectoriesByExtensionLikeFiles)
{
    KestWadWriter wad;
    wad.Add("UI\\Logo.png", "logo");
    wad.Add("UI\\Notes.txt", "notes");
    wad.Add("UI\\Menus\\Main.xml", "menu");
    // Only members are added, so the folders in the listing come from the paths of their members.
    // Main.xml and Inner.bin lie one level deeper and must not appear themselves.
    wad.Add("UI\\Pack.png\\Inner.bin", "in a folder named like an image");
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ASSERT_EQ(m_Fs.OpenWadFile("Assets.wad", FileLocationBundle), 1);

    // Joins the entries into one text and marks folders with a slash, so order, kind and number
    // are compared at once. A null list and an empty list both mean no filter.
    auto list = [&](const std::vector<std::string>* include, const std::vector<std::string>* exclude) {
        std::vector<DirEntry> out;
        EXPECT_EQ(m_Fs.ListDir("UI", out, ListFilesAndDirectories, include, exclude, FileLocationBundle), 0);
        std::string names;
        for (const DirEntry& e : out)
            names += e.name + (e.isDirectory ? "/ " : " ");
        return names;
    };
    const std::vector<std::string> png{".png"};
    const std::vector<std::string> none;
    EXPECT_EQ(list(nullptr, nullptr), "Logo.png Menus/ Notes.txt Pack.png/ ");
    EXPECT_EQ(list(&none, nullptr), "Logo.png Menus/ Notes.txt Pack.png/ ");
    // A folder without a '.' has no extension and is left out, one named like an image stays.
    EXPECT_EQ(list(&png, nullptr), "Logo.png Pack.png/ ");
    // Excluding works on the same extension, so the folder Pack.png goes out together with
    // Logo.png, and Menus stays.
    EXPECT_EQ(list(nullptr, &png), "Menus/ Notes.txt ");
}

TEST_F(ArchiveTest, VersionOneTimesAllMatch)
{
    KestWadWriter wad(1);
    wad.Add("a.txt", "a", 100);
    wad.Add("b.txt", "b", 900);
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ASSERT_EQ(m_Fs.OpenWadFile("Assets.wad", FileLocationBundle), 1);
    // The times 100 and 900 given to the writer do not count: version 1 reports 0 for its members,
    // so two of them compare as equal.
    EXPECT_EQ(m_Fs.FileModificationTimesMatch("a.txt", "b.txt"), 1);
}

TEST_F(ArchiveTest, MemberReadsStayInsideTheMember)
{
    KestWadWriter wad;
    wad.Add("first.bin", "AAAA");
    wad.Add("member.bin", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");  // 42 bytes
    wad.Add("last.bin", "ZZZZ");
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ASSERT_EQ(m_Fs.OpenWadFile("Assets.wad", FileLocationBundle), 1);

    FileHandle h = m_Fs.Open("member.bin", OpenModeRead, FileLocationBundle, 1);
    // Archive handles are numbered from 4097, well above the stdio handles, which start at 1.
    ASSERT_EQ(h, 4097);
    EXPECT_EQ(m_Fs.GetFileSize(&h), 42u);
    EXPECT_EQ(m_Fs.Seek(&h, 36, SeekFromStart), 0);
    char buffer[64] = {};
    // Elements are read whole or not at all: 42 - 36 = 6 bytes hold one element of 4, and the
    // remaining "ef" is still there for GetChar.
    EXPECT_EQ(m_Fs.Read(buffer, 4, 10, &h), 1u);  // 6 bytes left: one whole element
    EXPECT_STREQ(buffer, "abcd");
    // Being short of bytes for an element is not the end of the file; the end is reported only
    // after a read finds no byte left.
    EXPECT_EQ(m_Fs.IsEof(&h), 0);
    EXPECT_EQ(m_Fs.GetChar(&h), 'e');
    EXPECT_EQ(m_Fs.GetChar(&h), 'f');
    EXPECT_EQ(m_Fs.GetChar(&h), -1);  // the next member's bytes are not this member's
    EXPECT_EQ(m_Fs.IsEof(&h), 1);

    // The seek reports failure yet moves the position to 42 + 5 = 47, from where nothing can be
    // read. The next seek brings it back to 40, two bytes before the end.
    EXPECT_EQ(m_Fs.Seek(&h, 5, SeekFromEnd), -1);
    EXPECT_EQ(m_Fs.Tell(&h), 47);
    EXPECT_EQ(m_Fs.Read(buffer, 1, 4, &h), 0u);
    EXPECT_EQ(m_Fs.Seek(&h, -2, SeekFromEnd), 0);
    EXPECT_EQ(m_Fs.Read(buffer, 1, 64, &h), 2u);
    EXPECT_EQ(m_Fs.Seek(&h, -1, SeekFromStart), -1);
    // Members can only be read: writing returns 0 and leaves the archive as it is.
    EXPECT_EQ(m_Fs.Write("x", 1, 1, &h), 0u);
    EXPECT_EQ(m_Fs.PutChar('x', &h), 0);
    EXPECT_EQ(m_Fs.Close(&h), 0);
    // A handle can be closed once; the second try on the same variable gives -1.
    EXPECT_EQ(m_Fs.Close(&h), -1);
}

TEST_F(ArchiveTest, SixteenMembersOpenAtOnceAndCloseWadFileWaitsForThem)
{
    KestWadWriter wad;
    // One member more than there are handles, with the contents "a" to "q".
    for (int i = 0; i < 17; ++i)
        wad.Add("f" + std::to_string(i), std::string(1, char('a' + i)));
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ASSERT_EQ(m_Fs.OpenWadFile("Assets.wad", FileLocationBundle), 1);
    std::vector<FileHandle> handles;
    for (int i = 0; i < 16; ++i)
    {
        handles.push_back(m_Fs.Open(("f" + std::to_string(i)).c_str(), OpenModeRead, FileLocationBundle, 1));
        EXPECT_EQ(handles.back(), 4097 + i);
    }
    KestTestLog log;
    // The member exists, but with all sixteen handles taken Open returns 0, the same answer as for
    // a name that is not found.
    EXPECT_EQ(m_Fs.Open("f16", OpenModeRead, FileLocationBundle, 1), 0);
    // The call does not block: it returns 0 at once and keeps the archive mounted. Once the
    // handles are closed, the same call succeeds.
    EXPECT_EQ(m_Fs.CloseWadFile(), 0);
    EXPECT_TRUE(log.Contains("Can not CloseWadFile while in use!"));
    for (FileHandle h : handles)
        m_Fs.Close(&h);
    EXPECT_EQ(ReadAll("f16"), "q");
    EXPECT_EQ(m_Fs.CloseWadFile(), 1);
    EXPECT_EQ(ReadAll("f16"), "<missing>");
}

TEST_F(ArchiveTest, MountedArchivesLeaveTheStdioHandlesFree)
{
    for (const char* name : {"Assets.wad", "Update_00.wad", "Update_01.wad"})
    {
        KestWadWriter wad;
        wad.Add("x", "x");
        ASSERT_TRUE(wad.WriteTo(m_Dir / name));
    }
    // Three archives stay mounted during the loop below.
    ASSERT_EQ(KestMountArchives(&m_Fs), 3);
    std::vector<FileHandle> handles;
    for (int i = 0; i < 32; ++i)
    {
        handles.push_back(m_Fs.Open(("save" + std::to_string(i)).c_str(), OpenModeWrite, FileLocationDocuments, 0));
        // Handles 1 to 32 are all handed out, so no mounted archive occupies a stdio handle for
        // its own file.
        EXPECT_EQ(handles.back(), i + 1);
    }
    for (FileHandle h : handles)
        m_Fs.Close(&h);
}

TEST_F(ArchiveTest, UpdateArchivesOverrideAssetsAndTheSequenceStopsAtAGap)
{
    KestWadWriter assets;
    assets.Add("UI\\Logo.png", "assets logo");
    assets.Add("UI\\Button.png", "assets button");
    ASSERT_TRUE(assets.WriteTo(m_Dir / "Assets.wad"));
    KestWadWriter update0;
    update0.Add("UI\\Logo.png", "update logo");
    ASSERT_TRUE(update0.WriteTo(m_Dir / "Update_00.wad"));
    KestWadWriter update2;
    update2.Add("UI\\Logo.png", "never mounted");
    // Update_01.wad is not written, so the sequence ends after Update_00.wad and this archive
    // stays out. The count of 2 is the assets plus one update.
    ASSERT_TRUE(update2.WriteTo(m_Dir / "Update_02.wad"));

    EXPECT_EQ(KestMountArchives(&m_Fs), 2);
    EXPECT_EQ(m_Fs.GetLooseFileFallback(), 0);  // restored after mounting
    EXPECT_EQ(ReadAll("UI/Logo.png"), "update logo");
    EXPECT_EQ(ReadAll("UI/Button.png"), "assets button");
    FileInfo info{};
    EXPECT_EQ(m_Fs.GetFileInfo("UI/Logo.png", &info), 1);
    // The index follows the mount order, assets 0 and first update 1. Lookups prefer the higher
    // index, which is how an update replaces a file.
    EXPECT_EQ(info.archiveIndex, 1);
    EXPECT_EQ(m_Fs.GetFileInfo("UI/Button.png", &info), 1);
    EXPECT_EQ(info.archiveIndex, 0);

    // Directory listings come from every archive, newest first, duplicates included.
    std::vector<DirEntry> out;
    // Written in capitals on purpose: the extension filter ignores case, unlike the name lookup.
    std::vector<std::string> png{".PNG"};
    EXPECT_EQ(m_Fs.ListDir("UI", out, ListFiles, &png, nullptr, FileLocationBundle), 0);
    std::vector<std::string> names;
    for (const DirEntry& e : out)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Logo.png", "Button.png", "Logo.png"}));  // update first

    // Emptied first so that the size counts this listing alone: one "UI" for each of the two
    // archives.
    out.clear();
    m_Fs.ListDir("", out, ListDirectories, nullptr, nullptr, FileLocationBundle);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, "UI");
    EXPECT_EQ(out[0].isDirectory, 1);
}

TEST_F(ArchiveTest, WithoutAssetsTheUpdatesAreStillMounted)
{
    KestWadWriter update0;
    update0.Add("only.txt", "from update");
    ASSERT_TRUE(update0.WriteTo(m_Dir / "Update_00.wad"));
    // An absent Assets.wad does not end the sequence, unlike a gap between the updates.
    EXPECT_EQ(KestMountArchives(&m_Fs), 1);
    EXPECT_EQ(ReadAll("only.txt"), "from update");
}

TEST_F(ArchiveTest, DamagedArchivesAreRefusedWithALogLine)
{
    KestWadWriter wad(2);
    wad.Add("a.txt", "alpha");
    wad.Add("b.txt", "beta");
    // One sound image is built, and most cases change a single spot in a copy, so each refusal can
    // be traced to that spot.
    const std::string good = wad.Build();
    const uint32_t directory = wad.DirectoryOffset();
    // The directory opens with a count of four bytes, and the records follow.
    const size_t firstRecord = directory + 4;
    // A record starts with its name and a closing zero, 5 + 1 = 6 bytes for the first one. The
    // offset word comes next and the size word four bytes after it.
    const size_t firstOffsetWord = firstRecord + 6;  // after "a.txt\0"

    struct Case
    {
        const char* what;
        std::string image;
        const char* logged;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", "", "too short"});
    cases.push_back({"bad magic", "DATy" + good.substr(4), "DATx"});
    {
        std::string image = good;
        // The header word at byte 8 holds the directory offset. Two bytes before the end leaves no
        // room for the four-byte count.
        KestPatchLE32(image, 8, uint32_t(good.size()) - 2);
        cases.push_back({"directory past the end", image, "directory offset"});
    }
    {
        std::string image = good;
        KestPatchLE32(image, directory, 0xFFFFFFF0u);
        cases.push_back({"absurd count", image, "entry count"});
    }
    {
        std::string image = good;
        // Two records are present, so a count of 3 is plausible by itself and is caught only
        // against the space left in the directory.
        KestPatchLE32(image, directory, 3);
        cases.push_back({"count above the records", image, "entry count"});
    }
    {
        std::string image = good;
        // The offset alone still lies inside the image, but 5 bytes of "alpha" starting two bytes
        // before the end do not fit.
        KestPatchLE32(image, firstOffsetWord, uint32_t(good.size()) - 2);
        cases.push_back({"entry past the end", image, "past the end"});
    }
    {
        std::string image = good;
        KestPatchLE32(image, firstOffsetWord + 4, 0x7FFFFFFFu);
        cases.push_back({"entry size past the end", image, "past the end"});
    }
    {
        // Cutting 5 bytes leaves the count and the first record intact and ends the image inside
        // the last record.
        std::string image = good.substr(0, good.size() - 5);
        cases.push_back({"truncated directory", image, "ends inside"});
    }
    {
        KestWadWriter longName(1);
        longName.Add(std::string(600, 'n'), "x");
        cases.push_back({"unterminated name", longName.Build(), "no terminated name"});
    }
    for (const Case& c : cases)
    {
        ASSERT_TRUE(KestWriteFile(m_Dir / "Broken.wad", c.image));
        // A new capture per case, so a line logged for an earlier image cannot satisfy this one.
        KestTestLog log;
        EXPECT_EQ(m_Fs.OpenWadFile("Broken.wad", FileLocationBundle), 0) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << (log.m_Entries.empty() ? "" : log.m_Entries[0].message);
        // A refused archive must leave nothing mounted, or later lookups would search a half-read
        // directory.
        EXPECT_FALSE(m_Fs.GetWadFileSystem().IsMounted()) << c.what;
    }
    ASSERT_TRUE(KestWriteFile(m_Dir / "Good.wad", good));
    EXPECT_EQ(m_Fs.OpenWadFile("Good.wad", FileLocationBundle), 1);
    EXPECT_EQ(ReadAll("b.txt"), "beta");
    EXPECT_EQ(m_Fs.OpenWadFile("Missing.wad", FileLocationBundle), 0);
    // The failed open of Missing.wad neither adds an archive nor drops the good one.
    EXPECT_EQ(m_Fs.GetWadFileSystem().GetArchiveCount(), 1);
}

TEST_F(ArchiveTest, ThreadsOpenReadAndCloseAtTheSameTime)
{
    KestTestThreading threading;
    KestWadWriter wad;
    const int kMembers = 24;
    // Each member has its own length and its own letter, for example 3002 times 'C' for number 2.
    // Bytes or sizes taken from another member therefore show up in the comparison.
    for (int i = 0; i < kMembers; ++i)
        wad.Add("Audio\\Track" + std::to_string(i) + ".ogg", std::string(3000 + size_t(i), char('A' + i)));
    ASSERT_TRUE(wad.WriteTo(m_Dir / "Assets.wad"));
    ASSERT_EQ(KestMountArchives(&m_Fs), 1);

    std::atomic<int> failures{0};
    std::atomic<int> opened{0};
    // Results go into atomic counters, which the main thread checks after the joins.
    auto worker = [&](int seed) {
        for (int round = 0; round < 200; ++round)
        {
            // The factor 7 spreads the starting points: seeds 0 to 7 begin at members 0, 7, 14,
            // 21, 4, 11, 18 and 1, and then walk through all 24.
            int i = (seed * 7 + round) % kMembers;
            std::string name = "Audio/Track" + std::to_string(i) + ".ogg";
            FileHandle h = m_Fs.Open(name.c_str(), OpenModeRead, FileLocationBundle, 1);
            if (!h)
                continue;  // all 16 handles taken at this moment
            ++opened;
            std::string data(m_Fs.GetFileSize(&h), '\0');
            if (data.size() != 3000 + size_t(i) || m_Fs.Read(&data[0], 1, data.size(), &h) != data.size() ||
                data != std::string(data.size(), char('A' + i)))
                ++failures;
            m_Fs.Close(&h);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Without this check a run in which every Open returned 0 would also end with no failures.
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(m_Fs.CloseWadFile(), 1);  // every handle came back
}
