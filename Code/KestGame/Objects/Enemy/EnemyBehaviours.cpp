/*
 * Puts enemy states into motion: entering one gives the owner's body a starting velocity, and its
 * per-frame update steers the body and tests whether the state is over. Each OnEnter replaces some
 * or all of the caller's arguments with fixed choices or values from the owner's
 * CharacterDefinition, then passes them to the base behaviour entry. A state that ends goes
 * through Finish to the owner's OnBehaviourFinished, so no state here names its successor. The
 * timed states share one pattern: OnEnter sets m_Timer and Update moves it by the owner's frame
 * step, so a skipped entry would leave an old count. Walking, roaming and dashing read their
 * direction from the owner's facing every frame, so turning the owner is enough to reverse them.
 */
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"

#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <box2d/box2d.h>

#include <cmath>

// ---------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------

namespace EnemyBehaviourSteps
{
// Time comes from the timer the owner is bound to, not from a global clock. Without a behaviour,
// owner or timer the step is 0, so the counters that use it stand still.
float FrameStep(const behaviour* current)
{
    GameCharacter* owner = current ? current->GetOwner() : nullptr;
    KestTimer* timer = owner ? owner->GetBoundTimer() : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

// Status 1 is the only one that counts as still running. Without a sprite the answer is false, so
// a state that waits for its animation keeps waiting instead of ending at once.
bool IsAnimationFinished(const behaviour* current)
{
    KestSpriteHandle* sprite = current ? current->GetBodySprite() : nullptr;
    return sprite && sprite->GetAnimationStatus() != 1;
}

// Only x is replaced. The current y is read back and written again, so steering sideways does not
// cancel a fall or a rise. The owner must not be null.
void SetVelocityX(GameCharacter* owner, float x)
{
    Vector2 velocity = owner->GetCharacterVelocity();
    velocity.x = x;
    owner->SetVelocity(velocity, false, false);
}

b2Body* OwnerBody(GameCharacter* owner)
{
    return owner ? owner->GetBox2DBody() : nullptr;
}

// An instant hit with damage 0 in which the owner is its own attacker. It is marked as coming from
// the player and is not logged as a death.
void KillBySelf(GameCharacter* owner)
{
    static const TypeId s_Kind('g', 'c', 'h', 'a');
    const Vector2 zero(0.0f, 0.0f);
    // The local copy keeps the text behind CStr alive for the whole TakeHit call.
    const KestString name = owner->GetName();
    owner->TakeHit(owner, &s_Kind, name.CStr(), 1, 0, 1, &zero, &zero, &zero, 0, nullptr, nullptr);
}

// One shared constant, built on the first call. The values are matched to CameraShake's members by
// position, so reordering that struct would change the shake without a compile error.
const CameraShake& LandingShake()
{
    static const CameraShake s_Shake = {{0.0f, 4.5f}, {0.14f, 0.12f}, {0.0f, -0.045f}, {0.0f, 0.003f},
                                        {0.0f, 3.5f}, 0.0f};
    return s_Shake;
}
} // namespace EnemyBehaviourSteps

using namespace EnemyBehaviourSteps;

namespace
{
/// The owner's definition, or null.
CharacterDefinition* DefinitionOf(const behaviour* current)
{
    // The behaviour itself must not be null here; only a missing owner is tolerated. Callers have
    // to handle a null result.
    GameCharacter* owner = current->GetOwner();
    return owner ? owner->GetCharacterDefinition() : nullptr;
}

// Does nothing when the owner has no Box2D body.
void SetGravityScale(GameCharacter* owner, float scale)
{
    if (b2Body* body = OwnerBody(owner))
        body->SetGravityScale(scale);
}

/// Collisions off for every fixture of the owner's body while the body keeps moving.
void DisableCollisionsKeepMoving(GameCharacter* owner)
{
    b2Body* body = OwnerBody(owner);
    if (!body)
        return;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        b2Filter filter = fixture->GetFilterData();
        // Box2D's default filter looks at groups before masks: two fixtures sharing a positive
        // group collide whatever their masks say. The negative group rules that out, and the zero
        // mask then rejects everything in other groups.
        filter.groupIndex = -1;
        filter.maskBits = 0;
        fixture->SetFilterData(filter);
    }
    // A sleeping body is not moved by the simulation, so it is woken to carry on with its motion.
    body->SetAwake(true);
}

// The owner may switch to another behaviour inside this call, so callers make it their last step
// unless they have a reason to go on.
void Finish(behaviour* current)
{
    if (GameCharacter* owner = current->GetOwner())
        owner->OnBehaviourFinished();
}
} // namespace

