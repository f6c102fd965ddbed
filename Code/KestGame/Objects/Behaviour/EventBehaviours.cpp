/*
 * Plays the player's reactions to events, from a hit to the end of the level. Every OnEnter
 * ignores the velocity its caller passes and hands behaviour::OnEnter a fixed or computed one,
 * then sets up the timers and flags that Update reads later. Update runs UpdateInput, then tests
 * for a finished animation, an expired timer or ground contact. The way out is a switch to "Idle"
 * or "Run" or a deactivation of the owner. The chest jump differs: it moves the owner towards the
 * chest, drives the chest's state and records its progress in flags.
 */
#include "KestGame/Objects/Behaviour/EventBehaviours.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

#include <algorithm>
#include <cmath>

const float behaviourTakeHit::kMinimumSpeed = 120.0f;
const float behaviourTakeHit::kMaximumSpeed = 500.0f;
const float behaviourTakeHit::kVerticalSpeed = 320.0f;
const float behaviourTakeHit::kSpeedFactor = 1.35f;
const float behaviourTakeHit::kDelay = 0.35f;
const float behaviourGenericDeath::kDeathTime = 1.15f;
const float behaviourTreasureChestJumpIn::kHoverHeight = 32.0f;
const float behaviourTreasureChestJumpIn::kOpenHeight = 156.0f;
const float behaviourTreasureChestJumpIn::kEnterHeight = 96.0f;

namespace
{
// Zero counts as positive, so a character standing still is treated in KnockBackSpeed as one
// moving right.
float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// behaviourReSpawn
// ---------------------------------------------------------------------------

void behaviourReSpawn::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    const Vector2& respawn = owner->GetRespawnPosition();
    const float xy[2] = {respawn.x, respawn.y};
    // The owner is placed before the base entry, which then starts the behaviour there with zero
    // velocity.
    owner->SetPosition2D(xy);
    behaviour::OnEnter(Vector2(0.0f, 0.0f), true, true, true, true, true, true);
}

void behaviourReSpawn::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (IsBodyAnimationFinished())
        SwitchToIdle(m_Owner);
}

// ---------------------------------------------------------------------------
// behaviourTakeHit
// ---------------------------------------------------------------------------

float behaviourTakeHit::KnockBackSpeed(float h, float vx)
{
    const float s = Sign(h);
    // Motion against the push takes the push's own direction, with its size held between 120 and
    // 500 before the factor: h = -600 at vx = 100 gives -500 * 1.35 = -675.
    if (Sign(vx) != s)
    {
        float speed = h;
        if (std::fabs(h) < kMinimumSpeed)
            speed = s * kMinimumSpeed;
        else if (std::fabs(h) > kMaximumSpeed)
            speed = s * kMaximumSpeed;
        return speed * kSpeedFactor;
    }
    // Motion along the push is thrown back the other way at the minimum speed, whatever the size
    // of h: h = 200 at vx = 50 gives -120 * 1.35 = -162.
    return -s * kMinimumSpeed * kSpeedFactor;
}

void behaviourTakeHit::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    m_EntryFacing = owner->GetFacing();
    // The velocity is read before the base entry because that call receives the new one. It
    // decides the direction of the knock-back, and it is kept unchanged when the settings turn
    // knock-back off.
    const Vector2 v = Velocity();
    const Vector2 knockBack(KnockBackSpeed(owner->GetLastHitDirection().x, v.x), kVerticalSpeed * 1.0f);
    const Vector2 velocity = Settings()->KnockBackOnHit() ? knockBack : v;
    behaviour::OnEnter(velocity, false, true, false, true, true, true);
    owner->SetHitReaction(true);
    m_bWaiting = true;
    if (KestSpriteHandle* sprite = m_BodySprite.Get())
    {
        // The sprite is mirrored by the facing held before the hit, so the knock-back direction
        // does not turn the picture.
        sprite->SetScale(m_EntryFacing >= 0 ? 1.0f : -1.0f, 1.0f, 1.0f);
        sprite->SetAnimationStatus(0);
    }
    m_Delay = kDelay;
}

// Runs in two phases: a wait of 0.35 s, then the restarted animation. Only after the animation
// does the ground contact decide whether the behaviour ends.
void behaviourTakeHit::Update(World* world)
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
            // The restart happens once, as the flag is cleared with it. The return below leaves
            // the animation status to be tested from the next update on.
            sprite->RestartAnimation();
            m_bWaiting = false;
        }
        return;
    }
    if (sprite->GetAnimationStatus() == 1)
        return;
    if (owner->IsGrounded())
    {
        // The velocity is cleared before the switch because SwitchToRun and SwitchToIdle make
        // their request with the character's current velocity.
        owner->SetVelocity(Vector2(0.0f, 0.0f), false, true);
        owner->SetFacing(m_EntryFacing < 0 ? -1 : 1);
        if (IsRunnerMode() || !Settings()->StopOnLanding())
            SwitchToRun(owner);
        else
            SwitchToIdle(owner);
    }
    // Reached on landing and also on each update spent in the air after the animation, so the
    // invulnerability is started again until the character touches ground.
    owner->StartInvulnerability(true);
}

// ---------------------------------------------------------------------------
// behaviourGenericDeath
// ---------------------------------------------------------------------------

