/*
 * Creates, hands out and tears down the engine's thread primitives through an installed set of
 * factories, and tracks running threads in a fixed table of records. CreateThread reserves a
 * record and passes its index to ThreadStart, which runs the entry on the new thread and then
 * returns the index; RegisterCurrentThread gives a record to a thread that is already running.
 * Each thread reaches its own record through a thread-local pointer, while the free list and the
 * identity map are shared under the registry's mutex. KestLazyCriticalSection builds on the same
 * factories and makes its section at the first lock taken with threading on.
 */
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstring>
#include <map>
#include <mutex>   // Required for: the registry lock (the registry is the engine's own bookkeeping)
#include <thread>  // Required for: std::this_thread::get_id() [identity map], yield() [lazy lock creation]
#include <vector>

// Two levels are needed: the outer macro expands __LINE__ to its number before the inner one
// quotes it, so the tag reads like "file.cpp(825)" and not "file.cpp(__LINE__)".
#define KEST_THREAD_WRAPPERS_STR2(x) #x
#define KEST_THREAD_WRAPPERS_STR(x) KEST_THREAD_WRAPPERS_STR2(x)
#define KEST_THREAD_WRAPPERS_TAG __FILE__ "(" KEST_THREAD_WRAPPERS_STR(__LINE__) ")"

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

KestCriticalSectionBase::KestCriticalSectionBase()
{
    m_bManaged = true;
    m_bHeapOwned = true;
    MarkShared();
}

KestEventBase::KestEventBase()
{
    m_bManaged = true;
    m_bHeapOwned = true;
    MarkShared();
}

KestThreadBase::KestThreadBase()
{
    m_bManaged = true;
    m_bHeapOwned = true;
    MarkShared();
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

namespace
{
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// factories as they were when installed. The pointer is not owned: installing another set deletes
// nothing.
std::atomic<ThreadPrimitiveFactories*> g_Factories{nullptr};
std::atomic<bool> g_ThreadingEnabled{false};
// Filled by the platform's Init before any thread starts; read by every thread start.
std::atomic<int> g_PriorityTable[kThreadPriorityLevels];
} // namespace

int ThreadPrimitiveFactories::Init()
{
    if (!m_ThreadServices)
    {
        LogError("ThreadPrimitiveFactories::Init: no thread services");
        return 0;
    }
    return m_ThreadServices->Init() ? 1 : 0;
}

void SetThreadPrimitiveFactories(ThreadPrimitiveFactories* factories)
{
    g_Factories.store(factories, std::memory_order_release);
}

ThreadPrimitiveFactories* GetThreadPrimitiveFactories()
{
    return g_Factories.load(std::memory_order_acquire);
}

int CreateCriticalSectionFor(const char* name, RefHolder* out)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    if (!factories || !factories->GetCriticalSectionFactory() || !out)
    {
        KestLog(3, "Cannot create critical section '%s': no thread-primitive factories", name ? name : "");
        return 0;
    }
    // The factory's outcome is not looked at: 1 means only that it was asked. A caller that must
    // know whether a section exists tests the holder's object, as CreateOnce does.
    factories->GetCriticalSectionFactory()->Create(name, out);
    return 1;
}

int CreateCriticalSectionInPlaceFor(const char* name, void* storage, size_t size, RefHolder* out)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    if (!factories || !factories->GetCriticalSectionFactory() || !storage || !out)
        return 0;
    // Success needs both the factory's 1 and an object in the holder. Failure is not logged here,
    // because CreateOnce answers it by asking for a section on the heap.
    return factories->GetCriticalSectionFactory()->CreateInPlace(name, storage, size, out) == 1 && out->object ? 1
                                                                                                                 : 0;
}

int CreateEventFor(const char* name, RefHolder* out)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    if (!factories || !factories->GetEventFactory() || !out)
    {
        KestLog(3, "Cannot create event '%s': no thread-primitive factories", name ? name : "");
        return 0;
    }
    factories->GetEventFactory()->Create(name, out);
    return 1;
}

