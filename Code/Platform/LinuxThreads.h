#pragma once
// The Linux thread primitives behind the engine's threading interface:
// pthread recursive mutexes, counting events (an atomic count over a POSIX semaphore)
// and pthreads, with the platform factory set ('ithr') and thread services ('iths').
// Priorities are best effort: a refused priority is logged and the thread runs anyway.

#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <pthread.h>    // Required for: pthread_mutex_t, pthread_t
#include <semaphore.h>  // Required for: sem_t [KestEvent]

#include <atomic>

/// Recursive pthread mutex.
class KestCriticalSection : public KestCriticalSectionBase
{
public:
    KestCriticalSection();
    ~KestCriticalSection() override;

    int Lock() override;
    bool TryLock() override;
    int Unlock() override;

private:
    pthread_mutex_t m_Mutex;
    bool m_bValid;
};

/// Counting event (initial count 0). The count lives in an atomic, so signalling with no
/// thread asleep costs one atomic add; a POSIX semaphore puts waiters to sleep and is
/// posted exactly once per sleeping waiter.
class KestEvent : public KestEventBase
{
public:
    KestEvent();
    ~KestEvent() override;

    void Signal() override;
    void Wait() override;
    bool TryWait() override;

private:
    /// Takes one when the count is positive, without sleeping.
    bool TakeIfPositive();

    std::atomic<int> m_Count{0};  // negative: minus the number of sleeping waiters
    sem_t m_Sleepers;
    bool m_bValid;
};

/// A pthread started at construction. The thread is joinable: its owner joins it when it has
/// told it to end, and one nobody joined is detached when the object goes, so a finished
/// thread never keeps its stack.
class KestThread : public KestThreadBase
{
public:
    /// Starts entry(argument) at the priority of the level (0-4); IsStarted() tells whether it started.
    KestThread(KestThreadEntry entry, void* argument, int level);
    /// Detaches the thread unless it was joined.
    ~KestThread() override;

    bool IsSame(const KestThreadBase* other) const override;
    bool Join() override;
    /// True when the platform accepted the thread.
    bool IsStarted() const { return m_bStarted; }

private:
    pthread_t m_Handle;
    bool m_bStarted;
    std::atomic<bool> m_bJoinedOrDetached{false};
};

/// Makes KestCriticalSections, on the heap or in the storage of a lock object.
class PosixCriticalSectionFactory : public CriticalSectionFactory
{
public:
    int Create(const char* tag, RefHolder* out) override;
    int CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out) override;
    int Destroy(RefHolder* holder) override;
};

/// Makes KestEvents.
class PosixEventFactory : public EventFactory
{
public:
    int Create(const char* tag, RefHolder* out) override;
    int Destroy(RefHolder* holder) override;
};

/// The platform thread services (type id 'iths').
class LinuxThreadServices : public ThreadServices
{
public:
    bool Sleep(int32_t microseconds) override;
    int GetProcessorCount() override;
    int GetCurrentThreadId() override;
    /// Names the thread "Kest %d" after its record, so debuggers and top tell engine threads apart.
    void* BeginThread(int index) override;
    void EndThread(int index, void* token) override;
    virtual const TypeId* GetTypeId() const;

protected:
    bool StartPlatformThread(KestThreadEntry entry, void* argument, int level, RefHolder* out) override;
};

/// The platform factory set (type id 'ithr'): one critical-section factory, one event
/// factory and the thread services, embedded.
class LinuxThreadFactories : public ThreadPrimitiveFactories
{
public:
    LinuxThreadFactories();
    /// Fills the priority levels from the calling thread's scheduling, then runs the services' Init.
    int Init() override;
    virtual const TypeId* GetTypeId() const;

private:
    PosixCriticalSectionFactory m_CriticalSections;
    PosixEventFactory m_Events;
    LinuxThreadServices m_Services;
};

/// Splits a sleep into whole seconds and the remaining nanoseconds.
void SplitSleepMicroseconds(int32_t microseconds, long* seconds, long* nanoseconds);
