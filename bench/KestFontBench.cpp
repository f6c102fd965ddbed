// Text per frame: 50 print commands of 20 characters in the built-in Tahoma14 font, laid
// out into glyph quads and drawn by the OpenGL renderer into a small headless colour
// buffer (so the rasteriser costs little and the layout and GL submission dominate).
//
// Reported per frame: CPU time (the target's measure), and the draw calls the font made.
// A second run lays out the commands without drawing them.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{

const int kCommands = 50;

// A base class rather than members of BenchGraphics: bases are constructed before members, so the
// managers exist when OpenGLGraphics receives their addresses.
struct Managers
{
    TextureManager textures;
    PrimitiveManager primitives;
    FontManager fonts;
};

// Managers has to stay first in the base list. Bases are built in that order and destroyed in
// reverse, so the managers also outlive the OpenGLGraphics part that points to them.
class BenchGraphics : private Managers, public OpenGLGraphics
{
public:
    BenchGraphics()
        : Managers(),
          OpenGLGraphics(&textures, nullptr, &primitives, &fonts, nullptr, nullptr, nullptr, nullptr)
    {
        SetPendingUploads(&textures, nullptr, &primitives);
    }
    // Scene's unique_ptr owns this object, so losing the last strong reference must not delete it
    // as well.
    void OnLastStrongRelease() override {}
    // Matches the 64 x 64 context that Scene::Build creates; change both together.
    int GetScreenWidth(int) override { return 64; }
    int GetScreenHeight(int) override { return 64; }
};

/// The graphics system without an engine: the font reaches it through the process-wide
/// engine accessor, so a minimal engine stands in.
class BenchEngine : public EngineCore
{
public:
    BenchEngine(KestGraphics* graphics, KestFileSystem* files, KestFileSystem* memory,
                ThreadPrimitiveFactories* threads)
        : EngineCore(nullptr, graphics, nullptr, files, nullptr, nullptr, nullptr, threads, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

struct Scene
{
    LinuxThreadFactories factories;
    KestHeadlessGL gl;
    StdioFileSystem files{0};
    std::unique_ptr<MemFileSystem> memory;
    LinuxClock clock;
    std::unique_ptr<BenchGraphics> graphics;
    std::unique_ptr<BenchEngine> engine;
    std::unique_ptr<KestFontHandleT<128, 4096>> text;

    // Tears down users before what they use: the text, then the engine that holds pointers to the
    // graphics and memory file system, then those two. The GL context is a member, so it is
    // destroyed after this body and still exists while the graphics goes. After a failed Build the
    // unset pointers are null and their resets do nothing.
    ~Scene()
    {
        text.reset();
        engine.reset();
        graphics.reset();
        memory.reset();
        SetThreadingEnabled(false);
    }

    // The order matters: the context comes before the graphics, the thread factories are set
    // before threading is switched on, and the engine exists before the font loads because the
    // font finds the graphics through it. False means the scene is unusable, though it can still
    // be destroyed.
    bool Build()
    {
        if (!gl.Create(64, 64))
            return false;
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        files.Init();
        memory.reset(new MemFileSystem());
        memory->Init();
        clock.Init();
        SetEngineClock(&clock);
        graphics.reset(new BenchGraphics());
        engine.reset(new BenchEngine(graphics.get(), &files, memory.get(), &factories));
        if (graphics->Init() != 1)
            return false;
        text.reset(new KestFontHandleT<128, 4096>());
        if (text->Load("Fonts//Tahoma14.fnt") != 1)
            return false;
        text->SetRenderLayer(31);
        text->Play();
        return true;
    }

    void Print()
    {
        static const uint8_t kWhite[4] = {255, 255, 255, 255};
        // Without this the commands would pile up from frame to frame; each frame has to hold
        // exactly 50.
        text->ClearPrintCommands();
        // The two-digit %02d keeps each line at 20 characters for i from 0 to 49, which the
        // characters counter relies on.
        for (int i = 0; i < kCommands; ++i)
            text->Printf(Vector3(0.0f, float(i), 0.0f), kWhite, 0, 2, "Line %02d of the text.", i);
    }
};

void BM_FiftyPrintCommandsDrawn(benchmark::State& state)
{
    Scene scene;
    if (!scene.Build())
    {
        state.SkipWithError("no headless GL ES 1.1 context or font");
        return;
    }
    // Reset after Build, so draw calls made during the set-up are not counted in the frames'
    // average.
    OpenGLFontResource::ResetDrawCallCount();
    int frames = 0;
    for (auto _ : state)
    {
        scene.Print();
        scene.graphics->UpdateFrame();
        ++frames;
    }
    // Outside the timed loop: it waits for the queued drawing to end, and that wait is not part of
    // the frame time.
    glFinish();
    state.counters["draw_calls_per_frame"] =
        frames > 0 ? double(OpenGLFontResource::GetDrawCallCount()) / double(frames) : 0.0;
    // A fixed figure, 50 x 20 = 1,000 per frame, not a measured one.
    state.counters["characters"] = double(kCommands * 20);
}
BENCHMARK(BM_FiftyPrintCommandsDrawn)->Unit(benchmark::kMicrosecond);

void BM_FiftyPrintCommandsLaidOut(benchmark::State& state)
{
    Scene scene;
    if (!scene.Build())
    {
        state.SkipWithError("no headless GL ES 1.1 context or font");
        return;
    }
    for (auto _ : state)
    {
        scene.Print();
        // Asks for the vertex buffer each time and marks the result as used, so the compiler
        // cannot drop the call. UpdateFrame is never called in this loop.
        benchmark::DoNotOptimize(scene.text->GetVertexBuffer());
    }
}
BENCHMARK(BM_FiftyPrintCommandsLaidOut)->Unit(benchmark::kMicrosecond);

}  // namespace
