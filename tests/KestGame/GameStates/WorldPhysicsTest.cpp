// The World's physics: contacts to both owners by their events, the pre-solve order and its
// group -1 rule, contact records, forgotten fixtures, ray casts and joints.

#include "KestGame/GameStates/WorldPhysics.h"

#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

/// Every hook call, in order, over all recorders.
std::vector<std::string>& Calls()
{
    // A function-local static, built at the first call and shared by all recorders of a test.
    // SetUp empties it, so one test's calls don't reach the next.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

/// A dynamic object that records its contact hooks and answers pre-solve as told.
class Recorder : public DynamicPhysicsGameObject
{
public:
    void OnBeginContact(GameObject* other, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override
    {
        Calls().push_back(m_Label + ":begin");
        m_LastOther = other;
    }
    void OnEndContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override
    {
        Calls().push_back(m_Label + ":end");
    }
    void OnIntersection(GameObject* other, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override
    {
        // The downcast holds because the game objects put in these worlds all come from Make,
        // which builds Recorders. A null other is written as "-".
        Calls().push_back(m_Label + ":intersect:" + (other ? static_cast<Recorder*>(other)->m_Label : "-"));
        // The hook runs after the call is recorded. A hook that destroys a body therefore still
        // leaves the call that triggered it in the list, which the destroy-during-dispatch test
        // relies on.
        if (m_OnIntersection)
            m_OnIntersection(this);
    }
    int ShouldCollideWith(GameObject* other) override
    {
        Calls().push_back(m_Label + ":should:" + static_cast<Recorder*>(other)->m_Label);
        // The answer is a member so that one object can be told to refuse while the other agrees;
        // the order of both questions can still be read from the list.
        return m_bCollides ? 1 : 0;
    }
    int OnPreSolve(GameObject*, KestPhysicsFixture* own, KestPhysicsFixture*, b2Contact* contact,
                   const b2Manifold*) override
    {
        Calls().push_back(m_Label + ":presolve");
        // Whether own wraps fixture A tells the record which side of the contact is this object's.
        // That is why the same contact gives the character an own normal of +1 in y and the box
        // above it one of -1.
        if (MakePhysicsContactRecord(contact, own->Wraps(contact->GetFixtureA()), &m_Record))
        {
            // Both values are written back even when a test leaves them alone, so a plain Recorder
            // sets the tangent speed and restitution of its contacts to 0.
            m_Record.tangentSpeed = m_TangentSpeed;
            m_Record.restitution = m_Restitution;
            ApplyPhysicsContactRecord(m_Record);
        }
        // Leaving the group comes after the record is written back and before the answer returns.
        // The caller thus sees a refusal together with group -1, the combination that keeps the
        // character from being asked.
        if (m_bLeaveGroup)
            own->SetGroupIndex(-1);
        return m_Answer;
    }

    std::string m_Label;
    int m_Answer = 1;
    float m_TangentSpeed = 0.0f;
    float m_Restitution = 0.0f;
    bool m_bLeaveGroup = false;
    bool m_bCollides = true;
    std::function<void(Recorder*)> m_OnIntersection;
    GameObject* m_LastOther = nullptr;
    PhysicsContactRecord m_Record = {};
};

/// A primitive resource that is ready once built, so that a lines node bound to it can play.
class ReadyPrimitive : public KestPrimitiveResource
{
public:
    int BuildData(int) override
    {
        // The state is set inside the build itself, so a lines node can be created and played on
        // the next line without waiting for a load.
        SetLoadState(kResourceLoadReady);
        return 1;
    }
};

std::string Entity(const char* category, const char* events = "")
{
    // The category is the caller's choice but the mask is fixed, so Terrain, Character and
    // GameObjectHandle boxes all meet one another. The events text sits inside the Entity element;
    // left empty, it gives the hooks their defaults.
    return std::string("<Entity Type='Box' Name='Box' Width='20' Height='20' Density='1'>") +
           "<CategoryBits><Bit Type='" + category + "'/></CategoryBits>"
           "<MaskBits><Bit Type='Terrain'/><Bit Type='Character'/><Bit Type='GameObjectHandle'/></MaskBits>" +
           events + "</Entity>";
}

// Holds one physics world without a game around it. Make puts Recorders into that world, a test
// steps or queries it directly, and the expectations read the shared call list or the world's own
// state.
class WorldPhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type registrations come before any definition is read, since Make turns XML type
        // names into objects.
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        Calls().clear();
        // The services point at this fixture's world, so bodies built from definitions land in
        // m_Physics, the world the tests step.
        m_Services.m_World = TestWorldToken();
        m_Services.m_Physics = m_Physics.GetBox2DWorld();
    }
    void TearDown() override { Clear(); }

    void Clear()
    {
        for (KestStrongRef<Recorder>& object : m_Objects)
        {
            // The object is taken off the layer while the layer, the services and the physics
            // world still exist; only then does the strong reference go.
            object->LeaveFollower();
            object->SetParent(nullptr);
        }
        m_Objects.clear();
    }

    // Builds a Recorder from an entity's XML and brings it into the level, body included. The
    // returned pointer is borrowed: m_Objects holds the reference, so it is good until Clear. The
    // category argument belongs to the object and is separate from the category bits in the XML,
    // so a character needs both.
    Recorder* Make(const char* label, const std::string& entity, float x, float y, uint32_t category = 1)
    {
        TestDefinition<PhysicsGameObjectInfo>* definition = new TestDefinition<PhysicsGameObjectInfo>();
        definition->ReadXml(("<Definition><Physics><Body>" + entity + "</Body></Physics></Definition>").c_str());
        Recorder* object = new Recorder();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        object->m_Label = label;
        object->SetCategoryBits(category);
        // The reference is taken before the object is parented, bound and entered, so it is held
        // throughout those calls.
        m_Objects.emplace_back(object);
        object->SetParent(&m_Layer);
        // The position is set before the definition is bound. The tests count on the body being at
        // (x, y) from the first step on.
        object->SetPosition(x, y);
        definition->Bind(object, "test");
        object->Refresh(TestWorldToken(), nullptr);
        object->OnLevelEnter(TestWorldToken(), nullptr);
        // Without gravity an object stays where it was put until a test moves it or a contact
        // pushes it, so distances can be worked out from the numbers given to Make.
        object->GetBox2DBody()->SetGravityScale(0.0f);
        return object;
    }

    KestPhysicsFixture* FixtureOf(Recorder* object)
    {
        // Box2D puts a new fixture at the head of the list, so this finds the wrapped fixture only
        // while it is the newest. A test that adds a raw fixture must fetch this one first.
        return KestPhysicsFixture::FromBox2D(object->GetBox2DBody()->GetFixtureList());
    }

    int Count(const std::string& call)
    {
        // Whole strings are compared, so "a:end" counts neither "b:end" nor a longer entry.
        int count = 0;
        for (const std::string& each : Calls())
            count += each == call ? 1 : 0;
        return count;
    }

    WorldPhysics m_Physics{0.0f, 0.0f};
    TestGameObjectServices m_Services;
    KestSceneNode m_Layer;
    std::vector<KestStrongRef<Recorder>> m_Objects;
};

} // namespace

