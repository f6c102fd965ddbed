#include "KestEngine/IPhoneEngine/Core/EAGLView.h"

#include "Support/KestGLTestContext.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace
{
// ---------------------------------------------------------------------------
// Orientation fix-ups
// ---------------------------------------------------------------------------

TEST(EAGLViewFixPosTest, PointsBecomeEnginePixelsPerOrientation)
{
    struct Case
    {
        int orientation;
        float scale;
        float x, y;
        float wantX, wantY;
    };
    // A 480 x 320 point view; with scale 2 the colour buffer is twice as large.
    const Case cases[] = {
        {3, 2.0f, 10.0f, 20.0f, 40.0f, 20.0f},   // exchange after scaling
        {1, 1.0f, 10.0f, 20.0f, 10.0f, 620.0f},  // backing height 640 below
        {4, 1.0f, 10.0f, 20.0f, 10.0f, 620.0f},
        {2, 1.0f, 10.0f, 20.0f, 950.0f, 20.0f},  // backing width 960 below
        {0, 2.0f, 10.0f, 20.0f, 20.0f, 40.0f},   // no orientation: only the scale
        {7, 1.0f, 10.0f, 20.0f, 10.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        float x = c.x, y = c.y;
        FixPosForOrientation(c.orientation, c.scale, 960, 640, &x, &y);
        EXPECT_FLOAT_EQ(x, c.wantX) << "orientation " << c.orientation;
        EXPECT_FLOAT_EQ(y, c.wantY) << "orientation " << c.orientation;
    }
}

TEST(EAGLViewFixPosTest, WindowPointsComeOutAsBottomLeftEnginePixelsInEveryOrientation)
{
    const float viewWidth = 480.0f, viewHeight = 320.0f;
    const float points[][2] = {{0.0f, 0.0f}, {10.0f, 20.0f}, {479.0f, 1.0f}, {240.5f, 319.0f}};
    for (float scale : {1.0f, 2.0f})
    {
        int backingWidth = int(viewWidth * scale), backingHeight = int(viewHeight * scale);
        for (int orientation = 0; orientation <= 4; ++orientation)
        {
            for (const float* p : points)
            {
                float x = 0.0f, y = 0.0f;
                WindowPointToViewPoint(orientation, p[0], p[1], viewWidth, viewHeight, &x, &y);
                FixPosForOrientation(orientation, scale, backingWidth, backingHeight, &x, &y);
                EXPECT_FLOAT_EQ(x, p[0] * scale) << "orientation " << orientation << " scale " << scale;
                EXPECT_FLOAT_EQ(y, (viewHeight - p[1]) * scale) << "orientation " << orientation << " scale " << scale;
            }
        }
    }
}

TEST(EAGLViewExtensionTest, ExtensionNamesMatchWholeWordsOnly)
{
    const char* list = "GL_OES_draw_texture GL_EXT_discard_framebuffer_x GL_OES_framebuffer_object";
    EXPECT_TRUE(EAGLView::ExtensionListHas(list, "GL_OES_draw_texture"));
    EXPECT_TRUE(EAGLView::ExtensionListHas(list, "GL_OES_framebuffer_object"));
    EXPECT_FALSE(EAGLView::ExtensionListHas(list, "GL_EXT_discard_framebuffer"));
    EXPECT_FALSE(EAGLView::ExtensionListHas(list, "GL_OES_draw"));
    EXPECT_FALSE(EAGLView::ExtensionListHas(list, ""));
    EXPECT_FALSE(EAGLView::ExtensionListHas(nullptr, "GL_OES_draw_texture"));
}

// ---------------------------------------------------------------------------
// The view on a headless surface
// ---------------------------------------------------------------------------

class EAGLViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KestResetShellState();
        Game().Install();
        IPhoneEngineSetup setup;
        setup.audio = &m_Audio;
        setup.clock = &m_Clock;
        m_Engine = new KestRecordingEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(m_Bundle.Path().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Bundle.Path().c_str());
    }
    void TearDown() override
    {
        delete m_Engine;
        KestResetShellState();
    }
    KestTestGame& Game() { return KestTestGame::Get(); }

    KestTempDir m_Bundle;
    KestTestAudioSystem m_Audio;
    KestManualClock m_Clock;
    KestRecordingEngine* m_Engine = nullptr;
};

/// Paints the bottom-left 8 x 8 pixels red, as a game's frame would draw.
void PaintCorner()
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(EAGLViewTest, FirstViewStartsTheEngineAndDrawsTheGameBetweenClearAndPresent)
{
    KestHeadlessSurface surface(2.0f);
    EAGLView view;
    view.SetCaptureFrames(true);
    Game().m_OnTick = PaintCorner;
    if (!view.InitWithFrame(&surface, 48, 32))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";

    // The engine started with the colour buffer's pixel size, then one frame was drawn.
    EXPECT_EQ(m_Engine->GetScreenWidth(), 96);
    EXPECT_EQ(m_Engine->GetScreenHeight(), 64);
    EXPECT_EQ(view.GetBackingWidth(), 96);
    EXPECT_FLOAT_EQ(m_Engine->GetGraphics()->GetContentScale(), 2.0f);
    EXPECT_EQ(Game().m_Inits, 1);
    EXPECT_EQ(Game().m_Ticks, 1);
    EXPECT_EQ(view.GetFramesDrawn(), 1);

    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
    ASSERT_EQ(width, 96);
    ASSERT_EQ(height, 64);
    EXPECT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{255, 0, 0, 255}));
    EXPECT_EQ(KestPixelAt(pixels, width, 50, 40), (KestRGBA{0, 0, 0, 255}));

    // The next frame starts from a cleared buffer.
    Game().m_OnTick = nullptr;
    view.DrawView();
    ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
    EXPECT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{0, 0, 0, 255}));
    EXPECT_EQ(Game().m_Ticks, 2);

    // A second view does not start the engine again.
    KestHeadlessSurface other;
    EAGLView second;
    ASSERT_TRUE(second.InitWithFrame(&other, 16, 16));
    EXPECT_EQ(Game().m_Inits, 1);
    EXPECT_EQ(m_Engine->GetScreenWidth(), 96);
    EXPECT_EQ(Game().m_Ticks, 3);
}

