// The 2D skeleton runtime's reading and posing side: atlas text, skeleton JSON, bone
// world transforms (with flips and y-down), attachments' world vertices, bounds, IK,
// skins, and refusal of broken input.

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// KEST_TEST_DATA names the directory that holds the test data; when it is unset the path starts at
// ".", the working directory. Tests also compare page paths against this function's result, so the
// text it builds has to match what the atlas loader produces character for character, separators
// included.
std::string SkeletonDataPath(const char* name)
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestEngine/Base/Graphics/Skeleton2D/data/" + name;
}

/// Records the texture calls the runtime makes and hands out fake textures.
struct TestHost
{
    // The callbacks get no context argument, so what they record and what they are told to do
    // lives in statics. These are shared by every test in the process, and SetUp resets them
    // before each one.
    static std::vector<std::string> s_CreatedPaths;
    // Once an atlas has been deleted these pointers may no longer be valid. The tests therefore
    // only count them and never look through them.
    static std::vector<KestSkelAtlasPage*> s_Disposed;
    // A width of 0 leaves the page size alone. A positive width makes Create overwrite width and
    // height together, so a height set without a width has no effect.
    static int s_ForceWidth;
    static int s_ForceHeight;

    // The page's own address serves as its texture handle. That gives each page a distinct handle,
    // so a test can tell which page an attachment draws from by comparing pointers.
    static void Create(KestSkelAtlasPage* page, const char* path)
    {
        s_CreatedPaths.push_back(path);
        page->rendererObject = page;  // any non-null value marks "has a texture"
        if (s_ForceWidth > 0)
        {
            page->width = s_ForceWidth;
            page->height = s_ForceHeight;
        }
    }
    // Clearing the handle undoes what Create did. Comparing the sizes of s_Disposed and
    // s_CreatedPaths then shows whether each texture that was made was also released.
    static void Dispose(KestSkelAtlasPage* page)
    {
        s_Disposed.push_back(page);
        page->rendererObject = nullptr;
    }
};
std::vector<std::string> TestHost::s_CreatedPaths;
std::vector<KestSkelAtlasPage*> TestHost::s_Disposed;
int TestHost::s_ForceWidth = 0;
int TestHost::s_ForceHeight = 0;

/// A host file reader serving one fixed skeleton text from memory.
struct HostReader
{
    static std::vector<std::string> s_Paths;
    // Returns the same one-bone skeleton for any path and records the path asked for. No pointer
    // to the malloc'd buffer is kept here, so only the caller can release it.
    static char* Read(const char* path, int* length)
    {
        s_Paths.push_back(path);
        const char text[] = "{ \"bones\": [ { \"name\": \"only\" } ] }";
        char* buffer = static_cast<char*>(malloc(sizeof(text)));
        // The terminating zero is copied along, but the reported length leaves it out: the caller
        // gets the number of characters in the text, as strlen would count them.
        memcpy(buffer, text, sizeof(text));
        *length = static_cast<int>(sizeof(text) - 1);
        return buffer;
    }
};
std::vector<std::string> HostReader::s_Paths;

// Installs a recording texture host around each test and offers LoadHero for those that need the
// full fixture skeleton. The host and the y-down switch are process-wide, so both are set before a
// test and put back after it. The framework destroys the members after TearDown, so the fixture's
// own atlas goes away when TestHost is no longer installed; a test that counts releases has to
// delete its atlas itself.
class Skeleton2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestHost::s_CreatedPaths.clear();
        TestHost::s_Disposed.clear();
        TestHost::s_ForceWidth = TestHost::s_ForceHeight = 0;
        KestSkelHost host = {nullptr, &TestHost::Create, &TestHost::Dispose};
        // The host has to be in place before an atlas is created, because creating one is what
        // asks for the textures.
        KestSkelSetHost(host);
        KestSkelSetBoneYDown(false);
    }
    void TearDown() override
    {
        KestSkelHost none = {nullptr, nullptr, nullptr};
        KestSkelSetHost(none);
        // TearDown also runs when an ASSERT ends a test early, so a test that turned y-down on
        // cannot pass it to tests of another fixture.
        KestSkelSetBoneYDown(false);
    }

    /// The fixture skeleton, posed in setup pose with world values.
    void LoadHero()
    {
        // The atlas comes first because the JSON reader is given it to find the regions that
        // attachments name.
        m_Atlas.reset(KestSkelAtlas::CreateFromFile(SkeletonDataPath("hero.atlas").c_str()));
        ASSERT_TRUE(m_Atlas);
        // The reader is gone when this function returns, while the data it produced lives on in
        // the fixture.
        KestSkelJson json(m_Atlas.get());
        m_Data.reset(json.ReadSkeletonDataFile(SkeletonDataPath("hero.json").c_str()));
        ASSERT_TRUE(m_Data) << json.GetError();
        m_Skeleton.reset(KestSkelSkeleton::Create(m_Data.get()));
        ASSERT_TRUE(m_Skeleton);
        // Creating a skeleton gives local values; world positions and matrices, IK included, are
        // filled in here. Tests that change a local value afterwards have to call this again
        // before they read world values.
        m_Skeleton->UpdateWorldTransform();
    }

    // Members are destroyed in reverse order: the skeleton before the data it was built from, and
    // the data before the atlas whose pages its attachments draw from. Keep this order when adding
    // members.
    std::unique_ptr<KestSkelAtlas> m_Atlas;
    std::unique_ptr<KestSkelData> m_Data;
    std::unique_ptr<KestSkelSkeleton> m_Skeleton;
};

