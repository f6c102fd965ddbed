#pragma once
// The game's text node with timer-driven colour cycling, bounce and fade (type 'rfnt').
// The engine's text operations accept it like a font node, by its type id.
//
// For now it stands on the scene node: its base becomes the font handle
// (KestFontHandle) once that exists, and its behaviour comes with the level objects.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// Text node that cycles its colour, bounces and fades.
class ColourCycleBounceNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'f', 'n', 't')
};
