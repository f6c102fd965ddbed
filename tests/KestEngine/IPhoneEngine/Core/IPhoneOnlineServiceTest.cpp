// The update-table downloader with the phone's HTTP service against a loopback server.

#include "KestEngine/IPhoneEngine/Core/IPhoneOnlineService.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestLoopbackServer.h"
#include "Support/KestStallingServer.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <map>
#include <mutex>
#include <string>

namespace
{
const char* kDate = "Wed, 21 Oct 2015 07:28:00 GMT";

/// What the server answers for a path, and how often it was asked.
struct Route
{
    std::string status = "200 OK";
    std::string lastModified;
    std::string body;
    long announced = -1;
    int heads = 0;
    int gets = 0;
};

class DownloaderTest : public ::testing::Test
{
protected:
    DownloaderTest()
        : m_Files(m_Dir.Path()), m_Server([this](const std::string& path, bool head) { return Answer(path, head); })
    {
    }
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        m_Downloader.reset();  // the worker stops before the file system goes
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    std::string Answer(const std::string& path, bool head)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::map<std::string, Route>::iterator found = m_Routes.find(path);
        if (found == m_Routes.end())
            return KestLoopbackServer::Response("404 Not Found", "", "", head);
        Route& route = found->second;
        ++(head ? route.heads : route.gets);
        const std::string headers = route.lastModified.empty() ? "" : "Last-Modified: " + route.lastModified + "\r\n";
        return KestLoopbackServer::Response(route.status.c_str(), headers, route.body, head, route.announced);
    }
    void SetRoute(const std::string& path, const std::string& status, const std::string& date, const std::string& body,
                  long announced = -1)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Route& route = m_Routes[path];
        route.status = status;
        route.lastModified = date;
        route.body = body;
        route.announced = announced;
    }
    Route Counts(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Routes[path];
    }
    /// A downloader with short periods (a pass every passSeconds, 20 ms steps).
    IPhoneOnlineService& Start(float passSeconds = 60.0f, float idleSeconds = 30.0f)
    {
        m_Downloader.reset(new IPhoneOnlineService());
        m_Downloader->SetPeriods(passSeconds, 0.02f, idleSeconds);
        m_Downloader->Start(m_Server.BaseUrl().c_str(), "Updates");
        return *m_Downloader;
    }
    /// Requests the name and waits (10 s at most) for the pass it starts, calling Update
    /// meanwhile as the game does every frame: a worker that started slowly (a busy machine or
    /// an instrumented build) and found no Update within its short idle period here would
    /// otherwise sleep through the wait.
    void RequestAndWait(const char* name)
    {
        const int passes = m_Downloader->GetPassCount();
        m_Downloader->Request(name);
        bool passed = false;
        for (int frame = 0; frame < 200 && !passed; ++frame)
        {
            m_Downloader->Update();
            passed = m_Downloader->WaitForPassesAbove(passes, 0.05f);
        }
        ASSERT_TRUE(passed) << name;
    }
    std::string Read(const std::string& name, bool* found = nullptr) { return KestReadFile(m_Dir / name, found); }
    std::string ReadAtLocation0(const char* name)
    {
        FileHandle handle = m_Files.Open(name, OpenModeRead, FileLocationBundle, 0);
        if (!handle)
            return "<none>";
        std::string text(m_Files.GetFileSize(&handle), '\0');
        m_Files.Read(&text[0], 1, text.size(), &handle);
        m_Files.Close(&handle);
        return text;
    }

    // The worker shares the file system with the test's thread: threading on, so the file
    // system locks its handle table, as in the running engine.
    KestTestThreading m_Threading;
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
    std::mutex m_Mutex;
    std::map<std::string, Route> m_Routes;
    KestLoopbackServer m_Server;
    std::unique_ptr<IPhoneOnlineService> m_Downloader;
};

/// Writes the file, making its folders first.
bool WriteWithFolders(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return KestWriteFile(path, bytes);
}

std::string Word(uint32_t value)
{
    std::string out;
    KestPutLE32(out, value);
    return out;
}

