/*
 * Runs the game's projectiles: reads their definitions, launches them, moves them through flight,
 * impact and destruction, and recycles the spent ones. CreateProjectile takes a kept projectile or
 * makes a new one, and Launch gives it direction, speed, lifetime and damage. From then on timer
 * messages drive Step, while physics contacts arrive through OnPreSolve, which applies the hit and
 * only marks the projectile as struck. The next Step turns that mark into Burst, which may launch
 * further projectiles and starts the destruction graph. Once that graph is done the projectile
 * counts as finished, and the manager's FlushDead takes it out of the live set and offers it to
 * the pool.
 */
#include "KestGame/Systems/ProjectileSystem.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/GameSystems.h"

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>

namespace
{
const float kRadiansToDegrees = 180.0f / kPi;
/// Fixtures that collide with projectiles, and the GameObjectHandle, Terrain and Character
/// categories: what the impact test looks for.
const uint32_t kImpactMaskFilter = kCategoryProjectile;
const uint32_t kImpactCategoryFilter = kCategoryGameObjectHandle | kCategoryTerrain | kCategoryCharacter;

float RandomUnit()
{
    return float(double(std::rand()) * (1.0 / 2147483648.0));
}

float Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector2 UnitAtDegrees(float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    return Vector2(std::cos(radians), std::sin(radians));
}

/// Whether the object is the player character (a Character the game calls its player).
bool IsPlayerCharacter(GameObject* object)
{
    // The category must equal kCategoryCharacter exactly, so an object carrying further category
    // bits does not pass. The services are asked for the player only after that test has
    // succeeded.
    return object && object->GetCategoryBits() == kCategoryCharacter &&
           object == GetGameObjectServices()->GetPlayerCharacter();
}

const TypeId& ProjectileHitKind()
{
    // Static because TakeHit is given its address, so the value has to outlive the call.
    static const TypeId s_Kind('p', 'r', 'o', 'j');
    return s_Kind;
}

// These switches steer contacts, not motion: OnPreSolve uses the terrain ones and
// ShouldCollideWith the player ones. NumBouncesBeforeDestroy has an effect only together with
// BounceOffTerrain.
void ReadPhysicsSwitches(const TiXmlElement* physics, ProjectileInfo* info)
{
    ReadDefinitionBool(physics, "DestroyOnSidewaysTerrainCollision", &info->m_bDestroyOnSidewaysTerrainCollision);
    ReadDefinitionInt(physics, "NumBouncesBeforeDestroy", &info->m_NumBouncesBeforeDestroy);
    ReadDefinitionBool(physics, "BounceOffTerrain", &info->m_bBounceOffTerrain);
    ReadDefinitionBool(physics, "ShouldIgnorePlayerCollision", &info->m_bShouldIgnorePlayerCollision);
    ReadDefinitionBool(physics, "ShouldOnlyCollideWithPlayer", &info->m_bShouldOnlyCollideWithPlayer);
}
}  // namespace

// ---------------------------------------------------------------------------
// ProjectileInfo
// ---------------------------------------------------------------------------

ProjectileInfo::ProjectileInfo()
    : m_bCreateAtTargetPos(false),
      m_bPerformAabbImpactTest(false),
      m_bDestroyOnSidewaysTerrainCollision(false),
      m_NumBouncesBeforeDestroy(2147483647),
      m_bBounceOffTerrain(false),
      m_SpreadX(0.0f),
      m_SpreadY(0.0f),
      m_SpeedMin(0.0f),
      m_SpeedMax(0.0f),
      m_RangeDistance(10.0f),
      m_bInitRotFromLaunchDir(true),
      m_RotationDelta(0.0f),
      m_bUseOffScreenRemoval(true),
      m_bIgnoreLifeTimeForOffScreenRemoval(false),
      m_bShouldIgnorePlayerCollision(false),
      m_bShouldOnlyCollideWithPlayer(false),
      m_DamageIssueAmount(50),
      m_bIssueTakeHit(true),
      m_bVelocityAppliedToCollidable(true),
      m_BurstLaunchAmount(0),
      m_BurstSpreadRange(0.0f)
{
}

const TypeName& ProjectileInfo::GetStaticTypeName()
{
    static const TypeName s_Name("ProjectileInfo");
    return s_Name;
}

