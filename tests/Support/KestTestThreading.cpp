/*
 * Swaps the engine's thread-primitive factories for a test and shows what threads do with them.
 * One set records what it makes and can delay the making; the other wraps sections and events so
 * that blocked threads and holders are counted through one shared state. A scope object installs a
 * set and later puts the previous one back. The remaining helpers poll conditions and list the
 * process's threads.
 */
#include "Support/KestTestThreading.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <thread>

// The base is built before these members, so it receives addresses of objects that are not
// constructed yet.
KestRecordingFactories::KestRecordingFactories()
    : ThreadPrimitiveFactories(&m_CriticalSections, &m_Events, &m_Services)
{
}

int KestRecordingFactories::Recorder::Create(const char* tag, RefHolder* out)
{
    int delay = m_CreateDelayMicroseconds.load();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    RefCounted* made;
    if (m_bEvents)
        made = new KestEvent();
    else
        made = new KestCriticalSection();
    out->Assign(made, kRefStrong);
    Record(tag, made);
    return 1;
}

int KestRecordingFactories::Recorder::CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out)
{
    if (m_bEvents || !m_bOfferInPlace.load())
        return 0;
    int delay = m_CreateDelayMicroseconds.load();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    PosixCriticalSectionFactory platform;
    if (platform.CreateInPlace(tag, storage, size, out) != 1)
        return 0;
    Record(tag, out->object);
    ++m_InPlaceCreates;
    return 1;
}

void KestRecordingFactories::Recorder::Record(const char* tag, RefCounted* made)
{
    {
        // The count goes up after the name is stored, so a thread that sees the new count also
        // finds the name. The pointer kept beside it holds no reference.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names.push_back(tag ? tag : "");
        m_LastCreated = made;
    }
    ++m_Creates;
}

int KestRecordingFactories::Recorder::Destroy(RefHolder* holder)
{
    (void)holder;
    ++m_Destroys;
    return 1;
}

std::vector<std::string> KestRecordingFactories::Recorder::Names()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Names;
}

KestTestThreading::KestTestThreading(bool threading, ThreadPrimitiveFactories* factories)
    : m_Previous(GetThreadPrimitiveFactories()), m_bPreviousThreading(IsThreadingEnabled())
{
    m_Linux.Init();
    // The factories go in before the flag, so code that finds threading switched on here gets the
    // chosen set. The destructor restores the flag first, and nested scopes must end innermost
    // first.
    SetThreadPrimitiveFactories(factories ? factories : &m_Linux);
    SetThreadingEnabled(threading);
}

KestTestThreading::~KestTestThreading()
{
    SetThreadingEnabled(m_bPreviousThreading);
    SetThreadPrimitiveFactories(m_Previous);
}

/// A Linux section that counts the threads blocked on it and remembers its holder.
class KestWatchedSection : public KestCriticalSectionBase
{
public:
    explicit KestWatchedSection(std::shared_ptr<KestWatchedLocks::State> state) : m_State(std::move(state))
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->sections.insert(this);
    }
    ~KestWatchedSection() override
    {
        // Uses the same mutex as the walk in HeldByOtherThreads, so that walk cannot meet a
        // section whose members are already destroyed.
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->sections.erase(this);
    }
    int Lock() override
    {
        int result = 0;
        // Tried first so that an uncontended lock leaves the blocked count alone; it rises only
        // around a Lock that may wait.
        if (!m_Inner.TryLock())
        {
            ++m_State->blocked;
            result = m_Inner.Lock();
            --m_State->blocked;
        }
        Took();
        return result;
    }
    bool TryLock() override
    {
        if (!m_Inner.TryLock())
            return false;
        Took();
        return true;
    }
    int Unlock() override
    {
        // After two Locks the depth goes 2, 1, 0, and only the last step clears the holder.
        // Clearing must come before the inner Unlock, since afterwards another thread may have
        // recorded itself and would be wiped out.
        if (--m_Depth == 0)
            m_Holder = std::thread::id();
        return m_Inner.Unlock();
    }
    bool IsHeldByAnotherThread() const
    {
        // Read once, because the holder may change between the two comparisons; a default id means
        // nobody.
        const std::thread::id holder = m_Holder.load();
        return holder != std::thread::id() && holder != std::this_thread::get_id();
    }

