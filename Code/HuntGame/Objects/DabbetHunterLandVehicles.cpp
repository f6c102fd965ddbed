/*
 * Runs the hunt's ground vehicles (jeep, tank, mini track tank and motorbike) and the crews that
 * ride on two of them. The shared base adds ground dust, a limit on rising into the HUD's boxes
 * and the health bar's placement after the hunt enemy's own update, and the vehicles build their
 * spawn and activation on it. Crew members are separate enemies that a vehicle looks up and places
 * at each Respawn, then takes out or kills along with itself, so between outings a vehicle's crew
 * reference means nothing. Tank and gunner take turns by watching the gunner's behaviour: the tank
 * sends it out of the hatch, and the gunner goes back in by itself after its bursts. The motorbike
 * watches its crew instead, and crashes once both are gone.
 */
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{

const char kGroundDust[] = "GroundDust";
// Where the dust leaves, relative to the vehicle.
// A vehicle in the air stays this far under the HUD's boxes.
const float kHudClearance = 8.0f;
const float kDustX = -100.0f;
const float kDustY = -50.0f;
// The dust's rate follows the speed between these two.
const float kDustSlowSpeed = 320.0f;
// Must stay above kDustSlowSpeed, since their difference is the divisor that turns a speed into a
// blend from 0 to 1.
const float kDustFastSpeed = 620.0f;

// The name is built on the first call rather than at program start, so it does not depend on the
// order in which source files initialise their globals. The other name and behaviour key functions
// here work the same way.
const TypeName& NameTank01Gunner()
{
    static const TypeName s_Name("Tank01Gunner");
    return s_Name;
}
const TypeName& KindTankGunnerIdleInTank()
{
    static const TypeName s_Key("TankGunnerIdleInTank");
    return s_Key;
}
const TypeName& KindTankGunnerExitHatch()
{
    static const TypeName s_Key("TankGunnerExitHatch");
    return s_Key;
}
const TypeName& KindTankGunnerShoot()
{
    static const TypeName s_Key("TankGunnerShoot");
    return s_Key;
}
const TypeName& KindTankGunnerEnterHatch()
{
    static const TypeName s_Key("TankGunnerEnterHatch");
    return s_Key;
}

const TypeName& NameMotorbike01Gunner()
{
    static const TypeName s_Name("Motorbike01Gunner");
    return s_Name;
}
const TypeName& NameMotorbike01Rider()
{
    static const TypeName s_Name("Motorbike01Rider");
    return s_Name;
}
const TypeName& KindMotorbike01GunnerShoot()
{
    static const TypeName s_Key("Motorbike01GunnerShoot");
    return s_Key;
}
const TypeName& KindMotorbike01Ride()
{
    static const TypeName s_Key("Motorbike01Ride");
    return s_Key;
}
const TypeName& KindMotorbike01SpinAndExplode()
{
    static const TypeName s_Key("Motorbike01SpinAndExplode");
    return s_Key;
}

// The upper bound is applied last, so hi wins if the two bounds are ever passed crossed.
float ClampTo(float value, float lo, float hi)
{
    return std::min(std::max(value, lo), hi);
}

} // namespace

// ---------------------------------------------------------------------------
// DabbetHunterEnemyLandVehicleBase
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyLandVehicleBase)

DabbetHunterEnemyLandVehicleBase::DabbetHunterEnemyLandVehicleBase()
    : TypedInfoAccessor<DabbetHunterEnemyLandVehicleBaseInfo>(GetInfoAddress()), m_DustTimer(0.0f)
{
}

// A dust timer of zero lets the first burst start on the first grounded step that finds the
// emitter paused, instead of waiting out what was left from an earlier life.
bool DabbetHunterEnemyLandVehicleBase::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    m_DustTimer = 0.0f;
    return spawned;
}

