#pragma once
// The World's physics: the level's PhysicsWorld with the game's contact listener, ray casts
// and joints.
//
// [SECTION] PhysicsContactRecord: one side's view of a pre-solve contact
// [SECTION] Ray casts: filter and result
// [SECTION] WorldContactListener: begin, end and pre-solve to the owner objects
// [SECTION] WorldContactFilter and WorldDestructionListener
// [SECTION] WorldPhysics: the physics world the World owns, its intersections and queries
//
// Box2D bodies carry their game object as user data and their fixtures the engine's fixture
// wrapper (KestPhysicsFixture), whose contact-event bits say which hooks the owner wants.
// Everything is in pixels here; Box2D works in metres (30 pixels a metre).

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class GameObject;
class KestPhysicsFixture;

// ---------------------------------------------------------------------------
// [SECTION] PhysicsContactRecord
// ---------------------------------------------------------------------------

/// A pre-solve contact as one side sees it. ownNormal points from the own fixture towards
/// the other one, otherNormal from the other fixture towards the own object. The handler may
/// change the tangent speed and the restitution; ApplyPhysicsContactRecord writes both back
/// to the contact.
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
    float restitution;
    b2Contact* contact;
};

/// Fills the record for the side of the contact that the own fixture is on (fixture A when
/// ownIsA). False when a fixture or its wrapper is missing.
bool MakePhysicsContactRecord(b2Contact* contact, bool ownIsA, PhysicsContactRecord* record);
/// Writes the record's tangent speed and restitution back to its contact.
void ApplyPhysicsContactRecord(const PhysicsContactRecord& record);

// ---------------------------------------------------------------------------
// [SECTION] Ray casts
// ---------------------------------------------------------------------------

/// What a ray accepts and how far its hits lay. ignoreWorldBounds leaves out the object
/// named "WorldBounds"; fixtureCount counts every fixture the ray reported.
struct PhysicsRayCastFilter
{
    PhysicsRayCastFilter()
        : categoryMask(19), ignoreWorldBounds(false), fixtureCount(0), nearestFraction(FLT_MAX), farthestFraction(FLT_MIN)
    {
    }

    uint32_t categoryMask;
    bool ignoreWorldBounds;
    int32_t fixtureCount;
    float nearestFraction;
    float farthestFraction;
};

/// The nearest and the farthest accepted hit (only fixtures of bodies that have a game
/// object are accepted); fractions -1, objects null and points 0 without a hit.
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

class WorldPhysics;

/// Passes Box2D's contacts to the game objects that own the fixtures.
///
/// Begin and end go to each side whose fixture has that contact event on; a side with the
/// intersection event on also joins (begin) or leaves (end) its physics world's intersection
/// pairs. A contact between a chain and another shape is suppressed when exactly one of the
/// two fixtures has collision-type bit 5 (32) and the other fixture's body origin lies inside
/// the flagged fixture's shape. Pre-solve asks each side whose fixture has the pre-solve
/// event on, a "Character" side first when only one side is one; an answer of 0 disables the
/// contact for this step, and when the asked fixture's collision group has then become -1 the
/// other side is not asked. Pairs with a forgotten fixture are left out until the end of the
/// next step.
class KestPrimitiveHandle;

class WorldContactListener : public b2ContactListener
{
public:
    explicit WorldContactListener(WorldPhysics* owner = nullptr) : m_Owner(owner) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    /// Leaves the fixture's pairs out (its destruction may still be on its way).
    void ForgetFixture(KestPhysicsFixture* fixture);
    bool IsForgotten(const KestPhysicsFixture* fixture) const;
    /// The step is over and the destructions queued during it are done.
    void ClearForgotten() { m_Forgotten.clear(); }

    /// The suppression test of a contact between a and b.
    static bool IsSuppressed(b2Fixture* a, b2Fixture* b);

    /// The lines node each pre-solved contact draws its normal into while the node plays
    /// (the World's debug lines); null draws nothing.
    void SetDebugLines(KestPrimitiveHandle* lines) { m_DebugLines = lines; }
    KestPrimitiveHandle* GetDebugLines() const { return m_DebugLines; }

private:
    /// A line from each contact point along twice the contact normal (metres), in pixels.
    void DrawContactNormal(b2Contact* contact);

