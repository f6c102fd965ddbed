// Physics objects: the body made at refresh, the follower put between a dynamic object and
// its parent, moving by SetPosition2D, Play and Pause switching the body, the body kept or
// switched off by a kill, and hit reactions through the take-hit volume.

#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include <gtest/gtest.h>

namespace
{

// Checks physics objects as a level uses them: built from a definition, put under a layer,
// refreshed and entered, then moved, paused, killed and hit. Make runs these steps in order, and
// the body appears during the refresh, so definition, parent, position and World must be in place
// before it. Except for the identity test, the cases share one fixture that owns the physics
// world, the layer, the timer and the objects. The world is never stepped, so whatever the checks
// see comes from the calls themselves.
const char kDefinition[] = "<Definition><Physics><Body>"
                           "<Entity Type='Box' Name='Hull' Width='40' Height='20' Density='1'/>"
                           "<Entity Type='Box' Name='TakeHitVolume' Width='10' Height='10' OffsetY='20' "
                           "IsSensor='true'/>"
                           "</Body></Physics></Definition>";

class PhysicsGameObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        m_Memory.Init();
        // The file system that was active is kept so that TearDown can put it back; without that,
        // later tests would be left with a pointer into a fixture that is gone.
        m_PreviousMemory = SetMemFileSystem(&m_Memory);
        // Both are needed for a body: the World token is what a refresh receives, and the Box2D
        // world is where the body is created.
        m_Services.m_World = TestWorldToken();
        m_Services.m_Physics = m_Physics.GetBox2DWorld();
    }
    void TearDown() override
    {
        // This runs for all objects while their references are still held. A dynamic or kinematic
        // object hangs under a follower that belongs to its own body, and that tie is undone
        // before anything is released.
        for (KestStrongRef<PhysicsGameObject>& object : m_Objects)
            object->LeaveFollower();
        // Released before the file system is switched back, so that any clean-up still runs
        // against the one the objects were made with.
        m_Objects.clear();
        SetMemFileSystem(m_PreviousMemory);
    }

    /// A new definition read from the text, with the usual prototype.
    TestDefinition<PhysicsGameObjectInfo>* NewDefinition(const char* text = kDefinition)
    {
        TestDefinition<PhysicsGameObjectInfo>* definition = new TestDefinition<PhysicsGameObjectInfo>();
        definition->ReadXml(text);
        BuildTestPrototype(definition->GetInfo().GetPrototype());
        return definition;
    }

    /// An object of type T under the layer at (x, y), bound (when given a definition),
    /// refreshed in the World and entered into the level.
    template <class T>
    T* Make(TestDefinition<PhysicsGameObjectInfo>* definition, float x, float y)
    {
        T* object = new T();
        // Both flags are set before the first strong reference is taken in m_Objects. From then on
        // the list owns the object and the pointer returned to the test is only borrowed.
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        m_Objects.emplace_back(object);
        // Parent and position come before the refresh because the body starts at the object's
        // place and a dynamic object's follower is inserted below this parent.
        object->SetParent(&m_Layer);
        object->SetPosition(x, y);
        // Without a definition the object still goes through refresh and level entry, which is how
        // the case of an object without a body is made.
        if (definition)
            definition->Bind(object, "test");
        object->BindTimer(&m_Timer);
        object->Refresh(m_Services.FindWorldState(), nullptr);
        object->OnLevelEnter(m_Services.FindWorldState(), nullptr);
        return object;
    }

    MemFileSystem m_Memory;
    KestFileSystem* m_PreviousMemory = nullptr;
    PhysicsWorld m_Physics{0.0f, 0.0f};
    TestGameObjectServices m_Services;
    KestTimer m_Timer;
    KestSceneNode m_Layer;
    // Declared last and therefore destroyed first, so the layer, timer, services and physics world
    // outlast the objects even if TearDown did not empty the list.
    std::vector<KestStrongRef<PhysicsGameObject>> m_Objects;
};

// Takes scene units and compares in Box2D metres, 30 units to one: x = 100 is expected at about
// 3.333. A null body ends only this helper, so the calling test goes on.
void ExpectBodyAt(b2Body* body, float x, float y)
{
    ASSERT_NE(nullptr, body);
    EXPECT_NEAR(x / 30.0f, body->GetPosition().x, 1e-5f);
    EXPECT_NEAR(y / 30.0f, body->GetPosition().y, 1e-5f);
}

}  // namespace

