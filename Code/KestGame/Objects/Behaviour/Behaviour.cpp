#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/Manager/Game/cGameBase.h"                          // Required for: the control method
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"  // Required for: BehaviourDefinition
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"  // Required for: the slots' active weapons

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestParameterDoc.h"

#include <box2d/box2d.h>

#include <cstdlib>  // Required for: abs()

// ---------------------------------------------------------------------------
// Registries and sizes
// ---------------------------------------------------------------------------

namespace
{
size_t s_LargestBehaviourSize = 0;
size_t s_LargestBehaviourAlignment = alignof(behaviour);

/// The tag behaviours are created with.
const char* const kBehaviourTag = "KestGame/Objects/Behaviour";

/// Builds the class in the block; null (logged) when the block cannot hold it.
behaviour* CreateInBlock(const TypeId& className, void* memory, size_t memorySize)
{
    NodeFactoryBase<behaviour>* factory = NodeTypeRegistry<behaviour>::Instance().Find(className);
    if (!factory)
        return nullptr;
    // Only behaviour factories enter this registry, so each one also knows its alignment.
    const size_t alignment = static_cast<BehaviourFactoryBase*>(factory)->GetNodeAlignment();
    if (!memory || factory->GetNodeSize() > memorySize || (reinterpret_cast<uintptr_t>(memory) % alignment) != 0)
    {
        // Built past the block (or on the heap and then destroyed in place) it would corrupt
        // the character: refuse it.
        KestLog(3, "ERROR: Behaviour '%s' (%u bytes) does not fit the character's behaviour block (%u bytes)!",
                KestStringRef::FindString(className.code) ? KestStringRef::FindString(className.code) : "?",
                unsigned(factory->GetNodeSize()), unsigned(memory ? memorySize : 0));
        return nullptr;
    }
    return factory->Create(kBehaviourTag, memory);
}

/// Sets the owner and runs the common entry with the creation's arguments.
behaviour* Enter(behaviour* created, GameCharacter* owner, const Vector2& velocity)
{
    if (!created)
        return nullptr;
    created->SetOwner(owner);
    if (owner)
        created->OnEnter(velocity, false, false, true, true, true, true);
    return created;
}
} // namespace

size_t LargestBehaviourSize()
{
    return s_LargestBehaviourSize;
}

void RaiseLargestBehaviourSize(size_t size)
{
    if (size > s_LargestBehaviourSize)
        s_LargestBehaviourSize = size;
}

size_t LargestBehaviourAlignment()
{
    return s_LargestBehaviourAlignment;
}

void RaiseLargestBehaviourAlignment(size_t alignment)
{
    if (alignment > s_LargestBehaviourAlignment)
        s_LargestBehaviourAlignment = alignment;
}

BehaviourTypeRegistry& BehaviourTypeRegistry::Instance()
{
    static BehaviourTypeRegistry s_Instance;
    return s_Instance;
}

bool BehaviourTypeRegistry::Register(BehaviourFactoryBase* factory, const TypeId& id)
{
    if (!factory)
    {
        LogError("BehaviourTypeRegistry::Register: no factory given");
        return false;
    }
    if (!m_Factories.insert(FactoryMap::value_type(id, factory)).second)
    {
        LogError("ERROR: Attempting to register a node type with the name of an existing node!");
        return false;
    }
    return true;
}

BehaviourFactoryBase* BehaviourTypeRegistry::Find(const TypeId& id) const
{
    FactoryMap::const_iterator found = m_Factories.find(id);
    return found == m_Factories.end() ? nullptr : found->second;
}

bool RegisterBehaviourTypes(const BehaviourRegistration* rows)
{
    bool allRegistered = true;
    for (; rows && *rows; ++rows)
    {
        if (!(*rows)())
            allRegistered = false;
    }
    return allRegistered;
}

bool DumpBehaviourParameters(FileHandle handle)
{
    ParameterDumpFile file;
    if (!file.SetFile(handle))
        return false;
    const BehaviourTypeRegistry::FactoryMap& factories = BehaviourTypeRegistry::Instance().GetFactories();
    for (BehaviourTypeRegistry::FactoryMap::const_iterator it = factories.begin(); it != factories.end(); ++it)
    {
        behaviour* node = it->second->Create(KEST_ALLOC_TAG, nullptr);
        if (!node)
            continue;
        file.WriteNode("LibraryNode", node);
        DestroyBehaviour(node);
    }
    file.Close();
    return true;
}

behaviour* CreateBehaviour(const TypeId& className, void* memory, size_t memorySize, GameCharacter* owner,
                           const Vector2& velocity)
{
    return Enter(CreateInBlock(className, memory, memorySize), owner, velocity);
}

