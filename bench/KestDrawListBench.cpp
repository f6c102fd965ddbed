// The draw pass over the render layers, with threading on (every layer walk takes its lock):
// 5,000 render nodes spread over 28 layers that one camera shows, half of them outside
// the view (clipped), drawn by the OpenGL renderer into a 1 x 1 headless colour buffer so
// that the rasteriser costs next to nothing and the walk, the clip test and the GL calls
// are what is measured. A second run gives the nodes a render object that draws nothing,
// which leaves the walk and the clip test alone.
//
// Reported per frame: the time of one frame update (ms; CPU is the target's measure), and
// the nodes drawn and clipped.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

const int kNodeCount = 5000;
const int kLayerCount = 28;

class BenchGraphics : public OpenGLGraphics
{
public:
    BenchGraphics() : OpenGLGraphics(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 1; }
    int GetScreenHeight(int) override { return 1; }
};

class BenchResource : public KestResource<int>
{
public:
    BenchResource() { SetLoadState(kResourceLoadReady); }
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }
    uint64_t m_Memory = 0;
};

class BenchNode : public RenderNode
{
public:
    int Load(const char*) override { return 0; }
};

/// A coloured quad through the state cache, as the sprite and primitive draws do.
class QuadRenderObject : public RenderObject
{
public:
    void Draw(RenderNode* node, const Matrix4&, const Matrix4&) override
    {
        static const GLfloat kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const float* tint = node->GetTintColour();
        g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
        g_OpenGLStateCache.EnableTexturing(0, false);
        g_OpenGLStateCache.LoadModelView(node->GetWorldMatrix().m);
        g_OpenGLStateCache.SetColour(tint[0], tint[1], tint[2], tint[3]);
        glVertexPointer(2, GL_FLOAT, 0, kQuad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

class NullRenderObject : public RenderObject
{
public:
    void Draw(RenderNode*, const Matrix4&, const Matrix4&) override {}
};

struct Scene
{
    LinuxThreadFactories factories;
    KestHeadlessGL gl;
    std::unique_ptr<BenchGraphics> graphics;
    KestStrongRef<BenchResource> resource;
    std::vector<std::unique_ptr<BenchNode>> nodes;
    KestCamera camera;
    bool ready = false;

    Scene()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        if (!gl.Create(1, 1))
            return;
        graphics.reset(new BenchGraphics);
        if (graphics->Init() != 1)
            return;
        // One camera over a 1,000 x 1,000 world shows layers 0..27.
        camera.SetOrthographic(0, 1000, 0, 1000);
        for (int layer = 0; layer < kLayerCount; ++layer)
            camera.SetLayerEnabled(layer, true);
        camera.Play();
        graphics->GetDefaultViewport()->AddCamera(&camera);
        resource = new BenchResource;
        for (int i = 0; i < kNodeCount; ++i)
        {
            std::unique_ptr<BenchNode> node(new BenchNode);
            resource->Bind(node.get(), "bench");
            // Every other node lies left of the view and is clipped.
            const float x = (i & 1) ? -500.0f - float(i % 97) : float((i * 37) % 1000);
            const float y = float((i * 53) % 1000);
            node->SetPosition(x, y, 1.0f);
            node->SetBounds(Vector3(-8, -8, -1), Vector3(8, 8, 1));
            node->SetTintColour(float(i % 3) * 0.5f, 1.0f, 0.5f, 1.0f);
            node->SetLayerAndPriority(uint32_t(i % kLayerCount), i % 50);
            node->Play();
            nodes.push_back(std::move(node));
        }
        ready = true;
    }

    void SetRenderObject(RenderObject* renderObject)
    {
        for (std::unique_ptr<BenchNode>& node : nodes)
            node->SetRenderObject(renderObject);
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void RunFrames(benchmark::State& state, RenderObject* renderObject)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no headless OpenGL ES 1.1 context");
        return;
    }
    scene.SetRenderObject(renderObject);
    scene.graphics->UpdateFrame();  // world matrices and bounds brought up to date once
    glFinish();
    for (auto _ : state)
    {
        scene.graphics->UpdateFrame();
        // The driver may queue the draws: the frame counts once GL has taken them all.
        glFinish();
    }
    state.counters["drawn"] = double(scene.graphics->GetDrawnCount());
    state.counters["clipped"] = double(scene.graphics->GetClippedCount());
}

void BM_DrawListWalkDrawingQuads(benchmark::State& state)
{
    static QuadRenderObject s_Quads;
    RunFrames(state, &s_Quads);
}
BENCHMARK(BM_DrawListWalkDrawingQuads)->Unit(benchmark::kMillisecond);

void BM_DrawListWalkOnly(benchmark::State& state)
{
    static NullRenderObject s_Nothing;
    RunFrames(state, &s_Nothing);
}
BENCHMARK(BM_DrawListWalkOnly)->Unit(benchmark::kMillisecond);

}  // namespace
