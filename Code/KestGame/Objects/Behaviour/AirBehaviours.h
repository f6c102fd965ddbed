#pragma once
// The player's jump behaviours: the running jump with its held boost, air steering and air
// specials, the standing jump, the double jump, the air side kick and the air dash. All of
// them report IsAirborne.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

/// The frame-rate factor of a jump's boost: 1 up to one 60th of a second, growing by 0.45
/// per further 60th up to two.
float JumpBoostFrameFactor(float step);

/// The running jump (key "Jump").
class behaviourJumping : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourJumping, "Jump")
    static const float kMassDivisor;  // 2.9675515

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool IsAirborne() const override { return true; }

    /// The held jump: steering to the entry speed, then the boost while rising.
    void Boost(bool held);

    bool IsReleased() const { return m_bReleased; }
    const Vector2& GetBoostVector() const { return m_Boost; }

protected:
    void SetBoostForMode(bool runner);

    bool m_bReleased = false;
    Vector2 m_Boost;
    Vector2 m_Decay;
    float m_FallStep = 0.0f;
    bool m_bSwipeDoubleJumpUsed = false;
    float m_EntrySpeedX = 0.0f;
    bool m_bTouchLifted = false;
    bool m_bDragStartNeeded = false;
    Vector2 m_DragStart;
    float m_JetPackDelay = 0.0f;
};

/// The standing jump (key "JumpStanding"): the running jump without input, landing in "Idle".
class behaviourJumpStanding : public behaviourJumping
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourJumpStanding, "JumpStanding")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsStandingJump() const override { return true; }
    bool AcceptsInput() override { return false; }
};

/// The double jump (key "DoubleJump").
class behaviourDoubleJump : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourDoubleJump, "DoubleJump")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool IsAirborne() const override { return true; }
};

/// The air side kick (key "AirSideKick").
class behaviourAirSideKick : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourAirSideKick, "AirSideKick")
    static const float kSpeed;     // 250
    static const float kKickTime;  // 0.3 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }

private:
    float m_KickTime = 0.0f;
};

/// The air dash (key "AirSpecial").
class behaviourAirDash : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourAirDash, "AirSpecial")
    static const float kSpeed;          // 250
    static const float kVerticalSpeed;  // 250

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool IsAirborne() const override { return true; }

    void Boost(bool held);

private:
    Vector2 m_Boost;
    float m_EntrySpeedX = 0.0f;
};
