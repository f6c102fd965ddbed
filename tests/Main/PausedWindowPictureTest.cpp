// kest-test: own-program
// The program in a window beside another under a window manager without a compositor: with
// the focus elsewhere the game pauses, and its window keeps showing the game's last picture
// through the paused frames and after another window has covered part of it and gone.
// (Xlib's macros would clash with the other test files of the folder: a program of its own.)

#include "Support/KestTestFiles.h"
#include "Support/KestXvfb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(KEST_TEST_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#endif

namespace
{
const char kWindowManager[] = "/usr/bin/twm";

#if defined(KEST_TEST_X11)
const char kPictureData[] = "../data";
// Paused frames come every 2 s of the program's timer: five are the ten seconds a player
// spends in another window.
const int kPausedFrames = 5;
// Every wait is bounded by the program's frames; these steps of 50 ms only keep a broken
// run from hanging the test.
const int kSafetySteps = 1200;
const useconds_t kStep = 50000;

std::string PictureFileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// A program of the test's own, its output going to a file (or nowhere), ended with the test.
class ChildProgram
{
public:
    ChildProgram(const std::vector<std::string>& arguments, const std::string& display, const std::string& output)
    {
        m_Pid = fork();
        if (m_Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            int file = output.empty() ? open("/dev/null", O_WRONLY)
                                      : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file >= 0)
            {
                dup2(file, 1);
                dup2(file, 2);
            }
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~ChildProgram()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool IsRunning() const { return m_Pid > 0 && waitpid(m_Pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_Pid = -1;
};

/// The first window under top named name, or 0.
Window FindNamedWindow(Display* display, Window top, const char* name)
{
    char* title = nullptr;
    if (XFetchName(display, top, &title) && title)
    {
        const bool same = std::string(title) == name;
        XFree(title);
        if (same)
            return top;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = FindNamedWindow(display, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

Window ParentOf(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

/// A window's pixels as read back from the server, 0xRRGGBB each.
struct WindowPicture
{
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;

    double MeanBrightness() const
    {
        double sum = 0.0;
        for (unsigned long pixel : pixels)
            sum += double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) + double(pixel & 0xFF);
        return pixels.empty() ? 0.0 : sum / (3.0 * double(pixels.size()));
    }
    /// The share of pixels within a few levels of the other picture's in every channel.
    double ShareLike(const WindowPicture& other) const
    {
        if (other.width != width || other.height != height || pixels.empty())
            return 0.0;
        size_t like = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            bool near = true;
            for (int shift = 0; shift <= 16; shift += 8)
                near = near && std::abs(int((pixels[i] >> shift) & 0xFF) - int((other.pixels[i] >> shift) & 0xFF)) <= 8;
            like += near ? 1 : 0;
        }
        return double(like) / double(pixels.size());
    }
};

WindowPicture ReadPicture(Display* display, Window window)
{
    WindowPicture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    if (!image)
        return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The server's 24-bit visual: red, green and blue in the masks the image names.
            unsigned long rgb = 0;
            const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
            for (unsigned long mask : masks)
            {
                unsigned long value = pixel & mask;
                unsigned long low = mask;
                while (low && !(low & 1))
                {
                    low >>= 1;
                    value >>= 1;
                }
                rgb = (rgb << 8) | (value & 0xFF);
            }
            picture.pixels.push_back(rgb);
        }
    XDestroyImage(image);
    return picture;
}

/// Counts what the program draws into its window: every buffer swap damages the window.
class FrameCounter
{
public:
    FrameCounter(Display* display, Window window) : m_Display(display)
    {
        int error = 0;
        if (XDamageQueryExtension(display, &m_EventBase, &error))
            m_Damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        XSync(display, False);
    }
    ~FrameCounter()
    {
        if (m_Damage)
            XDamageDestroy(m_Display, m_Damage);
        XSync(m_Display, False);
    }
    bool IsCounting() const { return m_Damage != 0; }

    /// The drawings seen so far.
    int Count()
    {
        XSync(m_Display, False);
        while (XPending(m_Display))
        {
            XEvent event;
            XNextEvent(m_Display, &event);
            if (event.type == m_EventBase + XDamageNotify)
            {
                ++m_Count;
                XDamageSubtract(m_Display, m_Damage, None, None);
            }
        }
        return m_Count;
    }
    /// Waits until count more drawings are seen; false when the safety limit ran out first.
    bool WaitFor(int count)
    {
        const int target = Count() + count;
        for (int step = 0; step < kSafetySteps; ++step)
        {
            if (Count() >= target)
                return true;
            usleep(kStep);
        }
        return false;
    }

private:
    Display* m_Display;
    int m_EventBase = 0;
    Damage m_Damage = 0;
    int m_Count = 0;
};

/// Xlib's own handler ends the test at the first error: a window the program took away with
/// it (its damage record goes too) is only noted.
int NoteXError(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "X error %d (request %d.%d) on 0x%lx\n", int(error->error_code), int(error->request_code),
                 int(error->minor_code), error->resourceid);
    return 0;
}

/// A plain window of the test's own, left alone by the window manager.
Window OwnWindow(Display* display, int x, int y, unsigned width, unsigned height, unsigned long colour)
{
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}
#endif

TEST(PausedWindowPictureTest, TheWindowShowsThePausedGameThroughItsFramesAndAnExpose)
{
    if (access(kWindowManager, X_OK) != 0)
        GTEST_SKIP() << "twm is not installed (tools/setup.sh installs it): the window cannot be shown beside another";
#if !defined(KEST_TEST_X11)
    GTEST_SKIP() << "built without Xlib and its Damage extension (tools/setup.sh installs libxdamage-dev)";
#else
    KestXvfb server;
    if (!server.IsRunning())
        GTEST_SKIP() << "Xvfb is not installed";
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr) << server.Display();
    XSetErrorHandler(NoteXError);
    struct CloseDisplay
    {
        Display* display;
        ~CloseDisplay() { XCloseDisplay(display); }
    } closeDisplay = {display};
    const Window root = DefaultRootWindow(display);

    // twm places new windows where they ask to be, with no title bar to click, and in the
    // server's own font (Xvfb has no other).
    KestTempDir documents, out;
    const std::string settings = out / "twmrc";
    std::ofstream(settings) << "UsePPosition \"on\"\nRandomPlacement\nNoTitle\n";
    for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
        std::ofstream(settings, std::ios::app) << font << " \"fixed\"\n";
    const std::string managerOutput = out / "twm.txt";
    ChildProgram manager({kWindowManager, "-display", server.Display(), "-f", settings}, server.Display(),
                         managerOutput);
    const std::string output = out / "output.txt";
    const std::string data = std::filesystem::absolute(kPictureData).string();
    ChildProgram program({KEST_PROGRAM_FILE, "--documents", documents.Path(), "--data", data}, server.Display(),
                         output);

    // The game's window, once the window manager has framed it and the game has saved what
    // a first start saves: its first screen is up.
    Window game = 0;
    bool ready = false;
    for (int step = 0; step < kSafetySteps && !ready; ++step)
    {
        if (game == 0)
            game = FindNamedWindow(display, root, "DabbetHunter");
        ready = game != 0 && ParentOf(display, game) != root && KestFileExists(documents / "Inventory.xml") &&
                KestFileExists(documents / "ActiveMissions.xml") &&
                PictureFileText(output).find("Online services started") != std::string::npos;
        if (!ready)
            usleep(kStep);
    }
    ASSERT_TRUE(manager.IsRunning()) << "twm did not start:\n" << PictureFileText(managerOutput);
    ASSERT_TRUE(ready) << "no framed window with the first screen came up:\n" << PictureFileText(output);

    FrameCounter frames(display, game);
    ASSERT_TRUE(frames.IsCounting()) << "the X server has no Damage extension";
    // The game has the focus and runs; its picture settles.
    XSetInputFocus(display, game, RevertToParent, CurrentTime);
    ASSERT_TRUE(frames.WaitFor(60)) << PictureFileText(output);
    const WindowPicture before = ReadPicture(display, game);
    ASSERT_GT(before.MeanBrightness(), 10.0) << "the first screen is black already";

    // The focus goes to another window beside the game, the pointer with it (the window
    // manager focuses what the pointer enters).
    const Window other = OwnWindow(display, 0, 0, 120, 100, 0x3070B0);
    XWarpPointer(display, None, other, 0, 0, 0, 0, 10, 10);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    bool paused = false;
    for (int step = 0; step < kSafetySteps && !paused; ++step)
    {
        paused = PictureFileText(output).find("applicationWillResignActive") != std::string::npos;
        if (!paused)
            usleep(kStep);
    }
    ASSERT_TRUE(paused) << "the game did not see the focus go:\n" << PictureFileText(output);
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
} // namespace