behaviour* CreateBehaviourOnHeap(const TypeId& className, GameCharacter* owner, const Vector2& velocity)
{
    return Enter(NodeTypeRegistry<behaviour>::Instance().Create(kBehaviourTag, className, nullptr), owner,
                 velocity);
}

void DestroyBehaviour(behaviour* current)
{
    if (!current)
        return;
    if (current->m_bHeapOwned)
        delete current;
    else
        current->~behaviour();
}

// ---------------------------------------------------------------------------
// Calls into parts of the game other units provide
// ---------------------------------------------------------------------------

namespace
{
/// Whether the game holds back the player's control input (cut scenes, tutorials).
bool IsControlInputSuspended()
{
    return false;
}

/// The level HUD's analogue stick follows the player's behaviour; no HUD stick yet.
void ApplyAnalogueStick(GameCharacter* owner, bool uses)
{
    (void)owner;
    (void)uses;
}

/// The owner's gesture thresholds back to the game settings' values; the gesture handler
/// comes with the touch controls.
void ResetGestureThresholds(GameCharacter* owner)
{
    (void)owner;
}

/// The owner's attached effect nodes are dropped when a new scene graph is hung.
void ClearAttachedNodes(GameCharacter* owner)
{
    (void)owner;
}

/// Whether the owner draws a skeletal mesh (the mesh container's); none yet.
bool HasSkeletalMesh(GameCharacter* owner)
{
    (void)owner;
    return false;
}

/// A weapon's backpack node leaves its parent with the weapon; the backpacks come with the
/// player's arms.
void DetachWeaponBackpack(WeaponHandle* weapon)
{
    (void)weapon;
}

/// The jump's flick sound, then the dust at the rear foot (only while grounded).
void PlayJumpEffects(GameCharacter* owner)
{
    owner->PlayFlick();
    owner->SpawnJumpDust();
}

/// The active weapon of each of the owner's two slots leaves its parent node.
void DetachOwnerWeapons(GameCharacter* owner)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        WeaponHandle* weapon = owner->GetWeaponSlot(slot).GetActiveWeapon();
        if (!weapon)
            continue;
        if (weapon->GetParent())
            weapon->SetParent(nullptr);
        DetachWeaponBackpack(weapon);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// behaviour
// ---------------------------------------------------------------------------

behaviour::behaviour()
    : m_Owner(nullptr), m_TargetRotation(0.0f), m_CurrentRotation(0.0f), m_AirTime(0.0f)
{
    m_bManaged = true;
}

behaviour::~behaviour()
{
    if (m_Owner)
    {
        if (KestSceneNode* root = m_Owner->GetSceneGraphRoot())
        {
            if (root != m_Owner)
            {
                root->SetParent(nullptr);
                root->Stop();
            }
        }
        DetachOwnerWeapons(m_Owner);
    }
    // The arm nodes go back under the parents they had before the arms were set up.
    for (int side = 0; side < 2; ++side)
    {
        KestSceneNode* arm = m_ArmRig[kRigRightArm + side].Get();
        KestSceneNode* previous = m_ArmRig[kRigRightArmPreviousParent + side].Get();
        if (arm && previous && arm->GetParent() != previous)
            arm->SetParent(previous);
    }
    for (int i = 0; i < kArmRigNodeCount; ++i)
        m_ArmRig[i].Reset();
    m_RightArmSprite.Reset();
    m_LeftArmSprite.Reset();
    m_BodySprite.Reset();
    m_Mesh.Reset();
}

KestMeshHandle* behaviour::GetMeshHandle()
{
    if (!m_Mesh.Get())
    {
        KestMeshHandle* mesh = new KestMeshHandle();
        mesh->m_bManaged = true;
        mesh->m_bHeapOwned = true;
        m_Mesh.Set(mesh);
    }
    return m_Mesh.Get();
}

const TypeId* behaviour::StaticType()
{
    static const TypeName s_Type("behaviour");
    return &s_Type.id;
}

void behaviour::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                        bool restartBody, bool fixedRotation, bool faceVelocity)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    if (owner->IsPlayer())
        ApplyAnalogueStick(owner, UsesAnalogueStick());

    const float* position = owner->GetWorldPosition();
    m_EnterPosition = Vector2(position[0], position[1]);

    b2Body* body = owner->GetBox2DBody();
    if (body)
        body->SetGravityScale(ignoreGravity ? 0.0f : 1.0f);
    if (leaveGround)
        owner->SetGrounded(false);
    if (owner->IsGrounded())
        m_AirTime = 0.0f;

    static const TypeName s_AirSpecial("AirSpecial");
    if (GetKeyId().id == s_AirSpecial.id)
    {
        owner->SetAirSpecialCount(owner->GetAirSpecialCount() + 1);
    }
    else if (owner->IsGrounded())
    {
        owner->SetAirSpecialCount(0);
        owner->SetJumpCount(0);
        owner->SetSideKickAvailable(true);
    }

    owner->SetVelocity(velocity, BlendsVelocity(), false);
    if (faceVelocity)
    {
        if (velocity.x < 0.0f)
            owner->SetFacing(-1);
        else if (velocity.x > 0.0f)
            owner->SetFacing(1);
    }

    owner->SetScale(1.0f);
    owner->SetRotation(0.0f);
    if (body && body->GetType() != b2_staticBody)
        body->SetAngularVelocity(0.0f);

    ResetGestureThresholds(owner);
    owner->SetHitReaction(false);

    if (body && body->IsFixedRotation() != fixedRotation)
        body->SetFixedRotation(fixedRotation);  // Box2D resets the mass data itself
    owner->WakeBody();
    if (body)
        body->SetTransform(body->GetPosition(), 0.0f);

    if (!KeepsChestContact() || BlocksFiring())
        owner->ResetChestContact();

    AttachSceneGraph(mirrorBody, restartBody);

    if (!HasSkeletalMesh(owner))
    {
        if (KestSpriteHandle* sprite = m_BodySprite.Get())
            sprite->UpdateDepthSort();
        KestSpriteHandle* arms[2] = {m_RightArmSprite.Get(), m_LeftArmSprite.Get()};
        for (int i = 0; i < 2; ++i)
        {
            if (!arms[i])
                continue;
            arms[i]->SetParent(nullptr);
            arms[i]->UpdateDepthSort();
        }
        EquipWeapons();
    }

    owner->PauseEmitters(true);
    owner->PauseSceneNodeResources(true);
}

