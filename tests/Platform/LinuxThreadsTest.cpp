/*
 * Tests the locks, counting events, factories and thread services with real threads. Locks and
 * events live on the heap under a RefHolder's strong reference, and each test gives that reference
 * up with Unlink as its last use of the object. Results from another thread are read after a join,
 * through an atomic, or after waiting for the engine's threads to be free again. Expected system
 * values come from direct calls to the operating system, so the tests follow the machine they run
 * on.
 */
#include "Platform/LinuxThreads.h"

#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(KestCriticalSection, RecursiveForItsOwnerExclusiveForOthers)
{
    KestCriticalSection* section = new KestCriticalSection();
    RefHolder holder;
    holder.Assign(section, kRefStrong);
    EXPECT_EQ(section->Lock(), 0);
    EXPECT_EQ(section->Lock(), 0);
    EXPECT_TRUE(section->TryLock()) << "the owner's TryLock succeeds too";

    // Tries the lock from a second thread, since the owner's own TryLock would succeed. A lock it
    // gets is given back there, so the probe leaves the section as it found it, and the join comes
    // before got is read.
    auto otherTry = [section]() {
        bool got = false;
        std::thread other([&]() {
            got = section->TryLock();
            if (got)
                section->Unlock();
        });
        other.join();
        return got;
    };
    EXPECT_FALSE(otherTry());
    // Two Lock calls and one TryLock make three holds; after these two Unlocks one is left, so the
    // other thread must still be refused.
    EXPECT_EQ(section->Unlock(), 0);
    EXPECT_EQ(section->Unlock(), 0);
    EXPECT_FALSE(otherTry()) << "held until every lock is given back";
    EXPECT_EQ(section->Unlock(), 0);
    EXPECT_TRUE(otherTry());
    holder.Unlink(kRefStrong);
}

TEST(KestEvent, CountsSignals)
{
    KestEvent* event = new KestEvent();
    RefHolder holder;
    holder.Assign(event, kRefStrong);
    // Nobody is waiting yet, so both signals have to be stored: the count goes to 2, two TryWaits
    // take it to 0 and the third finds nothing.
    event->Signal();
    event->Signal();
    EXPECT_TRUE(event->TryWait());
    EXPECT_TRUE(event->TryWait());
    EXPECT_FALSE(event->TryWait());
    holder.Unlink(kRefStrong);
}

TEST(KestEvent, NSignalsLetExactlyNWaitersThrough)
{
    KestEvent* event = new KestEvent();
    RefHolder holder;
    holder.Assign(event, kRefStrong);
    const int kWaiters = 4;
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&]() {
            event->Wait();
            ++through;
        });
    // Gives the waiters time to block; one that got through before any signal would show in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(through.load(), 0);
    std::thread signaller([&]() {
        // One signal fewer than there are waiters: three signals for four threads, so exactly one
        // must stay blocked.
        for (int i = 0; i < kWaiters - 1; ++i)
            event->Signal();
    });
    signaller.join();
    // Polls for up to about two seconds and leaves as soon as three are through; the fixed pause
    // after it is there to catch a fourth slipping past.
    for (int i = 0; i < 2000 && through.load() < kWaiters - 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(through.load(), kWaiters - 1);
    // Releases the last waiter; without this signal the joins below would never return.
    event->Signal();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(through.load(), kWaiters);
    EXPECT_FALSE(event->TryWait());
    holder.Unlink(kRefStrong);
}

TEST(PosixFactories, CreateReplacesAndPrimitivesOwnThemselves)
{
    PosixCriticalSectionFactory sections;
    PosixEventFactory events;
    RefHolder out;
    EXPECT_EQ(sections.Create("first", &out), 1);
    RefCounted* first = out.object;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_bManaged);
    EXPECT_TRUE(first->m_bHeapOwned);
    RefHolder watch;
    // The weak reference doesn't keep the section alive and reads null once it has died, so its
    // end can be seen without touching first, which dangles after the second Create and is only
    // compared as an address.
    watch.Assign(first, kRefWeak);
    EXPECT_EQ(sections.Create("second", &out), 1);
    EXPECT_NE(out.object, first);
    EXPECT_EQ(watch.object, nullptr) << "the replaced section died with its last strong reference";
    EXPECT_EQ(sections.Destroy(&out), 1);
    EXPECT_NE(out.object, nullptr) << "Destroy is only a notification";
    // Destroy left the object in the holder, so this Unlink is what drops the strong reference
    // before the holder is reused for an event.
    out.Unlink(kRefStrong);

    EXPECT_EQ(events.Create("event", &out), 1);
    static_cast<KestEventBase*>(out.object)->Signal();
    EXPECT_TRUE(static_cast<KestEventBase*>(out.object)->TryWait());
    EXPECT_EQ(events.Destroy(&out), 1);
    out.Unlink(kRefStrong);
}

