#pragma once
// The engine's clock as the platform provides it: monotonic 64-bit ticks and the
// timebase that turns ticks into time (one tick = numerator / denominator nanoseconds).

#include <cstdint>
#include <ctime>

/// The platform clock the engine core holds.
class KestClock
{
public:
    virtual ~KestClock() {}

    /// Records the wall-clock start time; 1 on success.
    virtual int Init() = 0;
    /// The current monotonic time in ticks.
    virtual int64_t GetTime() const = 0;
    /// Whole wall-clock seconds since Init, expressed in ticks.
    virtual int64_t GetWallClockTicks() const = 0;
    /// The platform timebase: one tick is numerator / denominator nanoseconds.
    virtual void GetTimebase(uint64_t* numerator, uint64_t* denominator) const = 0;
    /// The calendar time now in seconds since the epoch: the machine's (time()) unless the
    /// clock keeps a calendar of its own.
    virtual time_t GetCalendarSeconds() const { return std::time(nullptr); }

    /// ticks x (numerator / denominator) / 10^9, in double precision.
    double TicksToSeconds(int64_t ticks) const;
    /// seconds x 10^9 / (numerator / denominator), truncated toward zero.
    int64_t SecondsToTicks(double seconds) const;
};
