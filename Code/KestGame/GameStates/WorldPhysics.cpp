#include "KestGame/GameStates/WorldPhysics.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <algorithm>

namespace
{

GameObject* OwnerOf(const b2Fixture* fixture)
{
    return reinterpret_cast<GameObject*>(const_cast<b2Fixture*>(fixture)->GetBody()->GetUserData().pointer);
}

/// The two sides of a contact: wrappers and owners; false when either is gone or forgotten.
struct ContactSides
{
    KestPhysicsFixture* fixture[2];
    GameObject* owner[2];
};

bool GetSides(const WorldContactListener& listener, b2Contact* contact, ContactSides* sides)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (!a || !b)
        return false;
    sides->fixture[0] = KestPhysicsFixture::FromBox2D(a);
    sides->fixture[1] = KestPhysicsFixture::FromBox2D(b);
    sides->owner[0] = OwnerOf(a);
    sides->owner[1] = OwnerOf(b);
    if (!sides->fixture[0] || !sides->fixture[1] || !sides->owner[0] || !sides->owner[1])
        return false;
    return !listener.IsForgotten(sides->fixture[0]) && !listener.IsForgotten(sides->fixture[1]);
}

/// Records the nearest and the farthest accepted hit and lets the ray go on.
class RayCastCallback : public b2RayCastCallback
{
public:
    RayCastCallback(PhysicsRayCastFilter* filter, PhysicsRayCastResult* result, const Vector2& start,
                    const Vector2& delta)
        : m_Filter(filter), m_Result(result), m_Start(start), m_Delta(delta)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        (void)point;
        (void)normal;
        if (fixture->IsSensor() || (fixture->GetFilterData().categoryBits & m_Filter->categoryMask) == 0)
            return -1.0f;
        const KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture);
        if (wrapper && (wrapper->GetCollisionTypeBits() & 1) != 0)
            return -1.0f;
        GameObject* object = OwnerOf(fixture);
        ++m_Result->hits;
        const Vector2 at(m_Start.x + fraction * m_Delta.x, m_Start.y + fraction * m_Delta.y);
        if (fraction < m_Filter->nearestFraction)
        {
            m_Filter->nearestFraction = fraction;
            m_Result->nearestFraction = fraction;
            m_Result->nearestObject = object;
            m_Result->nearestPoint = at;
        }
        if (fraction > m_Filter->farthestFraction)
        {
            m_Filter->farthestFraction = fraction;
            m_Result->farthestFraction = fraction;
            m_Result->farthestObject = object;
            m_Result->farthestPoint = at;
        }
        return -1.0f;
    }

private:
    PhysicsRayCastFilter* m_Filter;
    PhysicsRayCastResult* m_Result;
    Vector2 m_Start;
    Vector2 m_Delta;
};

} // namespace

// ---------------------------------------------------------------------------
// PhysicsContactRecord
// ---------------------------------------------------------------------------

bool MakePhysicsContactRecord(b2Contact* contact, bool ownIsA, PhysicsContactRecord* record)
{
    if (!contact || !record)
        return false;
    b2Fixture* own = ownIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    b2Fixture* other = ownIsA ? contact->GetFixtureB() : contact->GetFixtureA();
    if (!own || !other)
        return false;
    record->ownFixture = KestPhysicsFixture::FromBox2D(own);
    record->otherFixture = KestPhysicsFixture::FromBox2D(other);
    if (!record->ownFixture || !record->otherFixture)
        return false;
    record->ownObject = OwnerOf(own);
    record->otherObject = OwnerOf(other);

    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // Box2D's normal points from A to B.
    const Vector2 aToB(world.normal.x, world.normal.y);
    const Vector2 bToA(-world.normal.x, -world.normal.y);
    record->ownNormal = ownIsA ? aToB : bToA;
    record->otherNormal = ownIsA ? bToA : aToB;
    const int32_t count = contact->GetManifold()->pointCount;
    record->pointCount = count;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (i < count)
            record->points[i] = Vector2(world.points[i].x * kPhysicsPixelsPerMetre,
                                        world.points[i].y * kPhysicsPixelsPerMetre);
        else
            record->points[i] = Vector2(0.0f, 0.0f);
    }
    record->tangentSpeed = contact->GetTangentSpeed();
    record->contact = contact;
    return true;
}

