// DabbetHunter program entry: the application shell opens the window (or runs
// headless), starts the engine and drives its frames; KestApplication.h lists the
// options. The game's entry hooks are installed first, so the engine's first frame
// creates the game object through GameTick. Until the hunt game's own class joins, the
// framework's game object (cGame) is the one created.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGame.h"

namespace
{
cGameBase* CreateGame()
{
    return new cGame();
}
}  // namespace

int main(int argc, char** argv)
{
    static const GameEntryHooks s_Hooks = {&GameEntryInit, &GameEntryTick, &GameEntryShutdown};
    SetGameCreateFunction(&CreateGame);
    SetGameEntryHooks(&s_Hooks);
    RegisterHuntGameTypes();
    return KestApplicationMain(argc, argv);
}
