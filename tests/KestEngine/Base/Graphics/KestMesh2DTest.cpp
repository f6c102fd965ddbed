// The 2D skeleton handle over the skeleton runtime, with textures decoded for real but never
// uploaded: loading "<name>.atlas" + "<name>.json" through the graphics system, page textures
// through the host callbacks, batching by page, blend and bounding boxes, vertex colours,
// animation tracks, events to callbacks, bone records and the bone-name table, the timer,
// properties, sprites made from a slot, and instances that outlive or lose their handle.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSkeletonTestSupport.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

/// Records what CreateSpriteFromImageData was given.
struct ImageDataCall
{
    uint32_t key;
    KestTextureResource* texture;
    std::vector<KestSpriteVertex> vertices;
    ResourceContainer* handle;
};

/// Textures decoded through a recording manager; skeletons through a manager of the test
/// resource; image-data sprites recorded.
class SkeletonGraphics : public KestSpriteTestGraphics<>
{
public:
    int CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle) override
    {
        KestResourceBase* resource = m_Skeletons.GetResource(tag, name);
        return resource ? resource->Bind(handle, tag) : 0;
    }
    int CreateSpriteFromImageData(const char* tag, uint32_t key, const KestSpriteImageData& data,
                                  ResourceContainer* handle) override
    {
        (void)tag;
        m_ImageData.push_back({key, data.texture, std::vector<KestSpriteVertex>(data.vertices, data.vertices + data.vertexCount),
                               handle});
        return 1;
    }

    GameObjectResourceManager<KestTestMesh2DResource> m_Skeletons{"SkeletonManager", KestResourceManager::kKeyName};
    std::vector<ImageDataCall> m_ImageData;
};

struct EventRecord
{
    std::string who;
    std::string name;
    std::string text;
    int number;
    float value;
};

std::vector<EventRecord>* g_Events = nullptr;
KestMesh2DHandle* g_UnregisterFrom = nullptr;

void RecordEvent(void* user, const char* name, const char* text, int number, float value)
{
    g_Events->push_back({static_cast<const char*>(user), name, text, number, value});
}

void RecordAndUnregister(void* user, const char* name, const char* text, int number, float value)
{
    RecordEvent(user, name, text, number, value);
    g_UnregisterFrom->UnregisterEventCallbacks();
}

class KestMesh2DTest : public KestEngineFixture<SkeletonGraphics>
{
protected:
    KestMesh2DTest()
    {
        m_bInitEngine = false;
        m_bMemoryFileSystem = false;
    }

    void SetUp() override
    {
        // Once per process: another test of the run may have registered the engine's types.
        if (!IsSceneNodeType(*KestMesh2DHandle::StaticType()))
        {
            EXPECT_TRUE(RegisterMesh2DTypes());
        }
        InstallKestMesh2DHostCallbacks();
        ASSERT_TRUE(IsSceneNodeType(*KestMesh2DHandle::StaticType()));
        ASSERT_TRUE(KestWriteHeroSkeleton(m_Dir.Path()));
        KestEngineFixture::SetUp();
    }
    void AfterSetUp() override { g_Events = &m_Events; }
    void BeforeTearDown() override
    {
        g_Events = nullptr;
        g_UnregisterFrom = nullptr;
    }

    /// A handle bound to the hero skeleton and stepped once.
    void LoadHero(KestMesh2DHandle& handle)
    {
        ASSERT_EQ(1, handle.Load("hero"));
        ASSERT_NE(nullptr, handle.GetMesh2DInstance());
        handle.Update(0.0f);
    }
    KestTextureHandle* PageTexture(KestMesh2DHandle& handle, int page)
    {
        return static_cast<KestTextureHandle*>(
            handle.GetResourceInfo()->Atlas->pages[size_t(page)]->rendererObject);
    }

