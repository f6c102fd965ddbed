#pragma once
// The player's behaviours that end an airborne phase: the plain fall (with a short grace in
// which a jump is still allowed), the downward slam and the super slam, the backward
// propulsion and the parachute.

#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include "KestEngine/Base/SceneGraph/KestCamera.h"

/// The camera shake of a slam's landing.
CameraShake SlamShake();

/// The landing of a fall or a propulsion: "Run" when the settings do not stop on landing
/// or the character came from "Run" or "Slide", else "Idle".
void RequestLandingExit(GameCharacter* owner);

/// Falling (key "Fall").
class behaviourFall : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourFall, "Fall")
    static const float kJumpDelay;  // 0.25 s

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool BlendsVelocity() const override { return true; }

    float GetJumpDelay() const { return m_JumpDelay; }

private:
    bool IsJumpAllowed() const;
    /// Steers by the stick at the settings' minimum sideways swipe speed.
    void SteerByStick(float x);

    float m_JumpDelay = 0.0f;
    bool m_bMoving = false;
};

/// The downward slam (key "DownwardSlam"): the largest player behaviour (it embeds its trail).
class behaviourDownwardSlam : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourDownwardSlam, "DownwardSlam")
    static const char* const kTrailPath;  // "Particles/Emitters/SmashTrail.xml"
    static const float kFallLimit;        // -350

    /// Takes the trail off the owner before it goes.
    ~behaviourDownwardSlam() override;

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void SlamHook() override { m_Trail.ResetEmission(); }
    bool IsSlamming() const override { return true; }

    EmitterHandle& GetTrail() { return m_Trail; }

private:
    EmitterHandle m_Trail;
    bool m_bTrailLoaded = false;
};

/// The super slam (key "SuperDownwardSlam").
class behaviourSuperDownwardSlam : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSuperDownwardSlam, "SuperDownwardSlam")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    bool IsSlamming() const override { return true; }
    bool IsSuperSlam() const override { return true; }
};

/// Thrown backwards (key "PropelBackwards").
class behaviourPropelBackwards : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourPropelBackwards, "PropelBackwards")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
};

/// The parachute (key "AirSpecial").
class behaviourParachute : public PlayerBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourParachute, "AirSpecial")
    static const Vector2& DriftVelocity();  // (190, -20)

    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override;
    void Update(World* world) override;
    void UpdateJoystickInput() override;
    void UpdateGestureInput(int32_t gesture) override;
    bool IsAirborne() const override { return true; }

    bool IsStillAir() const { return m_bStillAir; }

private:
    void Release();

    bool m_bStillAir = false;
};
