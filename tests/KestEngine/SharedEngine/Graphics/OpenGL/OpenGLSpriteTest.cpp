// Sprites on GL: the frame quads (texture coordinates of grid and rectangle frames,
// rotated frames, flips, pixel and frame units, when they are recomputed) and the sprite
// draw on the headless ES 1.1 context: the pixels of the current frame, the start frame
// of an animation file, blending by texture channels, opacity and blend mode, tints, and
// the sprite manager the platform builds.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Frame quads (no GL calls)
// ---------------------------------------------------------------------------

namespace
{

class OpenGLSpriteQuadsTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterSpriteTypes(); }

    OpenGLSpriteQuads* Bind(KestSpriteHandle& handle, const KestSheetLayout& layout)
    {
        m_Sheets.push_back(KestMakeSheet<OpenGLSpriteResource>(layout));
        m_Sheets.back()->Bind(&handle, "test");
        return static_cast<OpenGLSpriteQuads*>(handle.GetSpriteInstance());
    }

    KestTestThreading m_Threading;
    std::vector<KestStrongRef<OpenGLSpriteResource>> m_Sheets;
};

}  // namespace

TEST_F(OpenGLSpriteQuadsTest, GridFramesLieSideBySide)
{
    // Four frames 64 wide without rectangles on an image 256 wide: frame 2 spans u 0.5-0.75.
    KestSheetLayout layout;
    layout.textureWidth = 256;
    layout.textureHeight = 64;
    layout.frameCount = 4;
    layout.frameWidth = 64.0f;
    layout.frameHeight = 64.0f;
    KestSpriteHandle handle;
    OpenGLSpriteQuads* quads = Bind(handle, layout);
    ASSERT_NE(nullptr, quads);
    ASSERT_EQ(4, quads->GetFrameCount());
    const KestSpriteVertex* v = &quads->GetVertices()[8];
    EXPECT_FLOAT_EQ(0.5f, v[0].u);
    EXPECT_FLOAT_EQ(0.75f, v[1].u);
    EXPECT_FLOAT_EQ(1.0f, v[0].v);  // vertex 0 is the bottom
    EXPECT_FLOAT_EQ(0.0f, v[2].v);
    // Pixel mode: 64 x 64 around the pivot (0, 0).
    EXPECT_FLOAT_EQ(0.0f, v[0].x);
    EXPECT_FLOAT_EQ(64.0f, v[1].x);
    EXPECT_FLOAT_EQ(64.0f, v[3].y);
    EXPECT_EQ(0xFFFFFFFFu, v[0].colour);

    // A second row when the image is full: 2 to a row on an image 128 wide.
    KestSheetLayout rows = layout;
    rows.textureWidth = 128;
    rows.textureHeight = 128;
    KestSpriteHandle second;
    OpenGLSpriteQuads* grid = Bind(second, rows);
    const KestSpriteVertex* f3 = &grid->GetVertices()[12];
    EXPECT_FLOAT_EQ(0.5f, f3[0].u);
    EXPECT_FLOAT_EQ(0.5f, f3[2].v);
    EXPECT_FLOAT_EQ(1.0f, f3[0].v);
}

TEST_F(OpenGLSpriteQuadsTest, RectangleFramesBordersAndRotation)
{
    KestSheetLayout layout;
    layout.textureWidth = 64;
    layout.textureHeight = 32;
    layout.frameCount = 2;
    layout.frameBorder = 1;
    layout.frames = {KestFrame(0, 0, 18, 10), KestFrame(32, 16, 10, 18, 0, 0, 18, 10, true)};
    KestSpriteHandle handle;
    OpenGLSpriteQuads* quads = Bind(handle, layout);
    const KestSpriteVertex* f0 = &quads->GetVertices()[0];
    EXPECT_FLOAT_EQ(1.0f / 64.0f, f0[0].u);   // (U + b) / W
    EXPECT_FLOAT_EQ(17.0f / 64.0f, f0[1].u);  // (U + w - b) / W
    EXPECT_FLOAT_EQ(9.0f / 32.0f, f0[0].v);   // (V + h - b) / H
    EXPECT_FLOAT_EQ(1.0f / 32.0f, f0[2].v);
    EXPECT_FLOAT_EQ(16.0f, f0[1].x);          // w - 2b
    EXPECT_FLOAT_EQ(8.0f, f0[2].y);

    // A rotated frame: vertex 0 takes the right edge and the bottom, and its quad is the
    // frame's own size (the stored 10 x 18 exchanged).
    const KestSpriteVertex* f1 = &quads->GetVertices()[4];
    EXPECT_FLOAT_EQ(41.0f / 64.0f, f1[0].u);
    EXPECT_FLOAT_EQ(33.0f / 32.0f, f1[0].v);
    EXPECT_FLOAT_EQ(41.0f / 64.0f, f1[1].u);
    EXPECT_FLOAT_EQ(17.0f / 32.0f, f1[1].v);
    EXPECT_FLOAT_EQ(33.0f / 64.0f, f1[2].u);
    EXPECT_FLOAT_EQ(16.0f, f1[1].x);
    EXPECT_FLOAT_EQ(8.0f, f1[2].y);
}