    std::vector<EventRecord> m_Events;
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading and host callbacks
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, LoadsAtlasAndSkeletonWithPageTexturesFromTheHost)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    KestResourceBase* resource = handle.GetResource();
    ASSERT_TRUE(IsMesh2DResource(resource));
    EXPECT_EQ(1u, m_Graphics->m_Skeletons.GetResources().size());
    EXPECT_EQ(std::vector<int>{0}, static_cast<KestTestMesh2DResource*>(resource)->m_FinishLoads);
    EXPECT_EQ(2, resource->GetLoadState());

    const KestMesh2DResourceInfo* info = handle.GetResourceInfo();
    ASSERT_NE(nullptr, info->SkeletonData);
    ASSERT_NE(nullptr, info->Bounds);
    EXPECT_EQ(13u, info->SkeletonData->bones.size());
    // Both pages reached the texture manager through the host, with the decoded sizes.
    ASSERT_EQ(2u, info->Atlas->pages.size());
    EXPECT_EQ(2u, m_Graphics->m_Textures.GetResources().size());
    KestTextureHandle* page0 = PageTexture(handle, 0);
    KestTextureHandle* page1 = PageTexture(handle, 1);
    ASSERT_NE(nullptr, page0);
    ASSERT_NE(nullptr, page1);
    ASSERT_NE(nullptr, page0->GetTextureInfo());
    EXPECT_EQ(64, page0->GetTextureInfo()->Width);
    EXPECT_EQ(64, info->Atlas->pages[0]->width);
    EXPECT_EQ(16, info->Atlas->pages[0]->height);
    EXPECT_STREQ("hero2.png", page1->GetResource()->GetName());

    // A second handle shares the resource; each has its own instance.
    KestMesh2DHandle other;
    ASSERT_EQ(1, other.Load("hero"));
    EXPECT_EQ(resource, other.GetResource());
    EXPECT_NE(handle.GetMesh2DInstance(), other.GetMesh2DInstance());
    EXPECT_EQ(1u, m_Graphics->m_Skeletons.GetResources().size());
}

