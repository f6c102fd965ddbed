// A level-sized tile map: a 1,000 x 40 map of 32-pixel tiles with three drawn layers over
// two tile sets, loaded from TMX (parse, tile counts, vertices, quad trees; the times of
// the loader's own timers are reported as counters), and the per-frame visible-range query
// of one layer for a 480 x 320 view moving along the map (the ranges are its draw calls).
// No GL: textures are decoded but not uploaded and buffer objects stay off.

#include "../tests/Support/KestTileMapTestSupport.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>  // Required for: mkdtemp
#include <memory>
#include <string>

namespace
{
/// An engine with only a graphics system and file systems: what a tile-map load reaches.
class BenchEngine : public EngineCore
{
public:
    // Only graphics, the file system and the memory file system are given; the other ten slots are
    // null, so code run under this engine must not need them. The three pointers are borrowed:
    // they point at members of BenchWorld, which have to outlive the engine.
    BenchEngine(KestGraphics* graphics, KestFileSystem* files, KestFileSystem* memory)
        : EngineCore(nullptr, graphics, nullptr, files, nullptr, nullptr, nullptr, nullptr, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    // Left empty because BenchWorld's unique_ptr deletes the engine, so a last strong release has
    // nothing to free.
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // bytes that were still buffered and could not be flushed.
    return std::fclose(file) == 0 && ok;
}

/// Installs the thread primitives before the memory file system's queue is made.
struct BenchThreads
{
    // As a base of BenchWorld this runs before any of that struct's members is built, and its
    // destructor runs after they are all gone, so the factories stay installed for their whole
    // life.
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

/// Everything a load needs, set up once per benchmark.
struct BenchWorld : private BenchThreads
{
    BenchWorld()
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char folder[] = "/tmp/kest-tilemap-bench-XXXXXX";
        if (!mkdtemp(folder))
            return;
        // Set only once the folder exists: the destructor takes an empty name to mean that no
        // global was replaced and no file written.
        m_Folder = folder;
        m_Files.Init();
        m_Memory.Init();
        m_Clock.Init();
        // Each setter hands back what was installed before, kept for the destructor to restore.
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
        map.tileSets.push_back(ground);
        KestTmxTileSet props = ground;
        props.name = "Props";
        // The first set's sixteen tiles take gids 1 to 16, so this one starts at 17.
        props.firstGid = 17;
        props.image = "props.png";
        map.tileSets.push_back(props);
        const char* names[3] = {"Back", "Ground", "Front"};
        uint32_t seed = 12345;
        for (int l = 0; l < 3; ++l)
        {
            KestTmxLayer layer;
            layer.name = names[l];
            layer.width = w;
            layer.height = h;
            for (int i = 0; i < w * h; ++i)
            {
                // Unsigned arithmetic wraps at 32 bits, and the fixed start gives the same map at
                // every run. The seed also moves on for empty cells and carries over from layer to
                // layer.
                seed = seed * 1103515245u + 12345u;
                const int row = i / w;
                // Back is full, Ground fills the lower half, Front is sparse props.
                const bool filled = l == 0 || (l == 1 && row >= h / 2) || (l == 2 && (seed >> 16) % 10 == 0);
                // Gid 0 is an empty cell; Back and Ground draw from 1 to 16, Front from 17 to 32.
                // For the very first cell the seed becomes 3554416254, whose shift by 20 is 3389;
                // 3389 % 16 is 13, so the gid is 14.
                uint32_t gid = filled ? (l == 2 ? 17 : 1) + (seed >> 20) % 16 : 0;
                if (filled && (seed >> 8) % 7 == 0)
                    gid |= kTileFlipHorizontal;
                layer.cells.push_back(gid);
            }
            map.layers.push_back(layer);
        }
        std::vector<KestTestColour> colours;
        // Red climbs from 0 to 240 while green falls from 255 to 15, so the sixteen colours differ
        // and fit in a byte.
        for (int i = 0; i < 16; ++i)
            colours.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), 128, 255});
        m_bReady = WriteFile(m_Folder + "/ground.png", KestMakeTileSetPng(32, 32, 4, 4, colours)) &&
                   WriteFile(m_Folder + "/props.png", KestMakeTileSetPng(32, 32, 4, 4, colours)) &&
                   WriteFile(m_Folder + "/level.tmx", KestTmxWrite(map));
    }

    // The engine goes first, while the file systems and clock it may use are still installed. The
    // globals are then put back before the members they point at are destroyed. The files are
    // removed before the folder, as only an empty folder can be removed.
    ~BenchWorld()
    {
        if (m_Folder.empty())
            return;
        m_Engine.reset();
        SetMainFileSystem(m_PreviousFiles);
        SetMemFileSystem(m_PreviousMemory);
        SetEngineClock(m_PreviousClock);
        std::remove((m_Folder + "/ground.png").c_str());
        std::remove((m_Folder + "/props.png").c_str());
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

// Ticks times nanoseconds per tick, over a million: 5,000,000 ticks of 1 ns are 5 ms. The division
// by iterations gives a mean; the caller below passes 1 and averages later.
double Milliseconds(KestLoadTimer& timer, int64_t iterations)
{
    return double(*timer.GetTotalTicks()) * GetEngineNanosecondsPerTick() / 1e6 / double(iterations);
}
}  // namespace

