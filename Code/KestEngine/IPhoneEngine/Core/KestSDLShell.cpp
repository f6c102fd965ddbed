#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"

#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "Platform/KestHeadlessGL.h"  // Required for: KeepDriverLoaded

#include <epoxy/gl.h>  // Required for: the framebuffer object the game draws into

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>  // Last: it brings in Xlib's macros.

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>       // Required for: the swap's watch [WatchSwap]
#include <sys/syscall.h>  // Required for: SYS_gettid [the swap's watch]
#include <unistd.h>

#include <time.h>  // Required for: nanosleep [HoldFrameRate]

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] KestSDLWindowSurface
// ---------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
// SDL opens D-Bus for the desktop session and leaves libdbus's global state to the
// process (SDL 2.26 deliberately skips dbus_shutdown), which the leak checker of
// sanitizer builds reports at exit. An X connection killed from outside is left, not closed
// (nothing more may be asked of it), so what libxcb held for it stays too. Only allocations
// made inside those two libraries are excused.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libxcb.so\n";
}
#endif

namespace
{
// The X id of the game's window while there is one (0: none), and whether the window was
// destroyed from outside (a window manager's kill, "xdotool windowclose") rather than closed
// by a close request.
unsigned long g_WatchedXWindow = 0;
bool g_bWindowLost = false;
// The connection to the X server broke: nothing may be asked of X any more (Xlib's state
// is torn down; libXi writes past its buffer), so the window and SDL's video are left as
// they are for the process's end.
bool g_bConnectionLost = false;
// The socket of the window's X connection (-1: none).
int g_XConnectionFd = -1;
// Where OnXConnectionLost jumps back to, while g_bXGuarded is set.
std::jmp_buf g_XGuard;
volatile bool g_bXGuarded = false;

void NoteWindowLost()
{
    if (!g_bWindowLost)
        KestLog(1, "%s",
                "The window was taken away from outside (destroyed, or its X connection lost): the game ends as "
                "on a close request");
    g_bWindowLost = true;
}

#if defined(SDL_VIDEO_DRIVER_X11)
typedef int (*XErrorHandlerFunction)(Display*, XErrorEvent*);
typedef XErrorHandlerFunction (*XSetErrorHandlerFunction)(XErrorHandlerFunction);
XSetErrorHandlerFunction g_SetXErrorHandler = nullptr;
XErrorHandlerFunction g_PreviousXErrorHandler = nullptr;
int g_XErrorsLogged = 0;

/// Xlib's own handler (SDL's passes errors on to it) ends the process with status 1 from
/// inside a frame: nothing shuts down, and OpenAL's clean-up at exit asserts on its open
/// device. Errors are logged and passed over instead; one about the game's window means
/// that the window is gone, and the run loop ends at its next turn.
int OnXError(Display*, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && g_WatchedXWindow != 0 &&
        error->resourceid == g_WatchedXWindow)
    {
        NoteWindowLost();
        return 0;
    }
    // Requests on the window that were under way when it went fail in other ways too.
    if (!g_bWindowLost && g_XErrorsLogged < 8)
    {
        ++g_XErrorsLogged;
        KestLog(2, "X error %d (request %d.%d) on resource 0x%lx", int(error->error_code), int(error->request_code),
                int(error->minor_code), error->resourceid);
    }
    return 0;
}

typedef int (*XIOErrorHandlerFunction)(Display*);
typedef XIOErrorHandlerFunction (*XSetIOErrorHandlerFunction)(XIOErrorHandlerFunction);
XSetIOErrorHandlerFunction g_SetXIOErrorHandler = nullptr;
XIOErrorHandlerFunction g_PreviousXIOErrorHandler = nullptr;

/// The connection to the X server went (the client was killed, as a window manager's kill
/// does, or the server stopped). Xlib's handler ends the process with status 1, and Xlib
/// cannot go on after it (the next request writes past its buffer). When the connection
/// broke inside the event pump or the buffer swap, the handler jumps back there (only SDL's,
/// the GL driver's and Xlib's C frames lie between) and the application ends as on a close
/// request, asking nothing more of X. Anywhere else Xlib's handler is left to end it.
int OnXConnectionLost(Display* display)
{
    NoteWindowLost();
    g_bConnectionLost = true;
    if (g_bXGuarded)
    {
        g_bXGuarded = false;
        std::longjmp(g_XGuard, 1);
    }
    return g_PreviousXIOErrorHandler ? g_PreviousXIOErrorHandler(display) : 0;
}

/// Xlib, as SDL loaded it (nothing is loaded for this), or null.
void* FindXlib()
{
    return dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
}
#endif

/// Puts OnXError and OnXConnectionLost in place of Xlib's handlers. Put in place before SDL's
/// video starts, they are what SDL's own handler passes errors on to, and what SDL puts back
/// before it closes its displays (the errors of its last requests on a lost window come then).
/// True when they are in place (or need not be).
bool InstallXErrorHandler()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (g_SetXErrorHandler)
        return true;
    void* xlib = FindXlib();
    g_SetXErrorHandler = xlib ? reinterpret_cast<XSetErrorHandlerFunction>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
    if (xlib)
        dlclose(xlib);  // SDL still holds it
    if (!g_SetXErrorHandler)
        return false;
    g_PreviousXErrorHandler = g_SetXErrorHandler(OnXError);
    g_XErrorsLogged = 0;
    xlib = FindXlib();
    g_SetXIOErrorHandler =
        xlib ? reinterpret_cast<XSetIOErrorHandlerFunction>(dlsym(xlib, "XSetIOErrorHandler")) : nullptr;
    if (g_SetXIOErrorHandler)
        g_PreviousXIOErrorHandler = g_SetXIOErrorHandler(OnXConnectionLost);
    if (xlib)
        dlclose(xlib);
