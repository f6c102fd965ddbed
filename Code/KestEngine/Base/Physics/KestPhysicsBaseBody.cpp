/*
 * Ties the engine's body objects to Box2D bodies and converts between pixels and metres. A body
 * object owns one live b2Body, or one switched off and kept for reuse, plus a wrapper per fixture
 * that Box2D reaches through the user data pointers. CreateBody or ReviveKeptBody comes first,
 * then the fixtures; destruction detaches the wrappers so nobody keeps a dangling fixture. While a
 * world steps, changes to its structure are refused or handed to deferred work. A global list
 * finds the bodies of a world that goes, and timer messages make moving bodies copy their
 * placement to follower nodes.
 */
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include "KestEngine/Base/EngineCore.h"                    // GetEngine() for the timer binding
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"      // work deferred while a world steps

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
// The smallest angle CreateBody turns a new body by (the single-precision epsilon).
const float kAngleEpsilon = 1.1920929e-7f;
// Engine timer that moves bodies' followers.
const int kPhysicsTimer = 2;

// Both hooks may stay null, in which case creation and destruction go unannounced.
KestPhysicsBodyHook s_BodyCreatedHook = nullptr;
KestPhysicsBodyHook s_BodyDestroyedHook = nullptr;

typedef std::map<std::string, int32_t> NameTable;

/// Body objects that hold a Box2D body, so a world that goes can tell them, linked in the
/// order they were listed: a world that goes tells them in that order.
KestPhysicsBaseBody* s_FirstLiveBody = nullptr;
KestPhysicsBaseBody* s_LastLiveBody = nullptr;

/// Memory that fixture wrappers, respectively named-fixture entries, gave back, for the next
/// ones: at most 256 wrappers.
const int kMostSpareWrappers = 256;
KestSpareMemory<kMostSpareWrappers> s_SpareWrappers;
KestSpareMemory<512> s_SpareNamedNodes;

// A function-local table is built on first use, so it exists whatever order static objects are
// constructed in.
NameTable& ContactEventNames()
{
    static NameTable s_Table;
    return s_Table;
}

NameTable& CollisionTypeNames()
{
    static NameTable s_Table;
    return s_Table;
}

