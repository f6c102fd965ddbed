#pragma once
// Timing shared by the display and transition nodes: the raw frame time (unscaled by the
// timers' time-scale controls) and a timer binding that a node holds only while it plays.

#include "KestEngine/Base/Misc/KestTimer.h"

#include <cstdint>

/// The engine's last frame delta in seconds (0 without an engine); not scaled or paused
/// with the engine timers.
float RawFrameSeconds();

/// The engine timer of an id (an id past the last timer selects timer 0), or null without an engine.
KestTimer* EngineTimerOf(uint32_t id);

/// The bound timer's step, 0 while unbound.
inline float TimerStep(const KestTimerLink& link)
{
    KestTimer* timer = link.GetTimer();
    return timer ? timer->GetStep() : 0.0f;
}

/// A node's binding to the engine timer of its "Timer ID", taken while the node plays.
struct PlayingTimerLink
{
    KestTimerLink link;

    /// Binds owner to engine timer id unless already bound to that very timer.
    void BindTo(uint32_t id, RefCounted* owner);
    void Unbind() { link.Unbind(); }
    KestTimer* GetTimer() const { return link.GetTimer(); }
    /// The bound timer's step, 0 while unbound.
    float GetStep() const { return TimerStep(link); }
};

/// True for the 'time' message.
bool IsTimeMessage(const TypeId* message);

class KestSceneNode;
/// The scene node's own handling of the message (hide, show, ...), then whether it is 'time'.
bool HandleSceneMessage(KestSceneNode& node, const TypeId* sender, const TypeId* message);
