/*
 * Keeps one map from screen type id to creator function and builds screens through it.
 * Registration fills the map, and CreateGameScreen looks the id up and passes the tag and argument
 * on. The map never holds a null creator, as registering null is refused and replacing with null
 * erases the entry, so a found creator can be called unchecked. A creator may still answer null,
 * which callers must expect just as for an unknown id.
 */
#include "KestGame/Manager/Game/GameScreenRegistry.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/SplashScreen.h"
#include "KestGame/GameStates/WeaponIncentiveState.h"

#include <map>

namespace
{
std::map<TypeId, GameScreenCreator>& Creators()
{
    // Built on the first call, so a registration made during static initialisation still finds a
    // constructed map.
    static std::map<TypeId, GameScreenCreator> s_Creators;
    return s_Creators;
}

/// A splash screen of the folder, or null when its definition cannot be read.
GameState* CreateSplashScreen(const char* tag, const char* argument)
{
    (void)tag;
    SplashScreen* splash = new SplashScreen();
    if (!splash->Setup(argument))
    {
        // A splash that failed its setup is deleted here because the caller receives only null.
        delete splash;
        return nullptr;
    }
    return splash;
}

/// The weapon offer for the weapon's identifier, or null without one.
GameState* CreateWeaponIncentive(const char* tag, const char* argument)
{
    (void)tag;
    if (!argument || !argument[0])
    {
        LogError("WeaponIncentiveState: no weapon to offer");
        return nullptr;
    }
    WeaponIncentiveState* state = new WeaponIncentiveState();
    state->Setup(TypeName(argument));
    return state;
}

GameState* CreatePlainFrontEnd(const char* tag, const char* argument)
{
    (void)tag;
    return new PlainScreenState("FrontEndStateBase", argument);
}

/// The end-of-game screen, set up (its continue layout loaded).
GameState* CreateGameComplete(const char* tag, const char* argument)
{
    (void)tag;
    (void)argument;
    GameCompleteState* state = new GameCompleteState();
    state->Setup();
    return state;
}
}  // namespace

bool RegisterGameScreen(const TypeId& type, GameScreenCreator creator)
{
    if (!creator)
    {
        LogError("RegisterGameScreen: no creator given");
        return false;
    }
    // insert leaves an existing entry untouched and reports false in second, which is how the
    // first creator survives.
    if (!Creators().insert(std::make_pair(type, creator)).second)
    {
        LogError("ERROR: Attempting to register a screen with the name of an existing screen!");
        return false;
    }
    return true;
}

GameScreenCreator ReplaceGameScreen(const TypeId& type, GameScreenCreator creator)
{
    std::map<TypeId, GameScreenCreator>& creators = Creators();
    std::map<TypeId, GameScreenCreator>::iterator found = creators.find(type);
    // Read before the map changes, since erase invalidates the iterator. Passing the answer to a
    // later call restores the earlier state, a null answer removing the entry again.
    GameScreenCreator previous = found == creators.end() ? nullptr : found->second;
    if (creator)
        creators[type] = creator;
    else if (found != creators.end())
        creators.erase(found);
    return previous;
}

GameState* CreateGameScreen(const TypeId& type, const char* tag, const char* argument)
{
    std::map<TypeId, GameScreenCreator>::const_iterator found = Creators().find(type);
    return found == Creators().end() ? nullptr : found->second(tag, argument);
}

bool RegisterPlainGameScreens()
{
    bool all = RegisterGameScreen(GameScreenTypeId("SplashScreen"), &CreateSplashScreen);
    // The call stands left of &&, so it still runs after an earlier registration has failed. A
    // second run of this function answers false, with the ids already taken.
    all = RegisterGameScreen(GameScreenTypeId("FrontEndStateBase"), &CreatePlainFrontEnd) && all;
    all = RegisterGameScreen(GameScreenTypeId("GameCompleteState"), &CreateGameComplete) && all;
    all = RegisterGameScreen(GameScreenTypeId("WeaponIncentiveState"), &CreateWeaponIncentive) && all;
    return all;
}
