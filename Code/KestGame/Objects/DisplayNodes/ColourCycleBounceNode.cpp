/*
 * Animates text and sprite nodes with a shared effect: a springy scale bounce and a timed change
 * between six colours. Time messages drive each node's Step, which advances the effect and writes
 * scale and tint back to the node. The text node also dips its alpha periodically and binds its
 * own timer only while playing; the sprite node uses the timer it is already bound to.
 */
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

bool GetRandomRetroColour(int index, float rgba[4])
{
    static const float kColours[kRetroColourCount][4] = {
        {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f},
    };
    if (index < 0 || index >= kRetroColourCount)
    {
        // A refusal leaves rgba unwritten, and both Step methods then leave the tint alone.
        KestLog(3, "Index out of range in Colour::GetRandomRetroColour(int iIndex)");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] = kColours[index][i];
    return true;
}

// ---------------------------------------------------------------------------
// ColourCycleBounce
// ---------------------------------------------------------------------------

void ColourCycleBounce::StepBounce(KestSceneNode& node)
{
    // Works like a spring, moving once per call regardless of elapsed time. Moving towards the
    // destination gains 0.01 per step, moving away from it loses 0.02, so overshoot is braked
    // harder than it built up. From 0.5 towards 1 at velocity 0.01, the scale becomes 0.51 and the
    // velocity 0.02. The bounce ends once distance and velocity are both under 0.01, and the scale
    // stays where it is then.
    float s = node.GetScale()[1];
    const float d = bounceVelocity;
    if (std::fabs(s - bounceDestination) >= 0.01f || std::fabs(d) >= 0.01f)
    {
        s += d;
        if (d > 0.0f)
            bounceVelocity += s < bounceDestination ? 0.01f : -0.02f;
        else
            bounceVelocity += s <= bounceDestination ? 0.02f : -0.01f;
    }
    else
    {
        bounceEnabled = false;
    }
    node.SetScale(s);
}

int ColourCycleBounce::StepColour(float step)
{
    colourTime += step;
    if (colourTime >= colourInterval)
    {
        // Time beyond the interval is dropped, so one long step causes one colour change, not
        // several.
        colourTime = 0.0f;
        int c = std::rand() % kRetroColourCount;
        // A repeated draw moves to the next colour, so each change is visible; 5 wraps round to 0.
        if (c == lastColour)
            c = (c + 1) % kRetroColourCount;
        lastColour = c;
    }
    return lastColour;
}

void ColourCycleBounce::StartBounce(KestSceneNode& node, float startScale, float destination)
{
    node.SetScale(startScale);
    bounceDestination = destination;
    // This velocity just meets the 0.01 limit in StepBounce, so the bounce starts even when the
    // start scale equals the destination.
    bounceVelocity = 0.01f;
    bounceEnabled = true;
}

// ---------------------------------------------------------------------------
// ColourCycleBounceNode
// ---------------------------------------------------------------------------

ColourCycleBounceNode::ColourCycleBounceNode()
    : m_TimerId(3), m_bFadeEnabled(false), m_MinimumFade(0.7f), m_HoldTime(1.0f), m_CycleSpeed(0.35f),
      m_BaseAlpha(-1.0f), m_TotalTime(0.0f)
{
}

// Unbinding keeps the timer from sending messages to a destroyed node.
ColourCycleBounceNode::~ColourCycleBounceNode() { m_Timer.Unbind(); }

int ColourCycleBounceNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!IsTimeMessage(message))
        return 0;
    Step(m_Timer.GetStep());
    return 1;
}

