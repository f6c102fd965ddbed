#pragma once
// Locks, events and threads as the engine sees them.
//
// [SECTION] Abstract primitives: critical section, event, thread
// [SECTION] Factories and the factory set the engine core holds
// [SECTION] Thread services with the process-wide registry of 32 thread records
// [SECTION] Threading flag and thread priority levels
// [SECTION] KestLazyCriticalSection and KestScopedLock
//
// Nothing here calls an operating-system threading interface: the platform
// (Code/Platform) derives the concrete primitives and services, and the engine
// reaches them through the installed ThreadPrimitiveFactories.

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

/// Body of an engine thread; its answer is the thread's result.
typedef int (*KestThreadEntry)(void* argument);

// ---------------------------------------------------------------------------
// [SECTION] Abstract primitives
// ---------------------------------------------------------------------------

/// A recursive platform lock. Made managed and heap-owned, so it dies with its last strong reference.
class KestCriticalSectionBase : public RefCounted
{
public:
    KestCriticalSectionBase();
    /// Blocks until the calling thread holds the lock; 0 on success.
    virtual int Lock() = 0;
    /// True when the lock was taken without waiting.
    virtual bool TryLock() = 0;
    /// Gives back one level of the lock; 0 on success.
    virtual int Unlock() = 0;
};

/// A counting event: n signals let exactly n waits through.
class KestEventBase : public RefCounted
{
public:
    KestEventBase();
    /// Adds one to the count, waking one waiter.
    virtual void Signal() = 0;
    /// Blocks until the count is positive, then takes one.
    virtual void Wait() = 0;
    /// Takes one when the count is positive, without waiting.
    virtual bool TryWait() = 0;
};

/// A running platform thread. Its owner joins it once it has told the thread to end; a thread
/// nobody joined is let go (detached) when its last strong reference goes.
class KestThreadBase : public RefCounted
{
public:
    KestThreadBase();
    /// True when both objects stand for the same platform thread.
    virtual bool IsSame(const KestThreadBase* other) const = 0;
    /// Blocks until the thread has ended, the engine's own bookkeeping after its body included.
    /// False when there is nothing to join: never started, already joined, or the calling thread itself.
    virtual bool Join() = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] Factories
// ---------------------------------------------------------------------------

/// Bytes a lock object keeps for a critical section built in place (CreateInPlace).
enum
{
    kCriticalSectionStorageSize = 128,
};

/// Makes platform critical sections. The tag names the caller (file and line) or the lock.
class CriticalSectionFactory
{
public:
    virtual ~CriticalSectionFactory() {}
    /// Stores a new critical section in out as a strong reference; 1 on success.
    virtual int Create(const char* tag, RefHolder* out) = 0;
    /// Builds a critical section in the storage given (size bytes, aligned for std::max_align_t)
    /// and stores it in out as a strong reference; 1 on success. The section is not
    /// heap-owned: its last strong release leaves it in place and the storage's owner runs its
    /// destructor. 0 when the factory has no in-place form or the storage is too small; the
    /// caller then asks Create.
    virtual int CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out)
    {
        (void)tag;
        (void)storage;
        (void)size;
        (void)out;
        return 0;
    }
    /// Notification that a holder's owner is done with it; the section dies with its last strong reference.
    virtual int Destroy(RefHolder* holder) = 0;
};

/// Makes platform counting events.
class EventFactory
{
public:
    virtual ~EventFactory() {}
    /// Stores a new event (count 0) in out as a strong reference; 1 on success.
    virtual int Create(const char* tag, RefHolder* out) = 0;
    /// Notification that a holder's owner is done with it.
    virtual int Destroy(RefHolder* holder) = 0;
};

class ThreadServices;

/// The platform's set of thread factories, held by the engine core.
class ThreadPrimitiveFactories
{
public:
    ThreadPrimitiveFactories(CriticalSectionFactory* criticalSections, EventFactory* events, ThreadServices* services)
        : m_CriticalSectionFactory(criticalSections), m_EventFactory(events), m_ThreadServices(services)
    {
    }
    virtual ~ThreadPrimitiveFactories() {}

