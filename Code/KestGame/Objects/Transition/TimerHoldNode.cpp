/*
 * Runs a group of child transitions as one and times a single in, hold, out sequence over them. A
 * property read collects the children to drive, Start and StartVariant pass straight through to
 * them, and the state queries combine their answers. Step moves m_HoldState forward by at most one
 * state per call and only starts the out itself; the in has to come from a caller or from children
 * that already report in. Start leaves m_HoldState alone, so calling it does not restart the
 * sequence.
 */
#include "KestGame/Objects/Transition/TimerHoldNode.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Transition/FadeInOutNode.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <cfloat>

namespace
{
/// The child as a transition node when it is one of the four kinds the hold drives.
TransitionNode* AsDrivenTransition(KestSceneNode* child)
{
    if (SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(child))
        return slide;
    if (PanelSizeTransitionNode* panel = NodeCast<PanelSizeTransitionNode>(child))
        return panel;
    if (FadeInOutNode* fade = NodeCast<FadeInOutNode>(child))
        return fade;
    if (MaskScreenInOutNode* mask = NodeCast<MaskScreenInOutNode>(child))
        return mask;
    return nullptr;
}
}  // namespace

TimerHoldNode::TimerHoldNode() : m_TimerId(3), m_HoldInDuration(0.0f), m_bIgnoreShake(false), m_HoldState(0), m_Elapsed(0.0f)
{
}

TimerHoldNode::~TimerHoldNode()
{
    m_Timer.Unbind();
    m_Transitions.clear();
}

// The child list stays locked while it is walked. The result is a snapshot: children added
// afterwards are not driven until the next collection.
void TimerHoldNode::CollectTransitions()
{
    KestScopedLock lock(GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = GetChildren().Begin(); !it.AtEnd(); it.Next())
        if (TransitionNode* transition = AsDrivenTransition(it.Get()))
            m_Transitions.push_back(KestStrongRef<TransitionNode>(transition));
}

void TimerHoldNode::SetTimerId(uint32_t id)
{
    m_TimerId = id;
    // While the node is not playing only the id is stored, and Play binds to it later.
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(id, this);
}

void TimerHoldNode::Play()
{
    // The base call goes first because it decides m_State, and the timer is bound only if the node
    // really ended up playing.
    KestSceneNode::Play();
    if (m_State == kSceneNodePlaying)
        m_Timer.BindTo(m_TimerId, this);
}

void TimerHoldNode::Pause()
{
    KestSceneNode::Pause();
    m_Timer.Unbind();
}

void TimerHoldNode::Start(int direction, int instant)
{
    for (KestStrongRef<TransitionNode>& transition : m_Transitions)
        transition->Start(direction, instant);
}

void TimerHoldNode::StartVariant(int direction, int variant, int instant)
{
    for (KestStrongRef<TransitionNode>& transition : m_Transitions)
        transition->StartVariant(direction, variant, instant);
}

// One moving child is enough here, while IsIn and IsOut need all children to agree. With one child
// in and another out, at rest, all three queries return false.
bool TimerHoldNode::IsTransitioning() const
{
    for (const KestStrongRef<TransitionNode>& transition : m_Transitions)
        if (transition->IsTransitioning())
            return true;
    return false;
}

bool TimerHoldNode::IsTransitioningIn() const
{
    for (const KestStrongRef<TransitionNode>& transition : m_Transitions)
        if (transition->IsTransitioningIn())
            return true;
    return false;
}

bool TimerHoldNode::IsTransitioningOut() const
{
    for (const KestStrongRef<TransitionNode>& transition : m_Transitions)
        if (transition->IsTransitioningOut())
            return true;
    return false;
}

// An empty list counts as in, and likewise as out, so a hold without driven children still runs
// through its states instead of waiting forever.
bool TimerHoldNode::IsIn() const
{
    for (const KestStrongRef<TransitionNode>& transition : m_Transitions)
        if (!transition->IsIn())
            return false;
    return true;
}

bool TimerHoldNode::IsOut() const
{
    for (const KestStrongRef<TransitionNode>& transition : m_Transitions)
        if (!transition->IsOut())
            return false;
    return true;
}

KestCamera* TimerHoldNode::ShakeCamera() const
{
    // Without a game there is no camera; Step then skips the shake but still goes on to the hold.
    cGameBase* game = GetGame();
    return game ? game->GetCamera(0) : nullptr;
}

void TimerHoldNode::Step()
{
    switch (m_HoldState)
    {
    case kWaitingForIn:
        // The state changes in this same step, so the shake is added once and not on each frame of
        // the hold.
        if (IsIn())
        {
            KestCamera* camera = m_bIgnoreShake ? nullptr : ShakeCamera();
            if (camera)
            {
                const float* v = kLevelTuningValues;
                CameraShake shake = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}, {v[8], v[9]}, v[10]};
                camera->AddShake(shake);
            }
            m_HoldState = kHolding;
            m_Elapsed = 0.0f;
        }
        break;
    case kHolding:
        // The entry step already adds its own frame time below. With a hold of 1 s and frames of
        // 0.25 s, the following steps test 0.25, 0.5, 0.75, 1.0 and 1.25, and the strict
        // comparison sends the children out on the fifth.
        if (m_Elapsed > m_HoldInDuration)
        {
            m_HoldState = kWaitingForOut;
            Start(kDirectionOut, 0);
            m_Elapsed = 0.0f;
        }
        break;
    case kWaitingForOut:
        // A panel-size child reports out while its hide is still pending, so kDone can be reached
        // one panel update before that child is hidden.
        if (IsOut())
        {
            m_HoldState = kDone;
            m_Elapsed = 0.0f;
        }
        break;
    default:
        break;
    }
    m_Elapsed += RawFrameSeconds();
}

int TimerHoldNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    Step();
    return 1;
}

void TimerHoldNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tid('t', 'i', 'd', '\0'), hidu('h', 'i', 'd', 'u'), isha('i', 's', 'h', 'a');
    KestSceneNode::VisitProperties(visitor);
    // The old id is kept because the visitor writes straight into m_TimerId; a change from 3 to 5,
    // say, then goes through SetTimerId to rebind a playing node.
    const uint32_t timerId = m_TimerId;
    visitor->VisitUInt32(&tid, "Timer ID", "Timer ID", &m_TimerId, m_TimerId, 0, 31, 1);
    visitor->VisitFloat(&hidu, "Hold in duration", "Hold in duration", &m_HoldInDuration, m_HoldInDuration, -FLT_MAX,
                        FLT_MAX, 0.0f);
    visitor->VisitBool(&isha, "Ignore Shake", "Ignore Shake", &m_bIgnoreShake, m_bIgnoreShake, true);
    if (!visitor->IsReading())
        return;
    CollectTransitions();
    if (m_TimerId != timerId)
        SetTimerId(m_TimerId);
    // Covers a node that is already playing when the read ends: Play binds the timer even if the
    // id did not change.
    if (m_State == kSceneNodePlaying)
        Play();
}
