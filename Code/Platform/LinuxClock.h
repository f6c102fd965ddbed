#pragma once
// The Linux clock: CLOCK_MONOTONIC nanoseconds, so the timebase is 1/1.

#include "KestEngine/Base/Misc/KestClock.h"

#include <ctime>

/// Monotonic clock in nanosecond ticks, with a wall-clock start time recorded at Init.
class LinuxClock : public KestClock
{
public:
    LinuxClock() : m_StartSeconds(0) {}

    int Init() override;
    int64_t GetTime() const override;
    /// (now - start) in whole wall-clock seconds, as a float number of seconds x 10^9 / (numerator / denominator).
    int64_t GetWallClockTicks() const override;
    /// Numerator and denominator 1: ticks are nanoseconds.
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override;

protected:
    /// Current calendar time in whole seconds.
    virtual time_t GetWallClockSeconds() const;

private:
    time_t m_StartSeconds;
};