#endif
    return true;
}

/// Puts the handler before OnXError back, once SDL's video has stopped (its last requests on a
/// window destroyed from outside fail when it closes the connection).
void RemoveXErrorHandler()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!g_SetXErrorHandler)
        return;
    g_SetXErrorHandler = nullptr;
    void* xlib = FindXlib();
    if (!xlib)
        return;  // gone with SDL's video, and its handlers with it
    // One put in place since ours stays.
    if (XSetErrorHandlerFunction set = reinterpret_cast<XSetErrorHandlerFunction>(dlsym(xlib, "XSetErrorHandler")))
    {
        XErrorHandlerFunction current = set(g_PreviousXErrorHandler);
        if (current != OnXError)
            set(current);
    }
    if (g_SetXIOErrorHandler)
    {
        if (XSetIOErrorHandlerFunction set =
                reinterpret_cast<XSetIOErrorHandlerFunction>(dlsym(xlib, "XSetIOErrorHandler")))
        {
            XIOErrorHandlerFunction current = set(g_PreviousXIOErrorHandler);
            if (current != OnXConnectionLost)
                set(current);
        }
    }
    g_SetXIOErrorHandler = nullptr;
    g_PreviousXErrorHandler = nullptr;
    g_PreviousXIOErrorHandler = nullptr;
    dlclose(xlib);
#endif
}

/// Notes the window's X id and the socket of its connection.
void WatchXWindow(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    g_WatchedXWindow = static_cast<unsigned long>(info.info.x11.window);
    g_XConnectionFd = ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
}

/// True when the X server has closed the window's connection. The GL driver's buffer swap
/// writes to the connection without Xlib and loops for ever once it is broken (Mesa's EGL
/// on X), so the swap is not started on a connection the server has closed.
bool XConnectionClosed()
{
    if (g_XConnectionFd < 0)
        return false;
    pollfd socket = {g_XConnectionFd, POLLRDHUP, 0};
    return poll(&socket, 1, 0) == 1 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// The GL driver's swap on a connection the server closed while the frame was made (the client
/// killed, the server gone) goes round and round (a minute and more, at full pace): Mesa's
/// software swap sends its picture in pieces sized by the connection's largest request, which a
/// broken connection gives as 0, and nothing it calls reaches Xlib's handler. XConnectionClosed
/// before the swap misses a close during the frame. So while a swap runs, a timer signals the
/// presenting thread every kSwapWatchPeriodNs; its handler looks at the connection, and once the
/// server has closed it, leaves the swap as OnXConnectionLost leaves the pump (the jump to
/// g_XGuard). A swap that merely takes long is left alone.
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__)
const long kSwapWatchPeriodNs = 200L * 1000L * 1000L;
timer_t g_SwapWatch;
bool g_bSwapWatchMade = false;
bool g_bSwapWatchTried = false;
// Set around the swap, and by the handler when it jumped out of one.
volatile sig_atomic_t g_bSwapWatched = 0;
volatile sig_atomic_t g_bSwapLeft = 0;

int SwapWatchSignal()
{
    return SIGRTMIN + 3;
}

void OnSwapWatch(int)
{
    const int savedErrno = errno;
    const bool closed = g_bSwapWatched && g_bXGuarded && XConnectionClosed();
    errno = savedErrno;
    if (!closed)
        return;
    g_bSwapWatched = 0;
    g_bXGuarded = false;
    g_bSwapLeft = 1;
    std::longjmp(g_XGuard, 1);
}

/// The timer that signals this thread (the one that presents), made before the first swap.
/// Where the system refuses one, swaps go unwatched.
void MakeSwapWatch()
{
    if (g_bSwapWatchTried)
        return;
    g_bSwapWatchTried = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnSwapWatch;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SwapWatchSignal(), &action, nullptr) != 0)
    {
        KestLog(1, "The window's swaps go unwatched: their signal is refused (%s)", std::strerror(errno));
        return;
    }
    sigevent event;
    std::memset(&event, 0, sizeof(event));
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SwapWatchSignal();
    event._sigev_un._tid = pid_t(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &g_SwapWatch) != 0)
    {
        KestLog(1, "The window's swaps go unwatched: no timer for them (%s)", std::strerror(errno));
        signal(SwapWatchSignal(), SIG_DFL);
        return;
    }
    g_bSwapWatchMade = true;
}

/// Starts (on) or stops the watch of the swap under way.
void WatchSwap(bool on)
{
    if (!g_bSwapWatchMade)
        return;
    g_bSwapWatched = on ? 1 : 0;
    itimerspec period;
    std::memset(&period, 0, sizeof(period));
    if (on)
    {
        period.it_value.tv_nsec = kSwapWatchPeriodNs;
        period.it_interval.tv_nsec = kSwapWatchPeriodNs;
    }
    timer_settime(g_SwapWatch, 0, &period, nullptr);
}

