#pragma once
// Behaviours: what drives a character, one at a time.
//
// [SECTION] behaviour: the base class every behaviour derives from
// [SECTION] Identity: class names and keys
// [SECTION] Factories and registries: BehaviourFactory, BehaviourTypeRegistry
// [SECTION] Creation: CreateBehaviour, DestroyBehaviour, LargestBehaviourSize
// [SECTION] ChestContactTimer
//
// A character (GameCharacter) keeps one memory block, sized when it is constructed for the
// largest registered behaviour class, and builds its current behaviour in it by class name;
// a switch destroys the old behaviour in place and builds the new one in the same block, so
// switching never allocates. A behaviour never switches itself: it asks its owner for a key
// and the owner applies the request right after the behaviour's Update.

#include "KestGame/Objects/ClassIdentity.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestMesh.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

class GameCharacter;
class GameObject;
class KestJoystick;
class WeaponHandle;
class World;
struct PhysicsContactRecord;

// ---------------------------------------------------------------------------
// [SECTION] behaviour
// ---------------------------------------------------------------------------

/// Declares a behaviour class's identity: its type id (the interned class name), its key
/// (the name its character's behaviours file lists it under) and their getters.
#define KEST_DECLARE_BEHAVIOUR(ClassName, KeyText)                                                                     \
    KEST_DECLARE_NAMED_NODE_TYPE(ClassName)                                                                            \
    static const TypeName& StaticKeyId()                                                                               \
    {                                                                                                                  \
        static const TypeName s_Key(KeyText);                                                                          \
        return s_Key;                                                                                                  \
    }                                                                                                                  \
    const TypeName& GetKeyId() const override { return StaticKeyId(); }                                                \
    const char* GetKey() const override { return KeyText; }

/// The base of every behaviour (type name "behaviour").
class behaviour : public KestNode
{
public:
    /// Clears the references and the enter position; the owner is set by CreateBehaviour.
    behaviour();
    /// Takes the owner's scene-graph root off its parent and stops it, puts the arm nodes
    /// back under their previous parents, then releases every reference.
    ~behaviour() override;

    /// The type id {hash of "behaviour", 0}.
    static const TypeId* StaticType();
    /// Sets a class's static constants (and builds the shared name ids it uses); run by the
    /// start-up registration right after the class is registered. A class with constants
    /// declares its own; the base has none.
    static void InitialiseConstants() {}
    const TypeId* GetType() const override { return StaticType(); }

