#pragma once
// The hunt game object for the targets of the game's own files: the hunt's game class with the
// framework's instant loading screen, its object services installed as Init does (without
// starting an engine), and the steps of its start-up the targets call opened up.

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "KestGame/Manager/Game/GameTestStates.h"

class KestFuzzHuntGame : public DabbetHunterGame
{
public:
    KestFuzzHuntGame() { InstallObjectServices(); }
    ~KestFuzzHuntGame() override
    {
        RemoveAllStates();
        UninstallObjectServices();
    }
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }

    using cGameBase::ApplyCharacterUnlocks;
    using cGameBase::LoadCharacterDefinitionList;
    using cGameBase::LoadGameFlow;
    using cGameBase::LoadLevelLists;
    using cGameBase::LoadMissions;
    using cGameBase::LoadNextSplashScreen;
    using cGameBase::ReadAppConfig;
    using cGameBase::UnlockStartLevels;
};
