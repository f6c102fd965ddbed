#pragma once
// The game object: the base of every object a level holds and the game steps each frame.
//
// [SECTION] Categories and off-screen removal types
// [SECTION] GameObject: definition binding, scene-graph parts, health, hits, triggers,
//           off-screen removal, depth scaling and the per-frame step
//
// A game object is a resource container bound to a shared, read-only definition record
// (GameObjectInfo) by the resource manager of its type. It owns its own copy of the
// definition's prototype scene graph and knows three parts of it: 'main' (drawn while
// alive), 'dest' (played when destroyed) and 'thit' (played on a hit). Everything the
// object asks of the game, the World or the level goes through GameObjectServices.

#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"

#include <cstdint>
#include <vector>

class b2Contact;
class b2Manifold;
class GameCharacter;
class KestMesh2DHandle;
class KestPhysicsFixture;
class KestSpriteHandle;
class Level;
class MeshResourceContainer;
class PhysicsGameObject;
class World;

// ---------------------------------------------------------------------------
// [SECTION] Categories and off-screen removal types
// ---------------------------------------------------------------------------

/// Category bits of game objects; physics fixtures filter by them.
enum GameObjectCategory : uint32_t
{
    kCategoryGameObjectHandle = 1,
    kCategoryTerrain = 2,
    kCategorySurface = 4,
    kCategorySurfaceSensor = 8,
    kCategoryPlatform = 16,
    kCategoryCharacter = 32,
    kCategoryProjectile = 64,
    kCategoryCollectable = 128,
    kCategoryPickupVolume = 256,
    kCategoryPickupMagnetVolume = 512,
    kCategoryVehicle = 1024,
    kCategoryInvisibleBlock = 2048,
    kCategoryParticle = 4096,
    kCategoryExplosion = 8192,
};

/// The bit of a category name ("Terrain" 2, ...); 1 (GameObjectHandle) for any other name.
uint32_t GetGameObjectCategoryBit(const char* name);

/// Off-screen removal types of a definition.
enum OffScreenRemovalType
{
    kOffScreenRemovalNone = 0,
    kOffScreenRemovalFull = 1,
    kOffScreenRemovalLeft = 2,
};

/// The value of a removal-type name ("None" 0, "Full" 1, "Left" 2); 0 for any other name.
int32_t GetOffScreenRemovalType(const char* name);

// ---------------------------------------------------------------------------
// [SECTION] GameObject
// ---------------------------------------------------------------------------

