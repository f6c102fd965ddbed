#include "HuntGame/Objects/DabbetHunterHelicopters.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/GameSystems.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

const char kGroundDust[] = "GroundDust";
const char kRotor[] = "HeliBlade01";
const char kShieldNode[] = "ShieldedHeliShield";
const char kHeli01Explosion[] = "Explosions/Medium/Terrain/Definition.xml";

// The flight (world units and seconds).
const Vector2 kTerrainRay(350.0f, 0.0f);
const Vector2 kGroundRay(0.0f, -10000.0f);
const float kTerrainClearance = 100.0f;
const float kTerrainHoldTime = 2.0f;
const float kFollowLowest = 200.0f;
const float kEdgeMargin = 5.0f;
const float kEdgeHoldTime = 1.5f;
const float kEdgeShare = 0.45f;
const float kVehicleClearance = 230.0f;
const float kVehicleLeftOffset = 50.0f;
const float kFullSpeedX = 600.0f;
const float kFullDistanceY = 400.0f;
const float kFullSpeedDown = 400.0f;
const float kFullSpeedUp = 2000.0f;
const float kFullSpeedUpFollowing = 300.0f;
const float kVelocityHalfLife = 0.25f;
const float kDustReach = 240.0f;
// The target stays this far inside the open part of the view: the approach slows to nothing
// as it nears the target, so a helicopter coming down may hover a little above it.
const float kOpenViewMargin = 24.0f;
// ... and this far under the HUD's boxes along the top, where the open sky is scarce.
const float kOpenSkyMargin = 12.0f;
// ... and never lower over the ground than this.
const float kLowestOpenHover = 36.0f;

// The ground vehicles a helicopter keeps clear of, in the order they are looked at.
const char* const kGroundVehicles[] = {"Jeep01", "MiniTrackTank01", "Tank01", "Motorbike01"};

const TypeName& KindHeliSpinDeath()
{
    static const TypeName s_Key("HeliSpinDeath");
    return s_Key;
}
const TypeName& NameHeli01Gunner()
{
    static const TypeName s_Name("Heli01Gunner");
    return s_Name;
}
const TypeName& KindHeli01GunnerIdle()
{
    static const TypeName s_Key("Heli01GunnerIdle");
    return s_Key;
}
const TypeName& KindHeli01GunnerShoot()
{
    static const TypeName s_Key("Heli01GunnerShoot");
    return s_Key;
}
const TypeName& KindHeli01GunnerFall()
{
    static const TypeName s_Key("Heli01GunnerFall");
    return s_Key;
}

/// A uniform value between a and b.
float RandomBetween(float a, float b)
{
    return Lerp(a, b, KestRandom::NextFloat());
}

/// The world x of the view's left and right edges (along the screen's top row); false
/// without a screen.
bool FindViewEdges(float* left, float* right)
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    if (!graphics)
        return false;
    const float height = float(graphics->GetScreenHeight(5));
    GameObjectServices* services = GetGameObjectServices();
    *left = services->PixelToWorld(Vector2(0.0f, height)).x;
    *right = services->PixelToWorld(Vector2(float(graphics->GetScreenWidth(5)), height)).x;
    return true;
}

/// 0 at the target, rising to 1 at the full distance and beyond.
float Ease(float distance, float fullDistance)
{
    const float t = std::min(std::fabs(distance), fullDistance) / fullDistance;
    return (FastSin(t * kPi - kPi / 2.0f) + 1.0f) * 0.5f;
}

} // namespace

// ---------------------------------------------------------------------------
// DabbetHunterEnemyHeliBase
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyHeliBase)

DabbetHunterEnemyHeliBase::DabbetHunterEnemyHeliBase()
    : TypedInfoAccessor<DabbetHunterEnemyHeliBaseInfo>(GetInfoAddress()), m_TargetPoint(0.0f, 0.0f),
      m_TerrainHoldTimer(0.0f), m_EdgeHoldTimer(0.0f), m_PhaseTimer(0.0f), m_HoverHeight(0.0f),
      m_Phase(kPhaseHighStart), m_bShotDownOutright(false), m_PlayerScreenPoint(0.0f, 0.0f)
{
}

bool DabbetHunterEnemyHeliBase::IsFlying(GameCharacter* player)
{
    CharacterDefinition* definition = player ? player->GetCharacterDefinition() : nullptr;
    return definition && definition->m_CharacterType == kCharacterTypeAirVehicle;
}

const Vector3& DabbetHunterEnemyHeliBase::GetHealthBarOffset()
{
    static const Vector3 s_Offset(0.0f, 120.0f, -2.0f);
    return s_Offset;
}