/// Ends the watch of the swap that has just ended. After a jump out of it, the signal (blocked
/// while its handler ran) is let through again and the connection counts as lost.
void EndSwapWatch()
{
    WatchSwap(false);
    if (!g_bSwapLeft)
        return;
    g_bSwapLeft = 0;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SwapWatchSignal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    NoteWindowLost();
    g_bConnectionLost = true;
}
#else
void MakeSwapWatch() {}
void WatchSwap(bool) {}
void EndSwapWatch() {}
#endif

/// The window X gives the keys to now (PointerRoot: whatever window is under the pointer, as
/// under a window manager whose focus follows the pointer without setting it, twm without
/// title bars); None when it cannot be asked. SDL counts a window focused only when the focus
/// is set on it.
unsigned long XInputFocus(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    typedef int (*XGetInputFocusFunction)(Display*, Window*, int*);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (g_bConnectionLost || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return None;
    void* xlib = FindXlib();
    XGetInputFocusFunction getFocus =
        xlib ? reinterpret_cast<XGetInputFocusFunction>(dlsym(xlib, "XGetInputFocus")) : nullptr;
    if (xlib)
        dlclose(xlib);  // SDL still holds it
    if (!getFocus)
        return None;
    // A round trip to the server, which may break on the way (see OnXConnectionLost).
    volatile Window focus = None;
    if (setjmp(g_XGuard) == 0)
    {
        g_bXGuarded = true;
        Window now = None;
        int revert = 0;
        getFocus(info.info.x11.display, &now, &revert);
        focus = now;
    }
    g_bXGuarded = false;
    return focus;
#else
    (void)window;
    return 0;
#endif
}
} // namespace

bool KestSDLWindowLost()
{
    return g_bWindowLost;
}

bool KestStartSDLVideo()
{
    SDL_SetMainReady();
    g_bWindowLost = false;
    g_bConnectionLost = false;
    // Xlib is there before SDL's video starts unless SDL loads it itself.
    const bool installed = InstallXErrorHandler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        KestLog(2, "No window: SDL video could not start (%s)", SDL_GetError());
        RemoveXErrorHandler();
        return false;
    }
    if (!installed && !InstallXErrorHandler())
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && SDL_strcmp(driver, "x11") == 0)
            KestLog(2, "%s", "Xlib's error handlers could not be replaced: X errors end the program");
    }
    // The window's own X events, to see it destroyed from outside (SDL reports nothing then).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Game pads only tilt the device; the program runs without them.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        KestLog(1, "Game pads unavailable (%s)", SDL_GetError());
    // The phone's screen never dims while the game runs.
    SDL_DisableScreenSaver();
    return true;
}

void KestStopSDLVideo()
{
    if (g_bConnectionLost)
        return;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
    RemoveXErrorHandler();
}

bool KestShowNoticeWindow(const char* title, const char* text)
{
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "", nullptr) != 0)
    {
        KestLog(2, "The notice could not be shown in a window (%s)", SDL_GetError());
        return false;
    }
    return true;
}

