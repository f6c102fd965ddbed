#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/Manager/Game/cGameBase.h"                          // Required for: the control method
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"  // Required for: BehaviourDefinition
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"      // Required for: aiming's touches and targets
#include "KestGame/Objects/Input/GestureHandler.h"                // Required for: the entry's thresholds
#include "KestGame/Systems/Weapon/WeaponHandle.h"  // Required for: the slots' active weapons
#include "KestGame/Systems/WeaponSystem.h"         // Required for: WeaponInfo

#include "KestEngine/Base/IO/KestInput.h"  // Required for: the joystick the aiming reads
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestParameterDoc.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>  // Required for: abs()
#include <cstring>
#include <vector>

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

/// Whether the owner draws a skeletal mesh (through its mesh container).
bool HasSkeletalMesh(GameCharacter* owner)
{
    return owner && owner->HasMeshContainer();
}

/// A weapon's backpack node leaves its parent with the weapon.
void DetachWeaponBackpack(WeaponHandle* weapon)
{
    KestSceneNode* backpack = weapon->GetBackpack();
    if (backpack && backpack->GetParent())
        backpack->SetParent(nullptr);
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
    : m_Owner(nullptr),
      m_TargetRotation(0.0f),
      m_CurrentRotation(0.0f),
      m_AirTime(0.0f),
      m_TimeInBehaviour(0.0f),
      m_AimTouch(0),
      m_AimTouchHoldTime(0.0f),
      m_AimTouchPoint(0.0f, 0.0f),
      m_bAimTouchDown(false),
      m_bAimSwitchLatched(false)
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
    // Released in this order; most are empty (a switch without arms), which costs no call.
    for (int i = 0; i < kArmRigNodeCount; ++i)
        if (m_ArmRig[i])
            m_ArmRig[i].Reset();
    if (m_RightArmSprite)
        m_RightArmSprite.Reset();
    if (m_LeftArmSprite)
        m_LeftArmSprite.Reset();
    if (m_BodySprite)
        m_BodySprite.Reset();
    if (m_Mesh)
        m_Mesh.Reset();
    if (m_SceneGraph)
        m_SceneGraph.Reset();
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
    GameObjectServices* services = GetGameObjectServices();
    if (owner->IsPlayer())
        services->SetHudStickActive(UsesAnalogueStick() ? 1 : 0);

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

    if (GestureHandler* gestures = services->GetGestureHandler(owner))
        gestures->ResetThresholds();
    owner->SetHitReaction(false);

    if (body && body->IsFixedRotation() != fixedRotation)
        body->SetFixedRotation(fixedRotation);  // Box2D resets the mass data itself
    owner->WakeBody();
    // Upright already, the body keeps its place in the broad phase.
    if (body && body->GetAngle() != 0.0f)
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
        owner->ClearMaskedSprites();
        // The character's own copy, restored when it has entered this behaviour before.
        KestStrongRef<KestSceneNode> copy = owner->TakeBehaviourSceneGraph(definition->GetSceneGraph());
        owner->SetSceneGraphRoot(copy.Get());
    }

    KestSceneNode* root = owner->GetSceneGraphRoot();
    if (!root || root == owner || root->GetState() == kSceneNodeStopped)
        return;
    m_SceneGraph.Set(root);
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
    KestTimer* timer = m_Owner->GetBoundTimer();
    const float step = timer ? timer->GetStep() : 0.0f;
    m_AirTime = m_Owner->IsGrounded() ? 0.0f : m_AirTime + step;
    m_TimeInBehaviour += step;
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
// The arm sets hang under the owner's scene-node resource "Attachments", one per arm type;
// the arms move onto the body sprite's sockets and the weapons into their hands.