TEST_F(WorldPhysicsTest, BeginAndEndReachEachOwnerWhoseFixtureWantsThem)
{
    // The boxes are 20 wide and their centres 15 apart, so they overlap by 5 and touch in the
    // first step. Only b's fixture turns the begin event off.
    Recorder* a = Make("a", Entity("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Entity("Terrain", "<VolumeOfInterestFunctions BeginContact='false'/>"), 15.0f, 0.0f);
    m_Physics.Step(1.0f / 60.0f);
    EXPECT_EQ(1, Count("a:begin"));
    EXPECT_EQ(0, Count("b:begin"));
    EXPECT_EQ(b, a->m_LastOther);

    // 200 apart is far beyond the width of 20, so the next step ends the contact. b still hears of
    // it, because its XML switched off the begin and not the end.
    const float apart[2] = {200.0f, 0.0f};
    b->SetPosition2D(apart);
    m_Physics.Step(1.0f / 60.0f);
    EXPECT_EQ(1, Count("a:end"));
    EXPECT_EQ(1, Count("b:end"));
}

TEST_F(WorldPhysicsTest, PreSolveAsksTheCharacterLastAndNoOneAfterARefusalThatLeftTheGroup)
{
    // Which side Box2D calls fixture A can depend on the order of creation. Running both orders
    // shows that "character last" comes from the rule and not from the contact's own order.
    for (int characterFirstMade = 0; characterFirstMade < 2; ++characterFirstMade)
    {
        // The previous round's bodies must go before the new ones are made at the same places, or
        // they would touch and add calls of their own.
        Clear();
        Calls().clear();
        Recorder* character = nullptr;
        if (characterFirstMade)
            character = Make("c", Entity("Character"), 0.0f, 0.0f, kCategoryCharacter);
        Recorder* box = Make("o", Entity("Terrain"), 0.0f, 15.0f);
        if (!characterFirstMade)
            character = Make("c", Entity("Character"), 0.0f, 0.0f, kCategoryCharacter);
        // The box starts 15 above the character, overlapping by 5, and moves down into it so that
        // the contact is solved.
        const float down[2] = {0.0f, -30.0f};
        box->GetBodyNode()->SetLinearVelocity(down);
        m_Physics.Step(1.0f / 60.0f);
        ASSERT_GE(Calls().size(), 2u);
        // The list also holds filter questions and begin calls, so the pre-solve calls are picked
        // out before their order is checked.
        std::vector<std::string> presolves;
        for (const std::string& call : Calls())
            if (call.find("presolve") != std::string::npos)
                presolves.push_back(call);
        // Each time the contact is solved the other side is asked first, then the character.
        ASSERT_GE(presolves.size(), 2u);
        // One solving of the contact gives one call per side, so an odd count would mean that a
        // side was left out.
        ASSERT_EQ(0u, presolves.size() % 2);
        for (size_t i = 0; i < presolves.size(); i += 2)
        {
            EXPECT_EQ("o:presolve", presolves[i]);
            EXPECT_EQ("c:presolve", presolves[i + 1]);
        }

        // Both normals as the character sees them: the box lies above it.
        EXPECT_NEAR(1.0f, character->m_Record.ownNormal.y, 1e-5f);
        EXPECT_NEAR(-1.0f, character->m_Record.otherNormal.y, 1e-5f);
        // The same contact from the box's side: the character lies below it, so its own normal
        // points down.
        EXPECT_NEAR(-1.0f, box->m_Record.ownNormal.y, 1e-5f);
        EXPECT_EQ(box, character->m_Record.otherObject);
        ASSERT_GE(character->m_Record.pointCount, 1);
        // The box's underside is at 15 - 10 = 5 and the character's top at 10. The middle of that
        // overlap is 7.5, which the tolerance of 3 around 10 takes in.
        EXPECT_NEAR(10.0f, character->m_Record.points[0].y, 3.0f);  // pixels, between the two
    }

    // A refusal (0) disables the contact; when the refusing side's fixture has left for group
    // -1 the character is not asked. The tangent speed and restitution it leaves are written back.
    Clear();
    Calls().clear();
    Recorder* character = Make("c", Entity("Character"), 0.0f, 0.0f, kCategoryCharacter);
    Recorder* box = Make("o", Entity("Terrain"), 0.0f, 15.0f);
    box->m_Answer = 0;
    box->m_bLeaveGroup = true;
    // Neither value is the Recorder's default of 0, so finding them on the contact shows that this
    // record was written back although the contact was refused.
    box->m_TangentSpeed = 2.5f;
    box->m_Restitution = 0.75f;
    m_Physics.Step(1.0f / 60.0f);
    EXPECT_GE(Count("o:presolve"), 1);
    EXPECT_EQ(0, Count("c:presolve"));
    // Clear left these two bodies alone in the world, so the head of the character's contact list
    // is the contact with the box.
    b2ContactEdge* edge = character->GetBox2DBody()->GetContactList();
    ASSERT_NE(nullptr, edge);
    EXPECT_FALSE(edge->contact->IsEnabled());
    EXPECT_FLOAT_EQ(2.5f, edge->contact->GetTangentSpeed());
    EXPECT_FLOAT_EQ(0.75f, edge->contact->GetRestitution());
}

TEST_F(WorldPhysicsTest, PreSolvedContactsDrawTheirNormalsIntoTheDebugLinesOnlyWhileTheyPlay)
{
    // The manager has to exist before the handle asks for its resource. Being declared first, it
    // also outlives the handle.
    GameObjectResourceManager<ReadyPrimitive> primitives("PrimitiveManager", KestResourceManager::kKeyName);
    KestPrimitiveHandle lines;
    ASSERT_TRUE(primitives.CreateObject("test", kDefaultPrimitiveName, &lines));
    // The listener is handed the address of a local. It has to be reset before the test returns,
    // because TearDown still removes the objects and their contacts after the handle is gone.
    m_Physics.GetContactListener().SetDebugLines(&lines);
    lines.Play();
    // Playing is the state that lets the listener draw, so it is checked before a missing line
    // could be blamed on the contact.
    ASSERT_EQ(kSceneNodePlaying, lines.GetState());
    Make("c", Entity("Character"), 0.0f, 0.0f, kCategoryCharacter);
    Recorder* box = Make("o", Entity("Terrain"), 0.0f, 15.0f);
    const float down[2] = {0.0f, -30.0f};
    box->GetBodyNode()->SetLinearVelocity(down);
    m_Physics.Step(1.0f / 60.0f);
    ASSERT_GE(lines.GetNumPrimitives(), 1);
    EXPECT_EQ(int32_t(kPrimLine), lines.GetPrimitiveAddress(0)->m_PrimType);

    // The first step's lines are removed, so a count of 0 after the second step means that nothing
    // new was drawn.
    lines.ClearPrimitives();
    lines.Pause();
    // The first step's solving may have changed the box's speed; setting it again keeps the box
    // pressed against the character.
    box->GetBodyNode()->SetLinearVelocity(down);
    const int before = Count("o:presolve");
    m_Physics.Step(1.0f / 60.0f);
    EXPECT_GT(Count("o:presolve"), before);  // still in contact, but nothing drawn
    EXPECT_EQ(0, lines.GetNumPrimitives());
    m_Physics.GetContactListener().SetDebugLines(nullptr);
}

TEST_F(WorldPhysicsTest, AForgottenFixtureIsLeftOutUntilTheStepIsOver)
{
    Recorder* a = Make("a", Entity("Terrain"), 0.0f, 0.0f);
    Make("b", Entity("Terrain"), 15.0f, 0.0f);
    // The fixture itself stays in Box2D, so the step still finds the overlap and asks the filter.
    // What falls away is the report of the contact, for b as well as for a.
    m_Physics.ForgetFixture(FixtureOf(a));
    EXPECT_TRUE(m_Physics.GetContactListener().IsForgotten(FixtureOf(a)));
    m_Physics.Step(1.0f / 60.0f);
    for (const std::string& call : Calls())
        EXPECT_EQ(std::string::npos, call.find("begin")) << call;  // only the filter was asked
    // Forgetting lasts for one step. Were the entry kept, this living fixture would stay without
    // events in later steps.
    EXPECT_FALSE(m_Physics.GetContactListener().IsForgotten(FixtureOf(a)));
}

TEST_F(WorldPhysicsTest, RayCastsFindTheNearestAndFarthestAcceptedHit)
{
    // The ray runs along the x axis past boxes at 20 (sensor), 50, 100 (character), 120 (skipped)
    // and 150. Each is 20 wide, so a hit on the near box falls at 50 - 10 = 40 and one on the far
    // box at 150 - 10 = 140.
    Recorder* near = Make("near", Entity("Terrain"), 50.0f, 0.0f);
    Recorder* far = Make("far", Entity("GameObjectHandle"), 150.0f, 0.0f);
    Make("character", Entity("Character"), 100.0f, 0.0f);  // outside the default mask
    Recorder* sensor = Make("sensor", "<Entity Type='Box' Name='S' Width='20' Height='20' IsSensor='true'>"
                                      "<CategoryBits><Bit Type='Terrain'/></CategoryBits></Entity>",
                            20.0f, 0.0f);
    (void)sensor;
    Recorder* skipped = Make("skipped", Entity("Terrain"), 120.0f, 0.0f);
    FixtureOf(skipped)->SetCollisionTypeBits(1);  // bit 0: left out of queries

    PhysicsRayCastResult result;
    // The count matters as much as the objects. The character and the skipped box lie between near
    // and far, so accepting one by mistake would change neither end, only the 2. The sensor would
    // replace near.
    EXPECT_EQ(2, m_Physics.RayCastDefault(&result, Vector2(0.0f, 0.0f), Vector2(300.0f, 0.0f)));
    EXPECT_EQ(near, result.nearestObject);
    EXPECT_NEAR(40.0f, result.nearestPoint.x, 0.1f);
    EXPECT_EQ(far, result.farthestObject);
    EXPECT_NEAR(140.0f, result.farthestPoint.x, 0.1f);

    PhysicsRayCastFilter onlyHandles;
    // With the mask narrowed to handles the near Terrain box drops out, and the box at 150 becomes
    // the nearest hit.
    onlyHandles.categoryMask = kCategoryGameObjectHandle;
    EXPECT_EQ(1, m_Physics.RayCast(&result, &onlyHandles, Vector2(0.0f, 0.0f), Vector2(300.0f, 0.0f)));
    EXPECT_EQ(far, result.nearestObject);

    // A body without a game object is no hit; neither is a ray without length.
    KestPhysicsStaticBody loose;
    loose.CreateBody("test", nullptr, m_Physics.GetBox2DWorld(), 0.0f, 100.0f, 0.0f);
    b2Filter filter;
    // Terrain passes the default mask, as the near box showed, so the missing game object is what
    // rules this fixture out.
    filter.categoryBits = kCategoryTerrain;
    loose.CreateBoxFixture(0.0f, 0.0f, 10.0f, 10.0f, 0.0f, false, 0.2f, 0.0f, 1.0f, 0, 0)->GetFixture()->SetFilterData(
        filter);
    // The ray goes down x = 0 through the loose box at y = 100. The row on the x axis is out of
    // its way: the closest box there, the sensor, spans 10 to 30.
    EXPECT_EQ(0, m_Physics.RayCastDefault(&result, Vector2(0.0f, 200.0f), Vector2(0.0f, -150.0f)));
    // The result still held the handle's hit from the call before. Null objects and fractions of
    // -1 show that a cast without hits resets it.
    EXPECT_EQ(nullptr, result.nearestObject);
    EXPECT_EQ(nullptr, result.farthestObject);
    EXPECT_EQ(-1.0f, result.nearestFraction);
    EXPECT_EQ(-1.0f, result.farthestFraction);
    // Start and end are the same point. Box2D asserts on a ray of no length, so such a cast has to
    // be answered before it gets there.
    EXPECT_EQ(0, m_Physics.RayCastDefault(&result, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)));
    // This body was made by the test and is not in m_Objects, so Clear would not remove it.
    loose.DestroyBox2DBody();
}

TEST_F(WorldPhysicsTest, JointsAreMadeAndDestroyedOnceEvenAfterTheirBodiesWent)
{
    Recorder* a = Make("a", Entity("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Entity("Terrain"), 100.0f, 0.0f);
    b2RevoluteJointDef definition;
    definition.Initialize(a->GetBox2DBody(), b->GetBox2DBody(), b->GetBox2DBody()->GetWorldCenter());
    b2Joint* joint = m_Physics.CreateRevoluteJoint(definition);
    ASSERT_NE(nullptr, joint);
    EXPECT_TRUE(m_Physics.HasJoint(joint));
    EXPECT_TRUE(m_Physics.DestroyJoint(joint));
    EXPECT_FALSE(m_Physics.HasJoint(joint));
    // The joint is gone and its pointer dangles. The second call may look the address up but not
    // read through it, and false says that nothing was destroyed.
    EXPECT_FALSE(m_Physics.DestroyJoint(joint));

    joint = m_Physics.CreateRevoluteJoint(definition);
    // Box2D destroys a body's joints along with the body. The world has to drop its own entry at
    // that moment, or the next call would destroy the joint a second time.
    b->GetBodyNode()->DestroyBox2DBody();  // takes the joint with it
    EXPECT_FALSE(m_Physics.DestroyJoint(joint));
    EXPECT_EQ(0, m_Physics.GetBox2DWorld()->GetJointCount());

    // The entries naming a joint's owner come from the world's pool: an owned joint made after
    // one went takes the entry that one gave back.
    b = Make("b", Entity("Terrain"), 100.0f, 0.0f);
    // The definition still named the body destroyed above, so it is filled in again from the new
    // b.
    definition.Initialize(a->GetBox2DBody(), b->GetBox2DBody(), b->GetBox2DBody()->GetWorldCenter());
    // The owner travels as an integer. The cast to GameObject comes first because the reader gets
    // a GameObject pointer back, and a base's address need not equal the Recorder's.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<GameObject*>(a));
    const KestNodePool& owners = m_Physics.GetJointOwnerPool();
    for (int crew = 0; crew < 3; ++crew)
    {
        joint = m_Physics.CreateRevoluteJoint(definition);
        ASSERT_NE(nullptr, joint);
        // One joint with an owner is alive, so exactly one entry is out of the pool. Comparing
        // with the current total keeps this true even if the pool grew to supply it.
        EXPECT_EQ(owners.GetTotal() - 1, owners.GetFreeCount());
        EXPECT_TRUE(m_Physics.DestroyJoint(joint));
        EXPECT_EQ(owners.GetTotal(), owners.GetFreeCount());
    }
    EXPECT_GT(owners.GetTotal(), 0);
    // Three rounds with one joint at a time need a single entry, so the pool stays small; entries
    // that were not given back would show in the free count above.
    EXPECT_LE(owners.GetTotal(), 16);

    // Box2D requires two different bodies for a joint, so a definition with the same body twice
    // has to be refused, here with a null pointer.
    definition.bodyB = definition.bodyA;
    EXPECT_EQ(nullptr, m_Physics.CreateRevoluteJoint(definition));
}

namespace
{
const char kSensorEvents[] = "<VolumeOfInterestFunctions BeginContact='false' EndContact='false' Intersection='true'/>";

std::string Sensor(const char* category)
{
    // As sensors the boxes overlap without being pushed apart, so pairs last from step to step and
    // the positions stay as set. Begin and end are switched off, which leaves the dispatch as
    // their source of contact calls.
    return std::string("<Entity Type='Box' Name='S' Width='20' Height='20' IsSensor='true'>") +
           "<CategoryBits><Bit Type='" + category + "'/></CategoryBits>"
           "<MaskBits><Bit Type='Terrain'/><Bit Type='Character'/><Bit Type='GameObjectHandle'/></MaskBits>" +
           kSensorEvents + "</Entity>";
}
} // namespace

TEST_F(WorldPhysicsTest, IntersectionPairsJoinAndLeaveBothWaysAndAreOfferedEachDispatch)
{
    Recorder* a = Make("a", Sensor("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Sensor("Terrain"), 15.0f, 0.0f);
    m_Physics.Step(1.0f / 60.0f);
    // The map has one entry per fixture, holding the set of fixtures it meets. One pair therefore
    // makes two entries, a with b and b with a.
    ASSERT_EQ(2u, m_Physics.GetIntersections().size());
    // No step lies between the two dispatches: a pair is offered again for as long as it lasts,
    // not just once when it forms.
    for (int frame = 0; frame < 2; ++frame)
    {
        Calls().clear();
        m_Physics.DispatchIntersections();
        EXPECT_EQ(1, Count("a:intersect:b"));
        EXPECT_EQ(1, Count("b:intersect:a"));
    }

    // An end reported while the dispatch runs removes nothing.
    a->m_OnIntersection = [&](Recorder*) { m_Physics.RemoveIntersection(FixtureOf(a)->GetFixture(), FixtureOf(b)->GetFixture()); };
    m_Physics.DispatchIntersections();
    EXPECT_EQ(2u, m_Physics.GetIntersections().size());
    a->m_OnIntersection = nullptr;

    const float apart[2] = {200.0f, 0.0f};
    b->SetPosition2D(apart);
    m_Physics.Step(1.0f / 60.0f);
    // The end removes both directions, and an entry whose set became empty leaves the map too.
    // Empty sets left behind would fail this check.
    EXPECT_TRUE(m_Physics.GetIntersections().empty());
}

TEST_F(WorldPhysicsTest, ADestroyedFixtureLeavesEverySetEvenDuringTheDispatch)
{
    Recorder* a = Make("a", Sensor("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Sensor("Terrain"), 15.0f, 0.0f);
    // b and c are 15 apart on both axes, so they too overlap, by a 5 by 5 corner. All three pairs
    // exist, which gives three entries.
    Recorder* c = Make("c", Sensor("Terrain"), 0.0f, 15.0f);
    m_Physics.Step(1.0f / 60.0f);
    ASSERT_EQ(3u, m_Physics.GetIntersections().size());

    // The first owner offered a pair destroys b's body during the walk: b is not offered
    // again, and it leaves the map once the walk is over.
    bool destroyed = false;
    // Which owner comes first in the walk is not fixed, so all three share this hook and the flag
    // lets the first one act.
    auto destroyB = [&](Recorder*) {
        if (!destroyed)
        {
            destroyed = true;
            b->GetBodyNode()->DestroyBox2DBody();
        }
    };
    a->m_OnIntersection = destroyB;
    b->m_OnIntersection = destroyB;
    c->m_OnIntersection = destroyB;
    Calls().clear();
    m_Physics.DispatchIntersections();
    EXPECT_TRUE(destroyed);
    for (const std::string& call : Calls())
    {
        if (call.find("intersect:b") != std::string::npos)
        {
            // The very first call may name b, since it was recorded before its hook destroyed the
            // body. Any later one would mean that a destroyed fixture was still offered.
            EXPECT_TRUE(call == Calls().front()) << call;
        }
    }
    for (const auto& entry : m_Physics.GetIntersections())
    {
        // A null member, or a key that no longer has a wrapper, would be a remnant of b that the
        // clean-up after the walk had missed.
        EXPECT_EQ(0u, entry.second.count(nullptr));
        EXPECT_NE(nullptr, KestPhysicsFixture::FromBox2D(entry.first));
    }
    EXPECT_EQ(2u, m_Physics.GetIntersections().size());  // a and c still meet

    // Forgetting a fixture outside the dispatch removes it at once.
    m_Physics.ForgetFixture(FixtureOf(c));
    // Only a and c still met. With c forgotten a's set is empty as well, so both entries go and
    // not just c's.
    EXPECT_TRUE(m_Physics.GetIntersections().empty());
}

namespace
{
int InUse(const KestNodePool& pool)
{
    // The total changes when a pool grows, so the tests compare the difference, which counts the
    // nodes handed out.
    return pool.GetTotal() - pool.GetFreeCount();
}
} // namespace

TEST_F(WorldPhysicsTest, IntersectionEntriesComeFromThePoolsAndAreReusedWhenPairsMeetAgain)
{
    // Pairs that meet and part again, round after round, take no new memory: the map's and
    // the sets' entries are the pools' nodes, given back when the pairs part.
    const int mapTotal = m_Physics.GetIntersectionMapPool().GetTotal();
    const int setTotal = m_Physics.GetIntersectionSetPool().GetTotal();
    ASSERT_GT(mapTotal, 0);
    ASSERT_GT(setTotal, 0);
    Recorder* a = Make("a", Sensor("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Sensor("Terrain"), 15.0f, 0.0f);
    Recorder* c = Make("c", Sensor("Terrain"), 0.0f, 15.0f);
    (void)a;
    const float bHome[2] = {15.0f, 0.0f};
    const float cHome[2] = {0.0f, 15.0f};
    // The two go off along different axes, so when away they meet neither a nor each other.
    const float bAway[2] = {400.0f, 0.0f};
    const float cAway[2] = {0.0f, 400.0f};
    for (int round = 0; round < 3; ++round)
    {
        b->SetPosition2D(bHome);
        c->SetPosition2D(cHome);
        m_Physics.Step(1.0f / 60.0f);
        ASSERT_EQ(3u, m_Physics.GetIntersections().size()) << round;
        EXPECT_EQ(3, InUse(m_Physics.GetIntersectionMapPool())) << round;
        // Three sensors each meet the two others, so the sets hold 3 * 2 = 6 entries while the map
        // holds 3.
        EXPECT_EQ(6, InUse(m_Physics.GetIntersectionSetPool())) << round;

        b->SetPosition2D(bAway);
        c->SetPosition2D(cAway);
        m_Physics.Step(1.0f / 60.0f);
        EXPECT_TRUE(m_Physics.GetIntersections().empty()) << round;
        EXPECT_EQ(0, InUse(m_Physics.GetIntersectionMapPool())) << round;
        EXPECT_EQ(0, InUse(m_Physics.GetIntersectionSetPool())) << round;
        EXPECT_EQ(mapTotal, m_Physics.GetIntersectionMapPool().GetTotal()) << round;
        EXPECT_EQ(setTotal, m_Physics.GetIntersectionSetPool().GetTotal()) << round;
    }
}

TEST_F(WorldPhysicsTest, IntersectionPoolsGrowOnceForACrowdAndClearingGivesEveryNodeBack)
{
    // Twelve sensors on one spot: 12 entries, each with a set of the 11 others, more set
    // entries than the pool starts with.
    const int kSensors = 12;
    // 12 * 11 = 132 set entries are needed. If the pool began with that many it would not have to
    // grow, and the test would show nothing.
    ASSERT_LT(m_Physics.GetIntersectionSetPool().GetTotal(), kSensors * (kSensors - 1));
    std::vector<Recorder*> crowd;
    for (int i = 0; i < kSensors; ++i)
        crowd.push_back(Make("s", Sensor("Terrain"), 0.0f, 0.0f));
    int grownTotal = 0;
    for (int round = 0; round < 2; ++round)
    {
        for (Recorder* sensor : crowd)
        {
            const float home[2] = {0.0f, 0.0f};
            sensor->SetPosition2D(home);
        }
        m_Physics.Step(1.0f / 60.0f);
        ASSERT_EQ(size_t(kSensors), m_Physics.GetIntersections().size()) << round;
        EXPECT_EQ(kSensors, InUse(m_Physics.GetIntersectionMapPool())) << round;
        EXPECT_EQ(kSensors * (kSensors - 1), InUse(m_Physics.GetIntersectionSetPool())) << round;
        // The total is noted in the first round alone, so the second round is measured against the
        // size the first crowd caused.
        if (round == 0)
            grownTotal = m_Physics.GetIntersectionSetPool().GetTotal();
        // The second crowd finds the nodes the first one left.
        EXPECT_EQ(grownTotal, m_Physics.GetIntersectionSetPool().GetTotal()) << round;

        // Cleared (a level's exit), every node goes back; apart, the pairs end.
        m_Physics.ClearIntersections();
        EXPECT_EQ(0, InUse(m_Physics.GetIntersectionMapPool())) << round;
        EXPECT_EQ(0, InUse(m_Physics.GetIntersectionSetPool())) << round;
        for (int i = 0; i < kSensors; ++i)
        {
            // 100 between neighbours against a width of 20, so the moved sensors, from 1000 to
            // 2100, make no new pairs.
            const float away[2] = {1000.0f + 100.0f * float(i), 0.0f};
            crowd[size_t(i)]->SetPosition2D(away);
        }
        // The sensors still overlapped when the map was cleared. This step ends 66 contacts whose
        // pairs are no longer recorded, and that must neither fail nor bring entries back.
        m_Physics.Step(1.0f / 60.0f);
        EXPECT_TRUE(m_Physics.GetIntersections().empty()) << round;
    }
    EXPECT_GE(grownTotal, kSensors * (kSensors - 1));
}

TEST_F(WorldPhysicsTest, TheFilterKeepsOneObjectAndGroupMinusOneApartAndAsksBothObjects)
{
    Recorder* a = Make("a", Entity("Terrain"), 0.0f, 0.0f);
    Recorder* b = Make("b", Entity("Terrain"), 15.0f, 0.0f);
    // The filter is called directly and without a step, so the list holds exactly the questions of
    // one call.
    WorldContactFilter filter;
    // Both fixtures are fetched now, because the raw fixture added to a further down becomes the
    // head of its body's list.
    b2Fixture* fa = FixtureOf(a)->GetFixture();
    b2Fixture* fb = FixtureOf(b)->GetFixture();
    EXPECT_FALSE(filter.ShouldCollide(fa, fa));
    Calls().clear();
    EXPECT_TRUE(filter.ShouldCollide(fa, fb));
    EXPECT_EQ((std::vector<std::string>{"a:should:b", "b:should:a"}), Calls());

    // A refusal on either side keeps the pair apart (A is asked first).
    b->m_bCollides = false;
    Calls().clear();
    EXPECT_FALSE(filter.ShouldCollide(fa, fb));
    EXPECT_EQ((std::vector<std::string>{"a:should:b", "b:should:a"}), Calls());
    b->m_bCollides = true;

    FixtureOf(b)->SetGroupIndex(-1);
    EXPECT_FALSE(filter.ShouldCollide(fa, fb));
    // The group is put back so that the refusals checked next have their own causes.
    FixtureOf(b)->SetGroupIndex(0);

    // Two fixtures of one body never collide; nor do two bodies without objects.
    b2PolygonShape box;
    box.SetAsBox(0.2f, 0.2f);
    // This fixture comes straight from Box2D and has no wrapper, and the filter has to cope with
    // that.
    b2Fixture* second = a->GetBox2DBody()->CreateFixture(&box, 1.0f);
    EXPECT_FALSE(filter.ShouldCollide(fa, second));
    a->GetBox2DBody()->DestroyFixture(second);
    b2BodyDef definition;
    b2Body* loose1 = m_Physics.GetBox2DWorld()->CreateBody(&definition);
    b2Body* loose2 = m_Physics.GetBox2DWorld()->CreateBody(&definition);
    b2Fixture* l1 = loose1->CreateFixture(&box, 1.0f);
    b2Fixture* l2 = loose2->CreateFixture(&box, 1.0f);
    EXPECT_FALSE(filter.ShouldCollide(l1, l2));
    m_Physics.GetBox2DWorld()->DestroyBody(loose1);
    m_Physics.GetBox2DWorld()->DestroyBody(loose2);
}

TEST_F(WorldPhysicsTest, AChainContactIsSuppressedWhenTheOtherBodyOriginLiesInTheFlaggedFixture)
{
    Recorder* box = Make("box", Entity("Terrain"), 0.0f, 0.0f);
    b2BodyDef definition;
    b2Body* ground = m_Physics.GetBox2DWorld()->CreateBody(&definition);
    b2ChainShape chain;
    // The points are in metres: the chain runs from -1 to 1 through its body's origin at (0, 0).
    // The two further points at -2 and 2 are the neighbours Box2D uses to smooth collisions at the
    // ends.
    const b2Vec2 points[2] = {b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)};
    chain.CreateChain(points, 2, b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    b2Fixture* chainFixture = ground->CreateFixture(&chain, 0.0f);
    b2Fixture* boxFixture = FixtureOf(box)->GetFixture();

    // Neither flagged, or the flag on a fixture whose shape does not hold the other origin.
    EXPECT_FALSE(WorldContactListener::IsSuppressed(boxFixture, chainFixture));
    FixtureOf(box)->SetCollisionTypeBits(32);
    EXPECT_TRUE(WorldContactListener::IsSuppressed(boxFixture, chainFixture));  // (0,0) inside the box
    // The flagged fixture is found on either side, so the answer does not depend on the order in
    // which a contact names the two.
    EXPECT_TRUE(WorldContactListener::IsSuppressed(chainFixture, boxFixture));
    // At 90 the box spans 80 to 100 and no longer holds the ground's origin. The flag is still
    // set, so it is the position that decides.
    const float away[2] = {90.0f, 0.0f};
    box->SetPosition2D(away);
    EXPECT_FALSE(WorldContactListener::IsSuppressed(boxFixture, chainFixture));
    m_Physics.GetBox2DWorld()->DestroyBody(ground);
}

TEST_F(WorldPhysicsTest, AreaQueriesGiveOneEntryPerFixtureAndCircleDistances)
{
    Recorder* a = Make("a", Entity("Terrain"), 0.0f, 0.0f);
    Recorder* far = Make("far", Entity("Terrain"), 100.0f, 0.0f);
    Make("sensor", Sensor("Terrain"), 0.0f, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.1f, 0.1f);
    b2FixtureDef second;
    second.shape = &box;
    // The extra fixture gets the same filter data as a's own, so the missing wrapper is the one
    // thing that can leave it out.
    second.filter = FixtureOf(a)->GetFixture()->GetFilterData();
    b2Fixture* extra = a->GetBox2DBody()->CreateFixture(&second);
    // The second fixture has no wrapper: it is left out, like a sensor.
    std::vector<GameObject*> found;
    m_Physics.QueryBox(&found, Vector2(-50.0f, -50.0f), Vector2(150.0f, 50.0f), 0xFFFFu, 0xFFFFu);
    // Just the count is compared, which leaves the order of the results open.
    EXPECT_EQ((std::vector<GameObject*>{a, far}).size(), found.size());
    a->GetBox2DBody()->DestroyFixture(extra);

    found.clear();
    // The boxes are Terrain but their mask includes Character. An empty result shows that the last
    // argument is held against a fixture's category and not against its mask.
    m_Physics.QueryBox(&found, Vector2(-50.0f, -50.0f), Vector2(150.0f, 50.0f), 0xFFFFu, kCategoryCharacter);
    EXPECT_TRUE(found.empty());

    std::vector<PhysicsObjectDistance> near;
    m_Physics.QueryCircle(&near, Vector2(5.0f, 0.0f), 10.0f, 0xFFFFu, 0xFFFFu);
    ASSERT_EQ(1u, near.size());
    EXPECT_EQ(a, near[0].first);
    // The centre lies inside a's box, which spans -10 to 10, so the distance is 0. The sensor on
    // the same spot is not listed.
    EXPECT_FLOAT_EQ(0.0f, near[0].second);
    near.clear();
    // The circle reaches from 20 to 100, so a, ending at 10, is out. The centre is 30 from far's
    // side at 90, yet 0 is expected: the distance counts from the circle's rim, and the two
    // overlap.
    m_Physics.QueryCircle(&near, Vector2(60.0f, 0.0f), 40.0f, 0xFFFFu, 0xFFFFu);
    ASSERT_EQ(1u, near.size());
    EXPECT_EQ(far, near[0].first);
    EXPECT_NEAR(0.0f, near[0].second, 0.01f);

    // A circle of 6 at 15 reaches back to 9, inside the box's edge at 10; at 30 it stops at 24. A
    // null fixture overlaps nothing.
    EXPECT_TRUE(m_Physics.OverlapsCircle(FixtureOf(a), Vector2(15.0f, 0.0f), 6.0f));
    EXPECT_FALSE(m_Physics.OverlapsCircle(FixtureOf(a), Vector2(30.0f, 0.0f), 6.0f));
    EXPECT_FALSE(m_Physics.OverlapsCircle(nullptr, Vector2(0.0f, 0.0f), 6.0f));
}