TEST_F(OpenGLSpriteQuadsTest, FlipsPivotsAndFrameUnits)
{
    KestSheetLayout layout;
    layout.textureWidth = 64;
    layout.textureHeight = 16;
    layout.frameCount = 1;
    layout.frames = {KestFrame(0, 0, 12, 16, 2, 0, 16, 16)};  // trimmed: 12 of 16, 2 in
    KestSpriteHandle plain;
    OpenGLSpriteQuads* quads = Bind(plain, layout);
    EXPECT_FLOAT_EQ(2.0f, quads->GetVertices()[0].x);
    EXPECT_FLOAT_EQ(14.0f, quads->GetVertices()[1].x);

    // Flip x: the offset is taken from the other side and the width is negative, so vertex 1
    // lies left of vertex 0.
    layout.flags = kSpriteFlipX;
    KestSpriteHandle flipped;
    OpenGLSpriteQuads* mirrored = Bind(flipped, layout);
    EXPECT_FLOAT_EQ(14.0f, mirrored->GetVertices()[0].x);
    EXPECT_FLOAT_EQ(2.0f, mirrored->GetVertices()[1].x);
    EXPECT_LT(mirrored->GetVertices()[1].x, mirrored->GetVertices()[0].x);

    // Frame units: the frame spans its share of its untrimmed size, the pivot in frame units.
    layout.flags = 0;
    KestSpriteHandle units;
    OpenGLSpriteQuads* unitQuads = Bind(units, layout);
    units.SetOneToOnePixel(false);
    units.SetPivot(8.0f, 8.0f);  // half the frame: 0.5 in frame units
    EXPECT_FALSE(unitQuads->IsPixelMode());
    EXPECT_FLOAT_EQ(-0.5f, unitQuads->GetOriginX());
    EXPECT_FLOAT_EQ(-0.5f + 2.0f / 16.0f, unitQuads->GetVertices()[0].x);
    EXPECT_FLOAT_EQ(-0.5f + 2.0f / 16.0f + 12.0f / 16.0f, unitQuads->GetVertices()[1].x);
    EXPECT_FLOAT_EQ(0.5f, unitQuads->GetVertices()[3].y);

    // The same pivot again (within 2^-23) recomputes nothing; another one does.
    const int rebuilds = unitQuads->GetRebuildCount();
    units.SetPivot(8.0f, 8.0f);
    EXPECT_EQ(rebuilds, unitQuads->GetRebuildCount());
    units.SetPivot(4.0f, 8.0f);
    EXPECT_EQ(rebuilds + 1, unitQuads->GetRebuildCount());
}

TEST_F(OpenGLSpriteQuadsTest, TextureScaleSizesTheQuads)
{
    // A sheet drawn at half scale: 32 texels per frame, TexScale 2 (inverse 0.5). In frame
    // units an untrimmed frame spans TexScaleX x TexScaleY; the origin is in texels.
    KestSheetLayout layout;
    layout.textureWidth = 64;
    layout.textureHeight = 32;
    layout.frameCount = 1;
    layout.frameWidth = 32.0f;
    layout.frameHeight = 32.0f;
    layout.invScaleX = layout.invScaleY = 0.5f;
    KestSpriteHandle handle;
    OpenGLSpriteQuads* quads = Bind(handle, layout);
    handle.SetOneToOnePixel(false);
    EXPECT_FLOAT_EQ(2.0f, quads->GetVertices()[1].x);
    handle.SetOneToOnePixel(true);
    handle.SetPivot(8.0f, 0.0f);  // sprite units: 16 texels
    EXPECT_FLOAT_EQ(-16.0f, quads->GetVertices()[0].x);
    EXPECT_FLOAT_EQ(16.0f, quads->GetVertices()[1].x);
}

