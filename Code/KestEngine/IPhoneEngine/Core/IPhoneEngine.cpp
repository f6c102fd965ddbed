/*
 * Runs the engine object's start-up and frame step, and gives the application shell plain
 * functions to drive them. The constructor publishes the object in one global pointer; the glue
 * functions that need the engine look it up there on each call and accept null. EngineStart stores
 * the orientation and screen size before Init, because Init hands the stored size to the graphics,
 * and enters the game last. After that, EngineFrame runs either the hardware-resource reloader or
 * the game tick, which in turn decides whether the engine tick follows.
 */
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"

#include "KestEngine/Base/File/KestArchiveFileSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/KestViewControllers.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"

#include <cctype>
#include <cstdio>   // Required for: fopen, fgets [ReadDeviceIdentifier]
#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] IPhoneEngine
// ---------------------------------------------------------------------------

namespace
{
// Not an owner: the constructor sets it and the destructor clears it, so whoever created the
// engine keeps its lifetime.
IPhoneEngine* g_IPhoneEngine = nullptr;

/// Frame counter period of the engine tick.
const int kFrameCycle = 60;
/// Where Linux keeps the machine's identifier: 32 hexadecimal digits and a line end.
const char* const kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
} // namespace

IPhoneEngine* GetIPhoneEngine()
{
    return g_IPhoneEngine;
}

// The engine core only stores the member addresses; the members are built right after it.
IPhoneEngine::IPhoneEngine(const IPhoneEngineSetup& setup)
    : EngineCore(setup.audio ? setup.audio : &m_Audio, &m_Graphics, &m_IOSystem, &m_FileSystem,
                 setup.clock ? setup.clock : &m_Clock, &m_Gui, &m_Mailbox,
                 setup.threads ? setup.threads : &m_Threads, &m_MemoryFileSystem, &m_Online, &m_PlatformService,
                 &m_PlatformNode, setup.debugMenu ? setup.debugMenu : &m_DebugMenu),
      m_IOSystem(&m_Keyboard),
      m_ProfileTime("TIME"),
      m_ProfileAudio("AUDIO"),
      m_ProfileGfxUpdate("GFXUPDATE"),
      m_ProfileGfxRender("GFXRENDER"),
      m_ProfileGpu("GPU"),
      m_DeviceId("NA"),
      m_FrameCycle(0),
      m_bStarted(false)
{
    // The list holds raw addresses of this object's members, so it must be emptied before they are
    // destroyed; the destructor does that.
    std::vector<ProfileSection*>& sections = GetProfileSections();
    sections.push_back(&m_ProfileTime);
    sections.push_back(&m_ProfileAudio);
    sections.push_back(&m_ProfileGfxUpdate);
    sections.push_back(&m_ProfileGfxRender);
    sections.push_back(&m_ProfileGpu);
    g_IPhoneEngine = this;
}

IPhoneEngine::~IPhoneEngine()
{
    // The audio threads stop while threading is still on (the engine core switches it off).
    m_Audio.ShutdownAudio();
    GetProfileSections().clear();
    // Cleared only if it still points here, so destroying an older engine leaves a newer one
    // registered.
    if (g_IPhoneEngine == this)
        g_IPhoneEngine = nullptr;
}

bool IPhoneEngine::TakeFirstStart()
{
    if (m_bStarted)
        return false;
    // Asking sets the flag, not a successful start: a second call answers false even if
    // EngineStart failed in between.
    m_bStarted = true;
    return true;
}

bool IPhoneEngine::ReadDeviceIdentifier(char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    // The buffer reads as an empty string on every failing path from here on, including when no
    // file can be opened.
    out[0] = '\0';
    for (const char* path : kMachineIdFiles)
    {
        FILE* file = std::fopen(path, "r");
        if (!file)
            continue;
        char line[128];
        bool got = std::fgets(line, sizeof(line), file) != nullptr;
        std::fclose(file);
        if (!got)
            continue;
        // The identifier in the vendor identifier's text form: 8-4-4-4-12 upper-case digits.
        char hex[33];
        size_t digits = 0;
        // Characters that are not hexadecimal are skipped rather than rejected, and reading stops
        // at 32 digits, so the line end does no harm. A line with fewer digits sends the loop on
        // to the next file.
        for (const char* c = line; *c && digits < 32; ++c)
            if (std::isxdigit(static_cast<unsigned char>(*c)))
                hex[digits++] = char(std::toupper(static_cast<unsigned char>(*c)));
        if (digits != 32)
            continue;
        hex[32] = '\0';
        // The text takes 32 digits, 4 hyphens and the terminator, 37 bytes in all. With a size of
        // 36, snprintf still answers 36, which is not below the size, so the cut text is wiped and
        // not returned.
        int written = std::snprintf(out, size, "%.8s-%.4s-%.4s-%.4s-%.12s", hex, hex + 8, hex + 12, hex + 16, hex + 20);
        if (written > 0 && size_t(written) < size)
            return true;
        out[0] = '\0';
    }
    return false;
}

