#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{

const TypeId kTimeMessage('t', 'i', 'm', 'e');

// Behaviour keys the character itself uses.
const TypeName& KeyFall()
{
    static const TypeName s_Key("Fall");
    return s_Key;
}
const TypeName& KeyJump()
{
    static const TypeName s_Key("Jump");
    return s_Key;
}
const TypeName& KeyJumpStanding()
{
    static const TypeName s_Key("JumpStanding");
    return s_Key;
}
const TypeName& KeyJumpStart()
{
    static const TypeName s_Key("JumpStart");
    return s_Key;
}
const TypeName& KeyJumpUpAndDown()
{
    static const TypeName s_Key("JumpUpAndDown");
    return s_Key;
}
const TypeName& KeyDoubleJump()
{
    static const TypeName s_Key("DoubleJump");
    return s_Key;
}
const TypeName& KeyPropelBackwards()
{
    static const TypeName s_Key("PropelBackwards");
    return s_Key;
}
const TypeName& KeyTreasureChestJumpIn()
{
    static const TypeName s_Key("TreasureChestJumpIn");
    return s_Key;
}
const TypeName& KeyAirSpecial()
{
    static const TypeName s_Key("AirSpecial");
    return s_Key;
}
const TypeName& RideOnName()
{
    static const TypeName s_Name("Costume0");
    return s_Name;
}

