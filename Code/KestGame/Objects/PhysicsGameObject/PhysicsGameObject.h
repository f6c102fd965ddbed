#pragma once
// Game objects with a Box2D body.
//
// [SECTION] PhysicsGameObject: the body made from the definition, contacts, hit volumes
// [SECTION] DynamicPhysicsGameObject, KinematicPhysicsGameObject, StaticPhysicsGameObject
//
// A physics object embeds one body node of the engine and creates its Box2D body from the
// definition's PhysicsBodyDefinition when it is refreshed. The dynamic and kinematic kinds
// hang the object under the body's follower node, so the object's scene graph goes where
// the body goes.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

// ---------------------------------------------------------------------------
// [SECTION] PhysicsGameObject
// ---------------------------------------------------------------------------

/// A game object with a physics body (type 'pgob', type name "PhysicsGameObject").
class PhysicsGameObject : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'g', 'o', 'b')

    PhysicsGameObject();
    ~PhysicsGameObject() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// The definition as a physics record; both views share the one definition pointer.
    PhysicsGameObjectInfo* GetPhysicsInfo() const { return static_cast<PhysicsGameObjectInfo*>(m_Definition); }
    void SetPhysicsInfo(PhysicsGameObjectInfo* info) { m_Definition = info; }
    void SetInfo(void* info) override { SetPhysicsInfo(static_cast<PhysicsGameObjectInfo*>(info)); }

    /// GameObject::Play, then the body is activated.
    void Play() override;
    /// GameObject::Pause, then the body is deactivated with its motion reset.
    void Pause() override;
    /// With a Box2D body the body moves (turned by the current rotation), the node does not;
    /// without one the node moves.
    void SetPosition2D(const float xy[2]) override;
    /// GameObject::Refresh, the body from the definition, then the "TakeHitVolume" fixture.
    int Refresh(World* world, Level* level) override;
    /// GameObject::Kill; a destroyed object whose definition says so loses its body's activity.
    void Kill() override;
    /// The take-hit volume decides whether the hit reaction plays (UseTakeHitVolumes).
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition, const Vector2* direction,
                 int logDeath, const char* category, const char* name) override;
    /// The body's velocity in pixels per second; 0 without a Box2D body.
    Vector2 GetVelocity() override;
    /// Corners of the body definition's solid bounds.
    Vector2 GetBottomLeft() override;
    Vector2 GetTopLeft() override;
    Vector2 GetTopRight() override;
    Vector2 GetBottomRight() override;
    PhysicsGameObject* AsPhysicsObject() override { return this; }
    /// The Box2D body's enabled flag; 0 without a Box2D body.
    int IsBodyActive() override;
    /// GameObject::OnHit without the source and the from-player flag.
    void OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
               const Vector2* direction, int fromPlayer, int32_t damage) override;
    /// Nothing when TakeHit played the reaction through the take-hit volume.
    void HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage) override;

    /// 1 when the body node has made its Box2D body.
    virtual int HasBody();
    /// The definition's body, or the shared default one without a definition.
    const PhysicsBodyDefinition& GetPhysicsDefinition() const;
    /// The embedded body node.
    KestPhysicsBaseBody* GetBodyNode() const { return m_BodyNode; }
    b2Body* GetBox2DBody() const { return m_BodyNode ? m_BodyNode->GetBody() : nullptr; }
    /// Takes the object out of its own body's follower node and the follower out of its parent.
    /// The follower is part of the object, so while it holds the object as its child the two
    /// keep each other alive: whoever removes the object from the level calls this first.
    void LeaveFollower();
    /// The fixture named "TakeHitVolume", or null.
    KestPhysicsFixture* GetTakeHitVolume() const { return m_TakeHitVolume.Get(); }

protected:
    /// The 1-pixel circle at the hit position overlaps the take-hit volume (World).
    int HitTouchesTakeHitVolume(World* world, const Vector2& hitPosition);
    /// Puts the object under the follower (and, with moveFollower, the follower where the
    /// object was) and zeroes the object's position; nothing without a Box2D body.
    void AttachToFollower(KestPhysicsFollowerNode* follower, bool moveFollower);

    KestPhysicsBaseBody* m_BodyNode;  // embedded in the concrete class
    KestWeakRef<KestPhysicsFixture> m_TakeHitVolume;
};

// ---------------------------------------------------------------------------
// [SECTION] The three kinds of body
// ---------------------------------------------------------------------------

/// A physics object with a dynamic body that the object follows (type 'dpgo').
class DynamicPhysicsGameObject : public PhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'p', 'g', 'o')

    DynamicPhysicsGameObject();
    /// Destroys the body node before the object.
    ~DynamicPhysicsGameObject() override;
    static bool RegisterType();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// PhysicsGameObject::Refresh, then the follower goes between the object and its parent.
    int Refresh(World* world, Level* level) override;

    KestPhysicsDynamicBody* GetDynamicBody() { return &m_DynamicBody; }

private:
    KestPhysicsDynamicBody m_DynamicBody;
};

/// A physics object with a kinematic body (type 'kpgo').
class KinematicPhysicsGameObject : public PhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('k', 'p', 'g', 'o')

    KinematicPhysicsGameObject();
    ~KinematicPhysicsGameObject() override;
    static bool RegisterType();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// PhysicsGameObject::Refresh, then the object goes under the body's follower.
    int Refresh(World* world, Level* level) override;

    KestPhysicsKinematicBody* GetKinematicBody() { return &m_KinematicBody; }

private:
    KestPhysicsKinematicBody m_KinematicBody;
};

/// A physics object with a static body (type 'spgo').
class StaticPhysicsGameObject : public PhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'p', 'g', 'o')

    StaticPhysicsGameObject();
    ~StaticPhysicsGameObject() override;
    static bool RegisterType();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The body (when there is one) and the node both move.
    void SetPosition2D(const float xy[2]) override;

    KestPhysicsStaticBody* GetStaticBody() { return &m_StaticBody; }

private:
    KestPhysicsStaticBody m_StaticBody;
};