void behaviour::AttachSceneGraph(bool mirrorBody, bool restartBody)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    BehaviourDefinition* definition = owner->GetCurrentBehaviourDefinition();
    if (definition && definition->HasSceneGraph())
    {
        ClearAttachedNodes(owner);
        KestStrongRef<KestSceneNode> copy = definition->GetSceneGraph()->Copy();
        owner->SetSceneGraphRoot(copy.Get());
    }

    KestSceneNode* root = owner->GetSceneGraphRoot();
    if (!root || root == owner || root->GetState() == kSceneNodeStopped)
        return;
    root->Play();
    FindBodyAndSockets();
    ResetBodySprite(mirrorBody, restartBody);

    float footY = 0.0f;
    CharacterDefinition* character = owner->GetCharacterDefinition();
    if (character && character->m_bOffsetSpriteToFootPos)
        footY = owner->GetBottomCentre().y;
    m_TargetRotation = 0.0f;
    m_CurrentRotation = 0.0f;
    root->SetPosition(0.0f, footY, 0.0f);

    if (root->GetParent() != owner)
        root->SetParent(owner);
    root->SetRotationDegrees(m_CurrentRotation);
    root->UpdateDepthSort();
}

bool behaviour::TurnAround(bool flipVelocity, bool mirrorBody)
{
    GameCharacter* owner = m_Owner;
    CharacterDefinition* definition = owner ? owner->GetCharacterDefinition() : nullptr;
    if (!definition || !definition->m_bCanSwitchDirection)
        return false;
    owner->FlipFacing();
    if (flipVelocity)
    {
        Vector2 velocity = owner->GetCharacterVelocity();
        velocity.x = -velocity.x;
        owner->SetVelocity(velocity, false, false);
    }
    if (mirrorBody)
    {
        if (KestSpriteHandle* sprite = m_BodySprite.Get())
            sprite->SetScale(owner->GetFacing() == -1 ? -1.0f : 1.0f, 1.0f);
    }
    return true;
}

void behaviour::Jump(const Vector2& velocity)
{
    GameCharacter* owner = m_Owner;
    if (!owner || !owner->Jump(velocity))
        return;
    owner->ResetChestContact();
    PlayJumpEffects(owner);
    owner->RefreshBodyContacts();
}

void behaviour::AirJump(const Vector2& velocity)
{
    GameCharacter* owner = m_Owner;
    if (!owner || !owner->Jump(velocity))
        return;
    PlayJumpEffects(owner);
}

void behaviour::GetOwnerWorldPosition(float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!m_Owner)
        return;
    const Matrix4& world = m_Owner->GetWorldMatrix();
    for (int i = 0; i < 4; ++i)
        out[i] = world.m[12 + i];
}

