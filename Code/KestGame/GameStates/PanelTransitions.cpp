#include "KestGame/GameStates/PanelTransitions.h"

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

void SlidePanel(KestSceneNode* panel, bool out, bool immediate)
{
    (void)immediate;
    if (!panel)
        return;
    if (out)
        panel->Pause();
    else
        panel->Play();
}

void SlidePanelFrom(KestSceneNode* panel, bool out, int direction, bool immediate)
{
    (void)direction;
    SlidePanel(panel, out, immediate);
}

bool IsPanelSliding(KestSceneNode* panel)
{
    (void)panel;
    return false;
}

bool HasPanelArrivedIn(KestSceneNode* panel)
{
    return panel && panel->GetState() == kSceneNodePlaying;
}

bool HasPanelArrivedOut(KestSceneNode* panel)
{
    return !panel || panel->GetState() != kSceneNodePlaying;
}

KestSceneNode* FindPanel(KestSceneNode* parent, const TypeId& name)
{
    if (!parent)
        return nullptr;
    KestSceneNode* panel = parent->FindChild(name, 0, TypeId('s', 'i', 'o', 'n'));
    return panel ? panel : parent->FindChild(name, 0, TypeId('s', 'u', 'd', 'n'));
}