    // -- Virtual operations, in table order ----------------------------------------------
    /// The common entry step (see Behaviour.cpp).
    virtual void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                         bool restartBody, bool fixedRotation, bool faceVelocity);
    /// The per-frame step; the base runs UpdateInput. world is the World the owner's Update got.
    virtual void Update(World* world) { (void)world; UpdateInput(); }
    /// Turns the owner round; false (nothing changed) when its definition forbids it.
    virtual bool TurnAround(bool flipVelocity, bool mirrorBody);
    /// A jump in the air: the owner's jump, flick and jump dust.
    virtual void AirJump(const Vector2& velocity);
    /// A jump: the owner's jump, then the chest contact reset, flick, dust and contact refresh.
    virtual void Jump(const Vector2& velocity);
    /// Whether the owner keeps a contact it is about to solve (true) or lets it pass (false).
    /// Nothing in the framework asks it: a game's character that leaves its contacts to its
    /// behaviours asks it from its OnPreSolve. False here.
    virtual bool KeepContact(const PhysicsContactRecord& contact) { (void)contact; return false; }
    virtual bool IsUnderwater() const { return false; }
    virtual bool BlocksFiring() const { return false; }
    virtual bool IsIdle() const { return false; }
    virtual bool ReservedFlag1() const { return false; }
    virtual bool ReservedFlag2() const { return false; }
    virtual bool ReservedFlag3() const { return false; }
    virtual bool ReservedFlag4() const { return false; }
    virtual bool IsAirborne() const { return false; }
    virtual bool IsHovering() const { return false; }
    virtual bool IsStandingJump() const { return false; }
    virtual bool IsSlamming() const { return false; }
    virtual bool IsSuperSlam() const { return false; }
    /// Read by the camera follow; false here.
    virtual bool CameraFollowFlag() const { return false; }
    /// While true the velocities the behaviour sets are blended towards, not set outright.
    virtual bool BlendsVelocity() const { return false; }
    virtual bool UsesAnalogueStick() const { return false; }
    virtual bool KeepsChestContact() const { return false; }
    virtual bool RefusesHits() const { return false; }
    virtual bool ReservedFlag5() const { return false; }
    virtual bool CanSwitchTo(const TypeId& key) const { (void)key; return true; }
    virtual bool AcceptsGestures() const { return true; }
    virtual bool ReservedFlag6() const { return true; }
    /// Only the downward slam does anything here.
    virtual void SlamHook() {}
    virtual bool HarmsOnContact() const { return true; }
    /// The class's key id and text.
    virtual const TypeName& GetKeyId() const = 0;
    virtual const char* GetKey() const = 0;
    /// The translation row of the owner's world matrix (0 without an owner).
    virtual void GetOwnerWorldPosition(float out[4]);
    virtual float GetRotationHalfLife() const { return 0.25f; }
    /// Moves the current rotation towards the target (see Behaviour.cpp).
    virtual void UpdateRotation();
    virtual void UpdateGestureInput(int32_t gestureState) { (void)gestureState; }
    virtual void UpdateVirtualPadInput() { UpdateJoystickInput(); }
    virtual void UpdateJoystickInput() {}
    virtual void UpdateTiltInput() {}
    virtual bool AcceptsInput() { return true; }
    // Arms, weapons and aiming.
    virtual bool Aim(bool allowTurn);
    virtual void UpdateArmAim();
    virtual float GetArmAngleOffset() const { return 90.0f; }
    virtual void FindBodyAndSockets();
    /// Makes the arm sockets' locator nodes of a behaviour scene graph's body (under 'main',
    /// 'body') ahead of its first use, so entering the behaviour in play takes no memory.
    static void PrepareSockets(KestSceneNode* root);
    virtual void ResetBodySprite(bool mirror, bool restart);
    virtual void RestoreArms(bool right, bool left);
    /// Mounts the arm set named armType (skipping a side when asked) on the body's sockets.
    virtual void SetUpArms(const TypeId& armType, bool skipRight, bool skipLeft);
    /// The weapon goes under the hand node; its scene-graph root moves to the depth.
    virtual void AttachWeaponToHand(GameObject* weapon, KestSceneNode* hand, int32_t depth);
    virtual bool AttachBackpack(GameObject* weapon);
    virtual void EquipWeapons();

    // -- Operations outside the table ---------------------------------------------------
    /// The base Update: control dispatch, rotation, arm aim, the air time and the time in
    /// the behaviour.
    void UpdateInput();
    /// The control dispatch by the game's control method.
    void ProcessControlInput();
    /// Copies the definition's scene graph to the owner and places it (used by OnEnter).
    void AttachSceneGraph(bool mirrorBody, bool restartBody);
    /// The touch aiming of one frame: the aim hint, tap detection on the aiming touch, a tapped
    /// target or aim point, then both slots aim at the owner's target (leading it) from the
    /// first slot's muzzle, or from the owner's aim offset; a target left of the owner or
    /// without an active body is dropped.
    void TouchAim();
    /// The touch that aims (0 or 1) and how long it has been held (seconds).
    int32_t GetAimTouch() const { return m_AimTouch; }
    float GetAimTouchHoldTime() const { return m_AimTouchHoldTime; }
    /// The muzzle world position of the slot's active weapon; false when the slot has none.
    bool GetFirstSlotMuzzle(Vector2* out) const { return GetSlotMuzzle(0, out); }
    bool GetSecondSlotMuzzle(Vector2* out) const { return GetSlotMuzzle(1, out); }
    /// The launch force of the slot's active weapon; 0 without one.
    float GetFirstSlotLaunchForce() const { return GetSlotLaunchForce(0); }
    float GetSecondSlotLaunchForce() const { return GetSlotLaunchForce(1); }
    bool GetSlotMuzzle(int slot, Vector2* out) const;
    float GetSlotLaunchForce(int slot) const;
    /// The slot aims at the target led by t = distance / (launch force + |owner's speed x|)
    /// (0 when that sum is 0): direction towards target + t x (target's vx, 0). False without
    /// an owner or target.
    bool LeadAim(int slot, GameObject* target, const Vector2& origin);
    /// The arm angle of the slot's aim in degrees, clamped (75 for the player, 55 for others).
    float ComputeArmAngle(int slot) const;
    /// Width and height of the body sprite's first frame as drawn, else of the owner's
    /// scene-graph root's world bounds; (0, 0) without either.
    Vector2 GetBodySize() const;
    KestSceneNode* GetArmRigNode(int slot) const { return m_ArmRig[slot].Get(); }
    KestSpriteHandle* GetArmSprite(int side) const { return side == 0 ? m_RightArmSprite.Get() : m_LeftArmSprite.Get(); }

    GameCharacter* GetOwner() const { return m_Owner; }
    /// Set once, by CreateBehaviour.
    void SetOwner(GameCharacter* owner) { m_Owner = owner; }
    KestSpriteHandle* GetBodySprite() const { return m_BodySprite.Get(); }
    /// The behaviour's mesh handle, made on first use (a switch builds none, so switching
    /// allocates nothing).
    KestMeshHandle* GetMeshHandle();
    const Vector2& GetEnterPosition() const { return m_EnterPosition; }
    float GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(float degrees) { m_TargetRotation = degrees; }
    float GetCurrentRotation() const { return m_CurrentRotation; }
    void SetCurrentRotation(float degrees) { m_CurrentRotation = degrees; }
    float GetAirTime() const { return m_AirTime; }
    /// Seconds of the owner's steps since the behaviour was entered.
    float GetTimeInBehaviour() const { return m_TimeInBehaviour; }
    /// The behaviour's scene graph: the owner's scene-graph root as the behaviour hung it
    /// under the owner and played it on entry; null when there was none to play.
    KestSceneNode* GetSceneGraph() const { return m_SceneGraph.Get(); }

    /// The arm rig (set up by the arm operations).
    enum ArmRigSlot
    {
        kRigRightArmPreviousParent = 0,
        kRigLeftArmPreviousParent,
        kRigRightArm,
        kRigLeftArm,
        kRigRightArmSocket,
        kRigLeftArmSocket,
        kRigRightHand,
        kRigLeftHand,
        kRigRightPivot,
        kRigLeftPivot,
        kRigRightWrist,
        kRigLeftWrist,
        kRigRightGrip,  // 'lhan' on the right arm
        kRigLeftGrip,   // 'rhan' on the left arm
        kArmRigNodeCount,
    };

