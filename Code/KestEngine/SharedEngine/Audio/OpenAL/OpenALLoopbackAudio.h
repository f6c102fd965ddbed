#pragma once
// The audio system on OpenAL Soft's loopback device: nothing reaches a sound card;
// the owner pulls the mixed output with RenderSamples. Headless runs use it to hear
// nothing and still run every audio path; tests use it to inspect what was mixed.

#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

#include <cstdint>

/// OpenALAudio rendering 16-bit stereo at a fixed rate into the caller's buffers.
class OpenALLoopbackAudio : public OpenALAudio
{
public:
    explicit OpenALLoopbackAudio(int threadingMode = kAudioThreadingThreaded, int frequency = 44100);
    /// Shuts down while still whole: the audio threads call into this object until they stop.
    ~OpenALLoopbackAudio() override { Shutdown(); }

    /// Mixes frames stereo frames (2 x 16-bit each) into out; false before Init.
    bool RenderSamples(int16_t* out, int frames);
    int GetFrequency() const { return m_Frequency; }
    /// True when the OpenAL library offers the loopback device.
    static bool IsLoopbackAvailable();

protected:
    ALCdevice* OpenDevice(const char* name) override;
    ALCcontext* CreateContext(ALCdevice* device) override;

private:
    int m_Frequency;
};
