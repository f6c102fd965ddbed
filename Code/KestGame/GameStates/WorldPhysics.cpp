/*
 * Turns Box2D's contacts, ray casts and area queries into calls and lists in terms of game
 * objects, with pixels outside and metres inside. Contact callbacks look up both owners, ask or
 * tell each side that subscribed, and keep a map of touching fixtures; DispatchIntersections later
 * walks that map and reports each pair again. Two pieces of state guard against objects that go in
 * the middle of this: the listener's forgotten wrappers, and the fixtures removed while the walk
 * runs. Joints asked to go while the world is locked wait in a list. AfterStep empties the
 * forgotten set and the joint list, so it has to run after a step, with the world unlocked.
 */
#include "KestGame/GameStates/WorldPhysics.h"

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <box2d/b2_distance.h>

#include <algorithm>

namespace
{

// The owner is the pointer kept in the body's user data, so fixtures of one body share one owner.
// It is null for a body without an object, which callers have to test. The cast removes const to
// reach the body's user data.
GameObject* OwnerOf(const b2Fixture* fixture)
{
    return reinterpret_cast<GameObject*>(const_cast<b2Fixture*>(fixture)->GetBody()->GetUserData().pointer);
}

/// The two sides of a contact: wrappers and owners; false when either is gone or forgotten.
struct ContactSides
{
    // Index 0 is Box2D's fixture A and index 1 its fixture B in both arrays, so 1 - i is the
    // opposite side of i.
    KestPhysicsFixture* fixture[2];
    GameObject* owner[2];
};

const TypeName& WorldBoundsName()
{
    static const TypeName s_Name("WorldBounds");
    return s_Name;
}

// On false the sides may be only partly filled and must not be used. The contact callbacks all
// start here, so a contact with a forgotten wrapper reaches no game object.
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
    RayCastCallback(PhysicsRayCastFilter* filter, PhysicsRayCastResult* result) : m_Filter(filter), m_Result(result) {}

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        (void)point;
        (void)normal;
        // Counts each report before the filters below, so rejected fixtures are included; a shape
        // with several children can be reported once per child.
        ++m_Filter->fixtureCount;
        GameObject* object = OwnerOf(fixture);
        if (!object)
            return -1.0f;
        if (m_Filter->ignoreWorldBounds && object->GetNameId().id == WorldBoundsName().id)
            return -1.0f;
        // One shared category bit is enough: category 6 passes a mask of 4 (6 & 4 = 4), category 2
        // does not (2 & 4 = 0). A mask of 0 rejects everything.
        if (fixture->IsSensor() || (fixture->GetFilterData().categoryBits & m_Filter->categoryMask) == 0)
            return -1.0f;
        const KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture);
        // Collision type bit 1 hides a fixture from ray casts; the area queries below make the
        // same test.
        if (!wrapper || (wrapper->GetCollisionTypeBits() & 1) != 0)
            return -1.0f;
        ++m_Result->hits;
        // The filter's fractions are both starting limits and running extremes. Hits at 0.6, 0.2
        // and 0.9 leave nearest 0.2 and farthest 0.9, provided the starting values admit them. A
        // hit outside the limits is still counted above.
        if (fraction < m_Filter->nearestFraction)
        {
            m_Filter->nearestFraction = fraction;
            m_Result->nearestObject = object;
        }
        // Tested on its own rather than as an else, because a single hit has to become both the
        // nearest and the farthest.
        if (fraction > m_Filter->farthestFraction)
        {
            m_Filter->farthestFraction = fraction;
            m_Result->farthestObject = object;
        }
        // Every fixture on the ray is seen: the ray is never clipped.
        return -1.0f;
    }

private:
    PhysicsRayCastFilter* m_Filter;
    PhysicsRayCastResult* m_Result;
};

} // namespace

// ---------------------------------------------------------------------------
// PhysicsContactRecord
// ---------------------------------------------------------------------------