TEST_F(PhysicsGameObjectTest, ADynamicObjectHangsUnderItsFollowerAndMovesWithItsBody)
{
    DynamicPhysicsGameObject* object = Make<DynamicPhysicsGameObject>(NewDefinition(), 100.0f, 50.0f);
    ASSERT_EQ(1, object->HasBody());
    ExpectBodyAt(object->GetBox2DBody(), 100.0f, 50.0f);
    KestPhysicsFollowerNode* follower = object->GetDynamicBody()->GetFollower(0);
    EXPECT_EQ(follower, object->GetParent());
    EXPECT_EQ(&m_Layer, follower->GetParent());
    EXPECT_EQ(1, m_Layer.GetChildCount());  // the follower took the object's place
    EXPECT_NE(nullptr, object->GetTakeHitVolume());
    EXPECT_EQ(1, object->IsBodyActive());

    const float to[2] = {200.0f, 80.0f};
    // Moving goes through the body and the follower comes along at once, without a physics step.
    // The object's own position stays 0 because it is relative to the follower; code that wants
    // the place must ask for the world position.
    object->SetPosition2D(to);
    ExpectBodyAt(object->GetBox2DBody(), 200.0f, 80.0f);
    float x, y;
    object->GetPosition(x, y);
    EXPECT_FLOAT_EQ(0.0f, x);  // the node itself does not move
    EXPECT_FLOAT_EQ(0.0f, y);
    EXPECT_NEAR(200.0f, object->GetWorldPosition()[0], 1e-3f);
    EXPECT_NEAR(80.0f, object->GetWorldPosition()[1], 1e-3f);

    // A second refresh leaves the arrangement as it is.
    object->Refresh(m_Services.FindWorldState(), nullptr);
    EXPECT_EQ(follower, object->GetParent());
    EXPECT_EQ(&m_Layer, follower->GetParent());

    // Velocity is set and read in scene units per second, so the value comes back unchanged
    // although Box2D works in metres.
    const float velocity[2] = {30.0f, -60.0f};
    object->GetBodyNode()->SetLinearVelocity(velocity);
    Vector2 v = object->GetVelocity();
    EXPECT_NEAR(30.0f, v.x, 1e-4f);
    EXPECT_NEAR(-60.0f, v.y, 1e-4f);

    // The corners are those of the solid fixtures.
    EXPECT_FLOAT_EQ(-20.0f, object->GetBottomLeft().x);
    // The hull is 40 by 20, which gives 20 and 10 each way. The take-hit volume would reach up to
    // 25 but is a sensor and does not count. The corners are relative to the object, which stands
    // at (200, 80) by now.
    EXPECT_FLOAT_EQ(-10.0f, object->GetBottomLeft().y);
    EXPECT_FLOAT_EQ(20.0f, object->GetTopRight().x);
    EXPECT_FLOAT_EQ(10.0f, object->GetTopRight().y);
}

// A static object gets no follower and stays directly under the layer. Its node therefore has to
// be moved along with the body, or the two would drift apart.
TEST_F(PhysicsGameObjectTest, AStaticObjectMovesBothItsBodyAndItsNode)
{
    StaticPhysicsGameObject* object = Make<StaticPhysicsGameObject>(NewDefinition(), 10.0f, 20.0f);
    EXPECT_EQ(&m_Layer, object->GetParent());
    const float to[2] = {-30.0f, 60.0f};
    object->SetPosition2D(to);
    ExpectBodyAt(object->GetBox2DBody(), -30.0f, 60.0f);
    float x, y;
    object->GetPosition(x, y);
    EXPECT_FLOAT_EQ(-30.0f, x);
    EXPECT_FLOAT_EQ(60.0f, y);
}

TEST_F(PhysicsGameObjectTest, AKinematicObjectGoesUnderItsFollowerWhichStaysWhereItWas)
{
    KinematicPhysicsGameObject* object = Make<KinematicPhysicsGameObject>(NewDefinition(), 10.0f, 20.0f);
    KestPhysicsFollowerNode* follower = object->GetKinematicBody()->GetFollower(0);
    EXPECT_EQ(follower, object->GetParent());
    // Unlike the dynamic case, the follower is not put into the layer. The object has left the
    // layer for a parent that has none itself, so the layer ends up empty.
    EXPECT_EQ(nullptr, follower->GetParent());
    EXPECT_EQ(0, m_Layer.GetChildCount());
    ExpectBodyAt(object->GetBox2DBody(), 10.0f, 20.0f);
}