int DestroyCriticalSectionFor(RefHolder* holder)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    // The holder keeps its reference through this call; the lazy section's destructor unlinks it
    // afterwards.
    if (factories && factories->GetCriticalSectionFactory())
        factories->GetCriticalSectionFactory()->Destroy(holder);
    return 1;
}

int DestroyEventFor(RefHolder* holder)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    if (factories && factories->GetEventFactory())
        factories->GetEventFactory()->Destroy(holder);
    return 1;
}

bool JoinThreadFor(RefHolder* holder)
{
    if (!holder)
        return false;
    KestThreadBase* thread = static_cast<KestThreadBase*>(holder->object);
    const bool joined = thread && thread->Join();
    // The reference goes only after Join has returned, so the thread object outlives the wait. It
    // is dropped even when the join failed, so a caller cannot try again through this holder.
    holder->Unlink(kRefStrong);
    return joined;
}

// ---------------------------------------------------------------------------
// Threading flag and priorities
// ---------------------------------------------------------------------------

void SetThreadingEnabled(bool enabled)
{
    g_ThreadingEnabled.store(enabled, std::memory_order_release);
}

bool IsThreadingEnabled()
{
    return g_ThreadingEnabled.load(std::memory_order_acquire);
}

void FillThreadPriorityTable(int current, int minimum, int maximum)
{
    // Level 2 stands for the current priority and each level moves one step from it, towards the
    // maximum as levels rise. With current 0, minimum -2 and maximum 2, level 0 gives -2 and level
    // 3 gives 1. Where smaller numbers are more urgent (minimum 19, maximum 1, current 10), level
    // 3 gives 9. Equal bounds give every level the same value.
    for (int level = 0; level < kThreadPriorityLevels; ++level)
    {
        int value;
        if (maximum == minimum)
            value = maximum;
        else if (maximum > minimum)
            value = current + (level - 2);
        else
            value = current - (level - 2);
        g_PriorityTable[level].store(value, std::memory_order_relaxed);
    }
    if (maximum == minimum)
        KestLog(0, "Potentially can't set thread priorities?");
}

int GetThreadPriorityForLevel(int level)
{
    // Levels outside the table use its nearest end, so the index below stays in bounds.
    if (level < 0)
        level = 0;
    if (level >= kThreadPriorityLevels)
        level = kThreadPriorityLevels - 1;
    return g_PriorityTable[level].load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Thread registry
// ---------------------------------------------------------------------------

namespace
{
struct ThreadRegistry
{
    // Guards the free list, the identity map and the handing over of records. Thread-local values
    // are read and written without it, since a thread reaches them only through its own record.
    std::mutex mutex;
    ThreadRecord records[kMaxEngineThreads];
    std::vector<int32_t> freeIndices;           // taken from and returned to the back
    std::map<std::thread::id, int> identity;    // never shrinks

    ThreadRegistry()
    {
        std::memset(records, 0, sizeof(records));
        // Indices are taken from the back, so the first thread gets kMaxEngineThreads - 1, and the
        // index returned last is the next one reused.
        for (int i = 0; i < kMaxEngineThreads; ++i)
            freeIndices.push_back(i);
    }
};

ThreadRegistry& Registry()
{
    // Built at the first call; the language makes that happen once even when several threads
    // arrive together.
    static ThreadRegistry s_Registry;
    return s_Registry;
}

// The calling thread's record: the per-thread value the registry hands out.
thread_local ThreadRecord* t_CurrentRecord = nullptr;
} // namespace

bool ThreadServices::CreateThread(const char* tag, KestThreadEntry entry, void* argument, int level, RefHolder* out)
{
    (void)tag;
    // The record is filled completely before the platform thread starts, because the new thread
    // gets nothing but the index and reads the rest from the record.
    ThreadRegistry& registry = Registry();
    int index;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.freeIndices.empty())
            return false;
        index = registry.freeIndices.back();
        registry.freeIndices.pop_back();
        ThreadRecord& record = registry.records[index];
        record.entry = entry;
        record.argument = argument;
        // This call runs with the registry locked, and the mutex is not recursive, so
        // GetThreadExtra must not call back into anything that locks it, such as
        // GetFreeThreadCount.
        record.extra = GetThreadExtra(index);
        record.services = this;
        // A new thread must not see the values its record's previous thread left behind.
        std::memset(record.localValues, 0, sizeof(record.localValues));
    }
    // Called with the lock released, since the new thread takes it as soon as it runs. The index
    // itself travels as the pointer's value, widened through intptr_t, and ThreadStart casts it
    // back.
    if (!StartPlatformThread(&ThreadServices::ThreadStart, reinterpret_cast<void*>(intptr_t(index)), level, out))
    {
        KestLog(3, "CreateThread: the platform could not start thread %d", index);
        std::lock_guard<std::mutex> lock(registry.mutex);
        // No thread will run to return this index, so it goes back here.
        registry.freeIndices.push_back(index);
        return false;
    }
    return true;
}

