/*
 * Moves a character along the ground by running, walking, a knife dash, crouching, sliding,
 * rolling and standing idle. Entering a behaviour sets up its speeds and timers and gives the base
 * class a start velocity. Its update then takes input first, so that the movement and ground
 * checks which follow see the new facing, speed or requested change. Behaviours hand over to one
 * another through the SwitchTo calls, and losing the ground generally leads to a fall. In runner
 * mode the input is mostly reduced to jumping; otherwise the stick or the touch gestures choose
 * between the behaviours.
 */
#include "KestGame/Objects/Behaviour/GroundBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const float behaviourRunning::kStartSpeed = 90.0f;
const float behaviourRunning::kSprintTime = 0.5f;
const float behaviourRunning::kSprintRearm = 0.3f;
const float behaviourRunning::kIdleDelay = 0.05f;
const float behaviourRunning::kSpeedHalfLife = 0.25f;
const float behaviourWalk::kSlowCap = 20.0f;
const float behaviourWalk::kSlowAnimSpeed = 0.15f;
const float behaviourRunKnife::kDashBoost = 450.0f;
const float behaviourRunKnife::kDashTime = 0.45f;
const float behaviourRunKnife::kReach = 100.0f;
const float behaviourCrouchWalk::kSpeed = 150.0f;
const float GroundGlide::kBoost = 50.0f;
const float GroundGlide::kDuration = 1.2f;

namespace
{
// A stick at 0.2 or less counts as centred, above that up to 0.6 it walks, and from 0.6 it runs.
const float kStickDeadZone = 0.2f;
const float kStickRun = 0.6f;

/// The stick's side: -1, +1, or 0 inside the dead zone.
int StickSide(float x)
{
    return x < -kStickDeadZone ? -1 : (x > kStickDeadZone ? 1 : 0);
}

// True while no change of behaviour is pending. Running and the knife dash test this before
// falling, so that a jump or switch requested by the input in the same update is not replaced.
bool IsEmptyRequest(const GameCharacter* owner)
{
    return GameCharacter::IsEmptyKey(owner->GetPendingKey());
}

/// The owner leaves the ground: the touch state goes, then "Fall".
void LeaveGround(GameCharacter* owner)
{
    owner->ClearTouchState(false);
    SwitchToFall(owner);
}

/// The current behaviour is idle or walking.
bool IsIdleOrWalking(GameCharacter* owner)
{
    behaviour* current = owner->GetCurrentBehaviour();
    return (current && current->IsIdle()) || IsInBehaviourWalk(owner);
}

/// The owner's gesture thresholds with the given up threshold and hold time.
void SetGestureThresholds(GestureHandler* handler, float up, float holdTime)
{
    // The up threshold and the hold time vary with the behaviour; the sideways, down and tap
    // values come from the settings.
    if (!handler)
        return;
    GameSettings* settings = PlayerBehaviour::Settings();
    handler->SetThresholds(up, settings->GestureSidewaysThreshold, settings->GestureDownThreshold, holdTime,
                           settings->GestureTapTime);
}

/// The gesture handler's hold time only.
void SetGestureHoldTime(GestureHandler* handler, float holdTime)
{
    // Hands the handler its own up threshold back, so the value set by an earlier behaviour such
    // as idle or running stays in force.
    if (handler)
        SetGestureThresholds(handler, handler->UpThreshold, holdTime);
}
} // namespace

// Gives the position of the speed within the range, held between 0 and 1. A speed of 300 between
// 200 and 600 gives 0.25.
float RunAnimationWeight(float speed, float minimum, float maximum)
{
    const float range = maximum - minimum;
    // Written as a negation so that an empty range, a reversed one and a NaN all give 0 instead of
    // reaching the division.
    if (!(range > 0.0f))
        return 0.0f;
    return std::min(std::max((speed - minimum) / range, 0.0f), 1.0f);
}

// ---------------------------------------------------------------------------
// behaviourRunning
// ---------------------------------------------------------------------------

