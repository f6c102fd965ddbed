#pragma once
// A level decoration node (type 'deca'). It is a button: it keeps the button's child
// handling (a state's child is shown only in that state), its hit test and its camera,
// so the button cast and AssignCamera take it as what it is. Its own behaviour comes
// with the level objects.

#include "KestEngine/Base/SceneGraph/KestButton.h"

/// Level decoration shown and hit-tested like a button.
class Decal : public KestButton
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'e', 'c', 'a')
};
