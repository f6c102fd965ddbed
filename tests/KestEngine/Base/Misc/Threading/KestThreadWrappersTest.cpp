/*
 * Exercises a critical section that is built on first use, its scope guard, the creation of named
 * primitives through installed factories, and the thread priority table. Where factories are used,
 * each test declares the recording factories first, the threading setup second and the lock last,
 * so destruction runs in reverse and the lock can still reach its factory. The factories count
 * what is made and remember the last section, which lets a second thread probe that section while
 * the test thread holds the lazy lock. The threading switch, the installed factories and the
 * priority table are process-wide state.
 */
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// The cast is unchecked, so it relies on this factory recording nothing but critical sections.
KestCriticalSectionBase* LastSection(KestRecordingFactories& factories)
{
    return static_cast<KestCriticalSectionBase*>(factories.m_CriticalSections.m_LastCreated);
}
} // namespace

TEST(KestLazyCriticalSection, DoesNothingBeforeThreadingThenCreatesOnFirstLock)
{
    KestRecordingFactories factories;
    KestTestThreading threading(false, &factories);
    {
        // The inner scope ends the lock's life while the factories still exist, so the destroy
        // count can be read afterwards.
        KestLazyCriticalSection lock;
        // With threading off, Lock returns 0, the same value as a real success, so callers need no
        // separate path.
        EXPECT_EQ(lock.Lock(), 0);
        lock.Unlock();
        EXPECT_FALSE(lock.IsCreated());
        EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 0);

        SetThreadingEnabled(true);
        EXPECT_FALSE(lock.IsCreated()) << "switching threading on creates nothing by itself";
        EXPECT_EQ(lock.Lock(), 0);
        EXPECT_TRUE(lock.IsCreated());
        lock.Unlock();
        // A second round shows that the section is reused: the create count stays at 1.
        EXPECT_EQ(lock.Lock(), 0);
        lock.Unlock();
        EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 1);
    }
    EXPECT_EQ(factories.m_CriticalSections.m_Destroys.load(), 1) << "a created lock tells its factory when it goes";
}

TEST(KestLazyCriticalSection, LockIsRecursiveAndExcludesOtherThreads)
{
    KestRecordingFactories factories;
    KestTestThreading threading(true, &factories);
    KestLazyCriticalSection lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0) << "the owning thread may lock again";
    KestCriticalSectionBase* section = LastSection(factories);
    ASSERT_NE(section, nullptr);

    // The probe needs its own thread because the lock is recursive and its owner would get it
    // again. It releases at once whatever it took, so probing leaves the lock as it was, and the
    // join makes the result ready to read.
    auto otherThreadGetsIt = [section]() {
        bool got = false;
        std::thread other([&]() {
            got = section->TryLock();
            if (got)
                section->Unlock();
        });
        other.join();
        return got;
    };
    // The hold depth is 2 here, 1 after the first Unlock and 0 after the second; only at 0 can
    // another thread enter.
    EXPECT_FALSE(otherThreadGetsIt());
    lock.Unlock();
    EXPECT_FALSE(otherThreadGetsIt()) << "still held once";
    lock.Unlock();
    EXPECT_TRUE(otherThreadGetsIt());
}

TEST(KestLazyCriticalSection, RacingFirstLocksCreateOneSection)
{
    // The section built in the lock's storage, then on the heap.
    for (bool inPlace : {true, false})
    {
        // Fresh factories for each pass make the counts start from zero.
        KestRecordingFactories factories;
        factories.m_CriticalSections.m_bOfferInPlace = inPlace;
        // A slow factory keeps the creation window open while the other threads arrive.
        factories.m_CriticalSections.m_CreateDelayMicroseconds = 20000;
        KestTestThreading threading(true, &factories);

        const int kThreads = 8;
        const int kRounds = 2000;
        KestLazyCriticalSection lock;
        std::atomic<int> ready{0};
        long counter = 0;  // guarded only by the lazy lock
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&]() {
                ++ready;
                // Spinning until all eight threads have arrived brings their first Lock calls
                // close together, which is what makes them race for the creation.
                while (ready.load() < kThreads)
                {
                }
                for (int i = 0; i < kRounds; ++i)
                {
                    lock.Lock();
                    ++counter;
                    lock.Unlock();
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 1) << "in place: " << inPlace;
        EXPECT_EQ(factories.m_CriticalSections.m_InPlaceCreates.load(), inPlace ? 1 : 0);
        // 8 threads times 2000 rounds must give exactly 16000. If two threads held different
        // sections, their plain increments could overlap and some would be lost.
        EXPECT_EQ(counter, long(kThreads) * kRounds);
    }
}

TEST(KestLazyCriticalSection, SwitchedOffAfterCreationDoesNothing)
{
    KestRecordingFactories factories;
    KestTestThreading threading(true, &factories);
    KestLazyCriticalSection lock;
    ASSERT_EQ(lock.Lock(), 0);
    lock.Unlock();
    KestCriticalSectionBase* section = LastSection(factories);

    // The section stays in existence, but Lock now passes it by, so the other thread's TryLock
    // succeeds between Lock and Unlock.
    SetThreadingEnabled(false);
    EXPECT_EQ(lock.Lock(), 0);
    bool otherGot = false;
    std::thread other([&]() {
        otherGot = section->TryLock();
        if (otherGot)
            section->Unlock();
    });
    other.join();
    EXPECT_TRUE(otherGot) << "Lock took nothing while threading was off";
    // Paired with the Lock made while threading was off, so both calls see the same state of the
    // switch.
    lock.Unlock();
}

