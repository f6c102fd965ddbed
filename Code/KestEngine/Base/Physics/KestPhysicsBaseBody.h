#pragma once
// Physics bodies: the engine's thin layer over Box2D.
//
// [SECTION] Units and type names: pixels per metre, contact-event and collision-type names
// [SECTION] Body hooks: how the game's physics world counts bodies
// [SECTION] KestPhysicsFixture: one Box2D fixture with the game's contact and collision flags
// [SECTION] KestPhysicsFollowerNode: a scene node that stands where its body is
// [SECTION] KestPhysicsBaseBody and the static, kinematic and dynamic bodies
// [SECTION] KestPhysicsModule: the physics unit's own node ('phym')
//
// Every position, size and velocity crossing this layer is in pixels (per second); Box2D
// works in metres, at 30 pixels per metre. Angles are radians.
//
// Box2D refuses to change its world while a step runs (contact callbacks come from inside
// the step). Destroying a body or a fixture, and enabling or disabling a body, are then
// queued and done right after the step (PhysicsWorld::Step, KestPhysicsWorld.h).

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestSpareMemory.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <map>

class KestPhysicsBaseBody;
class KestPhysicsBoxFixture;
class KestPhysicsCircleFixture;

// ---------------------------------------------------------------------------
// [SECTION] Units and type names
// ---------------------------------------------------------------------------

/// Pixels in one Box2D metre.
const float kPhysicsPixelsPerMetre = 30.0f;

/// Contact-event types; the value is the bit position in a fixture's contact-event flags.
enum KestContactEventType
{
    kContactEventNone = 0,
    kContactEventBeginContact = 1,
    kContactEventEndContact = 2,
    kContactEventIntersection = 3,
    kContactEventPreSolve = 4,
};

/// Collision types; the bit of a type is 1 << value (None marks a fixture that queries skip).
enum KestCollisionType
{
    kCollisionTypeNone = 0,
    kCollisionTypeSolid = 1,
    kCollisionTypeTopSurface = 2,
    kCollisionTypeIssuesDamage = 3,
    kCollisionTypeClimbable = 4,
};

/// Fills the contact-event and collision-type name tables; called once by the engine's
/// start-up registrations (calling it again changes nothing).
void RegisterPhysicsTypeNames();
/// 1 << value of a collision-type name (0 when the value is 32 or more); 1 for a name
/// missing from the table (also before the table is filled).
int32_t GetCollisionTypeBit(const char* name);
/// The value of a collision-type name, or -1 when the table has no such name.
int32_t FindCollisionType(const char* name);
/// The value of a contact-event name, or -1 when the table has no such name.
int32_t FindContactEventType(const char* name);

// ---------------------------------------------------------------------------
// [SECTION] Body hooks
// ---------------------------------------------------------------------------

/// Told of every Box2D body a body object creates or destroys, with a tag and the body object.
typedef void (*KestPhysicsBodyHook)(const char* tag, KestPhysicsBaseBody* body);

/// Stores the one body-created hook (null removes it).
void SetBodyCreatedHook(KestPhysicsBodyHook hook);
/// Stores the one body-destroyed hook (null removes it).
void SetBodyDestroyedHook(KestPhysicsBodyHook hook);
KestPhysicsBodyHook GetBodyCreatedHook();
KestPhysicsBodyHook GetBodyDestroyedHook();

// ---------------------------------------------------------------------------
// [SECTION] KestPhysicsFixture
// ---------------------------------------------------------------------------

