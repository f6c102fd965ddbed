/*
 * Drives the physics body and fixture wrappers against a real Box2D world and checks what comes
 * out on both sides. Callers speak pixels and Box2D speaks metres, at 30 pixels to the metre, so
 * most expectations here are a pixel argument divided by 30. The shared fixture gives a test an
 * engine and a world without gravity; tests that need things to fall build a world of their own
 * and step it. Contacts travel from Box2D into RecordingListener, which gets from a raw fixture to
 * its wrapper and from a raw body to its FakeObject, and writes down lines of text to compare. A
 * listener has to be taken off its world before it goes away, and the body hooks write through one
 * global pointer that must be set while they are installed.
 */
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The message id that the body and module handlers answer with 1; the tests pass it as the second
// argument, with kTimerName as the first. Other ids are answered with 0.
const TypeId kTime('t', 'i', 'm', 'e');
const TypeId kTimerName('t', 'm', '0', '2');
// One frame in seconds. Loops below count in these steps, so 60 of them are one simulated second
// and 180 are three.
const float kStep = 1.0f / 60.0f;

/// What the game hangs on a body as user data.
struct FakeObject
{
    // Not owned: the tests point it at string literals. RecordingListener joins two of these names
    // into its event lines.
    const char* name;
};

// Box2D holds user data as an integer, hence the cast. The cast is unchecked, so call this just
// for bodies whose user data is a FakeObject or null.
FakeObject* ObjectOf(b2Body* body)
{
    return reinterpret_cast<FakeObject*>(body->GetUserData().pointer);
}

// gtest builds a new object of this class for each test, so bodies, counts and the stepped time do
// not carry over from one test to the next.
class PhysicsTest : public ::testing::Test
{
protected:
    // Runs before each test, so the registration has to bear being repeated within one process.
    void SetUp() override { RegisterPhysicsTypeNames(); }

    b2World* World() { return m_Physics.GetBox2DWorld(); }
    // Steps until the summed time reaches the given seconds. StepFor(kStep) is exactly one step,
    // because after it t equals kStep and is no longer below it; zero or less does nothing.
    void StepFor(float seconds)
    {
        // A failed ASSERT_TRUE returns from this helper, not from the test: the stepping stops,
        // the test is marked failed and the caller carries on.
        for (float t = 0.0f; t < seconds; t += kStep)
            ASSERT_TRUE(m_Physics.Step(kStep));
    }
    // Counts on Box2D's side, not by wrapper. A chain or loop that is solid from both sides is one
    // wrapper with two fixtures, so it adds 2 here.
    static int FixtureCount(b2Body* body)
    {
        int count = 0;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            ++count;
        return count;
    }

    // Declared before the world, so it is built first and destroyed last. Bodies made in a test
    // are locals there and go before both.
    KestTestEngine m_Engine;
    // Without gravity a body stays where it was put, so any movement in these tests comes from
    // what the test itself did.
    PhysicsWorld m_Physics{0.0f, 0.0f};
};