void DabbetHunterEnemyHeliBase::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant,
                                        int32_t damage, int fromPlayer, const Vector2* attackerPosition,
                                        const Vector2* hitPosition, const Vector2* direction, int logDeath,
                                        const char* category, const char* name)
{
    if (damage >= kOutrightDamage && damage >= GetHealth())
        m_bShotDownOutright = true;
    DabbetHunterEnemy::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                               direction, logDeath, category, name);
}

int DabbetHunterEnemyHeliBase::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture,
                                          KestPhysicsFixture* otherFixture, b2Contact* contact,
                                          const b2Manifold* oldManifold)
{
    const bool goingDown = m_LifeState == kLifeDeathRequested || m_LifeState == kLifeDying ||
                           (m_CurrentBehaviour && m_CurrentBehaviour->BlocksFiring());
    if (goingDown && otherFixture && (otherFixture->GetContactEvents() & (1 << kContactEventBeginContact)) != 0)
    {
        m_LifeState = kLifeDeathRequested;
        return 1;
    }
    return DabbetHunterEnemy::OnPreSolve(other, ownFixture, otherFixture, contact, oldManifold);
}

bool DabbetHunterEnemyHeliBase::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    const Vector3& offset = GetHealthBarOffset();
    SetUpHealthBar(offset.x, offset.y, offset.z);
    m_bShotDownOutright = false;
    return spawned;
}

bool DabbetHunterEnemyHeliBase::Update(World* world)
{
    const bool ran = DabbetHunterEnemy::Update(world);
    if (ran && m_LifeState != kLifeDeathRequested && m_LifeState != kLifeDying)
    {
        if (!(m_CurrentBehaviour && m_CurrentBehaviour->BlocksFiring()))
        {
            UpdateFlight(false);
            ShowHealthBarInView();
        }
        else
            UpdateCrash(world);
    }
    UpdateGroundDust(world);
    return ran;
}

void DabbetHunterEnemyHeliBase::ShowHealthBarInView()
{
    float ceiling = 0.0f;
    float column = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    if (!FindViewEdges(&left, &right) || !FindHuntOpenView(&ceiling, &column, true))
        return;
    // Where the bar would reach in among the HUD's boxes it is drawn lower, never hidden for it.
    KeepHealthBarUnderTheHud();
    HealthBar& bar = GetHealthBar();
    const bool shown = bar.IsVisible();
    const float* at = GetWorldPosition();
    // Its picture whole across the view, and the bar over it with it (the rotor may reach past
    // the edge).
    const float half = GetHalfWidth();
    const bool inView = at[0] - half >= left && at[0] + half <= right;
    if (inView != shown)
        KestSceneNode::SetVisible(&bar, inView);
}

DrawnExtent DabbetHunterEnemyHeliBase::DrawnWithBar()
{
    // All it draws with the bar, at the bar's own place over it (not lowered under the HUD's
    // boxes), whether the bar shows or not.
    HealthBar& bar = GetHealthBar();
    const bool shown = bar.IsVisible();
    const float lowered = bar.GetPosition()[1];
    if (!shown)
        KestSceneNode::SetVisible(&bar, true);
    RestHealthBar();
    DrawnExtent drawn;
    drawn.Take(this);
    if (lowered != 0.0f)
        bar.SetPosition(0.0f, lowered);
    if (!shown)
        KestSceneNode::SetVisible(&bar, false);
    return drawn;
}

bool DabbetHunterEnemyHeliBase::UpdateCrash(World* world)
{
    if (!world || m_LifeState != kLifeAlive || !m_CurrentBehaviour || !m_CurrentBehaviour->BlocksFiring())
        return false;
    const float* at = GetWorldPosition();
    const Vector2 velocity = GetCharacterVelocity();
    const float step = GetTimerStep();
    const Vector2 bottom = GetBottomCentre();
    // A fast fall passes the ground within one step: the ray covers the whole step.
    const Vector2 from(at[0] - velocity.x * step, at[1] - velocity.y * step);
    const Vector2 to(at[0] + bottom.x, at[1] + bottom.y);
    const Vector2 delta(to.x - from.x, to.y - from.y);
    if (delta.x * delta.x + delta.y * delta.y < 1e-6f)
        return false;
    Vector2 hit;
    GameObject* hitObject = nullptr;
    if (!GetGameObjectServices()->RayCastDefault(world, from, delta, &hit, &hitObject))
        return false;
    m_LifeState = kLifeDeathRequested;
    return true;
}

void DabbetHunterEnemyHeliBase::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    DabbetHunterEnemy::Respawn(x, y, facing, behaviourKey, replace);
    KestSceneNode::SetVisible(&GetHealthBar(), true);
    PlaySceneNodeResource(kRotor);
    const float* at = GetWorldPosition();
    m_TargetPoint = Vector2(at[0], at[1]);
    m_TerrainHoldTimer = 0.0f;
    m_EdgeHoldTimer = 0.0f;
    m_PhaseTimer = 0.0f;
    m_Phase = kPhaseHighStart;
    UpdateFlight(true);
}