protected:
    /// Sets up the arms of the weapon's arm type and puts it into the side's hand (depth 2
    /// right, -2 left), playing; without the side's socket the weapon is paused. False then.
    bool MountWeapon(WeaponHandle* weapon, int side, bool skipRight, bool skipLeft);
    /// The joystick step of Aim: stick direction, auto-target choice and switching, lead aim.
    void AimByJoystick(KestJoystick* joystick);
    /// Picks the touch that aims this frame.
    void ChooseAimTouch();

    KestWeakRef<KestSpriteHandle> m_BodySprite;
    KestStrongRef<KestMeshHandle> m_Mesh;  // empty until GetMeshHandle
    KestStrongRef<KestSceneNode> m_SceneGraph;
    Vector2 m_EnterPosition;
    GameCharacter* m_Owner;
    float m_TargetRotation;   // degrees
    float m_CurrentRotation;  // degrees
    float m_AirTime;          // seconds since the owner last stood on ground
    float m_TimeInBehaviour;  // seconds of the owner's steps since entry
    KestWeakRef<KestSceneNode> m_ArmRig[kArmRigNodeCount];
    KestStrongRef<KestSpriteHandle> m_RightArmSprite;
    KestStrongRef<KestSpriteHandle> m_LeftArmSprite;
    // The player's aiming input, kept from frame to frame.
    int32_t m_AimTouch;          // the touch that aims: 0 or 1
    float m_AimTouchHoldTime;    // seconds the aiming touch has been held
    Vector2 m_AimTouchPoint;     // where the aiming touch was last seen down
    bool m_bAimTouchDown;        // the aiming touch was down last frame
    bool m_bAimSwitchLatched;    // a stick switch of target waits for the stick to come back

private:
    behaviour(const behaviour&) = delete;
    behaviour& operator=(const behaviour&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] Factories and registries
// ---------------------------------------------------------------------------

/// The factory of one behaviour class, entered in both behaviour registries.
class BehaviourFactoryBase : public NodeFactoryBase<behaviour>
{
public:
    /// The key id of the class.
    virtual const TypeName& GetTypeName() const = 0;
    /// The alignment the class needs of a caller's memory.
    virtual size_t GetNodeAlignment() const = 0;
};

/// The factory of behaviour class T.
template <class T>
class BehaviourFactory : public BehaviourFactoryBase
{
public:
    behaviour* Create(const char* tag, void* memory) override
    {
        (void)tag;
        T* node = memory ? new (memory) T() : new T();
        node->m_bManaged = true;
        node->m_bHeapOwned = (memory == nullptr);
        return node;
    }
    size_t GetNodeSize() const override { return sizeof(T); }
    size_t GetNodeAlignment() const override { return alignof(T); }
    const TypeName& GetTypeName() const override { return T::StaticKeyId(); }
};

