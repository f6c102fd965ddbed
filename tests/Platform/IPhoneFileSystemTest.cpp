// The platform file system's roots and how names map onto them.

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/ServiceLog.h"
#include "Support/KestNonRegularFiles.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <functional>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives an empty string when the path does not exist. Tests that expect a folder not yet made
// therefore resolve the existing parent and append the rest, as in RealPath(m_Dir.Path()) +
// "/docs".
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Cwd()
{
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof(cwd)) ? std::string(cwd) : std::string();
}

// Reads the Linux link to the running executable and cuts the last component, so "/a/b/tests"
// gives "/a/b". A failed read gives an empty string.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink writes no terminating zero, which is why the call above leaves one byte spare. A
    // result of -1 puts the zero at index 0.
    path[n > 0 ? n : 0] = 0;
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

// Restores an environment variable at the end of a test.
class ScopedEnv
{
public:
    // The old value is copied before the variable changes, because setenv may invalidate the
    // pointer getenv returned. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old)
            m_Old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // m_bHad keeps "was unset" apart from "was set to an empty string", so each is restored as it
    // was.
    ~ScopedEnv()
    {
        if (m_bHad)
            ::setenv(m_Name, m_Old.c_str(), 1);
        else
            ::unsetenv(m_Name);
    }

private:
    // Borrowed, not copied: the name must outlive the object, and the tests pass string literals.
    const char* m_Name;
    std::string m_Old;
    bool m_bHad;
};

// Gives each test a fresh temporary folder with a bundle root that exists and a documents root
// that does not. The roots are set before Init, and the file system is installed as the main one
// for the length of the test.
class IPhoneFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::mkdir((m_Dir / "data").c_str(), 0775);
        m_Fs.SetBundleRoot((m_Dir / "data").c_str());
        m_Fs.SetDocumentsRoot((m_Dir / "docs").c_str());
        ASSERT_EQ(m_Fs.Init(), 1);
        // Code that asks for the main file system gets the fixture's from here on. The one it
        // displaced is kept so TearDown can put it back.
        m_PreviousMain = SetMainFileSystem(&m_Fs);
    }
    void TearDown() override
    {
        m_Fs.Shutdown();
        SetMainFileSystem(m_PreviousMain);
    }
    // Turns a refusal into a plain string, so a table of cases can list refused names beside
    // resolved paths.
    std::string Resolve(const char* name, FileLocation location)
    {
        char out[KestMaxPath];
        return m_Fs.GetFullFilePath(out, sizeof(out), name, location) ? std::string(out) : std::string("<refused>");
    }
    // Opens, sizes, reads and closes in one go. "<missing>" means Open gave no handle, which
    // differs from the empty string that an empty file yields.
    std::string ReadAll(const char* name, FileLocation location)
    {
        FileHandle h = m_Fs.Open(name, OpenModeRead, location, 1);
        if (!h)
            return "<missing>";
        std::string out(m_Fs.GetFileSize(&h), '\0');
        // With an element size of 1 the result counts bytes. An empty file skips the read, and the
        // resize below makes a short read show up as a shorter string.
        size_t got = out.empty() ? 0 : m_Fs.Read(&out[0], 1, out.size(), &h);
        out.resize(got);
        m_Fs.Close(&h);
        return out;
    }

    // Declared before m_Fs so that it is destroyed after it: members go in reverse order, and the
    // folder outlives the file system that uses it.
    KestTempDir m_Dir;
    IPhoneFileSystem m_Fs;
    KestFileSystem* m_PreviousMain = nullptr;
};
} // namespace