// ---------------------------------------------------------------------------
// Units, bodies and fixtures
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, CreateBodyWorksInMetresAndKeepsTheUserData)
{
    FakeObject object = {"hero"};
    KestPhysicsDynamicBody body;
    // A wrapper without a Box2D body answers with this placeholder tag; it comes back when the
    // body is destroyed.
    EXPECT_STREQ(body.GetTag(), "Invalid");
    // The position is in pixels: 300 / 30 = 10 and 60 / 30 = 2 metres. The last argument is the
    // angle in radians and is not scaled.
    b2Body* b = body.CreateBody("creator", &object, World(), 300.0f, 60.0f, 0.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(body.GetBody(), b);
    EXPECT_EQ(body.GetWorld(), World());
    EXPECT_STREQ(body.GetTag(), "creator");
    EXPECT_FLOAT_EQ(b->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(b->GetPosition().y, 2.0f);
    EXPECT_EQ(b->GetAngle(), 0.0f);
    EXPECT_EQ(b->GetType(), b2_dynamicBody);
    // Box2D's own default for both dampings is 0, so the 1 has to come from CreateBody.
    EXPECT_FLOAT_EQ(b->GetLinearDamping(), 1.0f);
    EXPECT_FLOAT_EQ(b->GetAngularDamping(), 1.0f);
    EXPECT_FLOAT_EQ(b->GetGravityScale(), 1.0f);
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_TRUE(b->IsSleepingAllowed());
    EXPECT_FALSE(b->IsBullet());
    EXPECT_FALSE(b->IsFixedRotation());
    EXPECT_EQ(ObjectOf(b), &object);

    // The type follows the class; a turned body gets its angle.
    KestPhysicsKinematicBody kinematic;
    // Negative places scale the same way: -30 / 30 = -1 and 15 / 30 = 0.5. Null user data is
    // accepted.
    b2Body* k = kinematic.CreateBody("k", nullptr, World(), -30.0f, 15.0f, 0.5f);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(k->GetAngle(), 0.5f);
    EXPECT_FLOAT_EQ(k->GetPosition().x, -1.0f);
    EXPECT_FLOAT_EQ(k->GetPosition().y, 0.5f);
    KestPhysicsStaticBody ground;
    ASSERT_NE(ground.CreateBody("s", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(ground.GetBody()->GetType(), b2_staticBody);
    // The wrapper numbers its kinds 0 static, 1 dynamic, 2 kinematic. Box2D has kinematic as 1 and
    // dynamic as 2, so the two numberings must not be mixed.
    EXPECT_EQ(ground.GetKind(), 0);
    EXPECT_EQ(kinematic.GetKind(), 2);
    EXPECT_EQ(body.GetKind(), 1);

    // A second CreateBody replaces the first body.
    EXPECT_EQ(World()->GetBodyCount(), 3);
    // From here b points at a destroyed body and must not be used. The count stays at three
    // because one body went and one came.
    ASSERT_NE(body.CreateBody("again", &object, World(), 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(World()->GetBodyCount(), 3);
}

// A body can be parked instead of destroyed. The wrapper then answers null from GetBody and shows
// the body through GetKeptBody, while Box2D still holds it disabled; the two Revive calls take it
// up again. Parking is refused, and the body destroyed, when a joint or a strong reference to its
// fixture wrapper could still lead someone to it.
TEST_F(PhysicsTest, ABodyIsKeptSwitchedOffOnlyWhenNothingElseStillReachesIt)
{
    FakeObject object = {"shot"};
    // Puts a body 1 metre right of the origin with a circle of 3 pixels. The returned reference is
    // weak, so merely calling this does not count as holding the wrapper.
    auto make = [&](KestPhysicsDynamicBody& body) {
        body.CreateBody("t", &object, World(), 30.0f, 0.0f, 0.0f);
        return body.CreateCircleFixture(0.0f, 0.0f, 3.0f, 0.0f, false, 0.2f, 0.0f, 1.0f, 1, 0);
    };

    // Kept: out of everyone's sight, still in the world, switched off.
    KestPhysicsDynamicBody kept;
    make(kept);
    b2Body* keptBody = kept.GetBody();
    EXPECT_EQ(1, m_Physics.GetBodyCount(1));
    EXPECT_TRUE(kept.KeepBodySwitchedOff());
    EXPECT_EQ(nullptr, kept.GetBody());
    EXPECT_EQ(keptBody, kept.GetKeptBody());
    EXPECT_FALSE(keptBody->IsEnabled());
    // The two counts part here: the physics world no longer counts the parked body among the
    // dynamic ones, but Box2D still has it, so the next line expects 1.
    EXPECT_EQ(0, m_Physics.GetBodyCount(1));
    EXPECT_EQ(1, World()->GetBodyCount());
    EXPECT_FALSE(kept.KeepBodySwitchedOff());  // nothing more to keep

    // Taken up again: the same body, switched on where it is asked to stand.
    ASSERT_EQ(keptBody, kept.ReviveKeptBody("again", &object, 60.0f, 30.0f, 0.0f));
    // Reviving takes two calls: the body gets its tag, user data and place, then the fixture gets
    // its sensor flag, friction, restitution, density, type bits and events. No size is passed, so
    // a parked body can be reused just for the shape it already has.
    ASSERT_TRUE(kept.ReviveKeptFixture(false, 0.2f, 0.0f, 1.0f, 1, 0));
    EXPECT_TRUE(keptBody->IsEnabled());
    EXPECT_FLOAT_EQ(2.0f, keptBody->GetPosition().x);
    EXPECT_EQ(&object, ObjectOf(keptBody));
    EXPECT_EQ(1, m_Physics.GetBodyCount(1));

    // A body with a joint, or a wrapper someone else holds, is destroyed instead.
    KestPhysicsDynamicBody jointed;
    make(jointed);
    b2DistanceJointDef joint;
    // Ties the new body to the revived one. The anchors are world points in metres, here the two
    // body centres.
    joint.Initialize(jointed.GetBody(), keptBody, jointed.GetBody()->GetPosition(), keptBody->GetPosition());
    ASSERT_NE(nullptr, World()->CreateJoint(&joint));
    EXPECT_FALSE(jointed.KeepBodySwitchedOff());
    EXPECT_EQ(nullptr, jointed.GetKeptBody());
    KestPhysicsDynamicBody held;
    // The strong reference is what makes the difference from the first case. It also keeps the
    // wrapper alive after the body has gone, so that GetFixture can be seen to answer null.
    KestStrongRef<KestPhysicsFixture> holder(make(held).Get());
    EXPECT_FALSE(held.KeepBodySwitchedOff());
    EXPECT_EQ(nullptr, held.GetKeptBody());
    EXPECT_EQ(nullptr, holder->GetFixture());
    // Just the revived body is left; those of jointed and held were destroyed, not parked.
    EXPECT_EQ(1, World()->GetBodyCount());

    // A new body in its place, or the wrapper's end, destroys a kept one.
    EXPECT_TRUE(kept.KeepBodySwitchedOff());
    // The parked body is destroyed and a new one made, which is why Box2D's count stays at 1.
    kept.CreateBody("new", &object, World(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(nullptr, kept.GetKeptBody());
    EXPECT_EQ(1, World()->GetBodyCount());
    {
        // The inner scope runs the wrapper's destructor while a body is parked in it: Box2D's
        // count goes from 2 back to 1.
        KestPhysicsDynamicBody going;
        make(going);
        EXPECT_TRUE(going.KeepBodySwitchedOff());
        EXPECT_EQ(2, World()->GetBodyCount());
    }
    EXPECT_EQ(1, World()->GetBodyCount());
}

// Sizes and places go in as pixels. Box2D's shapes hold metres, but the wrapper holds a mixture:
// its width, height and radius stay in pixels while its centre is in metres.
TEST_F(PhysicsTest, FixturesAreBuiltInMetresAndWrapped)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);

    // The box takes half sizes: 15 by 30 gives a wrapper of 30 by 60 pixels and a shape of 1 by 2
    // metres. In order the arguments are centre, half sizes, angle, sensor flag, friction,
    // restitution, density, collision type bits and contact event bits.
    KestWeakRef<KestPhysicsFixture> box =
        body.CreateBoxFixture(0.0f, 0.0f, 15.0f, 30.0f, 0.0f, false, 0.3f, 0.1f, 1.0f, 2, 0);
    ASSERT_TRUE(box);
    // The As methods are checked casts: they give the wrapper as that shape, or null when it is
    // another one.
    KestPhysicsBoxFixture* asBox = box->AsBoxFixture();
    ASSERT_NE(asBox, nullptr);
    EXPECT_EQ(box->AsRectangleFixture(), asBox);
    EXPECT_EQ(box->AsCircleFixture(), nullptr);
    EXPECT_EQ(*box->GetType(), TypeId('p', 'h', 'f', 'b'));
    EXPECT_FLOAT_EQ(asBox->m_Width, 30.0f);
    EXPECT_FLOAT_EQ(asBox->m_Height, 60.0f);
    b2Fixture* fixture = box->GetFixture();
    ASSERT_NE(fixture, nullptr);
    // The way back from a raw Box2D fixture to its wrapper; a contact listener depends on it,
    // since Box2D hands it raw fixtures.
    EXPECT_EQ(KestPhysicsFixture::FromBox2D(fixture), box.Get());
    EXPECT_EQ(fixture->GetBody(), body.GetBody());
    EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.3f);
    EXPECT_FLOAT_EQ(fixture->GetRestitution(), 0.1f);
    EXPECT_FLOAT_EQ(fixture->GetDensity(), 1.0f);
    EXPECT_FALSE(fixture->IsSensor());
    EXPECT_EQ(box->GetCollisionTypeBits(), 2);
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
    ASSERT_EQ(shape->GetType(), b2Shape::e_polygon);
    // The skin around the polygon, 0.01 metres or 0.3 pixels. It lies outside the vertices, so the
    // size is measured below from the vertices, not from a bounding box.
    EXPECT_FLOAT_EQ(shape->m_radius, 0.01f);
    ASSERT_EQ(shape->m_count, 4);
    // Taking the extremes makes the check independent of the vertex where Box2D starts the
    // polygon. The start values lie far outside the shape, so the first vertex replaces them.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < shape->m_count; ++i)
    {
        minX = std::min(minX, shape->m_vertices[i].x);
        maxX = std::max(maxX, shape->m_vertices[i].x);
        minY = std::min(minY, shape->m_vertices[i].y);
        maxY = std::max(maxY, shape->m_vertices[i].y);
    }
    // A 1 x 2 metre box, weighing 2 kg at density 1.
    EXPECT_FLOAT_EQ(maxX - minX, 1.0f);
    EXPECT_FLOAT_EQ(maxY - minY, 2.0f);
    EXPECT_NEAR(body.GetBody()->GetMass(), 2.0f, 1e-5f);

    // Offsets and turns are in pixels and radians; the wrapper keeps its centre in metres.
    KestWeakRef<KestPhysicsFixture> offset =
        body.CreateBoxFixture(30.0f, -60.0f, 15.0f, 15.0f, 0.25f, false, 0.0f, 0.0f, 1.0f, 0, 0);
    ASSERT_TRUE(offset);
    // 30 / 30 = 1 and -60 / 30 = -2. The centre is relative to the body, not a place in the world.
    EXPECT_FLOAT_EQ(offset->GetCentreX(), 1.0f);
    EXPECT_FLOAT_EQ(offset->GetCentreY(), -2.0f);
    const b2PolygonShape* turned = static_cast<const b2PolygonShape*>(offset->GetFixture()->GetShape());
    EXPECT_NEAR(turned->m_centroid.x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned->m_centroid.y, -2.0f, 1e-5f);
    // Normal 1 of a Box2D box belongs to its right side, (1, 0) before turning. Turned by 0.25
    // radians its x becomes cos(0.25), about 0.969.
    EXPECT_NEAR(turned->m_normals[1].x, std::cos(0.25f), 1e-5f);

    // Unlike the box, the circle takes its full radius: 45 pixels, or 1.5 metres. The 99 after it
    // shows in neither the radius nor the centre checked below.
    KestWeakRef<KestPhysicsFixture> circle =
        body.CreateCircleFixture(15.0f, 0.0f, 45.0f, 99.0f, true, 0.5f, 0.0f, 2.0f, 16, 6);
    ASSERT_TRUE(circle);
    ASSERT_NE(circle->AsCircleFixture(), nullptr);
    EXPECT_EQ(circle->AsBoxFixture(), nullptr);
    EXPECT_FLOAT_EQ(circle->AsCircleFixture()->m_Radius, 45.0f);
    EXPECT_TRUE(circle->GetFixture()->IsSensor());
    const b2CircleShape* round = static_cast<const b2CircleShape*>(circle->GetFixture()->GetShape());
    EXPECT_FLOAT_EQ(round->m_radius, 1.5f);
    EXPECT_FLOAT_EQ(round->m_p.x, 0.5f);
    EXPECT_FLOAT_EQ(circle->GetCentreX(), 0.5f);
    // The last argument, 6, is 2 + 4: the bits for the beginning and the end of a contact.
    EXPECT_EQ(circle->GetContactEvents(), 6);

    // The corners are relative to the offset of (30, 30) passed below, so in metres the triangle
    // has its corners at (1, 1), (2, 1) and (1, 2).
    const float triangle[] = {0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 30.0f};
    KestWeakRef<KestPhysicsFixture> polygon =
        body.CreatePolygonFixture(30.0f, 30.0f, triangle, 3, false, 0.2f, 0.0f, 1.0f, 4, 0);
    ASSERT_TRUE(polygon);
    EXPECT_EQ(*polygon->GetType(), TypeId('p', 'h', 'y', 'f'));
    // Box2D sees a polygon in both cases, but the wrapper tells them apart: a triangle must not be
    // taken for something with a width and a height.
    EXPECT_EQ(polygon->AsBoxFixture(), nullptr);
    EXPECT_FLOAT_EQ(polygon->GetCentreX(), 1.0f);
    const b2PolygonShape* tri = static_cast<const b2PolygonShape*>(polygon->GetFixture()->GetShape());
    ASSERT_EQ(tri->m_count, 3);
    EXPECT_FLOAT_EQ(tri->m_radius, 0.01f);
    b2AABB bounds;
    // Box2D's bounds include the skin, so the lower x is 1 - 0.01 = 0.99 and the upper y is 2 +
    // 0.01 = 2.01. The transform is the identity, which leaves the box in body space.
    tri->ComputeAABB(&bounds, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
    EXPECT_NEAR(bounds.lowerBound.x, 1.0f - 0.01f, 1e-5f);
    EXPECT_NEAR(bounds.upperBound.y, 2.0f + 0.01f, 1e-5f);

    // The body holds the wrappers in creation order.
    std::vector<KestPhysicsFixture*> order;
    // Box2D puts a new fixture at the head of its own list, so that list runs newest first; the
    // order checked here is the wrappers' own.
    for (RefList<KestPhysicsFixture>::Iterator it = body.GetFixtures().Begin(); !it.AtEnd(); it.Next())
        order.push_back(it.Get());
    EXPECT_EQ(order, (std::vector<KestPhysicsFixture*>{box.Get(), offset.Get(), circle.Get(), polygon.Get()}));
}

// One shape that has to be refused, with the call that tries to make it.
struct BadShapeCase
{
    // Goes into the failure message through SCOPED_TRACE, to tell which row failed.
    const char* what;
    // Takes the base class, as the Create methods do not depend on the body's kind. An empty
    // reference in return means the shape was refused.
    std::function<KestWeakRef<KestPhysicsFixture>(KestPhysicsBaseBody&)> make;
};

// Box2D guards against such shapes with assertions, which would stop the program. The wrapper has
// to check first, log a line and return an empty reference with nothing half built.
TEST_F(PhysicsTest, ShapesBox2DWouldStopOnAreRefusedWithALogLine)
{
    // Nine corners, one more than the eight a Box2D polygon can have. The arrays are static so
    // that the lambdas below can read them without a capture.
    static const float nine[18] = {0, 0, 10, 0, 20, 5, 25, 15, 20, 25, 10, 30, 0, 25, -5, 15, -3, 5};
    static const float line[6] = {0, 0, 30, 0, 60, 0};
    // The corners are 0.01 pixels apart at most, about 0.0003 metres. Box2D welds points this
    // close, which leaves fewer than the three a polygon needs.
    static const float same[6] = {0, 0, 0, 0, 0.01f, 0};
    static const float two[4] = {0, 0, 30, 0};
    // The first two points are 0.05 pixels apart, about 0.0017 metres. That is under Box2D's slop
    // of 0.005 metres, and a chain may not have neighbours that close.
    static const float close[6] = {0, 0, 0.05f, 0, 60, 0};
    const BadShapeCase cases[] = {
        {"polygon of two", [](KestPhysicsBaseBody& b) { return b.CreatePolygonFixture(0, 0, two, 2, false, 0, 0, 1, 0, 0); }},
        {"polygon of nine", [](KestPhysicsBaseBody& b) { return b.CreatePolygonFixture(0, 0, nine, 9, false, 0, 0, 1, 0, 0); }},
        {"collinear polygon", [](KestPhysicsBaseBody& b) { return b.CreatePolygonFixture(0, 0, line, 3, false, 0, 0, 1, 0, 0); }},
        {"welded polygon", [](KestPhysicsBaseBody& b) { return b.CreatePolygonFixture(0, 0, same, 3, false, 0, 0, 1, 0, 0); }},
        {"null vertices", [](KestPhysicsBaseBody& b) { return b.CreatePolygonFixture(0, 0, nullptr, 3, false, 0, 0, 1, 0, 0); }},
        {"chain of one", [](KestPhysicsBaseBody& b) { return b.CreateChainFixture(0, 0, two, 1, false, 0, 0, 0, 0, 0); }},
        {"loop of two", [](KestPhysicsBaseBody& b) { return b.CreateLoopFixture(0, 0, two, 2, false, 0, 0, 0, 0, 0); }},
        {"chain with close vertices", [](KestPhysicsBaseBody& b) { return b.CreateChainFixture(0, 0, close, 3, false, 0, 0, 0, 0, 0); }},
        {"box without area", [](KestPhysicsBaseBody& b) { return b.CreateBoxFixture(0, 0, 0, 10, 0, false, 0, 0, 1, 0, 0); }},
        {"negative circle", [](KestPhysicsBaseBody& b) { return b.CreateCircleFixture(0, 0, -1, 0, false, 0, 0, 1, 0, 0); }},
    };
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    for (const BadShapeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new log for each row, so that a line written for one shape cannot pass for another's.
        KestTestLog log;
        EXPECT_FALSE(c.make(body));
        EXPECT_FALSE(log.m_Entries.empty());
        // Neither side may keep a remnant: no fixture in Box2D, and no wrapper in the body's list.
        EXPECT_EQ(FixtureCount(body.GetBody()), 0);
        EXPECT_TRUE(body.GetFixtures().GetList().IsEmpty());
    }

    // Nothing is made for a body object without a Box2D body.
    KestPhysicsDynamicBody empty;
    KestTestLog log;
    EXPECT_FALSE(empty.CreateBoxFixture(0, 0, 10, 10, 0, false, 0, 0, 1, 0, 0));
    EXPECT_TRUE(log.Contains("has no Box2D body"));
    // The other calls do nothing without a body: SetTransform answers 0, the velocity reads as
    // zero, and Deactivate and Activate simply return.
    EXPECT_EQ(empty.SetTransform(1.0f, 2.0f, 0.0f), 0);
    EXPECT_EQ(empty.GetLinearVelocity().x, 0.0f);
    const float v[2] = {1.0f, 1.0f};
    empty.SetLinearVelocity(v);
    empty.Deactivate(true);
    empty.Activate();
    EXPECT_EQ(empty.GetBody(), nullptr);
}

// ---------------------------------------------------------------------------
// Type names and flags
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, ResizingAFixtureKeepsItAndItsContactsAndMeetsWhatItNowOverlaps)
{
    // Box2D lists a contact as soon as the bounding boxes overlap, so counting list entries would
    // be too many; just the pairs whose shapes really touch are counted.
    auto touching = [](b2Body* body) {
        int count = 0;
        for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
            count += edge->contact->IsTouching() ? 1 : 0;
        return count;
    };
    // The wall stands at 90 with a half width of 30, so it covers x from 60 to 120 pixels. The
    // body's first box ends at 15, which leaves a gap of 45.
    KestPhysicsStaticBody wall;
    ASSERT_NE(wall.CreateBody("wall", nullptr, World(), 90.0f, 0.0f, 0.0f), nullptr);
    ASSERT_TRUE(wall.CreateBoxFixture(0, 0, 30, 30, 0, false, 0, 0, 0, 0, 0));
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    KestWeakRef<KestPhysicsFixture> box = body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0.3f, 0.1f, 1.0f, 2, 0);
    ASSERT_TRUE(box);
    // Remembered to show that resizing edits this very fixture and does not make a new one.
    b2Fixture* fixture = box->GetFixture();
    StepFor(kStep);
    EXPECT_EQ(touching(body.GetBody()), 0);

    // Grown in place to reach the wall: the same fixtures, the new box, mass and centre, and
    // the wall met on the next step although the body has not moved.
    ASSERT_TRUE(body.ResizeBoxFixture(box.Get(), 15.0f, 30.0f, 60.0f, 30.0f));
    EXPECT_EQ(box->GetFixture(), fixture);
    EXPECT_EQ(FixtureCount(body.GetBody()), 1);
    // The resize takes centre and half sizes, so 60 by 30 becomes 120 by 60. About a centre of
    // (15, 30) the box now covers x from -45 to 75 and reaches 15 pixels into the wall.
    EXPECT_FLOAT_EQ(box->AsBoxFixture()->m_Width, 120.0f);
    EXPECT_FLOAT_EQ(box->AsBoxFixture()->m_Height, 60.0f);
    EXPECT_FLOAT_EQ(box->GetCentreX(), 0.5f);
    EXPECT_FLOAT_EQ(box->GetCentreY(), 1.0f);
    EXPECT_NEAR(body.GetBody()->GetMass(), 4.0f * 2.0f, 1e-4f);  // 4 x 2 metres at density 1
    EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.3f);
    EXPECT_EQ(box->GetCollisionTypeBits(), 2);
    StepFor(kStep);
    EXPECT_EQ(touching(body.GetBody()), 1);
    // Resized again, its contact is the same one until the shapes part.
    b2Contact* contact = body.GetBody()->GetContactList()->contact;
    // With a half width of 55 the box ends at 70 instead of 75 in the body's space, still past the
    // wall's edge at 60. The same contact pointer afterwards shows that the contact was not ended
    // and begun again.
    ASSERT_TRUE(body.ResizeBoxFixture(box.Get(), 15.0f, 30.0f, 55.0f, 30.0f));
    StepFor(kStep);
    ASSERT_NE(body.GetBody()->GetContactList(), nullptr);
    EXPECT_EQ(body.GetBody()->GetContactList()->contact, contact);
    EXPECT_EQ(touching(body.GetBody()), 1);
    ASSERT_TRUE(body.ResizeBoxFixture(box.Get(), 0.0f, 0.0f, 15.0f, 15.0f));
    StepFor(kStep);
    EXPECT_EQ(touching(body.GetBody()), 0);

    // A circle takes a new centre and radius.
    KestWeakRef<KestPhysicsFixture> circle = body.CreateCircleFixture(0, 0, 10, 0, false, 0, 0, 1, 0, 0);
    // The centre (30, -30) becomes (1, -1) metres, and the radius of 20 pixels about 0.667 metres
    // in the shape while the wrapper keeps 20.
    ASSERT_TRUE(body.ResizeCircleFixture(circle.Get(), 30.0f, -30.0f, 20.0f));
    const b2CircleShape* round = static_cast<const b2CircleShape*>(circle->GetFixture()->GetShape());
    EXPECT_FLOAT_EQ(round->m_radius * 30.0f, 20.0f);
    EXPECT_FLOAT_EQ(round->m_p.x, 1.0f);
    EXPECT_FLOAT_EQ(circle->AsCircleFixture()->m_Radius, 20.0f);
    EXPECT_FLOAT_EQ(circle->GetCentreY(), -1.0f);

    // Refused, with nothing changed: the wrong shape, no area, another body's fixture.
    KestPhysicsDynamicBody other;
    ASSERT_NE(other.CreateBody("o", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    KestWeakRef<KestPhysicsFixture> foreign = other.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0);
    EXPECT_FALSE(body.ResizeBoxFixture(circle.Get(), 0, 0, 10, 10));
    EXPECT_FALSE(body.ResizeCircleFixture(box.Get(), 0, 0, 10));
    EXPECT_FALSE(body.ResizeBoxFixture(box.Get(), 0, 0, 0, 10));
    // NaN is neither above nor below zero, so a test for radius <= 0 alone would let it through.
    EXPECT_FALSE(body.ResizeCircleFixture(circle.Get(), 0, 0, std::nanf("")));
    EXPECT_FALSE(body.ResizeBoxFixture(foreign.Get(), 0, 0, 10, 10));
    EXPECT_FALSE(body.ResizeBoxFixture(nullptr, 0, 0, 10, 10));
    // The sizes are still those of the last accepted resize. A refusal must leave the wrapper
    // untouched as well as the shape, or the two would disagree.
    EXPECT_FLOAT_EQ(box->AsBoxFixture()->m_Width, 30.0f);
    EXPECT_FLOAT_EQ(circle->AsCircleFixture()->m_Radius, 20.0f);
    EXPECT_FLOAT_EQ(foreign->AsBoxFixture()->m_Width, 30.0f);
}

// A known name gives a number from 0 to 4, and its bit is 1 shifted by that number: TopSurface is
// 2, so its bit is 4. An unknown name gives -1 but the bit of None, so the bit alone cannot tell a
// misspelt name from None. Case matters: "solid" is unknown.
TEST_F(PhysicsTest, CollisionTypeNamesGiveOneBitEachAndUnknownNamesGiveNone)
{
    struct Case
    {
        const char* name;
        int32_t value;
        int32_t bit;
    };
    const Case cases[] = {
        {"None", 0, 1},       {"Solid", 1, 2},      {"TopSurface", 2, 4}, {"IssuesDamage", 3, 8},
        {"Climbable", 4, 16}, {"Ladder", -1, 1},    {"solid", -1, 1},     {"", -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindCollisionType(c.name), c.value);
        EXPECT_EQ(GetCollisionTypeBit(c.name), c.bit);
        // Skipped for unknown names: their value is -1, and a shift by a negative count is
        // undefined.
        if (c.value >= 0)
        {
            EXPECT_EQ(GetCollisionTypeBit(c.name), 1 << c.value);  // shifted once, never twice
        }
    }
    EXPECT_EQ(GetCollisionTypeBit(nullptr), 1);

    // The position in this array is the expected number. The number is also the place of the
    // event's bit in a fixture's flags, so the order must not change.
    const char* events[] = {"None", "BeginContact", "EndContact", "Intersection", "PreSolve"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FindContactEventType(events[i]), i) << events[i];
    EXPECT_EQ(FindContactEventType("Touch"), -1);
}

// The four arguments stand for begin, end, intersection and pre-solve, with bits 2, 4, 8 and 16.
TEST_F(PhysicsTest, ContactEventsSetAndClearTheirOwnBits)
{
    KestPhysicsStaticBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    KestWeakRef<KestPhysicsFixture> fixture = body.CreateBoxFixture(0, 0, 10, 10, 0, false, 0, 0, 0, 0, 0);
    ASSERT_TRUE(fixture);
    // Begin and intersection are on: 2 + 8 = 10.
    fixture->SetContactEvents(true, false, true, false);
    EXPECT_EQ(fixture->GetContactEvents(), 10);
    EXPECT_TRUE(fixture->HasContactEvent(kContactEventBeginContact));
    EXPECT_TRUE(fixture->HasContactEvent(kContactEventIntersection));
    EXPECT_FALSE(fixture->HasContactEvent(kContactEventEndContact));
    // The opposite choice gives 4 + 16 = 20. The two earlier bits have to be cleared, or the
    // result would be 30.
    fixture->SetContactEvents(false, true, false, true);
    EXPECT_EQ(fixture->GetContactEvents(), 20);
    // Bits other than 1 to 4 are left alone.
    fixture->SetContactEventBits(1 | 32);
    // The flags start at 1 + 32 = 33; the call adds its own 30 and keeps the rest, which makes 63.
    fixture->SetContactEvents(true, true, true, true);
    EXPECT_EQ(fixture->GetContactEvents(), 1 | 2 | 4 | 8 | 16 | 32);
}

// ---------------------------------------------------------------------------
// Motion, filters, activation
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, VelocityIsInPixelsPerSecondAndStaticBodiesKeepTheirs)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    ASSERT_TRUE(body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0));
    const float velocity[2] = {90.0f, -30.0f};
    // Put to sleep first, so that being awake afterwards can come from SetLinearVelocity alone.
    body.GetBody()->SetAwake(false);
    body.SetLinearVelocity(velocity);
    EXPECT_TRUE(body.GetBody()->IsAwake());
    EXPECT_FLOAT_EQ(body.GetBody()->GetLinearVelocity().x, 3.0f);
    EXPECT_FLOAT_EQ(body.GetBody()->GetLinearVelocity().y, -1.0f);
    // Read back through the wrapper the velocity is in pixels again: 3 * 30 = 90 and -1 * 30 =
    // -30.
    EXPECT_FLOAT_EQ(body.GetLinearVelocity().x, 90.0f);
    EXPECT_FLOAT_EQ(body.GetLinearVelocity().y, -30.0f);

    // A zero velocity still wakes a sleeping body.
    const float zero[2] = {0.0f, 0.0f};
    body.GetBody()->SetAwake(false);
    body.SetLinearVelocity(zero);
    EXPECT_TRUE(body.GetBody()->IsAwake());

    KestPhysicsStaticBody ground;
    ASSERT_NE(ground.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    // Box2D ignores a velocity set on a static body, so it reads back as zero.
    ground.SetLinearVelocity(velocity);
    EXPECT_EQ(ground.GetBody()->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(ground.GetBody()->GetLinearVelocity().y, 0.0f);
}

// Deactivate(true) clears motion and pending forces, puts the body to sleep, disables it and sets
// the group of its fixtures to -1; Activate enables and wakes it again. With false the body is
// disabled but keeps its velocity and is left awake.
TEST_F(PhysicsTest, DeactivateStopsEverythingAndActivateRestores)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    ASSERT_TRUE(body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0));
    // A second fixture, a sensor this time, so that the loops below show the filter change
    // reaching more than the first one.
    ASSERT_TRUE(body.CreateCircleFixture(0, 30, 10, 0, true, 0, 0, 1, 0, 0));
    body.SetCollisionFilter(4, 0xFF00, 3);
    b2Body* b = body.GetBody();
    b->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
    b->SetAngularVelocity(3.0f);
    // Box2D keeps forces and torques until the next step. If Deactivate cleared the velocities
    // alone, these would push the body off once it is active again.
    b->ApplyForceToCenter(b2Vec2(100.0f, 0.0f), true);
    b->ApplyTorque(50.0f, true);

    body.Deactivate(true);
    EXPECT_FALSE(b->IsAwake());
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(b->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(b->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(b->GetAngularVelocity(), 0.0f);
    // Fixtures that share a negative group do not collide with each other in Box2D. Category and
    // mask keep the values set above, since they are not set again on activation.
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
    {
        EXPECT_EQ(f->GetFilterData().groupIndex, -1);
        EXPECT_EQ(f->GetFilterData().categoryBits, 4);
        EXPECT_EQ(f->GetFilterData().maskBits, 0xFF00);
    }

    // The group becomes 0, not the 3 given to SetCollisionFilter above. A caller that relies on a
    // group of its own has to set it again after Activate.
    body.Activate();
    EXPECT_TRUE(b->IsAwake());
    EXPECT_TRUE(b->IsEnabled());
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        EXPECT_EQ(f->GetFilterData().groupIndex, 0);
    // The force and torque were cleared with the motion: a step without gravity leaves it still.
    StepFor(0.1f);
    EXPECT_EQ(b->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(b->GetAngularVelocity(), 0.0f);

    // Without a reset the body keeps its motion while it is disabled, and a sleeping one is woken.
    b->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    body.Deactivate(false);
    EXPECT_TRUE(b->IsAwake());
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 1.0f);
    body.Activate();
    // Box2D keeps sleeping and being disabled apart. The body is put to sleep here to show that
    // Deactivate(false) wakes it as well as disabling it.
    b->SetAwake(false);
    body.Deactivate(false);
    EXPECT_TRUE(b->IsAwake());
    EXPECT_FALSE(b->IsEnabled());
}

// A fixture's filter is set in Box2D as a whole, so changing just the group means carrying
// category and mask along. A chain has a front and a back fixture, and both have to change or one
// side would follow the old rule.
TEST_F(PhysicsTest, GroupIndexOfOneFixtureKeepsItsCategoryAndMask)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    KestStrongRef<KestPhysicsFixture> a(body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0).Get());
    const float points[] = {0, 0, 60, 0, 120, 30};
    KestStrongRef<KestPhysicsFixture> chain(body.CreateChainFixture(0, 0, points, 3, false, 0, 0, 0, 0, 0).Get());
    ASSERT_TRUE(a);
    ASSERT_TRUE(chain);
    // Called after the fixtures were made: it reaches the ones already on the body.
    body.SetCollisionFilter(8, 0x00F0, 0);
    EXPECT_EQ(FixtureCount(body.GetBody()), 3);  // the chain is solid from both sides: two chains

    a->SetGroupIndex(-1);
    EXPECT_EQ(a->GetGroupIndex(), -1);
    EXPECT_EQ(a->GetFixture()->GetFilterData().categoryBits, 8);
    EXPECT_EQ(a->GetFixture()->GetFilterData().maskBits, 0x00F0);
    // The chain is another fixture of the same body, so the change to the box must not show here.
    EXPECT_EQ(chain->GetGroupIndex(), 0);
    chain->SetGroupIndex(-1);
    EXPECT_EQ(chain->GetFixture()->GetFilterData().groupIndex, -1);
    EXPECT_EQ(chain->GetBackFixture()->GetFilterData().groupIndex, -1);
    EXPECT_EQ(chain->GetBackFixture()->GetFilterData().maskBits, 0x00F0);

    // The body's own call goes to all its fixtures, the chain's two included, and overwrites the
    // -1 set one by one above.
    body.SetGroupIndex(5);
    for (b2Fixture* f = body.GetBody()->GetFixtureList(); f; f = f->GetNext())
    {
        EXPECT_EQ(f->GetFilterData().groupIndex, 5);
        EXPECT_EQ(f->GetFilterData().categoryBits, 8);
    }
}

// ---------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, DestroyFixtureAnswersOnceAndForgetsTheName)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    // Held strongly, so the wrapper can still be asked after its fixture is gone. The next two are
    // weak and show the opposite case.
    KestStrongRef<KestPhysicsFixture> kept(body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0).Get());
    KestWeakRef<KestPhysicsFixture> other = body.CreateCircleFixture(0, 0, 10, 0, false, 0, 0, 1, 0, 0);
    const float square[] = {-30, -30, 30, -30, 30, 30, -30, 30};
    KestWeakRef<KestPhysicsFixture> loop = body.CreateLoopFixture(0, 0, square, 4, false, 0, 0, 0, 0, 0);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(loop);
    // Named fixtures are found by the hash of the name, so this same id has to be used for adding
    // and finding.
    const TypeId name(KestStringRef("FeetSensor").GetHash());
    ASSERT_TRUE(body.AddNamedFixture(name, KestStringRef("FeetSensor"), kept.Get()));
    EXPECT_EQ(body.FindNamedFixture(name), kept.Get());
    // One for the box, one for the circle and two for the loop.
    EXPECT_EQ(FixtureCount(body.GetBody()), 4);

    // The answer is 1 when a fixture was destroyed. The second call below gets 0 because the
    // wrapper, though alive, no longer has one.
    EXPECT_EQ(body.DestroyFixture(kept.Get()), 1);
    EXPECT_EQ(body.FindNamedFixture(name), nullptr);
    EXPECT_EQ(kept->GetFixture(), nullptr);
    // Without a fixture the group reads as -1, which is also a group a live fixture can have. It
    // does not tell by itself that the fixture is gone.
    EXPECT_EQ(kept->GetGroupIndex(), -1);
    EXPECT_EQ(FixtureCount(body.GetBody()), 3);
    EXPECT_EQ(body.DestroyFixture(kept.Get()), 0);

    // A wrapper only the body held goes with its fixture; both chains of a loop go.
    EXPECT_EQ(body.DestroyFixture(loop.Get()), 1);
    EXPECT_FALSE(loop);
    EXPECT_EQ(FixtureCount(body.GetBody()), 1);
    EXPECT_EQ(body.DestroyFixture(other.Get()), 1);
    EXPECT_FALSE(other);
    EXPECT_EQ(FixtureCount(body.GetBody()), 0);

    // A wrapper of another body is not destroyed through this one.
    KestPhysicsDynamicBody second;
    ASSERT_NE(second.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    KestStrongRef<KestPhysicsFixture> foreign(second.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0).Get());
    // The wrapper is alive and has a fixture, but it belongs to another body. Box2D may destroy a
    // fixture just through its own body, so the call has to refuse.
    EXPECT_EQ(body.DestroyFixture(foreign.Get()), 0);
    EXPECT_NE(foreign->GetFixture(), nullptr);
    EXPECT_EQ(FixtureCount(second.GetBody()), 1);
}

