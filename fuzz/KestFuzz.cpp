#include "KestFuzz.h"

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestGame/KestGameRegistration.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestThreading.h"
#include "Support/KestTileMapTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
/// Everything the environment is made of. Built once and never destroyed: the engine's
/// globals point into it until the process ends (it stays reachable, so no leak report).
/// A fresh folder for the files the targets write at every input: in memory where the machine
/// has a memory-backed /dev/shm, else under /tmp. Empty when neither can hold one.
std::string MakeRoot()
{
    for (const char* parent : {"/dev/shm", "/tmp"})
    {
        std::string pattern = std::string(parent) + "/kest-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]))
            return pattern;
    }
    return std::string();
}

struct Holder
{
    Holder() : root(MakeRoot()), main(root)
    {
        main.Init();
        memory.Init();
        KestTestEngineOptions options;
        options.fileSystem = &main;
        options.memoryFileSystem = &memory;
        options.threads = &threading.m_Linux;
        options.graphics = &graphics;
        engine = new KestTestEngine(options);
        engine->Init(64, 64);
        env.main = &main;
        env.memory = &memory;
        env.engine = engine;
        env.root = root;
    }

    KestTestThreading threading;
    std::string root;
    KestRootedFileSystem main;
    MemFileSystem memory;
    // Decodes textures for real and never uploads them; tile maps build without GL.
    KestTileMapTestGraphics graphics;
    KestTestEngine* engine;
    KestFuzzEnvironment env;
};

Holder* g_Holder = nullptr;

/// Formats every entry as the console sink does (so the formatting is exercised) and
/// drops the line: at millions of inputs the refusals would drown the fuzzer's output.
class QuietLogSink : public EngineLogSink
{
protected:
    void Output(const char*) override {}
};

void RemoveFolder()
{
    // Only the folder: the engine and its file systems stay up while other exit
    // handlers run.
    if (g_Holder)
    {
        std::error_code error;
        std::filesystem::remove_all(g_Holder->env.root, error);
    }
}
} // namespace

KestFuzzEnvironment& KestFuzzEnv()
{
    if (!g_Holder)
    {
        setenv("TZ", "UTC", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (!getenv("KEST_FUZZ_VERBOSE"))
            ReplaceLogSink(new QuietLogSink());
        RegisterEngineTypes();
        RegisterSharedEngineTypes();
        g_Holder = new Holder();
        std::atexit(RemoveFolder);
    }
    return g_Holder->env;
}

bool KestFuzzRegisterGameTypes()
{
    KestFuzzEnv();
    static const bool s_bRegistered = RegisterGameTypes() && RegisterHuntGameTypes();
    return s_bRegistered;
}

bool KestFuzzCopyGameData()
{
    static const bool s_bCopied = []() {
        std::error_code error;
        std::filesystem::copy(KEST_FUZZ_DATA_DIR, KestFuzzEnv().root,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              error);
        if (error)
            std::fprintf(stderr, "fuzz: the game data in %s could not be copied: %s\n", KEST_FUZZ_DATA_DIR,
                         error.message().c_str());
        return !error;
    }();
    return s_bCopied;
}

bool KestFuzzWriteFile(const std::string& name, const void* data, size_t size)
{
    const std::filesystem::path path = std::filesystem::path(KestFuzzEnv().root) / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool KestFuzzWriteFile(const std::string& name, const std::string& bytes)
{
    return KestFuzzWriteFile(name, bytes.data(), bytes.size());
}

void KestFuzzRemoveFile(const std::string& name)
{
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(KestFuzzEnv().root) / name, error);
}

std::vector<std::string> KestFuzzSplit(const uint8_t* data, size_t size, size_t maxParts)
{
    std::vector<std::string> parts;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::string separator(KEST_FUZZ_SEPARATOR);
    size_t start = 0;
    while (parts.size() + 1 < maxParts)
    {
        const size_t at = all.find(separator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(all.substr(start));
    return parts;
}

FileHandle KestFuzzOpenMemory(std::string& bytes)
{
    // A memory file over an empty string still needs an address.
    static char s_Empty[1];
    return KestFuzzEnv().memory->OpenMemory(bytes.empty() ? s_Empty : &bytes[0], uint32_t(bytes.size()));
}

void KestFuzzClose(FileHandle handle)
{
    if (handle)
        KestFuzzEnv().main->Close(&handle);
}

void KestFuzzCheckBinaryRoundTrip(KestSceneNode& parent)
{
    MemFileSystem& memory = *KestFuzzEnv().memory;
    std::vector<char> block(256u << 10);
    FileHandle out = memory.OpenMemory(block.data(), uint32_t(block.size()));
    if (!out)
        return;
    BinaryNodeWriter writer;
    bool written = writer.SetFile(out, &memory) == 1;
    const int trees = parent.GetChildCount();
    for (int i = 0; written && i < trees; ++i)
    {
        KestSceneNode* child = parent.GetChild(i);
        char name[5];
        FourCCToString(child->GetName().code, name);
        writer.VisitChildNode(name, child);
    }
    written = written && !writer.HasFailed();
    const int32_t length = memory.Tell(&out);
    writer.Close();
    memory.Close(&out);
    if (!written || length <= 0)
        return;  // larger than the block: nothing to check

    FileHandle in = memory.OpenMemory(block.data(), uint32_t(length));
    if (!in)
        return;
    KestSceneNode again;
    BinaryNodeReader reader;
    const int read = reader.ReadFile(in, &again, nullptr, &memory);
    memory.Close(&in);
    const int readTrees = again.GetChildCount();
    again.RemoveAllChildren();
    if (read != 1 || readTrees != trees)
    {
        std::fprintf(stderr, "node files: %d trees were read, written (%d bytes) and read back as %d (answer %d)\n",
                     trees, int(length), readTrees, read);
        std::abort();
    }
}