size_t BehaviourBlockAlignment()
{
    return std::max(LargestBehaviourAlignment(), alignof(std::max_align_t));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and identity
// ---------------------------------------------------------------------------

GameCharacter::GameCharacter()
    : m_BehaviourBlock(nullptr),
      m_BehaviourBlockSize(0),
      m_bSideKickAvailable(true),
      m_RunSpeed(0.0f),
      m_SprintSpeed(0.0f),
      m_bKeepRunSpeed(false),
      m_Facing(0),
      m_CurrentBehaviour(nullptr),
      m_GestureCode(6),
      m_bActive(false),
      m_bPlayerControlled(false),
      m_Joint(nullptr),
      m_SavedMass(0.0f),
      m_LifeState(kLifeAlive),
      m_bRideOnHandOverRequest(false),
      m_bRestoreMassRequest(false),
      m_LastEnergyTick(0),
      m_Score(0),
      m_bKilledByPlayer(false),
      m_Energy(100.0f),
      m_bEnergyHintPending(false),
      m_bTouchEnabled(false),
      m_bHitReaction(false),
      m_bRecentlyHit(false),
      m_SpawnPoint(nullptr),
      m_CurrentBehaviourDefinition(nullptr),
      m_CharacterDefinition(nullptr),
      m_bGrounded(false),
      m_UserTag(-1),
      m_InvulnerabilityTimer(0.0f),
      m_FlashOpacity(1.0f),
      m_FlashDirection(-1.0f),
      m_FlashPhase(0.0f),
      m_bFlashing(false),
      m_bLeaveLevelOnDeath(false),
      m_LeaveGroundCountdown(-1),
      m_PositionCount(0),
      m_bOnMovingPlatform(false),
      m_AirSpecialCount(0),
      m_JumpCount(0),
      m_NoHitFrames(0),
      m_bSwitchGuard(true),
      m_OnScreenTime(0.0f),
      m_OneShotTime(0.0f),
      m_bTouchAimPointSet(false),
      m_bPreferCheckpointB(false)
{
    for (int i = 0; i < 2; ++i)
    {
        m_WeaponAimDirection[i] = Vector2(1.0f, 0.0f);
        m_WeaponAimWeight[i] = 0.0f;
    }
}

void GameCharacter::MakeBehaviourBlock()
{
    if (m_BehaviourBlock)
        return;
    const size_t size = LargestBehaviourSize();
    if (size > 0)
    {
        m_BehaviourBlock = ::operator new(size, std::align_val_t(BehaviourBlockAlignment()));
        m_BehaviourBlockSize = size;
    }
}

GameCharacter::LeftRoom::LeftRoom(LeftRoom&& other) noexcept
    : keptSceneGraphs(std::move(other.keptSceneGraphs)),
      maskedSprites(std::move(other.maskedSprites)),
      behaviourBlock(other.behaviourBlock),
      behaviourBlockSize(other.behaviourBlockSize)
{
    other.behaviourBlock = nullptr;
    other.behaviourBlockSize = 0;
}

GameCharacter::LeftRoom& GameCharacter::LeftRoom::operator=(LeftRoom&& other) noexcept
{
    if (this != &other)
    {
        Free();
        keptSceneGraphs = std::move(other.keptSceneGraphs);
        maskedSprites = std::move(other.maskedSprites);
        behaviourBlock = other.behaviourBlock;
        behaviourBlockSize = other.behaviourBlockSize;
        other.behaviourBlock = nullptr;
        other.behaviourBlockSize = 0;
    }
    return *this;
}

void GameCharacter::LeftRoom::Free()
{
    if (behaviourBlock)
        ::operator delete(behaviourBlock, std::align_val_t(BehaviourBlockAlignment()));
    behaviourBlock = nullptr;
    behaviourBlockSize = 0;
}

void GameCharacter::LeaveRoom(LeftRoom* room)
{
    if (!room)
        return;
    // Emptied here: a character that goes leaves nothing in them but their room.
    ReleaseKeptSceneGraphs();
    ClearMaskedSprites();
    room->Free();
    room->keptSceneGraphs = std::move(m_KeptSceneGraphs);
    room->maskedSprites = std::move(m_MaskedSprites);
    room->keptSceneGraphs.clear();
    room->maskedSprites.clear();
    room->behaviourBlock = m_BehaviourBlock;
    room->behaviourBlockSize = m_BehaviourBlockSize;
    m_KeptSceneGraphs.clear();
    m_MaskedSprites.clear();
    m_BehaviourBlock = nullptr;
    m_BehaviourBlockSize = 0;
}

void GameCharacter::TakeRoom(LeftRoom* room)
{
    if (!room)
        return;
    if (m_KeptSceneGraphs.empty() && m_KeptSceneGraphs.capacity() < room->keptSceneGraphs.capacity())
    {
        m_KeptSceneGraphs = std::move(room->keptSceneGraphs);
        m_KeptSceneGraphs.clear();
    }
    if (m_MaskedSprites.empty() && m_MaskedSprites.capacity() < room->maskedSprites.capacity())
    {
        m_MaskedSprites = std::move(room->maskedSprites);
        m_MaskedSprites.clear();
    }
    // A block of another size (behaviours registered since) is not taken: it goes with the room.
    if (!m_BehaviourBlock && room->behaviourBlock && room->behaviourBlockSize == LargestBehaviourSize())
    {
        m_BehaviourBlock = room->behaviourBlock;
        m_BehaviourBlockSize = room->behaviourBlockSize;
        room->behaviourBlock = nullptr;
        room->behaviourBlockSize = 0;
    }
    room->Free();
}

GameCharacter::~GameCharacter()
{
    OnFinalRelease();
    if (m_BehaviourBlock)
        ::operator delete(m_BehaviourBlock, std::align_val_t(BehaviourBlockAlignment()));
    m_BehaviourBlock = nullptr;
    m_BehaviourBlockSize = 0;
}

const TypeName& GameCharacter::GetStaticTypeName()
{
    static const TypeName s_Name("GameCharacter");
    return s_Name;
}

bool GameCharacter::RegisterType()
{
    return RegisterGameObjectCreators<GameCharacter>();
}

void GameCharacter::OnLastStrongRelease()
{
    OnFinalRelease();
    DynamicPhysicsGameObject::OnLastStrongRelease();
}

void GameCharacter::OnFinalRelease()
{
    ReleaseJoint(false);
    DestroyCurrentBehaviour();
    if (!m_KeptSceneGraphTaker)
        ReleaseKeptSceneGraphs();
    ClearWeaponGroups();
    SpawnPointForgetCharacter();
    ReleaseEffectInstances();
    if (m_ChestContactTimer.active)
        m_ChestContactTimer.Reset();
    // No contact reaches a character that is going.
    if (HasBody())
    {
        KestScopedLock lock(m_BodyNode->GetFixtures().GetLock());
        for (RefList<KestPhysicsFixture>::Iterator it = m_BodyNode->GetFixtures().Begin(); !it.AtEnd(); it.Next())
            it.Get()->SetContactEvents(false, false, false, false);
    }
    // Last: what the behaviour, the weapons and the effects hung into the copies is let go.
    HandOverKeptSceneGraphs();
}

int GameCharacter::HasCollisionMask(KestSpriteHandle* sprite)
{
    if (m_CharacterDefinition && m_CharacterDefinition->m_HitDetectionMethod != 0)
        return 1;
    return DynamicPhysicsGameObject::HasCollisionMask(sprite);
}

void GameCharacter::GetSpriteExtents(float* width, float* height)
{
    float w = 0.0f;
    float h = 0.0f;
    KestSpriteHandle* sprite = m_CurrentBehaviour ? m_CurrentBehaviour->GetBodySprite() : nullptr;
    const SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    if (sheet)
    {
        const Matrix4& world = sprite->GetWorldMatrix();
        const float* x = &world.m[0];
        const float* y = &world.m[4];
        w = KestSpriteResource::GetFrameWidth(sheet, 0, 0) * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        h = KestSpriteResource::GetFrameHeight(sheet, 0, 0) * std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

bool GameCharacter::DisablesGfxOnDeactivate()
{
    return m_CharacterDefinition ? m_CharacterDefinition->m_bDisableGFXOnDeactivate : true;
}

float GameCharacter::GetTimerStep() const
{
    KestTimer* timer = GetBoundTimer();
    return timer ? timer->GetStep() : 0.0f;
}

// ---------------------------------------------------------------------------
// Messages and life states
// ---------------------------------------------------------------------------

int GameCharacter::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeMessage)
        return 1;
    switch (m_LifeState)
    {
    case kLifeAlive:
        if (GetState() == kSceneNodePlaying && m_bActive)
        {
            Update(GetGameObjectServices()->FindWorldState());
            UpdateMeshContainer();
        }
        break;
    case kLifeDeathRequested:
        BeginDying();
        UpdateMeshContainer();
        m_LifeState = kLifeDying;
        if (IsDeathFinished())
            m_LifeState = kLifeDead;
        break;
    case kLifeDying:
        if (IsDeathFinished())
            m_LifeState = kLifeDead;
        break;
    default:
        break;
    }
    return 1;
}

void GameCharacter::BeginDying()
{
    PlayEmitter("Explode", true);
    PlayEmitter("Explosion", true);
    PlayEmitter("ExplodeSmoke", true);
    OnKilled();
    DeactivateOnDeath();
}

bool GameCharacter::IsDeathFinished()
{
    if (AreExplosionEffectsRunning())
        return false;
    if (m_CharacterDefinition && m_CharacterDefinition->m_bInformSpawnPointOnDeactivate && m_SpawnPoint)
        InformSpawnPointDeactivated();
    return true;
}

void GameCharacter::DeactivateOnDeath()
{
    StopAndDeactivate();
}

// ---------------------------------------------------------------------------
// Init, Spawn, Respawn, Deactivate
// ---------------------------------------------------------------------------

bool GameCharacter::Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
                         CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint)
{
    MakeBehaviourBlock();
    m_CharacterDefinition = definition;
    SetInstanceName(instanceName ? instanceName : "");
    m_bKeepRunSpeed = false;
    SetCategoryBits(kCategoryCharacter);
    m_CurrentRotation = std::fmod(angle, 360.0f);
    if (spawnPoint)
        m_SpawnPoint = spawnPoint;
    SetPlayer(playerControlled);
    Spawn(position, angle, facing);
    BuildEffectInstances();
    KeepBehaviourSceneGraphs();
    // The gesture handler's owner set-up joins with the gesture handler.
    return true;
}