bool MakePhysicsContactRecord(b2Contact* contact, bool ownIsA, PhysicsContactRecord* record)
{
    // On false the record may already be partly written. Unlike in GetSides, the owners are not
    // tested, so a complete record can hold null objects.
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
    // Each side's normal points from that side towards the other. If the own fixture is B and
    // Box2D gives (0, 1), ownNormal is (0, -1) and otherNormal (0, 1).
    record->ownNormal = ownIsA ? aToB : bToA;
    record->otherNormal = ownIsA ? bToA : aToB;
    const int32_t count = contact->GetManifold()->pointCount;
    record->pointCount = count;
    for (int32_t i = 0; i < 2; ++i)
    {
        // Box2D fills only the first pointCount world points; the unused slots are zeroed so that
        // they hold no leftover values.
        if (i < count)
            record->points[i] = Vector2(world.points[i].x * kPhysicsPixelsPerMetre,
                                        world.points[i].y * kPhysicsPixelsPerMetre);
        else
            record->points[i] = Vector2(0.0f, 0.0f);
    }
    // These two values can be changed in the record and written back by ApplyPhysicsContactRecord;
    // the normals and points are copies that never return to the contact.
    record->tangentSpeed = contact->GetTangentSpeed();
    record->restitution = contact->GetRestitution();
    record->contact = contact;
    return true;
}

void ApplyPhysicsContactRecord(const PhysicsContactRecord& record)
{
    // The record keeps a bare contact pointer, so it must be applied while Box2D still holds that
    // contact, in practice within the callback that made it.
    if (!record.contact)
        return;
    record.contact->SetTangentSpeed(record.tangentSpeed);
    record.contact->SetRestitution(record.restitution);
}

// ---------------------------------------------------------------------------
// WorldContactListener
// ---------------------------------------------------------------------------

bool WorldContactListener::IsSuppressed(b2Fixture* a, b2Fixture* b)
{
    // Suppression concerns only pairs with at least one chain shape; other pairs leave here at
    // once.
    if (a->GetType() != b2Shape::e_chain && b->GetType() != b2Shape::e_chain)
        return false;
    const KestPhysicsFixture* wrapperA = KestPhysicsFixture::FromBox2D(a);
    const KestPhysicsFixture* wrapperB = KestPhysicsFixture::FromBox2D(b);
    const bool flaggedA = wrapperA && (wrapperA->GetCollisionTypeBits() & 32) != 0;
    const bool flaggedB = wrapperB && (wrapperB->GetCollisionTypeBits() & 32) != 0;
    // Exactly one side must carry collision type bit 32. With both or neither flagged there is no
    // single shape to test the other against.
    if (flaggedA == flaggedB)
        return false;
    b2Fixture* flagged = flaggedA ? a : b;
    b2Fixture* other = flaggedA ? b : a;
    // The contact is suppressed while the origin of the other body lies inside the flagged shape.
    // A chain has no inside and Box2D's point test on it is false, so in effect a flagged solid
    // shape suppresses its contact with an unflagged chain.
    return flagged->TestPoint(other->GetBody()->GetPosition());
}

void WorldContactListener::BeginContact(b2Contact* contact)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    b2Fixture* fixtures[2] = {contact->GetFixtureA(), contact->GetFixtureB()};
    if (IsSuppressed(fixtures[0], fixtures[1]))
        return;
    for (int i = 0; i < 2; ++i)
    {
        // Each side hears of the contact only if its own fixture subscribed, and gets the
        // arguments from its own point of view: other owner, own fixture, other fixture.
        if (sides.fixture[i]->HasContactEvent(kContactEventBeginContact))
            sides.owner[i]->OnBeginContact(sides.owner[1 - i], sides.fixture[i], sides.fixture[1 - i], contact);
    }
    if (!m_Owner)
        return;
    for (int i = 0; i < 2; ++i)
    {
        // Entries are one-way: the subscribing fixture is the key and the other goes into its set.
        // When both sides subscribe, two mirrored entries result and each owner gets its own calls
        // from the dispatch.
        if (sides.fixture[i]->HasContactEvent(kContactEventIntersection))
            m_Owner->AddIntersection(fixtures[i], fixtures[1 - i]);
    }
}

