// Tile maps drawn on real GL (the headless ES 1.1 context) through the renderer's layer
// nodes and the graphics system's layer draw: two layers over two tile sets with client
// arrays and with buffer objects, long runs split into 16-bit draws, buffers unbound after
// every layer draw (also one that stops early), blending by channel count, a map loaded on
// another thread waiting for the frame step, and buffer names freed off the main thread.

#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestLog.h"
#include "Support/KestTileMapTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const KestTestColour kTileRed = {255, 0, 0, 255};
const KestTestColour kTileGreen = {0, 255, 0, 255};
const KestTestColour kTileBlue = {0, 0, 255, 255};
const KestTestColour kTileWhite = {255, 255, 255, 255};

KestResourceManager* MakeTileMapManager() { return CreateTileMapManager(); }

/// The platform graphics class with the texture and tile-map managers over the context.
class TileMapPlatformGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    TileMapPlatformGraphics()
        : IPhoneGraphicsResources(&Factories()),
          OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                         GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox))
    {
        SetPendingUploads(GetTextureUploads(), GetTileMaps(), nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 256; }
    int GetScreenHeight(int) override { return 256; }
    void PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text) override
    {
        (void)colour;
        (void)hAlign;
        (void)vAlign;
        m_Printed.push_back({x, y, text});
    }

    TileMapManager* GetTileMaps() const { return static_cast<TileMapManager*>(GetManager(kTileMap)); }
    void UseBufferObjects(bool on)
    {
        SetCapabilities(SupportsNPOT(), SupportsETC1(), SupportsATC(), SupportsPVR(), on, SupportsByteTexCoords());
        SetUseVBO(on);
    }
    void SetClippingStats(bool on) { m_bDrawClippingStats = on; }

    struct Line
    {
        float x, y;
        std::string text;
    };
    std::vector<Line> m_Printed;

private:
    static const IPhoneGraphicsManagerFactories& Factories()
    {
        static IPhoneGraphicsManagerFactories s_Factories = []
        {
            IPhoneGraphicsManagerFactories factories = IPhoneGraphicsResources::GetDefaultFactories();
            factories.tileMap = MakeTileMapManager;
            return factories;
        }();
        return s_Factories;
    }
};

Matrix4 WorldToScreen(float width, float height)
{
    // World pixels (0, 0)-(width, height) onto the whole colour buffer (row vectors).
    Matrix4 m;
    m.m[0] = 2.0f / width;
    m.m[5] = 2.0f / height;
    m.m[12] = -1.0f;
    m.m[13] = -1.0f;
    return m;
}

GLint Binding(GLenum which)
{
    GLint name = -1;
    glGetIntegerv(which, &name);
    return name;
}

class OpenGLTileMapTest : public KestEngineFixture<TileMapPlatformGraphics, KestGLTest>
{
protected:
    OpenGLTileMapTest()
    {
        m_Width = 256;
        m_Height = 256;
    }

    void AfterSetUp() override
    {
        m_Graphics->UseBufferObjects(false);

        Write("tiles.png", KestMakeTileSetPng(16, 16, 2, 1, {kTileRed, kTileGreen}, 4));
        Write("more.png", KestMakeTileSetPng(16, 16, 2, 1, {kTileBlue, kTileWhite}, 3));
        Write("pixels.png", KestMakeTileSetPng(1, 1, 2, 1, {kTileRed, kTileGreen}, 4));
    }

    // Buffers and textures belong to this context: a last frame frees them while it lives.
    void BeforeTearDown() override { m_Graphics->UpdateFrame(); }