bool IPhoneEngine::Init(int width, int height)
{
    // EngineStart passes 0 for both; the graphics below get their size from GetScreenWidth and
    // GetScreenHeight instead, which SetSize has to have filled beforehand.
    SetInitWidth(width);
    SetInitHeight(height);

    char identifier[512];
    if (!ReadDeviceIdentifier(identifier, sizeof(identifier)) || identifier[0] == '\0')
        std::snprintf(identifier, sizeof(identifier), "%s", "NA");
    m_DeviceId = identifier;

    m_FrameDeltaTicks.store(0, std::memory_order_relaxed);
    m_TotalTicks = 0;

    ThreadPrimitiveFactories* threads = GetThreadPrimitives();
    // Each result goes into its own flag instead of one && chain, so a failure here neither skips
    // the later steps nor keeps threading from being switched on.
    bool threadsOk = threads && threads->Init() == 1;
    // Locks created from here on are real; the audio system's need it.
    SetThreadingEnabled(true);

    KestFileSystem* files = GetFileSystem();
    bool filesOk = files->Init() == 1;
    // Archives are mounted through the file system, so this follows its Init; the mount has no
    // part in the answer.
    KestMountArchives(files);

    bool memoryOk = GetMemoryFileSystem()->Init() == 1;
    bool audioOk = GetAudio()->Init() == 1;
    bool graphicsOk = m_Graphics.Init(GetScreenWidth(), GetScreenHeight()) == 1;
    bool clockOk = GetClock()->Init() == 1;
    bool coreOk = EngineCore::Init(width, height);

    // The clock is read after all the loading above, so the first frame's delta does not include
    // the time start-up took.
    int64_t now = GetClockTicks();
    m_LastTicks = now;
    m_StartTicks = now;
    m_TotalTicks = 0;
    return threadsOk && filesOk && memoryOk && audioOk && graphicsOk && clockOk && coreOk;
}

bool IPhoneEngine::Tick()
{
    // The timers stepped here move by the previous frame's delta.
    BeginFrame();
    int64_t delta = StepFrameTicks();
    // Computed once per frame, so graphics and the IO system work with the same time although
    // EndFrame runs between them.
    float totalSeconds = float(TicksToSeconds(m_TotalTicks));
    GetGraphics()->Update(totalSeconds);
    GetAudio()->Update(float(TicksToSeconds(delta)));
    EndFrame();
    GetIOSystem()->Update(totalSeconds);
    // After 59 the counter returns to 0.
    m_FrameCycle = (m_FrameCycle + 1) % kFrameCycle;
    return true;
}

void IPhoneEngine::EndFrame()
{
    // The overlay has to be drawn before UpdateFrame closes the graphics frame, or it would miss
    // the frame it belongs to.
    EngineCore::EndFrame();
    GetGraphics()->UpdateFrame();
}

// ---------------------------------------------------------------------------
// [SECTION] Application glue
// ---------------------------------------------------------------------------

const char* ChooseResumeImage(int width, int height)
{
    struct ResumeImage
    {
        int longSide;
        int shortSide;
        const char* name;
    };
    static const ResumeImage kImages[] = {
        {1136, 640, "Resuming-568h@2x~iphone.png"}, {568, 320, "Resuming-568h@2x~iphone.png"},
        {2048, 1536, "Resuming@2x~ipad.png"},        {1024, 768, "Resuming~ipad.png"},
        {1334, 750, "Resuming-667h@2x~iphone.png"}, {2208, 1242, "Resuming-736h@3x~iphone.png"},
    };
    // Sorting the sides lets one table row serve both orientations: 640 x 1136 and 1136 x 640 both
    // give 1136 and 640. A size without an exact row, such as 960 x 640, gets the default name at
    // the end.
    int longSide = width > height ? width : height;
    int shortSide = width > height ? height : width;
    for (const ResumeImage& image : kImages)
        if (image.longSide == longSide && image.shortSide == shortSide)
            return image.name;
    return "Resuming@2x~iphone.png";
}

