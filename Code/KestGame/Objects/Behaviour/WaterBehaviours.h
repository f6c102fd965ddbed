#pragma once
// The player's water behaviours: entering the water, swimming strokes and floating, the
// under-water hit and death, and drowning.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

/// Entering the water: the shared entry of the swimming classes.
class SwimBehaviour : public PlayerBehaviour
{
public:
    static const float kGravityScale;  // 0.005 under water

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    bool IsUnderwater() const override { return true; }

    /// The frame factor of the tilt and touch pushes: 1 up to one 60th of a second, growing
    /// by 1.35 per further 60th up to two.
    static float FrameFactor(float step);
    /// The tilt mapping of one accelerometer axis to [-1, 1] around mid over range; 0 for a
    /// range that is not positive.
    static float MapTilt(float value, float mid, float range);
    /// The tilt pushes from the mapped deflections (cx drives the vertical push, cy the
    /// horizontal one).
    static Vector2 TiltPush(float cx, float cy);

protected:
    /// Turns round and selects the hit circles of the new facing.
    void Turn();
};

/// Floating or stroking under the player's control.
class SwimControlBehaviour : public SwimBehaviour
{
public:
    void Update(World* world) override;
    bool UsesAnalogueStick() const override { return ControlMethod() == kControlVirtualPadMethod; }
    /// Steers by the game's control method.
    virtual void UpdateSwimControl();

private:
    static const int kControlVirtualPadMethod = 1;
    /// The stroke's animation shows its last frame (true without a body sprite).
    bool IsStrokeFinished() const;
    /// A push against the facing turns; in the stroke the push is applied.
    bool Push(const Vector2& push, bool inStroke);
};

/// Entering the water (key "SwimCalibrate").
class behaviourSwimCalibrate : public SwimBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSwimCalibrate, "SwimCalibrate")
};

/// The swimming stroke (key "Swim").
class behaviourSwim : public SwimControlBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSwim, "Swim")
};

/// Floating (key "SwimIdle").
class behaviourSwimIdle : public SwimControlBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSwimIdle, "SwimIdle")
};

/// Taking a hit under water (key "UnderWaterTakeHit").
class behaviourUnderWaterTakeHit : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourUnderWaterTakeHit, "UnderWaterTakeHit")
    static const float kMinimumSpeed;  // 20
    static const float kMaximumSpeed;  // 40
    static const float kDelay;         // 0.35 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsUnderwater() const override { return true; }
    bool UsesAnalogueStick() const override { return ControlMethod() == 1; }
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }

private:
    float m_Delay = 0.0f;
    bool m_bWaiting = false;
};

/// Dying under water (key "UnderWaterDeath").
class behaviourUnderWaterDeath : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourUnderWaterDeath, "UnderWaterDeath")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsUnderwater() const override { return true; }
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }

private:
    float m_Timer = 0.0f;
};

/// Drowning (key "Drown").
class behaviourDrowning : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourDrowning, "Drown")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }
};
