// A body made after another went reuses what that one gave back: its wrappers' memory, its
// named-fixture entries' memory and its place among the live bodies cost no heap.
#include "Support/KestCountingNew.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
const TypeId kHead('h', 'e', 'a', 'd');
const TypeId kFeet('f', 'e', 'e', 't');

class PhysicsReuseTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPhysicsTypeNames(); }
    b2World* World() { return m_Physics.GetBox2DWorld(); }

    // Declared before m_Physics, so it is constructed first and destroyed last: the physics world
    // goes while the engine still exists.
    KestTestEngine m_Engine;
    PhysicsWorld m_Physics{0.0f, 0.0f};
};

// The game builds a character anew in the memory of one that left, its body node with it.
TEST_F(PhysicsReuseTest, ABodyBuiltWhereOneWentTakesNoHeapForItsBodyOrNamedFixtures)
{
    // Raw, suitably aligned bytes, so every life of the body sits at the same address. Nothing
    // destroys an object placed here by itself, which is why each pass ends with an explicit
    // destructor call.
    alignas(KestPhysicsDynamicBody) unsigned char storage[sizeof(KestPhysicsDynamicBody)];
    int tag = 0;
    const KestStringRef headName("Head");
    const KestStringRef feetName("Feet");
    // Life 0 may allocate, as there may be nothing to reuse yet; lives 1 and 2 must run on what
    // the life before them gave back.
    for (int life = 0; life < 3; ++life)
    {
        KestPhysicsDynamicBody* body = new (storage) KestPhysicsDynamicBody();
        EXPECT_TRUE(body->GetNamedFixtures().empty());
        EXPECT_EQ(nullptr, body->FindNamedFixture(kHead));

        // Only the difference between two readings counts, so heap use from earlier setup does not
        // matter.
        const uint64_t beforeBody = KestAllocationCount();
        ASSERT_NE(nullptr, body->CreateBody("character", &tag, World(), 10.0f * float(life), 0.0f, 0.0f));
        const uint64_t bodyAllocations = KestAllocationCount() - beforeBody;

        // The fixtures are made between the two measured stretches, so any heap they take shows up
        // in neither count.
        KestPhysicsFixture* head = body->CreateBoxFixture(0, 20, 5, 5, 0, true, 0, 0, 1, 0, 0).Get();
        KestPhysicsFixture* feet = body->CreateCircleFixture(0, -20, 5, 0, false, 0, 0, 1, 0, 0).Get();
        ASSERT_NE(nullptr, head);
        ASSERT_NE(nullptr, feet);

        const uint64_t beforeNames = KestAllocationCount();
        EXPECT_TRUE(body->AddNamedFixture(kHead, headName, head));
        EXPECT_TRUE(body->AddNamedFixture(kFeet, feetName, feet));
        const uint64_t nameAllocations = KestAllocationCount() - beforeNames;

        if (life > 0)
        {
            EXPECT_EQ(0u, bodyAllocations) << "life " << life;
            EXPECT_EQ(0u, nameAllocations) << "life " << life;
        }
        // Only this life's fixtures are found by name.
        EXPECT_EQ(head, body->FindNamedFixture(kHead));
        EXPECT_EQ(feet, body->FindNamedFixture(kFeet));
        EXPECT_EQ(2u, body->GetNamedFixtures().size());
        // One body in each life: a second would mean that the previous life's body had stayed in
        // the world.
        EXPECT_EQ(1, World()->GetBodyCount());

        // Ends the life without releasing the storage. The destructor alone has to take the body
        // out of the world and hand back both named entries for the next pass.
        body->~KestPhysicsDynamicBody();
        EXPECT_EQ(0, World()->GetBodyCount());
        EXPECT_GE(KestPhysicsSpareNamedFixtureNodes(), 2);
    }
}

