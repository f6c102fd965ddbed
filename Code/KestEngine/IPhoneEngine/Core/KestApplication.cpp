#include "KestEngine/IPhoneEngine/Core/KestApplication.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxAudioOutput.h"
#include "Platform/ServiceSettings.h"

#include <png.h>  // Required for: png_image_write_to_file [WriteFramePNG]

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// A stop signal lands on whichever thread the system picks (the loader's, an audio or a
// drawing thread), not only on the main loop's that reads it: a lock-free atomic is safe to
// write there and is seen by the main loop's next frame.
std::atomic<int> g_StopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler writes only lock-free atomics");

void OnStopSignal(int)
{
    g_StopRequested.store(1, std::memory_order_release);
}

/// A whole number in 1..maximum; false for anything else.
bool ParsePositive(const char* text, int maximum, int* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > maximum)
        return false;
    *out = int(value);
    return true;
}

void SleepSeconds(double seconds)
{
    if (seconds <= 0.0)
        return;
    struct timespec step;
    step.tv_sec = time_t(seconds);
    step.tv_nsec = long((seconds - double(step.tv_sec)) * 1e9);
    nanosleep(&step, nullptr);
}
} // namespace

const char* GetShellUsage()
{
    return "Usage: DabbetHunter [options]\n"
           "  --data DIR          asset folder (default: data/ beside the program, else the working directory)\n"
           "  --documents DIR     folder for saves and downloads, which must exist and be writable\n"
           "                      (default: $XDG_DATA_HOME/DabbetHunter, made when missing)\n"
           "  --width N           screen width in points (default 480)\n"
           "  --height N          screen height in points (default 320)\n"
           "  --headless          no window, even when a display is there\n"
           "  --overlay           show the engine's overlay (frame rate, time since launch,\n"
           "                      statistics, performance graph)\n"
           "  --frames N          draw N frames, then exit (headless default: 120)\n"
           "  --screenshot FILE   write the last frame drawn to FILE as a PNG\n"
           "  --help              this list\n"
           "Options may follow a lone -- or not: \"-- --frames 5\" is \"--frames 5\".\n"
           "In a window F1 or ` opens and closes the debug menu.\n"
           "Without a display the program runs headless by itself.\n";
}

bool ParseShellOptions(int argc, char** argv, KestShellOptions* options, std::string* error)
{
    *options = KestShellOptions();
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        // "DabbetHunter -- --frames 5" reads as "DabbetHunter --frames 5".
        if (std::strcmp(option, "--") == 0)
            continue;
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)
        {
            options->help = true;
            continue;
        }
        if (std::strcmp(option, "--headless") == 0)
        {
            options->headless = true;
            continue;
        }
        if (std::strcmp(option, "--overlay") == 0)
        {
            options->overlay = true;
            continue;
        }
        static const char* const kValueOptions[] = {"--data", "--documents", "--screenshot", "--frames", "--width",
                                                    "--height"};
        bool known = false;
        for (const char* name : kValueOptions)
            known = known || std::strcmp(option, name) == 0;
        if (!known)
        {
            *error = std::string("unknown option ") + option;
            return false;
        }
        if (i + 1 >= argc)
        {
            *error = std::string(option) + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (std::strcmp(option, "--data") == 0)
            options->dataFolder = value;
        else if (std::strcmp(option, "--documents") == 0)
        {
            // An empty name would quietly mean the default folder, and so other saves.
            if (!*value)
            {
                *error = "--documents wants a folder, not an empty name";
                return false;
            }
            options->documentsFolder = value;
        }
        else if (std::strcmp(option, "--screenshot") == 0)
            options->screenshotPath = value;
        else if (std::strcmp(option, "--frames") == 0)
        {
            if (!ParsePositive(value, 1 << 30, &options->frames))
            {
                *error = std::string("--frames wants a whole number above 0, not \"") + value + "\"";
                return false;
            }
        }
        else
        {
            int* side = std::strcmp(option, "--width") == 0 ? &options->width : &options->height;
            if (!ParsePositive(value, kMaxScreenSide, side))
            {
                *error = std::string(option) + " wants a whole number from 1 to 16384, not \"" + value + "\"";
                return false;
            }
        }
    }
    return true;
}