void WorldContactListener::EndContact(b2Contact* contact)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    b2Fixture* fixtures[2] = {contact->GetFixtureA(), contact->GetFixtureB()};
    if (IsSuppressed(fixtures[0], fixtures[1]))
        return;
    for (int i = 0; i < 2; ++i)
    {
        if (sides.fixture[i]->HasContactEvent(kContactEventEndContact))
            sides.owner[i]->OnEndContact(sides.owner[1 - i], sides.fixture[i], sides.fixture[1 - i], contact);
    }
    // One call is enough even if both sides subscribed, since RemoveIntersection clears both
    // directions.
    if (m_Owner && (sides.fixture[0]->HasContactEvent(kContactEventIntersection) ||
                    sides.fixture[1]->HasContactEvent(kContactEventIntersection)))
        m_Owner->RemoveIntersection(fixtures[0], fixtures[1]);
}

void WorldContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
{
    ContactSides sides;
    if (!GetSides(*this, contact, &sides))
        return;
    if (m_DebugLines && m_DebugLines->GetState() == kSceneNodePlaying)
        DrawContactNormal(contact);
    // The other side first when only A is a character (the character answers last and so
    // has the final word on the contact), else A first.
    const bool characterA = (sides.owner[0]->GetCategoryBits() & kCategoryCharacter) != 0;
    const bool characterB = (sides.owner[1]->GetCategoryBits() & kCategoryCharacter) != 0;
    const int first = (characterA && !characterB) ? 1 : 0;
    for (int n = 0; n < 2; ++n)
    {
        const int i = n == 0 ? first : 1 - first;
        KestPhysicsFixture* own = sides.fixture[i];
        if (!own->HasContactEvent(kContactEventPreSolve))
            continue;
        // A refusal disables the contact for the current step only; Box2D enables it again before
        // the next PreSolve, so an owner has to refuse anew each time. The second side is still
        // asked after a refusal, unless the refusing fixture is in group -1, which settles the
        // matter.
        if (!sides.owner[i]->OnPreSolve(sides.owner[1 - i], own, sides.fixture[1 - i], contact, oldManifold))
        {
            contact->SetEnabled(false);
            if (own->GetGroupIndex() == -1)
                break;
        }
    }
}

void WorldContactListener::DrawContactNormal(b2Contact* contact)
{
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const int points = contact->GetManifold()->pointCount;
    for (int i = 0; i < points && i < b2_maxManifoldPoints; ++i)
    {
        const b2Vec2 from = manifold.points[i];
        // The normal has unit length, so the line is two metres long; the offset is added in
        // metres and scaled to pixels afterwards.
        const b2Vec2 to = from + 2.0f * manifold.normal;
        Primitive line;
        line.SetLine(from.x * kPhysicsPixelsPerMetre, from.y * kPhysicsPixelsPerMetre, to.x * kPhysicsPixelsPerMetre,
                     to.y * kPhysicsPixelsPerMetre);
        m_DebugLines->AddPrimitive(line);
    }
}

void WorldContactListener::ForgetFixture(KestPhysicsFixture* fixture)
{
    if (fixture)
        m_Forgotten.insert(fixture);
}

bool WorldContactListener::IsForgotten(const KestPhysicsFixture* fixture) const
{
    // The pointer is only compared, never followed, so the question may be asked about a wrapper
    // that has already been destroyed.
    return !m_Forgotten.empty() && m_Forgotten.count(fixture) != 0;
}

// ---------------------------------------------------------------------------
// WorldPhysics
// ---------------------------------------------------------------------------

WorldPhysics::WorldPhysics(float gravityX, float gravityY)
    : m_World(this, gravityX, gravityY),
      m_Listener(this),
      m_Destruction(this),
      m_JointOwnerPool("Joint owners", kJointOwnerNodeSize, kJointOwnerPoolNodes, kJointOwnerPoolNodes, true),
      m_JointOwners(std::less<b2Joint*>(), JointOwnerMap::allocator_type(&m_JointOwnerPool)),
      m_IntersectionMapPool("Intersection map", kIntersectionMapNodeSize, kIntersectionPoolNodes, kIntersectionPoolNodes),
      m_IntersectionSetPool("Intersection sets", kIntersectionSetNodeSize, kIntersectionPoolNodes, kIntersectionPoolNodes),
      m_Intersections(std::less<b2Fixture*>(), IntersectionMap::allocator_type(&m_IntersectionMapPool)),
      m_bDispatching(false)
{
    // Done in the body because Box2D receives the addresses of the listener, filter and
    // destruction members, which are all constructed by now.
    SetContactListenerEnabled(true);
}

