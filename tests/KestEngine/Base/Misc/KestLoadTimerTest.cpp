// Load timers: intervals in engine clock ticks, the scoped timer, named timers made on
// first use and their totals as read-only time properties.

#include "KestEngine/Base/Misc/KestLoadTimer.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Time stands still until a test adds to m_Now, so each interval is known to the tick. The wall
// clock reads the same value, and the timebase is 1/1.
class LoadTimerClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now; }
    int64_t GetWallClockTicks() const override { return m_Now; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    int64_t m_Now = 1000;
};

const int64_t kMs = 1000000;  // ticks of a millisecond on a 1:1 timebase

// Installs the test clock before each test and puts the earlier one back after it. The last test
// below expects no clock to be installed, so TearDown must restore it.
class LoadTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Previous = SetEngineClock(&m_Clock); }
    void TearDown() override { SetEngineClock(m_Previous); }

    LoadTimerClock m_Clock;
    KestClock* m_Previous = nullptr;
};

// Records the read-only times a group presents.
class TimeRecorder : public PropertyVisitor
{
public:
    // Name and description are copied into strings and the ticks by value, so a record stays as it
    // was at the visit when the timers move on.
    struct Seen
    {
        TypeId id;
        std::string name;
        std::string description;
        int64_t ticks;
    };
    // Both queries answer false, so the visit presents values and none are read in.
    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    // Visits of any other kind are only counted; the group test expects none.
    void VisitCString(const TypeId*, const char*, const char*, char*) override { ++m_Other; }
    void VisitString(const TypeId*, const char*, const char*, KestString*) override { ++m_Other; }
    void VisitBool(const TypeId*, const char*, const char*, bool*, bool, bool) override { ++m_Other; }
    void VisitInt8(const TypeId*, const char*, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override
    {
        ++m_Other;
    }
    void VisitUInt8(const TypeId*, const char*, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override
    {
        ++m_Other;
    }
    void VisitInt32(const TypeId*, const char*, const char*, int32_t*, int32_t, int32_t, int32_t, int32_t) override
    {
        ++m_Other;
    }
    void VisitUInt32(const TypeId*, const char*, const char*, uint32_t*, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        ++m_Other;
    }
    void VisitInt64(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override
    {
        ++m_Other;
    }
    void VisitUInt64(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        ++m_Other;
    }
    void VisitFloat(const TypeId*, const char*, const char*, float*, float, float, float, float) override
    {
        ++m_Other;
    }
    void VisitByteCount(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                        uint64_t) override
    {
        ++m_Other;
    }
    void VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) override
    {
        ++m_Other;
    }
    void VisitChildNode(const char*, KestNode*) override { ++m_Other; }
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override { ++m_Other; }
    // The id and the value are dereferenced without a test, so both must be non-null. Records keep
    // the order of the calls, which the group test relies on.
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description, const int64_t* value) override
    {
        m_Seen.push_back(Seen{*id, name, description, *value});
    }
    void VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) override { ++m_Other; }

    std::vector<Seen> m_Seen;
    int m_Other = 0;
};
} // namespace

TEST_F(LoadTimerTest, TimersAddUpIntervalsOfTheEngineClock)
{
    KestLoadTimer timer;
    timer.Start();
    m_Clock.m_Now += 10 * kMs;
    timer.Stop();
    EXPECT_EQ(*timer.GetTotalTicks(), 10 * kMs);
    EXPECT_FALSE(timer.IsRunning());
    {
        // Starts the timer here and stops it at the closing brace, which adds 5 ms to the 10
        // already counted.
        ScopedLoadTimer scoped(timer);
        EXPECT_TRUE(timer.IsRunning());
        m_Clock.m_Now += 5 * kMs;
    }
    EXPECT_EQ(*timer.GetTotalTicks(), 15 * kMs);
    EXPECT_FALSE(timer.IsRunning());

    // Reset clears the total but lets a running interval go on.
    timer.Start();
    // These 3 ms pass before Reset but belong to the interval still open, so they count at Stop: 3
    // + 4 = 7 ms.
    m_Clock.m_Now += 3 * kMs;
    timer.Reset();
    EXPECT_EQ(*timer.GetTotalTicks(), 0);
    EXPECT_TRUE(timer.IsRunning());
    m_Clock.m_Now += 4 * kMs;
    timer.Stop();
    EXPECT_EQ(*timer.GetTotalTicks(), 7 * kMs);

    // Its type is the type name of "KestLoadTimer".
    EXPECT_EQ(timer.GetType()->code, Fnv1aString("KestLoadTimer"));
    EXPECT_EQ(timer.GetType()->extra, 0u);
    // The text can be found by its hash while this timer exists, whereas the group test ends by
    // showing that a timer's name leaves no such entry.
    EXPECT_STREQ(KestStringRef::FindString(timer.GetType()->code), "KestLoadTimer");
}

