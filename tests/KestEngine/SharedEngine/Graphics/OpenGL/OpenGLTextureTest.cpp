// Textures on real GL (the headless ES 1.1 context): the format and filter tables, the
// three ways an upload goes (main thread, strips from a registered graphics thread,
// deferred from any other thread and finished by the frames), deletion from any thread,
// compressed variants and mip levels, and the texture manager: sharing, release and reload
// after a lost context, the usage report and memory names. Every upload is checked by
// drawing a textured quad and reading its pixels back.

#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// The platform graphics class as the platform builds it, over the headless context
// ---------------------------------------------------------------------------

// The platform's managers without font and primitive ones: with them, Init makes the
// debug overlay, whose font page would join the texture counts these tests check.
const IPhoneGraphicsManagerFactories* WithoutOverlayManagers()
{
    static IPhoneGraphicsManagerFactories s_Factories = [] {
        IPhoneGraphicsManagerFactories f = IPhoneGraphicsResources::GetDefaultFactories();
        f.primitive = nullptr;
        f.font = nullptr;
        return f;
    }();
    return &s_Factories;
}

class PlatformGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    explicit PlatformGraphics(const IPhoneGraphicsManagerFactories* factories = WithoutOverlayManagers())
        : IPhoneGraphicsResources(factories),
          OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                         GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox))
    {
        SetPendingUploads(GetTextureUploads(), nullptr, nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return 64; }
    int GetScreenHeight(int) override { return 64; }

    using IPhoneGraphicsResources::GetTextureManager;
    void UseETC1(bool use) { m_bUseETC1 = use; }
};

/// The 16-bit request of the sheet description, set per test.
int g_SheetCompression = 0;
bool CompressionSheetReader(TextureInfo& info, const char*)
{
    if (g_SheetCompression == 0)
        return false;
    info.Compression = g_SheetCompression;
    return false;
}

struct Counts
{
    std::vector<int> pending;
};

class OpenGLTextureTest : public KestEngineFixture<PlatformGraphics, KestGLTest>
{
protected:
    OpenGLTextureTest()
    {
        m_Width = 64;
        m_Height = 64;
    }

    void AfterSetUp() override
    {
        g_SheetCompression = 0;
        m_PreviousReader = SetTextureSheetReader(CompressionSheetReader);
        m_GfxAtStart = __atomic_load_n(&GetMemoryUsage()->m_GfxBytes, __ATOMIC_RELAXED);
    }

    void BeforeTearDown() override
    {
        SetTextureSheetReader(m_PreviousReader);
        m_Graphics->SetForcedTextureFilter(-1);
        // Names queued for deletion belong to this context: delete them while it lives.
        ProcessPendingGLDeletes();
    }

    TextureManager& Textures() { return *m_Graphics->GetTextureManager(); }
    int64_t GfxBytes() const
    {
        return __atomic_load_n(&GetMemoryUsage()->m_GfxBytes, __ATOMIC_RELAXED) - m_GfxAtStart;
    }

    /// Draws the texture over the rectangle (normalised device coordinates) with the image's
    /// top row at the top, into a cleared buffer, and reads the buffer back.
    std::vector<unsigned char> Draw(int name, float x0 = -1.0f, float y0 = -1.0f, float x1 = 1.0f, float y1 = 1.0f)
    {
        glViewport(0, 0, m_Width, m_Height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        const GLfloat vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        const GLfloat texCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<unsigned char> pixels = ReadBack();
        g_OpenGLStateCache.Reset();  // the draw went round the cache
        return pixels;
    }

    /// The four quadrants of MakeQuadrantPng as drawn over the whole buffer.
    void ExpectQuadrants(const std::vector<unsigned char>& pixels, int tolerance = 0)
    {
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 16, 48), (KestRGBA{255, 0, 0, 255}), tolerance);
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 48, 48), (KestRGBA{0, 255, 0, 255}), tolerance);
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 16, 16), (KestRGBA{0, 0, 255, 255}), tolerance);
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 48, 16), (KestRGBA{255, 255, 255, 255}), tolerance);
    }

    /// Runs the renderer's frame update until nothing is pending (at most limit frames);
    /// answers the frames run and the pending counts the frame callback saw.
    int RunFramesUntilUploaded(Counts& counts, int limit = 200)
    {
        static Counts* s_Counts = nullptr;
        s_Counts = &counts;
        FrameCallback callback = {nullptr, [](int pending) { s_Counts->pending.push_back(pending); }};
        m_Graphics->RegisterFrameCallback(callback);
        int frames = 0;
        while (frames < limit)
        {
            m_Graphics->UpdateFrame();
            ++frames;
            if (!counts.pending.empty() && counts.pending.back() == 0)
                break;
        }
        return frames;
    }

    KestTestLog m_Log;
    TextureSheetReader m_PreviousReader = nullptr;
    int64_t m_GfxAtStart = 0;
};

