/*
 * Keeps the player airborne by writing a new velocity to the owner as input arrives. Entering a
 * flying behaviour resets its lift or thrust and passes a start velocity to the base class; after
 * that the input handlers feed the jump button, or a touch for the jet pack, into the thrust code.
 * That code adds up acceleration over Step() and caps the result, with positive y pointing up. The
 * lift is itself added to the current vertical speed at each step, so a long press climbs faster
 * and faster until the cap. The mech's hover and the jet pack's free flight hand over to running
 * once the owner is grounded.
 */
#include "KestGame/Objects/Behaviour/FlyingBehaviours.h"

#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestEngine/Base/Graphics/KestMesh2D.h"

#include <algorithm>
#include <cmath>

const float behaviourMechHover::kFuel = 2.0f;
const float behaviourMechHover::kLiftGrowth = 575.0f;
const float behaviourMechHover::kCeiling = -5.0f;
const float behaviourMechHover::kGravityScale = 0.75f;
const float behaviourJetPackHover::kMinimumAngle = 10.0f;
const float behaviourJetPackHover::kMaximumAngle = 170.0f;
const float behaviourJetPackHover::kTurnRate = 500.0f;
const float behaviourJetPackHover::kLiftGrowth = 575.0f;
const float behaviourJetPackHover::kGravityScale = 0.85f;
const float behaviourJetPackHover::kVerticalLimit = 500.0f;
const float behaviourJetPack::kThrustX = 15000.0f;
const float behaviourJetPack::kThrustY = 500.0f;
const float behaviourJetPack::kLimit = 500.0f;
const float behaviourHeliFly::kEntryLift = 150.0f;
const float behaviourHeliFly::kLiftGrowth = 575.0f;
const float behaviourHeliFly::kVerticalLimit = 700.0f;
const float behaviourHeliFly::kGravityScale = 0.75f;

namespace
{
// Horizontal speeds at or below this count as standing still when the jet pack judges a drag.
const float kEpsilon = 1.1920929e-7f;
} // namespace

// ---------------------------------------------------------------------------
// behaviourMechHover
// ---------------------------------------------------------------------------

const TypeName& behaviourMechHover::FlameName()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. InitialiseConstants in the header calls this to have the name built early.
    static const TypeName s_Name("MechHoverFlame");
    return s_Name;
}

// Refills the fuel, which happens nowhere else here, and passes on the velocity the owner arrives
// with, so a fall carries over into the hover.
void behaviourMechHover::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    m_Lift = Vector2(0.0f, 0.0f);
    m_Fuel = kFuel;
    behaviour::OnEnter(velocity, false, true, true, true, true, true);
    PlaySkeletalAnimation("hover", true, true);
}

// Burns fuel while the button is held and brakes the fall. Letting go, or running dry, pauses the
// flame, restores full gravity and clears the lift, so the next press builds up from zero again.
// The fuel can be spread over several presses.
void behaviourMechHover::Thrust(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (held && m_Fuel > 0.0f)
    {
        const float dt = Step();
        SetGravityScale(kGravityScale);
        owner->PlaySceneNodeResource(FlameName().name.CStr());
        // The fuel is tested before it is spent, so the last step may leave it slightly below
        // zero.
        m_Fuel -= dt;
        m_Lift.y += kLiftGrowth * dt;
        const Vector2 v = Velocity();
        // The cap is negative, so thrusting slows the descent but never turns it into a climb.
        // With a step of 0.02 the lift grows by 11.5: a fall of -100 becomes -88.5, then -65.5 as
        // the lift reaches 23, and ends at -5 (gravity left aside).
        owner->SetVelocity(Vector2(v.x, std::min(v.y + m_Lift.y, kCeiling)), false, true);
        return;
    }
    owner->PauseSceneNodeResource(FlameName().name.CStr());
    SetGravityScale(1.0f);
    m_Lift.y = 0.0f;
}

void behaviourMechHover::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (m_Owner->IsGrounded())
    {
        m_Owner->SpawnLandDust();
        SwitchToRun(m_Owner);
    }
}

void behaviourMechHover::UpdateJoystickInput()
{
    if (!IsRunnerMode())
        return;
    Aim(false);
    Thrust(ButtonHeld(kButtonJump));
}

// ---------------------------------------------------------------------------
// behaviourJetPackHover
// ---------------------------------------------------------------------------

const TypeName& behaviourJetPackHover::FlameName()
{
    static const TypeName s_Name("JetPackHoverFlame");
    return s_Name;
}

