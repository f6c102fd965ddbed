// Sprites: 2,000 sprite handles of one sheet (one texture) drawn by the OpenGL renderer's
// draw pass into a 1 x 1 headless colour buffer, so that the rasteriser costs next to
// nothing and the CPU side of the sprite draw is what is measured; against it, in the same
// run, a raw GLES 1.1 loop that draws the same quads of the same texture with client arrays
// (bind once, then per sprite a matrix load, the two array pointers and one draw call).
// Reported: ms per frame of each (the ratio is sprite / raw), and GL calls per sprite of
// the sprite path, counted by wrapping libepoxy's GL entry points for one frame.
//
// Second: 500 sprites stepping their animation on an engine timer, one frame of the timer
// (the 'time' broadcast and 500 animation steps): microseconds.

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// The first kAnimatedSprites of the drawn sprites are the ones put on timer 1, so this count has
// to stay at least as large as the next.
const int kDrawnSprites = 2000;
const int kAnimatedSprites = 500;

/// An engine without platform members: enough for the timers and the graphics accessor.
class BenchEngine : public EngineCore
{
public:
    // Of the thirteen platform arguments only the graphics is given. The engine merely refers to
    // it here; Scene owns both objects.
    explicit BenchEngine(KestGraphics* graphics)
        : EngineCore(nullptr, graphics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    // Scene holds the engine in a unique_ptr, so the end of the last strong reference must not
    // destroy it as well.
    void OnLastStrongRelease() override {}
    // Init and Tick do no work: the animation benchmark steps its timer directly instead of going
    // through an engine frame.
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

// The real renderer with null constructor arguments and a screen reported as 1 x 1, the same size
// as the colour buffer that Scene creates. Like the engine, it is owned by a unique_ptr, so its
// release hook is empty.
class BenchGraphics : public OpenGLGraphics
{
public:
    BenchGraphics() : OpenGLGraphics(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 1; }
    int GetScreenHeight(int) override { return 1; }
};

// ---------------------------------------------------------------------------
// GL call counting: libepoxy calls through writable function pointers.
// ---------------------------------------------------------------------------

long g_GLCalls = 0;

// Makes two things for one GL function: a pointer that will keep libepoxy's own, and a wrapper
// that adds one to g_GLCalls and forwards. For glEnable these are g_Real_glEnable and
// Counted_glEnable. The name is only ever pasted with ##, which stops libepoxy's own macro of that
// name from being expanded first. A wrapper must not run before CountGLCalls(true) has filled its
// pointer, which starts as null.
#define KEST_COUNTED(name, params, args)                                                                              \
    decltype(epoxy_##name) g_Real_##name = nullptr;                                                                   \
    void GLAPIENTRY Counted_##name params                                                                             \
    {                                                                                                                  \
        ++g_GLCalls;                                                                                                   \
        g_Real_##name args;                                                                                            \
    }

// Each function listed here also needs its KEST_SWAP line in CountGLCalls, or its wrapper is never
// installed. GL functions outside the list still run but are missing from the count.
KEST_COUNTED(glLoadMatrixf, (const GLfloat* m), (m))
KEST_COUNTED(glLoadIdentity, (), ())
KEST_COUNTED(glMatrixMode, (GLenum mode), (mode))
KEST_COUNTED(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
KEST_COUNTED(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
KEST_COUNTED(glEnable, (GLenum cap), (cap))
KEST_COUNTED(glDisable, (GLenum cap), (cap))
KEST_COUNTED(glBindTexture, (GLenum target, GLuint name), (target, name))
KEST_COUNTED(glActiveTexture, (GLenum unit), (unit))
KEST_COUNTED(glClientActiveTexture, (GLenum unit), (unit))
KEST_COUNTED(glBlendFunc, (GLenum s, GLenum d), (s, d))
KEST_COUNTED(glDepthMask, (GLboolean on), (on))
KEST_COUNTED(glEnableClientState, (GLenum array), (array))
KEST_COUNTED(glDisableClientState, (GLenum array), (array))
KEST_COUNTED(glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* p), (size, type, stride, p))
KEST_COUNTED(glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* p), (size, type, stride, p))
KEST_COUNTED(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))

#define KEST_SWAP(name)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (on)                                                                                                        \
        {                                                                                                              \
            g_Real_##name = epoxy_##name;                                                                              \
            epoxy_##name = Counted_##name;                                                                             \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            epoxy_##name = g_Real_##name;                                                                              \
        }                                                                                                              \
    } while (0)

void CountGLCalls(bool on)
{
    // Calls must alternate, true first. A second true would save the wrapper as the real function,
    // and the wrapper would then call itself without end; a false before any true would put null
    // into libepoxy's pointers.
    KEST_SWAP(glLoadMatrixf);
    KEST_SWAP(glLoadIdentity);
    KEST_SWAP(glMatrixMode);
    KEST_SWAP(glScalef);
    KEST_SWAP(glColor4f);
    KEST_SWAP(glEnable);
    KEST_SWAP(glDisable);
    KEST_SWAP(glBindTexture);
    KEST_SWAP(glActiveTexture);
    KEST_SWAP(glClientActiveTexture);
    KEST_SWAP(glBlendFunc);
    KEST_SWAP(glDepthMask);
    KEST_SWAP(glEnableClientState);
    KEST_SWAP(glDisableClientState);
    KEST_SWAP(glVertexPointer);
    KEST_SWAP(glTexCoordPointer);
    KEST_SWAP(glDrawArrays);
}

// ---------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------

struct Scene
{
    // Members are destroyed in reverse order, so the sprites go before their sheet, the engine
    // before the graphics it was given, and the GL context after all of them.
    LinuxThreadFactories factories;
    KestHeadlessGL gl;
    std::unique_ptr<BenchGraphics> graphics;
    std::unique_ptr<BenchEngine> engine;
    KestStrongRef<OpenGLSpriteResource> sheet;
    std::vector<std::unique_ptr<KestSpriteHandle>> sprites;
    KestCamera camera;
    bool ready = false;

