#pragma once
// The game character: every living or driven thing of a level (the player, creatures,
// soldiers, vehicles).
//
// [SECTION] CharacterContact: a contact the character keeps (ground or released)
// [SECTION] GameCharacter: identity, life, spawning, the per-frame step, behaviour switching
// [SECTION] Body: named fixtures, directional sensors, contacts, ground, motion and joints
// [SECTION] Effects: sounds, emitters, scene-node resources, costume, animations, dust
// [SECTION] Health: hits, invulnerability, death, respawn, energy
// [SECTION] Weapons: two weapon slots, aiming and firing
//
// A character is a dynamic physics object whose tuning, body and behaviour set come from a
// shared CharacterDefinition, and which is driven by exactly one behaviour at a time. The
// behaviour is built in a memory block the character allocates once, large enough for the
// largest registered behaviour class, so switching never allocates. Behaviours never switch
// themselves: they request a key, and the character applies the request right after their
// Update (or at the start of its next one).
//
// Coordinates are pixels with y growing upwards; Box2D works in metres (30 pixels a metre).

#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"
#include "KestGame/Objects/GameCharacter/WeaponSlot.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestSpareMemory.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"
#include "KestGame/Objects/GameCharacter/SceneNodeResourceList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class b2Joint;
class BehaviourDefinition;
class CharacterDefinition;
class EmitterHandle;
class GameCharacterMgr;
class Enemy;
class KestSfxHandle;
class SpawnPoint;
class WeaponHandle;
struct PhysicsContactRecord;

// ---------------------------------------------------------------------------
// [SECTION] CharacterContact
// ---------------------------------------------------------------------------

/// A contact of one of the character's fixtures with another fixture, ordered by the pair.
/// The other fixture is also held weakly: a fixture destroyed while still listed is seen
/// as gone, never read.
struct CharacterContact
{
    CharacterContact() : own(nullptr), other(nullptr), pointCount(0), countdown(-1) {}
    CharacterContact(KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture)
        : own(ownFixture), other(otherFixture), otherRef(otherFixture), pointCount(0), countdown(-1)
    {
    }

    bool operator<(const CharacterContact& o) const { return own != o.own ? own < o.own : other < o.other; }

    KestPhysicsFixture* own;
    KestPhysicsFixture* other;
    KestWeakRef<KestPhysicsFixture> otherRef;
    int32_t pointCount;
    Vector2 points[2];          // pixels
    mutable int32_t countdown;  // frames left for a released contact; -1 not counting
};

/// The contacts of one kind a character keeps, at most one per pair, in pair order: a sorted
/// array with room for kReserved contacts in the set itself, so adding and removing contacts
/// never takes heap memory while a character touches no more at once. A character that does
/// moves them to the heap, and keeps that room from then on.
class CharacterContactSet
{
public:
    typedef CharacterContact* iterator;
    typedef const CharacterContact* const_iterator;

    enum
    {
        kReserved = 8,
    };

    CharacterContactSet() : m_Count(0), m_bOnHeap(false) {}
    CharacterContactSet(const CharacterContactSet&) = delete;
    CharacterContactSet& operator=(const CharacterContactSet&) = delete;

    /// Adds the contact unless its pair is listed; true when it was added.
    bool insert(const CharacterContact& contact);
    iterator find(const CharacterContact& contact);
    const_iterator find(const CharacterContact& contact) const;
    size_t count(const CharacterContact& contact) const { return find(contact) != end() ? 1 : 0; }
    /// Removes the contact at the position; the position after it.
    iterator erase(iterator position);
    /// Removes every contact and keeps the room.
    void clear();

    size_t size() const { return m_bOnHeap ? m_Heap.size() : m_Count; }
    bool empty() const { return size() == 0; }
    /// Contacts the set holds without taking more memory.
    size_t capacity() const { return m_bOnHeap ? m_Heap.capacity() : size_t(kReserved); }
    /// Whether the contacts have moved to the heap.
    bool IsOnHeap() const { return m_bOnHeap; }
    iterator begin() { return m_bOnHeap ? m_Heap.data() : m_Places; }
    iterator end() { return begin() + size(); }
    const_iterator begin() const { return m_bOnHeap ? m_Heap.data() : m_Places; }
    const_iterator end() const { return begin() + size(); }

private:
    CharacterContact m_Places[kReserved];  // the first m_Count, while not on the heap
    size_t m_Count;
    bool m_bOnHeap;
    std::vector<CharacterContact> m_Heap;  // every contact, once more than kReserved touched at once
};

// ---------------------------------------------------------------------------
// [SECTION] GameCharacter
// ---------------------------------------------------------------------------