/// Wraps one Box2D fixture; the fixture's user data points back here. A chain or loop is
/// two Box2D chains of opposite winding (Box2D 2.4 chains collide from one side only), so it
/// is solid from both sides as the game's terrain expects; both point back to one wrapper.
class KestPhysicsFixture : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 'f')

    KestPhysicsFixture();
    /// Clears the user data of a fixture that still points here.
    ~KestPhysicsFixture() override;

    /// Wrappers are made and dropped with every body: the memory of a dropped one (of any of
    /// the three wrapper classes) waits for the next one, a bounded number at most, so a body
    /// made after one went takes no heap for its wrappers.
    static void* operator new(size_t bytes);
    static void operator delete(void* memory, size_t bytes);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void*, void*) {}
    /// Wrapper memory waiting for the next wrapper.
    static int GetSpareCount();

    /// The box fixture answers itself to this and to AsBoxFixture; everything else null.
    virtual KestPhysicsBoxFixture* AsRectangleFixture() { return nullptr; }
    virtual KestPhysicsBoxFixture* AsBoxFixture() { return nullptr; }
    /// The circle fixture answers itself; everything else null.
    virtual KestPhysicsCircleFixture* AsCircleFixture() { return nullptr; }

    /// Sets or clears the BeginContact, EndContact, Intersection and PreSolve bits.
    void SetContactEvents(bool beginContact, bool endContact, bool intersection, bool preSolve);
    /// True when the bit of the contact-event type is set.
    bool HasContactEvent(int type) const { return type >= 0 && type < 32 && (m_ContactEvents & (1 << type)) != 0; }
    /// Keeps category and mask, sets the group index; nothing without a fixture.
    void SetGroupIndex(int16_t groupIndex);
    /// The group index, or -1 without a fixture.
    int GetGroupIndex() const;

    /// The wrapped Box2D fixture (the front side of a chain), or null once it is gone.
    b2Fixture* GetFixture() const { return m_Fixture; }
    /// The reversed chain of a chain or loop wrapper; null for other shapes.
    b2Fixture* GetBackFixture() const { return m_BackFixture; }
    /// True for loop and chain wrappers.
    bool IsChain() const { return m_BackFixture != nullptr; }
    /// True when the Box2D fixture is one of this wrapper's.
    bool Wraps(const b2Fixture* fixture) const { return fixture && (fixture == m_Fixture || fixture == m_BackFixture); }

    int32_t GetContactEvents() const { return m_ContactEvents; }
    void SetContactEventBits(int32_t bits) { m_ContactEvents = bits; }
    int32_t GetCollisionTypeBits() const { return m_CollisionTypeBits; }
    void SetCollisionTypeBits(int32_t bits) { m_CollisionTypeBits = bits; }
    float GetCentreX() const { return m_CentreX; }
    float GetCentreY() const { return m_CentreY; }

    /// The wrapper a Box2D fixture's user data points to, or null.
    static KestPhysicsFixture* FromBox2D(const b2Fixture* fixture);

    /// Whether this is a box wrapper whose Box2D shape is exactly the one CreateBoxFixture
    /// makes of these arguments.
    bool IsBoxOf(float centreX, float centreY, float halfWidth, float halfHeight, float angle);
    /// Whether this is a circle wrapper whose Box2D shape is exactly the one
    /// CreateCircleFixture makes of these arguments.
    bool IsCircleOf(float centreX, float centreY, float radius);

protected:
    friend class KestPhysicsBaseBody;

    /// Forgets the Box2D fixtures (they are gone or going) and clears their user data.
    void DetachBox2D(bool clearUserData);

    float m_CentreX;
    float m_CentreY;
    b2Fixture* m_Fixture;
    b2Fixture* m_BackFixture;
    int32_t m_ContactEvents;
    int32_t m_CollisionTypeBits;
};

/// A box fixture with its full size in pixels.
class KestPhysicsBoxFixture : public KestPhysicsFixture
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'f', 'b')

    KestPhysicsBoxFixture() : m_Width(0.0f), m_Height(0.0f) {}
    KestPhysicsBoxFixture* AsRectangleFixture() override { return this; }
    KestPhysicsBoxFixture* AsBoxFixture() override { return this; }

    float m_Width;
    float m_Height;
};

/// A circle fixture with its radius in pixels.
class KestPhysicsCircleFixture : public KestPhysicsFixture
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'f', 'c')

    KestPhysicsCircleFixture() : m_Radius(0.0f) {}
    KestPhysicsCircleFixture* AsCircleFixture() override { return this; }

    float m_Radius;
};