TEST_F(PhysicsGameObjectTest, PlayAndPauseSwitchTheBody)
{
    DynamicPhysicsGameObject* object = Make<DynamicPhysicsGameObject>(NewDefinition(), 0.0f, 0.0f);
    ASSERT_EQ(1, object->IsBodyActive());
    const float velocity[2] = {30.0f, 0.0f};
    object->GetBodyNode()->SetLinearVelocity(velocity);
    object->Pause();
    EXPECT_EQ(0, object->IsBodyActive());
    // Pausing also clears the velocity, so an object that is played again does not resume its old
    // motion by itself.
    EXPECT_FLOAT_EQ(0.0f, object->GetBox2DBody()->GetLinearVelocity().x);
    object->Play();
    EXPECT_EQ(1, object->IsBodyActive());
    EXPECT_EQ(0, object->GetBox2DBody()->GetFixtureList()->GetFilterData().groupIndex);
}

// The flag defaults to true, so a definition without Params behaves like the one that says 'true'.
// Only an explicit 'false' keeps the body active after the kill.
TEST_F(PhysicsGameObjectTest, AKillSwitchesTheBodyOffOnlyWhenTheDefinitionSaysSo)
{
    struct Case
    {
        const char* params;
        int activeAfterKill;
    } cases[] = {{"", 0},
                 {"<Params DisablePhysicsOnTriggerDestroy='true'/>", 0},
                 {"<Params DisablePhysicsOnTriggerDestroy='false'/>", 1}};
    for (const Case& c : cases)
    {
        std::string text = std::string("<Definition><Physics><Body>"
                                       "<Entity Type='Circle' Radius='5' Density='1'/></Body>") +
                           c.params + "</Physics></Definition>";
        DynamicPhysicsGameObject* object = Make<DynamicPhysicsGameObject>(NewDefinition(text.c_str()), 0.0f, 0.0f);
        // Health is brought to 0 first, so that the kill meets an object that is already dead.
        object->SetHealth(0);
        object->Kill();
        EXPECT_EQ(c.activeAfterKill, object->IsBodyActive()) << c.params;
        // The destruction effect plays in each case; the flag decides about the body alone.
        EXPECT_EQ(kSceneNodePlaying, object->GetDestructionNode()->GetState());
        // A body that outlived the kill is still switched off by a pause, whatever the definition
        // says.
        object->Pause();
        EXPECT_EQ(0, object->IsBodyActive()) << c.params;
    }
}

TEST_F(PhysicsGameObjectTest, WithTakeHitVolumesOnlyHitsInsideTheVolumePlayTheReaction)
{
    m_Services.m_bUseTakeHitVolumes = true;
    StaticPhysicsGameObject* object = Make<StaticPhysicsGameObject>(NewDefinition(), 100.0f, 100.0f);
    ASSERT_NE(nullptr, object->GetTakeHitVolume());
    KestSceneNode* takeHit = object->GetTakeHitNode();
    ASSERT_EQ(kSceneNodePaused, takeHit->GetState());

    // The volume is 10 by 10 and sits 20 above the object at (100, 100), so it covers x 95 to 105
    // and y 115 to 125. This point misses it, while (102, 121) further down lies inside.
    Vector2 outside(100.0f, 100.0f);  // the hull, not the volume
    Vector2 direction(0.0f, 1.0f);
    object->TakeHit(nullptr, nullptr, "gun", 0, 10, 1, &outside, &outside, &direction, 0, nullptr, nullptr);
    // A hit outside the volume still costs its 10 health; only the visible reaction is held back.
    EXPECT_EQ(90, object->GetHealth());
    EXPECT_EQ(kSceneNodePaused, takeHit->GetState());

    Vector2 inside(102.0f, 121.0f);
    object->TakeHit(nullptr, nullptr, "gun", 0, 10, 1, &inside, &inside, &direction, 0, nullptr, nullptr);
    EXPECT_EQ(80, object->GetHealth());
    EXPECT_EQ(kSceneNodePlaying, takeHit->GetState());
    float x, y;
    takeHit->GetChild(0)->GetPosition(x, y);
    // The effect is placed relative to the object: the hit at (102, 121) minus the object's (100,
    // 100) gives (2, 21).
    EXPECT_FLOAT_EQ(2.0f, x);
    EXPECT_FLOAT_EQ(21.0f, y);

    // Without take-hit volumes every hit plays it.
    m_Services.m_bUseTakeHitVolumes = false;
    // Paused again so that the playing state checked below can only come from the third hit. The
    // setting is looked up at the hit, so changing it after the object was built takes effect.
    takeHit->Pause();
    object->TakeHit(nullptr, nullptr, "gun", 0, 10, 1, &outside, &outside, &direction, 0, nullptr, nullptr);
    EXPECT_EQ(kSceneNodePlaying, takeHit->GetState());
}