// The launch speed that just reaches jumpHeight under constant gravity, from v * v = 2 * g * h. A
// height of 100 with gravity 800 gives 160000, so the speed is 400.
float EnemyJumpSpeed(float jumpHeight, float gravity)
{
    const float squared = 2.0f * jumpHeight * gravity;
    // A negative height (or gravity) has no real speed: no jump rather than NaN.
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// ---------------------------------------------------------------------------
// Idle
// ---------------------------------------------------------------------------

void EnemyBehaviourIdle::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)faceVelocity;
    CharacterDefinition* definition = DefinitionOf(this);
    // Standing still without gravity is the default. The caller's velocity and gravity choice
    // count only when the definition asks for a rigid idle and does not always ignore gravity; the
    // fall multiplier then scales the pull.
    if (!definition || !definition->m_bUseRigidInIdle || definition->m_bAlwaysIgnoreGravity)
    {
        behaviour::OnEnter(Vector2(0.0f, 0.0f), true, leaveGround, mirrorBody, restartBody, fixedRotation, true);
    }
    else
    {
        behaviour::OnEnter(velocity, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation, true);
        SetGravityScale(GetOwner(), definition->m_FallGravityMultiplier);
    }
    m_Timer = 0.0f;
}

void EnemyBehaviourIdle::Update(World* world)
{
    (void)world;
    UpdateInput();
    CharacterDefinition* definition = DefinitionOf(this);
    // Without a timeout in the definition the idle state never ends itself. With a timeout of 1.0
    // and steps of 0.25, the fourth update finishes it.
    if (!definition || !definition->m_bHasIdleTimeout)
        return;
    m_Timer += FrameStep(this);
    if (m_Timer >= definition->m_IdleTimeout)
        Finish(this);
}

void EnemyBehaviourIdleNoCollision::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                            bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    EnemyBehaviourIdle::OnEnter(velocity, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                faceVelocity);
    GameCharacter* owner = GetOwner();
    // Done after the idle entry, which still sets velocity and gravity scale, and only when there
    // is a Box2D body.
    if (owner && owner->GetBox2DBody())
        owner->GetBodyNode()->Deactivate(true);
}

// ---------------------------------------------------------------------------
// Walk, Roam2D, Dash
// ---------------------------------------------------------------------------

void EnemyBehaviourWalk::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    GameCharacter* owner = GetOwner();
    CharacterDefinition* definition = DefinitionOf(this);
    // Walking starts to the left whatever the owner faced before. The entry velocity below is
    // negative to agree with this facing.
    owner->SetFacing(-1);
    const float speed = definition ? definition->m_WalkSpeed : 0.0f;
    behaviour::OnEnter(Vector2(-speed, 0.0f), false, false, true, true, true, true);
}

void EnemyBehaviourWalk::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    CharacterDefinition* definition = DefinitionOf(this);
    // Speed is renewed only on the ground, so a walker that leaves an edge keeps its own x
    // velocity in the air. With facing -1 and a walk speed of 120, x becomes -120.
    if (definition && owner->IsGrounded())
        SetVelocityX(owner, float(owner->GetFacing()) * definition->m_WalkSpeed);
}

void EnemyBehaviourRoam2D::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                   bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    CharacterDefinition* definition = DefinitionOf(this);
    const float speed = definition ? definition->m_WalkSpeed : 0.0f;
    // Unlike the walk, this keeps the owner's present facing and ignores gravity.
    behaviour::OnEnter(Vector2(float(GetOwner()->GetFacing()) * speed, 0.0f), true, false, true, true, true, true);
}

void EnemyBehaviourRoam2D::Update(World* world)
{
    (void)world;
    UpdateInput();
    CharacterDefinition* definition = DefinitionOf(this);
    // There is no ground test, because this movement does not depend on standing on anything.
    if (definition)
        SetVelocityX(GetOwner(), float(GetOwner()->GetFacing()) * definition->m_WalkSpeed);
}

void EnemyBehaviourDash::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    GameCharacter* owner = GetOwner();
    CharacterDefinition* definition = DefinitionOf(this);
    const float speed = definition ? definition->m_RunSpeed : 0.0f;
    behaviour::OnEnter(Vector2(float(owner->GetFacing()) * speed, 0.0f), false, false, true, true, true, true);
    owner->PlaySfx("RaiseSword", false);
    m_Timer = 0.0f;
}

