// The vehicle and gunner enemy behaviours: helicopter and tank gunners, the motorbike, the
// helicopters and the jeep.

#include "KestGame/Objects/Enemy/EnemyBehaviours.h"

#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace EnemyBehaviourSteps;

namespace
{
/// A gunner's entry: facing left (when asked), standing still, gravity on, on the ground,
/// graphics as the switch asked.
void EnterStanding(behaviour* current, bool faceLeft, bool mirrorBody, bool restartBody, bool fixedRotation,
                   bool faceVelocity)
{
    // Facing is set before the base entry step, so it is already in place when that step runs.
    // With faceLeft false the owner keeps the facing it had, which is what the motorbike ride
    // relies on.
    if (faceLeft)
        current->GetOwner()->SetFacing(-1);
    // The qualified name runs the base class's step. A plain OnEnter call here would be virtual,
    // land in the override that called this helper and recurse without end. The zero vector drops
    // whatever velocity the previous behaviour handed over.
    current->behaviour::OnEnter(Vector2(0.0f, 0.0f), false, false, mirrorBody, restartBody, fixedRotation,
                                faceVelocity);
}

// Box2D multiplies the world's gravity by this scale, so 0.5 halves the falling acceleration and a
// fall from the same height takes about 1.4 times as long. An owner without a body is left as it
// is.
void SetGravityScale(GameCharacter* owner, float scale)
{
    if (b2Body* body = OwnerBody(owner))
        body->SetGravityScale(scale);
}

const TypeName& Heli01GunnerIdleKey()
{
    // Built on the first call and shared afterwards, so the key does not depend on the order in
    // which source files initialise their statics.
    static const TypeName s_Key("Heli01GunnerIdle");
    return s_Key;
}

/// The owner's velocity as the request parameter.
bool Request(GameCharacter* owner, const TypeName& key)
{
    return owner->RequestCharacterState(key, owner->GetCharacterVelocity());
}

/// The player character, or null.
GameCharacter* FindPlayer()
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    // The category test guards the static_cast, which checks nothing itself: an object of another
    // category gives null, and Drive then does nothing.
    return player && player->GetCategoryBits() == kCategoryCharacter ? static_cast<GameCharacter*>(player) : nullptr;
}

float Distance(const Vector2& a, const Vector2& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

// ---------------------------------------------------------------------------
// Helicopter gunner
// ---------------------------------------------------------------------------

void EnemyBehaviourHeli01GunnerIdle::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                             bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    // The entry velocity is deliberately dropped, because a gunner stands still on its vehicle.
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
    const float u = float(std::rand()) * (1.0f / 2147483648.0f);
    // A linear blend between 4 and 6 seconds: u = 0 gives 4, u = 0.25 gives 1.5 + 3 = 4.5, and u
    // near 1 gives almost 6.
    m_IdleTime = 6.0f * u + 4.0f * (1.0f - u);
}

void EnemyBehaviourHeli01GunnerIdle::Update(World* world)
{
    (void)world;
    UpdateInput();
    // Counts down from the time drawn in OnEnter. A frame step of 0 holds the countdown where it
    // is.
    m_IdleTime -= FrameStep(this);
    if (m_IdleTime <= 0.0f)
        SwitchToHeli01GunnerPullLever(GetOwner());
}

void EnemyBehaviourHeli01GunnerPullLever::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                  bool mirrorBody, bool restartBody, bool fixedRotation,
                                                  bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
    // Phase and wait are set on every entry, so an object entered again begins with the forward
    // pull instead of resting in phase 4, where the last pull ended.
    m_Phase = 0;
    m_Wait = 0.0f;
}