// ---------------------------------------------------------------------------
// [SECTION] KestPhysicsFollowerNode
// ---------------------------------------------------------------------------

/// A scene node placed in world space by its body: its world position and matrix are its
/// local ones. Playing it moves the body to where the node stands in its parent.
class KestPhysicsFollowerNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'p', 's', 'n')

    KestPhysicsFollowerNode() : m_Body(nullptr) {}
    /// Registers 'ppsn' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    const float* GetWorldPosition() override { return &m_Local.m[12]; }
    const Matrix4& GetWorldMatrix() override { return m_Local; }
    /// Plays the subtree; on the change into play, takes the parent's placement and moves the body there.
    void Play() override;

    KestPhysicsBaseBody* GetOwnerBody() const { return m_Body; }
    void SetOwnerBody(KestPhysicsBaseBody* body) { m_Body = body; }

private:
    KestPhysicsBaseBody* m_Body;  // the body that embeds the node
};

// ---------------------------------------------------------------------------
// [SECTION] KestPhysicsBaseBody
// ---------------------------------------------------------------------------

/// A fixture registered by name by the users of a body.
struct KestPhysicsNamedFixture
{
    KestStringRef name;
    KestWeakRef<KestPhysicsFixture> fixture;
};

/// The memory named-fixture entries of bodies gave back, for the next entries (a bounded
/// number is kept, shared by every thread).
struct KestPhysicsNamedFixtureSpares
{
    static KestSpareMemory<512>& Spares();
};
/// Named-fixture entries' memory waiting for the next entry.
int KestPhysicsSpareNamedFixtureNodes();
/// Frees the waiting wrapper and named-fixture memory (a world that goes does this).
void KestPhysicsFreeSpareMemory();

