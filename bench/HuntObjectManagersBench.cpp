// The hunt spawn points' manager ('dhsp') with threading on:
// - a walk with ResourceAndHandleAccess over 1,000 live spawn points bound to 20 definitions,
//   per object, against walking a std::vector of the same pointers (the ratio is what the
//   manager's lock, the per-definition list locks and the iterator helpers cost);
// - CreateObject of a spawn point on a cached definition, per object, against the bind alone
//   (the ratio is the share of the lookup by full path under the manager's lock).

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const TypeId kSpawnPointType('d', 'h', 's', 'p');

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string DefinitionName(int index)
{
    char name[64];
    std::snprintf(name, sizeof(name), "Spawns/Spawn%02d.xml", index);
    return name;
}

/// Threading on, a memory file system, the main file system over a folder holding 20 spawn
/// point definitions, and the game layer's types registered.
struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        char pattern[] = "/tmp/HuntObjectManagersBench.XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        ok = mkdir((root + "/Spawns").c_str(), 0755) == 0;
        for (int i = 0; i < 20 && ok; ++i)
            ok = WriteText(root + "/" + DefinitionName(i),
                           "<Definition><ComponentInfo><Params DefaultHealth=\"" + std::to_string(i + 1) +
                               "\"/></ComponentInfo></Definition>");
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        RegisterHuntGameTypes();
        manager = static_cast<KestResourceManager*>(GetResourceManager(kSpawnPointType));
        ok = ok && manager;
    }
    LinuxThreadFactories factories;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    KestResourceManager* manager = nullptr;
    bool ok = false;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

/// A heap game object its last holder deletes.
KestStrongRef<GameObject> NewObject()
{
    GameObject* object = new GameObject();
    object->m_bManaged = true;
    object->m_bHeapOwned = true;
    return KestStrongRef<GameObject>(object);
}

/// Per object: a whole walk over 1,000 spawn points in 20 definitions, against a vector walk.
void BM_WalkLiveSpawnPointsToVector(benchmark::State& state)
{
    Platform& platform = GetPlatform();
    if (!platform.ok)
    {
        state.SkipWithError("could not set up the definitions");
        return;
    }
    const int kCount = 1000;
    std::vector<KestStrongRef<GameObject>> objects;
    std::vector<GameObject*> pointers;
    objects.reserve(kCount);
    pointers.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        objects.push_back(NewObject());
        const std::string name = DefinitionName(i % 20);
        if (platform.manager->CreateObject("bench", name.c_str(), objects.back().Get()) != 1)
        {
            state.SkipWithError("an object was not bound");
            return;
        }
        pointers.push_back(objects.back().Get());
    }
    typedef std::chrono::steady_clock Clock;
    double walk = 0.0, vector = 0.0;
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        int health = 0;
        {
            ResourceAndHandleAccess access(platform.manager);
            for (ResourceAndHandleAccess::Iterator it = access.Begin(); !it.IsEnd(); it = access.Next(it))
                health += it.GetAs<GameObject>()->GetDefinition()->m_DefaultHealth;
        }
        benchmark::DoNotOptimize(health);
        Clock::time_point t1 = Clock::now();
        int vectorHealth = 0;
        for (GameObject* object : pointers)
            vectorHealth += object->GetDefinition()->m_DefaultHealth;
        benchmark::DoNotOptimize(vectorHealth);
        Clock::time_point t2 = Clock::now();
        walk += std::chrono::duration<double, std::nano>(t1 - t0).count();
        vector += std::chrono::duration<double, std::nano>(t2 - t1).count();
        if (health != vectorHealth)
        {
            state.SkipWithError("the walk missed objects");
            break;
        }
    }
    const double n = double(state.iterations()) * kCount;
    state.counters["walk_ns"] = walk / n;
    state.counters["vector_ns"] = vector / n;
    state.counters["walk_to_vector"] = vector > 0.0 ? walk / vector : 0.0;
}
BENCHMARK(BM_WalkLiveSpawnPointsToVector)->Unit(benchmark::kMicrosecond);

/// Per object: CreateObject on the cached definition, against binding to its resource directly.
void BM_CreateObjectOnCachedDefinitionToBind(benchmark::State& state)
{
    Platform& platform = GetPlatform();
    if (!platform.ok)
    {
        state.SkipWithError("could not set up the definitions");
        return;
    }
    const std::string name = DefinitionName(0);
    KestStrongRef<GameObject> keeper = NewObject();  // keeps the definition cached
    if (platform.manager->CreateObject("bench", name.c_str(), keeper.Get()) != 1)
    {
        state.SkipWithError("the definition did not load");
        return;
    }
    KestResourceBase* resource = keeper->GetResource();
    const int kCount = 1000;
    std::vector<KestStrongRef<GameObject>> created, bound;
    created.reserve(kCount);
    bound.reserve(kCount);
    typedef std::chrono::steady_clock Clock;
    double create = 0.0, bind = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kCount; ++i)
        {
            created.push_back(NewObject());
            bound.push_back(NewObject());
        }
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kCount; ++i)
            platform.manager->CreateObject("bench", name.c_str(), created[i].Get());
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kCount; ++i)
            resource->Bind(bound[i].Get(), "bench");
        Clock::time_point t2 = Clock::now();
        create += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bind += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.PauseTiming();
        created.clear();
        bound.clear();
        state.ResumeTiming();
    }
    const double n = double(state.iterations()) * kCount;
    state.counters["create_ns"] = create / n;
    state.counters["bind_ns"] = bind / n;
    state.counters["create_to_bind"] = bind > 0.0 ? create / bind : 0.0;
}
BENCHMARK(BM_CreateObjectOnCachedDefinitionToBind)->Unit(benchmark::kMillisecond);
} // namespace
