// A screenful of 2D skeleton handles: 20 handles of one shared 30-bone skeleton (a chain of
// bones, one region slot per bone alternating over two atlas pages) playing a looping
// animation that turns every bone, each on its own phase. One frame = every handle's step
// as its timer would send it: pose and animation, bounds, the vertex list with colours and
// the batches. Target: a frame under 2 ms. No GL and no engine: the pages get texture
// handles that are never bound, which is all the batching compares.

#include "../tests/Support/KestSkeletonTestSupport.h"
#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestTexture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const int kHandles = 20;
const int kBones = 30;

/// A skeleton resource with no renderer behind it: plain instances, no draw.
class BenchSkeleton : public KestMesh2DResource
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    KestMesh2DInstance* CreateInstance(KestMesh2DHandle* handle) override { return new KestMesh2DInstance(handle); }
    void Draw(RenderNode*, const Matrix4&, const Matrix4&) override {}

    ~BenchSkeleton() override
    {
        // The pages' handles are this bench's, not the host's.
        if (KestSkelAtlas* atlas = GetAtlas())
        {
            for (auto& page : atlas->pages)
            {
                delete static_cast<KestTextureHandle*>(page->rendererObject);
                page->rendererObject = nullptr;
            }
        }
    }

    uint64_t m_Memory = 1024;
};

struct Scene
{
    KestStrongRef<BenchSkeleton> skeleton;
    std::vector<std::unique_ptr<KestMesh2DHandle>> handles;

    bool Build()
    {
        BenchSkeleton* resource = new BenchSkeleton();
        skeleton = resource;
        const std::string atlasText = KestChainAtlasText();
        KestSkelAtlas* atlas = KestSkelAtlas::Create(atlasText.data(), atlasText.size(), "");
        if (!atlas)
            return false;
        for (auto& page : atlas->pages)
            page->rendererObject = new KestTextureHandle();
        const std::string json = KestChainSkeletonJson(kBones);
        KestSkelJson reader(atlas);
        KestSkelData* data = reader.ReadSkeletonData(json.data(), json.size());
        KestMesh2DResourceInfo& info = resource->GetInfo();
        info.Atlas = atlas;
        info.SkeletonData = data;
        info.Bounds = KestSkelBounds::Create();
        if (!data)
            return false;
        for (int i = 0; i < kHandles; ++i)
        {
            handles.emplace_back(new KestMesh2DHandle());
            KestMesh2DHandle* handle = handles.back().get();
            resource->Bind(handle, "bench");
            handle->SetAnimation("wave", true, 0);
            handle->Update(0.05f * float(i));  // each on its own phase
        }
        return handles.back()->GetMesh2DInstance() != nullptr;
    }
};

void BM_Mesh2DHandleFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Build())
    {
        state.SkipWithError("the skeleton could not be built");
        return;
    }
    size_t vertices = 0;
    size_t batches = 0;
    for (auto _ : state)
    {
        for (auto& handle : scene.handles)
            handle->Update(1.0f / 60.0f);
        const KestMesh2DInstance* instance = scene.handles.back()->GetMesh2DInstance();
        vertices = instance->GetVertices().size();
        batches = instance->GetBatches().size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices_per_handle"] = double(vertices);
    state.counters["batches_per_handle"] = double(batches);
}
BENCHMARK(BM_Mesh2DHandleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
