#pragma once
// The timer-hold node (type 'tasn'): drives the transition nodes among its children. It
// waits until they are all in, shakes the HUD's world camera (unless "Ignore Shake"), holds
// for "Hold in duration" seconds of raw frame time, sends them all out and waits until they
// are all out.

#include "KestGame/Objects/DisplayNodes/NodeTiming.h"
#include "KestGame/Objects/Transition/TransitionNode.h"

#include <cstdint>
#include <vector>

class KestCamera;

class TimerHoldNode : public TransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'a', 's', 'n')

    enum State
    {
        kWaitingForIn = 0,
        kHolding = 1,
        kWaitingForOut = 2,
        kDone = 3,
    };

    TimerHoldNode();
    ~TimerHoldNode() override;

    /// The scene node's handling; 'time' runs one step of the hold (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, "Timer ID", "Hold in duration", "Ignore Shake"; a read
    /// collects the slide, panel-size, fade and mask children.
    void VisitProperties(PropertyVisitor* visitor) override;
    void Play() override;
    void Pause() override;

    void Start(int direction, int instant) override;
    void StartVariant(int direction, int variant, int instant) override;
    bool IsTransitioning() const override;
    bool IsTransitioningIn() const override;
    bool IsTransitioningOut() const override;
    bool IsIn() const override;
    bool IsOut() const override;

    /// One step of the hold, then the raw frame time added to the elapsed time.
    void Step();
    /// Appends the children of the transition types to the driven list.
    void CollectTransitions();
    void SetTimerId(uint32_t id);
    KestTimer* GetTimer() const { return m_Timer.GetTimer(); }
    int32_t GetHoldState() const { return m_HoldState; }
    int GetTransitionCount() const { return int(m_Transitions.size()); }

    uint32_t m_TimerId;
    float m_HoldInDuration;
    bool m_bIgnoreShake;

private:
    /// The camera the hold shakes: the game's camera of render layer 0.
    KestCamera* ShakeCamera() const;

    PlayingTimerLink m_Timer;
    int32_t m_HoldState;
    float m_Elapsed;
    std::vector<KestStrongRef<TransitionNode>> m_Transitions;
};
