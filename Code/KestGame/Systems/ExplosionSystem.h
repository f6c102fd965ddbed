#pragma once
// The explosion system: explosion definitions, the catalogue "Explosions//Explosions.xml" and
// the live explosions (at most 512).
//
// [SECTION] ExplosionInfo: the definition record
// [SECTION] ExplosionHandle: a live explosion ('expl')
// [SECTION] ExplosionManager: the catalogue and the live set
//
// An explosion is a short-lived physics object: every game object its shape touches during
// its first one or two physics steps takes a hit and an impulse that fall off from the centre
// to the edge of the blast. Its body is switched off at its first tick (its contacts never
// push anything physically), and it is removed once its scene graph has played.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

// ---------------------------------------------------------------------------
// [SECTION] ExplosionInfo
// ---------------------------------------------------------------------------

/// The explosion definition record: the physics record and the "ExplosionInfo" element. It
/// answers the type name of the dynamic physics record it extends,
/// "DynamicPhysicsGameObjectInfo".
class ExplosionInfo : public PhysicsGameObjectInfo
{
public:
    ExplosionInfo();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then "ExplosionInfo" > "Force" Min/Max and
    /// "DamageIssueAmount" Min/Max; 0 when the root has no "ExplosionInfo" element, else 1.
    int Read(const TiXmlElement* root) override;
    /// The larger side of the body's solid box (sensors and "Attacher" left out): the distance
    /// at which the blast reaches its edge values.
    float GetBlastExtent() const;

    float m_ForceMin;   // impulse factor at the edge
    float m_ForceMax;   // impulse factor at the centre
    float m_DamageMin;  // damage at the edge
    float m_DamageMax;  // damage at the centre
};

typedef SystemDefinitionResource<ExplosionInfo, 1412> ExplosionResource;

// ---------------------------------------------------------------------------
// [SECTION] ExplosionHandle
// ---------------------------------------------------------------------------

/// A live explosion (type 'expl', type name "ExplosionHandle", category Explosion).
class ExplosionHandle : public DynamicPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'x', 'p', 'l')
    typedef ExplosionInfo InfoType;

    ExplosionHandle();
    ~ExplosionHandle() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    ExplosionInfo* GetExplosionInfo() const { return m_Info.Get(); }

    /// 'time' while playing: the tick; 'refr': the refresh (answers 0); nothing else has an
    /// effect. An explosion without a definition ignores every message.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Binds the named definition through the game's explosion system.
    int Load(const char* name) override;
    /// The body from the definition; ticks, touched-other and finished cleared.
    int Refresh(World* world, Level* level) override;
    /// The hit on the other object; the contact is disabled (0), or kept (1) when the other
    /// fixture belongs to no game object.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;

    /// Places the body and keeps the position as the blast's centre.
    void SetPosition2D(const float xy[2]) override;
    /// Where the blast is measured from: the position it was last placed at (the body's trip
    /// through physics units may leave the node a little off it); before any placement, its
    /// world position.
    Vector2 GetBlastCentre();
    /// The damage and impulse the blast gives an object at that world position.
    void ComputeBlast(const Vector2& at, int32_t* damage, Vector2* impulse);

    GameObject* GetOwner() const { return m_Owner.Get(); }
    void SetOwner(GameObject* owner) { m_Owner.Set(owner); }
    int32_t GetTicks() const { return m_Ticks; }
    bool HasTouchedOther() const { return m_bTouchedOther; }
    bool IsFinished() const { return m_bFinished; }

private:
    /// Whether the body touches a fixture whose body has no game object.
    bool TouchesOtherGeometry();

    DefinitionView<ExplosionInfo> m_Info;
    int32_t m_Ticks;
    bool m_bTouchedOther;
    bool m_bFinished;
    KestWeakRef<GameObject> m_Owner;
    bool m_bPlaced;
    Vector2 m_BlastCentre;
};

// ---------------------------------------------------------------------------
// [SECTION] ExplosionManager
// ---------------------------------------------------------------------------

/// The game's explosion manager ("ExplosionManager").
class ExplosionManager : public GameSystemManager<ExplosionResource>
{
public:
    static constexpr size_t kMaxLiveExplosions = 512;
    static const SystemListFormat kListFormat;

    ExplosionManager() : GameSystemManager<ExplosionResource>("ExplosionManager", kMaxLiveExplosions) {}
    ~ExplosionManager() override { ClearInstances(); }

    /// Reads "Explosions//Explosions.xml".
    bool LoadExplosionList() { return ReadListFile(kListFormat); }
    /// A new explosion of the definition at the path, at the position, caused by the owner
    /// (may be null), playing. Nothing when 512 are live.
    void CreateExplosion(const char* path, const Vector2& position, GameObject* owner);

    /// The finished explosions leave their body followers and the live set.
    int FlushDead() override;
    /// Drops every live explosion (each leaves its own body follower first).
    void ClearInstances() override;

protected:
    int IsLiveObjectFinished(GameObject* object) override;
};