void ColourCycleBounceNode::Step(float step)
{
    // Runs even with the fade off, so a fade switched on later begins partway through its period.
    m_TotalTime += step;
    if (m_Effect.bounceEnabled)
        m_Effect.StepBounce(*this);
    if (m_Effect.colourCycleEnabled)
    {
        float rgba[4];
        if (GetRandomRetroColour(m_Effect.StepColour(step), rgba))
            SetTintColour(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (m_bFadeEnabled)
    {
        const float* tint = GetTintColour();
        // -1 means not yet taken. The alpha is captured once, because later steps would read back
        // a tint this fade has already dimmed.
        if (m_BaseAlpha == -1.0f)
            m_BaseAlpha = tint[3];
        const float period = m_HoldTime + m_CycleSpeed;
        float alpha = m_BaseAlpha;
        // Without a fade length (or a period) there is nothing to dip: the base alpha holds.
        if (m_CycleSpeed > 0.0f && period > 0.0f)
        {
            // Holds for m_HoldTime, then dips and recovers within m_CycleSpeed. With hold 1, speed
            // 0.35 and base alpha 1, a total time of 1.175 gives f = h = 0.175, so x is 1 and
            // alpha falls to the minimum 0.7.
            float f = std::fmod(m_TotalTime, period) - m_HoldTime;
            if (f < 0.0f)
                f = 0.0f;
            const float h = m_CycleSpeed * 0.5f;
            if (f > h)
                f = m_CycleSpeed - f;
            const float x = f / h;
            alpha = m_BaseAlpha - m_BaseAlpha * x * (m_BaseAlpha - m_MinimumFade);
        }
        SetTintColour(tint[0], tint[1], tint[2], alpha);
    }
}

void ColourCycleBounceNode::SetFade(bool enabled, float minimumFade, float holdTime, float cycleSpeed)
{
    m_bFadeEnabled = enabled;
    m_MinimumFade = minimumFade;
    m_HoldTime = holdTime;
    m_CycleSpeed = cycleSpeed;
}

void ColourCycleBounceNode::SetTimerId(uint32_t id)
{
    m_TimerId = id;
    // A node that isn't playing only stores the id; Play binds it later.
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(id, this);
}

void ColourCycleBounceNode::Play()
{
    KestFontHandle::Play();
    // The state is checked after the base call, so the timer is bound only if the node really is
    // playing.
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(m_TimerId, this);
}

void ColourCycleBounceNode::Pause()
{
    KestFontHandle::Pause();
    m_Timer.Unbind();
}

void ColourCycleBounceNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId clrc('c', 'l', 'r', 'c'), boue('b', 'o', 'u', 'e'), bout('b', 'o', 'u', 't'),
        tid('t', 'i', 'd', '\0'), fiou('f', 'i', 'o', 'u'), mfad('m', 'f', 'a', 'd'), htim('h', 't', 'i', 'm'),
        cspe('c', 's', 'p', 'e');
    KestFontHandle::VisitProperties(visitor);
    // The visitor writes straight into m_TimerId, so the old value is kept to notice a change and
    // rebind.
    const uint32_t timerId = m_TimerId;
    visitor->VisitBool(&clrc, "Colour cycle enabled", "Colour cycle enabled", &m_Effect.colourCycleEnabled,
                       m_Effect.colourCycleEnabled, false);
    visitor->VisitBool(&boue, "Bounce enabled", "Bounce enabled", &m_Effect.bounceEnabled, m_Effect.bounceEnabled,
                       false);
    visitor->VisitFloat(&bout, "Bounce destination scale", "Bounce destination scale", &m_Effect.bounceDestination,
                        m_Effect.bounceDestination, -10.0f, 10.0f, 0.0f);
    visitor->VisitUInt32(&tid, "Timer ID", "Timer ID", &m_TimerId, m_TimerId, 0, 31, 1);
    visitor->VisitBool(&fiou, "Fade in/out enabled", "Fade in/out enabled", &m_bFadeEnabled, m_bFadeEnabled, false);
    visitor->VisitFloat(&mfad, "Minimum fade", "Minimum fade", &m_MinimumFade, m_MinimumFade, 0.0f, 1.0f, 0.0f);
    visitor->VisitFloat(&htim, "Hold time", "Hold time", &m_HoldTime, m_HoldTime, 0.0f, 100.0f, 0.0f);
    visitor->VisitFloat(&cspe, "Cycle speed", "Cycle speed", &m_CycleSpeed, m_CycleSpeed, 0.0f, 100.0f, 0.0f);
    if (visitor->IsReading())
    {
        if (m_TimerId != timerId)
            SetTimerId(m_TimerId);
        if (m_State == kSceneNodePlaying)
            Play();
    }
}

// ---------------------------------------------------------------------------
// ColourCycleNode
// ---------------------------------------------------------------------------

void ColourCycleNode::Step(float step)
{
    if (m_Effect.bounceEnabled)
        m_Effect.StepBounce(*this);
    if (m_Effect.colourCycleEnabled)
    {
        float rgba[4];
        // Keeps the sprite's own alpha and replaces only the colour, unlike the text node, which
        // takes alpha 1 from the table.
        if (GetRandomRetroColour(m_Effect.StepColour(step), rgba))
            SetTintColour(rgba[0], rgba[1], rgba[2], GetTintColour()[3]);
    }
}

int ColourCycleNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!IsTimeMessage(message))
    {
        KestSpriteHandle::HandleMessage(sender, message);
        return 0;
    }
    KestTimer* timer = GetBoundTimer();
    // Without a bound timer the step is 0: the colour clock stands still, while a bounce still
    // advances because it counts calls.
    Step(timer ? timer->GetStep() : 0.0f);
    // The sprite sees the message after the effect has been applied, and its answer is ignored.
    KestSpriteHandle::HandleMessage(sender, message);
    return 1;
}

void ColourCycleNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId clrc('c', 'l', 'r', 'c');
    KestSpriteHandle::VisitProperties(visitor);
    visitor->VisitBool(&clrc, "Colour cycle enabled", "Colour cycle enabled", &m_Effect.colourCycleEnabled,
                       m_Effect.colourCycleEnabled, false);
}