// Destroying a body in Box2D also destroys the joints on it, at either end, so pointers to those
// joints are dead afterwards. The wrapper must at the same time empty its fixture list and its
// names and cut the fixtures' links.
TEST_F(PhysicsTest, DestroyingTheBodyTakesItsJointsAndFixtures)
{
    KestPhysicsDynamicBody a;
    KestPhysicsDynamicBody b;
    ASSERT_NE(a.CreateBody("a", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    ASSERT_NE(b.CreateBody("b", nullptr, World(), 60.0f, 0.0f, 0.0f), nullptr);
    KestStrongRef<KestPhysicsFixture> kept(a.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0).Get());
    ASSERT_TRUE(b.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0));
    a.AddNamedFixture(TypeId("body"), KestStringRef("body"), kept.Get());
    b2RevoluteJointDef joint;
    // Joints are made straight in Box2D, so this anchor is in metres: x = 1 lies halfway between
    // the bodies at 0 and 60 / 30 = 2.
    joint.Initialize(a.GetBody(), b.GetBody(), b2Vec2(1.0f, 0.0f));
    ASSERT_NE(World()->CreateJoint(&joint), nullptr);
    b2DistanceJointDef distance;
    distance.Initialize(a.GetBody(), b.GetBody(), b2Vec2(0, 0), b2Vec2(2, 0));
    ASSERT_NE(World()->CreateJoint(&distance), nullptr);

    a.DestroyBox2DBody();
    EXPECT_EQ(a.GetBody(), nullptr);
    EXPECT_STREQ(a.GetTag(), "Invalid");
    EXPECT_EQ(World()->GetJointCount(), 0);
    EXPECT_EQ(World()->GetBodyCount(), 1);
    EXPECT_TRUE(a.GetNamedFixtures().empty());
    EXPECT_TRUE(a.GetFixtures().GetList().IsEmpty());
    EXPECT_EQ(kept->GetFixture(), nullptr);
    a.DestroyBox2DBody();  // nothing left to do

    // A managed, heap-owned body destroys its Box2D body with its last strong reference.
    KestPhysicsDynamicBody* heap = new KestPhysicsDynamicBody();
    // Both flags are set before the first strong reference is taken, and just for an object made
    // with new. The bodies on the stack in the other tests leave them alone, as they must not be
    // deleted by a reference.
    heap->m_bManaged = true;
    heap->m_bHeapOwned = true;
    KestStrongRef<KestPhysicsDynamicBody> holder(heap);
    ASSERT_NE(heap->CreateBody("heap", nullptr, World(), 0.0f, 0.0f, 0.0f), nullptr);
    ASSERT_TRUE(heap->CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0));
    EXPECT_EQ(World()->GetBodyCount(), 2);
    // Releases the last reference, so heap dangles from here on. Box2D's count drops from 2 to 1,
    // the remaining body being b's.
    holder.Reset();
    EXPECT_EQ(World()->GetBodyCount(), 1);
}

