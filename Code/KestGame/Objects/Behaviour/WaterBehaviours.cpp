/*
 * Runs the player under water: steering, hits, death and drowning. Floating and stroking share
 * UpdateSwimControl, which turns input into a switch to the stroke while floating and into
 * impulses during the stroke. When input stops, the stroke plays to its last frame before floating
 * resumes. A hit throws the character back, waits, plays its animation and returns to floating.
 * Both deaths report the kill on entry and deactivate the character once the body animation has
 * finished.
 */
#include "KestGame/Objects/Behaviour/WaterBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cmath>

const float SwimBehaviour::kGravityScale = 0.005f;
const float behaviourUnderWaterTakeHit::kMinimumSpeed = 20.0f;
const float behaviourUnderWaterTakeHit::kMaximumSpeed = 40.0f;
const float behaviourUnderWaterTakeHit::kDelay = 0.35f;

namespace
{
// The swim pushes: base (0, 1) and gain (37, 33); the tilt's dead zone and offset; the
// joystick's dead zone.
const Vector2 kPushBase(0.0f, 1.0f);
const Vector2 kPushGain(37.0f, 33.0f);
const float kTiltDeadZone = 0.1f;
const float kTiltOffset = 0.2f;
const float kStickDeadZone = 0.2f;

float Sign(float v)
{
    // Zero counts as positive, so the result is never 0. Joystick, touch and hit code below rely
    // on getting a direction even from a centred value.
    return v < 0.0f ? -1.0f : 1.0f;
}

/// The push points against the facing.
bool AgainstFacing(float x, int facing)
{
    // A push with x of 0 is against neither facing, so a purely vertical push never turns the
    // character.
    return (x < 0.0f && facing == 1) || (x > 0.0f && facing == -1);
}
} // namespace

// ---------------------------------------------------------------------------
// Entering the water
// ---------------------------------------------------------------------------

void SwimBehaviour::OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    // The caller's velocity is passed on, so the character keeps the speed it brings along.
    behaviour::OnEnter(velocity, false, true, true, true, true, true);
    SetGravityScale(kGravityScale);
    m_Owner->PlayEmitter("SnorkelBubbles", false);
    m_Owner->SelectFacingHitCircles();
}

void SwimBehaviour::Turn()
{
    // The turn comes first because the hit circles are chosen by the facing; in the other order
    // they would stay on the old side.
    TurnAround(false, true);
    m_Owner->SelectFacingHitCircles();
}

float SwimBehaviour::FrameFactor(float step)
{
    // Examples: a step of 1/60 s gives 1, 1/40 s is 1.5 frames and gives 1.675, and 1/30 s or
    // longer gives 2.35. Shorter steps are not scaled below 1.
    const float frames = 60.0f * step;
    return frames <= 1.0f ? 1.0f : 1.0f + 1.35f * (std::min(frames, 2.0f) - 1.0f);
}

float SwimBehaviour::MapTilt(float value, float mid, float range)
{
    // Written as a negated test so that a NaN range is refused along with zero and negative ones,
    // before the division by half.
    if (!(range > 0.0f))
        return 0.0f;
    const float half = range * 0.5f;
    // With mid 0.1 and range 0.8, half is 0.4: a value of 0.3 maps to 0.5, while 0.9 is first cut
    // to 0.5 and maps to 1.
    const float clamped = std::min(std::max(value, mid - half), mid + half);
    return (clamped - mid) / half;
}

Vector2 SwimBehaviour::TiltPush(float cx, float cy)
{
    Vector2 push(0.0f, 0.0f);
    // Example: deflections of (0.5, 0.5) give y = 1 + 33 * 0.3 = 10.9 and x = -(37 * 0.3) = -11.1.
    // A deflection of 0.1 or less leaves its component at exactly 0.
    if (std::fabs(cx) > kTiltDeadZone)
        push.y = (kPushBase.y + kPushGain.y * (std::fabs(cx) - kTiltOffset)) * Sign(cx);
    if (std::fabs(cy) > kTiltDeadZone)
        push.x = -Sign(cy) * (kPushBase.x + kPushGain.x * (std::fabs(cy) - kTiltOffset));
    return push;
}

