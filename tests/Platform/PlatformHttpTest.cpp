// HTTP HEAD and download against a small server on the loopback interface.

#include "Platform/PlatformHttp.h"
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
class LoopbackServer
{
public:
    LoopbackServer()
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listener, 8);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        m_bStop = true;
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Thread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    void Serve()
    {
        while (!m_bStop)
        {
            int client = ::accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            bool head = request.compare(0, 5, "HEAD ") == 0;
            size_t pathStart = request.find(' ') + 1;
            std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
            std::string response = Answer(path, head);
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    static std::string Answer(const std::string& path, bool head)
    {
        std::string body = "UpdateTable contents\n";
        if (path == "/table.bin")
            return "HTTP/1.1 200 OK\r\nLast-Modified: " + std::string(kDate) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                   (head ? "" : body);
        if (path == "/undated")
            return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n" + std::string(head ? "" : "ok");
        if (path == "/short")  // announces 100 bytes, sends 10, hangs up
            return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" +
                   std::string(head ? "" : "0123456789");
        if (path == "/moved")
            return "HTTP/1.1 302 Found\r\nLocation: /table.bin\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        std::string notFound = "no such file";
        return "HTTP/1.1 404 Not Found\r\nLast-Modified: Thu, 01 Jan 2015 00:00:00 GMT\r\nContent-Length: " +
               std::to_string(notFound.size()) + "\r\nConnection: close\r\n\r\n" + (head ? "" : notFound);
    }

    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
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