/// A character (type 'gcha', type name "GameCharacter", category "Character").
class GameCharacter : public DynamicPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('g', 'c', 'h', 'a')

    /// Life states.
    enum LifeState
    {
        kLifeAlive = 0,
        kLifeDeathRequested = 1,
        kLifeDying = 2,
        kLifeDead = 3,
    };

    /// Sensor sides, the keys of the directional sensor maps.
    enum SensorDirection
    {
        kSensorRight = 0,  // (1, 0)
        kSensorLeft = 1,   // (-1, 0)
        kSensorTop = 2,    // (0, 1)
        kSensorBottom = 3, // (0, -1)
    };

    /// The named body fixtures, in member order.
    enum BodyFixture
    {
        kBodyBox,
        kFootCircleLeft,
        kFootCircleCenter,
        kFootCircleRight,
        kBodyBox2,
        kFootCircleLeft2,
        kFootCircleCenter2,
        kFootCircleRight2,
        kAttacherHand,
        kAttacherHandInitialAttach,
        kAttacherFoot,
        kRightHeadCircle,
        kRightTorsoCircle,
        kRightBodyCircle,
        kRightThighCircle,
        kRightSnorkelBubbleLocator,
        kLeftHeadCircle,
        kLeftTorsoCircle,
        kLeftBodyCircle,
        kLeftThighCircle,
        kLeftSnorkelBubbleLocator,
        kBodyFixtureCount,
    };

    /// The behaviour block, the defaults of every member, the switch guard on.
    GameCharacter();
    /// OnFinalRelease, then the behaviour block is freed.
    ~GameCharacter() override;

    /// The type name "GameCharacter".
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    GameCharacter* AsCharacter() override { return this; }
    /// Registers 'gcha' in the node registry and "GameCharacter" in the game-object registry.
    static bool RegisterType();

    // -- The definition: the character's own slot, set by Init. It is no GameObjectInfo, so a
    //    record that an object manager binds (a derived class with its own manager) goes to
    //    the game object's slot and never overwrites it --------------------------------------
    CharacterDefinition* GetCharacterDefinition() const { return m_CharacterDefinition; }
    void SetCharacterDefinition(CharacterDefinition* definition) { m_CharacterDefinition = definition; }

    // -- Overridden operations -------------------------------------------------------------
    /// OnFinalRelease, then the game object's last release.
    void OnLastStrongRelease() override;
    /// Only 'time' does anything (the life states); every message answers 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Leaves the ground; the body moves (turned by the rotation), or the node without a body.
    void SetPosition2D(const float xy[2]) override;
    /// Corners of the solid bounds of the definition's body; (0, 0) without a definition.
    Vector2 GetBottomLeft() override;
    Vector2 GetTopLeft() override;
    Vector2 GetTopRight() override;
    Vector2 GetBottomRight() override;
    Vector2 GetBottomCentre() override;
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The record of the character's side of the contact through OnPreSolveContact; the
    /// tangent speed it leaves is written back.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    int ShouldDestroy() override { return 1; }
    /// 1 when the definition's HitDetectionMethod is not 0; else the game object's answer.
    int HasCollisionMask(KestSpriteHandle* sprite) override;
    /// Frame 0 of the current behaviour's body sprite, scaled as it is drawn; 0 x 0 without.
    void GetSpriteExtents(float* width, float* height) override;

    // -- Operations added by the character ---------------------------------------------------
    virtual int IsCharacter() { return 1; }
    /// The character as an enemy (Enemy and the games' enemies), or null.
    virtual Enemy* AsEnemy() { return nullptr; }
    /// Definition, instance name, category, rotation and spawn point (a null one keeps the
    /// current one), the player flag, then Spawn. True.
    virtual bool Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
                      CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint);
    /// The body from the definition, the placement and the reset of the per-spawn state. True.
    virtual bool Spawn(const Vector2& position, float angle, int32_t facing);
    virtual void EmptyHook(int value) { (void)value; }
    using DynamicPhysicsGameObject::Update;
    /// The per-frame step; false without a World.
    virtual bool Update(World* world);
    virtual bool CanJumpGaps() { return true; }
    /// Alive again at (x, y) in the behaviour of the key; with replace 1 Spawn runs first.
    virtual void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace);
    /// Stops, then Deactivate (the spawn point is told only while alive and when the
    /// definition says so).
    virtual void StopAndDeactivate();
    virtual void SetUserTag(int32_t tag) { m_UserTag = tag; }
    virtual int32_t GetUserTag() { return m_UserTag; }
    /// With a dynamic Box2D body, the impulse / 30 at the centre of mass.
    virtual void ApplyImpulse(const Vector2& impulse);
    /// Blended (or not) towards velocity, plus the velocities of moving platforms under it.
    virtual void SetVelocity(const Vector2& velocity, bool blend, bool immediate);
    /// The body's velocity in pixels per second, less the platform's while on one.
    virtual Vector2 GetCharacterVelocity();
    /// "Jump", or "JumpStanding" when velocity x is 0; an accepted jump counts one.
    virtual bool Jump(const Vector2& velocity);
    /// "PropelBackwards"; when accepted the velocity is set.
    virtual bool PropelBackwards(const Vector2& velocity);
    virtual void Hook() {}
    /// "TreasureChestJumpIn" when the chest contact holds an open treasure chest.
    virtual bool TryTreasureChestJumpIn();
    virtual void SetClimbTarget(const Vector2& point) { m_ClimbTarget = point; }
    virtual Vector2 GetClimbTarget() { return m_ClimbTarget; }
    virtual void OnBehaviourFinished() {}
    /// The body node destroys the fixture; the sensor maps and the World forget it.
    virtual void DestroyFixture(KestPhysicsFixture* fixture);
    /// Graphics paused (when the definition says so), the spawn point told (when asked), the
    /// body stopped, deactivated, released from its joint and destroyed.
    virtual void Deactivate(bool informSpawnPoint);
    /// Starts the dying: the explosion effects, OnKilled, DeactivateOnDeath.
    virtual void BeginDying();
    /// True once the explosion effects are over (the spawn point is then told).
    virtual bool IsDeathFinished();
    virtual void OnPlayerCostumeBuilt() {}
    virtual void OnPlayerMeshReset() {}
    virtual void OnAimHintTarget(GameCharacter* character) { (void)character; }
    /// The definition's DisableGFXOnDeactivate (true without a definition).
    virtual bool DisablesGfxOnDeactivate();
    /// Looks the named fixtures up in the body node; all null without a dynamic body.
    virtual void FindBodyParts();
    /// For the player's character: the game's control method for its definition.
    virtual bool ApplyControlMethod();
    virtual void OnBehaviourChanged() {}
    virtual bool IsHitImmune() { return false; }
    virtual void OnSpawned() {}
    /// The player's character fills its weapon slots from the weapons the active inventory
    /// has equipped (Spawn runs it once it has emptied the slots); other characters and a
    /// game without an inventory leave the slots as they are. In a game whose weapons follow
    /// the inventory's first choices, the first slot's second group also carries a first
    /// choice that is not in hand already.
    virtual void EquipWeaponsFromInventory();
    /// Adds the weapons the character's definition lists ("Params" > "Weapons") to the first
    /// group of their slots; a weapon that cannot be made is left out. The game layer's
    /// characters run it after Spawn has emptied the slots.
    void EquipWeaponsFromDefinition();
    /// The mission manager told; the player's death counts, or the kill's score.
    virtual void OnKilled();
    /// StopAndDeactivate.
    virtual void DeactivateOnDeath();

    // -- Behaviour requests and switching -----------------------------------------------------
    /// Stores the key and parameter as the pending request when the definition can afford it.
    bool RequestCharacterState(const TypeName& key, const Vector2& parameter);
    /// Applies the pending request (unless none or the switch guard is off); the current
    /// behaviour afterwards.
    behaviour* ApplyPendingBehaviour();
    /// The current behaviour's Update between the switch guard, then ApplyPendingBehaviour.
    void UpdateBehaviour(World* world);
    /// Request with the current velocity, then apply.
    void SwitchBehaviourNow(const TypeName& key);
    const TypeName& GetPendingKey() const { return m_PendingKey; }
    const Vector2& GetPendingParameter() const { return m_PendingParameter; }
    const TypeName& GetCurrentKey() const { return m_CurrentKey; }
    const TypeName& GetLastKeyOtherThanFall() const { return m_LastNonFallKey; }
    const TypeName& GetPreviousKey() const { return m_PreviousKey; }
    behaviour* GetCurrentBehaviour() const { return m_CurrentBehaviour; }
    BehaviourDefinition* GetCurrentBehaviourDefinition() const { return m_CurrentBehaviourDefinition; }
    /// The character's own copy of a behaviour's prototype scene graph, as a new Copy of it
    /// would be: made when the character is set up (KeepBehaviourSceneGraphs) or on the first
    /// entry into that prototype, and kept; on every entry the same nodes are restored without
    /// allocating (KestSceneCopy). The kept copy that
    /// was the scene-graph root until now leaves the draw lists first. A prototype with a
    /// node class that cannot be restored is copied anew each time. Empty when copying failed.
    KestStrongRef<KestSceneNode> TakeBehaviourSceneGraph(KestSceneNode* prototype);
    /// Makes (and parks) the character's copy of every behaviour prototype of its definition
    /// that is loaded and not kept yet, so that its behaviours' first entries allocate
    /// nothing either (run when the character is set up for a spawn). A copy the character
    /// manager kept from a character that left is taken up in place of a new one.
    void KeepBehaviourSceneGraphs();
    /// Prototypes the character keeps a copy of, and the nodes in those copies.
    size_t GetKeptSceneGraphCount() const;
    size_t GetKeptSceneNodeCount() const;
    /// Drops the kept copies (the current scene-graph root stays while it is held).
    void ReleaseKeptSceneGraphs();
    /// When the character goes (its last strong release), its kept copies go to the manager
    /// (KeepBehaviourSceneCopy) instead of with it, once its behaviour, weapons and effects
    /// have let go of them. The manager is told only by the one who drops the last hold.
    void HandKeptSceneGraphsTo(GameCharacterMgr* manager) { m_KeptSceneGraphTaker = manager; }
    /// The room a character that went leaves for the next character made in its memory: its
    /// emptied lists, still holding their room, and its behaviours' block.
    struct LeftRoom;
    /// After the last release, before the destructor: the character's emptied lists and its
    /// behaviours' block move into room (what the room held before goes).
    void LeaveRoom(LeftRoom* room);
    /// Right after construction, before Init: the character takes the room's lists (emptied)
    /// and its block when it is of the size the character needs.
    void TakeRoom(LeftRoom* room);
    /// The current behaviour's key equals the key (false without a behaviour).
    bool IsInBehaviourKey(const TypeName& key) const;
    bool IsSwitchPending(const TypeName& key) const { return m_PendingKey.id == key.id && !IsEmptyKey(m_PendingKey); }
    /// The pending key is a jump ("Jump", "JumpStanding", "JumpStart", "JumpUpAndDown", "DoubleJump").
    bool IsJumpPending() const;
    /// "AirSpecial" when the behaviour set has it.
    bool TryAirSpecial();
    bool IsSwitchGuardOn() const { return m_bSwitchGuard; }
    /// The last key other than "Fall" equals the key.
    bool WasInBehaviour(const TypeName& key) const { return m_LastNonFallKey.id == key.id; }
    /// The current behaviour definition's class name is the given one.
    bool IsInBehaviourClass(const TypeName& className) const;
    /// Dying (life state 1 or 2), or the current behaviour blocks firing.
    bool IsFiringBlocked() const;
    /// Active, and the current behaviour (if any) accepts gestures.
    bool AcceptsTouchInput() const;
    /// Gesture code back to none (the gesture handler's cancel joins with the handler).
    void ClearTouchState(bool clearLast);
    /// True for the empty key (no request).
    static bool IsEmptyKey(const TypeName& key) { return key.name.GetHash() == KestStringRef::EmptyHash(); }

    // -- Effects ----------------------------------------------------------------------------
    typedef std::map<TypeId, KestStrongRef<KestSfxHandle>> SfxMap;
    /// The memory of the emitter entries of characters that went, for the next ones'.
    struct EmitterEntrySpares
    {
        static KestSpareMemory<64>& Spares();
    };
    typedef std::map<TypeId, KestStrongRef<EmitterHandle>, std::less<TypeId>,
                     KestSpareAllocator<std::pair<const TypeId, KestStrongRef<EmitterHandle>>, EmitterEntrySpares>>
        EmitterMap;
    typedef SceneNodeResourceList SceneNodeResourceMap;

    /// Stops and restarts the named sound; with onlyIfSilent a sound that is playing is left.
    void PlaySfx(const char* identifier, bool onlyIfSilent);
    /// Stops the named sound when it is playing.
    void StopSfx(const char* identifier);
    /// "Flick" stopped, then played.
    void PlayFlick();
    KestSfxHandle* FindSfx(const char* identifier) const;
    /// The named emitter moved to the character and started; false without it.
    bool PlayEmitter(const char* identifier, bool restart);
    EmitterHandle* FindEmitter(const char* identifier) const;
    /// Every emitter paused (but "Explode", "ExplodeSmoke" and "Explosion" when exceptExplosions).
    void PauseEmitters(bool exceptExplosions);
    /// Plays the named node when it is paused; a playing one restarts only when its entry
    /// has IgnoreDisabledOnEnable.
    void PlaySceneNodeResource(const char* identifier);
    KestSceneNode* FindSceneNodeResource(const char* identifier) const;
    void PauseSceneNodeResource(const char* identifier);
    /// The scene-node resources paused (only those marked DisableOnBehaviourChange when
    /// onlyMarked).
    void PauseSceneNodeResources(bool onlyMarked);
    /// The depth sort of every scene-node resource.
    void SortSceneNodeResources();
    const SfxMap& GetSfxInstances() const { return m_SfxInstances; }
    const EmitterMap& GetEmitterInstances() const { return m_EmitterInstances; }
    const SceneNodeResourceMap& GetSceneNodeResources() const { return m_SceneNodeResources; }
    /// The copy of the definition's mesh scene graph, or null.
    KestSceneNode* GetCostume() const { return m_Costume.Get(); }

    /// Plays the animation once for duration seconds (nothing without a mesh container);
    /// the rest animation follows.
    void PlayOneShotAnimation(const char* name, float duration);
    const char* GetCurrentAnimationName() const { return m_CurrentAnimationName.CStr(); }
    const char* GetOneShotAnimationName() const { return m_OneShotAnimationName.CStr(); }
    float GetOneShotTime() const { return m_OneShotTime; }
    void SetRestAnimationName(const char* name) { m_RestAnimationName.Assign(name ? name : ""); }
    void SetIdleAnimationName(const char* name) { m_IdleAnimationName.Assign(name ? name : ""); }
    /// The aim point the touch aiming sets for the mesh container's next step.
    void SetTouchAimPoint(const Vector2& point);
    const Vector2& GetTouchAimPoint() const { return m_TouchAimPoint; }
    bool IsTouchAimPointSet() const { return m_bTouchAimPointSet; }
    /// Set while the player's touch aiming aims (behaviour::TouchAim), cleared when it does not.
    void SetTouchAimActive(bool active) { m_bTouchAimActive = active; }
    bool IsTouchAimActive() const { return m_bTouchAimActive; }

    /// The rear edge at the feet in world space.
    Vector2 GetRearFootPosition();
    /// Dust and "Jump" while grounded.
    void SpawnJumpDust();
    /// Dust and "Land" while grounded.
    void SpawnLandDust();
    /// The slam dust and sound the player's smash items choose, while grounded.
    void SpawnSlamDust();
    /// "SlideDust" started behind the rear edge at the feet.
    void PlaySlideDust();
    /// What is drawn into it lasts one frame: every Update empties it first.
    KestPrimitiveHandle* GetOverlayPrimitive() { return &m_OverlayPrimitive; }
    /// The player's pickup-magnet volumes on or off by the inventory's magnets.
    void UpdatePickupMagnets();
    /// The playing "SnorkelBubbles" emitter's interval from the speed, at the facing's locator.
    void UpdateSnorkelBubbles();
    /// Resets the treasure-chest contact timer when it is active.
    void ResetChestContact();
    ChestContactTimer& GetChestContactTimer() { return m_ChestContactTimer; }

    // -- State -------------------------------------------------------------------------------
    void SetPlayer(bool flag);
    bool IsPlayer() const { return m_bPlayerControlled; }
    void SetActive(bool flag);
    bool IsActive() const { return m_bActive; }
    void RandomiseRunSpeed();
    void FlipFacing();
    bool IsFacingMotion();
    int32_t GetFacing() const { return m_Facing; }
    void SetFacing(int32_t facing) { m_Facing = facing; }
    float GetRunSpeed() const { return m_RunSpeed; }
    void SetRunSpeed(float speed) { m_RunSpeed = speed; }
    float GetSprintSpeed() const { return m_SprintSpeed; }
    bool GetKeepRunSpeed() const { return m_bKeepRunSpeed; }
    void SetKeepRunSpeed(bool keep) { m_bKeepRunSpeed = keep; }
    const Vector2& GetRespawnPosition() const { return m_RespawnPosition; }
    int32_t GetLifeState() const { return m_LifeState; }
    void SetLifeState(int32_t state) { m_LifeState = state; }
    int32_t GetScore() const { return m_Score; }
    void SetScore(int32_t score) { m_Score = score; }
    float GetEnergy() const { return m_Energy; }
    void SetEnergy(float energy) { m_Energy = energy; }
    int32_t GetJumpCount() const { return m_JumpCount; }
    int32_t GetAirSpecialCount() const { return m_AirSpecialCount; }
    void SetAirSpecialCount(int32_t count) { m_AirSpecialCount = count; }
    void SetJumpCount(int32_t count) { m_JumpCount = count; }
    bool IsSideKickAvailable() const { return m_bSideKickAvailable; }
    void SetSideKickAvailable(bool available) { m_bSideKickAvailable = available; }
    bool IsTouchEnabled() const { return m_bTouchEnabled; }
    SpawnPoint* GetSpawnPoint() const { return m_SpawnPoint; }
    /// The spawn point's back link (a spawn point clears it when it lets go of the character).
    void SetSpawnPoint(SpawnPoint* spawnPoint) { m_SpawnPoint = spawnPoint; }
    int32_t GetGestureCode() const { return m_GestureCode; }
    void SetGestureCode(int32_t code) { m_GestureCode = code; }
    bool GetHitReaction() const { return m_bHitReaction; }
    void SetHitReaction(bool on) { m_bHitReaction = on; }
    bool IsRecentlyHit() const { return m_bRecentlyHit; }
    void RequestRideOnHandOver() { m_bRideOnHandOverRequest = true; }
    bool IsRideOnHandOverRequested() const { return m_bRideOnHandOverRequest; }
    void RequestRestoreMass() { m_bRestoreMassRequest = true; }
    float GetOnScreenTime() const { return m_OnScreenTime; }
    const Vector2& GetDisplacement() const { return m_Displacement; }
    int32_t GetNoHitFrames() const { return m_NoHitFrames; }
    void SuppressHits() { m_NoHitFrames = 5; }

    // -- Health ---------------------------------------------------------------------------
    /// A checkpoint the character respawns at.
    struct CheckpointRecord
    {
        CheckpointRecord() : set(false), facing(1) {}
        bool set;
        Vector2 position;  // pixels
        int32_t facing;
        KestString name;
    };

    /// False for the player under "Debug Invincibility"; else false while recently hit (unless
    /// the definition allows several hits a frame), while the behaviour refuses hits, while
    /// invulnerable or during no-hit frames. Health is not consulted.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override;
    void OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
               const Vector2* direction, int fromPlayer, int32_t damage) override;
    /// Nothing when the game uses take-hit volumes and the character has a body.
    void HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage) override;
    /// health := max(0, health - amount); the player's HUD hears "HeartUpdate".
    void ReduceHealth(int32_t amount) override;
    /// health := clamp(health + amount, 0, GetMaxHealth).
    void AddHealth(int32_t amount) override;
    void SetHealthAndNotify(int32_t health, bool notify);
    /// The definition's DefaultHealth, plus the inventory's hearts for the player; 0 without
    /// a definition.
    int32_t GetMaxHealth();
    void ResetHealth() { SetHealth(GetMaxHealth()); }
    /// health / GetMaxHealth; 0 when either is 0.
    float GetHealthFraction();
    /// The player holds "NeverDie" with count left.
    bool IsNeverDieActive();
    void StartInvulnerability(bool flash);
    float GetInvulnerabilityTimer() const { return m_InvulnerabilityTimer; }
    bool IsFlashing() const { return m_bFlashing; }
    float GetFlashOpacity() const { return m_FlashOpacity; }
    /// The death behaviour, or life state 1. OnHit runs it when the health runs out.
    virtual void RequestDeath();
    /// "UnderWaterDeath" under water, "Death" otherwise, when the set has it. A game's
    /// character chooses its own death here.
    virtual bool TryDeathBehaviour();
    /// Back after dying: at a checkpoint, the spawn point or the respawn position.
    void RespawnAfterDeath();
    void SetLeaveLevelOnDeath() { m_bLeaveLevelOnDeath = true; }
    bool IsKilledByPlayer() const { return m_bKilledByPlayer; }
    const Vector2& GetLastHitDirection() const { return m_LastHitDirection; }
    /// The character's own health bar: its child from Spawn, its level the health fraction.
    HealthBar& GetHealthBar() { return m_HealthBar; }
    virtual Vector2 GetScoreTextPosition();
    virtual Vector2 GetDamageTextPosition();
    /// The kill score and the damage as floating texts at their positions, at scale 1; a
    /// game's character passes its own scale (its depth in the scene).
    virtual void ShowKillScore();
    virtual void ShowDamage(int32_t amount);
    void SetCheckpointA(const Vector2& position, int32_t facing, const char* name);
    void SetCheckpointB(const Vector2& position, int32_t facing, const char* name);
    const CheckpointRecord& GetCheckpointA() const { return m_CheckpointA; }
    const CheckpointRecord& GetCheckpointB() const { return m_CheckpointB; }
    void SetPreferCheckpointB(bool prefer) { m_bPreferCheckpointB = prefer; }
    bool GetPreferCheckpointB() const { return m_bPreferCheckpointB; }
    /// Energy grows by 0.1 a second since the last tick (energy rules only).
    void RechargeEnergy();
    /// The refill hint once grounded.
    void UpdateEnergyHint();
    bool IsEnergyHintPending() const { return m_bEnergyHintPending; }

    // -- Weapons ----------------------------------------------------------------------------
    WeaponSlot& GetWeaponSlot(int index) { return index == 0 ? m_FirstWeaponSlot : m_SecondWeaponSlot; }
    void SetFirstWeaponSlotAim(const Vector2& direction, const Vector2& target);
    void SetSecondWeaponSlotAim(const Vector2& direction, const Vector2& target);
    const Vector2& GetWeaponSlotAimDirection(int index) const { return m_WeaponAimDirection[index ? 1 : 0]; }
    const Vector2& GetWeaponSlotAimTarget(int index) const { return m_WeaponAimTarget[index ? 1 : 0]; }
    float GetWeaponSlotAimWeight(int index) const { return m_WeaponAimWeight[index ? 1 : 0]; }
    /// Fires the active weapon of each slot; false while dying, when the behaviour blocks
    /// firing or in "RunKnife"; true when either fired.
    bool FireWeapons();
    /// Where the aim is measured from, by instance name.
    Vector2 GetAimOffset();
    /// The aims fall back to straight ahead 0.35 s after the weapons stop firing.
    void UpdateWeaponAim(float dt);

    // -- Body: named fixtures, sensors, contacts and ground -------------------------------------
    /// The body from the definition at the position (or on the ground under it, when the
    /// spawn point casts), under the follower, deactivated, without gravity, with its parts
    /// and (when the definition wants them) the directional sensors.
    void CreateCharacterBody(const Vector2& position, SpawnPoint* spawnPoint);
    KestPhysicsFixture* GetBodyFixture(BodyFixture which) const { return m_BodyFixtures[which].Get(); }
    bool IsFootFixture(const KestPhysicsFixture* fixture) const;
    /// Facing +1: the right hit circles on (group 0), the left ones off (group -1); else the reverse.
    void SelectFacingHitCircles();
    /// Which contacts hold the character up, which one-way platforms it passes, and the wall
    /// decision of an airborne foot; false disables the contact for this step.
    bool OnPreSolveContact(PhysicsContactRecord& record);
    void SetGrounded(bool flag);
    bool IsGrounded() const { return m_bGrounded; }
    bool AddGroundContact(const CharacterContact& record);
    bool RemoveGroundContact(const CharacterContact& record);
    bool IsGroundContact(KestPhysicsFixture* own, KestPhysicsFixture* other) const;
    /// The countdown (-1 none) of a released contact, or -2 when the pair is not released.
    int32_t GetReleasedCountdown(KestPhysicsFixture* own, KestPhysicsFixture* other) const;
    size_t GetGroundContactCount() const { return m_GroundContacts.size(); }
    size_t GetReleasedContactCount() const { return m_ReleasedContacts.size(); }
    int32_t GetLeaveGroundCountdown() const { return m_LeaveGroundCountdown; }
    /// The leave-ground countdown and the released contacts, one frame.
    void CountDownContacts();
    /// Something of the categories touches that side (solid only: a "Solid" fixture).
    bool IsSensorTouching(uint32_t categoryMask, int direction, bool solidOnly) const;
    /// The touching categories of a side; 0 when none.
    int32_t GetTouchingCategories(int direction) const;
    /// The sensor side of a fixture, or -1.
    int GetSensorDirection(const KestPhysicsFixture* fixture) const;
    size_t GetSensorCount() const { return m_SensorDirections.size(); }
    /// Wall ahead (a ray from the top forwards) or a ledge (a ray down beyond it).
    bool ProbeLedge(bool* wallAhead, bool* ledgeFound, Vector2* ledgePoint);
    /// The probe length all characters share once the first one has probed (0 before).
    static float GetLedgeProbeLength();
    /// Forgets the shared probe length (tests).
    static void ResetLedgeProbeLength();
    Vector2 GetFrontTopCorner();
    Vector2 GetRearTopCorner();
    /// How far the feet (the body's bottom) lie under the character's origin; negative for a
    /// body that stands above its origin.
    float GetFootOffset();
    Vector2 GetTopPosition();
    void DeactivateBody();
    void WakeBody();
    void RefreshBodyContacts();
    bool IsMovingFasterThan(float speed) const;
    /// A revolute joint to the other character's body; with lighten the own mass drops to 0.01.
    void AttachWithJoint(GameCharacter* other, bool lighten);
    void DestroyJoint();
    /// The saved mass back; with destroy the joint goes too.
    void ReleaseJoint(bool destroy);
    /// The physics world destroyed the joint with one of its bodies: the character no longer
    /// holds it (nor releases it later by its address).
    void ForgetJoint(const b2Joint* joint)
    {
        if (m_Joint == joint)
            m_Joint = nullptr;
    }
    b2Joint* GetJoint() const { return m_Joint; }
    GameCharacter* GetJointPartner() const { return m_JointPartner.Get(); }
    void RecordGroundedPosition(const Vector2& position);
    bool IsOnMovingPlatform() const { return m_bOnMovingPlatform; }
    const Vector2& GetPlatformVelocity() const { return m_PlatformVelocity; }
    const Vector2& GetDesiredVelocity() const { return m_DesiredVelocity; }
    const Vector2& GetBodyPosition() const { return m_BodyPosition; }