void behaviourRunning::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    // Starts in one of two ways. An owner already moving keeps its momentum and may sprint at
    // once; one at rest begins at kStartSpeed, speeds up to the run speed and has to wait out the
    // sprint delay.
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameSettings* settings = Settings();
    const Vector2 v = Velocity();
    const float facing = float(owner->GetFacing());
    const float run = owner->GetRunSpeed();
    const bool runner = IsRunnerMode();
    m_DirectionFactor = 1.0f;
    m_SprintTimeLeft = 0.0f;
    m_IdleDelay = kIdleDelay;
    Vector2 entry;
    if (v.x != 0.0f)
    {
        m_Speed = std::fabs(v.x);
        m_Vertical = runner ? v.y : 0.0f;
        const float s = run * facing;
        // A fast arrival is kept if it beats both the swipe-jump limit and the run speed;
        // otherwise the run speed is used. Facing right with a run speed of 300, a limit of 400
        // and a sprint speed of 500, an arrival at 600 enters at 500 and one at 350 enters at 300.
        entry.x = (std::fabs(v.x) > settings->SwipeJumpMaxX && std::fabs(v.x) > std::fabs(s))
                      ? std::min(v.x, owner->GetSprintSpeed())
                      : s;
        entry.y = m_Vertical;
        m_TargetSpeed = runner ? std::fabs(entry.x) : std::fabs(v.x);
        // Takes speed off on entry but keeps at least 62.5 % of the run speed. With a run speed of
        // 300, 400 drops to 220, while 200 gives 187.5 and not 110.
        if (settings->DampRunEntry())
            m_Speed = std::max(m_Speed * 0.55f, 0.625f * run);
        m_SprintRearm = 0.0f;
    }
    else
    {
        entry = Vector2(kStartSpeed * facing, 0.0f);
        m_Speed = kStartSpeed;
        m_Vertical = 0.0f;
        m_TargetSpeed = run;
        m_SprintRearm = kSprintRearm;
    }
    m_bSprintRequested = false;
    behaviour::OnEnter(entry, false, false, true, true, true, true);
    if (GestureHandler* handler = Gestures())
        SetGestureThresholds(handler, settings->GetGestureUpThreshold(), 0.25f);
    PlaySkeletalAnimation("run", true, false);
}

// Chooses the target speed from the sprint state, moves the current speed towards it and then fits
// the animation speed. It uses m_Owner unchecked, so the caller must have tested it, as Update
// does.
void behaviourRunning::UpdateSpeed()
{
    GameCharacter* owner = m_Owner;
    const float dt = Step();
    KestSceneNode* root = owner->GetSceneGraphRoot();
    if (root && root != owner && root->GetState() == kSceneNodePlaying)
        m_TargetSpeed = owner->GetRunSpeed();
    behaviour* current = owner->GetCurrentBehaviour();
    // The sprint timers stand still while the current behaviour is idle.
    if (!(current && current->IsIdle()))
    {
        if (m_SprintRearm > 0.0f)
            m_SprintRearm -= dt;
        // A sprint begins once the request has lasted through the rearm time, normally 0.3 s.
        // While the request holds, the 0.5 s of sprint time is renewed at each step, so after a
        // release the sprint speed remains the target for about another half second.
        if (m_bSprintRequested && m_SprintRearm <= 0.0f)
        {
            m_TargetSpeed = owner->GetSprintSpeed();
            m_SprintTimeLeft = kSprintTime;
            CharacterDefinition* definition = owner->GetCharacterDefinition();
            if (KestSpriteHandle* sprite = m_BodySprite.Get())
                if (definition && definition->m_SprintAnimSpeed > 0.0f)
                    sprite->SetAnimationSpeed(definition->m_SprintAnimSpeed);
        }
        else
        {
            m_SprintTimeLeft = std::max(0.0f, m_SprintTimeLeft - dt);
            if (m_SprintTimeLeft <= 0.0f)
                m_TargetSpeed = owner->GetRunSpeed();
        }
        // Any step without a request puts the full delay back, so quick taps do not add up to a
        // sprint.
        if (!m_bSprintRequested)
            m_SprintRearm = kSprintRearm;
    }
    const float f = HalfLifeBlend(kSpeedHalfLife, dt);
    // Remembered before the speed changes, because the test below needs to know the direction of
    // the change.
    const bool lower = m_TargetSpeed < m_Speed;
    m_Speed += (m_TargetSpeed - m_Speed) * f;
    // Makes slowing down immediate while speeding up stays gradual. With f = 0.1, going from 200
    // to 300 first gives 210; going from 500 to 300 gives 480, which is still above the target and
    // is set to 300.
    if (lower && m_Speed > m_TargetSpeed)
        m_Speed = m_TargetSpeed;
    m_Vertical += (m_TargetVertical - m_Vertical) * f;

    float minimum = 0.0f;
    float maximum = 0.0f;
    KestSpriteHandle* sprite = m_BodySprite.Get();
    // The animation is scaled only if the level supplies a speed range. Without a maximum in the
    // character definition, top equals base and the weight has no effect.
    if (sprite && GetGameObjectServices()->GetLevelRunSpeedRange(&minimum, &maximum))
    {
        CharacterDefinition* definition = owner->GetCharacterDefinition();
        const float base = sprite->GetSheet() ? sprite->GetAnimationSpeed() : 0.0f;
        const float top = definition && definition->m_RunAnimSpeedMax > 0.0f ? definition->m_RunAnimSpeedMax : base;
        sprite->SetAnimationSpeed(base + (top - base) * RunAnimationWeight(m_Speed, minimum, maximum));
    }
}

