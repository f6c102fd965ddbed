#pragma once
// The start-up of the framework's manager code: the shared names it compares data against
// and the node types data creates by name (inventory items, shop items), in one fixed order.

#include "KestEngine/Base/Misc/KestStringRef.h"

#include <vector>

/// Interns the shared names, then registers the manager types: "PlayerHUD" (player-HUD
/// registry, then the general one), "InventoryItem" and
/// "InventoryItemWeapon" (inventory-item registry, then the general one), the weapon-slot
/// names, "ShopItem", "ShopItemRaft", "ShopItemWeapon" (shop-item registry, then the
/// general one), the scene node 'shit'. False when a registration was refused (logged); the others still run.
bool RegisterManagerTypes();

/// The shared names in start-up order (empty before RegisterManagerTypes).
const std::vector<TypeName>& GetManagerSharedNames();
/// The shared name of that text, or null when the text is not one of them (case counts).
const TypeName* FindManagerSharedName(const char* text);
