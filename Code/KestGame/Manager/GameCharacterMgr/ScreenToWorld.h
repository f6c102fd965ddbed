#pragma once
// The touches of the input system in the coordinates of one of the game object's cameras.

#include "KestEngine/Base/IO/IOSystem.h"

/// Fills out with the current state of touch touchIndex (position, pressed flag and the rest
/// of the record), then replaces the position by its position under camera cameraIndex of
/// the game object: the screen point in normalised device coordinates multiplied by the
/// camera's inverse view-projection. Without an input system the record is an idle touch;
/// without the camera or a screen size the position stays in screen units.
void ScreenToWorld(TouchRecord* out, int cameraIndex, int touchIndex);
