// Name normalisation, parsed paths and the string splitter.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestPath.h"
#include "Support/KestChangeFailingFileSystem.h"
#include "Support/KestFaultFileSystem.h"
#include "Support/KestNonRegularFiles.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/time.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace
{
std::string Normalise(const char* name, char separator = '/', size_t size = KestMaxPath, int* result = nullptr)
{
    char out[KestMaxPath + 8];
    out[0] = 'X';
    int ok = NormalizePath(out, size, name, separator);
    if (result)
        *result = ok;
    return ok ? std::string(out) : std::string("<refused:") + out + ">";
}
} // namespace

TEST(NormalizePath, CollapsesSeparatorsDotsAndClimbs)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Character//CharacterDefinitions.xml", "Character/CharacterDefinitions.xml"},
        {"a//b/./c/../d\\e", "a/b/d/e"},
        {"/a//b/./c/../d\\e", "/a/b/d/e"},  // an absolute root stays absolute
        {"\\\\a\\b", "/a/b"},
        {".", "."},
        {"./", ""},
        {"a/b/../../c", "c"},
        {"..x/.y/z..", "..x/.y/z.."},
        {"/", "/"},
        {"/a/..", "/"},
        {"TileMaps//Forest//Level1.tmx", "TileMaps/Forest/Level1.tmx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalise(c.name), c.expected) << c.name;
    EXPECT_EQ(Normalise("a/b", '\\'), "a\\b");
    EXPECT_EQ(Normalise("/a//b", '\\'), "\\a\\b");
}

TEST(NormalizePath, RefusesNamesThatClimbOutOfTheirRoot)
{
    const char* climbs[] = {"../x", "a/../..", "a/../../b", "LiveData/../../etc/passwd", "/..", "/a/../../b", ".."};
    for (const char* name : climbs)
    {
        KestTestLog log;
        int result = 1;
        EXPECT_EQ(Normalise(name, '/', KestMaxPath, &result), "<refused:>") << name;
        EXPECT_EQ(result, 0) << name;
        EXPECT_TRUE(log.Contains("climbs out")) << name;
    }
}

TEST(NormalizePath, RefusesAResultThatDoesNotFit)
{
    KestTestLog log;
    int result = 1;
    EXPECT_EQ(Normalise("abc/def", '/', 8, &result), "abc/def");
    EXPECT_EQ(Normalise("abc/defg", '/', 8, &result), "<refused:>");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.Contains("too long"));
}

TEST(KestPath, ParsesFields)
{
    KestPath path;
    path.Set("C:/x/../y/z.tar.gz");
    EXPECT_EQ(path.drive, "C:");
    EXPECT_EQ(path.components, (std::vector<std::string>{"C:", "y", "z.tar.gz"}));
    EXPECT_EQ(path.GetFullPath(), "C:/y/z.tar.gz");
    EXPECT_EQ(path.fileName, "z.tar.gz");
    EXPECT_EQ(path.extension, ".gz");
    EXPECT_EQ(path.baseName, "z.tar");

    path.Set("../../a");
    EXPECT_EQ(path.GetFullPath(), "../../a");
    EXPECT_EQ(path.components, (std::vector<std::string>{"..", "..", "a"}));

    path.Set("Sprites\\\\Hero//./README");
    EXPECT_EQ(path.GetFullPath(), "Sprites/Hero/README");
    EXPECT_EQ(path.extension, "");
    EXPECT_EQ(path.baseName, "README");
    EXPECT_TRUE(path.drive.empty());

    path.Set("");
    EXPECT_TRUE(path.components.empty());
    EXPECT_TRUE(path.GetFullPath().empty());
    EXPECT_TRUE(path.fileName.empty());
}

TEST(KestPath, MakeRelative)
{
    struct Case
    {
        const char* base;
        const char* target;
        const char* expected;
    } cases[] = {
        {"a/b/c", "a/x/c", "../../x/c"},
        {"a/b", "a/b/c/d", "c/d"},
        {"a/b/c", "a", "../.."},
        {"a/b", "a/b", ""},
        {"A/b", "a/b", "../../a/b"},  // components compare case-sensitively
    };
    for (const Case& c : cases)
    {
        KestPath base, target, out;
        base.Set(c.base);
        target.Set(c.target);
        KestPath::MakeRelative(out, target, base);
        EXPECT_EQ(out.GetFullPath(), c.expected) << c.base << " -> " << c.target;
    }
}

