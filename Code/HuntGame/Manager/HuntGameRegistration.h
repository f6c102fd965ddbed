#pragma once
// The hunt game's start-up registration: every class of the game layer that data or the
// framework names by type, with the resource manager of each of its object types, entered
// in the registries in one fixed order.
//
// One table holds the order, a row per class (or per table built at that point). A row of a
// game-object type creates and enters the type's manager first, then the class's creators;
// a table's row builds the table.
//
// The game calls RegisterHuntGameTypes once at start-up, after the framework's
// RegisterGameTypes and before the engine starts. Running after the framework changes only
// which manager stands last under a shared key of the resource-manager registry (the
// resource class "GameObjectResourceBase", and the manager class "WeaponManager", which the
// hunt weapon handle's manager shares with the framework's): those two maps are only ever
// written, never read. Everything the game looks up (by FourCC or class name) has keys of
// its own.

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstddef>

/// One step of the start-up order.
struct HuntTypeRow
{
    const char* m_pName;         ///< the class (or table) the step makes known
    TypeId m_ManagerType;        ///< FourCC of the step's object manager; '????' for none
    const char* m_pManagerName;  ///< the manager's class name, or null
    /// Creates the manager and enters it under the row's keys; 1 when it did, 0 when the
    /// FourCC already had one. Null for a row without a manager.
    int (*m_pRegisterManager)(const HuntTypeRow& row);
    /// The class's creators in their registries (or the table's build); false when one was
    /// refused.
    bool (*m_pRegisterClass)();
};

/// The start-up order, first row first.
const HuntTypeRow* GetHuntTypeRows(size_t* count);

/// Registers the game layer's types in the table's order; runs once, later calls do nothing
/// and answer true. False when a registration was refused (logged); the others still run.
bool RegisterHuntGameTypes();
/// True once RegisterHuntGameTypes has run.
bool AreHuntGameTypesRegistered();
