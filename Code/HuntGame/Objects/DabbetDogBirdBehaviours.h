#pragma once
// The dog's and the bird's behaviours.
//
// The dog runs for long stretches and rests with an idle of three parts (enter, loop, exit)
// or by breathing; it dies like the four-legged creatures.
//
// The bird flies 250 x its depth scale above its ground line (the stored ground position the
// hunt character sorts by), its shadow kept on the ground below it; it keeps the size it took
// off with. Shot, it stops in the air (the kill counts then), drops to its ground line at 100
// a second, flattens and goes.

#include "HuntGame/Objects/DabbetRestBehaviours.h"

// ---------------------------------------------------------------------------
// The dog
// ---------------------------------------------------------------------------

/// The dog running (class "DabbetDogRun", kind "Run"): 10 to 15 seconds a stretch.
class DabbetDogRun : public DabbetRun
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogRun, "Run")

    /// East, or the side its spawn point sends it (see ChooseSpawnSide).
    void ChooseDirection() override;
    float GetDuration() override;
};

/// The middle of the dog's rest (class "DabbetDogIdle", kind "Idle"); "IdleExit" follows.
class DabbetDogIdle : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogIdle, "Idle")

    void Update(World* world) override;
    void ChooseDirection() override;
    /// 0.5 to 2.5 seconds.
    float GetDuration() override;
};

/// The start of the dog's rest (class "DabbetDogIdleEnter", kind "IdleEnter"); "Idle" follows
/// once its animation is over.
class DabbetDogIdleEnter : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogIdleEnter, "IdleEnter")

    void Update(World* world) override;
    void ChooseDirection() override;
};

/// The end of the dog's rest (class "DabbetDogIdleExit", kind "IdleExit"); "Run" follows once
/// its animation is over.
class DabbetDogIdleExit : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogIdleExit, "IdleExit")

    void Update(World* world) override;
    void ChooseDirection() override;
};

/// The dog breathing, facing the way it stood (class "DabbetDogBreathe", kind "Breathe").
class DabbetDogBreathe : public DabbetBreathe
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogBreathe, "Breathe")

    void ChooseDirection() override;
};

/// The start of the dog's death (class "DabbetDogDeathEnter", kind "DeathEnter").
class DabbetDogDeathEnter : public DabbetDeathEnter
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogDeathEnter, "DeathEnter")

    void ChooseDirection() override;
    bool RefusesHits() const override { return true; }
};

/// The dog's death (class "DabbetDogDeath", kind "Death").
class DabbetDogDeath : public DabbetDeath
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDogDeath, "Death")

    void ChooseDirection() override;
};

// ---------------------------------------------------------------------------
// The bird
// ---------------------------------------------------------------------------

/// The bird flying (class "SeitanBirdFly", kind "Run"): without end, turning only by the
/// running rules.
class SeitanBirdFly : public DabbetRun
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdFly, "Run")

    SeitanBirdFly() : m_FlightScale(1.0f) {}
    /// Takes off from where it stands the first time; the shadow on the ground.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    bool SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer) override;
    void ChooseDirection() override;
    float GetDuration() override { return FLT_MAX; }
    /// The bird keeps the size it took off with.
    bool UpdatesScaleEachFrame() const override { return false; }

    float GetFlightScale() const { return m_FlightScale; }

private:
    float m_FlightScale;  // the depth scale at entry
};

/// The bird fleeing a shot at the height it has (class "SeitanBirdFlyPanic", kind "RunPanic").
class SeitanBirdFlyPanic : public DabbetRunPanic
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdFlyPanic, "RunPanic")

    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    bool UpdatesScaleEachFrame() const override { return false; }
};

/// A flock crossing the level (class "SeitanBirdStampede", kind "Stampede"): it flies on
/// without end, turning by the running rules, and leaves through the end it heads for.
class SeitanBirdStampede : public DabbetStampede
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdStampede, "Stampede")

    SeitanBirdStampede();
    /// A flock bird keeps its graphics when it leaves; it takes off as the flying bird does.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The running update (no return to the heading).
    void Update(World* world) override { RunningUpdate(world); }
    /// The running contact.
    bool KeepContact(const PhysicsContactRecord& contact) override
    {
        return DabbetRunningBehaviour::KeepContact(contact);
    }
    bool SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer) override;
    /// The owner's direction; without one the spawn point's "CompassDirection".
    void ChooseDirection() override;
    float GetDuration() override { return FLT_MAX; }
    bool UpdatesScaleEachFrame() const override { return false; }

    float GetFlightScale() const { return m_FlightScale; }

private:
    float m_FlightScale;  // the depth scale at entry
};

/// A shot bird stopping in the air (class "SeitanBirdDeathFallEnter", kind
/// "DeathFallEnter"); the kill counts here, and "DeathFall" follows once the animation is over.
class SeitanBirdDeathFallEnter : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdDeathFallEnter, "DeathFallEnter")

    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    void ChooseDirection() override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool UpdatesScaleEachFrame() const override { return false; }
};

/// A shot bird dropping to its ground line at 100 a second (class "SeitanBirdDeathFall",
/// kind "DeathFall"); "Death" follows when it lands.
class SeitanBirdDeathFall : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdDeathFall, "DeathFall")

    static constexpr float kFallSpeed = 100.0f;

    SeitanBirdDeathFall() : m_Start(0.0f, 0.0f), m_Target(0.0f, 0.0f), m_FallDirection(0.0f, 0.0f) {}
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    void ChooseDirection() override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    bool UpdatesScaleEachFrame() const override { return false; }

    const Vector2& GetTarget() const { return m_Target; }

private:
    Vector2 m_Start;
    Vector2 m_Target;
    Vector2 m_FallDirection;
};

/// A dead bird flattening on the ground (class "SeitanBirdDeath", kind "Death"); its kill
/// counted when it stopped in the air.
class SeitanBirdDeath : public DabbetDeath
{
public:
    KEST_DECLARE_BEHAVIOUR(SeitanBirdDeath, "Death")

    void ChooseDirection() override;
    bool OnSequenceEnd() override { return true; }
};
