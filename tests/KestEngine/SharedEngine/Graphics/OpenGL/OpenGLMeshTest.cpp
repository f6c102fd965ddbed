// GL meshes: the animation steps (clip keys, rotation blending, bone poses, skinning) and,
// on real GL (the headless ES 1.1 context), meshes that never become ready without buffer
// objects, static, rigid and skinned meshes drawn where they belong, material blending,
// damaged meshes left undrawn, the mesh node's GL state and parent handle, buffers freed
// with the mesh, and a mesh loaded and released off the main thread.

#include "KestEngine/Base/Graphics/KestMesh.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestMeshTestSupport.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------
// Animation steps
// ---------------------------------------------------------------------------

TEST(MeshAnimationTest, ClipKeysAndFactorFollowTheTime)
{
    struct Case
    {
        float time;
        float duration;
        uint32_t count;
        int key;
        int next;
        float factor;
    };
    const Case cases[] = {
        {1.3f, 0.5f, 4, 2, 3, 0.6f},    // the third key, 60 % of the way to the fourth
        {1.9f, 0.5f, 4, 3, 0, 0.8f},    // the last key blends towards the first
        {2.25f, 0.5f, 4, 0, 1, 0.5f},   // the clip loops
        {-0.2f, 0.5f, 4, 3, 0, 0.6f},   // played backwards: still a key of the clip
        {0.7f, 1.0f, 1, 0, 0, 0.7f},    // one key blends with itself
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        MeshClipKeys keys;
        ASSERT_TRUE(ChooseMeshClipKeys(c.time, c.duration, c.count, keys));
        EXPECT_EQ(keys.key, c.key);
        EXPECT_EQ(keys.nextKey, c.next);
        EXPECT_NEAR(keys.factor, c.factor, 1e-5f);
    }
    // Nothing to stand on, or a duration that would divide by zero.
    MeshClipKeys keys;
    EXPECT_FALSE(ChooseMeshClipKeys(1.0f, 0.5f, 0, keys));
    EXPECT_FALSE(ChooseMeshClipKeys(1.0f, 0.0f, 4, keys));
    EXPECT_FALSE(ChooseMeshClipKeys(1.0f, -1.0f, 4, keys));
}

TEST(MeshAnimationTest, RotationsBlendAlongTheShorterArc)
{
    // The second key holds a quarter turn about z as its negated quaternion (w, x, y, z).
    const KestMeshAnimKey identity = KestMeshKey(1.0f, 0.0f, 0.0f, 0.0f);
    const KestMeshAnimKey negatedQuarter = KestMeshKey(-0.70710678f, 0.0f, 0.0f, -0.70710678f);
    const Quaternion q = BlendMeshKeyRotation(identity, negatedQuarter, 0.5f);
    // Halfway is an eighth of a turn, of unit length.
    EXPECT_NEAR(q.w, 0.9238795f, 1e-3f);
    EXPECT_NEAR(q.z, 0.3826834f, 1e-3f);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-3f);

    const Matrix4 local = BlendMeshBoneKeys(identity, negatedQuarter, 0.5f);
    EXPECT_NEAR(local.At(0, 0), 0.7071068f, 1e-3f);
    EXPECT_NEAR(local.At(0, 1), 0.7071068f, 1e-3f);  // +x turns towards +y
}

