// Particles: 2,000 live particles with sprite graphs (two particle managers of 1,000 each: one
// holds at most 1,024), each frame stepped by one frame of their timer (life, motion, scale,
// spin and tint) and drawn by the OpenGL renderer's draw pass into a 1 x 1 headless colour
// buffer: CPU ms per frame. Against it, in the same run, a plain loop over an array of the
// same 2,000 particles' state doing the same motion, scale and colour arithmetic (no scene
// graph, no messages, no draw): the ratio of the two shows what the objects cost.
// Particles switch their sprites' culling off, so every one of them is drawn each frame (the
// draw pass counts only the nodes it tests against the view).

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const int kParticlesPerManager = 1000;
const int kParticles = 2 * kParticlesPerManager;
const float kFrame = 1.0f / 60.0f;

// The smallest engine that can own the timers: only the graphics are given. Init and Tick do
// nothing because the benchmark steps the timer and draws by itself.
class BenchEngine : public EngineCore
{
public:
    explicit BenchEngine(KestGraphics* graphics)
        : EngineCore(nullptr, graphics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    // A unique_ptr in Scene owns the engine, so the last strong reference going away must not free
    // it as well. The graphics below follow the same rule.
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

class BenchGraphics : public OpenGLGraphics
{
public:
    BenchGraphics() : OpenGLGraphics(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
    void OnLastStrongRelease() override {}
    // The screen size agrees with the 1 x 1 buffer that Scene creates.
    int GetScreenWidth(int) override { return 1; }
    int GetScreenHeight(int) override { return 1; }
};

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes first in the expression, so the file is closed even after a short write, and
    // its result counts because buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

/// The particle's state as a plain record, stepped by the same arithmetic.
struct PlainParticle
{
    float position[2];
    float velocity[2];
    float acceleration[2];
    float age, life;
    // A delta is the change over the whole life, not per second: 1.0 with a delta of -0.5 ends at
    // 0.5. The colours work the same way.
    float initialScale[2], scaleDelta[2], scale[2];
    float initialColour[4], colourDelta[4], colour[4];
    // Degrees, and degrees per second.
    float rotation, rotationDelta;
};

// The order of the members matters: they are destroyed from last to first, so the particle
// managers and the sheet go before the engine, the graphics and the OpenGL context they were made
// with.
struct Scene
{
    LinuxThreadFactories factories;
    KestHeadlessGL gl;
    std::unique_ptr<BenchGraphics> graphics;
    std::unique_ptr<BenchEngine> engine;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    KestStrongRef<OpenGLSpriteResource> sheet;
    KestCamera camera;
    std::unique_ptr<ParticleManager> managers[2];
    std::vector<KestWeakRef<ParticleHandle>> particles;
    std::vector<PlainParticle> plain;
    bool ready = false;
    // Names the stage in progress. It is set before each stage, so an early return from the
    // constructor leaves the right message for SkipWithError.
    const char* failure = "no headless OpenGL ES 1.1 context";

    // Builds everything in order of need: threads, context, renderer, files, camera, sheet,
    // particles. A stage that fails returns at once and leaves ready false.
    Scene()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        if (!gl.Create(1, 1))
            return;
        graphics.reset(new BenchGraphics);
        engine.reset(new BenchEngine(graphics.get()));
        if (graphics->Init() != 1)
            return;
        RegisterEngineTypes();
        failure = "could not write the definitions";
        if (!WriteFiles())
            return;
        // The view spans 0 to 1000 on both axes, the range of the start positions, which are taken
        // modulo 1000. Layer 0 is enabled because the sprites are put there.
        camera.SetOrthographic(0, 1000, 0, 1000);
        camera.SetLayerEnabled(0, true);
        camera.Play();
        graphics->GetDefaultViewport()->AddCamera(&camera);
        failure = "could not make the sprite sheet";
        if (!MakeSheet())
            return;
        failure = "the particles did not bind";
        for (int m = 0; m < 2; ++m)
        {
            managers[m].reset(new ParticleManager());
            for (int i = 0; i < kParticlesPerManager; ++i)
            {
                // Numbers the particles 0 to 1999 across both managers. Particle 1005 starts at
                // (185, 265) with velocity (1, 0). As 37 and 53 share no factor with 1000, a
                // manager's particles all start at different places, and the second manager
                // repeats the places of the first.
                const int n = m * kParticlesPerManager + i;
                KestWeakRef<ParticleHandle> made = CreateParticle(
                    *managers[m], "Particles/Spark.xml", Vector2(float((n * 37) % 1000), float((n * 53) % 1000)),
                    Vector2(float(n % 7) - 3.0f, float(n % 5)), Vector2(0.0f, -1.0f), 0.0f, nullptr, nullptr);
                ParticleHandle* particle = made.Get();
                // The weak reference may be empty, and a particle without a main node has nothing
                // to hang the sprite on; either ends the set-up.
                if (!particle || !particle->GetMainNode())
                    return;
                // The sprite graph: 'main' > 'body', a sprite of the bench's sheet.
                KestSpriteHandle* sprite = new KestSpriteHandle();
                sprite->m_bManaged = true;
                sprite->m_bHeapOwned = true;
                sprite->SetName(TypeId('b', 'o', 'd', 'y'));
                // The sprite needs its parent and its sheet before BindSceneGraph below; the later
                // test of GetSprite confirms that the particle found it.
                sprite->SetParent(particle->GetMainNode());
                sheet->Bind(sprite, "bench");
                ApplySpriteSheetSettings(sprite);
                sprite->SetRenderLayer(0);
                particle->BindSceneGraph();
                particle->Play();
                sprite->Play();
                if (!particle->GetSprite())
                    return;
                particles.push_back(made);
                // The plain twin of the particle. Its values repeat the arguments of
                // CreateParticle and the numbers in Spark.xml, so a change to one must be made in
                // the other or the ratio compares different work. Fields not set below stay zero.
                PlainParticle p = {};
                p.position[0] = float((n * 37) % 1000);
                p.position[1] = float((n * 53) % 1000);
                p.velocity[0] = float(n % 7) - 3.0f;
                p.velocity[1] = float(n % 5);
                p.acceleration[1] = -1.0f;
                p.life = 1000.0f;
                p.initialScale[0] = p.initialScale[1] = 1.0f;
                // From 1.0 to the ScaleDest of 0.5; the colour delta below follows from TintDest
                // in the same way.
                p.scaleDelta[0] = p.scaleDelta[1] = -0.5f;
                for (int c = 0; c < 4; ++c)
                {
                    p.initialColour[c] = 1.0f;
                    p.colourDelta[c] = -0.5f;
                }
                p.rotationDelta = 90.0f;
                plain.push_back(p);
            }
        }
        // Both managers must hold their full 1,000, or the time per frame would be for fewer
        // particles than the plain loop steps.
        ready = managers[0]->GetLiveObjects().GetCount() == size_t(kParticlesPerManager) &&
                managers[1]->GetLiveObjects().GetCount() == size_t(kParticlesPerManager);
    }

    bool WriteFiles()
    {
        struct stat info;
        // Prefers the memory-backed folder where there is one and falls back to /tmp.
        std::string base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/KestParticleBench.XXXXXX";
        // mkdtemp writes the final name over the Xs, so it needs a writable, null-terminated copy
        // of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return false;
        root = buffer.data();
        // Each later step runs only if the ones before it succeeded, so ok ends up true only when
        // both folders and both files exist.
        bool ok = mkdir((root + "/Particles").c_str(), 0700) == 0 && mkdir((root + "/Graphs").c_str(), 0700) == 0;
        // The graph file holds only 'main'; the constructor adds 'body' to each particle in code.
        ok = ok && WriteText(root + "/Graphs/Spark.xml",
                             "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/></KestXMLNodeFile>");
        ok = ok && WriteText(root + "/Particles/Spark.xml",
                             "<Definition><ComponentInfo><Params SceneGraphPath=\"Graphs/Spark.xml\"/></ComponentInfo>"
                             "<ParticleInfo><Life Time=\"1000\"/><Rotation Delta=\"90\"/>"
                             "<ScaleDest X=\"0.5\" Y=\"0.5\" ScaleTime=\"1000\"/>"
                             "<TintDest R=\"0.5\" G=\"0.5\" B=\"0.5\" A=\"0.5\" TintTime=\"1000\"/></ParticleInfo>"
                             "</Definition>");
        // Both roots are the scratch folder, so a relative name such as "Particles/Spark.xml" is
        // found there.
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        return ok;
    }

    bool MakeSheet()
    {
        OpenGLTexture* texture = new OpenGLTexture();
        TextureInfo& info = texture->GetTextureInfo();
        // Four frames of 16 x 16 side by side make the 64 x 16 texture. All four entries are
        // copies of one frame with offset 0, which is enough because the pixels are uniform.
        info.Width = info.PaddedWidth = 64;
        info.Height = info.PaddedHeight = 16;
        info.NumChannels = 4;
        info.NumberOfFrames = 4;
        KestTextureFrame frame = KestTextureFrame::Invalid();
        frame.Width = frame.OriginalWidth = 16.0f;
        frame.Height = frame.OriginalHeight = 16.0f;
        frame.OffsetX = frame.OffsetY = 0.0f;
        info.Frames.assign(4, frame);
        std::vector<uint8_t> pixels(64 * 16 * 4, 200);
        // About 1.1 million million bytes against the 4,096 uploaded, so the budget cannot be what
        // stops the upload. The cast comes before the shift because 40 is too far for a 32-bit
        // int.
        int64_t budget = int64_t(1) << 40;
        if (texture->UploadTexture(pixels.data(), 64, 16, 4, 4, 0, 0, pixels.size(), 0, &budget) != 1)
            return false;
        sheet = new OpenGLSpriteResource();
        texture->Bind(&sheet->GetSheet().Texture, "bench");
        sheet->GetSheet().NumberOfFrames = 4;
        sheet->GetSheet().AnimationSpeed = 0.1f;
        // Marked ready only once the texture and the frame count are in place, since the sprites
        // bind to the sheet right afterwards.
        sheet->MarkReady(0);
        return sheet->GetLoadState() == kResourceLoadReady;
    }
};

Scene& GetScene()
{
    // Built on first use and shared by both benchmarks. The library may call a benchmark several
    // times to settle its iteration count, so particles go on from where the last call left them,
    // and a failed set-up is not tried again.
    static Scene s_Scene;
    return s_Scene;
}

/// One game frame of the particles: the timer's step (2,000 'time' messages) and the draw pass.
void BM_ParticlesStepAndDraw(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError(scene.failure);
        return;
    }
    KestTimer* timer = scene.engine->GetTimer(3);
    for (auto _ : state)
    {
        // The step comes before the draw, so the frame shows the state just computed.
        timer->Update(kFrame);
        scene.graphics->UpdateFrame();
        // Waits for the queued OpenGL work to complete, so that drawing is counted in the frame
        // that issued it.
        glFinish();
    }
    // Read after the loop: a value below 2,000 shows that particles ended their life during the
    // run.
    state.counters["particles"] = double(scene.managers[0]->GetLiveObjects().GetCount() +
                                         scene.managers[1]->GetLiveObjects().GetCount());
}
BENCHMARK(BM_ParticlesStepAndDraw)->Unit(benchmark::kMillisecond);

/// The particles' arithmetic alone over a plain array.
void BM_PlainParticleArithmetic(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError(scene.failure);
        return;
    }
    // A reference, so the steps change the scene's own records and add up over repeated calls.
    std::vector<PlainParticle>& plain = scene.plain;
    for (auto _ : state)
    {
        for (PlainParticle& p : plain)
        {
            p.age += kFrame;
            // A record past its life only ages. With a life of 1,000 seconds and steps of 1/60
            // second that takes about 60,000 frames.
            if (p.age >= p.life)
                continue;
            // The part of the life gone by, held within 0 to 1. At age 500 of 1,000 it is 0.5,
            // which gives a scale of 1 + 0.5 * -0.5 = 0.75.
            const float t = std::min(std::max(p.age / p.life, 0.0f), 1.0f);
            for (int a = 0; a < 2; ++a)
            {
                p.scale[a] = p.initialScale[a] + t * p.scaleDelta[a];
                // The velocity changes first and the position uses the new value: an upward speed
                // of 4 becomes about 3.983 and moves the particle about 0.066 in the first frame.
                p.velocity[a] += p.acceleration[a] * kFrame;
                p.position[a] += p.velocity[a] * kFrame;
            }
            // A blend of the end colour and the initial one: halfway, 0.5 * 0.5 + 1.0 * 0.5 =
            // 0.75, the same as the scale's form gives but with more arithmetic.
            for (int c = 0; c < 4; ++c)
                p.colour[c] = (p.initialColour[c] + p.colourDelta[c]) * t + p.initialColour[c] * (1.0f - t);
            // 90 degrees per second is 1.5 per frame, a full turn in 240 frames; fmod keeps the
            // angle below 360.
            p.rotation = std::fmod(p.rotation + p.rotationDelta * kFrame, 360.0f);
        }
        // Nothing reads the results, so these two calls keep the compiler from dropping the
        // stores.
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(plain.size());
}
BENCHMARK(BM_PlainParticleArithmetic)->Unit(benchmark::kMillisecond);

} // namespace