TEST(SplitString, KeepsOrDropsEmptyPiecesAndAppends)
{
    std::vector<std::string> out{"kept"};
    SplitString("a  b ", out, " ", 1);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b"}));

    out.clear();
    SplitString("a  b ", out, " ", 0);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b", ""}));

    out.clear();
    SplitString("x/y\\z", out, "/\\", 1);
    EXPECT_EQ(out, (std::vector<std::string>{"x", "y", "z"}));

    out.clear();
    SplitString("", out, " ", 0);
    EXPECT_EQ(out, (std::vector<std::string>{""}));
}

// A file that cannot be read is kept for inspection under a name no earlier one has, so none is
// ever replaced; a copy leaves the file in place, and bytes copied already are not copied twice;
// a file moved aside is never read, so it takes a name of its own.
TEST(KeepFileAside, KeepsEachFileUnderAFreeNameAndACopyLeavesItInPlace)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    KestTestLog log;
    struct Case
    {
        const char* content;
        bool leaveInPlace;
        const char* keptAs;
    } cases[] = {{"first", false, "Inventory.xml.unreadable"},
                 {"second", false, "Inventory.xml.unreadable2"},
                 {"third", true, "Inventory.xml.unreadable3"},
                 // Met again (a second read at one start): the copy made already is the one kept;
                 {"third", true, "Inventory.xml.unreadable3"},
                 // a file moved is not read to be compared: it goes to a free name.
                 {"third", false, "Inventory.xml.unreadable4"},
                 {"second", false, "Inventory.xml.unreadable5"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(KestWriteFile(dir / "Inventory.xml", c.content));
        KeptAside kept;
        EXPECT_EQ(1, KeepFileAside(&fs, "Inventory.xml", FileLocationDocuments, c.leaveInPlace, nullptr, nullptr,
                                   &kept))
            << c.content;
        EXPECT_EQ(c.keptAs, kept.as) << c.content;
        EXPECT_EQ(c.content, KestReadFile(dir / c.keptAs)) << c.content;
        EXPECT_EQ(c.leaveInPlace, KestFileExists(dir / "Inventory.xml")) << c.content;
        EXPECT_TRUE(log.Contains(std::string("it is kept as ") + c.keptAs)) << c.content;
        EXPECT_FALSE(KestFileExists(dir / "Inventory.xml.unreadable6")) << c.content;
    }
    EXPECT_EQ("first", KestReadFile(dir / "Inventory.xml.unreadable"));
    KeptAside kept;
    EXPECT_EQ(0, KeepFileAside(&fs, "Missing.xml", FileLocationDocuments, false, nullptr, nullptr, &kept));
    EXPECT_TRUE(log.Contains("Missing.xml could not be read whole, and it could not be kept as Missing.xml.unreadable"));
    EXPECT_EQ(std::string("it could not be kept as Missing.xml.unreadable (") + std::strerror(ENOENT) + ")",
              kept.whyNot);
}

namespace
{
/// A rooted disk that tells which files were opened to be read, or read whole, and on which nothing
/// can be removed while removals are refused (as a folder of another user's would refuse them).
class WatchedDisk : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead && name)
            m_Read.insert(name);
        return KestRootedFileSystem::Open(name, mode, location, allowArchive);
    }
    int ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes, std::vector<uint8_t>& out,
                        FileReadOutcome* outcome) override
    {
        if (name)
            m_Read.insert(name);
        return KestRootedFileSystem::ReadRegularFile(name, location, maxBytes, out, outcome);
    }
    int Delete(const char* name, FileLocation location) override
    {
        if (m_RefuseRemovals)
        {
            SetLastFileError(EPERM);
            return 0;
        }
        return KestRootedFileSystem::Delete(name, location);
    }
    std::set<std::string> m_Read;
    bool m_RefuseRemovals = false;
};

/// Makes every kept name of the file taken, copy 37 the oldest: by files, or by folders that hold
/// files, a folder and a link to a file outside.
void TakeEveryKeptName(const KestTempDir& dir, const char* file, bool folders, const std::string& outside = "")
{
    for (int number = 1; number <= kMostFilesKeptAside; ++number)
    {
        const std::string kept = dir / KeptAsideName(file, number);
        if (folders)
        {
            std::filesystem::create_directories(kept + "/inside/deeper");
            ASSERT_TRUE(KestWriteFile(kept + "/inside/deeper/held.xml", "held " + std::to_string(number)));
            ASSERT_TRUE(KestWriteFile(kept + "/top.xml", "top"));
            if (!outside.empty())
            {
                ASSERT_EQ(0, symlink(outside.c_str(), (kept + "/inside/link").c_str()));
            }
        }
        else
        {
            ASSERT_TRUE(KestWriteFile(kept, "kept before " + std::to_string(number)));
        }
        const long when = 1000000 + (number == 37 ? 0 : 100 + number);
        struct timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(0, ::utimes(kept.c_str(), times));
    }
}
} // namespace

