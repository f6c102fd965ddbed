/*
 * Drives small scene animations from timer messages and fits content to a camera at load time. On
 * a 'time' message a node moves its own counter forward, by raw frame seconds or, for the sprite,
 * by a fixed step, and from that changes its opacity, its position or the play state of its
 * children. Nodes that own a timer link bind it to themselves and undo it in the destructor. Where
 * running state depends on properties, a read ends by rebuilding that state.
 */
#include "KestGame/Objects/DisplayNodes/SmallAnimatedNodes.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cfloat>
#include <climits>

namespace
{
const float kHalfPi = 1.57079632679f;

/// Pauses (on false) or plays every child, under the child list's lock.
void SetChildrenPlaying(KestSceneNode& node, bool playing)
{
    // The lock is held until the function returns, so the children's Play and Pause run inside it
    // and the list stays put under the iterator for code that takes the same lock.
    KestScopedLock lock(node.GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node.GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        if (playing)
            child->Play();
        else
            child->Pause();
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// PulseNode
// ---------------------------------------------------------------------------

PulseNode::PulseNode()
    : m_TimerId(3), m_FadeUpDuration(0.25f), m_HoldUpDuration(1.0f), m_FadeDownDuration(0.25f),
      m_HoldDownDuration(0.0f), m_bStartOut(true), m_Alpha(0.0f), m_Phase(kFadeUp), m_PhaseTime(0.0f), m_Level(0.0f)
{
}

// The link was given this node as its receiver, so it is undone before the node goes.
PulseNode::~PulseNode() { m_Timer.Unbind(); }

void PulseNode::SetTimerId(uint32_t id)
{
    m_TimerId = id;
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(id, this);
}

void PulseNode::Play()
{
    KestSceneNode::Play();
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(m_TimerId, this);
    // This takes one step of the current phase too, but leaves m_PhaseTime alone; only
    // HandleMessage adds to that.
    Update();
}

void PulseNode::Pause()
{
    KestSceneNode::Pause();
    m_Timer.Unbind();
    Update();
}

// The opacity last set stays until the next Update, such as the one in Play, shows the new level.
void PulseNode::Reset()
{
    m_Timer.Unbind();
    m_Phase = kFadeUp;
    m_PhaseTime = 0.0f;
    m_Level = 0.0f;
    m_bStartOut = true;
}

// Moves the level or tests a hold, then sets the opacity. A new phase acts from the next call on.
// With a fade up of 0.25 s and frames of 0.05 s the level grows by 0.2 a call, and reaching 1
// starts the hold.
void PulseNode::Update()
{
    switch (m_Phase)
    {
    case kFadeUp:
        // A fade of no length is over at once.
        m_Level = m_FadeUpDuration > 0.0f ? m_Level + RawFrameSeconds() / m_FadeUpDuration : 1.0f;
        if (m_Level >= 1.0f)
        {
            m_Phase = kHoldUp;
            m_PhaseTime = 0.0f;
            m_Level = 1.0f;
        }
        break;
    case kHoldUp:
        // The end of the fade set m_PhaseTime to 0, so it measures the hold alone although
        // HandleMessage also adds to it during fades. A hold of 0 still takes one call.
        if (m_PhaseTime >= m_HoldUpDuration)
            m_Phase = kFadeDown;
        break;
    case kFadeDown:
        m_Level = m_FadeDownDuration > 0.0f ? m_Level - RawFrameSeconds() / m_FadeDownDuration : 0.0f;
        if (m_Level <= 0.0f)
        {
            m_Phase = kHoldDown;
            m_PhaseTime = 0.0f;
            m_Level = 0.0f;
        }
        break;
    case kHoldDown:
        if (m_PhaseTime >= m_HoldDownDuration)
            m_Phase = kFadeUp;
        break;
    default:
        break;
    }
    // The level is limited to 0..1 and bent by a quarter sine wave, so the opacity rises fast and
    // settles gently: level 0.5 gives about 0.71.
    const float c = m_Level < 1.0f ? m_Level : 1.0f;
    m_Alpha = c > 0.0f ? FastSin(c * kHalfPi) : FastSin(0.0f);
    SetOpacity(m_Alpha);
}

int PulseNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    m_PhaseTime += RawFrameSeconds();
    Update();
    return 1;
}

void PulseNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tid('t', 'i', 'd', '\0'), fudu('f', 'u', 'd', 'u'), hudu('h', 'u', 'd', 'u'),
        fddu('f', 'd', 'd', 'u'), hddu('h', 'd', 'd', 'u'), sout('s', 'o', 'u', 't');
    KestSceneNode::VisitProperties(visitor);
    // The visitor gets the address of m_TimerId itself, so the old id is kept to tell whether a
    // read changed it.
    const uint32_t timerId = m_TimerId;
    visitor->VisitUInt32(&tid, "Timer ID", "Timer ID", &m_TimerId, m_TimerId, 0, 31, 1);
    visitor->VisitFloat(&fudu, "Fade up duration", "Fade up duration", &m_FadeUpDuration, m_FadeUpDuration,
                        -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&hudu, "Hold up duration", "Hold up duration", &m_HoldUpDuration, m_HoldUpDuration,
                        -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&fddu, "Fade down duration", "Fade down duration", &m_FadeDownDuration, m_FadeDownDuration,
                        -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&hddu, "Hold down duration", "Hold down duration", &m_HoldDownDuration, m_HoldDownDuration,
                        -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitBool(&sout, "Start out", "Start out", &m_bStartOut, m_bStartOut, true);
    if (!visitor->IsReading())
        return;
    // m_PhaseTime needs no reset: both starting phases are fades, and a fade clears it when it
    // ends.
    m_Phase = m_bStartOut ? kFadeUp : kFadeDown;
    m_Level = m_bStartOut ? 0.0f : 1.0f;
    if (m_TimerId != timerId)
        SetTimerId(m_TimerId);
    if (m_State == kSceneNodePlaying)
        Play();
}

// ---------------------------------------------------------------------------
// BounceSprite
// ---------------------------------------------------------------------------

BounceSprite::BounceSprite()
    : m_bBounceEnabled(false), m_BounceHeight(0.0f), m_BounceSpeed(0.0f), m_Offset(0.0f), m_BounceDirection(1)
{
    m_Rest[0] = m_Rest[1] = m_Rest[2] = 0.0f;
    m_Rest[3] = 1.0f;
}

// The steps add the offset to this copy and not to the current position, so errors cannot pile up.
// A node moved later jumps back to the old rest place at the next step unless SetBounce or a read
// runs again.
void BounceSprite::TakeRestPosition()
{
    const float* position = GetPosition();
    for (int i = 0; i < 4; ++i)
        m_Rest[i] = position[i];
    // The bob starts at the top of its path.
    m_Offset = m_BounceHeight;
}

void BounceSprite::SetBounce(float height, float speed)
{
    m_bBounceEnabled = true;
    m_BounceHeight = height;
    m_BounceSpeed = speed;
    m_BounceDirection = 1;
    TakeRestPosition();
}

// With height 10 and speed 4 the offset goes 10, 6, 2, then -2, which is held at 0 and turns the
// direction; it then climbs 4, 8, and 12 is held at 10.
void BounceSprite::StepBounce()
{
    if (!m_bBounceEnabled)
        return;
    m_Offset += m_BounceDirection == 1 ? -m_BounceSpeed : m_BounceSpeed;
    if (m_Offset <= 0.0f || m_Offset >= m_BounceHeight)
    {
        m_BounceDirection = m_BounceDirection == 0 ? 1 : 0;
        // The lower limit comes last, so a height of 0 or less keeps the offset at 0.
        m_Offset = m_Offset < m_BounceHeight ? m_Offset : m_BounceHeight;
        m_Offset = m_Offset > 0.0f ? m_Offset : 0.0f;
    }
    SetPosition(m_Rest[0], m_Rest[1] + m_Offset);
}

int BounceSprite::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!IsTimeMessage(message))
    {
        KestSpriteHandle::HandleMessage(sender, message);
        return 0;
    }
    // The step comes before the sprite's own handling, so the sprite deals with the tick at its
    // new position.
    StepBounce();
    return KestSpriteHandle::HandleMessage(sender, message);
}

