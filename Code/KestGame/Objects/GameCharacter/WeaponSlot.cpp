/*
 * Keeps the weapons a character carries as ordered groups of reference-counted entries, and lets
 * the front entry of the selected group be the active one. AddEntry only stores an entry; its
 * weapon starts playing through SelectGroup, which pauses everything else first. Update then runs
 * each frame: it counts the front entry down and, once its time is up, drops it and selects the
 * same group again so that the next weapon takes over. Entries draw their memory from a shared
 * pool of spare blocks, while groups and slots fill their inline storage before using a vector.
 */
#include "KestGame/Objects/GameCharacter/WeaponSlot.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestSpareMemory.h"

// ---------------------------------------------------------------------------
// WeaponSlotEntry
// ---------------------------------------------------------------------------

WeaponSlotEntry::WeaponSlotEntry() : m_RemainingTime(kUnlimited)
{
}

WeaponSlotEntry::~WeaponSlotEntry()
{
}

namespace
{

static_assert(alignof(WeaponSlotEntry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "entry memory comes from the plain operator new");

/// The memory of deleted entries, kept for the weapons of the next character.
KestSpareMemory<WeaponSlotEntry::kMaxSpareEntries> s_SpareEntryBlocks;

} // namespace

void* WeaponSlotEntry::operator new(size_t size)
{
    return s_SpareEntryBlocks.TakeOrAllocate(size);
}

void WeaponSlotEntry::operator delete(void* memory, size_t size)
{
    // The entry is destroyed by now (its weapon let go): only its memory is kept, so the
    // thread that let it go touches nothing of it after another thread may have taken it.
    s_SpareEntryBlocks.GiveOrFree(memory, size);
}

int WeaponSlotEntry::GetSpareEntryCount()
{
    return s_SpareEntryBlocks.GetCount();
}

void WeaponSlotEntry::ReleaseSpareEntries()
{
    s_SpareEntryBlocks.Free();
}

WeaponSlotEntry* WeaponSlotEntry::Create()
{
    WeaponSlotEntry* entry = new WeaponSlotEntry();
    entry->m_bManaged = true;
    entry->m_bHeapOwned = true;
    return entry;
}

bool WeaponSlotEntry::Init(const char* weaponName, GameObject* owner, float remainingTime)
{
    GameObjectServices* services = GetGameObjectServices();
    m_Weapon.Set(services->NewWeaponHandle());
    // Set before the null check, so the entry has its time even when Init fails.
    m_RemainingTime = remainingTime;
    if (!m_Weapon)
    {
        KestLog(3, "ERROR: WeaponSlotEntry: no weapon object for \"%s\"!", weaponName ? weaponName : "");
        return false;
    }
    return services->CreateWeapon("KestGame/Objects/GameCharacter", weaponName, m_Weapon.Get(), owner) != 0;
}

void WeaponSlotEntry::SetWeapon(WeaponHandle* weapon)
{
    m_Weapon.Set(weapon);
}

void WeaponSlotEntry::CountDown(float seconds)
{
    WeaponHandle* weapon = m_Weapon.Get();
    // The exact comparison works because kUnlimited is only ever assigned: returning here keeps it
    // from being reduced. A paused weapon keeps its remaining time too.
    if (!weapon || weapon->GetState() != kSceneNodePlaying || m_RemainingTime == kUnlimited)
        return;
    m_RemainingTime -= seconds;
}

// ---------------------------------------------------------------------------
// WeaponSlotGroup
// ---------------------------------------------------------------------------

WeaponSlotGroup::WeaponSlotGroup(const WeaponSlotGroup& other) : m_Count(0)
{
    // The copy shares the entries rather than cloning them, so a countdown through one group shows
    // in the other.
    for (size_t i = 0; i < other.m_Count; ++i)
        push_back(other[i].Get());
}

WeaponSlotGroup& WeaponSlotGroup::operator=(const WeaponSlotGroup& other)
{
    // Without this test, self-assignment would clear the source before copying from it.
    if (this != &other)
    {
        clear();
        for (size_t i = 0; i < other.m_Count; ++i)
            push_back(other[i].Get());
    }
    return *this;
}

void WeaponSlotGroup::push_back(WeaponSlotEntry* entry)
{
    // Indices 0 to 3 live inline and index 4 is m_More[0], so m_More holds exactly the entries
    // beyond the fourth. At and operator[] rely on this.
    if (m_Count < kInlineEntries)
        m_Inline[m_Count].Set(entry);
    else
        m_More.emplace_back(entry);
    ++m_Count;
}

void WeaponSlotGroup::pop_front()
{
    if (m_Count == 0)
        return;
    // Held while the others move up: the first entry goes last.
    Ref first(At(0));
    for (size_t i = 1; i < m_Count; ++i)
        At(i - 1).Set(At(i).Get());
    --m_Count;
    // m_Count is now the index of the vacated last place. With 6 entries it becomes 5, so m_More
    // shrinks from 2 to 1; with 4 it becomes 3 and m_Inline[3] is reset.
    if (m_Count < kInlineEntries)
        m_Inline[m_Count].Reset();
    else
        m_More.pop_back();
}

void WeaponSlotGroup::clear()
{
    // Released from the back; the list keeps its room for the next weapons.
    while (m_Count > kInlineEntries)
    {
        m_More.pop_back();
        --m_Count;
    }
    while (m_Count > 0)
        m_Inline[--m_Count].Reset();
}

// ---------------------------------------------------------------------------
// WeaponSlot
// ---------------------------------------------------------------------------

namespace
{

/// A weapon leaves the hand that held it with its entry: the hand's child list would
/// otherwise keep it alive (and drawn) on the character.
void TakeOutOfHand(WeaponSlotEntry* entry)
{
    WeaponHandle* weapon = entry ? entry->GetWeapon() : nullptr;
    // The entry still holds its own reference here, so the weapon outlives the removal from its
    // parent.
    if (weapon && weapon->GetParent())
        weapon->SetParent(nullptr);
}

} // namespace

WeaponSlot::WeaponSlot() : m_GroupCount(kInlineGroups), m_SelectedGroup(0)
{
}

const WeaponSlot::Group* WeaponSlot::GetGroup(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_GroupCount)
        return nullptr;
    return &GroupAt(size_t(index));
}

