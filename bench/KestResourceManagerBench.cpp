// Looking up a held resource by name with 1,000 resources in the manager: the path every
// handle load takes after the first one. Both key kinds: the full path of the name (the
// game-object definitions, through the main file system) and the name itself (the graphics
// managers).

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "Platform/IPhoneFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
class BenchResource : public KestResource<int>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override
    {
        m_Memory = 1024;
        return 1;
    }
    uint64_t m_Memory = 0;
};

typedef GameObjectResourceManager<BenchResource> BenchManager;

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "Objects/Definitions/Object%04d.xml", i);
        names.push_back(name);
    }
    return names;
}

void RunLookups(benchmark::State& state, BenchManager& manager)
{
    const std::vector<std::string> names = Names(1000);
    for (const std::string& name : names)
        manager.GetResource("bench", name.c_str());
    if (manager.GetNumber() != 1000)
        state.SkipWithError("resources were not all added");
    size_t i = 0;
    for (auto _ : state)
    {
        BenchResource* resource = manager.GetResource("bench", names[i].c_str());
        benchmark::DoNotOptimize(resource);
        i = (i + 7) % names.size();  // spread over the map
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetResourceHitByName(benchmark::State& state)
{
    BenchManager manager("BenchManager", KestResourceManager::kKeyName);
    RunLookups(state, manager);
}
BENCHMARK(BM_GetResourceHitByName);

void BM_GetResourceHitByFullPath(benchmark::State& state)
{
    IPhoneFileSystem fileSystem;
    fileSystem.SetBundleRoot("/tmp");  // any existing folder: nothing is read
    fileSystem.SetDocumentsRoot("/tmp");
    fileSystem.Init();
    KestFileSystem* previous = SetMainFileSystem(&fileSystem);
    {
        BenchManager manager("BenchManager", KestResourceManager::kKeyFullPath);
        RunLookups(state, manager);
    }
    SetMainFileSystem(previous);
}
BENCHMARK(BM_GetResourceHitByFullPath);
} // namespace