int ThreadServices::ThreadStart(void* indexAsPointer)
{
    const int index = int(reinterpret_cast<intptr_t>(indexAsPointer));
    ThreadRegistry& registry = Registry();
    ThreadRecord* record = &registry.records[index];
    KestThreadEntry entry;
    void* argument;
    ThreadServices* services;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        entry = record->entry;
        argument = record->argument;
        services = record->services;
        // Assignment replaces any entry left by a finished thread whose id the system has reused.
        registry.identity[std::this_thread::get_id()] = index;
    }
    const int threadId = services->GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        record->threadId = threadId;
    }
    // Set before BeginThread and kept until EndThread is done, so both hooks and the entry can use
    // the thread-local values.
    t_CurrentRecord = record;

    void* token = services->BeginThread(index);
    const int result = entry ? entry(argument) : 0;
    services->EndThread(index, token);

    // Cleared before the index is returned: from then on another thread may own the record.
    t_CurrentRecord = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.freeIndices.push_back(index);
    }
    return result;
}

bool ThreadServices::RegisterCurrentThread()
{
    // Answers false both when the thread already has a record and when no record is free, so false
    // alone does not mean that the thread is unregistered.
    const int threadId = GetCurrentThreadId();
    ThreadRegistry& registry = Registry();
    int index;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::map<std::thread::id, int>::iterator found = registry.identity.find(std::this_thread::get_id());
        if (found != registry.identity.end())
        {
            ThreadRecord* record = &registry.records[found->second];
            // The map alone proves nothing, as its entries outlive their threads. The thread-local
            // pointer must name the same record too, and a new thread starts with that pointer
            // null.
            if (t_CurrentRecord == record && record->threadId == threadId)
                return false;
            // Otherwise the entry belongs to a finished thread whose handle this thread
            // inherited: its record may be free or in use by another thread, so take a new one.
        }
        if (registry.freeIndices.empty())
        {
            LogError("RegisterCurrentThread: all 32 thread records are in use");
            return false;
        }
        index = registry.freeIndices.back();
        registry.freeIndices.pop_back();
        ThreadRecord& record = registry.records[index];
        record.entry = nullptr;
        record.argument = nullptr;
        record.services = this;
        record.threadId = threadId;
        std::memset(record.localValues, 0, sizeof(record.localValues));
        registry.identity[std::this_thread::get_id()] = index;
        t_CurrentRecord = &record;
    }
    BeginThread(index);
    return true;
}

bool ThreadServices::SetThreadLocal(int index, int32_t value)
{
    if (index < 0 || index >= kThreadLocalValueCount)
        return false;
    if (!t_CurrentRecord)
    {
        LogError("SetThreadLocal: the calling thread is not registered");
        return false;
    }
    // No lock is needed: the record belongs to the calling thread.
    t_CurrentRecord->localValues[index] = value;
    return true;
}

