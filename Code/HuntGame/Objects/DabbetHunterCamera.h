#pragma once
// The hunt camera: in a hunt the world is one screen high at normal zoom and wider than the
// screen, and the camera follows the player's crosshair sideways by the rule of the active
// aiming control scheme, swings briefly to a charging predator and eases back afterwards.
// The margins Kx and Ky hide a strip of the world on each side of the view.
//
// The thirty aiming control schemes come in three families of ten names: family 1 moves the
// camera once the crosshair passes a dead zone, family 2 keeps the crosshair in the middle,
// family 3 maps the crosshair's place in the world onto the camera's travel. Indices 5-9 of
// every family aim with the on-screen stick, the others by dragging.

#include "KestEngine/Base/Misc/KestMath.h"

#include <cstdint>

enum
{
    kHuntControlSchemeCount = 30,
    /// The scheme a hunt level starts with: "Dabbet Hunter Follow" (family 3, no suffix). The
    /// camera follows the sights across the world, and the sights move over the world exactly as
    /// far as the finger or the mouse moves (a factor of 1.0): a mouse aims as precisely as it
    /// points. The faster factors (" 1.5" to " 5.0") stay in the pause menu's cycle.
    kHuntDefaultControlScheme = 20,
};

/// Builds the scheme-name table at start-up; true.
bool InitControlSchemeNames();
/// The index of a scheme name, -1 for a name not in the table.
int HuntControlSchemeIndex(const char* name);
/// The name of a scheme index, null outside 0-29.
const char* HuntControlSchemeName(int index);
/// Whether the scheme aims with the on-screen stick (indices 5-9 of a family).
bool IsHuntStickScheme(int index);

/// The hunt's camera margins: Kx = 6 x (width / height), Ky = 6.
void GetHuntCameraMargins(float screenWidth, float screenHeight, float* kx, float* ky);

/// What one camera-target computation reads.
struct HuntCameraFrame
{
    /// The tile-layer bounds of the level.
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    /// Screen width / screen height.
    float aspect = 1.5f;
    float kx = 9.0f;
    float ky = 6.0f;
    float zoom = 1.0f;
    int scheme = kHuntDefaultControlScheme;
    /// The crosshair in world coordinates.
    Vector2 crosshair;
    /// Family 1: the crosshair's HUD x, the dead-zone edges in HUD x and their world x.
    float crosshairHudX = 0.0f;
    float deadZoneLeft = 0.0f;
    float deadZoneRight = 0.0f;
    float deadZoneLeftWorldX = 0.0f;
    float deadZoneRightWorldX = 0.0f;
    /// The frame time in seconds.
    float dt = 0.0f;
    /// The sights' half width and half height on the HUD and the HUD viewport's width and
    /// height: the sights stop where their whole picture stays on the screen, and family 3 maps
    /// that shorter reach onto the camera's whole travel. Zero: the sights' middle reaches the
    /// screen's edge.
    Vector2 sightsHalf;
    Vector2 hudSize;
    /// The creatures' near line: the world height of the top of Fire, Load and Gun along the
    /// bottom edge at normal zoom, above which the creatures walk. Zoomed in, family 3 maps the
    /// sights' travel from a little above this line rather than from the world's bottom: with
    /// the sights that low the view rests at the bottom, where the line is drawn well above
    /// the buttons, so a creature followed is not drawn among them. Only with hasNearLine.
    bool hasNearLine = false;
    float nearLine = 0.0f;
};

/// The camera's focus state, kept by the hunt level between frames.
struct HuntCameraFocus
{
    /// The camera's lower-left corner of the previous step.
    Vector2 position;
    bool focusRequested = false;
    Vector2 focusPoint;
    bool returning = false;
};

/// Where the camera's lower-left corner goes for the frame; the focus flags move on
/// (a focus ends the return; a return ends within 5 of the scheme's x).
Vector2 ComputeHuntCameraTarget(const HuntCameraFrame& frame, HuntCameraFocus* focus);