WorldPhysics::~WorldPhysics()
{
    // Unhooks the callbacks before the members go, so that nothing destroyed during the teardown
    // can call into a listener that no longer exists.
    RemoveListeners();
}

// The three hooks go on and off together. While they are off, Box2D applies no contact filter at
// all, and bodies that are destroyed no longer clean up the intersection map or the joint owners.
void WorldPhysics::SetContactListenerEnabled(bool enabled)
{
    b2World* world = m_World.GetBox2DWorld();
    world->SetContactListener(enabled ? &m_Listener : nullptr);
    world->SetContactFilter(enabled ? &m_Filter : nullptr);
    world->SetDestructionListener(enabled ? &m_Destruction : nullptr);
}

void WorldPhysics::RemoveListeners()
{
    SetContactListenerEnabled(false);
}

bool WorldPhysics::Step(float dt, int velocityIterations, int positionIterations)
{
    return m_World.Step(dt, velocityIterations, positionIterations);
}

void WorldPhysics::AfterStep()
{
    std::vector<b2Joint*> joints;
    // The list is swapped out first because DestroyJoint puts a joint back on m_DeferredJoints if
    // the world is still locked. Joints that went with their body in the meantime fail its
    // HasJoint test and are skipped.
    joints.swap(m_DeferredJoints);
    for (b2Joint* joint : joints)
        DestroyJoint(joint);
    // The set holds addresses, and a new wrapper may be given the address of a destroyed one; kept
    // any longer, the entry would silence the new fixture's contacts.
    m_Listener.ClearForgotten();
}

void WorldPhysics::ForgetFixture(KestPhysicsFixture* fixture)
{
    if (!fixture)
        return;
    // Two steps, because the listener knows the fixture by its wrapper and the intersection map by
    // its Box2D fixture. The wrapper must still be alive here, since GetFixture is read from it.
    m_Listener.ForgetFixture(fixture);
    RemoveFixture(fixture->GetFixture());
}

// -- Intersections ------------------------------------------------------------------------

void WorldPhysics::AddIntersection(b2Fixture* a, b2Fixture* b)
{
    // Stores one direction only: b enters the set of a. A set that exists already is kept, and
    // inserting a fixture twice changes nothing.
    if (!a || !b)
        return;
    // Each set takes its nodes from the pool too (operator[] would give it a default allocator).
    m_Intersections
        .try_emplace(a, std::less<b2Fixture*>(), IntersectionSet::allocator_type(&m_IntersectionSetPool))
        .first->second.insert(b);
}

void WorldPhysics::RemoveIntersection(b2Fixture* a, b2Fixture* b)
{
    // Ignored during the dispatch, because erasing entries could invalidate the iterators of the
    // running walk.
    if (m_bDispatching)
        return;
    b2Fixture* pair[2] = {a, b};
    for (int i = 0; i < 2; ++i)
    {
        IntersectionMap::iterator entry = m_Intersections.find(pair[i]);
        if (entry == m_Intersections.end())
            continue;
        entry->second.erase(pair[1 - i]);
        // Empty sets are dropped at once, so each key left in the map has at least one partner.
        // With {A:{B}, B:{A}}, removing A and B leaves an empty map.
        if (entry->second.empty())
            m_Intersections.erase(entry);
    }
}

void WorldPhysics::RemoveFixture(b2Fixture* fixture)
{
    if (!fixture)
        return;
    if (m_bDispatching)
    {
        // The dispatch walks the map: the fixture leaves it as soon as the walk is over.
        m_RemovedDuringDispatch.push_back(fixture);
        return;
    }
    EraseFixture(fixture);
}

