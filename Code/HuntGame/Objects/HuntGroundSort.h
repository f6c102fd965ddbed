#pragma once
// The depth-sort point of a hunt object that stands on the ground: the terrain straight
// below its map position, as the level's pickups and gallery targets fix it when they enter
// the level.

#include "KestEngine/Base/Misc/KestMath.h"

class GameObject;

/// The point from which to sort the object: from (x, y) a ray goes 10000 units down against
/// the terrain category; a hit moves y to the hit point, or just above the hit object's own
/// sort point when the hit lies above that. Without a World or a hit, (x, y) itself.
Vector2 FindGroundSortPosition(GameObject* object, const Vector2& position);

/// Whether a point moving from `from` towards `to` has reached or passed `to`: the way left
/// points against the whole way. A way of length 0 is over at once.
bool HasPassedPoint(const Vector2& at, const Vector2& from, const Vector2& to);