// ---------------------------------------------------------------------------
// Swimming control
// ---------------------------------------------------------------------------

void SwimControlBehaviour::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    UpdateSwimControl();
}

bool SwimControlBehaviour::IsStrokeFinished() const
{
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (!sprite)
        return true;
    // Frames count from 0, so a sheet of 20 frames ends on frame 19. A missing sheet counts as
    // finished, so the stroke cannot wait for frames that do not exist.
    SpriteInfo* sheet = sprite->GetSheet();
    return !sheet || sprite->GetCurrentFrame() >= sheet->NumberOfFrames - 1;
}

bool SwimControlBehaviour::Push(const Vector2& push, bool inStroke)
{
    // Turns before the impulse, so the character already faces the way it is pushed. m_Owner must
    // be valid; UpdateSwimControl has tested it.
    if (AgainstFacing(push.x, m_Owner->GetFacing()))
        Turn();
    if (inStroke)
        m_Owner->ApplyImpulse(push);
    return true;
}

void SwimControlBehaviour::UpdateSwimControl()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    static const TypeName s_SwimClass("behaviourSwim");
    // The same method serves the stroke and floating, and the class of the current behaviour tells
    // which of them is running.
    const bool inStroke = owner->IsInBehaviourClass(s_SwimClass);
    const float k = FrameFactor(Step());
    switch (ControlMethod())
    {
    case kControlTilt:
    {
        GameSettings* settings = Settings();
        const Vector3 a = GetGameObjectServices()->GetAccelerometer();
        const float cx = MapTilt(a.x, settings->m_TiltRangeMid[0], settings->m_TiltRange[0]);
        const float cy = MapTilt(a.y, settings->m_TiltRangeMid[1], settings->m_TiltRange[1]);
        const Vector2 push = TiltPush(cx, cy);
        // Done before the stroke test, so tilting backwards turns a floating character too.
        if (AgainstFacing(push.x, owner->GetFacing()))
            Turn();
        // Comparing with exactly 0 works because TiltPush leaves a component at 0 inside the dead
        // zone.
        const bool any = push.x != 0.0f || push.y != 0.0f;
        if (!inStroke)
        {
            if (any)
                SwitchToSwim(owner);
            return;
        }
        if (any)
        {
            owner->ApplyImpulse(push * k);
            return;
        }
        break;
    }
    case kControlJoystick:
    {
        if (!Joystick())
            return;
        const float x = Axis(0);
        const float y = Axis(1);
        const bool input = std::fabs(x) > kStickDeadZone || std::fabs(y) > kStickDeadZone;
        if (!inStroke)
        {
            if (input)
                SwitchToSwim(owner);
            return;
        }
        if (input)
        {
            // Example: axes (0.5, 0) give (18.5, 1). The base of 1 and the sign of zero add a
            // slight upward push even when the stick points straight sideways.
            const Vector2 push((kPushBase.x + kPushGain.x * std::fabs(x)) * Sign(x),
                               (kPushBase.y + kPushGain.y * std::fabs(y)) * Sign(y));
            Push(push, true);
            return;
        }
        break;
    }
    case kControlGesture:
    case kControlVirtualPad:
    {
        Vector2 touch;
        // Only whether the screen is touched counts here; the direction comes from the on-screen
        // stick below.
        const bool down = ReadTouch(&touch);
        if (!inStroke)
        {
            if (down)
                SwitchToSwim(owner);
            return;
        }
        if (down)
        {
            float sx = 0.0f;
            float sy = 0.0f;
            GetGameObjectServices()->GetHudStickAxes(&sx, &sy);
            // Example: axes (-0.5, 1) give (-18.5, 34) before the frame factor k is applied.
            const Vector2 push(Sign(sx) * (kPushGain.x * std::fabs(sx) + kPushBase.x),
                               Sign(sy) * (kPushGain.y * std::fabs(sy) + kPushBase.y));
            Push(push * k, true);
            return;
        }
        break;
    }
    default:
        KestLog(1, "Control Method not supported!");
        return;
    }
    // Reached only in the stroke and without input, as the other paths return earlier. The switch
    // waits for the last frame, so a stroke is not cut off halfway.
    if (IsStrokeFinished())
        SwitchToSwimIdle(owner);
}

