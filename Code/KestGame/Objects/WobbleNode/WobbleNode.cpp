/*
 * Turns a node about Z in a triangle wave driven by the engine timer. Each 'time' message passes
 * the timer's step to Step, which advances m_WobbleState and the clock and sets the angle from the
 * position within the cycle. Start only sets the state, so calling it during a wobble begins again
 * from time 0 on the next step.
 */
#include "KestGame/Objects/WobbleNode/WobbleNode.h"

#include <cmath>

namespace
{
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

WobbleNode::WobbleNode()
    : m_WobbleAmount(2.5f), m_WobbleSpeed(0.125f), m_WobbleIterations(3), m_WobbleState(kStateNew),
      m_WobbleTime(0.0f)
{
    m_Timer.BindEngineTimer(0, this);
}

WobbleNode::~WobbleNode() { m_Timer.Unbind(); }

void WobbleNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId wamo('w', 'a', 'm', 'o'), wspe('w', 's', 'p', 'e'), wite('w', 'i', 't', 'e');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&wamo, "Wobble amount", "Wobble amount", &m_WobbleAmount, m_WobbleAmount, 0.0f, 45.0f, 0.1f);
    visitor->VisitFloat(&wspe, "Wobble speed", "Wobble speed", &m_WobbleSpeed, m_WobbleSpeed, 0.0f, 10.0f, 0.1f);
    visitor->VisitInt32(&wite, "Wobble iterations", "Wobble iterations", &m_WobbleIterations, m_WobbleIterations,
                        -1, 512, 1);
}

int WobbleNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    static const TypeId time('t', 'i', 'm', 'e');
    if (!message || *message != time)
        return 0;
    KestTimer* timer = m_Timer.GetTimer();
    // Without a timer the step is 0, so a requested start is still taken up but the angle does not
    // advance.
    Step(timer ? timer->GetStep() : 0.0f);
    return 1;
}

void WobbleNode::Step(float dt)
{
    m_WobbleTime += dt;
    switch (m_WobbleState)
    {
    // Reached on the first step and after each finished wobble; a Start made before this step
    // replaces the state and is not lost.
    case kStateNew:
        m_WobbleState = kStateResting;
        m_WobbleTime = 0.0f;
        return;
    case kStateStartRequested:
        m_WobbleState = kStateWobbling;
        m_WobbleTime = 0.0f;
        break;
    case kStateWobbling:
        break;
    default:
        return;
    }

    const float s = m_WobbleSpeed;
    // Without a period there is nothing to swing through: rest upright.
    if (!(s > 0.0f))
    {
        SetRotationDegrees(0.0f);
        m_WobbleState = kStateNew;
        return;
    }
    // A cycle lasts 2 * s and has four quarters of h. With speed 0.125 and amount 2.5, h is
    // 0.0625, and time 0.03125 gives -1.25 degrees.
    const float h = s * 0.5f;
    const float p = std::fmod(m_WobbleTime, 2.0f * s);
    float angle;
    if (p <= h)
    {
        // Tested only in the first quarter, where the angle has just come back to 0. Three
        // iterations at speed 0.125 end on the first step in that quarter after 0.75 s.
        if (m_WobbleIterations != -1 && m_WobbleTime / (2.0f * s) > float(m_WobbleIterations))
        {
            SetRotationDegrees(0.0f);
            m_WobbleState = kStateNew;
            return;
        }
        angle = -Clamp01(p / h) * m_WobbleAmount;
    }
    else if (p <= s)
    {
        angle = -Clamp01(1.0f - (p - h) / h) * m_WobbleAmount;
    }
    else if (p <= 1.5f * s)
    {
        angle = Clamp01((p - s) / h) * m_WobbleAmount;
    }
    else
    {
        angle = Clamp01(1.0f - (p - 1.5f * s) / h) * m_WobbleAmount;
    }
    SetRotationDegrees(angle);
}