TEST_F(IPhoneFileSystemTest, LocationsMapOntoTheirRoots)
{
    const std::string bundle = RealPath(m_Dir / "data");
    // Only the parent is resolved, since the documents folder itself does not exist yet.
    const std::string docs = RealPath(m_Dir.Path()) + "/docs";
    EXPECT_EQ(m_Fs.GetBundleRoot(), bundle);
    EXPECT_EQ(m_Fs.GetDocumentsRoot(), docs);
    // Repeated slashes collapse, and ".." is accepted while the name stays within its root:
    // "data/../b.xml" goes down one and back up one. "LiveData/../../x.xml" goes one down and two
    // up, ending above the root, and is refused. Absolute names bypass the root, downloads share
    // the documents root, and a name taken as given gets no root but still may not start by
    // climbing.
    struct Case
    {
        const char* name;
        FileLocation location;
        std::string expected;
    } cases[] = {
        {"Levels//Levels.xml", FileLocationBundle, bundle + "/Levels/Levels.xml"},
        {"Levels//Levels.xml", FileLocationDocuments, docs + "/Levels/Levels.xml"},
        {"Levels//Levels.xml", FileLocationDownloads, docs + "/Levels/Levels.xml"},
        {"Levels//Levels.xml", FileLocationAsGiven, "Levels/Levels.xml"},
        {"data/../b.xml", FileLocationBundle, bundle + "/b.xml"},
        {"/etc//hosts", FileLocationBundle, "/etc/hosts"},
        {"/etc//hosts", FileLocationDocuments, "/etc/hosts"},
        {".", FileLocationBundle, bundle},
        {"../secret.xml", FileLocationBundle, "<refused>"},
        {"LiveData/../../x.xml", FileLocationDocuments, "<refused>"},
        {"../x.xml", FileLocationAsGiven, "<refused>"},
    };
    KestTestLog log;
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.name, c.location), c.expected) << c.name << " at " << c.location;
}

TEST_F(IPhoneFileSystemTest, TheDocumentsFolderIsMadeOnFirstUse)
{
    // SetUp has already run Init, so this also shows that Init alone does not create the folder.
    EXPECT_FALSE(KestFileExists(m_Dir / "docs"));
    FileHandle h = m_Fs.Open("SaveSlot0.xml", OpenModeWrite, FileLocationDocuments, 1);
    ASSERT_NE(h, 0);
    EXPECT_EQ(m_Fs.Write("<s/>", 1, 4, &h), 4u);
    // Closed before the file is read back, so the check below does not depend on when written
    // bytes reach the disk.
    m_Fs.Close(&h);
    EXPECT_EQ(KestReadFile(m_Dir / "docs/SaveSlot0.xml"), "<s/>");
}

TEST_F(IPhoneFileSystemTest, SizesComeFromTheDescriptor)
{
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/seven.txt", "1234567"));
    FileHandle h = m_Fs.Open("seven.txt", OpenModeRead, FileLocationBundle, 1);
    EXPECT_EQ(m_Fs.GetFileSize(&h), 7u);
    // A plain stdio stream, opened without the file system, must report the same length as the
    // handle does.
    FILE* f = std::fopen((m_Dir / "data/seven.txt").c_str(), "rb");
    EXPECT_EQ(m_Fs.GetOpenFileLength(f), 7u);
    std::fclose(f);
    m_Fs.Close(&h);
}