// With every name taken the oldest kept copy (by its time) makes room, whatever it is: a file, or
// a folder with all it holds (the program itself puts folders there, as damage; a link in it is
// removed, never what it points at). Only where nothing can be removed is the file not kept: it is
// said why, the file stays as it is and is held there (nothing may be written over it) until it is
// kept.
TEST(KeepFileAside, WithEveryNameTakenTheOldestMakesRoomWhateverItIsOrTheFileIsHeldWhereItIs)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    TakeEveryKeptName(dir, "Missions.xml", false);
    EXPECT_EQ(dir / "Missions.xml.unreadable100", dir / KeptAsideName("Missions.xml", 100));
    for (bool leaveInPlace : {false, true})
    {
        ASSERT_TRUE(KestWriteFile(dir / "Missions.xml", leaveInPlace ? "damaged again" : "damaged"));
        KestTestLog log;
        EXPECT_EQ(1, KeepFileAside(&fs, "Missions.xml", FileLocationDocuments, leaveInPlace, "is damaged"));
        EXPECT_TRUE(log.Contains("to make room"));
        EXPECT_EQ(0, IsFileHeldInPlace(&fs, "Missions.xml", FileLocationDocuments));
    }
    // The oldest (37) went first; then the next oldest (1).
    EXPECT_EQ("damaged", KestReadFile(dir / "Missions.xml.unreadable37"));
    EXPECT_EQ("damaged again", KestReadFile(dir / "Missions.xml.unreadable"));
    EXPECT_EQ("kept before 2", KestReadFile(dir / "Missions.xml.unreadable2"));

    // Every name a folder: the oldest folder goes, with all it holds; what a link in it points at stays.
    KestTempDir folders, outside;
    const std::string elsewhere = outside / "Elsewhere.xml";
    ASSERT_TRUE(KestWriteFile(elsewhere, "someone else's"));
    WatchedDisk other(folders.Path());
    other.Init();
    TakeEveryKeptName(folders, "Missions.xml", true, elsewhere);
    ASSERT_TRUE(KestWriteFile(folders / "Missions.xml", "damaged"));
    {
        KestTestLog log;
        KeptAside kept;
        EXPECT_EQ(1, KeepFileAside(&other, "Missions.xml", FileLocationDocuments, false, "is damaged", nullptr, &kept));
        EXPECT_EQ("Missions.xml.unreadable37", kept.as);
        EXPECT_EQ("damaged", KestReadFile(folders / "Missions.xml.unreadable37"));
        EXPECT_TRUE(log.Contains("the oldest kept copy, Missions.xml.unreadable37, was removed to make room (a folder)"));
        EXPECT_EQ("someone else's", KestReadFile(elsewhere));
        EXPECT_EQ("held 38", KestReadFile(folders / "Missions.xml.unreadable38/inside/deeper/held.xml"));
        EXPECT_EQ(0, IsFileHeldInPlace(&other, "Missions.xml", FileLocationDocuments));
    }

    // Nothing can be removed: the file is not kept, the true reason is said, and it is held in place.
    std::filesystem::remove(folders / "Missions.xml.unreadable37");
    std::filesystem::create_directories(folders / "Missions.xml.unreadable37");
    ASSERT_TRUE(KestWriteFile(folders / "Missions.xml", "damaged twice"));
    other.m_RefuseRemovals = true;
    {
        KestTestLog log;
        KeptAside kept;
        EXPECT_EQ(0, KeepFileAside(&other, "Missions.xml", FileLocationDocuments, false, "is damaged", nullptr, &kept));
        EXPECT_TRUE(log.Contains("ERROR: Missions.xml is damaged, and it cannot be kept aside: every name from "
                                 "Missions.xml.unreadable to Missions.xml.unreadable100 is taken, and none of them "
                                 "could be removed to make room"));
        EXPECT_NE(std::string::npos, kept.whyNot.find(std::strerror(EPERM))) << kept.whyNot;
        EXPECT_EQ("damaged twice", KestReadFile(folders / "Missions.xml"));
        EXPECT_EQ(1, IsFileHeldInPlace(&other, "Missions.xml", FileLocationDocuments));
    }
    other.m_RefuseRemovals = false;
    EXPECT_EQ(1, KeepFileAside(&other, "Missions.xml", FileLocationDocuments));
    EXPECT_EQ(0, IsFileHeldInPlace(&other, "Missions.xml", FileLocationDocuments));
}