private:
    void Took()
    {
        m_Holder = std::this_thread::get_id();
        ++m_Depth;
    }

    std::shared_ptr<KestWatchedLocks::State> m_State;
    KestCriticalSection m_Inner;
    std::atomic<std::thread::id> m_Holder{std::thread::id()};
    int m_Depth = 0;  // only the holder changes it
};

namespace
{
/// A Linux event that counts the threads blocked in its Wait.
class KestWatchedEvent : public KestEventBase
{
public:
    explicit KestWatchedEvent(std::shared_ptr<KestWatchedLocks::State> state) : m_State(std::move(state)) {}
    void Signal() override { m_Inner.Signal(); }
    void Wait() override
    {
        if (m_Inner.TryWait())
            return;
        ++m_State->blocked;
        m_Inner.Wait();
        --m_State->blocked;
    }
    bool TryWait() override { return m_Inner.TryWait(); }

private:
    std::shared_ptr<KestWatchedLocks::State> m_State;
    KestEvent m_Inner;
};
} // namespace

KestWatchedLocks::KestWatchedLocks()
    : ThreadPrimitiveFactories(&m_Sections, &m_Events, &m_Services), m_State(std::make_shared<State>())
{
    // Both factories need the state before their first Create, because a section locks the state's
    // mutex in its constructor.
    m_Sections.m_State = m_State;
    m_Events.m_State = m_State;
}

int KestWatchedLocks::HeldByOtherThreads() const
{
    // Keeps sections from coming or going during the walk, but Lock and Unlock do not take it, so
    // the result is a snapshot.
    std::lock_guard<std::mutex> lock(m_State->mutex);
    int held = 0;
    for (const KestWatchedSection* section : m_State->sections)
        held += section->IsHeldByAnotherThread();
    return held;
}

int KestWatchedLocks::Sections::Create(const char*, RefHolder* out)
{
    out->Assign(new KestWatchedSection(m_State), kRefStrong);
    return 1;
}

int KestWatchedLocks::Sections::Destroy(RefHolder*)
{
    return 1;
}

int KestWatchedLocks::Events::Create(const char*, RefHolder* out)
{
    out->Assign(new KestWatchedEvent(m_State), kRefStrong);
    return 1;
}

int KestWatchedLocks::Events::Destroy(RefHolder*)
{
    return 1;
}

bool KestWaitUntil(const std::function<bool()>& condition, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more ask after the last pause, so steps of 0 still asks once and steps of 3 can ask four
    // times.
    return condition();
}

bool KestWaitForFreeThreads(int count)
{
    return KestWaitUntil([count] { return ThreadServices::GetFreeThreadCount() >= count; }, 5000);
}

std::vector<std::string> KestProcessThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread that ended since the list was read has no name left: it is not counted.
        if (comm && std::getline(comm, name))
            names.push_back(name);
    }
    closedir(tasks);
    return names;
}

std::vector<std::string> KestProcessThreadNamesBeforeARun()
{
    // A thread started and joined first: a sanitizer's runtime starts a helper thread of its
    // own with the process's first thread, which then stays to the end.
    std::thread([] {}).join();
    std::vector<std::string> names = KestProcessThreadNames();
    // Compares only the number of threads, two milliseconds apart, and stops when two counts
    // agree. After 50 rounds, about 100 ms, it settles for the latest list.
    for (int i = 0; i < 50; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<std::string> now = KestProcessThreadNames();
        if (now.size() == names.size())
            break;
        names = now;
    }
    return names;
}

bool KestWaitForProcessThreads(size_t count)
{
    return KestWaitUntil([count] { return KestProcessThreadNames().size() <= count; }, 5000);
}

std::string KestJoinThreadNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}