bool DabbetHunterEnemyHeliBase::TryDeathBehaviour()
{
    // Without the spin it is death-requested and explodes at the next step.
    if (m_bShotDownOutright || !m_CharacterDefinition || !m_CharacterDefinition->HasBehaviour(KindHeliSpinDeath().id))
        return false;
    SwitchBehaviourNow(KindHeliSpinDeath());
    KestSceneNode::SetVisible(&GetHealthBar(), false);
    return true;
}

void DabbetHunterEnemyHeliBase::UpdateGroundDust(World* world)
{
    EmitterHandle* dust = world && IsActive() ? FindEmitter(kGroundDust) : nullptr;
    if (!dust)
        return;
    const float* at = GetWorldPosition();
    const Vector2 bottom = GetBottomCentre();
    Vector2 hit;
    GameObject* hitObject = nullptr;
    if (!GetGameObjectServices()->RayCastDefault(world, Vector2(at[0] + bottom.x, at[1] + bottom.y),
                                                 Vector2(0.0f, -kDustReach), &hit, &hitObject))
    {
        if (dust->GetState() == kSceneNodePlaying)
            dust->Pause();
        return;
    }
    if (dust->GetState() == kSceneNodePaused)
        dust->Play();
    dust->SetPosition(hit.x - at[0], hit.y - at[1]);
    dust->SetEmissionInterval(Lerp(0.45f, 0.25f, 1.0f - std::fabs(hit.y - at[1]) / kDustReach));
}

void DabbetHunterEnemyHeliBase::UpdateFlight(bool initial)
{
    GameCharacter* player = FindPlayer();
    if (!player)
        return;
    GameObjectServices* services = GetGameObjectServices();
    OpenViewLimits limits = {FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX};
    if (World* world = services->FindWorldState())
    {
        UpdateHeightTarget(world, player);
        UpdateEdgeTarget(player);
        // The view's limits first, then the ground vehicles, so that keeping in view never
        // brings a helicopter back down onto a vehicle it cleared; then the helicopters before
        // this one, so that two never share one place.
        KeepUnderTheHud(world, &limits);
        ClearGroundVehicles(limits);
        KeepApart(limits);
    }

    const float* at = GetWorldPosition();
    const float dx = m_TargetPoint.x - at[0];
    const float dy = m_TargetPoint.y - at[1];
    float base = 0.0f;
    if (!services->GetLevelPlayerRunSpeed(&base))
        base = player->GetRunSpeed();
    const float upSpeed = m_Phase == kPhaseFollow ? kFullSpeedUpFollowing : kFullSpeedUp;
    const Vector2 wanted(base + Ease(dx, kFullSpeedX) * (dx >= 0.0f ? kFullSpeedX : -kFullSpeedX),
                         Ease(dy, kFullDistanceY) * (dy < 0.0f ? -kFullSpeedDown : upSpeed));
    const Vector2 current = initial ? wanted : GetCharacterVelocity();
    const float step = GetTimerStep();
    const float f = HalfLifeBlend(kVelocityHalfLife, step);
    Vector2 velocity(current.x + f * (wanted.x - current.x), current.y + f * (wanted.y - current.y));
    // Out of sight beyond either edge of the view it comes straight down to the height it may
    // fly at in the view, then keeps the speed it wants: easing down from where it was made,
    // it would come into the view behind the boxes along the top.
    if (step > 0.0f && IsOutOfSight())
        velocity.y = at[1] > limits.highest ? -std::min((at[1] - limits.highest) / step, kFullSpeedDown) : wanted.y;
    SetVelocity(velocity, false, false);
}

bool DabbetHunterEnemyHeliBase::IsOutOfSight()
{
    float left = 0.0f;
    float right = 0.0f;
    if (!FindViewEdges(&left, &right))
        return false;
    DrawnExtent drawn;
    drawn.Take(this);
    return drawn.IsEmpty() || drawn.right < left || drawn.left > right;
}

