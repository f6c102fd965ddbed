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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/// The error flock answers with while set; 0 lets the system answer.
std::atomic<int> g_FlockError{0};
/// How many calls flock answers EINTR (a signal landed during the call) before the system answers.
std::atomic<int> g_FlockInterruptions{0};
}  // namespace

/// Whether the descriptor is the program's lock file: only its claim is answered with the set
/// error, so nothing else in the process that locks a file of its own (the GL driver's shader
/// cache, the audio library) fails with it and ends the start for a reason of its own.
bool IsRunningLockFile(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const size_t nameLength = std::strlen(kPlatformRunningLockFile);
    return size_t(length) > nameLength && std::strcmp(target + length - nameLength, kPlatformRunningLockFile) == 0 &&
           target[size_t(length) - nameLength - 1] == '/';
}

extern "C" int flock(int descriptor, int operation) __THROW
{
    if (IsRunningLockFile(descriptor) && g_FlockInterruptions.load() > 0)
    {
        g_FlockInterruptions.fetch_sub(1);
        errno = EINTR;
        return -1;
    }
    const int error = g_FlockError.load();
    if (error && IsRunningLockFile(descriptor))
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
        // A lock that fails otherwise is a folder the program cannot use, like any bad folder.
        {EIO, 2, "cannot be used: "},
    };
    int playedWithoutGL = 0;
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
        // A start refused at its claim never reaches GL; only a start that plays on needs it, and
        // lacking it passes over that case alone, never the refusals after it.
        if (result == 1 && c.exitCode == 0)
        {
            ++playedWithoutGL;
            continue;
        }
        EXPECT_EQ(c.exitCode, result);
        // Played on: the warning is in the log, at a level the console prints. Refused: said on
        // the console as the program ends.
        bool printed = false;
        for (const KestTestLog::Entry& entry : log.m_Entries)
            printed = printed || (entry.message.find(c.said) != std::string::npos && !entry.line.empty());
        EXPECT_EQ(c.exitCode == 0, printed) << Lines(log.Messages());
        EXPECT_EQ(c.exitCode != 0, said.find(c.said) != std::string::npos) << said;
    }
    if (playedWithoutGL > 0)
        GTEST_SKIP() << playedWithoutGL << " start(s) that play on had no headless OpenGL ES 1.1 context";
}

// A signal that lands during the claim's flock (EINTR) is no reason to end the start: the call is
// made again, and the folder is claimed.
TEST(DocumentsFolderLock, AClaimCutByASignalIsMadeAgain)
{
    KestTempDir documents;
    bool heldElsewhere = true;
    bool unlocked = true;
    std::string reason;
    g_FlockInterruptions.store(3);
    const int claim = PlatformClaimDocumentsFolder(documents.Path().c_str(), &heldElsewhere, &reason, &unlocked);
    const int left = g_FlockInterruptions.exchange(0);
    EXPECT_GE(claim, 0) << reason;
    EXPECT_EQ(0, left);
    EXPECT_FALSE(heldElsewhere);
    EXPECT_FALSE(unlocked);
    // Held: a second claim of the same folder is told it is taken.
    bool second = false;
    EXPECT_EQ(-1, PlatformClaimDocumentsFolder(documents.Path().c_str(), &second, &reason, nullptr));
    EXPECT_TRUE(second);
    PlatformReleaseDocumentsFolder(claim);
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