void BounceSprite::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId bnce('b', 'n', 'c', 'e'), bnch('b', 'n', 'c', 'h'), bncs('b', 'n', 'c', 's'),
        bbcd('b', 'b', 'c', 'd');
    KestSpriteHandle::VisitProperties(visitor);
    visitor->VisitBool(&bnce, "Bounce enabled", "Bounce enabled", &m_bBounceEnabled, m_bBounceEnabled, false);
    visitor->VisitFloat(&bnch, "Bounce height", "Bounce height", &m_BounceHeight, m_BounceHeight, -500.0f, 500.0f,
                        1.0f);
    visitor->VisitFloat(&bncs, "Bounce speed", "Bounce speed", &m_BounceSpeed, m_BounceSpeed, -200.0f, 200.0f, 0.1f);
    visitor->VisitInt32(&bbcd, "Bounce direction", "Bounce direction", &m_BounceDirection, 1, INT_MIN + 1, INT_MAX,
                        0);
    // Follows the base class's read, so a position set there becomes the rest place.
    if (visitor->IsReading())
        TakeRestPosition();
}

// ---------------------------------------------------------------------------
// IntervalToggleNode and IntervalSequenceNode
// ---------------------------------------------------------------------------

IntervalToggleNode::IntervalToggleNode() : m_Interval(1.0f), m_Elapsed(0.0f), m_bChildrenOn(false)
{
    m_Timer.BindEngineTimer(0, this);
    // During construction a virtual call cannot reach a derived override; the qualified name says
    // so openly.
    IntervalToggleNode::Reset();
}