protected:
    /// Destroys the current behaviour in place.
    void DestroyCurrentBehaviour();
    /// The restore of the mass, the behaviour, the weapons, the spawn point, the effects and
    /// the fixtures' contact events when the last reference goes.
    void OnFinalRelease();
    /// The dynamic body made from the definition (none while the spawn point creates the
    /// character for its respawn, which makes the body) and the object put under its follower.
    void RefreshBody(World* world);
    /// The rows of directional sensors.
    void AddDirectionalSensors();
    /// The airborne foot against a climbable wall.
    void DecideWall();
    /// The ride-on hand-over of Update.
    void PerformRideOnHandOver(const Vector2& position);
    float GetTimerStep() const;
    /// The body position while there is a Box2D body, else the node's world position.
    Vector2 GetCharacterWorldPosition();
    /// The character goes under its body's follower (the follower takes its place when the
    /// follower stands nowhere yet).
    void PlaceUnderFollower();

    // Calls into parts of the game that other units provide (live-character manager, spawn
    // points, inventory, mesh container, health bar), and the steps of the effects, health
    // and weapons that the per-frame step and the life cycle run.
    void NotifyManagerPlayerFlagChanged();
    void NotifyManagerActiveChanged();
    GameCharacter* FindManagedCharacter(const TypeName& name);
    virtual void InformSpawnPointDeactivated();
    void SpawnPointForgetCharacter();
    bool SpawnPointRaycastsOnSpawn() const;
    void SetInventoryPlayerName(const char* name);
    /// The one-shot animation time, the container's aim, then the container's own frame.
    void UpdateMeshContainer();
    void ResetMeshContainer();
    void BuildEffectInstances();
    void BuildSoundEffects();
    void BuildEmitters();
    void BuildSceneNodeResources();
    void BuildCostume();
    /// The sounds and emitters deleted, the scene-node resources, costume and overlay released.
    void ReleaseEffectInstances();
    /// The overlay primitive's geometry from the graphics system; on success it goes under the
    /// character on render layer 0.
    void SetUpOverlayPrimitive();
    /// Bounds back to (-1, -1, 0)..(1, 1, 0), no elements, marked changed.
    void ClearOverlayPrimitive();
    void PauseEffects(bool deactivating);
    void UpdateWeapons();
    void UpdateInvulnerability();
    bool AreExplosionEffectsRunning();
    /// The mesh container of the costume's 'main' > 'mesh' node (biped or not) at the offset.
    void BuildMeshContainer(KestSceneNode* mesh, bool biped, const Vector2& offset);
    /// MeshResourceContainer::PlayAnimation of the mesh container (nothing without one).
    virtual void PlayMeshAnimation(const char* name, bool restart);
    /// The mesh container's aim: target object, point and velocity, or no target.
    void SetMeshContainerAim(GameObject* target, const Vector2& point, const Vector2& velocity, bool noTarget);
    /// The health bar's level.
    void SetHealthBarLevel(float level);
    /// The spawn point's world centre, height (DimensionsH) and "SpawnDirection"; false
    /// without a spawn point.
    virtual bool GetSpawnPointPlacement(Vector2* centre, float* height, float* direction);
    /// The engine frame's seconds (0 without an engine).
    float GetFrameSeconds() const;
    /// The services answer that the node is a treasure chest open to be entered.
    bool IsOpenTreasureChest(KestNode* chest);
    bool SetGameControlMethod(bool underwater);
    void ClearWeaponGroups();
    bool IsVerticalLockOn() const;
    /// Empties the contact sets and the sensor maps (their fixtures are gone).
    void ClearContactState();

    // -- Members, in the order of the character's data ----------------------------------------
    void* m_BehaviourBlock;
    size_t m_BehaviourBlockSize;
    bool m_bSideKickAvailable;
    float m_RunSpeed;
    float m_SprintSpeed;
    Vector2 m_RespawnPosition;
    bool m_bKeepRunSpeed;
    int32_t m_Facing;
    behaviour* m_CurrentBehaviour;
    TypeName m_PendingKey;
    Vector2 m_PendingParameter;
    TypeName m_CurrentKey;
    TypeName m_LastNonFallKey;
    TypeName m_PreviousKey;
    int32_t m_GestureCode;
    bool m_bActive;
    bool m_bPlayerControlled;
    Vector2 m_ClimbTarget;
    KestWeakRef<KestPhysicsFixture> m_BodyFixtures[kBodyFixtureCount];
    Vector2 m_LastHitDirection;
    KestWeakRef<GameCharacter> m_JointPartner;
    b2Joint* m_Joint;
    float m_SavedMass;
    int32_t m_LifeState;
    bool m_bRideOnHandOverRequest;
    Vector2 m_DesiredVelocity;
    bool m_bRestoreMassRequest;
    int64_t m_LastEnergyTick;
    int32_t m_Score;
    bool m_bKilledByPlayer;
    float m_Energy;
    bool m_bEnergyHintPending;
    Vector2 m_BodyPosition;
    bool m_bTouchEnabled;
    bool m_bHitReaction;
    bool m_bRecentlyHit;
    SpawnPoint* m_SpawnPoint;
    BehaviourDefinition* m_CurrentBehaviourDefinition;
    CharacterDefinition* m_CharacterDefinition;
    Vector2 m_PreviousPosition;
    Vector2 m_Displacement;
    bool m_bGrounded;
    int32_t m_UserTag;
    float m_InvulnerabilityTimer;
    float m_FlashOpacity;
    float m_FlashDirection;
    float m_FlashPhase;
    bool m_bFlashing;
    bool m_bLeaveLevelOnDeath;
    /// A behaviour prototype and the character's kept copy of it.
    struct KeptSceneGraph
    {
        KestSceneNode* prototype;  // the key: a behaviour definition's embedded scene graph
        bool restorable;           // false: a node class that cannot be restored, no copy kept
        KestSceneCopy copy;
    };
    /// The prototype's entry, made (with its copy, parked) when there is none or its copy no
    /// longer matches the prototype; null when copying failed.
    KeptSceneGraph* KeepSceneGraph(KestSceneNode* prototype, bool* restored);
    /// The kept copies to the manager told by HandKeptSceneGraphsTo, if any; the rest go.
    void HandOverKeptSceneGraphs();
    std::vector<KeptSceneGraph> m_KeptSceneGraphs;
    GameCharacterMgr* m_KeptSceneGraphTaker = nullptr;  // set only as the last hold drops
    CharacterContactSet m_GroundContacts;
    CharacterContactSet m_ReleasedContacts;
    std::map<KestPhysicsFixture*, int> m_SensorDirections;
    std::map<int, std::map<KestPhysicsFixture*, KestWeakRef<KestPhysicsFixture>>> m_TouchingFixtures;
    std::map<int, int32_t> m_TouchingCategories;
    int32_t m_LeaveGroundCountdown;
    Vector2 m_PositionRing[16];
    uint32_t m_PositionCount;
    bool m_bOnMovingPlatform;
    Vector2 m_PlatformVelocity;
    int32_t m_AirSpecialCount;
    int32_t m_JumpCount;
    int32_t m_NoHitFrames;
    bool m_bSwitchGuard;
    float m_OnScreenTime;
    ChestContactTimer m_ChestContactTimer;
    // Effects.
    SfxMap m_SfxInstances;
    EmitterMap m_EmitterInstances;
    SceneNodeResourceMap m_SceneNodeResources;
    KestStrongRef<KestSceneNode> m_Costume;
    KestString m_RestAnimationName;
    KestString m_IdleAnimationName;
    KestString m_CurrentAnimationName;
    KestString m_OneShotAnimationName;
    float m_OneShotTime;
    Vector2 m_TouchAimPoint;
    bool m_bTouchAimPointSet;
    KestPrimitiveHandle m_OverlayPrimitive;  // embedded: detached before it goes
    // Health.
    HealthBar m_HealthBar;  // embedded: detached before it goes
    CheckpointRecord m_CheckpointA;
    CheckpointRecord m_CheckpointB;
    bool m_bPreferCheckpointB;
    // Weapons.
    WeaponSlot m_FirstWeaponSlot;
    WeaponSlot m_SecondWeaponSlot;
    Vector2 m_WeaponAimDirection[2];
    Vector2 m_WeaponAimTarget[2];
    float m_WeaponAimWeight[2];
    bool m_bTouchAimActive = false;  // the player's touch aiming has a target or an aim point

    /// The behaviours' block, made when first needed when no room gave one.
    void MakeBehaviourBlock();
    /// The manager that takes the character's kept copies as it goes (set only as its last
    /// hold drops, until the copies are handed over), or null.
    GameCharacterMgr* GetKeptSceneGraphTaker() const { return m_KeptSceneGraphTaker; }
};

struct GameCharacter::LeftRoom
{
    LeftRoom() = default;
    LeftRoom(LeftRoom&& other) noexcept;
    LeftRoom& operator=(LeftRoom&& other) noexcept;
    ~LeftRoom() { Free(); }
    /// Frees the block; the lists' room goes with them.
    void Free();

    std::vector<KeptSceneGraph> keptSceneGraphs;
    std::vector<KestWeakRef<KestSpriteHandle>> maskedSprites;
    void* behaviourBlock = nullptr;
    size_t behaviourBlockSize = 0;

private:
    LeftRoom(const LeftRoom&) = delete;
    LeftRoom& operator=(const LeftRoom&) = delete;
};