// The physics record is read first, whatever its result, so a root without a "ProjectileInfo"
// element still gets its physics values while this class's fields stay as they were, and 0 is
// returned. In the same way an absent child element leaves its group of fields untouched.
int ProjectileInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* info = FindDefinitionElement(root, "ProjectileInfo");
    if (!info)
        return 0;
    if (const char* name = info->Attribute("Name"))
    {
        m_Name = name;
        // An empty name is stored as text but does not replace the id, which ApplyHit passes on
        // with each hit.
        if (name[0])
            m_NameId = TypeName(name);
    }
    ReadDefinitionBool(info, "CreateAtTargetPos", &m_bCreateAtTargetPos);
    ReadDefinitionBool(info, "PerformAabbImpactTest", &m_bPerformAabbImpactTest);
    if (const TiXmlElement* physics = FindDefinitionElement(info, "Physics"))
        ReadPhysicsSwitches(physics, this);
    if (const TiXmlElement* spread = FindDefinitionElement(info, "Spread"))
    {
        ReadDefinitionFloat(spread, "X", &m_SpreadX);
        ReadDefinitionFloat(spread, "Y", &m_SpreadY);
    }
    if (const TiXmlElement* speed = FindDefinitionElement(info, "Speed"))
    {
        ReadDefinitionFloat(speed, "Min", &m_SpeedMin);
        ReadDefinitionFloat(speed, "Max", &m_SpeedMax);
    }
    if (const TiXmlElement* range = FindDefinitionElement(info, "Range"))
        ReadDefinitionFloat(range, "Distance", &m_RangeDistance);
    if (const TiXmlElement* rotation = FindDefinitionElement(info, "Rotation"))
    {
        ReadDefinitionBool(rotation, "InitRotFromLaunchDir", &m_bInitRotFromLaunchDir);
        ReadDefinitionFloat(rotation, "Delta", &m_RotationDelta);
    }
    if (const TiXmlElement* life = FindDefinitionElement(info, "Life"))
    {
        ReadDefinitionBool(life, "UseOffScreenRemoval", &m_bUseOffScreenRemoval);
        ReadDefinitionBool(life, "IgnoreLifeTimeForOffScreenRemoval", &m_bIgnoreLifeTimeForOffScreenRemoval);
    }
    if (const TiXmlElement* explosion = FindDefinitionElement(info, "Explosion"))
    {
        // The damage used when Launch is given a negative amount, as it is for projectiles
        // released by a burst.
        ReadDefinitionInt(explosion, "DamageIssueAmount", &m_DamageIssueAmount);
        // The "Projectile" element sits inside "Explosion". Without it the launch amount stays 0
        // and Burst releases nothing.
        if (const TiXmlElement* burst = FindDefinitionElement(explosion, "Projectile"))
        {
            if (const char* path = burst->Attribute("Path"))
                m_BurstPath = path;
            ReadDefinitionInt(burst, "LaunchAmount", &m_BurstLaunchAmount);
            ReadDefinitionFloat(burst, "SpreadRange", &m_BurstSpreadRange);
        }
    }
    if (const TiXmlElement* impact = FindDefinitionElement(info, "OnImpact"))
    {
        ReadDefinitionBool(impact, "IssueTakeHit", &m_bIssueTakeHit);
        ReadDefinitionBool(impact, "VelocityAppliedToCollidable", &m_bVelocityAppliedToCollidable);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// ProjectileHandle
// ---------------------------------------------------------------------------

ProjectileHandle::ProjectileHandle()
    : m_Info(GetInfoAddress()), m_Phase(kPhaseFlying), m_Damage(0), m_bStruck(false), m_bFinished(false),
      m_OffScreenTime(0.0f), m_Age(0.0f), m_Lifetime(0.0f), m_Speed(0.0f), m_Bounces(0), m_bLeftOwner(false),
      m_MissionValue(0.0f), m_HitCount(0), m_Kills(0)
{
    SetCategoryBits(kCategoryProjectile);
}

ProjectileHandle::~ProjectileHandle()
{
    m_Owner.Reset();
    m_BestTarget.Reset();
}

// A projectile waiting in the pool must not go on referring to the owner and target of its last
// flight.
void ProjectileHandle::ReleaseForPool()
{
    m_Owner.Reset();
    m_BestTarget.Reset();
}

// Repeats the constructor's starting values field by field, and also clears the launch position
// and the query list. A field added to the class needs a line here too, or its value from one
// flight carries over into the next.
void ProjectileHandle::ResetForReuse()
{
    m_Phase = kPhaseFlying;
    m_Owner.Reset();
    m_Damage = 0;
    m_bStruck = false;
    m_bFinished = false;
    m_OffScreenTime = 0.0f;
    m_Age = 0.0f;
    m_Lifetime = 0.0f;
    m_Speed = 0.0f;
    m_Bounces = 0;
    m_bLeftOwner = false;
    m_BestTarget.Reset();
    m_LaunchPosition = Vector2(0.0f, 0.0f);
    m_MissionValue = 0.0f;
    m_HitCount = 0;
    m_Kills = 0;
    m_Query.clear();
    ResetObjectFields();
    // Set after ResetObjectFields, so that the projectile category is what stands whatever that
    // call leaves behind.
    SetCategoryBits(kCategoryProjectile);
}

const TypeName& ProjectileHandle::GetStaticTypeName()
{
    static const TypeName s_Name("ProjectileHandle");
    return s_Name;
}

// The base class starts playback first; the destruction graph is then paused, so it does not show
// until Burst plays it.
void ProjectileHandle::Play()
{
    DynamicPhysicsGameObject::Play();
    if (KestSceneNode* main = GetMainNode())
        main->Play();
    if (KestSceneNode* destruction = GetDestructionNode())
        destruction->Pause();
}

// Goes through the manager so that definitions are bound in one place; gives 0 when there are no
// game systems.
int ProjectileHandle::Load(const char* name)
{
    GameSystems* systems = GetGameObjectServices()->GetGameSystems();
    return systems ? systems->m_ProjectileManager.BindDefinition(KEST_SYSTEM_TAG("KestGame/Systems/ProjectileSystem"),
                                                                 name, this)
                   : 0;
}

int ProjectileHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Only the 'time' message is handled here; the base class deals with the rest, including a
    // null message.
    if (!message || *message != TypeId('t', 'i', 'm', 'e'))
        return DynamicPhysicsGameObject::HandleMessage(sender, message);
    if (m_State != kSceneNodePlaying)
        return 0;
    // Step can apply consequences that drop the last outside reference to this projectile, so it
    // holds itself until the call returns.
    KestStrongRef<ProjectileHandle> self(this);
    KestTimer* timer = GetBoundTimer();
    // Without a bound timer the step is 0: age and off-screen time stand still, but a pending
    // burst and the removal tests are still carried out.
    Step(timer ? timer->GetStep() : 0.0f);
    return 1;
}