/// A node that creates and owns one Box2D body and wraps every fixture it creates.
class KestPhysicsBaseBody : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 'b')

    /// The map's entries come from memory the entries of destroyed bodies gave back.
    typedef std::map<TypeId, KestPhysicsNamedFixture, std::less<TypeId>,
                     KestSpareAllocator<std::pair<const TypeId, KestPhysicsNamedFixture>, KestPhysicsNamedFixtureSpares> >
        NamedFixtureMap;

    /// kind is what the body hooks count by: 0 static, 1 dynamic, 2 kinematic.
    explicit KestPhysicsBaseBody(int32_t kind);
    /// Destroys the Box2D body.
    ~KestPhysicsBaseBody() override;

    /// The last strong reference destroys the Box2D body.
    void OnLastStrongRelease() override { DestroyBox2DBody(); }

    /// Destroys the Box2D body and its joints (after the step when the world is stepping),
    /// empties the named fixtures and the fixture list; tag becomes "Invalid". A kept body
    /// goes too.
    virtual void DestroyBox2DBody();

    /// A box of half extents (halfWidth, halfHeight) pixels centred at (centreX, centreY), turned by angle.
    virtual KestWeakRef<KestPhysicsFixture> CreateBoxFixture(float centreX, float centreY, float halfWidth,
                                                             float halfHeight, float angle, bool isSensor,
                                                             float friction, float restitution, float density,
                                                             int32_t collisionTypeBits, int32_t contactEvents);
    /// A circle of radius pixels centred at (centreX, centreY); unused is ignored.
    virtual KestWeakRef<KestPhysicsFixture> CreateCircleFixture(float centreX, float centreY, float radius,
                                                                float unused, bool isSensor, float friction,
                                                                float restitution, float density,
                                                                int32_t collisionTypeBits, int32_t contactEvents);
    /// Gives a box fixture of this body a new centre and half extents (pixels), unturned, in
    /// place: the Box2D fixture keeps its contacts, filter and material, the body's mass follows
    /// and the fixture's broad-phase box is brought up to date. False, with nothing changed,
    /// when the fixture is not a box of this body, the box would have no area, or the world is
    /// stepping.
    bool ResizeBoxFixture(KestPhysicsFixture* fixture, float centreX, float centreY, float halfWidth,
                          float halfHeight);
    /// The same for a circle fixture: a new centre and radius (pixels).
    bool ResizeCircleFixture(KestPhysicsFixture* fixture, float centreX, float centreY, float radius);
    /// Places the followers and sets their rotation unconditionally; nothing here.
    virtual void InitFollowers() {}
    /// Destroys the wrapper's Box2D fixture and drops the wrapper; 1 when it was one of this body's.
    virtual int DestroyFixture(KestPhysicsFixture* fixture);
    /// What the body hooks count by.
    virtual int32_t GetKind() const { return m_Kind; }
    /// Places the followers (rotation only when changed); 1 here and when placed.
    virtual int SyncFollowers() { return 1; }
    /// The Box2D body type: 0 static, 1 kinematic, 2 dynamic.
    virtual int GetBox2DType() const = 0;
    /// A closed chain through count (x, y) pixel pairs, offset by the origin.
    virtual KestWeakRef<KestPhysicsFixture> CreateLoopFixture(float originX, float originY, const float* vertices,
                                                              int count, bool isSensor, float friction,
                                                              float restitution, float density,
                                                              int32_t collisionTypeBits, int32_t contactEvents);
    /// An open chain through count (x, y) pixel pairs, offset by the origin.
    virtual KestWeakRef<KestPhysicsFixture> CreateChainFixture(float originX, float originY, const float* vertices,
                                                               int count, bool isSensor, float friction,
                                                               float restitution, float density,
                                                               int32_t collisionTypeBits, int32_t contactEvents);
    /// A convex polygon of 3 to 8 (x, y) pixel pairs, offset by the origin.
    virtual KestWeakRef<KestPhysicsFixture> CreatePolygonFixture(float originX, float originY, const float* vertices,
                                                                 int count, bool isSensor, float friction,
                                                                 float restitution, float density,
                                                                 int32_t collisionTypeBits, int32_t contactEvents);

    /// Creates the Box2D body at (x, y) pixels turned by angle, replacing any earlier one (a
    /// kept one too); its user data is userData. The tag is kept, not copied. Null when the world refused.
    b2Body* CreateBody(const char* tag, void* userData, b2World* world, float x, float y, float angle);
    /// The Box2D body, or null.
    b2Body* GetBody() const { return m_Body; }
    /// The world the body was created in, or null.
    b2World* GetWorld() const { return m_World; }
    /// The creator's tag, "Invalid" while there is no body.
    const char* GetTag() const { return m_Tag; }

    /// Moves the body to (x, y) pixels and angle; 0 without a body (or while the world steps),
    /// else the answer of SyncFollowers.
    int SetTransform(float x, float y, float angle);
    /// The linear velocity in pixels per second; zero without a body.
    Vector2 GetLinearVelocity() const;
    /// Sets the linear velocity (pixels per second) of a body that is not static, and wakes it.
    void SetLinearVelocity(const float velocity[2]);
    /// Gives every Box2D fixture of the body this filter.
    void SetCollisionFilter(uint16_t categoryBits, uint16_t maskBits, int16_t groupIndex);
    /// Gives every Box2D fixture the group index, keeping its category and mask.
    void SetGroupIndex(int16_t groupIndex);
    /// Group 0 on every fixture, wakes and enables the body.
    void Activate();
    /// Group -1 on every fixture; with resetMotion the body sleeps with its motion cleared,
    /// without it the body is woken; then the body is disabled.
    void Deactivate(bool resetMotion);

    /// The fixture wrappers in order of creation (the body holds them).
    RefList<KestPhysicsFixture>& GetFixtures() { return m_Fixtures; }
    /// Registers a fixture under a name (replacing an entry of the same id); false for null.
    bool AddNamedFixture(const TypeId& id, const KestStringRef& name, KestPhysicsFixture* fixture);
    /// The fixture registered under the id, or null.
    KestPhysicsFixture* FindNamedFixture(const TypeId& id) const;
    const NamedFixtureMap& GetNamedFixtures() const { return m_NamedFixtures; }

    // -- A body kept switched off for the next life of its owner --------------------------

    /// Switches the Box2D body off and keeps it, its fixtures and their wrappers for
    /// ReviveKeptBody. To everyone else the body is gone as DestroyBox2DBody leaves it: no
    /// body, tag "Invalid", no fixtures and no named fixtures, the body-destroyed hook told,
    /// every weak reference to a wrapper reads null. Switched off it neither moves nor collides
    /// nor is found by queries or ray casts; its contacts end now (EndContact for the touching
    /// ones), as they would with the body. A body with joints, a wrapper someone else holds,
    /// or a world that is stepping gets the body destroyed instead. Answers whether a body is
    /// kept; false, nothing done, without a Box2D body. An earlier kept body is destroyed.
    bool KeepBodySwitchedOff();
    /// The kept Box2D body, or null.
    b2Body* GetKeptBody() const { return m_KeptBody; }
    /// The kept fixture wrappers, in order of creation (hold the list's lock to walk it).
    RefList<KestPhysicsFixture>& GetKeptFixtures() { return m_KeptFixtures; }
    /// The kept body becomes the body again, as CreateBody makes a new one: its user data,
    /// the tag, standing at (x, y) pixels turned by angle, at rest, awake, with a new body's
    /// settings (damping, sleep, bullet, rotation, gravity scale), its mass that of a body
    /// without fixtures, switched on, the followers placed, the body-created hook told. Its
    /// Box2D fixtures have a new fixture's settings and density 0 until ReviveKeptFixture
    /// takes their wrappers up, which the caller does for every one, in order, as it would
    /// create them. Null, nothing changed, without a kept body, with a body, or while the
    /// world steps.
    b2Body* ReviveKeptBody(const char* tag, void* userData, float x, float y, float angle);
    /// The next kept wrapper back in the fixture list, its Box2D fixture given the density
    /// (the body's mass follows) and the settings the fixture creators give a new one; null
    /// when none is left or it is not one of the body's.
    KestWeakRef<KestPhysicsFixture> ReviveKeptFixture(bool isSensor, float friction, float restitution, float density,
                                                      int32_t collisionTypeBits, int32_t contactEvents);
    /// Destroys the kept body (after the step when the world is stepping) and drops its
    /// wrappers; nothing without one. DestroyBox2DBody and CreateBody do this too.
    void DestroyKeptBody();

    /// This body's world is being destroyed: forget the Box2D body (and a kept one) without
    /// touching Box2D (the world destroys them) and drop the fixtures.
    void ForgetDestroyedWorld();
    /// Every body object whose Box2D body lives in the world forgets it; answers how many.
    /// Whoever destroys a Box2D world that may still hold bodies calls this first.
    static int ForgetWorld(b2World* world);

    /// The tag of a body object without a Box2D body.
    static const char* InvalidTag() { return "Invalid"; }

