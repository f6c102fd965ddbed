// kest-test: own-program
// The program's window resized from outside under a window manager (as a tiling one does, or
// the player): at every size the game's picture fills the window at the game's aspect, centred,
// black bars beside it and nothing else; playing and paused; and a window made small again
// comes back whole. Read back from the window over X at both built-in screen sizes.
// (Xlib's macros would clash with the other test files of the folder: a program of its own.)

// GoogleTest before Xlib, whose macros (None, Bool) it would not survive.
#include <gtest/gtest.h>

#include "Main/XWindowSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestXvfb.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
#if defined(KEST_TEST_X11)
/// Where the picture of pictureWidth x pictureHeight should lie in a window of the given size.
struct ExpectedRect
{
    int x, y, width, height;
};
ExpectedRect FitInto(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight)
{
    const double scale = std::min(double(windowWidth) / pictureWidth, double(windowHeight) / pictureHeight);
    ExpectedRect rect;
    rect.width = int(pictureWidth * scale + 0.5);
    rect.height = int(pictureHeight * scale + 0.5);
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

int Channel(unsigned long pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

/// What is wrong with the window's picture for the game's own picture (empty: nothing): the
/// bars must be black to the last pixel, and the picture, taken in cells, must be the game's
/// scaled to the fitted place (a clipped, doubled or offset picture, or noise, fails).
std::string JudgeFittedPicture(const WindowPicture& window, const WindowPicture& game)
{
    if (window.pixels.empty() || game.pixels.empty())
        return "no picture read back";
    const ExpectedRect rect = FitInto(window.width, window.height, game.width, game.height);
    // A pixel's width around the picture's edges may hold a blend of bar and picture.
    const int margin = 2;
    int lit = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
        {
            const bool bar = x < rect.x - margin || x >= rect.x + rect.width + margin || y < rect.y - margin ||
                             y >= rect.y + rect.height + margin;
            if (bar && (window.pixels[size_t(y) * window.width + x] & 0xFFFFFF) != 0)
                ++lit;
        }
    if (lit > 0)
        return std::to_string(lit) + " pixels of the bars are not black";
    // 12 x 8 cells of the game's picture against the same cells of the window's.
    const int columns = 12, rows = 8;
    int wrong = 0;
    std::string first;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            double gameMean[3] = {0, 0, 0}, windowMean[3] = {0, 0, 0};
            int gameCount = 0, windowCount = 0;
            // The inner part of each cell: its edges move by a pixel with the scaling.
            for (int y = row * game.height / rows + 2; y < (row + 1) * game.height / rows - 2; ++y)
                for (int x = column * game.width / columns + 2; x < (column + 1) * game.width / columns - 2; ++x)
                {
                    const unsigned long pixel = game.pixels[size_t(y) * game.width + x];
                    for (int c = 0; c < 3; ++c)
                        gameMean[c] += Channel(pixel, 16 - 8 * c);
                    ++gameCount;
                }
            const int x0 = rect.x + (column * rect.width / columns) + 1 + rect.width / (columns * 12);
            const int x1 = rect.x + ((column + 1) * rect.width / columns) - 1 - rect.width / (columns * 12);
            const int y0 = rect.y + (row * rect.height / rows) + 1 + rect.height / (rows * 12);
            const int y1 = rect.y + ((row + 1) * rect.height / rows) - 1 - rect.height / (rows * 12);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const unsigned long pixel = window.pixels[size_t(y) * window.width + x];
                    for (int c = 0; c < 3; ++c)
                        windowMean[c] += Channel(pixel, 16 - 8 * c);
                    ++windowCount;
                }
            if (gameCount == 0 || windowCount == 0)
                continue;
            double worst = 0.0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(gameMean[c] / gameCount - windowMean[c] / windowCount));
            if (worst > 16.0)
            {
                if (wrong++ == 0)
                    first = "cell (" + std::to_string(column) + ", " + std::to_string(row) + ") is off by " +
                            std::to_string(int(worst)) + " levels";
            }
        }
    if (wrong > 4)
        return std::to_string(wrong) + " of " + std::to_string(columns * rows) +
               " cells of the picture are not the game's; " + first;
    return std::string();
}

/// Resizes the program's window as a user's tool does (to the screen's corner, so that all of
/// it can be read back) and waits until the server has it at that size and the program has
/// drawn into it (frames: how many drawings to wait for).
bool ResizeAndWait(Display* display, Window game, FrameCounter& frames, int width, int height, int framesToWait)
{
    XMoveResizeWindow(display, game, 0, 0, unsigned(width), unsigned(height));
    XSync(display, False);
    for (int step = 0; step < kSafetySteps; ++step)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, game, &attributes) && attributes.width == width &&
            attributes.height == height)
            return frames.WaitFor(framesToWait);
        usleep(kStep);
    }
    return false;
}
#endif

struct ScreenSize
{
    int width, height;
};

class WindowResizeTest : public ::testing::TestWithParam<ScreenSize>
{
};

