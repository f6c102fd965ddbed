// The sky-box resource and handle: the all-faces texture first, the six faces in face
// order otherwise, a folder missing a face refused before any texture is made, faces made
// before a failing one let go, the load state over the face textures, the reload that only
// rebuilds the GPU side, and what binding gives the handle.

#include "KestEngine/Base/Graphics/KestSkyBox.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

/// A texture decoded for real and never uploaded; its state after the upload is the test's.
class TestTexture : public KestTextureResource
{
public:
    // Plays a successful upload without touching the pixels: the texture gets an id other than the
    // -1 of a deleted one, and takes the load state the test has chosen.
    int UploadTexture(const uint8_t*, int, int, int, int, uint32_t, uint8_t, uint64_t, int, int64_t*) override
    {
        GetTextureInfo().GLTextureId.store(7);
        SetLoadState(s_NextState);
        return 1;
    }
    int DeleteTexture(int) override
    {
        GetTextureInfo().GLTextureId.store(-1);
        return 1;
    }
    // Static because the textures are made and uploaded inside Load, before a test could reach one
    // to set it up.
    static inline int s_NextState = kResourceLoadReady;
};

// An empty counted object, enough to see whether a handle took an instance, and let it go.
class TestInstance : public RefCounted
{
};

/// The engine sky box with the renderer's half recorded.
class TestSkyBox : public KestSkyBoxResource
{
public:
    // Makes no instance unless the switch is on. The switch is static, so a test can turn it
    // between two bindings of the same box.
    RefCounted* CreateInstance(ResourceContainer*) override { return s_bMakeInstances ? new TestInstance() : nullptr; }
    int FinishLoad(int reload) override
    {
        s_FinishLoads.push_back(reload);
        return 0;  // the load must not depend on it
    }
    void Draw(RenderNode*, const Matrix4&, const Matrix4&) override {}

    // Holds one entry per call, in order: 0 for a first load and 1 for a reload, so an empty list
    // means that no load got as far as the GPU side.
    static inline std::vector<int> s_FinishLoads;
    static inline bool s_bMakeInstances = false;
};

/// The main file system, recording the names it is asked about.
class RecordingFileSystem : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    // Records the name before asking the real file system, so names of files that do not exist are
    // kept too.
    int FileExists(const char* name, FileLocation location) override
    {
        m_Asked.push_back(name ? name : "");
        return KestRootedFileSystem::FileExists(name, location);
    }
    std::vector<std::string> m_Asked;
};

/// A graphics system without GL: recorded texture requests into a texture manager of test
/// textures, and a sky-box manager of test sky boxes.
class TestGraphics : public KestGraphics
{
public:
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return 64; }
    int GetScreenHeight(int) override { return 64; }
    // The request is recorded before the manager tries it, so textures that fail to load count as
    // requests as well.
    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override
    {
        m_TextureRequests.push_back(name ? name : "");
        return m_Textures.CreateObject(tag, name, handle);
    }
    int CreateSkyBox(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return m_SkyBoxes.CreateObject(tag, name, handle);
    }

    std::vector<std::string> m_TextureRequests;
    // Declared before the sky boxes and therefore destroyed after them, so boxes that still hold
    // face textures let go of them while the texture manager exists.
    GameObjectResourceManager<TestTexture> m_Textures{"TextureManager"};
    GameObjectResourceManager<TestSkyBox> m_SkyBoxes{"SkyBoxManager"};
};

// The position in this array is the face number, which the tests use to pick a face to break and
// to match a texture with its face.
const char* const kFaces[6] = {"top.png", "left.png", "back.png", "right.png", "front.png", "bottom.png"};

class KestSkyBoxTest : public KestEngineFixture<TestGraphics, ::testing::Test, RecordingFileSystem>
{
protected:
    // These statics outlive a single test, so each test begins with instances off, uploads that
    // end ready and no recorded calls.
    void AfterSetUp() override
    {
        TestSkyBox::s_FinishLoads.clear();
        TestSkyBox::s_bMakeInstances = false;
        TestTexture::s_NextState = kResourceLoadReady;
    }

