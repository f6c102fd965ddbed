#pragma once
// Small helpers the weapon shop, upgrade and current-weapons screens share: node lookups,
// the input frame, the HUD camera, sounds, pushing states, the shown shop prices, the
// slot-panel mode and the equip buttons.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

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
/// The direct child of that name (any type unless one is given), or null.
KestSceneNode* Child(KestSceneNode* parent, const TypeId& name, const TypeId& type = TypeId());
void SetPlaying(KestSceneNode* node, bool playing);
/// The engine's frame counter (0 without an engine).
int EngineFrame();
/// The game's HUD camera, or null.
KestCamera* HudCamera();
void PlayButtonSound();
/// A tutorial state over "<path>/Tutorials.xml" with the default frame; null when the
/// tutorial does not read (nothing to show).
GameState* CreateShopTutorial(const char* path);
/// Plays one of the game's UI sounds (restarted).
void PlayUISound(int index);
/// The 'time' message id.
const TypeId& TimeMessageId();
/// Places a grid so that its children are centred on x 0: x = (1 - n) x SpacingX x 0.5.
void CentreGrid(KestSceneNode* grid);
/// Pushes a state made with new directly above relativeTo; the list owns it from then on
/// (without a game the state is deleted).
void PushAbove(GameState* relativeTo, GameState* state);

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
/// *finished (the shop closes onto it); true then.
bool CloseOntoCurrentWeapons(bool* finished);

/// Keeps a weak reference to every paused node below root and the anchors (root first).
void CapturePausedNodes(KestSceneNode* root, ScreenAlignedNodes* anchors, std::vector<KestWeakRef<KestSceneNode>>* out);
/// Pauses the kept nodes again and forgets them.
void RestorePausedNodes(std::vector<KestWeakRef<KestSceneNode>>* nodes);
} // namespace WeaponShopSupport
