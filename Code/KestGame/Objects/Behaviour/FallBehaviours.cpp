/*
 * Moves the player through the air and picks what follows on touching the ground. OnEnter sets the
 * starting velocity, and Update runs UpdateInput before it adjusts the motion and tests for
 * ground. The slams land through LandSlam, the fall and the propulsion outside runner mode through
 * RequestLandingExit, and the parachute chooses for itself. The fall and the parachute also have
 * joystick and gesture handlers, which steer, jump or request a slam; in runner mode these
 * handlers leave only the jump or the release.
 */
#include "KestGame/Objects/Behaviour/FallBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

#include <algorithm>
#include <cmath>

const float behaviourFall::kJumpDelay = 0.25f;
const char* const behaviourDownwardSlam::kTrailPath = "Particles/Emitters/SmashTrail.xml";
const float behaviourDownwardSlam::kFallLimit = -350.0f;

namespace
{
// Horizontal speeds up to this size count as standing still.
const float kEpsilon = 1.1920929e-7f;
const float kStickDeadZone = 0.2f;
const float kDeepFall = 68.0f;

/// The slams' extra fall acceleration per second.
const Vector2& SlamAcceleration()
{
    static const Vector2 s_Acceleration(0.0f, -900.0f);
    return s_Acceleration;
}

/// The landing of both slams: the shake, the slam dust, then "Idle" or "Run".
void LandSlam(GameCharacter* owner)
{
    // Unlike RequestLandingExit, a slam's landing does not look at the previous behaviour: the
    // setting alone chooses between "Idle" and "Run".
    GetGameObjectServices()->ShakeWorldCamera(SlamShake());
    owner->SpawnSlamDust();
    if (PlayerBehaviour::Settings()->StopOnLanding())
        SwitchToIdle(owner);
    else
        SwitchToRun(owner);
}
} // namespace

CameraShake SlamShake()
{
    CameraShake shake;
    shake.amplitude[0] = 5.0f;
    shake.amplitude[1] = 4.5f;
    shake.period[0] = 0.14f;
    shake.period[1] = 0.12f;
    shake.amplitudeStep[0] = -0.05f;
    shake.amplitudeStep[1] = -0.045f;
    shake.periodStep[0] = 0.002f;
    shake.periodStep[1] = 0.003f;
    shake.amplitudeFloor[0] = 3.5f;
    shake.amplitudeFloor[1] = 3.5f;
    shake.elapsed = 0.0f;
    return shake;
}

void RequestLandingExit(GameCharacter* owner)
{
    // WasInBehaviour skips "Fall" itself, so a character that ran off a ledge and fell still
    // counts as coming from "Run" and keeps running.
    if (!PlayerBehaviour::Settings()->StopOnLanding() || WasInBehaviourRun(owner) || WasInBehaviourSlide(owner))
        SwitchToRun(owner);
    else
        SwitchToIdle(owner);
}

// ---------------------------------------------------------------------------
// behaviourFall
// ---------------------------------------------------------------------------

void behaviourFall::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // Only a fall that begins with sideways motion gets the jump grace. The test uses the caller's
    // velocity, not the runner speed that may replace it below.
    m_bMoving = velocity.x < 0.0f || velocity.x > 0.0f;
    m_JumpDelay = m_bMoving ? kJumpDelay : 0.0f;
    Vector2 v = velocity;
    if (IsRunnerLevel())
        v = Vector2(owner->GetRunSpeed(), 0.0f);
    behaviour::OnEnter(v, false, true, true, true, true, true);
    PlaySkeletalAnimation("jump", false, true);
}

void behaviourFall::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    m_JumpDelay -= Step();
    if (owner->IsGrounded())
    {
        if (IsRunnerMode())
        {
            owner->SetFacing(1);
            SwitchToRun(owner);
        }
        else
        {
            RequestLandingExit(owner);
        }
        return;
    }
    // Measures the drop from the height at entry: a fall from y = 300 passes the limit of 68 just
    // below y = 232. While the fall stays active past it, each airborne update tries the air
    // special again and skips the steering below.
    if (Settings()->DeepFallAirSpecial && GetEnterPosition().y - OwnerPosition().y > kDeepFall)
    {
        owner->TryAirSpecial();
        return;
    }
    FacingCorrection();
    if (IsRunnerLevel())
        Steer(owner->GetRunSpeed());
}

// With the jump-once setting on a runner level, the jump count replaces the time limit, so the
// first jump may come at any point of the fall. The owner must not be null; UpdateJoystickInput
// checks it.
bool behaviourFall::IsJumpAllowed() const
{
    if (IsRunnerLevel() && Settings()->RunnerJumpOnce())
        return m_Owner->GetJumpCount() == 0;
    return m_JumpDelay > 0.0f;
}