bool CheckShellFolders(const KestShellOptions& options, std::string* error)
{
    if (!options.dataFolder.empty())
    {
        if (const char* reason = PlatformCheckFolder(options.dataFolder.c_str(), false))
        {
            *error = "the data folder \"" + options.dataFolder + "\" " + reason;
            return false;
        }
    }
    std::string documents = options.documentsFolder;
    if (documents.empty())
    {
        documents = PlatformDefaultDocumentsFolder();
        if (documents.empty())
        {
            *error = "no documents folder for the saves: neither XDG_DATA_HOME nor HOME is set (give one with "
                     "--documents DIR)";
            return false;
        }
        if (!PlatformMakeFolders(documents.c_str()))
        {
            *error = "the documents folder \"" + documents + "\" could not be made";
            return false;
        }
    }
    if (const char* reason = PlatformCheckFolder(documents.c_str(), true))
    {
        *error = "the documents folder \"" + documents + "\" " + reason;
        return false;
    }
    return true;
}

bool HasDisplayEnvironment()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool ShowsRefusalInAWindow(const KestShellOptions& options)
{
    return !options.headless && HasDisplayEnvironment();
}

KestDocumentsRefusal DescribeDocumentsRefusal(const std::string& documents, bool heldElsewhere,
                                              const std::string& reason)
{
    KestDocumentsRefusal refusal;
    if (heldElsewhere)
    {
        refusal.line = "DabbetHunter: another DabbetHunter is already running with the documents folder \"" +
                       documents +
                       "\"; close it first (two programs saving there would overwrite each other's progress)";
        refusal.window = "Another DabbetHunter is already running with the documents folder\n\"" + documents +
                         "\".\n\nClose it first: two programs saving there would overwrite each other's progress.";
    }
    else
    {
        refusal.line = "DabbetHunter: the documents folder \"" + documents + "\" cannot be used: " + reason;
        refusal.window = "The documents folder\n\"" + documents + "\"\ncannot be used:\n" + reason +
                         "\n\nDabbetHunter does not start without it.";
    }
    return refusal;
}

void SelectHeadlessAudioOutput()
{
    setenv("ALSOFT_DRIVERS", "null", 0);
}

bool WriteFramePNG(const char* path, const std::vector<unsigned char>& rgba, int width, int height)
{
    if (!path || width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4u)
    {
        KestLog(3, "No frame to write to %s", path ? path : "(no file)");
        return false;
    }
    // The frame is what the screen showed, and a screen is opaque: blending writes the
    // destination alpha too, which would leave text edges partly transparent in the file.
    std::vector<unsigned char> opaque(rgba.begin(), rgba.begin() + std::ptrdiff_t(size_t(width) * size_t(height) * 4u));
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride writes the bottom-first rows top row first, as images are viewed.
    png_int_32 stride = -png_int_32(width * 4);
    if (!png_image_write_to_file(&image, path, 0, opaque.data(), stride, nullptr))
    {
        KestLog(3, "The frame could not be written to %s (%s)", path, image.message);
        return false;
    }
    return true;
}

namespace
{
/// Draws frames until the window closes, the frame budget is spent or a stop signal arrives.
void RunLoop(KestAppDelegate& delegate, KestSDLEvents* events, int frameBudget, bool captureLast)
{
    EAGLView* view = delegate.GetGLView();
    double nextSample = KestAppDelegate::Now();
    // A run stopped by a signal that writes its last frame draws one more frame to capture.
    int stopAfter = -1;
    while (true)
    {
        if (g_StopRequested.load(std::memory_order_acquire) && stopAfter < 0)
        {
            if (!captureLast || !delegate.IsAnimating())
                break;
            stopAfter = view->GetFramesDrawn() + 1;
            view->SetCaptureFrames(true);
        }
        if (stopAfter >= 0 && (view->GetFramesDrawn() >= stopAfter || !delegate.IsAnimating()))
            break;
        if (frameBudget > 0 && view->GetFramesDrawn() >= frameBudget)
            break;
        double now = KestAppDelegate::Now();
        if (captureLast && view->GetFramesDrawn() + 1 >= frameBudget)
            view->SetCaptureFrames(true);
        delegate.FireTimerIfDue(now);

        if (events && now >= nextSample)
        {
            Vector3 tilt = events->GetTilt();
            delegate.Accelerometer(tilt.x, tilt.y, tilt.z);
            nextSample += KestAppDelegate::kAccelerometerInterval;
            if (nextSample <= now)
                nextSample = now + KestAppDelegate::kAccelerometerInterval;
        }

        // Sleep (or wait for window events) until the next thing is due.
        double wake = delegate.IsAnimating() ? delegate.GetNextFireTime() : now + 0.25;
        if (events && nextSample < wake)
            wake = nextSample;
        double timeout = wake - KestAppDelegate::Now();
        if (events)
        {
            if (!events->Pump(timeout))
                break;
        }
        else
            SleepSeconds(timeout);
    }
}
} // namespace

