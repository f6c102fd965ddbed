// 2D skeletons drawn on real GL (the headless ES 1.1 context) through the graphics system's
// layer draw: attachments where their bones put them, additive blending, per-texture tints,
// an instance without attachments that leaves GL alone, the skeleton manager, and sprites
// made from a slot through the renderer's image-data sprites.

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkeleton.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestSkeletonTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// The platform graphics class with the platform's managers and the skeleton manager.
class SkeletonGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    explicit SkeletonGraphics(const IPhoneGraphicsManagerFactories* factories)
        : IPhoneGraphicsResources(factories),
          OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                         GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox))
    {
        SetPendingUploads(GetTextureUploads(), nullptr, nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 64; }
    int GetScreenHeight(int) override { return 64; }

    SkeletonManager* Skeletons() { return static_cast<SkeletonManager*>(GetManager(kSkeleton)); }
    KestResourceManager* Sprites() { return GetManager(kSprite); }
};

IPhoneGraphicsManagerFactories SkeletonFactories()
{
    IPhoneGraphicsManagerFactories factories = IPhoneGraphicsResources::GetDefaultFactories();
    factories.sprite = &CreateSpriteManager;
    factories.skeleton = &CreateSkeletonManager;
    return factories;
}

const KestRGBA kSkeletonBlack{0, 0, 0, 255};
const KestRGBA kSkeletonRed{255, 0, 0, 255};
const KestRGBA kSkeletonGreen{0, 255, 0, 255};
const KestRGBA kSkeletonBlue{0, 0, 255, 255};
const KestRGBA kSkeletonWhite{255, 255, 255, 255};

/// 32-bit FNV-1a, as the renderer names image-data sprites.
uint32_t Fnv1a(const void* bytes, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<const uint8_t*>(bytes)[i];
        hash *= 16777619u;
    }
    return hash;
}

class OpenGLSkeletonTest : public KestEngineFixture<SkeletonGraphics, KestGLTest>
{
protected:
    OpenGLSkeletonTest()
    {
        m_Width = 64;
        m_Height = 64;
        m_bInitEngine = false;
        m_bEngineClock = false;
    }

    void SetUp() override
    {
        // Other tests of this program may have registered either type first.
        if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestMesh2DHandle::StaticType()))
        {
            ASSERT_TRUE(RegisterMesh2DTypes());
        }
        if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestSpriteHandle::StaticType()))
        {
            ASSERT_TRUE(RegisterSpriteTypes());
        }
        ASSERT_TRUE(KestWriteHeroSkeleton(m_Dir.Path()));
        KestEngineFixture::SetUp();
    }
    SkeletonGraphics* NewGraphics() override
    {
        const IPhoneGraphicsManagerFactories factories = SkeletonFactories();
        return new SkeletonGraphics(&factories);
    }
    void BeforeTearDown() override
    {
        m_Sprites.clear();
        m_Handles.clear();
        ProcessPendingGLDeletes();
    }

    /// The hero skeleton on layer 29 (whose camera shows world pixels), posed and playing.
    KestMesh2DHandle* Hero()
    {
        m_Handles.emplace_back(new KestMesh2DHandle());
        KestMesh2DHandle* handle = m_Handles.back().get();
        EXPECT_EQ(1, handle->Load("hero"));
        handle->SetRenderLayer(29);
        handle->Play();
        handle->Update(0.0f);
        return handle;
    }

    std::vector<unsigned char> DrawOver(float r, float g, float b)
    {
        const float colour[4] = {r, g, b, 1.0f};
        m_Graphics->GetDefaultViewport()->SetClearColour(true, colour);
        EXPECT_EQ(1, m_Graphics->UpdateFrame());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return ReadBack();
    }
    KestRGBA Pixel(const std::vector<unsigned char>& pixels, int x, int y) { return KestPixelAt(pixels, 64, x, y); }

    TextureInfo* PageTexture(KestMesh2DHandle* handle, int page)
    {
        void* object = handle->GetResourceInfo()->Atlas->pages[size_t(page)]->rendererObject;
        return static_cast<KestTextureHandle*>(object)->GetTextureInfo();
    }

    std::vector<std::unique_ptr<KestMesh2DHandle>> m_Handles;
    std::vector<std::unique_ptr<KestSpriteHandle>> m_Sprites;
};

}  // namespace