namespace
{
const TypeId kMainName('m', 'a', 'i', 'n');
const TypeId kBodyName('b', 'o', 'd', 'y');
const TypeId kDefaultArms('d', 'e', 'f', 'a');
/// Arm clamps, degrees from the rest direction.
const float kPlayerArmClamp = 75.0f;
const float kArmClamp = 55.0f;

/// The weapon's definition record, or null when it is not bound to a weapon definition.
const WeaponInfo* WeaponDefinitionOf(const WeaponHandle* weapon)
{
    GameObjectInfo* definition = weapon ? weapon->GetDefinition() : nullptr;
    return definition ? definition->AsWeaponInfo() : nullptr;
}

/// The arm set a weapon asks for; the empty id (which names no set) without a definition.
TypeId ArmTypeOf(const WeaponHandle* weapon)
{
    const WeaponInfo* definition = WeaponDefinitionOf(weapon);
    return definition ? definition->m_ArmType : TypeId(0u, 0u);
}

bool IsTwoHanded(const WeaponHandle* weapon)
{
    const WeaponInfo* definition = WeaponDefinitionOf(weapon);
    return definition && definition->m_bTwoHanded;
}

/// The first node below root (depth first, root excluded) with the name and exactly the type.
KestSceneNode* FindNamedBelow(KestSceneNode* root, const TypeId& name, const TypeId& type)
{
    if (!root)
        return nullptr;
    const int count = root->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        KestSceneNode* child = root->GetChild(i);
        if (!child)
            continue;
        if (child->GetName() == name && *child->GetType() == type)
            return child;
        if (KestSceneNode* found = FindNamedBelow(child, name, type))
            return found;
    }
    return nullptr;
}

KestSpriteHandle* FindSpriteBelow(KestSceneNode* root, const TypeId& name)
{
    return static_cast<KestSpriteHandle*>(FindNamedBelow(root, name, *KestSpriteHandle::StaticType()));
}

/// A weapon's backpack node (its copy of the definition's "Backpack" graph); null when the
/// definition names none (the copy is then empty).
KestSceneNode* WeaponBackpackNode(WeaponHandle* weapon)
{
    KestSceneNode* backpack = weapon ? weapon->GetBackpack() : nullptr;
    return backpack && backpack->GetChildCount() > 0 ? backpack : nullptr;
}

/// Whether the body sprite's sheet is drawn mirrored (its flip-x flag).
bool IsSheetMirrored(KestSpriteHandle* sprite)
{
    SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    return sheet && sheet->IsFlipX();
}

/// The joystick's dead zone on the aiming axes.
const float kAimDeadZone = 0.2f;
/// The joystick's auto-target button.
const int kAutoTargetButton = 4;
/// The corner of the touch-control pad (camera 1 units) whose touches steer, not aim.
const float kPadCorner = 100.0f;
/// Squared radii of the tap's target search and of the aim hint.
const float kTapTargetRadiusSq = 90000.0f;
const float kAimHintRadiusSq = 78400.0f;
/// A release of the aiming touch held for less than this is a tap (seconds).
const float kTapTime = 0.25f;

Vector2 WorldXY(GameObject* object)
{
    const float* at = object->GetWorldPosition();
    return Vector2(at[0], at[1]);
}

/// The angle of the offset from +Y in degrees, as the overhead queries measure it.
float AngleFromUp(const Vector2& offset)
{
    return std::fabs(std::atan2(offset.y, offset.x) * (180.0f / kPi) - 90.0f);
}

/// The character that no aim may pick: the one named "HUI", or null.
GameCharacter* FindUntargetableCharacter(GameObjectServices* services)
{
    static const TypeName s_Hui("HUI");
    return services->FindLiveCharacter(s_Hui);
}

/// The exclusions of the aim queries: the owner, "HUI" and the extra object when given.
void AimExclusions(GameObjectServices* services, GameCharacter* owner, GameObject* extra,
                   std::vector<GameObject*>* objects, std::vector<GameCharacter*>* characters)
{
    objects->push_back(owner);
    characters->push_back(owner);
    if (GameCharacter* hui = FindUntargetableCharacter(services))
    {
        objects->push_back(hui);
        characters->push_back(hui);
    }
    if (extra)
    {
        objects->push_back(extra);
        if (GameCharacter* character = extra->AsCharacter())
            characters->push_back(character);
    }
}