// A fixture can be a key and also a member of other sets, so the whole map is walked. Erasing B
// from {A:{B}, C:{A, B}} empties and drops A's entry and leaves {C:{A}}. The pointer is only
// compared, so the fixture may already be gone.
void WorldPhysics::EraseFixture(b2Fixture* fixture)
{
    m_Intersections.erase(fixture);
    for (IntersectionMap::iterator entry = m_Intersections.begin(); entry != m_Intersections.end();)
    {
        entry->second.erase(fixture);
        if (entry->second.empty())
            entry = m_Intersections.erase(entry);
        else
            ++entry;
    }
}

void WorldPhysics::DispatchIntersections()
{
    // While this is set, removals are queued instead of done, because the owners called below may
    // destroy fixtures, their own included.
    m_bDispatching = true;
    for (IntersectionMap::iterator entry = m_Intersections.begin(); entry != m_Intersections.end(); ++entry)
    {
        b2Fixture* a = entry->first;
        // Must come before OwnerOf, which would otherwise read the body of a destroyed fixture.
        if (std::find(m_RemovedDuringDispatch.begin(), m_RemovedDuringDispatch.end(), a) != m_RemovedDuringDispatch.end())
            continue;
        GameObject* owner = OwnerOf(a);
        KestPhysicsFixture* ownFixture = KestPhysicsFixture::FromBox2D(a);
        if (!owner || !ownFixture)
            continue;
        for (b2Fixture* b : entry->second)
        {
            // A fixture destroyed by an earlier call of this walk is not offered again.
            if (!m_RemovedDuringDispatch.empty())
            {
                // Repeated for each partner because the previous OnIntersection may have destroyed
                // a itself; its remaining partners are then dropped, while a destroyed b costs
                // only that one call.
                if (std::find(m_RemovedDuringDispatch.begin(), m_RemovedDuringDispatch.end(), a) != m_RemovedDuringDispatch.end())
                    break;
                if (std::find(m_RemovedDuringDispatch.begin(), m_RemovedDuringDispatch.end(), b) != m_RemovedDuringDispatch.end())
                    continue;
            }
            // There is no Box2D contact at hand outside the callbacks, hence the null; the other
            // owner can be null as well, so OnIntersection has to cope with both.
            owner->OnIntersection(OwnerOf(b), ownFixture, KestPhysicsFixture::FromBox2D(b), nullptr);
        }
    }
    // The flag falls before the queued fixtures are erased, as the map is free to change from here
    // on.
    m_bDispatching = false;
    std::vector<b2Fixture*> removed;
    removed.swap(m_RemovedDuringDispatch);
    for (b2Fixture* fixture : removed)
        EraseFixture(fixture);
}

void WorldPhysics::ClearIntersections()
{
    if (m_bDispatching)
    {
        // Marks all keys as removed instead of clearing the map under the walk. The walk then
        // finds each remaining key marked and makes no further calls, and the entries are erased
        // when it ends.
        for (IntersectionMap::iterator entry = m_Intersections.begin(); entry != m_Intersections.end(); ++entry)
            m_RemovedDuringDispatch.push_back(entry->first);
        return;
    }
    m_Intersections.clear();
}

// -- Ray casts and queries ----------------------------------------------------------------

int WorldPhysics::RayCast(PhysicsRayCastResult* result, PhysicsRayCastFilter* filter, const Vector2& start,
                          const Vector2& delta)
{
    if (!result || !filter)
        return 0;
    *result = PhysicsRayCastResult();
    // The delta is relative to the start: start x 100 with delta x 50 casts to 150 pixels, before
    // the conversion to metres.
    const b2Vec2 from(start.x / kPhysicsPixelsPerMetre, start.y / kPhysicsPixelsPerMetre);
    const b2Vec2 to((start.x + delta.x) / kPhysicsPixelsPerMetre, (start.y + delta.y) / kPhysicsPixelsPerMetre);
    // Box2D stops the program on a ray without length.
    if (b2DistanceSquared(from, to) <= 0.0f)
        return 0;
    // The callback writes counts and extremes into the caller's filter. A filter used again would
    // start from the last cast's fractions, so each cast needs a fresh or reset one.
    RayCastCallback callback(filter, result);
    m_World.GetBox2DWorld()->RayCast(&callback, from, to);
    if (result->hits <= 0)
    {
        const int32_t hits = result->hits;
        *result = PhysicsRayCastResult();
        result->hits = hits;
        return 0;
    }
    // Tested even with hits, because the filter's starting limits may have admitted none of them
    // as the nearest.
    if (result->nearestObject)
    {
        result->nearestFraction = filter->nearestFraction;
        // A fraction has no unit, so it applies directly to the pixel delta: start (100, 0), delta
        // (200, 0) and fraction 0.25 give (150, 0).
        result->nearestPoint = Vector2(start.x + filter->nearestFraction * delta.x, start.y + filter->nearestFraction * delta.y);
    }
    if (result->farthestObject)
    {
        result->farthestFraction = filter->farthestFraction;
        result->farthestPoint =
            Vector2(start.x + filter->farthestFraction * delta.x, start.y + filter->farthestFraction * delta.y);
    }
    return result->hits;
}

