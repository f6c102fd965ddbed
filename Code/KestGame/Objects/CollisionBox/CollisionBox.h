#pragma once
// The collision box ('cbox', "CollisionBox"): the invisible solid of a level, a static body of
// the map object's rectangle or of a polyline given as mesh text. Projectiles that strike its
// top at speed leave bullet marks, explosion marks or craters through the box's own decal
// emitters; the game systems' emitters stamp decals on the box below them.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include <string>
#include <vector>

class EmitterHandle;

/// The collision box's definition record: the physics record under its own type name.
class CollisionBoxInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

class CollisionBox : public StaticPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'b', 'o', 'x')
    typedef CollisionBoxInfo InfoType;

    /// The decal emitters, in member order.
    enum DecalEmitter
    {
        kBullet,
        kBulletParticles,
        kBulletPixelParticles,
        kExplosion,
        kExplosionParticles,
        kExplosionPixelParticles,
        kMidExplosion,
        kMidExplosionParticles,
        kMidExplosionPixelParticles,
        kCraterParticles,
        kCraterPixelParticles,
        kFrontEdgeCrater1,
        kFrontEdgeCrater2,
        kLeftCornerCrater,
        kDecalEmitterCount,
    };

    /// Terrain category, a closed mesh, friction 100, the 14 emitters made unbound.
    CollisionBox();
    /// The emitters go in reverse member order.
    ~CollisionBox() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The definition path of a decal emitter.
    static const char* GetDecalEmitterPath(int index);

    /// The game object's properties, then "CollisionMesh", "CollisionMeshClosed", "Friction",
    /// "TopSurfaceCollision" and "CategoryType".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The static object's refresh, the box's own body and fixture, and in the platformer game
    /// the decal emitters bound.
    int Refresh(World* world, Level* level) override;
    /// Nothing: no off-screen removal and no scaling; 1.
    int Update(World* world, Level* level) override;
    /// A fast projectile striking the top leaves its decal; always 1 (the contact stays).
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    /// Collision boxes are never targets.
    int CanBeTargeted() const override { return 0; }

    /// The projectile reaction of OnPreSolve with the contact's normal (as the box sees it)
    /// and first point, both in pixels.
    void ReactToProjectile(GameObject* other, const Vector2& normal, const Vector2& point);
    /// Places the decal of the kind ("DecalBullet", "DecalExplosion", "DecalExplosionMid",
    /// "TerrainEdgeCraterMid", "TerrainEdgeCraterLarge") at a world point on the box.
    void PlaceDecal(const Vector2& point, const TypeName& kind);

    /// Reads mesh text ("x,y x,y ..."; y negated): the mesh is replaced; a token without a comma
    /// refuses the whole text (logged) and leaves the mesh empty. False when refused.
    bool SetMeshText(const char* text);
    /// The mesh as the text it was read from ("%3.2f,%3.2f" per point, y turned back).
    std::string GetMeshText() const;

    const std::vector<Vector2>& GetMesh() const { return m_Mesh; }
    bool IsMeshClosed() const { return m_bCollisionMeshClosed; }
    void SetMeshClosed(bool closed) { m_bCollisionMeshClosed = closed; }
    bool IsTopSurfaceCollision() const { return m_bTopSurfaceCollision; }
    void SetTopSurfaceCollision(bool on) { m_bTopSurfaceCollision = on; }
    float GetFriction() const { return m_Friction; }
    EmitterHandle* GetDecalEmitter(int index) const;

private:
    /// Moves the emitter to the point and starts it.
    void PlayEmitter(int index, float x, float y);
    /// The box's own body and its one fixture in the physics world.
    void BuildBody(b2World* physics);

    std::vector<Vector2> m_Mesh;  // relative to the centre, pixels, y up
    bool m_bCollisionMeshClosed;
    bool m_bTopSurfaceCollision;
    float m_Friction;
    KestStrongRef<EmitterHandle> m_DecalEmitters[kDecalEmitterCount];
};