// The dust and the health bar are handled even when the enemy's update reports false, while the
// limit on rising applies only when it ran. That limit comes after the enemy's update so that it
// trims the velocity this step has ended up with.
bool DabbetHunterEnemyLandVehicleBase::Update(World* world)
{
    const bool ran = DabbetHunterEnemy::Update(world);
    UpdateGroundDust(world);
    if (ran)
        KeepUnderTheHudsBoxes();
    KeepHealthBarUnderTheHud();
    return ran;
}

// Limits only upward speed, and only for an active vehicle in the air. It never pushes down: one
// already above the limit gets a vertical speed of zero and is left to fall by itself. Example:
// with the ceiling at 600 and the top at 580, the room is 600 - 8 - 580 = 12; at a step of 0.02 s
// a rise of 900 would cover 18, so it is cut to 12 / 0.02 = 600.
void DabbetHunterEnemyLandVehicleBase::KeepUnderTheHudsBoxes()
{
    if (!IsActive() || IsGrounded())
        return;
    const Vector2 velocity = GetCharacterVelocity();
    if (velocity.y <= 0.0f)
        return;
    // The ceiling across the whole width: the boxes along the top, the tallies under the pause
    // button and the gun boxes down the right (a jump carries it under the right column).
    float ceiling = 0.0f;
    float column = 0.0f;
    if (!FindHuntOpenView(&ceiling, &column, true))
        return;
    float top = GetDrawnTopWithoutBar();
    // A picture that turns in the air (a bike's wreck spinning off) reaches, whichever way it
    // turns next, half its diagonal over its middle.
    behaviour* current = GetCurrentBehaviour();
    KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
    // -FLT_MAX marks that there is no drawn top. It has to be ruled out here, because the max
    // below would replace the marker with a real height and the later test for it would no longer
    // stop the method.
    if (top != -FLT_MAX && body)
    {
        const float* bounds = body->GetWorldBounds();
        // The diagonal covers any angle the picture may turn to. One of 300 by 400 has a diagonal
        // of 500, so it is taken to reach 250 over its middle, although upright it reaches only
        // 200.
        const Vector2 size = current->GetBodySize();
        if (bounds[4] > bounds[1])
            top = std::max(top, 0.5f * (bounds[1] + bounds[4]) + 0.5f * std::sqrt(size.x * size.x + size.y * size.y));
    }
    // The step is also the divisor when the remaining room is turned back into a speed, so a step
    // of zero has to leave before that.
    const float step = GetTimerStep();
    if (top == -FLT_MAX || step <= 0.0f)
        return;
    // What it may still rise this step, so its top stops short of the boxes.
    const float room = std::max(0.0f, ceiling - kHudClearance - top);
    // The sideways speed is kept, so a jump that is cut short in height still carries the vehicle
    // forward.
    if (velocity.y * step > room)
        SetVelocity(Vector2(velocity.x, room / step), false, true);
}

// Dust comes in short bursts with random gaps. The timer runs only while the vehicle is grounded
// and the emitter is paused, so a gap is counted from the end of a burst and stands still during a
// jump. Without a world or the emitter nothing happens.
void DabbetHunterEnemyLandVehicleBase::UpdateGroundDust(World* world)
{
    EmitterHandle* dust = world ? FindEmitter(kGroundDust) : nullptr;
    if (!dust)
        return;
    if (!IsGrounded())
    {
        // Leaving the ground cuts a running burst short; after landing, the paused branch below
        // starts the next one when the timer has run out.
        if (dust->GetState() == kSceneNodePlaying)
            dust->Pause();
        return;
    }
    // The emitter pauses by itself once it has sent its limit.
    if (dust->GetState() == kSceneNodePaused)
    {
        m_DustTimer -= GetTimerStep();
        if (m_DustTimer <= 0.0f)
        {
            dust->Start();
            // The remainder adds at most 4, so a burst is limited to 7 at the most.
            dust->SetEmissionLimit(3 + KestRandom::Next() % 5);
            // The signed x velocity is used, so a vehicle moving towards negative x counts as
            // slowest. Faster driving gives denser dust: 470 lies halfway between the two speeds,
            // so t is 0.5 and the interval is 0.2 s, shifted by up to 0.025 s either way by the
            // random part.
            const float speed = ClampTo(GetCharacterVelocity().x, kDustSlowSpeed, kDustFastSpeed);
            const float t = (speed - kDustSlowSpeed) / (kDustFastSpeed - kDustSlowSpeed);
            dust->SetEmissionInterval(Lerp(0.25f, 0.15f, t) + (KestRandom::NextFloat() * 0.05f - 0.025f));
            m_DustTimer = Lerp(0.25f, 0.35f, KestRandom::NextFloat());
        }
    }
    dust->SetPosition(kDustX, kDustY);
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyJeep01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyJeep01)