namespace
{
/// The filter of the area queries.
GameObject* QueryOwner(b2Fixture* fixture, uint32_t maskFilter, uint32_t categoryFilter)
{
    const b2Filter& filter = fixture->GetFilterData();
    if (filter.groupIndex == -1 || fixture->IsSensor())
        return nullptr;
    GameObject* owner = OwnerOf(fixture);
    if (!owner)
        return nullptr;
    // Both filters need at least one bit in common with the fixture, so passing 0 for either finds
    // nothing.
    if ((filter.categoryBits & categoryFilter) == 0 || (filter.maskBits & maskFilter) == 0)
        return nullptr;
    const KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture);
    if (!wrapper || (wrapper->GetCollisionTypeBits() & 1) != 0)
        return nullptr;
    return owner;
}

// Adds an owner per reported fixture, so an object with several fixtures can appear repeatedly.
// Box2D's broad phase works with slightly enlarged boxes, so an object just outside the asked box
// may be listed too.
class BoxQuery : public b2QueryCallback
{
public:
    BoxQuery(std::vector<GameObject*>* out, uint32_t mask, uint32_t category) : m_Out(out), m_Mask(mask), m_Category(category) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        GameObject* owner = QueryOwner(fixture, m_Mask, m_Category);
        if (owner)
            m_Out->push_back(owner);
        return true;
    }

private:
    std::vector<GameObject*>* m_Out;
    uint32_t m_Mask;
    uint32_t m_Category;
};

class CircleQuery : public b2QueryCallback
{
public:
    CircleQuery(std::vector<PhysicsObjectDistance>* out, const b2CircleShape& circle, const b2AABB& box, uint32_t mask,
                uint32_t category)
        : m_Out(out), m_Circle(circle), m_Box(box), m_Mask(mask), m_Category(category)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        GameObject* owner = QueryOwner(fixture, m_Mask, m_Category);
        if (!owner)
            return true;
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& transform = fixture->GetBody()->GetTransform();
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            // Compares the child's own box with the circle's, since the broad phase may report on
            // an enlarged one. Box overlap is not circle overlap: an object near a corner is
            // listed with a distance above 0.
            if (!b2TestOverlap(fixture->GetAABB(child), m_Box))
                continue;
            b2DistanceInput input;
            input.proxyA.Set(shape, child);
            input.proxyB.Set(&m_Circle, 0);
            input.transformA = transform;
            // The circle's centre is already in world coordinates, so it needs no transform of its
            // own.
            input.transformB.SetIdentity();
            // With radii included, the distance runs from edge to edge and is 0 on overlap.
            // Circles of radius 1 and 0.5 with centres 4 metres apart give 2.5.
            input.useRadii = true;
            b2SimplexCache cache;
            // b2Distance reads the cache as a starting guess; a count of 0 tells it that there is
            // none.
            cache.count = 0;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            m_Out->push_back(PhysicsObjectDistance(owner, output.distance));
            break;
        }
        return true;
    }

private:
    std::vector<PhysicsObjectDistance>* m_Out;
    const b2CircleShape& m_Circle;
    b2AABB m_Box;
    uint32_t m_Mask;
    uint32_t m_Category;
};
} // namespace