TEST_F(KestMesh2DTest, AMissingFileFailsTheLoadAndKeepsNothing)
{
    ASSERT_TRUE(KestWriteTextFile(m_Dir / "lonely.atlas", KestHeroAtlasText("hero")));
    struct Case
    {
        const char* name;
    } cases[] = {{"nothing"}, {"lonely"}, {""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestMesh2DHandle handle;
        EXPECT_EQ(0, handle.Load(c.name));
        EXPECT_EQ(nullptr, handle.GetResource());
        EXPECT_EQ(nullptr, handle.GetMesh2DInstance());
        handle.Update(0.1f);  // nothing to step
        EXPECT_EQ("", handle.GetAnimationName(0));
        EXPECT_TRUE(handle.FindAnimationNames("").empty());
    }
    EXPECT_EQ(0u, m_Graphics->m_Skeletons.GetResources().size());
    // The page textures of the atlas that was read are released with it.
    EXPECT_EQ(0u, m_Graphics->m_Textures.GetResources().size());
}

TEST_F(KestMesh2DTest, ReadFileReadsWholeFilesThroughTheMainFileSystem)
{
    int length = -1;
    char* text = KestMesh2DReadFile("hero.json", &length);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(int(KestHeroSkeletonJson().size()), length);
    EXPECT_EQ('\0', text[length]);
    EXPECT_EQ(KestHeroSkeletonJson(), std::string(text, size_t(length)));
    std::free(text);
    EXPECT_EQ(nullptr, KestMesh2DReadFile("absent.json", &length));
    EXPECT_EQ(0, length);
}

// ---------------------------------------------------------------------------
// Vertices, batches, bounds
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, BatchesSharePagesAndBlendAndBreakAtBoundingBoxes)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    KestTextureHandle* page0 = PageTexture(handle, 0);
    KestTextureHandle* page1 = PageTexture(handle, 1);
    const KestMesh2DInstance* instance = handle.GetMesh2DInstance();

    struct Expected
    {
        KestTextureHandle* texture;
        int first;
        int count;
        bool additive;
    };
    const std::vector<Expected> expected = {
        {page0, 0, 12, false},    // red and green: one page, one blend
        {nullptr, 12, 0, false},  // the bounding box: no vertices, no texture
        {page0, 12, 9, false},    // white region and mesh triangle start again after it
        {page0, 21, 6, true},     // additive
        {page1, 27, 6, false},    // the other page
    };
    const std::vector<KestMesh2DBatch>& batches = instance->GetBatches();
    ASSERT_EQ(expected.size(), batches.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].texture, batches[i].texture);
        EXPECT_EQ(expected[i].first, batches[i].firstVertex);
        EXPECT_EQ(expected[i].count, batches[i].vertexCount);
        EXPECT_EQ(expected[i].additive, batches[i].bAdditive);
    }
    ASSERT_EQ(33u, instance->GetVertices().size());

    // Red: corners 0, 1, 2 then 0, 2, 3 of the 8 x 8 square around bone "left" (16, 16).
    const std::vector<KestMesh2DVertex>& v = instance->GetVertices();
    const float xs[6] = {12, 12, 20, 12, 20, 20};
    const float ys[6] = {12, 20, 20, 12, 20, 12};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(xs[i], v[size_t(i)].x, 1e-4f) << i;
        EXPECT_NEAR(ys[i], v[size_t(i)].y, 1e-4f) << i;
    }
    // The region's texture coordinates: the first 8 of 64 pixels across, 8 of 16 down.
    EXPECT_NEAR(0.0f, v[0].u, 1e-6f);
    EXPECT_NEAR(0.5f, v[0].v, 1e-6f);
    EXPECT_NEAR(0.125f, v[2].u, 1e-6f);
    EXPECT_NEAR(0.0f, v[2].v, 1e-6f);
    // Green (16 x 4) on bone "right" turned 90 degrees: 4 wide and 16 tall around (48, 40).
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 6; i < 12; ++i)
    {
        minX = std::min(minX, v[size_t(i)].x), maxX = std::max(maxX, v[size_t(i)].x);
        minY = std::min(minY, v[size_t(i)].y), maxY = std::max(maxY, v[size_t(i)].y);
    }
    EXPECT_NEAR(46.0f, minX, 1e-3f);
    EXPECT_NEAR(50.0f, maxX, 1e-3f);
    EXPECT_NEAR(32.0f, minY, 1e-3f);
    EXPECT_NEAR(48.0f, maxY, 1e-3f);
    // The mesh triangle on bone "cape" (4, 56), one vertex per index.
    EXPECT_NEAR(4.0f, v[18].x, 1e-4f);
    EXPECT_NEAR(56.0f, v[18].y, 1e-4f);
    EXPECT_NEAR(12.0f, v[19].x, 1e-4f);
    EXPECT_NEAR(64.0f, v[20].y, 1e-4f);

    // The handle's bounds are the bounding box's.
    EXPECT_FLOAT_EQ(-30.0f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(-20.0f, handle.GetBoundsMin()[1]);
    EXPECT_FLOAT_EQ(30.0f, handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(25.0f, handle.GetBoundsMax()[1]);

    // Without the bounding box the page's first four attachments make one batch.
    handle.GetMesh2DInstance()->GetSkeleton()->SetAttachment("hit", nullptr);
    handle.Update(0.0f);
    ASSERT_EQ(3u, instance->GetBatches().size());
    EXPECT_EQ(21, instance->GetBatches()[0].vertexCount);
}

TEST_F(KestMesh2DTest, VertexColoursCombineSlotTintAndOpacity)
{
    struct Case
    {
        float tint[4];
        float opacity;
        uint8_t red[4];   // the red slot's vertex colour
        uint8_t glow[4];  // the glow slot's (its alpha is 0x80)
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 1.0f, {255, 255, 255, 255}, {255, 255, 255, 128}},
        {{0.5f, 1, 0, 1}, 1.0f, {128, 255, 0, 255}, {128, 255, 0, 128}},  // 127.5 rounds away from zero
        {{1, 1, 1, 1}, 0.5f, {255, 255, 255, 128}, {255, 255, 255, 64}},
        {{2, 1, 1, 1}, 1.0f, {255, 255, 255, 255}, {255, 255, 255, 128}},  // held at 255, not wrapped to 254
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tint[0] << " " << c.opacity);
        KestMesh2DHandle handle;
        handle.SetTintColour(c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
        handle.SetOpacity(c.opacity);
        LoadHero(handle);
        const std::vector<KestMesh2DVertex>& v = handle.GetMesh2DInstance()->GetVertices();
        const KestMesh2DVertex& red = v[0];
        const KestMesh2DVertex& glow = v[21];
        EXPECT_EQ(c.red[0], red.r);
        EXPECT_EQ(c.red[1], red.g);
        EXPECT_EQ(c.red[2], red.b);
        EXPECT_EQ(c.red[3], red.a);
        EXPECT_EQ(c.glow[0], glow.r);
        EXPECT_EQ(c.glow[3], glow.a);
    }
}