void ProjectileHandle::Step(float dt)
{
    // Contacts only set the mark, because Box2D does not allow bodies to be created while its
    // world is stepping, and a burst may launch new projectiles. Burst leaves the phase at
    // kPhaseDestroying, so the branch below runs in this same step.
    if (m_bStruck && m_Phase != kPhaseDestroying)
        Burst();
    if (m_Phase == kPhaseDestroying)
    {
        m_bFinished = IsDestructionFinished() != 0;
        if (m_bFinished)
            Pause();
        return;
    }
    ProjectileInfo* info = m_Info.Get();
    if (m_Phase == kPhaseBursting || !info)
        return;
    m_Age += dt;
    // Tried on every flying step, so the owner can be hit as soon as the projectile is clear of
    // it, even if no end-of-contact call comes.
    CheckLeftOwner();

    float radius = 5.0f;
    if (KestSceneNode* main = GetMainNode())
    {
        Vector3 minimum, maximum;
        main->CalculateBounds(minimum, maximum);
        const float width = maximum.x - minimum.x;
        const float height = maximum.y - minimum.y;
        // The larger side is used as the half extent, which makes the test box generous: a graph
        // 40 wide and 10 high gives a box reaching 40 to each side of the position. The projectile
        // therefore counts as off screen only when it is well past the edge.
        radius = width > height ? width : height;
        // Written as a negated comparison so that a NaN extent, for which every comparison is
        // false, becomes 0 as well.
        if (!(radius >= 0.0f))
            radius = 0.0f;  // an empty graph has no extent
    }
    const float* at = GetWorldPosition();
    const Vector3 low(at[0] - radius, at[1] - radius, at[2] - radius);
    const Vector3 high(at[0] + radius, at[1] + radius, at[2] + radius);
    if (GetGameObjectServices()->IsBoxOnScreen(low, high))
        m_OffScreenTime = 0.0f;
    else
        m_OffScreenTime += dt;

    const bool pastLifetime = m_Age >= m_Lifetime;
    // Without off-screen removal, age alone ends the flight. With the lifetime ignored, being off
    // screen longer than the grace time is enough; otherwise the grace time and the lifetime must
    // both have passed. Reaching kOffScreenLimit ends any flight, and a projectile created at its
    // target bursts on its first step.
    if ((!info->m_bUseOffScreenRemoval && pastLifetime) ||
        (info->m_bIgnoreLifeTimeForOffScreenRemoval && m_OffScreenTime > kOffScreenGrace) ||
        (!info->m_bIgnoreLifeTimeForOffScreenRemoval && m_OffScreenTime > kOffScreenGrace && pastLifetime) ||
        m_OffScreenTime >= kOffScreenLimit || info->m_bCreateAtTargetPos)
    {
        Burst();
    }
}