static void BM_TileMapLoad1000x40x3(benchmark::State& state)
{
    BenchWorld world;
    if (!world.m_bReady)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    int64_t loads = 0;
    for (auto _ : state)
    {
        // A new resource for each pass, so its timers hold one load only. It is destroyed inside
        // the loop, which puts its release in the measured time too.
        std::unique_ptr<OpenGLTileMapResource> map(new OpenGLTileMapResource());
        if (map->Load("bench", world.MapPath().c_str(), 0) != 1)
        {
            state.SkipWithError("the map did not load");
            return;
        }
        ++loads;
        state.counters["parse_ms"] += Milliseconds(map->GetMapInfo().ParseTimer, 1);
        state.counters["build_ms"] += Milliseconds(map->GetLoadTimer(), 1);
        state.counters["count_ms"] += Milliseconds(map->GetCountTilesTimer(), 1);
        state.counters["vertices_ms"] += Milliseconds(map->GetBuildVerticesTimer(), 1);
        state.counters["quadtree_ms"] += Milliseconds(map->GetOptimiseTreeTimer(), 1);
    }
    const char* keys[] = {"parse_ms", "build_ms", "count_ms", "vertices_ms", "quadtree_ms"};
    // The counters hold sums over all passes until here; dividing by the loads makes them
    // milliseconds per load.
    for (const char* key : keys)
        state.counters[key] = state.counters[key] / double(loads);
}
BENCHMARK(BM_TileMapLoad1000x40x3)->Unit(benchmark::kMillisecond);

static void BM_TileMapVisibleRangesPerLayer(benchmark::State& state)
{
    BenchWorld world;
    std::unique_ptr<OpenGLTileMapResource> map(new OpenGLTileMapResource());
    if (!world.m_bReady || map->Load("bench", world.MapPath().c_str(), 0) != 1)
    {
        state.SkipWithError("the map did not load");
        return;
    }
    // A reference into the map, which therefore has to live until the loop ends. The argument is
    // the layer's index.
    const TileLayerMesh& mesh = *map->GetLayerMesh(int(state.range(0)));
    TileVisibleRange ranges[kTileVisibleRangeCapacity];
    float x = 0.0f;
    int64_t queries = 0, drawn = 0;
    for (auto _ : state)
    {
        // A 480 x 320 view moving along the map, one frame's step at a time.
        Matrix4 clip;
        // Scale and offset take world x to x + 480 and y 400 to 720 onto -1 to 1. With x at 4000,
        // the world's 4000 lands on -1 and 4480 on 1.
        clip.m[0] = 2.0f / 480.0f;
        clip.m[5] = 2.0f / 320.0f;
        clip.m[12] = -1.0f - x * clip.m[0];
        clip.m[13] = -1.0f - 400.0f * clip.m[5];
        for (size_t a = 0; a < mesh.VertexArrays.size(); ++a)
            drawn += mesh.VisibleRanges(int(a), clip, ranges, kTileVisibleRangeCapacity);
        benchmark::DoNotOptimize(ranges);
        ++queries;
        x += 4.0f;
        // Starts again once the view's right edge would pass the map's end: 32000 - 480 is 31520,
        // so one sweep is 7,881 frames.
        if (x > 1000.0f * 32.0f - 480.0f)
            x = 0.0f;
    }
    // Divided by frames, not by vertex arrays, so a layer with several arrays reports their sum.
    state.counters["draw_calls_per_layer"] = double(drawn) / double(queries);
}
// The arguments are Back (full), Ground (lower half) and Front (sparse), in the order BenchWorld
// adds them.
BENCHMARK(BM_TileMapVisibleRangesPerLayer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
