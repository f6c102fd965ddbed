#pragma once
// The engine's clock for code that has no engine pointer at hand: load timers, the
// tick <-> time conversions of the node files, the parameter documentation, camera
// shakes and the audio thread. It is the clock installed with SetEngineClock (a tool
// or a test) or, when none is installed, the clock of the engine core object.

#include "KestEngine/Base/Misc/KestClock.h"

#include <cstdint>
#include <ctime>

/// The installed clock, else the engine core's clock, else null.
KestClock* GetEngineClock();
/// Installs a clock that overrides the engine core's (null removes it); answers the previous one.
KestClock* SetEngineClock(KestClock* clock);

/// The engine clock's current ticks; 0 when there is no clock.
int64_t GetEngineTicks();
/// The engine clock's calendar time in seconds since the epoch; the machine's when there is
/// no clock. The game's calendar (its game clock, offers and purchase times) reads this.
time_t GetEngineCalendarSeconds();
/// Nanoseconds per tick (timebase numerator / denominator); 1 when there is no clock
/// or its timebase has a zero term.
double GetEngineNanosecondsPerTick();
