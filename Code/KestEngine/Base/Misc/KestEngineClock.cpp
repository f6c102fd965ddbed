/*
 * Looks the clock up afresh on every query, so installing or removing an override takes effect at
 * the next call.
 */
#include "KestEngine/Base/Misc/KestEngineClock.h"

#include "KestEngine/Base/EngineCore.h"  // GetEngine() for the engine core's clock

#include <atomic>
#include <ctime>

namespace
{
std::atomic<KestClock*> g_EngineClock{nullptr};
} // namespace

KestClock* GetEngineClock()
{
    if (KestClock* clock = g_EngineClock.load())
        return clock;
    EngineCore* engine = GetEngine();
    return engine ? engine->GetClock() : nullptr;
}

KestClock* SetEngineClock(KestClock* clock)
{
    // Swaps in one atomic step, so the caller gets exactly the clock it replaced and can put it
    // back; neither clock is deleted here.
    return g_EngineClock.exchange(clock);
}

time_t GetEngineCalendarSeconds()
{
    KestClock* clock = GetEngineClock();
    return clock ? clock->GetCalendarSeconds() : std::time(nullptr);
}

int64_t GetEngineTicks()
{
    KestClock* clock = GetEngineClock();
    return clock ? clock->GetTime() : 0;
}

double GetEngineNanosecondsPerTick()
{
    KestClock* clock = GetEngineClock();
    if (!clock)
        return 1.0;
    uint64_t numerator = 1, denominator = 1;
    clock->GetTimebase(&numerator, &denominator);
    if (numerator == 0 || denominator == 0)
        return 1.0;
    // Divides as doubles to keep the fraction: 125 / 3 gives about 41.67, where integer division
    // would give 41.
    return double(numerator) / double(denominator);
}
