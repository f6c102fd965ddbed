// Check points: who triggers them, the respawn records, the grid position and the analytics
// events of first and later passes.

#include "LevelObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Drives check points through a scene holding one player and one enemy, then reads back what a
// pass leaves behind: the two respawn records on the player, the passed flag on the point, the
// grid cell remembered by the level and the events collected by the services. The flag and the
// level's memory are separate, and the tests lean on that: clearing the flag lets a point trigger
// again, but the first-time event does not return. GoogleTest builds a new fixture for each test,
// so flags and event counts start afresh.
class CheckPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Theme and level index differ so that the "2,7" in the event names also proves their
        // order.
        m_Scene.m_LevelServices.m_Theme = 2;
        m_Scene.m_LevelServices.m_LevelIndex = 7;
        m_Player = m_Scene.MakeWalker(0.0f, 0.0f, true);
        m_Enemy = m_Scene.MakeWalker(10.0f, 0.0f, false);
    }
    CheckPoint* Make(float x, float y) { return m_Scene.MakeLevelObject<CheckPoint>(x, y); }
    // This is the live list, not a copy, so a test that compares counts has to save the size
    // before it triggers.
    std::vector<TestGameObjectServices::Event>& Events() { return m_Scene.m_LevelServices.m_Events; }

    LevelObjectScene m_Scene;
    TestCharacter* m_Player = nullptr;
    TestCharacter* m_Enemy = nullptr;
};

TEST_F(CheckPointTest, OnlyThePlayerAloneInTheCharacterCategoryTriggersIt)
{
    CheckPoint* point = Make(95.9f, -33.5f);
    EXPECT_FALSE(point->TryTrigger(m_Enemy));
    // One extra category bit is enough for a refusal, so the bits must equal the character
    // category, not merely include it.
    m_Player->SetCategoryBits(kCategoryCharacter | kCategoryProjectile);
    EXPECT_FALSE(point->TryTrigger(m_Player));
    m_Player->SetCategoryBits(kCategoryCharacter);
    // Refused attempts must leave no trace, otherwise the pass below would not count as the first.
    EXPECT_FALSE(point->IsPassed());
    EXPECT_TRUE(Events().empty());

    m_Player->SetFacing(-1);
    point->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    ASSERT_TRUE(point->IsPassed());
    // One pass writes both records with the same position and facing.
    for (const GameCharacter::CheckpointRecord* record : {&m_Player->GetCheckpointA(), &m_Player->GetCheckpointB()})
    {
        EXPECT_TRUE(record->set);
        EXPECT_NEAR(95.9f, record->position.x, 1e-3f);
        EXPECT_NEAR(-33.5f, record->position.y, 1e-3f);
        EXPECT_EQ(-1, record->facing);  // FacingDirection 0: the player's own
        EXPECT_STREQ("", record->name.CStr());
    }

    // First pass of grid (2, -1): three events with the pairs.
    ASSERT_EQ(3u, Events().size());
    EXPECT_EQ("CheckPointPassedFirstTime 2,7", Events()[0].name);
    EXPECT_EQ("CheckPointPassed 2,7", Events()[1].name);
    EXPECT_EQ("CheckPointPassed 2.7 2,-1", Events()[2].name);
    ASSERT_EQ(3u, Events()[0].pairs.size());
    EXPECT_EQ("Position", Events()[0].pairs[0].first);
    EXPECT_EQ("2.-1", Events()[0].pairs[0].second);
    EXPECT_EQ("PlayTime", Events()[0].pairs[1].first);
    EXPECT_EQ("5-10", Events()[0].pairs[1].second);
    EXPECT_EQ("LevelPlayTime", Events()[1].pairs[2].first);
    EXPECT_TRUE(Events()[2].pairs.empty());
    // The level stores the cell, not the point: x 95.9 gives 95 / 32 = 2 and y -33.5 gives -33 /
    // 32 = -1.
    EXPECT_TRUE(m_Scene.m_Level.HasPassedCheckPoint(2, -1));

    // A second pass in the same visit sends nothing; a new entry re-arms it without a
    // second first-time event.
    point->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_EQ(3u, Events().size());
    // Entering the level clears the passed flag while the level still remembers cell (2, -1), so
    // the next pass adds two events to the three, making five.
    point->OnLevelEnter(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level);
    point->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    ASSERT_EQ(5u, Events().size());
    EXPECT_EQ("CheckPointPassed 2,7", Events()[3].name);
}