/// The engine's fast length: a bit-pattern first estimate and one combined Newton step.
float FastVectorLength(const Vector2& v)
{
    const float m = v.x * v.x + v.y * v.y;
    if (!(m > 0.0f))
        return 0.0f;
    int32_t bits;
    std::memcpy(&bits, &m, sizeof(bits));
    bits = (bits >> 1) + (127 << 22);
    float g;
    std::memcpy(&g, &bits, sizeof(g));
    const float t = g + m / g;
    return m / t + t / 4.0f;
}

/// The body sprite of a character's scene graph: the sprite node "body" under its "main" node.
KestSpriteHandle* BodySpriteOf(KestSceneNode* root)
{
    KestSceneNode* main = root ? root->FindChild(kMainName, 1, TypeId()) : nullptr;
    KestSceneNode* body = main ? main->FindChild(kBodyName, 1, TypeId()) : nullptr;
    if (!body || *body->GetType() != *KestSpriteHandle::StaticType())
        return nullptr;
    return static_cast<KestSpriteHandle*>(body);
}
} // namespace

void behaviour::PrepareSockets(KestSceneNode* root)
{
    KestSpriteHandle* sprite = BodySpriteOf(root);
    if (!sprite)
        return;
    for (const char* name : {"RightArmSocket", "LeftArmSocket"})
    {
        KestSceneNode* socket = sprite->GetLocatorNode(name);
        if (!socket)
            continue;
        // An arm set is mounted on the socket: its child list takes its first nodes now too.
        KestList& children = socket->GetChildren().GetList();
        if (children.GetTotal() == 0)
            children.GetPool().AllocateNodeBlock(4);
    }
}

