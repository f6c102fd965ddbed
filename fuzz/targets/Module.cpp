// Tracker modules (MOD, S3M, XM, IT ... through libmikmod): opened as the audio system
// opens music and mixed for a while.
#include "KestFuzz.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bLibrary = ModAudioReader::InitLibrary(ModAudioReader::kMixFrequency, true);
    if (!s_bLibrary || !KestFuzzWriteFile("Music/fuzz.mod", data, size))
        return 0;
    KestSoundResource properties;
    ModAudioReader reader;
    if (!reader.Open("Music/fuzz.mod", &properties))
        return 0;
    std::vector<char> buffer(8192);
    for (int i = 0; i < 16; ++i)
        reader.Read(buffer.data(), int(buffer.size()), i % 2 == 0);
    reader.Rewind();
    reader.Read(buffer.data(), int(buffer.size()), false);
    reader.Close();
    return 0;
}