TEST_F(OpenGLSpriteQuadsTest, VertexCounts)
{
    KestSpriteHandle unbound;
    EXPECT_EQ(4, OpenGLSpriteQuads::VertexCount(&unbound));

    // An animation that starts at frame 2 of its texture keeps quads for the frames before,
    // so that the frame it draws (current + start) has its own quad.
    KestSheetLayout layout;
    layout.frameCount = 4;
    KestSpriteHandle handle;
    m_Sheets.push_back(KestMakeSheet<OpenGLSpriteResource>(layout));
    m_Sheets.back()->GetSheet().StartFrame = 2;
    m_Sheets.back()->GetSheet().NumberOfFrames = 2;
    m_Sheets.back()->Bind(&handle, "test");
    EXPECT_EQ(16, OpenGLSpriteQuads::VertexCount(&handle));

    // An image-data sprite draws its triangles: no quads.
    KestRecordingTexture* made = new KestRecordingTexture();
    made->m_bManaged = true;
    made->m_bHeapOwned = true;
    KestStrongRef<KestRecordingTexture> texture(made);
    texture->GetTextureInfo().NumChannels = 4;
    OpenGLSpriteResource* triangles = new OpenGLSpriteResource();
    const KestSpriteVertex tri[3] = {};
    ASSERT_EQ(1, triangles->SetFromImageData("test", texture.Get(), tri, 3, 0));
    KestSpriteHandle image;
    triangles->Bind(&image, "test");
    EXPECT_EQ(0, OpenGLSpriteQuads::VertexCount(&image));
    EXPECT_EQ(0, static_cast<OpenGLSpriteQuads*>(image.GetSpriteInstance())->GetFrameCount());
    EXPECT_EQ(1024u, *triangles->GetMemoryUsage());
    EXPECT_EQ(static_cast<RenderObject*>(triangles), image.GetRenderObject());
}

// ---------------------------------------------------------------------------
// Drawing on the headless context
// ---------------------------------------------------------------------------

namespace
{

/// The platform graphics class with the platform's texture manager and the sprite manager.
class SpriteGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    explicit SpriteGraphics(const IPhoneGraphicsManagerFactories* factories)
        : IPhoneGraphicsResources(factories),
          OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                         GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox))
    {
        SetPendingUploads(GetTextureUploads(), nullptr, nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 32; }
    int GetScreenHeight(int) override { return 32; }

    SpriteManager* Sprites() { return static_cast<SpriteManager*>(GetManager(kSprite)); }
};

IPhoneGraphicsManagerFactories SpriteFactories()
{
    IPhoneGraphicsManagerFactories factories = IPhoneGraphicsResources::GetDefaultFactories();
    factories.sprite = &CreateSpriteManager;
    return factories;
}

const KestRGBA kSpriteRed{255, 0, 0, 255};
const KestRGBA kSpriteGreen{0, 255, 0, 255};
const KestRGBA kSpriteBlue{0, 0, 255, 255};
const KestRGBA kSpriteYellow{255, 255, 0, 255};
const KestRGBA kSpriteMagenta{255, 0, 255, 255};
const KestRGBA kSpriteWhite{255, 255, 255, 255};
const KestRGBA kGrey{128, 128, 128, 255};

class OpenGLSpriteTest : public KestEngineFixture<SpriteGraphics, KestGLTest>
{
protected:
    OpenGLSpriteTest()
    {
        m_bInitEngine = false;
        m_bEngineClock = false;
    }

