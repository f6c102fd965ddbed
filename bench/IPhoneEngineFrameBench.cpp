// A whole engine frame as the application draws it: the GL view's clear, the engine
// frame (game hooks, engine tick with the overlay switched on, audio update) and the
// present, at 480 x 320 on the headless OpenGL ES 1.1 context (llvmpipe on Mesa).

#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>  // Required for: mkdtemp
#include <unistd.h> // Required for: rmdir

static void BM_EngineFrame480x320(benchmark::State& state)
{
    SelectHeadlessAudioOutput();
    char folder[] = "/tmp/kest-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        KestHeadlessSurface surface;
        KestAppDelegate delegate;
        // The engine goes before the view's GL context, which its graphics resources need.
        IPhoneEngine* engine = new IPhoneEngine;
        engine->GetIPhoneFileSystem().SetBundleRoot(folder);
        engine->GetIPhoneFileSystem().SetDocumentsRoot(folder);
        engine->m_bDrawFps = true;
        engine->m_bDrawMemoryHud = true;
        engine->m_bDrawTimeSinceLaunch = true;
        if (!delegate.DidFinishLaunching(&surface, KestViewFrame{0, 0, 480, 320}))
        {
            delete engine;
            state.SkipWithError("no headless OpenGL ES 1.1 context");
            return;
        }
        delegate.DidBecomeActive();
        for (auto _ : state)
        {
            delegate.KestTick();
            // Count the GPU's share of the frame too.
            glFinish();
        }
        state.counters["frames"] = double(delegate.GetGLView()->GetFramesDrawn());
        EngineShutdown();
        delete engine;
    }
    rmdir(folder);
}
BENCHMARK(BM_EngineFrame480x320)->Unit(benchmark::kMillisecond);
