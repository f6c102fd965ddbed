/*
 * Reads the monotonic clock as nanosecond ticks and, separately, the calendar time elapsed since
 * Init in the same unit.
 */
#include "Platform/LinuxClock.h"

#include <time.h>  // Required for: clock_gettime(CLOCK_MONOTONIC)

int LinuxClock::Init()
{
    m_StartSeconds = GetWallClockSeconds();
    return 1;
}

int64_t LinuxClock::GetTime() const
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + int64_t(now.tv_nsec);
}

int64_t LinuxClock::GetWallClockTicks() const
{
    uint64_t numerator = 1, denominator = 1;
    GetTimebase(&numerator, &denominator);
    const float seconds = float(GetWallClockSeconds() - m_StartSeconds);
    // With the 1/1 timebase, 3 elapsed seconds give 3,000,000,000 ticks; until Init has run the
    // start is 0, so the count is from the epoch.
    return int64_t(double(seconds) * 1e9 / (double(numerator) / double(denominator)));
}

void LinuxClock::GetTimebase(uint64_t* numerator, uint64_t* denominator) const
{
    if (numerator)
        *numerator = 1;
    if (denominator)
        *denominator = 1;
}

time_t LinuxClock::GetWallClockSeconds() const
{
    return time(nullptr);
}