// Gives -1 for a null or unregistered name, so a registered value has to be 0 or more to be told
// apart.
int32_t FindName(const NameTable& table, const char* name)
{
    if (!name)
        return -1;
    NameTable::const_iterator found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

// With 30 pixels to the metre, (60, 15) becomes (2, 0.5).
b2Vec2 ToMetres(float x, float y)
{
    return b2Vec2(x / kPhysicsPixelsPerMetre, y / kPhysicsPixelsPerMetre);
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

/// Vertex i at (origin + v[i]) / 30, each term divided on its own as the shapes want it.
bool ToMetreVertices(std::vector<b2Vec2>& out, float originX, float originY, const float* vertices, int count)
{
    // On a false return the vector is only partly filled and has to be discarded.
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const float vx = vertices[2 * i];
        const float vy = vertices[2 * i + 1];
        if (!IsFinite(vx) || !IsFinite(vy))
            return false;
        out[size_t(i)] = b2Vec2(originX / kPhysicsPixelsPerMetre + vx / kPhysicsPixelsPerMetre,
                                originY / kPhysicsPixelsPerMetre + vy / kPhysicsPixelsPerMetre);
    }
    return true;
}

/// Box2D stops the program on a chain whose neighbouring vertices lie closer than its slop.
bool ChainVerticesApart(const std::vector<b2Vec2>& v, bool loop)
{
    // Distances are compared squared to save the root. With Box2D's usual slop of 0.005 m,
    // neighbours have to be more than 0.15 pixels apart.
    const float limit = b2_linearSlop * b2_linearSlop;
    for (size_t i = 1; i < v.size(); ++i)
    {
        // Written as "not greater" so that a distance that is not a number also counts as too
        // close.
        if (!(b2DistanceSquared(v[i - 1], v[i]) > limit))
            return false;
    }
    // A loop has one more edge, from the last vertex back to the first; an open chain does not.
    return !loop || b2DistanceSquared(v.back(), v.front()) > limit;
}

/// Box2D stops the program on a polygon that welds down to fewer than three points or has
/// no area: weld as it does, then look for one triangle with area.
bool PolygonHasArea(const std::vector<b2Vec2>& v)
{
    // Half the slop, squared: points nearer than about 0.075 pixels count as one.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    std::vector<b2Vec2> unique;
    for (size_t i = 0; i < v.size(); ++i)
    {
        bool seen = false;
        for (size_t j = 0; j < unique.size() && !seen; ++j)
            seen = b2DistanceSquared(v[i], unique[j]) < weld;
        if (!seen)
            unique.push_back(v[i]);
    }
    if (unique.size() < 3)
        return false;
    // Well above the area below which Box2D's centroid and mass computations refuse the shape.
    const float minimumDoubleArea = 32.0f * b2_epsilon;
    // Tries each triple of distinct points. The caller caps the vertex count, so with Box2D's
    // usual limit of 8 this is at most 56 triangles.
    for (size_t a = 0; a < unique.size(); ++a)
        for (size_t b = a + 1; b < unique.size(); ++b)
            for (size_t c = b + 1; c < unique.size(); ++c)
            {
                // The cross product is twice the triangle's signed area; fabs lets either winding
                // direction pass. Points on one line give 0.
                const float cross = b2Cross(unique[b] - unique[a], unique[c] - unique[a]);
                if (std::fabs(cross) > minimumDoubleArea)
                    return true;
            }
    return false;
}

// Box2D locks its world during a step, callbacks included, and forbids creating, destroying or
// moving bodies then. A null body gives false.
bool WorldIsStepping(b2Body* body)
{
    return body && body->GetWorld()->IsLocked();
}

/// The definition of every new Box2D body: at (x, y) pixels, unturned, at rest and awake.
b2BodyDef NewBodyDefinition(int type, float x, float y)
{
    // CreateBody and ReviveKeptBody both take their settings from here, so a revived body starts
    // like a new one. A setting added here has to be applied in ReviveKeptBody too.
    b2BodyDef def;
    def.type = b2BodyType(type);
    def.position = ToMetres(x, y);
    def.angle = 0.0f;
    def.linearVelocity.SetZero();
    def.angularVelocity = 0.0f;
    // Both dampings are 1, where Box2D's own default is 0: an undriven body slows down by itself.
    def.linearDamping = 1.0f;
    def.angularDamping = 1.0f;
    def.allowSleep = true;
    def.awake = true;
    def.fixedRotation = false;
    def.bullet = false;
    def.enabled = true;
    def.gravityScale = 1.0f;
    return def;
}

/// Every reference to the object but the one holder reads null: the object is held by that
/// holder alone (strong count 1), so all the others are weak.
void DropWeakHoldersBut(RefCounted* object, const RefHolder* keep)
{
    RefHolder* holder = object->FirstHolder();
    while (holder)
    {
        // Read before the detaching, which takes the holder off the object's list.
        RefHolder* next = holder->next;
        if (holder != keep)
            object->DetachHolder(holder, kRefWeak);
        holder = next;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Spare memory
// ---------------------------------------------------------------------------

KestSpareMemory<512>& KestPhysicsNamedFixtureSpares::Spares()
{
    return s_SpareNamedNodes;
}

int KestPhysicsSpareNamedFixtureNodes()
{
    return s_SpareNamedNodes.GetCount();
}

// ForgetWorld calls this, so the spare blocks do not outlive the world whose fixtures left them.
// Later allocations fill the stores again.
void KestPhysicsFreeSpareMemory()
{
    s_SpareWrappers.Free();
    s_SpareNamedNodes.Free();
}

// `bytes` is the size of the class actually created, which a derived wrapper can make larger, so
// it is passed on rather than assumed.
void* KestPhysicsFixture::operator new(size_t bytes)
{
    return s_SpareWrappers.TakeOrAllocate(bytes);
}

void KestPhysicsFixture::operator delete(void* memory, size_t bytes)
{
    s_SpareWrappers.GiveOrFree(memory, bytes);
}

int KestPhysicsFixture::GetSpareCount()
{
    return s_SpareWrappers.GetCount();
}

// ---------------------------------------------------------------------------
// Type names
// ---------------------------------------------------------------------------

void RegisterPhysicsTypeNames()
{
    // Until these tables are filled, each lookup by name misses: the Find functions give -1 and
    // GetCollisionTypeBit gives 1. Running it again writes the same values.
    NameTable& events = ContactEventNames();
    events["None"] = kContactEventNone;
    events["BeginContact"] = kContactEventBeginContact;
    events["EndContact"] = kContactEventEndContact;
    events["Intersection"] = kContactEventIntersection;
    events["PreSolve"] = kContactEventPreSolve;

    NameTable& types = CollisionTypeNames();
    types["None"] = kCollisionTypeNone;
    types["Solid"] = kCollisionTypeSolid;
    types["TopSurface"] = kCollisionTypeTopSurface;
    types["IssuesDamage"] = kCollisionTypeIssuesDamage;
    types["Climbable"] = kCollisionTypeClimbable;
}

// Turns a type's value into a one-bit mask: value 3 gives 8. A null or unknown name gives bit 0,
// that is 1, not an empty mask.
int32_t GetCollisionTypeBit(const char* name)
{
    const int32_t value = FindName(CollisionTypeNames(), name);
    if (value < 0)
        return 1;
    const uint32_t low = uint32_t(value) & 0xFFu;
    // Only the low byte counts, and a shift of 32 or more would be undefined, so such values give
    // 0.
    return low < 32 ? int32_t(1u << low) : 0;
}

// Gives the type's value; GetCollisionTypeBit gives the mask bit made from it.
int32_t FindCollisionType(const char* name)
{
    return FindName(CollisionTypeNames(), name);
}

int32_t FindContactEventType(const char* name)
{
    return FindName(ContactEventNames(), name);
}

// ---------------------------------------------------------------------------
// Body hooks
// ---------------------------------------------------------------------------

void SetBodyCreatedHook(KestPhysicsBodyHook hook)
{
    s_BodyCreatedHook = hook;
}

void SetBodyDestroyedHook(KestPhysicsBodyHook hook)
{
    s_BodyDestroyedHook = hook;
}

KestPhysicsBodyHook GetBodyCreatedHook()
{
    return s_BodyCreatedHook;
}

KestPhysicsBodyHook GetBodyDestroyedHook()
{
    return s_BodyDestroyedHook;
}

// ---------------------------------------------------------------------------
// KestPhysicsFixture
// ---------------------------------------------------------------------------

KestPhysicsFixture::KestPhysicsFixture()
    : m_CentreX(0.0f),
      m_CentreY(0.0f),
      m_Fixture(nullptr),
      m_BackFixture(nullptr),
      m_ContactEvents(0),
      m_CollisionTypeBits(0)
{
}

// Clears the user data, so a Box2D fixture that outlives its wrapper does not point at freed
// memory. If the Box2D fixtures went first, the wrapper must already be detached, or this would
// read freed memory.
KestPhysicsFixture::~KestPhysicsFixture()
{
    DetachBox2D(true);
}

// Pass true only while the Box2D fixtures exist, since their user data is read and written. Pass
// false once they are destroyed; then the two pointers are merely dropped.
void KestPhysicsFixture::DetachBox2D(bool clearUserData)
{
    if (clearUserData)
    {
        b2Fixture* both[2] = {m_Fixture, m_BackFixture};
        for (b2Fixture* fixture : both)
        {
            // Cleared only if it still names this wrapper, so a fixture handed to another one
            // keeps its link.
            if (fixture && fixture->GetUserData().pointer == reinterpret_cast<uintptr_t>(this))
                fixture->GetUserData().pointer = 0;
        }
    }
    m_Fixture = nullptr;
    m_BackFixture = nullptr;
}

void KestPhysicsFixture::SetContactEvents(bool beginContact, bool endContact, bool intersection, bool preSolve)
{
    // Indexed by type - 1, so the four event constants have to run from 1 to 4 in the order of the
    // parameters. Type 2 sets the bit 1 << 2 = 4; bits outside the four stay as they are.
    const bool wanted[4] = {beginContact, endContact, intersection, preSolve};
    for (int type = kContactEventBeginContact; type <= kContactEventPreSolve; ++type)
    {
        const int32_t bit = int32_t(1) << type;
        if (wanted[type - 1])
            m_ContactEvents |= bit;
        else
            m_ContactEvents &= ~bit;
    }
}

void KestPhysicsFixture::SetGroupIndex(int16_t groupIndex)
{
    b2Fixture* both[2] = {m_Fixture, m_BackFixture};
    for (b2Fixture* fixture : both)
    {
        if (!fixture)
            continue;
        // The filter is read, changed and written back so that the category and mask bits survive.
        b2Filter filter = fixture->GetFilterData();
        filter.groupIndex = groupIndex;
        fixture->SetFilterData(filter);
    }
}

// Reads the front fixture alone. Without one the answer is -1, which a fixture really in group -1
// gives too.
int KestPhysicsFixture::GetGroupIndex() const
{
    return m_Fixture ? m_Fixture->GetFilterData().groupIndex : -1;
}

// Null for a fixture whose user data was cleared, as happens when it waits for deferred
// destruction; contact code has to expect that.
KestPhysicsFixture* KestPhysicsFixture::FromBox2D(const b2Fixture* fixture)
{
    if (!fixture)
        return nullptr;
    return reinterpret_cast<KestPhysicsFixture*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// Tells whether this fixture already is the box that CreateBoxFixture would make from the same
// numbers. The comparison is exact, without tolerance, so a value that differs in its last bit
// gives false.
bool KestPhysicsFixture::IsBoxOf(float centreX, float centreY, float halfWidth, float halfHeight, float angle)
{
    KestPhysicsBoxFixture* box = AsBoxFixture();
    // A back fixture marks a chain pair, so it rules out a box. The wrapper stores full sizes in
    // pixels, hence the doubled half sizes.
    if (!box || !m_Fixture || m_BackFixture || m_Fixture->GetType() != b2Shape::e_polygon ||
        box->m_Width != 2.0f * halfWidth || box->m_Height != 2.0f * halfHeight)
        return false;
    // The shape CreateBoxFixture would make, compared as Box2D holds it.
    b2PolygonShape made;
    made.m_radius = b2_polygonRadius;
    made.SetAsBox(halfWidth / kPhysicsPixelsPerMetre, halfHeight / kPhysicsPixelsPerMetre, ToMetres(centreX, centreY),
                  angle);
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(m_Fixture->GetShape());
    if (shape->m_count != made.m_count || shape->m_radius != made.m_radius || !(shape->m_centroid == made.m_centroid))
        return false;
    // Vertices and normals have to match index by index. They also settle the angle, which the
    // wrapper does not store.
    for (int32 i = 0; i < made.m_count; ++i)
    {
        if (!(shape->m_vertices[i] == made.m_vertices[i]) || !(shape->m_normals[i] == made.m_normals[i]))
            return false;
    }
    return true;
}

// As IsBoxOf, exact: the radius is compared both in pixels on the wrapper and in metres on the
// shape.
bool KestPhysicsFixture::IsCircleOf(float centreX, float centreY, float radius)
{
    KestPhysicsCircleFixture* circle = AsCircleFixture();
    if (!circle || !m_Fixture || m_BackFixture || m_Fixture->GetType() != b2Shape::e_circle ||
        circle->m_Radius != radius)
        return false;
    const b2CircleShape* shape = static_cast<const b2CircleShape*>(m_Fixture->GetShape());
    return shape->m_radius == radius / kPhysicsPixelsPerMetre && shape->m_p == ToMetres(centreX, centreY);
}

// ---------------------------------------------------------------------------
// KestPhysicsFollowerNode
// ---------------------------------------------------------------------------

bool KestPhysicsFollowerNode::RegisterType()
{
    return RegisterSceneNodeType<KestPhysicsFollowerNode>();
}

void KestPhysicsFollowerNode::Play()
{
    // Taken before the base call, which may change the state; a node already playing leaves its
    // body where it is.
    const bool wasPlaying = m_State == kSceneNodePlaying;
    KestSceneNode::Play();
    if (wasPlaying)
        return;
    // Take the parent's placement by the scene node's own rule, then bring the body here.
    SetPosition(0.0f, 0.0f, 0.0f);
    MarkTransformDirty();
    // The qualified call uses the scene node's rule even if the follower overrides the method.
    // With a zero local position, the matrix places the node at its parent's origin.
    const Matrix4& world = KestSceneNode::GetWorldMatrix();
    if (m_Body && m_Body->GetBody())
    {
        const b2Rot& rotation = m_Body->GetBody()->GetTransform().q;
        // Elements 12 and 13 are the matrix's translation, in pixels. The body keeps its angle,
        // recovered from its sine and cosine. SetTransform then syncs the followers, which
        // replaces the zero position set above.
        m_Body->SetTransform(world.m[12], world.m[13], std::atan2(rotation.s, rotation.c));
    }
}

// ---------------------------------------------------------------------------
// KestPhysicsBaseBody
// ---------------------------------------------------------------------------

KestPhysicsBaseBody::KestPhysicsBaseBody(int32_t kind)
    : m_World(nullptr), m_Body(nullptr), m_KeptBody(nullptr), m_Tag(InvalidTag()), m_Kind(kind),
      m_LiveNext(nullptr), m_LivePrevious(nullptr), m_bListed(false)
{
}

// Appends at the tail. A body object stays listed while it holds a live or a kept Box2D body, and
// listing it twice has no effect.
void KestPhysicsBaseBody::ListLive()
{
    if (m_bListed)
        return;
    m_bListed = true;
    m_LiveNext = nullptr;
    m_LivePrevious = s_LastLiveBody;
    if (s_LastLiveBody)
        s_LastLiveBody->m_LiveNext = this;
    else
        s_FirstLiveBody = this;
    s_LastLiveBody = this;
}

// Unlinks from either end or the middle, and does nothing for an unlisted body, so the clean-up
// paths can call it without checking.
void KestPhysicsBaseBody::UnlistLive()
{
    if (!m_bListed)
        return;
    m_bListed = false;
    if (m_LivePrevious)
        m_LivePrevious->m_LiveNext = m_LiveNext;
    else
        s_FirstLiveBody = m_LiveNext;
    if (m_LiveNext)
        m_LiveNext->m_LivePrevious = m_LivePrevious;
    else
        s_LastLiveBody = m_LivePrevious;
    m_LiveNext = nullptr;
    m_LivePrevious = nullptr;
}

KestPhysicsBaseBody::~KestPhysicsBaseBody()
{
    DestroyBox2DBody();
    UnlistLive();
}

// The names go before the wrappers, so no lookup by name can find a wrapper that is being dropped.
void KestPhysicsBaseBody::DropFixtures(bool clearUserData)
{
    m_NamedFixtures.clear();
    DropWrappers(m_Fixtures, clearUserData);
}

// Detaches each wrapper before emptying the list, because a wrapper that someone else holds
// strongly survives the Clear and would otherwise keep pointers to destroyed fixtures.
void KestPhysicsBaseBody::DropWrappers(RefList<KestPhysicsFixture>& wrappers, bool clearUserData)
{
    {
        KestScopedLock lock(wrappers.GetLock());
        for (RefList<KestPhysicsFixture>::Iterator it = wrappers.Begin(); !it.AtEnd(); it.Next())
            it.Get()->DetachBox2D(clearUserData);
    }
    wrappers.Clear();
}

// Gives up both the kept and the live Box2D body and ends with no fixtures. Without a body it only
// clears the leftovers, so repeated calls do no harm.
void KestPhysicsBaseBody::DestroyBox2DBody()
{
    DestroyKeptBody();
    m_Tag = InvalidTag();
    if (m_Body)
    {
        // Runs while m_Body and the fixtures still exist, but the tag is already invalid.
        if (s_BodyDestroyedHook)
            s_BodyDestroyedHook(KEST_ALLOC_TAG, this);
        b2Body* body = m_Body;
        b2World* world = body->GetWorld();
        if (world->IsLocked())
        {
            // Contacts of the rest of this step must not reach the game object or the
            // wrappers that are going now.
            body->GetUserData().pointer = 0;
            DropFixtures(true);
            KestPhysicsDeferBodyDestruction(world, body);
        }
        else
        {
            // Comes first because the body pointer means nothing once DestroyBody returns.
            KestPhysicsForgetBody(body);
            // Box2D destroys the body's joints with it and tells the world's destruction
            // listener of each, so their owners let go of them. The wrappers outlive the body
            // here, so the listener still finds them.
            world->DestroyBody(body);
        }
        m_Body = nullptr;
        UnlistLive();
    }
    // False because on the unlocked path Box2D has freed the fixtures by now. On the locked path
    // the lists are already empty.
    DropFixtures(false);
}

// No hook is called: KeepBodySwitchedOff announced the destruction when it put the body aside.
void KestPhysicsBaseBody::DestroyKeptBody()
{
    b2Body* body = m_KeptBody;
    if (!body)
        return;
    // Cleared at once, so nothing called from here on finds the body that is going.
    m_KeptBody = nullptr;
    b2World* world = body->GetWorld();
    if (world->IsLocked())
    {
        // Switched off, it takes part in nothing of the rest of this step.
        DropWrappers(m_KeptFixtures, true);
        KestPhysicsDeferBodyDestruction(world, body);
    }
    else
    {
        KestPhysicsForgetBody(body);
        // The destruction listener hears of its fixtures while their wrappers still live.
        world->DestroyBody(body);
        DropWrappers(m_KeptFixtures, false);
    }
    // The object stays listed while it still has a live body, which ForgetWorld must be able to
    // find.
    if (!m_Body)
        UnlistLive();
}

// Stands in for a destruction when the body can be used again: outsiders see the body and its
// wrappers gone, while Box2D keeps the memory. True only if the body was kept; otherwise it has
// been destroyed, or there was none.
bool KestPhysicsBaseBody::KeepBodySwitchedOff()
{
    b2Body* body = m_Body;
    if (!body)
        return false;
    // A locked world forbids disabling a body. A joint would stay attached to the parked body,
    // whereas destruction ends it.
    bool keepable = !body->GetWorld()->IsLocked() && !body->GetJointList();
    {
        // A wrapper someone else holds must find its fixture gone, as the destruction leaves it.
        KestScopedLock lock(m_Fixtures.GetLock());
        // Count 1 means that the list alone holds the wrapper. One further strong holder makes the
        // whole body unsuitable.
        for (RefList<KestPhysicsFixture>::Iterator it = m_Fixtures.Begin(); keepable && !it.AtEnd(); it.Next())
            keepable = it.Get()->GetStrongCount() == 1;
    }
    if (!keepable)
    {
        DestroyBox2DBody();
        return false;
    }
    // There is room for one kept body, so an earlier one is destroyed for good.
    DestroyKeptBody();
    if (s_BodyDestroyedHook)
        s_BodyDestroyedHook(KEST_ALLOC_TAG, this);
    KestPhysicsForgetBody(body);
    // Out of the broad phase: its contacts end here, with the owner and the wrappers still
    // known to the contact listener, as a destruction ends them.
    body->SetEnabled(false);
    // Only the body's user data is cleared. The fixtures keep their links to the wrappers, which
    // move along to the kept list.
    body->GetUserData().pointer = 0;
    m_KeptBody = body;
    m_Body = nullptr;
    m_Tag = InvalidTag();
    m_NamedFixtures.clear();
    {
        // Pushed onto the kept list before m_Fixtures is cleared: in between each wrapper has two
        // strong holders, so none drops to zero and is deleted.
        KestScopedLock lock(m_Fixtures.GetLock());
        for (RefList<KestPhysicsFixture>::Iterator it = m_Fixtures.Begin(); !it.AtEnd(); it.Next())
            m_KeptFixtures.PushBack(it.Get());
    }
    m_Fixtures.Clear();
    KestScopedLock lock(m_KeptFixtures.GetLock());
    // With m_Fixtures empty the kept list is the single strong holder again. Weak references
    // elsewhere now read null, as after a real destruction, and cannot come back to life when the
    // wrapper is used again.
    for (RefList<KestPhysicsFixture>::Iterator it = m_KeptFixtures.Begin(); !it.AtEnd(); it.Next())
        DropWeakHoldersBut(it.Get(), &static_cast<KestListNode*>(it.Node())->holder);
    return true;
}

// Puts the kept body back into use with the placement and settings CreateBody would give it. Null
// means that nothing is kept, a live body exists or the world is stepping; the kept body is
// unaffected. The fixtures follow one by one through ReviveKeptFixture.
b2Body* KestPhysicsBaseBody::ReviveKeptBody(const char* tag, void* userData, float x, float y, float angle)
{
    b2Body* body = m_KeptBody;
    if (!body || m_Body)
        return nullptr;
    b2World* world = body->GetWorld();
    if (world->IsLocked())
    {
        LogError("KestPhysicsBaseBody::ReviveKeptBody: the world is stepping; the kept body stays kept");
        return nullptr;
    }
    // Still switched off: placed, given a new body's and new fixtures' settings, at rest.
    const b2BodyDef def = NewBodyDefinition(GetBox2DType(), x, y);
    // An angle within the epsilon of zero becomes exactly 0, as CreateBody leaves it.
    body->SetTransform(def.position, std::fabs(angle) > kAngleEpsilon ? angle : def.angle);
    // A default definition supplies the sensor flag, friction, restitution and filter, so nothing
    // from the body's earlier use leaks through. Density is 0 until ReviveKeptFixture sets it.
    const b2FixtureDef fixtureDef;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        fixture->SetDensity(0.0f);
        fixture->SetSensor(fixtureDef.isSensor);
        fixture->SetFriction(fixtureDef.friction);
        fixture->SetRestitution(fixtureDef.restitution);
        fixture->SetRestitutionThreshold(fixtureDef.restitutionThreshold);
        fixture->SetFilterData(fixtureDef.filter);
    }
    body->SetLinearDamping(def.linearDamping);
    body->SetAngularDamping(def.angularDamping);
    body->SetSleepingAllowed(def.allowSleep);
    body->SetBullet(def.bullet);
    body->SetFixedRotation(def.fixedRotation);
    body->SetGravityScale(def.gravityScale);
    body->ResetMassData();   // no fixture has density yet: the mass of a body without fixtures
    body->SetAwake(false);   // clears its motion, forces and sleep time
    body->SetAwake(def.awake);
    // Set before the body is enabled, so it has its owner by the time it can make contacts.
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(userData);
    m_Body = body;
    m_KeptBody = nullptr;
    m_World = world;
    m_Tag = tag ? tag : "";
    // Back in the broad phase where it now stands.
    body->SetEnabled(def.enabled);

    // SyncFollowers writes the rotation only if it differs from the remembered one; InitFollowers
    // writes it regardless, which a reused follower needs.
    SyncFollowers();
    InitFollowers();

    if (s_BodyCreatedHook)
        s_BodyCreatedHook(m_Tag, this);
    return body;
}

// Hands out the kept fixtures in the order they were created, one per call, with new settings but
// the old shape. ReviveKeptBody must have succeeded first. An empty result means that none is left
// or that the fixture is not on the live body.
KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::ReviveKeptFixture(bool isSensor, float friction,
                                                                       float restitution, float density,
                                                                       int32_t collisionTypeBits,
                                                                       int32_t contactEvents)
{
    KestStrongRef<KestPhysicsFixture> wrapper;
    {
        KestScopedLock lock(m_KeptFixtures.GetLock());
        RefList<KestPhysicsFixture>::Iterator it = m_KeptFixtures.Begin();
        if (it.AtEnd())
            return KestWeakRef<KestPhysicsFixture>();
        // This strong reference keeps the wrapper alive between leaving the kept list and joining
        // m_Fixtures in FinishFixture.
        wrapper = it.Get();
        it.EraseAndNext();
    }
    b2Fixture* fixture = wrapper->GetFixture();
    if (!m_Body || !fixture || fixture->GetBody() != m_Body)
        return KestWeakRef<KestPhysicsFixture>();
    // As b2Body::CreateFixture leaves a new fixture and the body.
    fixture->SetDensity(density);
    // SetDensity alone does not change the body's mass. A density of 0 adds none, so the
    // recalculation is skipped.
    if (density > 0.0f)
        m_Body->ResetMassData();
    // The centre and both fixtures are read from the wrapper and written back unchanged; the
    // remaining values are the caller's.
    return FinishFixture(wrapper.Get(), fixture, wrapper->GetBackFixture(), wrapper->GetCentreX(),
                         wrapper->GetCentreY(), isSensor, friction, restitution, collisionTypeBits, contactEvents);
}

// Lets go of everything without calling Box2D or reading a fixture, since the world takes its
// bodies with it. Hence false for both lists, and no destroyed hook.
void KestPhysicsBaseBody::ForgetDestroyedWorld()
{
    UnlistLive();
    m_Body = nullptr;
    m_KeptBody = nullptr;
    m_World = nullptr;
    m_Tag = InvalidTag();
    DropFixtures(false);
    DropWrappers(m_KeptFixtures, false);
}

// Has to run before the world is deleted, because it asks each body for its world. Returns how
// many body objects let go.
int KestPhysicsBaseBody::ForgetWorld(b2World* world)
{
    if (!world)
        return 0;
    int forgotten = 0;
    KestPhysicsBaseBody* body = s_FirstLiveBody;
    while (body)
    {
        // Forgetting unlists the body.
        KestPhysicsBaseBody* next = body->m_LiveNext;
        // A kept body belongs to the world just as a live one does, so either is reason enough.
        if ((body->m_Body && body->m_Body->GetWorld() == world) ||
            (body->m_KeptBody && body->m_KeptBody->GetWorld() == world))
        {
            body->ForgetDestroyedWorld();
            ++forgotten;
        }
        body = next;
    }
    // The memory wrappers and named fixtures gave back waits no longer than the world.
    KestPhysicsFreeSpareMemory();
    return forgotten;
}

// Replaces whatever body the object had. The old one goes even when the call then fails for a
// missing or stepping world, so a null result leaves the object without a body.
b2Body* KestPhysicsBaseBody::CreateBody(const char* tag, void* userData, b2World* world, float x, float y,
                                        float angle)
{
    DestroyBox2DBody();
    m_World = world;
    if (!world)
    {
        LogError("KestPhysicsBaseBody::CreateBody: no world given");
        return nullptr;
    }
    if (world->IsLocked())
    {
        LogError("KestPhysicsBaseBody::CreateBody: the world is stepping; no body created");
        return nullptr;
    }

    const b2BodyDef def = NewBodyDefinition(GetBox2DType(), x, y);
    m_Body = world->CreateBody(&def);
    if (!m_Body)
    {
        LogError("KestPhysicsBaseBody::CreateBody: Box2D refused the body");
        return nullptr;
    }
    m_Tag = tag ? tag : "";
    m_Body->GetUserData().pointer = reinterpret_cast<uintptr_t>(userData);
    // From here on the object has to be found when the world goes; a failed creation returns
    // before this.
    ListLive();

    // The definition has angle 0, so only a noticeable turn costs a second placement.
    if (std::fabs(angle) > kAngleEpsilon)
        m_Body->SetTransform(def.position, angle);

    SyncFollowers();
    InitFollowers();

    if (s_BodyCreatedHook)
        s_BodyCreatedHook(m_Tag, this);
    return m_Body;
}

// The common gate of the fixture creators; `what` is the caller's name for the log. Box2D cannot
// add fixtures during a step, and creation is refused, not deferred.
bool KestPhysicsBaseBody::CanAddFixture(const char* what) const
{
    if (!m_Body)
    {
        KestLog(3, "KestPhysicsBaseBody::%s: the body has no Box2D body", what);
        return false;
    }
    if (m_Body->GetWorld()->IsLocked())
    {
        KestLog(3, "KestPhysicsBaseBody::%s: the world is stepping; no fixture created", what);
        return false;
    }
    return true;
}

// The last step of making or reviving a fixture. m_Fixtures becomes the strong holder and the
// caller gets a weak reference, which reads null once the fixture is destroyed. The centre is
// expected in metres.
KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::FinishFixture(KestPhysicsFixture* wrapper, b2Fixture* fixture,
                                                                   b2Fixture* backFixture, float centreX,
                                                                   float centreY, bool isSensor, float friction,
                                                                   float restitution, int32_t collisionTypeBits,
                                                                   int32_t contactEvents)
{
    wrapper->m_bManaged = true;
    wrapper->m_bHeapOwned = true;
    wrapper->m_CentreX = centreX;
    wrapper->m_CentreY = centreY;
    wrapper->m_Fixture = fixture;
    wrapper->m_BackFixture = backFixture;
    wrapper->m_CollisionTypeBits = collisionTypeBits;
    wrapper->m_ContactEvents = contactEvents;

    KestWeakRef<KestPhysicsFixture> result(wrapper);
    m_Fixtures.PushBack(wrapper);

    b2Fixture* both[2] = {fixture, backFixture};
    for (b2Fixture* each : both)
    {
        if (!each)
            continue;
        // Front and back lead to the same wrapper, so a contact on either side of a chain is
        // reported for one fixture.
        each->GetUserData().pointer = reinterpret_cast<uintptr_t>(wrapper);
        each->SetSensor(isSensor);
        each->SetFriction(friction);
        each->SetRestitution(restitution);
    }
    return result;
}

// Sizes and centre are in pixels relative to the body, the angle in radians. On failure the
// reference is empty and the body unchanged.
KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreateBoxFixture(float centreX, float centreY, float halfWidth,
                                                                      float halfHeight, float angle, bool isSensor,
                                                                      float friction, float restitution,
                                                                      float density, int32_t collisionTypeBits,
                                                                      int32_t contactEvents)
{
    if (!CanAddFixture("CreateBoxFixture"))
        return KestWeakRef<KestPhysicsFixture>();
    // Half sizes of 30 and 15 pixels become 1 and 0.5 metres, so the area tested below is 4 * 1 *
    // 0.5 = 2 square metres.
    const float hx = halfWidth / kPhysicsPixelsPerMetre;
    const float hy = halfHeight / kPhysicsPixelsPerMetre;
    // Box2D stops the program on a box without area once it computes the body's mass.
    if (!IsFinite(hx) || !IsFinite(hy) || !IsFinite(centreX) || !IsFinite(centreY) || !IsFinite(angle) ||
        !(4.0f * hx * hy > 8.0f * b2_epsilon))
    {
        KestLog(3, "KestPhysicsBaseBody::CreateBoxFixture: a box of half size %g x %g has no area", double(halfWidth),
                double(halfHeight));
        return KestWeakRef<KestPhysicsFixture>();
    }

    b2PolygonShape shape;
    shape.m_radius = b2_polygonRadius;
    const b2Vec2 centre = ToMetres(centreX, centreY);
    shape.SetAsBox(hx, hy, centre, angle);
    b2Fixture* fixture = m_Body->CreateFixture(&shape, density);
    if (!fixture)
    {
        LogError("KestPhysicsBaseBody::CreateBoxFixture: Box2D refused the fixture");
        return KestWeakRef<KestPhysicsFixture>();
    }
    KestPhysicsBoxFixture* wrapper = new KestPhysicsBoxFixture();
    // Full sizes in pixels, as the caller gave them; IsBoxOf compares against exactly these.
    wrapper->m_Width = 2.0f * halfWidth;
    wrapper->m_Height = 2.0f * halfHeight;
    return FinishFixture(wrapper, fixture, nullptr, centre.x, centre.y, isSensor, friction, restitution,
                         collisionTypeBits, contactEvents);
}

KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreateCircleFixture(float centreX, float centreY, float radius,
                                                                         float unused, bool isSensor, float friction,
                                                                         float restitution, float density,
                                                                         int32_t collisionTypeBits,
                                                                         int32_t contactEvents)
{
    (void)unused;
    if (!CanAddFixture("CreateCircleFixture"))
        return KestWeakRef<KestPhysicsFixture>();
    // A radius of 0 is accepted; a negative or non-finite one is refused.
    if (!IsFinite(radius) || radius < 0.0f || !IsFinite(centreX) || !IsFinite(centreY))
    {
        KestLog(3, "KestPhysicsBaseBody::CreateCircleFixture: bad radius %g", double(radius));
        return KestWeakRef<KestPhysicsFixture>();
    }

    b2CircleShape shape;
    shape.m_radius = radius / kPhysicsPixelsPerMetre;
    shape.m_p = ToMetres(centreX, centreY);
    b2Fixture* fixture = m_Body->CreateFixture(&shape, density);
    if (!fixture)
    {
        LogError("KestPhysicsBaseBody::CreateCircleFixture: Box2D refused the fixture");
        return KestWeakRef<KestPhysicsFixture>();
    }
    KestPhysicsCircleFixture* wrapper = new KestPhysicsCircleFixture();
    wrapper->m_Radius = radius;
    return FinishFixture(wrapper, fixture, nullptr, shape.m_p.x, shape.m_p.y, isSensor, friction, restitution,
                         collisionTypeBits, contactEvents);
}

// The preconditions of both resize methods: the fixture is on this body, holds the expected kind
// of shape, and the world is not stepping. The type test makes their static_cast valid.
bool KestPhysicsBaseBody::CanResizeFixture(KestPhysicsFixture* fixture, b2Shape::Type type) const
{
    b2Fixture* box2d = fixture ? fixture->GetFixture() : nullptr;
    return box2d && m_Body && box2d->GetBody() == m_Body && box2d->GetType() == type &&
           !m_Body->GetWorld()->IsLocked();
}

void KestPhysicsBaseBody::FinishResize(KestPhysicsFixture* fixture, const b2Vec2& centre)
{
    fixture->m_CentreX = centre.x;
    fixture->m_CentreY = centre.y;
    // The shape was changed behind Box2D's back, so mass and centre of mass still belong to the
    // old one.
    m_Body->ResetMassData();
    // Setting the transform it has re-fits the body's broad-phase boxes round the new shape,
    // so a grown fixture meets what it now overlaps on the next step.
    m_Body->SetTransform(m_Body->GetPosition(), m_Body->GetAngle());
}

// Changes the shape in place, so the wrapper, its references and its settings stay. A refusal
// comes before the first write and leaves the old box. The new box is unturned in the body's
// frame, whatever angle it was created with.
bool KestPhysicsBaseBody::ResizeBoxFixture(KestPhysicsFixture* fixture, float centreX, float centreY,
                                           float halfWidth, float halfHeight)
{
    KestPhysicsBoxFixture* wrapper = fixture ? fixture->AsBoxFixture() : nullptr;
    if (!wrapper || !CanResizeFixture(fixture, b2Shape::e_polygon))
        return false;
    const float hx = halfWidth / kPhysicsPixelsPerMetre;
    const float hy = halfHeight / kPhysicsPixelsPerMetre;
    if (!IsFinite(hx) || !IsFinite(hy) || !IsFinite(centreX) || !IsFinite(centreY) ||
        !(4.0f * hx * hy > 8.0f * b2_epsilon))
    {
        KestLog(3, "KestPhysicsBaseBody::ResizeBoxFixture: a box of half size %g x %g has no area",
                double(halfWidth), double(halfHeight));
        return false;
    }
    const b2Vec2 centre = ToMetres(centreX, centreY);
    // The fixture owns its shape; the shape's type says it is a polygon.
    static_cast<b2PolygonShape*>(fixture->GetFixture()->GetShape())->SetAsBox(hx, hy, centre, 0.0f);
    wrapper->m_Width = 2.0f * halfWidth;
    wrapper->m_Height = 2.0f * halfHeight;
    FinishResize(fixture, centre);
    return true;
}

// The circle's counterpart of ResizeBoxFixture, with the same radius rules as CreateCircleFixture.
bool KestPhysicsBaseBody::ResizeCircleFixture(KestPhysicsFixture* fixture, float centreX, float centreY,
                                              float radius)
{
    KestPhysicsCircleFixture* wrapper = fixture ? fixture->AsCircleFixture() : nullptr;
    if (!wrapper || !CanResizeFixture(fixture, b2Shape::e_circle))
        return false;
    if (!IsFinite(radius) || radius < 0.0f || !IsFinite(centreX) || !IsFinite(centreY))
    {
        KestLog(3, "KestPhysicsBaseBody::ResizeCircleFixture: bad radius %g", double(radius));
        return false;
    }
    b2CircleShape* shape = static_cast<b2CircleShape*>(fixture->GetFixture()->GetShape());
    shape->m_radius = radius / kPhysicsPixelsPerMetre;
    shape->m_p = ToMetres(centreX, centreY);
    wrapper->m_Radius = radius;
    FinishResize(fixture, shape->m_p);
    return true;
}

KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreatePolygonFixture(float originX, float originY,
                                                                          const float* vertices, int count,
                                                                          bool isSensor, float friction,
                                                                          float restitution, float density,
                                                                          int32_t collisionTypeBits,
                                                                          int32_t contactEvents)
{
    if (!CanAddFixture("CreatePolygonFixture"))
        return KestWeakRef<KestPhysicsFixture>();
    // Checked before the area search and shape.Set, which rely on a count within Box2D's limit.
    if (!vertices || count < 3 || count > b2_maxPolygonVertices)
    {
        KestLog(3, "KestPhysicsBaseBody::CreatePolygonFixture: a polygon needs 3 to %d vertices, not %d",
                int(b2_maxPolygonVertices), count);
        return KestWeakRef<KestPhysicsFixture>();
    }
    std::vector<b2Vec2> points;
    if (!ToMetreVertices(points, originX, originY, vertices, count) || !PolygonHasArea(points))
    {
        LogError("KestPhysicsBaseBody::CreatePolygonFixture: the vertices make no polygon with area");
        return KestWeakRef<KestPhysicsFixture>();
    }

    b2PolygonShape shape;
    // Box2D builds the convex hull of the points, so their order does not matter and a dent in the
    // outline is filled.
    shape.Set(points.data(), count);
    shape.m_radius = b2_polygonRadius;
    b2Fixture* fixture = m_Body->CreateFixture(&shape, density);
    if (!fixture)
    {
        LogError("KestPhysicsBaseBody::CreatePolygonFixture: Box2D refused the fixture");
        return KestWeakRef<KestPhysicsFixture>();
    }
    const b2Vec2 origin = ToMetres(originX, originY);
    return FinishFixture(new KestPhysicsFixture(), fixture, nullptr, origin.x, origin.y, isSensor, friction,
                         restitution, collisionTypeBits, contactEvents);
}

KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreateLoopFixture(float originX, float originY,
                                                                       const float* vertices, int count,
                                                                       bool isSensor, float friction,
                                                                       float restitution, float density,
                                                                       int32_t collisionTypeBits,
                                                                       int32_t contactEvents)
{
    return CreateChainPair(true, originX, originY, vertices, count, isSensor, friction, restitution, density,
                           collisionTypeBits, contactEvents);
}

KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreateChainFixture(float originX, float originY,
                                                                        const float* vertices, int count,
                                                                        bool isSensor, float friction,
                                                                        float restitution, float density,
                                                                        int32_t collisionTypeBits,
                                                                        int32_t contactEvents)
{
    return CreateChainPair(false, originX, originY, vertices, count, isSensor, friction, restitution, density,
                           collisionTypeBits, contactEvents);
}

// Makes one wrapper over two chains, the second running backwards. It either creates both or
// leaves the body with neither.
KestWeakRef<KestPhysicsFixture> KestPhysicsBaseBody::CreateChainPair(bool loop, float originX, float originY,
                                                                     const float* vertices, int count,
                                                                     bool isSensor, float friction,
                                                                     float restitution, float density,
                                                                     int32_t collisionTypeBits,
                                                                     int32_t contactEvents)
{
    const char* what = loop ? "CreateLoopFixture" : "CreateChainFixture";
    if (!CanAddFixture(what))
        return KestWeakRef<KestPhysicsFixture>();
    // A closed outline needs three vertices; an open chain is already a line with two.
    const int least = loop ? 3 : 2;
    if (!vertices || count < least)
    {
        KestLog(3, "KestPhysicsBaseBody::%s: needs at least %d vertices, not %d", what, least, count);
        return KestWeakRef<KestPhysicsFixture>();
    }
    std::vector<b2Vec2> points;
    if (!ToMetreVertices(points, originX, originY, vertices, count) || !ChainVerticesApart(points, loop))
    {
        KestLog(3, "KestPhysicsBaseBody::%s: neighbouring vertices lie too close together", what);
        return KestWeakRef<KestPhysicsFixture>();
    }
    // For A, B, C this is C, B, A: the same edges with the opposite direction.
    std::vector<b2Vec2> reversed(points.rbegin(), points.rend());

    // Box2D 2.4 chains collide on the right of their direction only; the same chain walked
    // backwards covers the other side.
    b2ChainShape front;
    b2ChainShape back;
    if (loop)
    {
        front.CreateLoop(points.data(), count);
        back.CreateLoop(reversed.data(), count);
    }
    else
    {
        // The ends continue straight on, so a body sliding off an end meets no ghost corner.
        const b2Vec2 before = points[0] + (points[0] - points[1]);
        // For the points (0,0) and (1,0), `before` is (-1,0) and `after` is (2,0).
        const b2Vec2 after = points[size_t(count) - 1] + (points[size_t(count) - 1] - points[size_t(count) - 2]);
        front.CreateChain(points.data(), count, before, after);
        // The reversed chain starts at the old end, so the two ghost points change places.
        back.CreateChain(reversed.data(), count, after, before);
    }
    front.m_radius = b2_polygonRadius;
    back.m_radius = b2_polygonRadius;

    b2Fixture* frontFixture = m_Body->CreateFixture(&front, density);
    // Tried only if the front exists. If the back fails, the front is destroyed again below, so no
    // one-sided chain remains.
    b2Fixture* backFixture = frontFixture ? m_Body->CreateFixture(&back, density) : nullptr;
    if (!frontFixture || !backFixture)
    {
        if (frontFixture)
            m_Body->DestroyFixture(frontFixture);
        KestLog(3, "KestPhysicsBaseBody::%s: Box2D refused the fixture", what);
        return KestWeakRef<KestPhysicsFixture>();
    }
    const b2Vec2 origin = ToMetres(originX, originY);
    return FinishFixture(new KestPhysicsFixture(), frontFixture, backFixture, origin.x, origin.y, isSensor, friction,
                         restitution, collisionTypeBits, contactEvents);
}

// Takes the fixture off Box2D, out of the names and out of the list, in that order. The result is
// what the list's Remove reports.
int KestPhysicsBaseBody::DestroyFixture(KestPhysicsFixture* fixture)
{
    if (!fixture)
        return 0;
    if (m_Body)
    {
        b2Fixture* both[2] = {fixture->m_Fixture, fixture->m_BackFixture};
        const bool stepping = WorldIsStepping(m_Body);
        bool ours = false;
        for (b2Fixture* each : both)
        {
            // A fixture of another body is not this body's to destroy.
            if (!each || each->GetBody() != m_Body)
                continue;
            ours = true;
            if (stepping)
            {
                // The Box2D fixture lives until the step ends; with its user data cleared, further
                // contacts no longer lead to the wrapper.
                each->GetUserData().pointer = 0;
                KestPhysicsDeferFixtureDestruction(m_Body->GetWorld(), m_Body, each);
            }
            else
            {
                // Ends the fixture's contacts while its user data still leads to the wrapper, so
                // contact callbacks can identify it.
                m_Body->DestroyFixture(each);
            }
        }
        // False because the fixtures are freed, or their user data was cleared above. A fixture of
        // another body keeps its pointers.
        if (ours)
            fixture->DetachBox2D(false);
    }
    for (NamedFixtureMap::iterator it = m_NamedFixtures.begin(); it != m_NamedFixtures.end(); ++it)
    {
        if (it->second.fixture.Get() == fixture)
        {
            m_NamedFixtures.erase(it);
            break;
        }
    }
    // Comes last because it can release the final strong reference and delete the wrapper.
    return m_Fixtures.Remove(fixture);
}

// An id already in use is overwritten with the new name and fixture. Whether the fixture belongs
// to this body is not checked.
bool KestPhysicsBaseBody::AddNamedFixture(const TypeId& id, const KestStringRef& name, KestPhysicsFixture* fixture)
{
    if (!fixture)
        return false;
    KestPhysicsNamedFixture& entry = m_NamedFixtures[id];
    entry.name = name;
    entry.fixture = fixture;
    return true;
}

// Null for an unknown id.
KestPhysicsFixture* KestPhysicsBaseBody::FindNamedFixture(const TypeId& id) const
{
    NamedFixtureMap::const_iterator found = m_NamedFixtures.find(id);
    return found == m_NamedFixtures.end() ? nullptr : found->second.fixture.Get();
}

// Takes pixels and radians. A call during a step is dropped rather than deferred, so the caller
// has to repeat it. Otherwise the followers move along at once, without waiting for the timer.
int KestPhysicsBaseBody::SetTransform(float x, float y, float angle)
{
    if (!m_Body)
        return 0;
    if (WorldIsStepping(m_Body))
    {
        LogError("KestPhysicsBaseBody::SetTransform: the world is stepping; the body was not moved");
        return 0;
    }
    m_Body->SetTransform(ToMetres(x, y), angle);
    return SyncFollowers();
}

// Pixels per second: 2 m/s reads as 60. Without a body the velocity is zero.
Vector2 KestPhysicsBaseBody::GetLinearVelocity() const
{
    if (!m_Body)
        return Vector2(0.0f, 0.0f);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    return Vector2(v.x * kPhysicsPixelsPerMetre, v.y * kPhysicsPixelsPerMetre);
}

void KestPhysicsBaseBody::SetLinearVelocity(const float velocity[2])
{
    if (!m_Body || !velocity)
        return;
    // Box2D does not wake a body for a zero velocity, so the wake-up below is explicit.
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetLinearVelocity(ToMetres(velocity[0], velocity[1]));
    // Box2D 2.4 keeps static bodies asleep; SetAwake leaves them so.
    if (!m_Body->IsAwake())
        m_Body->SetAwake(true);
}

// Overwrites the whole filter on each Box2D fixture, the backs of chains included. Fixtures added
// later do not get it.
void KestPhysicsBaseBody::SetCollisionFilter(uint16_t categoryBits, uint16_t maskBits, int16_t groupIndex)
{
    if (!m_Body)
        return;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        b2Filter filter;
        filter.categoryBits = categoryBits;
        filter.maskBits = maskBits;
        filter.groupIndex = groupIndex;
        fixture->SetFilterData(filter);
    }
}

void KestPhysicsBaseBody::SetGroupIndex(int16_t groupIndex)
{
    if (!m_Body)
        return;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        b2Filter filter = fixture->GetFilterData();
        // The same filter again would only ask the contact filter and search the pairs anew.
        if (filter.groupIndex == groupIndex)
            continue;
        filter.groupIndex = groupIndex;
        fixture->SetFilterData(filter);
    }
}

void KestPhysicsBaseBody::Activate()
{
    // Undoes the group that Deactivate set. In Box2D, group 0 leaves the decision to the category
    // and mask bits.
    SetGroupIndex(0);
    if (!m_Body)
        return;
    if (!m_Body->IsAwake())
        m_Body->SetAwake(true);
    // Box2D cannot enable or disable a body during a step, so the change waits until the step is
    // over.
    if (WorldIsStepping(m_Body))
        KestPhysicsDeferEnable(m_Body->GetWorld(), m_Body, true);
    else
        m_Body->SetEnabled(true);
}

void KestPhysicsBaseBody::Deactivate(bool resetMotion)
{
    // In Box2D, fixtures that share a negative group do not collide, so deactivated bodies ignore
    // each other. During a step this applies at once, while the switching off itself is deferred.
    SetGroupIndex(-1);
    if (!m_Body)
        return;
    // Putting a body to sleep zeroes its velocities and forces. Without the reset it is kept
    // awake, so its motion is there again on Activate.
    if (resetMotion)
        m_Body->SetAwake(false);
    else if (!m_Body->IsAwake())
        m_Body->SetAwake(true);
    if (WorldIsStepping(m_Body))
        KestPhysicsDeferEnable(m_Body->GetWorld(), m_Body, false);
    else
        m_Body->SetEnabled(false);
}

// ---------------------------------------------------------------------------
// KestPhysicsMovingBody
// ---------------------------------------------------------------------------

KestPhysicsMovingBody::KestPhysicsMovingBody(int32_t kind) : KestPhysicsBaseBody(kind)
{
    // Holds minus the sine and the cosine as last written to the follower; (0, 1) is the unturned
    // state PlaceFollowers compares with.
    m_Rotation[0] = 0.0f;
    m_Rotation[1] = 1.0f;
    m_Followers[0].SetOwnerBody(this);
    m_Followers[1].SetOwnerBody(this);
    // Without an engine there is no timer to bind, and the followers then move only on explicit
    // calls such as SetTransform.
    if (EngineCore* engine = GetEngine())
        m_TimerLink.Bind(engine->GetTimer(kPhysicsTimer), this);
}

KestPhysicsMovingBody::~KestPhysicsMovingBody()
{
    // Done first, so no timer message reaches the object while its body is being destroyed.
    m_TimerLink.Unbind();
}

KestPhysicsFollowerNode* KestPhysicsMovingBody::GetFollower(int index)
{
    return index == 0 || index == 1 ? &m_Followers[index] : nullptr;
}

// Answers 1 for a time message while there is a body, even a sleeping one, and 0 otherwise.
int KestPhysicsMovingBody::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeMessage || !m_Body)
        return 0;
    // A sleeping body does not move, so its followers are already in place.
    if (m_Body->IsAwake())
        SyncFollowers();
    return 1;
}

