#pragma once

#include <cstdint>

/// The random stream of the cosmetic effects (emitters, particles, the pieces a costume
/// throws off): a generator of its own, so that what the effects draw never moves the
/// generators game play draws from (KestRandom and the C library's rand()). Whether an
/// effect runs, and how often it draws, may depend on what is shown; play must not.
class KestEffectsRandom
{
public:
    /// Sets the whole 64-bit state.
    static void Seed(uint64_t state);
    /// The whole state, as Seed takes it.
    static uint64_t GetState();
    /// One step of a 64-bit linear congruential generator; answers the state's top 31 bits,
    /// in [0, 2^31) like rand().
    static uint32_t Next();
    /// One step, answered as Next() x 2^-31, in [0, 1).
    static float NextFloat();
};
