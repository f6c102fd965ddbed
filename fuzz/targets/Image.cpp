// Images (PNG, JPEG, stb_image's formats, PVR, DDS) decoded as a texture load decodes them.
// The power-of-two mode and the depth reduction come from the input's size, so one input
// always takes the same path.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FileHandle handle = KestFuzzOpenMemory(bytes);
    if (!handle)
        return 0;
    {
        KestImage image;
        image.Load("fuzz", handle, int(size % 3), (size / 3) % 2 == 0);
    }
    env.memory->Close(&handle);
    return 0;
}