// Input comes before UpdateSpeed because it sets the sprint request and the direction factor used
// there and below.
void behaviourRunning::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    UpdateSpeed();
    if (owner->IsGrounded())
    {
        // Runner mode runs to the right, so an owner facing left is turned back.
        if (IsRunnerMode() && owner->GetFacing() == -1)
            TurnAround(false, true);
        if (WallAhead() && Settings()->StopOnLanding())
        {
            SwitchToIdle(owner);
            return;
        }
        // The vertical speed is passed through unchanged. A direction factor of -1 makes the owner
        // run backwards while it keeps its facing.
        owner->SetVelocity(Vector2(m_DirectionFactor * m_Speed * float(owner->GetFacing()), Velocity().y), false,
                           true);
        return;
    }
    const Vector2 v = Velocity();
    // Off the ground, an owner still moving upwards goes into a jump with its present velocity.
    // Otherwise it falls, but only if it is still in the run behaviour and nothing else has been
    // requested.
    if (v.y > 0.0f)
        Jump(v);
    else if (owner->IsInBehaviourKey(BehaviourKeyRun()) && IsEmptyRequest(owner))
        SwitchToFall(owner);
}

// A sideways swipe starts the knife dash before the stick is looked at. After that, runner mode
// reads just the jump and slide buttons, while the free mode uses the stick for walking, running,
// turning and stopping.
void behaviourRunning::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (owner->GetGestureCode() == GestureHandler::SwipeSideways)
    {
        SwitchToRunKnife(owner);
        return;
    }
    const float facing = float(owner->GetFacing());
    if (IsRunnerMode())
    {
        Aim(false);
        if (ButtonPressed(kButtonJump))
            JumpWithPair(facing);
        // In runner mode the slide button starts the knife dash, not a slide.
        if (ControlMethod() == kControlJoystick && ButtonHeld(kButtonSlide))
            SwitchToRunKnife(owner);
        return;
    }
    const bool aiming = Aim(false);
    const float x = Axis(0);
    const int side = StickSide(x);
    if (side != 0)
    {
        m_IdleDelay = kIdleDelay;
        if (std::fabs(x) < kStickRun)
        {
            if (!IsInBehaviourWalk(owner))
                SwitchToWalk(owner);
        }
        else if (!IsInBehaviourRun(owner))
        {
            SwitchToRun(owner);
        }
        if (aiming)
        {
            // While aiming, the facing is left alone and the owner backs away instead: facing
            // right with the stick at -0.8, the factor is -1 and the velocity points left.
            m_DirectionFactor = side != owner->GetFacing() ? -1.0f : 1.0f;
        }
        else
        {
            m_DirectionFactor = 1.0f;
            if (side != owner->GetFacing())
                TurnAround(false, true);
        }
    }
    else
    {
        // The stick must stay centred for 0.05 s before the run stops, so passing through the
        // centre while flicking from one side to the other does not cause an idle.
        m_IdleDelay -= Step();
        if (m_IdleDelay <= 0.0f)
            SwitchToIdle(owner);
    }
    if (ButtonPressed(kButtonJump) && MayJump())
        JumpWithPair(x < -kStickDeadZone ? -float(owner->GetFacing()) : float(owner->GetFacing()));
    // The request needs a fresh press. Since OnEnter clears it, a button already held on entry
    // does not start a sprint.
    if (ButtonPressed(kButtonSprint))
        m_bSprintRequested = true;
    else if (!ButtonHeld(kButtonSprint))
        m_bSprintRequested = false;
    // The walk or idle test is made here because the stick handling above may already have asked
    // for one of them.
    if (ButtonPressed(kButtonSlide) && HasBehaviourSlide(owner->GetCharacterDefinition()) && !IsIdleOrWalking(owner))
        SwitchToSlide(owner);
}

