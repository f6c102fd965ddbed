/*
 * Ties a game object to a Box2D body by way of a body node that each concrete class embeds and the
 * base reaches through m_BodyNode. Refresh builds the body from the definition and then looks up
 * the take-hit fixture; the dynamic and kinematic kinds go on to hang the object under the body's
 * first follower. Once the body exists, positions, activation and velocity go through it, while an
 * object without one falls back to plain GameObject behaviour. Hits are split between TakeHit and
 * HitReaction, which must agree on who plays the reaction when a take-hit volume is in use.
 */
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <box2d/box2d.h>

namespace
{

const char kBodyTag[] = "KestGame/Objects/PhysicsGameObject";

const TypeName& TakeHitVolumeName()
{
    static const TypeName s_Name("TakeHitVolume");
    return s_Name;
}

}  // namespace

// ---------------------------------------------------------------------------
// PhysicsGameObject
// ---------------------------------------------------------------------------

PhysicsGameObject::PhysicsGameObject() : m_BodyNode(nullptr)
{
}

PhysicsGameObject::~PhysicsGameObject()
{
    // By now the concrete class has destroyed its embedded body node and cleared m_BodyNode, so
    // nothing here may reach for the body.
    m_TakeHitVolume.Reset();
}

const TypeName& PhysicsGameObject::GetStaticTypeName()
{
    static const TypeName s_Name("PhysicsGameObject");
    return s_Name;
}

int PhysicsGameObject::HasBody()
{
    // Both checks matter: the node pointer is null until a concrete constructor sets it, and the
    // node has no Box2D body until Refresh has made one.
    return (m_BodyNode && m_BodyNode->GetBody()) ? 1 : 0;
}

const PhysicsBodyDefinition& PhysicsGameObject::GetPhysicsDefinition() const
{
    PhysicsGameObjectInfo* info = GetPhysicsInfo();
    // The default definition has no entities and zero bounds, so without a definition the four
    // corner methods return (0, 0).
    return info ? info->m_Body : PhysicsBodyDefinition::GetDefault();
}

void PhysicsGameObject::Play()
{
    GameObject::Play();
    if (HasBody())
        m_BodyNode->Activate();
}

void PhysicsGameObject::Pause()
{
    GameObject::Pause();
    if (HasBody())
        m_BodyNode->Deactivate(true);
}

void PhysicsGameObject::SetPosition2D(const float xy[2])
{
    // The current rotation goes along because SetTransform sets position and angle together; 90
    // degrees is passed as about 1.571 radians. An object under its follower sits at local zero,
    // so moving the node too would add an offset.
    if (HasBody())
        m_BodyNode->SetTransform(xy[0], xy[1], m_CurrentRotation * kDegreesToRadians);
    else
        GameObject::SetPosition2D(xy);
}

int PhysicsGameObject::Refresh(World* world, Level* level)
{
    GameObject::Refresh(world, level);
    if (m_Definition && m_BodyNode)
    {
        // The world position is used because an object already under a follower has a local
        // position of zero.
        const float* position = GetWorldPosition();
        GetPhysicsDefinition().CreateBody(kBodyTag, world, m_BodyNode, this, Vector2(position[0], position[1]));
    }
    // This must follow CreateBody, which registers the named fixtures. The reference is set again
    // at each Refresh, so it doesn't keep pointing at a fixture of an earlier body.
    m_TakeHitVolume.Set(m_BodyNode ? m_BodyNode->FindNamedFixture(TakeHitVolumeName().id) : nullptr);
    return 1;
}

void PhysicsGameObject::Kill()
{
    GameObject::Kill();
    PhysicsGameObjectInfo* info = GetPhysicsInfo();
    // ShouldDestroy is asked after GameObject::Kill has run. The definition's flag starts as true,
    // so a definition has to switch it off to keep the body active.
    if (ShouldDestroy() && info && info->m_bDisablePhysicsOnTriggerDestroy && HasBody())
        m_BodyNode->Deactivate(true);
}