KestPictureRect KestFitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight)
{
    KestPictureRect rect = {0, 0, 0, 0};
    if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return rect;
    // The side that fills the window is the one whose scale is smaller; the other side follows
    // at the picture's aspect (rounded, at least a pixel).
    const int64_t across = int64_t(windowWidth) * int64_t(pictureHeight);
    const int64_t down = int64_t(windowHeight) * int64_t(pictureWidth);
    if (across <= down)
    {
        rect.width = windowWidth;
        rect.height = int((across * 2 + pictureWidth) / (int64_t(pictureWidth) * 2));
    }
    else
    {
        rect.height = windowHeight;
        rect.width = int((down * 2 + pictureHeight) / (int64_t(pictureHeight) * 2));
    }
    rect.width = std::max(1, std::min(rect.width, windowWidth));
    rect.height = std::max(1, std::min(rect.height, windowHeight));
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

bool KestWindowPointToPicture(float windowX, float windowY, int windowWidth, int windowHeight, int pictureWidth,
                              int pictureHeight, float* pictureX, float* pictureY)
{
    const KestPictureRect rect = KestFitPicture(windowWidth, windowHeight, pictureWidth, pictureHeight);
    if (rect.width <= 0 || rect.height <= 0)
    {
        *pictureX = windowX;
        *pictureY = windowY;
        return false;
    }
    const float x = (windowX - float(rect.x)) * float(pictureWidth) / float(rect.width);
    const float y = (windowY - float(rect.y)) * float(pictureHeight) / float(rect.height);
    const bool inside = x >= 0.0f && y >= 0.0f && x <= float(pictureWidth) && y <= float(pictureHeight);
    *pictureX = std::min(std::max(x, 0.0f), float(pictureWidth));
    *pictureY = std::min(std::max(y, 0.0f), float(pictureHeight));
    return inside;
}

namespace
{
/// The refresh period taken when SDL does not know the display's rate, or names a rate no
/// display has.
const double kDefaultRefreshPeriod = 1.0 / 60.0;
/// A frame that ends less than this before its refresh period is over is not held: the
/// swap waited for the display, and the rest is the clock's jitter.
const double kFrameHoldTolerance = 0.001;

double MonotonicSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double RefreshPeriodOf(SDL_Window* window)
{
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return kDefaultRefreshPeriod;
    if (mode.refresh_rate < 20 || mode.refresh_rate > 1000)
        return kDefaultRefreshPeriod;
    return 1.0 / double(mode.refresh_rate);
}
} // namespace

KestSDLWindowSurface::KestSDLWindowSurface(const char* title)
    : m_Title(title ? title : ""),
      m_Window(nullptr),
      m_Context(nullptr),
      m_Framebuffer(0),
      m_PictureTexture(0),
      m_DepthRenderbuffer(0),
      m_PictureWidth(0),
      m_PictureHeight(0),
      m_PictureTextureSide(0),
      m_bFrameCap(true),
      m_FramePeriod(kDefaultRefreshPeriod),
      m_LastFrameEnd(0.0)
{
}

KestSDLWindowSurface::~KestSDLWindowSurface()
{
    ReleaseContext();
}

bool KestSDLWindowSurface::CreateContext(int width, int height)
{
    ReleaseContext();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The game's depth buffer belongs to its framebuffer object; the window's own buffer only
    // shows the picture. Without framebuffer objects the game draws into the window's buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    m_Window = SDL_CreateWindow(m_Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!m_Window)
    {
        KestLog(3, "The window could not be opened (%s)", SDL_GetError());
        return false;
    }
    m_Context = SDL_GL_CreateContext(m_Window);
    if (!m_Context)
    {
        KestLog(3, "No OpenGL ES 1.1 context for the window (%s)", SDL_GetError());
        ReleaseContext();
        return false;
    }
    KeepDriverLoaded();
    WatchXWindow(m_Window);
    if (!MakeCurrent())
    {
        ReleaseContext();
        return false;
    }
    // The picture keeps the size the window opened with; the window may then take any size.
    SDL_GL_GetDrawableSize(m_Window, &m_PictureWidth, &m_PictureHeight);
    if (CreatePictureFramebuffer())
        SDL_SetWindowResizable(m_Window, SDL_TRUE);
    else
        KestLog(2, "%s", "The window's GL has no framebuffer objects: the game draws into the window, which keeps "
                         "its size");
    // The frame timer asks for 120 frames a second; the display's refresh paces them (the swap's
    // wait where the driver keeps to it, else Present's).
    if (SDL_GL_SetSwapInterval(1) != 0)
        KestLog(1, "No vertical sync for the window (%s)", SDL_GetError());
    m_FramePeriod = RefreshPeriodOf(m_Window);
    // KEST_FRAME_CAP=off: frames as fast as the swap lets them (to measure what the cap saves).
    const char* cap = std::getenv("KEST_FRAME_CAP");
    if (cap && std::strcmp(cap, "off") == 0)
    {
        m_bFrameCap = false;
        KestLog(1, "%s", "KEST_FRAME_CAP=off: the frame rate is not held to the display's");
    }
    m_LastFrameEnd = 0.0;
    return true;
}

bool KestSDLWindowSurface::CreatePictureFramebuffer()
{
    if (!epoxy_has_gl_extension("GL_OES_framebuffer_object") || m_PictureWidth <= 0 || m_PictureHeight <= 0)
        return false;
    // OpenGL ES 1.1 textures have power-of-two sides: the picture fills a corner of one.
    GLint largest = 0, largestBuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largestBuffer);
    int side = 1;
    while (side < m_PictureWidth || side < m_PictureHeight)
        side *= 2;
    if (side > largest || side > largestBuffer)
    {
        KestLog(2, "A %d x %d picture does not fit a texture of this GL", m_PictureWidth, m_PictureHeight);
        return false;
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0, depth = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Scaled smoothly; at the window's first size every pixel lands on its own.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffersOES(1, &depth);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
    // Attachments of one framebuffer have one size here: the depth buffer is the texture's.
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, side, side);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    glGenFramebuffersOES(1, &framebuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    m_PictureTexture = texture;
    m_DepthRenderbuffer = depth;
    m_Framebuffer = framebuffer;
    m_PictureTextureSide = side;
    const GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES || glGetError() != GL_NO_ERROR)
    {
        KestLog(2, "The game's %d x %d framebuffer is incomplete (status 0x%x)", m_PictureWidth, m_PictureHeight,
                unsigned(status));
        ReleasePictureFramebuffer();
        return false;
    }
    // Nothing undefined is ever shown: the picture starts black.
    glViewport(0, 0, m_PictureWidth, m_PictureHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

void KestSDLWindowSurface::ReleasePictureFramebuffer()
{
    // Deleted only where the context is current; else they go with it.
    if (m_Context && SDL_GL_GetCurrentContext() == m_Context)
    {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        if (m_Framebuffer != 0)
            glDeleteFramebuffersOES(1, &m_Framebuffer);
        if (m_DepthRenderbuffer != 0)
            glDeleteRenderbuffersOES(1, &m_DepthRenderbuffer);
        if (m_PictureTexture != 0)
            glDeleteTextures(1, &m_PictureTexture);
    }
    m_Framebuffer = 0;
    m_DepthRenderbuffer = 0;
    m_PictureTexture = 0;
    m_PictureTextureSide = 0;
}

bool KestSDLWindowSurface::MakeCurrent()
{
    if (!m_Window || !m_Context)
        return false;
    // A window destroyed from outside cannot be drawn to; its context stays current for the
    // shutdown to free what lives in it.
    if (g_bWindowLost && SDL_GL_GetCurrentContext() == m_Context)
        return true;
    if (g_bConnectionLost)
        return false;
    if (SDL_GL_GetCurrentContext() != m_Context || SDL_GL_GetCurrentWindow() != m_Window)
    {
        if (SDL_GL_MakeCurrent(m_Window, static_cast<SDL_GLContext>(m_Context)) != 0)
        {
            KestLog(3, "The window's GL context could not be made current (%s)", SDL_GetError());
            return false;
        }
    }
    if (m_Framebuffer != 0)
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
    return true;
}

void KestSDLWindowSurface::ReleaseContext()
{
    if (g_bConnectionLost)
    {
        // Both went with the connection, as far as X knows; the process is ending.
        m_Framebuffer = 0;
        m_DepthRenderbuffer = 0;
        m_PictureTexture = 0;
        m_Context = nullptr;
        m_Window = nullptr;
        g_WatchedXWindow = 0;
        return;
    }
    if (m_Context)
    {
        if (!g_bWindowLost && SDL_GL_MakeCurrent(m_Window, static_cast<SDL_GLContext>(m_Context)) == 0)
            ReleasePictureFramebuffer();
        m_Framebuffer = 0;
        m_DepthRenderbuffer = 0;
        m_PictureTexture = 0;
        if (SDL_GL_GetCurrentContext() == m_Context)
            SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
        m_Context = nullptr;
    }
    if (m_Window)
    {
        SDL_DestroyWindow(m_Window);
        m_Window = nullptr;
        g_WatchedXWindow = 0;
        g_XConnectionFd = -1;
    }
}

void KestSDLWindowSurface::GetDrawableSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (m_Window && m_Framebuffer != 0)
    {
        *width = m_PictureWidth;
        *height = m_PictureHeight;
    }
    else if (m_Window)
        SDL_GL_GetDrawableSize(m_Window, width, height);
}

float KestSDLWindowSurface::GetContentScale()
{
    if (!m_Window)
        return 1.0f;
    int points = 0, ignored = 0, pixels = 0;
    SDL_GetWindowSize(m_Window, &points, &ignored);
    SDL_GL_GetDrawableSize(m_Window, &pixels, &ignored);
    return points > 0 && pixels > points ? float(pixels) / float(points) : 1.0f;
}

void KestSDLWindowSurface::Present()
{
    if (!m_Window || g_bWindowLost)
        return;
    if (XConnectionClosed())
    {
        NoteWindowLost();
        g_bConnectionLost = true;
        return;
    }
    if (m_Framebuffer != 0)
        ShowPicture();
    MakeSwapWatch();
    if (setjmp(g_XGuard) == 0)
    {
        g_bXGuarded = true;
        WatchSwap(true);
        SDL_GL_SwapWindow(m_Window);
    }
    g_bXGuarded = false;
    EndSwapWatch();
    if (m_Framebuffer != 0 && !g_bConnectionLost)
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
    HoldFrameRate();
}

void KestSDLWindowSurface::ShowPicture()
{
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(m_Window, &windowWidth, &windowHeight);
    const KestPictureRect rect = KestFitPicture(windowWidth, windowHeight, m_PictureWidth, m_PictureHeight);
    // The engine's state cache goes on from what it set: what is changed here is put back.
    GLint viewport[4] = {0, 0, m_PictureWidth, m_PictureHeight};
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);

    glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The whole window, bars included, is drawn every time: nothing left from before shows.
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom; the bars are even either way.
    glViewport(rect.x, windowHeight - rect.y - rect.height, rect.width, rect.height);
    DrawTextureOverViewport(m_PictureTexture, float(m_PictureWidth) / float(m_PictureTextureSide),
                            float(m_PictureHeight) / float(m_PictureTextureSide));

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void KestSDLWindowSurface::HoldFrameRate()
{
    const double now = MonotonicSeconds();
    if (!m_bFrameCap || m_LastFrameEnd <= 0.0)
    {
        m_LastFrameEnd = now;
        return;
    }
    // Frames keep to a rhythm of one a refresh period: one that ends early sleeps until its
    // time, one that ends late (by less than a period) lets the next catch up, so that frames
    // of uneven cost are not held below the rate they could keep. Further behind, the rhythm
    // starts again from now.
    const double due = m_LastFrameEnd + m_FramePeriod;
    const double left = due - now;
    if (left > kFrameHoldTolerance)
    {
        struct timespec rest;
        rest.tv_sec = time_t(left);
        rest.tv_nsec = long((left - double(rest.tv_sec)) * 1e9);
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR)
        {
        }
    }
    m_LastFrameEnd = now - due < m_FramePeriod ? due : now;
}

