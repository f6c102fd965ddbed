// HTTP HEAD and download against a small server on the loopback interface.

#include "Platform/PlatformHttp.h"
#include "Support/KestLoopbackServer.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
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
    } failures[] = {{"/gone", "missing.bin"}, {"/short", "short.bin"}};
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpDownloadComplete(c.transferOk, c.status, c.expected, c.received, c.written), c.complete)
            << c.status << " " << c.expected << "/" << c.received;
}