    void SetUp() override
    {
        RegisterSpriteTypes();
        KestEngineFixture::SetUp();
    }
    SpriteGraphics* NewGraphics() override
    {
        const IPhoneGraphicsManagerFactories factories = SpriteFactories();
        return new SpriteGraphics(&factories);
    }
    void AfterSetUp() override { WriteStrip(); }
    void BeforeTearDown() override
    {
        m_Handles.clear();
        ProcessPendingGLDeletes();
    }

    /// "strip.png", 32 x 8, RGB, four 8 x 8 frames: red; green left and magenta right; blue
    /// top and yellow bottom; white. "strip.ini" describes the frames.
    void WriteStrip()
    {
        Write("strip.png", KestTestImages::MakePng(32, 8, 3, [](uint32_t x, uint32_t y, uint8_t* out) {
                  const uint32_t frame = x / 8;
                  const bool left = (x % 8) < 4;
                  const bool top = y < 4;
                  static const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                  const uint8_t* colour = kColours[frame];
                  if (frame == 1 && !left)
                      colour = (const uint8_t*)"\xFF\x00\xFF";
                  if (frame == 2 && !top)
                      colour = (const uint8_t*)"\xFF\xFF\x00";
                  out[0] = colour[0];
                  out[1] = colour[1];
                  out[2] = colour[2];
              }));
        Write("strip.ini", "<TextureInfo NumberOfFrames='4'><FrameDimensions Width='8' Height='8'/></TextureInfo>");
    }

    /// A sprite of the named sheet on layer 29 (camera 0 sees the buffer's pixels), its frame
    /// at pixels (8, 8) to (24, 24).
    KestSpriteHandle* Sprite(const char* name, int frame = 0)
    {
        m_Handles.emplace_back(new KestSpriteHandle());
        KestSpriteHandle* handle = m_Handles.back().get();
        EXPECT_EQ(1, handle->Load(name));
        handle->SetRenderLayer(29);
        handle->SetPosition(8.0f, 8.0f, 1.0f);
        handle->SetScale(2.0f, 2.0f);
        handle->SetCurrentFrame(frame);
        handle->Play();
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

    static void ExpectBlendFunction(GLint source, GLint destination)
    {
        GLint src = 0;
        GLint dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(source, src);
        EXPECT_EQ(destination, dst);
    }

    std::vector<std::unique_ptr<KestSpriteHandle>> m_Handles;
};

}  // namespace

TEST_F(OpenGLSpriteTest, DrawsTheCurrentFrameUpright)
{
    KestSpriteHandle* sprite = Sprite("strip.png", 2);
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    // Frame 2: blue over yellow, the image's top row at the top (GL rows count from the bottom).
    EXPECT_EQ(kSpriteBlue, KestPixelAt(pixels, 32, 9, 23));
    EXPECT_EQ(kSpriteBlue, KestPixelAt(pixels, 32, 22, 17));
    EXPECT_EQ(kSpriteYellow, KestPixelAt(pixels, 32, 9, 15));
    EXPECT_EQ(kSpriteYellow, KestPixelAt(pixels, 32, 22, 8));
    EXPECT_EQ((KestRGBA{0, 0, 0, 255}), KestPixelAt(pixels, 32, 7, 12));
    EXPECT_EQ((KestRGBA{0, 0, 0, 255}), KestPixelAt(pixels, 32, 24, 12));
    // An opaque RGB sheet draws without blending.
    EXPECT_FALSE(g_OpenGLStateCache.IsBlendEnabled());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    sprite->SetCurrentFrame(1);
    pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteGreen, KestPixelAt(pixels, 32, 10, 16));
    EXPECT_EQ(kSpriteMagenta, KestPixelAt(pixels, 32, 21, 16));

    // Paused: out of its layer's list, not drawn.
    sprite->Pause();
    pixels = DrawOver(0, 0, 0);
    EXPECT_EQ((KestRGBA{0, 0, 0, 255}), KestPixelAt(pixels, 32, 12, 12));
}

TEST_F(OpenGLSpriteTest, AFrameOutsideTheQuadsDrawsNothing)
{
    KestSpriteHandle* sprite = Sprite("strip.png", 4);
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_EQ((KestRGBA{0, 0, 0, 255}), KestPixelAt(pixels, 32, 12, 12));
    sprite->SetCurrentFrame(-1);
    pixels = DrawOver(0, 0, 0);
    EXPECT_EQ((KestRGBA{0, 0, 0, 255}), KestPixelAt(pixels, 32, 12, 12));
    sprite->SetCurrentFrame(3);
    pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteWhite, KestPixelAt(pixels, 32, 12, 12));
}

