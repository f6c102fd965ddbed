/*
 * Animates node transforms in small steps. In both classes a message goes through the scene node's
 * handling first, and a 'time' message then calls Step with the raw frame time if the node is
 * playing. The turning node adds to one angle until its time is used up. The wandering node runs
 * three independent phases for position, angle and scale, each with its own duration and elapsed
 * time; when one ends, its Pick method draws the next. Reading or writing the wandering node's
 * properties also picks new phases.
 */
#include "KestGame/Objects/DisplayNodes/MotionNodes.h"

#include <cfloat>
#include <cstdlib>

namespace
{
/// One rand() draw in [0, 1).
float RandomUnit() { return float(std::rand()) * (1.0f / 2147483648.0f); }
// Blends from a at r = 0 to b at r = 1: Mix(10, 20, 0.25) is 12.5. It does not clamp r.
float Mix(float a, float b, float r) { return b * r + a * (1.0f - r); }
// Keeps a step that runs past the end of a phase from overshooting the target.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

// ---------------------------------------------------------------------------
// RotationNode
// ---------------------------------------------------------------------------

RotationNode::RotationNode() : m_RotationDelta(180.0f), m_RotationTime(FLT_MAX), m_Elapsed(0.0f), m_Rotation(0.0f)
{
    m_Timer.BindEngineTimer(2, this);
    RotationNode::Reset();
}

RotationNode::~RotationNode() { m_Timer.Unbind(); }

void RotationNode::Reset()
{
    KestSceneNode::Reset();
    // Only the time starts again; m_Rotation is kept, so the next turning step goes on from that
    // angle.
    m_Elapsed = 0.0f;
}

void RotationNode::Step(float dt)
{
    m_Elapsed += dt;
    // The step that reaches the limit no longer turns the node. At 180 degrees per second, a time
    // of 1 and steps of 0.25, three steps turn it by 135 degrees and the fourth does nothing. The
    // default time of FLT_MAX is in practice no limit; 0 or less stops a node from turning when
    // steps are not negative.
    if (m_Elapsed < m_RotationTime)
    {
        m_Rotation += dt * m_RotationDelta;
        SetRotationDegrees(m_Rotation);
    }
}

void RotationNode::SetRotation(float startDegrees, float time, float delta)
{
    // m_Elapsed is left alone, so the new time counts from the last Reset: after 2 seconds of
    // playing, a time of 1 gives no turn until Reset is called.
    m_Rotation = startDegrees;
    m_RotationTime = time;
    m_RotationDelta = delta;
    SetRotationDegrees(m_Rotation);
}

int RotationNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    if (m_State == kSceneNodePlaying)
        Step(RawFrameSeconds());
    return 1;
}

void RotationNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId rsta('r', 's', 't', 'a'), rtim('r', 't', 'i', 'm'), rdel('r', 'd', 'e', 'l');
    KestSceneNode::VisitProperties(visitor);
    // This is the live angle, not a separate start value, so a write hands over the angle reached
    // so far.
    visitor->VisitFloat(&rsta, "Rotation Start", "Rotation Start", &m_Rotation, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&rtim, "Rotation Time", "Rotation Time", &m_RotationTime, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&rdel, "Rotation Delta", "Rotation Delta", &m_RotationDelta, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    // Runs on every visit and comes last, so m_Rotation wins over an angle set through the scene
    // node's own properties.
    SetRotationDegrees(m_Rotation);
}

// ---------------------------------------------------------------------------
// RandomMotionNode
// ---------------------------------------------------------------------------

