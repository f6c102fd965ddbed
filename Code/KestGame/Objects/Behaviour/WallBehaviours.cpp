/*
 * Moves the player along walls, with one behaviour in charge at a time. OnEnter sets the starting
 * velocity or gravity scale, then Update handles input before it checks whether the move is over.
 * A grab times out into the slide; a scurry becomes the slide when its upward speed is spent, or
 * the flip when a ledge is found; the slide ends in a fall, a run or idle. The scurry stores the
 * ledge on the character as its climb target, and the flip steers by that target. Runner mode
 * replaces swipes with a plain touch and changes what follows a landing.
 */
#include "KestGame/Objects/Behaviour/WallBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Input/GestureHandler.h"

#include <cmath>

const float behaviourWallGrab::kGrabTime = 1.0f;
const float behaviourWallSlideDown::kGravityScale = 0.2f;
const float behaviourWallSlideDown::kFastGravityScale = 0.8f;
const float behaviourWallFlip::kHangTime = 0.1f;
const float behaviourWallFlip::kApproachHalfLife = 0.125f;

namespace
{
const float kStickDeadZone = 0.2f;
} // namespace

// ---------------------------------------------------------------------------
// Shared controls
// ---------------------------------------------------------------------------

void WallBehaviour::WallJump()
{
    if (!m_Owner || !IsRunnerMode() || !Settings()->WallControlsEnabled())
        return;
    float pairX = 0.0f;
    float pairY = 0.0f;
    Settings()->GetJumpPair(&pairX, &pairY);
    // The character faces the wall, so the facing is negated to push away from it: a pair of (123,
    // 700) with facing 1 becomes (-123, 700), with facing -1 it stays (123, 700).
    Jump(Vector2(-float(m_Owner->GetFacing()) * pairX, pairY));
}

void WallBehaviour::SwipeOffJump(int32_t gesture)
{
    // Needs a valid m_Owner, which the calling gesture handlers test beforehand.
    if (gesture != GestureHandler::SwipeSideways && gesture != GestureHandler::SwipeUpDiagonal)
        return;
    const float x = GestureVelocity().x;
    const int facing = m_Owner->GetFacing();
    // Away from the wall means the swipe's x has the opposite sign to the facing. An x of exactly
    // 0 matches neither case and gives no jump.
    if ((facing == 1 && x < 0.0f) || (facing == -1 && x > 0.0f))
        AirJump(GetSwipeJumpVelocity());
}

// ---------------------------------------------------------------------------
// behaviourWallGrab
// ---------------------------------------------------------------------------

void behaviourWallGrab::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    // The caller's velocity is ignored and the base gets zero, so no speed is carried into the
    // hold.
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, true, true, true, true, true);
    // Reaching a wall renews the air moves: the special count starts again at 0 and the side kick
    // becomes available.
    m_Owner->SetAirSpecialCount(0);
    m_Owner->SetSideKickAvailable(true);
    SetGravityScale(0.0f);
    // The hold is timed from here; a value left from an earlier grab would cut it short.
    m_Elapsed = 0.0f;
}

void behaviourWallGrab::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    m_Elapsed += Step();
    // With steps of 0.25 s the fourth update reaches 1.0 and starts the slide.
    if (m_Elapsed >= kGrabTime)
        SwitchToWallSlideDown(m_Owner);
}

void behaviourWallGrab::UpdateJoystickInput()
{
    if (!m_Owner)
        return;
    // A push of 0.2 or less is ignored, so a stick that rests slightly off centre does not start a
    // climb.
    if (Axis(1) > kStickDeadZone)
        SwitchToWallScurry(m_Owner);
    if (ButtonPressed(kButtonJump))
        WallJump();
    if (ButtonPressed(kButtonSlide))
        SwitchToWallSlideDown(m_Owner);
}

void behaviourWallGrab::UpdateGestureInput(int32_t gesture)
{
    if (!m_Owner || !Settings()->WallControlsEnabled())
        return;
    // In runner mode the touch alone decides; its position is not used and the gesture is never
    // looked at.
    if (IsRunnerMode())
    {
        Vector2 point;
        if (ReadTouch(&point))
            WallJump();
        return;
    }
    SwipeOffJump(gesture);
    if (gesture == GestureHandler::SwipeDown)
        SwitchToWallSlideDown(m_Owner);
}

// ---------------------------------------------------------------------------
// behaviourWallSlideDown
// ---------------------------------------------------------------------------

void behaviourWallSlideDown::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, true, true, true, true, true);
    SetGravityScale(kGravityScale);
    // Example: corners at x 100 and 140 give 40 * 0.5 + 16 = 36. fabs keeps the length positive
    // whichever corner lies further right, as Update applies the direction through the facing.
    m_ProbeLength = std::fabs(m_Owner->GetFrontTopCorner().x - m_Owner->GetRearTopCorner().x) * 0.5f + 16.0f;
}

