// Collectables: 300 collectables (100 homing on a character, 200 spinning in place with spin
// pauses) and 20 generators waiting to regenerate, all stepped by one frame of their timer:
// microseconds per frame (budget 60 us), and the allocations of a steady frame (none wanted),
// counted by the shared replacement of operator new.

#include "tests/Support/KestCountingNew.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/CollectableGenerator/CollectableGenerator.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Items with an index below kHoming are touched by the character and home on it. The remaining
// 200, indices 100 to 299, get the spin delay instead. The set-up loop and the ready check both
// rely on this split.
const int kHoming = 100;
const int kSpinning = 200;
const int kGenerators = 20;
const float kFrame = 1.0f / 60.0f;

// Concrete only so that an EngineCore can exist: all thirteen constructor arguments are null and
// nothing here calls Init or Tick. The benchmark uses it for its timer 3, which it steps by hand.
class BenchEngine : public EngineCore
{
public:
    BenchEngine()
        : EngineCore(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    // Does nothing, so that dropping the last strong reference leaves the engine to the unique_ptr
    // in Scene that owns it.
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may only fail to reach the file at that point.
    return std::fclose(file) == 0 && written;
}

// Sets both ownership flags before any KestStrongRef or parent gets hold of the node. The result
// is a raw pointer, so the caller must hand it to one of those at once.
template <class T>
T* NewManaged()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

// Members are destroyed in reverse order, so the character, items and generators go before the
// engine, the file systems and the thread factories they were built on. The constructor leaves
// ready false on each early return, and the benchmark checks it before using the rest.
struct Scene
{
    LinuxThreadFactories factories;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::unique_ptr<BenchEngine> engine;
    std::string root;
    KestStrongRef<GameObject> character;
    std::vector<KestStrongRef<Collectable>> items;
    std::vector<KestStrongRef<CollectableGenerator>> generators;
    bool ready = false;

    Scene()
    {
        // The factories are initialised and installed before threading is switched on, and the
        // memory file system before the engine is constructed.
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        engine.reset(new BenchEngine());
        struct stat info;
        // Prefers the memory-backed folder where Linux provides it, and falls back to /tmp.
        std::string base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/KestCollectablesBench.XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs a writable,
        // null-terminated copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root = buffer.data();
        if (mkdir((root + "/Generators").c_str(), 0700) != 0 ||
            !WriteText(root + "/Generators/Gen.xml",
                       "<Definition><CollectableGeneratorInfo><Params ReGenerateTime=\"1000000\"/>"
                       "</CollectableGeneratorInfo></Definition>"))
            return;
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        RegisterEngineTypes();
        RegisterGameTypes();

        character = NewManaged<GameObject>();
        character->SetCategoryBits(kCategoryCharacter);
        character->SetPosition(500.0f, 300.0f, 0.0f);
        for (int i = 0; i < kHoming + kSpinning; ++i)
        {
            Collectable* item = NewManaged<Collectable>();
            // The vector takes its reference before Load, so an item that fails to load still has
            // an owner when the constructor returns early.
            items.push_back(KestStrongRef<Collectable>(item));
            if (item->Load("Collectables/Coin.xml") != 1)
                return;
            KestSceneNode* graph = NewManaged<KestSceneNode>();
            KestSceneNode* main = NewManaged<KestSceneNode>();
            main->SetName(TypeId('m', 'a', 'i', 'n'));
            main->SetParent(graph);
            KestSpriteHandle* body = NewManaged<KestSpriteHandle>();
            body->SetName(TypeId('b', 'o', 'd', 'y'));
            body->SetParent(main);
            item->SetSceneGraphRoot(graph);
            graph->SetParent(item);
            item->m_bUseSpinDelay = i >= kHoming;
            // Spreads the items out: item 120 lands at (360, 20) and item 299 at (897, 49), while
            // the character stands at (500, 300).
            item->SetPosition(float(i * 3), float(i % 50), 0.0f);
            // Binding comes after the root, its "main" child and the "body" sprite are linked and
            // named. The refresh message, Play and the touch then follow in that order.
            item->BindSceneGraph();
            static const TypeId kSender('b', 'e', 'n', 'c');
            static const TypeId kRefresh('r', 'e', 'f', 'r');
            item->HandleMessage(&kSender, &kRefresh);
            item->Play();
            if (i < kHoming)
                item->TouchedBy(character.Get(), kCategoryPickupMagnetVolume);
        }
        for (int i = 0; i < kGenerators; ++i)
        {
            CollectableGenerator* generator = NewManaged<CollectableGenerator>();
            generators.push_back(KestStrongRef<CollectableGenerator>(generator));
            if (generator->Load("Generators/Gen.xml") != 1)
                return;
            static const TypeId kSender('b', 'e', 'n', 'c');
            static const TypeId kRefresh('r', 'e', 'f', 'r');
            generator->HandleMessage(&kSender, &kRefresh);
            generator->Play();
        }
        // Into their steady states: homing and spinning.
        for (int i = 0; i < 4; ++i)
            engine->GetTimer(3)->Update(kFrame);
        ready = true;
        // A single homing item outside magnet state 3 makes the whole scene not ready. The
        // spinning items are not checked.
        for (int i = 0; i < kHoming; ++i)
            ready = ready && items[size_t(i)]->GetMagnetState() == 3;
    }
};

Scene& GetScene()
{
    // Built on the first call and kept until the program exits. The benchmark library may call the
    // function several times while choosing an iteration count, and the later calls carry on with
    // the same, already settled objects.
    static Scene s_Scene;
    return s_Scene;
}

void BM_CollectablesAndGeneratorsFrame(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the collectables did not reach their steady states");
        return;
    }
    KestTimer* timer = scene.engine->GetTimer(3);
    // One frame runs uncounted first, then exactly one is counted, both outside the timed loop, so
    // reading the counter adds nothing to the measured time.
    timer->Update(kFrame);
    const uint64_t before = KestAllocationCount();
    timer->Update(kFrame);
    const uint64_t steadyAllocations = KestAllocationCount() - before;
    for (auto _ : state)
        timer->Update(kFrame);
    state.counters["objects"] = double(scene.items.size() + scene.generators.size());
    state.counters["allocsPerFrame"] = double(steadyAllocations);
}
BENCHMARK(BM_CollectablesAndGeneratorsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