void DabbetHunterEnemyHeliBase::UpdateHeightTarget(World* world, GameCharacter* player)
{
    GameObjectServices* services = GetGameObjectServices();
    const float* at = GetWorldPosition();
    const Vector2 position(at[0], at[1]);
    Vector2 hit;
    GameObject* hitObject = nullptr;
    if (services->RayCastDefault(world, position, kTerrainRay, &hit, &hitObject))
    {
        m_TargetPoint = Vector2(hit.x, hit.y + (m_HoverHeight > 0.0f ? m_HoverHeight : kTerrainClearance));
        m_TerrainHoldTimer = kTerrainHoldTime;
        return;
    }
    if (m_TerrainHoldTimer > 0.0f)
    {
        m_TerrainHoldTimer -= GetTimerStep();
        return;
    }
    if (!services->RayCastDefault(world, position, kGroundRay, &hit, &hitObject))
        return;
    m_TargetPoint = hit;
    const float step = GetTimerStep();
    switch (m_Phase)
    {
    case kPhaseHighStart:
        m_PhaseTimer = RandomBetween(4.0f, 7.0f);
        m_HoverHeight = RandomBetween(200.0f, 220.0f);
        m_Phase = kPhaseHigh;
        [[fallthrough]];
    case kPhaseHigh:
        m_TargetPoint.y += m_HoverHeight;
        m_PhaseTimer -= step;
        if (m_PhaseTimer <= 0.0f)
            m_Phase = kPhaseLowStart;
        break;
    case kPhaseLowStart:
        m_PhaseTimer = RandomBetween(4.0f, 7.0f);
        m_HoverHeight = RandomBetween(170.0f, 180.0f);
        m_Phase = kPhaseLow;
        [[fallthrough]];
    case kPhaseLow:
        m_TargetPoint.y += m_HoverHeight;
        m_PhaseTimer -= step;
        if (m_PhaseTimer <= 0.0f)
            m_Phase = kPhaseHighStart;
        break;
    default:
        break;
    }
    if (m_Phase <= kPhaseLow)
    {
        if (!IsFlying(player))
            return;
        m_Phase = kPhaseFollowStart;
    }
    if (m_Phase == kPhaseFollowStart)
    {
        m_PhaseTimer = RandomBetween(2.0f, 2.75f);
        const float* p = player->GetWorldPosition();
        m_PlayerScreenPoint = services->WorldToScreen(Vector2(p[0], p[1]));
        m_Phase = kPhaseFollow;
    }
    // The sampled screen point follows the view: the helicopter keeps the player's height
    // on screen, never lower than its least hover height.
    const float groundY = hit.y;
    const Vector2 followed = services->HudToWorld(m_PlayerScreenPoint);
    m_HoverHeight = std::max(followed.y - groundY, kFollowLowest);
    m_TargetPoint.y = groundY + m_HoverHeight;
    m_PhaseTimer -= step;
    if (!IsFlying(player))
        m_Phase = kPhaseHighStart;
    else if (m_PhaseTimer <= 0.0f)
        m_Phase = kPhaseFollowStart;
}

float DabbetHunterEnemyHeliBase::GetHalfWidth()
{
    float half = (GetTopRight().x - GetBottomLeft().x) * 0.5f;
    if (m_CurrentBehaviour)
    {
        const float visual = m_CurrentBehaviour->GetBodySize().x * 0.5f;
        if (visual > 0.0f)
            half = visual;
    }
    return half;
}

void DabbetHunterEnemyHeliBase::UpdateEdgeTarget(GameCharacter* player)
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    // Without a screen there is no right edge to fly to: the target x stays where it was.
    if (!graphics)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    const float right = services->PixelToWorld(Vector2(width, height)).x;
    const float centre = services->PixelToWorld(Vector2(width * 0.5f, height)).x;
    const float half = GetHalfWidth();
    const float edge = right - (half + kEdgeMargin);
    CharacterDefinition* playerDefinition = player->GetCharacterDefinition();
    const bool vehicle = playerDefinition && (playerDefinition->m_CharacterType == kCharacterTypeLandVehicle ||
                                              playerDefinition->m_CharacterType == kCharacterTypeAirVehicle);
    if (IsNamed("ShieldedHeli01") || vehicle)
    {
        m_TargetPoint.x = edge;
        m_EdgeHoldTimer = kEdgeHoldTime;
    }
    else if (m_EdgeHoldTimer > 0.0f)
    {
        m_EdgeHoldTimer -= GetTimerStep();
        m_TargetPoint.x = edge;
    }
    else
    {
        m_TargetPoint.x = std::max(std::min(right - kEdgeShare * (right - centre), edge), centre + half);
    }
}