// ---------------------------------------------------------------------------
// Body counts and hooks
// ---------------------------------------------------------------------------

/// Reads the counts a physics world shows.
class CountVisitor : public PropertyVisitor
{
public:
    // Answers that values are being shown, not loaded, so the visited object's counts are read and
    // not replaced.
    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    // The empty overrides ignore their kind of property; just 32-bit integers, the type of the
    // body counts, leave a trace in the vectors below.
    void VisitCString(const TypeId*, const char*, const char*, char*) override {}
    void VisitString(const TypeId*, const char*, const char*, KestString*) override {}
    void VisitBool(const TypeId*, const char*, const char*, bool*, bool, bool) override {}
    void VisitInt8(const TypeId*, const char*, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override {}
    void VisitUInt8(const TypeId*, const char*, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void VisitInt32(const TypeId*, const char* name, const char*, int32_t* value, int32_t, int32_t, int32_t,
                    int32_t step) override
    {
        // Name, value and step are added together, so the same index in the three vectors belongs
        // to one property. The value is copied, since the pointer need not stay good after the
        // call.
        m_Names.push_back(name);
        m_Values.push_back(*value);
        m_Steps.push_back(step);
    }
    void VisitUInt32(const TypeId*, const char*, const char*, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void VisitInt64(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override {}
    void VisitUInt64(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void VisitFloat(const TypeId*, const char*, const char*, float*, float, float, float, float) override {}
    void VisitByteCount(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) override {}
    void VisitChildNode(const char*, KestNode*) override {}
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override {}
    void VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) override {}
    void VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) override {}

    std::vector<std::string> m_Names;
    std::vector<int32_t> m_Values;
    std::vector<int32_t> m_Steps;
};

TEST_F(PhysicsTest, ThePhysicsWorldCountsLiveBodiesByKind)
{
    // The fixture's own world is the newest one here and therefore the current one.
    EXPECT_EQ(PhysicsWorld::GetCurrent(), &m_Physics);
    EXPECT_EQ(*m_Physics.GetType(), TypeName("PhysicsWorld").id);
    KestPhysicsStaticBody ground;
    KestPhysicsStaticBody odd(7);  // not one of the three kinds: not counted
    KestPhysicsDynamicBody first;
    KestPhysicsDynamicBody second;
    KestPhysicsKinematicBody platform;
    ASSERT_NE(ground.CreateBody("g", nullptr, World(), 0, 0, 0), nullptr);
    ASSERT_NE(odd.CreateBody("o", nullptr, World(), 0, 0, 0), nullptr);
    ASSERT_NE(first.CreateBody("d1", nullptr, World(), 0, 0, 0), nullptr);
    ASSERT_NE(second.CreateBody("d2", nullptr, World(), 0, 0, 0), nullptr);
    ASSERT_NE(platform.CreateBody("k", nullptr, World(), 0, 0, 0), nullptr);
    ASSERT_NE(first.CreateBody("d1 again", nullptr, World(), 0, 0, 0), nullptr);  // replaced, still one body

    CountVisitor visitor;
    // Box2D holds five bodies at this point, but the counts add up to 1 + 2 + 1 = 4 because the
    // one of kind 7 is left out.
    m_Physics.VisitProperties(&visitor);
    EXPECT_EQ(visitor.m_Names,
              (std::vector<std::string>{"Num Static Bodies", "Num Dynamic Bodies", "Num Kinematic Bodies"}));
    EXPECT_EQ(visitor.m_Values, (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(visitor.m_Steps, (std::vector<int32_t>{0, 0, 0}));

    second.DestroyBox2DBody();
    platform.DestroyBox2DBody();
    EXPECT_EQ(m_Physics.GetBodyCount(0), 1);
    EXPECT_EQ(m_Physics.GetBodyCount(1), 1);
    EXPECT_EQ(m_Physics.GetBodyCount(2), 0);
    // Asking for an unknown kind gives 0, although a body of kind 7 is alive.
    EXPECT_EQ(m_Physics.GetBodyCount(7), 0);
}

// What the two hooks below heard. Both add to bodies, so that list shows creation and destruction
// in the order they happened.
struct HookRecord
{
    std::vector<std::string> created;
    std::vector<std::string> destroyed;
    std::vector<KestPhysicsBaseBody*> bodies;
};
// The hooks are plain function pointers that get a tag and a body, with no room for a context, so
// the record is reached through this global. It has to point at a live record while the hooks are
// installed.
HookRecord* s_Hooks = nullptr;

void RecordCreated(const char* tag, KestPhysicsBaseBody* body)
{
    s_Hooks->created.push_back(tag);
    s_Hooks->bodies.push_back(body);
}

void RecordDestroyed(const char* tag, KestPhysicsBaseBody* body)
{
    s_Hooks->destroyed.push_back(tag);
    s_Hooks->bodies.push_back(body);
}

TEST_F(PhysicsTest, HooksHearTheCreatorsTagAndTheDestroyersSource)
{
    HookRecord record;
    s_Hooks = &record;
    // The hooks are global to the process. The earlier ones are remembered and put back at the
    // end, so that tests run later do not call into a record that has gone.
    KestPhysicsBodyHook created = GetBodyCreatedHook();
    KestPhysicsBodyHook destroyed = GetBodyDestroyedHook();
    SetBodyCreatedHook(&RecordCreated);
    SetBodyDestroyedHook(&RecordDestroyed);
    {
        // The inner scope ends the body's life while the recording hooks and their record are
        // still in place.
        KestPhysicsDynamicBody body;
        body.CreateBody("Objects/Crate", nullptr, World(), 0, 0, 0);
        body.DestroyBox2DBody();
        body.DestroyBox2DBody();  // no body: no hook
        ASSERT_EQ(record.created, std::vector<std::string>{"Objects/Crate"});
        ASSERT_EQ(record.destroyed.size(), 1u);
        // The destroying hook gets the source file the destruction came from, not the body's tag.
        // Just the file name is looked for, since the path before it depends on where the code was
        // built.
        EXPECT_NE(record.destroyed[0].find("KestPhysicsBaseBody.cpp"), std::string::npos);
        EXPECT_EQ(record.bodies, (std::vector<KestPhysicsBaseBody*>{&body, &body}));
    }
    SetBodyCreatedHook(created);
    SetBodyDestroyedHook(destroyed);
    s_Hooks = nullptr;
}

// When a world goes first, its bodies' pointers would be left dangling. Deleting a PhysicsWorld
// therefore makes the wrappers drop their body, world and fixtures, and logs that some were still
// live.
TEST_F(PhysicsTest, BodiesOutlivingTheirWorldLetGoOfTheirBox2DBodies)
{
    KestTestLog log;
    PhysicsWorld* world = new PhysicsWorld(0.0f, -850.0f);
    // The newest world becomes the current one although the fixture's own is still there. After
    // the delete below the current world is null; it does not fall back to the older one.
    EXPECT_EQ(PhysicsWorld::GetCurrent(), world);
    // Gravity is scaled like lengths: -850 / 30 is about -28.3 metres per second squared.
    EXPECT_FLOAT_EQ(world->GetBox2DWorld()->GetGravity().y, -850.0f / 30.0f);
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, world->GetBox2DWorld(), 0, 0, 0), nullptr);
    KestStrongRef<KestPhysicsFixture> kept(body.CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0).Get());
    EXPECT_EQ(world->GetBodyCount(1), 1);
    delete world;
    EXPECT_EQ(PhysicsWorld::GetCurrent(), nullptr);
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetWorld(), nullptr);
    EXPECT_EQ(kept->GetFixture(), nullptr);
    EXPECT_TRUE(log.Contains("still live"));
    body.DestroyBox2DBody();  // touches nothing of the gone world

    // A Box2D world of one's own is let go of the same way.
    b2World* plain = new b2World(b2Vec2(0.0f, 0.0f));
    KestPhysicsKinematicBody mover;
    KestPhysicsStaticBody other;
    ASSERT_NE(mover.CreateBody("m", nullptr, plain, 0, 0, 0), nullptr);
    ASSERT_NE(other.CreateBody("o", nullptr, World(), 0, 0, 0), nullptr);
    // Returns how many bodies let go: just mover, because other lives in the fixture's world. The
    // call has to come before the delete, while the Box2D bodies still exist.
    EXPECT_EQ(KestPhysicsBaseBody::ForgetWorld(plain), 1);
    delete plain;
    EXPECT_EQ(mover.GetBody(), nullptr);
    EXPECT_NE(other.GetBody(), nullptr);
}

// ---------------------------------------------------------------------------
// Followers
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, FollowersStandWhereTheBodyIsAndOnlyTheFirstTurns)
{
    // The body links itself to this timer when it is constructed, which is why the timer is named
    // first.
    KestTimer* timer = m_Engine.GetTimer(2);
    timer->SetName(kTimerName);
    KestPhysicsDynamicBody body;
    EXPECT_EQ(body.GetTimerLink().GetTimer(), timer);
    const float quarter = 1.5707964f;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 300.0f, 60.0f, quarter), nullptr);
    // A body has two followers. Number 0 takes over place and angle, number 1 the place alone, and
    // any higher index gives null.
    KestPhysicsFollowerNode* turned = body.GetFollower(0);
    KestPhysicsFollowerNode* placed = body.GetFollower(1);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(body.GetFollower(2), nullptr);
    EXPECT_EQ(turned->GetOwnerBody(), &body);
    EXPECT_FLOAT_EQ(turned->GetWorldPosition()[0], 300.0f);
    EXPECT_FLOAT_EQ(turned->GetWorldPosition()[1], 60.0f);
    // The side row of a quarter turn points along +y.
    EXPECT_NEAR(turned->GetWorldMatrix().m[0], 0.0f, 1e-5f);
    // The first row of the matrix is (cos, sin) of the angle, which for a quarter turn is (0, 1).
    // The other follower keeps 1 in its first cell because it does not turn.
    EXPECT_NEAR(turned->GetWorldMatrix().m[1], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(placed->GetWorldPosition()[0], 300.0f);
    EXPECT_FLOAT_EQ(placed->GetWorldMatrix().m[0], 1.0f);

    // The engine's timer 2 brings the followers to the body.
    body.GetBody()->SetTransform(b2Vec2(2.0f, 3.0f), quarter);
    // The body was moved behind the wrapper's back, through Box2D, so the followers catch up just
    // when the timer ticks: x is 2 * 30 = 60 and y is 3 * 30 = 90.
    timer->Update(kStep);
    EXPECT_FLOAT_EQ(turned->GetWorldPosition()[0], 60.0f);
    EXPECT_FLOAT_EQ(placed->GetWorldPosition()[1], 90.0f);

    // The rotation rows are rebuilt only when the body turned.
    turned->GetLocalMatrix()->m[2] = 0.25f;  // a mark the rebuild would clear
    // The angle is the same as before, so the place is updated to 4 * 30 = 120 while the mark in
    // the rotation survives. The next move changes the angle, and the rebuild wipes the mark.
    body.GetBody()->SetTransform(b2Vec2(4.0f, 3.0f), quarter);
    timer->Update(kStep);
    EXPECT_FLOAT_EQ(turned->GetWorldPosition()[0], 120.0f);
    EXPECT_EQ(turned->GetLocalMatrix()->m[2], 0.25f);
    body.GetBody()->SetTransform(b2Vec2(4.0f, 3.0f), 0.0f);
    timer->Update(kStep);
    EXPECT_EQ(turned->GetLocalMatrix()->m[2], 0.0f);
    EXPECT_FLOAT_EQ(turned->GetLocalMatrix()->m[0], 1.0f);

    // A sleeping body leaves its followers but still takes the message.
    body.GetBody()->SetTransform(b2Vec2(5.0f, 5.0f), 0.0f);
    body.GetBody()->SetAwake(false);
    // Setting a transform does not wake a Box2D body, so it is still asleep here. The answer is 1
    // because the message was taken, even though the followers stay at 120.
    EXPECT_EQ(body.HandleMessage(&kTimerName, &kTime), 1);
    EXPECT_FLOAT_EQ(turned->GetWorldPosition()[0], 120.0f);
    const TypeId other('r', 'e', 'f', 'r');
    EXPECT_EQ(body.HandleMessage(&kTimerName, &other), 0);

    // SetTransform moves the body and its followers at once.
    EXPECT_EQ(body.SetTransform(150.0f, 30.0f, 0.0f), 1);
    // 150 / 30 = 5. No timer tick comes between the call and these checks, so SetTransform itself
    // must have placed the followers.
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(placed->GetWorldPosition()[0], 150.0f);
    EXPECT_FLOAT_EQ(placed->GetWorldPosition()[1], 30.0f);

    body.DestroyBox2DBody();
    EXPECT_EQ(body.HandleMessage(&kTimerName, &kTime), 0);
}

