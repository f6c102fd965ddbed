// Name normalisation, parsed paths and the string splitter.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestPath.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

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
// ever replaced; a copy leaves the file in place; bytes kept already are not kept twice.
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
                 // Met again (a second read at one start): the copy made already is the one kept,
                 {"third", true, "Inventory.xml.unreadable3"},
                 // and a file to be moved whose bytes are kept goes out of the way.
                 {"third", false, "Inventory.xml.unreadable3"},
                 {"second", false, "Inventory.xml.unreadable2"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(KestWriteFile(dir / "Inventory.xml", c.content));
        EXPECT_EQ(1, KeepFileAside(&fs, "Inventory.xml", FileLocationDocuments, c.leaveInPlace)) << c.content;
        EXPECT_EQ(c.content, KestReadFile(dir / c.keptAs)) << c.content;
        EXPECT_EQ(c.leaveInPlace, KestFileExists(dir / "Inventory.xml")) << c.content;
        EXPECT_TRUE(log.Contains(std::string("it is kept as ") + c.keptAs)) << c.content;
        EXPECT_FALSE(KestFileExists(dir / "Inventory.xml.unreadable4")) << c.content;
    }
    EXPECT_EQ("first", KestReadFile(dir / "Inventory.xml.unreadable"));
    EXPECT_EQ(0, KeepFileAside(&fs, "Missing.xml", FileLocationDocuments));
    EXPECT_TRUE(log.Contains("Missing.xml could not be read whole, and it could not be kept as Missing.xml.unreadable"));
}

// With every name taken the file cannot be kept: it is said so, the file stays as it is and is held
// there (nothing may be written over it) until a name is free and it is kept.
TEST(KeepFileAside, AFileWithEveryNameTakenStaysWhereItIsAndIsHeldThere)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    for (int number = 1; number <= kMostFilesKeptAside; ++number)
        ASSERT_TRUE(KestWriteFile(dir / KeptAsideName("Missions.xml", number), "kept before " + std::to_string(number)));
    EXPECT_EQ(dir / "Missions.xml.unreadable100", dir / KeptAsideName("Missions.xml", 100));
    for (bool leaveInPlace : {false, true})
    {
        ASSERT_TRUE(KestWriteFile(dir / "Missions.xml", "damaged"));
        KestTestLog log;
        EXPECT_EQ(0, KeepFileAside(&fs, "Missions.xml", FileLocationDocuments, leaveInPlace, "is damaged"));
        EXPECT_TRUE(log.Contains("ERROR: Missions.xml is damaged, and it cannot be kept aside: every name from "
                                 "Missions.xml.unreadable to Missions.xml.unreadable100 is taken"));
        EXPECT_EQ("damaged", KestReadFile(dir / "Missions.xml"));
        EXPECT_EQ("kept before 100", KestReadFile(dir / "Missions.xml.unreadable100"));
        EXPECT_EQ(1, IsFileHeldInPlace(&fs, "Missions.xml", FileLocationDocuments));
        EXPECT_EQ(0, IsFileHeldInPlace(&fs, "Inventory.xml", FileLocationDocuments));
    }
    std::remove((dir / "Missions.xml.unreadable7").c_str());
    EXPECT_EQ(1, KeepFileAside(&fs, "Missions.xml", FileLocationDocuments));
    EXPECT_EQ("damaged", KestReadFile(dir / "Missions.xml.unreadable7"));
    EXPECT_EQ(0, IsFileHeldInPlace(&fs, "Missions.xml", FileLocationDocuments));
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
