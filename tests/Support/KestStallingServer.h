#pragma once
// An HTTP server on the loopback interface for tests of the client's limits: it answers HEAD
// requests at once (status 200 with a date) and GET requests as badly as it is told: a body
// that never ends, no answer at all, or one byte at long intervals. Every connection has a
// thread of its own; all of them end, their sockets closed, when the server goes.

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class KestStallingServer
{
public:
    enum Behaviour
    {
        kEndlessBody,  ///< 200, chunked, chunks sent for as long as the client reads them
        kSilent,       ///< the connection is accepted and the request read, nothing is sent
        kSlowBytes,    ///< 200 with 1000 bytes announced, then one byte each kSlowByteSeconds
    };
    static constexpr int kSlowByteSeconds = 60;

    explicit KestStallingServer(Behaviour behaviour, const char* lastModified = "Wed, 21 Oct 2015 07:28:00 GMT")
        : m_Behaviour(behaviour), m_LastModified(lastModified)
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listener, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] { Accept(); });
    }
    ~KestStallingServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStop = true;
        }
        m_Wake.notify_all();
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Acceptor.join();
        for (std::thread& connection : m_Connections)
            connection.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    /// GET requests received so far.
    int GetCount() const { return m_Gets.load(); }
    /// Waits until more than `gets` GET requests came in; false after the safety time.
    bool WaitForGetsAbove(int gets, int seconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Wake.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_Gets.load() > gets; });
    }

private:
    void Accept()
    {
        for (;;)
        {
            const int client = ::accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_bStop)
            {
                ::close(client);
                return;
            }
            m_Connections.emplace_back([this, client] { Serve(client); });
        }
    }
    /// Sleeps up to the time or until the server stops; false once it stops.
    bool Pause(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return !m_Wake.wait_for(lock, time, [this] { return m_bStop; });
    }
    /// Sends everything unless the client goes or the server stops (never blocked for good by a
    /// client that stopped reading).
    bool Send(int client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            pollfd wait = {client, POLLOUT, 0};
            if (::poll(&wait, 1, 50) == 0)
            {
                if (!Pause(std::chrono::milliseconds(0)))
                    return false;
                continue;
            }
            const ssize_t put = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put <= 0)
                return false;
            sent += size_t(put);
        }
        return true;
    }
    void Serve(int client)
    {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            pollfd wait = {client, POLLIN, 0};
            if (::poll(&wait, 1, 50) == 0)
            {
                if (!Pause(std::chrono::milliseconds(0)))
                    break;
                continue;
            }
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        if (request.compare(0, 5, "HEAD ") == 0)
            Send(client, "HTTP/1.1 200 OK\r\nLast-Modified: " + m_LastModified +
                             "\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
        else if (request.compare(0, 4, "GET ") == 0)
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                ++m_Gets;
            }
            m_Wake.notify_all();
            if (m_Behaviour == kEndlessBody)
            {
                const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
                bool open = Send(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                while (open && Pause(std::chrono::milliseconds(0)))
                    open = Send(client, chunk);
            }
            else if (m_Behaviour == kSilent)
                Pause(std::chrono::hours(1));
            else
            {
                bool open = Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                while (open && Pause(std::chrono::milliseconds(0)))
                {
                    open = Send(client, "x");
                    if (!Pause(std::chrono::seconds(kSlowByteSeconds)))
                        break;
                }
            }
        }
        ::close(client);
    }

    Behaviour m_Behaviour;
    std::string m_LastModified;
    int m_Listener = -1;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_bStop = false;
    std::atomic<int> m_Gets{0};
    std::thread m_Acceptor;
    std::vector<std::thread> m_Connections;
};