int PhysicsGameObject::HitTouchesTakeHitVolume(World* world, const Vector2& hitPosition)
{
    KestPhysicsFixture* volume = m_TakeHitVolume.Get();
    if (!volume)
        return 0;
    return GetGameObjectServices()->FixtureOverlapsCircle(world, volume, hitPosition, 1.0f);
}

void PhysicsGameObject::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant,
                                int32_t damage, int fromPlayer, const Vector2* attackerPosition,
                                const Vector2* hitPosition, const Vector2* direction, int logDeath,
                                const char* category, const char* name)
{
    GameObjectServices* services = GetGameObjectServices();
    // An instant hit gets through even when CanTakeHit refuses it, as long as some health is left.
    if (m_TakeHitNode && (CanTakeHit(attacker, hitKind) || (instant == 1 && m_Health > 0)))
    {
        World* world = services->FindWorldState();
        // The call names GameObject::HitReaction because the override in this class returns at
        // once when a volume is in use. It comes before GameObject::TakeHit so that m_Health is
        // still the value before the hit: an instant hit with damage 5 on health 30 reacts with
        // 30.
        if (world && services->UseTakeHitVolumes() && hitPosition && HitTouchesTakeHitVolume(world, *hitPosition))
            GameObject::HitReaction(hitPosition, direction, instant == 1 ? m_Health : damage);
    }
    GameObject::TakeHit(attacker, hitKind, source, instant, damage, fromPlayer, attackerPosition, hitPosition,
                        direction, logDeath, category, name);
}

Vector2 PhysicsGameObject::GetVelocity()
{
    if (!HasBody())
        return Vector2(0.0f, 0.0f);
    return m_BodyNode->GetLinearVelocity();
}

Vector2 PhysicsGameObject::GetBottomLeft()
{
    // The bounds are stored as min x, min y, max x, max y around the body's origin, without
    // sensors. A single 40 by 60 box with no offset gives -20, -30, 20, 30, so this corner is
    // (-20, -30) and the top right one is (20, 30).
    const float* bounds = GetPhysicsDefinition().m_SolidBounds;
    return Vector2(bounds[0], bounds[1]);
}

Vector2 PhysicsGameObject::GetTopLeft()
{
    const float* bounds = GetPhysicsDefinition().m_SolidBounds;
    return Vector2(bounds[0], bounds[3]);
}

Vector2 PhysicsGameObject::GetTopRight()
{
    const float* bounds = GetPhysicsDefinition().m_SolidBounds;
    return Vector2(bounds[2], bounds[3]);
}

Vector2 PhysicsGameObject::GetBottomRight()
{
    const float* bounds = GetPhysicsDefinition().m_SolidBounds;
    return Vector2(bounds[2], bounds[1]);
}

int PhysicsGameObject::IsBodyActive()
{
    b2Body* body = GetBox2DBody();
    return (body && body->IsEnabled()) ? 1 : 0;
}

void PhysicsGameObject::OnHit(KestNode* attacker, const TypeId* hitKind, const char* source,
                              const Vector2* hitPosition, const Vector2* direction, int fromPlayer, int32_t damage)
{
    (void)source;
    (void)fromPlayer;
    GameObject::OnHit(attacker, hitKind, nullptr, hitPosition, direction, 0, damage);
}

void PhysicsGameObject::HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage)
{
    // With take-hit volumes the reaction belongs to TakeHit, which plays it only for hits
    // inside the volume.
    if (m_TakeHitVolume && GetGameObjectServices()->UseTakeHitVolumes())
        return;
    GameObject::HitReaction(hitPosition, direction, damage);
}

void PhysicsGameObject::AttachToFollower(KestPhysicsFollowerNode* follower, bool moveFollower)
{
    // An object already under this follower is left alone, so a repeated Refresh doesn't zero its
    // position or move the follower again.
    if (!follower || !HasBody() || GetParent() == follower)
        return;
    // The follower has to move first: once the object is its child, GetParent would return the
    // follower itself and the old parent would be lost.
    if (moveFollower && follower->GetParent() != GetParent())
    {
        // The follower takes the object's place under its parent (or stands alone).
        follower->SetParent(GetParent());
        follower->MarkTransformDirty();
    }
    SetParent(follower);
    MarkTransformDirty();
    // Only x and y become zero, since the follower now supplies them; z keeps the object's own
    // depth.
    float* position = GetPosition();
    SetPosition(0.0f, 0.0f, position[2]);
}

