/*
 * Turns a gun's aim inside limits and steps its fire cycle, with speeds, limits and times read
 * from XML into a TurretInfo. Update runs the mode's aim step before the fire step, because
 * CanFire reads the range flag and tracking state that the aim step has just settled. Contact
 * reports on the tracking volume supply the target position and the tracking state. BindSceneGraph
 * finds the barrel and its rest direction, which Reset takes as the aim and from which the limits
 * are measured. The mode map must be built before a record is read, or mode names resolve to None.
 */
#include "KestGame/Objects/Turret/Turret.h"

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
const float kRadiansToDegrees = 180.0f / kPi;

// A static inside a function is built on first use, so the map is ready whatever order the static
// objects of other source files start in.
std::map<std::string, int32_t>& TurretModeMap()
{
    static std::map<std::string, int32_t> s_Map;
    return s_Map;
}

const TypeId kAnyType;
const TypeId kBaseName('b', 'a', 's', 'e');
const TypeId kBarrelName('t', 'u', 'r', 'r');
const TypeId kFlashName('m', 'f', 'l', 'a');

KestSpriteHandle* SpriteChild(KestSceneNode* parent, const TypeId& name)
{
    return parent ? AsSpriteHandle(parent->FindChild(name, 0, kAnyType)) : nullptr;
}

// A missing attribute keeps the value already there, so the constructor's numbers serve as
// defaults. Text that does not start with a number gives 0, as strtod does.
void ReadParamFloat(const TiXmlElement* params, const char* key, float* value)
{
    if (const char* text = params->Attribute(key))
        *value = float(std::strtod(text, nullptr));
}
}  // namespace

// ---------------------------------------------------------------------------
// TurretMode
// ---------------------------------------------------------------------------

void BuildTurretModeMap()
{
    std::map<std::string, int32_t>& map = TurretModeMap();
    if (!map.empty())
        return;
    map["None"] = kTurretModeNone;
    map["TrackPlayer"] = kTurretModeTrackPlayer;
    map["PingPong"] = kTurretModePingPong;
}

int32_t TurretModeFromName(const char* name)
{
    if (!name)
        return kTurretModeNone;
    const std::map<std::string, int32_t>& map = TurretModeMap();
    std::map<std::string, int32_t>::const_iterator found = map.find(name);
    // The match is exact and case-sensitive: "pingpong" gives None.
    return found == map.end() ? int32_t(kTurretModeNone) : found->second;
}

// ---------------------------------------------------------------------------
// TurretInfo
// ---------------------------------------------------------------------------

TurretInfo::TurretInfo()
    : m_Mode(kTurretModeNone), m_bReturnToInitialPostTracking(true), m_ReturnToInitialPostTrackingWaitTime(2.0f),
      m_AngularChangeDegPerSec(90.0f), m_InitialRotationDirection(1.0f), m_RotationClockMax(180.0f),
      m_RotationAntiClockMax(180.0f), m_FireAmount(1), m_FireRate(0.25f), m_ReloadTime(2.5f),
      m_TurretAngularFiringRange(360.0f)
{
}

const TypeName& TurretInfo::GetStaticTypeName()
{
    static const TypeName s_Name("TurretInfo");
    return s_Name;
}