void behaviour::UpdateRotation()
{
    KestSceneNode* root = m_Owner ? m_Owner->GetSceneGraphRoot() : nullptr;
    if (!root || root == m_Owner)
        return;
    const float difference = m_TargetRotation - m_CurrentRotation;
    if (int(difference) != 0)
    {
        KestTimer* timer = m_Owner->GetBoundTimer();
        const float step = timer ? timer->GetStep() : 0.0f;
        m_CurrentRotation += HalfLifeBlend(GetRotationHalfLife(), step) * difference;
    }
    else if (difference != 0.0f)
    {
        m_CurrentRotation = m_TargetRotation;
    }
    else
    {
        return;
    }
    root->SetRotationDegrees(m_CurrentRotation);
}

void behaviour::UpdateInput()
{
    ProcessControlInput();
    UpdateRotation();
    UpdateArmAim();
    if (!m_Owner)
        return;
    if (m_Owner->IsGrounded())
    {
        m_AirTime = 0.0f;
    }
    else
    {
        KestTimer* timer = m_Owner->GetBoundTimer();
        m_AirTime += timer ? timer->GetStep() : 0.0f;
    }
}

void behaviour::ProcessControlInput()
{
    if (!AcceptsInput() || IsControlInputSuspended())
        return;
    cGameBase* game = GetGame();
    const int method = game ? game->GetControlMethod() : kControlGesture;
    switch (method)
    {
    case kControlGesture:
        UpdateGestureInput(m_Owner ? m_Owner->GetGestureCode() : 6);
        break;
    case kControlVirtualPad:
        UpdateVirtualPadInput();
        break;
    case kControlJoystick:
        UpdateJoystickInput();
        break;
    case kControlTilt:
        UpdateTiltInput();
        break;
    default:
        KestLog(1, "Control Method not supported!");
        break;
    }
}

// ---------------------------------------------------------------------------
// Arms, weapons and aiming
// ---------------------------------------------------------------------------
//
// The body sprite is found here; the arm rig, the weapons and the aiming come with the
// player's arms and weapon slots and do nothing until then.

void behaviour::FindBodyAndSockets()
{
    m_BodySprite.Reset();
    KestSceneNode* root = m_Owner ? m_Owner->GetSceneGraphRoot() : nullptr;
    if (!root)
        return;
    KestSceneNode* main = root->FindChild(TypeId("main"), 1, TypeId());
    if (!main)
        return;
    KestSceneNode* body = main->FindChild(TypeId("body"), 1, TypeId());
    if (body && *body->GetType() == *KestSpriteHandle::StaticType())
        m_BodySprite.Set(static_cast<KestSpriteHandle*>(body));
}

void behaviour::ResetBodySprite(bool mirror, bool restart)
{
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (!sprite || !m_Owner)
        return;
    if (mirror)
        sprite->SetScale(m_Owner->GetFacing() == -1 ? -1.0f : 1.0f, 1.0f);
    if (restart)
    {
        sprite->ResetFrame();
        sprite->RestartAnimation();
    }
}

bool behaviour::Aim(bool allowTurn)
{
    (void)allowTurn;
    return false;
}

void behaviour::UpdateArmAim() {}

void behaviour::RestoreArms(bool right, bool left)
{
    (void)right;
    (void)left;
}

void behaviour::SetUpArms(int32_t armType, bool skipRight, bool skipLeft)
{
    (void)armType;
    (void)skipRight;
    (void)skipLeft;
}

void behaviour::AttachWeaponToHand(GameObject* weapon, int32_t hand, int32_t depth)
{
    (void)weapon;
    (void)hand;
    (void)depth;
}

bool behaviour::AttachBackpack(GameObject* weapon)
{
    (void)weapon;
    return false;
}

void behaviour::EquipWeapons() {}

// ---------------------------------------------------------------------------
// ChestContactTimer
// ---------------------------------------------------------------------------

void ChestContactTimer::Start(KestNode* chestObject, const Vector2& chestPosition)
{
    chest.Set(chestObject);
    position = chestPosition;
    active = true;
}

void ChestContactTimer::Reset()
{
    remaining = duration;
    active = false;
    expired = false;
    elapsed = 0.0f;
    position = Vector2(0.0f, 0.0f);
}

void ChestContactTimer::ClearIfChest(KestNode* chestObject)
{
    if (chestObject && chest.Get() == chestObject)
        chest.Reset();
}

void ChestContactTimer::Update(float frameSeconds)
{
    if (remaining > 0.0f)
    {
        remaining -= frameSeconds;
    }
    else if (active)
    {
        elapsed += frameSeconds;
    }
    else
    {
        expired = true;
        chest.Reset();
        elapsed = 0.0f;
    }
}
