#pragma once
// The enemy behaviours: the classes a hostile character's behaviours file names.
//
// [SECTION] Shared steps: frame step, finished animation, horizontal speed, the Box2D body
// [SECTION] Generic behaviours: idle, walk, roam, dash, the jump sequence, bounce, throw, death
// [SECTION] Vehicle and gunner behaviours: helicopter and tank gunners, motorbike,
//           helicopters, jeep
// [SECTION] Registration: the start-up rows of the thirty classes
//
// A behaviour never switches by itself: a generic one reports that it has finished (the
// owner's OnBehaviourFinished, Enemy's behaviour chain, chooses the next key); a vehicle or
// gunner one requests its next key itself or waits for the game's enemy classes to do so.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include <cstdint>

class b2Body;
struct CameraShake;

// ---------------------------------------------------------------------------
// [SECTION] Shared steps
// ---------------------------------------------------------------------------

namespace EnemyBehaviourSteps
{
/// The step of the owner's engine timer in seconds (0 without one).
float FrameStep(const behaviour* current);
/// The behaviour has a body sprite and its animation is no longer playing.
bool IsAnimationFinished(const behaviour* current);
/// The owner's velocity with x replaced, set without blending.
void SetVelocityX(GameCharacter* owner, float x);
/// The owner's Box2D body, or null.
b2Body* OwnerBody(GameCharacter* owner);
/// The owner's kill by its own instant hit, counted as the player's (damage type 'gcha').
void KillBySelf(GameCharacter* owner);
/// The camera shake of a heavy landing (one process-wide record).
const CameraShake& LandingShake();
} // namespace EnemyBehaviourSteps

// ---------------------------------------------------------------------------
// [SECTION] Generic behaviours
// ---------------------------------------------------------------------------

/// Stands still; with an IdleTimeout it finishes once the time has passed.
class EnemyBehaviourIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourIdle, "Idle")
    EnemyBehaviourIdle() : m_Timer(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool IsIdle() const override { return true; }
    virtual void ResetTimer() { m_Timer = 0.0f; }
    float GetTimer() const { return m_Timer; }

protected:
    float m_Timer;  // seconds
};

/// Idles with its body's collisions off.
class EnemyBehaviourIdleNoCollision : public EnemyBehaviourIdle
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourIdleNoCollision, "Idle")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    virtual bool HasNoCollision() const { return true; }
};

/// Walks at WalkSpeed while grounded.
class EnemyBehaviourWalk : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourWalk, "Walk")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
};

/// Moves at WalkSpeed without gravity, grounded or not.
class EnemyBehaviourRoam2D : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourRoam2D, "Roam2D")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
};

/// Runs at RunSpeed; with a DashTime it finishes once the time has passed.
class EnemyBehaviourDash : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourDash, "Dash")
    EnemyBehaviourDash() : m_Timer(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    /// The dash starts over (the enemy still sees the player in front).
    void RestartTimer() { m_Timer = 0.0f; }
    float GetTimer() const { return m_Timer; }

private:
    float m_Timer;  // seconds
};

/// The wind-up of a jump: finishes 0.25 s after its animation has ended.
class EnemyBehaviourJumpStart : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourJumpStart, "JumpStart")
    EnemyBehaviourJumpStart() : m_Timer(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    virtual bool IsJumpStart() const { return true; }

private:
    float m_Timer;  // seconds
};

/// The upward speed of a jump of the definition's JumpHeight: sqrt(2 x height x gravity), 0
/// for a height (or gravity) that is not positive.
float EnemyJumpSpeed(float jumpHeight, float gravity);

/// A jump; finishes at its top.
class EnemyBehaviourJump : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourJump, "Jump")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }
};

/// A jump straight up and down; finishes on landing.
class EnemyBehaviourJumpUpAndDown : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourJumpUpAndDown, "JumpUpAndDown")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }
};

/// Hangs in the air for HoverTimeout.
class EnemyBehaviourHover : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourHover, "Hover")
    EnemyBehaviourHover() : m_Timer(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool IsHovering() const override { return true; }

private:
    float m_Timer;  // seconds
};

/// Falls; finishes on landing (shaking the camera when the definition says so and it is seen).
class EnemyBehaviourFall : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourFall, "Fall")
    /// Fills the landing shake record.
    static void InitialiseConstants() { EnemyBehaviourSteps::LandingShake(); }
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
};

/// Squashed by the player: finishes when its animation has.
class EnemyBehaviourBounce : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourBounce, "Bounce")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    virtual bool IsBounce() const { return true; }
};

/// Throws: once its animation has finished it finishes and tells the owner "ThrowProjectile".
class EnemyBehaviourThrowProjectile : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourThrowProjectile, "ThrowProjectile")
    /// Builds the shared name id "ThrowProjectile".
    static void InitialiseConstants();
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
};

/// Thrown up and falling through the level with collisions off until out of view.
class EnemyBehaviourDeath : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourDeath, "Death")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }
};

/// The plain behaviour of a skeleton-animated enemy.
class EnemySpineBehaviour : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemySpineBehaviour, "EnemySpineBehaviour")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
};

// ---------------------------------------------------------------------------
// [SECTION] Vehicle and gunner behaviours
// ---------------------------------------------------------------------------