const DabbetHunterEnemy::BurstRhythm DabbetHunterEnemyJeep01::kRhythm = {3, 0.075f, 3.0f};

DabbetHunterEnemyJeep01::DabbetHunterEnemyJeep01() : TypedInfoAccessor<DabbetHunterEnemyJeep01Info>(GetInfoAddress())
{
}

// The cooldown is set after the base's spawn so that this value is the one that stands: the first
// burst is held back for 2 s.
bool DabbetHunterEnemyJeep01::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemyLandVehicleBase::Spawn(position, angle, facing);
    SetUpHealthBar(50.0f, 180.0f, -1.0f);
    m_FireCooldown = 2.0f;
    return spawned;
}

// The rhythm is three shots 0.075 s apart with 3 s between bursts. Ground contact is passed as the
// burst's condition, so it is read afresh on each step.
void DabbetHunterEnemyJeep01::UpdateWeapons()
{
    UpdateBurstFiring(kRhythm, IsGrounded());
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyTank01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyTank01)

DabbetHunterEnemyTank01::DabbetHunterEnemyTank01()
    : TypedInfoAccessor<DabbetHunterEnemyTank01Info>(GetInfoAddress()), m_FiringState(kStart), m_HatchDelay(0.0f)
{
}

DabbetHunterEnemyTank01::~DabbetHunterEnemyTank01()
{
    m_Gunner.Reset();
}

bool DabbetHunterEnemyTank01::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemyLandVehicleBase::Spawn(position, angle, facing);
    SetUpHealthBar(0.0f, 220.0f, -1.0f);
    m_FireCooldown = kFirstDelay;
    return spawned;
}

// The tank is activated first because the gunner is placed with m_Facing, the facing the tank
// holds after its own activation, and not with the argument. If no gunner is found the tank still
// works: the other methods ask IsGunnerActive before they use the reference, and the firing falls
// back to the pause without a gunner.
void DabbetHunterEnemyTank01::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    DabbetHunterEnemyLandVehicleBase::Respawn(x, y, facing, behaviourKey, replace);
    // A gunner of an earlier outing may ride another tank by now: only the one found is ours.
    m_Gunner.Set(PlaceCrewMember(NameTank01Gunner(), Vector2(-38.0f, 158.0f), m_Facing, KindTankGunnerIdleInTank()));
    // An earlier outing may have ended while the hatch was open, so the firing cycle has to begin
    // again from the start.
    m_FiringState = kStart;
}

// The gunner is a character of its own and would stay behind in the world without this. It is told
// not to inform a spawn point, whatever the tank itself was asked to do.
void DabbetHunterEnemyTank01::Deactivate(bool informSpawnPoint)
{
    DabbetHunterEnemyLandVehicleBase::Deactivate(informSpawnPoint);
    if (IsGunnerActive())
        m_Gunner->Deactivate(false);
}

// The gunner dies with the tank whether or not a death behaviour was chosen; the result speaks for
// the tank alone.
bool DabbetHunterEnemyTank01::TryDeathBehaviour()
{
    const bool chosen = DabbetHunterEnemyLandVehicleBase::TryDeathBehaviour();
    if (IsGunnerActive())
        KillCrewMember(m_Gunner.Get());
    return chosen;
}

