// kest-test: own-program
// A name lookup that hangs in the system's resolver holds neither the stop nor the limits. The
// program stands in for the C library's getaddrinfo: names under "slowlookup.test" wait (up to a
// minute, in small steps, until the test lets them go) and then find the loopback address; every
// other name goes to the C library.

#include "Platform/PlatformHttp.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestStallingServer.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<int> g_LookupsWaiting{0};
std::atomic<bool> g_ReleaseLookups{false};

/// A lookup of a slow name: waits up to 60 s in 10 ms steps, or until released.
void WaitLikeABadResolver()
{
    ++g_LookupsWaiting;
    for (int step = 0; step < 6000 && !g_ReleaseLookups.load(); ++step)
        usleep(10000);
    --g_LookupsWaiting;
}
}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    typedef int (*Lookup)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Lookup s_Real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strstr(node, "slowlookup.test"))
    {
        WaitLikeABadResolver();
        node = "127.0.0.1";
    }
    return s_Real ? s_Real(node, service, hints, result) : EAI_FAIL;
}

namespace
{
class SlowLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ReleaseLookups = false;
        m_Threads = ThreadCount();
    }
    void TearDown() override
    {
        // The abandoned lookups end now, not a minute later, and their threads are gone (with
        // what they hold) before the next test or the program's end.
        g_ReleaseLookups = true;
        for (int step = 0; step < 500 && (g_LookupsWaiting.load() > 0 || ThreadCount() > m_Threads); ++step)
            usleep(10000);
        GetServiceSettings().SetDefaults();
    }
    static int ThreadCount()
    {
        int count = 0;
        if (DIR* tasks = opendir("/proc/self/task"))
        {
            while (const dirent* entry = readdir(tasks))
                count += entry->d_name[0] != '.';
            closedir(tasks);
        }
        return count;
    }
    int m_Threads = 0;
    double SecondsSince(std::chrono::steady_clock::time_point start) const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};
}  // namespace

TEST_F(SlowLookupTest, TheStopEndsADownloadWhoseNameIsStillBeingLookedUp)
{
    KestStallingServer server(KestStallingServer::kSilent);
    const std::string url = "http://files.slowlookup.test:" + server.BaseUrl().substr(server.BaseUrl().rfind(':') + 1) +
                            "/table.bin";
    GetServiceSettings().Set("HttpConnectSeconds", "600");
    GetServiceSettings().Set("HttpRequestSeconds", "3600");
    KestTempDir dir;
    std::atomic<bool> stop{false};
    // The stop is set once the lookup is under way (by steps, not by time).
    std::thread stopper([&] {
        for (int step = 0; step < 3000 && g_LookupsWaiting.load() == 0; ++step)
            usleep(10000);
        stop = true;
    });
    KestTestLog log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpDownloadToPath(url.c_str(), (dir / "DOWNLOADING.PART").c_str(), &stop), 0);
    const double seconds = SecondsSince(start);
    stopper.join();
    EXPECT_GT(g_LookupsWaiting.load(), 0) << "the lookup had ended: the stop was not tried against it";
    EXPECT_LT(seconds, 30.0);  // the lookup takes a minute; the stop ends it within about a second
    EXPECT_TRUE(log.Contains("stopped"));
    EXPECT_FALSE(KestFileExists(dir / "DOWNLOADING.PART"));

    // A HEAD request alike.
    stop = false;
    std::thread headStopper([&] {
        for (int step = 0; step < 3000 && g_LookupsWaiting.load() < 2; ++step)
            usleep(10000);
        stop = true;
    });
    int status = -7;
    const auto headStart = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpHead(url.c_str(), &status, nullptr, 0, &stop), 0);
    headStopper.join();
    EXPECT_LT(SecondsSince(headStart), 30.0);
    EXPECT_EQ(status, -7);
}

TEST_F(SlowLookupTest, TheConnectionLimitCoversTheLookup)
{
    GetServiceSettings().Set("HttpConnectSeconds", "3");
    GetServiceSettings().Set("HttpRequestSeconds", "5");
    KestTempDir dir;
    KestTestLog log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpDownloadToPath("http://files.slowlookup.test:1/table.bin", (dir / "DOWNLOADING.PART").c_str()), 0);
    EXPECT_LT(SecondsSince(start), 30.0);  // not the minute of the lookup
    EXPECT_GT(g_LookupsWaiting.load(), 0);
    EXPECT_TRUE(log.Contains("no connection within 3 s"));
}