void ApplyPhysicsContactRecord(const PhysicsContactRecord& record)
{
    if (record.contact)
        record.contact->SetTangentSpeed(record.tangentSpeed);
}

// ---------------------------------------------------------------------------
// WorldContactListener
// ---------------------------------------------------------------------------

void WorldContactListener::BeginContact(b2Contact* contact)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    for (int i = 0; i < 2; ++i)
    {
        if (sides.fixture[i]->HasContactEvent(kContactEventBeginContact))
            sides.owner[i]->OnBeginContact(sides.owner[1 - i], sides.fixture[i], sides.fixture[1 - i], contact);
    }
}

void WorldContactListener::EndContact(b2Contact* contact)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    for (int i = 0; i < 2; ++i)
    {
        if (sides.fixture[i]->HasContactEvent(kContactEventEndContact))
            sides.owner[i]->OnEndContact(sides.owner[1 - i], sides.fixture[i], sides.fixture[1 - i], contact);
    }
}

void WorldContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    // The character's side first when only one side is a character.
    const bool characterA = (sides.owner[0]->GetCategoryBits() & kCategoryCharacter) != 0;
    const bool characterB = (sides.owner[1]->GetCategoryBits() & kCategoryCharacter) != 0;
    const int first = (characterB && !characterA) ? 1 : 0;
    for (int n = 0; n < 2; ++n)
    {
        const int i = n == 0 ? first : 1 - first;
        KestPhysicsFixture* own = sides.fixture[i];
        if (!own->HasContactEvent(kContactEventPreSolve))
            continue;
        if (!sides.owner[i]->OnPreSolve(sides.owner[1 - i], own, sides.fixture[1 - i], contact, oldManifold))
            contact->SetEnabled(false);
        if (own->GetGroupIndex() == -1)
            break;
    }
}

void WorldContactListener::ForgetFixture(KestPhysicsFixture* fixture)
{
    if (fixture)
        m_Forgotten.insert(fixture);
}

bool WorldContactListener::IsForgotten(const KestPhysicsFixture* fixture) const
{
    return !m_Forgotten.empty() && m_Forgotten.count(fixture) != 0;
}

// ---------------------------------------------------------------------------
// WorldPhysics
// ---------------------------------------------------------------------------

WorldPhysics::WorldPhysics(float gravityX, float gravityY) : m_World(gravityX, gravityY)
{
    m_World.GetBox2DWorld()->SetContactListener(&m_Listener);
}

WorldPhysics::~WorldPhysics()
{
    m_World.GetBox2DWorld()->SetContactListener(nullptr);
}

void WorldPhysics::SetContactListenerEnabled(bool enabled)
{
    m_World.GetBox2DWorld()->SetContactListener(enabled ? &m_Listener : nullptr);
}

bool WorldPhysics::Step(float dt, int velocityIterations, int positionIterations)
{
    if (!m_World.Step(dt, velocityIterations, positionIterations))
        return false;
    std::vector<b2Joint*> joints;
    joints.swap(m_DeferredJoints);
    for (b2Joint* joint : joints)
        DestroyJoint(joint);
    m_Listener.ClearForgotten();
    return true;
}

int WorldPhysics::RayCast(PhysicsRayCastResult* result, PhysicsRayCastFilter* filter, const Vector2& start,
                          const Vector2& delta)
{
    if (!result || !filter)
        return 0;
    *result = PhysicsRayCastResult();
    const b2Vec2 from(start.x / kPhysicsPixelsPerMetre, start.y / kPhysicsPixelsPerMetre);
    const b2Vec2 to((start.x + delta.x) / kPhysicsPixelsPerMetre, (start.y + delta.y) / kPhysicsPixelsPerMetre);
    // Box2D stops the program on a ray without length.
    if (b2DistanceSquared(from, to) <= 0.0f)
        return 0;
    RayCastCallback callback(filter, result, start, delta);
    m_World.GetBox2DWorld()->RayCast(&callback, from, to);
    return result->hits;
}

