// The thread registry is process-wide: the tests here expect every record free when they
// start, so the one that registers threads for good, and the one that needs a registry
// nothing has used yet, run in child processes.

#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct BlockedThread
{
    KestEventBase* release = nullptr;
    std::atomic<int> index{-2};
    std::atomic<bool> finished{false};
};

int BlockUntilReleased(void* argument)
{
    BlockedThread* self = static_cast<BlockedThread*>(argument);
    self->index = ThreadServices::GetCurrentThreadIndex();
    self->release->Wait();
    self->finished = true;
    return 7;
}

struct Flag
{
    std::atomic<int> value{-1};
    std::atomic<bool> done{false};
};

int ReportIndex(void* argument)
{
    Flag* flag = static_cast<Flag*>(argument);
    flag->value = ThreadServices::GetCurrentThreadIndex();
    flag->done = true;
    return 0;
}

bool WaitFor(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 5000 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}
} // namespace

namespace
{
void StartAThreadOnEveryRecordAndOneMore()
{
    KestTestThreading threading;
    ThreadServices* services = threading.Services();
    ASSERT_EQ(ThreadServices::GetFreeThreadCount(), kMaxEngineThreads);

    RefHolder release;
    ASSERT_EQ(CreateEventFor("release", &release), 1);
    std::vector<BlockedThread> blocked(kMaxEngineThreads);
    std::vector<RefHolder> handles(kMaxEngineThreads);
    for (int i = 0; i < kMaxEngineThreads; ++i)
    {
        blocked[i].release = static_cast<KestEventBase*>(release.object);
        ASSERT_TRUE(services->CreateThread("blocked", &BlockUntilReleased, &blocked[i], 2, &handles[i])) << i;
        ASSERT_NE(handles[i].object, nullptr);
    }
    for (int i = 0; i < kMaxEngineThreads; ++i)
    {
        while (blocked[i].index.load() == -2)
            std::this_thread::yield();
        EXPECT_EQ(blocked[i].index.load(), kMaxEngineThreads - 1 - i) << "the first thread gets 31, then 30, ...";
    }
    EXPECT_EQ(ThreadServices::GetFreeThreadCount(), 0);

    Flag extra;
    RefHolder extraHandle;
    EXPECT_FALSE(services->CreateThread("extra", &ReportIndex, &extra, 2, &extraHandle));
    EXPECT_EQ(extraHandle.object, nullptr) << "nothing is created when every record is taken";

    // One thread finishes; its index comes back and is the next one handed out.
    static_cast<KestEventBase*>(release.object)->Signal();
    ASSERT_TRUE(KestWaitForFreeThreads(1));
    int freed = -1;
    for (BlockedThread& b : blocked)
        if (b.finished.load())
            freed = b.index.load();
    ASSERT_NE(freed, -1);
    ASSERT_TRUE(services->CreateThread("extra", &ReportIndex, &extra, 2, &extraHandle));
    ASSERT_TRUE(WaitFor(extra.done));
    EXPECT_EQ(extra.value.load(), freed);

    for (int i = 1; i < kMaxEngineThreads; ++i)
        static_cast<KestEventBase*>(release.object)->Signal();
    EXPECT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    for (RefHolder& h : handles)
        h.Unlink(kRefStrong);
    extraHandle.Unlink(kRefStrong);
    release.Unlink(kRefStrong);
}
} // namespace