uint32_t KestSDLWindowSurface::GetWindowId() const
{
    return m_Window ? SDL_GetWindowID(m_Window) : 0;
}

// ---------------------------------------------------------------------------
// [SECTION] KestSDLEvents
// ---------------------------------------------------------------------------

namespace
{
enum
{
    kKeyLeft = 0,
    kKeyRight = 1,
    kKeyUp = 2,
    kKeyDown = 3,
};

/// A game-pad axis in -1..1.
float AxisValue(int16_t raw)
{
    float value = float(raw) / 32767.0f;
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

// One line of the debug font with a little room.
const float kDebugMenuRowHeight = 16.0f;

bool KestToggleDebugMenu()
{
    EngineCore* engine = GetEngine();
    KestDebugMenu* menu = engine ? engine->GetDebugMenu() : nullptr;
    if (!menu)
        return false;
    KestDebugMenuGroup& root = menu->GetRoot();
    if (root.IsExpanded())
    {
        // Closed, the menu leaves nothing on the screen: collapsed but shown, its root would
        // still draw its "+" mark (and its row) in the corner, over the game's own buttons.
        root.SetExpanded(false);
        root.SetVisible(false);
        return false;
    }
    if (!root.GetNode())
        root.SetNode(engine);
    // The items are read from the node only when the group is shown: showing it afresh
    // gives the values of now, not those of the last opening.
    root.SetVisible(false);
    root.SetVisible(true);
    root.SetExpanded(true);
    // The rows start at the menu's top-left corner; the phone's menu left placing open.
    const int32_t* layout = menu->GetLayout();
    root.Layout(float(layout[0]), float(layout[1]), kDebugMenuRowHeight);
    return true;
}

KestSDLEvents::KestSDLEvents(KestAppDelegate* delegate, uint32_t windowId)
    : m_Delegate(delegate),
      m_WindowId(windowId),
      m_State(kStateActive),
      m_bQuit(false),
      m_NextTouch(0),
      m_Keys{false, false, false, false},
      m_StickX(0.0f),
      m_StickY(0.0f),
      m_Controller(nullptr),
      m_WindowWidth(0),
      m_WindowHeight(0),
      m_StartFocusCheck(0.0),
      m_bPointerFocus(false)
{
    if (SDL_Window* window = windowId != 0 ? SDL_GetWindowFromID(windowId) : nullptr)
    {
        SDL_GetWindowSize(window, &m_WindowWidth, &m_WindowHeight);
        // The window manager gives a new window the focus (or not) a moment after it opens.
        m_StartFocusCheck = KestAppDelegate::Now() + kStartFocusGrace;
    }
}

KestSDLEvents::~KestSDLEvents()
{
    if (m_Controller)
        SDL_GameControllerClose(m_Controller);
}

namespace
{
/// The next event, waiting up to timeout milliseconds (0: none); false when none came or the
/// X connection broke while SDL read it.
bool NextEvent(SDL_Event* event, int timeout)
{
    if (g_bConnectionLost)
        return false;
    volatile bool got = false;
    if (setjmp(g_XGuard) == 0)
    {
        g_bXGuarded = true;
        got = (timeout > 0 ? SDL_WaitEventTimeout(event, timeout) : SDL_PollEvent(event)) != 0;
    }
    g_bXGuarded = false;
    return got;
}
} // namespace

bool KestSDLEvents::Pump(double timeoutSeconds)
{
    SDL_Event event;
    int timeout = timeoutSeconds > 0.0 ? int(std::ceil(timeoutSeconds * 1000.0)) : 0;
    bool got = NextEvent(&event, timeout);
    while (got && !m_bQuit)
    {
        HandleEvent(event);
        got = NextEvent(&event, 0);
    }
    // A window destroyed from outside ends the application as a close request does.
    if (g_bWindowLost)
        m_bQuit = true;
    // A window that opened without the focus (the pointer elsewhere, a window manager that keeps
    // it where it was) is as unfocused as one that lost it.
    if (m_StartFocusCheck > 0.0 && !m_bQuit && KestAppDelegate::Now() >= m_StartFocusCheck)
    {
        m_StartFocusCheck = 0.0;
        SDL_Window* window = SDL_GetWindowFromID(m_WindowId);
        if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0)
        {
            if (PointerHasKeys())
                m_bPointerFocus = true;
            else
            {
                KestLog(1, "%s", "The window opened without the focus: the game waits for it");
                OnFocusLost();
            }
        }
    }
    return !m_bQuit;
}

bool KestSDLEvents::HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        m_bQuit = true;
        break;
    case SDL_SYSWMEVENT:
        HandleSystemEvent(event);
        break;
    case SDL_APP_LOWMEMORY:
        m_Delegate->DidReceiveMemoryWarning();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        OnMinimised();
        break;
    case SDL_APP_WILLENTERFOREGROUND:
        OnRestored();
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        OnFocusGained();
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
        HandleMouse(event);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        HandleFinger(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        HandleKey(event);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
        HandleController(event);
        break;
    default:
        break;
    }
    return !m_bQuit;
}