// Requires a Box2D body; InitFollowers and SyncFollowers check for it. Both followers take the
// position, but only the first is turned.
void KestPhysicsMovingBody::PlaceFollowers(bool forceRotation)
{
    const b2Vec2& position = m_Body->GetPosition();
    const float x = position.x * kPhysicsPixelsPerMetre;
    const float y = position.y * kPhysicsPixelsPerMetre;
    m_Followers[0].SetPosition(x, y);
    m_Followers[1].SetPosition(x, y);

    const b2Rot& rotation = m_Body->GetTransform().q;
    const float s = rotation.s;
    const float c = rotation.c;
    // An exact comparison is enough: it only saves writing the same rotation again.
    if (forceRotation || -s != m_Rotation[0] || c != m_Rotation[1])
    {
        // The two minus signs cancel: a quarter turn has s = 1, c = 0, atan2(-1, 0) is -90
        // degrees, and the follower gets +90.
        m_Followers[0].SetRotationDegrees(-(std::atan2(-s, c) * 180.0f / kPi));
        m_Rotation[0] = -s;
        m_Rotation[1] = c;
    }
}

void KestPhysicsMovingBody::InitFollowers()
{
    if (m_Body)
        PlaceFollowers(true);
}

int KestPhysicsMovingBody::SyncFollowers()
{
    if (!m_Body)
        return 0;
    PlaceFollowers(false);
    return 1;
}

// ---------------------------------------------------------------------------
// KestPhysicsModule
// ---------------------------------------------------------------------------

KestPhysicsModule::KestPhysicsModule()
{
    BindTimer();
}

KestPhysicsModule::~KestPhysicsModule()
{
    m_TimerLink.Unbind();
}

// Binds only when the engine's timer differs from the one already bound, so repeated calls cost
// little. Without an engine the link stays as it is.
void KestPhysicsModule::BindTimer()
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    KestTimer* timer = engine->GetTimer(kPhysicsTimer);
    if (m_TimerLink.GetTimer() != timer)
        m_TimerLink.Bind(timer, this);
}

int KestPhysicsModule::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    // Acknowledges the time message and does nothing else; the bodies follow the timer through
    // links of their own.
    return message && *message == kTimeMessage ? 1 : 0;
}

KestPhysicsModule* GetPhysicsModule()
{
    static KestPhysicsModule s_Module;
    // Repeated on each call because the module may have been constructed before the engine
    // existed, or the engine's timer may have changed since.
    s_Module.BindTimer();
    return &s_Module;
}