void DabbetHunterEnemyHeliBase::ClearGroundVehicles(const OpenViewLimits& limits)
{
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (!characters)
        return;
    const float half = GetHalfWidth();
    for (const char* name : kGroundVehicles)
    {
        GameCharacter* vehicle = characters->FindCharacter(TypeName(name), false);
        if (!vehicle || !vehicle->IsActive())
            continue;
        const float* at = vehicle->GetWorldPosition();
        const Vector2 corner = vehicle->GetTopLeft();
        const float top = at[1] + corner.y;
        if (m_TargetPoint.y - top >= kVehicleClearance)
            continue;
        const float left = at[0] + corner.x - kVehicleLeftOffset;
        if (top + kVehicleClearance <= limits.highest)
        {
            m_TargetPoint = Vector2(left, top + kVehicleClearance);
            continue;
        }
        // The view has no room that high over the vehicle: as high as it has, and the whole
        // helicopter beside the vehicle rather than over its crew, left of it where the view
        // leaves room there, else right of it, else as far to the roomier side as the view goes.
        m_TargetPoint.y = limits.highest;
        const float besideLeft = left - half;
        const float right = at[0] + vehicle->GetTopRight().x;
        const float besideRight = right + kVehicleLeftOffset + half;
        if (besideLeft >= limits.leftmost)
            m_TargetPoint.x = besideLeft;
        else if (besideRight <= limits.rightmost)
            m_TargetPoint.x = besideRight;
        else
            m_TargetPoint.x = (at[0] + corner.x) - limits.leftmost > limits.rightmost - right ? limits.leftmost
                                                                                             : limits.rightmost;
    }
}

void DabbetHunterEnemyHeliBase::KeepApart(const OpenViewLimits& limits)
{
    static const char* const kHelicopters[] = {"Heli01", "ShieldedHeli01", "HeliBoss01"};
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (!characters)
        return;
    const float half = GetHalfWidth();
    LeaveRoomForLaterOnes(limits);
    for (const char* name : kHelicopters)
    {
        DabbetHunterEnemyHeliBase* other = AsHelicopter(characters->FindCharacter(TypeName(name), true));
        // Only those before this one: the later ones keep clear of it.
        if (other == this)
            return;
        if (!other || !other->IsActive() || other->m_LifeState != kLifeAlive)
            continue;
        // Its place: where it flies to, and the reach of both bodies side by side, with room
        // for either to trail its target (a level that moves on carries them past it).
        const Vector2& there = other->m_TargetPoint;
        const float reach = other->GetHalfWidth() + half + 2.0f * kOpenViewMargin;
        if (std::fabs(m_TargetPoint.x - there.x) >= reach)
            continue;
        // Beside it where the view leaves room, on the side it is on first (so that it never
        // flies through it); else under it; else as far along that side as the view goes.
        const float under = there.y - GetDrawnHeight() - kOpenSkyMargin;
        const bool rightOfIt = GetWorldPosition()[0] >= other->GetWorldPosition()[0];
        const float near = rightOfIt ? there.x + reach : there.x - reach;
        const float far = rightOfIt ? there.x - reach : there.x + reach;
        const auto fits = [&](float x) { return x >= limits.leftmost && x <= limits.rightmost; };
        if (fits(near))
            m_TargetPoint.x = near;
        else if (fits(far))
            m_TargetPoint.x = far;
        else if (under >= limits.lowest)
            m_TargetPoint.y = under;
        else
            m_TargetPoint.x = rightOfIt ? limits.rightmost : limits.leftmost;
    }
}

void DabbetHunterEnemyHeliBase::LeaveRoomForLaterOnes(const OpenViewLimits& limits)
{
    static const char* const kHelicopters[] = {"Heli01", "ShieldedHeli01", "HeliBoss01"};
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (!characters || limits.rightmost >= FLT_MAX)
        return;
    const float half = GetHalfWidth();
    bool later = false;
    for (const char* name : kHelicopters)
    {
        DabbetHunterEnemyHeliBase* other = AsHelicopter(characters->FindCharacter(TypeName(name), true));
        if (other == this)
        {
            later = true;
            continue;
        }
        if (!later || !other || !other->IsActive() || other->m_LifeState != kLifeAlive)
            continue;
        // Where the later one may go in the view, and how far it keeps from this one's place
        // (as it does in KeepApart).
        const float otherHalf = other->GetHalfWidth();
        const float leftmost = limits.leftmost - half + otherHalf;
        const float rightmost = limits.rightmost + half - otherHalf;
        const float reach = otherHalf + half + 2.0f * kOpenViewMargin;
        // It keeps its side of this one (neither flies through the other; one still coming in
        // over the right edge passes on to the left): this one holds far enough from that side
        // for it, as near its own target as the view allows.
        const float there = other->GetWorldPosition()[0];
        if (there < GetWorldPosition()[0] || there + otherHalf > limits.rightmost + half + 1.0f)
            m_TargetPoint.x = std::min(std::max(m_TargetPoint.x, leftmost + reach), limits.rightmost);
        else
            m_TargetPoint.x = std::max(std::min(m_TargetPoint.x, rightmost - reach), limits.leftmost);
    }
}

float DabbetHunterEnemyHeliBase::GetDrawnHeight()
{
    return std::max(GetTopRight().y, DrawnWithBar().top - GetWorldPosition()[1]);
}