// Compares flat x, y pairs, so an even index in a failure message is an x and an odd one a y:
// value 5 is the y of the third point. The caller must supply at least as many floats in actual as
// there are in expected.
void ExpectPoints(const std::vector<float>& expected, const float* actual, float tolerance = 1e-4f)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "value " << i;
}
}  // namespace

TEST_F(Skeleton2DTest, AtlasReadsPagesAndRegionsAndReleasesTextures)
{
    // Held as a raw pointer so that the test chooses the moment of deletion and can look at the
    // releases right after it.
    KestSkelAtlas* atlas = KestSkelAtlas::CreateFromFile(SkeletonDataPath("hero.atlas").c_str());
    ASSERT_TRUE(atlas);
    ASSERT_EQ(2u, atlas->pages.size());
    const KestSkelAtlasPage& first = *atlas->pages[0];
    const KestSkelAtlasPage& second = *atlas->pages[1];
    EXPECT_EQ("hero.png", first.name);
    EXPECT_EQ(128, first.width);
    EXPECT_EQ(64, first.height);
    EXPECT_EQ(KestSkelAtlasFormat::RGBA8888, first.format);
    EXPECT_EQ(KestSkelAtlasFilter::Linear, first.minFilter);
    EXPECT_EQ(KestSkelAtlasWrap::ClampToEdge, first.uWrap);
    EXPECT_EQ(KestSkelAtlasFormat::RGBA4444, second.format);
    EXPECT_EQ(KestSkelAtlasFilter::Nearest, second.minFilter);
    EXPECT_EQ(KestSkelAtlasFilter::MipMapLinearLinear, second.magFilter);
    EXPECT_EQ(KestSkelAtlasWrap::Repeat, second.uWrap);
    EXPECT_EQ(KestSkelAtlasWrap::Repeat, second.vWrap);

    // Page images are resolved next to the atlas file, one texture per page.
    ASSERT_EQ(2u, TestHost::s_CreatedPaths.size());
    EXPECT_EQ(SkeletonDataPath("hero.png"), TestHost::s_CreatedPaths[0]);
    EXPECT_EQ(SkeletonDataPath("hero2.png"), TestHost::s_CreatedPaths[1]);
    // TestHost stores the page's own address, so this also shows that the callback was handed the
    // page that ended up in the atlas.
    EXPECT_EQ(&first, first.rendererObject);

    const KestSkelAtlasRegion* body = atlas->FindRegion("body");
    ASSERT_TRUE(body);
    EXPECT_EQ(&first, body->page);
    EXPECT_EQ(2, body->x);
    EXPECT_EQ(4, body->y);
    EXPECT_EQ(32, body->width);
    EXPECT_EQ(16, body->height);
    EXPECT_EQ(40, body->originalWidth);
    EXPECT_EQ(20, body->originalHeight);
    EXPECT_EQ(3, body->offsetX);
    EXPECT_EQ(2, body->offsetY);
    EXPECT_FALSE(body->rotate);
    EXPECT_EQ(-1, body->index);
    // Texture coordinates are pixel edges divided by the page size. Horizontally the region runs
    // from 2 to 2 + 32 = 34 of 128 pixels, vertically from 4 to 4 + 16 = 20 of 64. They cover the
    // packed 32x16 pixels, not the 40x20 original.
    EXPECT_FLOAT_EQ(2.0f / 128, body->u);
    EXPECT_FLOAT_EQ(4.0f / 64, body->v);
    EXPECT_FLOAT_EQ(34.0f / 128, body->u2);
    EXPECT_FLOAT_EQ(20.0f / 64, body->v2);

    // A rotated region occupies height x width pixels of its page.
    const KestSkelAtlasRegion* head = atlas->FindRegion("head");
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->rotate);
    EXPECT_EQ(20, head->width);
    // The region starts at (40, 2) on the page. Being rotated, it takes its height of 10 across,
    // 40 + 10 = 50, and its width of 20 down, 2 + 20 = 22. Width itself still reports the
    // unrotated 20.
    EXPECT_FLOAT_EQ(50.0f / 128, head->u2);
    EXPECT_FLOAT_EQ(22.0f / 64, head->v2);

    const KestSkelAtlasRegion* spark = atlas->FindRegion("spark");
    ASSERT_TRUE(spark);
    EXPECT_EQ(&second, spark->page);
    EXPECT_EQ(3, spark->index);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), spark->splits);
    EXPECT_EQ(nullptr, atlas->FindRegion("nothing"));

    delete atlas;
    // One release for each of the two pages, caused by deleting the atlas; nothing else in this
    // test lets a texture go.
    ASSERT_EQ(2u, TestHost::s_Disposed.size());
}

