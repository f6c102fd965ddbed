#include "Platform/LinuxAudioOutput.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <AL/alc.h>  // Required for: alcOpenDevice [the probe]

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
enum ProbeResult
{
    kProbeOpened,
    kProbeFailed,
    kProbeNotRun,
};

/// Opens the default device in a child process, so that this process's OpenAL is not
/// started by the attempt. A child that takes too long is killed and counts as failed.
ProbeResult ProbeDefaultDevice()
{
    pid_t pid = fork();
    if (pid < 0)
        return kProbeNotRun;
    if (pid == 0)
    {
        // The sound libraries report a missing device at length on stderr.
        int null = open("/dev/null", O_RDWR);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        ALCdevice* device = alcOpenDevice(nullptr);
        // _exit: nothing of the parent's (buffers, handlers, leak checks) runs twice.
        _exit(device ? 0 : 1);
    }

    const double step = 0.01;
    for (double waited = 0.0;; waited += step)
    {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kProbeOpened : kProbeFailed;
        if (done < 0 && errno != EINTR)
            return kProbeNotRun;  // reaped elsewhere (SIGCHLD ignored): nothing learnt
        if (waited >= kAudioProbeTimeoutSeconds)
        {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            return kProbeFailed;
        }
        struct timespec pause = {0, long(step * 1e9)};
        nanosleep(&pause, nullptr);
    }
}

KestAudioOutputChoice ChooseAudioOutput()
{
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (drivers && std::strcmp(drivers, "null") == 0)
        return kAudioOutputAsConfigured;
    ProbeResult probe = ProbeDefaultDevice();
    if (probe == kProbeOpened)
        return kAudioOutputAsConfigured;
    if (probe == kProbeNotRun)
        return kAudioOutputUnknown;
    std::string asked = drivers && *drivers ? std::string(" through ALSOFT_DRIVERS=") + drivers : std::string();
    setenv("ALSOFT_DRIVERS", "null", 1);
    KestLog(1, "No sound device%s: the game runs silent (OpenAL Soft's null output)", asked.c_str());
    return kAudioOutputSilent;
}
} // namespace

KestAudioOutputChoice PlatformSelectAudioOutput()
{
    static const KestAudioOutputChoice s_Choice = ChooseAudioOutput();
    return s_Choice;
}