void behaviourFall::SteerByStick(float x)
{
    GameCharacter* owner = m_Owner;
    const int side = x < -kStickDeadZone ? -1 : (x > kStickDeadZone ? 1 : 0);
    if (side == 0)
        return;
    // A character already facing the stick's side and moving by more than 1 keeps its speed.
    // Otherwise it gets the fixed swipe speed towards that side, however far the stick is tilted.
    if (!(owner->GetFacing() == side && std::fabs(owner->GetDisplacement().x) > 1.0f))
        Steer(Settings()->SwipeJumpMinX * float(side));
    if (owner->GetFacing() != side)
        TurnAround(false, true);
}

void behaviourFall::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        if (ButtonPressed(kButtonJump) && IsJumpAllowed())
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    const float x = Axis(0);
    SteerByStick(x);
    if (ButtonPressed(kButtonJump))
    {
        // The same button jumps during the grace and tries the air special after it. A stick to
        // the left forces a jump to the left; any other position uses the facing, which
        // SteerByStick may just have changed.
        if (m_JumpDelay > 0.0f)
            JumpWithPair(x < -kStickDeadZone ? -1.0f : float(owner->GetFacing()));
        else
            owner->TryAirSpecial();
    }
    if (ButtonPressed(kButtonSlide) && Settings()->SlamEnabled)
        SwitchToDownwardSlam(owner);
}

void behaviourFall::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameSettings* settings = Settings();
    if (IsRunnerMode())
    {
        Vector2 touch;
        // Only the presence of a touch matters here, not its position. The grace is tested first,
        // so no touch is read once it has run out.
        if (m_JumpDelay > 0.0f && ReadTouch(&touch))
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    switch (gesture)
    {
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        if (m_JumpDelay > 0.0f)
            AirJump(GetSwipeJumpVelocity());
        break;
    case GestureHandler::SwipeSideways:
    {
        const float s = SwipeSidewaysSpeed();
        // A swipe along the facing changes nothing while the character already moves; it only
        // starts one that has no sideways speed.
        if (std::fabs(Velocity().x) <= kEpsilon)
            Steer(s);
        if ((s < 0.0f && owner->GetFacing() == 1) || (s > 0.0f && owner->GetFacing() == -1))
        {
            TurnAround(false, true);
            // Steering again after the turn makes the swipe's speed the last one applied.
            Steer(s);
        }
        break;
    }
    case GestureHandler::SwipeDown:
        if (settings->SlamEnabled)
            SwitchToDownwardSlam(owner);
        break;
    case GestureHandler::Tap:
        if (settings->TapAirSpecial(owner))
            owner->TryAirSpecial();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The slams
// ---------------------------------------------------------------------------

behaviourDownwardSlam::~behaviourDownwardSlam()
{
    // The trail is a member, destroyed only after this body, so it is still intact while it is
    // detached from the owner.
    if (m_Trail.GetParent())
        m_Trail.SetParent(nullptr);
}

void behaviourDownwardSlam::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // The slam starts with a short hop upwards; Update adds the extra pull only once the rise is
    // over.
    behaviour::OnEnter(Vector2(0.0f, 230.0f), false, true, true, true, true, true);
    // A failed load is no obstacle to the slam: the flag keeps Update from playing the trail, and
    // the rest runs as usual.
    m_bTrailLoaded = GetGameObjectServices()->CreateEmitter("KestGame/Objects/Behaviour", kTrailPath, &m_Trail) != 0;
    if (!m_bTrailLoaded)
        return;
    if (m_Trail.GetParent())
        m_Trail.SetParent(nullptr);
    m_Trail.SetParent(owner);
    m_Trail.SetPosition(5.0f, 0.0f, 0.0f);
    m_Trail.UpdateDepthSort();
}

void behaviourDownwardSlam::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    const Vector2 v = Velocity();
    if (v.y <= 0.0f)
    {
        // The state test starts the trail when it is not playing, instead of restarting it on each
        // update.
        if (m_bTrailLoaded && m_Trail.GetState() != kSceneNodePlaying)
            m_Trail.Play();
        // The limit stops the extra pull but does not clamp the speed. At 1/60 s a step adds -15,
        // so a speed of exactly -350 still becomes -365, and only then does the pull end.
        if (v.y >= kFallLimit)
            owner->SetVelocity(v + SlamAcceleration() * Step(), false, true);
    }
    if (owner->IsGrounded())
        LandSlam(owner);
}

void behaviourSuperDownwardSlam::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 400.0f), false, true, true, true, true, true);
}

// Works like the plain slam but without a trail or a fall limit, so the extra pull goes on until
// landing.
void behaviourSuperDownwardSlam::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    const Vector2 v = Velocity();
    if (v.y <= 0.0f)
        owner->SetVelocity(v + SlamAcceleration() * Step(), false, true);
    if (owner->IsGrounded())
        LandSlam(owner);
}