DabbetHunterEnemyHeliBase* DabbetHunterEnemyHeliBase::AsHelicopter(GameCharacter* character)
{
    if (auto* heli = NodeCast<DabbetHunterEnemyHeli01>(character))
        return heli;
    if (auto* shielded = NodeCast<DabbetHunterEnemyShieldedHeli01>(character))
        return shielded;
    if (auto* boss = NodeCast<DabbetHunterEnemyHeliBoss01>(character))
        return boss;
    return nullptr;
}

void DabbetHunterEnemyHeliBase::KeepUnderTheHud(World* world, OpenViewLimits* limits)
{
    limits->highest = FLT_MAX;
    limits->lowest = -FLT_MAX;
    limits->leftmost = -FLT_MAX;
    limits->rightmost = FLT_MAX;
    float ceiling = 0.0f;
    float column = 0.0f;
    // It comes in from beyond either edge: under every box along the top, the tallies down the
    // left and the gun boxes down the right, across the whole width.
    if (!FindHuntOpenView(&ceiling, &column, true))
        return;
    // How far the helicopter reaches above and right of its position: its body, or all it
    // draws (the rotor and the shield), with the health bar over them where that fits (the
    // bar is shown only where it does).
    const float* at = GetWorldPosition();
    DrawnExtent drawn;
    drawn.Take(this, &GetHealthBar());
    const float body = std::max(GetTopRight().y, drawn.top - at[1]);
    const DrawnExtent all = DrawnWithBar();
    const float withBar = std::max(body, std::max(drawn.top, all.top) - at[1]);
    const float side = std::max(drawn.right, all.right);
    // It keeps some height over the ground.
    Vector2 ground;
    GameObject* hitObject = nullptr;
    if (GetGameObjectServices()->RayCastDefault(world, Vector2(at[0], at[1]), kGroundRay, &ground, &hitObject))
        limits->lowest = ground.y + kLowestOpenHover;
    limits->highest = ceiling - withBar - kOpenSkyMargin;
    if (limits->highest < limits->lowest)
        limits->highest = limits->lowest + withBar <= ceiling ? limits->lowest : ceiling - body - kOpenSkyMargin;
    const bool under = limits->highest >= limits->lowest;
    limits->highest = std::max(limits->highest, limits->lowest);
    m_TargetPoint.y = std::max(std::min(m_TargetPoint.y, limits->highest), limits->lowest);
    // Under the boxes down the right side it may go as far right as the view goes, else only
    // up to their left edge; nor does it go past the view's left edge, where the sights would
    // lose it.
    const float across = std::max(GetHalfWidth(), side - at[0]);
    limits->rightmost = column - across - kOpenViewMargin;
    EngineCore* engine = GetEngine();
    if (KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr)
    {
        const float height = float(graphics->GetScreenHeight(5));
        GameObjectServices* services = GetGameObjectServices();
        if (under)
            limits->rightmost = services->PixelToWorld(Vector2(float(graphics->GetScreenWidth(5)), height)).x - across -
                                kEdgeMargin;
        limits->leftmost = services->PixelToWorld(Vector2(0.0f, height)).x + GetHalfWidth() + kOpenViewMargin;
    }
    m_TargetPoint.x = std::min(m_TargetPoint.x, limits->rightmost);
    limits->leftmost = std::min(limits->leftmost, limits->rightmost);
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyHeli01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyHeli01)

DabbetHunterEnemyHeli01::DabbetHunterEnemyHeli01() : TypedInfoAccessor<DabbetHunterEnemyHeli01Info>(GetInfoAddress())
{
}

DabbetHunterEnemyHeli01::~DabbetHunterEnemyHeli01()
{
    m_Gunner.Reset();
}

const Vector3& DabbetHunterEnemyHeli01::GetHealthBarOffset()
{
    // Just over the helicopter and its rotor, which are drawn up to 74 over its position.
    static const Vector3 s_Offset(0.0f, 86.0f, -2.0f);
    return s_Offset;
}

void DabbetHunterEnemyHeli01::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    DabbetHunterEnemyHeliBase::Respawn(x, y, facing, behaviourKey, replace);
    // A gunner of an earlier flight may ride another helicopter by now: only the one found is ours.
    m_Gunner.Set(PlaceCrewMember(NameHeli01Gunner(), Vector2(-38.0f, 10.0f), m_Facing, KindHeli01GunnerIdle()));
}

bool DabbetHunterEnemyHeli01::TryDeathBehaviour()
{
    const bool spinning = DabbetHunterEnemyHeliBase::TryDeathBehaviour();
    GameCharacter* gunner = m_Gunner.Get();
    if (IsCrewActive(gunner))
    {
        if (spinning)
            gunner->SwitchBehaviourNow(KindHeli01GunnerFall());
        else
            KillCrewMember(gunner);
        gunner->RequestRestoreMass();
    }
    return spinning;
}

