/*
 * Each entry function forwards to its member of the installed hook set and falls back to a default
 * when the set or that member is null.
 */
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"

namespace
{
// Main thread only, like the frames that call them.
const GameEntryHooks* g_GameHooks = nullptr;
} // namespace

const GameEntryHooks* SetGameEntryHooks(const GameEntryHooks* hooks)
{
    const GameEntryHooks* previous = g_GameHooks;
    // Only the pointer is kept, so the struct must stay alive while installed.
    g_GameHooks = hooks;
    return previous;
}

int GameInit()
{
    if (g_GameHooks && g_GameHooks->init)
        return g_GameHooks->init();
    return 1;
}

int GameTick()
{
    if (g_GameHooks && g_GameHooks->tick)
        return g_GameHooks->tick();
    return 1;
}

void GameShutdown()
{
    if (g_GameHooks && g_GameHooks->shutdown)
        g_GameHooks->shutdown();
}