void GameCharacter::RefreshBody(World* world)
{
    GameObjectServices* services = GetGameObjectServices();
    DynamicPhysicsGameObject::Refresh(world, services->GetCurrentLevel());
    // The character's body comes from its own definition; a body already built (Respawn
    // builds it with its sensors) stays, and none is built for a spawn point's respawn to
    // replace at once.
    const bool respawnBuildsBody = m_SpawnPoint && m_SpawnPoint->IsCreatingForRespawn();
    if (world && m_CharacterDefinition && m_BodyNode && !HasBody() && !respawnBuildsBody)
    {
        const float* position = GetWorldPosition();
        m_CharacterDefinition->GetBody().CreateBody("KestGame/Objects/GameCharacter", world, m_BodyNode, this,
                                                    Vector2(position[0], position[1]));
        ClearContactState();
        FindBodyParts();
    }
    PlaceUnderFollower();
}

bool GameCharacter::Spawn(const Vector2& position, float angle, int32_t facing)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    RefreshBody(world);

    Vector2 at = position;
    if (world && m_SpawnPoint && SpawnPointRaycastsOnSpawn())
    {
        Vector2 hit;
        GameObject* hitObject = nullptr;
        if (services->RayCastDefault(world, position, Vector2(0.0f, -10000.0f), &hit, &hitObject))
        {
            // The feet rest on the ground, wherever the body stands from the origin.
            at = hit;
            at.y += GetFootOffset();
        }
    }

    m_JointPartner.Reset();
    m_Joint = nullptr;
    SetTarget(nullptr);
    const float xy[2] = {at.x, at.y};
    SetPosition2D(xy);
    m_CurrentRotation = std::fmod(angle, 360.0f);

    DestroyCurrentBehaviour();
    SetUpOverlayPrimitive();

    m_OneShotTime = 0.0f;
    m_Facing = facing;
    m_RespawnPosition = at;
    m_LastHitDirection = Vector2(0.0f, 0.0f);
    m_WeaponAimWeight[0] = 0.0f;
    m_WeaponAimWeight[1] = 0.0f;
    m_bTouchAimPointSet = false;
    m_bKilledByPlayer = true;
    m_OnScreenTime = 0.0f;
    EngineCore* engine = GetEngine();
    m_LastEnergyTick = engine ? engine->GetClockTicks() : 0;

    m_LeaveGroundCountdown = -1;
    m_InvulnerabilityTimer = 0.0f;
    m_FlashOpacity = 1.0f;
    m_bRecentlyHit = false;
    m_AirSpecialCount = 0;
    m_JumpCount = 0;
    m_GestureCode = 6;
    m_bHitReaction = false;
    m_bFlashing = true;
    m_bRestoreMassRequest = false;

    if (m_CharacterDefinition)
        m_Score = m_CharacterDefinition->m_DefaultScore;
    SetActive(false);
    SetHealth(GetMaxHealth());
    if (m_HealthBar.GetParent() != this && CanAddChild(&m_HealthBar))
        m_HealthBar.SetParent(this);
    if (!m_bKeepRunSpeed)
        RandomiseRunSpeed();
    if (m_CharacterDefinition)
        m_SprintSpeed = m_CharacterDefinition->m_SprintSpeed;
    m_PreviousPosition = at;
    ClearWeaponGroups();
    EquipWeaponsFromInventory();
    OnSpawned();
    return true;
}