    /// Runs the thread services' Init. A platform fills the priority levels before calling this.
    virtual int Init();

    CriticalSectionFactory* GetCriticalSectionFactory() const { return m_CriticalSectionFactory; }
    EventFactory* GetEventFactory() const { return m_EventFactory; }
    ThreadServices* GetThreadServices() const { return m_ThreadServices; }

protected:
    CriticalSectionFactory* m_CriticalSectionFactory;
    EventFactory* m_EventFactory;
    ThreadServices* m_ThreadServices;

private:
    ThreadPrimitiveFactories(const ThreadPrimitiveFactories&) = delete;
    ThreadPrimitiveFactories& operator=(const ThreadPrimitiveFactories&) = delete;
};

/// Installs the factories the engine uses (the engine core sets them at construction). Null removes them.
void SetThreadPrimitiveFactories(ThreadPrimitiveFactories* factories);
/// The installed factories, or null before the platform has set them.
ThreadPrimitiveFactories* GetThreadPrimitiveFactories();

/// Makes a named critical section through the installed factory; 1 on success, 0 (logged) without one.
int CreateCriticalSectionFor(const char* name, RefHolder* out);
/// Builds a named critical section in the storage through the installed factory (see
/// CriticalSectionFactory::CreateInPlace); 1 on success, 0 without a factory or an in-place form.
int CreateCriticalSectionInPlaceFor(const char* name, void* storage, size_t size, RefHolder* out);
/// Makes a named event through the installed factory; 1 on success, 0 (logged) without one.
int CreateEventFor(const char* name, RefHolder* out);
/// Tells the installed critical-section factory that the holder is done with its section; answers 1.
int DestroyCriticalSectionFor(RefHolder* holder);
/// Tells the installed event factory that the holder is done with its event; answers 1.
int DestroyEventFor(RefHolder* holder);
/// Joins the thread the holder refers to (see KestThreadBase::Join), then releases the holder's
/// strong reference. The caller has told the thread to end. True when a thread was joined.
bool JoinThreadFor(RefHolder* holder);

// ---------------------------------------------------------------------------
// [SECTION] Thread services
// ---------------------------------------------------------------------------

/// Number of engine thread records, and of thread-local values per record.
enum
{
    kMaxEngineThreads = 32,
    kThreadLocalValueCount = 32,
};

/// One slot of the process-wide thread registry.
struct ThreadRecord
{
    int32_t threadId;         ///< the system id of the thread that holds the record
    KestThreadEntry entry;    ///< body of a thread started by CreateThread; null for registered threads
    void* argument;
    int32_t extra;            ///< GetThreadExtra's value when the thread was created
    int32_t localValues[kThreadLocalValueCount];
    ThreadServices* services; ///< the services whose Begin/EndThread bracket the body
};

/// Creates threads, sleeps and keeps the registry of the threads the engine knows.
/// The registry (32 records, the free-index stack, the identity map) is shared by every
/// ThreadServices object of the process and is serialised internally.
class ThreadServices
{
public:
    virtual ~ThreadServices() {}

    /// Starts a thread running entry(argument) at priority level 0-4; false when all 32 records are in use.
    virtual bool CreateThread(const char* tag, KestThreadEntry entry, void* argument, int level, RefHolder* out);
    /// Sleeps for the given microseconds; false when the sleep failed or was cut short.
    virtual bool Sleep(int32_t microseconds) = 0;
    /// Sets thread-local value index (0-31) of the calling registered thread.
    virtual bool SetThreadLocal(int index, int32_t value);
    /// Reads thread-local value index (0-31) of the calling registered thread.
    virtual bool GetThreadLocal(int index, int32_t* out);
    /// Gives a record to a thread the services did not create (the main thread); false when already registered.
    virtual bool RegisterCurrentThread();
    /// Processors available to the process, at least 1.
    virtual int GetProcessorCount() = 0;
    /// The system id of the calling thread.
    virtual int GetCurrentThreadId() = 0;
    virtual bool Init() { return true; }
    /// A per-record value kept at creation for the platform; 0 here.
    virtual int GetThreadExtra(int index)
    {
        (void)index;
        return 0;
    }
    /// Opens the platform's per-thread scope before a thread's body; the answer comes back to EndThread.
    virtual void* BeginThread(int index)
    {
        (void)index;
        return nullptr;
    }
    /// Closes the scope BeginThread opened.
    virtual void EndThread(int index, void* token)
    {
        (void)index;
        (void)token;
    }