// Sets up one flight on a projectile already bound to its definition; without one it stops after
// the owner and counters. Age, phase, bounces and the struck mark are not reset here, so the
// projectile must be new or have been through ResetForReuse.
void ProjectileHandle::Launch(GameObject* owner, const Vector2& position, const Vector2& direction,
                              const Vector2& velocity, const Vector2& ownerVelocity, const Vector2& target,
                              float gravityScale, int32_t damage, float blastRadius)
{
    m_LaunchPosition = position;
    m_MissionValue = 0.0f;
    m_HitCount = 0;
    m_Kills = 0;
    m_Owner.Set(owner);
    ProjectileInfo* info = m_Info.Get();
    if (!info)
        return;
    // Any negative damage means "use the definition's amount", while 0 is kept as a real value.
    m_Damage = damage < 0 ? info->m_DamageIssueAmount : damage;

    // Each axis moves by at most half its spread: direction (1, 0) with SpreadY 0.2 gets a y
    // between -0.1 and 0.1, about 6 degrees either way. The spread is added before normalising, so
    // a longer direction vector is turned less by it.
    Vector2 d(direction.x + info->m_SpreadX * (RandomUnit() - 0.5f),
              direction.y + info->m_SpreadY * (RandomUnit() - 0.5f));
    const float length = Length(d);
    // A zero direction stays zero instead of being divided by its length; the projectile then has
    // rotation 0 and no velocity.
    if (length > 0.0f)
        d = Vector2(d.x / length, d.y / length);
    SetRotation(info->m_bInitRotFromLaunchDir ? std::fmod(std::atan2(d.y, d.x) * kRadiansToDegrees, 360.0f) : 0.0f);

    // The two lengths are added, not the vectors: velocity (3, 4) and owner velocity (6, 8) give 5
    // + 10 = 15, whichever way they point. The flight itself follows d, and SpeedMin is the lowest
    // speed allowed.
    const float launched = Length(velocity) + Length(ownerVelocity);
    m_Speed = launched > info->m_SpeedMin ? launched : info->m_SpeedMin;
    // Time to cover the range at launch speed: distance 10 at speed 5 gives 2. A range or speed of
    // 0 gives a lifetime of 0, which Step regards as already past.
    m_Lifetime = (info->m_RangeDistance != 0.0f && m_Speed != 0.0f) ? info->m_RangeDistance / m_Speed : 0.0f;

    if (info->m_bCreateAtTargetPos)
    {
        m_LaunchPosition = target;
        const float xy[2] = {target.x, target.y};
        SetPosition2D(xy);
        if (info->m_bPerformAabbImpactTest)
        {
            PerformImpactTest(target, blastRadius);
            // The hits have been dealt at once by the test; the mark makes the next Step burst the
            // projectile.
            m_bStruck = true;
        }
    }
    else
    {
        const float xy[2] = {position.x, position.y};
        SetPosition2D(xy);
    }

    SetBodyVelocity(Vector2(d.x * m_Speed, d.y * m_Speed));
    if (b2Body* body = GetBox2DBody())
    {
        const float spin = info->m_RotationDelta * kDegreesToRadians;
        if (spin != 0.0f)
            body->SetAngularVelocity(spin);
        // kKeepGravityScale is a marker compared for exact equality; it leaves the body's own
        // gravity scale in force.
        if (gravityScale != ProjectileManager::kKeepGravityScale)
            body->SetGravityScale(gravityScale);
    }
}

void ProjectileHandle::SetBodyVelocity(const Vector2& velocity)
{
    b2Body* body = GetBox2DBody();
    if (!body)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const float scale = services->GetWorldTimeFactor(services->FindWorldState());
    b2Vec2 metres(0.0f, 0.0f);
    if (scale != 0.0f)
        metres.Set(velocity.x / (kPhysicsPixelsPerMetre * scale), velocity.y / (kPhysicsPixelsPerMetre * scale));
    body->SetLinearVelocity(metres);
    if (metres.x != 0.0f || metres.y != 0.0f)
        body->SetAwake(true);
}