void KestSDLEvents::HandleWindowEvent(const SDL_Event& event)
{
    if (m_WindowId != 0 && event.window.windowID != m_WindowId)
        return;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m_StartFocusCheck = 0.0;
        // The focus went to follow the pointer, which is in the window: it still has the keys.
        m_bPointerFocus = PointerHasKeys();
        if (!m_bPointerFocus)
            OnFocusLost();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_StartFocusCheck = 0.0;
        m_bPointerFocus = false;
        OnFocusGained();
        break;
    case SDL_WINDOWEVENT_TAKE_FOCUS:
        // The window manager offers the focus rather than setting it (ICCCM's WM_TAKE_FOCUS, as
        // twm does when the pointer enters a window with a title bar): the window takes it.
        if (SDL_Window* window = SDL_GetWindowFromID(event.window.windowID))
            SDL_SetWindowInputFocus(window);
        break;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
        FollowPointerFocus();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        m_WindowWidth = event.window.data1;
        m_WindowHeight = event.window.data2;
        // A paused game draws no frame: its picture is fitted to the new size at once.
        if (m_State != kStateActive)
            ShowPausedPicture();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        OnMinimised();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        OnRestored();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        m_bQuit = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // Uncovered while the game is paused: its last picture again, the game not run. An
        // active game draws its next frame soon anyway.
        if (m_State != kStateActive)
            ShowPausedPicture();
        break;
    default:
        break;
    }
}

