/*
 * Makes the screens creatable by type name and holds the stat label tables of the weapon screens.
 * RegisterGameStateTypes fills the registries once, and CreateGameState then looks a class up in
 * the GameState registry by the hash of its name, so registration has to come first. The label
 * getters stand apart from this and hand out pointers to constant tables.
 */
#include "KestGame/GameStates/GameStatesRegistration.h"

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/GameStates/AchievementNotificationState.h"
#include "KestGame/GameStates/CharacterTestState.h"
#include "KestGame/GameStates/ConfirmExitToLevelSelectState.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/CountdownState.h"
#include "KestGame/GameStates/CurrentAchievementState.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/FadeState.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/MaskScreenState.h"
#include "KestGame/GameStates/OnlineServicesNotAvailableState.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/VideoAdvertsNotAvailableState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/GameStates/UpdateFileStateBase.h"
#include "KestGame/GameStates/WeaponIncentiveState.h"

namespace
{
// Set by the first RegisterGameStateTypes call and not cleared again in this file.
bool s_bRegistered = false;

// Each row pairs the text shown with the four-character id of the stat. The getter derives the
// count from the array, so a row can be added without changing a number elsewhere.
const WeaponStatLabel kCurrentWeaponsStatLabels[] = {
    {"Damage", TypeId('d', 'a', 'm', 'a')},
    {"Ammo", TypeId('a', 'm', 'm', 'o')},
    {"Fire Rate", TypeId('r', 'a', 't', 'e')},
    {"Reload", TypeId('r', 'e', 'l', 'o')},
};

// Holds the same rows as the table above but is a separate array, so a change to one screen's
// labels does not reach the other.
const WeaponStatLabel kUpgradeWeaponStatLabels[] = {
    {"Damage", TypeId('d', 'a', 'm', 'a')},
    {"Ammo", TypeId('a', 'm', 'm', 'o')},
    {"Fire Rate", TypeId('r', 'a', 't', 'e')},
    {"Reload", TypeId('r', 'e', 'l', 'o')},
};

// The third value is an explicit index that here equals the row's position, 0 to 3. Moving a row
// means deciding whether its index moves with it.
const IndexedWeaponStatLabel kWeaponShopStatLabels[] = {
    {"DAMAGE", TypeId('d', 'a', 'm', 'a'), 0},
    {"AMMO", TypeId('a', 'm', 'm', 'o'), 1},
    {"FIRE RATE", TypeId('r', 'a', 't', 'e'), 2},
    {"RELOAD", TypeId('r', 'e', 'l', 'o'), 3},
};

// Gathers the results without short-circuiting: the registration is an argument and so has already
// run, and one failure does not keep the later rows from being registered. Once the total is false
// it stays false.
void Note(bool& allRegistered, bool registered)
{
    if (!registered)
        allRegistered = false;
}

/// A state class under its type name in the state registry.
template <class T>
bool RegisterInStates()
{
    // T must offer a static StaticType(). The GameState argument selects the registry that
    // CreateGameState reads, so a class without this row cannot be created there by name.
    return RegisterNodeType<T, GameState>(*T::StaticType());
}

/// A state or UI node class under its type name in the engine's node registry.
template <class T>
bool RegisterInNodes()
{
    return RegisterSceneNodeType<T>(*T::StaticType());
}
} // namespace

