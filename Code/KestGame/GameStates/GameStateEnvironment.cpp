/*
 * Supplies the states with frame time, start mode and online services, where a pointer set by
 * SetStateOnline takes precedence over the engine's.
 */
#include "KestGame/GameStates/GameStateEnvironment.h"

#include "KestEngine/Base/EngineCore.h"

float GetStateFrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

bool IsDirectStateStartMode()
{
    return false;
}

namespace
{
KestOnline* s_StateOnline = nullptr;
}

KestOnline* GetStateOnline()
{
    if (s_StateOnline)
        return s_StateOnline;
    EngineCore* engine = GetEngine();
    return engine ? engine->GetOnline() : nullptr;
}

KestOnline* SetStateOnline(KestOnline* online)
{
    // Passing the answered pointer back in later restores what was in place before.
    KestOnline* previous = s_StateOnline;
    s_StateOnline = online;
    return previous;
}
