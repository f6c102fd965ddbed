// A character's weapon slots take no memory when it is made, and the entries of a
// character that went are made anew for the next one's weapons.

#include "KestGame/Objects/GameCharacter/WeaponSlot.h"

#include "Support/KestCountingNew.h"

#include <gtest/gtest.h>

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

} // namespace
