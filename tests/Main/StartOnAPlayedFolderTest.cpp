// The real program started as a player starts it, headless, on the documents of a long career
// with whole backups beside them, and on such documents with a damaged file that the start
// repairs: the loading screen's thread reads the save while the main thread draws, and the
// program ends cleanly with the career kept. The program is this build's, so under the
// sanitizer builds it runs instrumented: a report from it fails the check.

#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const int kStartFrames = 300;

struct ProgramRun
{
    int status = -1;  // the exit status, or -1 when it did not exit by itself
    int signal = 0;   // the signal that ended it, or 0
    std::string output;
};

/// The program started headless on the sample data and the documents for that many frames, to its end.
ProgramRun RunProgram(const std::string& documents, int frames, const std::string& outputFile)
{
    ProgramRun run;
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        const std::string data = fs::absolute("../data").string();
        const std::string framesText = std::to_string(frames);
        execl(KEST_PROGRAM_FILE, "DabbetHunter", "--headless", "--data", data.c_str(), "--documents",
              documents.c_str(), "--frames", framesText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
    {
        if (WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
    run.output = KestReadFile(outputFile);
    return run;
}

/// The first report of a sanitizer in the output ("" when there is none).
std::string SanitizerReport(const std::string& output)
{
    for (const char* mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "ThreadSanitizer:", "AddressSanitizer:"})
    {
        const size_t at = output.find(mark);
        if (at != std::string::npos)
            return output.substr(at > 200 ? at - 200 : 0, 4000);
    }
    return "";
}

/// Every regular file of a folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = KestReadFile(entry.path().string());
    return files;
}

/// The text with its first "from" replaced by "to" (every one when all); false when there is none.
bool Replace(std::string* text, const std::string& from, const std::string& to, bool all = false)
{
    size_t at = text->find(from);
    if (at == std::string::npos)
        return false;
    for (; at != std::string::npos; at = all ? text->find(from, at + to.size()) : std::string::npos)
        text->replace(at, from.size(), to);
    return true;
}

/// The Guids of the sample's "Hunting Series" missions, the first count of them.
std::vector<std::string> SeriesMissions(size_t count)
{
    std::vector<std::string> guids;
    TiXmlDocument document;
    if (!document.LoadFile("../data/Missions/Missions.xml"))
        return guids;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* category = child->Attribute("MissionCategory");
            const char* guid = child->Attribute("Guid");
            if (guids.size() < count && std::string(child->Value()) == "Achievement" && category && guid &&
                std::string(category) == "Hunting Series")
                guids.push_back(guid);
            walk(child);
        }
    };
    walk(document.RootElement());
    return guids;
}

const char kCoins[] = "ItemName=\"Coin\" ItemCount=\"35600\"";

/// The documents of a long career: a new player's folder as the program's first start writes
/// it, then made what years of play leave: the clock moved on by 90 minutes, every level done
/// with a score, a tutorial read, level 12 with 35,600 coins, 30 series missions done; each
/// file with its two backups of the same save beside it.
void MakeLongPlayedFolder(const std::string& documents, const std::string& outputFolder)
{
    const ProgramRun first = RunProgram(documents, 60, outputFolder + "/first.txt");
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ("", SanitizerReport(first.output));
    std::map<std::string, std::string> files = Files(documents);
    for (const char* name : {"SaveSlot0.xml", "Inventory.xml", "Missions.xml", "ActiveMissions.xml"})
        ASSERT_EQ(1u, files.count(name)) << name << " was not written by the first start";

    std::string& slot = files["SaveSlot0.xml"];
    ASSERT_TRUE(Replace(&slot, "Offset=\"0\"", "Offset=\"5400\""));
    ASSERT_TRUE(Replace(&slot, "TotalLevelsCompleted=\"0\"", "TotalLevelsCompleted=\"94\""));
    ASSERT_TRUE(Replace(&slot, "Completed=\"0\" Attempted=\"0\" HiScore=\"0\"",
                        "Completed=\"1\" Attempted=\"1\" HiScore=\"1200\"", true));
    ASSERT_TRUE(Replace(&slot, "</SaveSlot>",
                        "<Tutorials><Dismissed Folder=\"UI/Tutorials/Aim\" /></Tutorials>\n</SaveSlot>"));
    std::string& inventory = files["Inventory.xml"];
    ASSERT_TRUE(Replace(&inventory, "ItemName=\"Coin\" ItemCount=\"500\"", kCoins));
    ASSERT_TRUE(Replace(&inventory, "xplv=\"0\"", "xplv=\"12\""));
    const std::vector<std::string> done = SeriesMissions(30);
    ASSERT_EQ(30u, done.size());
    std::string items;
    for (const std::string& guid : done)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid + "\" Complete=\"true\"/>";
    files["Missions.xml"] = "<KestXMLDescriptiveNodeFile Version=\"1\">\n<AchievementGroupSaveData "
                            "Name=\"AchievementGroupSaveData\">" + items +
                            "</AchievementGroupSaveData>\n</KestXMLDescriptiveNodeFile>\n";

    for (const char* name : {"SaveSlot0", "Inventory", "Missions", "ActiveMissions"})
    {
        const std::string& bytes = files[std::string(name) + ".xml"];
        for (const char* ending : {".xml", ".bk0", ".bk1"})
            ASSERT_TRUE(KestWriteFile(documents + "/" + name + ending, bytes));
    }
}