bool WeaponSlot::SelectGroup(int32_t index)
{
    const Group* group = GetGroup(index);
    if (!group)
        return false;
    // Reached only for an existing group: a bad index leaves the current weapon playing.
    DeactivateAll();
    // The selection moves even to an empty group, which then has no active weapon although the
    // call returns false.
    m_SelectedGroup = index;
    if (group->empty())
        return false;
    if (WeaponHandle* weapon = group->front()->GetWeapon())
        weapon->Play();
    return true;
}

void WeaponSlot::DeactivateAll()
{
    for (size_t g = 0; g < m_GroupCount; ++g)
    {
        const Group& group = GroupAt(g);
        for (size_t e = 0; e < group.size(); ++e)
        {
            if (WeaponHandle* weapon = group[e]->GetWeapon())
                weapon->Pause();
        }
    }
}

bool WeaponSlot::Update(float seconds)
{
    WeaponSlotEntry* first = GetFirstEntry();
    if (!first)
        return false;
    first->CountDown(seconds);
    // Tested even when CountDown changed nothing, so an entry given 0 seconds goes on the first
    // update. One call drops at most one entry, and time overshot is not charged to the next.
    if (!first->HasRunOut())
        return false;
    Group& group = GroupAt(size_t(m_SelectedGroup));
    // Must come before pop_front, which may release the last reference to the entry and leave
    // first dangling.
    TakeOutOfHand(first);
    group.pop_front();
    // The result is ignored: after the last entry goes there is nothing to play, but the caller
    // must still hear of the drop.
    SelectGroup(m_SelectedGroup);
    return true;
}

bool WeaponSlot::AddEntry(int32_t group, WeaponSlotEntry* entry)
{
    if (!entry || group < 0)
        return false;
    if (size_t(group) >= m_GroupCount)
    {
        m_GroupCount = size_t(group) + 1;
        // Adding to group 4 of a new slot gives a count of 5 and 3 groups in m_MoreGroups. Growing
        // the vector can move its groups, so pointers from GetGroup to index 2 or above may become
        // invalid.
        if (m_GroupCount > kInlineGroups)
            m_MoreGroups.resize(m_GroupCount - kInlineGroups);
    }
    GroupAt(size_t(group)).push_back(entry);
    return true;
}

void WeaponSlot::ClearGroup(int32_t group)
{
    if (group < 0 || size_t(group) >= m_GroupCount)
        return;
    // Every spawn empties the groups: the old weapons must not stay in the hand.
    Group& entries = GroupAt(size_t(group));
    // Done before the clear, while the entries can still lead to their weapons. The group itself
    // and the selection remain.
    for (const KestStrongRef<WeaponSlotEntry>& entry : entries)
        TakeOutOfHand(entry.Get());
    entries.clear();
}

WeaponSlotEntry* WeaponSlot::GetFirstEntry() const
{
    const Group* group = GetGroup(m_SelectedGroup);
    return group && !group->empty() ? group->front().Get() : nullptr;
}

WeaponHandle* WeaponSlot::GetActiveWeapon() const
{
    WeaponSlotEntry* first = GetFirstEntry();
    WeaponHandle* weapon = first ? first->GetWeapon() : nullptr;
    // A paused weapon counts as none, so callers neither fire nor aim it.
    return weapon && weapon->GetState() == kSceneNodePlaying ? weapon : nullptr;
}