TEST_F(Skeleton2DTest, AtlasUsesThePageSizeTheHostSets)
{
    // The texture is made before the regions are read, so its size governs the UVs.
    TestHost::s_ForceWidth = 256;
    // The atlas text below has no page size line, so these numbers can reach the page only through
    // the host's Create callback.
    TestHost::s_ForceHeight = 128;
    const std::string text = "\npage.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                             "r\n  rotate: false\n  xy: 64, 32\n  size: 64, 32\n";
    // The last argument is the directory for page images; it is joined to the page name with a
    // slash, giving images/page.png.
    std::unique_ptr<KestSkelAtlas> atlas(KestSkelAtlas::Create(text.c_str(), text.size(), "images"));
    ASSERT_TRUE(atlas);
    ASSERT_EQ(1u, TestHost::s_CreatedPaths.size());
    EXPECT_EQ("images/page.png", TestHost::s_CreatedPaths[0]);
    const KestSkelAtlasRegion* region = atlas->FindRegion("r");
    ASSERT_TRUE(region);
    // On the 256x128 page the left edge is 64 / 256 and the top 32 / 128, both 0.25. The far edges
    // are (64 + 64) / 256 and (32 + 32) / 128, both 0.5.
    EXPECT_FLOAT_EQ(0.25f, region->u);
    EXPECT_FLOAT_EQ(0.25f, region->v);
    EXPECT_FLOAT_EQ(0.5f, region->u2);
    EXPECT_FLOAT_EQ(0.5f, region->v2);
    // Without "orig" the original size is the packed size.
    EXPECT_EQ(64, region->originalWidth);
}

TEST_F(Skeleton2DTest, SkeletonDataHoldsTheFileInItsOrder)
{
    LoadHero();
    const KestSkelData& data = *m_Data;
    EXPECT_EQ("2.1.27", data.version);
    ASSERT_EQ(8u, data.bones.size());
    // A parent of -1 marks the root. The other bones refer to their parent by index, and a parent
    // has to be listed before its children, so walking the list in order meets each parent first.
    EXPECT_EQ(-1, data.bones[0].parent);
    EXPECT_EQ(2, data.bones[3].parent);
    EXPECT_FLOAT_EQ(10, data.bones[2].length);
    EXPECT_FALSE(data.bones[3].inheritRotation);
    EXPECT_TRUE(data.bones[3].inheritScale);
    EXPECT_EQ(7, data.FindBoneIndex("Weapon_Gun-Muzzle"));

    ASSERT_EQ(6u, data.slots.size());
    const KestSkelSlotData& head = data.slots[1];
    EXPECT_EQ(2, head.boneIndex);
    // Colours are written as hex bytes and held as 0 to 1, so the byte 80 hex, 128, becomes 128 /
    // 255 and not exactly one half.
    EXPECT_FLOAT_EQ(128.0f / 255, head.g);
    EXPECT_FLOAT_EQ(128.0f / 255, head.a);
    EXPECT_EQ("head", head.attachmentName);
    EXPECT_TRUE(data.slots[5].additiveBlending);
    EXPECT_FALSE(data.slots[0].additiveBlending);

    ASSERT_EQ(2u, data.skins.size());
    // The default skin is one of the entries in skins, not a separate object; defaultSkin only
    // points at it.
    EXPECT_EQ(data.skins[0].get(), data.defaultSkin);
    EXPECT_EQ("red", data.skins[1]->name);

    const KestSkelEventData* step = data.FindEvent("step");
    ASSERT_TRUE(step);
    EXPECT_EQ(1, step->intValue);
    EXPECT_FLOAT_EQ(0.5f, step->floatValue);
    EXPECT_EQ("left", step->stringValue);

    ASSERT_EQ(1u, data.ikConstraints.size());
    // The two bones are given from the parent down, upper then lower, as indices into data.bones;
    // the target is an index of the same kind.
    EXPECT_EQ((std::vector<int>{4, 5}), data.ikConstraints[0].bones);
    EXPECT_EQ(6, data.ikConstraints[0].target);
    EXPECT_EQ(1, data.ikConstraints[0].bendDirection);

    // Animations keep the file's order (not alphabetical); durations are the last keys.
    ASSERT_EQ(3u, data.animations.size());
    EXPECT_EQ("walk", data.animations[0]->name);
    EXPECT_EQ("idle", data.animations[1]->name);
    EXPECT_EQ("crouch", data.animations[2]->name);
    EXPECT_FLOAT_EQ(1, data.FindAnimation("walk")->duration);
    EXPECT_FLOAT_EQ(2, data.FindAnimation("idle")->duration);
    EXPECT_FLOAT_EQ(0.5f, data.FindAnimation("crouch")->duration);
    EXPECT_EQ(nullptr, data.FindAnimation("run"));

    // What a caller listing an animation's attachment-driven slots relies on.
    std::vector<int> attachmentSlots;
    for (const KestSkelTimeline& timeline : data.FindAnimation("walk")->timelines)
    {
        if (timeline.kind == KestSkelTimelineKind::Attachment)
            attachmentSlots.push_back(timeline.slotIndex);
    }
    EXPECT_EQ((std::vector<int>{1}), attachmentSlots);

    // Setup attachments are resolved through the default skin.
    EXPECT_EQ(data.defaultSkin->GetAttachment(1, "head"), m_Skeleton->slots[1].attachment);
    // Slot 5 draws from the second page, so its attachment has to hand out that page's texture and
    // not the first one's.
    EXPECT_EQ(m_Skeleton->slots[5].attachment->GetRendererObject(), m_Atlas->pages[1]->rendererObject);
}

