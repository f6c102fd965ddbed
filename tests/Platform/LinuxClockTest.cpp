/*
 * Checks that the clock's ticks are monotonic nanoseconds, that seconds and ticks convert through
 * whatever timebase a clock reports, and that wall-clock ticks count from Init. Two small
 * subclasses replace a virtual method each test needs to control, so no case has to wait for real
 * time to pass.
 */
#include "Platform/LinuxClock.h"

#include <gtest/gtest.h>

#include <time.h>

namespace
{
// A clock whose calendar time the test moves.
class SteppedWallClock : public LinuxClock
{
public:
    time_t m_Now = 1700000000;

protected:
    time_t GetWallClockSeconds() const override { return m_Now; }
};

// The phone's clock ran on a timebase of 125/3 ns per tick; conversions must honour any timebase.
class FractionalClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return 0; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 125;
        *denominator = 3;
    }
};
} // namespace

TEST(LinuxClock, MonotonicNanosecondTicks)
{
    LinuxClock clock;
    EXPECT_EQ(clock.Init(), 1);
    uint64_t numerator = 0, denominator = 0;
    clock.GetTimebase(&numerator, &denominator);
    EXPECT_EQ(numerator, 1u);
    EXPECT_EQ(denominator, 1u);

    // The tick is read between two direct readings of CLOCK_MONOTONIC, so both bounds are exact
    // and need no tolerance.
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    int64_t ticks = clock.GetTime();
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(ticks, int64_t(before.tv_sec) * 1000000000LL + before.tv_nsec);
    EXPECT_LE(ticks, int64_t(after.tv_sec) * 1000000000LL + after.tv_nsec);
    int64_t previous = ticks;
    for (int i = 0; i < 1000; ++i)
    {
        int64_t now = clock.GetTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(LinuxClock, ConvertsThroughTheTimebase)
{
    LinuxClock clock;
    EXPECT_DOUBLE_EQ(clock.TicksToSeconds(1500000000), 1.5);
    EXPECT_EQ(clock.SecondsToTicks(0.25), 250000000);
    // 1000000000 / 60 is 16666666.67, so rounding to nearest would give 16666667 and fail here.
    EXPECT_EQ(clock.SecondsToTicks(1.0 / 60.0), 16666666) << "truncated toward zero";

    FractionalClock phone;
    // 24000000 ticks * 125 / 3 is 1000000000 ns, one second; swapping numerator and denominator
    // would fail both checks.
    EXPECT_DOUBLE_EQ(phone.TicksToSeconds(24000000), 1.0);
    EXPECT_EQ(phone.SecondsToTicks(1.0), 24000000);
}

TEST(LinuxClock, WallClockTicksCountWholeSecondsSinceInit)
{
    SteppedWallClock clock;
    // Init must run before m_Now moves, because it fixes the second that counts as zero.
    clock.Init();
    EXPECT_EQ(clock.GetWallClockTicks(), 0);
    clock.m_Now += 60;
    EXPECT_EQ(clock.GetWallClockTicks(), 60000000000LL) << "a minute after Init, whatever the monotonic clock says";
}
