#include "KestGame/Objects/Behaviour/AirBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Input/GestureHandler.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

const float behaviourJumping::kMassDivisor = 2.9675515f;
const float behaviourAirSideKick::kSpeed = 250.0f;
const float behaviourAirSideKick::kKickTime = 0.3f;
const float behaviourAirDash::kSpeed = 250.0f;
const float behaviourAirDash::kVerticalSpeed = 250.0f;

namespace
{
const float kEpsilon = 1.1920929e-7f;
const float kStickDeadZone = 0.2f;
const float kDeepFall = 68.0f;

/// The running jump's boosts: runner mode and otherwise.
const Vector2 kRunnerBoost(0.0f, 65.0f);
const Vector2 kRunnerDecay(1.0f, 0.96f);
const Vector2 kBoost(0.0f, 89.0f);
const Vector2 kDecay(1.0f, 0.9f);
/// The air dash's runner-mode boost.
const Vector2 kDashBoost(300.0f, 30.0f);
const Vector2 kDashDecay(0.87f, 1.0f);

Vector2 Scale(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x * b.x, a.y * b.y);
}

/// The drag's direction lies flat enough to steer: its normalised y strictly inside
/// (-0.7, 0.4).
bool IsFlatDrag(const Vector2& d)
{
    const float length = FastSqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.0f))
        return false;
    const float y = d.y / length;
    return y > -0.7f && y < 0.4f;
}

/// The drag points against the facing.
bool AgainstFacing(float x, int facing)
{
    return (x < 0.0f && facing == 1) || (x > 0.0f && facing == -1);
}
} // namespace

float JumpBoostFrameFactor(float step)
{
    const float frames = 60.0f * step;
    return frames <= 1.0f ? 1.0f : 1.0f + 0.45f * (std::min(frames, 2.0f) - 1.0f);
}

// ---------------------------------------------------------------------------
// behaviourJumping
// ---------------------------------------------------------------------------

void behaviourJumping::SetBoostForMode(bool runner)
{
    m_Boost = runner ? kRunnerBoost : kBoost;
    m_Decay = runner ? kRunnerDecay : kDecay;
}

void behaviourJumping::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    Vector2 v = velocity;
    if (IsRunnerLevel())
        v.x = m_Owner->GetRunSpeed();
    behaviour::OnEnter(v, false, true, true, true, true, true);
    m_FallStep = 0.0f;
    m_bSwipeDoubleJumpUsed = false;
    m_bReleased = false;
    m_bDragStartNeeded = true;
    m_EntrySpeedX = Velocity().x;
    m_JetPackDelay = 0.15f;
    SetBoostForMode(IsRunnerMode());
    PlaySkeletalAnimation("jump", false, false);
}

void behaviourJumping::Boost(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (std::fabs(m_EntrySpeedX) > kEpsilon)
        Steer(Velocity().x < 0.0f ? -std::fabs(m_EntrySpeedX) : std::fabs(m_EntrySpeedX));
    if (!held)
    {
        m_bReleased = true;
        return;
    }
    if (m_bReleased)
    {
        if (owner->GetAirSpecialCount() == 0)
            owner->TryAirSpecial();
        return;
    }
    if (Velocity().y <= 0.0f)
        return;
    m_Boost = Scale(m_Boost, m_Decay);
    b2Body* body = owner->GetBox2DBody();
    const float mass = body ? body->GetMass() : 0.0f;
    owner->ApplyImpulse(m_Boost * (mass / kMassDivisor * JumpBoostFrameFactor(Step())));
}

void behaviourJumping::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    const bool runner = IsRunnerMode();
    if (!runner)
        FacingCorrection();
    if (Velocity().y < 0.0f)
        m_FallStep = Step();
    if (owner->IsGrounded())
    {
        owner->SpawnLandDust();
        if (SwitchToRun(owner) && runner)
            owner->SetFacing(1);
    }
    else if (Settings()->DeepFallAirSpecial && GetEnterPosition().y - OwnerPosition().y > kDeepFall)
    {
        owner->TryAirSpecial();
    }
}

