#pragma once
// The game's text node with timer-driven colour cycling, bounce and fade (type 'rfnt').
// It is a font handle, so the engine's text operations, which accept it like a font
// node by its type id, reach the text node it is. Its behaviour comes with the level
// objects.

#include "KestEngine/Base/Graphics/KestFont.h"

/// Text node that cycles its colour, bounces and fades.
class ColourCycleBounceNode : public KestFontHandle
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'f', 'n', 't')
};