TEST_F(DownloaderTest, ANewDateIsDownloadedBesideTheLocalCopyAndRemembered)
{
    SetRoute("/Data/Prices.xml", "200 OK", kDate, "<Prices new/>");
    IPhoneOnlineService& downloader = Start();
    EXPECT_EQ(TypeId('i', 'o', 's', 'm'), *downloader.GetType());
    RequestAndWait("Data/Prices.xml");
    EXPECT_EQ(1, Counts("/Data/Prices.xml").gets);
    EXPECT_EQ("<Prices new/>", Read("Updates/Data/Prices.xml.downloaded"));
    EXPECT_FALSE(KestFileExists(m_Dir / "DOWNLOADING.PART"));
    EXPECT_TRUE(downloader.IsDownloaded("Data/Prices.xml"));
    const std::string name = "Updates/Data/Prices.xml";
    std::string table = Word(1) + Word(uint32_t(name.size())) + name;
    for (uint32_t word : {0u, 28u, 7u, 21u, 9u, 115u, 3u, 293u, 0u, 0u, 0u})
        table += Word(word);
    EXPECT_EQ(table, Read("UpdateTable.bin"));

    // The same date again: no download; a new date: downloaded again.
    RequestAndWait("Data/Prices.xml");  // a name asked for twice still wakes a pass
    EXPECT_EQ(1, Counts("/Data/Prices.xml").gets);
    EXPECT_EQ(2, Counts("/Data/Prices.xml").heads);
    SetRoute("/Data/Prices.xml", "200 OK", "Thu, 22 Oct 2015 07:28:00 GMT", "<Prices newer/>");
    RequestAndWait("Data/Prices.xml");
    EXPECT_EQ(2, Counts("/Data/Prices.xml").gets);
    EXPECT_EQ("<Prices newer/>", Read("Updates/Data/Prices.xml.downloaded"));

    // Installed, the copy answers location-0 reads in place of the bundled file.
    ASSERT_TRUE(WriteWithFolders(m_Dir / "Data/Prices.xml", "<Prices bundled/>"));
    EXPECT_TRUE(downloader.Install("Data/Prices.xml"));
    EXPECT_FALSE(downloader.IsDownloaded("Data/Prices.xml"));
    EXPECT_EQ("<Prices newer/>", ReadAtLocation0("Data/Prices.xml"));
    EXPECT_FALSE(downloader.Install("Data/Prices.xml"));  // no copy left
    EXPECT_FALSE(downloader.Install("Data/Unknown.xml"));
}

TEST_F(DownloaderTest, FailedChecksAndDownloadsLeaveNoCopyAndAreRetried)
{
    const struct
    {
        const char* path;
        const char* status;
        const char* date;
        long announced;
    } cases[] = {
        {"/missing.xml", "404 Not Found", kDate, -1},
        {"/undated.xml", "200 OK", "", -1},
        {"/garbled.xml", "200 OK", "yesterday", -1},
        {"/broken.xml", "500 Internal Server Error", kDate, -1},
        {"/short.xml", "200 OK", kDate, 100},
    };
    for (const auto& c : cases)
        SetRoute(c.path, c.status, c.date, "0123456789", c.announced);
    Start();
    for (const auto& c : cases)
        RequestAndWait(c.path + 1);
    RequestAndWait("missing.xml");  // another pass: every file is tried again
    for (const auto& c : cases)
    {
        const std::string name = c.path + 1;
        EXPECT_GE(Counts(c.path).heads, 2) << name;
        EXPECT_FALSE(KestFileExists(m_Dir / ("Updates/" + name + ".downloaded"))) << name;
    }
    EXPECT_GE(Counts("/short.xml").gets, 2);
    EXPECT_FALSE(KestFileExists(m_Dir / "UpdateTable.bin"));
}

TEST_F(DownloaderTest, OnlyRequestedRelativeNamesAreFetchedOrServed)
{
    ASSERT_TRUE(WriteWithFolders(m_Dir / "Data/Other.xml", "<bundled/>"));
    ASSERT_TRUE(WriteWithFolders(m_Dir / "Updates/Data/Other.xml", "<planted/>"));
    IPhoneOnlineService& downloader = Start();
    EXPECT_EQ("<bundled/>", ReadAtLocation0("Data/Other.xml"));  // not in the table
    KestTestLog log;
    for (const char* bad : {"/etc/passwd", "../escape.xml", "Data/../../escape.xml", ""})
    {
        downloader.Request(bad);
        EXPECT_FALSE(downloader.Install(bad)) << bad;
        EXPECT_FALSE(downloader.ServesName(bad)) << bad;
    }
    EXPECT_TRUE(log.Contains("refuses the file name"));
    downloader.Request("Data/Other.xml");
    EXPECT_EQ("<planted/>", ReadAtLocation0("Data/Other.xml"));
}