void GameCharacter::RandomiseRunSpeed()
{
    if (!m_CharacterDefinition)
        return;
    m_RunSpeed = m_CharacterDefinition->m_RunSpeed;
    const float range = m_CharacterDefinition->m_RunSpeedVariationRange;
    if (range > 0.0f)
    {
        const int first = rand();
        const int second = rand();
        const float sign = (first % 2 == 0) ? 1.0f : -1.0f;
        m_RunSpeed += range * sign * float(double(second) / 2147483648.0);
    }
}

void GameCharacter::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    m_LifeState = kLifeAlive;
    Play();
    PauseEmitters(false);
    m_FlashOpacity = 1.0f;
    if (GetOpacity() != 1.0f)
        SetOpacity(1.0f);
    CreateCharacterBody(m_BodyPosition, m_SpawnPoint);
    if (m_Costume)
    {
        m_Costume->Play();
        m_Costume->UpdateDepthSort();
    }
    ResetMeshContainer();
    if (replace == 1)
        Spawn(Vector2(x, y), m_CurrentRotation, facing);
    if (m_bPlayerControlled)
        m_OverlayPrimitive.Play();
    const float xy[2] = {x, y};
    SetPosition2D(xy);
    m_Facing = facing;
    m_RespawnPosition = Vector2(x, y);
    m_FirstWeaponSlot.SelectGroup(0);
    m_SecondWeaponSlot.SelectGroup(0);
    m_bTouchEnabled = true;
    SetActive(true);
    if (m_BodyNode)
        m_BodyNode->Activate();
    UpdatePickupMagnets();
    ApplyControlMethod();
    RequestCharacterState(behaviourKey, GetCharacterVelocity());
    ApplyPendingBehaviour();
    PauseSceneNodeResources(false);
    m_HealthBar.Play();
}

void GameCharacter::Deactivate(bool informSpawnPoint)
{
    if (DisablesGfxOnDeactivate())
    {
        Pause();
        PauseEffects(true);
        m_OverlayPrimitive.Pause();
        if (m_CurrentBehaviour)
        {
            if (KestSceneNode* root = GetSceneGraphRoot())
                root->Pause();
        }
        m_HealthBar.Pause();
        PauseEmitters(true);
        PauseSceneNodeResources(false);
    }
    if (informSpawnPoint && m_SpawnPoint)
        InformSpawnPointDeactivated();
    m_bTouchEnabled = false;
    SetActive(false);

    SetVelocity(Vector2(0.0f, 0.0f), false, false);
    if (b2Body* body = GetBox2DBody())
        body->SetGravityScale(0.0f);
    DeactivateBody();
    ReleaseJoint(true);
    if (m_BodyNode)
        m_BodyNode->DestroyBox2DBody();
    // Nothing touches a body that is gone.
    ClearContactState();
    m_bGrounded = false;
}

void GameCharacter::StopAndDeactivate()
{
    SetVelocity(Vector2(0.0f, 0.0f), true, true);
    const bool inform = m_CharacterDefinition && m_CharacterDefinition->m_bInformSpawnPointOnDeactivate;
    Deactivate(inform && m_LifeState == kLifeAlive);
}

void GameCharacter::ClearContactState()
{
    m_GroundContacts.clear();
    m_ReleasedContacts.clear();
    m_SensorDirections.clear();
    m_TouchingFixtures.clear();
    m_TouchingCategories.clear();
    m_LeaveGroundCountdown = -1;
}

