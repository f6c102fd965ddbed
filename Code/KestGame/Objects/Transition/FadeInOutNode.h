#pragma once
// The fade node (type 'foin'): fades its subtree to opaque (in) or to transparent (out)
// over "Fade duration" seconds of engine timer "Timer ID". The level keeps one as its
// screen fade.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Objects/Transition/TransitionNode.h"

#include <cstdint>

class FadeInOutNode : public TransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('f', 'o', 'i', 'n')

    FadeInOutNode();
    ~FadeInOutNode() override;

    /// Registers 'foin' as a scene-node type; called once by the game's start-up registration.
    static bool RegisterType();

    /// The scene node's handling; on 'time' one fade step and 1, else 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, then "Timer ID", "Fade direction", "Fade duration".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Plays, and while playing holds engine timer "Timer ID".
    void Play() override;
    /// Pauses and lets go of the timer.
    void Pause() override;

    void Start(int direction, int instant) override;
    /// As Start; the fade has no variants.
    void StartVariant(int direction, int variant, int instant) override;
    bool IsTransitioning() const override { return m_bFading; }
    bool IsTransitioningIn() const override { return m_bFading && m_Direction == kDirectionIn; }
    bool IsTransitioningOut() const override { return m_bFading && m_Direction == kDirectionOut; }
    /// The direction is in (the fade may still be running).
    bool IsIn() const override { return m_Direction == kDirectionIn; }
    /// The direction is out (the fade may still be running).
    bool IsOut() const override { return m_Direction == kDirectionOut; }

    /// Selects the engine timer (an id past the last timer selects timer 0); a playing node
    /// moves its timer reference there.
    void SetTimerId(uint32_t id);
    uint32_t GetTimerId() const { return m_TimerId; }
    /// The bound timer, or null while not playing.
    KestTimer* GetTimer() const { return m_Timer.GetTimer(); }

    /// One fade step of step seconds (what 'time' does with the timer's step).
    void Step(float step);

    int32_t GetDirection() const { return m_Direction; }
    float GetElapsed() const { return m_Elapsed; }
    float GetAlpha() const { return m_Alpha; }
    float GetDuration() const { return m_Duration; }
    void SetDuration(float seconds) { m_Duration = seconds; }

private:
    /// The opacity for the current elapsed time and direction.
    float FadeCurve() const;
    /// Binds the engine timer of m_TimerId unless already bound to it.
    void BindTimer();

    uint32_t m_TimerId;
    KestTimerLink m_Timer;
    float m_Elapsed;
    int32_t m_Direction;
    float m_Alpha;
    bool m_bFading;
    float m_Duration;
};