// Alternates one shot of the tank with one outing of its gunner: fire, wait with the hatch, send
// the gunner out, wait until it is idle inside again, rearm. Without an active gunner the cycle
// stays in kFiring and the tank simply fires at the shorter or longer kPause rhythm.
void DabbetHunterEnemyTank01::UpdateWeapons()
{
    switch (m_FiringState)
    {
    case kStart:
        m_FireCooldown = kFirstDelay;
        m_BurstCount = 0;
        m_FiringState = kFiring;
        return;
    // A full pause is set here so that the tank does not fire the moment its gunner is back or
    // lost. The fall through starts counting it in the same step.
    case kRearm:
        m_FireCooldown = IsGunnerActive() ? kPauseWithGunner : kPause;
        m_BurstCount = 0;
        m_FiringState = kFiring;
        [[fallthrough]];
    case kFiring:
    {
        // Chosen anew on each step because the gunner can be lost between two shots. With one shot
        // to a burst, the gap of zero has nothing to separate.
        const BurstRhythm rhythm = {1, 0.0f, IsGunnerActive() ? kPauseWithGunner : kPause};
        if (UpdateBurstFiring(rhythm, IsGrounded()) && IsGunnerActive())
            m_FiringState = kHatchStart;
        return;
    }
    case kHatchStart:
        m_HatchDelay = kHatchWait;
        m_FiringState = kHatchDelay;
        [[fallthrough]];
    case kHatchDelay:
        // The gunner can be lost during the wait, so this test must come before it is used below;
        // the tank then goes back to firing alone.
        if (!IsGunnerActive())
        {
            m_FiringState = kRearm;
            return;
        }
        m_HatchDelay -= GetTimerStep();
        if (m_HatchDelay <= 0.0f)
        {
            // The switch has to take effect at once. If the gunner were still idle in the tank on
            // the next step, kGunnerOut would take it for already returned and rearm.
            m_Gunner->SwitchBehaviourNow(KindTankGunnerExitHatch());
            m_FiringState = kGunnerOut;
        }
        return;
    case kGunnerOut:
        // A gunner lost outside also ends the wait; otherwise the tank would stay silent for the
        // rest of its outing.
        if (!IsGunnerActive() || m_Gunner->IsInBehaviourKey(KindTankGunnerIdleInTank()))
            m_FiringState = kRearm;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyTank01Gunner
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyTank01Gunner)

const DabbetHunterEnemy::BurstRhythm DabbetHunterEnemyTank01Gunner::kRhythm = {3, 0.035f, 2.0f};

DabbetHunterEnemyTank01Gunner::DabbetHunterEnemyTank01Gunner()
    : TypedInfoAccessor<DabbetHunterEnemyTank01GunnerInfo>(GetInfoAddress()), m_BurstSeries(0), m_FiringState(kWaitOut)
{
}

bool DabbetHunterEnemyTank01Gunner::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    m_FireCooldown = 2.0f;
    return spawned;
}

// The gunner starts out waiting inside, and its firing begins only after the tank has switched it
// to the exit behaviour.
void DabbetHunterEnemyTank01Gunner::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                            int replace)
{
    DabbetHunterEnemy::Respawn(x, y, facing, behaviourKey, replace);
    m_FiringState = kWaitOut;
}

bool DabbetHunterEnemyTank01Gunner::IsInTank() const
{
    return IsInBehaviourKey(KindTankGunnerIdleInTank());
}

// Only the idle behaviour counts as being in the tank, so the gunner already has a body, and can
// be hit, while it climbs out or goes back in.
int DabbetHunterEnemyTank01Gunner::IsBodyActive()
{
    return IsInTank() ? 0 : 1;
}

int DabbetHunterEnemyTank01Gunner::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    if (IsInTank())
        return 0;
    return DabbetHunterEnemy::CanTakeHit(attacker, hitKind);
}