void behaviourJumping::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameSettings* settings = Settings();
    if (owner->GetGestureCode() == GestureHandler::SwipeSideways && GestureVelocity().x > 0.0f)
    {
        SwitchToRunKnife(owner);
        return;
    }
    const float x = Axis(0);
    (void)Axis(1);
    if (IsRunnerMode())
    {
        Aim(false);
        if (ControlMethod() == kControlJoystick && ButtonHeld(kButtonSlide))
        {
            SwitchToRunKnife(owner);
            return;
        }
        Boost(ButtonHeld(kButtonJump));
        if (ButtonPressed(kButtonJump) && !owner->TryAirSpecial())
        {
            static const Vector2 s_RunnerDoubleJump(256.0f, 750.0f);
            CharacterDefinition* definition = owner->GetCharacterDefinition();
            if (CanAffordDoubleJump(definition, owner->GetEnergy()))
                SwitchToDoubleJump(owner, Vector2(std::max(s_RunnerDoubleJump.x, std::fabs(Velocity().x)) *
                                                      float(owner->GetFacing()),
                                                  s_RunnerDoubleJump.y));
            else if (CanAffordMechHover(definition, owner->GetEnergy()))
                SwitchToMechHover(owner);
        }
        return;
    }
    Vector2 v = Velocity();
    for (int side = -1; side <= 1; side += 2)
    {
        const bool pushed = side < 0 ? x < -kStickDeadZone : x > kStickDeadZone;
        const bool alreadyMoving = owner->GetFacing() == side && v.x * float(side) > 0.0f;
        if (!pushed || alreadyMoving)
            continue;
        v.x = settings->SwipeJumpMaxX * float(side);
        Steer(v.x);
        m_EntrySpeedX = v.x;
        owner->SetFacing(side);
        ResetBodySprite(true, false);
    }
    if (ButtonHeld(kButtonJump))
        Boost(true);
    if (ButtonPressed(kButtonJump) && !owner->TryAirSpecial())
        SwitchToDoubleJump(owner, Vector2(v.x, settings->SwipeJumpMaxY));
    if (ButtonPressed(kButtonAttack) && settings->SlamEnabled && HasBehaviourDownwardSlam(owner->GetCharacterDefinition()))
        SwitchToDownwardSlam(owner);
    if (ButtonPressed(kButtonSlide) && owner->IsSideKickAvailable() &&
        HasBehaviourAirSideKick(owner->GetCharacterDefinition()))
        SwitchToAirSideKick(owner);
    Aim(false);
}

void behaviourJumping::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameSettings* settings = Settings();
    Vector2 touch;
    const bool down = ReadTouch(&touch);
    Boost(down);
    if (IsRunnerMode())
    {
        Boost(down);
        return;
    }

    // Drag steering.
    if (!down)
    {
        m_bDragStartNeeded = true;
    }
    else if (m_bDragStartNeeded)
    {
        m_DragStart = touch;
        m_bDragStartNeeded = false;
    }
    else
    {
        const Vector2 d = touch - m_DragStart;
        if (std::fabs(Velocity().x) > kEpsilon && !AgainstFacing(d.x, owner->GetFacing()))
        {
            m_bDragStartNeeded = true;
        }
        else if (std::fabs(d.x) >= 5.0f && IsFlatDrag(d))
        {
            if (AgainstFacing(d.x, owner->GetFacing()))
                TurnAround(false, true);
            Steer(settings->SwipeJumpMaxX * (d.x < 0.0f ? -1.0f : 1.0f));
            owner->ClearTouchState(true);
            m_bTouchLifted = false;
            m_bDragStartNeeded = true;
        }
    }

    if (!m_bReleased)
    {
        m_JetPackDelay = 0.15f;
        owner->ClearTouchState(true);
        return;
    }
    if (down)
    {
        if (m_JetPackDelay > 0.0f)
            m_JetPackDelay -= Step();
        if (m_JetPackDelay <= 0.0f && settings->HoldForJetPack)
            SwitchToJetPack(owner);
    }
    else
    {
        m_bTouchLifted = true;
    }

    const int facing = owner->GetFacing();
    const float gestureX = GestureVelocity().x;
    switch (gesture)
    {
    case GestureHandler::SwipeSideways:
    {
        const float s = SwipeSidewaysSpeed();
        if (std::fabs(Velocity().x) <= kEpsilon)
            Steer(s);
        if (settings->AirSideKickOnSwipe && m_bTouchLifted && owner->IsSideKickAvailable() &&
            s * float(facing) > 0.0f)
            SwitchToAirSideKick(owner);
        break;
    }
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        if (settings->SwipeDoubleJump && !m_bSwipeDoubleJumpUsed && m_FallStep <= 1.0f)
        {
            float pairX = 0.0f;
            float pairY = 0.0f;
            settings->GetJumpPair(&pairX, &pairY);
            const float sign = gestureX < 0.0f ? -1.0f : 1.0f;
            owner->SetVelocity(Vector2(std::max(pairX, std::fabs(Velocity().x)) * sign, pairY), false, true);
            owner->PlayFlick();
            m_bSwipeDoubleJumpUsed = true;
            m_bReleased = false;
            SetBoostForMode(false);
            return;
        }
        if (settings->UpSwipeAlwaysAirSpecial(owner))
            owner->TryAirSpecial();
        if (gesture == GestureHandler::SwipeUp)
        {
            if (gestureX * float(facing) > 0.0f && settings->UpSwipeAirSpecial)
                owner->TryAirSpecial();
        }
        else
        {
            const float s = SwipeSidewaysSpeed();
            if (std::fabs(Velocity().x) <= kEpsilon)
            {
                Steer(s);
            }
            else if (AgainstFacing(s, facing))
            {
                TurnAround(false, true);
                Steer(s);
            }
            else if (settings->DiagonalSwipeAirSpecial)
            {
                owner->TryAirSpecial();
            }
        }
        break;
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
// behaviourJumpStanding
// ---------------------------------------------------------------------------

void behaviourJumpStanding::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    behaviourJumping::OnEnter(Vector2(0.0f, velocity.y), false, true, true, true, true, true);
}

