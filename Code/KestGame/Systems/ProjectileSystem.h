#pragma once
// The projectile system: projectile definitions, the catalogue "Projectiles//Projectiles.xml"
// with its path map, and the live projectiles (at most 1024).
//
// [SECTION] ProjectileInfo: the definition record
// [SECTION] ProjectileHandle: a projectile in flight ('proj')
// [SECTION] ProjectileManager: the catalogue, the path map and the live set
//
// A projectile flies on a dynamic body, bounces off terrain or strikes what it touches (or,
// created at its target, strikes at once with area damage), may burst into a fan of further
// projectiles, plays its 'dest' graphics and is removed by the next flush.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

#include <cfloat>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] ProjectileInfo
// ---------------------------------------------------------------------------

/// The projectile definition record (type name "ProjectileInfo"): the physics record and the
/// "ProjectileInfo" element with its children.
class ProjectileInfo : public PhysicsGameObjectInfo
{
public:
    ProjectileInfo();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then the "ProjectileInfo" element: 0 when the root has none
    /// (every field keeps its default), else 1.
    int Read(const TiXmlElement* root) override;

    std::string m_Name;
    TypeName m_NameId;  // interned from a non-empty name
    bool m_bCreateAtTargetPos;
    bool m_bPerformAabbImpactTest;
    bool m_bDestroyOnSidewaysTerrainCollision;
    int32_t m_NumBouncesBeforeDestroy;
    bool m_bBounceOffTerrain;
    float m_SpreadX;
    float m_SpreadY;
    float m_SpeedMin;
    float m_SpeedMax;
    float m_RangeDistance;
    bool m_bInitRotFromLaunchDir;
    float m_RotationDelta;  // degrees per second
    bool m_bUseOffScreenRemoval;
    bool m_bIgnoreLifeTimeForOffScreenRemoval;
    bool m_bShouldIgnorePlayerCollision;
    bool m_bShouldOnlyCollideWithPlayer;
    int32_t m_DamageIssueAmount;
    bool m_bIssueTakeHit;
    bool m_bVelocityAppliedToCollidable;
    std::string m_BurstPath;
    int32_t m_BurstLaunchAmount;
    float m_BurstSpreadRange;  // degrees
};

typedef SystemDefinitionResource<ProjectileInfo, 1580> ProjectileResource;

// ---------------------------------------------------------------------------
// [SECTION] ProjectileHandle
// ---------------------------------------------------------------------------

/// A projectile (type 'proj', type name "ProjectileHandle", category Projectile).
class ProjectileHandle : public DynamicPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'r', 'o', 'j')
    typedef ProjectileInfo InfoType;

    enum Phase
    {
        kPhaseFlying = 0,
        kPhaseBursting = 1,
        kPhaseDestroying = 2,
    };

    /// Seconds off screen after which a projectile past its lifetime bursts, and after which
    /// any projectile bursts.
    static constexpr float kOffScreenGrace = 1.5f;
    static constexpr float kOffScreenLimit = 10.0f;

    ProjectileHandle();
    ~ProjectileHandle() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    ProjectileInfo* GetProjectileInfo() const { return m_Info.Get(); }

    /// 'time' while playing: the flight step; 'refr' and the others: the game object's handling.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The physics Play, then 'main' plays and 'dest' pauses.
    void Play() override;
    /// Binds the named definition through the game's projectile system.
    int Load(const char* name) override;

    /// Phase 0 only: its owner until the shot has left it (the contact with it has ended, or
    /// no longer overlaps it when the World's contact filter keeps that contact from being
    /// made), the player or the other characters and plain objects as the definition says; 1
    /// without a definition.
    int ShouldCollideWith(GameObject* other) override;
    /// The contact with the owner has ended: the owner may be hit from now on.
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    /// Terrain bounces or a strike; answers whether the contact stays enabled.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;

    /// The launch set-up of the projectile system (after the binding, before Play).
    void Launch(GameObject* owner, const Vector2& position, const Vector2& direction, const Vector2& velocity,
                const Vector2& ownerVelocity, const Vector2& target, float gravityScale, int32_t damage,
                float blastRadius);
    /// The body's velocity from one in scene units per second: v / (30 x the World's time scale),
    /// zero when the scale is 0.
    void SetBodyVelocity(const Vector2& velocity);
    /// The hit on the target with the factor of the damage (mission report, TakeHit, counters).
    void ApplyHit(GameObject* target, float factor);
    /// What lies at the target is hit: the best target fully, the others by their distance.
    void PerformImpactTest(const Vector2& target, float blastRadius);
    /// Releases the burst projectiles, destroys the body and switches to the 'dest' graphics.
    void Burst();

    int32_t GetPhase() const { return m_Phase; }
    GameObject* GetOwner() const { return m_Owner.Get(); }
    int32_t GetDamage() const { return m_Damage; }
    bool IsStruck() const { return m_bStruck; }
    void SetStruck(bool struck) { m_bStruck = struck; }
    bool IsFinished() const { return m_bFinished; }
    /// Finished without a flight: made only to be kept for a later launch.
    void SetFinished() { m_bFinished = true; }
    float GetOffScreenTime() const { return m_OffScreenTime; }
    float GetAge() const { return m_Age; }
    float GetLifetime() const { return m_Lifetime; }
    float GetSpeed() const { return m_Speed; }
    int32_t GetBounces() const { return m_Bounces; }
    bool HasLeftOwner() const { return m_bLeftOwner; }
    GameObject* GetBestTarget() const { return m_BestTarget.Get(); }
    const Vector2& GetLaunchPosition() const { return m_LaunchPosition; }
    int32_t GetHits() const { return m_HitCount; }
    int32_t GetKills() const { return m_Kills; }

    /// The scene graph the projectile's manager keeps it with.
    PooledSceneGraph& GetPooledSceneGraph() { return m_PooledGraph; }
    /// Kept by its manager for reuse: lets go of the owner and the best target.
    void ReleaseForPool();
    /// Taken up again: the projectile's own fields as a new projectile has them.
    void ResetForReuse();