TEST_F(IPhoneFileSystemTest, SearchPathsComeBeforeArchivesAndLooseBundleFiles)
{
    ::mkdir((m_Dir / "data/Sprites").c_str(), 0775);
    // The same name gets different contents in each place, so the text read back tells which
    // source answered.
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/Sprites/a.png", "bundled"));
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/Sprites/b.png", "bundled b"));
    KestWadWriter wad;
    // The archive entries use backslashes while the reads below ask with forward slashes; the two
    // forms have to match.
    wad.Add("Sprites\\a.png", "archived");
    wad.Add("Sprites\\b.png", "archived b");
    ASSERT_TRUE(wad.WriteTo(m_Dir / "data/Assets.wad"));
    ASSERT_EQ(KestMountArchives(&m_Fs), 1);
    EXPECT_EQ(ReadAll("Sprites/a.png", FileLocationBundle), "archived");

    // From here a bundle read tries documents/LiveData first, then the archive, then the loose
    // file.
    EXPECT_EQ(m_Fs.AddSearchPath(FileLocationBundle, "LiveData", FileLocationDocuments), 1);
    // The prefix was given without a slash and is stored with one.
    EXPECT_EQ(m_Fs.GetSearchPaths()[0].prefix, "LiveData/");
    ASSERT_EQ(m_Fs.MakeDirectories("LiveData/Sprites", FileLocationDocuments), 1);
    ASSERT_TRUE(KestWriteFile(m_Dir / "docs/LiveData/Sprites/a.png", "live"));
    EXPECT_EQ(ReadAll("Sprites/a.png", FileLocationBundle), "live");
    // LiveData holds no b.png, so the search falls through to the archive, which still hides the
    // loose copy.
    EXPECT_EQ(ReadAll("Sprites/b.png", FileLocationBundle), "archived b");
    EXPECT_EQ(ReadAll("Sprites/a.png", FileLocationDocuments), "<missing>");  // the search path redirects location 0 only
    // Existence tests do not consult search paths.
    EXPECT_EQ(m_Fs.FileExists("Sprites/c.png", FileLocationBundle), 0);
    ASSERT_TRUE(KestWriteFile(m_Dir / "docs/LiveData/Sprites/c.png", "live c"));
    // The file now exists under LiveData only. FileExists still answers 0 while the read below
    // succeeds, so a caller cannot use FileExists to predict whether Open will find a bundle name.
    EXPECT_EQ(m_Fs.FileExists("Sprites/c.png", FileLocationBundle), 0);
    EXPECT_EQ(ReadAll("Sprites/c.png", FileLocationBundle), "live c");
    // A search path never opens names that climb out of it.
    ASSERT_TRUE(KestWriteFile(m_Dir / "docs/escape.txt", "outside"));
    KestTestLog log;
    EXPECT_EQ(ReadAll("../escape.txt", FileLocationBundle), "<missing>");
}

TEST(IPhoneFileSystemRoots, BundleRootFallsBackToTheWorkingDirectory)
{
    KestTempDir dir;
    IPhoneFileSystem fs;
    // This folder is never created, which forces the fallback.
    fs.SetBundleRoot((dir / "nowhere").c_str());
    fs.SetDocumentsRoot((dir / "docs").c_str());
    KestTestLog log;
    fs.Init();
    EXPECT_EQ(fs.GetBundleRoot(), Cwd());
    EXPECT_TRUE(log.Contains("not found"));
}

TEST(IPhoneFileSystemRoots, DataBesideTheProgramIsTheDefaultBundleRoot)
{
    const std::string beside = ProgramFolder() + "/data";
    // True only when this test made the folder. One that was already there makes mkdir fail, and
    // it is then left in place at the end.
    bool made = ::mkdir(beside.c_str(), 0775) == 0;
    IPhoneFileSystem fs;
    // With the documents root given, only the bundle root is left to its default.
    fs.SetDocumentsRoot("/tmp");
    fs.Init();
    EXPECT_EQ(fs.GetBundleRoot(), RealPath(beside));
    if (made)
        ::rmdir(beside.c_str());
}

