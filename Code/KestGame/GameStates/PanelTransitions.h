#pragma once
// The slide operations the screens use on their panels, the transition nodes of type 'sion'
// (slide) or 'sudn' (panel size), and the banners' hold nodes ('tasn', which pass a slide on
// to their panels and send them out again after their hold): slide in or out (from a
// direction), whether a panel is sliding, and whether it has arrived in or out. A panel of
// another type has no transition: it shows at once when slid in and hides at once when slid
// out.

class KestSceneNode;
class TransitionNode;

/// Directions a panel slides from: 0 (0, -1), 1 (0, 1), 2 (1, 0), 3 (-1, 0).
enum PanelDirection
{
    kPanelFromBelow = 0,
    kPanelFromAbove = 1,
    kPanelFromRight = 2,
    kPanelFromLeft = 3,
};

/// The node as a transition node ('sion', 'sudn' or 'tasn'), else null.
TransitionNode* AsPanelTransition(KestSceneNode* panel);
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