// Counts its bursts itself, because after kBurstsPerOuting of them it must go back in, which is
// what the waiting tank looks for. The states run from kWaitOut through kStart and kFiring to
// kGoIn and round again, once per outing.
void DabbetHunterEnemyTank01Gunner::UpdateWeapons()
{
    switch (m_FiringState)
    {
    case kWaitOut:
        // Out once the exit has ended in the shooting behaviour.
        if (IsInBehaviourKey(KindTankGunnerShoot()))
            m_FiringState = kStart;
        return;
    case kStart:
        // Everything an outing counts is cleared here and not at its end, so each outing begins
        // with its full number of bursts.
        m_FireCooldown = kFirstDelay;
        m_BurstCount = 0;
        m_BurstSeries = 0;
        m_FiringState = kFiring;
        [[fallthrough]];
    case kFiring:
    {
        if (m_FireCooldown > 0.0f)
            m_FireCooldown -= GetTimerStep();
        if (m_FireCooldown <= 0.0f)
            m_bFireRequest = true;
        // Aims only before the first shot of a burst, so this method does not turn the gun between
        // the shots of one burst. With no player found, the last aim is kept.
        if (m_BurstCount == 0 && FindPlayer())
            AimAtPlayer();
        if (!m_bFireRequest)
            return;
        m_bFireRequest = false;
        FireWeapons();
        // Shots one and two leave the count below three and set the short gap; the third sets the
        // 2 s pause. A step fires one shot at most, so the gap is rounded up to whole steps: at 60
        // steps a second, 0.035 s takes three steps, or 0.05 s.
        if (++m_BurstCount < kRhythm.shots)
        {
            m_FireCooldown = kRhythm.gap;
            return;
        }
        m_FireCooldown = kRhythm.pause;
        m_BurstCount = 0;
        if (++m_BurstSeries < kBurstsPerOuting)
            return;
        m_FiringState = kGoIn;
        return;
    }
    case kGoIn:
        // The gunner must have left the shooting behaviour by the next step, or kWaitOut would see
        // it and begin another round of bursts.
        SwitchBehaviourNow(KindTankGunnerEnterHatch());
        m_FiringState = kWaitOut;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyMiniTrackTank01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyMiniTrackTank01)

DabbetHunterEnemyMiniTrackTank01::DabbetHunterEnemyMiniTrackTank01()
    : TypedInfoAccessor<DabbetHunterEnemyMiniTrackTank01Info>(GetInfoAddress())
{
}

bool DabbetHunterEnemyMiniTrackTank01::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemyLandVehicleBase::Spawn(position, angle, facing);
    SetUpHealthBar(10.0f, 185.0f, -1.0f);
    m_FireCooldown = kFirstDelay;
    return spawned;
}

// Lobs single shots, with the aim and launch force worked out again on each step before the
// decision to fire, so a shot leaves with values that fit the player's present height.
void DabbetHunterEnemyMiniTrackTank01::UpdateWeapons()
{
    if (m_FireCooldown > 0.0f)
        m_FireCooldown -= GetTimerStep();
    // In the air the cooldown stays run out without raising a request, so a shot that came due
    // during a jump is asked for on the first grounded step.
    if (m_FireCooldown <= 0.0f && IsGrounded())
        m_bFireRequest = true;

    GameCharacter* player = FindPlayer();
    // With the player well above, the request is dropped without a shot and without a new pause.
    // The cooldown therefore stays run out, and the shot follows as soon as the player is low
    // enough again.
    const bool held = m_BurstCount == 0 && IsWellAbove(player);
    // Degrees from straight up, towards the left.
    float elevation = 65.0f;
    if (player)
    {
        float force = 550.0f;
        const KestString name = player->GetName();
        if (std::strcmp(name.CStr(), "HeliSmall") == 0 || std::strcmp(name.CStr(), "JetPack") == 0)
        {
            // A flying player: the higher it is, the steeper and harder the lob.
            const float t = ClampTo(player->GetWorldPosition()[1] - GetWorldPosition()[1], 0.0f, 780.0f) / 780.0f;
            // Example: a player 390 higher gives t = 0.5, so a force of 650 at 42.5 degrees. One
            // level with the tank or below it is clamped to 0 (500 at 65 degrees), and one 780 or
            // more above gets 800 at 20 degrees.
            force = Lerp(500.0f, 800.0f, t);
            elevation = Lerp(65.0f, 20.0f, t);
        }
        // Without a player this is not reached, so the weapon keeps the force it had while the aim
        // goes back to 65 degrees.
        if (WeaponHandle* weapon = GetWeaponSlot(0).GetActiveWeapon())
            weapon->SetLaunchForce(force);
    }
    // The factor is pi / 180, from degrees to radians.
    Vector2 direction = Vector2::FromAngleRadians(elevation * 0.017453292f);
    direction.Normalise();
    SetFirstWeaponSlotAim(direction, Vector2(0.0f, 0.0f));

    if (!m_bFireRequest)
        return;
    m_bFireRequest = false;
    if (held)
        return;
    FireWeapons();
    m_FireCooldown = kPause;
    m_BurstCount = 0;
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyMotorbike01
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyMotorbike01)

