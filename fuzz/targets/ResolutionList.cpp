// The texture-pack resolution list ("resolution_list.txt") read at start-up.
#include "KestFuzz.h"

#include "Support/KestTestEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    if (!KestFuzzWriteFile("resolution_list.txt", data, size))
        return 0;
    env.engine->LoadResolutionList();
    return 0;
}
