/*
 * Tests the strong list, the weak list and the multiset against exact counts of nodes, pool blocks
 * and references. The list tests push Items and mostly read the result back through LiveIds, which
 * walks under the list's lock and so also erases nodes that hold no object. Node and free counts
 * that must include such nodes are therefore read before LiveIds runs. Item destructors add to one
 * shared counter, which the test that checks it first sets to zero.
 */
#include "KestEngine/Base/Misc/KestList.h"

#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
int g_Destroyed = 0;

class Item : public RefCounted
{
public:
    // With heap true the last release destroys the object, so it is passed only for Items made
    // with new. Stack Items keep false: their strong count can drop to 0 and they are still used
    // afterwards.
    explicit Item(int id = 0, bool heap = false) : m_Id(id)
    {
        m_bManaged = heap;
        m_bHeapOwned = heap;
    }
    ~Item() override { ++g_Destroyed; }

    void Touch() { m_Log->push_back(m_Id); }
    void TouchWith(int add) { m_Log->push_back(m_Id + add); }
    // Logs first, then removes itself from the list being walked; m_Log and m_List must both be
    // set before the call.
    void LeaveList() { m_Log->push_back(m_Id); m_List->Remove(this); }

    int m_Id;
    std::vector<int>* m_Log = nullptr;
    WeakRefList<Item>* m_List = nullptr;
};

template <class List>
std::vector<int> LiveIds(List& list)
{
    std::vector<int> ids;
    KestScopedLock lock(list.GetLock());
    // Get() is used without a null test because the walk stops only at nodes whose object still
    // exists.
    for (typename List::Iterator it = list.Begin(); !it.AtEnd(); it.Next())
        ids.push_back(it.Get()->m_Id);
    return ids;
}
} // namespace

TEST(KestList, PoolStartsWithFourNodesAndGrowsBySixteen)
{
    RefList<Item> list;
    EXPECT_STREQ(list.GetList().GetName(), "Kest list");
    EXPECT_EQ(list.GetList().GetTotal(), 0) << "an empty list holds no block";
    EXPECT_EQ(list.GetList().GetFreeCount(), 0);

    Item items[5] = {Item(1), Item(2), Item(3), Item(4), Item(5)};
    list.PushBack(&items[0]);
    EXPECT_EQ(list.GetList().GetTotal(), 4) << "the first push takes the first block of 4";
    EXPECT_EQ(list.GetList().GetFreeCount(), 3);
    for (int i = 1; i < 4; ++i)
        list.PushBack(&items[i]);
    EXPECT_EQ(list.GetList().GetTotal(), 4);
    EXPECT_EQ(list.GetList().GetFreeCount(), 0);
    list.PushBack(&items[4]);
    // Four nodes are in use, so the fifth push adds a block of 16: 4 + 16 = 20 in total, 16 - 1 =
    // 15 free.
    EXPECT_EQ(list.GetList().GetTotal(), 20);
    EXPECT_EQ(list.GetList().GetFreeCount(), 15);
    EXPECT_EQ(LiveIds(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(items[2].GetStrongCount(), 1);

    // A removed node goes back to the front of the free chain and is the next one used.
    KestListLink* third = nullptr;
    {
        // The lock and the iterator end with this scope, before Remove; only the node's address is
        // kept, for comparison.
        KestScopedLock lock(list.GetLock());
        RefList<Item>::Iterator it = list.Begin();
        it.Next();
        it.Next();
        third = it.Node();
    }
    EXPECT_EQ(list.Remove(&items[2]), 1);
    EXPECT_EQ(items[2].GetStrongCount(), 0);
    EXPECT_EQ(list.GetList().GetFreeCount(), 16);
    EXPECT_EQ(list.GetList().GetNodeCount(), 4);
    list.PushBack(&items[2]);
    KestListLink* last = list.GetList().End()->prev;
    EXPECT_EQ(last, third);
    EXPECT_EQ(LiveIds(list), (std::vector<int>{1, 2, 4, 5, 3}));
    // The items are declared after the list and so die before it; clearing now drops its
    // references while they still exist.
    list.Clear();
    EXPECT_EQ(list.GetList().GetFreeCount(), 20);
    EXPECT_EQ(items[0].GetStrongCount(), 0);
}

TEST(KestList, WeakWalkDropsDestroyedElements)
{
    WeakRefList<Item> list;
    Item first(1);
    Item* second = new Item(2);
    Item third(3);
    list.PushBack(&first);
    list.PushBack(second);
    list.PushBack(&third);
    EXPECT_EQ(second->GetWeakCount(), 1);
    EXPECT_EQ(second->GetStrongCount(), 0) << "a weak list keeps nothing alive";
    delete second;
    // Taken after the delete and before the walk, so the one extra free node below is due to the
    // walk.
    const int freeBefore = list.GetList().GetFreeCount();

    EXPECT_EQ(LiveIds(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.GetList().GetNodeCount(), 2);
    EXPECT_EQ(list.GetList().GetFreeCount(), freeBefore + 1);
}

TEST(KestList, RemoveTakesOnlyTheFirstMatch)
{
    RefList<Item> list;
    Item a(1), b(2);
    list.PushBack(&a);
    list.PushBack(&b);
    list.PushBack(&a);
    // Each node holds its own reference, so an item pushed twice counts 2.
    EXPECT_EQ(a.GetStrongCount(), 2);
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(LiveIds(list), (std::vector<int>{2, 1}));
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), 0);
    EXPECT_EQ(LiveIds(list), (std::vector<int>{2}));
    EXPECT_EQ(a.GetStrongCount(), 0);

    WeakRefList<Item> weak;
    weak.PushBack(&a);
    weak.PushBack(&b);
    weak.PushBack(&a);
    EXPECT_EQ(weak.RemoveAll(&a), 2);
    EXPECT_EQ(LiveIds(weak), (std::vector<int>{2}));
    EXPECT_EQ(a.GetWeakCount(), 0);
}

TEST(KestList, ClearDestroysObjectsHeldOnlyByTheList)
{
    g_Destroyed = 0;
    {
        RefList<Item> list;
        list.PushBack(new Item(1, true));
        list.PushBack(new Item(2, true));
        EXPECT_EQ(g_Destroyed, 0);
        list.Clear();
        EXPECT_EQ(g_Destroyed, 2);
        EXPECT_TRUE(list.GetList().IsEmpty());
        list.PushBack(new Item(3, true));
    }
    EXPECT_EQ(g_Destroyed, 3) << "destroying the list releases what it still holds";
}

TEST(KestList, NullPushLeavesAnEmptyNodeTheNextWalkErases)
{
    RefList<Item> list;
    Item a(1);
    list.PushBack(nullptr);
    list.PushBack(&a);
    EXPECT_EQ(list.GetList().GetNodeCount(), 2);
    EXPECT_EQ(LiveIds(list), (std::vector<int>{1}));
    EXPECT_EQ(list.GetList().GetNodeCount(), 1);
    list.Clear();
}

TEST(KestList, ForEachCallsEveryLiveElementInOrder)
{
    std::vector<int> log;
    WeakRefList<Item> list;
    Item a(1), b(2), c(3);
    Item* gone = new Item(9);
    // Pushed as 1, 9, 2, 3; after the delete only 1, 2, 3 may be logged.
    for (Item* item : {&a, gone, &b, &c})
    {
        item->m_Log = &log;
        item->m_List = &list;
        list.PushBack(item);
    }
    delete gone;
    list.ForEach(&Item::Touch);
    list.ForEach(&Item::TouchWith, 10);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 11, 12, 13}));

    // An element may take itself out of the list during the walk.
    log.clear();
    list.ForEach(&Item::LeaveList);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(list.GetList().IsEmpty());
}