    WorldPhysics* m_Owner;
    std::set<const KestPhysicsFixture*> m_Forgotten;
    KestPrimitiveHandle* m_DebugLines = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] WorldContactFilter and WorldDestructionListener
// ---------------------------------------------------------------------------

/// Box2D's default filter first; then a fixture never collides with itself, with a fixture
/// of the same game object, nor with anything while either group index is -1; two bodies
/// without game objects never collide; two solid fixtures of two game objects collide only
/// when each object's ShouldCollideWith accepts the other (asked A first).
class WorldContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

/// A fixture Box2D destroys leaves the intersection pairs; a joint it destroys with a body
/// is forgotten by its owner.
class WorldDestructionListener : public b2DestructionListener
{
public:
    explicit WorldDestructionListener(WorldPhysics* owner) : m_Owner(owner) {}
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

private:
    WorldPhysics* m_Owner;
};

// ---------------------------------------------------------------------------
// [SECTION] WorldPhysics
// ---------------------------------------------------------------------------

/// A game object with its distance (metres) from a query circle; 0 when they overlap.
typedef std::pair<GameObject*, float> PhysicsObjectDistance;

/// The World's physics world: a PhysicsWorld with the contact listener, the contact filter
/// and the destruction listener installed, the intersecting fixture pairs and the queries.
class WorldPhysics
{
public:
    /// Whether the world may step on its timer now.
    typedef bool (*StepGate)(void* context);
    /// The fixtures one fixture currently intersects.
    typedef std::set<b2Fixture*, std::less<b2Fixture*>, KestPoolAllocator<b2Fixture*> > IntersectionSet;
    /// The fixtures each fixture currently intersects. The map's entries and the sets'
    /// entries come from two node pools of the physics world, so pairs that meet and part
    /// again reuse the nodes and a steady level allocates nothing.
    typedef std::map<b2Fixture*, IntersectionSet, std::less<b2Fixture*>,
                     KestPoolAllocator<std::pair<b2Fixture* const, IntersectionSet> > >
        IntersectionMap;
    /// Bytes of one tree node of the map, respectively of a set: colour and three links, then
    /// the value.
    static const size_t kIntersectionMapNodeSize =
        4 * sizeof(void*) + sizeof(IntersectionMap::value_type) + alignof(IntersectionMap::value_type);
    static const size_t kIntersectionSetNodeSize = 4 * sizeof(void*) + sizeof(b2Fixture*) + alignof(b2Fixture*);

    /// Gravity in pixels per second squared.
    WorldPhysics(float gravityX, float gravityY);
    /// Takes the listeners and the filter out of the Box2D world.
    ~WorldPhysics();

    PhysicsWorld& GetPhysicsWorld() { return m_World; }
    b2World* GetBox2DWorld() { return m_World.GetBox2DWorld(); }
    WorldContactListener& GetContactListener() { return m_Listener; }
    /// Without the listener, the filter and the destruction listener the world's contacts go
    /// nowhere (used to measure what they cost).
    void SetContactListenerEnabled(bool enabled);
    /// Takes the three out of the Box2D world for good (the World's release).
    void RemoveListeners();
    /// The gate the timer's step asks (null: always allowed).
    void SetStepGate(StepGate gate, void* context)
    {
        m_World.m_Gate = gate;
        m_World.m_GateContext = context;
    }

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

    /// Creates a revolute joint; null while the world steps or without both bodies. The
    /// definition's user data may name the game object that owns the joint.
    b2Joint* CreateRevoluteJoint(const b2RevoluteJointDef& definition);
    /// Destroys a joint that is still in the world (after the step while the world steps);
    /// false for a joint the world no longer holds (its bodies took it with them).
    bool DestroyJoint(b2Joint* joint);
    /// True when the world still holds the joint.
    bool HasJoint(const b2Joint* joint);
    /// Box2D destroyed the joint with one of its bodies: its owner (while it lives) forgets
    /// it, and a destruction queued for it is dropped.
    void OnJointDestroyedWithBody(b2Joint* joint);

    /// The World forgets a destroyed fixture: its pairs are left out of the contacts and it
    /// leaves the intersection pairs.
    void ForgetFixture(KestPhysicsFixture* fixture);