TEST_P(WindowResizeTest, ThePictureFillsTheWindowAtTheGamesAspectAtEverySize)
{
    if (access(kWindowManager, X_OK) != 0)
        GTEST_SKIP() << "twm is not installed (tools/setup.sh installs it)";
#if !defined(KEST_TEST_X11)
    GTEST_SKIP() << "built without Xlib and its Damage extension (tools/setup.sh installs libxdamage-dev)";
#else
    const ScreenSize size = GetParam();
    GameUnderWindowManager run("1600x1200x24");
    if (!run.CanShowWindows())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string started = run.Start({"--width", std::to_string(size.width), "--height", std::to_string(size.height)});
    ASSERT_EQ(started, "");
    Display* display = run.XDisplay();
    const Window game = run.Game();
    FrameCounter& frames = run.Frames();
    const std::string& output = run.OutputPath();
    // The window goes to the screen's corner first, where every later size keeps the pointer in
    // it: where X's focus follows the pointer, a pointer left outside a window made smaller would
    // take the keys away and pause the game.
    ASSERT_TRUE(ResizeAndWait(display, game, frames, size.width, size.height, 1)) << PictureFileText(output);
    XWarpPointer(display, None, game, 0, 0, 0, 0, 10, 10);
    XSetInputFocus(display, game, RevertToParent, CurrentTime);
    ASSERT_TRUE(frames.WaitFor(60)) << PictureFileText(output);
    const WindowPicture first = ReadPicture(display, game);
    ASSERT_EQ(first.width, size.width);
    ASSERT_EQ(first.height, size.height);
    ASSERT_GT(first.MeanBrightness(), 10.0) << "the first screen is black already";

    // Larger (wider than the game's aspect), smaller (taller), odd sizes both ways, and back.
    const ScreenSize playing[] = {{size.width * 3 / 2 + 37, size.height * 3 / 2 - 11},
                                  {size.width / 2 - 3, size.height * 3 / 4 + 1},
                                  {size.width + 1, size.height + 7},
                                  {size.width * 5 / 4 + 3, size.height / 3 + 1}};
    for (const ScreenSize& to : playing)
    {
        ASSERT_TRUE(ResizeAndWait(display, game, frames, to.width, to.height, 10))
            << "no frames at " << to.width << " x " << to.height << ":\n"
            << PictureFileText(output);
        EXPECT_EQ(JudgeFittedPicture(ReadPicture(display, game), first), "")
            << "playing, at " << to.width << " x " << to.height << ":\n" << PictureFileText(output);
    }
    ASSERT_TRUE(ResizeAndWait(display, game, frames, size.width, size.height, 10)) << PictureFileText(output);
    const WindowPicture back = ReadPicture(display, game);
    EXPECT_GE(back.ShareLike(first), 0.97) << "the window made its own size again does not show the whole picture";

    // Paused: the focus goes to another window; the kept picture is fitted the same way.
    // Far from the game's window, whose every size lies in the screen's top-left corner.
    const Window other = OwnWindow(display, 1450, 1050, 120, 100, 0x3070B0);
    ASSERT_TRUE(FocusAway(display, other, output)) << "the game did not see the focus go:\n" << PictureFileText(output);
    ASSERT_TRUE(frames.WaitFor(1)) << PictureFileText(output);
    // What the paused window shows at the game's own size: its last picture dimmed under the
    // "Paused" sign, once the server has it.
    WindowPicture kept = ReadPicture(display, game);
    for (int step = 0; step < kSafetySteps && !JudgePausedPicture(kept, back).empty(); ++step)
    {
        usleep(kStep);
        kept = ReadPicture(display, game);
    }
    ASSERT_EQ(JudgePausedPicture(kept, back), "") << "the window is not seen paused:\n" << PictureFileText(output);
    const ScreenSize pausedSizes[] = {{size.width * 3 / 2 - 19, size.height * 3 / 2 + 29},
                                      {size.width / 3 + 2, size.height / 2 - 5}};
    for (const ScreenSize& to : pausedSizes)
    {
        ASSERT_TRUE(ResizeAndWait(display, game, frames, to.width, to.height, 1))
            << "no paused drawing at " << to.width << " x " << to.height << ":\n"
            << PictureFileText(output);
        EXPECT_EQ(JudgeFittedPicture(ReadPicture(display, game), kept), "")
            << "paused, at " << to.width << " x " << to.height;
    }
    ASSERT_TRUE(ResizeAndWait(display, game, frames, size.width, size.height, 1)) << PictureFileText(output);
    EXPECT_GE(ReadPicture(display, game).ShareLike(kept), 0.97)
        << "the paused window made its own size again does not show the whole picture";
    XDestroyWindow(display, other);
#endif
}

INSTANTIATE_TEST_SUITE_P(BuiltInSizes, WindowResizeTest, ::testing::Values(ScreenSize{480, 320}, ScreenSize{960, 640}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
} // namespace