TEST_F(OpenGLSpriteTest, FlipXMirrorsTheFrame)
{
    Write("flip.ini", "<animation filename='strip.png'><attributes hflip='1' pivotx='0' pivoty='0'/></animation>");
    KestSpriteHandle* sprite = Sprite("flip.ini", 1);
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteMagenta, KestPixelAt(pixels, 32, 10, 16));
    EXPECT_EQ(kSpriteGreen, KestPixelAt(pixels, 32, 21, 16));
    EXPECT_EQ(1, sprite->GetCurrentFrame());
}

TEST_F(OpenGLSpriteTest, AnimationFileStartFrameChoosesTheDrawnFrame)
{
    // Two frames from the texture's third: current frame 0 draws frame 2, frame 1 draws 3.
    Write("walk.ini", "<animation filename='strip.png' speed='0.1'>"
                      "<frames number='2' start='3'/><attributes pivotx='0' pivoty='0'/></animation>");
    KestSpriteHandle* sprite = Sprite("walk.ini", 0);
    // The renderer's CreateSprite gave the handle the sheet's speed and mode.
    EXPECT_FLOAT_EQ(0.1f, sprite->GetAnimationSpeed());
    EXPECT_EQ(kSpriteForwardLoop, sprite->GetPlaybackMode());
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteBlue, KestPixelAt(pixels, 32, 12, 22));
    sprite->SetCurrentFrame(1);
    pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteWhite, KestPixelAt(pixels, 32, 12, 12));

    // Stepping it on its timer in a frame of the engine.
    sprite->SetCurrentFrame(0);
    sprite->SetAnimationStatus(1);
    m_Engine->GetTimer(2)->Update(0.15f);
    EXPECT_EQ(1, sprite->GetCurrentFrame());
}

