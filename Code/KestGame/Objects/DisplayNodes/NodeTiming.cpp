/*
 * Gives nodes their frame time, their engine timer and the test for 'time'; without an engine the
 * time is 0 and the timer null.
 */
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

float RawFrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

KestTimer* EngineTimerOf(uint32_t id)
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetTimer(id < uint32_t(kEngineTimerCount) ? int(id) : 0) : nullptr;
}

void PlayingTimerLink::BindTo(uint32_t id, RefCounted* owner)
{
    KestTimer* timer = EngineTimerOf(id);
    // Compares timers, not ids: an id past the last one means timer 0, so a link already on timer
    // 0 stays.
    if (timer && timer == link.GetTimer())
        return;
    link.BindEngineTimer(id, owner);
}

bool IsTimeMessage(const TypeId* message)
{
    static const TypeId time('t', 'i', 'm', 'e');
    return message && *message == time;
}

bool HandleSceneMessage(KestSceneNode& node, const TypeId* sender, const TypeId* message)
{
    // The qualified call bypasses virtual dispatch; a plain call would re-enter the override that
    // called this function, without end.
    node.KestSceneNode::HandleMessage(sender, message);
    return IsTimeMessage(message);
}