TEST(MeshAnimationTest, BonesArePosedRootFirstThenChildrenOnTheirParents)
{
    KestMeshSkeleton skeleton = {KestMeshBone("root", kMeshNoBone), KestMeshBone("arm", 0),
                                 KestMeshBone("hand", 1), KestMeshBone("stray", 40)};
    // Scale 2 on the root: the arm's offset is scaled by its parent.
    KestMeshAnimFrame frame = {KestMeshKey(1, 0, 0, 0, 1, 0, 0), KestMeshKey(1, 0, 0, 0, 0, 2, 0),
                               KestMeshKey(1, 0, 0, 0, 0, 0, 3), KestMeshKey(1, 0, 0, 0, 5, 0, 0)};
    frame[0].scale[0] = frame[0].scale[1] = frame[0].scale[2] = 2.0f;
    std::vector<Matrix4> matrices;
    PoseMeshSkeleton(skeleton, frame, frame, 0.0f, matrices);
    ASSERT_EQ(matrices.size(), 4u);

    // The root takes its local matrix.
    const Matrix4 rootLocal = BlendMeshBoneKeys(frame[0], frame[0], 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrices[0].m[i], rootLocal.m[i]) << i;
    // Children on their parents' matrices of this pose.
    EXPECT_FLOAT_EQ(matrices[1].At(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(matrices[1].At(3, 1), 4.0f);
    EXPECT_FLOAT_EQ(matrices[2].At(3, 1), 4.0f);
    EXPECT_FLOAT_EQ(matrices[2].At(3, 2), 6.0f);
    // A parent index that names no bone is a root.
    EXPECT_FLOAT_EQ(matrices[3].At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(matrices[3].At(0, 0), 1.0f);
}

TEST(MeshAnimationTest, SkinningStopsAtTheFirstNegligibleWeight)
{
    KestMeshSkeleton skeleton = {KestMeshBone("a", kMeshNoBone), KestMeshBone("b", kMeshNoBone),
                                 KestMeshBone("c", kMeshNoBone)};
    // Bone a: bound at x = 1, now at x = 3, so it moves its vertices by +2 in x.
    skeleton[0].inverseBindMatrix.At(3, 0) = -1.0f;
    std::vector<Matrix4> matrices(3);
    matrices[0].At(3, 0) = 3.0f;
    matrices[1].At(3, 1) = 10.0f;
    matrices[2].At(3, 2) = 100.0f;

    KestMeshRecord mesh;
    mesh.kind = kMeshKindSkinned;
    mesh.positions = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 7, 7, 1};
    mesh.skinWeights = {
        {{0, 1, 2}, {1.0f, 1e-8f, 1.0f}},    // the third weight is never reached
        {{0, 1, 0}, {0.5f, 0.5f, 0.0f}},     // two halves
        {{9, 2, 0}, {0.5f, 0.5f, 0.0f}},     // bone 9 does not exist: skipped
    };  // the fourth vertex has no weights
    std::vector<float> out;
    SkinMeshPositions(mesh, skeleton, matrices, out);
    ASSERT_EQ(out.size(), 16u);
    const std::vector<float> expected = {3, 1, 1, 1, 1, 5, 0, 1, 0, 0, 50, 0.5f, 0, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(MeshAnimationTest, TheUnitCubeHasSixFacesOfSixVertices)
{
    MeshManager::ProcessDeferred();
    const float* cube = GetMeshUnitCube();
    // Face f faces axis f / 2, its negative side first.
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face / 2;
        const float side = (face % 2) ? 1.0f : -1.0f;
        for (int v = 0; v < 6; ++v)
        {
            const float* p = cube + (face * 6 + v) * 3;
            EXPECT_EQ(p[axis], side) << face << " " << v;
            for (int other = 0; other < 3; ++other)
                EXPECT_EQ(std::fabs(p[other]), 1.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// On GL
// ---------------------------------------------------------------------------

const KestRGBA kMeshClear{0, 0, 0, 0};
const KestRGBA kMeshRed{255, 0, 0, 255};
const KestRGBA kMeshGreen{0, 255, 0, 255};
const KestRGBA kMeshBlue{0, 0, 255, 255};
const int kLayer = 3;

/// Records the handle a node hands to its mesh.
class RecordingMesh : public OpenGLMeshResource
{
public:
    void DrawNode(const Matrix4& clip, const Matrix4& world, KestMeshHandle* handle) override
    {
        (void)clip;
        (void)world;
        ++m_Draws;
        m_Handle = handle;
    }
    int m_Draws = 0;
    KestMeshHandle* m_Handle = nullptr;
};

class OpenGLMeshTest : public KestEngineFixture<KestMeshGraphics, KestGLTest>
{
protected:
    OpenGLMeshTest()
    {
        m_Width = 64;
        m_Height = 64;
    }

    KestMeshGraphics* NewGraphics() override { return new KestMeshGraphics(m_Width, m_Height); }

    void AfterSetUp() override
    {
        m_Graphics->ForceBufferObjects(true);

        // Blue with alpha (four channels) and white without (three).
        Write("rgba.png", KestTestImages::MakePng(2, 2, 4, [](uint32_t, uint32_t, uint8_t* p) {
                  p[0] = 0;
                  p[1] = 0;
                  p[2] = 255;
                  p[3] = 255;
              }));
        Write("rgb.png", KestTestImages::MakePng(2, 2, 3, [](uint32_t, uint32_t, uint8_t* p) {
                  p[0] = p[1] = p[2] = 255;
              }));
    }

    /// Writes the mesh file through the mesh info's writer.
    void WriteMesh(const std::string& name, KestMeshInfo& info)
    {
        ASSERT_TRUE(info.OpenSaveFile(name.c_str(), FileLocationDocuments));
        ASSERT_TRUE(info.Save());
    }

    /// A mesh file of the given meshes and materials (and textures).
    void WriteMeshes(const std::string& name, const std::vector<KestMeshRecord>& meshes,
                     const std::vector<KestMeshMaterialRecord>& materials,
                     const std::vector<std::string>& textures = {})
    {
        KestMeshInfo info;
        for (const std::string& file : textures)
        {
            KestMeshTextureRecord record;
            std::snprintf(record.fileName, sizeof(record.fileName), "%s", file.c_str());
            info.GetTextureChunk().GetRecords().push_back(record);
        }
        info.GetMaterialChunk().GetRecords() = materials;
        info.GetMeshChunk().GetMeshes() = meshes;
        WriteMesh(name, info);
    }

    /// Loads the mesh for the handle and puts its node on the test layer, playing.
    void Show(KestMeshHandle& handle, const std::string& name)
    {
        ASSERT_EQ(handle.Load(name.c_str()), 1) << ::testing::PrintToString(m_Log.Messages());
        KestMeshResource* mesh = handle.GetMeshResource();
        ASSERT_NE(mesh, nullptr);
        mesh->SetInstanceRenderLayer(&handle, kLayer);
        handle.Play();
    }

    /// Draws the test layer with clip space as the world and answers the pixels.
    std::vector<unsigned char> DrawLayer()
    {
        g_OpenGLStateCache.Reset();
        g_OpenGLStateCache.EnableScissor(false);
        glViewport(0, 0, m_Width, m_Height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const Matrix4 identity;
        m_Graphics->SetProjectionMatrix(identity);
        m_Graphics->DrawLayer(*m_Graphics->GetLayerList(kLayer), identity, identity, false);
        return ReadBack();
    }

    /// The pixel at clip-space (x, y).
    KestRGBA At(const std::vector<unsigned char>& pixels, float x, float y)
    {
        return KestPixelAt(pixels, m_Width, int((x + 1.0f) * 0.5f * float(m_Width)),
                           int((y + 1.0f) * 0.5f * float(m_Height)));
    }

    OpenGLMeshResource* MeshOf(KestMeshHandle& handle)
    {
        return static_cast<OpenGLMeshResource*>(handle.GetMeshResource());
    }

    KestTestLog m_Log;
};

TEST_F(OpenGLMeshTest, WithoutBufferObjectsAMeshLoadsButIsNeverReadyNorDrawn)
{
    m_Graphics->ForceBufferObjects(false);
    WriteMeshes("quad.k3d", {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {KestMeshEmissiveMaterial(1, 0, 0)});
    KestMeshHandle handle;
    Show(handle, "quad.k3d");
    OpenGLMeshResource* mesh = MeshOf(handle);
    EXPECT_EQ(mesh->GetLoadState(), kResourceLoadNone);
    EXPECT_EQ(mesh->GetBufferTableSize(), 0u);
    EXPECT_EQ(mesh->RebuildGL(0), 0);
    EXPECT_EQ(At(DrawLayer(), 0.0f, 0.0f), kMeshClear);

    // Once buffer objects are on, the rebuild makes the mesh ready and drawable.
    m_Graphics->ForceBufferObjects(true);
    EXPECT_EQ(mesh->RebuildGL(0), 1);
    EXPECT_EQ(mesh->GetLoadState(), kResourceLoadReady);
    EXPECT_EQ(At(DrawLayer(), 0.0f, 0.0f), kMeshRed);
}

TEST_F(OpenGLMeshTest, StaticAndRigidMeshesAreDrawnWhereTheirMatricesPlaceThem)
{
    KestMeshRecord red = KestMeshQuad("red", -1.0f, 0.0f, -0.5f, 0.5f, 0);
    // A rigid mesh without a bone is moved by its own matrix.
    KestMeshRecord green = KestMeshQuad("green", 0.0f, 0.0f, 0.25f, 0.5f, 1);
    green.kind = kMeshKindRigid;
    green.matrix.At(3, 0) = 0.5f;
    WriteMeshes("two.k3d", {red, green}, {KestMeshEmissiveMaterial(1, 0, 0), KestMeshEmissiveMaterial(0, 1, 0)});

    KestMeshHandle handle;
    handle.SetPosition(0.0f, -0.25f, 0.0f);  // the handle's world matrix moves both
    Show(handle, "two.k3d");
    OpenGLMeshResource* mesh = MeshOf(handle);
    ASSERT_EQ(mesh->GetLoadState(), kResourceLoadReady);
    ASSERT_EQ(mesh->GetBufferTableSize(), 2u);

    const std::vector<unsigned char> pixels = DrawLayer();
    EXPECT_EQ(At(pixels, -0.75f, 0.0f), kMeshRed);
    EXPECT_EQ(At(pixels, -0.75f, 0.4f), kMeshClear);
    EXPECT_EQ(At(pixels, 0.625f, 0.0f), kMeshGreen);
    EXPECT_EQ(At(pixels, 0.125f, 0.0f), kMeshClear);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    GLint binding = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    // The node leaves lighting and culling off, and the units untextured.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(g_OpenGLStateCache.GetTextureUnit(0)->bTexturing);
}

TEST_F(OpenGLMeshTest, SkinnedMeshFollowsItsPosedBone)
{
    // A quad left of the centre, bound to one bone whose only key turns it a quarter about z
    // (w, x, y, z) and moves it right by 0.5: it ends below the centre, right of it.
    KestMeshRecord quad = KestMeshQuad("skin", -0.5f, -0.125f, -0.25f, 0.125f, 0);
    quad.kind = kMeshKindSkinned;
    for (int v = 0; v < 4; ++v)
        quad.skinWeights.push_back({{0, 0, 0}, {1.0f, 0.0f, 0.0f}});
    KestMeshInfo info;
    info.GetMaterialChunk().GetRecords() = {KestMeshEmissiveMaterial(0, 0, 1)};
    info.GetMeshChunk().GetMeshes() = {quad};
    info.GetSkeletonChunk().GetSkeletons() = {{KestMeshBone("root", kMeshNoBone)}};
    KestMeshSkinnedClip clip;
    clip.frameDuration = 1.0f;
    clip.frames = {{KestMeshKey(0.70710678f, 0.0f, 0.0f, 0.70710678f, 0.5f, 0.0f, 0.0f)}};
    info.GetSkinnedClipChunk().GetClips() = {clip};
    WriteMesh("skin.k3d", info);

    KestMeshHandle handle;
    Show(handle, "skin.k3d");
    const std::vector<unsigned char> pixels = DrawLayer();
    EXPECT_EQ(At(pixels, 0.5f, -0.375f), kMeshBlue);
    EXPECT_EQ(At(pixels, -0.375f, 0.0f), kMeshClear);  // the bind pose is not drawn
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLMeshTest, TheLastTexturedUnitDecidesTheBlending)
{
    struct Case
    {
        const char* name;
        int32_t unit1;  // texture of unit 1, -1 for none
        bool blended;
    };
    const Case cases[] = {
        {"alpha.k3d", -1, true},   // four channels on unit 0, none on unit 1
        {"opaque.k3d", 1, false},  // four channels on unit 0, three on unit 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestMeshMaterialRecord material = KestMeshEmissiveMaterial(1, 1, 1);
        material.diffuse.textureIndex[0] = 0;
        material.diffuse.uvSetId[0] = 7;
        material.diffuse.textureIndex[1] = c.unit1;
        material.diffuse.uvSetId[1] = 7;
        WriteMeshes(c.name, {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {material}, {"rgba.png", "rgb.png"});
        KestMeshHandle handle;
        Show(handle, c.name);
        const std::vector<unsigned char> pixels = DrawLayer();
        // The texture through UV set 7: blue (times white on unit 1).
        EXPECT_EQ(At(pixels, 0.0f, 0.0f), kMeshBlue);
        EXPECT_EQ(g_OpenGLStateCache.IsBlendEnabled(), c.blended);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blended);
        if (c.blended)
        {
            EXPECT_EQ(g_OpenGLStateCache.GetBlendMode(), int(OpenGLStateCache::kBlendAlpha));
        }
        // Every unit is left untextured; a unit that had a texture is left with none bound.
        for (int unit = 0; unit < 2; ++unit)
        {
            EXPECT_FALSE(g_OpenGLStateCache.GetTextureUnit(unit)->bTexturing);
            EXPECT_FALSE(g_OpenGLStateCache.GetTextureUnit(unit)->bTexCoordArray);
            EXPECT_EQ(g_OpenGLStateCache.GetTextureUnit(unit)->boundTexture, (unit == 0 || c.unit1 != -1) ? 0 : -1);
        }
        g_OpenGLStateCache.SetActiveTexture(0);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OpenGLMeshTest, TheUDivisorDividesTheTextureCoordinates)
{
    // Red on the left half of the image, green on the right; u runs 0 to 2 across the quad.
    Write("halves.png", KestTestImages::MakePng(2, 1, 3, [](uint32_t x, uint32_t, uint8_t* p) {
              p[0] = x == 0 ? 255 : 0;
              p[1] = x == 0 ? 0 : 255;
              p[2] = 0;
          }));
    KestMeshRecord quad = KestMeshQuad("quad", -1, -1, 1, 1, 0);
    quad.uvSets[0].uvs = {0, 0, 2, 0, 2, 1, 0, 1};
    KestMeshMaterialRecord material = KestMeshEmissiveMaterial(1, 1, 1);
    material.diffuse.textureIndex[0] = 0;
    material.diffuse.uvSetId[0] = 7;

    struct Case
    {
        float divisor;
        float x;  // clip-space sample
        KestRGBA expected;
    };
    const Case cases[] = {
        // Divided by 2, u runs 0 to 1: the image is shown once across the quad.
        {2.0f, -0.9f, kMeshRed}, {2.0f, -0.75f, kMeshRed}, {2.0f, 0.75f, kMeshGreen}, {2.0f, 0.9f, kMeshGreen},
        // Divided by 1 the image fills the left half and its edge is stretched over the right.
        {1.0f, -0.9f, kMeshRed}, {1.0f, -0.25f, kMeshGreen}, {1.0f, 0.75f, kMeshGreen},
        // A divisor of 0 from a damaged file draws as 1.
        {0.0f, -0.9f, kMeshRed}, {0.0f, -0.25f, kMeshGreen},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "divisor " << c.divisor << " at x " << c.x);
        KestMeshInfo info;
        KestMeshTextureRecord texture;
        std::snprintf(texture.fileName, sizeof(texture.fileName), "halves.png");
        texture.uDivisor = c.divisor;
        info.GetTextureChunk().GetRecords().push_back(texture);
        info.GetMaterialChunk().GetRecords() = {material};
        info.GetMeshChunk().GetMeshes() = {quad};
        const std::string name = "divisor" + std::to_string(int(c.divisor)) + ".k3d";
        WriteMesh(name, info);
        KestMeshHandle handle;
        Show(handle, name);
        EXPECT_EQ(At(DrawLayer(), c.x, 0.0f), c.expected);
    }
}

TEST_F(OpenGLMeshTest, WrapModesGoToTheMeshTextureWhicheverUnitIsActive)
{
    WriteMeshes("wrap.k3d", {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {KestMeshEmissiveMaterial(1, 0, 0)}, {"rgb.png"});
    KestMeshHandle handle;
    Show(handle, "wrap.k3d");
    OpenGLMeshResource* mesh = MeshOf(handle);
    KestMeshTextureRecord* record = mesh->GetMeshInfo().GetTexture(0);
    ASSERT_NE(record, nullptr);
    KestTextureHandle* texture = NodeCast<KestTextureHandle>(record->texture.Get());
    ASSERT_TRUE(texture && texture->GetTextureInfo());
    const int32_t meshName = texture->GetTextureInfo()->GLTextureId.load();
    ASSERT_GE(meshName, 0);
    ASSERT_GE(g_OpenGLStateCache.GetTextureUnitCount(), 2);

    // Both textures repeat; unit 0 already holds the mesh's texture, unit 1 another and is active.
    GLuint other = 0;
    glGenTextures(1, &other);
    g_OpenGLStateCache.BindTexture(1, other);
    g_OpenGLStateCache.SetActiveTexture(1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g_OpenGLStateCache.SetActiveTexture(0);
    g_OpenGLStateCache.BindTexture(0, GLuint(meshName));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g_OpenGLStateCache.SetActiveTexture(1);

    record->wrapU = false;
    record->wrapV = false;
    ASSERT_EQ(mesh->RebuildGL(0), 1);

    struct Check
    {
        int unit;
        GLuint name;
        GLint wrap;
    };
    const Check checks[] = {{0, GLuint(meshName), GL_CLAMP_TO_EDGE}, {1, other, GL_REPEAT}};
    for (const Check& c : checks)
    {
        SCOPED_TRACE(c.unit);
        g_OpenGLStateCache.SetActiveTexture(c.unit);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        ASSERT_EQ(GLuint(bound), c.name);
        GLint wrapS = 0;
        GLint wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(wrapS, c.wrap);
        EXPECT_EQ(wrapT, c.wrap);
    }
    g_OpenGLStateCache.ForgetTexture(other);
    glDeleteTextures(1, &other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLMeshTest, DamagedMeshesAreNotDrawnPastTheirBuffers)
{
    // An index past the positions, and a sub-mesh reaching past the indices.
    KestMeshRecord badIndex = KestMeshQuad("badindex", -1, -1, 0, 1, 0);
    badIndex.indices[5] = 9;
    KestMeshRecord longGroup = KestMeshQuad("longgroup", 0, -1, 1, 1, 0);
    longGroup.subMeshes[0].triangleCount = 5;
    WriteMeshes("bad.k3d", {badIndex, longGroup}, {KestMeshEmissiveMaterial(1, 0, 0)});
    KestMeshHandle handle;
    Show(handle, "bad.k3d");
    EXPECT_TRUE(m_Log.Contains("past its 4 positions"));
    const std::vector<unsigned char> pixels = DrawLayer();
    EXPECT_EQ(At(pixels, -0.5f, 0.0f), kMeshClear);
    EXPECT_EQ(At(pixels, 0.5f, 0.0f), kMeshClear);
    EXPECT_TRUE(m_Log.Contains("reaches past its 6 indices"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLMeshTest, AnInvisibleNodeDrawsNothingAndLeavesCullingOff)
{
    WriteMeshes("quad.k3d", {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {KestMeshEmissiveMaterial(1, 0, 0)});
    KestMeshHandle handle;
    Show(handle, "quad.k3d");
    KestMeshInstance* instance = handle.GetMeshInstance();
    ASSERT_NE(instance, nullptr);
    RenderNode* node = instance->GetNode(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(*node->GetType(), *OpenGLMeshNode::StaticType());
    EXPECT_EQ(node->GetParent(), &handle);
    node->SetTintColour(1.0f, 1.0f, 1.0f, 0.0f);

    glEnable(GL_CULL_FACE);
    const std::vector<unsigned char> pixels = DrawLayer();
    EXPECT_EQ(At(pixels, 0.0f, 0.0f), kMeshClear);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(OpenGLMeshTest, ANodeUnderAnotherParentDrawsWithANullHandle)
{
    RecordingMesh recorder;
    RecordingMesh* mesh = &recorder;
    OpenGLMeshNode node(mesh, 0, Vector3(-1, -1, 0), Vector3(1, 1, 0));
    EXPECT_EQ(node.GetMesh(), mesh);
    const Matrix4 identity;

    KestSceneNode plain;
    node.SetParent(&plain);
    node.Draw(&node, identity, identity);
    EXPECT_EQ(mesh->m_Draws, 1);
    EXPECT_EQ(mesh->m_Handle, nullptr);

    KestMeshHandle handle;
    node.SetParent(&handle);
    node.Draw(&node, identity, identity);
    EXPECT_EQ(mesh->m_Draws, 2);
    EXPECT_EQ(mesh->m_Handle, &handle);
    node.SetParent(nullptr);
}

TEST_F(OpenGLMeshTest, DestroyingTheMeshDeletesItsBuffers)
{
    WriteMeshes("quad.k3d", {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {KestMeshEmissiveMaterial(1, 0, 0)});
    std::unique_ptr<KestMeshHandle> handle(new KestMeshHandle());
    Show(*handle, "quad.k3d");
    const OpenGLMeshBuffers* buffers = MeshOf(*handle)->GetBuffers(0);
    ASSERT_NE(buffers, nullptr);
    std::vector<GLuint> names;
    for (int32_t name : buffers->names)
    {
        ASSERT_NE(name, -1);
        names.push_back(GLuint(name));
    }
    EXPECT_TRUE(glIsBuffer(names[OpenGLMeshBuffers::kPositions]));
    EXPECT_TRUE(glIsBuffer(names[OpenGLMeshBuffers::kIndices]));

    handle.reset();
    EXPECT_EQ(m_Graphics->Meshes().GetNumber(), 0);
    for (GLuint name : names)
        EXPECT_FALSE(glIsBuffer(name)) << name;
}

TEST_F(OpenGLMeshTest, AMeshLoadedOffTheMainThreadIsBuiltByTheNextFrame)
{
    WriteMeshes("late.k3d", {KestMeshQuad("quad", -1, -1, 1, 1, 0)}, {KestMeshEmissiveMaterial(0, 1, 0)});
    std::unique_ptr<KestMeshHandle> handle(new KestMeshHandle());
    int loaded = 0;
    std::thread loader([&] { loaded = handle->Load("late.k3d"); });
    loader.join();
    ASSERT_EQ(loaded, 1);
    OpenGLMeshResource* mesh = MeshOf(*handle);
    EXPECT_EQ(mesh->GetLoadState(), kResourceLoading);
    EXPECT_EQ(mesh->GetBufferTableSize(), 0u);

    m_Graphics->UpdateFrame();
    ASSERT_EQ(mesh->GetLoadState(), kResourceLoadReady);
    mesh->SetInstanceRenderLayer(handle.get(), kLayer);
    handle->Play();
    EXPECT_EQ(At(DrawLayer(), 0.0f, 0.0f), kMeshGreen);

    // Released on a thread without GL: the names wait for the next frame.
    const GLuint positions = GLuint(mesh->GetBuffers(0)->names[OpenGLMeshBuffers::kPositions]);
    std::thread releaser([&] { handle.reset(); });
    releaser.join();
    EXPECT_EQ(m_Graphics->Meshes().GetNumber(), 0);
    EXPECT_TRUE(glIsBuffer(positions));
    m_Graphics->UpdateFrame();
    EXPECT_FALSE(glIsBuffer(positions));
}

}  // namespace