protected:
    /// Whether the fixture is one of this body's with a Box2D shape of the type, the world not stepping.
    bool CanResizeFixture(KestPhysicsFixture* fixture, b2Shape::Type type) const;
    /// The wrapper's new centre (metres), the body's mass and broad-phase boxes after a resize.
    void FinishResize(KestPhysicsFixture* fixture, const b2Vec2& centre);
    /// Steps 2 to 5 shared by every fixture creator.
    KestWeakRef<KestPhysicsFixture> FinishFixture(KestPhysicsFixture* wrapper, b2Fixture* fixture,
                                                  b2Fixture* backFixture, float centreX, float centreY,
                                                  bool isSensor, float friction, float restitution,
                                                  int32_t collisionTypeBits, int32_t contactEvents);
    /// Builds the two opposite chains of a loop or an open chain.
    KestWeakRef<KestPhysicsFixture> CreateChainPair(bool loop, float originX, float originY, const float* vertices,
                                                    int count, bool isSensor, float friction, float restitution,
                                                    float density, int32_t collisionTypeBits, int32_t contactEvents);
    /// False (logged) when there is no body or the world is stepping.
    bool CanAddFixture(const char* what) const;
    /// Empties the named fixtures and the fixture list, detaching every wrapper from Box2D.
    void DropFixtures(bool clearUserData);
    /// Empties the list, detaching every wrapper from Box2D.
    static void DropWrappers(RefList<KestPhysicsFixture>& wrappers, bool clearUserData);

    RefList<KestPhysicsFixture> m_Fixtures;
    RefList<KestPhysicsFixture> m_KeptFixtures;  // the wrappers of the kept body
    b2World* m_World;
    b2Body* m_Body;
    b2Body* m_KeptBody;  // switched off, out of everyone's sight
    const char* m_Tag;
    int32_t m_Kind;
    NamedFixtureMap m_NamedFixtures;