// A file moved aside is never read, however large: a file refused for its size is renamed, not
// copied (a copy would take its size in memory); only a copy (leaveInPlace) reads the file.
TEST(KeepFileAside, AFileMovedAsideIsNeverRead)
{
    KestTempDir dir;
    WatchedDisk fs(dir.Path());
    fs.Init();
    for (unsigned long long size : {100ull, (16ull << 20) + 1, 60ull << 20, 4ull << 30})
    {
        SCOPED_TRACE(size);
        ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.xml", ""));
        ASSERT_EQ(0, ::truncate((dir / "SaveSlot0.xml").c_str(), off_t(size)));
        fs.m_Read.clear();
        KeptAside kept;
        ASSERT_EQ(1, KeepFileAside(&fs, "SaveSlot0.xml", FileLocationDocuments, false, "is too large", nullptr,
                                   &kept));
        EXPECT_TRUE(fs.m_Read.empty()) << "read: " << *fs.m_Read.begin();
        struct stat status;
        ASSERT_EQ(0, ::stat((dir / kept.as).c_str(), &status));
        EXPECT_EQ(off_t(size), status.st_size);
        std::filesystem::remove(dir / kept.as);
    }
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.xml", "cut"));
    EXPECT_EQ(1, KeepFileAside(&fs, "SaveSlot0.xml", FileLocationDocuments, true));
    EXPECT_EQ(1u, fs.m_Read.count("SaveSlot0.xml")) << "a copy is made of the bytes read";
}

// A link in the place of a file kept aside is moved itself, with or without leaveInPlace: what
// it points at is never read into a copy, nor changed.
TEST(KeepFileAside, ALinkIsMovedItselfAndWhatItPointsAtIsNeverCopied)
{
    KestTempDir dir, outside;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    const std::string target = outside / "Elsewhere.xml";
    ASSERT_TRUE(KestWriteFile(target, "someone else's"));
    int number = 0;
    for (bool leaveInPlace : {false, true})
        for (const std::string& pointsAt : {target, outside / "Nothing.xml"})
        {
            SCOPED_TRACE(pointsAt + (leaveInPlace ? ", left in place" : ""));
            ASSERT_EQ(0, symlink(pointsAt.c_str(), (dir / "Missions.xml").c_str()));
            KestTestLog log;
            EXPECT_EQ(1, KeepFileAside(&fs, "Missions.xml", FileLocationDocuments, leaveInPlace));
            const std::string kept = KeptAsideName("Missions.xml", ++number);
            EXPECT_EQ(FileKindLink, fs.GetFileKind(kept.c_str(), FileLocationDocuments));
            EXPECT_EQ(FileKindAbsent, fs.GetFileKind("Missions.xml", FileLocationDocuments));
            EXPECT_TRUE(log.Contains("it is a link, which is moved as it is to " + kept));
            EXPECT_EQ(0, IsFileHeldInPlace(&fs, "Missions.xml", FileLocationDocuments));
        }
    EXPECT_EQ("someone else's", KestReadFile(target));
    EXPECT_FALSE(KestFileExists(outside / "Nothing.xml"));
}

namespace
{
/// The names in a folder, sorted.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (struct dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    if (dir)
        closedir(dir);
    return names;
}
} // namespace

