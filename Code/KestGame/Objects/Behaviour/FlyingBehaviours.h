#pragma once
// The player's flying behaviours: the mech's hover, the jet pack's hover and free flight,
// the helicopter, and the flight and idle of the companion "HUI". The devices are driven by
// the joystick's jump button in runner mode; the jet pack also flies by touch.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

/// The mech's hover (key "MechHover").
class behaviourMechHover : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourMechHover, "MechHover")
    static const float kFuel;          // 2 s
    static const float kLiftGrowth;    // 575 per second per second
    static const float kCeiling;       // -5 on the vertical speed
    static const float kGravityScale;  // 0.75 while thrusting
    /// The flame's name id ("MechHoverFlame").
    static const TypeName& FlameName();
    static void InitialiseConstants() { FlameName(); }

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    bool IsAirborne() const override { return true; }

    void Thrust(bool held);
    float GetFuel() const { return m_Fuel; }

private:
    Vector2 m_Lift;
    float m_Fuel = 0.0f;
};

/// The jet pack's hover (key "JetPackHover").
class behaviourJetPackHover : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourJetPackHover, "JetPackHover")
    static const float kMinimumAngle;   // 10 degrees
    static const float kMaximumAngle;   // 170 degrees
    static const float kTurnRate;       // 500 degrees per second
    static const float kLiftGrowth;     // 575
    static const float kGravityScale;   // 0.85 while lifting
    static const float kVerticalLimit;  // 500
    static const TypeName& FlameName();  // "JetPackHoverFlame"
    static const TypeName& JetName();    // "DirectionalJet"
    static void InitialiseConstants()
    {
        FlameName();
        JetName();
    }

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    bool IsAirborne() const override { return true; }

    void Thrust(bool held);
    float GetJetAngle() const { return m_JetAngle; }
    KestSpriteHandle* GetJetSprite() const { return m_JetSprite.Get(); }

private:
    KestStrongRef<KestSpriteHandle> m_JetSprite;
    float m_JetAngle = 0.0f;  // degrees
    Vector2 m_Lift;
};

/// The jet pack's free flight (key "JetPack").
class behaviourJetPack : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourJetPack, "JetPack")
    static const float kThrustX;  // 15000 per second
    static const float kThrustY;  // 500 per second
    static const float kLimit;    // 500

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool IsAirborne() const override { return true; }

    void Thrust(bool held);
    const Vector2& GetThrust() const { return m_Thrust; }

private:
    Vector2 m_Thrust;
    bool m_bDragStartNeeded = false;
    Vector2 m_DragStart;
};

/// The helicopter (key "HeliFly").
class behaviourHeliFly : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourHeliFly, "HeliFly")
    static const float kEntryLift;      // 150
    static const float kLiftGrowth;     // 575 per second
    static const float kVerticalLimit;  // 700
    static const float kGravityScale;   // 0.75

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void UpdateJoystickInput() override;

    void Thrust(bool held);

private:
    Vector2 m_Lift;
};

/// The companion's flight (key "HUIFly").
class behaviourHUIFly : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourHUIFly, "HUIFly")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;

private:
    Vector2 m_Lift;
};

/// The companion's idle (key "HUIIdle").
class behaviourHUIIdle : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourHUIIdle, "HUIIdle")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void UpdateJoystickInput() override { Aim(false); }
};
