/*
 * Checks off-screen OpenGL ES 1.1 contexts by drawing known colours and comparing the pixels read
 * back. A context has to be created before it can draw, read or save, and a test skips itself when
 * the machine cannot supply one. Contexts share one EGL display for the process, which opens with
 * the first and closes with the last, so several tests watch how contexts affect one another.
 * Pixel rows count from the bottom as in GL, while the saved PNG counts from the top.
 */
#include "Platform/KestHeadlessGL.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Alpha is 255 in each, matching the alpha of 1 that the tests clear and draw with.
const KestRGBA kRed = {255, 0, 0, 255};
const KestRGBA kGreen = {0, 255, 0, 255};
const KestRGBA kBlue = {0, 0, 255, 255};
const KestRGBA kWhite = {255, 255, 255, 255};

// Draws with GL ES 1.1 client arrays into a 64 x 32 buffer: a red triangle in the
// lower left, a green quad with a per-vertex colour array in the upper right and,
// below it, a near white quad that a later far magenta quad must not cover.
void DrawScene(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps one unit to one pixel with the origin at the bottom left, so the vertex coordinates
    // below are pixel positions.
    glOrthof(0.0f, (float)width, 0.0f, (float)height, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // glClear obeys the depth mask, so writing must be on before the depth buffer is cleared.
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnableClientState(GL_VERTEX_ARRAY);
    // The long edge runs from (30, 2) to (2, 30), along x + y = 32. The point (5, 5) sums to 10
    // and lies inside; (28, 28) sums to 56 and lies outside.
    const GLfloat triangle[] = {2, 2, 30, 2, 2, 30};
    // GL keeps only the pointer and reads the array during the draw call, so the array has to stay
    // alive until then.
    glVertexPointer(2, GL_FLOAT, 0, triangle);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    const GLfloat quad[] = {34, 18, 62, 18, 34, 30, 62, 30};
    const GLubyte colours[] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Left enabled, the array would override glColor4f for the quads that follow. The current
    // colour is undefined after a draw with a colour array, so it is set again before the next
    // one.
    glDisableClientState(GL_COLOR_ARRAY);

    // With glOrthof(..., -1, 1) a vertex z of 0.5 lies nearer than -0.5.
    const GLfloat nearQuad[] = {34, 2, 0.5f, 62, 2, 0.5f, 34, 12, 0.5f, 62, 12, 0.5f};
    // The projection turns z = 0.5 into a depth of 0.25 and z = -0.5 into 0.75. GL_LESS then
    // rejects this quad wherever the near one has been drawn, though it is drawn later.
    const GLfloat farQuad[] = {34, 2, -0.5f, 62, 2, -0.5f, 34, 12, -0.5f, 62, 12, -0.5f};
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertexPointer(3, GL_FLOAT, 0, nearQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    glVertexPointer(3, GL_FLOAT, 0, farQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The arrays are locals, so none may stay enabled once the function returns.
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Runs each of its tests once per way of holding the colour buffer: a pbuffer or a framebuffer
// object.
class KestHeadlessGLBuffers : public ::testing::TestWithParam<KestHeadlessGL::ColourBuffer>
{
};

// The process id keeps test programs running at the same time from sharing a file. The caller
// removes what it writes.
std::string TempPath(const char* name)
{
    return ::testing::TempDir() + "KestHeadlessGLTest_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

TEST(KestHeadlessGL, FailsCleanlyWhenMesaHasNoDriver)
{
    // The display stays open while any context lives, and this needs it closed.
    if (KestHeadlessGL::IsDisplayOpen())
        GTEST_SKIP() << "the EGL display is already open in this process";

    // Mesa finds its drivers through this path; with none, EGL cannot initialise.
    const char* previous = getenv("LIBGL_DRIVERS_PATH");
    // Copied because setenv may invalidate the pointer; afterwards previous is only compared with
    // null.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("LIBGL_DRIVERS_PATH", "/nonexistent-mesa-drivers", 1);
    KestTestLog log;
    KestHeadlessGL gl;
    const bool created = gl.Create(4, 4);
    // Restored before any expectation is checked, so the broken path reaches neither the second
    // Create below nor later tests.
    if (previous != nullptr)
        setenv("LIBGL_DRIVERS_PATH", saved.c_str(), 1);
    else
        unsetenv("LIBGL_DRIVERS_PATH");

    EXPECT_FALSE(created);
    EXPECT_FALSE(gl.IsCreated());
    EXPECT_FALSE(KestHeadlessGL::IsDisplayOpen());
    EXPECT_STRNE(gl.GetFailureReason(), "");
    // One failure gives exactly one log entry.
    EXPECT_EQ(log.m_Entries.size(), 1u);
    EXPECT_TRUE(log.Contains("KestHeadlessGL: ")) << gl.GetFailureReason();
    std::vector<unsigned char> pixels;
    EXPECT_FALSE(gl.ReadPixels(pixels));

    // Nothing was left half set up: with the drivers back, the next context works.
    if (!gl.Create(4, 4))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << gl.GetFailureReason();
    EXPECT_TRUE(KestHeadlessGL::IsDisplayOpen());
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(gl.ReadPixels(pixels));
    EXPECT_EQ(KestPixelAt(pixels, 4, 1, 1), kGreen);
}

TEST_P(KestHeadlessGLBuffers, DrawsClientArraysAndReadsThePixelsBack)
{
    KestHeadlessGL gl;
    if (!gl.Create(64, 32, GetParam()))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << gl.GetFailureReason();
    // Exactly one of the two kinds is in use: a pbuffer leaves the framebuffer name at 0, and a
    // framebuffer object has a nonzero name.
    EXPECT_EQ(gl.UsesPbuffer(), GetParam() == KestHeadlessGL::kColourBufferPbuffer);
    EXPECT_EQ(gl.GetFramebuffer() != 0, GetParam() == KestHeadlessGL::kColourBufferFramebuffer);
    EXPECT_EQ(gl.GetWidth(), 64);
    EXPECT_EQ(gl.GetHeight(), 32);

    // Null here would mean that Create left no context current.
    const char* version = (const char*)glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1."), std::string::npos) << version;
    // Read before DrawScene sets its own viewport, so these numbers come from Create.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);

    DrawScene(64, 32);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<unsigned char> pixels;
    ASSERT_TRUE(gl.ReadPixels(pixels));
    // Four bytes per pixel with no padding between rows: 64 * 32 * 4 = 8192.
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    struct Probe { int x, y; KestRGBA want; };
    // The points (48, 24) and (48, 7) also settle the row order. In a buffer stored top row first
    // they would trade places, since 31 - 24 = 7, and green and white would be swapped.
    const Probe probes[] = {
        {5, 5, kRed},      // inside the triangle
        {28, 28, kBlue},   // beside the triangle's long edge
        {48, 24, kGreen},  // the quad drawn with a colour array, in the upper half
        {48, 15, kBlue},   // between the quads: rows count from the bottom
        {48, 7, kWhite},   // the far quad lost the depth test
        {0, 31, kBlue},
        {63, 0, kBlue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(KestPixelAt(pixels, 64, p.x, p.y), p.want) << "at " << p.x << ", " << p.y;
}

INSTANTIATE_TEST_SUITE_P(ColourBuffers, KestHeadlessGLBuffers,
                         ::testing::Values(KestHeadlessGL::kColourBufferPbuffer,
                                           KestHeadlessGL::kColourBufferFramebuffer),
                         [](const ::testing::TestParamInfo<KestHeadlessGL::ColourBuffer>& info) {
                             // The text becomes part of the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param == KestHeadlessGL::kColourBufferPbuffer ? "Pbuffer"
                                                                                                 : "Framebuffer");
                         });

TEST(KestHeadlessGL, SavesThePNGTopRowFirst)
{
    KestHeadlessGL gl;
    if (!gl.Create(16, 8))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << gl.GetFailureReason();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Green over the upper half only (GL rows 4..7).
    glEnable(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, so the second clear touches only rows 4 to 7 and leaves the
    // blue below.
    glScissor(0, 4, 16, 4);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = TempPath("frame.png");
    ASSERT_TRUE(gl.SavePNG(path.c_str()));

    png_image image;
    // libpng's simplified reader wants a zeroed structure with its version filled in before the
    // first call.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Chosen after the header is read and before the buffer is sized, because PNG_IMAGE_SIZE
    // depends on it: 16 * 8 * 4 = 512 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rows(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr)) << image.message;
    // The pixels are already in memory, so the file can go before the checks that might end the
    // test.
    remove(path.c_str());
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u);
    // The PNG is top-down: its first rows are GL's top rows.
    EXPECT_EQ(KestPixelAt(rows, 16, 3, 0), kGreen);
    // Rows 3 and 4 sit on either side of the colour change. GL row 4, the lowest green one,
    // becomes PNG row 8 - 1 - 4 = 3.
    EXPECT_EQ(KestPixelAt(rows, 16, 3, 3), kGreen);
    EXPECT_EQ(KestPixelAt(rows, 16, 3, 4), kBlue);
    EXPECT_EQ(KestPixelAt(rows, 16, 3, 7), kBlue);
}

TEST(KestHeadlessGL, ContextsLiveSideBySideAndOutliveEachOther)
{
    KestHeadlessGL a;
    if (!a.Create(8, 8))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << a.GetFailureReason();
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    std::vector<unsigned char> pixels;
    {
        KestHeadlessGL b;
        ASSERT_TRUE(b.Create(4, 2, KestHeadlessGL::kColourBufferFramebuffer)) << b.GetFailureReason();
        // Create made b current, so this clear lands in b and leaves a red.
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        ASSERT_TRUE(a.ReadPixels(pixels));  // switches to a's context
        EXPECT_EQ(KestPixelAt(pixels, 8, 7, 7), kRed);
        // Reading a left a current, so this call has to switch back to b by itself.
        ASSERT_TRUE(b.ReadPixels(pixels));
        ASSERT_EQ(pixels.size(), 4u * 2u * 4u);
        EXPECT_EQ(KestPixelAt(pixels, 4, 3, 1), kGreen);
        // Puts a in charge before b's destructor runs at the end of the block; that must not
        // disturb the current context.
        ASSERT_TRUE(a.MakeCurrent());
    }
    // Destroying b did not unbind a.
    ASSERT_TRUE(a.ReadPixels(pixels));
    EXPECT_EQ(KestPixelAt(pixels, 8, 0, 0), kRed);
    // No MakeCurrent is needed: the read above left a current, so the clear goes to a.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(a.ReadPixels(pixels));
    EXPECT_EQ(KestPixelAt(pixels, 8, 4, 4), kBlue);

    // Recreating in place replaces the old buffer.
    ASSERT_TRUE(a.Create(3, 5));
    EXPECT_EQ(a.GetWidth(), 3);
    ASSERT_TRUE(a.ReadPixels(pixels));
    // The size follows the new dimensions, 3 * 5 * 4 = 60 bytes, although the vector last held the
    // 8 x 8 image.
    EXPECT_EQ(pixels.size(), 3u * 5u * 4u);
}

TEST(KestHeadlessGL, TheLastContextOutEndsTheDriversThreadsAndTheNextStartsAfresh)
{
    // The baseline is taken before this test creates a context, so the driver threads its contexts
    // start are not counted in it.
    const std::vector<std::string> before = KestProcessThreadNamesBeforeARun();
    // The second round shows that the display can open again after it has closed, and that no
    // threads pile up from round to round.
    for (int round = 0; round < 2; ++round)
    {
        {
            KestHeadlessGL a;
            if (!a.Create(8, 8))
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << a.GetFailureReason();
            KestHeadlessGL b;
            ASSERT_TRUE(b.Create(4, 4)) << b.GetFailureReason();
            // The context created first goes first, so the display cannot depend on its first user
            // staying alive.
            a.Destroy();
            // b still holds the display, and draws on it.
            EXPECT_TRUE(KestHeadlessGL::IsDisplayOpen());
            ASSERT_TRUE(b.MakeCurrent());
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            std::vector<unsigned char> pixels;
            ASSERT_TRUE(b.ReadPixels(pixels));
            EXPECT_EQ(KestPixelAt(pixels, 4, 2, 2), kGreen) << "round " << round;
        }
        // With the last context gone the display closed, and the driver's threads
        // (llvmpipe rasterises and compiles on threads of its screen) ended with it.
        EXPECT_FALSE(KestHeadlessGL::IsDisplayOpen());
        // Only the number of threads is compared, and it is waited for. The names serve the
        // failure message.
        EXPECT_TRUE(KestWaitForProcessThreads(before.size()))
            << "round " << round << ": before " << KestJoinThreadNames(before) << "; now "
            << KestJoinThreadNames(KestProcessThreadNames());
    }
}

TEST(KestHeadlessGL, RefusesBadRequestsWithALogLine)
{
    KestTestLog log;
    KestHeadlessGL gl;
    struct Size { int width, height; };
    // Each entry has one bad dimension: zero, negative, or one above the maximum.
    const Size sizes[] = {{0, 8}, {8, 0}, {-1, 8}, {8, -5}, {KestHeadlessGL::kMaxSize + 1, 8}};
    for (const Size& s : sizes)
    {
        // Without this, the line logged for an earlier size would satisfy the check for the
        // present one.
        log.Clear();
        EXPECT_FALSE(gl.Create(s.width, s.height)) << s.width << " x " << s.height;
        EXPECT_FALSE(gl.IsCreated());
        EXPECT_TRUE(log.Contains("is not in 1..")) << s.width << " x " << s.height;
        EXPECT_STRNE(gl.GetFailureReason(), "");
    }

    log.Clear();
    std::vector<unsigned char> pixels(3, 7);
    EXPECT_FALSE(gl.MakeCurrent());
    EXPECT_FALSE(gl.ReadPixels(pixels));
    EXPECT_FALSE(gl.SavePNG(TempPath("never.png").c_str()));
    // The three calls without a context each add one line, and the Clear above makes the count
    // exact.
    EXPECT_EQ(log.m_Entries.size(), 3u);
    gl.Destroy();  // harmless without a context

    // The same object that refused the bad sizes must still accept a good one.
    if (!gl.Create(4, 4))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << gl.GetFailureReason();
    log.Clear();
    // The context is good here, so the failure comes from the missing folder.
    EXPECT_FALSE(gl.SavePNG("/nonexistent-folder/frame.png"));
    EXPECT_TRUE(log.Contains("cannot write PNG"));
    // A null or empty path is refused even with a live context.
    EXPECT_FALSE(gl.SavePNG(nullptr));
    EXPECT_FALSE(gl.SavePNG(""));
}