/// Runs the function on a new thread that the engine does not know (no GL there).
template <class F>
void OnOtherThread(F function)
{
    std::thread thread(function);
    thread.join();
}
} // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TEST(OpenGLTextureFormats, MappingTable)
{
    struct Case
    {
        int compressed;
        uint32_t fourcc;
        int channels, kind, format;
        int ok;
        GLenum internal, glFormat, type;
        int bytes;
    };
    const Case cases[] = {
        {1, KestFourCC("PV2 "), 0, 0, 0, 1, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 0},
        {1, KestFourCC("PV4A"), 0, 0, 0, 1, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 0},
        {1, KestFourCC("ATCI"), 0, 0, 0, 1, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 0},
        {1, KestFourCC("ETC "), 0, 0, 0, 1, GL_ETC1_RGB8_OES, 0, 0, 0},
        {1, KestFourCC("DXT5"), 0, 0, 0, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0},
        {1, KestFourCC("BC7 "), 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 1, 0, 1, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {0, 0, 1, 1, 1, 1, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
        {0, 0, 2, 2, 0, 1, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {0, 0, 3, 3, 0, 1, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {0, 0, 4, 4, 0, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {0, 0, 3, 5, 0, 1, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {0, 0, 4, 6, 0, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {0, 0, 5, 4, 0, 0, 0, 0, 0, 0},
        {0, 0, 4, 7, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fourcc " << c.fourcc << " channels " << c.channels << " kind " << c.kind);
        GLenum internal = 0, glFormat = 0, type = 0;
        int bytes = -1;
        ASSERT_EQ(TextureFormatFromFourCC(c.compressed, c.fourcc, c.channels, c.kind, c.format, &internal, &glFormat,
                                          &type, &bytes),
                  c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(internal, c.internal);
        EXPECT_EQ(glFormat, c.glFormat);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
    // Block sizes: 4x4 blocks of 8 or 16 bytes; PVRTC never below its minimum block area.
    EXPECT_EQ(CompressedLevelSize(KestFourCC("DXT1"), 8, 8), 32u);
    EXPECT_EQ(CompressedLevelSize(KestFourCC("ETC "), 1, 1), 8u);
    EXPECT_EQ(CompressedLevelSize(KestFourCC("DXT5"), 6, 6), 64u);
    EXPECT_EQ(CompressedLevelSize(KestFourCC("PV4 "), 4, 4), 32u);
    EXPECT_EQ(CompressedLevelSize(KestFourCC("PV2A"), 32, 32), 256u);
    EXPECT_EQ(CompressedLevelSize(KestFourCC("RGBA"), 32, 32), 0u);
}

TEST_F(OpenGLTextureTest, FilterTable)
{
    struct Case
    {
        int filter;
        int ok;
        GLint mag, min, generate;
    };
    const Case cases[] = {
        {0, 1, GL_NEAREST, GL_NEAREST, 0},
        {1, 1, GL_LINEAR, GL_LINEAR, 0},
        {2, 1, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 1},
        {3, 0, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, 0},  // GL's defaults stay
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter);
        GLuint name = 0;
        glGenTextures(1, &name);
        EXPECT_EQ(SetTextureFilter(name, c.filter), c.ok);
        EXPECT_EQ(g_OpenGLStateCache.GetTextureUnit(0)->boundTexture, int(name));
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, c.mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, c.min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &value);
        EXPECT_EQ(value, c.generate);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        glDeleteTextures(1, &name);
        g_OpenGLStateCache.Reset();
    }
}

// ---------------------------------------------------------------------------
// Uploads
// ---------------------------------------------------------------------------

TEST_F(OpenGLTextureTest, MainThreadUploadDrawsTheImage)
{
    struct Case
    {
        const char* label;
        int channels;     // of the PNG
        int compression;  // asked for by the sheet
        int kind;         // what the upload got
    };
    const Case cases[] = {
        {"RGBA 8888", 4, 0, 4}, {"RGB 888", 3, 0, 3}, {"RGB to 565", 3, 1, 5}, {"RGBA to 4444", 4, 1, 6}};
    const std::string rgba = KestTestImages::MakeQuadrantPng(4, 4);
    std::string rgb = KestTestImages::MakePng(4, 4, 3, [](uint32_t x, uint32_t y, uint8_t* out) {
        bool right = x >= 2, bottom = y >= 2;
        out[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
        out[1] = right ? 255 : 0;
        out[2] = bottom ? 255 : 0;
    });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string name = std::string("tex/") + c.label + ".png";
        Write(name, c.channels == 4 ? rgba : rgb);
        g_SheetCompression = c.compression;
        OpenGLTexture* texture = Textures().GetResource("test", name.c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetLoadState(), int(kResourceLoadReady));
        int id = texture->GetTextureInfo().GLTextureId.load();
        ASSERT_NE(id, -1);
        EXPECT_EQ(glIsTexture(GLuint(id)), GL_TRUE);
        ExpectQuadrants(Draw(id));
    }
}

TEST_F(OpenGLTextureTest, ManagerSharesOneTextureAndBindsHandles)
{
    Write("tex/a.png", KestTestImages::MakeQuadrantPng(4, 4));
    KestTextureHandle first, second;
    ASSERT_EQ(first.Load("tex/a.png"), 1);
    ASSERT_EQ(second.Load("tex//a.png"), 1);  // the same full path
    ASSERT_NE(first.GetResource(), nullptr);
    EXPECT_EQ(first.GetResource(), second.GetResource());
    EXPECT_EQ(Textures().GetNumber(), 1);
    EXPECT_EQ(Textures().GetTotalMemory(), 64);
    OpenGLTexture* texture = Textures().Find("tex/a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(first.GetTextureInfo(), &texture->GetTextureInfo());
    EXPECT_EQ(GfxBytes(), 64);
    EXPECT_EQ(first.Load("tex/missing.png"), 0);
}

TEST_F(OpenGLTextureTest, RegisteredGraphicsThreadUploadsInStrips)
{
    // 128 pixels wide: 512 rows per strip, so 1024 rows go up in two strips with a pause each.
    Write("tex/tall.png", KestTestImages::MakeQuadrantPng(128, 1024));
    ThreadServices* services = m_Threading.Services();
    EGLDisplay display = eglGetCurrentDisplay();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));

    OpenGLTexture* texture = nullptr;
    double seconds = 0.0;
    int stateAfter = -1;
    OnOtherThread([&]() {
        int id = services->GetCurrentThreadId();
        m_Graphics->AddGraphicsThread(uint32_t(id));
        ASSERT_TRUE(m_GL.MakeCurrent());
        auto start = std::chrono::steady_clock::now();
        texture = Textures().GetResource("test", "tex/tall.png");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stateAfter = texture ? texture->GetLoadState() : -1;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        m_Graphics->RemoveGraphicsThread(uint32_t(id));
    });
    ASSERT_TRUE(m_GL.MakeCurrent());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(stateAfter, int(kResourceLoadReady));  // finished on that thread, nothing left for the frames
    EXPECT_GE(seconds, 2 * 0.016);
    EXPECT_EQ(Textures().ProcessDeferred(), 0);
    g_OpenGLStateCache.Reset();
    ExpectQuadrants(Draw(texture->GetTextureInfo().GLTextureId.load()));
}

TEST_F(OpenGLTextureTest, OtherThreadUploadIsFinishedByTheFrames)
{
    Write("tex/big.png", KestTestImages::MakeQuadrantPng(512, 512));
    OpenGLTexture* texture = nullptr;
    OnOtherThread([&]() { texture = Textures().GetResource("test", "tex/big.png"); });
    ASSERT_NE(texture, nullptr);
    // Waiting: drawing sees no name yet, the copy of the pixels is the texture's.
    EXPECT_EQ(texture->GetLoadState(), int(kResourceLoading));
    EXPECT_EQ(texture->GetTextureInfo().GLTextureId.load(), -1);
    EXPECT_TRUE(texture->HasPendingPixels());
    EXPECT_EQ(GfxBytes(), 512 * 512 * 4);

    Counts counts;
    int frames = RunFramesUntilUploaded(counts);
    // The first frame only makes the storage; rows follow in later frames.
    EXPECT_GE(frames, 2);
    ASSERT_FALSE(counts.pending.empty());
    EXPECT_EQ(counts.pending.front(), 1);
    EXPECT_EQ(counts.pending.back(), 0);
    EXPECT_EQ(m_Graphics->GetFrameCallbackCount(), 0);
    EXPECT_EQ(texture->GetLoadState(), int(kResourceLoadReady));
    EXPECT_FALSE(texture->HasPendingPixels());
    ExpectQuadrants(Draw(texture->GetTextureInfo().GLTextureId.load()));
}

TEST_F(OpenGLTextureTest, DeferredStripsStopWhenTheBudgetIsSpent)
{
    // 256 pixels wide: 64 rows per strip of a deferred upload.
    std::string png = KestTestImages::MakeQuadrantPng(256, 256);
    Write("tex/strips.png", png);
    OpenGLTexture* texture = nullptr;
    OnOtherThread([&]() { texture = Textures().GetResource("test", "tex/strips.png"); });
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetPendingNextRow(), -1);

    int64_t tick = 1;  // spent after any strip: one strip per call
    std::vector<int> rows;
    for (int call = 0; call < 10 && texture->GetLoadState() == kResourceLoading; ++call)
    {
        texture->ContinueUpload(&tick);
        rows.push_back(texture->GetPendingNextRow());
        if (texture->GetLoadState() == kResourceLoading)
        {
            EXPECT_EQ(texture->GetTextureInfo().GLTextureId.load(), -1);
        }
    }
    // Storage first, then 64 rows a call; the last call publishes and frees the copy.
    EXPECT_EQ(rows, std::vector<int>({0, 64, 128, 192, 256}));
    EXPECT_EQ(texture->GetLoadState(), int(kResourceLoadReady));
    EXPECT_FALSE(texture->HasPendingPixels());
    EXPECT_EQ(texture->GetPendingName(), 0u);
    ExpectQuadrants(Draw(texture->GetTextureInfo().GLTextureId.load()));

    // A budget already spent sends nothing.
    OpenGLTexture other;
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xFF);
    OnOtherThread([&]() {
        other.UploadTexture(pixels.data(), 64, 64, 4, 4, 0, 0, pixels.size(), 0, nullptr);
    });
    int64_t none = 0;
    other.ContinueUpload(&none);  // storage
    other.ContinueUpload(&none);
    EXPECT_EQ(other.GetPendingNextRow(), 0);
    other.DeleteTexture(0);
}

namespace
{
/// A clock that moves on one millisecond every time it is read.
class TickingClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now.fetch_add(1000000) + 1000000; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    mutable std::atomic<int64_t> m_Now{0};
};
} // namespace

TEST_F(OpenGLTextureTest, FrameBudgetIsSharedByThePendingTextures)
{
    // Two pending uploads in map order: "a" is 256 wide (64 rows a strip) and 4096 rows
    // tall, "b" is tiny. Every clock reading costs a millisecond, so a frame's 30 ms buy
    // "a" thirty strips and leave "b" waiting until "a" is done.
    std::vector<uint8_t> tall(256 * 4096 * 4, 0xC0);
    std::vector<uint8_t> small(4 * 4 * 4, 0x40);
    OpenGLTexture* a = new OpenGLTexture();
    OpenGLTexture* b = new OpenGLTexture();
    OnOtherThread([&]() {
        ASSERT_EQ(a->UploadTexture(tall.data(), 256, 4096, 4, 4, 0, 0, tall.size(), 0, nullptr), 1);
        ASSERT_EQ(b->UploadTexture(small.data(), 4, 4, 4, 4, 0, 0, small.size(), 0, nullptr), 1);
    });
    ASSERT_EQ(Textures().Add(a, "tex/a.png"), a);
    ASSERT_EQ(Textures().Add(b, "tex/b.png"), b);
    TickingClock ticking;
    SetEngineClock(&ticking);

    struct Frame
    {
        int pending, aRow, bRow;
    };
    const Frame expected[] = {{2, 0, 0}, {2, 1920, 0}, {2, 3840, 0}, {0, 4096, 4}};
    for (const Frame& frame : expected)
    {
        EXPECT_EQ(Textures().ProcessDeferred(), frame.pending);
        EXPECT_EQ(a->GetPendingNextRow(), frame.aRow);
        EXPECT_EQ(b->GetPendingNextRow(), frame.bRow);
    }
    SetEngineClock(&m_Clock);
    EXPECT_EQ(a->GetLoadState(), int(kResourceLoadReady));
    EXPECT_EQ(b->GetLoadState(), int(kResourceLoadReady));
    EXPECT_FALSE(a->HasPendingPixels());
    std::vector<unsigned char> pixels = Draw(b->GetTextureInfo().GLTextureId.load());
    EXPECT_EQ(KestPixelAt(pixels, 64, 32, 32), (KestRGBA{0x40, 0x40, 0x40, 0x40}));
}

TEST_F(OpenGLTextureTest, DeferredUploadOwnsItsPixels)
{
    OpenGLTexture texture;
    texture.SetNameText("owned");
    OnOtherThread([&]() {
        std::vector<uint8_t> pixels;
        // The caller's buffer: RGBA rows of the quadrant image.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                bool right = x >= 2, bottom = y >= 2;
                pixels.insert(pixels.end(), {uint8_t((!bottom && !right) || (bottom && right) ? 255 : 0),
                                             uint8_t(right ? 255 : 0), uint8_t(bottom ? 255 : 0), 255});
            }
        ASSERT_EQ(texture.UploadTexture(pixels.data(), 4, 4, 4, 4, 0, 0, pixels.size(), 0, nullptr), 1);
        // The caller reuses and frees its buffer at once.
        std::fill(pixels.begin(), pixels.end(), 0x55);
    });
    EXPECT_EQ(texture.GetLoadState(), int(kResourceLoading));
    int64_t budget = int64_t(1e9);
    texture.ResumeUpload(&budget);
    texture.ResumeUpload(&budget);
    ASSERT_EQ(texture.GetLoadState(), int(kResourceLoadReady));
    ExpectQuadrants(Draw(texture.GetTextureInfo().GLTextureId.load()));
    texture.DeleteTexture(0);
}

TEST_F(OpenGLTextureTest, RefusesDataThatDoesNotMatchItsSize)
{
    OpenGLTexture texture;
    std::vector<uint8_t> pixels(4 * 4 * 4);
    EXPECT_EQ(texture.UploadTexture(pixels.data(), 8, 8, 4, 4, 0, 0, pixels.size(), 0, nullptr), 0);
    EXPECT_EQ(texture.UploadTexture(pixels.data(), 4, 4, 5, 4, 0, 0, pixels.size(), 0, nullptr), 0);
    EXPECT_EQ(texture.UploadTexture(pixels.data(), 4, 4, 0, 0, KestFourCC("DXT1"), 1, 4, 0, nullptr), 0);
    OnOtherThread([&]() {
        EXPECT_EQ(texture.UploadTexture(pixels.data(), 8, 8, 4, 4, 0, 0, pixels.size(), 0, nullptr), 0);
    });
    EXPECT_EQ(texture.GetLoadState(), int(kResourceLoadNone));
    EXPECT_FALSE(texture.HasPendingPixels());
    // A format GL lacks here (PVRTC) is refused by GL: the upload fails, nothing is published.
    std::vector<uint8_t> blocks(32);
    EXPECT_EQ(texture.UploadTexture(blocks.data(), 8, 8, 4, 4, KestFourCC("PV4A"), 1, blocks.size(), 0, nullptr), 0);
    EXPECT_EQ(texture.GetTextureInfo().GLTextureId.load(), -1);
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

TEST_F(OpenGLTextureTest, DeletionFromAnotherThreadWaitsAndUnbindsFirst)
{
    if (g_OpenGLStateCache.GetTextureUnitCount() < 2)
        GTEST_SKIP() << "one texture unit";
    Write("tex/a.png", KestTestImages::MakeQuadrantPng(4, 4));
    KestTextureHandle* handle = new KestTextureHandle();
    handle->m_bManaged = true;
    handle->m_bHeapOwned = true;
    KestStrongRef<KestTextureHandle> holder;
    holder.Set(handle);
    ASSERT_EQ(handle->Load("tex/a.png"), 1);
    GLuint name = GLuint(handle->GetTextureInfo()->GLTextureId.load());
    g_OpenGLStateCache.BindTexture(1, name);
    EXPECT_EQ(GfxBytes(), 64);

    // The last holder goes on a thread without GL: the texture leaves its manager and is
    // destroyed there, and its name waits for the main thread.
    OnOtherThread([&]() { holder.Reset(); });
    EXPECT_EQ(Textures().GetNumber(), 0);
    EXPECT_EQ(GetPendingGLDeleteCount(), 1);
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    EXPECT_EQ(GfxBytes(), 0);

    EXPECT_EQ(Textures().ProcessDeferred(), 0);
    EXPECT_EQ(GetPendingGLDeleteCount(), 0);
    EXPECT_EQ(g_OpenGLStateCache.GetTextureUnit(1)->boundTexture, 0);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(OpenGLTextureTest, DeletingAPendingTextureFreesItAndUncountsIt)
{
    Write("tex/big.png", KestTestImages::MakeQuadrantPng(256, 256));
    OpenGLTexture* texture = nullptr;
    OnOtherThread([&]() { texture = Textures().GetResource("test", "tex/big.png"); });
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(GfxBytes(), 256 * 256 * 4);
    // One frame makes the GL name being filled; then the texture goes from another thread.
    int64_t tick = 1;
    texture->ContinueUpload(&tick);
    GLuint filling = texture->GetPendingName();
    EXPECT_NE(filling, 0u);
    OnOtherThread([&]() { texture->DeleteTexture(0); });
    EXPECT_EQ(texture->GetLoadState(), int(kResourceLoadNone));
    EXPECT_FALSE(texture->HasPendingPixels());
    EXPECT_EQ(texture->GetTextureInfo().GLTextureId.load(), -1);
    EXPECT_EQ(GfxBytes(), 0);
    EXPECT_EQ(Textures().ProcessDeferred(), 0);
    EXPECT_EQ(glIsTexture(filling), GL_FALSE);
}

// ---------------------------------------------------------------------------
// Compressed data
// ---------------------------------------------------------------------------

TEST_F(OpenGLTextureTest, Etc1VariantLoadsDirectlyAndDeferred)
{
    if (!m_Graphics->SupportsETC1())
        GTEST_SKIP() << "no ETC1 in this GL";
    m_Graphics->UseETC1(true);
    Write("tex/red.png", KestTestImages::MakeQuadrantPng(4, 4));
    Write("tex/red_etc.dds", KestTestImages::MakeDds(4, 4, "ETC ", 8, 1, KestTestImages::Etc1SolidBlock(15, 0, 0)));
    OpenGLTexture* texture = Textures().GetResource("test", "tex/red.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetLoadedFileName(), "tex/red_etc.dds");
    std::vector<unsigned char> pixels = Draw(texture->GetTextureInfo().GLTextureId.load());
    EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 10, 50), (KestRGBA{255, 2, 2, 255}), 1);

    // From a thread without GL: complete after the one frame step that sends it.
    Write("tex/green.png", KestTestImages::MakeQuadrantPng(4, 4));
    Write("tex/green_etc.dds", KestTestImages::MakeDds(4, 4, "ETC ", 8, 1, KestTestImages::Etc1SolidBlock(0, 15, 0)));
    OpenGLTexture* green = nullptr;
    OnOtherThread([&]() { green = Textures().GetResource("test", "tex/green.png"); });
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->GetLoadState(), int(kResourceLoading));
    EXPECT_EQ(Textures().ProcessDeferred(), 0);
    EXPECT_EQ(green->GetLoadState(), int(kResourceLoadReady));
    pixels = Draw(green->GetTextureInfo().GLTextureId.load());
    EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 10, 50), (KestRGBA{2, 255, 2, 255}), 1);
}

TEST_F(OpenGLTextureTest, CompressedMipLevelsComeFromTheData)
{
    if (!m_Graphics->SupportsETC1())
        GTEST_SKIP() << "no ETC1 in this GL";
    // 8x8 ETC1: a red top level and blue smaller levels. The container's size figure covers
    // an estimated chain, more than the levels it holds.
    const std::string red = KestTestImages::Etc1SolidBlock(15, 0, 0);
    const std::string blue = KestTestImages::Etc1SolidBlock(0, 0, 15);
    const std::string top = red + red + red + red;
    struct Case
    {
        const char* label;
        uint32_t mipCount;
        std::string data;
        KestRGBA minified;  // a 2x2-pixel quad samples a small level when there is one
    };
    const Case cases[] = {
        {"whole chain", 4, top + blue + blue + blue, {2, 2, 255, 255}},
        {"top level only", 1, top, {255, 2, 2, 255}},
    };
    m_Graphics->SetForcedTextureFilter(kTextureFilterTrilinear);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string name = std::string("tex/") + c.label + ".dds";
        Write(name, KestTestImages::MakeDds(8, 8, "ETC ", 32, c.mipCount, c.data));
        OpenGLTexture* texture = Textures().GetResource("test", name.c_str());
        ASSERT_NE(texture, nullptr);
        int id = texture->GetTextureInfo().GLTextureId.load();
        std::vector<unsigned char> pixels = Draw(id);
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 32, 32), (KestRGBA{255, 2, 2, 255}), 8);
        pixels = Draw(id, -1.0f, -1.0f, -1.0f + 4.0f / 64.0f, -1.0f + 4.0f / 64.0f);
        EXPECT_PRED3(KestPixelNear, KestPixelAt(pixels, 64, 0, 0), c.minified, 8);
    }
}

