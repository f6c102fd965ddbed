// Ogg Vorbis sounds: opened as the audio system opens a sound, decoded to the end (bounded)
// and once more after a rewind.
#include "KestFuzz.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    if (!KestFuzzWriteFile("Sounds/fuzz.ogg", data, size))
        return 0;
    KestSoundResource properties;
    OggAudioReader reader;
    if (!reader.Open("Sounds/fuzz.ogg", &properties))
        return 0;
    std::vector<char> buffer(4096);
    // Enough for any fuzz input's worth of sound, small enough for a long run.
    for (int i = 0; i < 64; ++i)
        if (reader.Read(buffer.data(), int(buffer.size()), false) < int(buffer.size()))
            break;
    if (reader.Rewind())
        reader.Read(buffer.data(), 1000, true);
    reader.Close();
    return 0;
}
