#include "KestGame/Manager/Game/GameEntry.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"

namespace
{
// Main thread only, like the frames that call the hooks.
GameCreateFunction g_Create = nullptr;
cGameBase* g_EntryGame = nullptr;
}  // namespace

GameCreateFunction SetGameCreateFunction(GameCreateFunction create)
{
    GameCreateFunction previous = g_Create;
    g_Create = create;
    return previous;
}

int GameEntryInit()
{
    return 1;
}

int GameEntryTick()
{
    if (!g_EntryGame)
    {
        if (!g_Create)
        {
            KestLog(3, "GameTick: no game class to create");
            return 0;
        }
        g_EntryGame = g_Create();
        if (!g_EntryGame)
            return 0;
        // A failed Init is not retried: the next frame goes straight to Update.
        if (g_EntryGame->Init(1) != 1)
            return 0;
    }
    if (g_EntryGame->Update() != 0)
        return 1;
    g_EntryGame->Shutdown();
    g_EntryGame->Init(0);
    return g_EntryGame->Update() == 1 ? 1 : 0;
}

void GameEntryShutdown()
{
    if (!g_EntryGame)
        return;
    g_EntryGame->Shutdown();
    cGameBase* game = g_EntryGame;
    g_EntryGame = nullptr;
    delete game;
}

cGameBase* GetGameEntryObject()
{
    return g_EntryGame;
}