    /// 4 x 2 map of 16-pixel tiles over "Tiles" (red, green; RGBA) and "More" (blue, white;
    /// RGB). Ground: top row red, green, blue, white; bottom row white, blue, green, red.
    /// Decor puts green over the bottom-left cell.
    void WriteTwoLayerMap(const std::string& name)
    {
        KestTmxMap map;
        map.width = 4;
        map.height = 2;
        map.tileWidth = map.tileHeight = 16;
        KestTmxTileSet tiles;
        tiles.tileWidth = tiles.tileHeight = 16;
        tiles.imageWidth = 40;
        tiles.imageHeight = 20;
        map.tileSets.push_back(tiles);
        KestTmxTileSet more = tiles;
        more.name = "More";
        more.firstGid = 3;
        more.image = "more.png";
        map.tileSets.push_back(more);
        KestTmxLayer ground;
        ground.width = 4;
        ground.height = 2;
        ground.cells = {1, 2, 3, 4, 4, 3 | kTileFlipHorizontal, 2, 1};
        map.layers.push_back(ground);
        KestTmxLayer decor = ground;
        decor.name = "Decor";
        decor.cells = {0, 0, 0, 0, 2, 0, 0, 0};
        map.layers.push_back(decor);
        Write(name, KestTmxWrite(map));
    }

    /// Plays the handle's layer nodes on render layer 3 and draws that layer through the
    /// graphics system, world pixels (0, 0)-(world, world) filling the buffer.
    std::vector<unsigned char> Draw(KestTileMapHandle& handle, float world, const float clear[4] = nullptr)
    {
        static const float kNone[4] = {0, 0, 0, 0};
        const float* c = clear ? clear : kNone;
        g_OpenGLStateCache.Reset();
        g_OpenGLStateCache.EnableZTest(false);
        g_OpenGLStateCache.EnableScissor(false);
        glViewport(0, 0, m_Width, m_Height);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const Matrix4 view = WorldToScreen(world, world);
        m_Graphics->SetProjectionMatrix(view);
        handle.SetLayerNodesRenderLayer(3);
        handle.Play();
        m_Graphics->DrawLayer(*m_Graphics->GetLayerList(3), view, view, false);
        return ReadBack();
    }

    KestRGBA At(const std::vector<unsigned char>& pixels, int x, int y) { return KestPixelAt(pixels, m_Width, x, y); }

    /// The two-layer map's cells as drawn with 16 world pixels to 64 screen pixels.
    void ExpectTwoLayerPixels(const std::vector<unsigned char>& pixels)
    {
        const KestRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
        const KestRGBA top[4] = {red, green, blue, white};
        const KestRGBA bottom[4] = {green, blue, green, red};
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(At(pixels, 32 + 64 * c, 96), top[c]) << "top row, column " << c;
            EXPECT_EQ(At(pixels, 32 + 64 * c, 32), bottom[c]) << "bottom row, column " << c;
            // The tile edges sample no border texels.
            EXPECT_EQ(At(pixels, 1 + 64 * c, 65), top[c]) << "top row edge, column " << c;
            EXPECT_EQ(At(pixels, 62 + 64 * c, 126), top[c]) << "top row edge, column " << c;
        }
        EXPECT_EQ(At(pixels, 100, 200), (KestRGBA{0, 0, 0, 0}));  // above the map
    }

    OpenGLTileMapResource* MapOf(KestTileMapHandle& handle)
    {
        return static_cast<OpenGLTileMapResource*>(handle.GetResource());
    }

    KestTestLog m_Log;
};

TEST_F(OpenGLTileMapTest, DrawsTwoLayersFromArraysAndFromBufferObjects)
{
    for (int vbo = 0; vbo < 2; ++vbo)
    {
        SCOPED_TRACE(vbo ? "buffer objects" : "client arrays");
        m_Graphics->UseBufferObjects(vbo == 1);
        const std::string name = vbo ? "vbo.tmx" : "arrays.tmx";
        WriteTwoLayerMap(name);
        KestTileMapHandle handle;
        ASSERT_EQ(handle.Load(name.c_str()), 1) << ::testing::PrintToString(m_Log.Messages());
        EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);
        EXPECT_EQ(MapOf(handle)->DrawsFromBufferObjects(), vbo == 1);

        const std::vector<unsigned char> pixels = Draw(handle, 256.0f / 4.0f);
        ExpectTwoLayerPixels(pixels);
        EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (vbo)
        {
            // The second layer's chunk follows the first layer's two chunks in the buffer.
            EXPECT_EQ(MapOf(handle)->GetChunkOffset(0, 0), 0);
            EXPECT_EQ(MapOf(handle)->GetChunkOffset(1, 0), 8 * 4 * 8);
        }
    }
}