// ---------------------------------------------------------------------------
// The per-frame step
// ---------------------------------------------------------------------------

bool GameCharacter::Update(World* world)
{
    if (!world)
        return false;
    if (m_bRestoreMassRequest)
    {
        ReleaseJoint(true);
        m_bRestoreMassRequest = false;
    }
    const float dt = GetTimerStep();

    const Vector2 bottomLeft = GetBottomLeft();
    const Vector2 topRight = GetTopRight();
    const float dx = topRight.x - bottomLeft.x;
    const float dy = topRight.y - bottomLeft.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float extra[3] = {d, d, 0.0f};
    if (GetGameObjectServices()->IsNodeOnScreen(this, extra))
        m_OnScreenTime += dt;
    else
        m_OnScreenTime = 0.0f;
    ClearOverlayPrimitive();
    UpdateEnergyHint();

    const Vector2 position = GetCharacterWorldPosition();
    ApplyPendingBehaviour();
    if (m_bGrounded)
        RecordGroundedPosition(position);
    CountDownContacts();
    if (IsVerticalLockOn())
    {
        const Vector2 now = GetCharacterWorldPosition();
        const float xy[2] = {now.x, position.y};
        SetPosition2D(xy);
    }

    UpdateBehaviour(world);
    UpdateWeaponAim(dt);
    m_bKeepRunSpeed = false;
    m_ChestContactTimer.Update(std::min(dt, 1.0f / 30.0f));
    UpdateInvulnerability();
    UpdateWeapons();

    m_Displacement = position - m_PreviousPosition;
    m_PreviousPosition = position;
    m_bRecentlyHit = false;
    UpdateSnorkelBubbles();
    if (m_NoHitFrames >= 1)
        --m_NoHitFrames;
    if (m_bRideOnHandOverRequest)
    {
        PerformRideOnHandOver(position);
        m_bRideOnHandOverRequest = false;
    }
    return true;
}

void GameCharacter::UpdateBehaviour(World* world)
{
    m_bSwitchGuard = false;
    if (m_CurrentBehaviour)
        m_CurrentBehaviour->Update(world);
    m_bSwitchGuard = true;
    ApplyPendingBehaviour();
}

void GameCharacter::PerformRideOnHandOver(const Vector2& position)
{
    GameObjectServices* services = GetGameObjectServices();
    if (!services->FindWorldState() || !FindManagedCharacter(RideOnName()))
        return;
    const float runSpeed = m_RunSpeed;
    Deactivate(false);
    SetPlayer(false);
    SetInventoryPlayerName(RideOnName().name.CStr());
    cGameBase* game = GetGame();
    GameCharacter* rider = game ? game->GetPlayerCharacter() : nullptr;
    if (!rider)
        return;
    float levelRunSpeed = 0.0f;
    rider->SetRunSpeed(services->GetLevelPlayerRunSpeed(&levelRunSpeed) ? levelRunSpeed : runSpeed);
    rider->SetVelocity(Vector2(std::max(256.0f, std::fabs(rider->GetRunSpeed())), 750.0f), false, false);
    rider->SetPlayer(true);
    rider->StartInvulnerability(false);
    rider->SetTarget(GetTarget());
    rider->SetClimbTarget(GetClimbTarget());
    SetTarget(nullptr);
    static const TypeName s_Jump("Jump");
    rider->Respawn(position.x, position.y, 1, s_Jump, 0);
}

// ---------------------------------------------------------------------------
// Behaviour requests and switching
// ---------------------------------------------------------------------------

bool GameCharacter::RequestCharacterState(const TypeName& key, const Vector2& parameter)
{
    if (m_CharacterDefinition && m_CharacterDefinition->CanAffordBehaviour(key.id, m_Energy))
    {
        m_PendingParameter = parameter;
        m_PendingKey = key;
        return true;
    }
    cGameBase* game = GetGame();
    if (game && game->UsesBehaviourEnergy())
    {
        // The level HUD's missing-energy display joins with the HUD.
        m_bEnergyHintPending = true;
    }
    return false;
}

void GameCharacter::DestroyCurrentBehaviour()
{
    if (!m_CurrentBehaviour)
        return;
    behaviour* current = m_CurrentBehaviour;
    m_CurrentBehaviour = nullptr;
    DestroyBehaviour(current);
}