TEST_F(PhysicsTest, PlayingAFollowerBringsTheBodyToItsParentsPlace)
{
    // Normally the follower goes where the body is. Starting to play turns this round once: the
    // body is brought to where the follower's parent stands, and from then on the follower trails
    // the body again.
    KestSceneNode parent;
    parent.SetPosition(50.0f, 20.0f, 0.0f);
    KestPhysicsDynamicBody body;
    ASSERT_NE(body.CreateBody("t", nullptr, World(), 0.0f, 0.0f, 0.3f), nullptr);
    KestPhysicsFollowerNode* follower = body.GetFollower(0);
    follower->SetParent(&parent);
    KestSceneNode child;
    child.SetParent(follower);

    // Playing the parent runs down through the follower to the child. The body keeps its angle of
    // 0.3 and takes just the place, 50 / 30 and 20 / 30 metres.
    parent.Play();
    EXPECT_EQ(follower->GetState(), kSceneNodePlaying);
    EXPECT_EQ(child.GetState(), kSceneNodePlaying);
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 50.0f / 30.0f);
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().y, 20.0f / 30.0f);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 0.3f, 1e-5f);
    EXPECT_NEAR(follower->GetWorldPosition()[0], 50.0f, 1e-4f);

    // Playing again while playing does not move the body.
    body.SetTransform(100.0f, 0.0f, 0.3f);
    // The follower is already playing, so this call changes nothing and the body keeps the place
    // it was just given.
    follower->Play();
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 100.0f / 30.0f);
    // A child of the follower stands in the follower's world space.
    EXPECT_NEAR(child.GetWorldPosition()[0], 100.0f, 1e-4f);

    // After a stop, playing counts as a new start, and the body goes back to the parent's 50
    // pixels.
    follower->Stop();
    follower->Play();
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 50.0f / 30.0f);

    // Both ends of this link are locals, one inside the body and one on the stack; it is undone
    // before they are destroyed.
    follower->SetParent(nullptr);
}

