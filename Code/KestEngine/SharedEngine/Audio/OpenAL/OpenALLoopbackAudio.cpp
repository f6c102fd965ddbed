/*
 * Opens OpenAL Soft's loopback device in place of a playback device and gives its context a fixed
 * output format, so that RenderSamples can pull the mix in that same format.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"

#include <AL/alext.h>  // Required for: ALC_SOFT_loopback

namespace
{
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen()
{
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCRENDERSAMPLESSOFT RenderFunction()
{
    return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}
}  // namespace

OpenALLoopbackAudio::OpenALLoopbackAudio(int threadingMode, int frequency)
    : OpenALAudio(threadingMode), m_Frequency(frequency)
{
}

bool OpenALLoopbackAudio::IsLoopbackAvailable()
{
    return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") && LoopbackOpen() && RenderFunction();
}

ALCdevice* OpenALLoopbackAudio::OpenDevice(const char* name)
{
    (void)name;
    LPALCLOOPBACKOPENDEVICESOFT open = LoopbackOpen();
    return open ? open(nullptr) : nullptr;
}

ALCcontext* OpenALLoopbackAudio::CreateContext(ALCdevice* device)
{
    // Loopback contexts need channels, sample type and frequency spelled out; the final 0 ends the
    // list. RenderSamples counts on this format: a frame is two 16-bit values, so 441 frames fill
    // 882 values of out, 10 ms at 44100.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, m_Frequency, 0};
    return alcCreateContext(device, attributes);
}

bool OpenALLoopbackAudio::RenderSamples(int16_t* out, int frames)
{
    LPALCRENDERSAMPLESSOFT render = RenderFunction();
    if (!GetDevice() || !render || !out || frames <= 0)
        return false;
    render(GetDevice(), out, frames);
    return true;
}