GameCharacter::KeptSceneGraph* GameCharacter::KeepSceneGraph(KestSceneNode* prototype, bool* restored)
{
    *restored = false;
    KeptSceneGraph* kept = nullptr;
    for (size_t i = 0; i < m_KeptSceneGraphs.size() && !kept; ++i)
    {
        if (m_KeptSceneGraphs[i].prototype == prototype)
            kept = &m_KeptSceneGraphs[i];
    }
    if (kept && !kept->restorable)
        return kept;
    if (kept && kept->copy.Restore(prototype))
    {
        *restored = true;
        return kept;
    }
    // The first time, or the prototype was loaded again: a new copy, kept when restorable
    // (restoring a new copy changes nothing, so this is the test), and parked until used.
    if (!kept)
    {
        m_KeptSceneGraphs.emplace_back();
        kept = &m_KeptSceneGraphs.back();
        kept->prototype = prototype;
    }
    kept->restorable = true;
    if (!kept->copy.Make(prototype))
    {
        kept->copy.Clear();
        return nullptr;
    }
    kept->restorable = kept->copy.Restore(prototype);
    kept->copy.Park();
    if (!kept->restorable)
        kept->copy.Clear();
    *restored = kept->restorable;
    return kept;
}

void GameCharacter::KeepBehaviourSceneGraphs()
{
    if (!m_CharacterDefinition)
        return;
    const CharacterDefinition::BehaviourSet& set = m_CharacterDefinition->GetBehaviourSet();
    size_t variants = 0;
    for (CharacterDefinition::BehaviourSet::const_iterator it = set.begin(); it != set.end(); ++it)
        variants += it->second ? it->second->GetVariants().size() : 0;
    if (m_KeptSceneGraphs.capacity() < variants)
        m_KeptSceneGraphs.reserve(variants);
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    for (CharacterDefinition::BehaviourSet::const_iterator it = set.begin(); it != set.end(); ++it)
    {
        if (!it->second)
            continue;
        for (BehaviourDefinition* variant : it->second->GetVariants())
        {
            if (!variant || !variant->HasSceneGraph())
                continue;
            KestSceneNode* prototype = variant->GetSceneGraph();
            bool kept = false;
            for (size_t i = 0; i < m_KeptSceneGraphs.size() && !kept; ++i)
                kept = m_KeptSceneGraphs[i].prototype == prototype;
            if (kept)
                continue;
            // A copy kept by the manager from a character that left, restored as a new one
            // stands; else a new copy.
            if (characters)
            {
                m_KeptSceneGraphs.emplace_back();
                KeptSceneGraph& taken = m_KeptSceneGraphs.back();
                taken.prototype = prototype;
                taken.restorable = true;
                if (characters->TakeBehaviourSceneCopy(prototype, taken.copy))
                    continue;
                m_KeptSceneGraphs.pop_back();
            }
            bool restored = false;
            KeepSceneGraph(prototype, &restored);
        }
    }
    // The arm sockets' locators are made now, with the copies, rather than on the first switch
    // to each behaviour in the middle of play.
    for (size_t i = 0; i < m_KeptSceneGraphs.size(); ++i)
        behaviour::PrepareSockets(m_KeptSceneGraphs[i].copy.GetRoot());
}

KestStrongRef<KestSceneNode> GameCharacter::TakeBehaviourSceneGraph(KestSceneNode* prototype)
{
    KestStrongRef<KestSceneNode> result;
    if (!prototype)
        return result;
    // The copy leaving the character waits out of the draw lists.
    if (KestSceneNode* previous = GetSceneGraphRoot())
    {
        for (size_t i = 0; i < m_KeptSceneGraphs.size(); ++i)
        {
            if (m_KeptSceneGraphs[i].copy.GetRoot() == previous)
                m_KeptSceneGraphs[i].copy.Park();
        }
    }
    bool restored = false;
    KeptSceneGraph* kept = KeepSceneGraph(prototype, &restored);
    if (kept && !kept->restorable)
        return prototype->Copy();  // a node class that cannot be restored: a new copy each time
    if (kept && restored)
        result.Set(kept->copy.GetRoot());
    return result;
}

size_t GameCharacter::GetKeptSceneGraphCount() const
{
    size_t count = 0;
    for (size_t i = 0; i < m_KeptSceneGraphs.size(); ++i)
        count += m_KeptSceneGraphs[i].copy.GetRoot() ? 1 : 0;
    return count;
}

size_t GameCharacter::GetKeptSceneNodeCount() const
{
    size_t count = 0;
    for (size_t i = 0; i < m_KeptSceneGraphs.size(); ++i)
        count += m_KeptSceneGraphs[i].copy.GetNodeCount();
    return count;
}

void GameCharacter::ReleaseKeptSceneGraphs()
{
    m_KeptSceneGraphs.clear();
}

