#include "Main/DabbetHunterEntry.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameEntry.h"

bool InstallDabbetHunterEntry()
{
    // The framework's types build on the engine's, so those go first (each runs once; the
    // application's own calls later do nothing).
    bool registered = RegisterEngineTypes();
    RegisterSharedEngineTypes();
    if (!RegisterGameTypes())
        registered = false;
    // The hunt game's classes after the framework's (see HuntGameRegistration.h for why the
    // order between the two layers changes nothing that is looked up).
    if (!RegisterHuntGameTypes())
        registered = false;
    static const GameEntryHooks s_Hooks = {&GameEntryInit, &GameEntryTick, &GameEntryShutdown};
    SetGameCreateFunction(&CreateDabbetHunterGame);
    SetGameEntryHooks(&s_Hooks);
    return registered;
}

cGameBase* CreateDabbetHunterGame()
{
    return DabbetHunterGame::Create();
}
