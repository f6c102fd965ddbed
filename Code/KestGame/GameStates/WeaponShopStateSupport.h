#pragma once
// What the weapon shop, upgrade, import and current-weapons screens share beyond the screens'
// common helpers: the shop tutorial, the shown shop prices, the slot-panel mode, the equip
// buttons, closing onto the current weapons and keeping paused nodes.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/GameStates/ScreenSupport.h"

#include <cstdint>
#include <vector>

class GameState;
class cGameBase;
class InventoryItemWeapon;
class KestCamera;
class ScreenAlignedNodes;
class ShopItem;

namespace WeaponShopSupport
{
/// A tutorial state over "<path>/Tutorials.xml" with the default frame; null when the
/// tutorial does not read (nothing to show).
GameState* CreateShopTutorial(const char* path);

/// The prices of a shop item as its pay buttons charge them (zeros without an item).
struct ShopPrices
{
    int32_t cost = 0;
    int32_t premiumCost = 0;
    int32_t importCost = 0;
    int32_t importPremiumCost = 0;
    float importTime = 0.0f;
};
ShopPrices GetShopPrices(const ShopItem* item);

/// The weapon slot panel's mode for the selected weapon: 8 purchase unless owned, else by
/// the screen's slot kind and the item's slot.
int ComputeSlotPanelMode(bool owned, int slotKind, InventoryItemWeapon* item);
/// The game shows one weapon slot only.
bool IsPrimarySlotOnlyGame();
/// The game chooses one weapon per category.
bool IsWeaponChosenPerCategoryGame();

/// 'epri'/'equi', 'esec', 'stpr'/'stse' on the player's weapons; saves the inventory.
/// 1 when something changed, 0 when the button does not apply (no item, no primary, no pair).
int EquipOrSwap(const TypeId& button, InventoryItemWeapon* item);
/// Finishes the open "WeaponShopSelectCategoryState".
void FinishCategoryScreen(cGameBase* game);
/// When a current-weapons screen is on the list, finishes the category screens and sets
/// *finished (the shop closes onto it); true then. The screen below is handed the picked gun
/// (the player's item, or null) so that it shows that gun, not the one it showed before.
bool CloseOntoCurrentWeapons(bool* finished, InventoryItemWeapon* picked);

/// Keeps a weak reference to every paused node below root and the anchors (root first).
void CapturePausedNodes(KestSceneNode* root, ScreenAlignedNodes* anchors, std::vector<KestWeakRef<KestSceneNode>>* out);
/// Pauses the kept nodes again and forgets them.
void RestorePausedNodes(std::vector<KestWeakRef<KestSceneNode>>* nodes);
} // namespace WeaponShopSupport