TEST(IPhoneFileSystemRoots, CommandLineAndEnvironmentChooseTheDocumentsRoot)
{
    // Each block below has its own scope, so its environment variables are restored before the
    // next block sets its own. Together they show the order of choice: command line, then
    // XDG_DATA_HOME, then HOME, then no root at all.
    KestTempDir dir;
    ::mkdir((dir / "data").c_str(), 0775);
    {
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        IPhoneFileSystem fs;
        fs.SetBundleRoot((dir / "data").c_str());
        fs.Init();
        EXPECT_EQ(std::string(fs.GetDocumentsRoot()), RealPath(dir.Path()) + "/xdg/DabbetHunter");
        // Init settles the path without touching the disk. The first lookup in the documents
        // location then creates the folder along with its missing parent, even though the file
        // asked for is absent.
        EXPECT_FALSE(KestFileExists(dir / "xdg"));
        EXPECT_EQ(fs.FileExists("SaveSlot0.xml", FileLocationDocuments), 0);
        EXPECT_TRUE(KestFileExists(dir / "xdg/DabbetHunter"));
    }
    {
        // A relative value is passed over, and the path is built from HOME instead.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", (dir / "home").c_str());
        IPhoneFileSystem fs;
        fs.Init();
        EXPECT_EQ(std::string(fs.GetDocumentsRoot()), RealPath(dir.Path()) + "/home/.local/share/DabbetHunter");
    }
    {
        // Set here as well, so the result shows that the command line wins over the environment.
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        const std::string docs = dir / "cli-docs";
        const std::string data = dir / "data";
        // The entries point into docs and data, which must stay alive while argv is in use. The
        // count of 5 is the program name plus two pairs of option and value.
        char* argv[] = {const_cast<char*>("DabbetHunter"), const_cast<char*>("--documents"),
                        const_cast<char*>(docs.c_str()), const_cast<char*>("--data"),
                        const_cast<char*>(data.c_str())};
        IPhoneFileSystem fs;
        fs.ApplyCommandLine(5, argv);
        fs.Init();
        EXPECT_EQ(std::string(fs.GetDocumentsRoot()), RealPath(dir.Path()) + "/cli-docs");
        EXPECT_EQ(std::string(fs.GetBundleRoot()), RealPath(data));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        // With neither variable set there is nothing to build a path from. The root stays empty,
        // and opening a document fails instead of landing in the file system's top folder.
        ScopedEnv home("HOME", nullptr);
        KestTestLog log;
        IPhoneFileSystem fs;
        fs.Init();
        EXPECT_STREQ(fs.GetDocumentsRoot(), "");
        EXPECT_EQ(fs.Open("SaveSlot0.xml", OpenModeWrite, FileLocationDocuments, 1), 0);  // never "/SaveSlot0.xml"
    }
}

TEST(IPhoneFileSystemRoots, FilesPlacedBeforeInitGoUnderTheGivenFolders)
{
    // The application's services write their log and user defaults before the engine
    // starts: the folders given on the command line already hold.
    KestTempDir dir;
    ::mkdir((dir / "data").c_str(), 0775);
    const std::string docs = dir / "docs";
    KestTestLog log;
    IPhoneFileSystem fs;
    fs.SetBundleRoot((dir / "data").c_str());
    fs.SetDocumentsRoot(docs.c_str());
    char path[PATH_MAX];
    // Init has not run yet, but the root is already in force and already resolved to its real
    // path.
    ASSERT_EQ(fs.GetFullFilePath(path, sizeof(path), "ServiceLog.txt", FileLocationDocuments), 1);
    EXPECT_EQ(std::string(path), RealPath(dir.Path()) + "/docs/ServiceLog.txt");
    FileHandle handle = fs.Open("UserDefaults.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_TRUE(handle);
    fs.Close(&handle);
    EXPECT_TRUE(KestFileExists(dir / "docs/UserDefaults.txt"));
    EXPECT_EQ(fs.GetFullFilePath(path, sizeof(path), "Level.xml", FileLocationBundle), 1);
    EXPECT_EQ(std::string(path), RealPath(dir.Path()) + "/data/Level.xml");
    // Work done before Init may leave log entries, but none of level 3 or above.
    for (const KestTestLog::Entry& entry : log.m_Entries)
        EXPECT_LT(entry.level, 3) << entry.message;

    // Init keeps the roots; a folder asked for afterwards replaces them.
    ASSERT_EQ(fs.Init(), 1);
    EXPECT_EQ(std::string(fs.GetDocumentsRoot()), RealPath(dir.Path()) + "/docs");
    // Takes effect at the next lookup, with no second Init.
    fs.SetDocumentsRoot((dir / "other").c_str());
    ASSERT_EQ(fs.GetFullFilePath(path, sizeof(path), "ServiceLog.txt", FileLocationDocuments), 1);
    EXPECT_EQ(std::string(path), RealPath(dir.Path()) + "/other/ServiceLog.txt");
}

// Every file the platform keeps in the documents folder (the defaults, the achievements, the
// offer wall's coins, the services' log, the analytics log) is read, appended to or written at
// once with a FIFO in its place: nothing waits for the FIFO's other end, the log says what stands
// there, and a file written whole is put in its place with the FIFO moved aside.
TEST_F(IPhoneFileSystemTest, EveryFileThePlatformKeepsAnswersAtOnceWithAFifoInItsPlace)
{
    // Each entry pairs a file name with the calls that make its owner touch that file.
    const struct
    {
        const char* name;
        std::function<void()> use;
    } files[] = {
        {PlatformUserDefaults::GetFileName(),
         [] {
             // The defaults are reached through a global accessor, so Reset stands on both sides
             // of the use. The read must give false, since the FIFO supplies no setting.
             GetPlatformUserDefaults().Reset();
             EXPECT_FALSE(GetPlatformUserDefaults().GetBool("Music"));
             GetPlatformUserDefaults().SetBool("Music", true);
             GetPlatformUserDefaults().Reset();
         }},
        {KestOnline::kFileName,
         [] {
             KestOnline online;
             online.MergeFile();
         }},
        {KestOfferWall::kFileName,
         [] {
             KestOfferWall wall;
             // Init must succeed with nothing readable in place of the file, and the count then
             // starts at zero.
             EXPECT_TRUE(wall.Init());
             EXPECT_EQ(0, wall.GetCoins());
             wall.AddCoins(5);
         }},
        {ServiceLog::GetFileName(), [] { GetServiceLog().Write("a line"); }},
        {PlatformAnalytics::GetLogFileName(), [] { PlatformAnalytics().LogEvent("An event"); }},
    };
    const std::string documents = m_Dir / "docs";
    // Made by hand, because the FIFO has to stand in the folder before its owner first looks
    // there.
    ASSERT_EQ(0, ::mkdir(documents.c_str(), 0775));
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        const std::string path = documents + "/" + file.name;
        ASSERT_TRUE(KestMakeFifo(path));
        // A new log for each file, so a message about an earlier one cannot satisfy the check
        // below.
        KestTestLog log;
        {
            // The watch covers just the use, and is asked for its verdict while it still exists.
            KestFifoWatch watch(path);
            file.use();
            EXPECT_TRUE(watch.AnsweredAtOnce()) << "waited for the FIFO's other end";
        }
        EXPECT_TRUE(log.Contains("is a FIFO, not a file")) << "nothing says what stands there";
        struct stat status;
        // lstat reports on the name itself without following a link or opening it. Owners that
        // read or append leave the FIFO where it was; those that write the file whole leave a
        // regular file there and the FIFO under the same name plus ".unreadable".
        ASSERT_EQ(0, lstat(path.c_str(), &status));
        if (!S_ISFIFO(status.st_mode))
        {
            // Written whole in its place: the FIFO is kept aside as it was.
            EXPECT_TRUE(S_ISREG(status.st_mode));
            ASSERT_EQ(0, lstat((path + ".unreadable").c_str(), &status));
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
        }
    }
}

