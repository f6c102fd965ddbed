#pragma once
// The game's side of the game entry hooks: GameEntryTick creates the game object on the
// first frame and initialises it, then updates it every frame, restarting it in place
// (Shutdown, Init, Update) when its Update reports that the game has stopped.
//
// The program installs these three functions as the engine's game entry hooks, after
// telling which game class to create (SetGameCreateFunction).

class cGameBase;

/// Makes the process's game object.
typedef cGameBase* (*GameCreateFunction)();

/// The function GameEntryTick creates the game with; answers the previous one.
GameCreateFunction SetGameCreateFunction(GameCreateFunction create);

/// Engine start: the game object is not created here; 1.
int GameEntryInit();
/// One frame: 1 when the game object ran its frame, 0 otherwise.
int GameEntryTick();
/// Engine shutdown: shuts the game object down and destroys it; nothing without one.
void GameEntryShutdown();
/// The game object the hooks drive, or null.
cGameBase* GetGameEntryObject();
