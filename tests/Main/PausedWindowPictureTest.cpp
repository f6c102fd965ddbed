// kest-test: own-program
// The program in a window beside another under a window manager without a compositor: with
// the focus elsewhere the game pauses, and its window keeps showing the game's last picture
// through the paused frames and after another window has covered part of it and gone.
// A window that opens without the focus is paused the same way until it has it.
// (Xlib's macros would clash with the other test files of the folder: a program of its own.)

// GoogleTest before Xlib, whose macros (None, Bool) it would not survive.
#include <gtest/gtest.h>

#include "Main/XWindowSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestXvfb.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
#if defined(KEST_TEST_X11)
// Paused frames come every 2 s of the program's timer: five are the ten seconds a player
// spends in another window.
const int kPausedFrames = 5;
#endif

TEST(PausedWindowPictureTest, TheWindowShowsThePausedGameThroughItsFramesAndAnExpose)
{
    if (access(kWindowManager, X_OK) != 0)
        GTEST_SKIP() << "twm is not installed (tools/setup.sh installs it): the window cannot be shown beside another";
#if !defined(KEST_TEST_X11)
    GTEST_SKIP() << "built without Xlib and its Damage extension (tools/setup.sh installs libxdamage-dev)";
#else
    GameUnderWindowManager run("800x600x24");
    if (!run.CanShowWindows())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(run.Start({}), "");
    Display* display = run.XDisplay();
    const Window root = DefaultRootWindow(display);
    const Window game = run.Game();
    FrameCounter& frames = run.Frames();
    const std::string& output = run.OutputPath();

    // The game has the focus and runs; its picture settles.
    XSetInputFocus(display, game, RevertToParent, CurrentTime);
    ASSERT_TRUE(frames.WaitFor(60)) << PictureFileText(output);
    const WindowPicture before = ReadPicture(display, game);
    ASSERT_GT(before.MeanBrightness(), 10.0) << "the first screen is black already";

    // The focus goes to another window beside the game, the pointer with it (the window
    // manager focuses what the pointer enters).
    const Window other = OwnWindow(display, 0, 0, 120, 100, 0x3070B0);
    ASSERT_TRUE(FocusAway(display, other, output)) << "the game did not see the focus go:\n" << PictureFileText(output);
    ASSERT_TRUE(frames.WaitFor(kPausedFrames)) << PictureFileText(output);

    // A window comes over part of the game for a paused frame and goes: what it uncovers is
    // drawn again.
    XWindowAttributes place;
    ASSERT_TRUE(XGetWindowAttributes(display, game, &place));
    int gameX = 0, gameY = 0;
    Window child = 0;
    XTranslateCoordinates(display, game, root, 0, 0, &gameX, &gameY, &child);
    const Window cover =
        OwnWindow(display, gameX + place.width / 4, gameY + place.height / 4, unsigned(place.width / 2),
                  unsigned(place.height / 2), 0xFF00FF);
    ASSERT_TRUE(frames.WaitFor(1)) << PictureFileText(output);
    XUnmapWindow(display, cover);
    XSync(display, False);
    ASSERT_TRUE(frames.WaitFor(1)) << PictureFileText(output);

    const WindowPicture after = ReadPicture(display, game);
    EXPECT_NEAR(after.MeanBrightness(), before.MeanBrightness(), 0.1 * before.MeanBrightness())
        << "the paused window's picture is not the game's (mean brightness " << after.MeanBrightness() << ", was "
        << before.MeanBrightness() << ")";
    EXPECT_GE(after.ShareLike(before), 0.9) << "the paused window's picture is not the game's";
    XDestroyWindow(display, cover);
    XDestroyWindow(display, other);
#endif
}

// A window that opens with the focus elsewhere (the pointer on another window, which a window
// manager that focuses what the pointer enters keeps focused) is paused as one that lost the
// focus, and goes on at full pace once it has the focus.
TEST(PausedWindowPictureTest, AWindowOpenedWithoutTheFocusIsPausedUntilItHasIt)
{
    if (access(kWindowManager, X_OK) != 0)
        GTEST_SKIP() << "twm is not installed (tools/setup.sh installs it)";
#if !defined(KEST_TEST_X11)
    GTEST_SKIP() << "built without Xlib and its Damage extension (tools/setup.sh installs libxdamage-dev)";
#else
    GameUnderWindowManager run("1600x1200x24");
    if (!run.CanShowWindows())
        GTEST_SKIP() << "Xvfb is not installed";
    Display* display = run.Connect();
    ASSERT_NE(display, nullptr);
    // Far from the game's window, which opens in the screen's top-left corner.
    const Window other = OwnWindow(display, 1450, 1050, 120, 100, 0x3070B0);
    // A window manager of today names itself on the root window; SDL gives a new window the
    // focus itself only where none does (twm does not), and such a manager leaves the focus
    // where the pointer is.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window holder : {DefaultRootWindow(display), other})
        XChangeProperty(display, holder, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&other), 1);
    XWarpPointer(display, None, other, 0, 0, 0, 0, 10, 10);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(run.Start({}), "");
    const std::string& output = run.OutputPath();
    ASSERT_TRUE(WaitForOutput(output, "applicationWillResignActive"))
        << "the game runs without the focus:\n" << run.Output();
    EXPECT_NE(run.Output().find("The window opened without the focus"), std::string::npos) << run.Output();

    // With the focus it goes on drawing.
    XWarpPointer(display, None, run.Game(), 0, 0, 0, 0, 10, 10);
    XSetInputFocus(display, run.Game(), RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(run.Frames().WaitFor(60)) << "the game did not go on with the focus:\n" << run.Output();
    XDestroyWindow(display, other);
#endif
}
} // namespace