// ---------------------------------------------------------------------------
// Animations
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, TracksPlayQueueFinishAndScale)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    EXPECT_EQ("", handle.GetAnimationName(0));
    EXPECT_FLOAT_EQ(1.0f, handle.GetAnimationSpeed(0));

    handle.SetAnimation("nothing", true, 0);  // unknown names are ignored
    handle.AddAnimation("nothing", true, 0.0f, 0);
    EXPECT_EQ("", handle.GetAnimationName(0));

    // Walk loops; idle waits 0.3 s into it.
    handle.SetAnimation("walk", true, 0);
    handle.AddAnimation("idle", false, 0.3f, 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i)
    {
        handle.Update(0.1f);
        seen.push_back(handle.GetAnimationName(0));
    }
    EXPECT_EQ("walk", seen[0]);
    EXPECT_EQ("walk", seen[1]);
    EXPECT_EQ("idle", seen.back());

    // Tracks are independent; speed is per current entry.
    handle.SetAnimation("walk_fast", true, 1);
    EXPECT_EQ("walk_fast", handle.GetAnimationName(1));
    handle.SetAnimationSpeed(2.5f, 1);
    EXPECT_FLOAT_EQ(2.5f, handle.GetAnimationSpeed(1));
    EXPECT_FLOAT_EQ(1.0f, handle.GetAnimationSpeed(5));  // empty track
    handle.SetAnimationSpeed(3.0f, 5);                   // nothing to change
    EXPECT_EQ("", handle.GetAnimationName(5));

    // A looping walk with idle queued behind it: finishing walk lets idle start.
    handle.SetAnimation("walk", true, 0);
    handle.AddAnimation("idle", false, 0.0f, 0);
    handle.Update(0.1f);
    handle.FinishAnimation(0);
    KestSkelTrackEntry* entry = handle.GetMesh2DInstance()->GetAnimationState()->GetCurrent(0);
    ASSERT_NE(nullptr, entry);
    EXPECT_FALSE(entry->loop);
    EXPECT_FLOAT_EQ(1.0f, entry->time);
    handle.Update(0.01f);
    handle.Update(0.01f);
    EXPECT_EQ("idle", handle.GetAnimationName(0));
    // A finished one-shot with nothing queued behind it leaves its track.
    handle.FinishAnimation(0);
    handle.Update(0.01f);
    handle.Update(0.01f);
    EXPECT_EQ("", handle.GetAnimationName(0));
    handle.FinishAnimation(7);  // no entry: nothing
}

TEST_F(KestMesh2DTest, AnimationNamesAndSlotsComeFromTheData)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    EXPECT_EQ(std::vector<std::string>({"walk", "walk_fast"}), handle.FindAnimationNames("walk"));
    EXPECT_EQ(std::vector<std::string>({"walk", "idle", "attack", "walk_fast"}), handle.FindAnimationNames(""));
    EXPECT_TRUE(handle.FindAnimationNames("Walk").empty());  // case-sensitive

    std::vector<std::string> slots;
    for (const KestSkelSlotData* slot : handle.GetAnimationSlots("attack"))
        slots.push_back(slot->name);
    EXPECT_EQ(std::vector<std::string>({"right", "tail"}), slots);
    EXPECT_TRUE(handle.GetAnimationSlots("walk").empty());
    EXPECT_TRUE(handle.GetAnimationSlots("nothing").empty());
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, EventsReachTheExactNameBeforeTheCatchAll)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    char exact[] = "exact";
    char all[] = "all";
    char later[] = "later";
    handle.RegisterEventCallback(exact, "step", &RecordEvent);
    handle.RegisterEventCallback(all, "", &RecordEvent);
    handle.SetAnimation("idle", false, 0);
    handle.Update(0.15f);
    handle.Update(0.1f);
    ASSERT_EQ(3u, m_Events.size());
    EXPECT_EQ("all", m_Events[0].who);
    EXPECT_EQ("blink", m_Events[0].name);
    EXPECT_EQ("exact", m_Events[1].who);
    EXPECT_EQ("step", m_Events[1].name);
    EXPECT_EQ("foot", m_Events[1].text);
    EXPECT_EQ(9, m_Events[1].number);  // keyed over the event's own 7
    EXPECT_FLOAT_EQ(0.5f, m_Events[1].value);
    EXPECT_EQ("all", m_Events[2].who);
    EXPECT_EQ("step", m_Events[2].name);

    // A second registration under the same name replaces the first.
    m_Events.clear();
    handle.RegisterEventCallback(later, "step", &RecordEvent);
    handle.SetAnimation("walk", false, 0);
    handle.Update(0.3f);
    ASSERT_EQ(2u, m_Events.size());
    EXPECT_EQ("later", m_Events[0].who);
    EXPECT_EQ("all", m_Events[1].who);
}