void behaviourWallSlideDown::Update(World* world)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    // A pending key left after the input was handled ends the update here, so the checks below
    // cannot put a fall, run or idle in its place.
    if (!GameCharacter::IsEmptyKey(owner->GetPendingKey()))
        return;
    const Vector2 from = owner->GetBasePosition();
    Vector2 hit;
    GameObject* hitObject = nullptr;
    // Casts from the base position towards the faced wall. Only the miss matters: it means the
    // wall has ended, and the hit point and object are not used.
    if (!GetGameObjectServices()->RayCastDefault(world, from, Vector2(float(owner->GetFacing()) * m_ProbeLength, 0.0f),
                                                 &hit, &hitObject))
        SwitchToFall(owner);
    if (owner->IsGrounded())
    {
        if (IsRunnerMode())
        {
            // The slide may have faced either way; after a landing in runner mode the character
            // faces 1 again, but only if the switch to the run succeeded.
            if (SwitchToRun(owner))
                owner->SetFacing(1);
        }
        else
        {
            SwitchToIdle(owner);
        }
    }
}

void behaviourWallSlideDown::UpdateJoystickInput()
{
    if (!m_Owner)
        return;
    // Pulling down raises the gravity scale from 0.2 to 0.8. Letting go does not lower it again;
    // OnEnter sets 0.2 for the next slide.
    if (Axis(1) < -kStickDeadZone)
        SetGravityScale(kFastGravityScale);
    if (ButtonPressed(kButtonJump))
        WallJump();
}

void behaviourWallSlideDown::UpdateGestureInput(int32_t gesture)
{
    if (!m_Owner)
        return;
    if (IsRunnerMode())
    {
        Vector2 point;
        if (ReadTouch(&point))
            WallJump();
        return;
    }
    SwipeOffJump(gesture);
    if (gesture == GestureHandler::SwipeDown)
        SetGravityScale(kFastGravityScale);
}

// ---------------------------------------------------------------------------
// behaviourWallScurry
// ---------------------------------------------------------------------------

const Vector2& behaviourWallScurry::EntryVelocity()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised, and the returned reference stays valid.
    static const Vector2 s_Velocity(0.0f, 500.0f);
    return s_Velocity;
}

void behaviourWallScurry::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(EntryVelocity(), false, true, true, true, true, true);
}

void behaviourWallScurry::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    // There is no timer: the climb lasts until the entry speed of 500 is used up. A pull of 1000
    // per second squared would take 0.5 s.
    if (Velocity().y <= 0.0f)
    {
        SwitchToWallSlideDown(owner);
        return;
    }
    bool wallAhead = false;
    bool ledgeFound = false;
    Vector2 ledge;
    owner->ProbeLedge(&wallAhead, &ledgeFound, &ledge);
    // The energy is checked before the switch is tried, and the ledge is stored only when the
    // switch succeeds, so a refused flip leaves the old climb target alone.
    if (ledgeFound && CanAffordWallFlip(owner->GetCharacterDefinition(), owner->GetEnergy()) &&
        !IsInBehaviourWallFlip(owner) && SwitchToWallFlip(owner))
        owner->SetClimbTarget(ledge);
}

void behaviourWallScurry::UpdateJoystickInput()
{
    if (!m_Owner)
        return;
    if (ButtonPressed(kButtonJump))
        WallJump();
    if (ButtonPressed(kButtonSlide))
        SwitchToWallSlideDown(m_Owner);
}

void behaviourWallScurry::UpdateGestureInput(int32_t gesture)
{
    if (!m_Owner)
        return;
    if (IsRunnerMode())
    {
        Vector2 point;
        if (ReadTouch(&point))
            WallJump();
        return;
    }
    SwipeOffJump(gesture);
}

// ---------------------------------------------------------------------------
// behaviourWallFlip
// ---------------------------------------------------------------------------

float behaviourWallFlip::LaunchSpeed(float gravity, float height)
{
    // From v * v = 2 * g * h: gravity 1000 and height 20 give sqrt(40000) = 200. The test keeps a
    // negative product away from sqrt, which would return NaN.
    const float square = 2.0f * gravity * height;
    return square > 0.0f ? std::sqrt(square) : 0.0f;
}

void behaviourWallFlip::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float h = owner->GetClimbTarget().y - owner->GetBasePosition().y + owner->GetFootOffset();
    // The speed is worked out from the unscaled gravity, so it fits the height only while the
    // gravity scale is 1.
    behaviour::OnEnter(Vector2(0.0f, LaunchSpeed(Settings()->GetGravity(), h)), false, true, true, true, true, true);
    m_Elapsed = 0.0f;
}

void behaviourWallFlip::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    // Tested before the approach below, so a character that has landed is no longer pulled towards
    // the climb target.
    if (owner->IsGrounded())
    {
        owner->SpawnLandDust();
        if (IsRunnerMode())
            SwitchToRun(owner);
        else
            SwitchToIdle(owner);
        return;
    }
    if (Velocity().y <= 0.0f)
    {
        // m_Elapsed grows only once the rise is over, so 0 marks the first update at the top. With
        // steps of 0.05 s, that update turns gravity off, the second changes nothing, and the
        // third finds 0.1 s and turns it on again.
        if (m_Elapsed == 0.0f)
            SetGravityScale(0.0f);
        else if (m_Elapsed >= kHangTime)
            SetGravityScale(1.0f);
        const float dt = Step();
        m_Elapsed += dt;
        const Vector2 position = OwnerPosition();
        // f is the share of the remaining horizontal distance covered in this step: x 100, target
        // 140 and f 0.25 give 110. y is handed back unchanged, so the height is left to velocity
        // and gravity.
        const float f = HalfLifeBlend(kApproachHalfLife, dt);
        const float xy[2] = {position.x + f * (owner->GetClimbTarget().x - position.x), position.y};
        owner->SetPosition2D(xy);
    }
}