    /// Record index of the calling thread, or -1 when it is not registered.
    static int GetCurrentThreadIndex();
    /// How many of the 32 records are free.
    static int GetFreeThreadCount();

protected:
    /// Starts a platform thread running entry(argument) at the level and stores it in out
    /// as a strong reference; false when the platform refused.
    virtual bool StartPlatformThread(KestThreadEntry entry, void* argument, int level, RefHolder* out) = 0;

private:
    static int ThreadStart(void* indexAsPointer);
};

// ---------------------------------------------------------------------------
// [SECTION] Threading flag and priority levels
// ---------------------------------------------------------------------------

/// Switches the process-wide threading flag; lazy locks do nothing while it is off.
void SetThreadingEnabled(bool enabled);
bool IsThreadingEnabled();

/// Number of priority levels; 0 least urgent, 2 the priority of the thread that ran Init, 4 most urgent.
enum
{
    kThreadPriorityLevels = 5,
};

/// Fills the five levels from the current priority and the time-sharing policy's range:
/// c-2..c+2 on a normal scale, reversed on an inverted one, all the maximum when the range is one value.
void FillThreadPriorityTable(int current, int minimum, int maximum);
/// The scheduling priority of a level; levels outside 0-4 are clamped.
int GetThreadPriorityForLevel(int level);

// ---------------------------------------------------------------------------
// [SECTION] KestLazyCriticalSection
// ---------------------------------------------------------------------------

/// The lock engine classes embed. It costs one flag test until threading is switched on,
/// and creates its platform critical section on the first Lock after that, in storage of its
/// own when the platform builds sections in place (no heap allocation), else on the heap.
/// A lock that was never taken is destroyed without creating anything.
class KestLazyCriticalSection
{
public:
    KestLazyCriticalSection() {}
    ~KestLazyCriticalSection();

    /// Takes the lock (recursive); 0 on success and while threading is off.
    int Lock();
    /// Gives back one level of the lock.
    void Unlock();

    /// True once the platform section exists.
    bool IsCreated() const { return m_State.load(std::memory_order_acquire) == kCreated; }

private:
    enum
    {
        kNotCreated = 0,
        kCreating = 1,
        kCreated = 2,
    };
    bool CreateOnce();
    KestCriticalSectionBase* Section() const { return static_cast<KestCriticalSectionBase*>(m_Holder.object); }

    KestLazyCriticalSection(const KestLazyCriticalSection&) = delete;
    KestLazyCriticalSection& operator=(const KestLazyCriticalSection&) = delete;

    RefHolder m_Holder;                  // strong reference to the platform section
    std::atomic<int> m_State{kNotCreated};
    bool m_bInPlace = false;             // the section lives in m_Storage; written before kCreated is published
    alignas(std::max_align_t) unsigned char m_Storage[kCriticalSectionStorageSize];
};

/// Holds a lazy lock for the lifetime of a scope.
class KestScopedLock
{
public:
    explicit KestScopedLock(KestLazyCriticalSection& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~KestScopedLock() { m_Lock.Unlock(); }

private:
    KestScopedLock(const KestScopedLock&) = delete;
    KestScopedLock& operator=(const KestScopedLock&) = delete;
    KestLazyCriticalSection& m_Lock;
};
