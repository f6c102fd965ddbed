// The level's per-load and per-frame costs: the object loader on a 1,000 x 40 map with 60 %
// grid terrain and 300 placed objects, against the same map's tile-map load in the same run
// (the loader's object creation is counted, not made: the ratio is the loader's own work),
// and one level-camera step among 50 camera volumes (with its allocations per frame).

#include "../tests/Support/KestCountingNew.h"
#include "../tests/Support/KestTileMapTestSupport.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/Objects/Level/CameraVolume.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "KestGame/Objects/Level/TileMapLevel.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Gives the map load an engine with graphics and two file systems and nothing else. Init and Tick
// just report success, as the benchmarks call the measured code directly and run no engine frame.
class BenchEngine : public EngineCore
{
public:
    BenchEngine(KestGraphics* graphics, KestFileSystem* files, KestFileSystem* memory)
        : EngineCore(nullptr, graphics, nullptr, files, nullptr, nullptr, nullptr, nullptr, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    // Nothing to free here: LevelBenchWorld holds the engine in a unique_ptr, and a delete here as
    // well would be a second one.
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

// True only if every byte was written and the close succeeded, since buffered data may fail as
// late as the close. An existing file of that name is overwritten.
bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Swaps in the Linux thread factories for its lifetime and puts the earlier ones back. It has to
// be a base, not a late member, of the world: bases are built before members and destroyed after
// them.
struct BenchThreads
{
    BenchThreads()
    {
        m_Linux.Init();
        m_Previous = GetThreadPrimitiveFactories();
        SetThreadPrimitiveFactories(&m_Linux);
    }
    ~BenchThreads() { SetThreadPrimitiveFactories(m_Previous); }
    LinuxThreadFactories m_Linux;
    ThreadPrimitiveFactories* m_Previous = nullptr;
};

/// A 1,000 x 40 map: a drawn layer, "Ref_Terrain" 60 % filled, 300 placed objects.
struct LevelBenchWorld : private BenchThreads
{
    // Any early return or failed write leaves m_bReady false, which a user of the world must check
    // before loading the map.
    LevelBenchWorld()
    {
        char folder[] = "/tmp/kest-level-bench-XXXXXX";
        if (!mkdtemp(folder))
            return;
        // From here on the destructor has work to do; while the name is empty it returns at once.
        m_Folder = folder;
        m_Files.Init();
        m_Memory.Init();
        m_Clock.Init();
        m_PreviousClock = SetEngineClock(&m_Clock);
        m_Engine.reset(new BenchEngine(&m_Graphics, &m_Files, &m_Memory));
        m_PreviousFiles = SetMainFileSystem(&m_Files);
        m_PreviousMemory = SetMemFileSystem(&m_Memory);

        const int w = 1000, h = 40;
        KestTmxMap map;
        map.width = w;
        map.height = h;
        KestTmxTileSet ground;
        ground.name = "Ground";
        ground.image = "ground.png";
        ground.imageWidth = ground.imageHeight = 144;
        // The property sits on the tile with local id 1, which is gid 2 in a set starting at gid
        // 1. The terrain below mixes gids 1 and 2, so it holds tiles with and without it.
        ground.children = "  <tile id=\"1\"><properties><property name=\"TopSurfaceCollision\" value=\"1\"/>"
                          "</properties></tile>\n";
        map.tileSets.push_back(ground);
        uint32_t seed = 12345;
        KestTmxLayer back;
        back.name = "Back";
        back.width = w;
        back.height = h;
        back.cells.assign(size_t(w * h), 1u);
        map.layers.push_back(back);
        KestTmxLayer terrain;
        terrain.name = "Ref_Terrain";
        terrain.width = w;
        terrain.height = h;
        for (int i = 0; i < w * h; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // Six of the ten remainders fill the cell, hence about 60 %. The first seed,
            // 3554416254, shifted by 16 is 54236; its remainder is 6, so the first cell stays
            // empty.
            terrain.cells.push_back((seed >> 16) % 10 < 6 ? 1u + (seed >> 20) % 2 : 0u);
        }
        map.layers.push_back(terrain);
        std::string objects = " <objectgroup name=\"Ref_Components\">\n";
        // Objects stand 100 apart, from x 0 to 29900, inside the map's 32000 pixels. Each listens
        // to the next and the modulo closes the ring: O299 names O0. Every name thus exists, and
        // all but the last refer to an object that comes later in the file.
        for (int i = 0; i < 300; ++i)
            objects += "  <object name=\"O" + std::to_string(i) + "\" x=\"" + std::to_string(i * 100) +
                       "\" y=\"64\" width=\"32\" height=\"32\"><properties><property name=\"ClassName\" "
                       "value=\"Crate\"/><property name=\"ListensTo\" value=\"O" +
                       std::to_string((i + 1) % 300) + "\"/></properties></object>\n";
        objects += " </objectgroup>\n";
        map.objectGroups = objects;
        std::vector<KestTestColour> colours(16, KestTestColour{128, 128, 128, 255});
        m_bReady = WriteFile(m_Folder + "/ground.png", KestMakeTileSetPng(32, 32, 4, 4, colours)) &&
                   WriteFile(m_Folder + "/level.tmx", KestTmxWrite(map));
    }
    ~LevelBenchWorld()
    {
        if (m_Folder.empty())
            return;
        // The engine is dropped while its file systems and clock are still installed; the globals
        // are restored next, before the members they point at go away.
        m_Engine.reset();
        SetMainFileSystem(m_PreviousFiles);
        SetMemFileSystem(m_PreviousMemory);
        SetEngineClock(m_PreviousClock);
        std::remove((m_Folder + "/ground.png").c_str());
        std::remove((m_Folder + "/level.tmx").c_str());
        std::remove(m_Folder.c_str());
    }
    std::string MapPath() const { return m_Folder + "/level.tmx"; }

    bool m_bReady = false;
    std::string m_Folder;
    StdioFileSystem m_Files{0};
    MemFileSystem m_Memory;
    LinuxClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    KestFileSystem* m_PreviousFiles = nullptr;
    KestFileSystem* m_PreviousMemory = nullptr;
    KestTileMapTestGraphics m_Graphics;
    std::unique_ptr<BenchEngine> m_Engine;
};

/// A level that counts the objects the loader asks for.
class CountingLevel : public TileMapLevel
{
public:
    // Counts the request and makes nothing, so the loader gets null for each object and the cost
    // of building game objects stays out of the measurement.
    GameObject* CreateMapObject(World*, const TypeId&, float, float, int32_t, int32_t, PropertyVisitor*,
                                int) override
    {
        ++m_Count;
        return nullptr;
    }
    int64_t m_Count = 0;
};

// A steady clock never runs backwards, so the difference cannot be upset by a change of the system
// time.
double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
}  // namespace

static void BM_LoadMapObjects1000x40(benchmark::State& state)
{
    LevelBenchWorld world;
    // Loaded once, ahead of the loop, and read by every pass; the separate loads inside the loop
    // serve only as the yardstick.
    KestTileMapHandle handle;
    if (!world.m_bReady || handle.Load(world.MapPath().c_str()) != 1)
    {
        state.SkipWithError("the map did not load");
        return;
    }
    double loaderSeconds = 0.0;
    double mapSeconds = 0.0;
    int64_t objects = 0;
    for (auto _ : state)
    {
        // Keeps the yardstick load out of the reported time. It is timed by hand instead, in the
        // same pass as the loader, so both sides of the ratio meet the same machine conditions.
        state.PauseTiming();
        auto mapStart = std::chrono::steady_clock::now();
        {
            // The inner block ends the map's life before the time is taken, so its release counts
            // towards the map load.
            std::unique_ptr<OpenGLTileMapResource> map(new OpenGLTileMapResource());
            if (map->Load("bench", world.MapPath().c_str(), 0) != 1)
            {
                state.SkipWithError("the map did not load");
                return;
            }
        }
        mapSeconds += Seconds(mapStart);
        // A new level for each pass starts the count at zero, which makes the reported number that
        // of one pass and not a running total.
        CountingLevel level;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        level.LoadMapObjects(nullptr, &handle, 0, Vector2(0.0f, 0.0f), 1);
        loaderSeconds += Seconds(start);
        objects = level.m_Count;
    }
    state.counters["objects"] = double(objects);
    // Both sums cover the same passes, so no division by iterations is needed: 0.2 s of loader
    // against 0.8 s of map loads gives 0.25.
    state.counters["loader_to_map_load"] = mapSeconds > 0.0 ? loaderSeconds / mapSeconds : 0.0;
}
BENCHMARK(BM_LoadMapObjects1000x40)->Unit(benchmark::kMillisecond);

static void BM_UpdateCamera50Volumes(benchmark::State& state)
{
    // This vector owns the volumes; the one below holds plain pointers to them in the form
    // StepLevelCamera takes, and is valid only as long as this one.
    std::vector<std::unique_ptr<CameraVolume>> owned;
    std::vector<CameraVolume*> volumes;
    for (int i = 0; i < 50; ++i)
    {
        // Placed every 600 units from x 0 to 29400, with the last argument cycling through 100, 99
        // and 98 so that neighbours differ in it.
        owned.emplace_back(new CameraVolume(float(i * 600), 1280.0f, 640, 1280, 100 - i % 3));
        volumes.push_back(owned.back().get());
    }
    // The camera state is shared and outlives a run, so it is reset to keep an earlier run from
    // affecting this one.
    ResetLevelCameraState();
    LevelCameraMap map;
    map.right = 32000.0f;
    map.top = 1280.0f;
    LevelCameraSubject subject;
    subject.position = Vector2(100.0f, 300.0f);
    subject.velocity = Vector2(200.0f, 0.0f);
    subject.drive = 1.5f;
    LevelCameraResult result;
    // Read after the volumes and the subject are set up, so that their allocations are not charged
    // to the frames.
    const uint64_t allocations = KestAllocationCount();
    int64_t frames = 0;
    for (auto _ : state)
    {
        // 3.3 units a frame at 60 frames a second is 198 a second, close to the velocity of 200
        // given above. Past 31000 the subject jumps back to 100, so now and then a step includes
        // that leap.
        subject.position.x = subject.position.x < 31000.0f ? subject.position.x + 3.3f : 100.0f;
        StepLevelCamera(GetLevelCameraState(), volumes, subject, map, 480.0f, 320.0f, 1.0f / 60.0f, &result);
        benchmark::DoNotOptimize(result);
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        frames ? double(KestAllocationCount() - allocations) / double(frames) : 0.0;
}
BENCHMARK(BM_UpdateCamera50Volumes);
