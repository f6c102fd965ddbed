#pragma once
// The middle class between the framework's game object and the game's own: it owns the
// mission manager and names the game's front-end and game-complete states.

#include "KestGame/Manager/Game/cGameBase.h"

/// cGameBase with the game's mission manager.
class cGame : public cGameBase
{
public:
    cGame() {}
    ~cGame() override {}

    TypeId GetFrontEndStateType() override { return TypeName("DabbetHunterFrontEndState").id; }
    TypeId GetGameCompleteStateType() override { return TypeName("DabbetHunterGameCompleteState").id; }
    /// The game's mission manager (none until the achievements join).
    MissionManager* GetMissionManager() override { return nullptr; }
};
