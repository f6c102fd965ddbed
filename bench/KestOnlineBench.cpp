// The online services: KestOnline::Update with idle services and 64 leaderboard + 256
// achievement entries all submitted (time and heap allocations per frame), and a downloader
// pass over 50 unchanged files on a loopback server against a bare HttpHead per file.

#include "BenchFolderSupport.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneOnlineService.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "Platform/PlatformHttp.h"
#include "tests/Support/KestLoopbackServer.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
using BenchSupport::FolderFileSystem;
using BenchSupport::QuietSink;

/// A scratch folder as the main file system, quiet log.
struct Folder
{
    // The quiet sink goes in before files.Init(), so messages logged during setup already reach
    // it. Both replaced globals are kept for the destructor to put back.
    Folder() : files(Make())
    {
        previousSink = ReplaceLogSink(&quiet);
        files.Init();
        previous = SetMainFileSystem(&files);
    }
    // The old file system returns before files shuts down, so the global never names one that is
    // shut down. The old sink returns after that, but before the quiet member is destroyed.
    ~Folder()
    {
        SetMainFileSystem(previous);
        files.Shutdown();
        ReplaceLogSink(previousSink);
        std::system(("rm -rf '" + files.m_Root + "'").c_str());
    }
    static std::string Make()
    {
        char path[] = "/tmp/kest-online-bench-XXXXXX";
        return ::mkdtemp(path) ? std::string(path) : std::string("/tmp");
    }
    QuietSink quiet;
    EngineLogSink* previousSink;
    FolderFileSystem files;
    KestFileSystem* previous;
};

/// KestOnline with the base services, idle.
class IdleOnline : public KestOnline
{
public:
    // The pointers are set here because the members they name do not exist yet while the base
    // constructor runs. The services live exactly as long as this object.
    IdleOnline()
    {
        m_Downloader = &downloader;
        m_Analytics = &analytics;
        m_OfferWall = &offerWall;
        m_Facebook = &facebook;
        m_Twitter = &twitter;
        m_SocialNode = &social;
        m_PlainNodeService = &plain;
        m_ContentService = &content;
        m_VideoService = &video;
        m_NotificationService = &notifications;
    }
    IPhoneOnlineService downloader;  // not started
    KestAnalytics analytics;
    KestOfferWall offerWall;
    KestFacebook facebook;
    KestTwitter twitter;
    KestSocialNode social;
    KestPlainNodeService plain;
    KestContentService content;
    KestVideoService video;
    KestNotificationService notifications;
};

// Times Update() once nothing is left to submit or save. The folder is declared before online, so
// it is destroyed after it and the file system outlasts its user.
void BM_KestOnlineUpdateIdle(benchmark::State& state)
{
    Folder folder;
    IdleOnline online;
    online.Init();
    char name[32];
    for (int i = 0; i < 64; ++i)
    {
        std::snprintf(name, sizeof(name), "board.%d", i);
        online.SetLeaderboardGameMode(name, 1);
    }
    for (int i = 0; i < 256; ++i)
    {
        std::snprintf(name, sizeof(name), "ach.%d", i);
        online.SetAchievementProgress(name, 100.0f);
    }
    online.SetGameCenterAuthenticated(true);
    // Submit everything, then let the states reach the file.
    for (int i = 0; i < 400 && !online.AllSubmitted(); ++i)
    {
        online.UpdateEntries(0.0f);
        // The benchmark gives the success reply itself in every round.
        online.OnAchievementReported(true);
    }
    for (int i = 0; i < 3; ++i)
        online.Update();
    // Timing entries still on their way would measure submission, not idle frames, so the run is
    // given up instead.
    if (!online.AllSubmitted() || online.IsDirty() || online.HasPending())
    {
        state.SkipWithError("the entries did not settle");
        return;
    }
    // Read after the setup, so its allocations stay out of the per-frame figure.
    const uint64_t before = KestAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(online.Update());
        ++frames;
    }
    // The fallback to 1 avoids dividing by zero when no frame ran.
    state.counters["allocs_per_frame"] = double(KestAllocationCount() - before) / double(frames ? frames : 1);
}
BENCHMARK(BM_KestOnlineUpdateIdle)->Unit(benchmark::kMicrosecond);

const char* kDate = "Wed, 21 Oct 2015 07:28:00 GMT";

// Every path gets the same fixed date, so a file fetched once looks unchanged in later passes.
std::string Answer(const std::string& path, bool head)
{
    return KestLoopbackServer::Response("200 OK", std::string("Last-Modified: ") + kDate + "\r\n", "data " + path, head);
}

// Measures whole downloader passes from outside by watching the pass counter. The downloader is
// declared last of the three objects, so it is destroyed before the server and folder it uses.
void BM_DownloaderPassOf50UnchangedFiles(benchmark::State& state)
{
    Folder folder;
    KestLoopbackServer server(&Answer);
    std::unique_ptr<IPhoneOnlineService> downloader(new IPhoneOnlineService());
    // Passes run back to back (no sleep between them), so a pass's time is its HEAD requests
    // and their handling alone.
    downloader->SetPeriods(0.0f, 0.0005f, 3600.0f);
    downloader->Start(server.BaseUrl().c_str(), "Updates");
    char name[32];
    for (int i = 0; i < 50; ++i)
    {
        std::snprintf(name, sizeof(name), "Data/File%02d.xml", i);
        downloader->Request(name);
    }
    // Passes until every file has been downloaded once and the table knows it.
    int passes = downloader->GetPassCount();
    // One pass may have begun before the last name was requested, so three waits are made. Each
    // returns once the count is above the last one read: with passes at 4, a count of 5 is enough.
    for (int round = 0; round < 3; ++round)
    {
        downloader->Request("Data/File00.xml");
        downloader->WaitForPassesAbove(passes, 30.0f);
        passes = downloader->GetPassCount();
    }
    for (auto _ : state)
    {
        // The 30 second limit turns a stalled downloader into a reported error instead of a hang.
        if (!downloader->WaitForPassesAbove(passes, 30.0f))
        {
            state.SkipWithError("a pass did not finish");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        passes = downloader->GetPassCount();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}
// This thread mostly sleeps while a pass runs, so its CPU time would say little; wall time is
// used.
BENCHMARK(BM_DownloaderPassOf50UnchangedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline for the pass above: same server answer, same 50 files, one request after another.
// The addresses are built beforehand to keep string work out of the timing.
void BM_BareHttpHeadOf50Files(benchmark::State& state)
{
    KestLoopbackServer server(&Answer);
    std::string urls[50];
    char name[48];
    for (int i = 0; i < 50; ++i)
    {
        std::snprintf(name, sizeof(name), "/Data/File%02d.xml", i);
        urls[i] = server.Url(name);
    }
    char header[2048];
    for (auto _ : state)
        for (const std::string& url : urls)
        {
            int status = 0;
            benchmark::DoNotOptimize(HttpHead(url.c_str(), &status, header, sizeof(header)));
        }
    // Counted per file, as in the downloader benchmark, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}
BENCHMARK(BM_BareHttpHeadOf50Files)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