// In runner mode any gesture with a readable touch point jumps. Otherwise each gesture has its own
// action, and several of them depend on switches in the settings.
void behaviourRunning::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameSettings* settings = Settings();
    if (IsRunnerMode())
    {
        Vector2 point;
        if (gesture != GestureHandler::None && ReadTouch(&point))
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    switch (gesture)
    {
    case GestureHandler::SwipeSideways:
    {
        const int side = GestureVelocity().x < 0.0f ? -1 : 1;
        behaviour* current = owner->GetCurrentBehaviour();
        if (current && current->IsIdle())
        {
            SwitchToRun(owner);
            if (side != owner->GetFacing())
                TurnAround(false, true);
            m_Speed = owner->GetRunSpeed();
        }
        else if (side != owner->GetFacing())
        {
            // Swiping against the run turns the owner at 75 % of its speed, but at no less than
            // kStartSpeed: 400 becomes 300, and 100 becomes 90 instead of 75.
            m_Speed = std::max(0.75f * std::fabs(Velocity().x), kStartSpeed);
            m_Vertical = 0.0f;
            m_TargetSpeed *= 0.75f;
            TurnAround(false, true);
            m_SprintRearm = kSprintRearm;
        }
        else if (settings->SwipeDash && !IsInBehaviourWalk(owner))
        {
            SwitchToSlide(owner);
        }
        break;
    }
    case GestureHandler::SwipeDown:
        // The three settings are ranked: stopping wins over sliding, and sliding over rolling. If
        // sliding is enabled, a swipe while walking does nothing and does not go on to the roll.
        if (settings->SwipeDownStops)
        {
            behaviour* current = owner->GetCurrentBehaviour();
            if (current && current->IsIdle())
                SwitchToRun(owner);
            else
                SwitchToIdle(owner);
        }
        else if (settings->SwipeDownSlides)
        {
            if (!IsInBehaviourWalk(owner))
                SwitchToSlide(owner);
        }
        else if (settings->SwipeDownRolls)
        {
            if (!IsInBehaviourWalk(owner))
                SwitchToGroundRoll(owner);
        }
        break;
    case GestureHandler::Tap:
    {
        behaviour* current = owner->GetCurrentBehaviour();
        if (settings->TapStops && !(current && current->IsIdle()))
            SwitchToIdle(owner);
        break;
    }
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        JumpWithPair(float(owner->GetFacing()));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// behaviourWalk
// ---------------------------------------------------------------------------

void behaviourWalk::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float facing = float(owner->GetFacing());
    // m_Speed and m_Vertical are used as they stand, not set here, so the walk starts from
    // whatever they hold.
    behaviour::OnEnter(Vector2(m_Speed * facing, m_Vertical * facing), false, false, true, true, true, true);
    SetGestureHoldTime(Gestures(), 0.15f);
    CharacterDefinition* definition = owner->GetCharacterDefinition();
    const float walk = definition ? definition->m_WalkSpeed : 0.0f;
    // The slow speed is at most 20 and never above the walk speed. Without a definition both are
    // 0.
    m_SlowSpeed = std::min(kSlowCap, walk);
    m_WalkSpeed = walk;
    KestSpriteHandle* sprite = m_BodySprite.Get();
    m_AnimSpeed = sprite && sprite->GetSheet() ? sprite->GetAnimationSpeed() : 1.0f;
    m_TargetAnimSpeed = m_AnimSpeed;
}

// Sets no velocity itself. The input handlers call MovementStep when the owner is to advance.
void behaviourWalk::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (!m_Owner->IsGrounded())
        LeaveGround(m_Owner);
}

// Eases the speed, the vertical part and the animation speed by the same fraction, then steers
// along the facing. Unlike the run, slowing down is eased too. It uses m_Owner unchecked, which
// holds because both handlers that call it test the owner first.
void behaviourWalk::MovementStep()
{
    const float f = HalfLifeBlend(0.25f, Step());
    m_Speed += (m_TargetSpeed - m_Speed) * f;
    m_Vertical += (m_TargetVertical - m_Vertical) * f;
    m_AnimSpeed += (m_TargetAnimSpeed - m_AnimSpeed) * f;
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (sprite && sprite->GetSheet())
        sprite->SetAnimationSpeed(m_AnimSpeed);
    Steer(m_Speed * float(m_Owner->GetFacing()));
}