TEST_F(OpenGLTileMapTest, LongRunsAreSplitIntoSixteenBitDraws)
{
    // 130 x 130 one-pixel tiles: one run of 101400 indices, drawn as 98298 and then 3102
    // with the vertex pointer 65532 vertices on.
    KestTmxMap map;
    map.width = map.height = 130;
    map.tileWidth = map.tileHeight = 1;
    KestTmxTileSet pixels;
    pixels.tileWidth = pixels.tileHeight = 1;
    pixels.image = "pixels.png";
    pixels.imageWidth = 10;
    pixels.imageHeight = 5;
    map.tileSets.push_back(pixels);
    KestTmxLayer layer;
    layer.width = layer.height = 130;
    layer.cells.assign(130 * 130, 1u);
    layer.cells[0] = 2;              // top-left: green
    layer.cells[130 * 130 - 1] = 2;  // bottom-right: green
    map.layers.push_back(layer);
    Write("big.tmx", KestTmxWrite(map));
    Write("bigvbo.tmx", KestTmxWrite(map));
    m_Graphics->SetClippingStats(true);

    for (int vbo = 0; vbo < 2; ++vbo)
    {
        SCOPED_TRACE(vbo ? "buffer objects" : "client arrays");
        m_Graphics->UseBufferObjects(vbo == 1);
        KestTileMapHandle handle;
        ASSERT_EQ(handle.Load(vbo ? "bigvbo.tmx" : "big.tmx"), 1);
        m_Graphics->m_Printed.clear();
        const std::vector<unsigned char> drawn = Draw(handle, 256.0f);
        EXPECT_EQ(OpenGLTileMapResource::GetDrawStats().drawCalls, 2);
        const KestRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255};
        EXPECT_EQ(At(drawn, 0, 129), green);
        EXPECT_EQ(At(drawn, 129, 0), green);
        // Quads in the second call: the right and top strips beyond 128 pixels.
        EXPECT_EQ(At(drawn, 129, 5), red);
        EXPECT_EQ(At(drawn, 5, 128), red);
        EXPECT_EQ(At(drawn, 128, 128), red);
        EXPECT_EQ(At(drawn, 64, 64), red);
        EXPECT_EQ(At(drawn, 130, 130), (KestRGBA{0, 0, 0, 0}));
        ASSERT_EQ(m_Graphics->m_Printed.size(), 2u);
        EXPECT_EQ(m_Graphics->m_Printed[0].text, "1+1=2 draw calls");
        EXPECT_EQ(m_Graphics->m_Printed[1].text, "101400/101400 verts (100.00%)");
        EXPECT_FLOAT_EQ(m_Graphics->m_Printed[0].x, 246.0f);
        EXPECT_FLOAT_EQ(m_Graphics->m_Printed[1].y, m_Graphics->m_Printed[0].y - 15.0f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OpenGLTileMapTest, LayerDrawsLeaveNoBufferBound)
{
    m_Graphics->UseBufferObjects(true);
    WriteTwoLayerMap("map.tmx");
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);
    ASSERT_TRUE(MapOf(handle)->DrawsFromBufferObjects());

    // A tile set whose tint makes the colour invisible stops the layer draw at once.
    TextureInfo* tiles = MapOf(handle)->GetMapInfo().GetTileSet(0)->Texture->GetTextureInfo();
    tiles->TextureColour[3] = 0.0f;
    std::vector<unsigned char> pixels = Draw(handle, 64.0f);
    EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(At(pixels, 32, 96), (KestRGBA{0, 0, 0, 0}));
    tiles->TextureColour[3] = 1.0f;

    // A client-array draw after it reads its own pointers.
    g_OpenGLStateCache.EnableTexturing(0, false);
    const GLshort square[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.SetColour(1, 1, 0, 1);
    glVertexPointer(2, GL_SHORT, 0, square);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, 10, 10), (KestRGBA{255, 255, 0, 255}));

    // A node whose alpha is 0 draws nothing.
    KestTileMapRenderInstance* instance = static_cast<KestTileMapRenderInstance*>(handle.GetInstance());
    for (int i = 0; i < instance->GetLayerNodeCount(); ++i)
        instance->GetLayerNode(i)->SetTintColour(1, 1, 1, 0);
    pixels = Draw(handle, 64.0f);
    EXPECT_EQ(At(pixels, 32, 96), (KestRGBA{0, 0, 0, 0}));
}

