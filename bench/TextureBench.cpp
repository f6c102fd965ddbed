// Textures on the headless OpenGL ES 1.1 context (llvmpipe):
//   - decoding and uploading a 1024x1024 RGBA PNG from memory, against libpng's own
//     decode of the same file in the same run;
//   - a 2048x2048 upload deferred from a thread without GL: frames until it is complete
//     and the longest frame of the texture manager's step (counters "frames", "max_ms").

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"
#include "tests/Support/KestTestImages.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// The smallest engine that knows its main thread: other threads then defer their uploads.
class BenchEngine : public EngineCore
{
public:
    // Of the thirteen platform arguments only the files, clock, threads and memory file system are
    // given. They belong to the BenchWorld, which has to outlive the engine.
    BenchEngine(KestFileSystem* files, KestFileSystem* memory, ThreadPrimitiveFactories* threads, KestClock* clock)
        : EngineCore(nullptr, nullptr, nullptr, files, clock, nullptr, nullptr, threads, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    // The engine is a local variable of its benchmark, so the last strong release must not delete
    // it.
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override { return EngineCore::Init(width, height); }
    bool Tick() override { return true; }
};

/// Files, threads, clock and a current GL context for one benchmark.
struct BenchWorld
{
    BenchWorld()
    {
        // The factories and threading are in place before the file systems and the GL context are
        // set up.
        SetThreadPrimitiveFactories(&threads);
        threads.Init();
        SetThreadingEnabled(true);
        files.Init();
        clock.Init();
        previousMain = SetMainFileSystem(&files);
        previousMemory = SetMemFileSystem(&memory);
        memory.Init();
        ok = gl.Create(64, 64);
        // The state cache is global and outlives each BenchWorld, so what it remembers of an
        // earlier context must not be applied to this new one.
        if (ok)
            g_OpenGLStateCache.Reset();
    }
    ~BenchWorld()
    {
        // Deleting GL objects needs the context, so the queued deletes run before it is destroyed.
        ProcessPendingGLDeletes();
        gl.Destroy();
        memory.Shutdown();
        SetMemFileSystem(previousMemory);
        SetMainFileSystem(previousMain);
        SetThreadingEnabled(false);
        SetThreadPrimitiveFactories(nullptr);
    }

    LinuxThreadFactories threads;
    StdioFileSystem files{0};
    MemFileSystem memory;
    LinuxClock clock;
    KestHeadlessGL gl;
    KestFileSystem* previousMain = nullptr;
    KestFileSystem* previousMemory = nullptr;
    bool ok = false;
};

// Builds a PNG whose red and green come from a multiplicative hash that wraps at 32 bits, so
// neighbouring pixels differ and the file does not shrink to almost nothing. Pixel (1, 0) gives v
// = 0x9E3779B1, hence red 177, green 121, blue 1 and alpha 255.
std::string NoisyPng(uint32_t side)
{
    return KestTestImages::MakePng(side, side, 4, [](uint32_t x, uint32_t y, uint8_t* out) {
        uint32_t v = (x * 2654435761u) ^ (y * 40503u);
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(x + y);
        out[3] = 255;
    });
}
} // namespace

static void BM_LibpngDecodeRgba1024(benchmark::State& state)
{
    const std::string png = NoisyPng(1024);
    // Allocated once outside the loop, so the libpng figure holds no cost for this output buffer.
    std::vector<uint8_t> pixels(1024 * 1024 * 4);
    for (auto _ : state)
    {
        // libpng wants a zeroed png_image with its version set before each read begins, so a new
        // one is made for every pass.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        {
            state.SkipWithError("libpng refused the file");
            return;
        }
        // The format is set after the header is read, because beginning the read fills in the
        // file's own format. The row stride of 0 below means tightly packed rows.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Counts decoded bytes, 4,194,304 per pass, not the size of the PNG; the texture benchmark
    // does the same, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_LibpngDecodeRgba1024)->Unit(benchmark::kMillisecond);

static void BM_TextureDecodeAndUploadRgba1024(benchmark::State& state)
{
    BenchWorld world;
    if (!world.ok)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    const std::string png = NoisyPng(1024);
    for (auto _ : state)
    {
        OpenGLTexture texture;
        if (texture.LoadFromMemory("bench", png.data(), int(png.size()), 0) != 1)
        {
            state.SkipWithError("texture load failed");
            return;
        }
        glFinish();  // the upload is done when GL has the pixels
        // Deleting the texture is left out of the time, yet done in each pass so that textures do
        // not pile up in GL.
        state.PauseTiming();
        texture.DeleteTexture(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_TextureDecodeAndUploadRgba1024)->Unit(benchmark::kMillisecond);

static void BM_DeferredUpload2048(benchmark::State& state)
{
    BenchWorld world;
    if (!world.ok)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    BenchEngine engine(&world.files, &world.memory, &world.threads, &world.clock);
    // Runs on the benchmark's own thread, the one with the GL context, before the loader thread
    // exists.
    engine.Init(64, 64);
    KestClock* previousClock = SetEngineClock(&world.clock);
    std::vector<uint8_t> pixels(2048 * 2048 * 4, 0x7F);
    double frames = 0.0;
    double longest = 0.0;
    for (auto _ : state)
    {
        TextureManager manager;
        OpenGLTexture* texture = new OpenGLTexture();
        // Calling UploadTexture from a thread other than the engine's main one is what makes the
        // upload deferred. The join below ends that thread before the manager gets the texture, so
        // the two never use it at once.
        std::thread loader([&]() {
            texture->UploadTexture(pixels.data(), 2048, 2048, 4, 4, 0, 0, pixels.size(), 0, nullptr);
        });
        loader.join();
        manager.Add(texture, "bench/deferred.png");
        int count = 0;
        double worst = 0.0;
        // Starts at 1 only to enter the loop; each ProcessDeferred call then replaces it. The cap
        // of 10,000 steps ends the loop even if the upload never completes.
        int pending = 1;
        while (pending > 0 && count < 10000)
        {
            auto start = std::chrono::steady_clock::now();
            pending = manager.ProcessDeferred();
            // Inside the timed span, so that the GL work a step starts counts towards that step.
            glFinish();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst = ms > worst ? ms : worst;
            ++count;
        }
        // The step count is that of the last pass, while the longest step is kept over all passes.
        frames = count;
        longest = worst > longest ? worst : longest;
    }
    state.counters["frames"] = frames;
    state.counters["max_ms"] = longest;
    // Put back before the function returns, since world.clock is destroyed with the BenchWorld.
    SetEngineClock(previousClock);
}
BENCHMARK(BM_DeferredUpload2048)->Unit(benchmark::kMillisecond)->Iterations(3);