// ---------------------------------------------------------------------------
// behaviourUnderWaterTakeHit
// ---------------------------------------------------------------------------

void behaviourUnderWaterTakeHit::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const float h = owner->GetLastHitDirection().x;
    const float s = Sign(h);
    float speed = 0.0f;
    float vertical = 0.0f;
    // Velocity() must be read before behaviour::OnEnter receives the new velocity. When the
    // character moves against the hit direction, the hit's own speed is used within 20 to 40: 5
    // becomes 20, 30 stays, -55 becomes -40.
    if (Sign(Velocity().x) != s)
    {
        speed = std::fabs(h) < kMinimumSpeed ? s * kMinimumSpeed : (std::fabs(h) > kMaximumSpeed ? s * kMaximumSpeed : h);
        vertical = 40.0f;
    }
    else
    {
        // Movement and hit direction agree here, so the character is thrown back against both at
        // the fixed speed of 20 and rises half as fast as in the other case.
        speed = -s * kMinimumSpeed;
        vertical = 20.0f;
    }
    behaviour::OnEnter(Vector2(speed, vertical), false, true, true, true, true, true);
    SetGravityScale(SwimBehaviour::kGravityScale);
    owner->SetHitReaction(true);
    m_bWaiting = true;
    // The animation is held while m_bWaiting is set; Update restarts it after 0.35 s.
    if (KestSpriteHandle* sprite = m_BodySprite.Get())
        sprite->SetAnimationStatus(0);
    m_Delay = kDelay;
}

void behaviourUnderWaterTakeHit::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    m_Delay -= Step();
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (!sprite)
        return;
    if (m_bWaiting)
    {
        if (m_Delay <= 0.0f)
        {
            sprite->RestartAnimation();
            m_bWaiting = false;
        }
        // Leaves even in the update that restarts the animation, so its status is first judged one
        // update later.
        return;
    }
    // Status 1 is taken as still playing; another value ends the reaction.
    if (sprite->GetAnimationStatus() != 1)
    {
        SwitchToSwimIdle(owner);
        // This behaviour refuses hits by itself. The invulnerability starts as it ends, so the
        // protection carries on while floating.
        owner->StartInvulnerability(true);
    }
}

// ---------------------------------------------------------------------------
// Dying under water and drowning
// ---------------------------------------------------------------------------

void behaviourUnderWaterDeath::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    behaviour::OnEnter(Vector2(0.0f, 0.0f), true, false, true, true, true, true);
    m_Owner->SetHitReaction(true);
    m_Timer = 0.0f;
    ApplyDeathPose();
    m_Owner->OnKilled();
}

void behaviourUnderWaterDeath::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    // OnKilled was already called on entry; the character stays active until its death animation
    // has been seen to the end.
    if (IsBodyAnimationFinished())
        m_Owner->DeactivateOnDeath();
}

void behaviourDrowning::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    // Stops the character like the under-water death, but sets no hit reaction and applies no
    // death pose.
    behaviour::OnEnter(Vector2(0.0f, 0.0f), true, false, true, true, true, true);
    m_Owner->OnKilled();
}

void behaviourDrowning::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (IsBodyAnimationFinished())
        m_Owner->DeactivateOnDeath();
}