TEST_F(OpenGLSkeletonTest, AttachmentsAreDrawnWhereTheirBonesAre)
{
    KestMesh2DHandle* hero = Hero();
    const std::vector<unsigned char> pixels = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kSkeletonRed, Pixel(pixels, 16, 16));    // bone "left"
    EXPECT_EQ(kSkeletonRed, Pixel(pixels, 13, 19));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 22, 16));  // 8 wide only
    EXPECT_EQ(kSkeletonGreen, Pixel(pixels, 48, 46));  // 16 x 4 turned upright on bone "right"
    EXPECT_EQ(kSkeletonGreen, Pixel(pixels, 48, 34));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 54, 40));  // where it would lie unturned
    EXPECT_EQ(kSkeletonWhite, Pixel(pixels, 32, 32));  // bone "tail"
    EXPECT_EQ(kSkeletonBlue, Pixel(pixels, 16, 48));   // second page, bone "shield"
    EXPECT_EQ(kSkeletonWhite, Pixel(pixels, 5, 57));   // the mesh triangle on bone "cape"
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 11, 63));  // beyond its diagonal

    // Moving the handle moves everything; a bone turned by the game turns its attachment.
    hero->SetPosition(8.0f, 0.0f, 0.0f);
    hero->SetBoneRotation("right", 0.0f);
    hero->Update(0.0f);
    const std::vector<unsigned char> moved = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kSkeletonRed, Pixel(moved, 24, 16));
    EXPECT_EQ(kSkeletonBlack, Pixel(moved, 13, 19));
    EXPECT_EQ(kSkeletonGreen, Pixel(moved, 62, 40));  // lying flat now
    EXPECT_EQ(kSkeletonBlack, Pixel(moved, 56, 46));

    // One resource per name, counted at 1024 bytes; not in the graphics properties.
    KestMesh2DHandle* second = Hero();
    EXPECT_EQ(hero->GetResource(), second->GetResource());
    EXPECT_EQ(1, m_Graphics->Skeletons()->GetNumber());
    EXPECT_EQ(1024, m_Graphics->Skeletons()->GetTotalMemory());
    EXPECT_EQ(OpenGLSkeletonInstance::StaticType(),
              static_cast<OpenGLSkeletonInstance*>(hero->GetMesh2DInstance())->GetType());
    KestMesh2DHandle missing;
    EXPECT_EQ(0, missing.Load("nothing"));
    EXPECT_EQ(1, m_Graphics->Skeletons()->GetNumber());
}

TEST_F(OpenGLSkeletonTest, AdditiveAttachmentsAddTheirLight)
{
    Hero();
    // The glow is white at alpha 128 over a background of 100.
    const std::vector<unsigned char> pixels = DrawOver(100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f);
    const KestRGBA glow = Pixel(pixels, 48, 16);
    EXPECT_TRUE(KestPixelNear(glow, KestRGBA{228, 228, 228, 255}, 2)) << glow;  // not 178 (normal blending)
    // Normal attachments still blend with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    EXPECT_EQ(kSkeletonRed, Pixel(pixels, 16, 16));
    GLint src = 0;
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(GL_SRC_ALPHA, src);  // the last batch (blue) is normal
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, dst);
}

TEST_F(OpenGLSkeletonTest, ATextureTintColoursOnlyItsOwnAttachments)
{
    KestMesh2DHandle* hero = Hero();
    TextureInfo* page0 = PageTexture(hero, 0);
    for (float& c : page0->TextureColour)
        c = 0.5f;
    page0->TextureColour[3] = 1.0f;
    std::vector<unsigned char> pixels = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(KestPixelNear(Pixel(pixels, 16, 16), KestRGBA{128, 0, 0, 255}, 2)) << Pixel(pixels, 16, 16);
    EXPECT_TRUE(KestPixelNear(Pixel(pixels, 32, 32), KestRGBA{128, 128, 128, 255}, 2)) << Pixel(pixels, 32, 32);
    EXPECT_EQ(kSkeletonBlue, Pixel(pixels, 16, 48));

    // A tint of alpha 0 hides that texture's attachments only.
    page0->TextureColour[3] = 0.0f;
    pixels = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 16, 16));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 48, 46));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 48, 16));
    EXPECT_EQ(kSkeletonBlue, Pixel(pixels, 16, 48));

    // The handle's tint and opacity reach the vertices at the next step.
    page0->TextureColour[3] = 1.0f;
    for (float& c : page0->TextureColour)
        c = 1.0f;
    hero->SetTintColour(0.0f, 1.0f, 1.0f, 1.0f);
    hero->Update(0.0f);
    pixels = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 16, 16));
    EXPECT_EQ((KestRGBA{0, 255, 255, 255}), Pixel(pixels, 32, 32));
}