/// The game object (type 'comp', type name "GameObjectHandle").
class GameObject : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'o', 'm', 'p')

    /// Unbound, dimensions 10 x 10, OnLevelEnterEnable on, health 0, category 1.
    GameObject();
    /// OnFinalRelease again, then everything the object holds is released.
    ~GameObject() override;
    /// Registers 'comp' as a scene-node type (node files attach it).
    static bool RegisterType();

    /// The type name "GameObjectHandle".
    static const TypeName& GetStaticTypeName();

    // -- Node and container ----------------------------------------------------------------
    /// The last strong reference went: the characters touching this object forget it.
    void OnLastStrongRelease() override;
    /// "ListenerAdded", "TriggerOn", "TriggerOff", 'time' and 'refr'; 1 for anything else.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Node readers ('patr'): the container's properties, then OnLevelEnter. Other visitors:
    /// Name, CentreX, CentreY, DimensionsW, DimensionsH, Rotation, OnLevelEnterEnable.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Children reset; trigger, off-screen time and pending removal cleared; with a
    /// definition rotation := RotationZ and health := DefaultHealth.
    void Reset() override;
    /// When CanPlay: the container plays, 'dest' and 'thit' are paused again.
    void Play() override;
    void Pause() override;
    /// Binds the object to the named definition through the manager of its type; 0 for the
    /// plain 'comp' type or a type without a manager.
    int Load(const char* name) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }

    // -- Definition access (the second interface) ----------------------------------------
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Definition); }
    void SetInfo(void* info) override { m_Definition = static_cast<GameObjectInfo*>(info); }
    /// The bound definition, or null.
    GameObjectInfo* GetDefinition() const { return m_Definition; }

    // -- Identity ---------------------------------------------------------------------------
    /// The interned type name of the class ("GameObjectHandle" here).
    virtual const TypeName& GetTypeNameId() const { return GetStaticTypeName(); }
    virtual const char* GetTypeName() const { return GetTypeNameId().name.CStr(); }

    // -- Life -------------------------------------------------------------------------------
    /// Binds the timer of GetTimerIndex, then Reset; 1.
    virtual int Refresh(World* world, Level* level);
    /// Reset, the initial depth scale, then Play or Pause as both OnLevelEnterEnable switch.
    virtual void OnLevelEnter(World* world, Level* level);
    /// The per-frame step: depth scale, off-screen removal, off-screen flag; 1.
    virtual int Update(World* world, Level* level);
    /// Hook after the per-frame step; nothing here.
    virtual void OnPostUpdate(World* world, Level* level);
    /// 'main' paused, 'dest' played, the destruction reported, the score awarded.
    virtual void Kill();
    /// Shows the score particle; 0 without a definition.
    virtual int AwardScore();
    virtual Vector2 GetScoreOffset() { return Vector2(0.0f, 0.0f); }
    /// The definition's DefaultScore; 0 without a definition.
    virtual int32_t GetDefaultScore();

    // -- Hits -------------------------------------------------------------------------------
    virtual void RecordHit() { ++m_Hits; }
    virtual void RecordMiss() { ++m_Misses; }
    /// A weapon this object owns fired on its own (a weapon handle manager's cycle); nothing here.
    virtual void OnWeaponFired(GameObject* weapon) { (void)weapon; }
    /// A target dummy jointed to this object was killed; nothing here.
    virtual void OnTargetDummyKilled(GameObject* dummy) { (void)dummy; }
    /// Whether the searches for the nearest object or the aim target may choose this object; 1
    /// here (markers, spawn points, trigger volumes, collision boxes and scenery answer 0).
    virtual int CanBeTargeted() const { return 1; }
    /// hits / (hits + misses); 0 when both are 0.
    virtual float GetAccuracy();
    /// 1 when health is above 0 and the definition lets the object take hits.
    virtual int CanTakeHit(KestNode* attacker, const TypeId* hitKind);
    /// A hit: kind is the type name of what dealt it, source its definition's name; an
    /// instant hit takes the whole health, even from an object that refuses hits.
    virtual void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                         int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                         const Vector2* direction, int logDeath, const char* category, const char* name);
    /// The two "Death" analytics events; nothing unless category and name are given.
    virtual void LogDeath(int instant, float x, float y, const char* category, const char* name);

    // -- Placement --------------------------------------------------------------------------
    virtual Vector2 GetVelocity() { return Vector2(0.0f, 0.0f); }
    /// The base position raised by half the height.
    virtual Vector2 GetCentre();
    /// The bottom of the object in world space.
    virtual Vector2 GetBasePosition();
    /// Object-local corners from the dimensions (y grows upwards).
    virtual Vector2 GetBottomLeft();
    virtual Vector2 GetTopLeft();
    virtual Vector2 GetTopRight();
    virtual Vector2 GetBottomRight();
    virtual Vector2 GetBottomCentre();
    /// The object as a physics object, or null.
    virtual PhysicsGameObject* AsPhysicsObject() { return nullptr; }

    // -- Contacts (the World's contact listener calls these for physics objects) ----------
    virtual void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact);
    virtual void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                              b2Contact* contact);
    virtual void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact);
    /// 1 lets the contact go on.
    virtual int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                           b2Contact* contact, const b2Manifold* oldManifold);
    virtual int ShouldCollideWith(GameObject* other);

    /// The object this one aims at (weak; null clears it).
    virtual void SetTarget(GameObject* target);
    GameObject* GetTarget() const { return m_Target.Get(); }
    /// The object as a character, or null (characters answer themselves).
    virtual GameCharacter* AsCharacter() { return nullptr; }
    /// An object aiming may pick: playing, alive (health above 0), not about to be removed and
    /// targetable.
    static bool IsAimTarget(GameObject* object);
    /// The aim check's first step: a target that can no longer be aimed at is dropped; true
    /// when one was.
    bool DropUnaimableTarget();
    virtual int IsBodyActive() { return 1; }
    virtual void SetCentre(float x, float y);

    // -- Depth sorting ------------------------------------------------------------------------
    /// The definition's SetZAndFixupSortPriorityBasedOnYPosEnabled; 0 without a definition.
    virtual int IsYSortEnabled();
    /// The world position, or with RayCastDownToTerrainOnYSortPos the terrain below it.
    virtual Vector2 GetYSortPosition();
    virtual Vector2 GetDepthSortPosition() { return GetYSortPosition(); }
    virtual int CanRayCastForYSort() { return 1; }
    /// 1 when health is below 1 and the definition lets the object be destroyed.
    virtual int ShouldDestroy();

    // -- Sprites -------------------------------------------------------------------------------
    virtual void ClearMaskedSprites();
    virtual void RebuildMaskedSprites(KestSceneNode* node);
    /// OR of the point tests of the playing, visible, opaque masked sprites.
    virtual void HitTestSprites(const Vector2& point, bool* inRect, bool* inFrame, bool* onSolidPixel);
    /// Hook after the sprite hit test; nothing here.
    virtual void OnPostHitTest(const Vector2& point);
    /// The engine timer that steps the object; 3 here.
    virtual int GetTimerIndex() { return 3; }
    virtual int HasCollisionMask(KestSpriteHandle* sprite);
    /// Appends the masked sprites of the subtree, the node included.
    virtual void CollectMaskedSprites(KestSceneNode* node);
    /// The node's scale from the level's depth scale at the object's y.
    virtual void ApplyYScaling(int initial);
    virtual int CanPlay() { return 1; }

    // -- Health ----------------------------------------------------------------------------------
    /// health := clamp(health + amount, 0, DefaultHealth) (DefaultHealth 0 without a definition).
    virtual void AddHealth(int32_t amount);
    virtual void SetHealth(int32_t value) { m_Health = value; }
    /// Lowers health (not below 0) when the definition's CanReduceHealth is set.
    virtual void ReduceHealth(int32_t amount);
    virtual void OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
                       const Vector2* direction, int fromPlayer, int32_t damage);
    /// 'thit' children moved to the hit point and 'thit' played.
    virtual void HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage);
    /// The world position raised by half the sprite height.
    virtual Vector2 GetVisualCentre();
    /// The largest frame-0 size over all sprites, scaled by their world scale; 0 x 0 without.
    virtual void GetSpriteExtents(float* width, float* height);
    /// Finds 'main', 'dest' and 'thit' under the root and rebuilds what depends on them.
    virtual void BindSceneGraph();
    /// The object's own fields as a new object has them, what it aims at and its trigger
    /// listeners let go (a system object kept for reuse); the definition, the scene graph and
    /// its parts, the category and the timer stay.
    void ResetObjectFields();
    /// The mesh container over the skeleton (a new one for another mesh, none without one);
    /// singleIkTarget: all its weapons move one IK target bone. Answers the container.
    MeshResourceContainer* CreateMeshContainer(KestMesh2DHandle* mesh, bool singleIkTarget);
    /// The object draws through a skeletal mesh container.
    bool HasMeshContainer() const { return m_MeshContainer.Get() != nullptr; }
    /// The skeletal mesh container, or null.
    MeshResourceContainer* GetMeshContainer() const;

    // -- Non-virtual ----------------------------------------------------------------------------
    /// Trigger state := on; "TriggerOn" (on 1) or "TriggerOff" to the listeners.
    void SetTriggered(int on);
    int IsTriggered() const { return m_TriggerState; }
    /// The message to every live listener with GetType as sender; dead listeners are dropped.
    void NotifyTriggerListeners(const TypeId* message);
    /// Adds a listener (weak) for "TriggerOn" and "TriggerOff".
    void AddTriggerListener(KestNode* listener);
    WeakRefList<KestNode>& GetTriggerListeners() { return m_TriggerListeners; }
    KestString GetName() const { return m_InstanceName; }
    /// Sets Name and rebuilds the name id.
    void SetInstanceName(const char* name);
    const TypeName& GetNameId() const { return m_NameId; }
    /// 1 when the definition's ZDepth is above -1.
    int HasZDepth() const;
    void GetHitCircle(Vector2* centre, float* radius);
    /// 1 when the squared distance from the world position to the point is below the value.
    int IsWithinSquaredDistance(const Vector2& point, float squaredRadius);
    int IsOffScreen() const { return m_bOffScreen; }
    /// 1 when no effect under the node is still running (a null node is finished).
    static int IsSubtreeFinished(KestSceneNode* node);
    int IsMainFinished() { return IsSubtreeFinished(m_MainNode.Get()); }
    int IsDestructionFinished() { return IsSubtreeFinished(m_DestructionNode.Get()); }
    /// Appends every sprite under the node (the node itself included).
    static void CollectSprites(KestSceneNode* node, std::vector<KestWeakRef<KestSpriteHandle>>* sprites);

    // -- Scene-graph root (the binding of the resource manager sets it) --------------------
    KestSceneNode* GetSceneGraphRoot() const { return m_SceneGraphRoot.Get(); }
    /// Holds the root strongly, releasing the old one (it is not attached here).
    void SetSceneGraphRoot(KestSceneNode* root) { m_SceneGraphRoot.Set(root); }
    KestSceneNode* GetMainNode() const { return m_MainNode.Get(); }
    KestSceneNode* GetDestructionNode() const { return m_DestructionNode.Get(); }
    KestSceneNode* GetTakeHitNode() const { return m_TakeHitNode.Get(); }

    // -- Fields the level and the subclasses read -------------------------------------------
    int32_t GetHealth() const { return m_Health; }
    int32_t GetHits() const { return m_Hits; }
    int32_t GetMisses() const { return m_Misses; }
    float GetRotation() const { return m_CurrentRotation; }
    void SetRotation(float degrees) { m_CurrentRotation = degrees; }
    uint32_t GetCategoryBits() const { return m_CategoryBits; }
    void SetCategoryBits(uint32_t bits) { m_CategoryBits = bits; }
    bool HasTerrainFixture() const { return m_bTerrainFixture; }
    void SetTerrainFixture(bool on) { m_bTerrainFixture = on; }
    bool IsPendingRemoval() const { return m_bPendingRemoval; }
    float GetOffScreenTime() const { return m_OffScreenTime; }
    bool IsListenerAdded() const { return m_bListenerAdded; }
    bool GetOnLevelEnterEnable() const { return m_bOnLevelEnterEnable; }
    void SetOnLevelEnterEnable(bool on) { m_bOnLevelEnterEnable = on; }
    float GetCentreX() const { return m_CentreX; }
    float GetCentreY() const { return m_CentreY; }
    float GetPlacementRotation() const { return m_PlacementRotation; }
    int32_t GetDimensionsW() const { return m_DimensionsW; }
    int32_t GetDimensionsH() const { return m_DimensionsH; }
    void SetDimensions(int32_t width, int32_t height);
    /// The timer the object is bound to, or null.
    KestTimer* GetBoundTimer() const { return m_TimerLink.GetTimer(); }
    /// Binds the object to the timer (null unbinds); the timer's 'time' steps it.
    void BindTimer(KestTimer* timer);
    const std::vector<KestWeakRef<KestSpriteHandle>>& GetMaskedSprites() const { return m_MaskedSprites; }
    const std::vector<KestWeakRef<KestSpriteHandle>>& GetAllSprites() const { return m_AllSprites; }