void behaviourWalk::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float x = Axis(0);
    const int side = StickSide(x);
    if (side == 0)
    {
        // Centring the stick asks for idle at once, without the short delay that running allows.
        SwitchToIdle(owner);
    }
    else if (std::fabs(x) >= kStickRun)
    {
        SwitchToRun(owner);
    }
    else
    {
        m_TargetSpeed = m_WalkSpeed;
        m_TargetVertical = m_WalkVertical;
        if (side != owner->GetFacing())
            TurnAround(false, true);
        MovementStep();
    }
    if (ButtonPressed(kButtonJump) && MayJump())
        JumpWithPair(side != 0 ? float(side) : float(owner->GetFacing()));
}

// Follows a held finger: the further away it is, the faster the walk, and within 10 units the
// owner stops. An owner facing away from its motion is turned first, and the gesture waits for the
// next update.
void behaviourWalk::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (!owner->IsFacingMotion())
    {
        TurnAround(false, true);
        return;
    }
    Vector2 touch;
    ReadTouch(&touch);
    const float along = touch.x - OwnerPosition().x;
    const float d = std::fabs(along);
    if (d > 10.0f)
    {
        // The weight rises from 0 at 10 units to 1 at 160. At a distance of 85 it is 0.5, so with
        // a slow speed of 20 and a walk speed of 120 the target is 70.
        const float w = std::min(std::max((d - 10.0f) / 150.0f, 0.0f), 1.0f);
        m_TargetSpeed = m_SlowSpeed + (m_WalkSpeed - m_SlowSpeed) * w;
        m_TargetVertical = m_SlowVertical + (m_WalkVertical - m_SlowVertical) * w;
        KestSpriteHandle* sprite = m_BodySprite.Get();
        const float sheet = sprite && sprite->GetSheet() ? sprite->GetAnimationSpeed() : 1.0f;
        m_TargetAnimSpeed = kSlowAnimSpeed + (sheet - kSlowAnimSpeed) * w;
    }
    switch (gesture)
    {
    case GestureHandler::Hold:
    {
        MovementStep();
        // Turns towards a finger on the far side of the owner. The 10-unit margin keeps it from
        // flipping to and fro when the finger is almost on top of it.
        if (d > 10.0f && along * float(owner->GetFacing()) < 0.0f)
            TurnAround(false, true);
        behaviour* current = owner->GetCurrentBehaviour();
        if (d <= 10.0f && !(current && current->IsIdle()))
            SwitchToIdle(owner);
        break;
    }
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        if (MayJump())
            AirJump(GetSwipeJumpVelocity());
        break;
    // Without a hold or an upward swipe the walk ends, so lifting the finger stops the owner.
    default:
        SwitchToIdle(owner);
        break;
    }
}

// ---------------------------------------------------------------------------
// behaviourRunKnife
// ---------------------------------------------------------------------------

void behaviourRunKnife::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    static const TypeName s_Trike("Trike");
    // Names are compared by id, which avoids comparing strings. This character dashes for 0.8 s,
    // not 0.45 s.
    const bool trike = owner->GetNameId().id == s_Trike.id;
    m_DashVelocity = Vector2(owner->GetRunSpeed() + kDashBoost, 0.0f);
    m_DashTime = trike ? 0.8f : kDashTime;
    behaviour::OnEnter(m_DashVelocity, true, true, true, true, true, true);
    static const TypeName s_Unicorn("Unicorn");
    PlaySkeletalAnimation("knife_attack", owner->GetNameId().id != s_Unicorn.id, false);
}