// A window seen while the engine is paused keeps the last picture drawn (a paused engine draws
// almost nothing), dimmed to show it is paused, on the timer's frames and when the window
// system asks for a redraw, which runs nothing of the game. (The "Paused" sign over its middle
// is judged in KestSDLShellTest; the points looked at here lie outside it.)
TEST_F(EAGLViewTest, APausedViewKeepsShowingItsLastPicture)
{
    KestHeadlessSurface surface;
    EAGLView view;
    view.SetCaptureFrames(true);
    view.SetKeepPicture(true);
    // The game paints its corner only while it runs.
    Game().m_OnTick = [this] {
        if (!m_Engine->IsPaused())
            PaintCorner();
    };
    if (!view.InitWithFrame(&surface, 48, 32))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    view.DrawView();
    ASSERT_TRUE(view.HasHeldPicture());
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
    ASSERT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{255, 0, 0, 255}));

    const unsigned char dimmedRed = static_cast<unsigned char>(255.0f * kPausedPictureBrightness + 0.5f);
    EngineSetPaused(1);
    const int ticks = Game().m_Ticks;
    for (int frame = 0; frame < 3; ++frame)
    {
        view.DrawView();  // the inactive timer's frames: the engine's paused frame runs
        ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
        EXPECT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{dimmedRed, 0, 0, 255})) << frame;
        EXPECT_EQ(KestPixelAt(pixels, width, 40, 30), (KestRGBA{0, 0, 0, 255})) << frame;
    }
    EXPECT_EQ(Game().m_Ticks, ticks + 3);

    // Something else drew over the window: the redraw puts the picture back, the game not run.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(view.RedrawPicture());
    ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
    EXPECT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{dimmedRed, 0, 0, 255}));
    EXPECT_EQ(KestPixelAt(pixels, width, 40, 30), (KestRGBA{0, 0, 0, 255}));
    EXPECT_EQ(Game().m_Ticks, ticks + 3);

    // Running again, the game draws its own frames.
    EngineSetPaused(0);
    Game().m_OnTick = nullptr;
    view.DrawView();
    ASSERT_TRUE(view.GetCapturedFrame(pixels, &width, &height));
    EXPECT_EQ(KestPixelAt(pixels, width, 2, 2), (KestRGBA{0, 0, 0, 255}));

    // A view that keeps no picture has none to show.
    KestHeadlessSurface other;
    EAGLView plain;
    ASSERT_TRUE(plain.InitWithFrame(&other, 16, 16));
    EXPECT_FALSE(plain.HasHeldPicture());
    EXPECT_FALSE(plain.RedrawPicture());
}

TEST_F(EAGLViewTest, TouchesArriveInEnginePixelsAfterTheFixUp)
{
    KestHeadlessSurface surface(2.0f);
    EAGLView view;
    if (!view.InitWithFrame(&surface, 48, 32))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    view.SetOrientation(3);
    KestViewTouch touch = {"t", 10.0f, 20.0f};
    view.TouchesBegan(&touch, 1);
    TouchRecord record;
    m_Engine->GetIOSystem()->GetTouch(&record, 0);
    EXPECT_EQ(record.x, 40.0f);
    EXPECT_EQ(record.y, 20.0f);
    EXPECT_EQ(record.down, 1);
    view.TouchesCancelled(&touch, 1);
    m_Engine->GetIOSystem()->GetTouch(&record, 0);
    EXPECT_EQ(record.down, 0);
}

/// A platform that cannot give a GL context.
class NoContextSurface : public KestGLSurface
{
public:
    bool CreateContext(int, int) override { return false; }
    bool MakeCurrent() override { return false; }
    void ReleaseContext() override { ++m_Releases; }
    unsigned int GetFramebuffer() override { return 0; }
    void GetDrawableSize(int* width, int* height) override { *width = *height = 0; }
    float GetContentScale() override { return 1.0f; }
    void Present() override {}
    int m_Releases = 0;
};

TEST_F(EAGLViewTest, WithoutAContextTheViewFailsAndTheEngineDoesNotStart)
{
    NoContextSurface surface;
    EAGLView view;
    EXPECT_FALSE(view.InitWithFrame(&surface, 480, 320));
    EXPECT_FALSE(m_Engine->IsStarted());
    EXPECT_EQ(Game().m_Inits, 0);
    view.DrawView();
    EXPECT_EQ(view.GetFramesDrawn(), 0);
    EXPECT_EQ(Game().m_Ticks, 0);
}
} // namespace