TEST_F(Skeleton2DTest, BoneWorldTransformsFollowTheParentChain)
{
    LoadHero();
    struct Expected
    {
        const char* bone;
        // A local point (x, y) lands at (m00 * x + m01 * y + worldX, m10 * x + m11 * y + worldY).
        // The first column is the bone's x axis and the second its y axis, both with scale
        // included.
        float worldX, worldY, worldRotation, worldScaleX, m00, m01, m10, m11;
    };
    // hip: (10, 20) turned 90; arm: 5 along hip's x axis, scale 2; hand: 10 along the arm
    // (scaled by 2) and, not inheriting rotation, turned only by its own 45 degrees.
    const float c45 = std::sqrt(0.5f);
    // The arm's origin is the hip matrix applied to (5, 0): (10 + 0 * 5, 20 + 1 * 5) = (10, 25).
    // The hand adds 10 along the arm's x axis of length 2, reaching y = 25 + 20 = 45. Its matrix
    // has its own 45 degrees, but its x column keeps the inherited scale of 2.
    const Expected cases[] = {
        {"root", 0, 0, 0, 1, 1, 0, 0, 1},
        {"hip", 10, 20, 90, 1, 0, -1, 1, 0},
        {"arm", 10, 25, 90, 2, 0, -1, 2, 0},
        {"hand", 10, 45, 45, 2, 2 * c45, -c45, 2 * c45, c45},
    };
    for (const Expected& e : cases)
    {
        SCOPED_TRACE(e.bone);
        const KestSkelBone* bone = m_Skeleton->FindBone(e.bone);
        ASSERT_TRUE(bone);
        EXPECT_NEAR(e.worldX, bone->worldX, 1e-4);
        EXPECT_NEAR(e.worldY, bone->worldY, 1e-4);
        EXPECT_NEAR(e.worldRotation, bone->worldRotation, 1e-4);
        EXPECT_NEAR(e.worldScaleX, bone->worldScaleX, 1e-4);
        EXPECT_NEAR(e.m00, bone->m00, 1e-4);
        EXPECT_NEAR(e.m01, bone->m01, 1e-4);
        EXPECT_NEAR(e.m10, bone->m10, 1e-4);
        EXPECT_NEAR(e.m11, bone->m11, 1e-4);
    }
    EXPECT_EQ(nullptr, m_Skeleton->FindBone("nobody"));
    EXPECT_EQ(-1, m_Skeleton->FindBoneIndex("nobody"));
    EXPECT_EQ(&m_Skeleton->bones[0], m_Skeleton->GetRootBone());

    // A local change shows after the next world update only.
    m_Skeleton->FindBone("hip")->rotation = 0;
    EXPECT_NEAR(10, m_Skeleton->FindBone("arm")->worldX, 1e-4);
    m_Skeleton->UpdateWorldTransform();
    // With the hip no longer turned, the arm's offset of 5 runs along x from the hip at (10, 20),
    // giving (15, 20).
    EXPECT_NEAR(15, m_Skeleton->FindBone("arm")->worldX, 1e-4);
    EXPECT_NEAR(20, m_Skeleton->FindBone("arm")->worldY, 1e-4);
}

TEST_F(Skeleton2DTest, FlipAndYDownMirrorEveryBoneIncludingIk)
{
    LoadHero();
    // The next update overwrites the bones' world values, so the unmirrored ones are copied out
    // first.
    std::vector<float> plainX, plainY;
    for (const KestSkelBone& bone : m_Skeleton->bones)
    {
        plainX.push_back(bone.worldX);
        plainY.push_back(bone.worldY);
    }
    m_Skeleton->flipX = true;
    m_Skeleton->UpdateWorldTransform();
    for (size_t i = 0; i < plainX.size(); ++i)
    {
        SCOPED_TRACE(m_Skeleton->bones[i].data->name);
        EXPECT_NEAR(-plainX[i], m_Skeleton->bones[i].worldX, 1e-3);
        EXPECT_NEAR(plainY[i], m_Skeleton->bones[i].worldY, 1e-3);
        // The flip is set on the skeleton alone, yet each bone has to carry it, since code that
        // draws or solves from a single bone reads it there.
        EXPECT_TRUE(m_Skeleton->bones[i].worldFlipX);
    }
    // The first mirror is switched off before the second is switched on, so each loop checks one
    // axis on its own against the same plain values.
    m_Skeleton->flipX = false;
    KestSkelSetBoneYDown(true);
    m_Skeleton->UpdateWorldTransform();
    for (size_t i = 0; i < plainX.size(); ++i)
    {
        SCOPED_TRACE(m_Skeleton->bones[i].data->name);
        EXPECT_NEAR(plainX[i], m_Skeleton->bones[i].worldX, 1e-3);
        EXPECT_NEAR(-plainY[i], m_Skeleton->bones[i].worldY, 1e-3);
    }
}

