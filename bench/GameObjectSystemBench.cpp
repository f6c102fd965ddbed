// Game objects with threading on (every list walk takes its lock):
// - 1,000 objects made from one cached definition whose prototype scene graph has 20 nodes,
//   per object, against a bare KestSceneNode::Copy of that prototype (the ratio is what the
//   registry lookups, the binding and the hanging of the copy add to the copy itself);
// - GameObjectSystem::DepthSort of 1,000 playing y-sorted objects: one frame's sort.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class BenchCrate : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'c', 'r', 't')
    typedef GameObjectInfo InfoType;
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("BenchCrate");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

const char kDefinition[] = "BenchCrate.xml";

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

/// Threading on, a memory file system, the main file system over a folder holding the
/// definition and its 20-node scene graph (the prototype root, 'main' with 16 parts, 'dest',
/// 'thit'), and the bench type registered.
struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        char pattern[] = "/tmp/KestGameObjectBench.XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        std::string scene = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\">";
        for (int i = 0; i < 16; ++i)
            scene += "<scnn Name=\"p" + std::to_string(i % 10) + "\" posx=\"" + std::to_string(i) + "\"/>";
        scene += "</scnn><scnn Name=\"dest\"/><scnn Name=\"thit\"/></KestXMLNodeFile>";
        ok = WriteText(root + "/BenchCrate.scene.xml", scene) &&
             WriteText(root + "/" + kDefinition,
                       "<Definition><ComponentInfo><Params SceneGraphPath=\"BenchCrate.scene.xml\" "
                       "SetZAndFixupSortPriorityBasedOnYPosEnabled=\"true\"/></ComponentInfo></Definition>");
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        KestSceneNode::RegisterType();
        RegisterManagedObjectType<BenchCrate>();
    }
    LinuxThreadFactories factories;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    bool ok = false;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

const TypeId kBenchCrate('b', 'c', 'r', 't');

/// Per object: made from the cached definition and bound, against a copy of the prototype.
void BM_ObjectsFromCachedDefinitionToCopy(benchmark::State& state)
{
    Platform& platform = GetPlatform();
    if (!platform.ok)
    {
        state.SkipWithError("could not write the definition");
        return;
    }
    GameObjectSystem system;
    KestStrongRef<GameObject> first = system.CreateObjectFromDefinition("bench", kDefinition, kBenchCrate);
    if (!first || !first->GetDefinition() || first->GetDefinition()->GetPrototype()->GetChildCount() != 3)
    {
        state.SkipWithError("the definition did not load");
        return;
    }
    KestSceneNode* prototype = first->GetDefinition()->GetPrototype();
    const int kCount = 1000;
    std::vector<KestStrongRef<GameObject>> objects;
    std::vector<KestStrongRef<KestSceneNode>> copies;
    objects.reserve(kCount);
    copies.reserve(kCount);
    typedef std::chrono::steady_clock Clock;
    double create = 0.0, copy = 0.0;
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kCount; ++i)
            objects.push_back(system.CreateObjectFromDefinition("bench", kDefinition, kBenchCrate));
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kCount; ++i)
            copies.push_back(prototype->Copy());
        Clock::time_point t2 = Clock::now();
        create += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copy += std::chrono::duration<double, std::micro>(t2 - t1).count();
        state.PauseTiming();
        objects.clear();
        copies.clear();
        state.ResumeTiming();
    }
    const double n = double(state.iterations()) * kCount;
    state.counters["object_us"] = create / n;
    state.counters["copy_us"] = copy / n;
    state.counters["object_to_copy"] = copy > 0.0 ? create / copy : 0.0;
}
BENCHMARK(BM_ObjectsFromCachedDefinitionToCopy)->Unit(benchmark::kMillisecond);

/// One frame's depth sort of 1,000 playing objects at scattered heights; with reorder set,
/// every object moves between frames so that every depth changes (the worst frame).
void RunDepthSort(benchmark::State& state, bool reorder)
{
    Platform& platform = GetPlatform();
    if (!platform.ok)
    {
        state.SkipWithError("could not write the definition");
        return;
    }
    GameObjectSystem system;
    GameObjectLayer* layer = system.SetCurrentLayer(0);
    std::srand(7);
    for (int i = 0; i < 1000; ++i)
    {
        KestStrongRef<GameObject> object = system.CreateObjectFromDefinition("bench", kDefinition, kBenchCrate);
        if (!object)
        {
            state.SkipWithError("an object was not made");
            return;
        }
        object->SetParent(&layer->root);
        layer->objects.PushBack(object.Get());
        object->SetPosition(float(i % 40) * 24.0f, float(std::rand() % 2000));
        object->Play();
    }
    for (auto _ : state)
    {
        if (reorder)
        {
            state.PauseTiming();
            KestScopedLock lock(layer->objects.GetLock());
            for (RefList<GameObject>::Iterator it = layer->objects.Begin(); !it.AtEnd(); it.Next())
                it.Get()->SetPosition(it.Get()->GetPosition()[0], -it.Get()->GetPosition()[1]);
            state.ResumeTiming();
        }
        system.DepthSort();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_DepthSort1000(benchmark::State& state)
{
    RunDepthSort(state, false);
}
BENCHMARK(BM_DepthSort1000)->Unit(benchmark::kMicrosecond);

void BM_DepthSort1000Reordered(benchmark::State& state)
{
    RunDepthSort(state, true);
}
BENCHMARK(BM_DepthSort1000Reordered)->Unit(benchmark::kMicrosecond);
} // namespace
