/*
 * Slides a node between its home position and a point m_InitialOffset away along a unit direction.
 * Start places the node at the beginning of the slide and sets the flags, then Step turns elapsed
 * time into a curve value and moves the node by the change in offset since the previous step.
 * These placements go through MoveTo, which compares the node with m_LastPosition to notice
 * movement from elsewhere and shifts m_Home to match. m_Offset is 0 at the off-screen end and
 * m_InitialOffset at home, so both directions share one scale.
 */
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <cfloat>
#include <climits>
#include <cmath>

SlideTransitionNode::SlideTransitionNode()
    : m_Direction(0), m_Duration(0.74f), m_InitialOffset(-195.0f), m_Power(0.3f), m_SlideOnDirection(0), m_Mode(0),
      m_bInvisibleWhenOffscreen(true), m_Time(0.0f), m_Offset(0.0f), m_bTransitioning(false), m_bIsIn(false),
      m_bIsOut(true), m_DirX(0.0f), m_DirY(0.0f)
{
    m_Timer.BindEngineTimer(0, this);
    TakeHome();
    SetSlideOnDirection(m_SlideOnDirection);
}

SlideTransitionNode::~SlideTransitionNode() { m_Timer.Unbind(); }

// Setting home and last position together means the next MoveTo finds no outside movement to carry
// over.
void SlideTransitionNode::TakeHome()
{
    const float* position = GetPosition();
    for (int i = 0; i < 4; ++i)
        m_Home[i] = m_LastPosition[i] = position[i];
}

void SlideTransitionNode::SetSlideOnDirection(int32_t slideOnDirection)
{
    m_SlideOnDirection = slideOnDirection;
    static const float kDirections[4][2] = {{0.0f, -1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}};
    // An unknown value yields a zero vector, so a slide still runs for its duration and sets its
    // flags but has no distance to travel.
    const bool known = slideOnDirection >= 0 && slideOnDirection < 4;
    m_DirX = known ? kDirections[slideOnDirection][0] : 0.0f;
    m_DirY = known ? kDirections[slideOnDirection][1] : 0.0f;
}

void SlideTransitionNode::MoveTo(float x, float y)
{
    float p[4];
    const float* position = GetPosition();
    for (int i = 0; i < 4; ++i)
        p[i] = position[i];
    SetPosition(x, y);
    float d[4];
    // The difference is between where the node stood on entry and where the last MoveTo left it.
    // If a layout moved a resting node by 10 in x, d[0] is 10: the home shifts by 10, and so does
    // a target that Start worked out from the old home.
    for (int i = 0; i < 4; ++i)
        d[i] = p[i] - m_LastPosition[i];
    // The limit is on the squared distance, about 0.00035 units, so that rounding noise does not
    // drag the home along.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 1.0f / 8388608.0f)
    {
        // Moved by someone else since the last slide step: the home moves with it.
        for (int i = 0; i < 4; ++i)
        {
            m_Home[i] += d[i];
            m_LastPosition[i] = p[i];
        }
        SetPosition(x + d[0], y + d[1]);
    }
    position = GetPosition();
    for (int i = 0; i < 4; ++i)
        m_LastPosition[i] = position[i];
}

void SlideTransitionNode::Start(int direction, int instant)
{
    m_bTransitioning = true;
    m_bIsIn = false;
    m_bIsOut = false;
    m_Direction = direction;
    // With offset -195 and direction (0, -1), offY is home y - 195; sliding in then adds -1 * -195
    // = 195 and ends at home.
    const float offX = m_Home[0] - m_InitialOffset * m_DirX;
    const float offY = m_Home[1] - m_InitialOffset * m_DirY;
    if (instant)
    {
        if (direction == kDirectionOut)
        {
            m_bTransitioning = false;
            m_Time = 0.0f;
            m_Offset = 0.0f;
            MoveTo(offX, offY);
            m_bIsOut = true;
        }
        else if (direction == kDirectionIn)
        {
            m_bTransitioning = false;
            // Leaves the state a finished slide in would leave, so that a later animated out has
            // its full time to count down.
            m_Time = m_Duration;
            m_Offset = m_InitialOffset;
            MoveTo(m_Home[0], m_Home[1]);
            m_bIsIn = true;
        }
    }
    else if (direction == kDirectionOut)
    {
        // m_Time and m_Offset are kept here because Step counts the time down from where the slide
        // in left it.
        MoveTo(m_Home[0], m_Home[1]);
    }
    else if (direction == kDirectionIn)
    {
        m_Time = 0.0f;
        m_Offset = 0.0f;
        MoveTo(offX, offY);
    }
    if (direction == kDirectionIn)
        SetVisible(this, true);
}