const TypeName& behaviourJetPackHover::JetName()
{
    static const TypeName s_Name("DirectionalJet");
    return s_Name;
}

// Takes the run speed for x but keeps the current vertical speed. The jet starts at 170 degrees,
// the angle it has after a long release.
void behaviourJetPackHover::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    m_Lift = Vector2(0.0f, 0.0f);
    m_JetAngle = kMaximumAngle;
    behaviour::OnEnter(Vector2(owner->GetRunSpeed(), Velocity().y), false, true, true, true, true, true);
    owner->PlaySceneNodeResource(FlameName().name.CStr());
    owner->PlaySceneNodeResource(JetName().name.CStr());
    // Cleared before the search, so an entry that finds no jet does not keep the sprite of an
    // earlier one.
    m_JetSprite.Reset();
    if (KestSceneNode* jet = owner->FindSceneNodeResource(JetName().name.CStr()))
    {
        KestSceneNode* body = jet->FindChild(TypeId("body"), 1, TypeId());
        // static_cast makes no check at run time, so the node's type is compared first. If the
        // body is absent or of another type, m_JetSprite stays empty and Thrust skips the sprite.
        if (body && *body->GetType() == *KestSpriteHandle::StaticType())
            m_JetSprite.Set(static_cast<KestSpriteHandle*>(body));
    }
    PlaySkeletalAnimation("hover", true, true);
}

// Works the other way round from the other devices: the lift builds up while the button is
// released, and holding it clears the lift and restores full gravity. The jet's angle follows the
// button, and a full swing between 170 and 10 degrees takes 160 / 500 = 0.32 s.
void behaviourJetPackHover::Thrust(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float dt = Step();
    if (held)
    {
        m_JetAngle = std::max(m_JetAngle - kTurnRate * dt, kMinimumAngle);
        SetGravityScale(1.0f);
        m_Lift.y = 0.0f;
    }
    else
    {
        SetGravityScale(kGravityScale);
        m_JetAngle = std::min(m_JetAngle + kTurnRate * dt, kMaximumAngle);
        m_Lift.y += kLiftGrowth * dt;
        owner->SetVelocity(Vector2(owner->GetRunSpeed(), std::min(Velocity().y + m_Lift.y, kVerticalLimit)), false,
                           true);
    }
    // The sprite and the mesh bone are optional and independent; whichever exists is turned to the
    // same angle.
    if (KestSpriteHandle* jet = m_JetSprite.Get())
        jet->SetRotationDegrees(m_JetAngle);
    if (KestMesh2DHandle* mesh = SkeletalMesh())
        mesh->SetBoneRotation("B_RoundThing", m_JetAngle);
}

void behaviourJetPackHover::Update(World* world)
{
    (void)world;
    UpdateInput();
}

void behaviourJetPackHover::UpdateJoystickInput()
{
    if (!IsRunnerMode())
        return;
    Aim(false);
    Thrust(ButtonHeld(kButtonJump));
}

// ---------------------------------------------------------------------------
// behaviourJetPack
// ---------------------------------------------------------------------------

void behaviourJetPack::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    m_Thrust = Vector2(0.0f, 0.0f);
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, true, true, true, true, true);
    m_bDragStartNeeded = true;
    PlaySkeletalAnimation("hover", true, true);
}

// Joystick thrust, which pushes towards positive x whatever the facing. Releasing the button
// leaves the velocity alone and sets the thrust to (0, 60), so the next press starts with some
// climb. With a step of 0.02 the first held step gives a thrust of (300, 70) and the second (600,
// 80); from rest, x goes to 300 and then to the cap of 500.
void behaviourJetPack::Thrust(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (!held)
    {
        m_Thrust = Vector2(0.0f, 60.0f);
        return;
    }
    const float dt = Step();
    m_Thrust = m_Thrust + Vector2(kThrustX * dt, kThrustY * dt);
    Vector2 v = Velocity() + m_Thrust;
    v.x = std::min(v.x, kLimit);
    v.y = std::min(v.y, kLimit);
    if (v.x < 0.0f)
        v.x = std::max(v.x, -kLimit);
    owner->SetVelocity(v, false, true);
}

void behaviourJetPack::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (m_Owner->IsGrounded())
    {
        m_Owner->SpawnLandDust();
        SwitchToRun(m_Owner);
    }
}

void behaviourJetPack::UpdateJoystickInput()
{
    if (IsRunnerMode())
        Thrust(ButtonHeld(kButtonJump));
}

