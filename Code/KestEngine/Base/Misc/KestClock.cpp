#include "KestEngine/Base/Misc/KestClock.h"

namespace
{
double NanosecondsPerTick(const KestClock& clock)
{
    uint64_t numerator = 1, denominator = 1;
    clock.GetTimebase(&numerator, &denominator);
    // A zero denominator would make every conversion infinite: treat it as 1/1.
    if (numerator == 0 || denominator == 0)
        return 1.0;
    return double(numerator) / double(denominator);
}
} // namespace

double KestClock::TicksToSeconds(int64_t ticks) const
{
    return double(ticks) * NanosecondsPerTick(*this) / 1000000000.0;
}

int64_t KestClock::SecondsToTicks(double seconds) const
{
    return int64_t(seconds * 1000000000.0 / NanosecondsPerTick(*this));
}