/// Writes every file of the map into the folder.
void WriteFiles(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& file : files)
        ASSERT_TRUE(KestWriteFile(folder + "/" + file.first, file.second)) << file.first;
}

/// Whether the documents hold the long career: its coins, its levels and its last series
/// mission done (the game writes its missions its own way: a series done as its group).
void ExpectTheCareerKept(const std::string& documents)
{
    const std::vector<std::string> done = SeriesMissions(30);
    ASSERT_FALSE(done.empty());
    EXPECT_NE(std::string::npos, KestReadFile(documents + "/Inventory.xml").find(kCoins));
    EXPECT_NE(std::string::npos, KestReadFile(documents + "/SaveSlot0.xml").find("TotalLevelsCompleted=\"94\""));
    EXPECT_NE(std::string::npos, KestReadFile(documents + "/Missions.xml").find("Guid=\"" + done.back() + "\""));
}

/// A start of the program that ends cleanly by itself, with nothing reported.
void ExpectACleanStart(const std::string& documents, const std::string& output)
{
    const ProgramRun run = RunProgram(documents, kStartFrames, output);
    EXPECT_EQ(0, run.signal) << "the start ended by signal " << run.signal << " (" << strsignal(run.signal) << ")";
    EXPECT_EQ(0, run.status) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    EXPECT_EQ("", SanitizerReport(run.output));
}
}  // namespace

/// The identity (inode) of every file of the save and of its backups: a file written anew is
/// renamed over the old one and has another.
std::map<std::string, ino_t> SaveFileIdentities(const std::string& documents)
{
    std::map<std::string, ino_t> identities;
    for (const char* name : {"SaveSlot0", "Inventory", "Missions", "ActiveMissions"})
        for (const char* ending : {".xml", ".bk0", ".bk1"})
        {
            struct stat status;
            const std::string file = std::string(name) + ending;
            identities[file] = stat((documents + "/" + file).c_str(), &status) == 0 ? status.st_ino : 0;
        }
    return identities;
}

/// The lines of the save's files (not their backups) that differ between two looks at the folder,
/// each shown around its first changed byte as "file: before -> after", for a failure to say
/// what a start changed.
std::string ChangedSaveLines(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after)
{
    // The next line of a text from a place in it, the place moved past it; "" past the end.
    const auto nextLine = [](const std::string& text, size_t* at) {
        if (*at >= text.size())
            return std::string();
        const size_t end = std::min(text.find('\n', *at), text.size());
        const std::string line = text.substr(*at, end - *at);
        *at = end + 1;
        return line;
    };
    std::string changed;
    for (const char* name : {"SaveSlot0.xml", "Inventory.xml", "Missions.xml", "ActiveMissions.xml"})
    {
        const auto was = before.find(name);
        const auto now = after.find(name);
        const std::string wasText = was == before.end() ? "" : was->second;
        const std::string nowText = now == after.end() ? "" : now->second;
        size_t wasAt = 0, nowAt = 0;
        while (wasAt < wasText.size() || nowAt < nowText.size())
        {
            const std::string wasLine = nextLine(wasText, &wasAt);
            const std::string nowLine = nextLine(nowText, &nowAt);
            if (wasLine != nowLine)
            {
                // Around the first byte that differs: the lines of these files can be long.
                size_t first = 0;
                while (first < wasLine.size() && first < nowLine.size() && wasLine[first] == nowLine[first])
                    ++first;
                const size_t from = first > 120 ? first - 120 : 0;
                changed += std::string(name) + ": ..." + wasLine.substr(from, 300) + "\n  -> ..." +
                           nowLine.substr(from, 300) + "\n";
            }
        }
    }
    return changed.empty() ? "the same bytes, written again\n" : changed;
}