// ---------------------------------------------------------------------------
// Managers
// ---------------------------------------------------------------------------

TEST_F(OpenGLTextureTest, ReleaseAndReloadAfterContextLoss)
{
    Write("tex/a.png", KestTestImages::MakeQuadrantPng(4, 4));
    const std::string memoryPng = KestTestImages::MakeQuadrantPng(8, 8);
    KestTextureHandle file, memory;
    ASSERT_EQ(file.Load("tex/a.png"), 1);
    ASSERT_EQ(m_Graphics->CreateTextureFromMemory("test", memoryPng.data(), memoryPng.size(), &memory), 1);
    EXPECT_EQ(GfxBytes(), 64 + 256);

    // Going to the background: the GPU textures go, the textures stay.
    EXPECT_EQ(m_Graphics->ReleaseTextures(), 1);
    EXPECT_EQ(file.GetTextureInfo()->GLTextureId.load(), -1);
    EXPECT_EQ(memory.GetTextureInfo()->GLTextureId.load(), -1);
    EXPECT_EQ(Textures().GetNumber(), 2);
    EXPECT_EQ(GfxBytes(), 0);

    // The context is lost and made again.
    m_GL.Destroy();
    ASSERT_TRUE(m_GL.Create(64, 64));
    g_OpenGLStateCache.Reset();
    EXPECT_EQ(m_Graphics->ReloadResources(0), 1);
    ASSERT_NE(file.GetTextureInfo()->GLTextureId.load(), -1);
    ASSERT_NE(memory.GetTextureInfo()->GLTextureId.load(), -1);
    EXPECT_EQ(GfxBytes(), 64 + 256);
    ExpectQuadrants(Draw(file.GetTextureInfo()->GLTextureId.load()));
    ExpectQuadrants(Draw(memory.GetTextureInfo()->GLTextureId.load()));
}

