#pragma once
// The fuzz targets of the replay program (KestFuzzReplayMain.cpp). In that program each
// target's LLVMFuzzerTestOneInput is renamed KestFuzzReplay_NAME by a macro the build sets on
// its source (the libFuzzer build leaves it as it is); the build writes the table below.

#include <cstddef>
#include <cstdint>

struct KestFuzzReplayTarget
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

extern const KestFuzzReplayTarget g_KestFuzzReplayTargets[];
extern const size_t g_KestFuzzReplayTargetCount;