// Looks for the nearest object and the nearest character within reach, makes the closer one the
// target, strikes it if it is a character, and then steers. This is repeated at each update, so
// one dash can strike several victims in turn.
void behaviourRunKnife::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    m_DashTime = std::max(0.0f, m_DashTime - Step());

    const Vector2 origin = OwnerPosition() + owner->GetAimOffset();
    // Distances are compared as squares, so no root is needed: a reach of 100 becomes 10000.
    const float reachSq = kReach * kReach;
    GameObjectServices* services = GetGameObjectServices();
    GameObject* nearestObject = services->FindNearestLiveObject(origin, reachSq);
    GameCharacter* nearestCharacter = nullptr;
    if (GameCharacterMgr* manager = services->GetCharacterMgr())
        nearestCharacter = manager->FindNearestCharacter(origin, reachSq, owner, std::vector<GameCharacter*>());
    GameObject* found = nearestCharacter;
    if (nearestObject)
    {
        const float* a = nearestObject->GetWorldPosition();
        const float da = (a[0] - origin.x) * (a[0] - origin.x) + (a[1] - origin.y) * (a[1] - origin.y);
        // Starts just beyond the reach, so that an object within it wins when there is no
        // character. On equal distances the character is kept, because the test below is strict.
        float dc = reachSq + 1.0f;
        if (nearestCharacter)
        {
            const float* c = nearestCharacter->GetWorldPosition();
            dc = (c[0] - origin.x) * (c[0] - origin.x) + (c[1] - origin.y) * (c[1] - origin.y);
        }
        if (da < dc)
            found = nearestObject;
    }
    // Finding nothing leaves the previous target in place, so the tests below may work on one
    // chosen earlier.
    if (found)
        owner->SetTarget(found);
    if (GameObject* target = owner->GetTarget())
    {
        const float* t = target->GetWorldPosition();
        const float dx = t[0] - origin.x;
        const float dy = t[1] - origin.y;
        if (dx < 0.0f)
        {
            owner->SetTarget(nullptr);
        }
        else if (target == nearestCharacter && dx * dx + dy * dy <= reachSq)
        {
            GameCharacter* victim = nearestCharacter;
            const Vector2 direction(float(owner->GetFacing()), 0.0f);
            // Passes on the victim's full current health. The target is cleared afterwards, so the
            // next update starts a new search.
            victim->TakeHit(owner, nullptr, "RunKnife", 1, victim->GetHealth(), owner->IsPlayer() ? 1 : 0, &origin,
                            &origin, &direction, 1, "", "");
            owner->SetTarget(nullptr);
        }
    }

    // The extra 450 applies while dash time is left; after that the owner moves at its plain run
    // speed.
    const float speed = owner->GetRunSpeed() + (m_DashTime > 0.0f ? kDashBoost : 0.0f);
    Steer(speed * float(owner->GetFacing()));
    // Once the time is up the dash ends in a fall, whether or not the owner is on the ground,
    // unless another behaviour has already been requested.
    if (IsEmptyRequest(owner) && m_DashTime <= 0.0f)
        SwitchToFall(owner);
}

void behaviourRunKnife::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        Aim(false);
        // The dash allows a jump here only if the owner has not jumped yet, so it cannot be used
        // to gain an extra one in the air.
        if (ButtonPressed(kButtonJump) && owner->GetJumpCount() == 0)
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    const float x = Axis(0);
    if (ButtonPressed(kButtonJump) && MayJump())
        JumpWithPair(x < -kStickDeadZone ? -float(owner->GetFacing()) : float(owner->GetFacing()));
}

// ---------------------------------------------------------------------------
// Crouching
// ---------------------------------------------------------------------------

void behaviourCrouchDown::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
    SetGestureHoldTime(Gestures(), 0.15f);
}

// A passing stage: when the body animation ends it moves on to the crouched idle. Losing the
// ground comes first, even if the animation ends in the same update.
void behaviourCrouchDown::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (!m_Owner->IsGrounded())
        LeaveGround(m_Owner);
    else if (IsBodyAnimationFinished())
        SwitchToCrouchIdle(m_Owner);
}

void behaviourCrouchUp::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
    SetGestureHoldTime(Gestures(), 0.15f);
}

// The counterpart of crouching down, ending in the standing idle once the animation is done.
void behaviourCrouchUp::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (!m_Owner->IsGrounded())
        LeaveGround(m_Owner);
    else if (IsBodyAnimationFinished())
        SwitchToIdle(m_Owner);
}

void behaviourCrouchIdle::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
}

void behaviourCrouchIdle::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (!m_Owner->IsGrounded())
        LeaveGround(m_Owner);
}

void behaviourCrouchIdle::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // Sideways is tested before up, so a diagonal push starts a crouched walk and does not stand
    // the owner up.
    const int side = StickSide(Axis(0));
    if (side != 0)
    {
        if (side != owner->GetFacing())
            TurnAround(false, true);
        SwitchToCrouchWalk(owner);
    }
    else if (Axis(1) > kStickDeadZone)
    {
        SwitchToCrouchUp(owner);
    }
}

void behaviourCrouchIdle::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (gesture == GestureHandler::SwipeUp)
    {
        SwitchToCrouchUp(owner);
    }
    else if (gesture == GestureHandler::SwipeSideways)
    {
        // The sign of the swipe's horizontal speed gives the side; a speed of exactly 0 counts as
        // right.
        const int side = GestureVelocity().x < 0.0f ? -1 : 1;
        if (side != owner->GetFacing())
            TurnAround(false, true);
        SwitchToCrouchWalk(owner);
    }
}