// The folder's lock file is the program's own regular file: a FIFO, a socket or a folder in its
// place is refused at once, as a link is, and the reason says what stands there.
TEST(IPhoneDocumentsClaim, NothingButAFileInThePlaceOfTheLockFileIsClaimed)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        bool (*plant)(const std::string& path);
        const char* said;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { return KestMakeFifo(path); }, "a FIFO stands in its place"},
        {"a socket", [](const std::string& path) { return KestMakeSocket(path); }, "a socket stands in its place"},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; },
         "a folder stands in its place"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so what one plants cannot affect the next.
        KestTempDir documents;
        const std::string lock = documents / kPlatformRunningLockFile;
        ASSERT_TRUE(c.plant(lock));
        // Starts as true so that the check for false proves the call set it: the refusal is not a
        // matter of somebody else holding the folder.
        bool heldElsewhere = true;
        std::string reason;
        KestFifoWatch watch(lock);
        const int claim = PlatformClaimDocumentsFolder(documents.Path().c_str(), &heldElsewhere, &reason, nullptr);
        EXPECT_TRUE(watch.AnsweredAtOnce());
        EXPECT_EQ(-1, claim);
        // Runs with -1 when the refusal worked, so releasing a failed claim has to be accepted. An
        // unexpected claim would be given back here before the folder goes away.
        PlatformReleaseDocumentsFolder(claim);
        EXPECT_FALSE(heldElsewhere);
        EXPECT_NE(std::string::npos, reason.find(c.said)) << reason;
    }
}