TEST_F(OpenGLTextureTest, UsageReportIsByteExact)
{
    Write("UI/Menu/bg.png", KestTestImages::MakeQuadrantPng(128, 128));
    Write("PlatformSpecific/1024x768/UI/x.png", KestTestImages::MakeQuadrantPng(16, 16));
    Write("Fonts/a.png", KestTestImages::MakeQuadrantPng(32, 32));
    Write("loose.png", KestTestImages::MakeQuadrantPng(8, 8));
    const std::string memoryPng = KestTestImages::MakeQuadrantPng(32, 16);
    ASSERT_NE(Textures().GetResource("test", "UI/Menu/bg.png"), nullptr);
    ASSERT_NE(Textures().GetResource("test", "PlatformSpecific/1024x768/UI/x.png"), nullptr);
    ASSERT_NE(Textures().GetResource("test", "Fonts/a.png"), nullptr);
    ASSERT_NE(Textures().GetResource("test", "loose.png"), nullptr);
    ASSERT_NE(Textures().GetResourceFromMemory("test", memoryPng.data(), int(memoryPng.size())), nullptr);
    // Asked of the renderer, as the engine asks for it.
    EXPECT_EQ(m_Graphics->DumpTextureUsage(), 1);

    char memoryName[64];
    std::snprintf(memoryName, sizeof(memoryName), "Addr:%p Size:%d", static_cast<const void*>(memoryPng.data()),
                  int(memoryPng.size()));
    const std::string expected = std::string("64 KB - UI/Menu/bg.png (128x128, 32bpp, NearestNeighbour)\r\n") +
                                 " 4 KB - Fonts/a.png (32x32, 32bpp, NearestNeighbour)\r\n" + " 2 KB - " +
                                 memoryName + " (32x16, 32bpp, NearestNeighbour)\r\n" +
                                 " 1 KB - PlatformSpecific/1024x768/UI/x.png (16x16, 32bpp, NearestNeighbour)\r\n" +
                                 " 0 KB - loose.png (8x8, 32bpp, NearestNeighbour)\r\n"
                                 "\r\n"
                                 "Summary\r\n"
                                 "-------\r\n"
                                 "\r\n"
                                 "65 KB - UI\r\n"
                                 " 4 KB - Fonts\r\n"
                                 " 2 KB - Memory\r\n"
                                 " 0 KB - Loose\r\n"
                                 "\r\n"
                                 "Total\r\n"
                                 "-----\r\n"
                                 "\r\n"
                                 "71 KB\r\n";
    bool found = false;
    EXPECT_EQ(KestReadFile(m_Dir / "ResourceUsage.txt", &found), expected);
    EXPECT_TRUE(found);
}

