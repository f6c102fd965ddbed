#pragma once
// The slide operations the pop-ups use on their panels (transition nodes of type 'sion' or
// 'sudn'): slide in or out (from a direction), whether a panel is sliding, and whether it
// has arrived in or out.
//
// The transition node classes only stand as their type ids so far: a panel here moves at
// once (it plays when slid in and pauses when slid out), so it is never sliding and has
// always arrived where it was sent. These functions are the one place that changes when the
// animated transition nodes join.

class KestSceneNode;

/// Directions a panel slides from: 0 (0, -1), 1 (0, 1), 2 (1, 0), 3 (-1, 0).
enum PanelDirection
{
    kPanelFromBelow = 0,
    kPanelFromAbove = 1,
    kPanelFromRight = 2,
    kPanelFromLeft = 3,
};

/// Slides the panel in (out false) or out; immediate puts it there at once. Nothing for null.
void SlidePanel(KestSceneNode* panel, bool out, bool immediate);
/// The same from (or towards) a direction.
void SlidePanelFrom(KestSceneNode* panel, bool out, int direction, bool immediate);
/// True while the panel moves; false for null.
bool IsPanelSliding(KestSceneNode* panel);
/// True once the panel is fully shown; false for null.
bool HasPanelArrivedIn(KestSceneNode* panel);
/// True once the panel is fully hidden; true for null (nothing shows).
bool HasPanelArrivedOut(KestSceneNode* panel);
/// The panel of that name under a node: type 'sion', else type 'sudn'; null when neither.
KestSceneNode* FindPanel(KestSceneNode* parent, const struct TypeId& name);
