#pragma once
// The weapon slots of a character (typically one per hand). A slot holds groups of weapons
// and one selected group; the first weapon of the selected group is the one that plays,
// aims and fires. Entries may be temporary: when an entry's time runs out it is dropped and
// the next weapon of the group takes over.

#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

class GameObject;

/// One weapon of a group with its remaining time.
class WeaponSlotEntry : public RefCounted
{
public:
    /// Remaining time that never runs out.
    static constexpr float kUnlimited = FLT_MAX;

    /// A managed, heap-owned entry without a weapon (the first strong reference keeps it),
    /// made in the memory of a deleted entry when one is kept.
    static WeaponSlotEntry* Create();
    ~WeaponSlotEntry() override;

    /// Entries come and go with the characters that carry weapons (on the loader thread and
    /// the main thread alike): the memory of a deleted entry waits for the next entry.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);
    /// Blocks kept at most (beyond them a deleted entry's memory is freed).
    static constexpr int kMaxSpareEntries = 32;
    static int GetSpareEntryCount();
    /// Frees the kept blocks.
    static void ReleaseSpareEntries();

    /// A new weapon object from the game, filled by the game's weapon creation for the name
    /// and owner; the remaining time is set. False (logged) when the game made no weapon.
    bool Init(const char* weaponName, GameObject* owner, float remainingTime);

    WeaponHandle* GetWeapon() const { return m_Weapon.Get(); }
    void SetWeapon(WeaponHandle* weapon);
    float GetRemainingTime() const { return m_RemainingTime; }
    void SetRemainingTime(float seconds) { m_RemainingTime = seconds; }
    /// A playing, limited entry loses the frame's seconds.
    void CountDown(float seconds);
    /// The remaining time is 0 or less.
    bool HasRunOut() const { return m_RemainingTime <= 0.0f; }

private:
    WeaponSlotEntry();

    KestStrongRef<WeaponHandle> m_Weapon;
    float m_RemainingTime;
};

/// The entries of one group in order. The first ones are held in the group itself, so a
/// character's first weapons take no memory; more go to a list that keeps its room.
class WeaponSlotGroup
{
public:
    typedef KestStrongRef<WeaponSlotEntry> Ref;
    /// Entries held in the group itself.
    static constexpr size_t kInlineEntries = 4;

    /// Walks the entries in order.
    class const_iterator
    {
    public:
        const_iterator(const WeaponSlotGroup* group, size_t index) : m_Group(group), m_Index(index) {}
        const Ref& operator*() const { return (*m_Group)[m_Index]; }
        const Ref* operator->() const { return &(*m_Group)[m_Index]; }
        const_iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_Index == other.m_Index; }
        bool operator!=(const const_iterator& other) const { return m_Index != other.m_Index; }

    private:
        const WeaponSlotGroup* m_Group;
        size_t m_Index;
    };

    WeaponSlotGroup() : m_Count(0) {}
    WeaponSlotGroup(const WeaponSlotGroup& other);
    WeaponSlotGroup& operator=(const WeaponSlotGroup& other);

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const Ref& operator[](size_t index) const
    {
        return index < kInlineEntries ? m_Inline[index] : m_More[index - kInlineEntries];
    }
    const Ref& front() const { return (*this)[0]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_Count); }

    /// Appends an entry.
    void push_back(WeaponSlotEntry* entry);
    /// Drops the first entry; the others move up.
    void pop_front();
    /// Releases every entry (the room stays).
    void clear();

private:
    Ref& At(size_t index) { return index < kInlineEntries ? m_Inline[index] : m_More[index - kInlineEntries]; }

    Ref m_Inline[kInlineEntries];
    std::vector<Ref> m_More;
    size_t m_Count;
};

/// A slot of groups of weapons.
class WeaponSlot
{
public:
    typedef WeaponSlotGroup Group;

    /// Two empty groups, group 0 selected.
    WeaponSlot();

    /// Pauses every weapon, then plays the first weapon of the group. True when the group
    /// exists and has an entry; an index outside the groups answers false, plays nothing and
    /// keeps the selection.
    bool SelectGroup(int32_t index);
    /// Pauses the weapon of every entry of every group.
    void DeactivateAll();
    /// Counts the first entry of the selected group down by seconds; when it has run out it
    /// is dropped and the group selected again (the next weapon plays). True when dropped.
    bool Update(float seconds);
    /// Appends an entry to a group (groups are added up to the index); false for a null
    /// entry or a negative index.
    bool AddEntry(int32_t group, WeaponSlotEntry* entry);
    /// Empties a group (its entries released).
    void ClearGroup(int32_t group);

    int32_t GetSelectedGroup() const { return m_SelectedGroup; }
    size_t GetGroupCount() const { return m_GroupCount; }
    /// The group, or null outside the groups.
    const Group* GetGroup(int32_t index) const;
    /// The first entry of the selected group, or null.
    WeaponSlotEntry* GetFirstEntry() const;
    /// The first weapon of the selected group while it is playing, or null.
    WeaponHandle* GetActiveWeapon() const;

private:
    /// Groups held in the slot itself: a slot made with its character takes no memory.
    static constexpr size_t kInlineGroups = 2;

    Group& GroupAt(size_t index) { return index < kInlineGroups ? m_InlineGroups[index] : m_MoreGroups[index - kInlineGroups]; }
    const Group& GroupAt(size_t index) const
    {
        return index < kInlineGroups ? m_InlineGroups[index] : m_MoreGroups[index - kInlineGroups];
    }

    Group m_InlineGroups[kInlineGroups];
    /// Groups beyond the inline ones.
    std::vector<Group> m_MoreGroups;
    size_t m_GroupCount;
    int32_t m_SelectedGroup;
};
