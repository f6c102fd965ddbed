// kest-test: own-program
// Two programs on one documents folder: the second says so and ends without touching the first
// one's files, and the folder is free again as soon as the first ends, however it ends.

#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
/// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (struct dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                files[name] = KestReadFile(folder + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

/// The files made, removed or changed between two snapshots, by name ("" when none).
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& file : before)
        if (!after.count(file.first) || after.at(file.first) != file.second)
            changes += file.first + (after.count(file.first) ? " changed; " : " removed; ");
    for (const auto& file : after)
        if (!before.count(file.first))
            changes += file.first + " made; ";
    return changes;
}

/// A whole slot file of a player with that many levels done.
std::string Slot(int levelsDone)
{
    const std::string done = std::to_string(levelsDone);
    return "<?xml version=\"1.0\" ?>\n<SaveSlot>\n"
           "<GameBase><ProgressData Offset=\"0\" InstallTimeHigh=\"0\" InstallTimeLow=\"1700000000\" />"
           "<PushNotificationInformation HaveRequestedPushAccess=\"false\" LastOfferTimeHigh=\"0\" "
           "LastOfferTimeLow=\"0\" NumberOfOffers=\"0\" />"
           "<RateMyAppInformation LastOfferTimeHigh=\"0\" LastOfferTimeLow=\"0\" UserResponse=\"0\" "
           "NumberOfTimesUserHasBeenPrompted=\"0\" />"
           "<CompletionInfo TotalPlayTime=\"600.000000\" LastMissionCompleteTime=\"0.000000\" playingTimeRangeIndex=\"0\" />"
           "<AnalyticsInfo AnalyticsRegistered=\"0\" PushNotificationsRegistered=\"0\" /></GameBase>\n"
           "<GameOptions><Version Number=\"1.000000\" /><Music Volume=\"0.500000\" /><SFX Volume=\"0.500000\" />"
           "<ControlMethod Type=\"Gesture\" /></GameOptions>\n<CharacterResourceManager />\n"
           "<CharacterMgr><Characters NumKilled=\"0\" /></CharacterMgr>\n"
           "<Levels TotalLevelsCompleted=\"" + done + "\" TotalLevelsFailed=\"0\" />\n<AchievementMgr />\n</SaveSlot>\n";
}

/// The program started headless on the sample data and a documents folder, its output in files.
pid_t StartProgram(const std::string& documents, int frames, const std::string& output)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        const std::string framesText = std::to_string(frames);
        execl(KEST_PROGRAM, "DabbetHunter", "--headless", "--data", "../data", "--documents", documents.c_str(),
              "--frames", framesText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

/// The program's exit code, or -1 when it did not exit by itself.
int WaitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

/// Waits (in steps of 50 ms, 1200 at most) until the running program has set up the player's files.
bool WaitUntilPlaying(const KestTempDir& documents, pid_t pid)
{
    for (int step = 0; step < 1200; ++step)
    {
        if (KestFileExists(documents / "Inventory.xml") && KestFileExists(documents / "Missions.xml"))
            return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        usleep(50000);
    }
    return false;
}

/// Whether the documents show a save under way: a save's lock, or a file written aside to be
/// renamed over the one it replaces.
bool SaveUnderWay(const std::map<std::string, std::string>& files)
{
    for (const auto& file : files)
        for (const std::string mark : {"_lock.txt", ".tmp", ".restoring"})
            if (file.first.size() >= mark.size() &&
                file.first.compare(file.first.size() - mark.size(), mark.size(), mark) == 0)
                return true;
    return false;
}

/// Holds the running program still at a moment it has no save under way, and answers its
/// documents as it holds them then. kill only asks for the stop: the program is held once
/// waitpid says it stopped. Stopped in a save, it goes on for a step of 10 ms and is stopped
/// again, 500 steps at most. False when it was never held between saves.
bool StopBetweenSaves(pid_t pid, const std::string& documents, std::map<std::string, std::string>* files)
{
    for (int step = 0; step < 500; ++step)
    {
        int status = 0;
        if (kill(pid, SIGSTOP) != 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return false;
        *files = Snapshot(documents);
        if (!SaveUnderWay(*files))
            return true;
        if (kill(pid, SIGCONT) != 0)
            return false;
        usleep(10000);
    }
    return false;
}

TEST(TwoProgramsOnOneFolder, TheSecondSaysSoAndEndsWithoutTouchingTheFirstOnesFiles)
{
    for (bool crash : {false, true})
    {
        const char* how = crash ? "the first one killed" : "the first one ended";
        KestTempDir documents, output;
        const pid_t first = StartProgram(documents.Path(), 1000000, output / "first.txt");
        ASSERT_GT(first, 0);
        ASSERT_TRUE(WaitUntilPlaying(documents, first)) << KestReadFile(output / "first.txt");
        // Held still between two of its saves, then made to look as if in the middle of one: its
        // lock and backups are there, the slot newer than they are. A program that took them for
        // a crash's would restore them.
        std::map<std::string, std::string> playing;
        ASSERT_TRUE(StopBetweenSaves(first, documents.Path(), &playing)) << how;
        ASSERT_TRUE(KestWriteFile(documents / "SaveSlot0_lock.txt", ""));
        ASSERT_TRUE(KestWriteFile(documents / "SaveSlot0.bk0", Slot(94)));
        ASSERT_TRUE(KestWriteFile(documents / "SaveSlot0.bk1", Slot(94)));
        ASSERT_TRUE(KestWriteFile(documents / "SaveSlot0.xml", Slot(95)));
        const std::map<std::string, std::string> before = Snapshot(documents.Path());

        const pid_t second = StartProgram(documents.Path(), 30, output / "second.txt");
        ASSERT_GT(second, 0);
        EXPECT_EQ(3, WaitFor(second)) << how;
        const std::string said = KestReadFile(output / "second.txt");
        EXPECT_NE(said.find("another DabbetHunter is already running with the documents folder"), std::string::npos)
            << how << ": " << said;
        EXPECT_EQ("", Changes(before, Snapshot(documents.Path()))) << how;

        // Back as the first one left them, and on it goes.
        for (const char* planted : {"SaveSlot0_lock.txt", "SaveSlot0.bk0", "SaveSlot0.bk1", "SaveSlot0.xml"})
        {
            if (playing.count(planted))
                ASSERT_TRUE(KestWriteFile(documents / planted, playing.at(planted)));
            else
                std::remove((documents / planted).c_str());
        }
        ASSERT_EQ("", Changes(playing, Snapshot(documents.Path())));
        ASSERT_EQ(0, kill(first, SIGCONT));
        if (crash)
        {
            kill(first, SIGKILL);
            EXPECT_EQ(-1, WaitFor(first));
        }
        else
        {
            kill(first, SIGTERM);
            EXPECT_EQ(0, WaitFor(first)) << KestReadFile(output / "first.txt");
        }

        // The folder is free again: the next program plays on it.
        const pid_t next = StartProgram(documents.Path(), 5, output / "next.txt");
        ASSERT_GT(next, 0);
        EXPECT_EQ(0, WaitFor(next)) << how << ": " << KestReadFile(output / "next.txt");
        EXPECT_EQ(std::string::npos, KestReadFile(output / "next.txt").find("already running")) << how;
    }
}
}  // namespace
