/*
 * Feeds touches by id into the map and checks two views of the result: the entry FindTouch returns
 * and the per-slot record read back from the recording engine's IO system. An ended touch keeps
 * its entry and its slot until PurgeFlaggedEntries runs or a new touch close by takes the slot
 * over. The touch functions are free functions over shared state, so the fixture resets the shell
 * before and after each test.
 */
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"

#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class TouchMapTest : public ::testing::Test
{
protected:
    void SetUp() override { KestResetShellState(); }
    void TearDown() override { KestResetShellState(); }

    TouchRecord Touch(int slot)
    {
        TouchRecord record;
        m_Engine.GetIOSystem()->GetTouch(&record, slot);
        return record;
    }
    // -1 means that the map has no entry for the id, which keeps it apart from slot 0 and from
    // kTouchSlotCount, the value of an entry without a slot.
    int SlotOf(const char* id)
    {
        const TouchMapEntry* entry = FindTouch(id);
        return entry ? entry->slot : -1;
    }

    KestRecordingEngine m_Engine;
};

TEST_F(TouchMapTest, ThreeTouchesReachTheIOSystemAndAFourthOnlyGetsASlot)
{
    EngineTouchBegan("a", 10.0f, 20.0f);
    EngineTouchBegan("b", 100.0f, 20.0f);
    EngineTouchBegan("c", 200.0f, 20.0f);
    EngineTouchBegan("d", 300.0f, 40.0f);
    EXPECT_EQ(SlotOf("a"), 0);
    EXPECT_EQ(SlotOf("b"), 1);
    EXPECT_EQ(SlotOf("c"), 2);
    EXPECT_EQ(SlotOf("d"), 3);
    // "d" began at y 40, so a y of 20 in these three slots shows that it overwrote none of them.
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(Touch(slot).down, 1) << slot;
        EXPECT_EQ(Touch(slot).y, 20.0f) << slot;
    }
    EXPECT_EQ(Touch(2).x, 200.0f);

    // Moves of the fourth touch reach nobody; the input source is restored after each report.
    EngineTouchMoved("d", 5.0f, 5.0f);
    EXPECT_EQ(Touch(0).x, 10.0f);
    EXPECT_EQ(m_Engine.GetIOSystem()->GetCurrentSource(), 0);
}

TEST_F(TouchMapTest, PositionsReachTheIOSystemInWholePixels)
{
    // Fractions are cut off, not rounded: 12.7 arrives as 12 and 3.9 as 3.
    EngineTouchBegan("a", 12.7f, 3.9f);
    EXPECT_EQ(Touch(0).x, 12.0f);
    EXPECT_EQ(Touch(0).y, 3.0f);
    EngineTouchMoved("a", 40.99f, 7.5f);
    EXPECT_EQ(Touch(0).x, 40.0f);
    EXPECT_EQ(Touch(0).y, 7.0f);
    // The map keeps the exact position.
    EXPECT_FLOAT_EQ(FindTouch("a")->x, 40.99f);
}

TEST_F(TouchMapTest, ATouchNearAnEndedOneTakesItsSlotBeforeThePurge)
{
    EngineTouchBegan("first", 50.0f, 50.0f);
    EngineTouchBegan("other", 300.0f, 100.0f);
    EngineTouchEnded("first");
    EXPECT_EQ(Touch(0).down, 0);

    EngineTouchBegan("second", 53.0f, 50.0f);  // 3 pixels away
    EXPECT_EQ(SlotOf("second"), 0);
    // The takeover replaces the ended entry, so the old id is gone although no purge has run.
    EXPECT_EQ(FindTouch("first"), nullptr);
    TouchRecord record = Touch(0);
    EXPECT_EQ(record.down, 1);
    EXPECT_EQ(record.upToDown, 2u);  // the first press and the new one
    EXPECT_EQ(record.downToUp, 1u);  // the release in between

    EngineTouchMoved("second", 60.0f, 61.0f);
    EXPECT_EQ(Touch(0).x, 60.0f);
    EngineTouchEnded("second");
    EXPECT_EQ(Touch(0).down, 0);
}

TEST_F(TouchMapTest, ATouchFartherAwayGetsTheLowestFreeSlotUntilThePurge)
{
    EngineTouchBegan("first", 50.0f, 50.0f);
    EngineTouchEnded("first");
    EngineTouchBegan("second", 56.0f, 50.0f);  // 6 pixels away
    // Six pixels is too far for a takeover, so the ended touch still occupies slot 0 and the next
    // free one is 1.
    EXPECT_EQ(SlotOf("second"), 1);
    EXPECT_EQ(SlotOf("first"), 0);

    PurgeFlaggedEntries();
    EXPECT_EQ(FindTouch("first"), nullptr);
    EngineTouchBegan("third", 200.0f, 10.0f);
    EXPECT_EQ(SlotOf("third"), 0);
}

TEST_F(TouchMapTest, UnknownIdsAreIgnoredAndEndingAllReleasesEverySlot)
{
    EngineTouchMoved("nobody", 1.0f, 1.0f);
    EngineTouchEnded("nobody");
    EngineTouchMoved(nullptr, 1.0f, 1.0f);
    EXPECT_EQ(GetTouchCount(), 0u);

    EngineTouchBegan("a", 10.0f, 10.0f);
    EngineTouchBegan("b", 100.0f, 10.0f);
    EngineEndAllTouches();
    EXPECT_EQ(Touch(0).down, 0);
    EXPECT_EQ(Touch(1).down, 0);
    // Ended touches still count until the purge removes them.
    EXPECT_EQ(GetTouchCount(), 2u);
    PurgeFlaggedEntries();
    EXPECT_EQ(GetTouchCount(), 0u);
}

TEST_F(TouchMapTest, SeventeenTouchesLeaveTheFirstThreeSlotsIntact)
{
    for (int i = 0; i < 17; ++i)
    {
        std::string id = "t" + std::to_string(i);
        EngineTouchBegan(id.c_str(), float(20 * i), 0.0f);
    }
    EXPECT_EQ(SlotOf("t15"), 15);
    // The seventeenth touch gets an entry but no slot; kTouchSlotCount marks that, and
    // FindFreeTouchIndex answers the same value when nothing is free.
    EXPECT_EQ(SlotOf("t16"), kTouchSlotCount);
    EXPECT_EQ(FindFreeTouchIndex(), kTouchSlotCount);
    EXPECT_EQ(Touch(0).x, 0.0f);
    EXPECT_EQ(Touch(1).x, 20.0f);
    EXPECT_EQ(Touch(2).x, 40.0f);
    // Ending a touch without a slot must not release someone else's.
    EngineTouchEnded("t16");
    EXPECT_EQ(Touch(0).down, 1);
}
} // namespace
