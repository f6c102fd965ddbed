// The character's two weapon slots: their aims, firing and the fall-back of an aim to
// straight ahead once nobody has aimed for a while.

#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include <cstring>

namespace
{

/// Seconds an aim holds after the weapon stops firing.
const float kAimHoldTime = 0.35f;

const TypeName& KeyRunKnife()
{
    static const TypeName s_Key("RunKnife");
    return s_Key;
}

} // namespace

void GameCharacter::ClearWeaponGroups()
{
    for (int group = 0; group < 2; ++group)
    {
        m_FirstWeaponSlot.ClearGroup(group);
        m_SecondWeaponSlot.ClearGroup(group);
    }
}

void GameCharacter::EquipWeaponsFromInventory()
{
    if (!m_bPlayerControlled)
        return;
    PlayerInventory* inventory = GetGameObjectServices()->GetPlayerInventory();
    InventoryCategory* weapons = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    if (!weapons)
        return;
    InventoryWeaponCatalogue* catalogue = GetInventoryWeaponCatalogue();
    // Adds the item's weapon to the group of the slot; false when the catalogue does not know
    // it or it cannot be made.
    auto carry = [&](InventoryItemWeapon* weapon, int slot, int32_t group) {
        const char* path = catalogue->FindWeaponPath(weapon->GetNameId().code);
        if (!path)
            return false;
        KestStrongRef<WeaponSlotEntry> entry(WeaponSlotEntry::Create());
        bool made;
        {
            // A spawn may run while loading is switched off; the weapon's files load anyway.
            ScopedLoadingEnabled loading(true);
            made = entry->Init(path, this, WeaponSlotEntry::kUnlimited);
        }
        return made && GetWeaponSlot(slot).AddEntry(group, entry.Get());
    };
    for (InventoryItem* item : weapons->GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (!weapon)
            continue;
        // The right hand's primary weapon goes in the first slot, its secondary one in the
        // second; the other hand slots are not carried.
        const int32_t equipped = weapon->GetEquippedSlot();
        if (equipped == kWeaponSlotRightPrimary || equipped == kWeaponSlotRightSecondary)
            carry(weapon, equipped == kWeaponSlotRightPrimary ? 0 : 1, 0);
    }
    // A game whose weapons follow the first choices carries the guns the shop shows in use: the
    // first slot's other group holds a first choice that is not in hand already (the first found
    // in the inventory's order; each category has one), so the player can switch to it; with no
    // primary weapon that choice takes the first group and the next one the other.
    cGameBase* game = GetGame();
    if (!game || !game->GetFirstChoiceWeaponSwitch())
        return;
    WeaponSlot& hand = GetWeaponSlot(0);
    for (InventoryItem* item : weapons->GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (!weapon || !weapon->IsFirstChoice() || weapon->IsImporting() || weapon->GetItemCount() <= 0 ||
            weapon->GetEquippedSlot() == kWeaponSlotRightPrimary ||
            weapon->GetEquippedSlot() == kWeaponSlotRightSecondary)
            continue;
        const int32_t group = hand.GetGroup(0)->empty() ? 0 : 1;
        if (carry(weapon, 0, group) && group == 1)
            break;
    }
}

void GameCharacter::EquipWeaponsFromDefinition()
{
    if (!m_CharacterDefinition)
        return;
    for (const CharacterWeaponDefinition& weapon : m_CharacterDefinition->GetWeapons())
    {
        KestStrongRef<WeaponSlotEntry> entry(WeaponSlotEntry::Create());
        bool made;
        {
            // A spawn may run while loading is switched off; the weapon's files load anyway.
            ScopedLoadingEnabled loading(true);
            made = entry->Init(weapon.m_Path.CStr(), this, WeaponSlotEntry::kUnlimited);
        }
        if (made)
            GetWeaponSlot(weapon.m_Slot).AddEntry(0, entry.Get());
        else
            KestLog(3, "ERROR: Character '%s' could not carry the weapon '%s'!", m_CharacterDefinition->GetName(),
                    weapon.m_Path.CStr());
    }
}

void GameCharacter::SetFirstWeaponSlotAim(const Vector2& direction, const Vector2& target)
{
    m_WeaponAimDirection[0] = direction;
    m_WeaponAimTarget[0] = target;
    m_WeaponAimWeight[0] = kAimHoldTime;
}

void GameCharacter::SetSecondWeaponSlotAim(const Vector2& direction, const Vector2& target)
{
    m_WeaponAimDirection[1] = direction;
    m_WeaponAimTarget[1] = target;
    m_WeaponAimWeight[1] = kAimHoldTime;
}

bool GameCharacter::FireWeapons()
{
    if (m_LifeState == kLifeDeathRequested || m_LifeState == kLifeDying)
        return false;
    if ((m_CurrentBehaviour && m_CurrentBehaviour->BlocksFiring()) || IsInBehaviourKey(KeyRunKnife()))
        return false;
    bool fired = false;
    WeaponSlot* slots[2] = {&m_FirstWeaponSlot, &m_SecondWeaponSlot};
    for (int i = 0; i < 2; ++i)
    {
        if (WeaponHandle* weapon = slots[i]->GetActiveWeapon())
        {
            if (weapon->Fire(this, m_WeaponAimDirection[i], m_WeaponAimTarget[i]))
                fired = true;
        }
    }
    return fired;
}

Vector2 GameCharacter::GetAimOffset()
{
    const float facing = float(m_Facing);
    const char* name = m_InstanceName.CStr();
    if (std::strcmp(name, "Mech") == 0)
        return Vector2(108.0f * facing, 32.0f);
    if (std::strcmp(name, "HeliSmall") == 0)
        return Vector2(86.0f * facing, -100.0f);
    if (std::strcmp(name, "JetPack") == 0)
        return Vector2(75.0f, -60.0f);
    return Vector2(55.0f * facing, 5.0f);
}

void GameCharacter::UpdateWeaponAim(float dt)
{
    WeaponSlot* slots[2] = {&m_FirstWeaponSlot, &m_SecondWeaponSlot};
    for (int i = 0; i < 2; ++i)
    {
        WeaponHandle* weapon = slots[i]->GetActiveWeapon();
        if (!weapon)
            continue;
        if (weapon->IsFiring())
        {
            m_WeaponAimWeight[i] = kAimHoldTime;
            continue;
        }
        m_WeaponAimWeight[i] -= dt;
        if (m_WeaponAimWeight[i] <= 0.0f)
        {
            const float s = weapon->IsSetupDirectionLeft() ? -1.0f : 1.0f;
            m_WeaponAimDirection[i] = Vector2(s * float(m_Facing), 0.0f);
            m_WeaponAimTarget[i] = Vector2(0.0f, 0.0f);
            m_WeaponAimWeight[i] = kAimHoldTime;
        }
    }
}

float GameCharacter::GetFrameSeconds() const
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

void GameCharacter::UpdateWeapons()
{
    const float seconds = GetFrameSeconds();
    const bool first = m_FirstWeaponSlot.Update(seconds);
    const bool second = m_SecondWeaponSlot.Update(seconds);
    if ((first || second) && m_CurrentBehaviour)
    {
        // The behaviour re-sorts its body and arm sprites and re-equips the weapons.
        m_CurrentBehaviour->EquipWeapons();
    }
}