int WorldPhysics::RayCastDefault(PhysicsRayCastResult* result, const Vector2& start, const Vector2& delta)
{
    PhysicsRayCastFilter filter;
    return RayCast(result, &filter, start, delta);
}

b2Joint* WorldPhysics::CreateRevoluteJoint(const b2RevoluteJointDef& definition)
{
    b2World* world = m_World.GetBox2DWorld();
    if (world->IsLocked())
    {
        LogError("WorldPhysics::CreateRevoluteJoint: the world is stepping; no joint created");
        return nullptr;
    }
    if (!definition.bodyA || !definition.bodyB || definition.bodyA == definition.bodyB)
        return nullptr;
    return world->CreateJoint(&definition);
}

bool WorldPhysics::HasJoint(const b2Joint* joint)
{
    if (!joint)
        return false;
    for (b2Joint* each = m_World.GetBox2DWorld()->GetJointList(); each; each = each->GetNext())
    {
        if (each == joint)
            return true;
    }
    return false;
}

bool WorldPhysics::DestroyJoint(b2Joint* joint)
{
    // A body that went took its joints with it; the caller's pointer may be stale.
    if (!HasJoint(joint))
        return false;
    b2World* world = m_World.GetBox2DWorld();
    if (world->IsLocked())
    {
        if (std::find(m_DeferredJoints.begin(), m_DeferredJoints.end(), joint) == m_DeferredJoints.end())
            m_DeferredJoints.push_back(joint);
        return true;
    }
    world->DestroyJoint(joint);
    return true;
}

namespace
{
/// Collects the owners of the fixtures that pass the filters and overlap the circle.
class CircleQueryCallback : public b2QueryCallback
{
public:
    CircleQueryCallback(const b2CircleShape& circle, uint32_t maskFilter, uint32_t categoryFilter,
                        std::vector<GameObject*>* objects, size_t first)
        : m_Circle(circle), m_MaskFilter(maskFilter), m_CategoryFilter(categoryFilter), m_Objects(objects),
          m_First(first)
    {
        m_At.SetIdentity();
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        const b2Filter& filter = fixture->GetFilterData();
        if ((filter.maskBits & m_MaskFilter) == 0 || (filter.categoryBits & m_CategoryFilter) == 0)
            return true;
        const KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture);
        if (wrapper && (wrapper->GetCollisionTypeBits() & 1) != 0)
            return true;
        GameObject* object = OwnerOf(fixture);
        if (!object)
            return true;
        if (std::find(m_Objects->begin() + long(m_First), m_Objects->end(), object) != m_Objects->end())
            return true;
        const b2Shape* shape = fixture->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            if (b2TestOverlap(shape, child, &m_Circle, 0, fixture->GetBody()->GetTransform(), m_At))
            {
                m_Objects->push_back(object);
                break;
            }
        }
        return true;
    }

private:
    const b2CircleShape& m_Circle;
    uint32_t m_MaskFilter;
    uint32_t m_CategoryFilter;
    std::vector<GameObject*>* m_Objects;
    size_t m_First;
    b2Transform m_At;
};
}  // namespace

int WorldPhysics::QueryCircle(const Vector2& centre, float radius, uint32_t maskFilter, uint32_t categoryFilter,
                              std::vector<GameObject*>* objects)
{
    if (!objects || radius < 0.0f)
        return 0;
    b2CircleShape circle;
    circle.m_p.Set(centre.x / kPhysicsPixelsPerMetre, centre.y / kPhysicsPixelsPerMetre);
    circle.m_radius = radius / kPhysicsPixelsPerMetre;
    b2AABB box;
    box.lowerBound = circle.m_p - b2Vec2(circle.m_radius, circle.m_radius);
    box.upperBound = circle.m_p + b2Vec2(circle.m_radius, circle.m_radius);
    const size_t first = objects->size();
    CircleQueryCallback callback(circle, maskFilter, categoryFilter, objects, first);
    GetBox2DWorld()->QueryAABB(&callback, box);
    return int(objects->size() - first);
}