void KestSDLEvents::HandleSystemEvent(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* message = event.syswm.msg;
    if (!message || message->subsystem != SDL_SYSWM_X11 || g_WatchedXWindow == 0)
        return;
    const XEvent& x = message->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == g_WatchedXWindow)
    {
        NoteWindowLost();
        m_bQuit = true;
    }
    // X's focus came to follow the pointer (or left it) while the pointer is in the window: the
    // window gets the keys (or no longer), which SDL does not report.
    else if ((x.type == FocusIn || x.type == FocusOut) && x.xfocus.detail == NotifyPointer &&
             x.xfocus.window == g_WatchedXWindow)
        FollowPointerFocus();
#else
    (void)event;
#endif
}

void KestSDLEvents::HandleMouse(const SDL_Event& event)
{
    // Touch screens also report themselves as a mouse; their fingers count instead.
    const uint32_t which = event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which;
    if (which == SDL_TOUCH_MOUSEID)
        return;
    float x = 0.0f, y = 0.0f;
    if (event.type == SDL_MOUSEMOTION)
    {
        if (m_MouseTouch.empty())
            return;
        // A touch dragged onto the bars stays on the picture's edge.
        WindowToGame(float(event.motion.x), float(event.motion.y), &x, &y);
        TouchMoved(m_MouseTouch, x, y);
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT)
        return;
    if (!m_MouseTouch.empty())
        TouchEnded(m_MouseTouch);
    m_MouseTouch.clear();
    if (event.type == SDL_MOUSEBUTTONUP || !TakesPress())
        return;
    // A press on the bars beside the picture touches nothing.
    if (!WindowToGame(float(event.button.x), float(event.button.y), &x, &y))
        return;
    m_MouseTouch = NewTouchId();
    TouchBegan(m_MouseTouch, x, y);
}

void KestSDLEvents::HandleFinger(const SDL_Event& event)
{
    const std::pair<int64_t, int64_t> key(event.tfinger.touchId, event.tfinger.fingerId);
    std::map<std::pair<int64_t, int64_t>, std::string>::iterator touch = m_Fingers.find(key);
    float windowX = 0.0f, windowY = 0.0f, x = 0.0f, y = 0.0f;
    FingerToWindow(event.tfinger.x, event.tfinger.y, &windowX, &windowY);
    if (event.type == SDL_FINGERMOTION)
    {
        if (touch == m_Fingers.end())
            return;
        WindowToGame(windowX, windowY, &x, &y);
        TouchMoved(touch->second, x, y);
        return;
    }
    if (touch != m_Fingers.end())
    {
        TouchEnded(touch->second);
        m_Fingers.erase(touch);
    }
    if (event.type == SDL_FINGERUP || !TakesPress() || !WindowToGame(windowX, windowY, &x, &y))
        return;
    const std::string id = NewTouchId();
    m_Fingers[key] = id;
    TouchBegan(id, x, y);
}

void KestSDLEvents::HandleKey(const SDL_Event& event)
{
    const bool down = event.type == SDL_KEYDOWN;
    switch (event.key.keysym.sym)
    {
    case SDLK_LEFT:
        m_Keys[kKeyLeft] = down;
        break;
    case SDLK_RIGHT:
        m_Keys[kKeyRight] = down;
        break;
    case SDLK_UP:
        m_Keys[kKeyUp] = down;
        break;
    case SDLK_DOWN:
        m_Keys[kKeyDown] = down;
        break;
    case SDLK_F1:
    case SDLK_BACKQUOTE:
        if (down && !event.key.repeat)
            KestToggleDebugMenu();
        break;
    default:
        break;
    }
}

void KestSDLEvents::HandleController(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        if (!m_Controller)
            m_Controller = SDL_GameControllerOpen(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (m_Controller &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_Controller)) == event.cdevice.which)
        {
            SDL_GameControllerClose(m_Controller);
            m_Controller = nullptr;
            m_StickX = m_StickY = 0.0f;
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            m_StickX = AxisValue(event.caxis.value);
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            m_StickY = AxisValue(event.caxis.value);
        break;
    default:
        break;
    }
}

bool KestSDLEvents::PointerHasKeys() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_Window* window = m_WindowId != 0 ? SDL_GetWindowFromID(m_WindowId) : nullptr;
    return window && SDL_GetMouseFocus() == window && XInputFocus(window) == PointerRoot;
#else
    return false;
#endif
}

bool KestSDLEvents::FocusSetOnWindow() const
{
    SDL_Window* window = m_WindowId != 0 ? SDL_GetWindowFromID(m_WindowId) : nullptr;
    return window && g_WatchedXWindow != 0 && XInputFocus(window) == g_WatchedXWindow;
}

void KestSDLEvents::FollowPointerFocus()
{
    if (m_State == kStateBackground)
        return;
    const bool keys = PointerHasKeys();
    if (keys && m_State == kStateInactive)
    {
        KestLog(1, "%s",
                "The window under the pointer has the keys (X's focus follows the pointer): it counts as focused");
        m_bPointerFocus = true;
        OnFocusGained();
    }
    else if (!keys && m_bPointerFocus)
    {
        m_bPointerFocus = false;
        // The focus went from the pointer onto the window itself (a window manager or the
        // window's own request set it there): still focused, as SDL is about to report.
        if (!FocusSetOnWindow())
            OnFocusLost();
    }
}

