// kest-test: own-program
// The program in a window beside another under a window manager without a compositor: with
// the focus elsewhere the game pauses, and its window shows that it is paused (the game's last
// picture dimmed, a "Paused" sign in its middle) through the paused frames and after another
// window has covered part of it and gone. A window that opens without the focus is paused the
// same way until it has it. A paused window comes back under a window manager whose focus
// follows the pointer without setting it (the window under the pointer has the keys) and under
// one that sets the focus, and a press on a paused window brings it back without acting on the
// game. The window's pixels are read back from the X server, as a screenshot takes them.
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
    // Seen paused at once, and through the paused frames.
    ASSERT_TRUE(frames.WaitFor(1)) << PictureFileText(output);
    EXPECT_EQ(JudgePausedPicture(ReadPicture(display, game), before), "") << "as the focus went";
    ASSERT_TRUE(frames.WaitFor(kPausedFrames)) << PictureFileText(output);
    EXPECT_EQ(JudgePausedPicture(ReadPicture(display, game), before), "") << "after " << kPausedFrames
                                                                          << " paused frames";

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

    EXPECT_EQ(JudgePausedPicture(ReadPicture(display, game), before), "") << "after an expose";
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
#if defined(KEST_TEST_X11)
/// The disclaimer's OK on the first screen, from the window's top-left corner, at the game's
/// 480 x 320.
const int kDisclaimerOkX = 240;
const int kDisclaimerOkY = 220;
/// What the program says as the disclaimer's OK takes it to the title menu.
const char kTitleMenuLoaded[] = "Content placement preload: title_screen";
const char kResigned[] = "applicationWillResignActive";
const char kPressNotATouch[] = "A press on the paused window is not a touch";

/// The game draws at its own pace: 60 frames come within a few seconds (a paused game draws one
/// every 2 s).
::testing::AssertionResult Runs(GameUnderWindowManager& run)
{
    if (run.Frames().WaitFor(60))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the game does not run:\n" << run.Output();
}
#endif

class PausedWindowComesBackTest : public ::testing::TestWithParam<TwmFocus>
{
};

// The window loses the keys (the focus goes elsewhere, the pointer with it) and shows that it is
// paused. The pointer comes back: under a window manager that sets the focus it gets it; under
// one whose focus follows the pointer without setting it, the window under the pointer has the
// keys and counts as focused. Either way the game goes on, its picture whole again. Then another
// window takes the focus with the pointer still over the game: a press on the paused window's
// OK brings the game back and is no touch (the first screen stays); the next press is one.
TEST_P(PausedWindowComesBackTest, APausedWindowComesBackAndAPressOnItDoesNotAct)
{
    if (access(kWindowManager, X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "twm or xdotool is not installed (tools/setup.sh installs them)";
#if !defined(KEST_TEST_X11)
    GTEST_SKIP() << "built without Xlib and its Damage extension (tools/setup.sh installs libxdamage-dev)";
#else
    const TwmFocus focus = GetParam();
    GameUnderWindowManager run("1600x1200x24", focus);
    if (!run.CanShowWindows())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(run.Start({}), "");
    Display* display = run.XDisplay();
    const Window game = run.Game();
    const std::string& output = run.OutputPath();
    // Far from the game's window, which opens in the middle of the screen.
    const Window other = OwnWindow(display, 1450, 1050, 120, 100, 0x3070B0);

    // Playing, with the keys: the first screen (the disclaimer) settles.
    XWarpPointer(display, None, game, 0, 0, 0, 0, 40, 40);
    XSetInputFocus(display, game, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(Runs(run));
    const WindowPicture playing = ReadPicture(display, game);
    ASSERT_GT(playing.MeanBrightness(), 10.0) << "the first screen is black";

    // The pointer leaves, and the keys with it: to the window under the pointer (PointerRoot)
    // where the focus follows it, to the window the manager sets it on otherwise.
    int resigned = CountInOutput(output, kResigned);
    XWarpPointer(display, None, other, 0, 0, 0, 0, 10, 10);
    if (focus == TwmFocus::kFollowsThePointer)
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    else
        XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(WaitForOutput(output, kResigned, ++resigned)) << "the game did not pause:\n" << run.Output();
    ASSERT_TRUE(run.Frames().WaitFor(1)) << run.Output();
    EXPECT_EQ(JudgePausedPicture(ReadPicture(display, game), playing), "") << "paused with the pointer away";

    // The pointer comes back over the game: the game goes on.
    XWarpPointer(display, None, game, 0, 0, 0, 0, 40, 40);
    XSync(display, False);
    ASSERT_TRUE(Runs(run)) << "the pointer back over the window";
    // The window manager (or the window, taking the focus offered) may then set the focus on the
    // window: it stays focused, not paused and resumed on the way.
    EXPECT_EQ(CountInOutput(output, kResigned), resigned) << "paused again as the focus came onto the window:\n"
                                                          << run.Output();
    EXPECT_GE(ReadPicture(display, game).ShareLike(playing), 0.9) << "the picture is not whole again";

    // Another window takes the keys while the pointer stays over the game: paused.
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(WaitForOutput(output, kResigned, ++resigned)) << "the game did not pause:\n" << run.Output();
    ASSERT_TRUE(run.Frames().WaitFor(1)) << run.Output();
    EXPECT_EQ(JudgePausedPicture(ReadPicture(display, game), playing), "") << "paused with the pointer over it";
    ASSERT_EQ(CountInOutput(output, kTitleMenuLoaded), 0) << "the title menu came before any press";

    // A press on the paused window's OK: the window asks for the keys and the game comes back,
    // but a press on a paused window must not act: the first screen stays.
    ASSERT_TRUE(ClickAt(run.DisplayName(), game, kDisclaimerOkX, kDisclaimerOkY));
    ASSERT_TRUE(WaitForOutput(output, kPressNotATouch)) << "the press was not seen as one on a paused window:\n"
                                                       << run.Output();
    ASSERT_TRUE(Runs(run)) << "the press did not bring the game back";
    EXPECT_EQ(CountInOutput(output, kTitleMenuLoaded), 0)
        << "a press on a paused window must not act, and the disclaimer's OK took it:\n"
        << run.Output();
    EXPECT_GE(ReadPicture(display, game).ShareLike(playing), 0.9) << "the first screen is not there, whole";

    // The game playing, the same press is a touch: the OK takes it to the title menu.
    ASSERT_TRUE(ClickAt(run.DisplayName(), game, kDisclaimerOkX, kDisclaimerOkY));
    EXPECT_TRUE(WaitForOutput(output, kTitleMenuLoaded)) << "a press on the playing game's OK did nothing:\n"
                                                         << run.Output();
    EXPECT_EQ(CountInOutput(output, kPressNotATouch), 1) << run.Output();
    XDestroyWindow(display, other);
#endif
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PausedWindowComesBackTest,
                         ::testing::Values(TwmFocus::kFollowsThePointer, TwmFocus::kSetOnTheWindow),
                         [](const ::testing::TestParamInfo<TwmFocus>& info) {
                             return std::string(info.param == TwmFocus::kFollowsThePointer ? "FocusFollowsThePointer"
                                                                                          : "FocusSetOnTheWindow");
                         });
} // namespace
