#pragma once
// The player's ground behaviours: running with a sprint, walking, the knife dash, crouching,
// sliding, rolling and standing idle. Each hands over to "Fall" in the frame the ground is
// lost.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

/// The weight of the running animation between the level's minimum and maximum run speeds,
/// clamped to [0, 1]; 0 when the range is empty.
float RunAnimationWeight(float speed, float minimum, float maximum);

/// Running (key "Run").
class behaviourRunning : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourRunning, "Run")
    static const float kStartSpeed;     // 90
    static const float kSprintTime;     // 0.5 s
    static const float kSprintRearm;    // 0.3 s
    static const float kIdleDelay;      // 0.05 s
    static const float kSpeedHalfLife;  // 0.25 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }
    bool BlendsVelocity() const override { return m_Owner && !m_Owner->GetKeepRunSpeed(); }

    float GetCurrentSpeed() const { return m_Speed; }
    float GetTargetSpeed() const { return m_TargetSpeed; }
    float GetSprintTimeLeft() const { return m_SprintTimeLeft; }
    float GetSprintRearm() const { return m_SprintRearm; }
    float GetDirectionFactor() const { return m_DirectionFactor; }

private:
    void UpdateSpeed();

    float m_Speed = 0.0f;
    float m_Vertical = 0.0f;
    float m_TargetSpeed = 0.0f;
    float m_TargetVertical = 0.0f;
    float m_SprintTimeLeft = 0.0f;
    float m_SprintRearm = 0.0f;
    bool m_bSprintRequested = false;
    float m_IdleDelay = 0.0f;
    float m_DirectionFactor = 0.0f;
};

/// Walking (key "Walk").
class behaviourWalk : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWalk, "Walk")
    static const float kSlowCap;        // 20
    static const float kSlowAnimSpeed;  // 0.15

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }
    bool BlendsVelocity() const override { return m_Owner && !m_Owner->GetKeepRunSpeed(); }

    float GetCurrentSpeed() const { return m_Speed; }
    float GetTargetSpeed() const { return m_TargetSpeed; }

private:
    void MovementStep();

    float m_Speed = 0.0f;
    float m_Vertical = 0.0f;
    float m_TargetSpeed = 0.0f;
    float m_TargetVertical = 0.0f;
    float m_SlowSpeed = 0.0f;
    float m_SlowVertical = 0.0f;
    float m_WalkSpeed = 0.0f;
    float m_WalkVertical = 0.0f;
    float m_AnimSpeed = 0.0f;
    float m_TargetAnimSpeed = 0.0f;
};

/// The knife dash (key "RunKnife").
class behaviourRunKnife : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourRunKnife, "RunKnife")
    static const float kDashBoost;  // 450
    static const float kDashTime;   // 0.45 s (0.8 s for "Trike")
    static const float kReach;      // 100

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;

    float GetDashTimeLeft() const { return m_DashTime; }

private:
    float m_DashTime = 0.0f;
    Vector2 m_DashVelocity;
};

/// Crouching down (key "CrouchDown") and standing up again (key "CrouchUp").
class behaviourCrouchDown : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCrouchDown, "CrouchDown")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded() && IsBodyAnimationPlaying(); }
};

class behaviourCrouchUp : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCrouchUp, "CrouchUp")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded() && IsBodyAnimationPlaying(); }
};

/// Crouching still (key "CrouchIdle").
class behaviourCrouchIdle : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCrouchIdle, "CrouchIdle")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }
};

/// Walking crouched (key "CrouchWalk").
class behaviourCrouchWalk : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCrouchWalk, "CrouchWalk")
    static const float kSpeed;  // 150

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }

private:
    float m_Speed = 0.0f;
    float m_Vertical = 0.0f;
};

/// The shared step of the slide and the roll: a boost that blends back to the run speed
/// over 1.2 s, then "Run".
class GroundGlide : public PlayerBehaviour
{
public:
    static const float kBoost;     // 50
    static const float kDuration;  // 1.2 s

    void Update(World* world) override;
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;

    float GetElapsed() const { return m_Elapsed; }

protected:
    void EnterGlide();

    float m_Elapsed = 0.0f;
    Vector2 m_EntryVelocity;
    Vector2 m_BlendedVelocity;
};

/// Sliding (key "Slide").
class behaviourSlide : public GroundGlide
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSlide, "Slide")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
};

/// Rolling (key "GroundRoll").
class behaviourGroundRoll : public GroundGlide
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourGroundRoll, "GroundRoll")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }
};

/// The idle family's shared input and members.
class IdleBase : public PlayerBehaviour
{
public:
    void UpdateGestureInput(int32_t gesture) override;
    void UpdateJoystickInput() override;
    bool IsIdle() const override { return true; }
    bool AcceptsInput() override { return m_Owner && m_Owner->IsGrounded(); }
    bool BlendsVelocity() const override { return m_Owner && !m_Owner->GetKeepRunSpeed(); }

    float GetFidgetDelay() const { return m_FidgetDelay; }

protected:
    void RememberPosition();

    Vector2 m_EntryPosition;
    float m_FidgetDelay = 0.0f;
};

/// Standing (key "Idle").
class behaviourIdle : public IdleBase
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourIdle, "Idle")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
};

/// Standing without a step of its own (key "IdleNoInput").
class behaviourIdleNoInput : public IdleBase
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourIdleNoInput, "IdleNoInput")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
};

/// The idle fidget (key "NoInteraction").
class behaviourNoInteraction : public IdleBase
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourNoInteraction, "NoInteraction")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
};
