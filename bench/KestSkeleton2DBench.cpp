// A screenful of animated 2D skeletons: 20 skeletons of 30 bones (a branching tree built
// as skeleton JSON and read by the runtime's reader), each playing a looping animation
// that rotates and translates every bone (bezier and linear keys), each on its own phase.
// One frame = for every skeleton: advance its time, update its animation state, apply it,
// update the world transform. The second benchmark adds what a drawing frame also does:
// world vertices of every slot's region attachment and the skeleton bounds.
// Target: a frame well under 2 ms.

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kSkeletons = 20;
const int kBones = 30;

/// Skeleton JSON: bone i hangs under bone (i - 1) / 2; one slot with a 32x32 region per
/// bone, a bounding box on the root; animation "move" keys rotate and translate on every bone.
std::string MakeSkeletonJson()
{
    std::string json = "{ \"skeleton\": { \"spine\": \"2.1.27\" }, \"bones\": [ { \"name\": \"b0\" }";
    char buffer[512];
    for (int i = 1; i < kBones; ++i)
    {
        snprintf(buffer, sizeof(buffer), ", { \"name\": \"b%d\", \"parent\": \"b%d\", \"length\": 20, \"x\": 20, \"rotation\": %d }",
                 i, (i - 1) / 2, (i % 2) ? 15 : -15);
        json += buffer;
    }
    json += "], \"slots\": [";
    for (int i = 0; i < kBones; ++i)
    {
        snprintf(buffer, sizeof(buffer), "%s{ \"name\": \"s%d\", \"bone\": \"b%d\", \"attachment\": \"img\" }",
                 i ? ", " : "", i, i);
        json += buffer;
    }
    json += ", { \"name\": \"box\", \"bone\": \"b0\", \"attachment\": \"box\" } ], \"skins\": { \"default\": {";
    for (int i = 0; i < kBones; ++i)
    {
        snprintf(buffer, sizeof(buffer), "%s\"s%d\": { \"img\": { \"width\": 32, \"height\": 32, \"rotation\": 5 } }",
                 i ? ", " : "", i);
        json += buffer;
    }
    json += ", \"box\": { \"box\": { \"type\": \"boundingbox\", \"vertices\": [ -50, -50, 50, -50, 50, 50, -50, 50 ] } }";
    json += " } }, \"animations\": { \"move\": { \"bones\": {";
    for (int i = 0; i < kBones; ++i)
    {
        snprintf(buffer, sizeof(buffer),
                 "%s\"b%d\": { \"rotate\": [ { \"time\": 0, \"angle\": 0, \"curve\": [ 0.25, 0, 0.75, 1 ] },"
                 " { \"time\": 0.5, \"angle\": %d }, { \"time\": 1, \"angle\": 0 } ],"
                 " \"translate\": [ { \"time\": 0, \"x\": 0, \"y\": 0 }, { \"time\": 0.5, \"x\": 3, \"y\": -2 },"
                 " { \"time\": 1, \"x\": 0, \"y\": 0 } ] }",
                 i ? ", " : "", i, 10 + i);
        json += buffer;
    }
    json += "} } } }";
    return json;
}

struct Scene
{
    std::unique_ptr<KestSkelData> data;
    std::unique_ptr<KestSkelAnimationStateData> stateData;
    std::vector<std::unique_ptr<KestSkelSkeleton>> skeletons;
    std::vector<std::unique_ptr<KestSkelAnimationState>> states;
    std::unique_ptr<KestSkelBounds> bounds;
    std::vector<float> vertices;

    bool Build()
    {
        const std::string json = MakeSkeletonJson();
        KestSkelJson reader(nullptr);
        data.reset(reader.ReadSkeletonData(json.c_str(), json.size()));
        if (!data)
            return false;
        stateData.reset(KestSkelAnimationStateData::Create(data.get()));
        bounds.reset(KestSkelBounds::Create());
        vertices.resize(8);
        for (int i = 0; i < kSkeletons; ++i)
        {
            skeletons.emplace_back(KestSkelSkeleton::Create(data.get()));
            states.emplace_back(KestSkelAnimationState::Create(stateData.get()));
            states.back()->SetAnimationByName(0, "move", true);
            // Spread the phases so the skeletons are not in lockstep.
            states.back()->Update(i * 0.037f);
            states.back()->Apply(*skeletons.back());
        }
        return true;
    }

    void Step(float step)
    {
        for (int i = 0; i < kSkeletons; ++i)
        {
            KestSkelSkeleton& skeleton = *skeletons[i];
            skeleton.Update(step);
            states[i]->Update(step);
            states[i]->Apply(skeleton);
            skeleton.UpdateWorldTransform();
        }
    }

    float Draw()
    {
        float sum = 0;
        for (int i = 0; i < kSkeletons; ++i)
        {
            KestSkelSkeleton& skeleton = *skeletons[i];
            for (KestSkelSlot* slot : skeleton.drawOrder)
            {
                if (slot->attachment && slot->attachment->kind == KestSkelAttachmentKind::Region)
                {
                    slot->attachment->ComputeRegionWorldVertices(*slot->bone, vertices.data());
                    sum += vertices[0];
                }
            }
            bounds->Update(skeleton, true);
            sum += bounds->maxX;
        }
        return sum;
    }
};

void BM_SkeletonFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Build())
    {
        state.SkipWithError("skeleton JSON was refused");
        return;
    }
    for (auto _ : state)
    {
        scene.Step(1.0f / 60);
        benchmark::DoNotOptimize(scene.skeletons[0]->bones[kBones - 1].worldX);
    }
    state.counters["bones"] = kSkeletons * kBones;
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMicrosecond);

void BM_SkeletonFrameWithVertices(benchmark::State& state)
{
    Scene scene;
    if (!scene.Build())
    {
        state.SkipWithError("skeleton JSON was refused");
        return;
    }
    for (auto _ : state)
    {
        scene.Step(1.0f / 60);
        benchmark::DoNotOptimize(scene.Draw());
    }
}
BENCHMARK(BM_SkeletonFrameWithVertices)->Unit(benchmark::kMicrosecond);
}  // namespace
