/*
 * Gives two soldiers their own firing rules on top of the shared hunt enemy, while a third adds
 * only its type. In both, Respawn puts the state back to waiting, and UpdateWeapons first sets the
 * aim and then steps that state. Leaving the waiting state depends on the view's right edge, not
 * on the player. After that the RPG soldier repeats on a cooldown, while the flamethrower fires
 * once per activation.
 */
#include "HuntGame/Objects/DabbetHunterSoldiers.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

// ---------------------------------------------------------------------------
// DabbetHunterEnemySoldierRPG
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemySoldierRPG)

const float DabbetHunterEnemySoldierRPG::kArmOffset[3] = {125.0f, 0.0f, 1.0f};

DabbetHunterEnemySoldierRPG::DabbetHunterEnemySoldierRPG()
    : TypedInfoAccessor<DabbetHunterEnemySoldierRPGInfo>(GetInfoAddress()), m_FiringState(kWaiting)
{
}

bool DabbetHunterEnemySoldierRPG::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    // Cleared after the base spawn, so the first armed update that may fire does so without
    // waiting out an interval.
    m_FireCooldown = 0.0f;
    return spawned;
}

void DabbetHunterEnemySoldierRPG::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    DabbetHunterEnemy::Respawn(x, y, facing, behaviourKey, replace);
    m_FiringState = kWaiting;
}

void DabbetHunterEnemySoldierRPG::UpdateWeapons()
{
    // Stays true when no player is found, so an armed soldier then keeps firing with its aim left
    // as it was.
    bool mayFire = true;
    if (GameCharacter* player = FindPlayer())
    {
        // Equal x counts as past the player: at 300 against 300 the soldier holds fire, at 301
        // facing -1 it may shoot.
        if (GetWorldPosition()[0] <= player->GetWorldPosition()[0] || m_Facing == 1)
        {
            AimStraightAhead();
            mayFire = false;
        }
        else if (m_BurstCount == 0)
        {
            AimAtPlayer();
        }
        else
        {
            // A nonzero burst count only fixes the aim straight ahead; it does not stop the
            // rocket.
            AimStraightAhead();
        }
    }
    if (m_FiringState == kWaiting)
    {
        // Once armed the soldier stays armed, even when the view scrolls away from it.
        if (IsWithinViewRightEdge(kArmOffset))
            m_FiringState = kArmed;
        // The arming update never fires; the earliest rocket leaves in the next one.
        return;
    }
    // Facing away or past the player the timer holds and a pending rocket waits.
    if (!mayFire)
        return;
    if (m_FireCooldown > 0.0f)
        m_FireCooldown -= GetTimerStep();
    if (m_FireCooldown <= 0.0f)
        m_bFireRequest = true;
    if (m_bFireRequest)
    {
        FireWeapons();
        // Restarts from the full interval, dropping any overshoot: with steps of 0.5 the next
        // rocket comes 8 counted updates later.
        m_FireCooldown = kFireInterval;
        m_bFireRequest = false;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemySoldierFlamethrower
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemySoldierFlamethrower)

const float DabbetHunterEnemySoldierFlamethrower::kStartOffset[3] = {50.0f, 0.0f, 1.0f};

DabbetHunterEnemySoldierFlamethrower::DabbetHunterEnemySoldierFlamethrower()
    : TypedInfoAccessor<DabbetHunterEnemySoldierFlamethrowerInfo>(GetInfoAddress()), m_FlameState(kWaiting)
{
}

bool DabbetHunterEnemySoldierFlamethrower::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = DabbetHunterEnemy::Spawn(position, angle, facing);
    m_FireCooldown = 0.0f;
    return spawned;
}

void DabbetHunterEnemySoldierFlamethrower::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey,
                                                   int replace)
{
    DabbetHunterEnemy::Respawn(x, y, facing, behaviourKey, replace);
    m_FlameState = kWaiting;
}

void DabbetHunterEnemySoldierFlamethrower::UpdateWeapons()
{
    if (GameCharacter* player = FindPlayer())
    {
        // This test picks the aim only; unlike the RPG soldier's, it never holds back the flame.
        if (GetWorldPosition()[0] > player->GetWorldPosition()[0] && m_Facing == -1 && m_BurstCount == 0)
            AimAtPlayer();
        else
            AimStraightAhead();
    }
    WeaponHandle* weapon = GetWeaponSlot(0).GetActiveWeapon();
    // Leaves the state untouched, so a soldier without an active weapon can still start its flame
    // in a later update.
    if (!weapon)
        return;
    switch (m_FlameState)
    {
    case kWaiting:
        if (!IsWithinViewRightEdge(kStartOffset))
            break;
        m_FlameState = kStart;
        // The flame starts in the update that brought the soldier near.
        [[fallthrough]];
    case kStart:
        weapon->Fire(this, GetWeaponSlotAimDirection(0), GetWeaponSlotAimTarget(0));
        m_FlameState = kStarted;
        break;
    // One update after firing the state moves to done, where only the aiming above goes on until
    // Respawn.
    case kStarted:
        m_FlameState = kDone;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterEnemySoldierRoam
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemySoldierRoam)

DabbetHunterEnemySoldierRoam::DabbetHunterEnemySoldierRoam()
    : TypedInfoAccessor<DabbetHunterEnemySoldierRoamInfo>(GetInfoAddress())
{
}
