/*
 * Animates a panel's scale through a state machine that advances by raw frame time. Start picks a
 * pending state and runs Update at once, so the first scale is applied within that call; later
 * scene messages carry it through growing and settling, or through shrinking and hiding. The
 * pending states zero m_Elapsed, which Update has already advanced, and then fall through into the
 * phase that reads it. An instant Start skips the phases and writes end scale, visibility and
 * resting state directly.
 */
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"

#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <climits>

namespace
{
/// elapsed / duration within 0..1; a phase of no length is over at once.
float Progress(float elapsed, float duration)
{
    // The negated test also treats a NaN duration as finished, and it keeps a zero duration away
    // from the division.
    if (!(duration > 0.0f))
        return 1.0f;
    const float t = elapsed / duration;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
}  // namespace

// Starting in kInConfirming makes a new panel report in at once; the first Update then moves it to
// kIn without touching scale or visibility.
PanelSizeTransitionNode::PanelSizeTransitionNode()
    : m_DefaultTransition(0), m_InitialSize0(0.0f), m_InitialSize1(0.0f), m_SlideUpSize0(1.1f), m_SlideUpSize1(1.0f),
      m_SlideUpDuration0(0.15f), m_SlideUpDuration1(0.05f), m_SlideDownSize0(0.0f), m_SlideDownDuration0(0.1f),
      m_StateValue(kInConfirming), m_Elapsed(0.0f)
{
    m_Timer.BindEngineTimer(0, this);
}

PanelSizeTransitionNode::~PanelSizeTransitionNode() { m_Timer.Unbind(); }

// kHidePending and kInConfirming count as at rest although one more Update has work to do, in step
// with IsOut and IsIn, which already accept them.
bool PanelSizeTransitionNode::IsTransitioning() const
{
    switch (m_StateValue)
    {
    case kInPending:
    case kGrowing:
    case kBetweenPhases:
    case kSettling:
    case kOutPending:
    case kShrinking:
        return true;
    default:
        return false;
    }
}

void PanelSizeTransitionNode::Start(int direction, int instant)
{
    if (instant)
    {
        if (direction == kDirectionOut)
        {
            SetPanelScale(m_SlideDownSize0);
            SetVisible(this, false);
            m_StateValue = kOut;
        }
        else if (direction == kDirectionIn)
        {
            SetPanelScale(m_SlideUpSize1);
            SetVisible(this, true);
            m_StateValue = kIn;
        }
        return;
    }
    if (direction == kDirectionIn)
        m_StateValue = kInPending;
    else if (direction == kDirectionOut)
        m_StateValue = kOutPending;
    else
        return;
    Update();
}

void PanelSizeTransitionNode::StartVariant(int direction, int variant, int instant)
{
    (void)variant;
    Start(direction, instant);
}

void PanelSizeTransitionNode::Update() { Update(RawFrameSeconds()); }

void PanelSizeTransitionNode::Update(float dt)
{
    m_Elapsed += dt;
    switch (m_StateValue)
    {
    case kHidePending:
        SetVisible(this, false);
        m_StateValue = kOut;
        m_Elapsed = 0.0f;
        break;
    case kInPending:
        m_StateValue = kGrowing;
        m_Elapsed = 0.0f;
        SetVisible(this, true);
        // fall through
    case kGrowing:
    {
        // With the constructor's values, 0.075 s into the 0.15 s growth gives t = 0.5 and a scale
        // of 0 + 1.1 * 0.5 = 0.55.
        const float t = Progress(m_Elapsed, m_SlideUpDuration0);
        SetPanelScale(m_InitialSize0 + (m_SlideUpSize0 - m_InitialSize0) * t);
        if (t >= 1.0f)
            m_StateValue = kBetweenPhases;
        break;
    }
    // Any time by which growth overran its duration is dropped here, so settling starts from zero
    // elapsed time.
    case kBetweenPhases:
        m_StateValue = kSettling;
        m_Elapsed = 0.0f;
        // fall through
    case kSettling:
    {
        const float t = Progress(m_Elapsed, m_SlideUpDuration1);
        SetPanelScale(m_SlideUpSize0 - (m_SlideUpSize0 - m_SlideUpSize1) * t);
        if (t >= 1.0f)
            m_StateValue = kInConfirming;
        break;
    }
    case kInConfirming:
        m_StateValue = kIn;
        m_Elapsed = 0.0f;
        break;
    case kOutPending:
        m_StateValue = kShrinking;
        m_Elapsed = 0.0f;
        // fall through
    case kShrinking:
    {
        // Shrinking begins from m_SlideUpSize1 whatever the present scale is, so an out started
        // halfway through growth jumps to that size first. At t = 1 the panel stays visible at
        // scale 0 until the next Update hides it.
        const float t = Progress(m_Elapsed, m_SlideDownDuration0);
        SetPanelScale(m_SlideUpSize1 * (1.0f - t));
        if (t >= 1.0f)
            m_StateValue = kHidePending;
        break;
    }
    default:
        break;
    }
}

int PanelSizeTransitionNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    Update();
    return 1;
}

void PanelSizeTransitionNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId dtra('d', 't', 'r', 'a'), isi0('i', 's', 'i', '0'), isi1('i', 's', 'i', '1'),
        sus0('s', 'u', 's', '0'), sus1('s', 'u', 's', '1'), sud0('s', 'u', 'd', '0'), sud1('s', 'u', 'd', '1'),
        sds0('s', 'd', 's', '0'), sdd0('s', 'd', 'd', '0');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitInt32(&dtra, "Default transition", "Default transition", &m_DefaultTransition, 0, INT_MIN + 1,
                        INT_MAX, 0);
    // The table lets the float settings share one call and the same trailing numbers; a new one
    // needs a row here and its own static TypeId above.
    struct Row
    {
        const TypeId* id;
        const char* name;
        float* value;
    } rows[] = {
        {&isi0, "Initial size 0", &m_InitialSize0},         {&isi1, "Initial size 1", &m_InitialSize1},
        {&sus0, "Slide up size 0", &m_SlideUpSize0},         {&sus1, "Slide up size 1", &m_SlideUpSize1},
        {&sud0, "Slide up duration 0", &m_SlideUpDuration0}, {&sud1, "Slide up duration 1", &m_SlideUpDuration1},
        {&sds0, "Slide down size 0", &m_SlideDownSize0},     {&sdd0, "Slide down duration 0", &m_SlideDownDuration0},
    };
    for (const Row& row : rows)
        visitor->VisitFloat(row.id, row.name, row.name, row.value, *row.value, 0.0f, 3.0f, 0.0f);
}
