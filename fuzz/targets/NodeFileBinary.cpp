// Binary node files ("KENO"): every node type the game registers (the engine's, the
// framework's and the hunt's) may be named by the input.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    static const bool s_bTypes = KestFuzzRegisterGameTypes();
    if (!s_bTypes)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FileHandle handle = KestFuzzOpenMemory(bytes);
    if (!handle)
        return 0;
    KestSceneNode parent;
    BinaryNodeReader reader;
    const int read = reader.ReadFile(handle, &parent, nullptr, env.memory);
    env.memory->Close(&handle);
    if (read == 1)
        KestFuzzCheckBinaryRoundTrip(parent);
    parent.RemoveAllChildren();
    return 0;
}