/// A gunner or vehicle behaviour with only an entry step (and, given as Body, an Update).
#define KEST_ENEMY_GUNNER_BEHAVIOUR(ClassName, KeyText, Body)                                                          \
    class ClassName : public behaviour                                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        KEST_DECLARE_BEHAVIOUR(ClassName, KeyText)                                                                     \
        void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,                   \
                     bool restartBody, bool fixedRotation, bool faceVelocity) override;                                \
        Body                                                                                                           \
    };

/// Idles 4 to 6 seconds, then asks for the lever.
class EnemyBehaviourHeli01GunnerIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourHeli01GunnerIdle, "Heli01GunnerIdle")
    EnemyBehaviourHeli01GunnerIdle() : m_IdleTime(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    float GetIdleTime() const { return m_IdleTime; }

private:
    float m_IdleTime;  // seconds
};

/// Pulls the bomb lever: one bomb when the forward animation ends, then the lever goes back.
class EnemyBehaviourHeli01GunnerPullLever : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourHeli01GunnerPullLever, "Heli01GunnerPullLever")
    EnemyBehaviourHeli01GunnerPullLever() : m_Phase(0), m_Wait(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    int32_t GetPhase() const { return m_Phase; }

private:
    int32_t m_Phase;  // 0 to 4
    float m_Wait;     // seconds
};

KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourHeli01GunnerShoot, "Heli01GunnerShoot", )
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourHeli01GunnerFall, "Heli01GunnerFall",
                            void Update(World* world) override;)
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourTankGunnerIdleInTank, "TankGunnerIdleInTank", )
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourTankGunnerEnterHatch, "TankGunnerEnterHatch",
                            void Update(World* world) override;)
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourTankGunnerExitHatch, "TankGunnerExitHatch",
                            void Update(World* world) override;)
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourTankGunnerShoot, "TankGunnerShoot", )
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourMotorbike01GunnerShoot, "Motorbike01GunnerShoot", )
KEST_ENEMY_GUNNER_BEHAVIOUR(EnemyBehaviourMotorbike01Ride, "Motorbike01Ride", )

#undef KEST_ENEMY_GUNNER_BEHAVIOUR

/// The riderless motorbike: spins faster and faster in the air and dies on landing or after 3 s.
class EnemyBehaviourMotorbike01SpinAndExplode : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourMotorbike01SpinAndExplode, "Motorbike01SpinAndExplode")
    EnemyBehaviourMotorbike01SpinAndExplode() : m_Timer(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    float GetTimer() const { return m_Timer; }

private:
    float m_Timer;  // seconds
};

/// A helicopter hovering (gravity off, the entry velocity kept).
class EnemyBehaviourEnemyHeliHover : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourEnemyHeliHover, "EnemyHeliHover")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
};

/// The boss helicopter hovering.
class EnemyBehaviourEnemyHeliBoss01Hover : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourEnemyHeliBoss01Hover, "EnemyHeliBoss01Hover")
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
};

/// A shot-down helicopter drifting left and losing its lift while its rotor slows.
class EnemyBehaviourEnemyHeliSpinDeath : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourEnemyHeliSpinDeath, "HeliSpinDeath")
    EnemyBehaviourEnemyHeliSpinDeath()
        : m_Lift(0.0f), m_StartSpeed(0.0f), m_CurrentSpeed(0.0f), m_BaseSpeed(0.0f), m_Elapsed(0.0f)
    {
    }
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool AcceptsGestures() const override { return false; }
    float GetLift() const { return m_Lift; }
    float GetCurrentAnimationSpeed() const { return m_CurrentSpeed; }

private:
    float m_Lift;          // world units per second squared
    float m_StartSpeed;    // animation speeds
    float m_CurrentSpeed;
    float m_BaseSpeed;
    float m_Elapsed;       // seconds
};

/// The jeep keeping pace with the player at the screen's right edge, jumping walls and gaps.
class EnemyBehaviourEnemyJeepDrive : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourEnemyJeepDrive, "EnemyJeepDrive")
    /// Upward speeds of the jumps: over a near wall or a gap, and over a farther wall.
    static constexpr float kJumpSpeed = 800.0f;
    static constexpr float kHighJumpSpeed = 910.0f;
    /// The jump's least forward speed.
    static constexpr float kLeastJumpSpeedX = 360.0f;

    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    /// Probes for walls and gaps (jumping over them), else follows the screen edge; with snap
    /// the wanted velocity is set outright.
    void Drive(bool snap);
    const Vector2& GetTarget() const { return m_Target; }

private:
    Vector2 m_Target;  // world position
};

/// The jeep in the air: keeps its take-off speed until it lands.
class EnemyBehaviourEnemyJeepJump : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EnemyBehaviourEnemyJeepJump, "EnemyJeepJump")
    EnemyBehaviourEnemyJeepJump() : m_SpeedX(0.0f) {}
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool IsAirborne() const override { return true; }

private:
    float m_SpeedX;
};

// ---------------------------------------------------------------------------
// [SECTION] Registration
// ---------------------------------------------------------------------------

/// The enemy behaviour classes in start-up order, ending at the null row.
extern const BehaviourRegistration kEnemyBehaviours[];
/// The shared name id "ThrowProjectile" (the message the throwing behaviour sends).
const TypeName& ThrowProjectileNameId();