TEST_F(Skeleton2DTest, RegionCornersAndUVs)
{
    LoadHero();
    // The skeleton's position is not part of the bones' world values; it is added when vertices
    // are computed. No world update is therefore needed after changing it.
    m_Skeleton->x = 100;
    m_Skeleton->y = -50;
    const KestSkelSlot* slot = m_Skeleton->FindSlot("body");
    ASSERT_TRUE(slot && slot->attachment);
    const KestSkelAttachment& body = *slot->attachment;
    ASSERT_EQ(KestSkelAttachmentKind::Region, body.kind);
    // 40x20 at (1, 2) on the bone; the packed 32x16 sits 3, 2 in from the bottom-left
    // of the 40x20 original: local corners (-16, -6) .. (16, 10). The hip turns them by
    // 90 degrees and moves them to (10, 20), plus the skeleton's position.
    float world[8];
    body.ComputeRegionWorldVertices(*slot->bone, world);
    // Corners run bottom-left, top-left, top-right, bottom-right. For the first, (-16, -6) turned
    // by 90 degrees is (6, -16); the hip moves it to (16, 4) and the skeleton's position to (116,
    // -46).
    ExpectPoints({116, -46, 100, -46, 100, -14, 116, -14}, world);
    // Same corner order as the positions. V grows downwards on the page, so the bottom-left corner
    // takes the larger v, 20 / 64.
    ExpectPoints({2.0f / 128, 20.0f / 64, 2.0f / 128, 4.0f / 64, 34.0f / 128, 4.0f / 64, 34.0f / 128, 20.0f / 64},
                 body.uvs.data());

    // The rotated region's corners take the page's UVs turned by a quarter.
    const KestSkelAttachment& head = *m_Skeleton->FindSlot("head")->attachment;
    ExpectPoints({50.0f / 128, 22.0f / 64, 40.0f / 128, 22.0f / 64, 40.0f / 128, 2.0f / 64, 50.0f / 128, 2.0f / 64},
                 head.uvs.data());

    // The generic entry point agrees and refuses a short buffer.
    float generic[8];
    // The result is the number of floats written, two per corner. A buffer one float short gives 0
    // instead of a partial shape.
    EXPECT_EQ(8, body.ComputeWorldVertices(*slot, generic, 8));
    ExpectPoints(std::vector<float>(world, world + 8), generic);
    EXPECT_EQ(0, body.ComputeWorldVertices(*slot, generic, 7));
}

TEST_F(Skeleton2DTest, MeshAndSkinnedMeshWorldVertices)
{
    LoadHero();
    const KestSkelSlot& cloth = *m_Skeleton->FindSlot("cloth");
    const KestSkelAttachment& mesh = *cloth.attachment;
    ASSERT_EQ(KestSkelAttachmentKind::Mesh, mesh.kind);
    EXPECT_EQ(4, mesh.VertexCount());
    EXPECT_NEAR(128.0f / 255, mesh.a, 1e-6);
    float world[8];
    mesh.ComputeMeshWorldVertices(cloth, world);
    ExpectPoints({10, 20, 10, 30, 0, 30, 0, 20}, world);
    // Mesh UVs are mapped into the region's part of the page (right half).
    ExpectPoints({0.5f, 1, 1, 1, 1, 0, 0.5f, 0}, mesh.uvs.data());

    // Skinned: v0 all on the hip origin; v1 half (10, 0) on the hip, half (4, 0) on the
    // root; v2 (3, 4) on the root.
    const KestSkelSlot& cape = *m_Skeleton->FindSlot("cape");
    const KestSkelAttachment& skinned = *cape.attachment;
    ASSERT_EQ(KestSkelAttachmentKind::SkinnedMesh, skinned.kind);
    // Three vertices with two values each; callers size their buffer from this before computing.
    EXPECT_EQ(6, skinned.WorldVerticesLength());
    float skinnedWorld[6];
    EXPECT_EQ(6, skinned.ComputeWorldVertices(cape, skinnedWorld, 6));
    // For v1 the hip carries (10, 0) to (10, 30) and the root leaves (4, 0) where it is. Half of
    // each gives (5 + 2, 15 + 0) = (7, 15).
    ExpectPoints({10, 20, 7, 15, 3, 4}, skinnedWorld);

    // Both follow the bones as they move.
    m_Skeleton->FindBone("root")->x = 1;
    // The hip hangs below the root, so this update moves it as well. A vertex's weights add up to
    // 1, so even v1, shared by both bones, moves by the full 1.
    m_Skeleton->UpdateWorldTransform();
    skinned.ComputeSkinnedMeshWorldVertices(cape, skinnedWorld);
    ExpectPoints({11, 20, 8, 15, 4, 4}, skinnedWorld);
    mesh.ComputeMeshWorldVertices(cloth, world);
    ExpectPoints({11, 20, 11, 30, 1, 30, 1, 20}, world);
}

TEST_F(Skeleton2DTest, BoundsCoverTheCurrentBoundingBoxes)
{
    LoadHero();
    std::unique_ptr<KestSkelBounds> bounds(KestSkelBounds::Create());
    bounds->Update(*m_Skeleton, true);
    ASSERT_EQ(1, bounds->count);
    EXPECT_FLOAT_EQ(5, bounds->minX);
    EXPECT_FLOAT_EQ(15, bounds->minY);
    EXPECT_FLOAT_EQ(15, bounds->maxX);
    EXPECT_FLOAT_EQ(25, bounds->maxY);
    EXPECT_EQ(m_Skeleton->FindSlot("hitbox")->attachment, bounds->ContainsPoint(10, 20));
    // A point outside the box gives null, so the result serves both as the hit test and as the
    // answer to which box was hit.
    EXPECT_EQ(nullptr, bounds->ContainsPoint(0, 0));
    EXPECT_TRUE(bounds->AabbContainsPoint(6, 16));

    // Entirely at negative coordinates the maximum stays negative.
    m_Skeleton->x = -100;
    m_Skeleton->y = -100;
    bounds->Update(*m_Skeleton, true);
    // The earlier maxima shift by the skeleton's position: 15 - 100 = -85 and 25 - 100 = -75. A
    // maximum that began its search at 0 would wrongly stay at 0 here.
    EXPECT_FLOAT_EQ(-85, bounds->maxX);
    EXPECT_FLOAT_EQ(-75, bounds->maxY);

    // No bounding box showing: an empty box at 0.
    ASSERT_TRUE(m_Skeleton->SetAttachment("hitbox", nullptr));
    bounds->Update(*m_Skeleton, true);
    EXPECT_EQ(0, bounds->count);
    EXPECT_EQ(0, bounds->minX);
    EXPECT_EQ(0, bounds->maxY);
}