TEST(KestLazyCriticalSection, WithoutFactoriesFailsWithALogLine)
{
    KestTestThreading threading(true);
    // The first Lock has to create a section; with no factories installed it returns non-zero and
    // the lock stays uncreated.
    SetThreadPrimitiveFactories(nullptr);
    KestTestLog log;
    KestLazyCriticalSection lock;
    EXPECT_NE(lock.Lock(), 0);
    lock.Unlock();
    EXPECT_FALSE(lock.IsCreated());
    EXPECT_TRUE(log.Contains("no thread-primitive factories"));
}

TEST(KestScopedLock, HoldsForItsScope)
{
    KestRecordingFactories factories;
    KestTestThreading threading(true, &factories);
    KestLazyCriticalSection lock;
    // Starts as true, so a false at the end can only come from the probe.
    bool otherGot = true;
    {
        KestScopedLock scoped(lock);
        // Fetched after the guard, because the guard's first lock is what creates the section.
        KestCriticalSectionBase* section = LastSection(factories);
        std::thread other([&]() {
            otherGot = section->TryLock();
            if (otherGot)
                section->Unlock();
        });
        // Joined inside the scope so that the probe finishes while the guard still holds the lock.
        other.join();
    }
    EXPECT_FALSE(otherGot);
    KestCriticalSectionBase* section = LastSection(factories);
    EXPECT_TRUE(section->TryLock());
    section->Unlock();
}

TEST(ThreadPrimitiveFactories, NamedCreationGoesThroughTheInstalledFactories)
{
    KestRecordingFactories factories;
    // Threading is off here: named creation works regardless of the switch, unlike the lazy lock.
    KestTestThreading threading(false, &factories);
    RefHolder section, event;
    // Creation by name returns 1 for success and 0 for failure, the reverse of Lock, where 0 is
    // success.
    EXPECT_EQ(CreateCriticalSectionFor("Lock name", &section), 1);
    EXPECT_EQ(CreateEventFor("Event name", &event), 1);
    ASSERT_NE(section.object, nullptr);
    ASSERT_NE(event.object, nullptr);
    EXPECT_TRUE(section.object->m_bManaged && section.object->m_bHeapOwned);
    EXPECT_EQ(section.object->GetStrongCount(), 1);
    EXPECT_EQ(factories.m_CriticalSections.Names(), std::vector<std::string>{"Lock name"});
    EXPECT_EQ(factories.m_Events.Names(), std::vector<std::string>{"Event name"});

    // The primitives die with their last strong reference, whatever Destroy says.
    RefHolder watch;
    // A weak reference reads null once its object has died, so the test can see the death without
    // touching freed memory.
    watch.Assign(section.object, kRefWeak);
    // Destroy reports 1, yet the section lives on until its holder drops the strong reference
    // below.
    EXPECT_EQ(DestroyCriticalSectionFor(&section), 1);
    EXPECT_EQ(DestroyEventFor(&event), 1);
    EXPECT_NE(watch.object, nullptr);
    section.Unlink(kRefStrong);
    event.Unlink(kRefStrong);
    EXPECT_EQ(watch.object, nullptr);

    SetThreadPrimitiveFactories(nullptr);
    KestTestLog log;
    RefHolder none;
    EXPECT_EQ(CreateEventFor("Orphan", &none), 0);
    EXPECT_EQ(none.object, nullptr);
    EXPECT_TRUE(log.Contains("Orphan"));
}

TEST(ThreadPriorities, LevelsFollowThePolicyRange)
{
    struct Case
    {
        int current, minimum, maximum;
        int levels[5];
        bool warns;
    };
    // The current priority is level 2 and each level is one step away: 31 gives 29 to 33. When the
    // minimum exceeds the maximum the steps run downwards, so 10 gives 12 to 8. Equal bounds leave
    // one usable value, so a current 5 with bounds 7 and 7 gives 7 at every level, with a warning.
    const Case cases[] = {
        {31, 15, 47, {29, 30, 31, 32, 33}, false},  // normal scale
        {10, 20, 0, {12, 11, 10, 9, 8}, false},     // inverted scale
        {0, 0, 0, {0, 0, 0, 0, 0}, true},           // a single priority
        {5, 7, 7, {7, 7, 7, 7, 7}, true},
    };
    for (const Case& c : cases)
    {
        KestTestLog log;
        FillThreadPriorityTable(c.current, c.minimum, c.maximum);
        for (int level = 0; level < 5; ++level)
            EXPECT_EQ(GetThreadPriorityForLevel(level), c.levels[level]) << "level " << level;
        EXPECT_EQ(log.Contains("Potentially can't set thread priorities?"), c.warns);
        if (c.warns)
        {
            EXPECT_EQ(log.m_Entries.at(0).level, 0);
        }
    }
    // The loop left the table filled with 7s, so it is refilled before the out-of-range levels are
    // read.
    FillThreadPriorityTable(31, 15, 47);
    EXPECT_EQ(GetThreadPriorityForLevel(-3), 29) << "levels below 0 read level 0";
    EXPECT_EQ(GetThreadPriorityForLevel(9), 33) << "levels above 4 read level 4";
}
