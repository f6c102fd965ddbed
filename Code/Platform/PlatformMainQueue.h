#pragma once
// Work the stood-in platform services hand back to the main thread: a completion or a
// view's finish is posted by the service and run by the main thread's next pump (the
// engine frame), always after the call that asked for it has returned. Post from any thread.

#include <deque>
#include <functional>
#include <mutex>

class PlatformMainQueue
{
public:
    void Post(const std::function<void()>& work);
    /// Runs what was posted before this call, oldest first (main thread); the count run.
    int RunPending();
    size_t GetPendingCount() const;
    void Reset();

private:
    mutable std::mutex m_Mutex;
    std::deque<std::function<void()> > m_Work;
};

PlatformMainQueue& GetPlatformMainQueue();