TEST_F(OpenGLSkeletonTest, AnInstanceWithoutAttachmentsChangesNoGLState)
{
    m_Handles.emplace_back(new KestMesh2DHandle());
    KestMesh2DHandle* handle = m_Handles.back().get();
    ASSERT_EQ(1, handle->Load("hero"));  // never stepped: no batches yet
    ASSERT_TRUE(handle->GetMesh2DInstance()->GetBatches().empty());
    OpenGLSkeletonResource* resource = static_cast<OpenGLSkeletonResource*>(handle->GetResource());

    g_OpenGLStateCache.Reset();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    auto snapshot = [] {
        std::vector<GLint> state;
        const GLenum flags[] = {GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_COLOR_ARRAY,
                                GL_TEXTURE_COORD_ARRAY};
        for (GLenum flag : flags)
            state.push_back(glIsEnabled(flag));
        GLint value = 0;
        for (GLenum query : {GLenum(GL_DEPTH_WRITEMASK), GLenum(GL_MATRIX_MODE), GLenum(GL_TEXTURE_BINDING_2D),
                             GLenum(GL_BLEND_SRC), GLenum(GL_BLEND_DST)})
        {
            glGetIntegerv(query, &value);
            state.push_back(value);
        }
        GLfloat matrix[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        for (GLfloat m : matrix)
            state.push_back(GLint(m * 1000.0f));
        return state;
    };
    const std::vector<GLint> before = snapshot();
    EXPECT_EQ(1, resource->DrawHandle(handle));
    EXPECT_EQ(before, snapshot());

    // Stepped, the same draw does change it.
    handle->Update(0.0f);
    EXPECT_EQ(1, resource->DrawHandle(handle));
    EXPECT_NE(before, snapshot());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(OpenGLSkeletonTest, ASpriteFromASlotShowsThatAttachment)
{
    KestMesh2DHandle* hero = Hero();
    hero->SetPosition(20.0f, 0.0f, 0.0f);
    hero->Update(0.0f);
    m_Sprites.emplace_back(new KestSpriteHandle());
    KestSpriteHandle* sprite = m_Sprites.back().get();
    ASSERT_TRUE(hero->CreateSpriteFromSlot("shield", sprite));
    sprite->SetRenderLayer(29);
    sprite->Play();
    hero->Pause();  // only the sprite is drawn

    // Blue (the shield, 8 x 8 around (16, 48) of the skeleton) where the moved handle shows it.
    const std::vector<unsigned char> pixels = DrawOver(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kSkeletonBlue, Pixel(pixels, 36, 48));
    EXPECT_EQ(kSkeletonBlue, Pixel(pixels, 33, 51));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 42, 48));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 16, 48));
    EXPECT_EQ(kSkeletonBlack, Pixel(pixels, 36, 16));

    // Named "Sprite:0x%x" from the FNV-1a hashes of the vertices and of the key's four bytes.
    SpriteInfo* sheet = sprite->GetSheet();
    ASSERT_NE(nullptr, sheet);
    ASSERT_EQ(6u, sheet->ImageFrames.size());
    const uint64_t address = uint64_t(uintptr_t(sheet->ExternalTexture.Get()));
    const uint32_t key = uint32_t(address) ^ uint32_t(address >> 32);
    const uint8_t keyBytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    char name[24];
    std::snprintf(name, sizeof(name), "Sprite:0x%x",
                  Fnv1a(sheet->ImageFrames.data(), 20u * sheet->ImageFrames.size()) ^ Fnv1a(keyBytes, 4));
    EXPECT_STREQ(name, sprite->GetResource()->GetName());

    // The same image again shares the sprite.
    const int64_t sprites = m_Graphics->Sprites()->GetNumber();
    KestSpriteHandle again;
    ASSERT_TRUE(hero->CreateSpriteFromSlot("shield", &again));
    EXPECT_EQ(sprite->GetResource(), again.GetResource());
    EXPECT_EQ(sprites, m_Graphics->Sprites()->GetNumber());

    // Another image whose name is already held by a sprite of other triangles is refused.
    const KestSpriteVertex other[3] = {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}};
    const uint32_t otherKey = 1234u;
    const uint8_t otherKeyBytes[4] = {uint8_t(otherKey), 0x04, 0, 0};
    std::snprintf(name, sizeof(name), "Sprite:0x%x", Fnv1a(other, sizeof(other)) ^ Fnv1a(otherKeyBytes, 4));
    OpenGLSpriteResource* squatter = new OpenGLSpriteResource();
    ASSERT_EQ(1, squatter->SetFromImageData("test", sheet->ExternalTexture.Get(), sheet->ImageFrames.data(), 3, 0));
    ASSERT_EQ(squatter, m_Graphics->Sprites()->AddBase(squatter, name));
    KestSpriteHandle refused;
    KestSpriteImageData data = {sheet->ExternalTexture.Get(), other, 3};
    EXPECT_EQ(0, m_Graphics->CreateSpriteFromImageData("test", otherKey, data, &refused));
    EXPECT_EQ(nullptr, refused.GetResource());
    EXPECT_EQ(0, m_Graphics->CreateSpriteFromImageData("test", 0, KestSpriteImageData{nullptr, other, 3}, &refused));
}