protected:
    /// The flight step of one 'time' message.
    void Step(float dt);
    /// Marks the owner as left once no fixture of the shot overlaps a solid fixture of the
    /// owner's body (a refused pair never makes a contact whose end would say so).
    void CheckLeftOwner();
    /// The stance a character offers the hit-volume test: 2 picks the first flag, 1 the second,
    /// anything else the third.
    virtual int GetCharacterHitStance(GameObject* character);

    DefinitionView<ProjectileInfo> m_Info;
    int32_t m_Phase;
    KestWeakRef<GameObject> m_Owner;
    int32_t m_Damage;
    bool m_bStruck;
    bool m_bFinished;
    float m_OffScreenTime;
    float m_Age;
    float m_Lifetime;
    float m_Speed;
    int32_t m_Bounces;
    bool m_bLeftOwner;
    KestWeakRef<GameObject> m_BestTarget;
    Vector2 m_LaunchPosition;
    float m_MissionValue;
    int32_t m_HitCount;
    int32_t m_Kills;
    std::vector<GameObject*> m_Query;  // the impact test's circle query, kept between uses
    PooledSceneGraph m_PooledGraph;
};

// ---------------------------------------------------------------------------
// [SECTION] ProjectileManager
// ---------------------------------------------------------------------------

/// The game's projectile manager ("ProjectileManager").
class ProjectileManager : public GameSystemManager<ProjectileResource>
{
public:
    static constexpr size_t kMaxLiveProjectiles = 1024;
    /// Shots of each kind made ready as a level is entered (KeepReady).
    static constexpr size_t kReadyPerKind = 8;
    static const SystemListFormat kListFormat;
    /// The gravity scale that leaves the body's own.
    static constexpr float kKeepGravityScale = -FLT_MAX;

    ProjectileManager() : GameSystemManager<ProjectileResource>("ProjectileManager", kMaxLiveProjectiles) {}
    ~ProjectileManager() override { ClearInstances(); }

    /// The finished projectiles leave their body followers and the live set.
    int FlushDead() override;
    /// Drops every live projectile (each leaves its own body follower first, which would keep
    /// it alive) and every kept one.
    void ClearInstances() override;
    /// Finished projectiles kept for the next of their definition.
    SystemObjectPool<ProjectileHandle>& GetPool() { return m_Pool; }

    /// Reads "Projectiles//Projectiles.xml"; every bound prototype also enters the path map.
    bool LoadProjectileList() { return ReadListFile(kListFormat); }
    /// The prototype listed last under the path's full path, or null.
    GameObject* FindPrototype(const char* path);
    /// The definition of that prototype, or null.
    ProjectileInfo* FindProjectileInfo(const char* path);

    /// Shots of every listed definition made ahead, so that each kind has at least perKind
    /// in flight or kept for the next launch: the shots of a level's busiest moments then
    /// take no heap memory. Made bound, with their body and graph, and kept at once (never
    /// launched). How many were made.
    int KeepReady(size_t perKind);

    /// A new projectile of the definition at the path, launched and playing; null when the
    /// live set is full. Damage below 0 takes the definition's; a blast radius of 0 or less
    /// deals no area damage; kKeepGravityScale keeps the body's gravity scale.
    KestWeakRef<GameObject> CreateProjectile(const char* path, GameObject* owner, const Vector2& position,
                                             const Vector2& direction, const Vector2& velocity,
                                             const Vector2& ownerVelocity, const Vector2& target, float gravityScale,
                                             int32_t damage, float blastRadius);

protected:
    void OnPrototypeBound(const char* path, ResourceContainer* prototype) override;
    int IsLiveObjectFinished(GameObject* object) override;

private:
    /// A kept projectile of the definition at the path, bound again and in the live set, or null.
    ProjectileHandle* ReuseProjectile(const char* tag, const char* path);

    std::map<std::string, GameObject*> m_PathMap;  // the prototype list holds them
    std::vector<std::string> m_Paths;              // the listed paths, in list order
    SystemObjectPool<ProjectileHandle> m_Pool;
};