TEST_F(PhysicsReuseTest, FixtureWrappersOfADestroyedBodyServeTheNextOnesBuiltAnew)
{
    KestPhysicsDynamicBody body;
    ASSERT_NE(nullptr, body.CreateBody("first", nullptr, World(), 0.0f, 0.0f, 0.0f));
    // The first pair gets values the second pair will not have, such as sensor on, contact events
    // set and collision bits 8, so that anything left over in reused memory would show.
    KestWeakRef<KestPhysicsFixture> oldBox = body.CreateBoxFixture(0, 0, 10, 10, 0, true, 0.5f, 0, 1, 8, 0);
    KestWeakRef<KestPhysicsFixture> oldCircle = body.CreateCircleFixture(0, 0, 7, 0, false, 0, 0, 1, 8, 0);
    ASSERT_NE(nullptr, oldBox.Get());
    oldBox->SetContactEvents(true, true, true, true);
    oldCircle->SetContactEvents(true, false, false, false);
    // Here the body object itself lives on and only its Box2D side goes, unlike the test above,
    // which ends the whole object.
    body.DestroyBox2DBody();
    EXPECT_EQ(nullptr, oldBox.Get());
    EXPECT_EQ(nullptr, oldCircle.Get());
    EXPECT_GE(KestPhysicsFixture::GetSpareCount(), 2);

    // Made before the count is read, so the zero below speaks for the two fixture wrappers alone.
    ASSERT_NE(nullptr, body.CreateBody("second", nullptr, World(), 0.0f, 0.0f, 0.0f));
    const uint64_t before = KestAllocationCount();
    KestPhysicsFixture* box = body.CreateBoxFixture(0, 0, 4, 6, 0, false, 0, 0, 1, 2, 0).Get();
    KestPhysicsFixture* circle = body.CreateCircleFixture(0, 0, 3, 0, false, 0, 0, 1, 2, 0).Get();
    EXPECT_EQ(0u, KestAllocationCount() - before);

    // Built anew: nothing of the wrappers whose memory they took.
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, circle);
    ASSERT_NE(nullptr, box->AsBoxFixture());
    EXPECT_EQ(nullptr, box->AsCircleFixture());
    ASSERT_NE(nullptr, circle->AsCircleFixture());
    // The box is created with half extents and keeps full sizes: 4 and 6 become 8 and 12. The
    // circle's radius of 3 is kept as given.
    EXPECT_EQ(8.0f, box->AsBoxFixture()->m_Width);
    EXPECT_EQ(12.0f, box->AsBoxFixture()->m_Height);
    EXPECT_EQ(3.0f, circle->AsCircleFixture()->m_Radius);
    for (KestPhysicsFixture* each : {box, circle})
    {
        EXPECT_EQ(0, each->GetContactEvents());
        EXPECT_EQ(2, each->GetCollisionTypeBits());
        EXPECT_FALSE(each->GetFixture()->IsSensor());
        EXPECT_EQ(each, KestPhysicsFixture::FromBox2D(each->GetFixture()));
    }
    // The old references must stay null even now that new wrappers have taken spare memory; one
    // that came back to life would point at a stranger's fixture.
    EXPECT_EQ(nullptr, oldBox.Get());
    EXPECT_EQ(nullptr, oldCircle.Get());
}

TEST(PhysicsSpareMemoryTest, AWorldThatGoesFreesTheSpareMemory)
{
    RegisterPhysicsTypeNames();
    KestTestEngine engine;
    {
        // The inner scope ends the world before the final checks, which a world held by the test
        // class would outlive.
        PhysicsWorld physics(0.0f, 0.0f);
        KestPhysicsStaticBody body;
        body.CreateBody("ground", nullptr, physics.GetBox2DWorld(), 0.0f, 0.0f, 0.0f);
        body.AddNamedFixture(kFeet, KestStringRef("Feet"), body.CreateBoxFixture(0, 0, 5, 5, 0, false, 0, 0, 0, 0, 0).Get());
        body.DestroyBox2DBody();
        // Something must be spare while the world still stands, or the zeros after the scope would
        // prove nothing.
        EXPECT_GE(KestPhysicsFixture::GetSpareCount(), 1);
        EXPECT_GE(KestPhysicsSpareNamedFixtureNodes(), 1);
    }
    EXPECT_EQ(0, KestPhysicsFixture::GetSpareCount());
    EXPECT_EQ(0, KestPhysicsSpareNamedFixtureNodes());
}
}  // namespace