TEST_F(OpenGLTextureTest, MemoryNamesAreMadeOnlyForMemoryBlocks)
{
    // 4096 bytes: the picture, then bytes the decoder never reaches.
    std::string png = KestTestImages::MakeQuadrantPng(4, 4);
    ASSERT_LT(png.size(), 4096u);
    png.resize(4096, '\0');
    OpenGLTexture* texture = Textures().GetResourceFromMemory("test", png.data(), int(png.size()));
    ASSERT_NE(texture, nullptr);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Addr:%p Size:4096", static_cast<const void*>(png.data()));
    EXPECT_STREQ(texture->GetName(), expected);
    // Reloading reads the same block back from the name.
    EXPECT_EQ(Textures().ReloadAll(0), 1);
    EXPECT_EQ(texture->GetLoadState(), int(kResourceLoadReady));
    EXPECT_EQ(*texture->GetMemoryUsage(), 2u * 64u);
    ExpectQuadrants(Draw(texture->GetTextureInfo().GLTextureId.load()));
    // The same block again is the same texture.
    EXPECT_EQ(Textures().GetResourceFromMemory("test", png.data(), int(png.size())), texture);

    // The same kind of text from data names a file, never memory: it is refused cleanly.
    char forged[64];
    std::snprintf(forged, sizeof(forged), "Addr:%p Size:%d", static_cast<const void*>(png.data() + 1), 16);
    EXPECT_EQ(Textures().GetResource("test", forged), nullptr);
    EXPECT_EQ(Textures().GetNumber(), 1);
}

