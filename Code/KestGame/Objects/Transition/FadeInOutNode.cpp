/*
 * Fades a node by moving an elapsed time up for in and down for out, and deriving the opacity from
 * it. Start picks the direction and plays the node, which binds the engine timer; each 'time'
 * message then runs Step with that timer's step. Elapsed time and opacity outlive a single fade,
 * so the next one carries on from them. Pausing drops the timer, and without it a step has length
 * 0.
 */
#include "KestGame/Objects/Transition/FadeInOutNode.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestMath.h"

#include <cfloat>
#include <climits>

namespace
{
const float kHalfPi = 1.57079632679f;

KestTimer* EngineTimer(uint32_t id)
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetTimer(id < uint32_t(kEngineTimerCount) ? int(id) : 0) : nullptr;
}
}  // namespace

FadeInOutNode::FadeInOutNode()
    : m_TimerId(3), m_Elapsed(0.0f), m_Direction(0), m_Alpha(0.0f), m_bFading(false), m_Duration(0.25f)
{
}

FadeInOutNode::~FadeInOutNode() { m_Timer.Unbind(); }

bool FadeInOutNode::RegisterType() { return RegisterSceneNodeType<FadeInOutNode>(); }

void FadeInOutNode::BindTimer()
{
    KestTimer* timer = EngineTimer(m_TimerId);
    if (timer && timer == m_Timer.GetTimer())
        return;
    m_Timer.BindEngineTimer(m_TimerId, this);
}

void FadeInOutNode::SetTimerId(uint32_t id)
{
    m_TimerId = id;
    if (m_State == kSceneNodePlaying)
        BindTimer();
}

void FadeInOutNode::Play()
{
    KestSceneNode::Play();
    if (m_State == kSceneNodePlaying)
        BindTimer();
}

void FadeInOutNode::Pause()
{
    KestSceneNode::Pause();
    m_Timer.Unbind();
}

void FadeInOutNode::Start(int direction, int instant)
{
    m_Direction = direction;
    m_bFading = true;
    if (!instant)
    {
        SetOpacity(m_Alpha);
        Play();
        return;
    }
    if (direction == kDirectionIn)
    {
        // m_bFading stays set here; the next Step finds the elapsed time at its end, sets m_Alpha
        // to 1 and clears the flag.
        m_Elapsed = m_Duration;
        Play();
        SetOpacity(1.0f);
    }
    else if (direction == kDirectionOut)
    {
        m_Elapsed = 0.0f;
        Pause();
        SetOpacity(0.0f);
        m_bFading = false;
    }
}

void FadeInOutNode::StartVariant(int direction, int variant, int instant)
{
    (void)variant;
    Start(direction, instant);
}

// Follows a quarter sine, quick at the transparent end and slow near opaque: halfway through, t is
// 0.5 and the opacity about 0.71. A duration of zero or less gives the end value of the direction.
float FadeInOutNode::FadeCurve() const
{
    float t = 0.0f;
    if (m_Direction == kDirectionIn || m_Direction == kDirectionOut)
    {
        if (m_Duration > 0.0f)
            t = m_Elapsed / m_Duration;
        else
            t = m_Direction == kDirectionIn ? 1.0f : 0.0f;
    }
    const float c = t < 1.0f ? t : 1.0f;
    if (!(c > 0.0f))
        return 0.0f;
    return FastSin(c * kHalfPi);
}

void FadeInOutNode::Step(float step)
{
    if (m_bFading)
    {
        const float sign = m_Direction == kDirectionOut ? -1.0f : 1.0f;
        float elapsed = m_Elapsed + step * sign;
        if (elapsed > m_Duration)
            elapsed = m_Duration;
        // The lower bound is applied last, so a negative duration leaves 0 here and the end test
        // of either direction succeeds on the first step.
        if (elapsed < 0.0f)
            elapsed = 0.0f;
        m_Elapsed = elapsed;
        m_Alpha = FadeCurve();
        if (m_Direction == kDirectionOut && m_Elapsed <= 0.0f)
        {
            m_Alpha = 0.0f;
            m_bFading = false;
        }
        else if (m_Direction == kDirectionIn && m_Elapsed >= m_Duration)
        {
            m_Alpha = 1.0f;
            m_bFading = false;
        }
    }
    SetOpacity(m_Alpha);
}

int FadeInOutNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    static const TypeId time('t', 'i', 'm', 'e');
    if (!message || *message != time)
        return 0;
    KestTimer* timer = m_Timer.GetTimer();
    Step(timer ? timer->GetStep() : 0.0f);
    return 1;
}

void FadeInOutNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tid('t', 'i', 'd', '\0'), fdir('f', 'd', 'i', 'r'), fdur('f', 'd', 'u', 'r');
    KestSceneNode::VisitProperties(visitor);
    // The visitor writes m_TimerId directly, so the old id is kept to notice a change and move a
    // playing node's binding to the new timer.
    const uint32_t timerId = m_TimerId;
    visitor->VisitUInt32(&tid, "Timer ID", "Timer ID", &m_TimerId, m_TimerId, 0, 31, 1);
    visitor->VisitInt32(&fdir, "Fade direction", "Fade direction", &m_Direction, 1, INT_MIN + 1, INT_MAX, 0);
    visitor->VisitFloat(&fdur, "Fade duration", "Fade duration", &m_Duration, m_Duration, -FLT_MAX, FLT_MAX, 0.0f);
    if (visitor->IsReading() && m_TimerId != timerId)
    {
        SetTimerId(m_TimerId);
        if (m_State == kSceneNodePlaying)
            Play();
    }
}
