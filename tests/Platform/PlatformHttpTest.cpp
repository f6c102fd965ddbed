// HTTP HEAD and download against a small server on the loopback interface.

#include "Platform/PlatformHttp.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestLoopbackServer.h"
#include "Support/KestStallingServer.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* kDate = "Wed, 21 Oct 2015 07:28:00 GMT";

// Answers one request per connection from a fixed table of paths.
class LoopbackServer : public KestLoopbackServer
{
public:
    LoopbackServer() : KestLoopbackServer(&Answer) {}

private:
    static std::string Answer(const std::string& path, bool head)
    {
        std::string body = "UpdateTable contents\n";
        if (path == "/table.bin")
            return Response("200 OK", "Last-Modified: " + std::string(kDate) + "\r\n", body, head);
        if (path == "/undated")
            return Response("200 OK", "", "ok", head);
        if (path == "/short")  // announces 100 bytes, sends 10, hangs up
            return Response("200 OK", "", "0123456789", head, 100);
        if (path == "/empty")
            return Response("200 OK", "Last-Modified: " + std::string(kDate) + "\r\n", "", head);
        if (path == "/moved")
            return Response("302 Found", "Location: /table.bin\r\n", "", head);
        return Response("404 Not Found", "Last-Modified: Thu, 01 Jan 2015 00:00:00 GMT\r\n", "no such file", head);
    }
};

// A port that nothing listens on.
std::string ClosedUrl()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
}
} // namespace

TEST(PlatformHttp, HeadReadsTheStatusAndLastModified)
{
    LoopbackServer server;
    KestTestLog log;
    int status = 0;
    char date[64] = "stale";
    EXPECT_EQ(HttpHead(server.Url("/table.bin").c_str(), &status, date, sizeof(date)), 1);
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(date, kDate);

    // A response without the header leaves no date from the request before.
    EXPECT_EQ(HttpHead(server.Url("/undated").c_str(), &status, date, sizeof(date)), 1);
    EXPECT_STREQ(date, "");

    EXPECT_EQ(HttpHead(server.Url("/gone").c_str(), &status, date, sizeof(date)), 1);
    EXPECT_EQ(status, 404);
    EXPECT_STREQ(date, "Thu, 01 Jan 2015 00:00:00 GMT");

    char small[8];
    EXPECT_EQ(HttpHead(server.Url("/table.bin").c_str(), nullptr, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "Wed, 21");  // cut to the capacity, terminated

    EXPECT_EQ(HttpHead(server.Url("/moved").c_str(), &status, date, sizeof(date)), 1);
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(date, kDate);

    status = -7;
    std::strcpy(date, "untouched");
    EXPECT_EQ(HttpHead(ClosedUrl().c_str(), &status, date, sizeof(date)), 0);
    EXPECT_EQ(status, -7);
    EXPECT_STREQ(date, "untouched");
}

TEST(PlatformHttp, OnlyAWholeBodyWithStatus200IsADownload)
{
    LoopbackServer server;
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    KestFileSystem* previous = SetMainFileSystem(&fs);
    KestTestLog log;

    EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "DOWNLOADING.PART", FileLocationDownloads), 1);
    EXPECT_EQ(KestReadFile(dir / "DOWNLOADING.PART"), "UpdateTable contents\n");

    struct Case
    {
        const char* path;
        const char* file;
    } failures[] = {{"/gone", "missing.bin"}, {"/short", "short.bin"}, {"/empty", "empty.bin"}};
    for (const Case& c : failures)
    {
        EXPECT_EQ(HttpDownload(server.Url(c.path).c_str(), c.file, FileLocationDownloads), 0) << c.path;
        EXPECT_FALSE(KestFileExists(dir / c.file)) << c.path;  // nothing half-written is left
    }
    EXPECT_EQ(HttpDownload(ClosedUrl().c_str(), "closed.bin", FileLocationDownloads), 0);
    EXPECT_FALSE(KestFileExists(dir / "closed.bin"));
    EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "../outside.bin", FileLocationDownloads), 0);
    EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "no/such/folder.bin", FileLocationDownloads), 0);
    SetMainFileSystem(previous);
}

