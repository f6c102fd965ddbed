#pragma once
// What may stand at a file's name and is no file (a FIFO, a socket), and a watch on a call that
// must answer at once even with a FIFO at the name it opens.
//
//   KestFifoWatch watch(dir / "Inventory.xml");   // the FIFO the call might wait on
//   FileHandle handle = files.Open(...);
//   EXPECT_TRUE(watch.AnsweredAtOnce());

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

/// Makes a FIFO at the path; true when made.
inline bool KestMakeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

/// Binds a Unix socket at the path; the socket is closed again and its name stays. True when made.
inline bool KestMakeSocket(const std::string& path)
{
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    const bool bound = ::bind(socket, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return bound;
}

/// Watches the calls made while it lives. Should they still be going after a bound far beyond
/// what any open takes (a call waiting in the open of the FIFO for its other end), the watch
/// opens the FIFO for reading and writing, which lets a waiting reader or writer go, so the test
/// goes on and fails rather than hang. Answering at once does not depend on the bound.
class KestFifoWatch
{
public:
    explicit KestFifoWatch(const std::string& fifo, std::chrono::seconds bound = std::chrono::seconds(15))
        : m_Fifo(fifo), m_Bound(bound), m_Thread([this] { Watch(); })
    {
    }
    ~KestFifoWatch() { Finish(); }

    /// Ends the watch: true when the calls came back without being let go.
    bool AnsweredAtOnce()
    {
        Finish();
        return !m_bLetGo;
    }

private:
    KestFifoWatch(const KestFifoWatch&) = delete;
    KestFifoWatch& operator=(const KestFifoWatch&) = delete;

    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Done.wait_for(lock, m_Bound, [this] { return m_bFinished; }))
            return;
        m_bLetGo = true;
        m_OtherEnd = ::open(m_Fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    void Finish()
    {
        if (!m_Thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bFinished = true;
        }
        m_Done.notify_all();
        m_Thread.join();
        if (m_OtherEnd >= 0)
            ::close(m_OtherEnd);
        m_OtherEnd = -1;
    }

    std::string m_Fifo;
    std::chrono::seconds m_Bound;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bFinished = false;
    bool m_bLetGo = false;
    int m_OtherEnd = -1;
    std::thread m_Thread;
};
