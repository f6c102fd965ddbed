// Skeleton JSON (Spine 2.1) with its atlas: the input is the atlas text and, after
// KEST_FUZZ_SEPARATOR, the skeleton JSON. A skeleton that reads is posed and every animation
// applied at a few times, as the runtime plays it.
#include "KestFuzz.h"

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    std::vector<std::string> parts = KestFuzzSplit(data, size, 2);
    std::unique_ptr<KestSkelAtlas> atlas;
    if (parts.size() == 2)
        atlas.reset(KestSkelAtlas::Create(parts[0].data(), parts[0].size(), "Skeletons/"));
    const std::string& json = parts.back();
    KestSkelJson reader(atlas.get());
    std::unique_ptr<KestSkelData> skeletonData(reader.ReadSkeletonData(json.data(), json.size()));
    if (!skeletonData)
        return 0;
    KestSkelSkeleton skeleton(skeletonData.get());
    skeleton.SetToSetupPose();
    skeleton.UpdateWorldTransform();
    for (const std::unique_ptr<KestSkelSkin>& skin : skeletonData->skins)
        skeleton.SetSkin(skin.get());
    std::vector<const KestSkelEvent*> events;
    for (const std::unique_ptr<KestSkelAnimation>& animation : skeletonData->animations)
    {
        float last = -1.0f;
        for (float time : {0.0f, 0.25f, 1.0f, animation->duration, animation->duration * 1.5f + 0.1f})
        {
            animation->Apply(skeleton, last, time, true, &events);
            animation->Mix(skeleton, last, time, false, &events, 0.5f);
            skeleton.UpdateWorldTransform();
            last = time;
        }
        skeleton.SetToSetupPose();
    }
    KestSkelBounds bounds;
    bounds.Update(skeleton, true);
    bounds.ContainsPoint(0.0f, 0.0f);
    return 0;
}
