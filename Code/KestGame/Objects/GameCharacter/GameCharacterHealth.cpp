// Hits, health, invulnerability and its flashing, death, respawning after death and the
// optional energy rules of a character.

#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/GameObject/LevelScore.h"

#include "KestEngine/Base/EngineCore.h"

#include <algorithm>
#include <cmath>

namespace
{

// Carries a hit from its arrival to the character's return. TakeHit decides whether the hit counts
// and how much it costs, OnHit lowers the health and picks either the death or the hurt reaction,
// and death runs as a behaviour if the definition has one, else through the life state.
// RespawnAfterDeath then restores health, takes the costs of dying and chooses the place and the
// first behaviour. When the game uses behaviour energy, ordinary hits on the player cost energy in
// place of health.
const TypeId kCharacterSender('g', 'c', 'h', 'a');
const TypeId kPlayerRespawnMessage('p', 'r', 's', 'p');
const float kFlashHalfPeriod = 0.6f;  // seconds to fade out, and to fade back in

// Behaviour keys of hits, deaths and respawns.
const TypeName& KeyTakeHit()
{
    // Each key is built on its first use and kept, so it does not depend on the order in which
    // other files' statics are set up.
    static const TypeName s_Key("TakeHit");
    return s_Key;
}

const TypeName& KeyUnderWaterTakeHit()
{
    static const TypeName s_Key("UnderWaterTakeHit");
    return s_Key;
}

const TypeName& KeyDeath()
{
    static const TypeName s_Key("Death");
    return s_Key;
}

const TypeName& KeyUnderWaterDeath()
{
    static const TypeName s_Key("UnderWaterDeath");
    return s_Key;
}

const TypeName& KeyReSpawn()
{
    static const TypeName s_Key("ReSpawn");
    return s_Key;
}

const TypeName& KeyRun()
{
    static const TypeName s_Key("Run");
    return s_Key;
}

const TypeName& KeyIdle()
{
    static const TypeName s_Key("Idle");
    return s_Key;
}

const TypeName& KeySwimIdle()
{
    static const TypeName s_Key("SwimIdle");
    return s_Key;
}

TypeId MessageId(const char* text)
{
    return TypeId(Fnv1aString(text));
}

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

bool EnergyRulesOn()
{
    cGameBase* game = GetGame();
    // Without a game the energy rules count as off.
    return game && game->UsesBehaviourEnergy() != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Hits
// ---------------------------------------------------------------------------

int GameCharacter::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    (void)attacker;
    (void)hitKind;
    // The invincibility setting protects the player's character only.
    if (m_bPlayerControlled)
    {
        GameSettings* settings = GetGameSettings();
        if (settings && settings->m_bInvincibility)
            return 0;
    }
    // TakeHit sets the flag, and until it is cleared further hits are turned away, unless the
    // definition allows several in one frame. A missing definition counts as not allowing it.
    if (m_bRecentlyHit && !(m_CharacterDefinition && m_CharacterDefinition->m_bAllowMultipleHitsOnTheSameFrame))
        return 0;
    if (m_CurrentBehaviour && m_CurrentBehaviour->RefusesHits())
        return 0;
    // The timer and the frame count protect independently; both must have run out before a hit is
    // let in.
    if (m_InvulnerabilityTimer > 0.0f || m_NoHitFrames != 0)
        return 0;
    return 1;
}

void GameCharacter::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant,
                            int32_t damage, int fromPlayer, const Vector2* attackerPosition,
                            const Vector2* hitPosition, const Vector2* direction, int logDeath, const char* category,
                            const char* name)
{
    (void)attackerPosition;
    // Only the exact value 1 breaks through a refusal, and that includes the invincibility
    // setting. Other non-zero values can be refused here, but once past this point they count as
    // instant in the tests below.
    if (!CanTakeHit(attacker, hitKind) && instant != 1)
        return;
    if (m_bPlayerControlled)
    {
        if (m_CharacterDefinition && m_CharacterDefinition->m_bIsRideOn)
        {
            // The rider is set loose at the next update; the hit does nothing else.
            m_bRideOnHandOverRequest = true;
            return;
        }
        if (logDeath == 1 && (instant != 0 || damage == m_Health))
        {
            Vector2 at(0.0f, 0.0f);
            Vector2 centre;
            float height = 0.0f;
            float spawnDirection = 0.0f;
            // The logged place is the first one available: checkpoint A, then B, then the spawn
            // point's centre. With none of them the origin is logged.
            if (m_CheckpointA.set)
                at = m_CheckpointA.position;
            else if (m_CheckpointB.set)
                at = m_CheckpointB.position;
            else if (GetSpawnPointPlacement(&centre, &height, &spawnDirection))
                at = centre;
            LogDeath(instant, at.x, at.y, category, name);
        }
    }
    const bool applies = instant != 0 || !IsNeverDieActive() || damage == m_Health;
    const bool immune = IsHitImmune();
    // An instant hit takes exactly what is left, so health ends at 0. This comes after the
    // never-die test above, which has to see the damage as it was passed in.
    if (instant == 1)
        damage = m_Health;
    if (!applies || (immune && instant == 0))
    {
        // A hit without effect still goes on to OnHit with zero damage, so the character reacts to
        // it but loses nothing.
        damage = 0;
    }
    else if (m_bPlayerControlled && EnergyRulesOn())
    {
        const float cost = m_CharacterDefinition ? m_CharacterDefinition->m_TakeHitEnergyCost : 0.0f;
        // The cost is added, so the definition takes energy away with a negative number: 30 with a
        // cost of -40 is held at 0. An instant hit pays this and keeps its damage as well.
        m_Energy = Clamp(m_Energy + cost, 0.0f, 100.0f);
        if (instant == 0)
            damage = 0;
    }
    OnHit(attacker, hitKind, source, hitPosition, direction, fromPlayer, damage);
    m_bRecentlyHit = true;
}