    // A real image of 4 by 4 opaque pixels in one colour: the test textures skip only the upload,
    // so the decoder has to accept the file.
    static std::string Png()
    {
        return KestTestImages::MakePng(4, 4, 4, [](uint32_t, uint32_t, uint8_t* out) {
            out[0] = 10;
            out[1] = 20;
            out[2] = 30;
            out[3] = 255;
        });
    }

    /// Writes the faces of the folder, all but the one named by skip.
    void WriteFaces(const std::string& folder, const std::string& skip = "")
    {
        for (const char* face : kFaces)
        {
            if (skip != face)
                Write(folder + "/" + face, Png());
        }
    }

    // Compares the ends of the recorded names, since a face is asked for with its folder in front.
    bool AskedAboutFaces() const
    {
        for (const std::string& name : m_Main.m_Asked)
        {
            for (const char* face : kFaces)
            {
                // The size test has to come first: for a name shorter than the face the
                // subtraction would wrap around, and compare would throw.
                if (name.size() >= std::strlen(face) && name.compare(name.size() - std::strlen(face), name.npos, face) == 0)
                    return true;
            }
        }
        return false;
    }

    // The cast holds because the fixture's sky-box manager makes only TestSkyBox objects. After a
    // failed load the result is null.
    static TestSkyBox* SkyBoxOf(KestSkyBoxHandle& handle) { return static_cast<TestSkyBox*>(handle.GetResource()); }

    KestTestLog m_Log;
};

TEST_F(KestSkyBoxTest, AnAllFacesTextureLoadsWithoutLookingForFaces)
{
    Write("Sky/all.png", Png());
    // The six faces are there too, so it is the order of preference that keeps them unused, not
    // their absence.
    WriteFaces("Sky");
    KestSkyBoxHandle handle;
    ASSERT_EQ(handle.Load("Sky"), 1) << ::testing::PrintToString(m_Log.Messages());

    EXPECT_EQ(m_Graphics->m_TextureRequests, std::vector<std::string>{"Sky/all.png"});
    EXPECT_FALSE(AskedAboutFaces());
    TestSkyBox* box = SkyBoxOf(handle);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsSingleTexture());
    EXPECT_NE(box->GetTextures().GetAllFaces().GetTextureInfo(), nullptr);
    for (int face = 0; face < kSkyBoxFaceCount; ++face)
        EXPECT_EQ(box->GetTextures().GetFace(face).GetResource(), nullptr) << face;
    EXPECT_EQ(TestSkyBox::s_FinishLoads, std::vector<int>{0});
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);
}

TEST_F(KestSkyBoxTest, SixFacesLoadInFaceOrderAndAReloadOnlyRebuildsTheGpuSide)
{
    WriteFaces("Sky");
    KestSkyBoxHandle handle;
    ASSERT_EQ(handle.Load("Sky"), 1) << ::testing::PrintToString(m_Log.Messages());

    // The first entry is the all-faces texture, asked for although the folder has none. Its
    // failure is what leads to the six faces and does not fail the load.
    const std::vector<std::string> expected = {"Sky/all.png",  "Sky/top.png",   "Sky/left.png", "Sky/back.png",
                                               "Sky/right.png", "Sky/front.png", "Sky/bottom.png"};
    EXPECT_EQ(m_Graphics->m_TextureRequests, expected);
    TestSkyBox* box = SkyBoxOf(handle);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsSingleTexture());
    for (int face = 0; face < kSkyBoxFaceCount; ++face)
    {
        KestResourceBase* texture = box->GetTextures().GetFace(face).GetResource();
        ASSERT_NE(texture, nullptr) << face;
        // Shifted by one because entry 0 is the all-faces texture: face 0 must be Sky/top.png,
        // entry 1.
        EXPECT_STREQ(texture->GetName(), expected[size_t(face) + 1].c_str());
    }
    // Seven requests but six textures, as the failed all-faces request leaves nothing behind in
    // the manager.
    EXPECT_EQ(m_Graphics->m_Textures.GetNumber(), 6);
    EXPECT_EQ(handle.GetTextures(), &box->GetTextures());
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);

    // After the GPU context was rebuilt: no texture is asked for again.
    m_Graphics->m_SkyBoxes.ReloadAll(1);
    // The box keeps its face textures over a reload, so the request count stays at seven while
    // FinishLoad is called again, now with 1.
    EXPECT_EQ(m_Graphics->m_TextureRequests.size(), expected.size());
    EXPECT_EQ(TestSkyBox::s_FinishLoads, (std::vector<int>{0, 1}));
}