TEST_F(LoadTimerTest, GroupTimersAreMadeOnFirstStartAndKeyedByTheWholeName)
{
    KestLoadTimerGroup group;
    EXPECT_EQ(group.GetType()->code, Fnv1aString("KestLoadTimerGroup"));

    // Stopping an unknown name must not make a timer; only Start does that.
    group.Stop("never started");
    EXPECT_EQ(group.GetCount(), 0u);
    EXPECT_EQ(group.Find("never started"), nullptr);

    const std::string longName = "0123456789012345678901234567890123456789";  // 40 characters
    // The two intervals overlap: the long name runs for 2 + 3 = 5 ms, Textures for the first 2.
    group.Start(longName.c_str());
    group.Start("Textures");
    m_Clock.m_Now += 2 * kMs;
    group.Stop("Textures");
    m_Clock.m_Now += 3 * kMs;
    group.Stop(longName.c_str());
    EXPECT_EQ(group.GetCount(), 2u);
    // A name differing only after the 31st character is another timer.
    EXPECT_EQ(group.Find("0123456789012345678901234567890"), nullptr);
    // The second Start finds the same timer, so the count stays 2. It is left running for the
    // ResetAll check below; the clock does not move before the visit, so 5 ms is what gets
    // recorded.
    group.Start(longName.c_str());
    EXPECT_EQ(group.GetCount(), 2u);

    TimeRecorder recorder;
    group.VisitProperties(&recorder);
    EXPECT_EQ(recorder.m_Other, 0);
    // Ends the test on failure, since indexes 0 and 1 are used next.
    ASSERT_EQ(recorder.m_Seen.size(), 2u);
    // In key order: by the hash of the name.
    bool textureFirst = Fnv1aString("Textures") < Fnv1aString(longName.c_str());
    const TimeRecorder::Seen& textures = recorder.m_Seen[textureFirst ? 0 : 1];
    const TimeRecorder::Seen& other = recorder.m_Seen[textureFirst ? 1 : 0];
    EXPECT_EQ(textures.name, "Textures");
    EXPECT_EQ(textures.description, "Textures");
    EXPECT_EQ(textures.id, TypeId(Fnv1aString("Textures"), 0));
    EXPECT_EQ(textures.ticks, 2 * kMs);
    // The presented name is cut to 31 characters, though the timer is keyed by all 40.
    EXPECT_EQ(other.name, longName.substr(0, 31));
    EXPECT_EQ(other.ticks, 5 * kMs);

    // After ResetAll every total is 0, and the running timer still adds its interval.
    group.ResetAll();
    EXPECT_EQ(*group.Find("Textures")->GetTotalTicks(), 0);
    EXPECT_EQ(*group.Find(longName.c_str())->GetTotalTicks(), 0);
    // The long timer has been open since its second Start with the clock standing still, so only
    // these 4 ms count.
    m_Clock.m_Now += 4 * kMs;
    group.Stop(longName.c_str());
    EXPECT_EQ(*group.Find(longName.c_str())->GetTotalTicks(), 4 * kMs);

    // The names were interned only for the calls.
    EXPECT_EQ(KestStringRef::FindString(Fnv1aString("Textures")), nullptr);
}

TEST(LoadTimerEngineClock, WithoutAnInstalledClockTheEngineCoresClockTimes)
{
    // This test has no fixture to install a clock, and the checks below hold only from that state,
    // hence the ASSERT.
    ASSERT_EQ(GetEngineClock(), nullptr);
    KestLoadTimer timer;
    timer.Start();
    timer.Stop();
    EXPECT_EQ(*timer.GetTotalTicks(), 0);  // no clock at all: nothing is timed

    KestTestEngine engine;
    EXPECT_EQ(GetEngineClock(), &engine.Clock());
    // The same timer is used again; its total is still 0, so the result is 7 ms alone.
    timer.Start();
    engine.Clock().m_Now += 7 * kMs;
    timer.Stop();
    EXPECT_EQ(*timer.GetTotalTicks(), 7 * kMs);
}