// ---------------------------------------------------------------------------
// behaviourPropelBackwards
// ---------------------------------------------------------------------------

void behaviourPropelBackwards::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(velocity, false, true, false, true, true, true);
    // Sets the sprite unmirrored, whichever way the character faces or is thrown.
    if (KestSpriteHandle* sprite = m_BodySprite.Get())
        sprite->SetScale(1.0f, 1.0f, 1.0f);
}

void behaviourPropelBackwards::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    if (!owner->IsGrounded())
        return;
    if (IsRunnerMode())
    {
        // Facing and velocity change only once the switch has been accepted; a refused request
        // leaves the motion as it was. The request itself still carries the speed of the
        // propulsion.
        if (SwitchToRun(owner))
        {
            owner->SetFacing(1);
            owner->SetVelocity(Vector2(0.0f, 0.0f), false, true);
        }
    }
    else
    {
        RequestLandingExit(owner);
    }
}

// ---------------------------------------------------------------------------
// behaviourParachute
// ---------------------------------------------------------------------------

const Vector2& behaviourParachute::DriftVelocity()
{
    static const Vector2 s_Velocity(190.0f, -20.0f);
    return s_Velocity;
}

void behaviourParachute::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(velocity, false, true, true, true, true, true);
    // Read after the base entry, so it judges the velocity the character really has then. Without
    // sideways speed the parachute sinks straight down until the player steers.
    m_bStillAir = std::fabs(Velocity().x) <= 0.0001f;
}

void behaviourParachute::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    const Vector2 v = Velocity();
    if (owner->IsGrounded())
    {
        // Standing still is not enough for "Idle": the settings must also stop the character on
        // landing.
        if (std::fabs(v.x) <= kEpsilon && Settings()->StopOnLanding())
            SwitchToIdle(owner);
        else
            SwitchToRun(owner);
    }
    else
    {
        const int facing = owner->GetFacing();
        const int side = facing == -1 ? GameCharacter::kSensorLeft : GameCharacter::kSensorRight;
        if (owner->IsFacingMotion())
        {
            // Touching terrain or a game object on the facing side turns the character round, so
            // the parachute drifts back from walls.
            if (owner->IsSensorTouching(kCategoryGameObjectHandle | kCategoryTerrain, side, true))
                TurnAround(true, true);
        }
        else
        {
            TurnAround(false, true);
        }
    }
    const Vector2& drift = DriftVelocity();
    // The velocity is written anew on each update, so the sinking speed stays at -20 instead of
    // building up. The facing is read after any turn above: after turning left at a wall, the
    // drift is -190.
    owner->SetVelocity(Vector2(m_bStillAir ? 0.0f : drift.x * float(owner->GetFacing()), drift.y), false, true);
}

// Leaves the parachute: with no sideways speed it falls, otherwise it jumps with the current
// velocity. Both input handlers check the owner before calling it.
void behaviourParachute::Release()
{
    GameCharacter* owner = m_Owner;
    if (std::fabs(Velocity().x) <= kEpsilon)
        SwitchToFall(owner);
    else
        owner->Jump(Velocity());
}

void behaviourParachute::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        if (ButtonPressed(kButtonJump))
            Release();
        return;
    }
    const float x = Axis(0);
    const int side = x < -kStickDeadZone ? -1 : (x > kStickDeadZone ? 1 : 0);
    if (side != 0)
    {
        if (owner->GetFacing() != side)
            TurnAround(false, true);
        // Steering ends the still air for the rest of this behaviour, as only OnEnter can set the
        // flag again. The tilt gives only the direction; the drift speed stays 190.
        m_bStillAir = false;
    }
    if (ButtonPressed(kButtonJump))
        Release();
    if (ButtonPressed(kButtonSlide) && Settings()->SlamEnabled)
        SwitchToDownwardSlam(owner);
}

void behaviourParachute::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        if (gesture == GestureHandler::Tap)
            Release();
        return;
    }
    switch (gesture)
    {
    case GestureHandler::SwipeSideways:
    {
        const float x = GestureVelocity().x;
        if ((x < 0.0f && owner->GetFacing() == 1) || (x > 0.0f && owner->GetFacing() == -1))
            TurnAround(true, true);
        // Cleared for a swipe to either side, so even one along the current facing starts the
        // drift.
        m_bStillAir = false;
        break;
    }
    case GestureHandler::SwipeDown:
        if (Settings()->SlamEnabled)
            SwitchToDownwardSlam(owner);
        break;
    case GestureHandler::Tap:
        Release();
        break;
    default:
        break;
    }
}
