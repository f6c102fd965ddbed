/*
 * Fills one list of interned names, then registers the manager node types in a fixed sequence and
 * reports whether all of them were accepted. GetManagerSharedNames and FindManagerSharedName read
 * that same list, so they find nothing until RegisterManagerTypes has run. A refused registration
 * lowers the result but does not stop the ones after it.
 */
#include "KestGame/Manager/ManagerRegistration.h"

#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Manager/Shop/ShopItemNode.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstring>

namespace
{
const char* const kSharedNames[] = {
    "WorldBounds", "Five", "Four", "Three", "Two", "One", "TakeHit", "Death", "StartPlay", "DecalBullet",
    "DecalExplosion", "DecalExplosionMid", "TerrainEdgeCraterMid", "TerrainEdgeCraterLarge", "HeliBlade01SpinDeath",
    "HeliBlade01", "HeliBlade02", "RPGRight", "Attachments", "LMGArmRight", "LMGArmLeft", "LMG", "DualGoldDE",
    "GoldDELeft", "GoldDERight", "Minigun", "MinigunRight", "SheepLauncher", "SheepLauncherRight", "RightArmGun",
    "LeftArmGun", "Worm01", "Sheep", "SuperSheep", "Chicken", "SoldierFlamethrower", "SoldierRPG", "SoldierRoam",
    "SoldierMortar", "ShieldedHeli01", "Heli01Gunner", "Heli01", "HeliBoss01", "MiniTrackTank01", "Tank01",
    "Tank01Gunner", "Motorbike01", "Motorbike01Gunner", "Motorbike01Rider", "Jeep01", "Hatchback01", "HeliSmall",
    "Mech", "JetPack", "Unicorn", "Trike", "Lowrider01", "HUI", "PlayerSwitched", "ReSpawned", "Bomb",
    "BouncingBomb", "TankRocket", "ControlRefresh", "Story", "Runner", "TimedMode", "TutorialComplete",
    "LevelFailed", "LevelExited", "LevelTimeUp", "CheckPointSpawn", "EnergyRefillTutorial", "NoEnergyRefills",
    "SuperSmash", "MegaSmash", "HeartSlot", "UpdatePlayerIcon", "Continue", "EnergyRefill", "Life", "Coin",
    "UpdateCoinTotal", "PremiumCurrency", "UpdatePremiumCurrencyTotal", "Heart", "NeverDie", "HeartUpdate",
    "Enable", "Disable"};

std::vector<TypeName>& SharedNames()
{
    // Built on the first call, so the list is ready for use whatever order the static objects of
    // other units are constructed in.
    static std::vector<TypeName> s_Names;
    return s_Names;
}

/// Enters T in the registry of Base and then in the general node registry.
template <class T, class Base>
bool RegisterInBoth()
{
    // Two locals rather than one && expression: a refusal by the Base registry would otherwise
    // skip the general one.
    const bool own = RegisterNodeType<T, Base>();
    const bool general = RegisterNodeType<T, KestNode>();
    return own && general;
}
}  // namespace

bool RegisterManagerTypes()
{
    std::vector<TypeName>& names = SharedNames();
    // The empty check keeps a second call from appending the names again, which would also
    // reallocate the list and invalidate pointers handed out by FindManagerSharedName.
    if (names.empty())
        for (const char* text : kSharedNames)
            names.push_back(TypeName(text));
    GetInventoryItemNames();

    // The achievement groups (with the mission files' record classes) lead this unit.
    bool all = RegisterMissionManagerTypes();
    const bool hud = RegisterNodeType<PlayerHUD, PlayerHUD>();
    // The new call stands left of "&& all" here and below, because with "all" first an earlier
    // false would short-circuit and leave the type unregistered.
    all = RegisterSceneNodeType<PlayerHUD>() && hud && all;
    all = RegisterInBoth<InventoryItem, InventoryItem>() && all;
    all = RegisterInBoth<InventoryItemWeapon, InventoryItem>() && all;
    BuildWeaponSlotTable();
    all = RegisterInBoth<ShopItem, ShopItem>() && all;
    all = RegisterInBoth<ShopItemRaft, ShopItem>() && all;
    all = RegisterInBoth<ShopItemWeapon, ShopItem>() && all;
    all = RegisterSceneNodeType<ShopItemNode>() && all;
    return all;
}

const std::vector<TypeName>& GetManagerSharedNames() { return SharedNames(); }

const TypeName* FindManagerSharedName(const char* text)
{
    if (!text)
        return nullptr;
    const TypeId id = TypeName(text).id;
    // Compares ids, not characters; the pointer returned refers to the list's own element.
    for (const TypeName& name : SharedNames())
        if (name.id == id)
            return &name;
    return nullptr;
}