void WorldPhysics::QueryBox(std::vector<GameObject*>* out, const Vector2& lower, const Vector2& upper,
                            uint32_t maskFilter, uint32_t categoryFilter)
{
    // Results are appended; what the caller's list already holds stays in it.
    if (!out)
        return;
    b2AABB box;
    box.lowerBound.Set(lower.x / kPhysicsPixelsPerMetre, lower.y / kPhysicsPixelsPerMetre);
    box.upperBound.Set(upper.x / kPhysicsPixelsPerMetre, upper.y / kPhysicsPixelsPerMetre);
    // Fails for swapped corners or values that are not finite: lower x 10 with upper x 5 gives a
    // negative width, and nothing is added.
    if (!box.IsValid())
        return;
    BoxQuery query(out, maskFilter, categoryFilter);
    m_World.GetBox2DWorld()->QueryAABB(&query, box);
}

void WorldPhysics::QueryCircle(std::vector<PhysicsObjectDistance>* out, const Vector2& centre, float radius,
                               uint32_t maskFilter, uint32_t categoryFilter)
{
    // Written as a negation so that a NaN radius is refused along with negative ones; a radius of
    // 0 is allowed.
    if (!out || !(radius >= 0.0f))
        return;
    b2CircleShape circle;
    circle.m_radius = radius / kPhysicsPixelsPerMetre;
    circle.m_p.Set(centre.x / kPhysicsPixelsPerMetre, centre.y / kPhysicsPixelsPerMetre);
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    circle.ComputeAABB(&box, identity, 0);
    CircleQuery query(out, circle, box, maskFilter, categoryFilter);
    m_World.GetBox2DWorld()->QueryAABB(&query, box);
}

bool WorldPhysics::OverlapsCircle(KestPhysicsFixture* fixture, const Vector2& centre, float radius)
{
    if (!fixture || !fixture->GetFixture())
        return false;
    b2Fixture* box2d = fixture->GetFixture();
    b2CircleShape circle;
    circle.m_radius = radius / kPhysicsPixelsPerMetre;
    circle.m_p.Set(centre.x / kPhysicsPixelsPerMetre, centre.y / kPhysicsPixelsPerMetre);
    b2Transform identity;
    identity.SetIdentity();
    const b2Shape* shape = box2d->GetShape();
    // An exact shape test per child, without the category, sensor or group filters of the queries;
    // the first child that touches decides.
    for (int32 child = 0; child < shape->GetChildCount(); ++child)
    {
        if (b2TestOverlap(shape, child, &circle, 0, box2d->GetBody()->GetTransform(), identity))
            return true;
    }
    return false;
}

// -- Contact filter and destruction listener ------------------------------------------------

bool WorldContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    if (fixtureA == fixtureB)
        return false;
    const bool byDefault = b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    // Group -1 on one side is enough to refuse the pair, whereas Box2D's own rule refuses only
    // when both sides share a negative group.
    if (!byDefault || fixtureA->GetFilterData().groupIndex == -1 || fixtureB->GetFilterData().groupIndex == -1)
        return false;
    GameObject* a = OwnerOf(fixtureA);
    GameObject* b = OwnerOf(fixtureB);
    if (a == b)
        return false;  // one object's fixtures, or two bodies without objects
    // Two solid fixtures with objects collide only if both objects agree, and b is not asked once
    // a refuses. Pairs with a sensor or a body without an object keep Box2D's answer, which is
    // true by this point.
    if (!fixtureA->IsSensor() && !fixtureB->IsSensor() && a && b)
        return a->ShouldCollideWith(b) && b->ShouldCollideWith(a);
    return byDefault;
}

// Box2D calls this for fixtures that go with their body, not for one destroyed on its own; that
// one has to leave the map through ForgetFixture or RemoveFixture.
void WorldDestructionListener::SayGoodbye(b2Fixture* fixture)
{
    if (m_Owner)
        m_Owner->RemoveFixture(fixture);
}

void WorldDestructionListener::SayGoodbye(b2Joint* joint)
{
    if (m_Owner)
        m_Owner->OnJointDestroyedWithBody(joint);
}

int WorldPhysics::RayCastDefault(PhysicsRayCastResult* result, const Vector2& start, const Vector2& delta)
{
    // A fresh filter for each cast, so no limits or counts carry over from an earlier one.
    PhysicsRayCastFilter filter;
    return RayCast(result, &filter, start, delta);
}