void DabbetHunterEnemyHeli01::BeginDying()
{
    DabbetHunterEnemyHeliBase::BeginDying();
    GameSystems* systems = GetGameObjectServices()->GetGameSystems();
    if (!systems)
        return;
    const float* at = GetWorldPosition();
    systems->m_ExplosionManager.CreateExplosion(kHeli01Explosion, Vector2(at[0], at[1]), nullptr);
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyHeli01Gunner
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyHeli01Gunner)

DabbetHunterEnemyHeli01Gunner::DabbetHunterEnemyHeli01Gunner()
    : TypedInfoAccessor<DabbetHunterEnemyHeli01GunnerInfo>(GetInfoAddress()), m_FiringState(kStartIdling)
{
}

bool DabbetHunterEnemyHeli01Gunner::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    m_FireCooldown = 0.5f;
    return spawned;
}

void DabbetHunterEnemyHeli01Gunner::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                            int replace)
{
    DabbetHunterEnemy::Respawn(x, y, facing, behaviourKey, replace);
    m_FiringState = DabbetHunterEnemyHeliBase::IsFlying(FindPlayer()) ? kStartShooting : kStartIdling;
    UpdateWeapons();
}

bool DabbetHunterEnemyHeli01Gunner::IsFalling() const
{
    return IsInBehaviourKey(KindHeli01GunnerFall());
}

int DabbetHunterEnemyHeli01Gunner::IsBodyActive()
{
    return IsFalling() ? 1 : 0;
}

int DabbetHunterEnemyHeli01Gunner::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    (void)attacker;
    (void)hitKind;
    return IsFalling() ? 1 : 0;
}

void DabbetHunterEnemyHeli01Gunner::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source,
                                            int instant, int32_t damage, int fromPlayer,
                                            const Vector2* attackerPosition, const Vector2* hitPosition,
                                            const Vector2* direction, int logDeath, const char* category,
                                            const char* name)
{
    int32_t score = m_CharacterDefinition ? m_CharacterDefinition->m_DefaultScore : 0;
    GameCharacter* player = FindPlayer();
    if (attacker && player && attacker == static_cast<KestNode*>(player))
        score = kFallingKillScore;
    SetScore(score);
    DabbetHunterEnemy::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                               direction, logDeath, category, name);
}

void DabbetHunterEnemyHeli01Gunner::UpdateWeapons()
{
    GameCharacter* player = FindPlayer();
    if (!player)
        return;
    const bool flying = DabbetHunterEnemyHeliBase::IsFlying(player);
    switch (m_FiringState)
    {
    case kStartShooting:
        SwitchBehaviourNow(KindHeli01GunnerShoot());
        m_FireCooldown = 0.5f;
        m_FiringState = kShooting;
        [[fallthrough]];
    case kShooting:
        if (!IsInBehaviourKey(KindHeli01GunnerShoot()))
            return;
        if (m_FireCooldown > 0.0f)
            m_FireCooldown -= GetTimerStep();
        if (m_FireCooldown <= 0.0f)
            m_bFireRequest = true;
        AimAtPlayer();
        if (!m_bFireRequest)
            return;
        m_bFireRequest = false;
        if (!flying)
        {
            m_FiringState = kStartIdling;
            return;
        }
        FireWeapons();
        if (m_BurstCount++ < 1)
        {
            m_FireCooldown = 0.25f;
        }
        else
        {
            m_FireCooldown = 3.0f;
            m_BurstCount = 0;
        }
        return;
    case kStartIdling:
        SwitchBehaviourNow(KindHeli01GunnerIdle());
        m_FireCooldown = 0.5f;
        m_FiringState = kIdling;
        [[fallthrough]];
    case kIdling:
        if (flying && IsInBehaviourKey(KindHeli01GunnerIdle()))
            m_FiringState = kStartShooting;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyShieldedHeli01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyShieldedHeli01)

DabbetHunterEnemyShieldedHeli01::DabbetHunterEnemyShieldedHeli01()
    : TypedInfoAccessor<DabbetHunterEnemyShieldedHeli01Info>(GetInfoAddress()), m_ShieldTimer(0.0f),
      m_ShieldState(kRaise)
{
}

DabbetHunterEnemyShieldedHeli01::~DabbetHunterEnemyShieldedHeli01()
{
    m_ShieldSprite.Reset();
}

const Vector3& DabbetHunterEnemyShieldedHeli01::GetHealthBarOffset()
{
    // Just over the helicopter and its rotor, as Heli01's: drawn the same size, it flies as low
    // under the HUD's boxes, where the bar fits only that near (over the open shield's top).
    static const Vector3 s_Offset(20.0f, 86.0f, -2.0f);
    return s_Offset;
}

bool DabbetHunterEnemyShieldedHeli01::Init(const char* instanceName, const Vector2& position, float angle,
                                           int32_t facing, CharacterDefinition* definition, bool playerControlled,
                                           SpawnPoint* spawnPoint)
{
    const bool done =
        DabbetHunterEnemyHeliBase::Init(instanceName, position, angle, facing, definition, playerControlled, spawnPoint);
    if (KestSceneNode* shield = FindSceneNodeResource(kShieldNode))
    {
        KestSceneNode* body = shield->FindChild(TypeId('b', 'o', 'd', 'y'), 0, *KestSpriteHandle::StaticType());
        m_ShieldSprite.Set(body ? static_cast<KestSpriteHandle*>(body) : nullptr);
    }
    return done;
}

void DabbetHunterEnemyShieldedHeli01::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                              int replace)
{
    DabbetHunterEnemyHeliBase::Respawn(x, y, facing, behaviourKey, replace);
    m_ShieldState = kRaise;
}