void GameCharacter::OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
                          const Vector2* direction, int fromPlayer, int32_t damage)
{
    (void)hitKind;
    (void)source;
    // Health must fall before anything else, as the choice between dying and being hurt is read
    // from it below.
    ReduceHealth(damage);
    HitReaction(hitPosition, direction, damage);
    if (m_Health < 1)
    {
        // A character without a "Death" scene node shows its hurt effect when it dies.
        PlaySceneNodeResource(FindSceneNodeResource("Death") ? "Death" : "TakeHit");
        GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
        // The player lets go of a dying target, so that its aim does not stay on a character that
        // is leaving.
        if (player && player->GetTarget() == this)
            player->SetTarget(nullptr);
        if (fromPlayer)
            m_bKilledByPlayer = true;
        else
            m_bKilledByPlayer = attacker && !m_bPlayerControlled && player &&
                                attacker == static_cast<KestNode*>(player) &&
                                (player->GetCategoryBits() & kCategoryCharacter) != 0;
        RequestDeath();
    }
    else
    {
        PlaySceneNodeResource("TakeHit");
        const bool underwater = m_CurrentBehaviour && m_CurrentBehaviour->IsUnderwater();
        const TypeName& key = underwater ? KeyUnderWaterTakeHit() : KeyTakeHit();
        // A hurt behaviour takes over when the definition has one, and no invulnerability is
        // started here in that case. Without the behaviour, the protection and its flashing begin
        // at once.
        if (m_CharacterDefinition && m_CharacterDefinition->HasBehaviour(key.id))
            RequestCharacterState(key, GetCharacterVelocity());
        else
            StartInvulnerability(true);
    }
    if (m_CharacterDefinition && m_CharacterDefinition->m_bTakeHitVelocityAllowed && direction)
        m_LastHitDirection = *direction;
}

void GameCharacter::HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage)
{
    // When the game uses take-hit volumes and the character has a body, the common physics
    // reaction is left out.
    if (GetGameObjectServices()->UseTakeHitVolumes() == 1 && m_BodyNode)
        return;
    DynamicPhysicsGameObject::HitReaction(hitPosition, direction, damage);
}

// ---------------------------------------------------------------------------
// Health
// ---------------------------------------------------------------------------

void GameCharacter::ReduceHealth(int32_t amount)
{
    // Health stops at zero: 2 less 5 leaves 0, so later tests never meet a negative value from a
    // hit.
    m_Health = std::max(0, m_Health - amount);
    SetHealthBarLevel(GetHealthFraction());
    // While never-die is active the hearts are not told to update.
    if (m_bPlayerControlled && !IsNeverDieActive())
        GetGameObjectServices()->SendLevelHudMessage(MessageId("HeartUpdate"), kCharacterSender);
    // The number appears only over survivors, so a killing hit shows none. A hit reduced to
    // nothing does show its zero.
    if (m_CharacterDefinition && m_CharacterDefinition->m_bCanDisplayDamageOnHit && m_Health > 0)
        ShowDamage(amount);
}

void GameCharacter::SetHealthAndNotify(int32_t health, bool notify)
{
    // The value is stored unchecked, so the caller must keep it within the maximum. The health bar
    // is not refreshed here.
    m_Health = health;
    if (notify && m_bPlayerControlled)
        GetGameObjectServices()->SendLevelHudMessage(MessageId("HeartUpdate"), kCharacterSender);
}

