#pragma once
// Integer display counters of the hunt's result screens, stepped once per frame with the
// frame time in seconds. A step answers true (done) once the counter shows its target and
// then changes nothing; a target below the shown value is taken at the next step.
//
// EasedCounter closes a share of the gap each frame (HalfLifeBlend of its half-life);
// RateCounter counts at a fixed rate per second. Both keep the fraction that did not make a
// whole number for the next frame, so slow counts still arrive.

#include <cstdint>

struct EasedCounter
{
    int32_t target = 0;
    int32_t current = 0;
    float carry = 0.0f;
    float halfLife = 0.175f;

    /// Back to 0 of 0 with the given half-life.
    void Reset(float newHalfLife);
    bool Step(float seconds);
};

struct RateCounter
{
    int32_t target = 0;
    int32_t current = 0;
    float ratePerSecond = 0.0f;
    float carry = 0.0f;

    /// Counts from 0 towards the target at the rate.
    void Start(int32_t newTarget, float rate);
    bool Step(float seconds);
};
