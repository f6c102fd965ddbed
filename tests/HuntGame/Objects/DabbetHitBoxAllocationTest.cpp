// A creature's hit box following its depth scale allocates nothing: the fixture is reshaped in
// place. The program replaces the global allocation functions to count the allocations made
// while a running creature's box is rebuilt at scale after scale.

#include "HuntGame/Objects/DabbetBehaviourTestSupport.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

namespace
{

class DabbetHitBoxAllocationTest : public DabbetBehaviourFixture
{
};

TEST_F(DabbetHitBoxAllocationTest, RebuildingTheHitBoxAtANewScaleReshapesItWithoutAllocating)
{
    m_Services.m_DepthScale = 1.0f;
    DabbetHunterGameCharacter* creature = Make(Definition({"east"}, false, BodyBox(), "DabbetRun"), 300.0f, 100.0f);
    DabbetBehaviourBase* run = Behaviour(creature);
    KestPhysicsFixture* fixture = BodyBoxFixture(creature);
    ASSERT_NE(fixture, nullptr);
    ASSERT_NE(fixture->AsBoxFixture(), nullptr);
    const float width = fixture->AsBoxFixture()->m_Width;
    ASSERT_TRUE(run->RebuildHitBox(0.9f));  // a first rebuild may settle anything made once

    const float scales[] = {0.5f, 0.75f, 0.6f, 1.0f, 0.55f};
    const uint64_t before = KestAllocationCount();
    for (float scale : scales)
        EXPECT_TRUE(run->RebuildHitBox(scale)) << scale;
    EXPECT_EQ(KestAllocationCount() - before, 0u);

    EXPECT_EQ(BodyBoxFixture(creature), fixture);
    EXPECT_FLOAT_EQ(fixture->AsBoxFixture()->m_Width, width * 0.55f);
    EXPECT_FLOAT_EQ(run->GetHitBoxScale(), 0.55f);
}

} // namespace