bool RegisterGameStateTypes()
{
    // Only the first call can report a failure; a later call answers true whatever the first one
    // returned.
    if (s_bRegistered)
        return true;
    // Set before the rows run, so a nested call returns at once and a row that failed is not tried
    // again.
    s_bRegistered = true;
    bool allRegistered = true;
    // The order of the unit's table; the classes of the later screens take their rows in
    // their alphabetical place.
    Note(allRegistered, RegisterNodeType<CharacterTestState, CharacterTestState>());
    // The usual pair for a screen is one row in the state registry and one in the node registry. A
    // new screen needs both, plus its header above, to be found by name in either.
    Note(allRegistered, RegisterInStates<CharacterTestState>());
    Note(allRegistered, RegisterInNodes<CharacterTestState>());
    Note(allRegistered, RegisterInStates<CoinsAwardedState>());
    Note(allRegistered, RegisterInNodes<CoinsAwardedState>());
    Note(allRegistered, RegisterInStates<ConfirmExitToLevelSelectState>());
    Note(allRegistered, RegisterInNodes<ConfirmExitToLevelSelectState>());
    Note(allRegistered, RegisterInStates<ConfirmQuitLevelState>());
    Note(allRegistered, RegisterInNodes<ConfirmQuitLevelState>());
    // Registered with itself as the base instead of GameState, and no GameState row follows, so
    // CreateGameState does not get this class from here. HUD and PauseMenuState are handled the
    // same way.
    Note(allRegistered, RegisterNodeType<CountdownState, CountdownState>());
    Note(allRegistered, RegisterInNodes<CountdownState>());
    Note(allRegistered, RegisterNodeType<CurrentAchievementState, CurrentAchievementState>());
    Note(allRegistered, RegisterInNodes<CurrentAchievementState>());
    // Unlike CountdownState, this class also gets a GameState row, after its own-type and node
    // rows.
    Note(allRegistered, RegisterInStates<CurrentAchievementState>());
    Note(allRegistered, RegisterInStates<CurrentWeaponsState>());
    Note(allRegistered, RegisterInNodes<CurrentWeaponsState>());
    Note(allRegistered, RegisterInStates<CurrentWeaponsWithUpgradeState>());
    Note(allRegistered, RegisterInNodes<CurrentWeaponsWithUpgradeState>());
    Note(allRegistered, RegisterInStates<DisclaimerState>());
    Note(allRegistered, RegisterInNodes<DisclaimerState>());
    Note(allRegistered, RegisterInStates<ExperienceLevelNotMetState>());
    Note(allRegistered, RegisterInNodes<ExperienceLevelNotMetState>());
    Note(allRegistered, RegisterInStates<ExtendLevelTimeState>());
    Note(allRegistered, RegisterInNodes<ExtendLevelTimeState>());
    Note(allRegistered, RegisterInStates<FadeState>());
    Note(allRegistered, RegisterInNodes<FadeState>());
    Note(allRegistered, RegisterInStates<GameCompleteState>());
    Note(allRegistered, RegisterInNodes<GameCompleteState>());
    // A third row under the class's own type, this time with the id passed explicitly;
    // LevelWinState has the same.
    Note(allRegistered, RegisterNodeType<GameCompleteState, GameCompleteState>(*GameCompleteState::StaticType()));
    Note(allRegistered, RegisterInStates<GetCurrencyState>());
    Note(allRegistered, RegisterInNodes<GetCurrencyState>());
    Note(allRegistered, RegisterNodeType<HUD, HUD>());
    Note(allRegistered, RegisterInNodes<HUD>());
    Note(allRegistered, RegisterInStates<ImportCompleteState>());
    Note(allRegistered, RegisterInNodes<ImportCompleteState>());
    Note(allRegistered, RegisterInStates<InventoryItemImportState>());
    Note(allRegistered, RegisterInNodes<InventoryItemImportState>());
    Note(allRegistered, RegisterInStates<LevelUpState>());
    Note(allRegistered, RegisterInNodes<LevelUpState>());
    Note(allRegistered, RegisterInStates<LevelWinState>());
    Note(allRegistered, RegisterInNodes<LevelWinState>());
    Note(allRegistered, RegisterNodeType<LevelWinState, LevelWinState>(*LevelWinState::StaticType()));
    Note(allRegistered, RegisterInStates<MaskScreenState>());
    Note(allRegistered, RegisterInNodes<MaskScreenState>());
    Note(allRegistered, RegisterInStates<OutOfEnergyState>());
    Note(allRegistered, RegisterInNodes<OutOfEnergyState>());
    Note(allRegistered, RegisterInStates<PlayerStatsBarState>());
    Note(allRegistered, RegisterInNodes<PlayerStatsBarState>());
    // Calls the engine function directly without an id, unlike the rows that go through
    // RegisterInNodes, and takes no row in the state registry.
    Note(allRegistered, RegisterSceneNodeType<PlayerStatsBarNode>());
    Note(allRegistered, RegisterInStates<UpgradeWeaponState>());
    Note(allRegistered, RegisterInNodes<UpgradeWeaponState>());
    Note(allRegistered, RegisterInStates<UpdateCharactersState>());
    Note(allRegistered, RegisterInNodes<UpdateCharactersState>());
    Note(allRegistered, RegisterInStates<UpdateWeaponsState>());
    Note(allRegistered, RegisterInNodes<UpdateWeaponsState>());
    Note(allRegistered, RegisterInStates<VehiclePowerUpState>());
    Note(allRegistered, RegisterInNodes<VehiclePowerUpState>());
    Note(allRegistered, RegisterInStates<WeaponIncentiveState>());
    Note(allRegistered, RegisterInNodes<WeaponIncentiveState>());
    Note(allRegistered, RegisterInStates<WeaponPowerUpState>());
    Note(allRegistered, RegisterInNodes<WeaponPowerUpState>());
    Note(allRegistered, RegisterInStates<AchievementNotificationState>());
    Note(allRegistered, RegisterInNodes<AchievementNotificationState>());
    Note(allRegistered, RegisterInStates<OnlineServicesNotAvailableState>());
    Note(allRegistered, RegisterInNodes<OnlineServicesNotAvailableState>());
    Note(allRegistered, RegisterNodeType<PauseMenuState, PauseMenuState>());
    Note(allRegistered, RegisterInNodes<PauseMenuState>());
    Note(allRegistered, RegisterInStates<PushNotificationRequestState>());
    Note(allRegistered, RegisterInNodes<PushNotificationRequestState>());
    Note(allRegistered, RegisterInStates<RateMyAppState>());
    Note(allRegistered, RegisterInNodes<RateMyAppState>());
    Note(allRegistered, RegisterInStates<WeaponShopSelectCategoryState>());
    Note(allRegistered, RegisterInNodes<WeaponShopSelectCategoryState>());
    Note(allRegistered, RegisterInStates<WeaponShopState>());
    Note(allRegistered, RegisterInNodes<WeaponShopState>());
    Note(allRegistered, RegisterInStates<WeaponShopWithUpgradeState>());
    Note(allRegistered, RegisterInNodes<WeaponShopWithUpgradeState>());
    // The anchor grid that screens hold as a member gets a node row only, so it cannot be created
    // through CreateGameState.
    Note(allRegistered, RegisterInNodes<ScreenAlignedNodes>());
    Note(allRegistered, RegisterInStates<TutorialState>());
    Note(allRegistered, RegisterInNodes<TutorialState>());
    Note(allRegistered, RegisterInStates<VideoAdvertsNotAvailableState>());
    Note(allRegistered, RegisterInNodes<VideoAdvertsNotAvailableState>());
    // False means at least one row failed; the rows that succeeded stay registered.
    return allRegistered;
}

