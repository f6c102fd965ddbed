#include "HuntGame/Objects/DabbetDogBirdBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The bird flies this far above its ground line, times its depth scale.
const float kFlightHeight = 250.0f;
// A bird kept under the HUD's top boxes flies this far below them.
const float kOpenSkyMargin = 8.0f;
// The flying bird's shadow, before it is lowered to the ground line.
const float kShadowX = 0.0f;
const float kShadowY = -40.0f;
// A dog runs 10 s, and up to 5 s more.
const float kDogRunTime = 10.0f;
const float kDogRunExtra = 5.0f;

/// The y scale of the owner's scene root as drawn (its world matrix's second row); 0 without
/// a root of its own.
float GetRootYScale(const behaviour& behaviour)
{
    GameCharacter* owner = behaviour.GetOwner();
    KestSceneNode* root = owner ? owner->GetSceneGraphRoot() : nullptr;
    if (!root || root == owner)
        return 0.0f;
    const float* m = root->GetWorldMatrix().m;
    return std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
}

/// Moves the shadow down by a world distance; a root drawn at no height keeps its shadow
/// where it is.
void LowerShadow(const DabbetBehaviourBase& behaviour, float drop)
{
    KestSpriteHandle* shadow = behaviour.GetCurrentShadow();
    const float yScale = GetRootYScale(behaviour);
    if (!shadow || !(yScale > 0.0f))
        return;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    shadow->GetPosition(x, y, z);
    shadow->SetPosition(x, y - drop / yScale, z);
}

/// How high the bird flies over its ground line: its height above the ground position it
/// stored on taking off, or 250 times the scale before it has taken off.
float FlightDrop(const DabbetBehaviourBase& behaviour, float scale)
{
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    if (!hunt || !hunt->IsGroundPositionStored())
        return kFlightHeight * scale;
    return std::max(0.0f, hunt->GetWorldPosition()[1] - hunt->GetYSortPosition().y);
}

/// The shadow on the ground line below the flying bird, whatever the root's scale.
void PlaceShadow(const DabbetBehaviourBase& behaviour, float flightScale)
{
    KestSpriteHandle* shadow = behaviour.GetCurrentShadow();
    if (!shadow)
        return;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    shadow->GetPosition(x, y, z);
    shadow->SetPosition(kShadowX, kShadowY, z);
    LowerShadow(behaviour, FlightDrop(behaviour, flightScale));
}

/// The first take-off: the ground line is where the bird stands, and it rises above it; true
/// when it took off now.
bool TakeOff(DabbetHunterGameCharacter* hunt, float scale)
{
    if (!hunt || hunt->IsGroundPositionStored())
        return false;
    const float* position = hunt->GetWorldPosition();
    const Vector2 ground(position[0], position[1]);
    hunt->StoreGroundPosition(ground);
    const float lifted[2] = {ground.x, ground.y + kFlightHeight * scale};
    hunt->SetPosition2D(lifted);
    return true;
}

/// A bird that has just taken off flies no higher than the open part of the hunt's view (when
/// a hunt HUD shows): all of it a little below the HUD's boxes along the top, whichever way it
/// crosses, in view and where the sights reach, and never below its ground line.
void KeepUnderTheHud(const DabbetBehaviourBase& behaviour, float scale)
{
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    float ceiling = 0.0f;
    float right = 0.0f;
    if (!hunt || !hunt->IsGroundPositionStored() || !FindHuntOpenView(&ceiling, &right, true))
        return;
    const float* position = hunt->GetWorldPosition();
    const float height = std::max(behaviour.GetBodySize().y * scale, hunt->GetTopRight().y);
    const float over = position[1] + height - (ceiling - kOpenSkyMargin);
    if (!(over > 0.0f))
        return;
    const float lowered[2] = {position[0], std::max(hunt->GetYSortPosition().y, position[1] - over)};
    hunt->SetPosition2D(lowered);
}

/// East first; a spawned creature keeps its direction, or takes the side its spawn point
/// faces (West for -1).
int32_t ChooseSpawnSide(const DabbetBehaviourBase& behaviour)
{
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    SpawnPoint* spawn = hunt ? hunt->GetSpawnPoint() : nullptr;
    if (!spawn)
        return kCompassEast;
    if (hunt->GetDirection() != kCompassInvalid)
        return hunt->GetDirection();
    return spawn->GetSpawnDirection() == -1.0f ? int32_t(kCompassWest) : int32_t(kCompassEast);
}

void RequestKind(GameCharacter* owner, const TypeName& kind)
{
    if (owner)
        owner->RequestCharacterState(kind, Vector2(0.0f, 0.0f));
}

} // namespace

// ---------------------------------------------------------------------------
// The dog
// ---------------------------------------------------------------------------

void DabbetDogRun::ChooseDirection()
{
    m_Direction = ChooseSpawnSide(*this);
}

float DabbetDogRun::GetDuration()
{
    return kDogRunTime + kDogRunExtra * float(std::rand()) * (1.0f / 2147483648.0f);
}

void DabbetDogIdle::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

float DabbetDogIdle::GetDuration()
{
    return DrawRestDuration();
}

