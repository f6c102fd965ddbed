#pragma once
// The game-states unit's start-up registration and shared static data.
//
// RegisterGameStateTypes enters the unit's state classes in NodeTypeRegistry<GameState>
// and, with its UI node classes, in the engine's NodeTypeRegistry<KestNode>, in one fixed
// order, so that the game object, the levels and the game layer create them by type name.
// The framework's start-up registration (RegisterGameTypes) calls it; the game layer adds
// its own subclasses to the same registries afterwards.

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstddef>

class GameState;

/// Registers the unit's classes (once; later calls answer true). False when a registration
/// was refused (logged by the registry); the others still run.
bool RegisterGameStateTypes();

/// A new state of the class registered under the type name ("FadeState", ...) in
/// NodeTypeRegistry<GameState>: built in memory when given (at least the factory's node
/// size), else on the heap and owned by the caller. Null for an unknown or null name.
GameState* CreateGameState(const char* typeName, void* memory = nullptr);

/// One row of a weapon-stat label table.
struct WeaponStatLabel
{
    const char* label;
    TypeId stat;
};

/// One row of the indexed weapon-stat label table.
struct IndexedWeaponStatLabel
{
    const char* label;
    TypeId stat;
    int index;
};

/// The stat labels of the current-weapons-with-upgrade screen ("Damage", "Ammo", "Fire Rate", "Reload").
const WeaponStatLabel* GetCurrentWeaponsStatLabels(size_t* count);
/// The stat labels of the upgrade screen (the same rows, its own copy).
const WeaponStatLabel* GetUpgradeWeaponStatLabels(size_t* count);
/// The stat labels of the shop with upgrades ("DAMAGE" 0 ... "RELOAD" 3).
const IndexedWeaponStatLabel* GetWeaponShopStatLabels(size_t* count);