TEST(LinuxThreadServices, SleepSplitsIntoSecondsAndNanoseconds)
{
    struct Case
    {
        int32_t microseconds;
        long seconds, nanoseconds;
    };
    // 1500000 microseconds is 1 s with 500000 left over, times 1000 is 500000000 ns; the last case
    // checks that whole seconds leave no nanoseconds.
    const Case cases[] = {{1500000, 1, 500000000}, {16666, 0, 16666000}, {0, 0, 0}, {2000000, 2, 0}};
    for (const Case& c : cases)
    {
        // Starts at -1 so that an output left unwritten fails even where 0 is expected.
        long s = -1, ns = -1;
        SplitSleepMicroseconds(c.microseconds, &s, &ns);
        EXPECT_EQ(s, c.seconds) << c.microseconds;
        EXPECT_EQ(ns, c.nanoseconds) << c.microseconds;
    }

    LinuxThreadServices services;
    for (int32_t microseconds : {16666, 1500000})
    {
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(services.Sleep(microseconds));
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        // A sleep may run late but not short: the lower bound is exact, the upper allows half a
        // second for a loaded machine.
        EXPECT_GE(elapsed.count(), microseconds);
        EXPECT_LT(elapsed.count(), microseconds + 500000);
    }
    EXPECT_FALSE(services.Sleep(-1));
}

TEST(LinuxThreadServices, SystemQueries)
{
    LinuxThreadServices services;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it can't tell, and the service must then report one processor.
    EXPECT_EQ(services.GetProcessorCount(), online > 0 ? int(online) : 1);
    EXPECT_EQ(services.GetCurrentThreadId(), int(syscall(SYS_gettid)));
    int other = 0;
    std::thread t([&]() { other = services.GetCurrentThreadId(); });
    t.join();
    EXPECT_NE(other, services.GetCurrentThreadId());
    EXPECT_EQ(*services.GetTypeId(), TypeId('i', 't', 'h', 's'));
    EXPECT_TRUE(services.Init());
    EXPECT_EQ(services.GetThreadExtra(5), 0);
}

namespace
{
struct NameProbe
{
    // Linux limits a thread name to 16 bytes with its terminator, so this holds the longest one.
    char name[16] = {0};
    int index = -1;
    std::atomic<bool> done{false};
};

// Has to run on the engine thread itself, as both the name and the index are asked for the calling
// thread.
int ReadName(void* argument)
{
    NameProbe* probe = static_cast<NameProbe*>(argument);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    probe->index = ThreadServices::GetCurrentThreadIndex();
    probe->done = true;
    return 0;
}
} // namespace

TEST(LinuxThreadServices, EngineThreadsAreNamedAfterTheirRecord)
{
    KestTestThreading threading;
    ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    NameProbe probe;
    RefHolder handle;
    ASSERT_TRUE(threading.Services()->CreateThread("named", &ReadName, &probe, 2, &handle));
    // The thread writes into probe, a local of this test, so it must have finished before the
    // fields are read or the test returns.
    ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    ASSERT_GE(probe.index, 0);
    // The system name comes from the index, not from the "named" given to CreateThread: index 3
    // gives "Kest 3".
    EXPECT_EQ(std::string(probe.name), "Kest " + std::to_string(probe.index));
    handle.Unlink(kRefStrong);
}

TEST(LinuxThreadFactories, InitFillsPrioritiesFromTheSchedulingPolicy)
{
    LinuxThreadFactories factories;
    EXPECT_EQ(*factories.GetTypeId(), TypeId('i', 't', 'h', 'r'));
    EXPECT_NE(factories.GetCriticalSectionFactory(), nullptr);
    EXPECT_NE(factories.GetEventFactory(), nullptr);
    ASSERT_NE(factories.GetThreadServices(), nullptr);

    // The log has to be in place before Init, which writes the message looked for below.
    KestTestLog log;
    EXPECT_EQ(factories.Init(), 1);
    int policy = 0;
    sched_param param;
    std::memset(&param, 0, sizeof(param));
    pthread_getschedparam(pthread_self(), &policy, &param);
    const int minimum = sched_get_priority_min(SCHED_OTHER);
    const int maximum = sched_get_priority_max(SCHED_OTHER);
    // On Linux both limits are 0 for SCHED_OTHER, so this branch runs there.
    if (minimum == maximum)
    {
        // Linux's time-sharing policy has one priority: every level runs at it, and we say so.
        EXPECT_TRUE(log.Contains("Potentially can't set thread priorities?"));
        for (int level = 0; level < 5; ++level)
            EXPECT_EQ(GetThreadPriorityForLevel(level), maximum);
    }
    else
    {
        // The levels spread around the calling thread's own priority: from 10, level 4 would be 12
        // and level 0 would be 8.
        EXPECT_EQ(GetThreadPriorityForLevel(4), param.sched_priority + 2);
        EXPECT_EQ(GetThreadPriorityForLevel(0), param.sched_priority - 2);
    }
}