void GameCharacter::AddHealth(int32_t amount)
{
    // The sum is kept between 0 and the maximum: 4 plus 3 with a maximum of 5 gives 5. Without a
    // definition the maximum is 0, so the health becomes 0. Neither the bar nor the hearts are
    // updated.
    m_Health = std::min(std::max(m_Health + amount, 0), GetMaxHealth());
}

int32_t GameCharacter::GetMaxHealth()
{
    if (!m_CharacterDefinition)
        return 0;
    int32_t health = m_CharacterDefinition->m_DefaultHealth;
    // Only the player's character gains the extra health held in the inventory, so the maximum can
    // change during play.
    if (m_bPlayerControlled)
        health += GetGameObjectServices()->GetPlayerInventoryMaxHealth();
    return health;
}

float GameCharacter::GetHealthFraction()
{
    const int32_t maximum = GetMaxHealth();
    // A maximum of zero, as without a definition, is answered here and never reaches the division.
    if (m_Health == 0 || maximum == 0)
        return 0.0f;
    return float(m_Health) / float(maximum);
}

bool GameCharacter::IsNeverDieActive()
{
    if (!m_bPlayerControlled)
        return false;
    int hasCountLeft = 0;
    // Holding the item is not enough; it must also have some count left.
    return GetGameObjectServices()->FindPlayerInventoryItem("NeverDie", nullptr, &hasCountLeft) != 0 &&
           hasCountLeft != 0;
}