void DabbetDogIdle::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    if (m_TimeLeft <= 0.0f)
        RequestKind(m_Owner, HuntKind::IdleExit());
}

void DabbetDogIdleEnter::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void DabbetDogIdleEnter::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    if (IsBodyAnimationOver(*this))
        RequestKind(m_Owner, HuntKind::Idle());
}

void DabbetDogIdleExit::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void DabbetDogIdleExit::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    if (IsBodyAnimationOver(*this))
        RequestKind(m_Owner, HuntKind::Run());
}

void DabbetDogBreathe::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void DabbetDogDeathEnter::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void DabbetDogDeath::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

// ---------------------------------------------------------------------------
// The bird in flight
// ---------------------------------------------------------------------------

void SeitanBirdFly::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                            bool restartBody, bool fixedRotation, bool faceVelocity)
{
    m_FlightScale = GetOwnerDepthScale();
    const bool tookOff = TakeOff(GetHuntOwner(), m_FlightScale);
    DabbetRun::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation, faceVelocity);
    if (tookOff)
        KeepUnderTheHud(*this, m_FlightScale);
    PlaceShadow(*this, m_FlightScale);
}

bool SeitanBirdFly::SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer)
{
    const bool turned = DabbetRun::SetDirection(direction, unused, resetAnimation, restartTimer);
    PlaceShadow(*this, m_FlightScale);
    return turned;
}

void SeitanBirdFly::ChooseDirection()
{
    m_Direction = ChooseSpawnSide(*this);
}

void SeitanBirdFlyPanic::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (!GetHuntOwner())
        return;
    DabbetRunPanic::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                            faceVelocity);
    LowerShadow(*this, FlightDrop(*this, GetOwnerDepthScale()));
}

SeitanBirdStampede::SeitanBirdStampede() : m_FlightScale(1.0f)
{
    m_bChooseNext = true;
}

void SeitanBirdStampede::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    m_Direction = hunt->GetDirection();
    if (IsCompassDirection(m_Direction))
        return;
    const DabbetHunterSpawnPoint* spawn = GetHuntSpawnPoint();
    if (spawn && IsCompassDirection(spawn->m_CompassDirection))
        m_Direction = spawn->m_CompassDirection;
}

void SeitanBirdStampede::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    m_FlightScale = GetOwnerDepthScale();
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // A flock leaves the level with its graphics, whatever the definition says.
    if (hunt)
        hunt->SetDisablesGfxOnDeactivate(false);
    const bool tookOff = TakeOff(hunt, m_FlightScale);
    DabbetStampede::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                            faceVelocity);
    if (tookOff)
        KeepUnderTheHud(*this, m_FlightScale);
    PlaceShadow(*this, m_FlightScale);
}

bool SeitanBirdStampede::SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer)
{
    const bool turned = DabbetStampede::SetDirection(direction, unused, resetAnimation, restartTimer);
    PlaceShadow(*this, m_FlightScale);
    return turned;
}

// ---------------------------------------------------------------------------
// The shot bird
// ---------------------------------------------------------------------------

void SeitanBirdDeathFallEnter::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void SeitanBirdDeathFallEnter::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround,
                                       bool mirrorBody, bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    if (m_Owner)
        m_Owner->OnKilled();
    LowerShadow(*this, FlightDrop(*this, GetOwnerDepthScale()));
}

void SeitanBirdDeathFallEnter::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    if (IsBodyAnimationOver(*this))
        RequestKind(m_Owner, HuntKind::DeathFall());
}

void SeitanBirdDeathFall::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}

void SeitanBirdDeathFall::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                  bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    if (!m_Owner)
        return;
    const float* position = m_Owner->GetWorldPosition();
    const float drop = FlightDrop(*this, GetOwnerDepthScale());
    m_Start = Vector2(position[0], position[1]);
    m_Target = Vector2(position[0], position[1] - drop);
    LowerShadow(*this, drop);
    // A fall of no length has no direction (zero), and is over at its first step.
    Normalised(m_FallDirection, Vector2(m_Target.x - m_Start.x, m_Target.y - m_Start.y));
}

void SeitanBirdDeathFall::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    KestTimer* timer = owner->GetBoundTimer();
    const float step = timer ? timer->GetStep() : 0.0f;
    const float* position = owner->GetWorldPosition();
    const float oldY = position[1];
    Vector2 next(position[0] + m_FallDirection.x * kFallSpeed * step,
                 position[1] + m_FallDirection.y * kFallSpeed * step);
    const bool landed = Dot(Vector2(m_Target.x - next.x, m_Target.y - next.y), m_FallDirection) <= 0.0f;
    if (landed)
        next = m_Target;
    const float xy[2] = {next.x, next.y};
    owner->SetPosition2D(xy);
    // The shadow stays on the ground line as the body comes down to it.
    LowerShadow(*this, -std::fabs(next.y - oldY));
    if (landed)
        RequestKind(owner, HuntKind::Death());
}

void SeitanBirdDeath::ChooseDirection()
{
    m_Direction = GetOwnerDirection(*this);
}