void behaviour::FindBodyAndSockets()
{
    m_BodySprite.Reset();
    m_ArmRig[kRigRightArmSocket].Reset();
    m_ArmRig[kRigLeftArmSocket].Reset();
    KestSceneNode* root = m_Owner ? m_Owner->GetSceneGraphRoot() : nullptr;
    if (!root)
        return;
    if (KestSpriteHandle* sprite = BodySpriteOf(root))
    {
        m_BodySprite.Set(sprite);
        m_ArmRig[kRigRightArmSocket].Set(sprite->GetLocatorNode("RightArmSocket"));
        m_ArmRig[kRigLeftArmSocket].Set(sprite->GetLocatorNode("LeftArmSocket"));
    }
    // The owner's hit-tested sprites are those of the scene graph now hung.
    if (root != m_Owner)
        m_Owner->RebuildMaskedSprites(root);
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

void behaviour::SetUpArms(const TypeId& armType, bool skipRight, bool skipLeft)
{
    KestSceneNode* attachments = m_Owner ? m_Owner->FindSceneNodeResource("Attachments") : nullptr;
    if (!attachments)
        return;
    KestSceneNode* armSet = attachments->FindChild(armType, 1, TypeId());
    if (!armSet)
        return;
    for (int side = 0; side < 2; ++side)
    {
        if (side == 0 ? skipRight : skipLeft)
            continue;
        const TypeId armName = side == 0 ? TypeId('r', 'i', 'g', 'h') : TypeId('l', 'e', 'f', 't');
        const TypeId gripName = side == 0 ? TypeId('l', 'h', 'a', 'n') : TypeId('r', 'h', 'a', 'n');
        KestSceneNode* armNode = FindNamedBelow(armSet, armName, *KestSceneNode::StaticType());
        KestSpriteHandle* armSprite = FindSpriteBelow(armSet, armName);
        KestSceneNode* searchStart = nullptr;
        KestSpriteHandle* grip = nullptr;
        KestSceneNode* pivot = nullptr;
        KestSceneNode* wrist = nullptr;
        if (armSprite)
        {
            if (!armNode)
                armNode = armSprite;
            grip = FindSpriteBelow(armSprite, gripName);
            pivot = armSprite->GetLocatorNode("Pivot");
            wrist = armSprite->GetLocatorNode("Wrist");
            searchStart = armSprite;
        }
        else if (armNode)
        {
            grip = FindSpriteBelow(armNode, gripName);
            searchStart = armNode;
        }
        else
        {
            continue;
        }
        KestSpriteHandle* handSprite = FindSpriteBelow(searchStart, TypeId('h', 'a', 'n', 'd'));
        KestSceneNode* hand = handSprite ? handSprite->GetLocatorNode("Hand") : nullptr;
        if (!hand)
            hand = armNode;

        m_ArmRig[kRigRightArm + side].Set(armNode);
        (side == 0 ? m_RightArmSprite : m_LeftArmSprite).Set(armSprite);
        m_ArmRig[kRigRightHand + side].Set(hand);
        m_ArmRig[kRigRightPivot + side].Set(pivot);
        m_ArmRig[kRigRightWrist + side].Set(wrist);
        m_ArmRig[kRigRightGrip + side].Set(grip);

        KestSceneNode* socket = m_ArmRig[kRigRightArmSocket + side].Get();
        if (socket)
        {
            m_ArmRig[kRigRightArmPreviousParent + side].Set(armNode->GetParent());
            if (armNode->GetParent() != socket)
                armNode->SetParent(socket);
            armNode->UpdateDepthSort();
            armNode->Play();
            armNode->SetRotationDegrees(0.0f);
        }
    }
}

void behaviour::RestoreArms(bool right, bool left)
{
    for (int side = 0; side < 2; ++side)
    {
        if (side == 0 ? !right : !left)
            continue;
        KestSceneNode* arm = m_ArmRig[kRigRightArm + side].Get();
        KestSceneNode* previous = m_ArmRig[kRigRightArmPreviousParent + side].Get();
        if (arm && previous && arm->GetParent() != previous)
        {
            arm->SetParent(previous);
            arm->UpdateDepthSort();
        }
        m_ArmRig[kRigRightArmPreviousParent + side].Reset();
        m_ArmRig[kRigRightArm + side].Reset();
        (side == 0 ? m_RightArmSprite : m_LeftArmSprite).Reset();
        m_ArmRig[kRigRightHand + side].Reset();
        m_ArmRig[kRigRightPivot + side].Reset();
        m_ArmRig[kRigRightWrist + side].Reset();
        m_ArmRig[kRigRightGrip + side].Reset();
    }
}

void behaviour::AttachWeaponToHand(GameObject* weapon, KestSceneNode* hand, int32_t depth)
{
    if (!weapon || !hand)
        return;
    if (weapon->GetParent() != hand)
        weapon->SetParent(hand);
    KestSceneNode* root = weapon->GetSceneGraphRoot();
    (root ? root : weapon)->SetDepth(depth);
}

bool behaviour::AttachBackpack(GameObject* weapon)
{
    KestSceneNode* backpack =
        weapon && *weapon->GetType() == *WeaponHandle::StaticType() ? WeaponBackpackNode(static_cast<WeaponHandle*>(weapon))
                                                                     : nullptr;
    KestSpriteHandle* body = m_BodySprite.Get();
    KestSceneNode* locator = body && backpack ? body->GetLocatorNode("Backpack") : nullptr;
    if (!locator)
        return false;
    if (backpack->GetParent() != locator)
        backpack->SetParent(locator);
    backpack->UpdateDepthSort();
    return true;
}

bool behaviour::MountWeapon(WeaponHandle* weapon, int side, bool skipRight, bool skipLeft)
{
    if (!m_ArmRig[kRigRightArmSocket + side].Get())
    {
        // No socket to hold it: a paused weapon rather than one shown loose.
        weapon->Pause();
        return false;
    }
    SetUpArms(ArmTypeOf(weapon), skipRight, skipLeft);
    AttachWeaponToHand(weapon, m_ArmRig[kRigRightHand + side].Get(), side == 0 ? 2 : -2);
    weapon->Play();
    return true;
}

void behaviour::EquipWeapons()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    for (int side = 0; side < 2; ++side)
    {
        KestSceneNode* arm = m_ArmRig[kRigRightArm + side].Get();
        KestSceneNode* previous = m_ArmRig[kRigRightArmPreviousParent + side].Get();
        if (arm && previous)
        {
            if (arm->GetParent() != previous)
                arm->SetParent(previous);
            arm->UpdateDepthSort();
        }
    }
    for (int slot = 0; slot < 2; ++slot)
    {
        WeaponSlot& weapons = owner->GetWeaponSlot(slot);
        weapons.SelectGroup(weapons.GetSelectedGroup());
    }
    WeaponHandle* right = owner->GetWeaponSlot(0).GetActiveWeapon();
    WeaponHandle* left = owner->GetWeaponSlot(1).GetActiveWeapon();
    if (KestSceneNode* attachments = owner->FindSceneNodeResource("Attachments"))
    {
        attachments->Pause();
        RestoreArms(true, true);
    }

    if (right && IsTwoHanded(right))
    {
        MountWeapon(right, 0, false, false);
    }
    else if (left && IsTwoHanded(left))
    {
        MountWeapon(left, 1, false, false);
    }
    else
    {
        if (right)
            MountWeapon(right, 0, false, true);
        if (left)
            MountWeapon(left, 1, true, false);
        if (!m_ArmRig[kRigRightArm].Get())
            SetUpArms(kDefaultArms, false, true);
        if (!m_ArmRig[kRigLeftArm].Get())
            SetUpArms(kDefaultArms, true, false);
    }

    if (!(right && AttachBackpack(right)) && left)
        AttachBackpack(left);
    UpdateArmAim();
}