protected:
    /// The off-screen removal timing of Update; the object may pause itself.
    void UpdateOffScreenRemoval();
    /// The off-screen flag of Update.
    void UpdateOffScreenFlag();

    GameObjectInfo* m_Definition;  // the resource owns it
    KestStrongRef<KestSceneNode> m_SceneGraphRoot;
    KestWeakRef<KestSceneNode> m_MainNode;
    KestWeakRef<KestSceneNode> m_DestructionNode;
    KestWeakRef<KestSceneNode> m_TakeHitNode;
    WeakRefList<KestSceneNode> m_TakeHitChildren;
    int32_t m_DimensionsW;
    int32_t m_DimensionsH;
    KestWeakRef<GameObject> m_Target;
    // The mesh container built from 'main' > 'mesh' once the level objects' mesh container
    // exists; empty until then.
    KestStrongRef<KestNode> m_MeshContainer;
    bool m_bListenerAdded;
    WeakRefList<KestNode> m_TriggerListeners;
    int32_t m_TriggerState;
    bool m_bPendingRemoval;
    float m_OffScreenTime;
    bool m_bOnLevelEnterEnable;
    KestString m_InstanceName;
    TypeName m_NameId;
    bool m_bTerrainFixture;
    std::vector<KestWeakRef<KestSpriteHandle>> m_MaskedSprites;
    std::vector<KestWeakRef<KestSpriteHandle>> m_AllSprites;
    int32_t m_Health;
    int32_t m_Hits;
    int32_t m_Misses;
    KestTimerLink m_TimerLink;
    float m_CentreX;
    float m_CentreY;
    float m_PlacementRotation;  // degrees, from the level editor
    float m_CurrentRotation;    // degrees
    uint32_t m_CategoryBits;
    bool m_bOffScreen;
};
