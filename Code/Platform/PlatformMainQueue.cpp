/*
 * Passes work between threads through a deque guarded by one mutex. The lock is not held while an
 * item runs, so an item may itself call Post without deadlock.
 */
#include "Platform/PlatformMainQueue.h"

void PlatformMainQueue::Post(const std::function<void()>& work)
{
    if (!work)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Work.push_back(work);
}

int PlatformMainQueue::RunPending()
{
    // Most frames have nothing posted: they make no list (even an empty deque allocates).
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Work.empty())
            return 0;
    }
    std::deque<std::function<void()> > work;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Takes the whole batch at once: what a running item posts lands in the emptied m_Work and
        // waits for the next RunPending.
        work.swap(m_Work);
    }
    for (std::function<void()>& item : work)
        item();
    return int(work.size());
}

size_t PlatformMainQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Work.size();
}

void PlatformMainQueue::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Work.clear();
}

PlatformMainQueue& GetPlatformMainQueue()
{
    static PlatformMainQueue s_Queue;
    return s_Queue;
}