TEST_F(OpenGLSpriteTest, OpacityBlendsWithPremultipliedColour)
{
    KestSpriteHandle* sprite = Sprite("strip.png", 2);
    sprite->SetOpacity(0.5f);
    std::vector<unsigned char> pixels = DrawOver(1, 0, 0);
    // Blue at half over red: (0.5, 0, 0.5).
    EXPECT_TRUE(KestPixelNear(KestPixelAt(pixels, 32, 12, 22), KestRGBA{128, 0, 128, 255}, 2))
        << KestPixelAt(pixels, 32, 12, 22);
    EXPECT_TRUE(g_OpenGLStateCache.IsBlendEnabled());
    EXPECT_EQ(int(OpenGLStateCache::kBlendPremultiplied), g_OpenGLStateCache.GetBlendMode());
    ExpectBlendFunction(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // Opacity 0 draws nothing at all.
    sprite->SetOpacity(1.0f);
    sprite->SetTintColour(1, 1, 1, 0);
    pixels = DrawOver(1, 0, 0);
    EXPECT_EQ(kSpriteRed, KestPixelAt(pixels, 32, 12, 22));
}

TEST_F(OpenGLSpriteTest, MultiplySheetsMultiplyTheBackground)
{
    Write("mul.png", KestTestImages::MakePng(8, 8, 3, [](uint32_t, uint32_t, uint8_t* out) {
              out[0] = 255;
              out[1] = 128;
              out[2] = 0;
          }));
    Write("mul.ini", "<TextureInfo BlendMode='Multiply'><FrameDimensions Width='8' Height='8'/></TextureInfo>");
    Sprite("mul.png", 0);
    std::vector<unsigned char> pixels = DrawOver(0.5f, 1.0f, 1.0f);
    EXPECT_TRUE(KestPixelNear(KestPixelAt(pixels, 32, 12, 12), KestRGBA{128, 128, 0, 255}, 2))
        << KestPixelAt(pixels, 32, 12, 12);
    EXPECT_EQ(int(OpenGLStateCache::kBlendMultiply), g_OpenGLStateCache.GetBlendMode());
    ExpectBlendFunction(GL_ZERO, GL_SRC_COLOR);
}

TEST_F(OpenGLSpriteTest, AlphaTextureSheetsAlwaysBlendByAlpha)
{
    // One channel read as alpha: opaque in the top half, clear below. The sprite's tint gives
    // the colour.
    Write("glow.png", KestTestImages::MakePng(8, 8, 1, [](uint32_t, uint32_t y, uint8_t* out) {
              out[0] = y < 4 ? 255 : 0;
          }));
    Write("glow.ini", "<TextureInfo Format='AlphaTexture'><FrameDimensions Width='8' Height='8'/></TextureInfo>");
    Write("glow_anim.ini", "<animation filename='glow.png'><attributes pivotx='0' pivoty='0'/></animation>");
    KestSpriteHandle* sprite = Sprite("glow_anim.ini", 0);
    sprite->SetTintColour(0, 1, 0, 1);
    std::vector<unsigned char> pixels = DrawOver(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(kSpriteGreen, KestPixelAt(pixels, 32, 12, 22));
    EXPECT_EQ(kGrey, KestPixelAt(pixels, 32, 12, 10));
    EXPECT_TRUE(g_OpenGLStateCache.IsBlendEnabled());
    EXPECT_EQ(int(OpenGLStateCache::kBlendAlpha), g_OpenGLStateCache.GetBlendMode());
    ExpectBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(OpenGLSpriteTest, TintsOfNodeAndTextureMultiply)
{
    Write("tinted.png", KestTestImages::MakePng(8, 8, 3, [](uint32_t, uint32_t, uint8_t* out) {
              out[0] = out[1] = out[2] = 255;
          }));
    Write("tinted.ini", "<TextureInfo><TextureColour Red='0.5' Blue='0'/><FrameDimensions Width='8' Height='8'/></TextureInfo>");
    KestSpriteHandle* sprite = Sprite("tinted.png", 0);
    sprite->SetTintColour(1.0f, 0.5f, 1.0f, 1.0f);
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_TRUE(KestPixelNear(KestPixelAt(pixels, 32, 12, 12), KestRGBA{128, 128, 0, 255}, 2))
        << KestPixelAt(pixels, 32, 12, 12);
}

TEST_F(OpenGLSpriteTest, SpritesFromOneSheetShareTheirResource)
{
    KestSpriteHandle* a = Sprite("strip.png", 0);
    KestSpriteHandle* b = Sprite("strip.png", 3);
    b->SetPosition(0.0f, 0.0f, 1.0f);
    b->SetScale(1.0f, 1.0f);
    EXPECT_EQ(a->GetResource(), b->GetResource());
    EXPECT_EQ(1, m_Graphics->Sprites()->GetNumber());
    EXPECT_EQ(1024, m_Graphics->Sprites()->GetTotalMemory());
    EXPECT_NE(a->GetSpriteInstance(), b->GetSpriteInstance());
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteRed, KestPixelAt(pixels, 32, 12, 12));
    EXPECT_EQ(kSpriteWhite, KestPixelAt(pixels, 32, 4, 4));
    EXPECT_EQ(1, m_Graphics->Sprites()->Update());
}

TEST_F(OpenGLSpriteTest, SpriteFromMemoryIsDrawn)
{
    const std::string png = KestTestImages::MakePng(8, 8, 3, [](uint32_t, uint32_t, uint8_t* out) {
        out[0] = 0;
        out[1] = 255;
        out[2] = 0;
    });
    m_Handles.emplace_back(new KestSpriteHandle());
    KestSpriteHandle* sprite = m_Handles.back().get();
    ASSERT_EQ(1, m_Graphics->CreateSpriteFromMemory("test", png.data(), png.size(), sprite));
    EXPECT_EQ(99950, sprite->GetSortPriority());  // the sheet's settings were applied
    sprite->SetRenderLayer(29);
    sprite->SetPosition(8.0f, 8.0f, 1.0f);
    sprite->SetScale(2.0f, 2.0f);
    sprite->Play();
    std::vector<unsigned char> pixels = DrawOver(0, 0, 0);
    EXPECT_EQ(kSpriteGreen, KestPixelAt(pixels, 32, 12, 12));
}