float behaviour::ComputeArmAngle(int slot) const
{
    GameCharacter* owner = m_Owner;
    const float facing = float(owner->GetFacing());
    WeaponHandle* weapon = owner->GetWeaponSlot(slot).GetActiveWeapon();
    const bool setupLeft = weapon && weapon->IsSetupDirectionLeft();
    Vector2 direction = owner->GetWeaponSlotAimDirection(slot);
    direction.x *= facing;
    if (setupLeft)
        direction.x = -direction.x;
    float angle = direction.GetAngleDegrees() + GetArmAngleOffset();
    if (IsSheetMirrored(m_BodySprite.Get()) && owner->GetFacing() == -1)
        angle = Vector2(-1.0f, 0.0f).SignedAngleTo(direction) * 180.0f / kPi;
    const float clamp = owner->IsPlayer() ? kPlayerArmClamp : kArmClamp;
    angle = std::max(-clamp, std::min(clamp, angle));
    return setupLeft ? -angle : angle;
}

void behaviour::UpdateArmAim()
{
    if (!m_Owner)
        return;
    for (int side = 0; side < 2; ++side)
    {
        KestSceneNode* arm = m_ArmRig[kRigRightArm + side].Get();
        if (!arm)
            continue;
        const float angle = ComputeArmAngle(side);
        KestSceneNode* socket = m_ArmRig[kRigRightArmSocket + side].Get();
        // The grip of the other arm: 'rhan' for the right arm, 'lhan' for the left.
        KestSceneNode* otherGrip = m_ArmRig[kRigLeftGrip - side].Get();
        KestSceneNode* pivot = m_ArmRig[kRigRightPivot + side].Get();
        KestSceneNode* wrist = m_ArmRig[kRigRightWrist + side].Get();
        KestSpriteHandle* armSprite = side == 0 ? m_RightArmSprite.Get() : m_LeftArmSprite.Get();
        KestSpriteHandle* body = m_BodySprite.Get();
        if (!socket || !otherGrip || !pivot || !wrist || !armSprite || !body)
        {
            arm->SetRotationDegrees(angle);
            continue;
        }
        // Two hands on one weapon: the arm stretches from its socket to the other arm's grip.
        const float* wristAt = wrist->GetPosition();
        const float* pivotAt = pivot->GetPosition();
        const Vector2 h(wristAt[0] - pivotAt[0], wristAt[1] - pivotAt[1]);
        const float restAngle = h.GetAngleDegrees();
        const float* gripWorld = otherGrip->GetWorldPosition();
        const float* socketWorld = socket->GetWorldPosition();
        Matrix4 inverse = body->GetWorldMatrix();
        inverse.Invert();
        Vector4 local;
        TransformDirection(local, inverse,
                           Vector3(gripWorld[0] - socketWorld[0], gripWorld[1] - socketWorld[1], 0.0f));
        const Vector2 v(local.x, local.y);
        const float reachAngle = v.GetAngleDegrees();
        const float restLength = FastVectorLength(h);
        const float stretch = restLength > 0.0f ? FastVectorLength(v) / restLength : 1.0f;
        Matrix4* matrix = armSprite->GetLocalMatrix();
        const float translation[3] = {matrix->m[12], matrix->m[13], matrix->m[14]};
        Matrix4 turned(MakeRotationDegrees(0.0f, 0.0f, restAngle), Matrix4::MakeScale(1.0f, stretch, 1.0f));
        Matrix4 result(turned, MakeRotationDegrees(0.0f, 0.0f, -reachAngle));
        result.m[12] = translation[0];
        result.m[13] = translation[1];
        result.m[14] = translation[2];
        armSprite->SetLocalMatrix(result);
        KestSceneNode* grip = otherGrip;
        if (reachAngle < -185.0f || reachAngle > -10.0f)
        {
            armSprite->Pause();
            grip->Pause();
        }
        else if (reachAngle > -165.0f)
        {
            armSprite->Play();
            grip->Play();
        }
    }
}