TEST_F(PhysicsTest, TheFollowerIsASceneNodeTypeAndThePhysicsModuleTicks)
{
    // The registry is shared by the whole process, so the type may already be in it when this test
    // runs; registering is tried just when it is not.
    if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestPhysicsFollowerNode::StaticType()))
    {
        EXPECT_TRUE(KestPhysicsFollowerNode::RegisterType());
    }
    EXPECT_TRUE(IsSceneNodeType(TypeId('p', 'p', 's', 'n')));

    // The module is a single shared object: asking again gives the same pointer. It is therefore
    // left as it was found at the end of this test.
    KestPhysicsModule* module = GetPhysicsModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetPhysicsModule(), module);
    EXPECT_EQ(*module->GetType(), TypeId('p', 'h', 'y', 'm'));
    EXPECT_EQ(module->GetTimerLink().GetTimer(), m_Engine.GetTimer(2));
    EXPECT_EQ(module->HandleMessage(&kTimerName, &kTime), 1);
    const TypeId other('h', 'i', 'd', 'e');
    EXPECT_EQ(module->HandleMessage(&kTimerName, &other), 0);
    KestSceneNode debugDrawing;
    debugDrawing.SetParent(module->GetDebugSceneNode());
    EXPECT_EQ(module->GetDebugSceneNode()->GetChildCount(), 1);
    // The module and its debug node outlive this test, so the local node has to be taken out
    // before it goes.
    debugDrawing.SetParent(nullptr);
}

