#include "KestGame/Objects/GameCharacter/WeaponSlot.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/Misc/KestLog.h"

// ---------------------------------------------------------------------------
// WeaponSlotEntry
// ---------------------------------------------------------------------------

WeaponSlotEntry::WeaponSlotEntry() : m_RemainingTime(kUnlimited)
{
}

WeaponSlotEntry::~WeaponSlotEntry()
{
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
    if (!weapon || weapon->GetState() != kSceneNodePlaying || m_RemainingTime == kUnlimited)
        return;
    m_RemainingTime -= seconds;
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
    if (weapon && weapon->GetParent())
        weapon->SetParent(nullptr);
}

} // namespace

WeaponSlot::WeaponSlot() : m_Groups(2), m_SelectedGroup(0)
{
}

const WeaponSlot::Group* WeaponSlot::GetGroup(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Groups.size())
        return nullptr;
    return &m_Groups[size_t(index)];
}

bool WeaponSlot::SelectGroup(int32_t index)
{
    const Group* group = GetGroup(index);
    if (!group)
        return false;
    DeactivateAll();
    m_SelectedGroup = index;
    if (group->empty())
        return false;
    if (WeaponHandle* weapon = group->front()->GetWeapon())
        weapon->Play();
    return true;
}

void WeaponSlot::DeactivateAll()
{
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        for (size_t e = 0; e < m_Groups[g].size(); ++e)
        {
            if (WeaponHandle* weapon = m_Groups[g][e]->GetWeapon())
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
    if (!first->HasRunOut())
        return false;
    Group& group = m_Groups[size_t(m_SelectedGroup)];
    TakeOutOfHand(first);
    group.erase(group.begin());
    SelectGroup(m_SelectedGroup);
    return true;
}

bool WeaponSlot::AddEntry(int32_t group, WeaponSlotEntry* entry)
{
    if (!entry || group < 0)
        return false;
    if (size_t(group) >= m_Groups.size())
        m_Groups.resize(size_t(group) + 1);
    m_Groups[size_t(group)].emplace_back(entry);
    return true;
}

void WeaponSlot::ClearGroup(int32_t group)
{
    if (group < 0 || size_t(group) >= m_Groups.size())
        return;
    // Every spawn empties the groups: the old weapons must not stay in the hand.
    for (const KestStrongRef<WeaponSlotEntry>& entry : m_Groups[size_t(group)])
        TakeOutOfHand(entry.Get());
    m_Groups[size_t(group)].clear();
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
    return weapon && weapon->GetState() == kSceneNodePlaying ? weapon : nullptr;
}
