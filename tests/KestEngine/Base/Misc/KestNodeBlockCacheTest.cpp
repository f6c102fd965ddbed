// Node pool blocks outlive their pool: a dying pool gives its blocks of the common sizes to a
// process-wide cache, and the next pool that grows by a block of that size takes it from
// there, so a list made after one of its kind died costs no heap, on any thread.

#include "KestEngine/Base/Misc/KestList.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
class Item : public RefCounted
{
};

// Fills a fresh list past its first block, so it holds one block of each of its sizes.
void FillAndDrop(int pushes)
{
    KestList list(kRefWeak);
    for (int i = 0; i < pushes; ++i)
        list.PushBack(nullptr);
    EXPECT_EQ(list.GetNodeCount(), pushes);
}
} // namespace

TEST(KestNodeBlockCache, AListMadeAfterOneDiedTakesNoHeap)
{
    Item item;
    FillAndDrop(4 + 16 + 1);  // a first block and two growth blocks

    const uint64_t start = KestAllocationCount();
    {
        KestList list(kRefStrong);
        for (int i = 0; i < 4 + 16 + 1; ++i)
            list.PushBack(&item);
        EXPECT_EQ(list.GetTotal(), 4 + 16 + 16) << "the pool's counts are those of blocks taken from the heap";
        EXPECT_EQ(list.GetFreeCount(), 15);
        EXPECT_EQ(list.GetNodeCount(), 21);
        int seen = 0;
        for (KestListLink* node = list.BeginLive(); node != list.End(); node = list.NextLive(node))
        {
            EXPECT_EQ(KestList::ObjectOf(node), &item);
            ++seen;
        }
        EXPECT_EQ(seen, 21);
    }
    EXPECT_EQ(KestAllocationCount() - start, 0u) << "every block came from the list that died";
}

TEST(KestNodeBlockCache, BlocksOfOtherSizesAndLargeBlocksComeFromTheHeap)
{
    {
        KestNodePool small("small", 48, 7, 7);
        KestNodePool large("large", 64, 1000, 1000);
    }
    const uint64_t start = KestAllocationCount();
    KestNodePool other("other", 48, 9, 9);
    EXPECT_EQ(KestAllocationCount() - start, 1u) << "a block of another size is not served from a kept one";
    const uint64_t beforeLarge = KestAllocationCount();
    KestNodePool large("large", 64, 1000, 1000);
    EXPECT_EQ(KestAllocationCount() - beforeLarge, 1u) << "a large block is not kept";
    const uint64_t beforeSmall = KestAllocationCount();
    KestNodePool same("small", 48, 7, 7);
    EXPECT_EQ(KestAllocationCount() - beforeSmall, 0u);
    EXPECT_EQ(same.GetTotal(), 7);
    EXPECT_EQ(same.GetFreeCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(same.Take(), nullptr);
}

TEST(KestNodeBlockCache, ThreadsMakingAndDroppingListsShareTheCache)
{
    const int kThreads = 4;
    const int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            Item item;
            for (int round = 0; round < kRounds; ++round)
            {
                KestList list(kRefStrong);
                const int pushes = 1 + (round + t) % 40;
                for (int i = 0; i < pushes; ++i)
                    list.PushBack(&item);
                int seen = 0;
                for (KestListLink* node = list.BeginLive(); node != list.End(); node = list.NextLive(node))
                    seen += KestList::ObjectOf(node) == &item ? 1 : 0;
                EXPECT_EQ(seen, pushes);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    // The cache keeps what the threads gave back, bounded; a list now takes no heap.
    const uint64_t start = KestAllocationCount();
    FillAndDrop(4 + 16);
    EXPECT_EQ(KestAllocationCount() - start, 0u);
}