void GameCharacter::HandOverKeptSceneGraphs()
{
    GameCharacterMgr* taker = m_KeptSceneGraphTaker;
    m_KeptSceneGraphTaker = nullptr;
    if (taker)
    {
        // The copy shown last leaves the character as the manager restores it (a restored
        // root hangs under no parent); the character's own holds of its nodes go with it.
        for (size_t i = 0; i < m_KeptSceneGraphs.size(); ++i)
        {
            KeptSceneGraph& kept = m_KeptSceneGraphs[i];
            if (kept.restorable && kept.copy.GetRoot())
                taker->KeepBehaviourSceneCopy(kept.prototype, kept.copy);
        }
    }
    ReleaseKeptSceneGraphs();
}

behaviour* GameCharacter::ApplyPendingBehaviour()
{
    if (IsEmptyKey(m_PendingKey) || !m_bSwitchGuard)
        return m_CurrentBehaviour;
    float cost = 0.0f;
    BehaviourDefinition* entry =
        m_CharacterDefinition ? m_CharacterDefinition->PickBehaviour(m_PendingKey.id, &cost) : nullptr;
    if (entry)
    {
        // The key being applied: a request made by the new behaviour's OnEnter replaces the
        // pending key and is dropped below.
        const TypeName applying = m_PendingKey;
        const Vector2 parameter = m_PendingParameter;
        if (m_CurrentBehaviour)
        {
            const TypeName& leaving = m_CurrentBehaviour->GetKeyId();
            if (!IsInBehaviourKey(KeyFall()))
                m_LastNonFallKey = leaving;
            m_PreviousKey = leaving;
            DestroyCurrentBehaviour();
        }
        m_CurrentBehaviourDefinition = entry;
        m_bSwitchGuard = false;
        MakeBehaviourBlock();
        m_CurrentBehaviour = CreateBehaviour(entry->GetClassName().id, m_BehaviourBlock, m_BehaviourBlockSize, this,
                                             parameter);
        m_bSwitchGuard = true;
        // A class the behaviour set names but no behaviour registers under (a block too small
        // for a registered one is told where the behaviour is made).
        if (!m_CurrentBehaviour && !NodeTypeRegistry<behaviour>::Instance().Find(entry->GetClassName().id))
        {
            const char* className = entry->GetClassName().name.CStr();
            const char* keyName = applying.name.CStr();
            KestLog(3, "ERROR: Behaviour class '%s' is not registered: character '%s' (%s, behaviour '%s') has none!",
                    className ? className : "", GetName().CStr(), m_CharacterDefinition->GetName(),
                    keyName ? keyName : "");
        }
        SortSceneNodeResources();
        cGameBase* game = GetGame();
        if (game && game->UsesBehaviourEnergy())
            m_Energy = std::min(std::max(m_Energy + cost, 0.0f), 100.0f);
        m_CurrentKey = applying;
        if (m_CurrentBehaviour)
            OnBehaviourChanged();
    }
    m_PendingKey = TypeName();
    return m_CurrentBehaviour;
}

void GameCharacter::SwitchBehaviourNow(const TypeName& key)
{
    RequestCharacterState(key, GetCharacterVelocity());
    ApplyPendingBehaviour();
}

bool GameCharacter::IsInBehaviourKey(const TypeName& key) const
{
    return m_CurrentBehaviour && m_CurrentBehaviour->GetKeyId().id == key.id;
}

bool GameCharacter::IsInBehaviourClass(const TypeName& className) const
{
    return m_CurrentBehaviourDefinition && m_CurrentBehaviourDefinition->GetClassName().id == className.id;
}

bool GameCharacter::IsFiringBlocked() const
{
    if (m_LifeState == kLifeDeathRequested || m_LifeState == kLifeDying)
        return true;
    return m_CurrentBehaviour && m_CurrentBehaviour->BlocksFiring();
}

bool GameCharacter::AcceptsTouchInput() const
{
    return m_bActive && (!m_CurrentBehaviour || m_CurrentBehaviour->AcceptsGestures());
}

void GameCharacter::ClearTouchState(bool clearLast)
{
    m_GestureCode = 6;
    if (GestureHandler* handler = GetGameObjectServices()->GetGestureHandler(this))
        handler->Cancel(clearLast);
}

bool GameCharacter::IsJumpPending() const
{
    return IsSwitchPending(KeyJump()) || IsSwitchPending(KeyJumpStanding()) || IsSwitchPending(KeyJumpStart()) ||
           IsSwitchPending(KeyJumpUpAndDown()) || IsSwitchPending(KeyDoubleJump());
}

bool GameCharacter::Jump(const Vector2& velocity)
{
    const TypeName& key = velocity.x != 0.0f ? KeyJump() : KeyJumpStanding();
    if (!RequestCharacterState(key, velocity))
        return false;
    ++m_JumpCount;
    return true;
}

