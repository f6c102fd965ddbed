/*
 * Implements locks, counting events and threads on pthreads and POSIX semaphores, and hands them
 * to the engine through factories that fill a RefHolder. A new thread gets its entry, argument and
 * priority in a heap block that the trampoline copies and frees before it calls the entry.
 * LinuxThreadFactories::Init fills the priority table from its calling thread, so it belongs
 * before the first thread start, which looks its level up. Constructors cannot report failure, so
 * each primitive keeps a flag that its later calls check.
 */
#include "Platform/LinuxThreads.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sched.h>        // Required for: sched_get_priority_min/max [priority levels]
#include <sys/syscall.h>  // Required for: SYS_gettid [GetCurrentThreadId]
#include <time.h>         // Required for: nanosleep [Sleep]
#include <unistd.h>       // Required for: sysconf [GetProcessorCount]

// ---------------------------------------------------------------------------
// KestCriticalSection
// ---------------------------------------------------------------------------

KestCriticalSection::KestCriticalSection() : m_bValid(false)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so the thread that holds the lock may take it again; it is free for others only
    // after as many Unlock calls as Lock calls.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int result = pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // On failure m_bValid stays false: Lock and Unlock then answer EINVAL, TryLock answers false,
    // and the destructor leaves the mutex alone.
    if (result != 0)
        KestLog(3, "KestCriticalSection: pthread_mutex_init failed (%s)", std::strerror(result));
    else
        m_bValid = true;
}

KestCriticalSection::~KestCriticalSection()
{
    if (m_bValid)
        pthread_mutex_destroy(&m_Mutex);
}

int KestCriticalSection::Lock()
{
    return m_bValid ? pthread_mutex_lock(&m_Mutex) : EINVAL;
}

bool KestCriticalSection::TryLock()
{
    return m_bValid && pthread_mutex_trylock(&m_Mutex) == 0;
}

int KestCriticalSection::Unlock()
{
    return m_bValid ? pthread_mutex_unlock(&m_Mutex) : EINVAL;
}

// ---------------------------------------------------------------------------
// KestEvent
// ---------------------------------------------------------------------------

KestEvent::KestEvent() : m_bValid(false)
{
    if (sem_init(&m_Sleepers, 0, 0) != 0)
        KestLog(3, "KestEvent: sem_init failed (%s)", std::strerror(errno));
    else
        m_bValid = true;
}

KestEvent::~KestEvent()
{
    if (m_bValid)
        sem_destroy(&m_Sleepers);
}

void KestEvent::Signal()
{
    if (!m_bValid)
        return;
    // A count below zero means a waiter is asleep (or about to be): wake exactly that one.
    if (m_Count.fetch_add(1, std::memory_order_release) < 0 && sem_post(&m_Sleepers) != 0)
        KestLog(3, "KestEvent: sem_post failed (%s)", std::strerror(errno));
}

