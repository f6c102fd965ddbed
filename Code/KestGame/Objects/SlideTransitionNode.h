#pragma once
// The game's slide-in transition node (type 'sion'): the anchor of the screen layouts.
// Its sliding behaviour comes with the level objects; the engine reaches it by type id.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// Scene node that slides its subtree in and out of the screen.
class SlideTransitionNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'i', 'o', 'n')
};