TEST(KestList, ConcurrentPushesUnderTheListLock)
{
    KestTestThreading threading;
    const int kThreads = 4;
    const int kPerThread = 500;
    // Sized once and not grown later, since the list is given the addresses of these elements.
    std::vector<Item> items(kThreads * kPerThread);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].m_Id = int(i);
    RefList<Item> list;
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run. Each thread pushes its
    // own 500 items, so thread 1 takes 500 to 999.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kPerThread; ++i)
                list.PushBack(&items[t * kPerThread + i]);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(list.GetLock().IsCreated());
    EXPECT_EQ(list.GetList().GetNodeCount(), kThreads * kPerThread);
    // 2000 items less the first 4 leave 1996; (1996 + 15) / 16 = 125 blocks, so the total is 4 +
    // 16 * 125 = 2004.
    EXPECT_EQ(list.GetList().GetTotal(), 4 + 16 * ((kThreads * kPerThread - 4 + 15) / 16));
    for (Item& item : items)
        ASSERT_EQ(item.GetStrongCount(), 1);
    list.Clear();
}

TEST(KestMultiset, PoolOf1024ThenBlocksOf256AndSortedOrder)
{
    KestMultiset<int> set;
    EXPECT_STREQ(set.GetPool().GetName(), "Kest multiset");
    EXPECT_EQ(set.GetPool().GetTotal(), 1024);
    EXPECT_EQ(set.GetPool().GetFreeCount(), 1024);

    const int keys[] = {5, 1, 5, 3, 1};
    for (int k : keys)
        set.Insert(k);
    EXPECT_EQ(set.GetPool().GetFreeCount(), 1019) << "tree nodes come from the pool";
    std::vector<int> order(set.begin(), set.end());
    EXPECT_EQ(order, (std::vector<int>{1, 1, 3, 5, 5}));
    EXPECT_TRUE(set.EraseOne(5));
    EXPECT_FALSE(set.EraseOne(4));
    EXPECT_EQ(set.GetPool().GetFreeCount(), 1020);

    // Four keys are left, so 1021 more make 1025, one past the pool's 1024: a block of 256 is
    // added and 255 of its nodes stay free.
    for (int i = 0; i < 1021; ++i)
        set.Insert(i);
    EXPECT_EQ(set.GetPool().GetTotal(), 1024 + 256);
    EXPECT_EQ(set.GetPool().GetFreeCount(), 255);
    set.Clear();
    EXPECT_EQ(set.GetPool().GetFreeCount(), 1280);
}