void behaviourCrouchWalk::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    // The crouched walk has a single speed of 150 with no easing, however far the stick is pushed.
    m_Speed = kSpeed;
    m_Vertical = 0.0f;
    behaviour::OnEnter(Vector2(kSpeed * float(m_Owner->GetFacing()), 0.0f), false, false, true, true, true, true);
}

void behaviourCrouchWalk::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (!m_Owner->IsGrounded())
    {
        LeaveGround(m_Owner);
        // Leaves before steering, so the fall does not begin with a fresh walking velocity.
        return;
    }
    Steer(m_Speed * float(m_Owner->GetFacing()));
}

void behaviourCrouchWalk::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // Keeps walking while the stick is held to the facing side, turns if it points the other way
    // and settles into the crouched idle when it is centred.
    const int side = StickSide(Axis(0));
    if (side == 0)
        SwitchToCrouchIdle(owner);
    else if (side != owner->GetFacing())
        TurnAround(false, true);
}

void behaviourCrouchWalk::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // Swiping up stands the owner up, a tap stops it in the crouch, and a sideways swipe just
    // changes direction.
    if (gesture == GestureHandler::SwipeUp)
    {
        SwitchToCrouchUp(owner);
    }
    else if (gesture == GestureHandler::Tap)
    {
        SwitchToCrouchIdle(owner);
    }
    else if (gesture == GestureHandler::SwipeSideways)
    {
        const int side = GestureVelocity().x < 0.0f ? -1 : 1;
        if (side != owner->GetFacing())
            TurnAround(false, true);
    }
}

// ---------------------------------------------------------------------------
// Slide and roll
// ---------------------------------------------------------------------------

void GroundGlide::EnterGlide()
{
    // Shared start of the slide and the roll. The owner is not tested here, so callers must do
    // that first, as both OnEnter methods do.
    GameCharacter* owner = m_Owner;
    m_Elapsed = 0.0f;
    // Read before the base OnEnter, which is given the boosted value. Facing right at 300, the
    // glide starts at 350.
    m_EntryVelocity = Velocity();
    m_EntryVelocity.x += kBoost * float(owner->GetFacing());
    m_BlendedVelocity = m_EntryVelocity;
    behaviour::OnEnter(m_EntryVelocity, false, false, true, true, true, true);
}

// The slide is the common glide with dust added; the roll below uses the same motion without it.
void behaviourSlide::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    EnterGlide();
    m_Owner->PlaySlideDust();
}

void behaviourGroundRoll::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    EnterGlide();
}

// Fades the boosted entry speed into the run speed over 1.2 s and then goes over to running.
// Leaving the ground or meeting a wall ends it early.
void GroundGlide::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    if (!owner->IsGrounded())
    {
        LeaveGround(owner);
        return;
    }
    if (WallAhead() && Settings()->StopOnLanding())
    {
        SwitchToIdle(owner);
        return;
    }
    m_Elapsed += Step();
    const float w = std::min(m_Elapsed / kDuration, 1.0f);
    const Vector2 end(owner->GetRunSpeed() * float(owner->GetFacing()), 0.0f);
    // Blended from the stored entry velocity and the elapsed time, not from the last result, so
    // the curve is a straight line whatever the step length. From 350 to a run speed of 300, it
    // gives 325 after 0.6 s.
    m_BlendedVelocity = m_EntryVelocity + (end - m_EntryVelocity) * w;
    // Only the horizontal part is taken from the blend; the vertical speed stays as it is.
    owner->SetVelocity(Vector2(m_BlendedVelocity.x, Velocity().y), false, true);
    if (m_Elapsed >= kDuration)
        SwitchToRun(owner);
}

void GroundGlide::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        if (ButtonPressed(kButtonJump))
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    const float x = Axis(0);
    const int side = StickSide(x);
    // A stick that is centred or held along the facing lets the glide go on. Pushing against it
    // breaks off into a walk or a run, depending on how far the stick is moved.
    if (side != 0 && side != owner->GetFacing())
        (void)(std::fabs(x) < kStickRun ? SwitchToWalk(owner) : SwitchToRun(owner));
    if (ButtonPressed(kButtonJump) && MayJump())
        JumpWithPair(side != 0 ? float(side) : float(owner->GetFacing()));
}