DabbetHunterEnemyMotorbike01::DabbetHunterEnemyMotorbike01()
    : TypedInfoAccessor<DabbetHunterEnemyMotorbike01Info>(GetInfoAddress()), m_CrashState(kRiding)
{
}

DabbetHunterEnemyMotorbike01::~DabbetHunterEnemyMotorbike01()
{
    m_Rider.Reset();
    m_Gunner.Reset();
}

bool DabbetHunterEnemyMotorbike01::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemyLandVehicleBase::Spawn(position, angle, facing);
    SetUpHealthBar(0.0f, 170.0f, -2.0f);
    return spawned;
}

// As with the tank, the crew is placed after the bike's own activation so that it takes the bike's
// resulting facing.
void DabbetHunterEnemyMotorbike01::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                           int replace)
{
    DabbetHunterEnemyLandVehicleBase::Respawn(x, y, facing, behaviourKey, replace);
    // Crew of an earlier outing may ride another bike by now: only those found are ours.
    m_Gunner.Set(PlaceCrewMember(NameMotorbike01Gunner(), Vector2(-67.0f, 83.0f), m_Facing,
                                 KindMotorbike01GunnerShoot()));
    m_Rider.Set(PlaceCrewMember(NameMotorbike01Rider(), Vector2(0.0f, 83.0f), m_Facing, KindMotorbike01Ride()));
    // A crash in an earlier outing hid the bar and left the state at kCrashing, in which hits are
    // refused, so both have to be put back.
    KestSceneNode::SetVisible(&GetHealthBar(), true);
    m_CrashState = kRiding;
}

void DabbetHunterEnemyMotorbike01::Deactivate(bool informSpawnPoint)
{
    DabbetHunterEnemyLandVehicleBase::Deactivate(informSpawnPoint);
    if (IsCrewActive(m_Gunner.Get()))
        m_Gunner->Deactivate(false);
    if (IsCrewActive(m_Rider.Get()))
        m_Rider->Deactivate(false);
}

bool DabbetHunterEnemyMotorbike01::TryDeathBehaviour()
{
    const bool chosen = DabbetHunterEnemyLandVehicleBase::TryDeathBehaviour();
    if (IsCrewActive(m_Gunner.Get()))
        KillCrewMember(m_Gunner.Get());
    if (IsCrewActive(m_Rider.Get()))
        KillCrewMember(m_Rider.Get());
    return chosen;
}

// Starts the crash when rider and gunner were both found and are now both inactive; a bike missing
// either reference does not crash this way. The state change makes it happen once per outing. The
// leap is added to the present vertical speed, and the forward speed is kept.
bool DabbetHunterEnemyMotorbike01::Update(World* world)
{
    const bool ran = DabbetHunterEnemyLandVehicleBase::Update(world);
    GameCharacter* gunner = m_Gunner.Get();
    GameCharacter* rider = m_Rider.Get();
    if (m_CrashState == kRiding && gunner && rider && !gunner->IsActive() && !rider->IsActive())
    {
        const Vector2 velocity = GetCharacterVelocity();
        RequestCharacterState(KindMotorbike01SpinAndExplode(), Vector2(velocity.x, velocity.y + kCrashLeap));
        m_CrashState = kCrashing;
        KestSceneNode::SetVisible(&GetHealthBar(), false);
    }
    return ran;
}

