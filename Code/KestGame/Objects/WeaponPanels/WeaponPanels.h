#pragma once
// The weapon boxes of the weapon screens: the slot panel (type 'wbno': icon, name, slot
// marker, equip button and the action element of the screen) and the stats panel (type
// 'wbsn': four stat lines with upgrade bars), and the finders of the player's weapons.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include <cstddef>
#include <cstdint>

class WeaponInfo;

/// The player's weapon for a screen slot (0 primary, 1 secondary), or null.
InventoryItemWeapon* FindPlayerWeaponForSlot(int slot);
/// The catalogue entry of that weapon, or null.
WeaponInfo* GetPlayerWeaponHandleForSlot(int slot);
WeaponInfo* FindWeaponInfoByName(const TypeId& name);
/// The player's weapon item of that name, or null.
InventoryItemWeapon* FindPlayerWeaponByName(const TypeId& name);
/// The upgrade record of the slot's weapon for the stat (-1, -1 and zeros without one).
void GetPlayerWeaponUpgradeInfo(UpgradeDisplayInfo* out, int slot, int stat);
/// The integer with "," between groups of three digits.
void FormatGroupedInteger(int64_t value, char* out, size_t size);

class WeaponSlotPanel : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'b', 'n', 'o')
    enum { kActionCount = 11 };

    /// The scene node's handling; 1 for 'time'.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void Setup(WeaponInfo* info, InventoryItemWeapon* item, int mode, const char* slotName);

private:
    KestStrongRef<KestSceneNode> m_Graphic;
    KestStrongRef<KestSceneNode> m_NameText;
    KestStrongRef<KestSceneNode> m_EquipButton;
    KestStrongRef<KestSceneNode> m_EquipText;
    KestStrongRef<KestSceneNode> m_PriceText;
    KestStrongRef<KestSceneNode> m_Actions[kActionCount];
};

class WeaponStatsPanel : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'b', 's', 'n')
    enum { kLineCount = 4, kBarSprites = 6 };

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void Setup(WeaponInfo* info, InventoryItemWeapon* item, int highlighted);
    void SetupForSlot(int slot);

private:
    void SetupLine(KestSceneNode* node, int stat, WeaponInfo* info, InventoryItemWeapon* item, bool highlighted);

    KestStrongRef<KestSceneNode> m_Info;
};