void GroundGlide::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    // In runner mode any gesture with a readable touch point jumps, as it does while running.
    // Otherwise upward swipes jump, and a tap stops the owner if the settings allow it.
    if (IsRunnerMode())
    {
        Vector2 point;
        if (gesture != GestureHandler::None && ReadTouch(&point))
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    switch (gesture)
    {
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        JumpWithPair(float(owner->GetFacing()));
        break;
    case GestureHandler::Tap:
        if (Settings()->TapStops)
            SwitchToIdle(owner);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The idle family
// ---------------------------------------------------------------------------

void IdleBase::RememberPosition()
{
    m_EntryPosition = OwnerPosition();
}

// Input shared by the idle behaviours. Runner mode accepts just the jump button; otherwise the
// stick starts a walk, a run or a crouch, and a jump may go straight up or to the side.
void IdleBase::UpdateJoystickInput()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float x = Axis(0);
    if (IsRunnerMode())
    {
        if (ButtonPressed(kButtonJump))
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    const int side = StickSide(x);
    // Holding the sprint button keeps the owner in place even if the stick is pushed.
    if (side != 0 && !ButtonHeld(kButtonSprint))
    {
        if (side != owner->GetFacing())
            TurnAround(false, true);
        (void)(std::fabs(x) < kStickRun ? SwitchToWalk(owner) : SwitchToRun(owner));
    }
    if (Axis(1) < -kStickDeadZone)
        SwitchToCrouchDown(owner);
    if (ButtonPressed(kButtonJump) && MayJump())
    {
        float pairX = 0.0f;
        float pairY = 0.0f;
        Settings()->GetJumpPair(&pairX, &pairY);
        // With the stick centred the jump is vertical. Otherwise it takes the larger of the pair's
        // x and the current speed: with a pair x of 200 and no motion, a stick to the left gives
        // -200.
        Jump(Vector2(side == 0 ? 0.0f : std::max(pairX, std::fabs(Velocity().x)) * float(side), pairY));
    }
    Aim(true);
}

void IdleBase::UpdateGestureInput(int32_t gesture)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (IsRunnerMode())
    {
        // Here runner mode jumps on a tap alone, while running and gliding accept other gestures
        // as well.
        if (gesture == GestureHandler::Tap)
            JumpWithPair(float(owner->GetFacing()));
        return;
    }
    switch (gesture)
    {
    case GestureHandler::SwipeSideways:
    {
        const int side = GestureVelocity().x < 0.0f ? -1 : 1;
        SwitchToRun(owner);
        if (side != owner->GetFacing())
            TurnAround(false, true);
        break;
    }
    case GestureHandler::SwipeDown:
        SwitchToCrouchDown(owner);
        break;
    case GestureHandler::Hold:
    {
        Vector2 touch;
        ReadTouch(&touch);
        // Starts walking only beyond 11 units, while the walk stops within 10. The gap keeps the
        // owner from switching back and forth when the finger rests near the limit.
        if (std::fabs(touch.x - OwnerPosition().x) > 11.0f)
            SwitchToWalk(owner);
        break;
    }
    case GestureHandler::SwipeUp:
    case GestureHandler::SwipeUpDiagonal:
        if (MayJump())
            AirJump(GetSwipeJumpVelocity());
        break;
    default:
        break;
    }
}

void behaviourIdle::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    RememberPosition();
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
    SetGestureThresholds(Gestures(), 0.93f, 0.15f);
    // Picks a delay between 2 and 4 s; a random value halfway through the range gives 3. The 1 is
    // added after the conversion to float, so RAND_MAX cannot overflow as an integer.
    m_FidgetDelay = 2.0f + 2.0f * (float(std::rand()) / (float(RAND_MAX) + 1.0f));
}

// Holds the owner still and counts down to the fidget. The ground test comes last, so it is made
// even when the fidget has just been requested.
void behaviourIdle::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    // Clears both parts of the velocity at each update, so leftover motion does not let an idle
    // owner drift.
    owner->SetVelocity(Vector2(0.0f, 0.0f), false, false);
    m_FidgetDelay = std::max(0.0f, m_FidgetDelay - Step());
    if (m_FidgetDelay <= 0.0f && Settings()->IdleFidget)
        SwitchToNoInteraction(owner);
    if (!owner->IsGrounded())
        SwitchToFall(owner);
}

void behaviourIdleNoInput::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
}

void behaviourNoInteraction::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    RememberPosition();
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, true, true, true, true);
}

// Plays its animation through once and returns to idle, where OnEnter draws a new random delay.
// Losing the ground leads to a fall at any point of the animation.
void behaviourNoInteraction::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    if (IsBodyAnimationFinished())
        SwitchToIdle(owner);
    if (!owner->IsGrounded())
        SwitchToFall(owner);
}
