#pragma once
// The player's wall behaviours: grabbing a wall, sliding down it, scurrying up it and
// flipping over its top edge. While on a wall the character faces it.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

/// The shared controls of the wall behaviours.
class WallBehaviour : public PlayerBehaviour
{
protected:
    /// In runner mode with the wall controls on: a jump away from the wall.
    void WallJump();
    /// A sideways or diagonal swipe pointing away from the wall: the swipe jump.
    void SwipeOffJump(int32_t gesture);

    float m_Elapsed = 0.0f;  // seconds
};

/// Holding on to a wall (key "WallGrab").
class behaviourWallGrab : public WallBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWallGrab, "WallGrab")
    static const float kGrabTime;  // 1.0 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
};

/// Sliding down a wall (key "WallSlideDown").
class behaviourWallSlideDown : public WallBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWallSlideDown, "WallSlideDown")
    static const float kGravityScale;      // 0.2
    static const float kFastGravityScale;  // 0.8

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;

    /// Half the owner's body width plus 16: how far the slide looks for its wall.
    float GetProbeLength() const { return m_ProbeLength; }

private:
    float m_ProbeLength = 0.0f;  // kept per character
};

/// Running up a wall (key "WallScurry").
class behaviourWallScurry : public WallBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWallScurry, "WallScurry")
    static const Vector2& EntryVelocity();  // (0, 500)

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
};

/// Climbing over the top edge (key "WallFlip").
class behaviourWallFlip : public WallBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWallFlip, "WallFlip")
    static const float kHangTime;         // 0.1 s
    static const float kApproachHalfLife;  // 0.125 s

    /// The upward speed that just reaches a height h under gravity g; 0 for an edge at or
    /// below the feet.
    static float LaunchSpeed(float gravity, float height);

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
};
