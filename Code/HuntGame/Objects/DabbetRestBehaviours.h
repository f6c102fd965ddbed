#pragma once
// The four-legged creatures' behaviours outside running: the predator's leap at the hunter
// that ends the hunt, the three deaths, and the rests a creature takes between runs (the
// idle that loops the middle of its animation, and the breathing).
//
// A kill is reported once per death: when the fall of a shot leaping predator begins, when
// "DeathEnter" begins, or when "Death" begins for a creature that has no "DeathEnter".

#include "HuntGame/Objects/DabbetRunBehaviours.h"

/// The owner's direction; Invalid without a hunt owner (the entry then faces East).
int32_t GetOwnerDirection(const DabbetBehaviourBase& behaviour);
/// A rest's length: 0.5 + (draw mod 2000) / 1000 seconds.
float DrawRestDuration();
/// The body sprite's animation is over; without a body there is nothing to wait for.
bool IsBodyAnimationOver(const behaviour& behaviour);
/// The behaviours a creature stands still in: entered at speed (0, 0) whatever the request
/// (not registered itself).
class DabbetStillBehaviour : public DabbetBehaviourBase
{
public:
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
};

/// The behaviours whose sequence has an end step (not registered itself).
class DabbetSequenceBehaviour : public DabbetStillBehaviour
{
public:
    /// The step the sequence ends with; the answer says whether the sequence has an exit.
    virtual bool OnSequenceEnd() { return false; }
};

/// A predator leaping at the hunter in slow motion (class "DabbetJumpAtPlayer", kind
/// "JumpAtPlayer"). It ends only by reaching the hunter (the hunt ends) or by its death.
class DabbetJumpAtPlayer : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetJumpAtPlayer, "JumpAtPlayer")

    DabbetJumpAtPlayer();
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The leap's own step (not the running update).
    void Update(World* world) override;
    /// The leap passes through everything.
    bool KeepContact(const PhysicsContactRecord& contact) override
    {
        (void)contact;
        return false;
    }
    /// A leap neither panics nor charges again.
    bool CanSwitchTo(const TypeId& key) const override;
    void ChooseDirection() override { m_Direction = kCompassSouth; }
    float GetDuration() override { return 0.72f; }
    float GetSpeed() override { return GetRunSpeed(); }

    const Vector2& GetLeapVelocity() const { return m_LeapVelocity; }
    /// The leap's velocities at its start (0, 300) and at its end (0, -375), set when the class
    /// is registered.
    static void InitialiseConstants();
    static const Vector2& GetLeapStartVelocity() { return s_LeapStartVelocity; }
    static const Vector2& GetLeapEndVelocity() { return s_LeapEndVelocity; }
    /// The leap reached the hunter (the hit is shown once).
    bool HasReachedPlayer() const { return m_bReachedPlayer; }

private:
    static Vector2 s_LeapStartVelocity;
    static Vector2 s_LeapEndVelocity;

    /// The hunt level follows the predator with the camera.
    void RequestCameraFocus();
    /// Blood over the screen, normal time at once, and the hunt level told who killed the hunter.
    void ReachPlayer(World* world, const Vector2& screen);

    Vector2 m_LeapVelocity;
    Vector2 m_ShadowStart;
    bool m_bReachedPlayer;
};

/// A leaping predator shot in the air falls out of the picture (class
/// "DabbetFallOffScreenDeath", kind "FallOffScreenDeath").
class DabbetFallOffScreenDeath : public DabbetSequenceBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetFallOffScreenDeath, "FallOffScreenDeath")

    DabbetFallOffScreenDeath() : m_ShadowStart(0.0f, 0.0f) {}
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Straight down, in front of everything, until the creature reaches its ground line.
    void Update(World* world) override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    void ChooseDirection() override { m_Direction = kCompassSouthEast; }
    float GetDuration() override { return 1.0f; }
    float GetSpeed() override;
    /// The kill counts as the fall begins.
    bool OnSequenceEnd() override;

private:
    Vector2 m_ShadowStart;
};

/// The start of a creature's death animation (class "DabbetDeathEnter", kind "DeathEnter");
/// "Death" follows once the animation is over.
class DabbetDeathEnter : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDeathEnter, "DeathEnter")

    /// Standing still; the kill is reported here.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    void ChooseDirection() override { m_Direction = kCompassSouthEast; }
};

/// A dead creature flattening before it goes (class "DabbetDeath", kind "Death").
class DabbetDeath : public DabbetSequenceBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetDeath, "Death")

    /// The body is three quarters of its height after this many seconds, and the creature goes.
    static constexpr float kFlattenTime = 0.65f;
    static constexpr float kFlatHeight = 0.75f;

    DabbetDeath() : m_TimeSinceEntry(0.0f) {}
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    bool BlocksFiring() const override { return true; }
    bool RefusesHits() const override { return true; }
    /// After "DeathEnter" the creature keeps its facing.
    void ChooseDirection() override;
    /// The kill, unless "DeathEnter" reported it.
    bool OnSequenceEnd() override;

    float GetTimeSinceEntry() const { return m_TimeSinceEntry; }

protected:
    /// The owner's behaviour set has "DeathEnter".
    bool HasDeathEnter() const;

    float m_TimeSinceEntry;
};

/// A creature resting (class "DabbetIdle", kind "Idle"): the idle animation plays its intro
/// once, repeats its middle section until the rest is over, then plays its end, and the
/// creature runs again.
class DabbetIdle : public DabbetStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetIdle, "Idle")

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseLoop = 1,
        kPhaseOutro = 2,
    };

    DabbetIdle() : m_Phase(kPhaseIntro) {}
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    void ChooseDirection() override;
    /// 0.5 to 2.5 seconds.
    float GetDuration() override;

    int32_t GetPhase() const { return m_Phase; }
    /// The looped section of a sheet of the frame count for the creature: [start, end).
    static void GetLoopFrames(const TypeName& creature, int32_t frameCount, int32_t* start, int32_t* end);

private:
    int32_t m_Phase;
};

/// A creature standing and breathing (class "DabbetBreathe", kind "Breathe"); it runs again
/// after 0.5 to 2.5 seconds.
class DabbetBreathe : public DabbetSequenceBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetBreathe, "Breathe")

    /// A 1 % vertical breath at this rate (per second).
    static constexpr float kBreathRate = 1.6f;
    static constexpr float kBreathDepth = 0.01f;

    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    void ChooseDirection() override;
    float GetDuration() override;
    /// Breathing has an exit: back to running.
    bool OnSequenceEnd() override { return true; }
};

/// A creature that breathes until something else moves it (class "DabbetBreatheNoExit",
/// kind "BreatheNoExit").
class DabbetBreatheNoExit : public DabbetBreathe
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetBreatheNoExit, "BreatheNoExit")

    void ChooseDirection() override;
    float GetDuration() override { return 60.0f; }
    bool OnSequenceEnd() override { return false; }
    /// Neither panics nor charges.
    bool CanSwitchTo(const TypeId& key) const override;
};