RandomMotionNode::RandomMotionNode()
    : m_MinMove(0.0f, 0.0f, 0.0f), m_MaxMove(0.0f, 0.0f, 0.0f), m_MoveTimeMin(0.0f), m_MoveTimeMax(0.0f),
      m_RotationDeltaMin(0.0f), m_RotationDeltaMax(0.0f), m_RotationTimeMin(0.0f), m_RotationTimeMax(0.0f),
      m_MinScale(1.0f, 1.0f, 1.0f), m_MaxScale(1.0f, 1.0f, 1.0f), m_ScaleTimeMin(0.0f), m_ScaleTimeMax(0.0f),
      m_MoveDuration(0.0f), m_MoveElapsed(0.0f), m_Rotation(0.0f), m_RotationSpeed(0.0f), m_RotationDuration(0.0f),
      m_RotationElapsed(0.0f), m_ScaleStart(0.0f, 0.0f, 0.0f), m_ScaleTarget(0.0f, 0.0f, 0.0f), m_ScaleDuration(0.0f),
      m_ScaleElapsed(0.0f)
{
    // All three durations start at 0, which Step takes as switched off, so the node stands still
    // until its ranges are set and phases picked.
    m_Timer.BindEngineTimer(0, this);
}

RandomMotionNode::~RandomMotionNode() { m_Timer.Unbind(); }

void RandomMotionNode::PickMoveTarget()
{
    const float* position = GetPosition();
    // Starting from where the node is now joins one phase to the next without a jump.
    m_MoveStart = Vector3(position[0], position[1], position[2]);
    // Each axis has its own draw, so the target can lie anywhere in the box and not just on its
    // diagonal.
    m_MoveTarget.x = Mix(m_MinMove.x, m_MaxMove.x, RandomUnit());
    m_MoveTarget.y = Mix(m_MinMove.y, m_MaxMove.y, RandomUnit());
    m_MoveTarget.z = Mix(m_MinMove.z, m_MaxMove.z, RandomUnit());
    // If this comes out as 0 or less, movement stops for good as far as Step goes, because Step
    // picks again only at the end of a running phase.
    m_MoveDuration = Mix(m_MoveTimeMin, m_MoveTimeMax, RandomUnit());
    m_MoveElapsed = 0.0f;
}

void RandomMotionNode::PickRotation()
{
    // A negative speed turns the node the other way. The angle itself is not touched, so only the
    // speed changes between phases.
    m_RotationSpeed = Mix(m_RotationDeltaMin, m_RotationDeltaMax, RandomUnit());
    m_RotationDuration = Mix(m_RotationTimeMin, m_RotationTimeMax, RandomUnit());
    m_RotationElapsed = 0.0f;
}

void RandomMotionNode::PickScaleTarget()
{
    const float* scale = GetScale();
    m_ScaleStart = Vector3(scale[0], scale[1], scale[2]);
    RandomBetween(m_ScaleTarget, m_MinScale, m_MaxScale);
    m_ScaleDuration = Mix(m_ScaleTimeMin, m_ScaleTimeMax, RandomUnit());
    m_ScaleElapsed = 0.0f;
}

void RandomMotionNode::Step(float dt)
{
    // The check also protects the division below from a zero duration.
    if (m_MoveDuration > 0.0f)
    {
        m_MoveElapsed += dt;
        // With a duration of 2, 1.9 elapsed and a step of 0.3, the ratio 1.1 is clamped to 1 and
        // the node lands on its target. The surplus 0.2 seconds is dropped, as the next phase
        // starts at 0.
        const float t = Clamp01(m_MoveElapsed / m_MoveDuration);
        SetPosition(Mix(m_MoveStart.x, m_MoveTarget.x, t), Mix(m_MoveStart.y, m_MoveTarget.y, t));
        if (m_MoveElapsed >= m_MoveDuration)
            PickMoveTarget();
    }
    if (m_RotationDuration > 0.0f)
    {
        m_RotationElapsed += dt;
        // Rotation has no target: the whole step is turned at the old speed, even when it ends the
        // phase.
        m_Rotation += dt * m_RotationSpeed;
        SetRotationDegrees(m_Rotation);
        if (m_RotationElapsed >= m_RotationDuration)
            PickRotation();
    }
    if (m_ScaleDuration > 0.0f)
    {
        m_ScaleElapsed += dt;
        const float t = Clamp01(m_ScaleElapsed / m_ScaleDuration);
        SetScale(Mix(m_ScaleStart.x, m_ScaleTarget.x, t), Mix(m_ScaleStart.y, m_ScaleTarget.y, t),
                 Mix(m_ScaleStart.z, m_ScaleTarget.z, t));
        if (m_ScaleElapsed >= m_ScaleDuration)
            PickScaleTarget();
    }
}

int RandomMotionNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    if (m_State == kSceneNodePlaying)
        Step(RawFrameSeconds());
    return 1;
}

void RandomMotionNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId mmix('m', 'm', 'i', 'x'), mmiy('m', 'm', 'i', 'y'), mmax('m', 'm', 'a', 'x'),
        mmay('m', 'm', 'a', 'y'), mtmi('m', 't', 'm', 'i'), mtma('m', 't', 'm', 'a'), rdmi('r', 'd', 'm', 'i'),
        rdma('r', 'd', 'm', 'a'), rtmi('r', 't', 'm', 'i'), rtma('r', 't', 'm', 'a'), smix('s', 'm', 'i', 'x'),
        smiy('s', 'm', 'i', 'y'), smax('s', 'm', 'a', 'x'), smay('s', 'm', 'a', 'y'), stmi('s', 't', 'm', 'i'),
        stma('s', 't', 'm', 'a');
    // Must come first: the position it loads is used below to shift the move box and to start the
    // first move.
    KestSceneNode::VisitProperties(visitor);
    const float lo = -FLT_MAX, hi = FLT_MAX;
    visitor->VisitFloat(&mmix, "Min Move X", "Min Move X", &m_MinMove.x, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&mmiy, "Min Move Y", "Min Move Y", &m_MinMove.y, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&mmax, "Max Move X", "Max Move X", &m_MaxMove.x, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&mmay, "Max Move Y", "Max Move Y", &m_MaxMove.y, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&mtmi, "Move Time Min", "Move Time Min", &m_MoveTimeMin, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&mtma, "Move Time Max", "Move Time Max", &m_MoveTimeMax, 0.0f, lo, hi, 0.0f);
    if (visitor->IsReading() && !visitor->IsReadingBinary())
    {
        // A node file gives the box relative to where the node stands.
        const float* position = GetPosition();
        const Vector3 at(position[0], position[1], position[2]);
        // A node at x = 100 with a range of -20 to 20 wanders between 80 and 120. From here on the
        // members hold absolute values, so shifting them again in a binary copy would add the
        // position twice.
        m_MinMove = m_MinMove + at;
        m_MaxMove = m_MaxMove + at;
    }
    // Follows the shift so that the target is drawn from the absolute box. It runs on writes too,
    // where it replaces the phase in progress.
    PickMoveTarget();
    visitor->VisitFloat(&rdmi, "Rotation Delta Min", "Rotation Delta Min", &m_RotationDeltaMin, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&rdma, "Rotation Delta Max", "Rotation Delta Max", &m_RotationDeltaMax, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&rtmi, "Rotation Time Min", "Rotation Time Min", &m_RotationTimeMin, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&rtma, "Rotation Time Max", "Rotation Time Max", &m_RotationTimeMax, 0.0f, lo, hi, 0.0f);
    PickRotation();
    // Only the x and y scale ranges are properties; z keeps its constructor range of 1 to 1 unless
    // code sets the public fields.
    visitor->VisitFloat(&smix, "Min Scale X", "Min Scale X", &m_MinScale.x, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&smiy, "Min Scale Y", "Min Scale Y", &m_MinScale.y, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&smax, "Max Scale X", "Max Scale X", &m_MaxScale.x, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&smay, "Max Scale Y", "Max Scale Y", &m_MaxScale.y, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&stmi, "Scale Time Min", "Scale Time Min", &m_ScaleTimeMin, 0.0f, lo, hi, 0.0f);
    visitor->VisitFloat(&stma, "Scale Time Max", "Scale Time Max", &m_ScaleTimeMax, 0.0f, lo, hi, 0.0f);
    PickScaleTarget();
}