Vector2 behaviour::GetBodySize() const
{
    if (!m_Owner)
        return Vector2(0.0f, 0.0f);
    float width = 0.0f;
    float height = 0.0f;
    if (m_BodySprite.Get())
        m_Owner->GetSpriteExtents(&width, &height);
    if (width > 0.0f || height > 0.0f)
        return Vector2(width, height);
    KestSceneNode* root = m_Owner->GetSceneGraphRoot();
    if (!root)
        return Vector2(0.0f, 0.0f);
    Vector3 minimum, maximum;
    root->CalculateBounds(minimum, maximum);
    return Vector2(std::max(0.0f, maximum.x - minimum.x), std::max(0.0f, maximum.y - minimum.y));
}

bool behaviour::GetSlotMuzzle(int slot, Vector2* out) const
{
    WeaponHandle* weapon = m_Owner ? m_Owner->GetWeaponSlot(slot).GetActiveWeapon() : nullptr;
    if (!weapon)
        return false;
    // The muzzle locator (or muzzle effect); a weapon without either shoots from its node.
    Vector4 muzzle;
    Vector2 at;
    if (weapon->GetMuzzlePosition(&muzzle))
        at = Vector2(muzzle.x, muzzle.y);
    else
        at = WorldXY(weapon);
    if (out)
        *out = at;
    return true;
}

float behaviour::GetSlotLaunchForce(int slot) const
{
    WeaponHandle* weapon = m_Owner ? m_Owner->GetWeaponSlot(slot).GetActiveWeapon() : nullptr;
    const WeaponInfo* definition = WeaponDefinitionOf(weapon);
    return definition ? definition->m_LaunchForce : 0.0f;
}

bool behaviour::LeadAim(int slot, GameObject* target, const Vector2& origin)
{
    if (!m_Owner || !target)
        return false;
    const float* at = target->GetWorldPosition();
    const Vector2 targetAt(at[0], at[1]);
    const Vector2 targetVelocity = target->GetVelocity();
    const float speed = GetSlotLaunchForce(slot) + std::fabs(m_Owner->GetCharacterVelocity().x);
    const Vector2 difference = targetAt - origin;
    const float distance = std::sqrt(difference.x * difference.x + difference.y * difference.y);
    // A weapon without launch force on a standing owner has no lead (no division by 0).
    const float t = speed > 0.0f ? distance / speed : 0.0f;
    const Vector2 lead(targetAt.x + t * targetVelocity.x, targetAt.y);
    Vector2 direction = lead - origin;
    direction.Normalise();
    if (slot == 0)
        m_Owner->SetFirstWeaponSlotAim(direction, lead);
    else
        m_Owner->SetSecondWeaponSlotAim(direction, lead);
    return true;
}

