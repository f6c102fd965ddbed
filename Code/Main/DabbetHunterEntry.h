#pragma once
// The program's start-up before the engine starts, kept out of main so that tests run the
// program's own entry path: the registrations of every type that data names, the game class
// the first frame creates, and the game entry hooks the engine calls.

class cGameBase;

/// Registers the engine's, the framework's and then the hunt game's types (node files, levels and lists name
/// them from the first frame on), makes the game entry hooks create the program's game
/// (CreateDabbetHunterGame) and installs them as the engine's game entry hooks. False when a
/// registration was refused (logged); the hooks are installed all the same.
bool InstallDabbetHunterEntry();

/// The program's game object: the hunt game (DabbetHunterGame).
cGameBase* CreateDabbetHunterGame();