// Flies for as long as a touch is down and turns the owner when the finger is dragged against the
// facing. The drag is measured from m_DragStart, which is taken anew whenever m_bDragStartNeeded
// is set.
void behaviourJetPack::UpdateGestureInput(int32_t gesture)
{
    (void)gesture;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    Vector2 touch;
    if (!ReadTouch(&touch))
    {
        // Lifting the finger ends the drag and drops the climb gathered so far.
        m_bDragStartNeeded = true;
        m_Thrust = Vector2(0.0f, 0.0f);
        return;
    }
    const int facing = owner->GetFacing();
    if (m_bDragStartNeeded)
    {
        m_DragStart = touch;
        m_bDragStartNeeded = false;
    }
    else
    {
        const Vector2 d = touch - m_DragStart;
        const bool moving = std::fabs(Velocity().x) > kEpsilon;
        if (!moving)
        {
            // At rest a sideways drag of 5 units is enough, whatever its slope. A drag along the
            // facing does not turn the owner, but it also uses up the touch state and starts a new
            // drag.
            if (std::fabs(d.x) >= 5.0f)
            {
                if ((d.x > 0.0f && facing == -1) || (d.x <= 0.0f && facing == 1))
                    TurnAround(false, true);
                owner->ClearTouchState(true);
                m_bDragStartNeeded = true;
            }
        }
        else if ((d.x < 0.0f && facing == 1) || (d.x > 0.0f && facing == -1))
        {
            const float length = FastSqrt(d.x * d.x + d.y * d.y);
            const float y = length > 0.0f ? d.y / length : 0.0f;
            // In motion the drag must also be roughly sideways, so that steep strokes do not turn
            // the owner. A drag of (-8, -6) while facing right has length 10 and y = -0.6 and
            // turns; (-6, -8) has y = -0.8 and does not.
            if (std::fabs(d.x) >= 5.0f && y > -0.7f && y < 0.4f)
            {
                TurnAround(false, true);
                m_bDragStartNeeded = true;
                owner->ClearTouchState(true);
            }
        }
        else
        {
            // Moving with the facing shifts the start along, so a later reversal is measured from
            // near the turning point and not from the first contact.
            m_bDragStartNeeded = true;
        }
    }
    // Flight: the sideways thrust is replaced each frame, the climb accelerates.
    const float dt = Step();
    // The facing is read again here because TurnAround may have been called above, after the local
    // copy was taken.
    m_Thrust.x = kThrustX * float(owner->GetFacing()) * dt;
    m_Thrust.y += kThrustY * dt;
    const float x = std::min(std::max(m_Thrust.x, -kLimit), kLimit);
    const float y = std::min(Velocity().y + m_Thrust.y, kLimit);
    owner->SetVelocity(Vector2(x, y), false, true);
}

// ---------------------------------------------------------------------------
// behaviourHeliFly
// ---------------------------------------------------------------------------

void behaviourHeliFly::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    m_Lift = Vector2(0.0f, kEntryLift);
    behaviour::OnEnter(Vector2(owner->GetRunSpeed() * float(owner->GetFacing()), kEntryLift), false, true, true, true,
                       true, true);
}

// Sets the velocity whether or not the button is held, so the run speed along the facing is kept
// up. A release clears the lift, including the 150 given on entry, and leaves the vertical speed
// to gravity.
void behaviourHeliFly::Thrust(bool held)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    SetGravityScale(kGravityScale);
    if (!held)
        m_Lift = Vector2(0.0f, 0.0f);
    else
        m_Lift.y += kLiftGrowth * Step();
    owner->SetVelocity(Vector2(m_Lift.x + owner->GetRunSpeed() * float(owner->GetFacing()),
                               std::min(Velocity().y + m_Lift.y, kVerticalLimit)),
                       false, true);
}

void behaviourHeliFly::UpdateJoystickInput()
{
    Aim(false);
    if (IsRunnerMode())
        Thrust(ButtonHeld(kButtonJump));
}

// ---------------------------------------------------------------------------
// The companion
// ---------------------------------------------------------------------------

void behaviourHUIFly::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    m_Lift = Vector2(0.0f, 150.0f);
    behaviour::OnEnter(Vector2(owner->GetRunSpeed() * float(owner->GetFacing()), 0.0f), true, true, true, true, true,
                       true);
}

// Stands still and starts its animation on the mesh directly; an owner without a skeletal mesh
// skips that part.
void behaviourHUIIdle::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
    if (KestMesh2DHandle* mesh = SkeletalMesh())
    {
        mesh->FinishAnimation(0);
        mesh->AddAnimation("hui_idle", true, 0.0f, 0);
    }
}