    // -- Intersections ---------------------------------------------------------------------
    /// b joins a's set (a's entry is made when missing).
    void AddIntersection(b2Fixture* a, b2Fixture* b);
    /// The pair leaves both sets (emptied entries go); ignored while the dispatch runs.
    void RemoveIntersection(b2Fixture* a, b2Fixture* b);
    /// The fixture leaves the map as a key and from every set; during the dispatch this
    /// happens right after it.
    void RemoveFixture(b2Fixture* fixture);
    /// OnIntersection of every pair's first owner, in map order.
    void DispatchIntersections();
    void ClearIntersections();
    const IntersectionMap& GetIntersections() const { return m_Intersections; }
    /// The pool the entries naming joints' owners come from.
    const KestNodePool& GetJointOwnerPool() const { return m_JointOwnerPool; }
    /// The pools the intersection map's entries and its sets' entries come from.
    const KestNodePool& GetIntersectionMapPool() const { return m_IntersectionMapPool; }
    const KestNodePool& GetIntersectionSetPool() const { return m_IntersectionSetPool; }
    bool IsDispatching() const { return m_bDispatching; }

    // -- Queries (pixels) ------------------------------------------------------------------
    /// The owners of the fixtures whose bounding boxes overlap the box and that pass the
    /// query filter: group not -1, an owner, no sensor, category meets categoryFilter, mask
    /// meets maskFilter, a wrapper without collision-type bit 0. One entry per fixture.
    void QueryBox(std::vector<GameObject*>* out, const Vector2& lower, const Vector2& upper, uint32_t maskFilter,
                  uint32_t categoryFilter);
    /// The owners of the filtered fixtures near a circle with their distance from it.
    void QueryCircle(std::vector<PhysicsObjectDistance>* out, const Vector2& centre, float radius,
                     uint32_t maskFilter, uint32_t categoryFilter);
    /// Whether the fixture's shape overlaps the circle; false for a null fixture.
    bool OverlapsCircle(KestPhysicsFixture* fixture, const Vector2& centre, float radius);

private:
    WorldPhysics(const WorldPhysics&) = delete;
    WorldPhysics& operator=(const WorldPhysics&) = delete;

    /// The PhysicsWorld with the gate and the World's work after each step.
    class GamePhysicsWorld : public PhysicsWorld
    {
    public:
        GamePhysicsWorld(WorldPhysics* owner, float gravityX, float gravityY)
            : PhysicsWorld(gravityX, gravityY), m_Owner(owner), m_Gate(nullptr), m_GateContext(nullptr)
        {
        }
        WorldPhysics* m_Owner;
        StepGate m_Gate;
        void* m_GateContext;

    protected:
        bool IsStepAllowed() override { return !m_Gate || m_Gate(m_GateContext); }
        void OnStepped() override { m_Owner->AfterStep(); }
    };

    enum
    {
        /// Nodes each intersection pool has from the start, and takes at once when a level
        /// has more fixtures meeting at once than ever before.
        kIntersectionPoolNodes = 64,
        /// Nodes the joint owners' pool takes at its first joint, and at once after.
        kJointOwnerPoolNodes = 16,
    };

    void AfterStep();
    void EraseFixture(b2Fixture* fixture);

    GamePhysicsWorld m_World;
    WorldContactListener m_Listener;
    WorldContactFilter m_Filter;
    WorldDestructionListener m_Destruction;
    std::vector<b2Joint*> m_DeferredJoints;
    /// The owners of the joints made for a game object. Box2D's allocator hands a freed
    /// joint's address to the next joint, so an owner must hear of an implicit destruction.
    /// Its entries come from a pool of the world, so a crew that leaves and the next one that
    /// boards reuse them.
    typedef std::map<b2Joint*, KestWeakRef<GameObject>, std::less<b2Joint*>,
                     KestPoolAllocator<std::pair<b2Joint* const, KestWeakRef<GameObject> > > >
        JointOwnerMap;
    static const size_t kJointOwnerNodeSize =
        4 * sizeof(void*) + sizeof(JointOwnerMap::value_type) + alignof(JointOwnerMap::value_type);
    /// Declared before the map, which gives its nodes back to it when it goes.
    KestNodePool m_JointOwnerPool;
    JointOwnerMap m_JointOwners;
    /// Declared before the map, which gives its nodes back to them when it goes.
    KestNodePool m_IntersectionMapPool;
    KestNodePool m_IntersectionSetPool;
    IntersectionMap m_Intersections;
    bool m_bDispatching;
    std::vector<b2Fixture*> m_RemovedDuringDispatch;
};