private:
    /// Joins the end of the live bodies (nothing when listed already).
    void ListLive();
    /// Leaves the live bodies.
    void UnlistLive();
    // Bodies holding a Box2D body, linked in the order they were listed.
    KestPhysicsBaseBody* m_LiveNext;
    KestPhysicsBaseBody* m_LivePrevious;
    bool m_bListed;
};

/// A body that does not move.
class KestPhysicsStaticBody : public KestPhysicsBaseBody
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 's')

    /// The game passes kind 0.
    explicit KestPhysicsStaticBody(int32_t kind = 0) : KestPhysicsBaseBody(kind) {}
    int GetBox2DType() const override { return b2_staticBody; }
};

/// A body that moves: bound to engine timer 2, it keeps two follower nodes where the body is.
class KestPhysicsMovingBody : public KestPhysicsBaseBody
{
public:
    /// Binds the body to engine timer 2 (when an engine exists).
    explicit KestPhysicsMovingBody(int32_t kind);
    /// Drops the timer binding; the followers go with the body.
    ~KestPhysicsMovingBody() override;

    /// 'time' with a Box2D body: places the followers when the body is awake; answers 1. Else 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Places both followers and rotates the first one to the body's angle.
    void InitFollowers() override;
    /// Places both followers; rotates the first one only when the body's rotation changed.
    int SyncFollowers() override;

    /// Follower 0 (placed and rotated) or 1 (placed only); null for other indexes.
    KestPhysicsFollowerNode* GetFollower(int index);
    /// The timer binding (tests and the debug menu read it).
    const KestTimerLink& GetTimerLink() const { return m_TimerLink; }

private:
    void PlaceFollowers(bool forceRotation);

    KestTimerLink m_TimerLink;
    KestPhysicsFollowerNode m_Followers[2];
    float m_Rotation[2];  // (-sin, cos) of the angle last written to follower 0
};

/// A body moved by its velocity only.
class KestPhysicsKinematicBody : public KestPhysicsMovingBody
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 'k')

    KestPhysicsKinematicBody() : KestPhysicsMovingBody(2) {}
    int GetBox2DType() const override { return b2_kinematicBody; }
};

/// A body moved by forces, gravity and contacts.
class KestPhysicsDynamicBody : public KestPhysicsMovingBody
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 'd')

    KestPhysicsDynamicBody() : KestPhysicsMovingBody(1) {}
    int GetBox2DType() const override { return b2_dynamicBody; }
};

// ---------------------------------------------------------------------------
// [SECTION] KestPhysicsModule
// ---------------------------------------------------------------------------

/// The physics unit's node: bound to engine timer 2; its scene node is where the game's
/// physics debug drawing hangs.
class KestPhysicsModule : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'h', 'y', 'm')

    KestPhysicsModule();
    ~KestPhysicsModule() override;

    /// 'time' answers 1; anything else 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The parent of the physics debug drawing.
    KestSceneNode* GetDebugSceneNode() { return &m_DebugNode; }
    /// Binds to engine timer 2 when an engine exists and the node is not bound to it yet.
    void BindTimer();
    const KestTimerLink& GetTimerLink() const { return m_TimerLink; }

private:
    KestTimerLink m_TimerLink;
    KestSceneNode m_DebugNode;
};

/// The physics unit's node, made on first use and destroyed at exit.
KestPhysicsModule* GetPhysicsModule();