// Once the crash has begun the bike takes no more hits, so shots cannot cut the spin short.
int DabbetHunterEnemyMotorbike01::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    if (m_CrashState == kCrashing)
        return 0;
    return DabbetHunterEnemyLandVehicleBase::CanTakeHit(attacker, hitKind);
}

// Asks for the behaviour and not for m_CrashState, so the body stays active until the requested
// spin is really the current behaviour.
int DabbetHunterEnemyMotorbike01::IsBodyActive()
{
    return IsInBehaviourKey(KindMotorbike01SpinAndExplode()) ? 0 : 1;
}

// A bike whose rider is lost no longer jumps gaps, even with the gunner still aboard. One that
// never found a rider still does.
bool DabbetHunterEnemyMotorbike01::CanJumpGaps()
{
    GameCharacter* rider = m_Rider.Get();
    return !rider || rider->IsActive();
}

// Lets a riderless bike in the air die against a wall face. The other fixture must report
// begin-contact events, and the contact's local normal must be almost exactly -1 in x: flat ground
// with a normal of (0, 1) gives a difference of 1 and goes on to the base's decision, as does a
// face tilted to -0.98.
int DabbetHunterEnemyMotorbike01::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture,
                                             KestPhysicsFixture* otherFixture, b2Contact* contact,
                                             const b2Manifold* oldManifold)
{
    GameCharacter* rider = m_Rider.Get();
    const bool riderless = rider && !rider->IsActive();
    if (riderless && m_CurrentBehaviour && m_CurrentBehaviour->IsAirborne() && otherFixture && contact &&
        (otherFixture->GetContactEvents() & (1 << kContactEventBeginContact)) != 0 &&
        std::fabs(contact->GetManifold()->localNormal.x + 1.0f) <= FLT_EPSILON)
    {
        // The death is only requested here. Box2D keeps its world locked during contact callbacks,
        // so bodies cannot be destroyed until the step is over.
        m_LifeState = kLifeDeathRequested;
        return 1;
    }
    return DabbetHunterEnemyLandVehicleBase::OnPreSolve(other, ownFixture, otherFixture, contact, oldManifold);
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyMotorbike01Rider
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyMotorbike01Rider)

DabbetHunterEnemyMotorbike01Rider::DabbetHunterEnemyMotorbike01Rider()
    : TypedInfoAccessor<DabbetHunterEnemyMotorbike01RiderInfo>(GetInfoAddress())
{
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemyMotorbike01Gunner
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemyMotorbike01Gunner)

const DabbetHunterEnemy::BurstRhythm DabbetHunterEnemyMotorbike01Gunner::kRhythm = {3, 0.035f, 4.0f};

DabbetHunterEnemyMotorbike01Gunner::DabbetHunterEnemyMotorbike01Gunner()
    : TypedInfoAccessor<DabbetHunterEnemyMotorbike01GunnerInfo>(GetInfoAddress())
{
}

bool DabbetHunterEnemyMotorbike01Gunner::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    m_FireCooldown = 2.0f;
    return spawned;
}

// Passes on -1 whatever facing the caller gives, so the gunner's facing does not follow the
// bike's.
void DabbetHunterEnemyMotorbike01Gunner::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                                 int replace)
{
    (void)facing;
    DabbetHunterEnemy::Respawn(x, y, -1, behaviourKey, replace);
}

// The constant true means that ground contact plays no part, so a jump of the bike does not hold
// up the gunner's bursts of three shots with 4 s between them.
void DabbetHunterEnemyMotorbike01Gunner::UpdateWeapons()
{
    UpdateBurstFiring(kRhythm, true);
}