TEST(ThreadRegistry, IndicesComeFromTheBackAndThe33rdThreadFails)
{
    // A record goes back to the free list when its thread ends, so which index comes next
    // depends on the order earlier threads of the process ended: this runs in a child
    // process whose registry is new.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartAThreadOnEveryRecordAndOneMore();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace
{
// Records the platform hooks around a thread's body.
class HookedServices : public LinuxThreadServices
{
public:
    void* BeginThread(int index) override
    {
        Add("begin " + std::to_string(index));
        return &m_Token;
    }
    void EndThread(int index, void* token) override
    {
        Add(std::string(token == &m_Token ? "end-with-token " : "end-without-token ") + std::to_string(index));
    }
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

    int m_Token = 0;
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

HookedServices* g_Hooked = nullptr;

int RecordBody(void* argument)
{
    g_Hooked->Add("body " + std::to_string(ThreadServices::GetCurrentThreadIndex()));
    (void)argument;
    return 0;
}
} // namespace

TEST(ThreadRegistry, StartAndEndHooksBracketTheBody)
{
    KestTestThreading threading;
    ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    HookedServices services;
    g_Hooked = &services;
    RefHolder handle;
    ASSERT_TRUE(services.CreateThread("hooked", &RecordBody, nullptr, 2, &handle));
    ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    std::vector<std::string> events = services.Events();
    ASSERT_EQ(events.size(), 3u);
    const std::string index = events[1].substr(5);
    EXPECT_EQ(events, (std::vector<std::string>{"begin " + index, "body " + index, "end-with-token " + index}));
    handle.Unlink(kRefStrong);
    g_Hooked = nullptr;
}

TEST(ThreadRegistry, ThreadsStartAtEveryPriorityLevel)
{
    KestTestThreading threading;
    const int levels[] = {0, 1, 2, 3, 4, -1, 9};
    for (int level : levels)
    {
        Flag flag;
        RefHolder handle;
        ASSERT_TRUE(threading.Services()->CreateThread("level", &ReportIndex, &flag, level, &handle)) << level;
        EXPECT_TRUE(WaitFor(flag.done)) << "a thread at level " << level << " ran";
        EXPECT_GE(flag.value.load(), 0);
        handle.Unlink(kRefStrong);
    }
    EXPECT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
}

namespace
{
struct LocalsProbe
{
    ThreadServices* services;
    int32_t seenBefore[2] = {-1, -1};
    bool outOfRangeRefused = false;
    int32_t readBack = 0;
};

int UseLocals(void* argument)
{
    LocalsProbe* probe = static_cast<LocalsProbe*>(argument);
    probe->services->GetThreadLocal(0, &probe->seenBefore[0]);
    probe->services->GetThreadLocal(31, &probe->seenBefore[1]);
    probe->services->SetThreadLocal(0, 1234);
    probe->services->SetThreadLocal(31, -5);
    probe->services->GetThreadLocal(0, &probe->readBack);
    int32_t unused = 0;
    probe->outOfRangeRefused = !probe->services->SetThreadLocal(32, 1) && !probe->services->SetThreadLocal(-1, 1) &&
                               !probe->services->GetThreadLocal(32, &unused);
    return 0;
}
} // namespace

TEST(ThreadRegistry, ThreadLocalValuesBelongToTheThread)
{
    KestTestThreading threading;
    ThreadServices* services = threading.Services();
    for (int run = 0; run < 2; ++run)
    {
        // The second thread reuses the first one's record and must start from zeros.
        LocalsProbe probe;
        probe.services = services;
        RefHolder handle;
        ASSERT_TRUE(services->CreateThread("locals", &UseLocals, &probe, 2, &handle));
        ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
        EXPECT_EQ(probe.seenBefore[0], 0) << "run " << run;
        EXPECT_EQ(probe.seenBefore[1], 0) << "run " << run;
        EXPECT_EQ(probe.readBack, 1234);
        EXPECT_TRUE(probe.outOfRangeRefused);
        handle.Unlink(kRefStrong);
    }

    // A thread the registry does not know has no record to write into.
    KestTestLog log;
    bool set = true;
    std::thread foreign([&]() { set = services->SetThreadLocal(0, 1); });
    foreign.join();
    EXPECT_FALSE(set);
    EXPECT_TRUE(log.Contains("not registered"));
}

TEST(ThreadRegistry, ThreadObjectsCompareByPlatformThread)
{
    KestTestThreading threading;
    // Both threads stay alive while they are compared: a finished thread's handle may be reused.
    RefHolder release;
    ASSERT_EQ(CreateEventFor("release", &release), 1);
    BlockedThread a, b;
    a.release = b.release = static_cast<KestEventBase*>(release.object);
    RefHolder first, second;
    ASSERT_TRUE(threading.Services()->CreateThread("a", &BlockUntilReleased, &a, 2, &first));
    ASSERT_TRUE(threading.Services()->CreateThread("b", &BlockUntilReleased, &b, 2, &second));
    KestThreadBase* one = static_cast<KestThreadBase*>(first.object);
    KestThreadBase* two = static_cast<KestThreadBase*>(second.object);
    EXPECT_TRUE(one->IsSame(one));
    EXPECT_FALSE(one->IsSame(two));
    EXPECT_FALSE(one->IsSame(nullptr));
    a.release->Signal();
    a.release->Signal();
    EXPECT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    // The engine keeps no reference of its own: releasing ours ends the objects.
    RefHolder watch;
    watch.Assign(one, kRefWeak);
    first.Unlink(kRefStrong);
    EXPECT_EQ(watch.object, nullptr);
    second.Unlink(kRefStrong);
    release.Unlink(kRefStrong);
}

// Registered threads keep their records for good, so this runs last.
namespace
{
void RegisterTheCurrentThreadTwiceOnSeveralThreads()
{
    KestTestThreading threading;
    ThreadServices* services = threading.Services();
    ASSERT_TRUE(KestWaitForFreeThreads(kMaxEngineThreads));
    int before = ThreadServices::GetFreeThreadCount();

    EXPECT_TRUE(services->RegisterCurrentThread());
    EXPECT_FALSE(services->RegisterCurrentThread());
    int mainIndex = ThreadServices::GetCurrentThreadIndex();
    EXPECT_GE(mainIndex, 0);
    EXPECT_EQ(ThreadServices::GetFreeThreadCount(), before - 1);
    EXPECT_TRUE(services->SetThreadLocal(3, 99));
    int32_t value = 0;
    EXPECT_TRUE(services->GetThreadLocal(3, &value));
    EXPECT_EQ(value, 99);

    int foreignIndex = -1;
    bool first = false, second = true;
    std::thread foreign([&]() {
        first = services->RegisterCurrentThread();
        second = services->RegisterCurrentThread();
        foreignIndex = ThreadServices::GetCurrentThreadIndex();
    });
    foreign.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_GE(foreignIndex, 0);
    EXPECT_NE(foreignIndex, mainIndex);

    // A new thread that may inherit the finished one's handle still gets a record of its own.
    int laterIndex = -1;
    bool later = false;
    std::thread next([&]() {
        later = services->RegisterCurrentThread();
        laterIndex = ThreadServices::GetCurrentThreadIndex();
    });
    next.join();
    EXPECT_TRUE(later);
    EXPECT_NE(laterIndex, foreignIndex);
    EXPECT_NE(laterIndex, mainIndex);
}
} // namespace

TEST(ThreadRegistry, RegisterCurrentThreadOncePerThread)
{
    // A registered thread keeps its record for the life of the process, so this runs in a
    // child process: the other tests count on every record being free.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RegisterTheCurrentThreadTwiceOnSeveralThreads();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