int ProjectileHandle::GetCharacterHitStance(GameObject* character)
{
    // Characters offer no stance to the hit-volume test yet: the third flag decides.
    (void)character;
    return 0;
}

// Used for projectiles that appear at their target. It first picks the one object that is hit
// directly and gives it full damage, then, given a blast radius, spreads weaker hits over the
// other candidates.
void ProjectileHandle::PerformImpactTest(const Vector2& target, float blastRadius)
{
    m_BestTarget.Reset();
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return;
    // Without a blast radius the query still needs some size, so a circle of radius 1 around the
    // target gathers the candidates.
    const float reach = blastRadius > 0.0f ? blastRadius : 1.0f;
    m_Query.clear();
    services->QueryCircle(world, target, reach, kImpactMaskFilter, kImpactCategoryFilter, &m_Query);
    // Hits may end objects' lives elsewhere: the candidates are held through the test.
    std::vector<KestStrongRef<GameObject>> candidates(m_Query.begin(), m_Query.end());
    m_Query.clear();

    GameObject* best = nullptr;
    float bestY = 0.0f;
    for (KestStrongRef<GameObject>& held : candidates)
    {
        GameObject* object = held.Get();
        const float y = object->GetYSortPosition().y;
        // The smallest sort y wins: of candidates at 30 and 20 that both pass, the one at 20 is
        // taken. On a tie the earlier one stays. Testing this first saves the sprite test for
        // objects that could not win.
        if (best && !(y < bestY))
            continue;
        const bool character = object->GetCategoryBits() == kCategoryCharacter;
        // Characters and objects with masked sprites must be hit on the sprite itself; anything
        // else passes just by being in the query circle.
        if (character || !object->GetMaskedSprites().empty())
        {
            bool inRect = false, inFrame = false, onSolidPixel = false;
            object->HitTestSprites(target, &inRect, &inFrame, &onSolidPixel);
            bool passes = onSolidPixel;
            if (character)
            {
                const int stance = GetCharacterHitStance(object);
                passes = stance == 2 ? inRect : (stance == 1 ? inFrame : onSolidPixel);
            }
            if (!passes)
                continue;
        }
        best = object;
        bestY = y;
    }
    m_BestTarget.Set(best);
    if (best)
        ApplyHit(best, 1.0f);
    if (blastRadius <= 0.0f)
        return;

    const float reachSquared = reach * reach;
    // When the direct hit is a GameObjectHandle with masked sprites, this is false and the blast
    // skips objects whose sort y is greater than that object's. In other cases, including no
    // direct hit, sort order excludes nothing.
    const bool layered =
        !(best && best->GetCategoryBits() == kCategoryGameObjectHandle && !best->GetMaskedSprites().empty());
    // The height the blast is measured from: the target's y, or the direct hit's sort y plus its
    // hit radius when there is one.
    float height = target.y;
    if (best)
    {
        Vector2 centre;
        float radius = 0.0f;
        best->GetHitCircle(&centre, &radius);
        height = bestY + radius;
    }
    for (KestStrongRef<GameObject>& held : candidates)
    {
        GameObject* object = held.Get();
        if (object == best)
            continue;
        Vector2 centre;
        float radius = 0.0f;
        object->GetHitCircle(&centre, &radius);
        const float y = object->GetYSortPosition().y;
        if (!layered && y > bestY)
            continue;
        const float dx = target.x - centre.x;
        const float dy = target.y - centre.y;
        const float distanceSquared = dx * dx + dy * dy;
        // The squares are added, not the radii: a reach of 30 and an object radius of 40 give 900
        // + 1600 = 2500, so the object is reached up to a distance of 50. The height difference
        // below must keep within the same limit.
        const float limit = reachSquared + radius * radius;
        if (distanceSquared > limit)
            continue;
        const float dh = height - (y + radius);
        if (dh * dh > limit)
            continue;
        // Damage fades with the squared distance: at distance 25 and limit 2500 the factor is 1 -
        // 625 / 2500 = 0.75. The limit cannot be 0, since reach is positive here.
        float factor = 1.0f - distanceSquared / limit;
        factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
        ApplyHit(object, factor);
    }
}

