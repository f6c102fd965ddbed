// The lazy lock and the pooled lists every scene node and game object embeds cost no heap:
// a lock taken and given back, first creation included, allocates nothing when the platform
// builds its section in place; a lock never taken is destroyed without creating a section;
// an empty list holds no block. The heap form of a platform without in-place sections still
// works and dies with its lock.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "Support/KestTestThreading.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct LockAllocItem : public RefCounted
{
};
} // namespace

TEST(KestLazyCriticalSectionAllocation, FirstLockAndLaterLocksAllocateNothing)
{
    KestTestThreading threading(true);  // the Linux factories
    KestLazyCriticalSection* lock = new KestLazyCriticalSection();
    const uint64_t before = KestAllocationCount();
    EXPECT_EQ(lock->Lock(), 0);
    EXPECT_TRUE(lock->IsCreated());
    EXPECT_EQ(lock->Lock(), 0) << "recursive";
    lock->Unlock();
    lock->Unlock();
    {
        KestScopedLock scoped(*lock);
    }
    delete lock;
    EXPECT_EQ(KestAllocationCount() - before, 0u);

    // A list's first push takes one block of nodes and its lock costs nothing more.
    LockAllocItem item;
    RefList<LockAllocItem> list;
    const uint64_t beforePush = KestAllocationCount();
    list.PushBack(&item);
    list.PushBack(&item);
    EXPECT_EQ(KestAllocationCount() - beforePush, 1u) << "one block of nodes";
    EXPECT_TRUE(list.GetLock().IsCreated());
    EXPECT_EQ(list.GetList().GetTotal(), 4);
    EXPECT_EQ(list.RemoveAll(&item), 2);
    EXPECT_EQ(KestAllocationCount() - beforePush, 1u);
}

TEST(KestLazyCriticalSectionAllocation, SectionLivesInTheLockAndDiesWithIt)
{
    // Table: the platform's in-place form, then a factory that only makes heap sections.
    for (bool inPlace : {true, false})
    {
        KestRecordingFactories factories;
        factories.m_CriticalSections.m_bOfferInPlace = inPlace;
        KestTestThreading threading(true, &factories);
        RefHolder watch;
        {
            KestLazyCriticalSection lock;
            ASSERT_EQ(lock.Lock(), 0);
            KestCriticalSectionBase* section =
                static_cast<KestCriticalSectionBase*>(factories.m_CriticalSections.m_LastCreated);
            ASSERT_NE(section, nullptr);
            const char* self = reinterpret_cast<const char*>(&lock);
            const char* where = reinterpret_cast<const char*>(section);
            EXPECT_EQ(where >= self && where < self + sizeof(lock), inPlace) << "in place: " << inPlace;
            EXPECT_EQ(section->m_bHeapOwned, !inPlace);
            EXPECT_EQ(factories.m_CriticalSections.m_InPlaceCreates.load(), inPlace ? 1 : 0);

            // Another thread cannot take it while it is held, and can once it is given back.
            auto otherGets = [section]() {
                bool got = false;
                std::thread other([&]() {
                    got = section->TryLock();
                    if (got)
                        section->Unlock();
                });
                other.join();
                return got;
            };
            EXPECT_FALSE(otherGets());
            lock.Unlock();
            EXPECT_TRUE(otherGets());
            watch.Assign(section, kRefWeak);
        }
        EXPECT_EQ(watch.object, nullptr) << "the section is destroyed with its lock (in place: " << inPlace << ")";
        EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 1);
        EXPECT_EQ(factories.m_CriticalSections.m_Destroys.load(), 1);
    }
}

TEST(KestLazyCriticalSectionAllocation, NeverTakenLockAndEmptyListsCreateNothing)
{
    KestRecordingFactories factories;
    KestTestThreading threading(true, &factories);
    const uint64_t before = KestAllocationCount();
    {
        KestLazyCriticalSection lock;
        RefList<LockAllocItem> strong;
        WeakRefList<LockAllocItem> weak;
        KestList bare(kRefStrong);
        EXPECT_TRUE(strong.GetList().IsEmpty());
        EXPECT_EQ(strong.GetList().GetTotal(), 0);
    }
    EXPECT_EQ(KestAllocationCount() - before, 0u) << "empty lists and untaken locks cost no heap";
    EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 0) << "a destructor creates no section";

    // A list that was used keeps its lock, released and destroyed with it.
    LockAllocItem item;
    {
        RefList<LockAllocItem> list;
        list.PushBack(&item);
        EXPECT_EQ(item.GetStrongCount(), 1);
        EXPECT_TRUE(list.GetLock().IsCreated());
    }
    EXPECT_EQ(item.GetStrongCount(), 0) << "the destructor released its element";
    EXPECT_EQ(factories.m_CriticalSections.m_Creates.load(), 1);
    EXPECT_EQ(factories.m_CriticalSections.m_Destroys.load(), 1);
}
