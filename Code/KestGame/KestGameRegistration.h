#pragma once
// The game framework's start-up registration: every node, object and manager type of the
// framework that data can name, entered in its registries in one fixed order.
//
// The framework lives in a static library, whose unreferenced static initialisers the
// linker drops, so nothing registers itself: the game calls RegisterGameTypes once at
// start-up, after the engine's registrations and before anything is created by type id.
// The order is that of the three objects units: first, second, third; each class's code
// adds its rows where its unit stands.

/// Registers the framework's types; runs once, later calls do nothing and answer true.
/// False when a registration was refused (logged by the registry); the others still run.
bool RegisterGameTypes();
/// True once RegisterGameTypes has run.
bool AreGameTypesRegistered();
