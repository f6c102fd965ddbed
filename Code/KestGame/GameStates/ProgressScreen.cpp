/*
 * Holds one process-wide pointer to the screen whose start of play is running; a scope object sets
 * it, and lookups read it before they ask the game.
 */
#include "KestGame/GameStates/ProgressScreen.h"

#include "KestGame/Manager/Game/cGameBase.h"

#include <atomic>

namespace
{
std::atomic<LoadingScreen*> s_StartOfPlayScreen{nullptr};
} // namespace

LoadingScreen* FindProgressScreen(cGameBase* game)
{
    if (LoadingScreen* running = s_StartOfPlayScreen.load(std::memory_order_acquire))
        return running;
    return game ? game->FindLoadingScreenState() : nullptr;
}

ProgressScreenScope::ProgressScreenScope(LoadingScreen* screen)
    : m_Before(s_StartOfPlayScreen.exchange(screen, std::memory_order_acq_rel))
{
}

ProgressScreenScope::~ProgressScreenScope()
{
    // Puts back the previous screen, not null, so nested scopes unwind correctly.
    s_StartOfPlayScreen.store(m_Before, std::memory_order_release);
}