// ---------------------------------------------------------------------------
// Chains collide from both sides
// ---------------------------------------------------------------------------

TEST_F(PhysicsTest, ChainsAndLoopsAreSolidFromBothSides)
{
    PhysicsWorld world(0.0f, -300.0f);  // -10 m/s²
    KestPhysicsStaticBody ground;
    ASSERT_NE(ground.CreateBody("g", nullptr, world.GetBox2DWorld(), 0.0f, 0.0f, 0.0f), nullptr);
    // The points are relative to the offset given to each Create call. The line lies at y 300, and
    // the square around (0, -300) reaches from -450 up to -150.
    const float line[] = {-300.0f, 0.0f, 0.0f, 0.0f, 300.0f, 0.0f};
    KestWeakRef<KestPhysicsFixture> chain = ground.CreateChainFixture(0.0f, 300.0f, line, 3, false, 0.5f, 0.0f, 0.0f, 2, 0);
    const float square[] = {-150.0f, -150.0f, 150.0f, -150.0f, 150.0f, 150.0f, -150.0f, 150.0f};
    KestWeakRef<KestPhysicsFixture> loop = ground.CreateLoopFixture(0.0f, -300.0f, square, 4, false, 0.5f, 0.0f, 0.0f, 2, 0);
    ASSERT_TRUE(chain);
    ASSERT_TRUE(loop);
    EXPECT_TRUE(chain->IsChain());
    EXPECT_EQ(chain->GetFixture()->GetShape()->GetType(), b2Shape::e_chain);
    // Either of the two Box2D fixtures leads back to the one wrapper, so a contact finds it from
    // whichever side the chain was hit.
    EXPECT_EQ(KestPhysicsFixture::FromBox2D(chain->GetBackFixture()), chain.Get());
    EXPECT_FLOAT_EQ(chain->GetCentreY(), 10.0f);
    EXPECT_FLOAT_EQ(chain->GetFixture()->GetShape()->m_radius, 0.01f);

    // Start and resting places are in pixels. A gravity scale of -1 makes a ball fall upwards,
    // which tests the underside of the chain.
    struct Ball
    {
        const char* where;
        float x, y, gravityScale, restY;
    };
    // Resting heights: the chain at y 300 and the loop's top (-150) and bottom (-450), radius 15.
    const Ball balls[] = {
        {"above the chain", -100.0f, 360.0f, 1.0f, 315.0f},
        {"below the chain", 100.0f, 240.0f, -1.0f, 285.0f},
        {"inside the loop", 0.0f, -300.0f, 1.0f, -435.0f},
        {"above the loop", 0.0f, -90.0f, 1.0f, -135.0f},
    };
    // One ball for each row above; they lie far enough apart not to disturb one another.
    KestPhysicsDynamicBody bodies[4];
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(bodies[i].CreateBody("ball", nullptr, world.GetBox2DWorld(), balls[i].x, balls[i].y, 0.0f), nullptr);
        ASSERT_TRUE(bodies[i].CreateCircleFixture(0, 0, 15.0f, 0, false, 0.5f, 0.0f, 1.0f, 0, 0));
        bodies[i].GetBody()->SetGravityScale(balls[i].gravityScale);
    }
    // Three seconds. The longest drop, inside the loop from -300 to -435, is 135 pixels and takes
    // about one second at 300 pixels per second squared, so the balls have time to settle.
    for (int step = 0; step < 180; ++step)
        ASSERT_TRUE(world.Step(kStep));
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(balls[i].where);
        // Resting heights are a surface plus or minus the radius: 300 + 15, 300 - 15, -450 + 15
        // and -150 + 15. The 1.5 pixels of tolerance leave room for the skins and for the little
        // overlap Box2D allows.
        EXPECT_NEAR(bodies[i].GetBody()->GetPosition().y * 30.0f, balls[i].restY, 1.5f);
    }
}

// ---------------------------------------------------------------------------
// Contacts reach the wrappers; the world refuses changes while it steps
// ---------------------------------------------------------------------------

/// A contact listener as the game's world state has one: it finds the wrappers through the
/// fixtures' user data and reports the events their flags ask for.
class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override { Report(contact, kContactEventBeginContact, "begin"); }
    void EndContact(b2Contact* contact) override { Report(contact, kContactEventEndContact, "end"); }

    std::vector<std::string> m_Events;
    // Runs inside Box2D's step, while the world is locked, so what it asks of bodies is refused or
    // put off until the step ends.
    std::function<void(KestPhysicsFixture*)> m_OnBegin;

private:
    // Looks at the contact once from each side. A side is written down when its own wrapper asks
    // for the event, so one contact can give no line, one or two.
    void Report(b2Contact* contact, int type, const char* what)
    {
        b2Fixture* sides[2] = {contact->GetFixtureA(), contact->GetFixtureB()};
        for (int i = 0; i < 2; ++i)
        {
            KestPhysicsFixture* mine = KestPhysicsFixture::FromBox2D(sides[i]);
            FakeObject* object = ObjectOf(sides[i]->GetBody());
            FakeObject* other = ObjectOf(sides[1 - i]->GetBody());
            // Both bodies need user data, since the line names both. A wrapper that asks for the
            // event stays silent when the other body has none.
            if (!mine || !object || !other || !mine->HasContactEvent(type))
                continue;
            m_Events.push_back(std::string(what) + " " + object->name + " touches " + other->name);
            // The line is stored before the callback runs. The loop may still go on to the other
            // side afterwards, so the fixtures and bodies of this contact must outlive the
            // callback.
            if (type == kContactEventBeginContact && m_OnBegin)
                m_OnBegin(mine);
        }
    }
};

TEST_F(PhysicsTest, ContactsReachTheWrappersWhoseFlagsAskForThem)
{
    PhysicsWorld world(0.0f, -300.0f);
    RecordingListener listener;
    // Box2D keeps just the pointer, and the listener is a local that goes before the world, so it
    // is taken off again at the end.
    world.GetBox2DWorld()->SetContactListener(&listener);
    FakeObject floorObject = {"floor"};
    FakeObject crateObject = {"crate"};
    KestPhysicsStaticBody floor;
    KestPhysicsDynamicBody crate;
    ASSERT_NE(floor.CreateBody("floor", &floorObject, world.GetBox2DWorld(), 0, 0, 0), nullptr);
    // The crate's lower edge is at 60 - 15 = 45 and the floor's top at 15. Falling those 30 pixels
    // takes about half a second, well within the 60 steps below.
    ASSERT_NE(crate.CreateBody("crate", &crateObject, world.GetBox2DWorld(), 0, 60, 0), nullptr);
    KestWeakRef<KestPhysicsFixture> floorFixture =
        floor.CreateBoxFixture(0, 0, 300, 15, 0, false, 0.5f, 0, 0, GetCollisionTypeBit("Solid"), 0);
    ASSERT_TRUE(floorFixture);
    // Just the floor asks for events; the crate's flags are 0. That is why there is a line from
    // the floor's side and none from the crate's.
    floorFixture->SetContactEvents(true, true, false, false);
    ASSERT_TRUE(crate.CreateBoxFixture(0, 0, 15, 15, 0, false, 0.5f, 0, 1, 0, 0));

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(world.Step(kStep));
    // One line after a whole second: while the crate rests, the contact goes on and does not begin
    // anew.
    EXPECT_EQ(listener.m_Events, std::vector<std::string>{"begin floor touches crate"});
    EXPECT_EQ(floorFixture->GetCollisionTypeBits(), 2);

    // Lifted away (and woken: a sleeping pair keeps its contact).
    crate.SetTransform(0.0f, 300.0f, 0.0f);
    crate.GetBody()->SetAwake(true);
    // The end is reported in the next step, when Box2D looks at the pair again, not at the moment
    // the crate is moved.
    ASSERT_TRUE(world.Step(kStep));
    EXPECT_EQ(listener.m_Events, (std::vector<std::string>{"begin floor touches crate", "end floor touches crate"}));
    world.GetBox2DWorld()->SetContactListener(nullptr);
}

/// A crate resting on a floor in a world of its own, the floor reporting its contacts.
struct RestingCrate
{
    // Lets the crate land: its lower edge starts at 31 - 15 = 16, one pixel above the floor's top
    // at 15, with a sideways push of 40 pixels per second. After the 60 steps the contact has
    // begun.
    RestingCrate() : world(0.0f, -300.0f)
    {
        world.GetBox2DWorld()->SetContactListener(&listener);
        floor.CreateBody("floor", &floorObject, world.GetBox2DWorld(), 0, 0, 0);
        floor.CreateBoxFixture(0, 0, 300, 15, 0, false, 0.5f, 0, 0, 2, 0)->SetContactEvents(true, true, false, false);
        crate.CreateBody("crate", &crateObject, world.GetBox2DWorld(), 0, 31, 0);
        crate.CreateBoxFixture(0, 0, 15, 15, 0, false, 0.1f, 0, 1, 0, 0);
        const float slide[2] = {40.0f, 0.0f};
        crate.SetLinearVelocity(slide);
        Step(60);
    }
    // The world is declared first and so destroyed last. Taking the listener off here keeps the
    // world from holding a pointer to one that is already gone.
    ~RestingCrate() { world.GetBox2DWorld()->SetContactListener(nullptr); }