    Scene()
    {
        // The thread factories are installed before the graphics and the engine are built.
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        // Each early return leaves ready false, and the benchmarks then skip with an error instead
        // of drawing.
        if (!gl.Create(1, 1))
            return;
        graphics.reset(new BenchGraphics);
        engine.reset(new BenchEngine(graphics.get()));
        if (graphics->Init() != 1)
            return;
        RegisterSpriteTypes();
        // The bounds 0 and 1000 match the sprite positions below, which are taken modulo 1000.
        camera.SetOrthographic(0, 1000, 0, 1000);
        // Layer 0 is the one each sprite is put on below.
        camera.SetLayerEnabled(0, true);
        camera.Play();
        graphics->GetDefaultViewport()->AddCamera(&camera);

        // One RGBA texture of four 16 x 16 frames, uploaded on this (the graphics) thread.
        OpenGLTexture* texture = new OpenGLTexture();
        TextureInfo& info = texture->GetTextureInfo();
        // Four frames of 16 pixels side by side make the width of 64. Padded and real sizes are
        // equal, so the image is exactly 64 * 16 * 4 = 4,096 bytes, the size of the pixel buffer.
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
        // The budget of 2^40 is far above the 4,096 bytes of the image, so it cannot be what holds
        // this upload back.
        int64_t budget = int64_t(1) << 40;
        if (texture->UploadTexture(pixels.data(), 64, 16, 4, 4, 0, 0, pixels.size(), 0, &budget) != 1)
            return;

        sheet = new OpenGLSpriteResource();
        texture->Bind(&sheet->GetSheet().Texture, "bench");
        // Four frames, as in the texture; the sprites' start frames (i % 4) stay within this
        // number.
        sheet->GetSheet().NumberOfFrames = 4;
        sheet->GetSheet().AnimationSpeed = 0.1f;
        sheet->MarkReady(0);
        for (int i = 0; i < kDrawnSprites; ++i)
        {
            std::unique_ptr<KestSpriteHandle> sprite(new KestSpriteHandle);
            sheet->Bind(sprite.get(), "bench");
            ApplySpriteSheetSettings(sprite.get());
            sprite->SetRenderLayer(0);
            // 37 and 53 share no factor with 1000, so the first 1,000 sprites all get different x
            // and y values, and the second 1,000 repeat the same places. Sprite 1 is at (37, 53),
            // sprite 30 at (110, 590), and sprite 1000 is back at (0, 0).
            sprite->SetPosition(float((i * 37) % 1000), float((i * 53) % 1000), 1.0f);
            sprite->SetCurrentFrame(i % 4);
            sprite->SetAutoAnimate(true);
            // Sprites 0 to 499 follow timer 1, the one BM_AnimationStep500 updates. The other
            // 1,500 follow timer 5, so they add no animation steps to that figure.
            sprite->SetTimerId(i < kAnimatedSprites ? 1 : 5);
            sprites.push_back(std::move(sprite));
        }
        for (std::unique_ptr<KestSpriteHandle>& sprite : sprites)
            sprite->Play();
        // Set last, so that it is true only when the whole scene was built and the sheet reports
        // itself loaded.
        ready = sheet->GetLoadState() == kResourceLoadReady;
    }
};

// Built on the first call and shared by the three benchmarks, so changes such as the animation
// frames reached carry over from one benchmark to the next.
Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_SpriteDrawPass(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    // This uncounted frame also lets libepoxy resolve the GL functions it calls; its pointers
    // start at stubs that look the function up on first use. CountGLCalls then saves the resolved
    // functions.
    scene.graphics->UpdateFrame();  // world matrices brought up to date once
    glFinish();
    g_GLCalls = 0;
    CountGLCalls(true);
    scene.graphics->UpdateFrame();
    CountGLCalls(false);
    // The count covers exactly one frame, and the wrappers are gone again before the timed loop,
    // so counting adds nothing to the measured time.
    const long calls = g_GLCalls;
    glFinish();
    for (auto _ : state)
    {
        scene.graphics->UpdateFrame();
        // Waits for GL to finish, so that a frame's rendering is charged to that frame and not to
        // a later one.
        glFinish();
    }
    state.counters["sprites"] = double(scene.graphics->GetDrawnCount() + scene.graphics->GetClippedCount());
    // The frame's shared set-up calls are spread over the sprites too: 8,000 calls in the frame
    // would read as 4.0.
    state.counters["GLcallsPerSprite"] = double(calls) / double(kDrawnSprites);
}
BENCHMARK(BM_SpriteDrawPass)->Unit(benchmark::kMillisecond);

/// The same quads, texture and matrices straight through GLES 1.1.
void BM_RawClientArrayQuads(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    // Matrices and vertex addresses are gathered before the loop, so the timed part runs no sprite
    // code. The addresses hold only while the sprites keep their quads unchanged.
    std::vector<Matrix4> worlds;
    std::vector<const KestSpriteVertex*> quads;
    for (std::unique_ptr<KestSpriteHandle>& sprite : scene.sprites)
    {
        worlds.push_back(sprite->GetWorldMatrix());
        const OpenGLSpriteQuads* q = static_cast<const OpenGLSpriteQuads*>(sprite->GetSpriteInstance());
        // Each frame has four vertices in a row, so frame 2 starts at vertex 8.
        quads.push_back(&q->GetVertices()[size_t(sprite->GetCurrentFrame()) * 4u]);
    }
    const GLuint texture = GLuint(scene.sheet->GetTextureInfo()->GLTextureId.load());
    for (auto _ : state)
    {
        // The GL calls below go past the state cache, so it is reset here and once more after the
        // loop, before the renderer relies on it again.
        g_OpenGLStateCache.Reset();
        glViewport(0, 0, 1, 1);
        glMatrixMode(GL_PROJECTION);
        // With camera and projection together in the projection matrix, each sprite needs only its
        // world matrix loaded as the modelview matrix.
        glLoadMatrixf(scene.camera.GetViewProjectionMatrix().m);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        // The texture coordinate array belongs to the active client unit, so unit 0 is chosen
        // before the array is enabled.
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4f(1, 1, 1, 1);
        for (size_t i = 0; i < quads.size(); ++i)
        {
            glLoadMatrixf(worlds[i].m);
            // Position and texture coordinates are interleaved in one vertex type, so both
            // pointers use its size as the stride and differ only in the field they start at.
            glVertexPointer(2, GL_FLOAT, sizeof(KestSpriteVertex), &quads[i]->x);
            glTexCoordPointer(2, GL_FLOAT, sizeof(KestSpriteVertex), &quads[i]->u);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    // Without this the cache could still describe the state from before the raw calls, and a later
    // sprite frame might leave out a change it needs.
    g_OpenGLStateCache.Reset();
}
BENCHMARK(BM_RawClientArrayQuads)->Unit(benchmark::kMillisecond);

void BM_AnimationStep500(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    // Must be the timer number given to the first kAnimatedSprites sprites in Scene. Only this
    // timer is advanced; nothing is drawn here.
    KestTimer* timer = scene.engine->GetTimer(1);
    for (auto _ : state)
        timer->Update(0.016f);
    state.counters["sprites"] = double(kAnimatedSprites);
}
BENCHMARK(BM_AnimationStep500)->Unit(benchmark::kMicrosecond);

}  // namespace
