// The outside-service glue on Linux: AnalyticsLogEvent with three pairs through the recording
// stand-in (µs per event), and the per-frame cost of the phone's online services
// (IPhoneOnline::Update with every stand-in idle) against the plain KestOnline base.

#include "BenchFolderSupport.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"
#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "Platform/ServiceLog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using BenchSupport::FolderFileSystem;
using BenchSupport::QuietSink;

// Swaps in a quiet log sink and a temporary folder as the main file system for the length of one
// benchmark. The constructor keeps the sink and file system it replaced, and the destructor puts
// them back. Each benchmark declares its Folder first, so that whatever it creates afterwards is
// destroyed while the folder is still installed.
struct Folder
{
    Folder() : files(Make())
    {
        // The sink is replaced before Init, so that anything logged while the file system starts
        // already goes to the quiet one.
        previousSink = ReplaceLogSink(&quiet);
        files.Init();
        previous = SetMainFileSystem(&files);
    }
    ~Folder()
    {
        // The previous file system goes back before this one shuts down, so the main pointer never
        // refers to a closed one.
        SetMainFileSystem(previous);
        files.Shutdown();
        ReplaceLogSink(previousSink);
        std::system(("rm -rf '" + files.m_Root + "'").c_str());
    }
    static std::string Make()
    {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array.
        char path[] = "/tmp/kest-glue-bench-XXXXXX";
        return ::mkdtemp(path) ? std::string(path) : std::string("/tmp");
    }
    QuietSink quiet;
    EngineLogSink* previousSink;
    FolderFileSystem files;
    KestFileSystem* previous;
};

void BM_AnalyticsLogEventThreePairs(benchmark::State& state)
{
    Folder folder;
    const char* keys[3] = {"Level", "Mission", "Play Time"};
    const char* values[3] = {"3", "T0.HS.M12", "1h-1h15"};
    for (auto _ : state)
        AnalyticsLogEvent("Mission Complete : T0.HS.M12", keys, values, 3);
}
BENCHMARK(BM_AnalyticsLogEventThreePairs)->Unit(benchmark::kMicrosecond);

void BM_IPhoneOnlineUpdateIdle(benchmark::State& state)
{
    Folder folder;
    IPhoneOnline online;
    online.Init();
    // One untimed call keeps work done only on the first Update out of the loop.
    online.Update();
    for (auto _ : state)
        benchmark::DoNotOptimize(online.Update());
}
BENCHMARK(BM_IPhoneOnlineUpdateIdle)->Unit(benchmark::kMicrosecond);

void BM_KestOnlineBaseUpdateIdle(benchmark::State& state)
{
    Folder folder;
    KestOnline online;
    online.Init();
    online.Update();
    for (auto _ : state)
        benchmark::DoNotOptimize(online.Update());
}
BENCHMARK(BM_KestOnlineBaseUpdateIdle)->Unit(benchmark::kMicrosecond);
}  // namespace
