// Mesh files (".k3d" chunks): read from memory; a file that reads is saved again and the
// saved file must read too.
#include "KestFuzz.h"

#include "KestEngine/Base/Graphics/KestMeshInfo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    std::unique_ptr<KestMeshInfo> info(new KestMeshInfo());
    if (!info->ReadFromMemory(data, size, "fuzz.k3d"))
        return 0;
    info->LoadTextures();
    if (info->OpenSaveFile("fuzz_saved.k3d", FileLocationDocuments) && info->Save())
    {
        std::unique_ptr<KestMeshInfo> again(new KestMeshInfo());
        if (!again->ReadFile("fuzz_saved.k3d", FileLocationDocuments))
        {
            std::fprintf(stderr, "mesh: a mesh that was read and saved does not read back\n");
            std::abort();
        }
    }
    return 0;
}
