#pragma once
// A small HTTP server on the loopback interface for tests: one request per connection,
// answered by a function of the path and the method (HEAD or not) with the whole response.

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class KestLoopbackServer
{
public:
    typedef std::function<std::string(const std::string& path, bool head)> Answer;

    explicit KestLoopbackServer(const Answer& answer) : m_Answer(answer)
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listener, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~KestLoopbackServer()
    {
        m_bStop = true;
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Thread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

    /// A whole response: status line, the extra header lines (each ending in "\r\n"), a
    /// Content-Length (announced, which may differ from the body sent) and the body unless HEAD.
    static std::string Response(const char* status, const std::string& headers, const std::string& body, bool head,
                                long announced = -1)
    {
        return std::string("HTTP/1.1 ") + status + "\r\n" + headers + "Content-Length: " +
               std::to_string(announced < 0 ? long(body.size()) : announced) + "\r\nConnection: close\r\n\r\n" +
               (head ? std::string() : body);
    }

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
            const bool head = request.compare(0, 5, "HEAD ") == 0;
            const size_t pathStart = request.find(' ') + 1;
            const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
            const std::string response = m_Answer(path, head);
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Answer m_Answer;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};