// A small state machine that advances over several updates. Once the forward animation is over,
// one update drops the bomb (0 to 1), the next passes the wait (1 to 3), and the one after starts
// the backward animation (3 to 4). Phase 4 then lasts until that animation ends and the idle
// behaviour is requested.
void EnemyBehaviourHeli01GunnerPullLever::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    switch (m_Phase)
    {
    case 0:
        // An owner without a body sprite never counts as finished, so it stays in this phase and
        // drops nothing.
        if (IsAnimationFinished(this))
        {
            // The phase moves on in the same update as the drop, which limits each pull to one
            // bomb. It also moves on when the owner is not an Enemy, so the lever still goes back.
            if (Enemy* enemy = owner->AsEnemy())
                enemy->DropBomb();
            m_Phase = 1;
        }
        return;
    case 1:
        // Sets the length of the pause between the drop and the lever's return. At 0 the pause
        // ends in the same update that starts it; a positive value here would hold phase 2 for
        // that many seconds.
        m_Wait = 0.0f;
        m_Phase = 2;
        // fall through
    case 2:
        m_Wait -= FrameStep(this);
        if (m_Wait <= 0.0f)
            m_Phase = 3;
        return;
    case 3:
        // Reached once per pull, since the phase becomes 4 right below. Restarting on every update
        // would keep the animation from ever reaching its end. The playback mode goes in before
        // the restart so that the new run is the backward one.
        if (KestSpriteHandle* sprite = GetBodySprite())
        {
            sprite->SetPlaybackMode(kSpriteBackwardOnce);
            sprite->RestartAnimation();
        }
        m_Phase = 4;
        // fall through
    case 4:
        // The result of the request is ignored. If the behaviour is still current on the next
        // update, the phase is still 4 and the request is simply made again.
        if (IsAnimationFinished(this))
            Request(owner, Heli01GunnerIdleKey());
        return;
    default:
        return;
    }
}

void EnemyBehaviourHeli01GunnerShoot::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                              bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
}

void EnemyBehaviourHeli01GunnerFall::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                             bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
    // Comes after the base entry step, which is told to keep gravity on; this then weakens the
    // pull to half for a slower fall.
    SetGravityScale(GetOwner(), 0.5f);
}

void EnemyBehaviourHeli01GunnerFall::Update(World* world)
{
    (void)world;
    UpdateInput();
    // Landing is the only thing that ends the fall here: there is no time limit, so a gunner that
    // never touches ground keeps falling under this behaviour.
    if (GetOwner()->IsGrounded())
        KillBySelf(GetOwner());
}

// ---------------------------------------------------------------------------
// Tank gunner
// ---------------------------------------------------------------------------

void EnemyBehaviourTankGunnerIdleInTank::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                 bool mirrorBody, bool restartBody, bool fixedRotation,
                                                 bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    // Unlike the other gunner entries, this one passes faceVelocity as true to the base step.
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, true);
    GameCharacter* owner = GetOwner();
    // The body is deactivated last, so the standing pose and zero velocity are applied first.
    // Without a Box2D body the node is not touched.
    if (owner->GetBox2DBody())
        owner->GetBodyNode()->Deactivate(true);
}

void EnemyBehaviourTankGunnerEnterHatch::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                 bool mirrorBody, bool restartBody, bool fixedRotation,
                                                 bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
}

void EnemyBehaviourTankGunnerEnterHatch::Update(World* world)
{
    (void)world;
    UpdateInput();
    // The gunner climbs in and, when the animation is over, changes to the idle inside the tank.
    // That behaviour has no Update of its own, so coming out again has to be requested from
    // elsewhere.
    if (IsAnimationFinished(this))
        SwitchToTankGunnerIdleInTank(GetOwner());
}

void EnemyBehaviourTankGunnerExitHatch::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                bool mirrorBody, bool restartBody, bool fixedRotation,
                                                bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
}

void EnemyBehaviourTankGunnerExitHatch::Update(World* world)
{
    (void)world;
    UpdateInput();
    // The counterpart of entering the hatch: the end of the climbing animation leads straight into
    // shooting, which likewise has no Update of its own to end it.
    if (IsAnimationFinished(this))
        SwitchToTankGunnerShoot(GetOwner());
}

void EnemyBehaviourTankGunnerShoot::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                            bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
}

// ---------------------------------------------------------------------------
// Motorbike
// ---------------------------------------------------------------------------

void EnemyBehaviourMotorbike01GunnerShoot::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                   bool mirrorBody, bool restartBody, bool fixedRotation,
                                                   bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    EnterStanding(this, true, mirrorBody, restartBody, fixedRotation, false);
}

void EnemyBehaviourMotorbike01Ride::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                            bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)velocity, (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    // Passes false for faceLeft, so the rider keeps its current facing instead of being turned
    // left like the gunners.
    EnterStanding(this, false, mirrorBody, restartBody, fixedRotation, false);
}

void EnemyBehaviourMotorbike01SpinAndExplode::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                      bool mirrorBody, bool restartBody, bool fixedRotation,
                                                      bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)faceVelocity;
    // The entry velocity is kept and leaveGround is forced on, whatever the caller asked. This
    // matters because Update kills the owner as soon as it reports being grounded.
    behaviour::OnEnter(velocity, false, true, mirrorBody, restartBody, fixedRotation, false);
    SetGravityScale(GetOwner(), 0.5f);
    // Counts down, so GetTimer returns the time left, not the time passed.
    m_Timer = 3.0f;
}

void EnemyBehaviourMotorbike01SpinAndExplode::Update(World* world)
{
    (void)world;
    // The order is: count down, test for the end, then turn. The step that ends the flight
    // therefore adds no more rotation.
    UpdateInput();
    GameCharacter* owner = GetOwner();
    const float step = FrameStep(this);
    m_Timer -= step;
    b2Body* body = OwnerBody(owner);
    if (m_Timer <= 0.0f || owner->IsGrounded())
    {
        if (body)
        {
            // The bike is set upright at its present place before it is killed. Box2D keeps
            // positions in metres while the body node takes pixels, hence the factor on both
            // coordinates.
            const b2Vec2 at = body->GetPosition();
            owner->GetBodyNode()->SetTransform(at.x * kPhysicsPixelsPerMetre, at.y * kPhysicsPixelsPerMetre, 0.0f);
        }
        KillBySelf(owner);
        return;
    }
    // For the first 0.05 seconds the bike flies without turning. Without a body there is nothing
    // to turn, but the timer and the landing test above still apply.
    if (m_Timer > 2.95f || !body)
        return;
    // s runs from 0 at 2.95 seconds left to 1 at none left, and blends the two turning rates. At
    // 2.95 the rate is -720 degrees per second, at 1.475 it is -540, and near 0 it is -360. The
    // negative sign turns the bike clockwise, as y points up.
    const float s = 1.0f - std::max(0.0f, std::min(m_Timer, 2.95f)) / 2.95f;
    const float degreesPerSecond = -360.0f * s + -720.0f * (1.0f - s);
    const b2Rot rotation = body->GetTransform().q;
    // Box2D stores the rotation as sine and cosine, so atan2 recovers the angle in radians. This
    // step's turn is converted from degrees before it is added: at -540 degrees per second and a
    // step of 0.02 s it is -10.8 degrees, about -0.19 radians.
    const float angle = std::atan2(rotation.s, rotation.c) + degreesPerSecond * kPi / 180.0f * step;
    const b2Vec2 at = body->GetPosition();
    owner->GetBodyNode()->SetTransform(at.x * kPhysicsPixelsPerMetre, at.y * kPhysicsPixelsPerMetre, angle);
}

// ---------------------------------------------------------------------------
// Helicopters
// ---------------------------------------------------------------------------

void EnemyBehaviourEnemyHeliHover::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                           bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)faceVelocity;
    GetOwner()->SetFacing(-1);
    // Gravity is off whatever the caller asked, otherwise the helicopter would sink while
    // hovering. leaveGround is passed on unchanged.
    behaviour::OnEnter(velocity, true, leaveGround, mirrorBody, restartBody, fixedRotation, true);
}

void EnemyBehaviourEnemyHeliBoss01Hover::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                                 bool mirrorBody, bool restartBody, bool fixedRotation,
                                                 bool faceVelocity)
{
    (void)ignoreGravity, (void)faceVelocity;
    GetOwner()->SetFacing(-1);
    // The same steps as the plain helicopter's hover; the separate class gives the boss its own
    // behaviour key.
    behaviour::OnEnter(velocity, true, leaveGround, mirrorBody, restartBody, fixedRotation, true);
}

void EnemyBehaviourEnemyHeliSpinDeath::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                               bool mirrorBody, bool restartBody, bool fixedRotation,
                                               bool faceVelocity)
{
    (void)ignoreGravity, (void)faceVelocity;
    GetOwner()->SetFacing(-1);
    const float gravity = GetGameObjectServices()->GetGravity();
    // The lift starts at the strength of gravity and wears off in Update, so the helicopter does
    // not drop like a stone at once but falls faster and faster.
    m_Lift = gravity;
    Vector2 entry = velocity;
    // Caps the upward entry speed at the gravity figure. Downward and smaller upward speeds pass
    // unchanged.
    if (entry.y > gravity)
        entry.y = gravity;
    behaviour::OnEnter(entry, false, leaveGround, mirrorBody, restartBody, fixedRotation, false);
    KestSpriteHandle* sprite = GetBodySprite();
    // Read after the base entry step, so it is the speed the sprite has once that step is done.
    // Without a sprite 1 stands in, which keeps the blend in Update defined.
    m_BaseSpeed = sprite ? sprite->GetAnimationSpeed() : 1.0f;
    m_StartSpeed = m_CurrentSpeed = 1.35f * m_BaseSpeed;
    if (sprite)
        sprite->SetAnimationSpeed(m_StartSpeed);
    m_Elapsed = 0.0f;
}

void EnemyBehaviourEnemyHeliSpinDeath::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    const float step = FrameStep(this);
    Vector2 velocity = owner->GetCharacterVelocity();
    // The lift drops once per update while it is not negative (as a loop it would never end
    // at a frame step of 0).
    if (m_Lift >= 0.0f)
        m_Lift -= 300.0f * step;
    // A steady push to the left of 300 units per second squared: after one second the horizontal
    // speed is 300 lower. The lift loses strength at the same rate, so a starting lift of 900
    // would be used up after 3 seconds. It then rests just below zero, by less than or exactly one
    // step's loss.
    velocity.x -= 300.0f * step;
    velocity.y += m_Lift * step;
    owner->SetVelocity(velocity, false, false);
    // Clamped to 2 seconds, the length of the slowdown. The animation speed goes from 1.35 times
    // the base speed through 1.175 times after one second to the base speed after two, and then
    // stays there.
    m_Elapsed = std::max(0.0f, std::min(m_Elapsed + step, 2.0f));
    const float fraction = m_Elapsed / 2.0f;
    m_CurrentSpeed = m_BaseSpeed * fraction + m_StartSpeed * (1.0f - fraction);
    if (KestSpriteHandle* sprite = GetBodySprite())
        sprite->SetAnimationSpeed(m_CurrentSpeed);
}

// ---------------------------------------------------------------------------
// Jeep
// ---------------------------------------------------------------------------

void EnemyBehaviourEnemyJeepJump::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                          bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)leaveGround, (void)mirrorBody, (void)faceVelocity;
    // Remembered because Update sets the horizontal speed again on each step in the air. Contact
    // with a wall's edge then cannot use up the speed needed to get across.
    m_SpeedX = velocity.x;
    behaviour::OnEnter(velocity, false, true, true, restartBody, fixedRotation, false);
}

void EnemyBehaviourEnemyJeepJump::Update(World* world)
{
    (void)world;
    UpdateInput();
    GameCharacter* owner = GetOwner();
    // Changes back to driving in the update that finds the jeep grounded, and in that update the
    // stored speed is not applied. Otherwise only x is replaced, leaving the rise and fall to
    // physics.
    if (owner->IsGrounded())
        SwitchToEnemyJeepDrive(owner);
    else
        SetVelocityX(owner, m_SpeedX);
}

void EnemyBehaviourEnemyJeepDrive::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround,
                                           bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)ignoreGravity, (void)mirrorBody, (void)faceVelocity;
    behaviour::OnEnter(velocity, false, leaveGround, true, restartBody, fixedRotation, false);
    const float* at = GetOwner()->GetWorldPosition();
    // Starting with the jeep's own position gives Drive a valid target even when no screen edge
    // can be found on the first call. The distance is then 0 and the jeep simply takes the base
    // speed.
    m_Target = Vector2(at[0], at[1]);
    // On the ground the wanted speed applies at once; an airborne entry blends towards it from the
    // current speed.
    Drive(!IsAirborne());
}

void EnemyBehaviourEnemyJeepDrive::Update(World* world)
{
    (void)world;
    UpdateInput();
    Drive(false);
}

void EnemyBehaviourEnemyJeepDrive::Drive(bool snap)
{
    GameCharacter* owner = GetOwner();
    GameCharacter* player = FindPlayer();
    // Without a player there is no speed to match, so the velocity stays as it is.
    if (!owner || !player)
        return;
    const float* at = owner->GetWorldPosition();
    const Vector2 position(at[0], at[1]);
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    // Without a world the probes and the new target are skipped, and the jeep goes on following
    // the last target.
    if (world)
    {
        // Three rays start near the lower right corner. One looks 250 units ahead from 50 above
        // the bottom edge. Two look 650 units down from 10 above the bottom edge, 70 and 60 units
        // in from the right edge.
        const Vector2 corner = owner->GetBottomRight();
        const Vector2 ahead(position.x + corner.x, position.y + corner.y + 50.0f);
        const Vector2 below(position.x + corner.x - 70.0f, position.y + corner.y + 10.0f);
        const Vector2 belowNext(below.x + 10.0f, below.y);
        Vector2 aheadHit, belowHit, belowNextHit;
        GameObject* hitObject = nullptr;
        const bool wall = services->RayCastDefault(world, ahead, Vector2(250.0f, 0.0f), &aheadHit, &hitObject) != 0;
        const bool ground = services->RayCastDefault(world, below, Vector2(0.0f, -650.0f), &belowHit, &hitObject) != 0;
        const bool groundNext =
            services->RayCastDefault(world, belowNext, Vector2(0.0f, -650.0f), &belowNextHit, &hitObject) != 0;
        // Zero means no jump is needed, and doubles as the test that chooses between jumping and
        // following the screen edge.
        float jumpSpeed = 0.0f;
        if (ground)
        {
            // The jump speed depends on how far ahead the wall was hit: at 230 units it is 910, at
            // 120 units it is 800. Exactly 200 still counts as near.
            if (wall && Distance(belowNext, belowHit) > 7.0f)
                jumpSpeed = Distance(ahead, aheadHit) > 200.0f ? kHighJumpSpeed : kJumpSpeed;
        }
        else if (!groundNext && owner->CanJumpGaps())
        {
            // A gap counts only when both downward rays miss, so a crack that just one of them
            // falls into does not set off a jump. The owner must also be allowed to jump gaps.
            jumpSpeed = kJumpSpeed;
        }
        if (jumpSpeed > 0.0f)
        {
            // The jump takes over the player's horizontal speed so the jeep keeps pace in the air,
            // but never less than 360. A player at 250 gives a jump of (360, 800) over a gap, a
            // player at 500 gives (500, 800).
            Vector2 jump = player->GetCharacterVelocity();
            if (jump.x < kLeastJumpSpeedX)
                jump.x = kLeastJumpSpeedX;
            jump.y = jumpSpeed;
            // Control does not leave the method here. The code below still runs, using the
            // velocity read after this call and the target of an earlier step.
            SwitchToEnemyJeepJump(owner, jump);
        }
        else
        {
            // A spot at the right edge of the screen.
            Vector2 edge;
            // When the edge is not available, the previous target stays in force.
            if (services->GetScreenFarCornerInWorld(&edge))
            {
                const float width = GetBodySize().x;
                const bool mini = owner->GetName() == "MiniTrackTank01";
                // Keeps the jeep inside the edge by its width. At a width of 200 the target is 50
                // units in for the named mini vehicle and 105 for the others. Using the jeep's own
                // height makes the distance purely horizontal.
                m_Target = Vector2(mini ? edge.x - width / 4.0f : edge.x - (width / 2.0f + 5.0f), position.y);
            }
        }
    }

    Vector2 direction = m_Target - position;
    const float length = direction.Normalise();
    // Maps the distance to 0 to 1, then eases it with half a sine wave. At 0 units k is 0, at 300
    // it is 0.5, and from 600 on it is 1. The correction thus fades out smoothly near the target
    // instead of making the jeep swing around it.
    const float t = std::max(0.0f, std::min(length, 600.0f)) / 600.0f;
    const float k = (FastSin(t * kPi - kPi / 2.0f) + 1.0f) * 0.5f;
    // The level's run speed has priority; the player's own is used only when the level gives none.
    float base = 0.0f;
    if (!services->GetLevelPlayerRunSpeed(&base))
        base = player->GetRunSpeed();
    const Vector2 current = owner->GetCharacterVelocity();
    // The correction is added to the run speed: 300 units behind the target gives the base plus
    // 300, 300 units past it the base minus 300. The vertical speed is copied, so driving never
    // disturbs a fall or a jump.
    const Vector2 wanted(base + k * (direction.x >= 0.0f ? 600.0f : -600.0f), current.y);
    // With snap both ends of the blend are the wanted velocity, so f has no effect and the speed
    // applies at once. Otherwise f is the share of the difference that is closed in this step.
    const Vector2 from = snap ? wanted : current;
    const float f = HalfLifeBlend(0.25f, FrameStep(this));
    owner->SetVelocity(Vector2(from.x + f * (wanted.x - from.x), from.y + f * (wanted.y - from.y)), false, false);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

const BehaviourRegistration kEnemyBehaviours[] = {
    &RegisterBehaviourType<EnemyBehaviourHeli01GunnerIdle>,
    &RegisterBehaviourType<EnemyBehaviourHeli01GunnerPullLever>,
    &RegisterBehaviourType<EnemyBehaviourHeli01GunnerShoot>,
    &RegisterBehaviourType<EnemyBehaviourHeli01GunnerFall>,
    &RegisterBehaviourType<EnemyBehaviourTankGunnerIdleInTank>,
    &RegisterBehaviourType<EnemyBehaviourTankGunnerEnterHatch>,
    &RegisterBehaviourType<EnemyBehaviourTankGunnerExitHatch>,
    &RegisterBehaviourType<EnemyBehaviourTankGunnerShoot>,
    &RegisterBehaviourType<EnemyBehaviourMotorbike01GunnerShoot>,
    &RegisterBehaviourType<EnemyBehaviourMotorbike01Ride>,
    &RegisterBehaviourType<EnemyBehaviourMotorbike01SpinAndExplode>,
    &RegisterBehaviourType<EnemyBehaviourEnemyHeliBoss01Hover>,
    &RegisterBehaviourType<EnemyBehaviourEnemyHeliHover>,
    &RegisterBehaviourType<EnemyBehaviourEnemyHeliSpinDeath>,
    &RegisterBehaviourType<EnemyBehaviourEnemyJeepDrive>,
    &RegisterBehaviourType<EnemyBehaviourEnemyJeepJump>,
    &RegisterBehaviourType<EnemyBehaviourIdle>,
    &RegisterBehaviourType<EnemyBehaviourRoam2D>,
    &RegisterBehaviourType<EnemyBehaviourWalk>,
    &RegisterBehaviourType<EnemyBehaviourDash>,
    &RegisterBehaviourType<EnemyBehaviourDeath>,
    &RegisterBehaviourType<EnemyBehaviourJumpStart>,
    &RegisterBehaviourType<EnemyBehaviourJump>,
    &RegisterBehaviourType<EnemyBehaviourJumpUpAndDown>,
    &RegisterBehaviourType<EnemyBehaviourHover>,
    &RegisterBehaviourType<EnemyBehaviourFall>,
    &RegisterBehaviourType<EnemyBehaviourThrowProjectile>,
    &RegisterBehaviourType<EnemyBehaviourBounce>,
    &RegisterBehaviourType<EnemyBehaviourIdleNoCollision>,
    &RegisterBehaviourType<EnemySpineBehaviour>,
    nullptr,
};
