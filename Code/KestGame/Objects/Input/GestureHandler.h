#pragma once
// Touch gestures of a player-controlled character, and the particle trail under the finger.
//
// Once per frame the live-character manager lets the handler of each character that takes
// player input watch touch 0 and turn it into one gesture code: a swipe in one of four
// direction classes, a hold or a tap. The handler works in one camera's coordinates: the
// world camera (0) in character mode, the screen camera (1) in screen mode, where the
// whole screen is the gesture area.

#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

/// A character's gesture recogniser (a plain scene node by type).
class GestureHandler : public KestSceneNode
{
public:
    /// The codes a handler reports (stored in the character, compared by the behaviours).
    enum GestureCode
    {
        SwipeUp = 0,
        SwipeSideways = 1,
        SwipeUpDiagonal = 2,
        SwipeDown = 3,
        Hold = 4,
        Tap = 5,
        None = 6,
    };

    enum State
    {
        Idle = 0,
        Tracking = 4,
    };

    enum
    {
        kTouchSlotCount = 3,
    };

    /// The flags of one touch index.
    struct TouchSlot
    {
        bool Inside = false;
        bool PressedInside = false;
        bool ReleasedInside = false;
        bool BeganOutside = false;
    };

    /// The thresholds come from the game settings (their defaults without settings).
    GestureHandler();
    ~GestureHandler() override;

    void SetThresholds(float up, float sideways, float down, float holdTime, float tapTime);
    /// The five thresholds back to the game settings' values (unchanged without settings).
    void ResetThresholds();
    /// The owning character's set-up: no cooldown, one gesture per touch, and the area around
    /// the character, or (with the settings' full-screen gestures) the whole screen in screen
    /// mode with the swipe and tap distances scaled to the screen.
    void ResetGestureArea();

    /// Updates the flags of slot slot from touch slot read through the camera; true when the
    /// touch lies inside the area.
    bool TrackTouch(int slot, int camera);
    /// Advances the gesture by the engine's frame time; call after TrackTouch.
    int Update();
    /// Advances the gesture by frameSeconds.
    int Update(float frameSeconds);
    /// Squared distance from the gesture's start position to the point.
    float DistanceSqToStart(const Vector2& point) const;
    /// Ends any gesture (and forgets the last code when clearLast).
    void Cancel(bool clearLast);

    /// The camera the handler reads through: 1 in screen mode, else 0.
    int GetCamera() const { return ScreenMode ? 1 : 0; }
    const TouchSlot& GetSlot(int slot) const { return TouchSlots[slot]; }

    TouchSlot TouchSlots[kTouchSlotCount];
    int32_t LastGesture;
    int32_t State;
    TouchRecord StartTouch;
    Vector2 StartOffset;
    Vector2 StartPosition;
    Vector2 Velocity;
    float Elapsed;
    float Cooldown;
    float CooldownReset;
    float InsideTime;
    float OutsideTime;
    Vector2 RegionMin;
    Vector2 RegionMax;
    float MinSwipeDistance;
    float TapMaxMovement;
    float MaxDrift;
    float UpThreshold;
    float SidewaysThreshold;
    float DownThreshold;
    float HoldTime;
    float TapTime;
    bool OneGesturePerTouch;
    bool ScreenMode;

private:
    /// The reference point of BeginGesture and Classify.
    Vector2 GetGestureReference();
    /// The reference point of TrackTouch.
    Vector2 GetTrackingReference();
    bool BeginGesture();
    bool ClipToRegion(Vector2& a, Vector2& b) const;
    int Classify(float frameSeconds);
    void EndGesture();
    void UpdateTouchTimes(float frameSeconds);
};

/// The particle trail under the finger while gesture controls are in use.
class GestureTrail
{
public:
    virtual ~GestureTrail() {}
    /// One frame of the trail.
    void Update(bool suppressed);
    /// Forgets the trail (the next pressed frame starts a new one).
    void Reset() { m_bActive = false; }
    bool IsActive() const { return m_bActive; }
    const Vector2& GetLastPoint() const { return m_LastPoint; }

protected:
    /// One "Particles/Gesture/Particle.xml" particle at the point; false when none was made.
    virtual bool CreateParticle(const Vector2& point);

private:
    bool m_bActive = false;
    Vector2 m_LastPoint;
};

/// The trail's frame, called by the World once per frame.
void UpdateGestureTrail(bool suppressed);
/// Forgets the trail UpdateGestureTrail drives (a level is being set up).
void ResetGestureTrail();
/// The trail UpdateGestureTrail drives (a replacement stands in for tests; null restores).
GestureTrail* SetGestureTrail(GestureTrail* trail);
