#pragma once
// Installs the Linux thread-primitive factories for a test and switches threading on,
// restoring what was there before at the end. Also a factory set that records what it
// was asked to make.

#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "Platform/LinuxThreads.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

/// Critical-section and event factories that make the Linux primitives and record every call.
class KestRecordingFactories : public ThreadPrimitiveFactories
{
public:
    KestRecordingFactories();

    struct Recorder : public CriticalSectionFactory, public EventFactory
    {
        explicit Recorder(bool events) : m_bEvents(events) {}
        int Create(const char* tag, RefHolder* out) override;
        /// Builds sections in place (counted in m_Creates and m_InPlaceCreates) unless m_bOfferInPlace is off.
        int CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out) override;
        int Destroy(RefHolder* holder) override;

        bool m_bEvents;
        std::atomic<bool> m_bOfferInPlace{true};
        std::atomic<int> m_Creates{0};
        std::atomic<int> m_InPlaceCreates{0};
        std::atomic<int> m_Destroys{0};
        std::atomic<int> m_CreateDelayMicroseconds{0};  // widens race windows in tests
        std::mutex m_Mutex;
        std::vector<std::string> m_Names;
        RefCounted* m_LastCreated = nullptr;

        std::vector<std::string> Names();

    private:
        void Record(const char* tag, RefCounted* made);
    };

    Recorder m_CriticalSections{false};
    Recorder m_Events{true};
    LinuxThreadServices m_Services;
};

class KestWatchedSection;

/// Critical sections and events (the Linux ones inside) that show a test what the threads are
/// doing with them: how many threads are blocked in a Lock or a Wait right now, and which
/// sections another thread holds. A test proves by these that another thread has reached its
/// blocking point, instead of sleeping and hoping it has. Sections are made on the heap (no
/// in-place form) and may outlive the factories: what they report to is shared.
class KestWatchedLocks : public ThreadPrimitiveFactories
{
public:
    KestWatchedLocks();

    /// Threads blocked in a Lock of a watched section or a Wait of a watched event.
    int Blocked() const { return m_State->blocked.load(); }
    /// Watched sections held by threads other than the caller.
    int HeldByOtherThreads() const;

    struct State
    {
        std::atomic<int> blocked{0};
        mutable std::mutex mutex;
        std::set<const KestWatchedSection*> sections;
    };

private:
    struct Sections : public CriticalSectionFactory
    {
        int Create(const char* tag, RefHolder* out) override;
        int Destroy(RefHolder* holder) override;
        std::shared_ptr<State> m_State;
    };
    struct Events : public EventFactory
    {
        int Create(const char* tag, RefHolder* out) override;
        int Destroy(RefHolder* holder) override;
        std::shared_ptr<State> m_State;
    };

    std::shared_ptr<State> m_State;
    Sections m_Sections;
    Events m_Events;
    LinuxThreadServices m_Services;
};

/// Asks the condition until it holds, pausing a millisecond between asks, at most steps
/// times; answers its last answer. The bound is a count of asks: the condition, not the
/// clock, decides, and a fault shows as a false answer rather than a hang.
bool KestWaitUntil(const std::function<bool()>& condition, int steps = 20000);

/// Installs factories (the Linux ones unless given) and sets the threading flag for a scope.
class KestTestThreading
{
public:
    explicit KestTestThreading(bool threading = true, ThreadPrimitiveFactories* factories = nullptr);
    ~KestTestThreading();

    ThreadServices* Services() { return GetThreadPrimitiveFactories()->GetThreadServices(); }

    LinuxThreadFactories m_Linux;

private:
    ThreadPrimitiveFactories* m_Previous;
    bool m_bPreviousThreading;
};

/// Waits (up to about five seconds) until the registry has at least count free records.
bool KestWaitForFreeThreads(int count);

/// The names of the process's threads as the kernel lists them (/proc/self/task), the
/// calling thread's among them.
std::vector<std::string> KestProcessThreadNames();

/// The process's threads before a run whose threads are to be counted: those of a
/// sanitizer's runtime (started with the first thread a process makes) among them.
std::vector<std::string> KestProcessThreadNamesBeforeARun();

/// Waits (up to about five seconds) until the process has at most count threads; true when
/// it has. A join returns as the thread's last instruction has run, a moment before the
/// kernel takes the thread off the list.
bool KestWaitForProcessThreads(size_t count);

/// The names, one string ("main, llvmpipe-0, ..."), for a failure message.
std::string KestJoinThreadNames(const std::vector<std::string>& names);