int TurretInfo::Read(const TiXmlElement* root)
{
    if (!root)
        return 0;
    PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* params = FindDefinitionElement(FindDefinitionElement(root, "TurretInfo"), "Params");
    if (!params)
        return 1;
    if (const char* mode = params->Attribute("Mode"))
        m_Mode = TurretModeFromName(mode);
    ReadDefinitionBool(params, "ReturnToInitialPostTracking", &m_bReturnToInitialPostTracking);
    ReadParamFloat(params, "ReturnToInitialPostTrackingWaitTime", &m_ReturnToInitialPostTrackingWaitTime);
    ReadParamFloat(params, "InitialRotationDirection", &m_InitialRotationDirection);
    ReadParamFloat(params, "AngularChangeDegPerSec", &m_AngularChangeDegPerSec);
    if (const char* amount = params->Attribute("FireAmount"))
        m_FireAmount = int32_t(std::atoi(amount));
    ReadParamFloat(params, "FireRate", &m_FireRate);
    ReadParamFloat(params, "ReloadTime", &m_ReloadTime);
    ReadParamFloat(params, "TurretAngularFiringRange", &m_TurretAngularFiringRange);
    ReadParamFloat(params, "RotationClockMax", &m_RotationClockMax);
    ReadParamFloat(params, "RotationAntiClockMax", &m_RotationAntiClockMax);
    if (const TiXmlElement* projectile = FindDefinitionElement(params, "Projectile"))
    {
        if (const char* path = projectile->Attribute("Path"))
            m_ProjectilePath = path;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Turret
// ---------------------------------------------------------------------------

const TypeName& Turret::GetStaticTypeName()
{
    static const TypeName s_Name("Turret");
    return s_Name;
}

Turret::Turret()
    : TypedInfoAccessor<TurretInfo>(GetInfoAddress()), m_FireState(kFireStart), m_InitialDirection(0.0f, 1.0f),
      m_InitialAngle(0.0f), m_AimAngle(0.0f), m_SweepSign(1.0f), m_TrackingState(kTrackingIdle), m_bInRange(false),
      m_FireTimer(0.0f), m_ReturnTimer(0.0f), m_ShotCount(0)
{
}

Turret::~Turret()
{
    m_Barrel.Reset();
    m_MuzzleFlash.Reset();
    m_Base.Reset();
}

MeshResourceContainer* Turret::GetContainer() const
{
    return NodeCast<MeshResourceContainer>(m_MeshContainer.Get());
}

int Turret::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KinematicPhysicsGameObject::HandleMessage(sender, message);
    return 1;
}

void Turret::BindSceneGraph()
{
    KinematicPhysicsGameObject::BindSceneGraph();
    // Dropped before the lookup, so that a part not found this time leaves null and not a node
    // from an earlier binding.
    m_Base.Reset();
    m_Barrel.Reset();
    m_MuzzleFlash.Reset();
    KestSceneNode* main = GetMainNode();
    KestSceneNode* base = main ? main->FindChild(kBaseName, 0, kAnyType) : nullptr;
    if (!base)
        return;
    m_Base.Set(base);
    KestSpriteHandle* barrel = SpriteChild(base, kBarrelName);
    if (!barrel)
        return;
    m_Barrel.Set(barrel);
    m_MuzzleFlash.Set(SpriteChild(barrel, kFlashName));
    SpriteInfo* sheet = barrel->GetSheet();
    if (!sheet)
        return;
    // The sheet's rotation v turns the rest aim (0, 1) into (sin v, cos v).
    const float f = -sheet->Rotation * kDegreesToRadians;
    const Vector2 up(0.0f, 1.0f);
    // With a Rotation of 90, f is -90 degrees, its cosine 0 and its sine -1, so (0, 1) becomes
    // about (1, 0), a quarter turn clockwise.
    m_InitialDirection = Vector2(FastCos(f) * up.x - FastSin(f) * up.y, FastSin(f) * up.x + FastCos(f) * up.y);
    m_InitialAngle = m_InitialDirection.GetAngleDegrees();
}

int Turret::Refresh(World* world, Level* level)
{
    const int result = KinematicPhysicsGameObject::Refresh(world, level);
    static const TypeName s_Volume("TrackingVolume");
    // Held weakly and looked up again at each refresh. While it is null the contact handlers
    // return early, so the turret does not start tracking.
    m_TrackingVolume.Set(m_BodyNode ? m_BodyNode->FindNamedFixture(s_Volume.id) : nullptr);
    return result;
}

void Turret::Reset()
{
    KinematicPhysicsGameObject::Reset();
    if (KestSpriteHandle* barrel = m_Barrel.Get())
    {
        m_AimDirection = m_InitialDirection;
        m_AimAngle = m_InitialAngle;
        barrel->SetRotationDegrees(m_InitialAngle);
    }
    if (TurretInfo* info = GetTurretInfo())
    {
        // InitialRotationDirection is taken as it stands, size included, and multiplies the sweep
        // speed: 0.5 at 90 degrees a second sweeps 45 degrees in a second.
        if (info->m_Mode == kTurretModePingPong)
            m_SweepSign = info->m_InitialRotationDirection;
        else if (info->m_Mode == kTurretModeTrackPlayer)
            m_TrackingState = kTrackingIdle;
    }
    // The fire timer needs no reset, since the start state loads it with the full reload time.
    m_FireState = kFireStart;
}

void Turret::Play()
{
    KinematicPhysicsGameObject::Play();
    if (KestSpriteHandle* flash = m_MuzzleFlash.Get())
        flash->Pause();
    GameObjectServices* services = GetGameObjectServices();
    // Has to follow the base Play, as Update returns at once unless m_State is playing.
    Update(services->FindWorldState(), services->GetCurrentLevel());
    if (MeshResourceContainer* container = GetContainer())
    {
        if (KestMesh2DHandle* mesh = container->GetMesh())
            mesh->AddAnimation("Buzz", true, 0.0f, 0);
        container->SetActiveComponents(container->GetComponentNames(), 0);
        container->SetAutoCycle(false);
    }
}

float Turret::StepSeconds() const
{
    KestTimer* timer = GetBoundTimer();
    // Without a bound timer time stands still: the aim does not turn and a reload time above 0
    // does not run out.
    return timer ? timer->GetStep() : 0.0f;
}

int Turret::Update(World* world, Level* level)
{
    if (m_State != kSceneNodePlaying)
        return 1;
    KinematicPhysicsGameObject::Update(world, level);
    if (TurretInfo* info = GetTurretInfo())
    {
        if (info->m_Mode == kTurretModePingPong)
            UpdatePingPong();
        else if (info->m_Mode == kTurretModeTrackPlayer)
            UpdateTracking();
    }
    UpdateFire(world, level);
    return 1;
}

void Turret::UpdateContainerWeapons()
{
    if (MeshResourceContainer* container = GetContainer())
        container->UpdateWeapons();
}

// The cases fall through, so one call can pass several states. With a reload time of 2.5 and steps
// of 0.5, the first call loads 2.5 and already takes it to 2.0; the fifth reaches 0, becomes ready
// and, if CanFire agrees, shoots and settles back to the start state in that same call.
void Turret::UpdateFire(World* world, Level* level)
{
    if (!world || !level)
        return;
    UpdateContainerWeapons();
    TurretInfo* info = GetTurretInfo();
    if (!info)
        return;
    switch (m_FireState)
    {
    case kFireStart:
        m_FireTimer = info->m_ReloadTime;
        m_FireState = kFireReloading;
        [[fallthrough]];
    case kFireReloading:
        m_FireTimer -= StepSeconds();
        if (m_FireTimer > 0.0f)
            return;
        m_FireState = kFireReady;
        [[fallthrough]];
    case kFireReady:
        // A turret that may not fire stays ready without reloading again, and shoots in the first
        // later step that allows it.
        if (!CanFire())
            return;
        m_FireState = kFireShot;
        [[fallthrough]];
    case kFireShot:
        ++m_ShotCount;
        UpdateContainerWeapons();
        // With the timer at 0 the settle state below passes in this same call, so the next step
        // begins a new reload.
        m_FireTimer = 0.0f;
        m_FireState = kFireSettle;
        [[fallthrough]];
    case kFireSettle:
        m_FireTimer -= StepSeconds();
        if (m_FireTimer <= 0.0f)
            m_FireState = kFireStart;
        break;
    default:
        break;
    }
}

bool Turret::CanFire()
{
    if (IsTriggered())
        return false;
    KestSceneNode* main = GetMainNode();
    if (main && main->GetState() == kSceneNodePaused)
        return false;
    TurretInfo* info = GetTurretInfo();
    if (!info)
        return true;
    if (info->m_Mode == kTurretModePingPong)
        return m_bInRange;
    // The range flag alone is not enough here: it can also be set while the aim returns to rest
    // after the player has left.
    if (info->m_Mode == kTurretModeTrackPlayer)
        return m_TrackingState == kTrackingActive && m_bInRange;
    return true;
}

float Turret::TurnTowards(const Vector2& direction, float* step) const
{
    // The record is used unchecked, so callers must have made sure that there is one, as both
    // tracking paths do.
    TurretInfo* info = GetTurretInfo();
    const float a = m_AimDirection.SignedAngleTo(direction);
    // SignedAngleTo counts the opposite way from the aim angle, hence the flipped sign. With a =
    // 0.5, 90 degrees a second and a step of 0.1 seconds, the turn is about -0.157 radians; with a
    // = 0.1 that would overshoot, so it becomes -0.1 and lands on the direction.
    const float sign = a > 0.0f ? -1.0f : 1.0f;
    float turn = sign * info->m_AngularChangeDegPerSec * kDegreesToRadians * StepSeconds();
    if (std::fabs(turn) > std::fabs(a))
        turn = -a;
    *step = turn;
    return a;
}

void Turret::SetAim(float degrees)
{
    m_AimAngle = degrees;
    m_AimDirection = Vector2::FromAngleDegrees(degrees);
}

void Turret::UpdateTracking()
{
    // Cleared first, so that the paths which return early, such as idle or a missing barrel, leave
    // the turret out of range.
    m_bInRange = false;
    TurretInfo* info = GetTurretInfo();
    if (!info)
        return;
    bool returning = false;
    switch (m_TrackingState)
    {
    case kTrackingLost:
        // Lost lasts for one step: it loads the wait and starts counting it down in this call.
        // With a wait of 2.0 and steps of 0.5, the aim starts back in the fourth call.
        m_ReturnTimer = info->m_ReturnToInitialPostTrackingWaitTime;
        m_TrackingState = kTrackingReturning;
        returning = true;
        break;
    case kTrackingReturning:
        returning = true;
        break;
    case kTrackingActive:
    {
        KestSpriteHandle* barrel = m_Barrel.Get();
        if (!barrel)
            return;
        const float* at = barrel->GetWorldPosition();
        Vector2 toTarget(m_TargetPosition.x - at[0], m_TargetPosition.y - at[1]);
        toTarget.Normalise();
        float step = 0.0f;
        const float a = TurnTowards(toTarget, &step);
        // Judged by the angle before this step's turn: with a range of 35, a target 40 degrees off
        // is out of range even if a turn of 9 brings it to 31.
        m_bInRange = std::fabs(a) * kRadiansToDegrees <= info->m_TurretAngularFiringRange;
        float angle = m_AimAngle + step * kRadiansToDegrees;
        // The limits lie around the initial angle: 90 with 45 on the anti-clock side and 30 on the
        // clock side allows 45 to 120. The angle is a plain number, not wrapped at 360.
        if (angle < m_InitialAngle - info->m_RotationAntiClockMax)
            angle = m_InitialAngle - info->m_RotationAntiClockMax;
        if (angle > m_InitialAngle + info->m_RotationClockMax)
            angle = m_InitialAngle + info->m_RotationClockMax;
        SetAim(angle);
        return;
    }
    default:
        return;
    }
    if (!returning)
        return;
    m_ReturnTimer -= StepSeconds();
    if (m_ReturnTimer > 0.0f)
        return;
    float step = 0.0f;
    const float a = TurnTowards(m_InitialDirection, &step);
    m_bInRange = std::fabs(a) * kRadiansToDegrees <= info->m_TurretAngularFiringRange;
    // TurnTowards cuts an overshooting step to the size of a, so this holds in the step that
    // arrives. The state stays returning, and later steps end here again until the player is seen.
    if (std::fabs(a) <= std::fabs(step))
    {
        // Resting on the initial direction: the exact angle, not an accumulated one.
        SetAim(m_InitialAngle);
        m_AimDirection = m_InitialDirection;
        return;
    }
    SetAim(m_AimAngle + step * kRadiansToDegrees);
}

// Sweeps while the fire state is ready and stands still through the reload. Passing a limit sets
// the range flag, and unless CanFire holds it back the shot goes in the same update and the fire
// state returns to start. The next update clears the flag here, so the following shot waits for
// the opposite limit.
void Turret::UpdatePingPong()
{
    TurretInfo* info = GetTurretInfo();
    if (!info)
        return;
    if (m_FireState == kFireStart)
    {
        m_bInRange = false;
        return;
    }
    if (m_FireState != kFireReady)
        return;
    const float step = m_SweepSign * info->m_AngularChangeDegPerSec * kDegreesToRadians * StepSeconds();
    float angle = m_AimAngle + step * kRadiansToDegrees;
    if (angle < m_InitialAngle - info->m_RotationAntiClockMax)
    {
        // The aim is put on the limit before the sweep turns round, so it does not stay outside.
        // With limits of 180 on both sides and 90 degrees a second, a crossing takes about 4
        // seconds, with the reload on top.
        angle = m_InitialAngle - info->m_RotationAntiClockMax;
        m_SweepSign = -m_SweepSign;
        m_bInRange = true;
    }
    if (angle > m_InitialAngle + info->m_RotationClockMax)
    {
        angle = m_InitialAngle + info->m_RotationClockMax;
        m_SweepSign = -m_SweepSign;
        m_bInRange = true;
    }
    if (MeshResourceContainer* container = GetContainer())
    {
        const float* at = GetWorldPosition();
        const float radians = (angle - 90.0f) * kDegreesToRadians;
        container->SetAimPoint(Vector2(at[0] + 400.0f * FastCos(radians), at[1] + 400.0f * FastSin(radians)));
    }
    SetAim(angle);
}

bool Turret::IsPlayerCharacter(GameObject* other) const
{
    return other && other->GetCategoryBits() == kCategoryCharacter &&
           other == GetGameObjectServices()->GetPlayerCharacter();
}

void Turret::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                            b2Contact* contact)
{
    (void)otherFixture;
    (void)contact;
    TurretInfo* info = GetTurretInfo();
    if (!ownFixture || ownFixture != m_TrackingVolume.Get() || !info || info->m_Mode != kTurretModeTrackPlayer ||
        !IsPlayerCharacter(other))
        return;
    const float* at = other->GetWorldPosition();
    m_TargetPosition = Vector2(at[0], at[1]);
    // This also breaks off a return in progress; losing the player again loads the full wait anew.
    m_TrackingState = kTrackingActive;
}

void Turret::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                          b2Contact* contact)
{
    (void)otherFixture;
    (void)contact;
    TurretInfo* info = GetTurretInfo();
    if (!ownFixture || ownFixture != m_TrackingVolume.Get() || !info || info->m_Mode != kTurretModeTrackPlayer ||
        !IsPlayerCharacter(other))
        return;
    const float* at = other->GetWorldPosition();
    m_TargetPosition = Vector2(at[0], at[1]);
    // Idle leaves the aim where it stopped; lost leads through the wait back to the initial
    // direction.
    m_TrackingState = info->m_bReturnToInitialPostTracking ? kTrackingLost : kTrackingIdle;
}