TEST_F(KestSkyBoxTest, AFolderMissingAFaceFailsBeforeAnyFaceTexture)
{
    for (const char* missing : kFaces)
    {
        SCOPED_TRACE(missing);
        // Each missing face gets a folder of its own; in a shared one the files of the previous
        // round would fill the gap.
        const std::string folder = std::string("Sky_") + missing;
        WriteFaces(folder, missing);
        m_Graphics->m_TextureRequests.clear();
        m_Log.Clear();
        KestSkyBoxHandle handle;
        EXPECT_EQ(handle.Load(folder.c_str()), 0);

        // Only the all-faces texture was asked for. The faces are checked as files first, so even
        // with just the last one missing no face texture is made that would have to be undone.
        EXPECT_EQ(m_Graphics->m_TextureRequests, std::vector<std::string>{folder + "/all.png"});
        EXPECT_EQ(m_Graphics->m_Textures.GetNumber(), 0);
        // The failed box does not stay in its manager either, so a later load of the same folder
        // would not be handed a half-made one.
        EXPECT_EQ(m_Graphics->m_SkyBoxes.GetNumber(), 0);
        EXPECT_EQ(handle.GetResource(), nullptr);
        EXPECT_TRUE(m_Log.Contains(missing));
    }
    EXPECT_TRUE(TestSkyBox::s_FinishLoads.empty());
}

TEST_F(KestSkyBoxTest, AFailedFaceLetsGoOfTheFacesMadeBeforeIt)
{
    struct Case
    {
        int failing;
    };
    // A face in the middle, the first one and the last one: three made before the failure, none,
    // and five.
    for (const Case& c : {Case{3}, Case{0}, Case{5}})
    {
        SCOPED_TRACE(c.failing);
        const std::string folder = "Broken" + std::to_string(c.failing);
        WriteFaces(folder);
        // The file exists, so the check for missing faces passes and the failure comes later, when
        // the image is decoded.
        Write(folder + "/" + kFaces[c.failing], "not an image");
        m_Graphics->m_TextureRequests.clear();

        // Made directly rather than through a handle, so the box is still at hand after the
        // failure and its faces can be looked at.
        TestSkyBox box;
        EXPECT_EQ(box.Load("test", folder.c_str(), 0), 0);
        // Requested up to the failing face and no further.
        EXPECT_EQ(m_Graphics->m_TextureRequests.size(), size_t(c.failing) + 2);
        for (int face = 0; face < kSkyBoxFaceCount; ++face)
            EXPECT_EQ(box.GetTextures().GetFace(face).GetResource(), nullptr) << face;
        // Let go by every face, the textures left their manager.
        EXPECT_EQ(m_Graphics->m_Textures.GetNumber(), 0);
        // The qualified call reads the state stored in the box itself, leaving out what the sky
        // box works out from its faces.
        EXPECT_EQ(box.KestResourceBase::GetLoadState(), kResourceLoadNone);
        EXPECT_TRUE(TestSkyBox::s_FinishLoads.empty());
    }
}