int EngineStart(int width, int height)
{
    IPhoneEngine* engine = GetIPhoneEngine();
    if (!engine)
    {
        LogError("EngineStart: no engine");
        return 0;
    }
    KestAppSupportedOrientations supported = GetAppSupportedOrientations();
    // These are the codes of the event table in EngineHandleAppEvent: 2 is portrait, 1 is
    // landscape right. An application that supports portrait along with landscape therefore starts
    // in portrait.
    engine->GetIPhoneGraphics().SetOrientation(supported.Portrait ? 2 : 1);
    engine->SetSize(width, height);
    if (!engine->Init(0, 0))
    {
        LogError("EngineStart: the engine's Init failed");
        return 0;
    }
    engine->LoadResolutionList();
    KestGraphics* graphics = engine->GetGraphics();
    engine->SetResumeImage(ChooseResumeImage(graphics->GetScreenWidth(5), graphics->GetScreenHeight(5)));
    // The game's own answer becomes the result, so a 0 can also come from a game that did not
    // start, with the engine already initialised.
    return GameInit();
}

int EngineFrame()
{
    IPhoneEngine* engine = GetIPhoneEngine();
    if (!engine)
        return 0;
    // Any one of the three flags gives the whole frame to the reloader: neither the game nor the
    // engine ticks, and the frame still counts as run.
    if (engine->IsReloadPending() || engine->IsUnloadPending() || engine->IsResumePending())
    {
        RunHardwareResourceReloader();
        return 1;
    }
    // A game that did not run its frame also holds back the purge and the engine tick, yet the
    // shell gets 1; 0 is left for a missing engine or a failed engine tick.
    if (GameTick() != 1)
        return 1;
    PurgeFlaggedEntries();
    return engine->Tick() ? 1 : 0;
}

int EngineSetPaused(int paused)
{
    if (IPhoneEngine* engine = GetIPhoneEngine())
        engine->SetPaused(paused != 0);
    return 1;
}

void EngineHandleAppEvent(const char* eventName)
{
    IPhoneEngine* engine = GetIPhoneEngine();
    if (!engine || !eventName)
        return;
    struct AppEvent
    {
        const char* name;
        uint32_t message;  // 0: an orientation event
        int orientation;
    };
    // A zero message marks an orientation row, so a new message row needs a non-zero code or its
    // name would set the orientation instead.
    static const AppEvent kEvents[] = {
        {"LowMemory", KestFourCC('l', 'o', 'w', 'm'), 0},
        {"LeaderBoardFinished", KestFourCC('l', 'b', 'd', 'f'), 0},
        {"AchievementsFinished", KestFourCC('a', 'c', 'h', 'f'), 0},
        {"OfferWallFinished", KestFourCC('o', 'w', 'a', 'f'), 0},
        {"DidEnterBackground", KestFourCC('e', 'n', 't', 'b'), 0},
        {"WillEnterForeground", KestFourCC('e', 'n', 't', 'f'), 0},
        {"OrientationChangedToLandscapeLeft", 0, 0},
        {"OrientationChangedToLandscapeRight", 0, 1},
        {"OrientationChangedToPortrait", 0, 2},
        {"OrientationChangedToPortraitUpsideDown", 0, 3},
    };
    for (const AppEvent& event : kEvents)
    {
        if (std::strcmp(event.name, eventName) != 0)
            continue;
        if (event.message)
        {
            // Both ids are locals that exist only until HandleMessage returns.
            TypeId sender('i', 'o', 's', ' ');
            TypeId message(event.message, 0);
            engine->HandleMessage(&sender, &message);
        }
        else
            engine->GetIPhoneGraphics().SetOrientation(event.orientation);
        return;
    }
}

void EngineAccelerometer(float x, float y, float z)
{
    if (IPhoneEngine* engine = GetIPhoneEngine())
        engine->GetOrientationTracker().AddSample(Vector3(x, y, z));
}

void EngineShutdown()
{
    // The game goes first, while the engine it runs on is still there, and it is shut down even
    // when no engine exists.
    GameShutdown();
    if (IPhoneEngine* engine = GetIPhoneEngine())
        engine->Shutdown();
}