void EnemyBehaviourDash::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    CharacterDefinition* definition = DefinitionOf(this);
    if (!definition)
        return;
    // Run speed is applied in the air as well, unlike walk speed, which needs ground contact.
    SetVelocityX(owner, float(owner->GetFacing()) * definition->m_RunSpeed);
    m_Timer += FrameStep(this);
    // The time limit is optional. Without it the dash goes on until something outside this state
    // replaces it.
    if (definition->m_bHasDashTime && m_Timer >= definition->m_DashTime)
        Finish(this);
}

// ---------------------------------------------------------------------------
// The jump sequence
// ---------------------------------------------------------------------------

void EnemyBehaviourJumpStart::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                      bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody, (void)fixedRotation;
    (void)faceVelocity;
    behaviour::OnEnter(velocity, false, false, true, true, true, true);
    GetOwner()->PlaySfx("JumpStart", false);
    // This timer counts down, while those of the idle, dash and hover states count up from 0.
    m_Timer = 0.25f;
}

void EnemyBehaviourJumpStart::Update(World* world)
{
    (void)world;
    UpdateInput();
    // The count starts once the wind-up animation has ended.
    if (!IsAnimationFinished(this))
        return;
    // The update that first sees the animation ended already subtracts its step. With steps of 0.1
    // the count goes 0.15, 0.05, then below 0, so the third such update finishes.
    m_Timer -= FrameStep(this);
    if (m_Timer <= 0.0f)
        Finish(this);
}

namespace
{
/// The common entry of the two jumps: from the body position (unless the enemy dies in
/// water), off the ground, rising at the speed of the definition's JumpHeight.
void EnterJump(behaviour* current, const Vector2& velocity)
{
    GameCharacter* owner = current->GetOwner();
    CharacterDefinition* definition = owner->GetCharacterDefinition();
    if (!definition || !definition->m_bDieInWater)
    {
        const Vector2& at = owner->GetBodyPosition();
        const float xy[2] = {at.x, at.y};
        owner->SetPosition2D(xy);
    }
    // The qualified call bypasses virtual dispatch. A plain OnEnter would reach the jump's own
    // override, which calls this function again without end.
    current->behaviour::OnEnter(velocity, false, true, false, true, true, true);
    // The base entry comes first, so its velocity is already in place when y is overwritten with
    // the launch speed. The x it set is kept.
    Vector2 v = owner->GetCharacterVelocity();
    v.y = EnemyJumpSpeed(definition ? definition->m_JumpHeight : 0.0f, GetGameObjectServices()->GetGravity());
    owner->SetVelocity(v, false, false);
    // JumpUpAndDown ends as soon as the owner counts as grounded, so a flag left from before
    // take-off would end that jump on its first update.
    owner->SetGrounded(false);
}
} // namespace

void EnemyBehaviourJump::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody, (void)fixedRotation;
    (void)faceVelocity;
    EnterJump(this, velocity);
}

void EnemyBehaviourJump::Update(World* world)
{
    (void)world;
    UpdateInput();
    // The jump ends at its highest point, when the upward speed is used up. With no definition the
    // launch speed is 0, so the first update can already end it.
    if (GetOwner()->GetCharacterVelocity().y <= 0.0f)
        Finish(this);
}

void EnemyBehaviourJumpUpAndDown::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                          bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody, (void)fixedRotation;
    (void)faceVelocity;
    EnterJump(this, velocity);
}

void EnemyBehaviourJumpUpAndDown::Update(World* world)
{
    (void)world;
    UpdateInput();
    // This variant covers the whole arc and ends on landing, not at the top.
    if (GetOwner()->IsGrounded())
        Finish(this);
}

void EnemyBehaviourHover::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                  bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    // Sideways speed carries over while vertical speed is dropped and gravity is off, so the enemy
    // hangs at its height and drifts.
    const Vector2 current = GetOwner()->GetCharacterVelocity();
    behaviour::OnEnter(Vector2(current.x, 0.0f), true, false, true, true, true, true);
    m_Timer = 0.0f;
}

void EnemyBehaviourHover::Update(World* world)
{
    (void)world;
    UpdateInput();
    CharacterDefinition* definition = DefinitionOf(this);
    m_Timer += FrameStep(this);
    // A missing definition counts as a timeout of 0, which ends the hover on its first update.
    if (m_Timer >= (definition ? definition->m_HoverTimeout : 0.0f))
        Finish(this);
}

