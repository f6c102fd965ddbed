// A character's weapon slots take no memory when it is made, and the entries of a
// character that went are made anew for the next one's weapons.

#include "KestGame/Objects/GameCharacter/WeaponSlot.h"

#include "Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class WeaponSlotReuseTest : public ::testing::Test
{
protected:
    void SetUp() override { WeaponSlotEntry::ReleaseSpareEntries(); }
    void TearDown() override { WeaponSlotEntry::ReleaseSpareEntries(); }
};

TEST_F(WeaponSlotReuseTest, ASlotIsMadeWithoutMemoryAndGrowsPastItsTwoGroups)
{
    const uint64_t before = KestAllocationCount();
    {
        WeaponSlot slot;
        EXPECT_EQ(2u, slot.GetGroupCount());
        EXPECT_NE(nullptr, slot.GetGroup(1));
        EXPECT_EQ(nullptr, slot.GetGroup(2));
    }
    EXPECT_EQ(before, KestAllocationCount());

    WeaponSlot slot;
    KestStrongRef<WeaponSlotEntry> late(WeaponSlotEntry::Create());
    KestStrongRef<WeaponSlotEntry> first(WeaponSlotEntry::Create());
    ASSERT_TRUE(slot.AddEntry(3, late.Get()));
    ASSERT_TRUE(slot.AddEntry(0, first.Get()));
    EXPECT_EQ(4u, slot.GetGroupCount());
    ASSERT_NE(nullptr, slot.GetGroup(3));
    EXPECT_EQ(late.Get(), slot.GetGroup(3)->front().Get());
    EXPECT_TRUE(slot.GetGroup(2)->empty());
    EXPECT_EQ(first.Get(), slot.GetFirstEntry());
    slot.ClearGroup(3);
    EXPECT_TRUE(slot.GetGroup(3)->empty());
}

TEST_F(WeaponSlotReuseTest, AGroupHoldsItsFirstEntriesWithoutMemoryAndKeepsTheirOrder)
{
    const size_t total = WeaponSlotGroup::kInlineEntries + 2;
    std::vector<KestStrongRef<WeaponSlotEntry>> entries(total);
    for (KestStrongRef<WeaponSlotEntry>& entry : entries)
        entry = WeaponSlotEntry::Create();

    WeaponSlot slot;
    const uint64_t before = KestAllocationCount();
    for (size_t i = 0; i < WeaponSlotGroup::kInlineEntries; ++i)
    {
        ASSERT_TRUE(slot.AddEntry(0, entries[i].Get()));
        ASSERT_TRUE(slot.AddEntry(1, entries[i].Get()));
    }
    EXPECT_EQ(before, KestAllocationCount());

    // Past the inline entries; the order holds through drops from the front.
    ASSERT_TRUE(slot.AddEntry(0, entries[total - 2].Get()));
    ASSERT_TRUE(slot.AddEntry(0, entries[total - 1].Get()));
    const WeaponSlot::Group& group = *slot.GetGroup(0);
    ASSERT_EQ(total, group.size());
    size_t index = 0;
    for (const KestStrongRef<WeaponSlotEntry>& entry : group)
        EXPECT_EQ(entries[index++].Get(), entry.Get());
    entries[0]->SetRemainingTime(0.0f);
    EXPECT_TRUE(slot.Update(0.0f));
    ASSERT_EQ(total - 1, group.size());
    for (size_t i = 0; i < group.size(); ++i)
        EXPECT_EQ(entries[i + 1].Get(), group[i].Get());
    // The dropped entry stays in group 1 only.
    EXPECT_EQ(2, entries[0]->GetStrongCount());

    // Emptied, the group lets its entries go and refills without memory.
    slot.ClearGroup(0);
    EXPECT_TRUE(group.empty());
    for (const KestStrongRef<WeaponSlotEntry>& entry : entries)
        EXPECT_EQ(entry.Get() == entries[total - 1].Get() || entry.Get() == entries[total - 2].Get() ? 1 : 2,
                  entry->GetStrongCount());
    const uint64_t refill = KestAllocationCount();
    for (const KestStrongRef<WeaponSlotEntry>& entry : entries)
        slot.AddEntry(0, entry.Get());
    EXPECT_EQ(refill, KestAllocationCount());
    EXPECT_EQ(total, group.size());
}