    void Step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            world.Step(kStep);
    }
    int Touching()
    {
        int touching = 0;
        for (b2ContactEdge* edge = crate.GetBody()->GetContactList(); edge; edge = edge->next)
            touching += edge->contact->IsTouching() ? 1 : 0;
        return touching;
    }

    // The order of these members matters: the bodies go before the objects they name, then the
    // listener, then the world, so the wrappers let go while their world still exists.
    PhysicsWorld world;
    RecordingListener listener;
    FakeObject floorObject = {"floor"};
    FakeObject crateObject = {"crate"};
    KestPhysicsStaticBody floor;
    KestPhysicsDynamicBody crate;
};

// Two scenes are built alike and stepped alike, so they run the same simulation. One gets its
// contacts rebuilt, the other is disabled and enabled, and any difference afterwards comes from
// those calls.
TEST_F(PhysicsTest, RebuildingContactsDoesWhatReenablingTheBodyDoesAndKeepsItsProxies)
{
    RestingCrate rebuilt;
    RestingCrate reenabled;
    ASSERT_EQ(rebuilt.listener.m_Events, std::vector<std::string>{"begin floor touches crate"});
    ASSERT_EQ(rebuilt.Touching(), 1);

    KestPhysicsRebuildContacts(rebuilt.crate.GetBody());
    reenabled.crate.GetBody()->SetEnabled(false);
    reenabled.crate.GetBody()->SetEnabled(true);
    const std::vector<std::string> ended = {"begin floor touches crate", "end floor touches crate"};
    // The end is reported inside the call itself, before another step. Disabling a body does the
    // same, as it destroys the body's contacts at once.
    EXPECT_EQ(rebuilt.listener.m_Events, ended);
    EXPECT_EQ(reenabled.listener.m_Events, ended);
    EXPECT_TRUE(rebuilt.crate.GetBody()->IsEnabled());
    EXPECT_EQ(rebuilt.Touching(), 0);

    // The pairs still touching begin again at the next step, and the crate slides on as the
    // re-enabled one does.
    rebuilt.Step(1);
    reenabled.Step(1);
    const std::vector<std::string> again = {"begin floor touches crate", "end floor touches crate",
                                            "begin floor touches crate"};
    EXPECT_EQ(rebuilt.listener.m_Events, again);
    EXPECT_EQ(reenabled.listener.m_Events, again);
    EXPECT_EQ(rebuilt.Touching(), 1);
    rebuilt.Step(30);
    reenabled.Step(30);
    const b2Vec2 a = rebuilt.crate.GetBody()->GetPosition();
    const b2Vec2 b = reenabled.crate.GetBody()->GetPosition();
    // The whole path has to agree, not just the events, so both scenes are compared after the same
    // number of steps.
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(rebuilt.crate.GetBody()->GetLinearVelocity().x, reenabled.crate.GetBody()->GetLinearVelocity().x);
    // Equal counts show that the rebuild neither lost a proxy of the broad phase nor left an extra
    // one.
    EXPECT_EQ(rebuilt.world.GetBox2DWorld()->GetProxyCount(), reenabled.world.GetBox2DWorld()->GetProxyCount());
}

TEST_F(PhysicsTest, RebuildingContactsLeavesABodyWithoutContactsAndRefusesInsideAStep)
{
    RestingCrate scene;
    // A null body is accepted and does nothing.
    KestPhysicsRebuildContacts(nullptr);
    scene.crate.SetTransform(0.0f, 600.0f, 0.0f);
    scene.crate.GetBody()->SetAwake(true);  // a sleeping pair keeps its contact
    // Box2D drops the contact in this step, because the lifted crate's bounds no longer meet the
    // floor's.
    scene.Step(1);
    ASSERT_EQ(scene.crate.GetBody()->GetContactList(), nullptr);
    // With no contact on the body there is nothing to end, so the rebuild must not add a line.
    const size_t events = scene.listener.m_Events.size();
    KestPhysicsRebuildContacts(scene.crate.GetBody());
    EXPECT_EQ(scene.listener.m_Events.size(), events);
    EXPECT_EQ(scene.crate.GetBody()->GetContactList(), nullptr);

    // Inside a step the contacts cannot be ended: they are kept, with a log line.
    RestingCrate stepping;
    KestTestLog log;
    int kept = 0;
    // Set after the scene has settled, so the first landing has not called it. It waits for a new
    // contact to begin, which happens inside a step.
    stepping.listener.m_OnBegin = [&](KestPhysicsFixture*) {
        KestPhysicsRebuildContacts(stepping.crate.GetBody());
        // Adds 1 if the contact is still on the body after the refused rebuild. The final value of
        // 1 also shows that the callback ran once.
        kept += stepping.crate.GetBody()->GetContactList() ? 1 : 0;
    };
    // Disabling destroys the existing contact, so the next step begins a new one and brings the
    // callback about.
    stepping.crate.GetBody()->SetEnabled(false);
    stepping.crate.GetBody()->SetEnabled(true);
    stepping.Step(1);
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(log.Contains("the world is stepping"));
}

// While Box2D steps, its world is locked. Calls that must give a result at once, such as making a
// body, are refused with a log line; calls that take something away or switch it off are accepted
// and carried out when the step is over. The callback below tries both sorts from inside a
// contact.
TEST_F(PhysicsTest, ChangesMadeInsideAStepWaitForItsEnd)
{
    PhysicsWorld world(0.0f, -300.0f);
    RecordingListener listener;
    world.GetBox2DWorld()->SetContactListener(&listener);
    FakeObject floorObject = {"floor"};
    FakeObject crateObject = {"crate"};
    FakeObject ballObject = {"ball"};
    KestPhysicsStaticBody floor;
    ASSERT_NE(floor.CreateBody("floor", &floorObject, world.GetBox2DWorld(), 0, 0, 0), nullptr);
    KestWeakRef<KestPhysicsFixture> floorFixture = floor.CreateBoxFixture(0, 0, 300, 15, 0, false, 0, 0, 0, 2, 0);
    floorFixture->SetContactEvents(true, true, false, false);
    KestPhysicsDynamicBody* crate = new KestPhysicsDynamicBody();
    // Made to be deleted by its last strong reference, so that the test can drop that reference in
    // the middle of a step.
    crate->m_bManaged = true;
    crate->m_bHeapOwned = true;
    KestStrongRef<KestPhysicsDynamicBody> crateHolder(crate);
    // Crate and ball start with their lower edges at 45 - 15 = 30, so both have 15 pixels to fall
    // to the floor's top at 15.
    ASSERT_NE(crate->CreateBody("crate", &crateObject, world.GetBox2DWorld(), -60, 45, 0), nullptr);
    KestWeakRef<KestPhysicsFixture> crateFixture = crate->CreateBoxFixture(0, 0, 15, 15, 0, false, 0, 0, 1, 0, 0);
    crateFixture->SetContactEvents(true, true, false, false);
    KestPhysicsDynamicBody ball;
    ASSERT_NE(ball.CreateBody("ball", &ballObject, world.GetBox2DWorld(), 60, 45, 0), nullptr);
    KestWeakRef<KestPhysicsFixture> ballFixture = ball.CreateCircleFixture(0, 0, 15, 0, false, 0, 0, 1, 0, 0);

    KestTestLog log;
    int refused = 0;
    listener.m_OnBegin = [&](KestPhysicsFixture* fixture) {
        // The floor reports contacts too, with the crate and with the ball; just the crate's own
        // report may set off what follows.
        if (fixture != crateFixture.Get())
            return;
        // What a game object does when it dies on touching the floor.
        KestPhysicsDynamicBody probe;
        // The three calls that are refused each add 1: no body, no fixture and a transform
        // answered with 0.
        refused += probe.CreateBody("late", nullptr, world.GetBox2DWorld(), 0, 0, 0) == nullptr;
        refused += ball.CreateBoxFixture(0, 0, 5, 5, 0, false, 0, 0, 1, 0, 0) ? 0 : 1;
        refused += ball.SetTransform(0, 500, 0) == 0;
        ball.Deactivate(true);
        // The answer is already 1 although the fixture goes just after the step: the request has
        // been accepted.
        EXPECT_EQ(ball.DestroyFixture(ballFixture.Get()), 1);
        crateHolder.Reset();  // the crate's last reference goes inside the step
        // Floor, crate and ball are still there. The crate's wrapper has been let go, but its
        // Box2D body must last until the step is over, since Box2D is still working with it.
        EXPECT_EQ(world.GetBox2DWorld()->GetBodyCount(), 3);
    };
    // Stops after the step in which the callback dropped the crate; 60 steps are ample for such a
    // short fall.
    for (int i = 0; i < 60 && crateHolder; ++i)
        ASSERT_TRUE(world.Step(kStep));

    EXPECT_FALSE(crateHolder);
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(log.Contains("the world is stepping"));
    // After the step: the crate's body is gone, the ball is disabled and has lost its fixture.
    EXPECT_EQ(world.GetBox2DWorld()->GetBodyCount(), 2);
    EXPECT_FALSE(ball.GetBody()->IsEnabled());
    EXPECT_EQ(FixtureCount(ball.GetBody()), 0);
    // Nothing is left waiting: what was put off has been carried out by the end of that same step.
    EXPECT_EQ(KestPhysicsCountDeferred(world.GetBox2DWorld()), 0);
    EXPECT_NE(std::find(listener.m_Events.begin(), listener.m_Events.end(), "begin floor touches crate"),
              listener.m_Events.end());
    // A few more steps show that the world runs on after the changes that were put off.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(world.Step(kStep));
    world.GetBox2DWorld()->SetContactListener(nullptr);
}
} // namespace