void PhysicsGameObject::LeaveFollower()
{
    KestSceneNode* parent = GetParent();
    // The type code is checked before the cast, so an object under an ordinary parent stays where
    // it is.
    if (!parent || parent->GetType()->code != KestFourCC('p', 'p', 's', 'n'))
        return;
    KestPhysicsFollowerNode* follower = static_cast<KestPhysicsFollowerNode*>(parent);
    // The object may hang under the follower of some other body, and that link is not undone here.
    if (follower->GetOwnerBody() != m_BodyNode)
        return;
    // The parent's reference may be the last one to this object, so it is held until both links
    // are cut.
    KestStrongRef<KestSceneNode> keep(this);
    SetParent(nullptr);
    follower->SetParent(nullptr);
}

// ---------------------------------------------------------------------------
// DynamicPhysicsGameObject
// ---------------------------------------------------------------------------

DynamicPhysicsGameObject::DynamicPhysicsGameObject()
{
    m_BodyNode = &m_DynamicBody;
}

DynamicPhysicsGameObject::~DynamicPhysicsGameObject()
{
    // Cleared before the member is destroyed, so the base destructor doesn't see a pointer to a
    // dead node.
    m_BodyNode = nullptr;
}

bool DynamicPhysicsGameObject::RegisterType()
{
    return RegisterSceneNodeType<DynamicPhysicsGameObject>();
}

const TypeName& DynamicPhysicsGameObject::GetStaticTypeName()
{
    static const TypeName s_Name("DynamicPhysicsGameObject");
    return s_Name;
}

int DynamicPhysicsGameObject::Refresh(World* world, Level* level)
{
    PhysicsGameObject::Refresh(world, level);
    // The base Refresh has to come first, because AttachToFollower does nothing until the body
    // exists. With true, the follower takes the object's place under its parent.
    AttachToFollower(m_DynamicBody.GetFollower(0), true);
    return 1;
}

// ---------------------------------------------------------------------------
// KinematicPhysicsGameObject
// ---------------------------------------------------------------------------

KinematicPhysicsGameObject::KinematicPhysicsGameObject()
{
    m_BodyNode = &m_KinematicBody;
}

KinematicPhysicsGameObject::~KinematicPhysicsGameObject()
{
    m_BodyNode = nullptr;
}

bool KinematicPhysicsGameObject::RegisterType()
{
    return RegisterSceneNodeType<KinematicPhysicsGameObject>();
}

const TypeName& KinematicPhysicsGameObject::GetStaticTypeName()
{
    static const TypeName s_Name("KinematicPhysicsGameObject");
    return s_Name;
}

int KinematicPhysicsGameObject::Refresh(World* world, Level* level)
{
    PhysicsGameObject::Refresh(world, level);
    // With false the follower keeps the parent it has, and only the object moves under it.
    AttachToFollower(m_KinematicBody.GetFollower(0), false);
    return 1;
}

// ---------------------------------------------------------------------------
// StaticPhysicsGameObject
// ---------------------------------------------------------------------------

StaticPhysicsGameObject::StaticPhysicsGameObject()
{
    m_BodyNode = &m_StaticBody;
}

StaticPhysicsGameObject::~StaticPhysicsGameObject()
{
    m_BodyNode = nullptr;
}

bool StaticPhysicsGameObject::RegisterType()
{
    return RegisterSceneNodeType<StaticPhysicsGameObject>();
}

const TypeName& StaticPhysicsGameObject::GetStaticTypeName()
{
    static const TypeName s_Name("StaticPhysicsGameObject");
    return s_Name;
}

void StaticPhysicsGameObject::SetPosition2D(const float xy[2])
{
    // A static object is not attached to a follower here, so the node has to be moved as well as
    // the body.
    if (HasBody())
        m_BodyNode->SetTransform(xy[0], xy[1], m_CurrentRotation * kDegreesToRadians);
    GameObject::SetPosition2D(xy);
}
