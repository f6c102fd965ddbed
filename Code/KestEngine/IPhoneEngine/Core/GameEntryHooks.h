#pragma once
// The game entry hooks: how the engine application layer creates, steps and destroys
// the game object without knowing its class.
//
// The game layer installs its three functions with SetGameEntryHooks before the
// engine starts (an explicit start-up call, so a static library cannot drop them).
// Until a game is installed the hooks answer as a game that initialises and runs
// every frame successfully: GameInit and GameTick answer 1, GameShutdown does nothing.

/// The game's three entry functions; a null member keeps the default answer.
struct GameEntryHooks
{
    int (*init)();
    int (*tick)();
    void (*shutdown)();
};

/// Installs the game's hooks (null: back to the defaults). Answers the previous set.
const GameEntryHooks* SetGameEntryHooks(const GameEntryHooks* hooks);

/// Called by EngineStart after the engine's Init succeeded; 1.
int GameInit();
/// Called by EngineFrame once per frame when no hardware-resource reload runs:
/// 1 when the game ran its frame, anything else when it did not.
int GameTick();
/// Called by EngineShutdown: shuts the game object down and destroys it.
void GameShutdown();