// The loading screen's thread reads the save into the game while the main thread's frames go on.
// A start that changes nothing of the career writes nothing: no file and no backup is made anew.
TEST(StartOnAPlayedFolder, ALongCareerWithWholeBackupsStartsAndEndsCleanly)
{
    KestTempDir documents, output;
    ASSERT_NO_FATAL_FAILURE(MakeLongPlayedFolder(documents.Path(), output.Path()));
    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        const std::map<std::string, ino_t> before = SaveFileIdentities(documents.Path());
        const std::map<std::string, std::string> bytesBefore = Files(documents.Path());
        ExpectACleanStart(documents.Path(), output / "start.txt");
        ExpectTheCareerKept(documents.Path());
        // The first start sets the career's clocks going (its energy and lives); the next ones
        // find it as it was left.
        if (start > 0)
        {
            EXPECT_EQ(before, SaveFileIdentities(documents.Path()))
                << "a start that changed nothing rewrote the save; the lines it changed:\n"
                << ChangedSaveLines(bytesBefore, Files(documents.Path()));
        }
    }
}

// A start that repairs the career from its backups, and the plain start after it.
TEST(StartOnAPlayedFolder, AStartThatRepairsADamagedFileAndTheNextEndCleanly)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> damaged;  // cut to half their length
    };
    const std::vector<Case> cases = {
        {"a damaged inventory", {"Inventory.xml"}},
        {"the slot and its first backup damaged (restored from the second)", {"SaveSlot0.xml", "SaveSlot0.bk0"}},
    };
    KestTempDir played, output;
    ASSERT_NO_FATAL_FAILURE(MakeLongPlayedFolder(played.Path(), output.Path()));
    const std::map<std::string, std::string> career = Files(played.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestTempDir documents;
        ASSERT_NO_FATAL_FAILURE(WriteFiles(documents.Path(), career));
        for (const char* name : c.damaged)
        {
            const std::string& whole = career.at(name);
            ASSERT_TRUE(KestWriteFile(documents / name, whole.substr(0, whole.size() / 2)));
        }
        ExpectACleanStart(documents.Path(), output / "repair.txt");
        EXPECT_NE(std::string::npos, KestReadFile(output / "repair.txt").find("restored"))
            << "the start did not repair the career: " << KestReadFile(output / "repair.txt");
        ExpectTheCareerKept(documents.Path());
        ExpectACleanStart(documents.Path(), output / "next.txt");
        ExpectTheCareerKept(documents.Path());
    }
}

// The starts after a start that dealt with a damaged or odd folder: a part missing beside its
// backups (put back), a part cut short (put back), a FIFO where a part with no backups should
// be (moved aside, that part starts anew). The start that repaired wrote the whole save and its
// backups anew on two threads; every start after it reads them while the first frames draw.
// Each ends cleanly by itself, with nothing reported and the career kept.
TEST(StartOnAPlayedFolder, ManyStartsAfterARepairingStartEndCleanly)
{
    struct Case
    {
        const char* name;
        std::function<bool(const std::string& documents, const std::map<std::string, std::string>& career)> damage;
    };
    const std::vector<Case> cases = {
        {"a missing inventory beside its backups",
         [](const std::string& documents, const std::map<std::string, std::string>&) {
             return fs::remove(documents + "/Inventory.xml");
         }},
        {"a cut slot",
         [](const std::string& documents, const std::map<std::string, std::string>& career) {
             const std::string& whole = career.at("SaveSlot0.xml");
             return KestWriteFile(documents + "/SaveSlot0.xml", whole.substr(0, whole.size() / 3));
         }},
        {"a FIFO at the active missions, without backups",
         [](const std::string& documents, const std::map<std::string, std::string>&) {
             for (const char* ending : {".xml", ".bk0", ".bk1"})
                 fs::remove(documents + "/ActiveMissions" + ending);
             return mkfifo((documents + "/ActiveMissions.xml").c_str(), 0644) == 0;
         }},
    };
    // Enough starts after each repair to meet the loader's end at many moments of the frames.
    const int kStartsAfter = 4;
    KestTempDir played, output;
    ASSERT_NO_FATAL_FAILURE(MakeLongPlayedFolder(played.Path(), output.Path()));
    const std::map<std::string, std::string> career = Files(played.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestTempDir documents;
        ASSERT_NO_FATAL_FAILURE(WriteFiles(documents.Path(), career));
        ASSERT_TRUE(c.damage(documents.Path(), career));
        ExpectACleanStart(documents.Path(), output / "repair.txt");
        for (int start = 0; start < kStartsAfter && !HasFailure(); ++start)
        {
            SCOPED_TRACE("start " + std::to_string(start + 1) + " after the repair");
            ExpectACleanStart(documents.Path(), output / "next.txt");
            ExpectTheCareerKept(documents.Path());
        }
    }
}