b2Joint* WorldPhysics::CreateRevoluteJoint(const b2RevoluteJointDef& definition)
{
    b2World* world = m_World.GetBox2DWorld();
    // Box2D cannot create joints while it steps, so a call from a contact callback gets null and
    // has to be made again later.
    if (world->IsLocked())
    {
        LogError("WorldPhysics::CreateRevoluteJoint: the world is stepping; no joint created");
        return nullptr;
    }
    if (!definition.bodyA || !definition.bodyB || definition.bodyA == definition.bodyB)
        return nullptr;
    b2Joint* joint = world->CreateJoint(&definition);
    // Without an owner any old entry is erased, because Box2D may reuse the address of a freed
    // joint and the new joint would inherit the former owner.
    if (GameObject* owner = reinterpret_cast<GameObject*>(definition.userData.pointer))
        m_JointOwners[joint].Set(owner);
    else
        m_JointOwners.erase(joint);
    return joint;
}

void WorldPhysics::OnJointDestroyedWithBody(b2Joint* joint)
{
    // Box2D is about to free this joint, so it must not stay queued for AfterStep.
    m_DeferredJoints.erase(std::remove(m_DeferredJoints.begin(), m_DeferredJoints.end(), joint),
                           m_DeferredJoints.end());
    JointOwnerMap::iterator it = m_JointOwners.find(joint);
    if (it == m_JointOwners.end())
        return;
    // Read before the erase, which destroys the entry that holds it. Only characters are told to
    // drop the joint; other owners just lose the entry.
    GameObject* owner = it->second.Get();
    m_JointOwners.erase(it);
    if (GameCharacter* character = owner ? owner->AsCharacter() : nullptr)
        character->ForgetJoint(joint);
}

bool WorldPhysics::HasJoint(const b2Joint* joint)
{
    if (!joint)
        return false;
    // Walks the world's joint list comparing addresses, so a stale pointer is never followed. The
    // cost grows with the number of joints.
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
    // In a locked world the joint is queued once and true is returned, so true means destroyed now
    // or due at AfterStep.
    if (world->IsLocked())
    {
        if (std::find(m_DeferredJoints.begin(), m_DeferredJoints.end(), joint) == m_DeferredJoints.end())
            m_DeferredJoints.push_back(joint);
        return true;
    }
    // Box2D does not call the destruction listener for a joint destroyed directly, so the owner
    // entry is removed here. The owner is not told on this path, and the caller has to drop its
    // own pointer.
    m_JointOwners.erase(joint);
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
        // Sensors, fixtures in group -1 and fixtures without a wrapper are not turned away here,
        // unlike in QueryOwner.
        const b2Filter& filter = fixture->GetFilterData();
        if ((filter.maskBits & m_MaskFilter) == 0 || (filter.categoryBits & m_CategoryFilter) == 0)
            return true;
        const KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture);
        if (wrapper && (wrapper->GetCollisionTypeBits() & 1) != 0)
            return true;
        GameObject* object = OwnerOf(fixture);
        if (!object)
            return true;
        // Searches only what this query added, from m_First on, so an object with several fixtures
        // is listed once per query, yet may repeat an entry the caller already had.
        if (std::find(m_Objects->begin() + long(m_First), m_Objects->end(), object) != m_Objects->end())
            return true;
        const b2Shape* shape = fixture->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            // The exact test comes last, after the cheap ones; it drops fixtures whose box meets
            // the search box but whose shape misses the circle.
            if (b2TestOverlap(shape, child, &m_Circle, 0, fixture->GetBody()->GetTransform(), m_At))
            {
                m_Objects->push_back(object);
                break;
            }
        }
        return true;
    }

private:
    // A reference to the caller's circle, which has to outlive the query.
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
    // Remembers the list's length before the query: with 3 objects in it and 2 found, the list
    // ends at 5 and 5 - 3 = 2 is returned.
    const size_t first = objects->size();
    CircleQueryCallback callback(circle, maskFilter, categoryFilter, objects, first);
    GetBox2DWorld()->QueryAABB(&callback, box);
    return int(objects->size() - first);
}
