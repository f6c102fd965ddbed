#pragma once
// Installs the Linux thread-primitive factories for a test and switches threading on,
// restoring what was there before at the end. Also a factory set that records what it
// was asked to make.

#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "Platform/LinuxThreads.h"

#include <atomic>
#include <mutex>
#include <string>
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