TEST_F(DownloaderTest, AnIdleWorkerWaitsForTheNextUpdate)
{
    SetRoute("/a.xml", "200 OK", kDate, "a");
    IPhoneOnlineService& downloader = Start(0.05f, 0.2f);
    RequestAndWait("a.xml");
    for (int i = 0; i < 500 && !downloader.IsIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(downloader.IsIdle());
    const int passes = downloader.GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(passes, downloader.GetPassCount());  // asleep: no passes
    EXPECT_TRUE(downloader.Update());
    EXPECT_FALSE(downloader.IsIdle());
    EXPECT_TRUE(downloader.WaitForPassesAbove(passes, 10.0f));
}

TEST(UpdateTableTest, NamesUpTo511BytesReadBackAndLongerOnesRefuseTheTable)
{
    KestTempDir dir;
    KestRootedFileSystem files(dir.Path());
    files.Init();
    KestFileSystem* previous = SetMainFileSystem(&files);
    UpdateTable table;
    UpdateTableTime time;
    ASSERT_TRUE(ParseLastModified(kDate, &time));
    table.Entries()[std::string(511, 'n')] = time;
    ASSERT_TRUE(table.Save("UpdateTable.bin"));
    UpdateTable reread;
    ASSERT_TRUE(reread.Load("UpdateTable.bin"));
    ASSERT_EQ(1u, reread.Entries().size());
    EXPECT_EQ(time, reread.Entries().begin()->second);

    const std::string tooLong = Word(1) + Word(512) + std::string(512, 'n') + std::string(44, '\0');
    ASSERT_TRUE(KestWriteFile(dir / "UpdateTable.bin", tooLong));
    KestTestLog log;
    EXPECT_FALSE(reread.Load("UpdateTable.bin"));
    EXPECT_TRUE(reread.Entries().empty());
    ASSERT_TRUE(KestWriteFile(dir / "UpdateTable.bin", Word(3) + Word(4) + "abcd"));
    EXPECT_FALSE(reread.Load("UpdateTable.bin"));
    EXPECT_EQ(2u, log.m_Entries.size());

    UpdateTableTime parsed;
    EXPECT_FALSE(ParseLastModified("Wed, 21 Foo 2015 07:28:00 GMT", &parsed));
    EXPECT_FALSE(ParseLastModified("", &parsed));
    ASSERT_TRUE(ParseLastModified("Tue, 29 Feb 2000 23:59:60 GMT", &parsed));
    EXPECT_EQ(59, parsed[7]);  // the leap day
    SetMainFileSystem(previous);
    files.Shutdown();
}
}  // namespace

namespace
{
/// Destroys the downloader on a thread of its own and answers how long that took. A stop that
/// outlasts the safety time is answered as that time, and the server goes then, which ends the
/// request that held it.
double SecondsToDestroy(std::unique_ptr<IPhoneOnlineService>& downloader, std::unique_ptr<KestStallingServer>& server,
                        double safetySeconds)
{
    std::promise<void> done;
    std::future<void> stopped = done.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread destroyer([&] {
        downloader.reset();
        done.set_value();
    });
    const bool inTime = stopped.wait_for(std::chrono::duration<double>(safetySeconds)) == std::future_status::ready;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!inTime)
        server.reset();
    destroyer.join();
    return inTime ? seconds : safetySeconds;
}
}  // namespace

// Whatever the server does, the downloader's stop returns within one request's time limit and
// no partial download is left: here the request limit is a minute, and the stop comes at once.
TEST(UpdateTableDownloaderStop, TheStopReturnsWithinARequestsLimitWhateverTheServerDoes)
{
    KestTestThreading threading;
    GetServiceSettings().Set("HttpRequestSeconds", "60");
    GetServiceSettings().Set("HttpLowSpeedSeconds", "60");
    for (KestStallingServer::Behaviour behaviour :
         {KestStallingServer::kSilent, KestStallingServer::kSlowBytes, KestStallingServer::kEndlessBody})
    {
        SCOPED_TRACE(int(behaviour));
        KestTempDir dir;
        KestRootedFileSystem files(dir.Path());
        files.Init();
        KestFileSystem* previous = SetMainFileSystem(&files);
        {
            std::unique_ptr<KestStallingServer> server(new KestStallingServer(behaviour));
            std::unique_ptr<IPhoneOnlineService> downloader(new IPhoneOnlineService());
            downloader->SetPeriods(60.0f, 0.02f, 30.0f);
            downloader->Start(server->BaseUrl().c_str(), "Updates");
            downloader->Request("Table.xml");
            // The HEAD is answered with a new date, so the worker is inside the GET now.
            EXPECT_TRUE(server->WaitForGetsAbove(0, 30));
            const double seconds = SecondsToDestroy(downloader, server, 30.0);
            EXPECT_LT(seconds, 20.0);  // a third of the request's limit, for a loaded machine
        }
        EXPECT_FALSE(KestFileExists(dir / "DOWNLOADING.PART"));
        EXPECT_FALSE(KestFileExists(dir / "Updates/Table.xml.downloaded"));
        SetMainFileSystem(previous);
    }
    GetServiceSettings().SetDefaults();
}
