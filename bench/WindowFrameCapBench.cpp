// The window's frame cap, where the buffer swap does not wait for the display (Xvfb, software
// GL): the real program in a window on an X server of its own, its title menu idle.
// - BM_IdleFrontEndFrameCap: the processor time the idle front end takes for about ten seconds
//   of frames held to the display's refresh (capped_cpu_share: of one core), against the same
//   number of frames drawn with no limit (KEST_FRAME_CAP=off; uncapped_cpu_share, and how much
//   faster they came: uncapped_fps). cpu_ratio is the capped run's processor time over the
//   uncapped one's for the same frames: about 1 when the cap costs nothing but the frames it
//   spares. capped_fps should be the refresh rate (60 where Xvfb names none).
// Each run's start (the first kStartFrames frames, the title menu coming up) is measured alone
// and taken off, so that the counters are the idle frames' own.

#include "tests/Support/KestXvfb.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int kStartFrames = 120;
// About ten seconds at the 60 Hz taken where the display names no rate.
const int kIdleFrames = 600;

double WallSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct RunCost
{
    bool ok = false;
    double wall = 0.0;
    double cpu = 0.0;  // user and system, every thread
};

/// One run of the program in a window for the given frames; its wall and processor time.
RunCost RunProgram(const std::string& display, int frames, bool capped)
{
    RunCost cost;
    char folder[] = "/tmp/KestFrameCapBench.XXXXXX";
    if (!mkdtemp(folder))
        return cost;
    const double start = WallSeconds();
    pid_t pid = fork();
    if (pid == 0)
    {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!capped)
            setenv("KEST_FRAME_CAP", "off", 1);
        else
            unsetenv("KEST_FRAME_CAP");
        if (FILE* null = std::freopen("/dev/null", "w", stdout))
            (void)null;
        if (FILE* null = std::freopen("/dev/null", "w", stderr))
            (void)null;
        const std::string count = std::to_string(frames);
        const std::string data = std::string(KEST_PROJECT_DIR) + "/data";
        execl(KEST_PROGRAM_FILE, KEST_PROGRAM_FILE, "--data", data.c_str(), "--documents", folder, "--frames",
              count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        cost.ok = true;
        cost.wall = WallSeconds() - start;
        cost.cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                   double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    }
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return cost;
}

/// The idle frames' own cost: a run of start and idle frames less a run of the start alone.
RunCost IdleCost(const std::string& display, bool capped)
{
    const RunCost start = RunProgram(display, kStartFrames, capped);
    const RunCost whole = RunProgram(display, kStartFrames + kIdleFrames, capped);
    RunCost idle;
    idle.ok = start.ok && whole.ok && whole.wall > start.wall;
    idle.wall = whole.wall - start.wall;
    idle.cpu = whole.cpu - start.cpu;
    return idle;
}

void BM_IdleFrontEndFrameCap(benchmark::State& state)
{
    KestXvfb server;
    if (!server.IsRunning())
    {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    RunCost capped, uncapped;
    for (auto _ : state)
    {
        capped = IdleCost(server.Display(), true);
        uncapped = IdleCost(server.Display(), false);
        state.SetIterationTime(capped.wall);
    }
    if (!capped.ok || !uncapped.ok)
    {
        state.SkipWithError("the program did not run in the window");
        return;
    }
    state.counters["idle_frames"] = kIdleFrames;
    state.counters["capped_seconds"] = capped.wall;
    state.counters["capped_fps"] = kIdleFrames / capped.wall;
    state.counters["capped_cpu_share"] = capped.cpu / capped.wall;
    state.counters["uncapped_seconds"] = uncapped.wall;
    state.counters["uncapped_fps"] = kIdleFrames / uncapped.wall;
    state.counters["uncapped_cpu_share"] = uncapped.cpu / uncapped.wall;
    state.counters["cpu_ratio"] = uncapped.cpu > 0.0 ? capped.cpu / uncapped.cpu : 0.0;
}
BENCHMARK(BM_IdleFrontEndFrameCap)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace
