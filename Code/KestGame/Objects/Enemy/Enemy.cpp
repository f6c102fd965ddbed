/*
 * Runs an enemy that patrols a stretch of floor, notices the player through one of its body's
 * fixtures and dashes or fires at them. Spawn measures the stretch into m_RoamBox;
 * m_RoamBoxFixture is something else, the fixture whose contacts count as sight. Physics callbacks
 * set m_bSeesPlayer and m_bFireRequest, and a later Update fires the shot and turns the enemy at
 * the box's edges. OnEnemyPreSolve decides who is hurt when bodies meet, and OnBehaviourFinished
 * picks what follows a finished behaviour. Many steps need a current behaviour and a definition,
 * so these are tested first.
 */
#include "KestGame/Objects/Enemy/Enemy.h"

#include "KestGame/GameStates/WorldPhysics.h"  // Required for: PhysicsContactRecord
#include "KestGame/Manager/Game/InterceptPoint.h"
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"  // Required for: ShouldIgnoreRoamArea

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>

namespace
{
/// The "Solid" collision type of a fixture.
const int32_t kCollisionSolid = 2;
/// The least horizontal speed that counts as moving (2^-23).
const float kStillSpeed = 1.1920929e-07f;

// The name is built on first use, so it does not depend on the order in which static objects are
// set up.
const TypeName& DownwardSlamClass()
{
    static const TypeName s_Name("behaviourDownwardSlam");
    return s_Name;
}

const TypeName& WalkClass()
{
    static const TypeName s_Name("EnemyBehaviourWalk");
    return s_Name;
}

const TypeName& DashClass()
{
    static const TypeName s_Name("EnemyBehaviourDash");
    return s_Name;
}

/// The other object as the player's character, or null.
GameCharacter* AsPlayer(GameObject* other)
{
    if (!other || other->GetCategoryBits() != kCategoryCharacter)
        return nullptr;
    GameCharacter* character = static_cast<GameCharacter*>(other);
    return character->IsPlayer() ? character : nullptr;
}

/// The game's player character, or null.
GameCharacter* FindPlayer()
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    return player && player->GetCategoryBits() == kCategoryCharacter ? static_cast<GameCharacter*>(player) : nullptr;
}

Vector2 WorldXY(GameObject* object)
{
    const float* position = object->GetWorldPosition();
    return Vector2(position[0], position[1]);
}

// A character without a current behaviour does not refuse hits.
bool RefusesHits(const GameCharacter* character)
{
    behaviour* current = character->GetCurrentBehaviour();
    return current && current->RefusesHits();
}

/// The player comes down on the enemy: falling, airborne or slamming.
bool IsComingDown(GameCharacter* player)
{
    behaviour* current = player->GetCurrentBehaviour();
    return IsInBehaviourFall(player) || (current && current->IsAirborne()) ||
           player->IsInBehaviourClass(DownwardSlamClass());
}
} // namespace

// ---------------------------------------------------------------------------
// EnemyRoamBoxCalculator
// ---------------------------------------------------------------------------

bool EnemyRoamBoxCalculator::Calculate(const Vector2& start, float height)
{
    // Finds the floor under the start, then the walls on either side, then how far the floor goes
    // on, and keeps the tighter limit on each side. The members are written only at the end, so a
    // false answer leaves the box as it was.
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return false;
    Vector2 hit;
    GameObject* ground = nullptr;
    if (!services->RayCastDefault(world, start, Vector2(0.0f, -10000.0f), &hit, &ground) || !ground)
        return false;
    const Vector2 groundAt = WorldXY(ground);
    const float groundWidth = float(ground->GetDimensionsW());
    // Objects are taken as upright boxes around their position: centre y 100 and height 40 put the
    // top at 120.
    const float groundTop = groundAt.y + float(ground->GetDimensionsH()) / 2.0f;

    // The nearest wall faces on either side, from the ground up to the height, every 32 units.
    float rightWall = FLT_MAX;
    // Starting at the far ends of the float range means that a side without a wall puts no limit
    // on the floor.
    float leftWall = -FLT_MAX;
    // The loop runs 32 past the height, and each ray is held at the height, so the last one runs
    // exactly there. A height of 80 gives rays at 1, 33, 65 and 80 above the ground.
    for (float t = 1.0f; t < height + 32.0f; t += 32.0f)
    {
        const Vector2 from(start.x, groundTop + std::min(t, height));
        GameObject* wall = nullptr;
        // The face turned towards the enemy is the wall's right side here, and its left side in
        // the cast to the right; the nearest one wins.
        if (services->RayCastDefault(world, from, Vector2(-10000.0f, 0.0f), &hit, &wall) && wall)
            leftWall = std::max(leftWall, WorldXY(wall).x + float(wall->GetDimensionsW()) / 2.0f);
        wall = nullptr;
        if (services->RayCastDefault(world, from, Vector2(10000.0f, 0.0f), &hit, &wall) && wall)
            rightWall = std::min(rightWall, WorldXY(wall).x - float(wall->GetDimensionsW()) / 2.0f);
    }

    // The floor blocks that continue the ground on either side. A block that does not move
    // the edge outwards (it overlaps the one before) ends the scan: it would find itself again.
    float rightEdge = groundAt.x + groundWidth / 2.0f;
    float top = groundTop;
    while (rightEdge < rightWall)
    {
        GameObject* block = nullptr;
        // The probe starts 1 unit inside the known edge and 1 below the top, and reaches 1 unit
        // beyond the edge. With the edge at 100 it runs from 99 to 101, and a block centred at 132
        // with width 64 moves the edge to 164.
        if (!services->RayCastDefault(world, Vector2(rightEdge - 1.0f, top - 1.0f), Vector2(2.0f, 0.0f), &hit,
                                      &block) ||
            !block)
            break;
        const Vector2 at = WorldXY(block);
        const float edge = at.x + float(block->GetDimensionsW()) / 2.0f;
        if (!(edge > rightEdge))
            break;
        rightEdge = edge;
        // The next probe runs below this block's own top, so the scan can follow floors whose
        // blocks differ in height.
        top = at.y + float(block->GetDimensionsH()) / 2.0f;
    }
    float leftEdge = groundAt.x - groundWidth / 2.0f;
    // The scan to the right may have changed the height, so the scan to the left starts from the
    // ground's top again.
    top = groundTop;
    while (leftEdge > leftWall)
    {
        GameObject* block = nullptr;
        if (!services->RayCastDefault(world, Vector2(leftEdge + 1.0f, top - 1.0f), Vector2(-2.0f, 0.0f), &hit,
                                      &block) ||
            !block)
            break;
        const Vector2 at = WorldXY(block);
        const float edge = at.x - float(block->GetDimensionsW()) / 2.0f;
        if (!(edge < leftEdge))
            break;
        leftEdge = edge;
        top = at.y + float(block->GetDimensionsH()) / 2.0f;
    }

    left = std::max(leftEdge, leftWall);
    right = std::min(rightEdge, rightWall);
    bottom = groundTop;
    // The local variable hides the member and by now holds the top of the last block on the left,
    // so the box is measured from groundTop.
    this->top = groundTop + height;
    return true;
}

// ---------------------------------------------------------------------------
// Enemy: identity and life cycle
// ---------------------------------------------------------------------------

Enemy::Enemy()
    : m_bFireRequest(false), m_FireCooldown(0.0f), m_BurstCount(0), m_bSeesPlayer(false)
{
}

Enemy::~Enemy() {}

const TypeName& Enemy::GetStaticTypeName()
{
    static const TypeName s_Name("Enemy");
    return s_Name;
}

const TypeName& Enemy::RoamBoxNameId()
{
    static const TypeName s_Name("RoamBox");
    return s_Name;
}

bool Enemy::RegisterType()
{
    const bool registered = RegisterGameObjectCreators<Enemy>();
    // The call builds the static name at registration instead of at the first search for the
    // fixture.
    RoamBoxNameId();
    return registered;
}

bool Enemy::IsVehicle(GameCharacter* character)
{
    CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    return definition && (definition->m_CharacterType == kCharacterTypeLandVehicle ||
                          definition->m_CharacterType == kCharacterTypeAirVehicle);
}

bool Enemy::Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
                 CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint)
{
    GameCharacter::Init(instanceName, position, angle, facing, definition, playerControlled, spawnPoint);
    return true;
}

bool Enemy::Spawn(const Vector2& position, float angle, int32_t facing)
{
    GameCharacter::Spawn(position, angle, facing);
    m_bFireRequest = false;
    const float height = GetTopRight().y - GetBottomLeft().y;
    // The base class has to place the character first, as both the start point and the height are
    // read from it. If no world or ground is found, the box keeps the limits it had.
    m_RoamBox.Calculate(WorldXY(this), height);
    m_BurstCount = 0;
    m_FireCooldown = 0.0f;
    m_bSeesPlayer = false;
    return true;
}

bool Enemy::Update(World* world)
{
    const bool ran = GameCharacter::Update(world);
    if (ran)
    {
        UpdateWeapons();
        CheckRoamBoxEdges();
    }
    return ran;
}

void Enemy::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    // The key may be the character's own pending or current key, which the respawn replaces.
    const TypeName key = behaviourKey;
    GameCharacter::Respawn(x, y, facing, key, replace);
}

void Enemy::FindBodyParts()
{
    GameCharacter::FindBodyParts();
    // Cleared first, so no fixture of an earlier body is kept. If none is found the reference
    // stays null, and the contact handlers, which test their own fixture for null before
    // comparing, treat no contact as sight.
    m_RoamBoxFixture.Reset();
    if (HasBody())
        m_RoamBoxFixture.Set(m_BodyNode->FindNamedFixture(RoamBoxNameId().id));
}

bool Enemy::SpawnPointIgnoresRoamArea()
{
    return m_SpawnPoint && m_SpawnPoint->GetShouldIgnoreRoamArea();
}

const char* Enemy::GetLogName() const
{
    return m_CharacterDefinition ? m_CharacterDefinition->GetDisplayName() : "Enemy";
}

bool Enemy::IsNamed(const char* name) const
{
    return m_InstanceName == name;
}

// ---------------------------------------------------------------------------
// The behaviour chain
// ---------------------------------------------------------------------------

void Enemy::OnBehaviourFinished()
{
    static const TypeName s_JumpStart("EnemyBehaviourJumpStart");
    static const TypeName s_Jump("EnemyBehaviourJump");
    static const TypeName s_Hover("EnemyBehaviourHover");
    static const TypeName s_Fall("EnemyBehaviourFall");
    static const TypeName s_Bounce("EnemyBehaviourBounce");
    // The cycle is idle, jump start if the definition has one, jump, hover if its timeout is above
    // 0, fall, and idle again. A dash ends in a walk and a bounce in idle. After a behaviour of
    // another class nothing is switched here.
    if (IsInBehaviourIdle(this))
    {
        if (HasBehaviourJumpStart(m_CharacterDefinition))
            SwitchToJumpStart(this);
        else
            SwitchToJump(this);
    }
    else if (IsInBehaviourClass(s_JumpStart))
    {
        SwitchToJump(this);
    }
    else if (IsInBehaviourClass(s_Jump))
    {
        if (m_CharacterDefinition && m_CharacterDefinition->m_HoverTimeout > 0.0f)
            SwitchToHover(this);
        else
            SwitchToFall(this);
    }
    else if (IsInBehaviourClass(s_Hover))
    {
        SwitchToFall(this);
    }
    else if (IsInBehaviourClass(s_Fall))
    {
        SwitchToIdle(this);
    }
    else if (IsInBehaviourClass(DashClass()))
    {
        SwitchToWalk(this);
    }
    else if (IsInBehaviourClass(s_Bounce))
    {
        SwitchToIdle(this);
    }
}

// ---------------------------------------------------------------------------
// Roaming, aiming and firing
// ---------------------------------------------------------------------------

void Enemy::CheckRoamBoxEdges()
{
    const bool walking = IsInBehaviourClass(WalkClass());
    const bool dashing = !walking && IsInBehaviourClass(DashClass());
    // Only walking and dashing are stopped at the edges; jumps and the other behaviours may carry
    // the enemy past them.
    if (!walking && !dashing)
        return;
    if (!m_SpawnPoint || SpawnPointIgnoresRoamArea() || !m_CurrentBehaviour)
        return;
    const float width = GetTopRight().x - GetBottomLeft().x;
    const float x = GetWorldPosition()[0];
    // Only the edge ahead is tested, so an enemy that has just turned is not turned back by the
    // edge behind it. With a left limit of 100 and a width of 40, one facing left turns once its x
    // is 120 or less.
    const bool turn = m_Facing == -1 ? x - width / 2.0f <= m_RoamBox.left : x + width / 2.0f >= m_RoamBox.right;
    if (!turn)
        return;
    m_CurrentBehaviour->TurnAround(true, true);
    // The player noticed before the turn is forgotten, and a dash towards them ends as a walk.
    m_bSeesPlayer = false;
    if (dashing)
        SwitchToWalk(this);
}

void Enemy::UpdateWeapons()
{
    // The cooldown may end slightly below 0, which TargetPlayer treats as ready.
    if (m_FireCooldown > 0.0f)
        m_FireCooldown -= GetTimerStep();
    GameCharacter* player = FindPlayer();
    if (player)
    {
        const Vector2 ahead(float(m_Facing), 0.0f);
        const Vector2 none(0.0f, 0.0f);
        // A shot goes on only if the player is strictly to the left and the enemy does not face
        // right. During a burst the aim stays straight ahead instead of following the player.
        if (GetWorldPosition()[0] > player->GetWorldPosition()[0] && m_Facing != 1)
        {
            if (m_BurstCount == 0)
            {
                AimAtPlayer();
            }
            else
            {
                SetFirstWeaponSlotAim(ahead, none);
                SetSecondWeaponSlotAim(ahead, none);
            }
        }
        else
        {
            // The player is not in front of a left-facing enemy: no shot.
            SetFirstWeaponSlotAim(ahead, none);
            SetSecondWeaponSlotAim(ahead, none);
            // The request is not cleared here, so it waits and is carried out in a later update
            // that gets past this point.
            return;
        }
    }
    // Also reached without a player; the weapons then fire with the aim they already have.
    if (m_bFireRequest)
    {
        FireWeapons();
        m_FireCooldown = kFireCooldown;
        m_bFireRequest = false;
    }
}

void Enemy::AimAtPlayer()
{
    GameCharacter* player = FindPlayer();
    behaviour* current = m_CurrentBehaviour;
    if (!player || !current)
        return;
    const Vector2 target = WorldXY(player);
    // The vertical speed is left out, so a jumping player is led only sideways.
    const Vector2 velocity(player->GetCharacterVelocity().x, 0.0f);
    // The launch force of the first slot serves as the shot's speed for both slots.
    const float force = current->GetFirstSlotLaunchForce();
    for (int slot = 0; slot < 2; ++slot)
    {
        Vector2 muzzle;
        const bool found = slot == 0 ? current->GetFirstSlotMuzzle(&muzzle) : current->GetSecondSlotMuzzle(&muzzle);
        // A slot without a muzzle keeps its earlier aim.
        if (!found)
            continue;
        // This plain offset to the player is the aim when no intercept exists, with (0, 0) as the
        // aim point. An intercept replaces both, and its direction is brought to length 1.
        Vector2 direction = target - muzzle;
        Vector2 aimPoint(0.0f, 0.0f);
        Vector2 intercept;
        if (ComputeInterceptPoint2D(target, velocity, muzzle, force, &intercept))
        {
            aimPoint = intercept;
            direction = intercept - muzzle;
            direction.Normalise();
        }
        if (slot == 0)
            SetFirstWeaponSlotAim(direction, aimPoint);
        else
            SetSecondWeaponSlotAim(direction, aimPoint);
    }
}

void Enemy::TargetPlayer(GameCharacter* player)
{
    // Only asks for a shot; UpdateWeapons fires it and starts the cooldown. While that runs,
    // neither the target nor the aim changes here.
    if (!player || m_FireCooldown > 0.0f)
        return;
    m_TargetVelocity = player->GetCharacterVelocity();
    m_TargetPosition = WorldXY(player);
    Vector2 difference = m_TargetPosition - WorldXY(this);
    // In a level of the runner set, no shot is asked for at a player to the right, though the aim
    // is still set.
    if (!(GetGameObjectServices()->IsCurrentLevelInRunnerSet() && difference.x > 0.0f))
    {
        // Normalise gives the old length and leaves a unit vector behind for the aim below.
        // "SoldierMortar" fires at any distance, the others only beyond kFireDistance.
        const float distance = difference.Normalise();
        if (IsNamed("SoldierMortar") || distance > kFireDistance)
            m_bFireRequest = true;
    }
    SetSecondWeaponSlotAim(difference, m_TargetPosition);
    SetFirstWeaponSlotAim(difference, m_TargetPosition);
}

void Enemy::ContactPlayer(GameCharacter* player)
{
    // An enemy that refuses hits or is about to die takes no notice of the player.
    if (!player || RefusesHits(this) || IsSwitchPendingDeath(this))
        return;
    const float x = GetWorldPosition()[0];
    const float playerX = player->GetWorldPosition()[0];
    // Equal x values count as not in front, whichever way the enemy faces.
    const bool inFront = (x < playerX && m_Facing == 1) || (x > playerX && m_Facing == -1);
    if (!inFront)
    {
        if (IsNamed("SoldierMortar"))
            TargetPlayer(player);
        return;
    }
    m_bSeesPlayer = true;
    if (HasBehaviourDash(m_CharacterDefinition))
    {
        if (IsInBehaviourClass(DashClass()))
        {
            // The class test just above is what makes this cast valid. The restart keeps the dash
            // going while the player stays in sight.
            static_cast<EnemyBehaviourDash*>(m_CurrentBehaviour)->RestartTimer();
        }
        else
        {
            const float y = GetWorldPosition()[1];
            const float playerY = player->GetWorldPosition()[1];
            // The corners are offsets from the position. An enemy at y 0 reaching from -20 to 20
            // and a player at y 30 of the same size, so from 10 to 50, overlap, and the dash may
            // start.
            const bool overlap = playerY + player->GetBottomLeft().y <= y + GetTopRight().y &&
                                 playerY + player->GetTopRight().y >= y + GetBottomLeft().y;
            if (overlap)
                SwitchToDash(this);
        }
    }
    TargetPlayer(player);
}

void Enemy::DropBomb()
{
    GameObjectServices* services = GetGameObjectServices();
    if (!services->FindWorldState())
        return;
    // The bomb is aimed straight down, and the enemy's own velocity is passed along with the
    // launch.
    services->LaunchProjectile("Projectiles/Bomb/Definition.xml", this, WorldXY(this), Vector2(0.0f, -1.0f),
                               GetCharacterVelocity());
}

// ---------------------------------------------------------------------------
// Hits and contacts
// ---------------------------------------------------------------------------

void Enemy::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                    int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                    const Vector2* direction, int logDeath, const char* category, const char* name)
{
    // The base class deals with the damage first, so the health tested below is what is left after
    // the hit.
    GameCharacter::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                           direction, logDeath, category, name);
    if (GetHealth() < 1 || !m_CharacterDefinition || !m_CharacterDefinition->m_bFaceOwnerOnRearTakeHit ||
        !attackerPosition || !m_CurrentBehaviour)
        return;
    const float x = GetWorldPosition()[0];
    const bool behind = (m_Facing == 1 && attackerPosition->x < x) || (m_Facing == -1 && attackerPosition->x > x);
    if (!behind)
        return;
    // An enemy hit from behind turns to its attacker.
    m_CurrentBehaviour->TurnAround(true, true);
    // The facing is read after the turn: an enemy now facing left may fire at once, any other
    // waits 1 second.
    m_FireCooldown = m_Facing == -1 ? 0.0f : 1.0f;
}

void Enemy::KillByContact(bool fromPlayer)
{
    static const TypeId s_Kind('e', 'n', 'e', 'm');
    const Vector2 at = WorldXY(this);
    const Vector2 velocity = GetCharacterVelocity();
    const char* logName = GetLogName();
    // An instant hit with damage 0 and the enemy as its own attacker. As the attacker's position
    // equals its own, the rear-hit test in TakeHit does not apply. fromPlayer tells whether the
    // player gets the credit.
    TakeHit(this, &s_Kind, m_InstanceName.CStr(), 1, 0, fromPlayer ? 1 : 0, &at, &at, &velocity, 1, "Enemy",
            logName);
}

void Enemy::HurtPlayer(GameCharacter* player)
{
    static const TypeId s_Kind('e', 'n', 'e', 'm');
    const Vector2 at = WorldXY(this);
    const Vector2 velocity = GetCharacterVelocity();
    // m_CharacterDefinition must not be null here; OnEnemyPreSolve tests it before calling.
    player->TakeHit(this, &s_Kind, m_InstanceName.CStr(), 0, m_CharacterDefinition->m_HPDamageToIssueOnCollision,
                    0, &at, &at, &velocity, 1, "Enemy", GetLogName());
}

void Enemy::TurnAtObstacle()
{
    if (m_CurrentBehaviour)
        m_CurrentBehaviour->TurnAround(true, true);
    m_bSeesPlayer = false;
}

void Enemy::StopDash()
{
    if (IsInBehaviourClass(DashClass()))
        SwitchToWalk(this);
}

void Enemy::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                           b2Contact* contact)
{
    GameCharacter::OnBeginContact(other, ownFixture, otherFixture, contact);
    GameCharacter* player = AsPlayer(other);
    // From here on both sides must be open to hits and the enemy's behaviour must be one that
    // harms.
    if (!player || !m_CurrentBehaviour || m_CurrentBehaviour->RefusesHits() || !m_CurrentBehaviour->HarmsOnContact() ||
        RefusesHits(player))
        return;
    if (!IsComingDown(player) || !m_CharacterDefinition)
        return;
    // A player falling faster than the enemy has the smaller y velocity: -200 against 0 passes.
    // The contact must also be on the sight fixture, so a player dropping in from above is noticed
    // as soon as the contact begins.
    if ((m_CharacterDefinition->m_bIsKillable || m_CharacterDefinition->m_bBounceOffHead) &&
        player->GetCharacterVelocity().y < GetCharacterVelocity().y && ownFixture &&
        ownFixture == m_RoamBoxFixture.Get())
        ContactPlayer(player);
}

void Enemy::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                           b2Contact* contact)
{
    GameCharacter::OnIntersection(other, ownFixture, otherFixture, contact);
    GameCharacter* player = AsPlayer(other);
    if (!player || RefusesHits(this) || RefusesHits(player) || !ownFixture || ownFixture != m_RoamBoxFixture.Get())
        return;
    // If the player is now behind, this returns early and leaves m_bSeesPlayer as an earlier
    // contact set it. That memory lets the test below turn the enemy after a player who has
    // slipped past.
    ContactPlayer(player);
    if (m_CharacterDefinition && m_CharacterDefinition->m_bTrackTarget && m_bSeesPlayer && m_CurrentBehaviour)
    {
        const float x = GetWorldPosition()[0];
        const float playerX = player->GetWorldPosition()[0];
        if ((m_Facing == 1 && playerX < x) || (m_Facing == -1 && playerX > x))
            m_CurrentBehaviour->TurnAround(true, true);
    }
}

void Enemy::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                         b2Contact* contact)
{
    GameCharacter::OnEndContact(other, ownFixture, otherFixture, contact);
    if (ownFixture && ownFixture == m_RoamBoxFixture.Get())
        m_bSeesPlayer = false;
}

int Enemy::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)other;
    (void)otherFixture;
    (void)oldManifold;
    if (!contact || !ownFixture)
        return 1;
    PhysicsContactRecord record;
    // Wraps tells which of the contact's two fixtures is the enemy's, so that "own" and "other" in
    // the record come out right.
    if (!MakePhysicsContactRecord(contact, ownFixture->Wraps(contact->GetFixtureA()), &record))
        return 1;
    const bool keep = OnEnemyPreSolve(record);
    // OnEnemyPreSolve works on the record, not on the contact, so the record is written back
    // whatever the answer was.
    ApplyPhysicsContactRecord(record);
    return keep ? 1 : 0;
}

bool Enemy::OnEnemyPreSolve(PhysicsContactRecord& record)
{
    // The sight fixture only reports and must not push anything, so its contacts are refused here.
    if (RefusesHits(this) || IsSwitchPendingDeath(this) ||
        (record.ownFixture && record.ownFixture == m_RoamBoxFixture.Get()))
        return false;

    // Running into something solid turns the enemy round.
    if (record.otherFixture && (record.otherFixture->GetCollisionTypeBits() & kCollisionSolid) != 0)
    {
        // The comparison is exact: an enemy facing right turns only where the other normal's x is
        // -1, at an upright face. Floors and slopes do not turn it.
        if (record.otherNormal.x == -float(m_Facing))
        {
            TurnAtObstacle();
            StopDash();
        }
        return OnPreSolveContact(record);
    }
    GameObject* otherObject = record.otherObject;
    if (!otherObject || otherObject->GetCategoryBits() != kCategoryCharacter)
        return OnPreSolveContact(record);
    GameCharacter* otherCharacter = static_cast<GameCharacter*>(otherObject);
    CharacterDefinition* definition = m_CharacterDefinition;

    if (m_CurrentBehaviour && m_CurrentBehaviour->HarmsOnContact() && definition)
    {
        if (otherCharacter->IsPlayer())
        {
            GameCharacter* player = otherCharacter;
            behaviour* playerBehaviour = player->GetCurrentBehaviour();
            // A player with a jump pending is left out, so further contacts before that jump
            // starts neither hurt nor bounce them again.
            if (!RefusesHits(player) && !player->IsJumpPending())
            {
                const bool stomp = player->IsInBehaviourClass(DownwardSlamClass()) ||
                                   (playerBehaviour && playerBehaviour->IsStandingJump());
                const Vector2 playerVelocity = player->GetCharacterVelocity();
                const bool still = std::fabs(playerVelocity.x) <= kStillSpeed;
                bool damage = false;
                bool side = false;
                // A slam, a standing jump or no sideways speed also counts as coming from above; a
                // player who is merely running goes to the side case.
                if (IsComingDown(player) || stomp || still)
                {
                    // An enemy that can be neither killed nor bounced on hurts even from above.
                    if (!definition->m_bIsKillable && !definition->m_bBounceOffHead)
                    {
                        damage = true;
                    }
                    else if (record.ownNormal.y >= 0.5f && playerVelocity.y < GetCharacterVelocity().y)
                    {
                        // A force of (200, 400) becomes (-200, 400) for a player facing left, and
                        // (0, 400) after a stomp or without sideways speed.
                        Vector2 bounce = definition->m_BounceForce;
                        if (player->GetFacing() == -1)
                            bounce.x = -bounce.x;
                        if (stomp || still)
                            bounce.x = 0.0f;
                        // Tested before the kill, so an enemy that has both flags bounces and
                        // lives.
                        if (definition->m_bBounceOffHead)
                        {
                            // If the switch is refused, this contact brings the player neither a
                            // jump nor damage.
                            if (SwitchToBounce(this))
                            {
                                if (playerBehaviour && (playerBehaviour->IsSlamming() || playerBehaviour->IsSuperSlam()))
                                    bounce.y += 300.0f;
                                // Hits are held off only when the jump really starts.
                                if (player->Jump(bounce))
                                    player->SuppressHits();
                            }
                        }
                        else
                        {
                            // In the runner set the player keeps their own sideways speed, even
                            // after a stomp that has just set the bounce's x to 0.
                            if (GetGameObjectServices()->IsCurrentLevelInRunnerSet())
                                bounce.x = playerVelocity.x;
                            if (stomp || still)
                                SwitchToJumpStanding(player, bounce);
                            else
                                player->RequestCharacterState(BehaviourKeyJump(), bounce);
                            KillByContact(true);
                        }
                    }
                    else
                    {
                        side = true;
                    }
                }
                else
                {
                    side = true;
                }
                if (side)
                {
                    // Allows 0.01 around an x of 1 or -1, so -0.995 still counts as a sideways
                    // hit. Only then can a slide, a side kick or a roll kill the enemy; otherwise
                    // the player is hurt.
                    const bool horizontal = std::fabs(std::fabs(record.otherNormal.x) - 1.0f) <= 0.01f;
                    if (definition->m_bIsKillable && horizontal &&
                        (IsInBehaviourSlide(player) || IsInBehaviourAirSideKick(player) ||
                         IsInBehaviourGroundRoll(player)))
                        KillByContact(true);
                    else
                        damage = true;
                }
                // A definition with 0 collision damage makes no hit at all, not a hit of 0.
                if (damage && definition->m_HPDamageToIssueOnCollision != 0)
                    HurtPlayer(player);
            }
        }
        else if (!IsVehicle(this) && IsVehicle(otherCharacter))
        {
            // Run over: the kill does not count for the player.
            KillByContact(false);
        }
    }

    CharacterDefinition* otherDefinition = otherCharacter->GetCharacterDefinition();
    // Both characters must allow it. This comes after the harm above, so passing through does not
    // prevent damage, and before StopDash, so a dash goes on through the other character.
    if (definition && otherDefinition && definition->m_bAllowPassThrough && otherDefinition->m_bAllowPassThrough)
        return false;
    StopDash();
    return OnPreSolveContact(record);
}