GameState* CreateGameState(const char* typeName, void* memory)
{
    // Null and empty names are turned away before hashing, so neither is looked up as a type.
    if (!typeName || !typeName[0])
        return nullptr;
    // The lookup compares hashes, not text, so the name must match the registered one exactly,
    // including case: "FadeState" finds the fade, "fadestate" hashes to something else.
    const TypeId id(Fnv1aString(typeName));
    // The state comes back constructed but not set up. A FadeState made here has no quad and no
    // next state until the caller runs its Setup.
    return NodeTypeRegistry<GameState>::Instance().Create(KEST_ALLOC_TAG, id, memory);
}

// The count is optional and a null pointer skips it; here it becomes 4. The table is static, so
// the caller may keep the pointer and must not free it.
const WeaponStatLabel* GetCurrentWeaponsStatLabels(size_t* count)
{
    if (count)
        *count = sizeof(kCurrentWeaponsStatLabels) / sizeof(kCurrentWeaponsStatLabels[0]);
    return kCurrentWeaponsStatLabels;
}

const WeaponStatLabel* GetUpgradeWeaponStatLabels(size_t* count)
{
    if (count)
        *count = sizeof(kUpgradeWeaponStatLabels) / sizeof(kUpgradeWeaponStatLabels[0]);
    return kUpgradeWeaponStatLabels;
}

const IndexedWeaponStatLabel* GetWeaponShopStatLabels(size_t* count)
{
    // Dividing by the size of the first element keeps this right for the larger indexed rows too.
    if (count)
        *count = sizeof(kWeaponShopStatLabels) / sizeof(kWeaponShopStatLabels[0]);
    return kWeaponShopStatLabels;
}