void behaviourJumpStanding::Update(World* world)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    behaviourJumping::Update(world);
    if (owner->IsGrounded())
    {
        owner->SpawnLandDust();
        if (Settings()->StopOnLanding())
            SwitchToIdle(owner);
        else
            SwitchToRun(owner);
    }
}

// ---------------------------------------------------------------------------
// behaviourDoubleJump
// ---------------------------------------------------------------------------

void behaviourDoubleJump::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(velocity, false, true, true, true, true, true);
    PlaySkeletalAnimation("double_jump", false, false);
}

void behaviourDoubleJump::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    FacingCorrection();
    if (owner->IsGrounded() && GameCharacter::IsEmptyKey(owner->GetPendingKey()))
    {
        owner->SpawnLandDust();
        SwitchToRun(owner);
    }
}

void behaviourDoubleJump::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (owner->GetGestureCode() == GestureHandler::SwipeSideways && GestureVelocity().x > 0.0f)
        SwitchToRunKnife(owner);
    if (ControlMethod() == kControlJoystick && ButtonHeld(kButtonSlide))
        SwitchToRunKnife(owner);
    if (!IsRunnerMode())
    {
        const float x = Axis(0);
        if ((x < -kStickDeadZone && owner->GetFacing() != -1) || (x > kStickDeadZone && owner->GetFacing() != 1))
            TurnAround(true, true);
    }
    Aim(false);
}

void behaviourDoubleJump::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (gesture == GestureHandler::SwipeSideways || gesture == GestureHandler::SwipeUpDiagonal)
    {
        const float s = SwipeSidewaysSpeed();
        if (std::fabs(Velocity().x) <= kEpsilon)
            Steer(s);
        if (AgainstFacing(s, owner->GetFacing()))
        {
            TurnAround(false, true);
            Steer(s);
        }
    }
    else if (gesture == GestureHandler::SwipeDown && Settings()->SlamEnabled)
    {
        SwitchToDownwardSlam(owner);
    }
}

// ---------------------------------------------------------------------------
// behaviourAirSideKick
// ---------------------------------------------------------------------------

void behaviourAirSideKick::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    owner->SetSideKickAvailable(false);
    const float speed = std::max(0.0f, std::min(std::fabs(Velocity().x) + kSpeed, owner->GetRunSpeed() + kSpeed)) *
                        float(owner->GetFacing());
    behaviour::OnEnter(Vector2(speed, 0.0f), true, true, true, true, true, true);
    m_KickTime = kKickTime;
}

void behaviourAirSideKick::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    m_KickTime -= Step();
    if (m_KickTime <= 0.0f)
        SwitchToJump(owner);
    if (!IsRunnerMode())
        FacingCorrection();
    if (owner->IsGrounded())
    {
        owner->SpawnLandDust();
        SwitchToRun(owner);
    }
}

// ---------------------------------------------------------------------------
// behaviourAirDash
// ---------------------------------------------------------------------------

void behaviourAirDash::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    m_EntrySpeedX = owner->GetRunSpeed() + kSpeed * float(owner->GetFacing());
    m_Boost = IsRunnerMode() ? kDashBoost : Vector2(0.0f, 0.0f);
    behaviour::OnEnter(Vector2(m_EntrySpeedX, kVerticalSpeed), false, true, true, true, true, true);
}

void behaviourAirDash::Boost(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    Steer(m_EntrySpeedX);
    if (!held)
    {
        SwitchToJump(owner);
        return;
    }
    m_Boost = Scale(m_Boost, kDashDecay);
    owner->ApplyImpulse(m_Boost);
}

void behaviourAirDash::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    if (!IsRunnerMode())
        FacingCorrection();
    if (owner->IsGrounded())
    {
        owner->SpawnLandDust();
        SwitchToRun(owner);
    }
}

void behaviourAirDash::UpdateJoystickInput()
{
    if (IsRunnerMode())
        Boost(ButtonHeld(kButtonJump));
}

void behaviourAirDash::UpdateGestureInput(int32_t gesture)
{
    (void)gesture;
    if (!IsRunnerMode())
        return;
    Vector2 touch;
    Boost(ReadTouch(&touch));
}
