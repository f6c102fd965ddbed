#pragma once
// What the tests that run the program in a window under Xvfb and a window manager share: the
// program and twm as children of the test, the program's window found and read back over X,
// the frames drawn into it counted (Xlib and its Damage extension). For test files built as a
// program of their own (Xlib's macros clash with other test files).

#include "Support/KestTestFiles.h"
#include "Support/KestXvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(KEST_TEST_X11)
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#endif

namespace
{
const char kWindowManager[] = "/usr/bin/twm";

#if defined(KEST_TEST_X11)
const char kPictureData[] = "../data";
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

/// How twm hands the keyboard on.
enum class TwmFocus
{
    /// No title bars: twm never sets the focus; leaving a window it puts the focus back to
    /// PointerRoot, where X gives the keys to the window under the pointer.
    kFollowsThePointer,
    /// Title bars: entering a window's frame, twm sets the focus on the window or offers it
    /// (WM_TAKE_FOCUS) to one that takes it itself, as SDL's do; leaving it, twm puts the focus
    /// back to PointerRoot.
    kSetOnTheWindow,
};

/// twm's settings for a test: new windows where they ask to be, in the server's own font (Xvfb
/// has no other), with or without title bars (see TwmFocus). Written to path.
inline void WriteTestTwmSettings(const std::string& path, TwmFocus focus = TwmFocus::kFollowsThePointer)
{
    std::ofstream(path) << "UsePPosition \"on\"\nRandomPlacement\n"
                        << (focus == TwmFocus::kFollowsThePointer ? "NoTitle\n" : "");
    for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
        std::ofstream(path, std::ios::app) << font << " \"fixed\"\n";
}

/// Waits until the program's window is framed by the window manager and the first screen is up
/// (what a first start saves is saved, the services started); 0 when it did not come.
inline Window WaitForGameWindow(Display* display, const KestTempDir& documents, const std::string& output)
{
    const Window root = DefaultRootWindow(display);
    Window game = 0;
    for (int step = 0; step < kSafetySteps; ++step)
    {
        if (game == 0)
            game = FindNamedWindow(display, root, "DabbetHunter");
        if (game != 0 && ParentOf(display, game) != root && KestFileExists(documents / "Inventory.xml") &&
            KestFileExists(documents / "ActiveMissions.xml") &&
            PictureFileText(output).find("Online services started") != std::string::npos)
            return game;
        usleep(kStep);
    }
    return 0;
}

/// How often the program's output holds words.
inline int CountInOutput(const std::string& output, const char* words)
{
    const std::string text = PictureFileText(output);
    int count = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
        ++count;
    return count;
}

/// Waits until the program's output holds words (at least count times); false when they did not
/// come.
inline bool WaitForOutput(const std::string& output, const char* words, int count = 1)
{
    for (int step = 0; step < kSafetySteps; ++step)
    {
        if (CountInOutput(output, words) >= count)
            return true;
        usleep(kStep);
    }
    return false;
}

/// A press and release of the left button at the point of the window (from its top-left
/// corner), as a player's mouse makes them (xdotool, through the XTEST extension); false when
/// xdotool did not do it.
inline bool ClickAt(const std::string& display, Window window, int x, int y)
{
    const std::string id = std::to_string(window);
    const std::vector<std::string> arguments = {"/usr/bin/xdotool", "mousemove", "--sync", "--window", id,
                                                std::to_string(x), std::to_string(y), "click", "1"};
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The "Paused" sign the program draws in the middle of a paused window's picture (EAGLView):
/// 49 x 13 cells, each as large as two fifths of the width and a quarter of the height allow.
struct PausedSignPlace
{
    int x, y, width, height;
};
inline PausedSignPlace PausedSignIn(int width, int height)
{
    const int cell = std::max(1, std::min(width * 2 / (5 * 49), height / (4 * 13)));
    return {(width - 49 * cell) / 2, (height - 13 * cell) / 2, 49 * cell, 13 * cell};
}

/// How bright a paused window's picture is drawn against the playing game's
/// (kPausedPictureBrightness).
const double kPausedBrightness = 0.45;

/// What is wrong with a window's picture for the game paused (empty: nothing), its own picture
/// at the window's own size as it was while playing: the game's picture dimmed around the
/// middle (most of it: the game moves on a little before it pauses), and in the middle the
/// "Paused" sign, light letters and edge on a dark box.
inline std::string JudgePausedPicture(const WindowPicture& paused, const WindowPicture& playing)
{
    if (paused.pixels.empty() || paused.width != playing.width || paused.height != playing.height)
        return "no picture of the window's size read back";
    const PausedSignPlace sign = PausedSignIn(paused.width, paused.height);
    size_t around = 0, dimmed = 0, brighter = 0;
    size_t inSign = 0, light = 0, dark = 0;
    for (int y = 0; y < paused.height; ++y)
        for (int x = 0; x < paused.width; ++x)
        {
            const unsigned long now = paused.pixels[size_t(y) * paused.width + x];
            const unsigned long was = playing.pixels[size_t(y) * playing.width + x];
            if (x >= sign.x && x < sign.x + sign.width && y >= sign.y && y < sign.y + sign.height)
            {
                ++inSign;
                const int level = int(now & 0xFF);
                light += level >= 190 ? 1 : 0;
                dark += level >= 25 && level <= 55 ? 1 : 0;
                continue;
            }
            ++around;
            bool near = true;
            bool above = false;
            for (int shift = 0; shift <= 16; shift += 8)
            {
                const int expected = int(double((was >> shift) & 0xFF) * kPausedBrightness + 0.5);
                const int level = int((now >> shift) & 0xFF);
                near = near && std::abs(level - expected) <= 8;
                above = above || level > expected + 24;
            }
            dimmed += near ? 1 : 0;
            brighter += above ? 1 : 0;
        }
    std::string wrong;
    if (dimmed < around * 85 / 100)
        wrong += std::to_string(100 * dimmed / std::max<size_t>(1, around)) +
                 "% of the picture around the sign is the playing game's dimmed; ";
    if (brighter > around / 50)
        wrong += std::to_string(100 * brighter / std::max<size_t>(1, around)) + "% of it is brighter than that; ";
    if (light < inSign / 10)
        wrong += "the sign has no light letters (" + std::to_string(light) + " of " + std::to_string(inSign) + "); ";
    if (dark < inSign / 3)
        wrong += "the sign has no dark box (" + std::to_string(dark) + " of " + std::to_string(inSign) + "); ";
    return wrong;
}

/// Gives the focus to another window (the pointer with it) and waits until the program says it
/// lost the focus; false when it did not say so.
inline bool FocusAway(Display* display, Window other, const std::string& output)
{
    XWarpPointer(display, None, other, 0, 0, 0, 0, 10, 10);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    return WaitForOutput(output, "applicationWillResignActive");
}

/// The program in a window framed by twm on a server of its own, on a new documents folder:
/// what every window check starts from.
class GameUnderWindowManager
{
public:
    /// screen: the server's, width x height x depth; focus: how twm hands the keyboard on.
    explicit GameUnderWindowManager(const char* screen, TwmFocus focus = TwmFocus::kFollowsThePointer)
        : m_Server(screen), m_Focus(focus)
    {
    }
    GameUnderWindowManager(const GameUnderWindowManager&) = delete;
    GameUnderWindowManager& operator=(const GameUnderWindowManager&) = delete;
    ~GameUnderWindowManager()
    {
        m_Frames.reset();
        m_Program.reset();
        m_Manager.reset();
        if (m_Display)
            XCloseDisplay(m_Display);
    }

    /// False when this machine cannot show a window at all (no Xvfb): the check is skipped.
    bool CanShowWindows() const { return m_Server.IsRunning(); }

    /// Starts twm and the program (with extraArguments after its folders) and waits until the
    /// game's framed window shows the first screen and counts its frames. "" then; else what
    /// went wrong, with the program's output.
    std::string Start(const std::vector<std::string>& extraArguments)
    {
        if (!Connect())
            return "no connection to " + m_Server.Display();
        const std::string settings = m_Out / "twmrc";
        WriteTestTwmSettings(settings, m_Focus);
        const std::string managerOutput = m_Out / "twm.txt";
        m_Manager.reset(new ChildProgram({kWindowManager, "-display", m_Server.Display(), "-f", settings},
                                         m_Server.Display(), managerOutput));
        m_Output = m_Out / "output.txt";
        std::vector<std::string> arguments = {KEST_PROGRAM_FILE, "--documents", m_Documents.Path(), "--data",
                                              std::filesystem::absolute(kPictureData).string()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        m_Program.reset(new ChildProgram(arguments, m_Server.Display(), m_Output));
        m_Game = WaitForGameWindow(m_Display, m_Documents, m_Output);
        if (!m_Manager->IsRunning())
            return "twm did not start:\n" + PictureFileText(managerOutput);
        if (m_Game == 0)
            return "no framed window with the first screen came up:\n" + Output();
        m_Frames.reset(new FrameCounter(m_Display, m_Game));
        if (!m_Frames->IsCounting())
            return "the X server has no Damage extension";
        return "";
    }

    /// The test's own connection to the server (for what it does before the start); null when
    /// there is none.
    Display* Connect()
    {
        if (!m_Display && (m_Display = XOpenDisplay(m_Server.Display().c_str())) != nullptr)
            XSetErrorHandler(NoteXError);
        return m_Display;
    }

    Display* XDisplay() const { return m_Display; }
    const std::string& DisplayName() const { return m_Server.Display(); }
    Window Game() const { return m_Game; }
    FrameCounter& Frames() { return *m_Frames; }
    const std::string& OutputPath() const { return m_Output; }
    /// What the program has printed so far.
    std::string Output() const { return PictureFileText(m_Output); }

private:
    KestXvfb m_Server;
    TwmFocus m_Focus;
    KestTempDir m_Documents, m_Out;
    Display* m_Display = nullptr;
    std::unique_ptr<ChildProgram> m_Manager, m_Program;
    std::unique_ptr<FrameCounter> m_Frames;
    std::string m_Output;
    Window m_Game = 0;
};
#endif
} // namespace
