/*
 * Helpers shared by the weapon shop screens: prices, the slot panel's mode, equipping and
 * swapping, closing the category screen, and pausing nodes again. They keep no state of their own
 * and reach the game through GetGame on each call. EquipOrSwap is the one that changes the
 * inventory and saves. CapturePausedNodes and RestorePausedNodes work as a pair around a list
 * owned by the caller.
 */
#include "KestGame/GameStates/WeaponShopStateSupport.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"

namespace WeaponShopSupport
{
using namespace ScreenSupport;

// A null item yields a default-constructed ShopPrices, so callers need not check first.
ShopPrices GetShopPrices(const ShopItem* item)
{
    ShopPrices prices;
    if (!item)
        return prices;
    prices.cost = int32_t(item->m_Cost);
    prices.premiumCost = int32_t(item->m_PremiumCost);
    prices.importCost = item->m_ImportCost;
    prices.importPremiumCost = item->m_ImportPremiumCost;
    prices.importTime = item->m_ImportTime;
    return prices;
}

bool IsPrimarySlotOnlyGame()
{
    cGameBase* game = GetGame();
    return game && game->GetGameSwitch(kGameSwitchSingleWeaponEquip) != 0;
}

bool IsWeaponChosenPerCategoryGame()
{
    cGameBase* game = GetGame();
    return game && game->GetGameSwitch(kGameSwitchSkipHandSlotChoice) != 0;
}

// slotKind is 1 for the primary slot and 2 for the secondary; other values ask for no particular
// slot. Mode 3 means the weapon already sits in the slot asked for. For example, slotKind 1 with a
// weapon in the secondary slot gives 9, and slotKind 2 with one in the primary slot gives 10, or 4
// in a primary-only game.
int ComputeSlotPanelMode(bool owned, int slotKind, InventoryItemWeapon* item)
{
    if (!owned)
        return 8;
    int mode = slotKind == 1 ? 5 : (slotKind == 2 ? 6 : (IsPrimarySlotOnlyGame() ? 4 : 7));
    if (!item)
        return mode;
    // Here the weapon's first-choice mark decides, and neither slotKind nor the equipped slot
    // matters.
    if (IsWeaponChosenPerCategoryGame())
        return item->IsFirstChoice() ? 3 : 4;
    switch (item->GetEquippedSlot())
    {
    case kWeaponSlotNone:
        return 4;
    case kWeaponSlotRightSecondary:
        return slotKind == 2 ? 3 : 9;
    case kWeaponSlotRightPrimary:
        return slotKind == 1 ? 3 : (IsPrimarySlotOnlyGame() ? 4 : 10);
    default:
        return mode;
    }
}

// Each branch checks what it needs before changing a slot, so 0 means nothing was changed or
// saved.
int EquipOrSwap(const TypeId& button, InventoryItemWeapon* item)
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    if (!inventory)
        return 0;
    InventoryItemWeapon* primary = inventory->GetWeaponInSlot(kWeaponSlotRightPrimary);
    InventoryItemWeapon* secondary = inventory->GetWeaponInSlot(kWeaponSlotRightSecondary);
    if (button == TypeId('e', 'p', 'r', 'i') || button == TypeId('e', 'q', 'u', 'i'))
    {
        if (!item || !primary)
            return 0;
        // The old weapon is cleared first: if item is already the primary, the opposite order
        // would leave it unequipped.
        primary->SetEquippedSlot(kWeaponSlotNone);
        item->SetEquippedSlot(kWeaponSlotRightPrimary);
    }
    else if (button == TypeId('e', 's', 'e', 'c'))
    {
        if (!item)
            return 0;
        if (secondary)
            secondary->SetEquippedSlot(kWeaponSlotNone);
        item->SetEquippedSlot(kWeaponSlotRightSecondary);
    }
    else if (button == TypeId('s', 't', 'p', 'r') || button == TypeId('s', 't', 's', 'e'))
    {
        if (!primary || !secondary)
            return 0;
        // Both pointers were read before the first change. Looking up the secondary again here
        // could find the weapon just moved.
        primary->SetEquippedSlot(kWeaponSlotRightSecondary);
        secondary->SetEquippedSlot(kWeaponSlotRightPrimary);
    }
    else
    {
        return 0;
    }
    game->SaveGame();
    return 1;
}

void FinishCategoryScreen(cGameBase* game)
{
    GameState* category = game ? game->FindWeaponShopSelectCategoryState() : nullptr;
    if (category && *category->GetType() == *WeaponShopSelectCategoryState::StaticType())
        static_cast<WeaponShopSelectCategoryState*>(category)->Finish();
}

// Without a current-weapons screen to return to, it answers false and leaves *finished untouched.
// Only the variant with upgrades is told which weapon was picked.
bool CloseOntoCurrentWeapons(bool* finished, InventoryItemWeapon* picked)
{
    cGameBase* game = GetGame();
    if (!game || (!game->FindCurrentWeaponsState() && !game->FindCurrentWeaponsWithUpgradeState()))
        return false;
    if (GameState* upgrades = game->FindCurrentWeaponsWithUpgradeState())
        static_cast<CurrentWeaponsWithUpgradeState*>(upgrades)->ShowWeapon(picked);
    FinishCategoryScreen(game);
    *finished = true;
    return true;
}

namespace
{
// Visits the node itself and then its children, going on below a paused node too, since
// descendants carry their own state.
void CaptureBelow(KestSceneNode* node, std::vector<KestWeakRef<KestSceneNode>>* out)
{
    if (!node)
        return;
    if (node->GetState() == kSceneNodePaused)
        out->push_back(KestWeakRef<KestSceneNode>(node));
    const int count = node->GetChildCount();
    for (int i = 0; i < count; ++i)
        CaptureBelow(node->GetChild(i), out);
}
} // namespace

// The old list is dropped first. A node reachable from both root and an anchor is listed twice,
// and is then simply paused twice.
void CapturePausedNodes(KestSceneNode* root, ScreenAlignedNodes* anchors, std::vector<KestWeakRef<KestSceneNode>>* out)
{
    out->clear();
    CaptureBelow(root, out);
    if (!anchors)
        return;
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
            CaptureBelow(anchors->FindAnchor(column, row), out);
}

// Pauses the captured nodes again. The references are weak, so a node destroyed in the meantime
// arrives as null; emptying the list makes a second call do nothing.
void RestorePausedNodes(std::vector<KestWeakRef<KestSceneNode>>* nodes)
{
    for (KestWeakRef<KestSceneNode>& node : *nodes)
        SetPlaying(node.Get(), false);
    nodes->clear();
}
// A null path skips Setup. On failure the tutorial is deleted here; on success the pointer goes to
// the caller and nothing here keeps it.
GameState* CreateShopTutorial(const char* path)
{
    TutorialState* tutorial = new TutorialState();
    if (!path || tutorial->Setup(path, nullptr, 0) == 0)
    {
        delete tutorial;
        return nullptr;
    }
    return tutorial;
}
} // namespace WeaponShopSupport