TEST_F(Skeleton2DTest, TwoBoneIkReachesTheTargetOnTheBendSide)
{
    LoadHero();
    KestSkelIkConstraint* ik = m_Skeleton->FindIkConstraint("legIK");
    ASSERT_TRUE(ik);
    EXPECT_EQ(nullptr, m_Skeleton->FindIkConstraint("armIK"));
    KestSkelBone* lower = m_Skeleton->FindBone("lower");
    KestSkelBone* target = ik->target;
    // The tip is the lower bone's origin plus its length along its x axis, the matrix's first
    // column. Both lambdas read the bone when called, so they give the new tip after each world
    // update.
    auto tipX = [&] { return lower->worldX + lower->m00 * lower->data->length; };
    auto tipY = [&] { return lower->worldY + lower->m10 * lower->data->length; };

    // Two 10-long bones reaching 10 * sqrt(2) away bend by a right angle.
    EXPECT_NEAR(target->worldX, tipX(), 1e-3);
    EXPECT_NEAR(target->worldY, tipY(), 1e-3);
    EXPECT_GT(lower->worldX, -20);  // bend positive: the elbow on the right
    // Sides of 10, 10 and 10 * sqrt(2) form a right-angled triangle, since 100 + 100 = 200, so the
    // lower bone stands 90 degrees from the upper one.
    EXPECT_NEAR(90, lower->worldRotation - m_Skeleton->FindBone("upper")->worldRotation, 1e-3);

    ik->bendDirection = -1;
    m_Skeleton->UpdateWorldTransform();
    EXPECT_NEAR(target->worldX, tipX(), 1e-3);
    EXPECT_NEAR(target->worldY, tipY(), 1e-3);
    // The tip still meets the target, but the elbow has moved to the other side of x = -20: both
    // bends are solutions, and bendDirection picks one.
    EXPECT_LT(lower->worldX, -20);

    // Moving the target (as a caller sets its local position) is followed.
    target->x = -12;
    target->y = -6;
    m_Skeleton->UpdateWorldTransform();
    EXPECT_NEAR(-12, tipX(), 1e-3);
    EXPECT_NEAR(-6, tipY(), 1e-3);

    // Out of reach: the chain points straight at the target.
    target->x = -20;
    target->y = 50;
    m_Skeleton->UpdateWorldTransform();
    // Two 10-long bones reach 20 at most. Equal world rotations for both mean there is no bend
    // left between them.
    EXPECT_NEAR(90, m_Skeleton->FindBone("upper")->worldRotation, 1e-3);
    EXPECT_NEAR(90, lower->worldRotation, 1e-3);

    // Mix 0 leaves the animated pose.
    ik->mix = 0;
    m_Skeleton->UpdateWorldTransform();
    // The earlier solves leave no trace, because IK works from the animated rotation at each
    // update and does not overwrite it.
    EXPECT_NEAR(0, lower->worldRotation, 1e-4);
    EXPECT_NEAR(0, lower->worldY, 1e-4);
}

TEST_F(Skeleton2DTest, OneBoneIkAimsUnderARotatedParent)
{
    const std::string json = R"({
        "bones": [
            { "name": "root" },
            { "name": "base", "parent": "root", "x": 5, "rotation": 30 },
            { "name": "aim", "parent": "base", "x": 10, "length": 5, "rotation": 10 },
            { "name": "t", "parent": "root", "x": -10, "y": 40 }
        ],
        "ik": [ { "name": "look", "bones": [ "aim" ], "target": "t", "mix": 1 } ]
    })";
    // No atlas is needed, since this skeleton has no attachments that would look up a region.
    KestSkelJson reader(nullptr);
    std::unique_ptr<KestSkelData> data(reader.ReadSkeletonData(json.c_str(), json.size()));
    ASSERT_TRUE(data) << reader.GetError();
    KestSkelSkeleton skeleton(data.get());
    skeleton.UpdateWorldTransform();
    const KestSkelBone& aim = *skeleton.FindBone("aim");
    // The aim bone sits 10 along the base's 30 degrees from (5, 0), at about (13.66, 5). The
    // target lies (-23.66, 35) away from it, a direction of about 124.06 degrees.
    const float toTarget = std::atan2(40 - aim.worldY, -10 - aim.worldX) * 180 / 3.14159265f;
    EXPECT_NEAR(toTarget, aim.worldRotation, 1e-3);
    // The solved angle is relative to the parent, so the base's 30 degrees come off: about 94.06.
    EXPECT_NEAR(toTarget - 30, aim.rotationIK, 1e-3);
    EXPECT_FLOAT_EQ(10, aim.rotation);  // the animated value is kept

    skeleton.FindIkConstraint("look")->mix = 0.5f;
    skeleton.UpdateWorldTransform();
    // Half mix goes half way from the animated 10 to the solved 94.06: 10 + 84.06 * 0.5, about
    // 52.03.
    EXPECT_NEAR(10 + (toTarget - 30 - 10) * 0.5f, aim.rotationIK, 1e-3);
}

