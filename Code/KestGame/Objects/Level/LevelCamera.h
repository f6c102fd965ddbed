#pragma once
// The level camera of the tile-map levels: it follows the player with a look-ahead that
// depends on the player's movement and behaviour, smooths every change with half-lives,
// keeps the view inside the map, lets camera volumes clamp or centre the view and set the
// zoom, and keeps the player inside the map horizontally.
//
// The camera's state is shared by the level code (one camera plays at a time). A step reads
// what it needs of the player as a LevelCameraSubject and answers what the level applies to
// the game's camera, zoom and player as a LevelCameraResult.

#include "KestEngine/Base/Misc/KestMath.h"

#include <vector>

class CameraVolume;

/// What lasts from one camera step to the next.
struct LevelCameraState
{
    LevelCameraState();

    /// The camera position P (the game camera's position).
    Vector3 position;
    /// 0 follows the player, 1 is the free debug camera.
    int debugMode;
    /// The next step places the camera and the zoom at once (set on every level entry).
    bool snapRequested;
    Vector3 offset;          ///< O
    Vector3 offsetGoal;      ///< G
    Vector3 halfLives;       ///< H
    Vector3 slowHalfLives;   ///< used while the camera holds and the player asks for slow
    Vector3 positionHalfLives;      ///< Q
    Vector3 positionHalfLivesGoal;  ///< Qg
    float hold;  ///< seconds the behaviour has held the camera
};

/// The level code's camera state.
LevelCameraState& GetLevelCameraState();
/// Back to the state of a new game (the tests start from here).
void ResetLevelCameraState();

/// What the camera reads of the player this frame.
struct LevelCameraSubject
{
    Vector2 position;
    Vector2 velocity;
    int facing = 1;               ///< -1 or +1
    float drive = 0.0f;           ///< horizontal drive value
    bool slowCamera = false;      ///< the player's slow-camera flag
    bool dying = false;           ///< death requested or dying
    bool freeze = false;          ///< the behaviour's camera-freeze query
    bool holdCamera = false;      ///< the behaviour's camera-hold query
    bool rising = false;          ///< the behaviour's rising query
    bool zoomIn = false;          ///< the behaviour's zoom-in query
    bool jumpStanding = false;    ///< the current behaviour is "behaviourJumpStanding"
    float lowerLeftX = 0.0f;      ///< x of the lower-left corner offset
    float upperRightX = 0.0f;     ///< x of the upper-right corner offset
};

/// The map rectangle the camera keeps the view in.
struct LevelCameraMap
{
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
};

/// What one step asks of the game.
struct LevelCameraResult
{
    /// The camera moved: the game camera goes to position.
    bool cameraMoved = false;
    Vector3 position;
    /// The zoom target and half-life were set; zoomNow sets the zoom at once.
    bool zoomSet = false;
    float zoomTarget = 0.0f;
    float zoomHalfLife = 0.0f;
    bool zoomNow = false;
    /// The player is moved to x (its y and angle kept).
    bool movePlayer = false;
    float playerX = 0.0f;
    /// The camera volume that applied, or null.
    CameraVolume* volume = nullptr;
};

/// Among the volumes (in creation order) that contain the point, the one of the lowest
/// priority, the earlier on equal priorities; null when none does.
CameraVolume* GetActiveCameraVolume(const std::vector<CameraVolume*>& volumes, const Vector2& point);

/// The volume's clamp or focus applied to the position for a view of the size; answers the
/// volume (position unchanged without one).
CameraVolume* ApplyActiveCameraVolume(const std::vector<CameraVolume*>& volumes, const Vector2& point,
                                      float viewWidth, float viewHeight, Vector3* position);

/// One step of the camera for a view of the size and dt seconds, the player's state in
/// subject: the follow camera in mode 0; the debug modes only keep the player in the map
/// (mode 1 also sets the zoom half-life to 0.2).
void StepLevelCamera(LevelCameraState& state, const std::vector<CameraVolume*>& volumes,
                     const LevelCameraSubject& subject, const LevelCameraMap& map, float viewWidth,
                     float viewHeight, float dt, LevelCameraResult* result);
