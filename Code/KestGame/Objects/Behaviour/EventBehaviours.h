#pragma once
// The player's event behaviours: coming back at the respawn position, taking a hit, dying,
// jumping into and out of a treasure chest, and leaving the level.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

/// Coming back (key "ReSpawn").
class behaviourReSpawn : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourReSpawn, "ReSpawn")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
};

/// Taking a hit (key "TakeHit").
class behaviourTakeHit : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTakeHit, "TakeHit")
    static const float kMinimumSpeed;   // 120
    static const float kMaximumSpeed;   // 500
    static const float kVerticalSpeed;  // 320
    static const float kSpeedFactor;    // 1.35
    static const float kDelay;          // 0.35 s

    /// The knock-back speed from the hit's push h while moving at vx.
    static float KnockBackSpeed(float h, float vx);

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }

private:
    float m_Delay = 0.0f;
    bool m_bWaiting = false;
    int32_t m_EntryFacing = 0;
};

/// Dying (key "Death").
class behaviourGenericDeath : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourGenericDeath, "Death")
    static const float kDeathTime;  // 1.15 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }
    bool BlocksFiring() const override { return true; }

    float GetTimer() const { return m_Timer; }

private:
    float m_Timer = 0.0f;
};

/// Jumping into a treasure chest (key "TreasureChestJumpIn").
class behaviourTreasureChestJumpIn : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTreasureChestJumpIn, "TreasureChestJumpIn")
    static const Vector2& EntryVelocity();  // (0, 700)
    static const float kHoverHeight;        // 32 above the chest
    static const float kOpenHeight;         // opens within 156
    static const float kEnterHeight;        // enters within 96
    static const int kInsideState = 6;

    /// The ease-in-out from 0 to 1 of the approach at w in [0, 1].
    static float ApproachEase(float w);

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }
    bool AcceptsGestures() const override { return false; }

    bool IsEntered() const { return m_bEntered; }
    bool IsOpened() const { return m_bOpened; }

private:
    bool m_bEntered = false;
    float m_Progress = 0.0f;
    Vector2 m_StartPosition;
    bool m_bOpened = false;
};

/// Jumping out of a treasure chest (key "TreasureChestExit").
class behaviourTreasureChestExit : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTreasureChestExit, "TreasureChestExit")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }
};

/// Leaving the level (key "LevelExit").
class behaviourLevelExit : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourLevelExit, "LevelExit")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }
};