int DabbetHunterEnemyShieldedHeli01::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    if (m_ShieldState == kRaised)
        return 0;
    return DabbetHunterEnemyHeliBase::CanTakeHit(attacker, hitKind);
}

bool DabbetHunterEnemyShieldedHeli01::Update(World* world)
{
    const bool ran = DabbetHunterEnemyHeliBase::Update(world);
    if (ran)
        UpdateShield();
    return ran;
}

void DabbetHunterEnemyShieldedHeli01::PlayShield(int mode)
{
    KestSpriteHandle* sprite = m_ShieldSprite.Get();
    if (!sprite)
        return;
    sprite->Play();
    sprite->SetPlaybackMode(mode);
    sprite->RestartAnimation();
}

void DabbetHunterEnemyShieldedHeli01::UpdateShield()
{
    const float step = GetTimerStep();
    switch (m_ShieldState)
    {
    case kRaise:
        m_ShieldTimer = kShieldTime;
        PlayShield(kSpriteBackwardOnce);
        m_ShieldState = kRaised;
        [[fallthrough]];
    case kRaised:
        m_ShieldTimer -= step;
        if (m_ShieldTimer <= 0.0f)
            m_ShieldState = kLower;
        return;
    case kLower:
        m_ShieldTimer = kOpenTime;
        m_FireCooldown = 1.0f;
        m_BurstCount = 0;
        PlayShield(kSpriteForwardOnce);
        m_ShieldState = kLowered;
        [[fallthrough]];
    case kLowered:
    {
        KestSpriteHandle* sprite = m_ShieldSprite.Get();
        // The lowered shield is hidden once its animation has run out.
        if (sprite && sprite->GetState() == kSceneNodePlaying && sprite->GetAnimationStatus() != 1)
            sprite->Pause();
        m_ShieldTimer -= step;
        if (m_ShieldTimer <= 0.0f)
            m_ShieldState = kRaise;
        return;
    }
    default:
        return;
    }
}

void DabbetHunterEnemyShieldedHeli01::UpdateWeapons()
{
    if (m_ShieldState != kLowered)
    {
        AimStraightAhead();
        return;
    }
    AimAtPlayer();
    if (m_FireCooldown > 0.0f)
        m_FireCooldown -= GetTimerStep();
    if (m_FireCooldown <= 0.0f)
        m_bFireRequest = true;
    if (!m_bFireRequest)
        return;
    m_bFireRequest = false;
    FireWeapons();
    if (m_BurstCount++ < 1)
    {
        m_FireCooldown = 0.05f;
    }
    else
    {
        m_FireCooldown = 3.0f;
        m_BurstCount = 0;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyHeliBoss01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyHeliBoss01)

const DabbetHunterEnemy::BurstRhythm DabbetHunterEnemyHeliBoss01::kRhythm = {2, 0.5f, 3.0f};

DabbetHunterEnemyHeliBoss01::DabbetHunterEnemyHeliBoss01()
    : TypedInfoAccessor<DabbetHunterEnemyHeliBoss01Info>(GetInfoAddress())
{
}

const Vector3& DabbetHunterEnemyHeliBoss01::GetHealthBarOffset()
{
    static const Vector3 s_Offset(0.0f, 60.0f, -3.0f);
    return s_Offset;
}

bool DabbetHunterEnemyHeliBoss01::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemyHeliBase::Spawn(position, angle, facing);
    m_FireCooldown = 2.0f;
    return spawned;
}

void DabbetHunterEnemyHeliBoss01::UpdateWeapons()
{
    UpdateBurstFiring(kRhythm, true);
}