TEST_F(KestMesh2DTest, CallbacksGoWithTheHandleAndMayUnregisterWhileCalled)
{
    KestMesh2DEventCallbackMap& map = KestMesh2DEventCallbackMap::Get();
    const int before = map.GetCount(nullptr);
    char exact[] = "exact";
    char all[] = "all";
    {
        KestMesh2DHandle handle;
        LoadHero(handle);
        const KestSkelAnimationState* state = handle.GetMesh2DInstance()->GetAnimationState();
        handle.RegisterEventCallback(exact, "step", &RecordAndUnregister);
        handle.RegisterEventCallback(all, "", &RecordEvent);
        EXPECT_EQ(2, map.GetCount(state));
        // The exact callback unregisters everything: the catch-all is not called after it.
        g_UnregisterFrom = &handle;
        handle.SetAnimation("walk", false, 0);
        handle.Update(0.3f);
        ASSERT_EQ(1u, m_Events.size());
        EXPECT_EQ("exact", m_Events[0].who);
        EXPECT_EQ(0, map.GetCount(state));

        handle.RegisterEventCallback(all, "", &RecordEvent);
        EXPECT_EQ(before + 1, map.GetCount(nullptr));
    }
    EXPECT_EQ(before, map.GetCount(nullptr));

    // Binding again (a new instance) drops the old instance's registrations too.
    KestMesh2DHandle handle;
    LoadHero(handle);
    handle.RegisterEventCallback(all, "", &RecordEvent);
    ASSERT_EQ(1, handle.Load("hero"));
    EXPECT_EQ(before, map.GetCount(nullptr));
}

// ---------------------------------------------------------------------------
// Bones
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, BoneInfoByIndexAndByName)
{
    KestMesh2DHandle handle;
    LoadHero(handle);
    const int count = int(handle.GetResourceInfo()->SkeletonData->bones.size());
    KestMesh2DBoneInfo info;
    for (int index : {0, count, -1})
    {
        info.worldX = 99.0f;
        info.name = "stale";
        EXPECT_FALSE(handle.GetBoneInfo(&info, index)) << index;
        EXPECT_EQ(0.0f, info.worldX);
        EXPECT_EQ("", info.name);
    }

    ASSERT_TRUE(handle.GetBoneInfo(&info, 7));  // Weapon_Gun_2-Left-Muzzle, 10 along "right"
    EXPECT_EQ("Weapon_Gun_2-Left-Muzzle", info.name);
    EXPECT_NEAR(48.0f, info.worldX, 1e-3f);
    EXPECT_NEAR(50.0f, info.worldY, 1e-3f);
    EXPECT_NEAR(90.0f, info.rotation, 1e-3f);  // world rotation
    EXPECT_NEAR(90.0f, info.parentWorldRotation, 1e-3f);
    EXPECT_FLOAT_EQ(3.0f, info.length);
    EXPECT_FLOAT_EQ(1.0f, info.worldScaleX);

    ASSERT_TRUE(handle.GetBoneInfoByName(&info, "Weapon_Gun_2-Left-Muzzle"));
    EXPECT_NEAR(0.0f, info.rotation, 1e-3f);  // local rotation
    EXPECT_EQ(0.0f, info.parentWorldRotation);
    EXPECT_NEAR(50.0f, info.worldY, 1e-3f);
    EXPECT_FALSE(handle.GetBoneInfoByName(&info, "nobody"));
    EXPECT_EQ("", info.name);

    // Rotation and IK target setters take effect at the next step.
    handle.SetBoneRotation("right", 0.0f);
    handle.SetIkTarget("reach", 5.0f, 6.0f);
    handle.SetBoneRotation("nobody", 1.0f);
    handle.SetIkTarget("nothing", 1.0f, 1.0f);
    handle.Update(0.0f);
    ASSERT_TRUE(handle.GetBoneInfoByName(&info, "Weapon_Gun_2-Left-Muzzle"));
    EXPECT_NEAR(58.0f, info.worldX, 1e-3f);
    ASSERT_TRUE(handle.GetBoneInfoByName(&info, "shield"));
    EXPECT_NEAR(5.0f, info.worldX, 1e-3f);
    EXPECT_NEAR(6.0f, info.worldY, 1e-3f);
}