void ProjectileHandle::ApplyHit(GameObject* target, float factor)
{
    ProjectileInfo* info = m_Info.Get();
    if (!info || !target)
        return;
    GameObjectServices* services = GetGameObjectServices();
    GameObject* owner = m_Owner.Get();
    // Reported before the IssueTakeHit test, so a projectile that deals no hits is still reported,
    // though its hit and kill counts do not rise.
    services->ReportProjectileHit(owner, target, info->m_NameId.name.CStr(), m_MissionValue, m_Bounces);
    if (!info->m_bIssueTakeHit)
        return;
    const float* own = GetWorldPosition();
    const Vector2 hitPosition(own[0], own[1]);
    // Without an owner the hit's own position stands in for the owner's.
    Vector2 ownerPosition = hitPosition;
    if (owner)
    {
        const float* at = owner->GetWorldPosition();
        ownerPosition = Vector2(at[0], at[1]);
    }
    const Vector2 velocity = info->m_bVelocityAppliedToCollidable ? GetVelocity() : Vector2(0.0f, 0.0f);
    // TakeHit may cause the target to be released, yet ShouldDestroy is asked of it afterwards.
    KestStrongRef<GameObject> hold(target);
    // The scaled damage is cut to a whole number: 50 at factor 0.75 is 37.5 and deals 37.
    target->TakeHit(owner, &ProjectileHitKind(), info->m_NameId.name.CStr(), 0, int32_t(factor * float(m_Damage)),
                    IsPlayerCharacter(owner) ? 1 : 0, &ownerPosition, &hitPosition, &velocity, 0, nullptr, nullptr);
    ++m_HitCount;
    if (target->ShouldDestroy())
        ++m_Kills;
}

void ProjectileHandle::Burst()
{
    ProjectileInfo* info = m_Info.Get();
    m_Phase = kPhaseBursting;
    if (info && info->m_BurstLaunchAmount > 0)
    {
        GameSystems* systems = GetGameObjectServices()->GetGameSystems();
        const float* at = GetWorldPosition();
        const Vector2 position(at[0], at[1]);
        const Vector2 velocity = GetVelocity();
        const float speed = Length(velocity);
        const float heading = std::atan2(velocity.y, velocity.x) * kRadiansToDegrees;
        const int32_t count = info->m_BurstLaunchAmount;
        const float spread = info->m_BurstSpreadRange;
        // The shots fan out evenly around the heading, both edges included: 3 shots over 30
        // degrees at heading 90 leave at 75, 90 and 105.
        const float first = heading - spread * 0.5f;
        const float step = count >= 2 ? spread / float(count - 1) : 0.0f;
        for (int32_t i = 0; systems && i < count; ++i)
        {
            const Vector2 direction = UnitAtDegrees(first + step * float(i));
            // Each shot gets this projectile's speed along its own direction. The owner velocity
            // is zero because Launch would add its length to the speed, and damage -1 selects the
            // amount in the new shot's own definition.
            systems->m_ProjectileManager.CreateProjectile(
                info->m_BurstPath.c_str(), m_Owner.Get(), position, direction,
                Vector2(direction.x * speed, direction.y * speed), Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f),
                ProjectileManager::kKeepGravityScale, -1, 0.0f);
        }
    }
    // The body is gone for everyone; kept switched off, the projectile's next life (when its
    // manager keeps it) takes it up again.
    if (KestPhysicsBaseBody* body = GetBodyNode())
        body->KeepBodySwitchedOff();
    KestSceneNode* main = GetMainNode();
    // Only a main graph that is still playing hands over to the destruction graph, whose end Step
    // then waits for in the destroying phase.
    if (main && main->GetState() == kSceneNodePlaying)
    {
        main->Pause();
        if (KestSceneNode* destruction = GetDestructionNode())
            destruction->Play();
        else
            m_bFinished = true;
    }
    m_Phase = kPhaseDestroying;
}

// Answers 1 for a contact that counts and 0 for one to pass through. ShouldOnlyCollideWithPlayer
// shuts out other characters and GameObjectHandles, but terrain and other categories still count.
// With both player switches set, no character is hit at all.
int ProjectileHandle::ShouldCollideWith(GameObject* other)
{
    ProjectileInfo* info = m_Info.Get();
    if (!info || !other)
        return 1;
    if (other == m_Owner.Get() && !m_bLeftOwner)
    {
        // Checked afresh, because the two bodies may have parted since the last Step.
        CheckLeftOwner();
        if (!m_bLeftOwner)
            return 0;
    }
    const uint32_t category = other->GetCategoryBits();
    if (category == kCategoryCharacter)
    {
        if (IsPlayerCharacter(other))
            return info->m_bShouldIgnorePlayerCollision ? 0 : 1;
        return info->m_bShouldOnlyCollideWithPlayer ? 0 : 1;
    }
    if (category == kCategoryGameObjectHandle)
        return info->m_bShouldOnlyCollideWithPlayer ? 0 : 1;
    return 1;
}