TEST(PlatformHttp, SuccessRule)
{
    struct Case
    {
        bool transferOk;
        long status;
        int64_t expected;
        int64_t received;
        bool written;
        bool complete;
    } cases[] = {
        {true, 200, 10, 10, true, true},   {true, 200, -1, 10, true, true},  {true, 200, 100, 10, true, false},
        {true, 404, 12, 12, true, false},  {true, 206, 10, 10, true, false}, {false, 200, 10, 10, true, false},
        {true, 200, 10, 10, false, false},
        // An empty body is never an update, announced or not.
        {true, 200, 0, 0, true, false},    {true, 200, -1, 0, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpDownloadComplete(c.transferOk, c.status, c.expected, c.received, c.written), c.complete)
            << c.status << " " << c.expected << "/" << c.received;
}

namespace
{
/// Small HTTP limits for a test, the defaults back afterwards.
struct ScopedHttpLimits
{
    ScopedHttpLimits(const char* maxBytes, const char* requestSeconds, const char* lowSpeedSeconds)
    {
        ServiceSettings& settings = GetServiceSettings();
        settings.Set("HttpMaxDownloadBytes", maxBytes);
        settings.Set("HttpConnectSeconds", "2");
        settings.Set("HttpRequestSeconds", requestSeconds);
        settings.Set("HttpLowSpeedBytesPerSecond", "100");
        settings.Set("HttpLowSpeedSeconds", lowSpeedSeconds);
    }
    ~ScopedHttpLimits() { GetServiceSettings().SetDefaults(); }
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TEST(PlatformHttpLimits, TheDefaultsAreSaneAndEveryLimitIsASetting)
{
    GetServiceSettings().SetDefaults();
    const HttpLimits defaults = GetHttpLimits();
    // Larger than any table the game ships (the largest is under 64 KB), small enough for any disk.
    EXPECT_GE(defaults.maxBodyBytes, 1 << 20);
    EXPECT_LE(defaults.maxBodyBytes, 64 << 20);
    EXPECT_GT(defaults.connectSeconds, 0);
    EXPECT_LE(defaults.requestSeconds, 600);
    EXPECT_GT(defaults.lowSpeedBytes, 0);
    EXPECT_GT(defaults.lowSpeedSeconds, 0);
    EXPECT_EQ(GetHttpHeadSeconds(defaults), 20);
    {
        ScopedHttpLimits limits("4096", "3", "2");
        const HttpLimits small = GetHttpLimits();
        EXPECT_EQ(small.maxBodyBytes, 4096);
        EXPECT_EQ(small.requestSeconds, 3);
        EXPECT_EQ(small.lowSpeedSeconds, 2);
        EXPECT_EQ(GetHttpHeadSeconds(small), 3);  // a HEAD never outlasts the request limit
    }
    // A setting that is no sane number keeps its default, said by its key.
    KestTestLog log;
    GetServiceSettings().Set("HttpRequestSeconds", "forever");
    EXPECT_EQ(GetHttpLimits().requestSeconds, defaults.requestSeconds);
    EXPECT_TRUE(log.Contains("HttpRequestSeconds"));
    // The largest download agrees with the update table's reader: a settings file asking for more
    // gets what the reader takes, and says so.
    GetServiceSettings().SetDefaults();
    EXPECT_EQ(GetServiceSettings().ApplyText("HttpMaxDownloadBytes=1073741824\n", "settings"), 0);
    EXPECT_EQ(GetHttpLimits().maxBodyBytes, int64_t(UpdateTable::kMaxFileBytes));
    EXPECT_TRUE(log.Contains("settings, line 1: HttpMaxDownloadBytes 1073741824 is more than 16777216"));
    GetServiceSettings().SetDefaults();
}

// No server holds a request past its limits or fills the disk: an endless body, a server that
// never answers and one that sends a byte a minute each end with a logged reason, no file left.
TEST(PlatformHttpLimits, NoServerHoldsADownloadOrFillsTheDisk)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    KestFileSystem* previous = SetMainFileSystem(&fs);
    const long kRequestSeconds = 4;
    const long kLowSpeedSeconds = 2;
    ScopedHttpLimits limits("65536", "4", "2");
    const struct
    {
        KestStallingServer::Behaviour behaviour;
        const char* said;
        double atMostSeconds;  // the limit that ends it, with room for a loaded machine
    } cases[] = {
        {KestStallingServer::kEndlessBody, "larger than the limit of 65536 bytes", double(kRequestSeconds) + 10.0},
        {KestStallingServer::kSilent, "no whole answer within 4 s", double(kRequestSeconds) + 10.0},
        {KestStallingServer::kSlowBytes, "slower than 100 bytes a second for 2 s", double(kLowSpeedSeconds) + 10.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        KestStallingServer server(c.behaviour);
        KestTestLog log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "DOWNLOADING.PART", FileLocationDownloads), 0);
        EXPECT_LT(SecondsSince(start), c.atMostSeconds);
        EXPECT_TRUE(log.Contains(c.said)) << Joined(log.Messages());
        EXPECT_TRUE(log.Contains("nothing is kept"));
        EXPECT_FALSE(KestFileExists(dir / "DOWNLOADING.PART"));
    }
    // A body announced larger than the limit is refused before it comes.
    {
        LoopbackServer server;
        ScopedHttpLimits tiny("8", "4", "2");
        KestTestLog log;
        EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "big.bin", FileLocationDownloads), 0);
        EXPECT_FALSE(KestFileExists(dir / "big.bin"));
        // Said with what the answer announced.
        EXPECT_TRUE(log.Contains("the answer announced 21 bytes, more than the limit of 8 bytes (status 200, 0 bytes "
                                 "came, 21 announced)"))
            << Joined(log.Messages());
    }
    SetMainFileSystem(previous);
}