bool ThreadServices::GetThreadLocal(int index, int32_t* out)
{
    // On every failure out is left untouched, so callers must test the answer before using the
    // value.
    if (index < 0 || index >= kThreadLocalValueCount || !out)
        return false;
    if (!t_CurrentRecord)
    {
        LogError("GetThreadLocal: the calling thread is not registered");
        return false;
    }
    *out = t_CurrentRecord->localValues[index];
    return true;
}

int ThreadServices::GetCurrentThreadIndex()
{
    // The record's distance from the start of the table is its index; an unregistered thread gets
    // -1.
    return t_CurrentRecord ? int(t_CurrentRecord - Registry().records) : -1;
}

int ThreadServices::GetFreeThreadCount()
{
    ThreadRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A snapshot: other threads may take or return records as soon as the lock is released.
    return int(registry.freeIndices.size());
}

// ---------------------------------------------------------------------------
// KestLazyCriticalSection
// ---------------------------------------------------------------------------

bool KestLazyCriticalSection::CreateOnce()
{
    // Two threads may take their first lock at the same moment: exactly one creates the
    // section while the others wait for it, so the holder is never written twice.
    for (;;)
    {
        // Reset on every pass, because a failed exchange overwrites it with the state it found,
        // which the test after the block relies on.
        int expected = kNotCreated;
        if (m_State.compare_exchange_strong(expected, kCreating, std::memory_order_acq_rel))
        {
            // In place first: a lock taken by every scene node and game object must not cost
            // a heap allocation; a platform without that form makes it on the heap.
            m_bInPlace = CreateCriticalSectionInPlaceFor(KEST_THREAD_WRAPPERS_TAG, m_Storage, sizeof(m_Storage),
                                                         &m_Holder) == 1;
            if (!m_bInPlace)
                CreateCriticalSectionFor(KEST_THREAD_WRAPPERS_TAG, &m_Holder);
            if (!m_Holder.object)
            {
                // Going back to kNotCreated lets a waiting thread, or a later Lock, try again
                // instead of yielding forever.
                m_State.store(kNotCreated, std::memory_order_release);
                return false;
            }
            // The release store comes after the holder and m_bInPlace are written, so a thread
            // that loads kCreated with acquire sees both.
            m_State.store(kCreated, std::memory_order_release);
            return true;
        }
        if (expected == kCreated)
            return true;
        // Another thread is in the middle of creating the section, or has just given up; look
        // again.
        std::this_thread::yield();
    }
}

int KestLazyCriticalSection::Lock()
{
    // Answers 0 without locking while threading is off, -1 when no section could be made, and
    // otherwise what the section's own Lock answers.
    if (m_State.load(std::memory_order_acquire) != kCreated)
    {
        if (!IsThreadingEnabled())
            return 0;
        if (!CreateOnce())
            return -1;
    }
    // A section made earlier is passed by while threading is off. Unlock tests the same flag, so
    // the flag must not change between a Lock and its Unlock.
    if (!IsThreadingEnabled())
        return 0;
    return Section()->Lock();
}

void KestLazyCriticalSection::Unlock()
{
    if (m_State.load(std::memory_order_acquire) == kCreated && IsThreadingEnabled())
        Section()->Unlock();
}

KestLazyCriticalSection::~KestLazyCriticalSection()
{
    if (m_State.load(std::memory_order_acquire) != kCreated)
        return;
    if (IsThreadingEnabled())
        DestroyCriticalSectionFor(&m_Holder);
    // Remembered before the holder lets go, since an in-place section still needs its destructor
    // run below.
    RefCounted* section = m_Holder.object;
    m_Holder.Unlink(kRefStrong);
    // A section built in place is not heap-owned: its last release left it here. Its
    // destructor clears any holder still pointing at it.
    if (m_bInPlace && section)
        section->~RefCounted();
}
