#pragma once
// The World's physics: the level's PhysicsWorld with the game's contact listener, ray casts
// and joints.
//
// [SECTION] PhysicsContactRecord: one side's view of a pre-solve contact
// [SECTION] Ray casts: filter and result
// [SECTION] WorldContactListener: begin, end and pre-solve to the owner objects
// [SECTION] WorldPhysics: the physics world the World owns
//
// Box2D bodies carry their game object as user data and their fixtures the engine's fixture
// wrapper (KestPhysicsFixture), whose contact-event bits say which hooks the owner wants.
// Everything is in pixels here; Box2D works in metres (30 pixels a metre).

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cstdint>
#include <set>
#include <vector>

class GameObject;
class KestPhysicsFixture;

// ---------------------------------------------------------------------------
// [SECTION] PhysicsContactRecord
// ---------------------------------------------------------------------------

/// A pre-solve contact as one side sees it. ownNormal points from the own fixture towards
/// the other one, otherNormal from the other fixture towards the own object. The handler may
/// change the tangent speed; ApplyPhysicsContactRecord writes it back to the contact.
struct PhysicsContactRecord
{
    GameObject* ownObject;
    KestPhysicsFixture* ownFixture;
    Vector2 ownNormal;
    GameObject* otherObject;
    KestPhysicsFixture* otherFixture;
    Vector2 otherNormal;
    int32_t pointCount;
    Vector2 points[2];  // pixels
    float tangentSpeed;  // metres per second, as Box2D keeps it
    b2Contact* contact;
};

/// Fills the record for the side of the contact that the own fixture is on (fixture A when
/// ownIsA). False when a fixture or its wrapper is missing.
bool MakePhysicsContactRecord(b2Contact* contact, bool ownIsA, PhysicsContactRecord* record);
/// Writes the record's tangent speed back to its contact.
void ApplyPhysicsContactRecord(const PhysicsContactRecord& record);

// ---------------------------------------------------------------------------
// [SECTION] Ray casts
// ---------------------------------------------------------------------------

/// What a ray accepts and how far its hits lay.
struct PhysicsRayCastFilter
{
    PhysicsRayCastFilter() : categoryMask(19), ignoreWorldBounds(false), nearestFraction(FLT_MAX), farthestFraction(FLT_MIN) {}

    uint32_t categoryMask;
    bool ignoreWorldBounds;
    float nearestFraction;
    float farthestFraction;
};

/// The nearest and the farthest accepted hit. A hit fixture may belong to a body without a
/// game object: the hit counts, its object is null.
struct PhysicsRayCastResult
{
    PhysicsRayCastResult() : hits(0), nearestObject(nullptr), nearestFraction(-1.0f), farthestObject(nullptr), farthestFraction(-1.0f) {}

    int32_t hits;
    GameObject* nearestObject;
    Vector2 nearestPoint;
    float nearestFraction;
    GameObject* farthestObject;
    Vector2 farthestPoint;
    float farthestFraction;
};

// ---------------------------------------------------------------------------
// [SECTION] WorldContactListener
// ---------------------------------------------------------------------------

/// Passes Box2D's contacts to the game objects that own the fixtures.
///
/// Begin and end go to each side whose fixture has that contact event on. Pre-solve asks each
/// side whose fixture has the pre-solve event on, a "Character" side first when only one side
/// is one; an answer of 0 disables the contact for this step, and when the asked fixture's
/// collision group is -1 the other side is not asked. Pairs with a forgotten fixture are left
/// out until the end of the next step.
class WorldContactListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    /// Leaves the fixture's pairs out (its destruction may still be on its way).
    void ForgetFixture(KestPhysicsFixture* fixture);
    bool IsForgotten(const KestPhysicsFixture* fixture) const;
    /// The step is over and the destructions queued during it are done.
    void ClearForgotten() { m_Forgotten.clear(); }

private:
    std::set<const KestPhysicsFixture*> m_Forgotten;
};

// ---------------------------------------------------------------------------
// [SECTION] WorldPhysics
// ---------------------------------------------------------------------------

/// The World's physics world: a PhysicsWorld with the contact listener installed.
class WorldPhysics
{
public:
    /// Gravity in pixels per second squared.
    WorldPhysics(float gravityX, float gravityY);
    ~WorldPhysics();

    PhysicsWorld& GetPhysicsWorld() { return m_World; }
    b2World* GetBox2DWorld() { return m_World.GetBox2DWorld(); }
    WorldContactListener& GetContactListener() { return m_Listener; }
    /// Without the listener the world's contacts go nowhere (used to measure what it costs).
    void SetContactListenerEnabled(bool enabled);

    /// Steps the world, runs the work queued during the step (joint destructions included)
    /// and forgets the forgotten fixtures. False when called from inside a step.
    bool Step(float dt, int velocityIterations = 3, int positionIterations = 2);

    /// Box2D ray cast from start to start + delta (pixels) over the fixtures the filter
    /// accepts: no sensors, none whose collision-type bits have bit 0, only fixtures whose
    /// category meets the filter's mask. Answers the number of accepted hits.
    int RayCast(PhysicsRayCastResult* result, PhysicsRayCastFilter* filter, const Vector2& start,
                const Vector2& delta);
    /// RayCast with the default category mask 19.
    int RayCastDefault(PhysicsRayCastResult* result, const Vector2& start, const Vector2& delta);

    /// Appends the game objects with a fixture overlapping the circle (pixels) whose mask bits
    /// meet maskFilter, whose category bits meet categoryFilter and whose collision-type bits
    /// lack bit 0 (None), each once, in the order the world reports them; how many were added.
    int QueryCircle(const Vector2& centre, float radius, uint32_t maskFilter, uint32_t categoryFilter,
                    std::vector<GameObject*>* objects);

    /// Creates a revolute joint; null while the world steps or without both bodies.
    b2Joint* CreateRevoluteJoint(const b2RevoluteJointDef& definition);
    /// Destroys a joint that is still in the world (after the step while the world steps);
    /// false for a joint the world no longer holds (its bodies took it with them).
    bool DestroyJoint(b2Joint* joint);
    /// True when the world still holds the joint.
    bool HasJoint(const b2Joint* joint);

    /// The World forgets a destroyed fixture: its pairs are left out of the contacts.
    void ForgetFixture(KestPhysicsFixture* fixture) { m_Listener.ForgetFixture(fixture); }

private:
    WorldPhysics(const WorldPhysics&) = delete;
    WorldPhysics& operator=(const WorldPhysics&) = delete;

    PhysicsWorld m_World;
    WorldContactListener m_Listener;
    std::vector<b2Joint*> m_DeferredJoints;
};