TEST_F(Skeleton2DTest, SkinsAndAttachmentLookUp)
{
    LoadHero();
    const KestSkelAttachment* defaultHead = m_Skeleton->FindSlot("head")->attachment;
    ASSERT_TRUE(m_Skeleton->SetSkinByName("red"));
    // Nothing set the head's attachment by hand: changing the skin alone exchanged it for the red
    // skin's entry under the same name.
    const KestSkelAttachment* redHead = m_Skeleton->FindSlot("head")->attachment;
    ASSERT_TRUE(redHead);
    EXPECT_NE(defaultHead, redHead);
    EXPECT_EQ("spark", redHead->path);
    EXPECT_FLOAT_EQ(0, redHead->g);
    // Names the skin lacks come from the default skin.
    EXPECT_EQ(m_Data->defaultSkin->GetAttachment(1, "head2"), m_Skeleton->GetAttachment("head", "head2"));
    EXPECT_EQ(nullptr, m_Skeleton->GetAttachment("head", "hat"));
    EXPECT_EQ(nullptr, m_Skeleton->GetAttachment("hat", "head"));

    KestTestLog log;
    EXPECT_FALSE(m_Skeleton->SetSkinByName("blue"));
    EXPECT_TRUE(log.Contains("unknown skin"));
    EXPECT_FALSE(m_Skeleton->SetAttachment("head", "hat"));
    EXPECT_FALSE(m_Skeleton->SetAttachment("hat", "head"));

    // The setup pose brings back setup attachments and colours.
    m_Skeleton->SetSkin(nullptr);
    m_Skeleton->slots[1].r = 0;
    m_Skeleton->SetSlotsToSetupPose();
    EXPECT_EQ(defaultHead, m_Skeleton->slots[1].attachment);
    EXPECT_FLOAT_EQ(1, m_Skeleton->slots[1].r);
}

TEST_F(Skeleton2DTest, BrokenSkeletonJsonIsRefusedWithALogLine)
{
    std::unique_ptr<KestSkelAtlas> atlas(KestSkelAtlas::CreateFromFile(SkeletonDataPath("hero.atlas").c_str()));
    ASSERT_TRUE(atlas);
    // A valid start shared by most cases below, with root as bone 0 and b as bone 1, so that each
    // case is refused for the part it adds.
    const std::string bones = R"("bones": [ { "name": "root" }, { "name": "b", "parent": "root" } ])";
    struct Case
    {
        const char* what;
        std::string json;
        const char* logged;
    };
    // In the skinned cases each vertex is a bone count followed by bone, x, y and weight for each
    // bone. [1, 2, 0, 0, 1] names bone 2 where only 0 and 1 exist; a count of 2 needs 1 + 2 * 4 =
    // 9 values and finds 5. Three UV pairs allow triangle indices 0 to 2, so 3 is refused. In the
    // draw order, slot 1 moved by 5 would land at 6 among two slots.
    const Case cases[] = {
        {"malformed", R"({ "bones": [ { "name": )", "malformed JSON"},
        {"top level array", "[1, 2]", "top level must be an object"},
        {"bones not an array", R"({ "bones": { "name": "root" } })", "\"bones\" must be an array"},
        {"number as text", R"({ "bones": [ { "name": "root", "x": "5" } ] })", "\"x\" must be a number"},
        {"bool as number", R"({ "bones": [ { "name": "root", "inheritScale": 1 } ] })", "must be true or false"},
        {"unknown parent", R"({ "bones": [ { "name": "root" }, { "name": "b", "parent": "nobody" } ] })",
         "parent bone not found"},
        {"parent listed later", R"({ "bones": [ { "name": "b", "parent": "root" }, { "name": "root" } ] })",
         "parent bone not found"},
        {"slot on unknown bone", "{" + bones + R"(, "slots": [ { "name": "s", "bone": "x" } ] })", "slot bone not found"},
        {"bad colour", "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b", "color": "zz00ffff" } ] })",
         "bad colour"},
        {"triangle index out of range",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "m": {
            "type": "mesh", "path": "mesh", "uvs": [0,0, 1,0, 1,1], "vertices": [0,0, 1,0, 1,1],
            "triangles": [0, 1, 3] } } } } })",
         "triangle index 3 out of range"},
        {"mesh vertices short",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "m": {
            "type": "mesh", "path": "mesh", "uvs": [0,0, 1,0, 1,1], "vertices": [0,0, 1,0],
            "triangles": [0, 1, 2] } } } } })",
         "vertex values for 6 UV values"},
        {"skinned bone out of range",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "m": {
            "type": "skinnedmesh", "path": "mesh", "uvs": [0,0], "vertices": [1, 2, 0, 0, 1],
            "triangles": [] } } } } })",
         "bone index out of range"},
        {"skinned vertices cut short",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "m": {
            "type": "skinnedmesh", "path": "mesh", "uvs": [0,0], "vertices": [2, 0, 0, 0, 1],
            "triangles": [] } } } } })",
         "end early"},
        {"skinned bone count huge",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "m": {
            "type": "skinnedmesh", "path": "mesh", "uvs": [0,0], "vertices": [1e9, 0, 0, 0, 1],
            "triangles": [] } } } } })",
         "bad bone count"},
        {"missing atlas region",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" } ], "skins": { "default": { "s": { "hat": {} } } } })",
         "Region not found in atlas: hat"},
        {"IK with three bones",
         R"({ "bones": [ { "name": "a" }, { "name": "b", "parent": "a" }, { "name": "c", "parent": "b" } ],
              "ik": [ { "name": "k", "bones": [ "a", "b", "c" ], "target": "a" } ] })",
         "needs one or two bones"},
        {"animation on unknown bone", "{" + bones + R"(, "animations": { "a": { "bones": { "x": { "rotate": [] } } } } })",
         "bone not found: x"},
        {"key not an object", "{" + bones + R"(, "animations": { "a": { "bones": { "b": { "rotate": [ 5 ] } } } } })",
         "a key must be an object"},
        {"unknown event", "{" + bones + R"(, "animations": { "a": { "events": [ { "time": 0, "name": "boom" } ] } } })",
         "event not found: boom"},
        {"bad curve", "{" + bones + R"(, "animations": { "a": { "bones": { "b": { "rotate": [
            { "time": 0, "angle": 1, "curve": [1, 2] }, { "time": 1, "angle": 2 } ] } } } } })",
         "bad curve"},
        {"draw order offset out of range",
         "{" + bones + R"(, "slots": [ { "name": "s", "bone": "b" }, { "name": "t", "bone": "b" } ],
            "animations": { "a": { "draworder": [ { "time": 0, "offsets": [ { "slot": "t", "offset": 5 } ] } ] } } })",
         "draw-order offset out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, so a line written for an earlier one cannot satisfy the
        // check.
        KestTestLog log;
        KestSkelJson reader(atlas.get());
        std::unique_ptr<KestSkelData> data(reader.ReadSkeletonData(c.json.c_str(), c.json.size()));
        EXPECT_FALSE(data);
        // The same fragment has to appear both in the reader's error text, which callers can show,
        // and in the log.
        EXPECT_NE(nullptr, std::strstr(reader.GetError(), c.logged)) << reader.GetError();
        EXPECT_TRUE(log.Contains(c.logged));
    }

    // The same reader reads a good file afterwards, and a missing file is refused.
    KestTestLog log;
    KestSkelJson reader(atlas.get());
    EXPECT_FALSE(reader.ReadSkeletonDataFile(SkeletonDataPath("missing.json").c_str()));
    EXPECT_TRUE(log.Contains("cannot read"));
    std::unique_ptr<KestSkelData> good(reader.ReadSkeletonDataFile(SkeletonDataPath("hero.json").c_str()));
    EXPECT_TRUE(good);
    // This reader has just failed on the missing file, so an empty text here shows that a
    // successful read clears the previous error.
    EXPECT_STREQ("", reader.GetError());
}