/// The behaviour factories by class name, as entered first (read by the parameter dump).
class BehaviourTypeRegistry
{
public:
    typedef std::map<TypeId, BehaviourFactoryBase*> FactoryMap;

    static BehaviourTypeRegistry& Instance();
    /// Adds the factory; a taken id logs the registry error and keeps the first.
    bool Register(BehaviourFactoryBase* factory, const TypeId& id);
    BehaviourFactoryBase* Find(const TypeId& id) const;
    const FactoryMap& GetFactories() const { return m_Factories; }

private:
    BehaviourTypeRegistry() {}
    BehaviourTypeRegistry(const BehaviourTypeRegistry&) = delete;
    BehaviourTypeRegistry& operator=(const BehaviourTypeRegistry&) = delete;

    FactoryMap m_Factories;
};

/// Writes the parameter documentation of every class of BehaviourTypeRegistry into the open
/// file, in name-id order, each as a "LibraryNode" block; false when the handle is 0.
bool DumpBehaviourParameters(FileHandle handle);

/// Bytes of the largest registered behaviour class; 0 before any registration.
size_t LargestBehaviourSize();
/// Raises LargestBehaviourSize to size when that is larger.
void RaiseLargestBehaviourSize(size_t size);
/// The alignment a behaviour block must have for every registered class.
size_t LargestBehaviourAlignment();
/// Raises LargestBehaviourAlignment to alignment when that is larger.
void RaiseLargestBehaviourAlignment(size_t alignment);

/// Registers class T: its factory in BehaviourTypeRegistry, then in NodeTypeRegistry of
/// behaviour, under its interned class name; then raises LargestBehaviourSize and sets the
/// class's constants (T::InitialiseConstants). Call from a start-up registration function.
/// False when either registry refused the name.
template <class T>
bool RegisterBehaviourType()
{
    static BehaviourFactory<T> s_Factory;
    const TypeId& id = *T::StaticType();
    bool registered = BehaviourTypeRegistry::Instance().Register(&s_Factory, id);
    registered = NodeTypeRegistry<behaviour>::Instance().Register(&s_Factory, id) && registered;
    RaiseLargestBehaviourSize(sizeof(T));
    RaiseLargestBehaviourAlignment(alignof(T));
    T::InitialiseConstants();
    return registered;
}

/// One row of a behaviour registration list: RegisterBehaviourType<T> of one class.
typedef bool (*BehaviourRegistration)();

/// The behaviour step of a start-up registration: runs the rows in order up to the first
/// null one, going on after a refused row so one clash hides no other class. False when a
/// row was refused (logged by the registry).
bool RegisterBehaviourTypes(const BehaviourRegistration* rows);

// ---------------------------------------------------------------------------
// [SECTION] Creation
// ---------------------------------------------------------------------------

/// Builds the registered class in the caller's block (memorySize bytes), sets its owner and,
/// with an owner, runs OnEnter (velocity, false, false, true, true, true, true). Null for a
/// class that is not registered, and (logged) without a block or for a class that does not
/// fit it or needs a stricter alignment.
behaviour* CreateBehaviour(const TypeId& className, void* memory, size_t memorySize, GameCharacter* owner,
                           const Vector2& velocity);
/// The same on the heap (the behaviour owns its memory); null for an unregistered class.
behaviour* CreateBehaviourOnHeap(const TypeId& className, GameCharacter* owner, const Vector2& velocity);
/// Ends a behaviour made by either: destroyed in place when built in a block, deleted when
/// it owns its memory. Null does nothing.
void DestroyBehaviour(behaviour* current);

// ---------------------------------------------------------------------------
// [SECTION] ChestContactTimer
// ---------------------------------------------------------------------------

/// The character's timing of a treasure-chest contact.
struct ChestContactTimer
{
    ChestContactTimer() : active(false), expired(false), duration(0.0f), remaining(0.0f), elapsed(0.0f) {}

    /// Stores the chest and its position; active.
    void Start(KestNode* chestObject, const Vector2& chestPosition);
    /// remaining := duration; active, expired and elapsed cleared, position zeroed.
    void Reset();
    /// Forgets the chest when it is the given one.
    void ClearIfChest(KestNode* chestObject);
    /// One frame of frameSeconds: counts down, then counts elapsed time while active; when
    /// neither, expired and the chest forgotten.
    void Update(float frameSeconds);

    bool active;
    bool expired;
    float duration;   // seconds (the chest sets 0.2)
    float remaining;  // seconds
    float elapsed;    // seconds
    Vector2 position;
    KestWeakRef<KestNode> chest;
};