bool behaviour::Aim(bool allowTurn)
{
    (void)allowTurn;
    GameCharacter* owner = m_Owner;
    GameObjectServices* services = GetGameObjectServices();
    if (!owner || !services->IsAimingSwitchOn())
        return false;
    if (services->GetControlMethod() == kControlJoystick)
    {
        KestJoystick* joystick = owner->IsPlayer() ? services->GetPlayerJoystick(owner) : nullptr;
        if (joystick)
            AimByJoystick(joystick);
    }
    else
    {
        ChooseAimTouch();
        TouchAim();
    }
    return true;
}

void behaviour::AimByJoystick(KestJoystick* joystick)
{
    GameCharacter* owner = m_Owner;
    GameObjectServices* services = GetGameObjectServices();
    const float x = joystick->GetAxis(0);
    const float y = joystick->GetAxis(1);
    const bool deflected = std::fabs(x) > kAimDeadZone || std::fabs(y) > kAimDeadZone;
    const bool vertical = std::fabs(y) > kAimDeadZone;
    if (!vertical)
        m_bAimSwitchLatched = false;
    const float facing = float(owner->GetFacing());
    Vector2 direction(facing, 0.0f);
    if (deflected)
    {
        direction = Vector2(facing, y);
        direction.Normalise();
    }
    const Vector2 none(0.0f, 0.0f);
    owner->SetFirstWeaponSlotAim(direction, none);
    owner->SetSecondWeaponSlotAim(direction, none);

    if (!joystick->IsButtonPressed(kAutoTargetButton, 0))
    {
        owner->SetTarget(nullptr);
        return;
    }
    const Vector2 at = WorldXY(owner);
    const int side = owner->GetFacing() == -1 ? 1 : 0;
    GameObject* target = owner->GetTarget();
    if (target && !target->IsBodyActive())
        target = nullptr;
    std::vector<GameObject*> objectExclusions;
    std::vector<GameCharacter*> characterExclusions;
    if (!target)
    {
        // The candidate closest to straight up on the facing side, of the objects and of the
        // characters.
        AimExclusions(services, owner, nullptr, &objectExclusions, &characterExclusions);
        GameObject* object = services->FindLiveObjectAbove(at, side, &objectExclusions);
        GameCharacter* character = services->FindLiveCharacterOverhead(owner, at, characterExclusions);
        if (object && character)
            target = AngleFromUp(WorldXY(object) - at) <= AngleFromUp(WorldXY(character) - at)
                         ? object
                         : static_cast<GameObject*>(character);
        else
            target = object ? object : static_cast<GameObject*>(character);
    }
    else if (vertical && !m_bAimSwitchLatched)
    {
        // The next target up or down the stick from the current one; nothing there keeps it.
        AimExclusions(services, owner, target, &objectExclusions, &characterExclusions);
        const Vector2 from = WorldXY(target);
        const Vector2 along(0.0f, y > 0.0f ? 1.0f : -1.0f);
        GameObject* object = services->FindLiveObjectAhead(at, side, from, along, true, &objectExclusions);
        GameCharacter* character = services->FindLiveCharacterAlong(owner, from, along, true, characterExclusions);
        GameObject* next = object ? object : static_cast<GameObject*>(character);
        if (object && character)
            next = std::fabs(WorldXY(object).y - from.y) <= std::fabs(WorldXY(character).y - from.y)
                       ? object
                       : static_cast<GameObject*>(character);
        if (next)
            target = next;
        m_bAimSwitchLatched = true;
    }
    if (target && WorldXY(target).x < at.x)
        target = nullptr;
    owner->SetTarget(target);
    for (int slot = 0; slot < 2 && target; ++slot)
    {
        Vector2 muzzle;
        if (GetSlotMuzzle(slot, &muzzle))
            LeadAim(slot, target, muzzle);
    }
}