TEST_F(OpenGLTileMapTest, ThreeChannelTilesDrawWithoutBlending)
{
    KestTmxMap map;
    map.width = map.height = 1;
    map.tileWidth = map.tileHeight = 16;
    KestTmxTileSet more;
    more.name = "More";
    more.tileWidth = more.tileHeight = 16;
    more.image = "more.png";
    map.tileSets.push_back(more);
    KestTmxLayer layer;
    layer.width = layer.height = 1;
    layer.cells = {1};
    map.layers.push_back(layer);
    Write("rgb.tmx", KestTmxWrite(map));
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("rgb.tmx"), 1);
    static_cast<KestTileMapRenderInstance*>(handle.GetInstance())->GetLayerNode(0)->SetTintColour(1, 1, 1, 0.5f);

    const float green[4] = {0, 1, 0, 1};
    const std::vector<unsigned char> pixels = Draw(handle, 16.0f, green);
    EXPECT_FALSE(g_OpenGLStateCache.IsBlendEnabled());
    const KestRGBA drawn = At(pixels, 128, 128);
    EXPECT_EQ(drawn.g, 0);  // written over the background, not mixed with it
    EXPECT_GT(drawn.b, 100);
}

TEST_F(OpenGLTileMapTest, MapLoadedOnAnotherThreadWaitsForTheFrameStep)
{
    m_Graphics->UseBufferObjects(true);
    WriteTwoLayerMap("threaded.tmx");
    std::unique_ptr<KestTileMapHandle> handle(new KestTileMapHandle());
    int loaded = 0;
    std::thread loader([&] { loaded = handle->Load("threaded.tmx"); });
    loader.join();
    ASSERT_EQ(loaded, 1);
    OpenGLTileMapResource* map = MapOf(*handle);
    EXPECT_EQ(map->KestResourceBase::GetLoadState(), kResourceLoading);
    EXPECT_EQ(map->GetVertexBuffer(), -1);
    EXPECT_EQ(handle->GetLoadState(), kResourceLoading);

    for (int frame = 0; frame < 50 && handle->GetLoadState() != kResourceLoadReady; ++frame)
        m_Graphics->UpdateFrame();
    ASSERT_EQ(handle->GetLoadState(), kResourceLoadReady);
    ASSERT_TRUE(map->DrawsFromBufferObjects());
    const GLuint vertexBuffer = GLuint(map->GetVertexBuffer());
    const GLuint indexBuffer = GLuint(map->GetIndexBuffer());
    ExpectTwoLayerPixels(Draw(*handle, 64.0f));

    // Released on a thread without GL: the names wait for the next frame step.
    std::thread releaser([&] { handle.reset(); });
    releaser.join();
    EXPECT_EQ(m_Graphics->GetTileMaps()->GetNumber(), 0);
    EXPECT_EQ(GetPendingTileMapBufferDeleteCount(), 2);
    EXPECT_TRUE(glIsBuffer(vertexBuffer));
    m_Graphics->UpdateFrame();
    EXPECT_EQ(GetPendingTileMapBufferDeleteCount(), 0);
    EXPECT_FALSE(glIsBuffer(vertexBuffer));
    EXPECT_FALSE(glIsBuffer(indexBuffer));
}

TEST_F(OpenGLTileMapTest, ReloadAfterLostContextUploadsTheBuffersAgain)
{
    m_Graphics->UseBufferObjects(true);
    WriteTwoLayerMap("map.tmx");
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);
    const int before = MapOf(handle)->GetVertexBuffer();
    ASSERT_EQ(m_Graphics->ReloadResources(1), 1);
    EXPECT_NE(MapOf(handle)->GetVertexBuffer(), before);  // a new name: the old one died with the context
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);
    ExpectTwoLayerPixels(Draw(handle, 64.0f));
    GLuint old = GLuint(before);
    glDeleteBuffers(1, &old);
}
}  // namespace