IntervalToggleNode::~IntervalToggleNode() { m_Timer.Unbind(); }

void IntervalToggleNode::Reset()
{
    KestSceneNode::Reset();
    m_Elapsed = 0.0f;
    SetChildrenPlaying(*this, false);
    m_bChildrenOn = false;
}

int IntervalToggleNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    if (m_State != kSceneNodePlaying)
        return 1;
    m_Elapsed += RawFrameSeconds();
    if (m_Elapsed >= m_Interval)
    {
        m_bChildrenOn = !m_bChildrenOn;
        SetChildrenPlaying(*this, m_bChildrenOn);
        // The overshoot is dropped, not carried over: an interval of 1 s with frames of 0.4 s
        // switches every 1.2 s.
        m_Elapsed = 0.0f;
    }
    return 1;
}

void IntervalToggleNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tint('t', 'i', 'n', 't');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&tint, "Time Interval", "Time Interval", &m_Interval, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
}

IntervalSequenceNode::IntervalSequenceNode() : m_Interval(1.0f), m_Elapsed(0.0f), m_NextIndex(0)
{
    m_Timer.BindEngineTimer(0, this);
    IntervalSequenceNode::Reset();
}

IntervalSequenceNode::~IntervalSequenceNode() { m_Timer.Unbind(); }

void IntervalSequenceNode::Reset()
{
    KestSceneNode::Reset();
    SetChildrenPlaying(*this, false);
    m_Elapsed = 0.0f;
    m_NextIndex = 0;
}

int IntervalSequenceNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    // Once the last child has been started no more time is counted, until Reset sets the index
    // back to 0.
    if (m_State != kSceneNodePlaying || m_NextIndex >= GetChildCount())
        return 1;
    m_Elapsed += RawFrameSeconds();
    if (m_Elapsed >= m_Interval)
    {
        // A null child is skipped but still uses up its interval.
        if (KestSceneNode* child = GetChild(m_NextIndex))
            child->Play();
        ++m_NextIndex;
        m_Elapsed = 0.0f;
    }
    return 1;
}

void IntervalSequenceNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tint('t', 'i', 'n', 't');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&tint, "Time Interval", "Time Interval", &m_Interval, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
}

// ---------------------------------------------------------------------------
// FitToScreenNode
// ---------------------------------------------------------------------------

bool FitToScreenNode::FitToCamera(KestCamera* camera)
{
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return false;
    float sx = (bounds.right - bounds.left) / 480.0f;
    float sy = (bounds.top - bounds.bottom) / 320.0f;
    if (m_bAspectCorrect)
    {
        // A view of 1024 x 768 gives sx 2.13 and sy 2.4. The larger fills the view and lets
        // content run over the sides; the smaller keeps all of the layout inside and may leave a
        // border.
        const float s = m_bOverflowAllowed ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
        sx = sy = s;
    }
    SetScale(sx, sy, 1.0f);
    return true;
}

void FitToScreenNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId acor('a', 'c', 'o', 'r'), oflo('o', 'f', 'l', 'o'), layr('l', 'a', 'y', 'r');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitBool(&acor, "AspectCorrect", "AspectCorrect", &m_bAspectCorrect, m_bAspectCorrect, true);
    visitor->VisitBool(&oflo, "OverflowAllowed", "OverflowAllowed", &m_bOverflowAllowed, m_bOverflowAllowed, true);
    visitor->VisitInt32(&layr, "Layer", "Layer", &m_Layer, m_Layer, INT_MIN + 1, INT_MAX, 0);
    if (!visitor->IsReading())
        return;
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(m_Layer) : nullptr;
    if (!camera)
    {
        KestLog(3, "FitToScreenNode: no camera for layer %d; the scale stays", int(m_Layer));
        return;
    }
    // The fit is worked out at the read, so a later change of the camera's view needs another call
    // of FitToCamera.
    FitToCamera(camera);
}