// ---------------------------------------------------------------------------
// Backups that cannot be read in one start
// ---------------------------------------------------------------------------

namespace
{
/// How a start is made unable to read a part's two backups.
enum class BackupsUnread
{
    OpensRefused,  // their opens refused (EACCES): files another user copied in, the program run as this one
    ReadsFail,     // every read of them failing (EIO), as from a bad region of the disk
};

/// The user the program runs as when its backups must refuse their opens and this process is root
/// (for whom permissions refuse nothing): nobody's.
const uid_t kOtherUser = 65534;

/// The tracer that fails the reads of a start, or "" when there is none that can trace here.
std::string ReadFailingTracer()
{
    for (const char* strace : {"/usr/bin/strace", "/bin/strace"})
        if (::access(strace, X_OK) == 0 &&
            std::system((std::string(strace) + " -f --seccomp-bpf -qq -o /dev/null /bin/true >/dev/null 2>&1").c_str()) ==
                0)
            return strace;
    return "";
}

/// The program started as RunProgram starts it, but as another user (user >= 0), or after the
/// words of a command put before it (a tracer); to its end.
ProgramRun RunProgramWith(const std::string& documents, int frames, const std::string& outputFile,
                          const std::vector<std::string>& before, int user)
{
    ProgramRun run;
    const std::string data = fs::absolute("../data").string();
    std::vector<std::string> words = before;
    words.insert(words.end(), {KEST_PROGRAM_FILE, "--headless", "--data", data, "--documents", documents, "--frames",
                               std::to_string(frames)});
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(gid_t(user)) != 0 || setuid(uid_t(user)) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.output = KestReadFile(outputFile);
    return run;
}

/// The four parts and their backups, with their bytes ("<none>" for one that is not there).
std::map<std::string, std::string> Parts(const std::string& documents)
{
    std::map<std::string, std::string> parts;
    for (const char* name : {"SaveSlot0", "Inventory", "Missions", "ActiveMissions"})
        for (const char* ending : {".xml", ".bk0", ".bk1"})
        {
            const std::string file = std::string(name) + ending;
            bool there = false;
            const std::string bytes = KestReadFile(documents + "/" + file, &there);
            parts[file] = there ? bytes : "<none>";
        }
    return parts;
}

/// Everything in the folder given to a user (or back to this one).
void GiveTo(const std::string& folder, uid_t user)
{
    ASSERT_EQ(0, ::chown(folder.c_str(), user, user)) << folder;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(0, ::lchown(entry.path().c_str(), user, user)) << entry.path();
}
}  // namespace

