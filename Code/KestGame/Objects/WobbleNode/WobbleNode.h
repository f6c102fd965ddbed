#pragma once
// A scene node that rocks its content about Z (type 'wobn'): once started it swings to one
// side, back, to the other side and back for a number of cycles, then rests at 0 degrees.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

class WobbleNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'o', 'b', 'n')

    enum State
    {
        kStateNew = 0,
        kStateResting = 1,
        kStateStartRequested = 2,
        kStateWobbling = 3,
    };

    /// Bound to engine timer 0, whose 'time' steps it.
    WobbleNode();
    ~WobbleNode() override;

    /// The scene node's handling, then on 'time' the wobble step with the timer's step (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;

    /// One wobble step of dt seconds.
    void Step(float dt);
    /// Asks for a wobble; the next step starts it.
    void Start() { m_WobbleState = kStateStartRequested; }

    float m_WobbleAmount;      // degrees
    float m_WobbleSpeed;       // seconds for half a cycle
    int32_t m_WobbleIterations;  // -1: without end
    int32_t m_WobbleState;
    float m_WobbleTime;  // seconds

private:
    KestTimerLink m_Timer;
};
