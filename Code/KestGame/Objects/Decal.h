#pragma once
// A level decoration node (type 'deca'). The engine treats it as a button (the button
// cast and AssignCamera accept it), by its type id.
//
// For now it stands on the scene node: its base becomes the button (KestButton) once
// that exists, and its behaviour comes with the level objects.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// Level decoration shown and hit-tested like a button.
class Decal : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'e', 'c', 'a')
};