// A projectile usually starts inside its owner, so the owner is spared until no fixtures overlap.
// Once set, the flag holds for the rest of the flight, and coming back to the owner counts as a
// hit.
void ProjectileHandle::CheckLeftOwner()
{
    if (m_bLeftOwner)
        return;
    GameObject* owner = m_Owner.Get();
    PhysicsGameObject* physicsOwner = owner ? owner->AsPhysicsObject() : nullptr;
    b2Body* ownerBody = physicsOwner ? physicsOwner->GetBox2DBody() : nullptr;
    b2Body* body = GetBox2DBody();
    if (!ownerBody || !body)
    {
        m_bLeftOwner = true;  // no bodies, no contact to spare
        return;
    }
    for (b2Fixture* own = body->GetFixtureList(); own; own = own->GetNext())
    {
        for (b2Fixture* theirs = ownerBody->GetFixtureList(); theirs; theirs = theirs->GetNext())
        {
            // The owner's sensors have no solid surface, so overlapping one does not delay
            // leaving.
            if (theirs->IsSensor())
                continue;
            // Box2D tests overlap one child at a time, and a chain shape has a child for each
            // edge, so each pair of children is tried. One overlap is enough to say the projectile
            // has not left yet.
            for (int32 i = 0; i < own->GetShape()->GetChildCount(); ++i)
            {
                for (int32 j = 0; j < theirs->GetShape()->GetChildCount(); ++j)
                {
                    if (b2TestOverlap(own->GetShape(), i, theirs->GetShape(), j, body->GetTransform(),
                                      ownerBody->GetTransform()))
                        return;
                }
            }
        }
    }
    m_bLeftOwner = true;
}

void ProjectileHandle::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture,
                                    KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // The null test matters: without an owner, a null other would otherwise compare equal to it.
    if (other && other == m_Owner.Get())
        m_bLeftOwner = true;
}

int ProjectileHandle::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                 b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)ownFixture;
    (void)oldManifold;
    // The World's physics has no contact filter: what the projectile passes through is
    // decided here.
    if (!ShouldCollideWith(other))
        return 0;
    // A projectile that is bursting or being destroyed neither hits nor bounces any more.
    if (m_Phase != kPhaseFlying)
        return 0;
    ProjectileInfo* info = m_Info.Get();
    if (!info)
        return 1;
    const uint32_t category = other ? other->GetCategoryBits() : 0;
    if (category == kCategoryTerrain || category == kCategoryPlatform)
    {
        ++m_Bounces;
        bool sideOn = false;
        if (info->m_bDestroyOnSidewaysTerrainCollision && contact)
        {
            b2WorldManifold manifold;
            contact->GetWorldManifold(&manifold);
            // The normal's x must be within 0.08 of 1 or -1, which means a surface within about 23
            // degrees of a vertical wall. A normal of (-0.95, 0.31) counts as side-on, one of
            // (0.7, 0.7) does not.
            sideOn = std::fabs(std::fabs(manifold.normal.x) - 1.0f) <= 0.08f;
        }
        // The count was raised just above, so with NumBouncesBeforeDestroy 3 the counts 1 and 2
        // bounce, and 3 goes on to the hit below. A side-on contact ends the flight whatever
        // bounces are left.
        if (info->m_bBounceOffTerrain && !sideOn && m_Bounces < info->m_NumBouncesBeforeDestroy)
            return 1;
    }
    ApplyHit(other, 1.0f);
    // A fixture with the lowest collision type bit set takes the hit but does not stop the
    // projectile, which flies on through it.
    if (!otherFixture || (otherFixture->GetCollisionTypeBits() & 1) == 0)
        m_bStruck = true;
    return 0;
}

// ---------------------------------------------------------------------------
// ProjectileManager
// ---------------------------------------------------------------------------

const SystemListFormat ProjectileManager::kListFormat = {
    "Projectiles//Projectiles.xml", "ProjectileList", "Definition", "ProjectileList",
    KEST_SYSTEM_TAG("KestGame/Systems/ProjectileSystem")};

void ProjectileManager::OnPrototypeBound(const char* path, ResourceContainer* prototype)
{
    char key[kKeyBytes];
    if (!BuildKey(path, key))
        return;
    // Tested before the map is written, so a path listed twice appears once in m_Paths while the
    // later prototype replaces the earlier one. A path that gives no key is left out of both.
    if (m_PathMap.find(key) == m_PathMap.end())
        m_Paths.push_back(path);
    m_PathMap[key] = static_cast<GameObject*>(prototype);
}