// A whole file written in place of another: whatever stood there (nothing, a file, a link to a
// file elsewhere or to nothing, a folder) ends as the new file, a link or a folder kept aside as
// it was and what a link points at untouched. Whatever stands where the temporary goes (a link,
// a FIFO, a file left by a cut, a folder) neither stops the write nor is written through; what
// the write left there of its own is removed, and nothing else is left beside the file.
TEST(WriteFileReplacing, PutsTheNewFileInPlaceOfWhateverStoodThere)
{
    KestTempDir outside;
    const std::string target = outside / "Elsewhere.xml";
    const struct
    {
        const char* what;
        std::function<void(const std::string& path)> plant;
        int keptKind;       // what is kept aside, FileKindAbsent when nothing is
        int temporaryKind;  // what stands where the temporary went, after
    } cases[] = {
        {"nothing", [](const std::string&) {}, FileKindAbsent, FileKindAbsent},
        {"an old file", [](const std::string& path) { ASSERT_TRUE(KestWriteFile(path, "<Old/>")); }, FileKindAbsent,
         FileKindAbsent},
        {"a link to a file elsewhere", [&](const std::string& path) { ASSERT_EQ(0, symlink(target.c_str(), path.c_str())); },
         FileKindLink, FileKindAbsent},
        {"a link to nothing",
         [&](const std::string& path) { ASSERT_EQ(0, symlink((outside / "Nothing.xml").c_str(), path.c_str())); },
         FileKindLink, FileKindAbsent},
        {"a folder", [](const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0755)); }, FileKindDirectory,
         FileKindAbsent},
        {"a link where the temporary goes",
         [&](const std::string& path) { ASSERT_EQ(0, symlink(target.c_str(), (path + ".tmp").c_str())); },
         FileKindAbsent, FileKindAbsent},
        {"a FIFO where the temporary goes", [](const std::string& path) { ASSERT_TRUE(KestMakeFifo(path + ".tmp")); },
         FileKindAbsent, FileKindAbsent},
        {"a file left where the temporary goes",
         [](const std::string& path) { ASSERT_TRUE(KestWriteFile(path + ".tmp", "<Ha")); }, FileKindAbsent,
         FileKindAbsent},
        {"a folder where the temporary goes",
         [](const std::string& path) {
             ASSERT_TRUE(KestWriteFile(path, "<Old/>"));
             ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0755));
         },
         FileKindAbsent, FileKindDirectory},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTempDir dir;
        KestRootedFileSystem fs(dir.Path());
        fs.Init();
        ASSERT_TRUE(KestWriteFile(target, "someone else's"));
        c.plant(dir / "Inventory.xml");
        KestFifoWatch watch(dir / "Inventory.xml.tmp");
        EXPECT_EQ(1, WriteFileReplacing(&fs, "Inventory.xml", FileLocationDocuments, std::string("<New/>").data(), 6));
        EXPECT_TRUE(watch.AnsweredAtOnce());
        EXPECT_EQ(FileKindRegular, fs.GetFileKind("Inventory.xml", FileLocationDocuments));
        EXPECT_EQ("<New/>", KestReadFile(dir / "Inventory.xml"));
        EXPECT_EQ(c.keptKind, fs.GetFileKind("Inventory.xml.unreadable", FileLocationDocuments));
        EXPECT_EQ(c.temporaryKind, fs.GetFileKind("Inventory.xml.tmp", FileLocationDocuments));
        std::set<std::string> expected = {"Inventory.xml"};
        if (c.keptKind != FileKindAbsent)
            expected.insert("Inventory.xml.unreadable");
        if (c.temporaryKind != FileKindAbsent)
            expected.insert("Inventory.xml.tmp");
        EXPECT_EQ(expected, Listing(dir.Path()));
        EXPECT_EQ("someone else's", KestReadFile(target));
        EXPECT_FALSE(KestFileExists(outside / "Nothing.xml"));
        // And again: the folder still there does not stop the next write either.
        EXPECT_EQ(1, WriteFileReplacing(&fs, "Inventory.xml", FileLocationDocuments, std::string("<Newer/>").data(), 8));
        EXPECT_EQ("<Newer/>", KestReadFile(dir / "Inventory.xml"));
        EXPECT_EQ(expected, Listing(dir.Path()));
    }
}