TEST_F(KestMesh2DTest, BoneNamesSplitIntoKeysAndTags)
{
    struct Case
    {
        const char* name;
        const char* prefix;
        bool match;
        const char* key;
        const char* tag;
    };
    const Case cases[] = {
        {"Weapon_Gun_2-Left-Muzzle", "Weapon_", true, "Gun", "Muzzle"},
        {"Weapon_Gun-Muzzle", "Weapon_", true, "Gun", "Muzzle"},
        {"Weapon_Gun", "Weapon_", true, "Gun", ""},
        {"Weapon_Gun-A-B-C", "Weapon_", true, "Gun", "B-C"},
        {"Weapon_-Muzzle", "Weapon_", true, "", ""},
        {"Arm_Weapon_Axe-Tip", "Weapon_", true, "Axe", "Tip"},  // the prefix anywhere in the name
        {"Weapon_Gun-", "Weapon_", true, "Gun", ""},
        {"Shield", "Weapon_", false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string key = "x";
        std::string tag = "x";
        ASSERT_EQ(c.match, KestMesh2DSplitBoneName(c.name, c.prefix, &key, &tag));
        if (!c.match)
            continue;
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.tag, tag);
    }

    KestMesh2DHandle handle;
    LoadHero(handle);
    BoneInfoMap map;
    handle.CollectBones("Weapon_", map);
    ASSERT_EQ(3u, map.size());
    ASSERT_EQ(4u, map["Gun"].size());
    EXPECT_EQ(7, map["Gun"][0].boneIndex);
    EXPECT_EQ("Muzzle", map["Gun"][0].tag);
    EXPECT_NEAR(48.0f, map["Gun"][0].worldX, 1e-3f);  // the record of GetBoneInfo
    EXPECT_EQ("Weapon_Gun-Muzzle", map["Gun"][1].name);
    EXPECT_EQ("", map["Gun"][2].tag);
    EXPECT_EQ("B-C", map["Gun"][3].tag);
    ASSERT_EQ(1u, map[""].size());
    EXPECT_EQ("Weapon_-Muzzle", map[""][0].name);
    EXPECT_EQ(12, map["Knife"][0].boneIndex);

    // Bone 0 is listed with an empty record but its index and name.
    BoneInfoMap roots;
    handle.CollectBones("root", roots);
    ASSERT_EQ(1u, roots[""].size());
    EXPECT_EQ(0, roots[""][0].boneIndex);
    EXPECT_EQ("root", roots[""][0].name);
}

// ---------------------------------------------------------------------------
// Timer and properties
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, APlayingHandleStepsOnItsTimer)
{
    struct Case
    {
        uint32_t timerId;
        int timerUsed;
    };
    const Case cases[] = {{2, 2}, {31, 31}, {32, 0}, {1000, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timerId);
        KestMesh2DHandle handle;
        LoadHero(handle);
        handle.SetAnimation("walk", false, 0);
        handle.SetTimerId(c.timerId);
        EXPECT_EQ(nullptr, handle.GetBoundTimer());  // not playing yet
        handle.Play();
        EXPECT_EQ(m_Engine->GetTimer(c.timerUsed), handle.GetBoundTimer());
        KestSkelTrackEntry* entry = handle.GetMesh2DInstance()->GetAnimationState()->GetCurrent(0);
        m_Engine->GetTimer(c.timerUsed == 5 ? 6 : 5)->Update(0.5f);  // another timer: nothing
        m_Engine->GetTimer(c.timerUsed)->Update(0.25f);
        EXPECT_NEAR(0.25f, entry->time, 1e-5f);
        handle.Pause();
        EXPECT_EQ(nullptr, handle.GetBoundTimer());
    }
}

