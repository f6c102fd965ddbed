#pragma once
// The behaviours of the three small garden creatures:
// - the carrot runs, jumps, falls back into the ground and stays planted (unhittable once its
//   planting animation is over) until the crosshair is away, then pops out and runs again;
// - the runner bean runs sideways and pauses when the crosshair comes near, then goes back to
//   the kind it paused out of;
// - the egg plant turns away from a crosshair that lingers, hides once it has been on screen
//   for a while and peeks out when the crosshair has left.
//
// The crosshair is the raw HUD position of the current level's HUD; the creature's position
// is converted to the same screen coordinates.

#include "HuntGame/Objects/DabbetRestBehaviours.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"

// ---------------------------------------------------------------------------
// Shared layers (not registered)
// ---------------------------------------------------------------------------

/// A garden creature at rest: it keeps the owner's direction.
class DabbetPlantStillBehaviour : public DabbetStillBehaviour
{
public:
    /// The owner's direction (an invalid one is refused by the entry's guard).
    void ChooseDirection() override;

    /// The current sprite no longer plays (no sprite: nothing to wait for).
    bool IsAnimationFinished() const;
};

/// A body that leaves the ground for a while: the stored ground position and the shadow that
/// stays on it.
class DabbetAirborneBehaviour : public DabbetPlantStillBehaviour
{
public:
    DabbetAirborneBehaviour() : m_ShadowStart(0.0f, 0.0f) {}
    /// The body is moved by its Update, not by a velocity.
    bool IsMoving() const override { return false; }
    /// Neither a jump nor a fall can be broken off by a panic.
    bool CanSwitchTo(const TypeId& key) const override;

    const Vector2& GetShadowStart() const { return m_ShadowStart; }

protected:
    /// The entry at rest; the shadow's place remembered and the owner's velocity stopped.
    void EnterAirborne();
    /// The shadow stays on the ground line while the body is above it.
    void FollowShadow();
    /// Moves the owner up by dy.
    void Rise(float dy);

    Vector2 m_ShadowStart;
};

// ---------------------------------------------------------------------------
// Carrot
// ---------------------------------------------------------------------------

/// A carrot wandering (class "CarrotRun", kind "Run").
class CarrotRun : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotRun, "Run")

    CarrotRun() : DabbetRunningBehaviour(true, true) {}
    /// Back on the ground: the stored ground position goes; then the running entry.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void ChooseDirection() override;
    float GetDuration() override;
    float GetSpeed() override { return GetWalkSpeed(); }
    /// An even draw jumps; an odd one runs on, or turns.
    void ChooseNextAction() override;
};

/// A carrot in a herd (class "CarrotStampede", kind "Stampede").
class CarrotStampede : public DabbetStampede
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotStampede, "Stampede")

    /// Back on the ground, then the stampede's entry.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void ChooseDirection() override;
};

/// A carrot crouching for its jump (class "CarrotPreJump", kind "PreJump").
class CarrotPreJump : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotPreJump, "PreJump")

    /// Jumps once the timer has run out.
    void Update(World* world) override;
    float GetDuration() override { return 0.1f; }
};

/// A carrot jumping up (class "CarrotJump", kind "Jump").
class CarrotJump : public DabbetAirborneBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotJump, "Jump")

    /// Up at this speed (times the depth scale) ...
    static constexpr float kRiseSpeed = 550.0f;
    /// ... to this height above the ground line (times the depth scale) ...
    static constexpr float kApexHeight = 90.0f;
    /// ... where it hangs this long before it falls.
    static constexpr float kHangTime = 0.295f;

    CarrotJump() : m_bApexReached(false), m_HangTime(0.0f) {}
    /// The ground position stored where it takes off; the body stopped.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void Update(World* world) override;
    Vector2 GetVelocity() override { return Vector2(0.0f, kRiseSpeed); }

    bool IsApexReached() const { return m_bApexReached; }
    float GetHangTime() const { return m_HangTime; }

private:
    bool m_bApexReached;
    float m_HangTime;  // seconds
};

/// A carrot falling back into the ground (class "CarrotFall", kind "Fall").
class CarrotFall : public DabbetAirborneBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotFall, "Fall")

    /// Down at this speed (times the depth scale).
    static constexpr float kFallSpeed = 665.0f;

    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Lands exactly on the ground line and plants.
    void Update(World* world) override;
    Vector2 GetVelocity() override { return Vector2(0.0f, -kFallSpeed); }
};

/// A carrot in the ground (class "CarrotPlant", kind "Plant").
class CarrotPlant : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotPlant, "Plant")

    /// The base entry with the request parameter.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Out again once the timer has run out and the crosshair is away.
    void Update(World* world) override;
    /// Underground once the planting animation is over.
    bool RefusesHits() const override { return IsAnimationFinished(); }
    bool CanSwitchTo(const TypeId& key) const override;
    float GetDuration() override;
};

/// A carrot popping out of the ground (class "CarrotJumpOutOfGround", kind "JumpOutOfGround").
class CarrotJumpOutOfGround : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(CarrotJumpOutOfGround, "JumpOutOfGround")

    /// The base entry with the request parameter, then a pick from the directions it has.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The direction nodes are not bound yet when the entry chooses: East until the pick.
    void ChooseDirection() override {}
    /// Runs once out.
    void Update(World* world) override;
};

// ---------------------------------------------------------------------------
// Runner bean
// ---------------------------------------------------------------------------