Vector2 GameCharacter::GetScoreTextPosition()
{
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

Vector2 GameCharacter::GetDamageTextPosition()
{
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

void GameCharacter::ShowKillScore()
{
    const Vector2 at = GetScoreTextPosition();
    GetGameObjectServices()->ShowScoreParticle(at.x, at.y, m_Score, 1.0f);
}

void GameCharacter::ShowDamage(int32_t amount)
{
    const Vector2 at = GetDamageTextPosition();
    GetGameObjectServices()->ShowDamageParticle(at.x, at.y, amount, 1.0f);
}

// ---------------------------------------------------------------------------
// Invulnerability
// ---------------------------------------------------------------------------

void GameCharacter::StartInvulnerability(bool flash)
{
    // Without a definition the time is zero, so the character can be hit again straight away.
    m_InvulnerabilityTimer = m_CharacterDefinition ? m_CharacterDefinition->m_InvulnerabilityTime : 0.0f;
    m_bFlashing = flash;
    m_FlashDirection = -1.0f;
    // Starting at the full half period and running downwards makes the flashing begin by fading
    // out from opaque.
    m_FlashPhase = kFlashHalfPeriod;
}

void GameCharacter::UpdateInvulnerability()
{
    const float dt = GetTimerStep();
    if (m_InvulnerabilityTimer > 0.0f)
        m_InvulnerabilityTimer = std::max(0.0f, m_InvulnerabilityTimer - dt);
    // The fading goes on after the timer has run out until the opacity is back at 1; stopping with
    // the timer could leave the character half transparent.
    if (!m_bFlashing || !m_CurrentBehaviour || !(m_InvulnerabilityTimer > 0.0f || m_FlashOpacity < 1.0f))
        return;
    m_FlashPhase += m_FlashDirection * dt;
    // The phase is in seconds, so a step of 0.1 from 0.6 gives 0.5 and an opacity of about 0.83.
    // The direction turns at either end, which makes a full fade out and in last about 1.2 s.
    m_FlashOpacity = Clamp(m_FlashPhase / kFlashHalfPeriod, 0.0f, 1.0f);
    if (m_FlashOpacity >= 1.0f)
        m_FlashDirection = -1.0f;
    else if (m_FlashOpacity <= 0.0f)
        m_FlashDirection = 1.0f;
    if (GetOpacity() != m_FlashOpacity)
        SetOpacity(m_FlashOpacity);
}

// ---------------------------------------------------------------------------
// Death
// ---------------------------------------------------------------------------

void GameCharacter::RequestDeath()
{
    // The life state is set only when no death behaviour took over, so the two ways of dying don't
    // run together.
    if (!TryDeathBehaviour())
        m_LifeState = kLifeDeathRequested;
}

bool GameCharacter::TryDeathBehaviour()
{
    const bool underwater = m_CurrentBehaviour && m_CurrentBehaviour->IsUnderwater();
    // Under water there is no fall-back to "Death": the life states run instead.
    const TypeName& key = underwater ? KeyUnderWaterDeath() : KeyDeath();
    // False means that nothing was requested and the caller has to handle the death itself.
    if (!m_CharacterDefinition || !m_CharacterDefinition->HasBehaviour(key.id))
        return false;
    RequestCharacterState(key, GetCharacterVelocity());
    return true;
}

void GameCharacter::OnKilled()
{
    GameObjectServices* services = GetGameObjectServices();
    if (m_CharacterDefinition)
        services->ReportCharacterDeath(m_CharacterDefinition->GetNameId().id);
    Level* level = services->GetCurrentLevel();
    if (m_bPlayerControlled)
    {
        services->IncrementKilledCount();
        if (level)
            services->AddLevelDeath(level);
    }
    else if (m_bKilledByPlayer)
    {
        // The level's score grows as for any object's kill, and the missions hear of it.
        AddToLevelScore(m_Score);
        if (m_CharacterDefinition && m_CharacterDefinition->m_bCanDisplayPointsTextOnDeath)
            ShowKillScore();
    }
}

// ---------------------------------------------------------------------------
// Respawning after death
// ---------------------------------------------------------------------------

void GameCharacter::SetCheckpointA(const Vector2& position, int32_t facing, const char* name)
{
    m_CheckpointA.set = true;
    m_CheckpointA.position = position;
    m_CheckpointA.facing = facing;
    m_CheckpointA.name.Assign(name ? name : "");
}

void GameCharacter::SetCheckpointB(const Vector2& position, int32_t facing, const char* name)
{
    // Storing B is not enough to return there: RespawnAfterDeath uses it only when
    // m_bPreferCheckpointB is set as well, and this method does not set it.
    m_CheckpointB.set = true;
    m_CheckpointB.position = position;
    m_CheckpointB.facing = facing;
    m_CheckpointB.name.Assign(name ? name : "");
}

void GameCharacter::RespawnAfterDeath()
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    Level* level = services->GetCurrentLevel();
    cGameBase* game = GetGame();
    if (m_bPlayerControlled && world)
        services->RecordRespawnFrame(world);
    if (level)
        services->SendLevelHudMessage(kPlayerRespawnMessage, kCharacterSender);
    if (m_bPlayerControlled && m_bLeaveLevelOnDeath)
    {
        // The request is used up before leaving, so it can't send the player out again after a
        // later death. Nothing is restored on this path.
        m_bLeaveLevelOnDeath = false;
        services->ReturnToFrontEnd(11);
        return;
    }
    // In a game without respawns the character stops for good here, before health or protection is
    // given back.
    if (!services->RespawnsAfterDeath())
    {
        StopAndDeactivate();
        return;
    }
    ResetHealth();
    // The returning character is protected for a while, so it can't be hit again the moment it
    // appears.
    StartInvulnerability(true);
    if (m_BodyNode)
        m_BodyNode->Activate();
    // The magnets need the body, so they are refreshed after it has been activated.
    UpdatePickupMagnets();

    // Read before the new states are requested, as it tells in which surroundings the character
    // died.
    const bool underwater = m_CurrentBehaviour && m_CurrentBehaviour->IsUnderwater();
    if (services->RespawnsAtCheckpoints())
    {
        // Other characters, and players in a game that respawns freely, return to their stored
        // position without paying a life or energy.
        if (!m_bPlayerControlled || services->RespawnsFreely())
        {
            const float xy[2] = {m_RespawnPosition.x, m_RespawnPosition.y};
            SetPosition2D(xy);
        }
        else
        {
            // The lives are checked before one is used, so a player with one life still comes back
            // from this death. With none left the level starts again and the rest is skipped.
            if (services->HasPlayerInventory() && services->GetPlayerLifeCount() < 1)
            {
                services->RequestStartLevel(0);
                return;
            }
            // No life is used while never-die is active or when energy pays for the death; the
            // game's own switch must also allow it.
            if (!IsNeverDieActive() && !EnergyRulesOn() && game && game->GetCharacterSwitch1())
                services->UsePlayerLife();
            if (level)
            {
                services->ReplayLevelMusic(level);
                services->SendLevelHudMessage(MessageId("ResetLives"), kCharacterSender);
                services->SendLevelHudMessage(MessageId("ResetContinues"), kCharacterSender);
                services->SendLevelHudMessage(MessageId("ResetHearts"), kCharacterSender);
                services->JumpLevelCameraToPlayer(level);
            }
            if (EnergyRulesOn() && m_CharacterDefinition)
                m_Energy = Clamp(m_Energy + m_CharacterDefinition->m_DeathEnergyCost, 0.0f, 100.0f);

            // The framework lets record B replace record A; a game may keep A.
            const bool bReplacesA = game ? game->GetCharacterSwitch3() != 0 : true;
            // Checkpoints and spawn points mark the ground, so the character is raised by the
            // distance to its feet: a bottom of -40 and a checkpoint at 100 give a height of 140.
            const float foot = std::fabs(GetBottomLeft().y);
            Vector2 position = m_RespawnPosition;
            Vector2 centre;
            float height = 0.0f;
            float spawnDirection = 0.0f;
            // A is used unless B is preferred and the game lets B replace it. If B is then
            // preferred but was never set, the spawn point is tried, not A. With no place at all,
            // m_RespawnPosition remains.
            if (m_CheckpointA.set && !(m_bPreferCheckpointB && bReplacesA))
            {
                position = Vector2(m_CheckpointA.position.x, m_CheckpointA.position.y + foot);
                m_Facing = m_CheckpointA.facing;
            }
            else if (m_CheckpointB.set && m_bPreferCheckpointB)
            {
                position = Vector2(m_CheckpointB.position.x, m_CheckpointB.position.y + foot);
                m_Facing = m_CheckpointB.facing;
            }
            else if (GetSpawnPointPlacement(&centre, &height, &spawnDirection))
            {
                // Half the height leads from the centre to the bottom edge: a centre at 200, a
                // height of 60 and a foot distance of 40 give 200 - 30 + 40 = 210.
                position = Vector2(centre.x, centre.y - height / 2.0f + foot);
                m_Facing = spawnDirection < 0.0f ? -1 : 1;
            }
            const float xy[2] = {position.x, position.y};
            SetPosition2D(xy);
            // The preference for B lasts for one respawn and has to be set again for the next.
            m_bPreferCheckpointB = false;
            if (world)
                services->SendWorldMessage(world, MessageId("CheckPointSpawn"), kCharacterSender);
        }
        // The character is brought to rest before the requests below, which pass its velocity on;
        // otherwise the speed it died with would go into the new behaviour.
        SetVelocity(Vector2(0.0f, 0.0f), false, false);
        if (!underwater)
        {
            GameSettings* settings = GetGameSettings();
            const TypeName& key = (settings && settings->IsRunnerQuery()) ? KeyRun() : KeyIdle();
            RequestCharacterState(key, GetCharacterVelocity());
            return;
        }
    }
    else if (!underwater)
    {
        RequestCharacterState(KeyReSpawn(), GetCharacterVelocity());
        return;
    }
    // Only a character that died under water gets here, in either respawn mode. Without a
    // "SwimIdle" behaviour nothing is requested.
    if (m_CharacterDefinition && m_CharacterDefinition->HasBehaviour(KeySwimIdle().id))
        RequestCharacterState(KeySwimIdle(), GetCharacterVelocity());
}

// ---------------------------------------------------------------------------
// Energy
// ---------------------------------------------------------------------------

void GameCharacter::RechargeEnergy()
{
    if (!EnergyRulesOn() || m_Energy >= 100.0f)
        return;
    EngineCore* engine = GetEngine();
    const int64_t now = engine ? engine->GetClockTicks() : 0;
    const double seconds = engine ? engine->TicksToSeconds(now - m_LastEnergyTick) : 0.0;
    // Energy returns at 0.1 a second, so 30 s bring 3 points and the total stops at 100. A clock
    // that ran backwards adds nothing.
    m_Energy = Clamp(m_Energy + (seconds >= 0.0 ? 0.1f * float(seconds) : 0.0f), 0.0f, 100.0f);
    m_LastEnergyTick = now;
}

void GameCharacter::UpdateEnergyHint()
{
    // The hint is offered only on the ground and stays pending until the service answers 1, so a
    // refused attempt is repeated at a later update.
    if (m_bEnergyHintPending && m_bGrounded && GetGameObjectServices()->ShowEnergyRefillHint() == 1)
        m_bEnergyHintPending = false;
}

// ---------------------------------------------------------------------------
// The health bar and the spawn point
// ---------------------------------------------------------------------------

void GameCharacter::SetHealthBarLevel(float level)
{
    m_HealthBar.SetLevel(level);
}

bool GameCharacter::GetSpawnPointPlacement(Vector2* centre, float* height, float* direction)
{
    // On false the three results are left untouched, so callers must test the answer before
    // reading them.
    if (!m_SpawnPoint)
        return false;
    *centre = Vector2(m_SpawnPoint->GetCentreX(), m_SpawnPoint->GetCentreY());
    *height = float(m_SpawnPoint->GetDimensionsH());
    *direction = m_SpawnPoint->GetSpawnDirection();
    return true;
}