// Fills each listed kind up to perKind: with 3 already counted and perKind 8, it makes 5. A
// definition that cannot be acquired is skipped, and a full live set ends the making early.
int ProjectileManager::KeepReady(size_t perKind)
{
    const char* tag = KEST_SYSTEM_TAG("KestGame/Systems/ProjectileSystem");
    int made = 0;
    for (const std::string& path : m_Paths)
    {
        KestStrongRef<KestResourceBase> resource;
        if (!AcquireResource(tag, path.c_str(), 0, resource))
            continue;
        KestSceneNode* source = GetGraphSource(resource.Get());
        size_t ready = CountOfKind(m_Pool, resource.Get(), source);
        for (; ready < perKind && !m_Live.IsFull(); ++ready)
        {
            KestWeakRef<ProjectileHandle> shot =
                CreateLiveObject<ProjectileHandle>(tag, path.c_str(), [source](ProjectileHandle* projectile) {
                    projectile->GetPooledSceneGraph().source = source;
                    // Marked finished without ever being launched, so the FlushDead below treats
                    // it like a spent projectile.
                    projectile->SetFinished();
                });
            if (!shot.Get())
                break;
            ++made;
        }
    }
    // Finished: they go to the pool as a spent shot does.
    if (made)
        FlushDead();
    return made;
}

GameObject* ProjectileManager::FindPrototype(const char* path)
{
    char key[kKeyBytes];
    if (!path || !BuildKey(path, key))
        return nullptr;
    std::map<std::string, GameObject*>::const_iterator found = m_PathMap.find(key);
    return found == m_PathMap.end() ? nullptr : found->second;
}

ProjectileInfo* ProjectileManager::FindProjectileInfo(const char* path)
{
    return GetDefinitionOf(FindPrototype(path));
}

KestWeakRef<GameObject> ProjectileManager::CreateProjectile(const char* path, GameObject* owner,
                                                            const Vector2& position, const Vector2& direction,
                                                            const Vector2& velocity, const Vector2& ownerVelocity,
                                                            const Vector2& target, float gravityScale,
                                                            int32_t damage, float blastRadius)
{
    const char* tag = KEST_SYSTEM_TAG("KestGame/Systems/ProjectileSystem");
    // A kept projectile is preferred to a new one. It is launched before Play, so its position and
    // velocity are in place when it starts.
    if (ProjectileHandle* reused = ReuseProjectile(tag, path))
    {
        reused->Launch(owner, position, direction, velocity, ownerVelocity, target, gravityScale, damage,
                       blastRadius);
        reused->Play();
        return KestWeakRef<GameObject>(reused);
    }
    KestWeakRef<ProjectileHandle> made =
        CreateLiveObject<ProjectileHandle>(tag, path, [&](ProjectileHandle* projectile) {
            projectile->GetPooledSceneGraph().source = GetGraphSource(projectile->GetResource());
            projectile->Launch(owner, position, direction, velocity, ownerVelocity, target, gravityScale, damage,
                               blastRadius);
        });
    return KestWeakRef<GameObject>(made.Get());
}

ProjectileHandle* ProjectileManager::ReuseProjectile(const char* tag, const char* path)
{
    return TakeKept(m_Pool, tag, path, nullptr);
}

int ProjectileManager::IsLiveObjectFinished(GameObject* object)
{
    // The cast is unchecked, so the live set must hold nothing but projectiles.
    return static_cast<ProjectileHandle*>(object)->IsFinished() ? 1 : 0;
}

int ProjectileManager::FlushDead()
{
    // Finished projectiles leave their followers while still in the live set, since the next call
    // takes them out of it. Both calls use the same test, so they act on the same objects.
    LeaveFollowers(m_Live, [this](GameObject* object) { return IsLiveObjectFinished(object) != 0; });
    return m_Live.FlushDead([this](GameObject* object) { return IsLiveObjectFinished(object) != 0; },
                            [this](GameObject* object, KestStrongRef<GameObject>& held) {
                                // Only the system's own class: a derived one may hold more state.
                                ProjectileHandle* handle = NodeCast<ProjectileHandle>(object);
                                return handle && m_Pool.Keep(handle, held);
                            });
}

void ProjectileManager::ClearInstances()
{
    LeaveFollowers(m_Live, [](GameObject*) { return true; });
    m_Live.Clear(false);
    // The kept projectiles go as well; clearing the live set alone would leave them in the pool.
    m_Pool.Clear();
}