void SlideTransitionNode::StartVariant(int direction, int variant, int instant)
{
    // The direction must be set before Start, which uses it to find the off-screen point. It also
    // stays in force for later plain Start calls.
    SetSlideOnDirection(variant);
    Start(direction, instant);
    if (direction == kDirectionIn)
        SetVisible(this, true);
}

void SlideTransitionNode::Step(float step)
{
    if (!m_bTransitioning)
        return;
    float c;
    if (m_Direction == kDirectionOut)
    {
        m_Time = m_Time - step > 0.0f ? m_Time - step : 0.0f;
        // A slide of no length has nothing left to travel on the way out.
        const float u = m_Duration > 0.0f ? m_Time / m_Duration : 0.0f;
        c = m_Mode == 0 ? FastSin(u * kPi * 0.5f) : (m_Mode == 1 ? u : 1.0f);
        // Only the flags and time are settled here; the last, tiny move to the off-screen end
        // still happens further down.
        if (u <= 0.001f)
        {
            if (m_bInvisibleWhenOffscreen)
                SetVisible(this, false);
            m_bIsOut = true;
            m_bTransitioning = false;
            m_Time = 0.0f;
        }
    }
    else if (m_Direction == kDirectionIn)
    {
        m_Time += step;
        if (m_Time >= m_Duration)
        {
            m_Time = m_Duration;
            m_bTransitioning = false;
            m_bIsIn = true;
        }
        // ... and nothing left to travel on the way in.
        const float u = m_Duration > 0.0f ? m_Time / m_Duration : 1.0f;
        // Mode 0 overshoots and swings back. With power 0.3, c is about 1 at u = 0.25, about 1.19
        // at u = 0.5 (some 37 units past home for an offset of 195) and 1 again at u = 1.
        c = m_Mode == 0 ? 1.0f - FastCos(2.0f * kPi * u) * (1.0f - std::pow(u, m_Power)) : (m_Mode == 1 ? u : 0.0f);
    }
    else
    {
        return;
    }
    // Only the sliding modes move the node; any other mode stays where Start put it.
    if (m_Mode != 0 && m_Mode != 1)
        return;
    const float next = c * m_InitialOffset;
    const float delta = m_Direction == kDirectionOut ? -(m_Offset - next) : next - m_Offset;
    const float* position = GetPosition();
    MoveTo(position[0] + m_DirX * delta, position[1] + m_DirY * delta);
    m_Offset = next;
}

int SlideTransitionNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    Step(TimerStep(m_Timer));
    return 1;
}

void SlideTransitionNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId slde('s', 'l', 'd', 'e'), sldo('s', 'l', 'd', 'o'), sldd('s', 'l', 'd', 'd'),
        sldp('s', 'l', 'd', 'p'), sdir('s', 'd', 'i', 'r'), sldm('s', 'l', 'd', 'm'), sldi('s', 'l', 'd', 'i');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitInt32(&slde, "Slide transition", "Slide transition", &m_Direction, 0, INT_MIN + 1, INT_MAX, 0);
    visitor->VisitFloat(&sldo, "Initial offset", "Initial offset", &m_InitialOffset, m_InitialOffset, -320.0f, 320.0f,
                        0.0f);
    visitor->VisitFloat(&sldd, "Slide up duration", "Slide up duration", &m_Duration, m_Duration, 0.0f, 3.0f, 0.0f);
    visitor->VisitFloat(&sldp, "Slide power", "Slide power", &m_Power, m_Power, 0.0f, 2.0f, 0.0f);
    visitor->VisitInt32(&sdir, "Slide on direction", "Slide on direction", &m_SlideOnDirection, m_SlideOnDirection,
                        INT_MIN + 1, INT_MAX, 0);
    visitor->VisitInt32(&sldm, "Slide mode", "Slide mode", &m_Mode, m_Mode, INT_MIN + 1, INT_MAX, 0);
    visitor->VisitBool(&sldi, "Invisible when offscreen", "Invisible when offscreen", &m_bInvisibleWhenOffscreen,
                       m_bInvisibleWhenOffscreen, false);
    if (!visitor->IsReading())
        return;
    // A read can change the position and m_SlideOnDirection behind the setters, so the home and
    // the direction vector derived from them are rebuilt.
    TakeHome();
    SetSlideOnDirection(m_SlideOnDirection);
}