TEST_F(KestMesh2DTest, PropertiesQueueTheFirstAnimation)
{
    KestMesh2DHandle handle;
    KestMapVisitor writer;
    handle.VisitProperties(&writer);
    EXPECT_EQ("2", writer.m_Values["TimerId"]);
    EXPECT_EQ("", writer.m_Values["AnimationName0"]);

    KestMapVisitor reader(true);
    reader.m_Values["Resource"] = "hero";
    reader.m_Values["TimerId"] = "32";
    reader.m_Values["AnimationName0"] = "walk";
    handle.VisitProperties(&reader);
    ASSERT_NE(nullptr, handle.GetMesh2DInstance());
    EXPECT_EQ(32u, handle.GetTimerId());
    EXPECT_EQ("walk", handle.GetAnimationName(0));
    EXPECT_TRUE(handle.GetMesh2DInstance()->GetAnimationState()->GetCurrent(0)->loop);
    EXPECT_FLOAT_EQ(30.0f, handle.GetBoundsMax()[0]);  // bounds set from the pose
}

// ---------------------------------------------------------------------------
// Sprites from slots
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, SpriteFromSlotIsCentredAndPlacedWhereTheHandleShowsIt)
{
    KestMesh2DHandle handle;
    handle.SetPosition(100.0f, 200.0f, 0.0f);
    LoadHero(handle);
    KestSpriteHandle target;
    ASSERT_TRUE(handle.CreateSpriteFromSlot("tail", &target));
    ASSERT_EQ(1u, m_Graphics->m_ImageData.size());
    const ImageDataCall& call = m_Graphics->m_ImageData[0];
    EXPECT_EQ(&target, call.handle);
    EXPECT_EQ(PageTexture(handle, 0)->GetResource(), call.texture);
    ASSERT_EQ(6u, call.vertices.size());
    for (const KestSpriteVertex& v : call.vertices)
    {
        EXPECT_NEAR(4.0f, std::fabs(v.x), 1e-4f);
        EXPECT_NEAR(4.0f, std::fabs(v.y), 1e-4f);
    }
    // The white region's texture coordinates came along.
    EXPECT_NEAR(40.0f / 64.0f, call.vertices[0].u, 1e-6f);
    const Matrix4* local = target.GetLocalMatrix();
    EXPECT_NEAR(132.0f, local->m[12], 1e-4f);
    EXPECT_NEAR(232.0f, local->m[13], 1e-4f);

    EXPECT_FALSE(handle.CreateSpriteFromSlot("hit", &target));      // a bounding box has no texture
    EXPECT_FALSE(handle.CreateSpriteFromSlot("nothing", &target));  // no such slot
    KestMesh2DHandle unbound;
    EXPECT_FALSE(unbound.CreateSpriteFromSlot("tail", &target));
    EXPECT_EQ(1u, m_Graphics->m_ImageData.size());
}

// ---------------------------------------------------------------------------
// Instances and their handles
// ---------------------------------------------------------------------------

TEST_F(KestMesh2DTest, InstancesNeverOutliveTheirDataOrTrustAGoneHandle)
{
    // An instance held past its handle forgets it and steps nothing.
    KestStrongRef<KestMesh2DInstance> kept;
    {
        KestMesh2DHandle handle;
        LoadHero(handle);
        kept = handle.GetMesh2DInstance();
    }
    EXPECT_EQ(nullptr, kept->GetOwner());
    EXPECT_FALSE(kept->IsUsable());
    EXPECT_EQ(0, kept->Update(0.1f));
    // It still holds the skeleton data its pose points into.
    ASSERT_NE(nullptr, kept->GetMesh2DResource());
    EXPECT_NE(nullptr, kept->GetMesh2DResource()->GetSkeletonData());
    kept.Reset();

    // Bound to a resource that makes no instance, the handle keeps none (not the old one).
    class NoInstances : public KestTestMesh2DResource
    {
    public:
        KestMesh2DInstance* CreateInstance(KestMesh2DHandle*) override { return nullptr; }
    };
    KestMesh2DHandle handle;
    LoadHero(handle);
    KestStrongRef<NoInstances> bare(new NoInstances());
    bare->Bind(&handle, "test");
    EXPECT_EQ(nullptr, handle.GetInstance());
    EXPECT_EQ(nullptr, handle.GetMesh2DInstance());
    EXPECT_EQ(static_cast<RenderObject*>(bare.Get()), handle.GetRenderObject());
    handle.Update(0.1f);
}