// A part damaged or missing beside its two whole backups, and in one start every read of those
// backups fails (EIO) or their opens are refused (EACCES): the start takes them for neither missing
// nor damaged. It plays unsaved and says which file could not be read and why (never that the part
// "had no whole copy"), changes none of the files, and writes over no backup; the plain starts that
// follow put the whole career back and keep it.
TEST(StartOnAPlayedFolder, BackupsThatCannotBeReadInOneStartAreLeftAndTheNextStartPutsTheCareerBack)
{
    struct Case
    {
        const char* name;
        const char* part;  // the part spoilt, whose backups cannot be read
        bool missing;      // the part removed (else cut to half its length)
        BackupsUnread how;
    };
    const Case cases[] = {
        {"a cut inventory, every read of its backups failing", "Inventory", false, BackupsUnread::ReadsFail},
        {"a missing slot, every read of its backups failing", "SaveSlot0", true, BackupsUnread::ReadsFail},
        {"a missing slot, the opens of its backups refused", "SaveSlot0", true, BackupsUnread::OpensRefused},
        {"a cut inventory, the opens of its backups refused", "Inventory", false, BackupsUnread::OpensRefused},
    };
    const std::string tracer = ReadFailingTracer();
    KestTempDir played, output;
    ASSERT_NO_FATAL_FAILURE(MakeLongPlayedFolder(played.Path(), output.Path()));
    const std::map<std::string, std::string> career = Files(played.Path());
    int checked = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.how == BackupsUnread::ReadsFail && tracer.empty())
        {
            std::printf("[ SKIPPED  ] %s: no strace that can trace here to fail the reads\n", c.name);
            continue;
        }
        KestTempDir documents;
        ASSERT_NO_FATAL_FAILURE(WriteFiles(documents.Path(), career));
        const std::string part = std::string(c.part) + ".xml";
        if (c.missing)
            fs::remove(documents / part);
        else
            ASSERT_TRUE(KestWriteFile(documents / part, career.at(part).substr(0, career.at(part).size() / 2)));
        const std::string backups[2] = {documents / (std::string(c.part) + ".bk0"),
                                        documents / (std::string(c.part) + ".bk1")};
        const std::map<std::string, std::string> before = Parts(documents.Path());

        // The start that cannot read the backups.
        ProgramRun run;
        int user = -1;
        int error = EIO;
        if (c.how == BackupsUnread::ReadsFail)
        {
            std::vector<std::string> trace = {tracer, "-f",       "--seccomp-bpf", "-qq",
                                              "-o",   "/dev/null", "-e",           "trace=read"};
            for (const std::string& backup : backups)
                trace.insert(trace.end(), {"-P", fs::canonical(backup).string()});
            trace.insert(trace.end(), {"-e", "inject=read:error=EIO:when=1+"});
            // The leak checker cannot run under a tracer: a traced run is checked for all else.
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string others = options && *options ? std::string(options) + ":" : std::string();
            trace.insert(trace.end(), {"-E", "ASAN_OPTIONS=" + others + "detect_leaks=0"});
            run = RunProgramWith(documents.Path(), kStartFrames, output / "unread.txt", trace, -1);
        }
        else
        {
            error = EACCES;
            // The backups are another user's, that this one may not open; the folder is this one's.
            if (::geteuid() == 0)
            {
                user = int(kOtherUser);
                ASSERT_NO_FATAL_FAILURE(GiveTo(documents.Path(), kOtherUser));
                for (const std::string& backup : backups)
                    ASSERT_EQ(0, ::lchown(backup.c_str(), 0, 0));
            }
            for (const std::string& backup : backups)
                ASSERT_EQ(0, ::chmod(backup.c_str(), 0));
            run = RunProgramWith(documents.Path(), kStartFrames, output / "unread.txt", {}, user);
            for (const std::string& backup : backups)
                ASSERT_EQ(0, ::chmod(backup.c_str(), 0644));
            if (user >= 0)
            {
                ASSERT_NO_FATAL_FAILURE(GiveTo(documents.Path(), ::geteuid()));
            }
        }
        const std::string tail = run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
        EXPECT_EQ(0, run.status) << tail;
        EXPECT_EQ("", SanitizerReport(run.output));
        // It plays unsaved and says which file could not be read, and why.
        EXPECT_NE(std::string::npos, run.output.find("Progress is not being saved in this run")) << tail;
        const std::string said = fs::path(backups[0]).filename().string() + " (" + std::strerror(error) + ")";
        EXPECT_NE(std::string::npos, run.output.find(said)) << "not said: " << said << "\n" << tail;
        EXPECT_NE(std::string::npos, run.output.find("cannot be read now")) << tail;
        for (const char* untrue : {"had no whole copy", "starts anew", "begins anew", "a new game begins"})
            EXPECT_EQ(std::string::npos, run.output.find(untrue)) << "said: " << untrue << "\n" << tail;
        // Nothing was changed: no part, and no backup above all.
        EXPECT_EQ(before, Parts(documents.Path()));

        // The plain starts that follow put the career back, and keep it.
        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE(start == 0 ? "the next start" : "the start after it");
            ExpectACleanStart(documents.Path(), output / "plain.txt");
            ExpectTheCareerKept(documents.Path());
        }
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