bool KestEvent::TakeIfPositive()
{
    // A plain decrement would not do here: at 0 it would leave -1, which Signal reads as a
    // sleeping waiter to post for.
    int count = m_Count.load(std::memory_order_relaxed);
    while (count > 0)
    {
        // A failed exchange reloads count with the current value, so the loop tests again whether
        // anything is left to take.
        if (m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void KestEvent::Wait()
{
    // Without a working semaphore there is nothing to sleep on, so the wait returns at once.
    if (!m_bValid)
        return;
    // fetch_sub gives the value before the subtraction: 1 means a signal was stored and is now
    // taken, leaving 0; 0 leaves -1 and this thread must sleep. The acquire pairs with the release
    // in Signal, so what the signaller wrote beforehand is visible here.
    if (m_Count.fetch_sub(1, std::memory_order_acquire) > 0)
        return;
    // Our count is taken; sleep until a Signal posts it. A signal handler may cut the sleep short.
    while (sem_wait(&m_Sleepers) != 0 && errno == EINTR)
    {
    }
}

bool KestEvent::TryWait()
{
    return m_bValid && TakeIfPositive();
}

// ---------------------------------------------------------------------------
// KestThread
// ---------------------------------------------------------------------------

namespace
{
// Owned by the new thread: the KestThread object may be released before the thread runs.
struct ThreadLaunch
{
    KestThreadEntry entry;
    void* argument;
    int priority;
};

void* ThreadTrampoline(void* launchPointer)
{
    // Copied to this thread's stack first, so the heap block is gone before the entry runs,
    // however long that takes.
    ThreadLaunch launch = *static_cast<ThreadLaunch*>(launchPointer);
    delete static_cast<ThreadLaunch*>(launchPointer);

    int policy = 0;
    sched_param param;
    std::memset(&param, 0, sizeof(param));
    // The inherited policy is kept and only the priority changes; when it already matches, no call
    // is made that the system could refuse.
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && param.sched_priority != launch.priority)
    {
        param.sched_priority = launch.priority;
        int result = pthread_setschedparam(pthread_self(), policy, &param);
        if (result != 0)
            KestLog(1, "Thread priority %d refused (%s); the thread runs at its inherited priority", launch.priority,
                    std::strerror(result));
    }
    // The entry's result travels as the thread's exit value, which Join does not collect.
    return reinterpret_cast<void*>(intptr_t(launch.entry(launch.argument)));
}
} // namespace

KestThread::KestThread(KestThreadEntry entry, void* argument, int level) : m_Handle(), m_bStarted(false)
{
    if (!entry)
        return;
    // The level becomes a priority here, in the creating thread; the trampoline only applies the
    // number.
    ThreadLaunch* launch = new ThreadLaunch{entry, argument, GetThreadPriorityForLevel(level)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    int result = pthread_create(&m_Handle, &attributes, &ThreadTrampoline, launch);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        KestLog(3, "KestThread: pthread_create failed (%s)", std::strerror(result));
        // No thread began, so the trampoline will not free the block.
        delete launch;
        return;
    }
    m_bStarted = true;
}

KestThread::~KestThread()
{
    // The exchange lets just one of Join and the destructor claim the handle; a pthread may not be
    // detached after it was joined.
    if (m_bStarted && !m_bJoinedOrDetached.exchange(true))
        pthread_detach(m_Handle);
}

bool KestThread::Join()
{
    // A thread cannot wait for its own end. This is refused before the flag is claimed, so the
    // destructor can still detach the thread.
    if (!m_bStarted || pthread_equal(m_Handle, pthread_self()))
        return false;
    if (m_bJoinedOrDetached.exchange(true))
        return false;
    const int result = pthread_join(m_Handle, nullptr);
    if (result != 0)
    {
        KestLog(3, "KestThread: pthread_join failed (%s)", std::strerror(result));
        return false;
    }
    return true;
}

bool KestThread::IsSame(const KestThreadBase* other) const
{
    if (!other)
        return false;
    // The cast is unchecked: other must be a KestThread. Handles are compared only when both
    // threads started, since otherwise they name no thread.
    const KestThread* thread = static_cast<const KestThread*>(other);
    return m_bStarted && thread->m_bStarted && pthread_equal(m_Handle, thread->m_Handle) != 0;
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

int PosixCriticalSectionFactory::Create(const char* tag, RefHolder* out)
{
    (void)tag;
    if (!out)
        return 0;
    out->Assign(new KestCriticalSection(), kRefStrong);
    return 1;
}

static_assert(sizeof(KestCriticalSection) <= kCriticalSectionStorageSize,
              "a lock object's storage holds the platform critical section");
static_assert(alignof(KestCriticalSection) <= alignof(std::max_align_t), "a lock object's storage is aligned for it");

int PosixCriticalSectionFactory::CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out)
{
    (void)tag;
    // The size is checked at run time, but the alignment is the caller's duty: the assert above
    // only covers storage aligned for max_align_t.
    if (!storage || !out || size < sizeof(KestCriticalSection))
        return 0;
    KestCriticalSection* section = new (storage) KestCriticalSection();
    // Lives and dies with the storage's owner, never deleted.
    section->m_bHeapOwned = false;
    // Assigned only after the flag is cleared, so the holder never has a section marked as
    // heap-owned whose memory belongs to someone else.
    out->Assign(section, kRefStrong);
    return 1;
}

int PosixCriticalSectionFactory::Destroy(RefHolder* holder)
{
    (void)holder;
    // Does nothing to the holder: its reference stays as it was.
    return 1;
}

int PosixEventFactory::Create(const char* tag, RefHolder* out)
{
    (void)tag;
    if (!out)
        return 0;
    out->Assign(new KestEvent(), kRefStrong);
    return 1;
}

int PosixEventFactory::Destroy(RefHolder* holder)
{
    (void)holder;
    return 1;
}

// ---------------------------------------------------------------------------
// LinuxThreadServices
// ---------------------------------------------------------------------------

void SplitSleepMicroseconds(int32_t microseconds, long* seconds, long* nanoseconds)
{
    *seconds = long(microseconds / 1000000);
    *nanoseconds = long(microseconds % 1000000) * 1000L;
}

bool LinuxThreadServices::Sleep(int32_t microseconds)
{
    if (microseconds < 0)
        return false;
    timespec request;
    long seconds, nanoseconds;
    // For example, 1500000 microseconds become 1 second and 500000000 nanoseconds, as tv_nsec must
    // stay below one second.
    SplitSleepMicroseconds(microseconds, &seconds, &nanoseconds);
    request.tv_sec = seconds;
    request.tv_nsec = nanoseconds;
    // A signal handler that cuts the sleep short gives false; the remaining time is not slept.
    return nanosleep(&request, nullptr) == 0;
}

int LinuxThreadServices::GetProcessorCount()
{
    // Processors online count first, then those configured; if neither is known the answer is 1,
    // so callers can divide by it or size by it.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? int(count) : 1;
}

int LinuxThreadServices::GetCurrentThreadId()
{
    // The kernel's thread id, as system tools show it, and not the pthread_t that KestThread
    // compares.
    return int(syscall(SYS_gettid));
}

void* LinuxThreadServices::BeginThread(int index)
{
    // Linux limits a thread name to 16 bytes with its ending 0; snprintf cuts a longer one, which
    // pthread_setname_np would refuse.
    char name[16];
    std::snprintf(name, sizeof(name), "Kest %d", index);
    pthread_setname_np(pthread_self(), name);
    return nullptr;
}

void LinuxThreadServices::EndThread(int index, void* token)
{
    (void)index;
    (void)token;
}

const TypeId* LinuxThreadServices::GetTypeId() const
{
    static const TypeId s_Type('i', 't', 'h', 's');
    return &s_Type;
}

bool LinuxThreadServices::StartPlatformThread(KestThreadEntry entry, void* argument, int level, RefHolder* out)
{
    KestThread* thread = new KestThread(entry, argument, level);
    if (!thread->IsStarted())
    {
        // The object goes here, so on failure the caller's holder is left unassigned.
        delete thread;
        return false;
    }
    if (out)
        out->Assign(thread, kRefStrong);
    else
        delete thread;  // nobody keeps it; the running thread does not need the object
    return true;
}

// ---------------------------------------------------------------------------
// LinuxThreadFactories
// ---------------------------------------------------------------------------

LinuxThreadFactories::LinuxThreadFactories() : ThreadPrimitiveFactories(&m_CriticalSections, &m_Events, &m_Services) {}

int LinuxThreadFactories::Init()
{
    int policy = 0;
    sched_param param;
    std::memset(&param, 0, sizeof(param));
    pthread_getschedparam(pthread_self(), &policy, &param);
    // The caller's own priority is passed with the range of SCHED_OTHER, which on Linux is 0 to 0.
    // Had the query above failed, the zeroed param would give priority 0.
    FillThreadPriorityTable(param.sched_priority, sched_get_priority_min(SCHED_OTHER),
                            sched_get_priority_max(SCHED_OTHER));
    return ThreadPrimitiveFactories::Init();
}

const TypeId* LinuxThreadFactories::GetTypeId() const
{
    static const TypeId s_Type('i', 't', 'h', 'r');
    return &s_Type;
}
