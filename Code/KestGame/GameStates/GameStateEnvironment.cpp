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