void EnemyBehaviourFall::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    CharacterDefinition* definition = DefinitionOf(this);
    // The definition's fall velocity replaces the current one entirely, sideways speed included.
    // Without a definition the fall starts from rest under gravity.
    behaviour::OnEnter(definition ? definition->m_FallVelocity : Vector2(0.0f, 0.0f), false, false, true, true, true,
                       true);
    if (definition)
        SetGravityScale(GetOwner(), definition->m_FallGravityMultiplier);
}

void EnemyBehaviourFall::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    if (!owner->IsGrounded())
        return;
    CharacterDefinition* definition = DefinitionOf(this);
    if (definition)
        SetGravityScale(owner, definition->m_FallGravityMultiplier);
    if (definition && definition->m_bCamShakeOnLand)
    {
        GameObjectServices* services = GetGameObjectServices();
        const float* at = owner->GetWorldPosition();
        // A landing outside the world view leaves the camera alone, so distant enemies do not
        // shake the player's picture.
        if (services->IsPointInWorldView(Vector2(at[0], at[1])))
            services->ShakeWorldCamera(LandingShake());
    }
    Finish(this);
}

// ---------------------------------------------------------------------------
// Bounce, ThrowProjectile, Death, Spine
// ---------------------------------------------------------------------------

void EnemyBehaviourBounce::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                   bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)faceVelocity;
    behaviour::OnEnter(velocity, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation, true);
}

void EnemyBehaviourBounce::Update(World* world)
{
    (void)world;
    // The animation alone decides the end; this is the one update here that does not call
    // UpdateInput. Without a sprite the bounce does not end itself.
    if (IsAnimationFinished(this))
        Finish(this);
}

// Callers pass on the address of this name's id, so the object has to be static and outlive the
// call.
const TypeName& ThrowProjectileNameId()
{
    static const TypeName s_Name("ThrowProjectile");
    return s_Name;
}

void EnemyBehaviourThrowProjectile::InitialiseConstants()
{
    // Called for its side effect: the first call constructs the name, so it exists before the
    // first throw needs it.
    ThrowProjectileNameId();
}

void EnemyBehaviourThrowProjectile::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                            bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody, (void)fixedRotation;
    (void)faceVelocity;
    CharacterDefinition* definition = DefinitionOf(this);
    // Without a definition both flags are false, so gravity applies and the body is not mirrored.
    behaviour::OnEnter(velocity, definition && definition->m_bAlwaysIgnoreGravity, false,
                       definition && definition->m_bFlipOnChangeDirection, true, true, true);
}

void EnemyBehaviourThrowProjectile::Update(World* world)
{
    (void)world;
    UpdateInput();
    if (!IsAnimationFinished(this))
        return;
    // The owner picks its next behaviour before it receives the throw message, so the handler runs
    // with that choice already made. This object is still used after Finish, so
    // OnBehaviourFinished must not destroy it.
    Finish(this);
    GetOwner()->HandleMessage(behaviour::StaticType(), &ThrowProjectileNameId().id);
}

void EnemyBehaviourDeath::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                  bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)restartBody;
    (void)fixedRotation, (void)faceVelocity;
    GameCharacter* owner = GetOwner();
    const Vector2 current = owner->GetCharacterVelocity();
    // The enemy is thrown upward at 300 and leaves the ground, keeping its sideways speed, then
    // gravity brings it down in an arc.
    behaviour::OnEnter(Vector2(current.x, 300.0f), false, true, true, true, true, true);
    // The body keeps moving and falling with its collisions off: a disabled body would hang
    // where it died and never leave the view.
    DisableCollisionsKeepMoving(owner);
}

void EnemyBehaviourDeath::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    // The full height serves as radius, not half of it. With a bottom at 100 and a top at 160 the
    // radius is 60, which reaches both edges wherever the position lies between them, so the enemy
    // is not removed while its top or bottom still shows.
    const float radius = owner->GetTopRight().y - owner->GetBottomLeft().y;
    const float* at = owner->GetWorldPosition();
    if (!GetGameObjectServices()->IsSphereInWorldView(Vector3(at[0], at[1], 0.0f), radius))
        owner->DeactivateOnDeath();
}

void EnemySpineBehaviour::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                  bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    // Starts from rest with gravity on. This is the one entry here that passes false for
    // faceVelocity; the others pass true.
    behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, mirrorBody, restartBody, fixedRotation, false);
}