TEST_F(PhysicsGameObjectTest, WithoutADefinitionOrAWorldThereIsNoBody)
{
    DynamicPhysicsGameObject* unbound = Make<DynamicPhysicsGameObject>(nullptr, 5.0f, 5.0f);
    EXPECT_EQ(0, unbound->HasBody());
    EXPECT_EQ(0, unbound->IsBodyActive());
    EXPECT_EQ(&m_Layer, unbound->GetParent());
    Vector2 v = unbound->GetVelocity();
    EXPECT_FLOAT_EQ(0.0f, v.x);
    EXPECT_FLOAT_EQ(0.0f, unbound->GetTopRight().x);
    // Without a definition this still returns a usable one, filled with default values such as a
    // gravity scale of 1.
    EXPECT_FLOAT_EQ(1.0f, unbound->GetPhysicsDefinition().m_GravityScale);
    const float to[2] = {7.0f, 8.0f};
    unbound->SetPosition2D(to);
    // With no body to move, the position goes straight to the node.
    EXPECT_FLOAT_EQ(7.0f, unbound->GetPosition()[0]);

    // Cleared before Make, since the refresh in there is where a body would be created. The Box2D
    // world is still set, so the lack of a World alone is enough to prevent it.
    m_Services.m_World = nullptr;
    StaticPhysicsGameObject* noWorld = Make<StaticPhysicsGameObject>(NewDefinition(), 5.0f, 5.0f);
    EXPECT_EQ(0, noWorld->HasBody());
    EXPECT_EQ(nullptr, noWorld->GetTakeHitVolume());
    EXPECT_EQ(0, m_Physics.GetBodyCount(0));
}

TEST_F(PhysicsGameObjectTest, IdentityOfTheFourClasses)
{
    // These live on the stack and are never parented, bound or refreshed; the identity calls need
    // none of that.
    PhysicsGameObject plain;
    DynamicPhysicsGameObject dynamic;
    KinematicPhysicsGameObject kinematic;
    StaticPhysicsGameObject fixed;
    struct Case
    {
        GameObject* object;
        TypeId type;
        const char* name;
    } cases[] = {{&plain, TypeId("pgob"), "PhysicsGameObject"},
                 {&dynamic, TypeId("dpgo"), "DynamicPhysicsGameObject"},
                 {&kinematic, TypeId("kpgo"), "KinematicPhysicsGameObject"},
                 {&fixed, TypeId("spgo"), "StaticPhysicsGameObject"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, *c.object->GetType());
        EXPECT_STREQ(c.name, c.object->GetTypeName());
        EXPECT_EQ(TypeName(c.name).id, c.object->GetTypeNameId().id);
        // The conversion gives back the same object for all four classes and null for a plain
        // GameObject, so callers can use it as a type test.
        EXPECT_EQ(c.object, c.object->AsPhysicsObject());
    }
    // The base class has no body node of its own, so code that works on any physics object must
    // allow for null here.
    EXPECT_EQ(nullptr, plain.GetBodyNode());
    EXPECT_EQ(0, plain.HasBody());
    EXPECT_EQ(dynamic.GetDynamicBody(), dynamic.GetBodyNode());
    GameObject base;
    EXPECT_EQ(nullptr, base.AsPhysicsObject());
    // The reported name differs from the C++ class name, so a lookup by type name has to use this
    // string.
    EXPECT_STREQ("GameObjectHandle", base.GetTypeName());
}
