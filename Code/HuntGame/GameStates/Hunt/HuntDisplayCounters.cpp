/*
 * Moves whole-number counters towards a target: each Step works out a float amount for the frame,
 * and Advance adds its whole part and carries the rest.
 */
#include "HuntGame/GameStates/Hunt/HuntDisplayCounters.h"

#include "KestEngine/Base/Misc/KestMath.h"

namespace
{
/// Adds the whole part of v (carry kept) without passing the target; a target below the
/// current value is taken at once.
bool Advance(int32_t target, int32_t* current, float* carry, float v)
{
    if (target < *current)
    {
        *current = target;
        *carry = 0.0f;
        return false;
    }
    const int32_t whole = int32_t(v);
    *carry = v - float(whole);
    // Summed in 64 bits so a large step cannot overflow before it is clamped.
    const int64_t next = int64_t(*current) + whole;
    *current = next > target ? target : int32_t(next);
    // False even on arrival; the next Step finds current equal to target and reports it.
    return false;
}
} // namespace

void EasedCounter::Reset(float newHalfLife)
{
    target = 0;
    current = 0;
    carry = 0.0f;
    halfLife = newHalfLife;
}

bool EasedCounter::Step(float seconds)
{
    if (current == target)
        return true;
    const float v = carry + HalfLifeBlend(halfLife, seconds) * float(int64_t(target) - current);
    return Advance(target, &current, &carry, v);
}

void RateCounter::Start(int32_t newTarget, float rate)
{
    target = newTarget;
    current = 0;
    carry = 0.0f;
    ratePerSecond = rate;
}

bool RateCounter::Step(float seconds)
{
    if (current == target)
        return true;
    return Advance(target, &current, &carry, ratePerSecond * seconds + carry);
}