int KestApplicationMain(int argc, char** argv)
{
    KestShellOptions options;
    std::string error;
    if (!ParseShellOptions(argc, argv, &options, &error))
    {
        std::fprintf(stderr, "DabbetHunter: %s\n%s", error.c_str(), GetShellUsage());
        return 2;
    }
    if (options.help)
    {
        std::fputs(GetShellUsage(), stdout);
        return 0;
    }
    if (!CheckShellFolders(options, &error))
    {
        std::fprintf(stderr, "DabbetHunter: %s\n", error.c_str());
        return 2;
    }
    // One program at a time on a documents folder: a second one would take the first one's
    // unfinished save for a crash and put old progress over it. The claim lasts until the
    // program ends, and the operating system gives it back however it ends.
    const std::string documents =
        options.documentsFolder.empty() ? PlatformDefaultDocumentsFolder() : options.documentsFolder;
    bool heldElsewhere = false;
    bool unlocked = false;
    std::string reason;
    struct DocumentsClaim
    {
        int claim;
        ~DocumentsClaim() { PlatformReleaseDocumentsFolder(claim); }
    } documentsClaim = {PlatformClaimDocumentsFolder(documents.c_str(), &heldElsewhere, &reason, &unlocked)};
    if (documentsClaim.claim >= 0 && unlocked)
    {
        // A network share or a mounted folder without locks: the player plays on, and the log
        // (on the console) says that a second program on the folder would go unseen.
        KestLog(2, "WARNING: %s, so a second DabbetHunter on the documents folder \"%s\" cannot be detected: "
                   "run only one there at a time (two would overwrite each other's progress)",
                reason.c_str(), documents.c_str());
    }
    if (documentsClaim.claim < 0)
    {
        const KestDocumentsRefusal refusal = DescribeDocumentsRefusal(documents, heldElsewhere, reason);
        std::fprintf(stderr, "%s\n", refusal.line.c_str());
        // Started from a desktop, nobody reads the console: the player is told in a window.
        if (ShowsRefusalInAWindow(options))
            KestShowNoticeWindow("DabbetHunter", refusal.window.c_str());
        // Another program on the folder is status 3; a folder the program cannot use is a bad
        // folder like any other.
        return heldElsewhere ? 3 : 2;
    }

    // Node types, profiling names and readers, before anything is created from data.
    RegisterEngineTypes();
    RegisterSharedEngineTypes();

    // The sound output is chosen before SDL or OpenAL start (the probe runs in a child
    // process): without a sound device a window gets OpenAL Soft's null output.
    bool wantWindow = !options.headless && HasDisplayEnvironment();
    if (wantWindow)
        PlatformSelectAudioOutput();
    bool windowed = wantWindow && KestStartSDLVideo();
    if (!windowed)
        SelectHeadlessAudioOutput();

    KestSDLWindowSurface window("DabbetHunter");
    KestHeadlessSurface headless;
    // The engine goes before the GL context that its graphics resources live in.
    IPhoneEngine* engine = new IPhoneEngine;
    engine->GetIPhoneFileSystem().SetBundleRoot(options.dataFolder.c_str());
    engine->GetIPhoneFileSystem().SetDocumentsRoot(options.documentsFolder.c_str());
    // The services' settings, once, before the delegate starts the first service.
    LoadServiceSettings();
    // The phone switched these from the debug menu; the desktop also takes them at start.
    engine->m_bDrawFps = options.overlay;
    engine->m_bDrawTimeSinceLaunch = options.overlay;
    engine->GetFpsGraph().SetEnabled(options.overlay);
    // The dirty-transform line shares its row with the clip time; it stays a debug-menu switch.
    if (options.overlay && engine->GetGraphics())
        engine->GetGraphics()->SetDrawClippingStats(true);
    int frameBudget = options.frames > 0 ? options.frames : (windowed ? 0 : int(kDefaultHeadlessFrames));
    bool wantScreenshot = !options.screenshotPath.empty();
    // Without a frame budget the last frame is not known in advance: keep every one.
    bool captureAlways = wantScreenshot && frameBudget <= 1;
    if (wantScreenshot && frameBudget == 0)
        captureAlways = true;
    KestViewFrame applicationFrame = {0, 0, options.width, options.height};

    KestAppDelegate* delegate = new KestAppDelegate;
    delegate->SetCaptureFrames(captureAlways);
    // A window is seen while the game is paused (its focus elsewhere): it keeps its picture.
    delegate->SetKeepPicture(windowed);
    bool launched = delegate->DidFinishLaunching(windowed ? static_cast<KestGLSurface*>(&window) : &headless,
                                                 applicationFrame);
    if (!launched && windowed && engine->IsStarted())
    {
        // The engine had started before the view failed: it cannot start again.
        KestLog(3, "%s", "The window's GL view failed after the engine started");
    }
    else if (!launched && windowed)
    {
        // A display without OpenGL ES 1.1 for windows: run headless instead.
        KestLog(2, "%s", "No GL view in a window; running headless");
        delete delegate;
        window.ReleaseContext();
        KestStopSDLVideo();
        windowed = false;
        SelectHeadlessAudioOutput();
        if (options.frames <= 0)
        {
            frameBudget = kDefaultHeadlessFrames;
            captureAlways = wantScreenshot && frameBudget <= 1;
        }
        delegate = new KestAppDelegate;
        delegate->SetCaptureFrames(captureAlways);
        launched = delegate->DidFinishLaunching(&headless, applicationFrame);
    }
    if (!launched)
    {
        std::fprintf(stderr, "DabbetHunter: no GL view could be made; see the log above\n");
        delete engine;
        delete delegate;
        if (windowed)
            KestStopSDLVideo();
        return 1;
    }
    delegate->DidBecomeActive();

    KestSDLEvents* events = windowed ? new KestSDLEvents(delegate, window.GetWindowId()) : nullptr;
    struct sigaction previousInt, previousTerm, previousPipe;
    if (windowed)
    {
        // A write to an X connection the server has closed (the client killed from outside)
        // fails as an error, which the window's events turn into the end of the run, rather
        // than ending the process by SIGPIPE before its shutdown.
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof(ignore));
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previousPipe);
    }
    else
    {
        // Ctrl-C ends a headless run cleanly (a window gets SDL's quit event instead).
        g_StopRequested.store(0, std::memory_order_release);
        struct sigaction stop;
        std::memset(&stop, 0, sizeof(stop));
        stop.sa_handler = OnStopSignal;
        sigaction(SIGINT, &stop, &previousInt);
        sigaction(SIGTERM, &stop, &previousTerm);
    }

    RunLoop(*delegate, events, frameBudget, wantScreenshot && !captureAlways);

    int result = 0;
    if (wantScreenshot)
    {
        std::vector<unsigned char> pixels;
        int width = 0, height = 0;
        if (!delegate->GetGLView()->GetCapturedFrame(pixels, &width, &height) ||
            !WriteFramePNG(options.screenshotPath.c_str(), pixels, width, height))
            result = 1;
        else
            KestLog(1, "Wrote the last frame (%d x %d) to %s", width, height, options.screenshotPath.c_str());
    }
    KestLog(1, "DabbetHunter: %d frames drawn, exiting", delegate->GetGLView()->GetFramesDrawn());

    if (!windowed)
    {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }
    delegate->WillTerminate();
    // The game goes before the engine that it stands on, and the engine while its GL
    // context is still there.
    EngineShutdown();
    delegate->GetGLView()->GetSurface()->MakeCurrent();
    delete engine;
    delete events;
    delete delegate;
    window.ReleaseContext();
    headless.ReleaseContext();
    if (windowed)
    {
        KestStopSDLVideo();
        sigaction(SIGPIPE, &previousPipe, nullptr);
    }
    return result;
}