TEST_F(KestSkyBoxTest, LoadStateFollowsTheFaceTexturesButNotTheAllFacesTexture)
{
    // Uploads now end in the loading state, so the test decides when each face becomes ready.
    TestTexture::s_NextState = kResourceLoading;
    WriteFaces("Sky");
    KestSkyBoxHandle handle;
    ASSERT_EQ(handle.Load("Sky"), 1);
    TestSkyBox* box = SkyBoxOf(handle);
    ASSERT_NE(box, nullptr);

    EXPECT_EQ(handle.GetLoadState(), kResourceLoading);
    for (int face = 0; face < kSkyBoxFaceCount - 1; ++face)
        box->GetTextures().GetFace(face).GetResource()->SetLoadState(kResourceLoadReady);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoading);  // the last face still uploads
    KestResourceBase* last = box->GetTextures().GetFace(kSkyBoxFaceCount - 1).GetResource();
    last->SetLoadState(kResourceLoadReady);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);
    // A single face without a loaded state takes the whole box back to none, although the other
    // five are ready.
    last->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadNone);
    // The face is made ready again first, so the next result can come only from the state of the
    // box itself.
    last->SetLoadState(kResourceLoadReady);
    box->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadNone);

    // An all-faces texture still uploading does not hold the box back.
    Write("Cross/all.png", Png());
    KestSkyBoxHandle cross;
    ASSERT_EQ(cross.Load("Cross"), 1);
    // The upload state set at the start still applies, so this texture is loading while the box
    // already reports ready. Whoever draws a single-texture box cannot take ready to mean that the
    // texture is there.
    EXPECT_EQ(SkyBoxOf(cross)->GetTextures().GetAllFaces().GetLoadState(), kResourceLoading);
    EXPECT_EQ(cross.GetLoadState(), kResourceLoadReady);
}

TEST_F(KestSkyBoxTest, BindingPlacesTheHandleAndGivesItTheDrawAndTheInstance)
{
    WriteFaces("Sky");
    KestSkyBoxHandle first;
    ASSERT_EQ(first.Load("Sky"), 1);
    TestSkyBox* box = SkyBoxOf(first);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(first.GetRenderObject(), static_cast<RenderObject*>(box));
    EXPECT_EQ(first.GetInstance(), nullptr);
    EXPECT_EQ(first.GetRenderLayer(), 0u);
    EXPECT_FALSE(first.IsCullEnabled());

    // Set on the shared box after the first handle was bound, so the second handle shows that the
    // offsets are taken up at binding: layer 3 and priority 7.
    box->SetRenderLayerOffset(3);
    box->SetSortPriorityOffset(7);
    TestSkyBox::s_bMakeInstances = true;
    KestSkyBoxHandle second;
    ASSERT_EQ(second.Load("Sky"), 1);
    // Loading the same folder again finds the existing box, so both handles share one resource and
    // its textures.
    EXPECT_EQ(second.GetResource(), box);
    EXPECT_EQ(m_Graphics->m_SkyBoxes.GetNumber(), 1);
    EXPECT_EQ(second.GetRenderLayer(), 3u);
    EXPECT_EQ(second.GetSortPriority(), 7);
    // Binding alone lists the handle; no call to Play was needed.
    EXPECT_TRUE(second.IsInLayerList());
    EXPECT_NE(second.GetBindTag(), nullptr);
    EXPECT_EQ(second.GetTextures(), &box->GetTextures());
    RefCounted* instance = second.GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->m_bManaged);
    EXPECT_TRUE(instance->m_bHeapOwned);

    // Bound again to a box that makes none, the handle keeps no instance of the old binding.
    TestSkyBox::s_bMakeInstances = false;
    // A weak reference, taken while the instance is alive, shows whether it was destroyed without
    // keeping it alive itself. The plain pointer must not be used once the handle has been bound
    // again.
    KestWeakRef<RefCounted> old(instance);
    ASSERT_EQ(second.Load("Sky"), 1);
    EXPECT_EQ(second.GetInstance(), nullptr);
    EXPECT_FALSE(old);
}

}  // namespace