TEST_F(CheckPointTest, GridPositionsTruncateThenDivide)
{
    // The fraction is dropped first, then an integer division by 32 rounds towards zero: -33.5
    // becomes -33 and then -1, where rounding down would give -2. Cell 0 therefore covers both
    // sides of the origin, as -10 and 31.9 show.
    struct Case
    {
        float value;
        int32_t grid;
    } cases[] = {{-10.0f, 0}, {95.9f, 2}, {-33.5f, -1}, {64.0f, 2}, {-64.9f, -2}, {31.9f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.grid, CheckPoint::GridCoordinate(c.value)) << c.value;
}

TEST_F(CheckPointTest, FacingConditionsAndRearming)
{
    // A direction of 1 or -1 overrides the player's facing, while 0.5 counts as no direction and
    // leaves the player's own, -1 or 1.
    struct Case
    {
        float facingDirection;
        int32_t playerFacing;
        int32_t expected;
    } cases[] = {{1.0f, -1, 1}, {-1.0f, 1, -1}, {0.5f, -1, -1}, {0.5f, 1, 1}};
    for (const Case& c : cases)
    {
        // Each case needs its own point, since a passed one stays passed.
        CheckPoint* point = Make(0.0f, 0.0f);
        point->FacingDirection = c.facingDirection;
        m_Player->SetFacing(c.playerFacing);
        ASSERT_TRUE(point->TryTrigger(m_Player));
        EXPECT_EQ(c.expected, m_Player->GetCheckpointA().facing) << c.facingDirection;
        EXPECT_EQ(c.expected, m_Player->GetCheckpointB().facing);
    }

    // "NeverDie" with a count left, and the ground, when asked for.
    CheckPoint* guarded = Make(64.0f, 64.0f);
    guarded->RequiresInfiniteHealthToTrigger = true;
    guarded->RequiresOnGroundToTrigger = true;
    m_Scene.m_LevelServices.m_bInventory = true;
    EXPECT_FALSE(guarded->TryTrigger(m_Player));
    // Holding the entry is not enough: with zero counts it is refused just like a missing one.
    m_Scene.m_LevelServices.m_Items["NeverDie"] = std::make_pair(0, 0);
    EXPECT_FALSE(guarded->TryTrigger(m_Player));
    m_Scene.m_LevelServices.m_Items["NeverDie"] = std::make_pair(2, 1);
    // The item condition is now met, so the ground alone decides the next two results.
    m_Player->SetGrounded(false);
    EXPECT_FALSE(guarded->TryTrigger(m_Player));
    m_Player->SetGrounded(true);
    EXPECT_TRUE(guarded->TryTrigger(m_Player));

    // With AlwaysTrigger the end of a contact re-arms it; without it only a new entry does.
    guarded->OnEndContact(m_Enemy, nullptr, nullptr, nullptr);
    EXPECT_TRUE(guarded->IsPassed());
    guarded->AlwaysTrigger = true;
    // The enemy's contact ending is enough to re-arm the point, although the enemy could never
    // trigger it.
    guarded->OnEndContact(m_Enemy, nullptr, nullptr, nullptr);
    EXPECT_FALSE(guarded->IsPassed());
    const size_t events = Events().size();
    EXPECT_TRUE(guarded->TryTrigger(m_Player));
    // Two events, not three, because the level already holds cell (2, 2) from the earlier pass.
    ASSERT_EQ(events + 2, Events().size());
    EXPECT_EQ("CheckPointPassed 2,7", Events()[events].name);

    // Without a level the respawn point is still set, with no events.
    m_Scene.m_LevelServices.m_Level = nullptr;
    // This position lies in cell (6, 0), not passed before in this test, so the unchanged event
    // count comes from the absent level and not from an earlier pass.
    CheckPoint* loose = Make(200.0f, 10.0f);
    const size_t before = Events().size();
    EXPECT_TRUE(loose->TryTrigger(m_Player));
    EXPECT_NEAR(200.0f, m_Player->GetCheckpointA().position.x, 1e-3f);
    EXPECT_EQ(before, Events().size());
    m_Scene.m_LevelServices.m_Level = &m_Scene.m_Level;
}
}  // namespace