TEST_F(WeaponSlotReuseTest, AnEntryMadeAfterOneWentTakesItsMemoryAndNothingOfItsState)
{
    WeaponHandle weapon;
    WeaponSlotEntry* used = nullptr;
    {
        KestStrongRef<WeaponSlotEntry> entry(WeaponSlotEntry::Create());
        used = entry.Get();
        entry->SetWeapon(&weapon);
        entry->SetRemainingTime(3.0f);
        EXPECT_EQ(1, weapon.GetStrongCount());
    }
    // The spare lets its weapon go.
    EXPECT_EQ(0, weapon.GetStrongCount());
    EXPECT_EQ(1, WeaponSlotEntry::GetSpareEntryCount());

    const uint64_t before = KestAllocationCount();
    KestStrongRef<WeaponSlotEntry> next(WeaponSlotEntry::Create());
    EXPECT_EQ(before, KestAllocationCount());
    EXPECT_EQ(used, next.Get());
    EXPECT_EQ(nullptr, next->GetWeapon());
    EXPECT_EQ(WeaponSlotEntry::kUnlimited, next->GetRemainingTime());
    EXPECT_FALSE(next->IsReleased());
    EXPECT_EQ(0, WeaponSlotEntry::GetSpareEntryCount());

    // Bounded: entries beyond the spares are deleted.
    {
        std::vector<KestStrongRef<WeaponSlotEntry>> many(WeaponSlotEntry::kMaxSpareEntries + 4);
        for (KestStrongRef<WeaponSlotEntry>& entry : many)
            entry = WeaponSlotEntry::Create();
    }
    EXPECT_EQ(WeaponSlotEntry::kMaxSpareEntries, WeaponSlotEntry::GetSpareEntryCount());
}

TEST_F(WeaponSlotReuseTest, EntriesMadeAndLetGoOnSeveralThreadsAtOnceStayTheirHoldersOwn)
{
    // Characters are made on the loader thread while the main thread's go: each thread makes
    // entries, holds them a while and lets them go, so a spare one thread keeps is taken by
    // another at once. An entry must stay its holder's until let go (its time untouched, it
    // neither deleted nor kept meanwhile) and go exactly once.
    const int kThreads = 4;
#if defined(__SANITIZE_THREAD__)
    // The race detector sees a wrong order in far fewer rounds than a crash needs.
    const int kRounds = 20000;
#else
    const int kRounds = 200000;
#endif
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < kRounds; ++round)
            {
                KestStrongRef<WeaponSlotEntry> held[3];
                for (int i = 0; i < 3; ++i)
                {
                    held[i] = WeaponSlotEntry::Create();
                    held[i]->SetRemainingTime(float(t * 8 + i));
                }
                for (int i = 0; i < 3; ++i)
                    if (held[i]->GetRemainingTime() != float(t * 8 + i) || held[i]->GetStrongCount() != 1 ||
                        held[i]->IsReleased())
                        wrong.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_LE(WeaponSlotEntry::GetSpareEntryCount(), WeaponSlotEntry::kMaxSpareEntries);

    // Every entry went back: as many entries as are kept can be made again without memory.
    const int kept = WeaponSlotEntry::GetSpareEntryCount();
    std::vector<KestStrongRef<WeaponSlotEntry>> again(size_t(kept > 0 ? kept : 0));
    const uint64_t before = KestAllocationCount();
    for (KestStrongRef<WeaponSlotEntry>& entry : again)
        entry = WeaponSlotEntry::Create();
    EXPECT_EQ(before, KestAllocationCount());
}

} // namespace
