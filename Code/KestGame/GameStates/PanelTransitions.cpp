/*
 * Picks the behaviour of a panel from its actual node type: AsPanelTransition tries the transition
 * classes, and the other functions drive the node it returns or fall back to plain Play and Pause.
 * The arrival tests follow the same fallback by reading the playing state, so a panel without a
 * transition has arrived as soon as that state changes. Nothing is stored here; the answers come
 * from the node at the time of the call.
 */
#include "KestGame/GameStates/PanelTransitions.h"

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/Transition/TimerHoldNode.h"

TransitionNode* AsPanelTransition(KestSceneNode* panel)
{
    if (SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(panel))
        return slide;
    if (PanelSizeTransitionNode* size = NodeCast<PanelSizeTransitionNode>(panel))
        return size;
    return NodeCast<TimerHoldNode>(panel);
}

void SlidePanel(KestSceneNode* panel, bool out, bool immediate)
{
    if (!panel)
        return;
    const int direction = out ? TransitionNode::kDirectionOut : TransitionNode::kDirectionIn;
    if (TransitionNode* transition = AsPanelTransition(panel))
        transition->Start(direction, immediate ? 1 : 0);
    else if (out)
        panel->Pause();
    else
        panel->Play();
}

void SlidePanelFrom(KestSceneNode* panel, bool out, int direction, bool immediate)
{
    if (!panel)
        return;
    const int way = out ? TransitionNode::kDirectionOut : TransitionNode::kDirectionIn;
    // A direction means something to a transition node alone, so other panels take the plain route
    // and play or pause.
    if (TransitionNode* transition = AsPanelTransition(panel))
        transition->StartVariant(way, direction, immediate ? 1 : 0);
    else
        SlidePanel(panel, out, immediate);
}

bool IsPanelSliding(KestSceneNode* panel)
{
    TransitionNode* transition = AsPanelTransition(panel);
    return transition && transition->IsTransitioning();
}

bool HasPanelArrivedIn(KestSceneNode* panel)
{
    if (!panel)
        return false;
    // Both conditions must hold, so a panel that is still moving does not count as arrived.
    if (TransitionNode* transition = AsPanelTransition(panel))
        return transition->IsIn() && !transition->IsTransitioning();
    return panel->GetState() == kSceneNodePlaying;
}

bool HasPanelArrivedOut(KestSceneNode* panel)
{
    if (!panel)
        return true;
    if (TransitionNode* transition = AsPanelTransition(panel))
        return transition->IsOut() && !transition->IsTransitioning();
    return panel->GetState() != kSceneNodePlaying;
}

KestSceneNode* FindPanel(KestSceneNode* parent, const TypeId& name)
{
    if (!parent)
        return nullptr;
    KestSceneNode* panel = parent->FindChild(name, 0, TypeId('s', 'i', 'o', 'n'));
    return panel ? panel : parent->FindChild(name, 0, TypeId('s', 'u', 'd', 'n'));
}