/// A runner bean wandering (class "RunnerBeanRun", kind "Run").
class RunnerBeanRun : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(RunnerBeanRun, "Run")

    /// How near the crosshair comes before a bean facing East or West pauses: to the left of
    /// its x plus this and ...
    static constexpr float kPauseReachX = 75.0f;
    /// ... below its y plus this, on screen.
    static constexpr float kPauseReachY = 35.0f;

    RunnerBeanRun() : DabbetRunningBehaviour(true, true), m_PauseCountdown(0.0f) {}
    /// The running entry; the first pause may come after one to four seconds.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The running update, then the pause when the crosshair is near.
    void Update(World* world) override;
    void ChooseDirection() override;
    float GetDuration() override;
    float GetSpeed() override { return GetWalkSpeed(); }
    /// Runs on or turns; never rests.
    void ChooseNextAction() override;

    float GetPauseCountdown() const { return m_PauseCountdown; }

protected:
    float m_PauseCountdown;  // seconds
};

/// A runner bean in a herd (class "RunnerBeanStampede", kind "Stampede").
class RunnerBeanStampede : public DabbetStampede
{
public:
    KEST_DECLARE_BEHAVIOUR(RunnerBeanStampede, "Stampede")

    void ChooseDirection() override;
};

/// A runner bean fleeing a shot (class "RunnerBeanRunPanic", kind "RunPanic").
class RunnerBeanRunPanic : public RunnerBeanRun
{
public:
    KEST_DECLARE_BEHAVIOUR(RunnerBeanRunPanic, "RunPanic")

    /// Nothing without a hunt owner.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Flees the way it faced.
    void ChooseDirection() override;
    float GetDuration() override { return 1.5f; }
    float GetSpeed() override { return GetRunSpeed(); }
};

/// A runner bean standing still (class "RunnerBeanPause", kind "Pause").
class RunnerBeanPause : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(RunnerBeanPause, "Pause")

    /// Back to the kind it paused out of once the timer has run out.
    void Update(World* world) override;
    float GetDuration() override;
};

// ---------------------------------------------------------------------------
// Egg plant
// ---------------------------------------------------------------------------

/// An egg plant wandering (class "EggPlantRun", kind "Run").
class EggPlantRun : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EggPlantRun, "Run")

    /// On screen longer than this it turns away from the crosshair and panics ...
    static constexpr float kTurnAfter = 1.0f;

    EggPlantRun()
        : DabbetRunningBehaviour(true, true),
          m_OnScreenAtEntry(0.0f),
          m_HideThreshold(0.0f),
          m_TurnCooldown(0.0f),
          m_OnScreenTime(0.0f),
          m_OffScreenTime(0.0f)
    {
    }
    /// The counters cleared, a hide threshold of three to six seconds; the running entry.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The running update, then hiding, calming down and turning away by the screen times.
    void Update(World* world) override;
    void ChooseDirection() override;
    float GetDuration() override;
    float GetSpeed() override { return GetWalkSpeed(); }
    /// The screen decides what an egg plant does next, not its timer.
    void ChooseNextAction() override {}

    float GetHideThreshold() const { return m_HideThreshold; }
    float GetTurnCooldown() const { return m_TurnCooldown; }
    float GetOnScreenTime() const { return m_OnScreenTime; }
    float GetOffScreenTime() const { return m_OffScreenTime; }

protected:
    /// East when the crosshair is left of the creature on screen, else West; the current
    /// direction without a crosshair.
    int32_t AwayFromCrosshair() const;

    float m_OnScreenAtEntry;  // the owner's on-screen time when this behaviour began
    float m_HideThreshold;    // seconds on screen before it hides
    float m_TurnCooldown;     // seconds before it may turn away again
    float m_OnScreenTime;     // seconds on screen in this behaviour
    float m_OffScreenTime;    // seconds off screen in this behaviour
};

/// An egg plant fleeing (class "EggPlantRunPanic", kind "RunPanic").
class EggPlantRunPanic : public EggPlantRun
{
public:
    KEST_DECLARE_BEHAVIOUR(EggPlantRunPanic, "RunPanic")

    /// Nothing without a hunt owner.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Flees the way it faced.
    void ChooseDirection() override;
    float GetDuration() override { return 1.5f; }
    float GetSpeed() override { return GetRunSpeed(); }
};

/// An egg plant coming up out of hiding (class "EggPlantPeek", kind "Peek").
class EggPlantPeek : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EggPlantPeek, "Peek")

    /// Looks round once up.
    void Update(World* world) override;
};

/// An egg plant in the ground (class "EggPlantHide", kind "Hide").
class EggPlantHide : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EggPlantHide, "Hide")

    /// Peeks once hidden, the timer has run out and the crosshair is away.
    void Update(World* world) override;
    /// Hidden once the hiding animation is over.
    bool RefusesHits() const override { return IsAnimationFinished(); }
    bool CanSwitchTo(const TypeId& key) const override;
    float GetDuration() override;
};

/// An egg plant looking round (class "EggPlantLook", kind "Look").
class EggPlantLook : public DabbetPlantStillBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(EggPlantLook, "Look")

    EggPlantLook() : m_bLookedRound(false) {}
    /// At rest on the first frame of its look.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Shows the look's last frame for a second spell, then hides from a near crosshair or runs.
    void Update(World* world) override;
    float GetDuration() override;

    bool HasLookedRound() const { return m_bLookedRound; }

private:
    bool m_bLookedRound;  // the second spell, on the last frame, is running
};