// A HEAD request is held to the same limits, and a set stop flag ends a request at once.
TEST(PlatformHttpLimits, AHeadIsLimitedAndAStopEndsAnyRequest)
{
    ScopedHttpLimits limits("65536", "3", "2");
    {
        // A listening socket nobody serves: the connection is made, no answer ever comes.
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
        KestTestLog log;
        int status = -7;
        char date[64] = "untouched";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpHead(url.c_str(), &status, date, sizeof(date)), 0);
        EXPECT_LT(SecondsSince(start), 3.0 + 10.0);
        EXPECT_EQ(status, -7);
        EXPECT_TRUE(log.Contains("HEAD")) << log.Messages().size();
        ::close(listener);
    }
    KestTempDir dir;
    KestStallingServer server(KestStallingServer::kSilent);
    ScopedHttpLimits longer("65536", "600", "600");
    std::atomic<bool> stop{false};
    KestTestLog log;
    std::thread stopper([&] {
        server.WaitForGetsAbove(0, 60);
        stop.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpDownloadToPath(server.Url("/table.bin").c_str(), (dir / "stopped.bin").c_str(), &stop), 0);
    stopper.join();
    EXPECT_LT(SecondsSince(start), 15.0);  // the limits were 10 minutes: only the stop ended it
    EXPECT_TRUE(log.Contains("stopped"));
    EXPECT_FALSE(KestFileExists(dir / "stopped.bin"));
}

namespace
{
/// A listening socket that accepts connections and never says a word (an FTP server's greeting
/// never comes): a client that followed an address to it would wait for its limits.
class MuteListener
{
public:
    MuteListener()
    {
        m_Socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Socket, 8);
        socklen_t length = sizeof(address);
        ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
    ~MuteListener() { ::close(m_Socket); }
    int Port() const { return m_Port; }

private:
    int m_Socket = -1;
    int m_Port = 0;
};
}  // namespace