TEST_F(OpenGLTextureTest, DestroyingTheGraphicsSystemLeavesHandlesEmpty)
{
    Write("tex/a.png", KestTestImages::MakeQuadrantPng(4, 4));
    KestTextureHandle handle;
    ASSERT_EQ(handle.Load("tex/a.png"), 1);
    ASSERT_NE(handle.GetResource(), nullptr);
    m_Engine.reset();
    m_Graphics.reset();
    EXPECT_EQ(handle.GetResource(), nullptr);
    EXPECT_EQ(handle.GetTextureInfo(), nullptr);
    EXPECT_EQ(GfxBytes(), 0);
    // The renderer is gone: set up a new one for the fixture's tear-down.
    m_Graphics.reset(new PlatformGraphics());
}

// ---------------------------------------------------------------------------
// Build and destroy order of the platform's managers
// ---------------------------------------------------------------------------

namespace
{
std::vector<std::string> g_ManagerEvents;

template <int Slot>
class OrderedManager : public KestResourceManager
{
public:
    OrderedManager() : KestResourceManager(kNames[Slot], kKeyName) { g_ManagerEvents.push_back(std::string("+") + kNames[Slot]); }
    ~OrderedManager() override { g_ManagerEvents.push_back(std::string("-") + kNames[Slot]); }
    static KestResourceManager* Make() { return new OrderedManager<Slot>(); }

protected:
    KestResourceBase* CreateResource() override { return nullptr; }

private:
    static constexpr const char* kNames[8] = {"texture", "sprite", "primitive", "font",
                                              "tileMap", "mesh",   "skeleton",  "skyBox"};
};
} // namespace