void behaviourGenericDeath::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    behaviour::OnEnter(Vector2(0.0f, 0.0f), true, false, true, true, true, true);
    owner->SetHitReaction(true);
    // Without a body sprite the timer stays at 0, and the first Update with a positive step
    // deactivates the owner at once. With a sprite the paused pose is held for 1.15 s.
    m_Timer = 0.0f;
    ApplyDeathPose();
    if (KestSpriteHandle* sprite = m_BodySprite.Get())
    {
        m_Timer = kDeathTime;
        sprite->Pause();
        owner->PlayEmitter("Explode", true);
        owner->PlayEmitter("Explosion", true);
        owner->PlayEmitter("ExplodeSmoke", true);
    }
    owner->OnKilled();
}

void behaviourGenericDeath::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    m_Timer -= Step();
    if (m_Timer <= 0.0f)
        m_Owner->DeactivateOnDeath();
}

// ---------------------------------------------------------------------------
// The treasure chest
// ---------------------------------------------------------------------------

const Vector2& behaviourTreasureChestJumpIn::EntryVelocity()
{
    static const Vector2 s_Velocity(0.0f, 700.0f);
    return s_Velocity;
}

// Maps w to (sin(pi * w - pi / 2) + 1) / 2, which is flat at both ends: 0 gives 0, 0.25 gives
// about 0.146, 0.5 gives 0.5 and 1 gives 1.
float behaviourTreasureChestJumpIn::ApproachEase(float w)
{
    const float argument = w == 0.0f ? -kPi * 0.5f : kPi * w - kPi * 0.5f;
    return (FastSin(argument) + 1.0f) * 0.5f;
}

void behaviourTreasureChestJumpIn::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    behaviour::OnEnter(EntryVelocity(), false, true, true, true, true, true);
    m_bEntered = false;
    SetBodyDepth(5.0f);
    // The horizontal approach blends from this point, so it is taken once here and not from the
    // moving owner.
    m_StartPosition = OwnerPosition();
    m_bOpened = false;
}

void behaviourTreasureChestJumpIn::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    UpdateInput();
    static const TypeId s_TreasureChest('t', 'c', 'h', 'e');
    KestNode* chestNode = owner->GetChestContactTimer().chest.Get();
    // The type must be tested before the cast below. With no chest in contact, or another kind of
    // node, this update leaves the owner's path alone.
    if (!chestNode || !(*chestNode->GetType() == s_TreasureChest))
        return;
    // A treasure chest is a scene node (a game object of the level).
    KestSceneNode* chest = static_cast<KestSceneNode*>(chestNode);
    GameObjectServices* services = GetGameObjectServices();
    const float* c = chest->GetWorldPosition();
    const Vector2 o = OwnerPosition();

    KestSpriteHandle* sprite = m_BodySprite.Get();
    const float total = sprite ? 8.0f * sprite->GetAnimationSpeed() : 0.0f;
    m_Progress = std::max(0.0f, std::min(m_Progress + Step(), total));
    // A zero total, as with no sprite, gives w = 1 and puts the owner straight over the chest.
    // Otherwise a quarter of the way in time, from x = 100 to a chest at 200, gives about 114.6.
    const float w = std::min(total > 0.0f ? m_Progress / total : 1.0f, 1.0f);
    const float e = ApproachEase(w);
    const float x = e * c[0] + (1.0f - e) * m_StartPosition.x;

    // The chest opens once, and only when the owner is no longer rising, so passing this height on
    // the way up does not open it.
    if (Velocity().y <= 0.0f && !m_bOpened && o.y - c[1] <= kOpenHeight)
    {
        services->OpenTreasureChest(chest);
        m_bOpened = true;
    }
    // The height follows the jump but never goes lower than 32 above the chest, which keeps the
    // owner hovering there.
    const float y = std::max(o.y, c[1] + kHoverHeight);
    const float xy[2] = {x, y};
    owner->SetPosition2D(xy);
    // This test uses the height read before the owner was moved above. The flag makes the pause
    // and the change of the chest's state happen a single time.
    if (sprite && sprite->GetAnimationStatus() != 1 && !m_bEntered && o.y - c[1] <= kEnterHeight)
    {
        sprite->Pause();
        services->SetTreasureChestState(chest, kInsideState);
        m_bEntered = true;
    }
}

void behaviourTreasureChestExit::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    if (!m_Owner)
        return;
    behaviour::OnEnter(behaviourTreasureChestJumpIn::EntryVelocity(), false, true, true, true, true, true);
    // Clears ground contact left from before the jump. Update ends the behaviour on ground
    // contact, so an old flag would end it before take-off.
    m_Owner->SetGrounded(false);
}

void behaviourTreasureChestExit::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (m_Owner->IsGrounded())
        SwitchToIdle(m_Owner);
}

// ---------------------------------------------------------------------------
// behaviourLevelExit
// ---------------------------------------------------------------------------

void behaviourLevelExit::OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool)
{
    behaviour::OnEnter(Vector2(0.0f, 0.0f), true, false, true, true, true, true);
}

void behaviourLevelExit::Update(World* world)
{
    (void)world;
    if (!m_Owner)
        return;
    UpdateInput();
    if (IsBodyAnimationFinished())
        m_Owner->Deactivate(true);
}