// Only http and https are taken, first and after a redirect; a header too long to keep and a
// body stopped at the limit under a transfer encoding are said for what they are.
TEST(PlatformHttpAnswers, OnlyHttpIsFollowedAndOddAnswersAreSaidForWhatTheyAre)
{
    KestTempDir dir;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    KestFileSystem* previous = SetMainFileSystem(&fs);
    ScopedHttpLimits limits("4096", "20", "20");
    MuteListener ftp;
    const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/table.bin";
    KestLoopbackServer server([&](const std::string& path, bool) -> std::string {
        if (path == "/to-ftp")
            return KestLoopbackServer::Response("302 Found", "Location: " + ftpUrl + "\r\n", "", false);
        if (path == "/to-file")
            return KestLoopbackServer::Response("302 Found", "Location: file:///etc/hostname\r\n", "", false);
        if (path == "/long-header")
            return "HTTP/1.1 200 OK\r\nX-Long: " + std::string(150 * 1024, 'a') +
                   "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        if (path == "/encoded")
        {
            // 64 KiB of 'z', gzipped.
            static const char kGzip[] =
                "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\x01\x01\x00\x00\x00\x80\x90\xdf\xad\xef\x08\x0a"
                "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x6a\xf1\x13\x32\x97\x00\x00\x01\x00";
            const std::string gzip(kGzip, sizeof(kGzip) - 1);
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzip;
        }
        return KestLoopbackServer::Response("404 Not Found", "", "", false);
    });
    const struct
    {
        std::string url;
        const char* said;
    } cases[] = {
        {server.Url("/to-ftp"), "only http and https addresses are followed"},
        {server.Url("/to-file"), "only http and https addresses are followed"},
        {ftpUrl, "only http and https addresses are followed"},
        {server.Url("/long-header"), "the answer's header is longer than is taken"},
        {server.Url("/encoded"), "larger than the limit of 4096 bytes (status 200, more than 4096 bytes came, no "
                                 "length announced)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        KestTestLog log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpDownload(c.url.c_str(), "DOWNLOADING.PART", FileLocationDownloads), 0);
        EXPECT_LT(SecondsSince(start), 10.0);  // never held for the 20 s limits
        EXPECT_TRUE(log.Contains(c.said)) << Joined(log.Messages());
        EXPECT_FALSE(KestFileExists(dir / "DOWNLOADING.PART"));
    }
    SetMainFileSystem(previous);
}

// The download's file is opened as every documents file is: a FIFO there never holds the open
// (the stop is set, nobody reads the FIFO), and a file with another name elsewhere is never
// written into.
TEST(PlatformHttpAnswers, TheDownloadsFileIsOpenedAsEveryDocumentsFile)
{
    KestTempDir dir, elsewhere;
    KestRootedFileSystem fs(dir.Path());
    fs.Init();
    KestFileSystem* previous = SetMainFileSystem(&fs);
    LoopbackServer server;
    const std::string part = dir / "DOWNLOADING.PART";
    ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0);
    std::atomic<bool> stop{true};
    std::atomic<bool> done{false};
    std::thread download([&] {
        EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "DOWNLOADING.PART", FileLocationDownloads, &stop), 0);
        done = true;
    });
    for (int step = 0; step < 1000 && !done; ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done.load()) << "the open waits on the FIFO";
    if (!done)
    {
        // Let the held open go, so the test ends.
        const int reader = ::open(part.c_str(), O_RDONLY | O_NONBLOCK);
        download.join();
        ::close(reader);
    }
    else
    {
        download.join();
    }
    ::unlink(part.c_str());

    const std::string outside = elsewhere / "outside.txt";
    ASSERT_TRUE(KestWriteFile(outside, "not the game's"));
    ASSERT_EQ(::link(outside.c_str(), part.c_str()), 0);
    EXPECT_EQ(HttpDownload(server.Url("/table.bin").c_str(), "DOWNLOADING.PART", FileLocationDownloads), 1);
    EXPECT_EQ(KestReadFile(part), "UpdateTable contents\n");
    EXPECT_EQ(KestReadFile(outside), "not the game's");
    SetMainFileSystem(previous);
}
