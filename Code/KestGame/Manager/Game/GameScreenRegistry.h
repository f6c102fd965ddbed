#pragma once
// The screens the game object creates by type: the splash screens, the front end, the
// game-complete screen and the pop-ups that follow a level. Each type id names a creator
// registered at start-up; the game registers its own screens under the ids its game object
// answers (GetFrontEndStateType, GetGameCompleteStateType), so the game object never names
// a screen class.
//
// PlainScreenState is the plain screen the framework registers under its own front-end id
// ("FrontEndStateBase"): it shows nothing and stays until it is told to finish.
// "SplashScreen" makes a splash screen of its folder, "GameCompleteState" the framework's
// end-of-game screen and "WeaponIncentiveState" the weapon offer of its weapon's identifier.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"

#include <string>

/// Creates a screen; the argument is the screen's own text (a splash screen's folder, an
/// incentive's name), null when it takes none.
typedef GameState* (*GameScreenCreator)(const char* tag, const char* argument);

/// The id of a screen type name.
inline TypeId GameScreenTypeId(const char* name)
{
    return TypeName(name).id;
}

/// Registers a creator under the type id; a taken id logs an error and keeps the first.
bool RegisterGameScreen(const TypeId& type, GameScreenCreator creator);
/// Replaces (or, with null, removes) the creator of the type id; answers the previous one.
GameScreenCreator ReplaceGameScreen(const TypeId& type, GameScreenCreator creator);
/// A new screen of the type, or null when none is registered or its creator refused.
GameState* CreateGameScreen(const TypeId& type, const char* tag, const char* argument);

/// Registers the splash screen under "SplashScreen", the plain front end under
/// "FrontEndStateBase", the end-of-game screen (GameCompleteState, set up) under
/// "GameCompleteState" and the weapon offer (set up) under "WeaponIncentiveState".
bool RegisterPlainGameScreens();

/// A screen that shows nothing: it stays until Finish, then reports its status once finished.
class PlainScreenState : public GameState
{
public:
    PlainScreenState(const char* name, const char* argument)
        : GameState(name), m_Argument(argument ? argument : ""), m_bFinished(false), m_Status(0)
    {
    }
    void OnLastStrongRelease() override {}
    int Update() override { return m_bFinished ? 0 : 1; }
    int GetStatus() override { return m_Status; }
    bool DeleteWhenFinished() override { return true; }

    /// Finishes at the next update with the status.
    void Finish(int status)
    {
        m_Status = status;
        m_bFinished = true;
    }
    /// The text it was created with (a splash screen's folder).
    const char* GetArgument() const { return m_Argument.c_str(); }

private:
    std::string m_Argument;
    bool m_bFinished;
    int m_Status;
};