bool GameCharacter::PropelBackwards(const Vector2& velocity)
{
    // The request carries the push: the propulsion enters with the velocity of its request,
    // so a request with the current velocity would undo the push set below.
    if (!RequestCharacterState(KeyPropelBackwards(), velocity))
        return false;
    SetVelocity(velocity, false, false);
    return true;
}

bool GameCharacter::TryTreasureChestJumpIn()
{
    if (!IsOpenTreasureChest(m_ChestContactTimer.chest.Get()))
        return false;
    return RequestCharacterState(KeyTreasureChestJumpIn(), GetCharacterVelocity());
}

bool GameCharacter::TryAirSpecial()
{
    if (!m_CharacterDefinition || !m_CharacterDefinition->HasBehaviour(KeyAirSpecial().id))
        return false;
    return RequestCharacterState(KeyAirSpecial(), GetCharacterVelocity());
}

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

void GameCharacter::SetPlayer(bool flag)
{
    if (m_bPlayerControlled == flag)
        return;
    m_bPlayerControlled = flag;
    if (b2Body* body = GetBox2DBody())
        body->SetBullet(flag);
    if (flag)
        m_OverlayPrimitive.Play();
    ApplyControlMethod();
    if (GetGameObjectServices()->FindWorldState())
        NotifyManagerPlayerFlagChanged();
}

void GameCharacter::SetActive(bool flag)
{
    if (m_bActive == flag)
        return;
    m_bActive = flag;
    if (GetGameObjectServices()->FindWorldState())
        NotifyManagerActiveChanged();
}

bool GameCharacter::ApplyControlMethod()
{
    if (!m_bPlayerControlled)
        return false;
    cGameBase* game = GetGame();
    if (game)
        game->RebuildControlMethods();
    if (!m_CharacterDefinition)
        return false;
    return SetGameControlMethod(m_CharacterDefinition->m_bHasUnderwaterAbility);
}

void GameCharacter::FlipFacing()
{
    if (m_Facing == 1)
        m_Facing = -1;
    else if (m_Facing == -1)
        m_Facing = 1;
}

bool GameCharacter::IsFacingMotion()
{
    const Vector2 v = GetCharacterVelocity();
    if (std::fabs(v.x) <= 1e-4f && std::fabs(v.y) <= 1e-4f)
        return true;
    if (std::fabs(v.x) <= 0.02f)
        return true;
    return !((m_Facing == 1 && v.x < 0.0f) || (m_Facing == -1 && v.x > 0.0f));
}

void GameCharacter::ResetChestContact()
{
    if (m_ChestContactTimer.active)
        m_ChestContactTimer.Reset();
}

// ---------------------------------------------------------------------------
// Calls into the character manager, the spawn point, the inventory and the mesh container
// ---------------------------------------------------------------------------

void GameCharacter::NotifyManagerPlayerFlagChanged()
{
    if (GameCharacterMgr* manager = GetGameObjectServices()->GetCharacterMgr())
        manager->OnCharacterPlayerFlagChanged(this);
}

void GameCharacter::NotifyManagerActiveChanged()
{
    if (GameCharacterMgr* manager = GetGameObjectServices()->GetCharacterMgr())
        manager->OnCharacterActiveChanged(this);
}

GameCharacter* GameCharacter::FindManagedCharacter(const TypeName& name)
{
    GameCharacterMgr* manager = GetGameObjectServices()->GetCharacterMgr();
    return manager ? manager->FindCharacter(name, false) : nullptr;
}

void GameCharacter::InformSpawnPointDeactivated()
{
    if (m_SpawnPoint)
        m_SpawnPoint->ReleaseCharacter(this);
}

void GameCharacter::SpawnPointForgetCharacter()
{
    if (m_SpawnPoint)
        m_SpawnPoint->ForgetCharacter(this);
}

bool GameCharacter::SpawnPointRaycastsOnSpawn() const
{
    return m_SpawnPoint && m_SpawnPoint->GetRaycastOnSpawn();
}

void GameCharacter::SetInventoryPlayerName(const char* name)
{
    GetGameObjectServices()->SetInventoryPlayerName(name);
}

void GameCharacter::ResetMeshContainer()
{
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->ResetForSpawn();
}

bool GameCharacter::IsOpenTreasureChest(KestNode* chest)
{
    return chest && GetGameObjectServices()->IsTreasureChestOpen(chest) != 0;
}

bool GameCharacter::SetGameControlMethod(bool underwater)
{
    cGameBase* game = GetGame();
    if (!game)
        return false;
    const int method = game->GetStoredControlMethod(underwater ? kUnderwaterPlayer : kOrdinaryPlayer);
    return game->SetControlMethod(method, 0) != 0;
}

bool GameCharacter::IsVerticalLockOn() const
{
    return false;
}