TEST_F(Skeleton2DTest, BrokenAtlasIsRefusedWithALogLine)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* logged;
    };
    // The blank first line opens a page. Except for the empty text, each case names its page
    // before the faulty part, so refusal can come when a texture already exists. Each region case
    // breaks a single rule and leaves the lines around it valid.
    const Case cases[] = {
        {"empty", "", "no pages"},
        {"region without position", "\np.png\nsize: 8,8\nr\n  size: 4, 4\n", "lacks its position or size"},
        {"bad number", "\np.png\nsize: 8,8\nr\n  xy: a, 1\n  size: 4, 4\n", "bad number"},
        {"negative size", "\np.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: -4, 4\n", "negative position or size"},
        {"region key before a region", "\np.png\nsize: 8,8\n  xy: 0, 0\n", "unexpected line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTestLog log;
        EXPECT_FALSE(KestSkelAtlas::Create(c.text.c_str(), c.text.size(), ""));
        EXPECT_TRUE(log.Contains(c.logged));
    }
    // Pages whose texture was made before the error are released again.
    EXPECT_EQ(TestHost::s_CreatedPaths.size(), TestHost::s_Disposed.size());

    KestTestLog log;
    EXPECT_FALSE(KestSkelAtlas::CreateFromFile(SkeletonDataPath("missing.atlas").c_str()));
    EXPECT_TRUE(log.Contains("cannot read"));
}

TEST_F(Skeleton2DTest, FilesComeThroughTheHostReader)
{
    // Only the file reader is installed. The texture callbacks may stay null because no atlas is
    // loaded here.
    KestSkelHost host = {&HostReader::Read, nullptr, nullptr};
    KestSkelSetHost(host);
    KestSkelJson reader(nullptr);
    std::unique_ptr<KestSkelData> data(reader.ReadSkeletonDataFile("virtual/skeleton.json"));
    ASSERT_TRUE(data);
    EXPECT_EQ("only", data->bones[0].name);
    // The path was asked for once and arrived unchanged, so the text came from the host and not
    // from disk.
    ASSERT_EQ(1u, HostReader::s_Paths.size());
    EXPECT_EQ("virtual/skeleton.json", HostReader::s_Paths[0]);
}

TEST_F(Skeleton2DTest, AtlasRegionAtTheEdgeOfTheIntRangeKeepsItsTextureCoordinates)
{
    // Position plus size passes the largest int: the coordinates must still come out right.
    const std::string text = "\np.png\nsize: 64,64\nr\n  rotate: true\n  xy: 2147483647, 2147483640\n  size: 16, 8\n";
    std::unique_ptr<KestSkelAtlas> atlas(KestSkelAtlas::Create(text.c_str(), text.size(), ""));
    ASSERT_TRUE(atlas);
    const KestSkelAtlasRegion* region = atlas->FindRegion("r");
    ASSERT_TRUE(region);
    // The region is rotated, so u2 adds the height 8 and v2 the width 16. Added as 32-bit ints,
    // either sum would overflow; wrapped round, it would give about -33554432 instead of 33554432.
    // At this size a float cannot resolve the added 8 or 16, so the check is about sign and
    // magnitude.
    EXPECT_FLOAT_EQ((2147483647.0f + 8.0f) / 64.0f, region->u2);
    EXPECT_FLOAT_EQ((2147483640.0f + 16.0f) / 64.0f, region->v2);
}