TEST(IPhoneGraphicsResources, BuildInOrderAndDestroyInReverse)
{
    g_ManagerEvents.clear();
    IPhoneGraphicsManagerFactories factories = {OrderedManager<0>::Make, OrderedManager<1>::Make,
                                                OrderedManager<2>::Make, OrderedManager<3>::Make,
                                                OrderedManager<4>::Make, OrderedManager<5>::Make,
                                                OrderedManager<6>::Make, OrderedManager<7>::Make};
    {
        IPhoneGraphicsResources resources(&factories);
        for (int slot = 0; slot < IPhoneGraphicsResources::kSlotCount; ++slot)
            EXPECT_NE(resources.GetManager(slot), nullptr);
        EXPECT_EQ(resources.GetManager(8), nullptr);
        EXPECT_EQ(resources.GetManager(-1), nullptr);
    }
    EXPECT_EQ(g_ManagerEvents,
              std::vector<std::string>({"+texture", "+sprite", "+primitive", "+font", "+tileMap", "+mesh", "+skeleton",
                                        "+skyBox", "-skyBox", "-skeleton", "-mesh", "-tileMap", "-font", "-primitive",
                                        "-sprite", "-texture"}));

    // The platform's own: the texture manager, as the renderer's texture slot and frame step.
    IPhoneGraphicsResources platform;
    ASSERT_NE(platform.GetTextureManager(), nullptr);
    EXPECT_STREQ(platform.GetManager(IPhoneGraphicsResources::kTexture)->GetName(), "TextureManager");
    EXPECT_NE(platform.GetTextureUploads(), nullptr);
}