void behaviour::ChooseAimTouch()
{
    GameObjectServices* services = GetGameObjectServices();
    Vector2 points[2];
    bool down[2];
    for (int i = 0; i < 2; ++i)
    {
        points[i] = Vector2(0.0f, 0.0f);
        down[i] = services->ReadAimTouch(i, &points[i]) != 0;
    }
    KestJoystick* pad = m_Owner ? services->GetPlayerJoystick(m_Owner) : nullptr;
    int32_t choice = m_AimTouch;
    if (pad && pad->IsButtonPressed(0, 0) &&
        ((down[0] && points[0].x <= kPadCorner && points[0].y <= kPadCorner) ||
         (down[1] && points[1].x <= kPadCorner && points[1].y <= kPadCorner)))
    {
        // The touch on the pad's corner steers: the other one aims.
        choice = (down[0] && points[0].x <= kPadCorner && points[0].y <= kPadCorner) ? 1 : 0;
    }
    else if (down[0])
    {
        choice = 0;
    }
    else if (down[1])
    {
        choice = 1;
    }
    if (choice != m_AimTouch)
    {
        // A new touch starts its own hold.
        m_AimTouch = choice;
        m_AimTouchHoldTime = 0.0f;
        m_bAimTouchDown = false;
    }
}

void behaviour::TouchAim()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    GameObjectServices* services = GetGameObjectServices();
    owner->SetTouchAimActive(true);
    GameObject* target = owner->GetTarget();
    if (target && !target->IsBodyActive())
    {
        owner->SetTarget(nullptr);
        target = nullptr;
    }
    const Vector2 at = WorldXY(owner);
    std::vector<GameObject*> objectExclusions;
    std::vector<GameCharacter*> characterExclusions;
    AimExclusions(services, owner, nullptr, &objectExclusions, &characterExclusions);
    owner->OnAimHintTarget(services->FindNearestLiveCharacter(at, kAimHintRadiusSq, owner, characterExclusions));

    // A tap: a release of the aiming touch held for less than the tap time.
    Vector2 point;
    bool tapped = false;
    if (services->ReadAimTouch(m_AimTouch, &point))
    {
        KestTimer* timer = owner->GetBoundTimer();
        m_AimTouchHoldTime += timer ? timer->GetStep() : 0.0f;
        m_AimTouchPoint = point;
        m_bAimTouchDown = true;
    }
    else if (m_bAimTouchDown)
    {
        tapped = m_AimTouchHoldTime < kTapTime;
        m_AimTouchHoldTime = 0.0f;
        m_bAimTouchDown = false;
    }
    const Vector2 tap = m_AimTouchPoint;
    if (tapped)
    {
        GameObject* object = services->FindNearestLiveObject(tap, kTapTargetRadiusSq);
        GameCharacter* character =
            services->FindNearestLiveCharacter(tap, kTapTargetRadiusSq, owner, characterExclusions);
        if (object == owner)
            object = nullptr;
        GameObject* chosen = object ? object : static_cast<GameObject*>(character);
        if (object && character)
        {
            const Vector2 a = WorldXY(object) - tap;
            const Vector2 b = WorldXY(character) - tap;
            chosen = a.x * a.x + a.y * a.y <= b.x * b.x + b.y * b.y ? object : static_cast<GameObject*>(character);
        }
        if (chosen)
        {
            owner->SetTarget(chosen);
            target = chosen;
        }
    }

    Vector2 origin;
    if (!GetSlotMuzzle(0, &origin))
    {
        const Vector2 offset = owner->GetAimOffset();
        origin = Vector2(at.x + offset.x, at.y + offset.y);
    }
    if (target && WorldXY(target).x < at.x)
    {
        // A target left of the owner is dropped at once.
        owner->SetTarget(nullptr);
        target = nullptr;
    }
    if (target)
    {
        LeadAim(0, target, origin);
        LeadAim(1, target, origin);
        return;
    }
    if (tapped && tap.x > origin.x)
    {
        Vector2 direction = tap - origin;
        direction.Normalise();
        owner->SetFirstWeaponSlotAim(direction, tap);
        owner->SetSecondWeaponSlotAim(direction, tap);
        owner->SetTouchAimPoint(tap);
        return;
    }
    owner->SetTouchAimActive(false);
}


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