// Whichever step fails (the open, the write, the flush, the close, the rename) the old file is
// whole, no temporary is left (also one made under another name, where a folder stands at the
// usual one), and the reason is kept for the log and the caller.
TEST(WriteFileReplacing, AFailedStepLeavesTheOldFileWholeAndKeepsTheReason)
{
    for (bool folderAtTemporary : {false, true})
    {
        SCOPED_TRACE(folderAtTemporary ? "a folder where the temporary goes" : "nothing where the temporary goes");
        KestTempDir dir;
        std::set<std::string> expected = {"Missions.xml"};
        if (folderAtTemporary)
        {
            ASSERT_EQ(0, mkdir((dir / "Missions.xml.tmp").c_str(), 0755));
            expected.insert("Missions.xml.tmp");
        }
        // With a folder in the way the first open is refused, and the steps are one more.
        const int steps = folderAtTemporary ? 6 : 5;
        for (int step = 1; step <= steps; ++step)
        {
            SCOPED_TRACE("failing step " + std::to_string(step));
            KestFaultFileSystem fs(dir.Path());
            fs.Init();
            ASSERT_TRUE(KestWriteFile(dir / "Missions.xml", "<Old/>"));
            fs.Arm(step);
            KestTestLog log;
            EXPECT_EQ(0, WriteFileReplacing(&fs, "Missions.xml", FileLocationDocuments, std::string(4000, 'n').data(),
                                            4000));
            EXPECT_TRUE(fs.HasFailed());
            EXPECT_EQ("<Old/>", KestReadFile(dir / "Missions.xml"));
            EXPECT_EQ(expected, Listing(dir.Path()));
            EXPECT_TRUE(log.Contains("ERROR: Missions.xml could not be")) << "the failure is not logged";
        }
        // The system's reason outlives the removal of the temporary.
        KestRootedFileSystem disk(dir.Path());
        disk.Init();
        KestChangeFailingFileSystem fs(&disk);
        for (int error : {ENOSPC, EROFS})
        {
            fs.FailChangesWith(error);
            ClearFileFailure();
            KestTestLog log;
            EXPECT_EQ(0, WriteFileReplacing(&fs, "Missions.xml", FileLocationDocuments, "<New/>", 6));
            EXPECT_EQ(error, GetLastFileError());
            EXPECT_EQ(error, GetLastFileFailure().error);
            EXPECT_TRUE(log.Contains(std::string("Missions.xml could not be written (") + std::strerror(error) + ")"));
            EXPECT_EQ("<Old/>", KestReadFile(dir / "Missions.xml"));
            EXPECT_EQ(expected, Listing(dir.Path()));
        }
    }
}

// Two writes of the same file at once each write a temporary of their own: the file ends as one
// of them whole, never a mix, and nothing is left beside it.
TEST(WriteFileReplacing, WritesOfTheSameFileAtOnceNeverMix)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    const std::string first(256 * 1024, 'a');
    const std::string second(128 * 1024, 'b');
    std::atomic<int> failed{0};
    auto writes = [&](const std::string& bytes) {
        for (int i = 0; i < 20; ++i)
            if (WriteFileReplacing(&fs, "Missions.xml", FileLocationDocuments, bytes.data(), bytes.size()) != 1)
                ++failed;
    };
    std::thread one(writes, std::cref(first));
    std::thread two(writes, std::cref(second));
    one.join();
    two.join();
    EXPECT_EQ(0, failed.load());
    const std::string held = KestReadFile(dir / "Missions.xml");
    EXPECT_TRUE(held == first || held == second) << held.size() << " bytes, not one write's";
    EXPECT_EQ(std::set<std::string>{"Missions.xml"}, Listing(dir.Path()));
}

// Putting a file on the disk: the file and its folder, or the folder alone once the file is
// gone; a folder that is not there is a failure with the system's reason kept.
TEST(SyncToDisk, PutsFilesAndFoldersOnTheDiskAndKeepsTheReasonOfAFailure)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    ASSERT_TRUE(KestWriteFile(dir / "Save.xml", "<Save/>"));
    EXPECT_EQ(1, fs.SyncToDisk("Save.xml", FileLocationDocuments));
    EXPECT_EQ(1, fs.SyncToDisk("Removed.xml", FileLocationDocuments));
    KestTestLog log;
    SetLastFileError(0);
    EXPECT_EQ(0, fs.SyncToDisk("NoFolder/Save.xml", FileLocationDocuments));
    EXPECT_EQ(ENOENT, GetLastFileError());
    EXPECT_TRUE(log.Contains("No such file or directory"));
    // A rename reaches the disk whole: the renamed file reads as written.
    ASSERT_TRUE(KestWriteFile(dir / "Save.xml.tmp", "<Save New=\"1\"/>"));
    EXPECT_EQ(1, fs.RenameFile("Save.xml.tmp", "Save.xml", FileLocationDocuments));
    EXPECT_EQ("<Save New=\"1\"/>", KestReadFile(dir / "Save.xml"));
    EXPECT_EQ(0, fs.RenameFile("Save.xml.tmp", "Save.xml", FileLocationDocuments));
    EXPECT_EQ(ENOENT, GetLastFileError());
}