bool KestSDLEvents::TakesPress()
{
    if (m_State == kStateActive)
        return true;
    // Nothing of the paused game acts on it: its picture is not what the game would show.
    KestLog(1, "%s", "A press on the paused window is not a touch: the window asks for the focus");
    if (SDL_Window* window = m_WindowId != 0 ? SDL_GetWindowFromID(m_WindowId) : nullptr)
    {
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
    return false;
}

void KestSDLEvents::ShowPausedPicture()
{
    if (EAGLView* view = m_Delegate ? m_Delegate->GetGLView() : nullptr)
        view->RedrawPicture();
}

void KestSDLEvents::OnFocusLost()
{
    // The phone cancels the touches of an application that resigns.
    if (!m_MouseTouch.empty())
    {
        TouchEnded(m_MouseTouch);
        m_MouseTouch.clear();
    }
    if (m_State == kStateActive)
    {
        m_Delegate->WillResignActive();
        m_State = kStateInactive;
        // The window is seen paused from now, not from the next paused frame.
        ShowPausedPicture();
    }
}

void KestSDLEvents::OnFocusGained()
{
    if (m_State == kStateBackground)
    {
        m_Delegate->WillEnterForeground();
        m_State = kStateInactive;
    }
    if (m_State == kStateInactive)
    {
        m_Delegate->DidBecomeActive();
        m_State = kStateActive;
    }
}

void KestSDLEvents::OnMinimised()
{
    // The phone always resigns before it goes to the background.
    OnFocusLost();
    m_bPointerFocus = false;
    if (m_State != kStateBackground)
    {
        m_Delegate->DidEnterBackground();
        m_State = kStateBackground;
    }
}

void KestSDLEvents::OnRestored()
{
    // Back in the foreground but inactive until the window has the focus again (or, where X's
    // focus follows the pointer, the pointer is in it).
    if (m_State == kStateBackground)
    {
        m_Delegate->WillEnterForeground();
        m_State = kStateInactive;
        FollowPointerFocus();
    }
}

std::string KestSDLEvents::NewTouchId()
{
    char id[32];
    std::snprintf(id, sizeof(id), "touch-%u", ++m_NextTouch);
    return id;
}

void KestSDLEvents::GetWindowSize(int* width, int* height) const
{
    const KestViewFrame& frame = m_Delegate->GetViewFrame();
    *width = m_WindowWidth > 0 ? m_WindowWidth : frame.width;
    *height = m_WindowHeight > 0 ? m_WindowHeight : frame.height;
}

void KestSDLEvents::FingerToWindow(float nx, float ny, float* windowX, float* windowY) const
{
    int width = 0, height = 0;
    GetWindowSize(&width, &height);
    *windowX = nx * float(width);
    *windowY = ny * float(height);
}

bool KestSDLEvents::WindowToGame(float windowX, float windowY, float* gameX, float* gameY) const
{
    int width = 0, height = 0;
    GetWindowSize(&width, &height);
    const KestViewFrame& frame = m_Delegate->GetViewFrame();
    return KestWindowPointToPicture(windowX, windowY, width, height, frame.width, frame.height, gameX, gameY);
}

void KestSDLEvents::TouchBegan(const std::string& id, float windowX, float windowY)
{
    EAGLView* view = m_Delegate->GetGLView();
    if (!view)
        return;
    const KestViewFrame& frame = m_Delegate->GetViewFrame();
    KestViewTouch touch = {id.c_str(), 0.0f, 0.0f};
    WindowPointToViewPoint(view->GetOrientation(), windowX, windowY, float(frame.width), float(frame.height),
                           &touch.x, &touch.y);
    view->TouchesBegan(&touch, 1);
}

void KestSDLEvents::TouchMoved(const std::string& id, float windowX, float windowY)
{
    EAGLView* view = m_Delegate->GetGLView();
    if (!view)
        return;
    const KestViewFrame& frame = m_Delegate->GetViewFrame();
    KestViewTouch touch = {id.c_str(), 0.0f, 0.0f};
    WindowPointToViewPoint(view->GetOrientation(), windowX, windowY, float(frame.width), float(frame.height),
                           &touch.x, &touch.y);
    view->TouchesMoved(&touch, 1);
}

void KestSDLEvents::TouchEnded(const std::string& id)
{
    EAGLView* view = m_Delegate->GetGLView();
    if (!view)
        return;
    KestViewTouch touch = {id.c_str(), 0.0f, 0.0f};
    view->TouchesEnded(&touch, 1);
}

Vector3 KestSDLEvents::GetTilt() const
{
    // The phone held landscape, home button on the right: the screen's right points
    // along the device's -y and the screen's top along its +x.
    float right = (m_Keys[kKeyRight] ? kKeyTilt : 0.0f) - (m_Keys[kKeyLeft] ? kKeyTilt : 0.0f) + m_StickX * kKeyTilt;
    float up = (m_Keys[kKeyUp] ? kKeyTilt : 0.0f) - (m_Keys[kKeyDown] ? kKeyTilt : 0.0f) - m_StickY * kKeyTilt;
    float x = up;
    float y = -right;
    float sideways = x * x + y * y;
    if (sideways >= 1.0f)
    {
        // Tilted on its edge: all of gravity lies in the screen's plane.
        float length = std::sqrt(sideways);
        return Vector3(x / length, y / length, 0.0f);
    }
    return Vector3(x, y, -std::sqrt(1.0f - sideways));
}
