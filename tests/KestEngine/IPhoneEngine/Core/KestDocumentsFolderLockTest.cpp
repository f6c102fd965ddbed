// kest-test: own-program
// The claim of the documents folder when its lock answers otherwise than "taken": this program
// has flock of its own, which answers the error a test sets (and the system's answer when none
// is set), so the program's start is run as it is, with no seam in it. Where the folder's file
// system has no locks (a network share, some mounted folders: ENOLCK, EOPNOTSUPP, ENOSYS) the
// game plays on, saying that a second program on the folder cannot be detected; a lock held by
// another program, or one that fails otherwise, ends the start as before.

#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "Platform/IPhoneFileSystem.h"

#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/// The error flock answers with while set; 0 lets the system answer.
std::atomic<int> g_FlockError{0};
}  // namespace

extern "C" int flock(int descriptor, int operation) __THROW
{
    const int error = g_FlockError.load();
    if (error)
    {
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_flock, descriptor, operation));
}

namespace
{
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// The program's main function on the arguments, its console output kept.
int RunProgramSaying(std::vector<std::string> arguments, std::string* said)
{
    arguments.insert(arguments.begin(), "DabbetHunter");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const int freeThreads = ThreadServices::GetFreeThreadCount();
    ::testing::internal::CaptureStderr();
    const int result = KestApplicationMain(int(arguments.size()), argv.data());
    *said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
    KestResetShellState();
    return result;
}

TEST(DocumentsFolderLock, WithoutLocksOnTheFolderTheGamePlaysOnAndSaysASecondProgramGoesUnseen)
{
    const struct
    {
        int error;
        int exitCode;
        const char* said;
    } cases[] = {
        {ENOLCK, 0, "cannot be locked (No locks available), so a second DabbetHunter on the documents folder"},
        {EOPNOTSUPP, 0, "cannot be locked (Operation not supported), so a second DabbetHunter on the documents folder"},
        {ENOSYS, 0, "cannot be locked (Function not implemented), so a second DabbetHunter on the documents folder"},
        {EWOULDBLOCK, 3, "another DabbetHunter is already running with the documents folder"},
        {EIO, 3, "cannot be claimed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::strerror(c.error));
        KestTempDir data, documents;
        KestTestLog log;
        std::string said;
        g_FlockError.store(c.error);
        const int result = RunProgramSaying(
            {"--headless", "--frames", "3", "--data", data.Path(), "--documents", documents.Path()}, &said);
        g_FlockError.store(0);
        if (result == 1 && c.exitCode == 0)
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        EXPECT_EQ(c.exitCode, result);
        // Played on: the warning is in the log, at a level the console prints. Refused: said on
        // the console as the program ends.
        bool printed = false;
        for (const KestTestLog::Entry& entry : log.m_Entries)
            printed = printed || (entry.message.find(c.said) != std::string::npos && !entry.line.empty());
        EXPECT_EQ(c.exitCode == 0, printed) << Lines(log.Messages());
        EXPECT_EQ(c.exitCode != 0, said.find(c.said) != std::string::npos) << said;
    }
}

// Its lock file is never opened through a link: one in its place ends the start, said, and what
// it points at is neither made nor changed.
TEST(DocumentsFolderLock, ALinkInThePlaceOfTheLockFileIsNeverOpened)
{
    KestTempDir documents, outside;
    ASSERT_EQ(0, ::symlink((outside / "elsewhere").c_str(), (documents / kPlatformRunningLockFile).c_str()));
    bool heldElsewhere = true;
    bool unlocked = true;
    std::string reason;
    EXPECT_EQ(-1, PlatformClaimDocumentsFolder(documents.Path().c_str(), &heldElsewhere, &reason, &unlocked));
    EXPECT_FALSE(heldElsewhere);
    EXPECT_FALSE(unlocked);
    EXPECT_NE(std::string::npos, reason.find(std::strerror(ELOOP))) << reason;
    EXPECT_FALSE(KestFileExists(outside / "elsewhere"));
}
}  // namespace
