/*
 * Ties the engine's subsystems into one process-wide object and drives them frame by frame. The
 * constructor publishes the object, its file systems and its thread factories through global
 * accessors; Init then records the main thread and the start time. BeginFrame updates subsystems,
 * frame rate and timers, StepFrameTicks measures the clamped delta that the next BeginFrame hands
 * to the timers, and EndFrame draws the debug overlay. Messages and SetPaused change the memory
 * and run state that these methods share. Free functions at the end format strings, resolve paths
 * and supply quad indices.
 */
#include "KestEngine/Base/EngineCore.h"

#include "KestEngine/Base/Audio/KestAudioSystem.h"
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/Graphics/Gui/KestGui.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <climits>
#include <cmath>
#include <cstdio>   // Required for: vsnprintf, printf [LoadResolutionList]
#include <cstdlib>  // Required for: srand
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// [SECTION] EngineCore
// ---------------------------------------------------------------------------

namespace
{
// Set by the constructor and cleared by the destructor; a plain pointer with no locking, so
// threads that use it must start after the first and stop before the second.
EngineCore* g_Engine = nullptr;

/// The longest frame the engine steps by: 1/30 s in single precision.
const float kMaxFrameSeconds = 0.033333335f;
/// The frame time the smoothing starts from: 1/60 s in single precision.
const float kStartFrameSeconds = 1.0f / 60.0f;
/// Largest "resolution_list.txt" read; the real file is a few lines.
const uint32_t kMaxResolutionListBytes = 64 * 1024;

const uint8_t kOverlayMagenta[4] = {255, 0, 255, 255};
const uint8_t kOverlayRed[4] = {255, 0, 0, 255};
} // namespace

// Null before an engine is constructed and after it is destroyed, so callers outside the engine's
// lifetime must test the result, as GetFullFilePath does.
EngineCore* GetEngine()
{
    return g_Engine;
}

// The initialiser list saves the process-wide factories and file systems before the body replaces
// them, and the destructor puts those saved values back. Moving the saves into the body after the
// setters would make the engine save its own objects.
EngineCore::EngineCore(KestAudioSystem* audio, KestGraphics* graphics, IOSystem* ioSystem, KestFileSystem* fileSystem,
                       KestClock* clock, KestGuiManager* gui, PlatformRequestMailbox* requestMailbox,
                       ThreadPrimitiveFactories* threadPrimitives, KestFileSystem* memoryFileSystem,
                       KestOnline* online, KestPlatformService* platformService, KestNode* platformNode,
                       KestDebugMenu* debugMenu)
    : m_LastTicks(0),
      m_FrameDeltaTicks(0),
      m_TotalTicks(0),
      m_StartTicks(0),
      m_Audio(audio),
      m_Graphics(graphics),
      m_IOSystem(ioSystem),
      m_FileSystem(fileSystem),
      m_MemoryFileSystem(memoryFileSystem),
      m_Clock(clock),
      m_Gui(gui),
      m_RequestMailbox(requestMailbox),
      m_ThreadPrimitives(threadPrimitives),
      m_PlatformNode(platformNode),
      m_MemoryUsage(GetMemoryUsage()),
      m_DebugMenu(debugMenu),
      m_Online(online),
      m_PlatformService(platformService),
      m_ScreenWidth(-1),
      m_ScreenHeight(-1),
      m_bLowMemory(false),
      m_bInBackground(false),
      m_bHardwareResourcesUnloaded(false),
      m_MaxUsableMemory(0),
      m_TotalSystemMemory(0),
      m_FreeSystemMemory(0),
      m_bLeaderboardFinished(false),
      m_bAchievementsFinished(false),
      m_bOfferWallFinished(false),
      m_Fps(0),
      m_FrameCount(0),
      m_TimeLastFrame(0.0f),
      m_FrameTime(0.0f),
      m_TimeElapsed(0.0f),
      m_TimeStart(0.0f),
      m_bTimingBarsEnabled(false),
      m_ResumeFrame(0),
      m_InitWidth(0),
      m_InitHeight(0),
      m_RunState(kRunWaking0),
      m_LogSink(nullptr),
      m_bHardwareReloadActive(false),
      m_FpsGraph(50.0f, 25.0f, 0.8f, 0.85f, 60),
      m_InitTicks(0),
      m_WakeStart(std::time(nullptr)),
      m_AwakeTicks(0),
      m_WakeState(0),
      m_bReloadHardwareResources(false),
      m_MainThreadId(-1),
      m_bHaveFrameStart(false),
      m_PreviousFrameTicks(0),
      m_SmoothedFrameTime(kStartFrameSeconds),
      m_LaunchLineY(0),
      m_bLaunchLineYTaken(false),
      m_PreviousFactories(GetThreadPrimitiveFactories()),
      m_PreviousMainFileSystem(GetMainFileSystem()),
      m_PreviousMemFileSystem(GetMemFileSystem())
{
    // A second engine is logged but still takes over the pointer; construction does not fail.
    if (g_Engine)
        LogError("EngineCore: a second engine object replaces the first");
    g_Engine = this;
    // Members started by the platform's Init before EngineCore::Init (audio locks, the
    // archive mounting) already reach these through the process-wide accessors.
    if (m_ThreadPrimitives)
        SetThreadPrimitiveFactories(m_ThreadPrimitives);
    if (m_FileSystem)
        SetMainFileSystem(m_FileSystem);
    if (m_MemoryFileSystem)
        SetMemFileSystem(m_MemoryFileSystem);
    // Loader threads bind the nodes they build to these timers while the main thread steps them.
    for (int i = 0; i < kEngineTimerCount; ++i)
        m_Timers[i].MarkShared();
}

// Each global is restored only while it still holds this engine's own object. If someone installed
// another one in the meantime, that newer choice stays in place.
EngineCore::~EngineCore()
{
    SetThreadingEnabled(false);
    KestHardwareResourceReloader::Reset();
    if (m_ThreadPrimitives && GetThreadPrimitiveFactories() == m_ThreadPrimitives)
        SetThreadPrimitiveFactories(m_PreviousFactories);
    if (m_FileSystem && GetMainFileSystem() == m_FileSystem)
        SetMainFileSystem(m_PreviousMainFileSystem);
    if (m_MemoryFileSystem && GetMemFileSystem() == m_MemoryFileSystem)
        SetMemFileSystem(m_PreviousMemFileSystem);
    // An engine that was already replaced leaves the pointer to its successor alone. When this one
    // is current the pointer becomes null; it does not go back to an earlier engine.
    if (g_Engine == this)
        g_Engine = nullptr;
}

double EngineCore::TicksToSeconds(int64_t ticks) const
{
    if (m_Clock)
        return m_Clock->TicksToSeconds(ticks);
    return ::TicksToSeconds(ticks, 1, 1);
}

int64_t EngineCore::SecondsToTicks(double seconds) const
{
    if (m_Clock)
        return m_Clock->SecondsToTicks(seconds);
    return ::SecondsToTicks(seconds, 1, 1);
}

// Without a clock every reading is 0, so differences between readings are 0 as well.
int64_t EngineCore::GetClockTicks() const
{
    return m_Clock ? m_Clock->GetTime() : 0;
}

// Expects the constructor to have run, since it works with the members and accessors set there.
// Every subsystem is optional and skipped when null, and the results of their own Init calls do
// not affect the answer, which is true in all cases.
bool EngineCore::Init(int width, int height)
{
    m_InitWidth = width;
    m_InitHeight = height;

    // One clock reading seeds all three random generators and also becomes the zero point for the
    // elapsed time in BeginFrame and the launch time in EndFrame.
    int64_t now = GetClockTicks();
    KestRandom::Seed(uint64_t(now));
    std::srand(unsigned(uint32_t(uint64_t(now))));
    KestEffectsRandom::Seed(uint64_t(now));
    m_InitTicks = now;

    // With no thread services the id stays -1, which IsMainThread takes as "unknown" and answers
    // true for any thread.
    ThreadServices* services = m_ThreadPrimitives ? m_ThreadPrimitives->GetThreadServices() : nullptr;
    m_MainThreadId = services ? services->GetCurrentThreadId() : -1;

    // A sink installed before Init is kept; the default one only fills an empty place. The member
    // then mirrors whichever is active.
    if (!::GetLogSink())
        ::SetLogSink(GetDefaultLogSink());
    m_LogSink = ::GetLogSink();

    if (m_Gui)
        m_Gui->SetBusy(false);
    BuildQuadIndexList();
    m_RunState = kRunRunning;

    if (m_DebugMenu)
        m_DebugMenu->Init();
    if (m_Online)
        m_Online->Init();
    if (m_PlatformService)
        m_PlatformService->Init();
    m_FpsGraph.Init();

    // Counting restarts at 0, and -1 is a frame number the count does not start from, so it marks
    // that no resume has been recorded since Init. SetPaused(false) later stores the real frame.
    m_FrameCount.store(0, std::memory_order_relaxed);
    m_ResumeFrame = -1;
    return true;
}

// Measures the real time since the previous call, unclamped, for the displayed figures, while the
// timers get the clamped delta from StepFrameTicks. The two therefore differ after a long hitch:
// the figures show it in full, the timers advance by at most about 1/30 s.
bool EngineCore::BeginFrame()
{
    // After SetPaused(false) the state starts at kRunWaking0 and climbs one step per frame until
    // it reaches kRunRunning, so waking is spread over several frames.
    if (m_RunState < kRunRunning)
        ++m_RunState;

    if (m_Gui)
        m_Gui->Update();
    if (m_Online)
        m_Online->Update();
    m_Orientation.Update();

    int64_t now = GetClockTicks();
    // The first frame has no predecessor, so one is placed 1/60 s earlier. Otherwise dt would be
    // measured from tick 0 and could throw the smoothed rate far off.
    if (!m_bHaveFrameStart)
    {
        m_PreviousFrameTicks = now - SecondsToTicks(double(kStartFrameSeconds));
        m_bHaveFrameStart = true;
    }
    float dt = float(TicksToSeconds(now - m_PreviousFrameTicks));
    // Each frame contributes a tenth of its own length. For example, a 0.1 s hitch after a steady
    // 1/60 s gives 0.01 + 0.015 = 0.025 s, so the display drops to about 40 FPS rather than 10.
    m_SmoothedFrameTime = 0.1f * dt + 0.9f * m_SmoothedFrameTime;
    float rate = m_SmoothedFrameTime > 0.0f ? 1.0f / m_SmoothedFrameTime : 0.0f;
    // Converting a float outside the range of int is undefined, so such a rate becomes 0. A NaN
    // fails both comparisons and ends up as 0 too.
    m_Fps = (rate >= 0.0f && rate < float(INT_MAX)) ? int(rate) : 0;
    m_TimeLastFrame = dt;
    m_FrameTime = m_SmoothedFrameTime;
    m_TimeElapsed = float(TicksToSeconds(now - m_InitTicks));

    // The delta the platform Tick stored in the previous frame: the timers see the last
    // completed frame's clamped duration, and 0 on the very first frame.
    float step = float(TicksToSeconds(GetFrameDeltaTicks()));
    for (int i = 0; i < kEngineTimerCount; ++i)
        m_Timers[i].Update(step);

    // The graph receives the raw rate of this frame, not the smoothed one, so single slow frames
    // stay visible; a zero or negative dt is recorded as 0 instead of being divided by.
    m_FpsGraph.AddSample(dt > 0.0f ? 1.0f / dt : 0.0f);

    m_FrameCount.fetch_add(1, std::memory_order_relaxed);
    m_PreviousFrameTicks = now;
    return true;
}

// Call once per frame: it moves the reference point, so a second call in the same frame would
// store a delta near 0 over the real one. A 0.5 s stall yields about 1/30 s and a clock that runs
// backwards yields 0. The total sums these clamped deltas and so falls behind real time after
// stalls.
int64_t EngineCore::StepFrameTicks()
{
    int64_t now = GetClockTicks();
    int64_t delta = now - m_LastTicks;
    if (float(TicksToSeconds(delta)) > kMaxFrameSeconds)
        delta = SecondsToTicks(double(kMaxFrameSeconds));
    if (delta < 0)
        delta = 0;
    // The next delta is measured from the real clock, so time beyond the limit is dropped.
    m_LastTicks = now;
    m_FrameDeltaTicks.store(delta, std::memory_order_relaxed);
    m_TotalTicks += delta;
    return delta;
}

// Answers 1 for a message it handled and 0 for any other, including a null message or one whose
// extra field is not 0. Hardware resources are unloaded once the engine is both in the background
// and low on memory, whichever of the two is reported first.
int EngineCore::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || message->extra != 0)
        return 0;
    switch (message->code)
    {
    case KestFourCC('e', 'n', 't', 'b'):
        m_bInBackground = true;
        if (m_bLowMemory)
        {
            KestHardwareResourceReloader::StartUnload();
            m_bHardwareResourcesUnloaded = true;
        }
        else
            KestHardwareResourceReloader::StartResume();
        return 1;
    case KestFourCC('e', 'n', 't', 'f'):
        m_bInBackground = false;
        // The reload has to match what was done on the way out: resources that were dropped need a
        // full reload, the others only a resume.
        if (m_bHardwareResourcesUnloaded)
            KestHardwareResourceReloader::StartReload();
        else
            KestHardwareResourceReloader::StartResume();
        return 1;
    case KestFourCC('l', 'o', 'w', 'm'):
        // No message handled here clears this flag, so after one warning a later move to the
        // background also unloads.
        m_bLowMemory = true;
        if (m_bInBackground)
        {
            KestHardwareResourceReloader::StartUnload();
            m_bHardwareResourcesUnloaded = true;
        }
        return 1;
    case KestFourCC('l', 'b', 'd', 'f'):
        m_bLeaderboardFinished = true;
        return 1;
    case KestFourCC('a', 'c', 'h', 'f'):
        m_bAchievementsFinished = true;
        return 1;
    case KestFourCC('o', 'w', 'a', 'f'):
        m_bOfferWallFinished = true;
        return 1;
    default:
        return 0;
    }
}

void EngineCore::ReloadHardwareResources(int flag)
{
    if (m_Graphics)
        m_Graphics->ReloadResources(flag);
}

void EngineCore::ReleaseHardwareResources()
{
    if (m_Graphics)
        m_Graphics->ReleaseTextures();
}

// The member follows the process-wide sink only when that one accepts the change, so the two do
// not drift apart after a refusal.
bool EngineCore::SetLogSink(EngineLogSink* sink)
{
    if (!::SetLogSink(sink))
        return false;
    m_LogSink = sink;
    return true;
}

// Resuming does not go straight to running: the state becomes kRunWaking0 and BeginFrame raises it
// from there. The state and resume frame are set before the callbacks run, so a callback that
// queries the engine already sees the new values.
void EngineCore::SetPaused(bool paused)
{
    m_RunState = paused ? kRunPaused : kRunWaking0;
    if (!paused)
        m_ResumeFrame = GetFrameCount();
    // The size is read again on each pass and the entry is indexed afresh, so a callback that
    // appends another one during the loop has it called in the same round.
    for (size_t i = 0; i < m_PauseCallbacks.size(); ++i)
        if (m_PauseCallbacks[i].callback)
            m_PauseCallbacks[i].callback(m_RunState, m_PauseCallbacks[i].context);
}

// Position 0 puts the callback ahead of all present ones and 1 puts it last; any other position
// adds nothing. Duplicates are not filtered, so a callback added twice is called twice.
void EngineCore::AddPauseCallback(EnginePauseCallback callback, void* context, int position)
{
    if (!callback)
        return;
    PauseCallbackEntry entry = {callback, context};
    if (position == 0)
        m_PauseCallbacks.insert(m_PauseCallbacks.begin(), entry);
    else if (position == 1)
        m_PauseCallbacks.push_back(entry);
}

// Reports the flag raised by the 'owaf' message. Only clear == 1 consumes it; with any other value
// the next call answers true again.
bool EngineCore::TakeOfferWallFinished(int clear)
{
    bool finished = m_bOfferWallFinished;
    if (finished && clear == 1)
        m_bOfferWallFinished = false;
    return finished;
}

// Before Init has recorded an id every thread counts as the main one. Once an id is known, losing
// the thread services makes the answer false.
bool EngineCore::IsMainThread() const
{
    if (m_MainThreadId == -1)
        return true;
    ThreadServices* services = m_ThreadPrimitives ? m_ThreadPrimitives->GetThreadServices() : nullptr;
    return services && services->GetCurrentThreadId() == m_MainThreadId;
}

KestTimer* EngineCore::GetTimer(int index)
{
    // A bad index falls back to timer 0, so the result is never null but may be shared with the
    // users of that timer.
    if (index < 0 || index >= kEngineTimerCount)
        index = 0;
    return &m_Timers[index];
}

// Stores the name first and then checks it against the bundle, falling back to a JPEG of the same
// name and finally to no image. The loose-file and loading settings are changed only for the
// check, so any new exit after that point must restore both.
void EngineCore::SetResumeImage(const char* name)
{
    if (!KestHardwareResourceReloader::SetResumeImageName(name))
        return;
    KestFileSystem* fs = m_FileSystem ? m_FileSystem : GetMainFileSystem();
    if (!fs)
    {
        LogError("EngineCore::SetResumeImage: no file system, no resume image");
        KestHardwareResourceReloader::SetResumeImageName("");
        return;
    }
    // Archives answer existence tests unless the fallback is on; the image may lie loose.
    uint8_t previousFallback = fs->SetLooseFileFallback(1);
    bool previousLoading = m_ResourceTracker.IsLoadingEnabled();
    m_ResourceTracker.SetLoadingEnabled(true);

    char chosen[256];
    std::snprintf(chosen, sizeof(chosen), "%s", KestHardwareResourceReloader::GetResumeImageName());
    if (chosen[0] == '\0' || fs->FileExists(chosen, FileLocationBundle) != 1)
    {
        // The same image as JPEG: the extension after the last '.' becomes "jpg".
        char* dot = std::strrchr(chosen, '.');
        bool found = false;
        // The test leaves room for "jpg" and its terminator, the four bytes copied after the dot.
        // With "splash.png" the dot is at index 6, so indices 7 to 10 are written. A name without
        // a dot has no JPEG variant to try.
        if (dot && size_t(dot - chosen) + 4 < sizeof(chosen))
        {
            std::memcpy(dot + 1, "jpg", 4);
            found = fs->FileExists(chosen, FileLocationBundle) == 1;
        }
        KestHardwareResourceReloader::SetResumeImageName(found ? chosen : "");
    }

    fs->SetLooseFileFallback(previousFallback);
    m_ResourceTracker.SetLoadingEnabled(previousLoading);
}

// Reads candidate sizes, one WIDTHxHEIGHT per line, and gives the graphics the one closest to the
// screen in area. With no usable line the screen's own size is the sole candidate, so a size is
// chosen in any case.
void EngineCore::LoadResolutionList()
{
    int width = m_Graphics ? m_Graphics->GetScreenWidth(5) : m_ScreenWidth;
    int height = m_Graphics ? m_Graphics->GetScreenHeight(5) : m_ScreenHeight;

    std::vector<std::pair<int, int> > candidates;
    KestFileSystem* fs = m_FileSystem ? m_FileSystem : GetMainFileSystem();
    FileHandle file = 0;
    if (fs)
    {
        // The bundle's copy wins; the documents folder is tried only when the bundle has none.
        file = fs->Open("resolution_list.txt", OpenModeRead, FileLocationBundle, 1);
        if (!file)
            file = fs->Open("resolution_list.txt", OpenModeRead, FileLocationDocuments, 1);
    }
    if (file)
    {
        uint32_t size = fs->GetFileSize(&file);
        if (size > kMaxResolutionListBytes)
        {
            // An oversized file is treated as empty rather than cut, because a cut could split a
            // line such as 1024x768 into a valid but wrong size.
            KestLog(3, "resolution_list.txt is %u bytes, more than %u: ignored", size, kMaxResolutionListBytes);
            size = 0;
        }
        // The extra byte holds the terminator that the line scan and strlen rely on, even when the
        // file is empty or the read comes up short.
        std::vector<char> text(size_t(size) + 1, '\0');
        size_t got = size ? fs->Read(text.data(), 1, size, &file) : 0;
        text[got] = '\0';
        fs->Close(&file);

        // A NUL byte ends the text read: what follows it is damage, not seen as lines.
        const bool cutByNul = std::strlen(text.data()) < got;
        char* cursor = text.data();
        int lineNumber = 0;
        int unreadLines = 0;
        int firstUnreadLine = 0;
        while (*cursor)
        {
            char* line = cursor;
            // Consecutive line ends are swallowed together below, so CR LF counts once and blank
            // lines between entries are not numbered. The reported number can therefore be lower
            // than the one a text editor shows.
            ++lineNumber;
            while (*cursor && *cursor != '\n' && *cursor != '\r')
                ++cursor;
            // A run of line ends closes the line.
            while (*cursor == '\n' || *cursor == '\r')
                *cursor++ = '\0';
            int w = 0, h = 0;
            // The scan needs both numbers but ignores what follows the second, so a trailing
            // remark on the line does no harm.
            if (line[0] && std::sscanf(line, "%dx%d", &w, &h) == 2)
            {
                if (w <= 0 || h <= 0)
                {
                    KestLog(3, "resolution_list.txt: resolution %dx%d ignored", w, h);
                    continue;
                }
                candidates.push_back(std::make_pair(w, h));
                std::printf("Potential resolution : %d,%d\n", w, h);
            }
            else if (line[std::strspn(line, " \t")] != '\0')
            {
                // Only the first bad line is remembered, for one summary message instead of a log
                // entry per line. Lines of blanks and tabs are not counted as damage.
                if (!unreadLines)
                    firstUnreadLine = lineNumber;
                ++unreadLines;
            }
        }
        // Text lost behind a NUL counts as one more unread line. It supplies the reported line
        // number only if no earlier line was bad, which is why the test looks at the count before
        // raising it.
        if (cutByNul && !unreadLines++)
            firstUnreadLine = lineNumber + 1;
        if (unreadLines)
            KestLog(3, "ERROR: resolution_list.txt is damaged: line %d is not WIDTHxHEIGHT (%d line%s ignored)%s",
                    firstUnreadLine, unreadLines, unreadLines == 1 ? "" : "s",
                    candidates.empty() ? "; the screen's own size is used for the pictures" : "");
    }
    if (candidates.empty())
        candidates.push_back(std::make_pair(width, height));

    size_t best = 0;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // The product of both ratios compares areas, not shapes. For a 1136x640 screen, 960x640
        // gives 1.183 (distance 0.183) and 1024x768 gives about 0.924 (distance 0.076), so
        // 1024x768 wins. The measure leans towards larger sizes: double the screen's area is 0.5
        // away, half of it is 1.0 away.
        float ratio = (float(width) / float(candidates[i].first)) * (float(height) / float(candidates[i].second));
        float distance = std::fabs(ratio - 1.0f);
        // The first candidate is taken whatever its distance, and the strict comparison keeps the
        // earlier entry on a tie, so the order in the file matters.
        if (i == 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    if (m_Graphics)
        m_Graphics->SetTexPackSize(candidates[best].first, candidates[best].second);
}

// Works by polling: a change between paused and awake is noticed at the next call, not when it
// happens. If counting began at second 100 and the pause is first seen at 160, the figure freezes
// at 60 s; the first call after resuming, say at 200, restarts it from 0. While the state is still
// climbing towards running, the stored figure is returned without the current stretch.
int64_t EngineCore::GetAwakeTime()
{
    time_t now = GetCalendarSeconds();
    if (m_WakeState == 0 && m_RunState == kRunPaused)
    {
        m_AwakeTicks = SecondsToTicks(double(now - m_WakeStart));
        m_WakeState = 1;
    }
    else if (m_WakeState == 1 && m_RunState != kRunPaused)
    {
        // Awake again: the figure counts from this wake.
        m_WakeStart = now;
        m_AwakeTicks = 0;
        m_WakeState = 0;
    }
    if (m_RunState == kRunRunning)
        return m_AwakeTicks + SecondsToTicks(double(now - m_WakeStart));
    return m_AwakeTicks;
}

// Needs m_Graphics, which EndFrame checks before its first line. Text beyond 255 characters is
// cut.
void EngineCore::PrintOverlayLine(float x, float y, const uint8_t colour[4], int hAlign, int vAlign,
                                  const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    m_Graphics->PrintDebugText(x, y, colour, hAlign, vAlign, text);
}

void EngineCore::EndFrame()
{
    if (!m_Graphics)
        return;
    float width = float(m_Graphics->GetScreenWidth(5));
    float height = float(m_Graphics->GetScreenHeight(5));

    if (m_bDrawLowMemoryWarning && m_bLowMemory)
        PrintOverlayLine(220.0f, 20.0f, kOverlayRed, 0, 2, "%s", "LOW MEMORY!!!");
    if (m_bDrawTimeSinceLaunch)
    {
        // The row is fixed when the line is first drawn, so a later change of screen height does
        // not move it.
        if (!m_bLaunchLineYTaken)
        {
            m_LaunchLineY = int(height) - 20;
            m_bLaunchLineYTaken = true;
        }
        double seconds = TicksToSeconds(GetClockTicks() - m_InitTicks);
        if (seconds < 0.0)
            seconds = 0.0;
        // Whole seconds are split by integer division: 3725.5 s prints as 01:02:05.50.
        int whole = int(seconds);
        int hundredths = int((seconds - double(whole)) * 100.0);
        PrintOverlayLine(10.0f, float(m_LaunchLineY), kOverlayMagenta, 0, 2, "%02d:%02d:%02d.%02d", whole / 3600,
                         (whole / 60) % 60, whole % 60, hundredths);
    }
    if (m_bDrawFps)
        PrintOverlayLine(width - 55.0f, height - 20.0f, kOverlayMagenta, 0, 2, "FPS : %d", m_Fps);

    // Shared by the optional lines below. Each printed row moves it by 15, so a section that is
    // switched off leaves no gap; the sections must stay in this order to keep their places.
    float y = height - 35.0f;
    if (m_bDrawMemoryHud && m_MemoryUsage)
    {
        const char* labels[3] = {"MAIN (MB)", "GFX (MB)", "SFX (MB)"};
        int64_t bytes[3] = {m_MemoryUsage->m_MainBytes, m_MemoryUsage->m_GfxBytes, m_MemoryUsage->m_SfxBytes};
        for (int i = 0; i < 3; ++i)
        {
            float megabytes = float(double(bytes[i]) / 1048576.0);
            // From 10 MB on the figure has one more digit, so label and value both shift 8 to the
            // left.
            float x = width - 100.0f - (megabytes >= 10.0f ? 8.0f : 0.0f);
            PrintOverlayLine(x, y, kOverlayMagenta, 0, 2, "%s", labels[i]);
            PrintOverlayLine(x + 60.0f, y, kOverlayMagenta, 0, 2, ": %3.2f", megabytes);
            y -= 15.0f;
        }
    }
    if (m_bDrawInputCoords && m_IOSystem)
    {
        // A valid input point: the first touch while it is down.
        TouchRecord touch;
        m_IOSystem->GetTouch(&touch, 0);
        if (touch.down)
        {
            PrintOverlayLine(width - 100.0f, y, kOverlayMagenta, 0, 2, "%3.2f, %3.2f", touch.x, touch.y);
            y -= 15.0f;
        }
    }
    if (m_bDrawWakeTime)
        PrintOverlayLine(width - 5.0f, y, kOverlayMagenta, 2, 2, "Awake time %3.2f",
                         TicksToSeconds(GetAwakeTime()));
}

// The ids are static because visitors receive their addresses. State that the engine sets itself,
// such as low memory, is passed as read-only, while the timing-bar and draw switches are editable
// and offer their current value as the default.
void EngineCore::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_LowMemory('l', 'o', 'w', 'm');
    static const TypeId s_InBackground('i', 'n', 'b', 'g');
    static const TypeId s_Unloaded('h', 'w', 'r', 'u');
    static const TypeId s_MaxMemory('m', 'm', 'x', ' ');
    static const TypeId s_FreeMemory('m', 'f', 'r', ' ');
    static const TypeId s_TotalMemory('m', 't', 'o', ' ');
    static const TypeId s_Fps('f', 'p', 's', ' ');
    static const TypeId s_TimeLastFrame('t', 'l', 'f', ' ');
    static const TypeId s_FrameTime('f', 'r', 't', ' ');
    static const TypeId s_TimeElapsed('t', 'e', 'l', ' ');
    static const TypeId s_TimeStart('t', 's', 't', ' ');
    static const TypeId s_TimingBars('t', 'b', 'e', ' ');
    static const TypeId s_DrawFps('d', 'f', 'p', 's');
    static const TypeId s_DrawMemory('d', 'm', 'e', 'm');
    static const TypeId s_DrawInput('d', 'i', 'c', 'o');
    static const TypeId s_DrawWake('d', 'w', 't', 'i');
    static const TypeId s_DrawLaunch('d', 't', 's', 'l');
    static const TypeId s_SleepMode('s', 'l', 'p', 'm');
    static const TypeId s_Reload('r', 'e', 'l', 'o');

    visitor->VisitChildNode("Memory", m_MemoryUsage);
    visitor->VisitChildNode("Graphics", m_Graphics);
    visitor->VisitChildNode("Audio", m_Audio);
    visitor->VisitChildNode("Handle Sizes", &m_HandleSizes);
    visitor->VisitBool(&s_LowMemory, "Low Memory Warning", "Low Memory Warning", &m_bLowMemory, false, true);
    visitor->VisitBool(&s_InBackground, "Application in background", "Application in background", &m_bInBackground,
                       false, true);
    visitor->VisitBool(&s_Unloaded, "Hardware resources unloaded", "Hardware resources unloaded",
                       &m_bHardwareResourcesUnloaded, false, true);
    // Signed figures through the visitor's 64-bit byte-count form.
    const uint64_t minimum = uint64_t(int64_t(-2147483647));
    visitor->VisitByteCount(&s_MaxMemory, "Maximum Usable Memory", "Maximum Usable Memory",
                            reinterpret_cast<uint64_t*>(&m_MaxUsableMemory), 0, minimum, 2147483647u, 0);
    visitor->VisitByteCount(&s_FreeMemory, "Free System Memory", "Free System Memory",
                            reinterpret_cast<uint64_t*>(&m_FreeSystemMemory), 0, minimum, 2147483647u, 0);
    visitor->VisitByteCount(&s_TotalMemory, "Total System Memory", "Total System Memory",
                            reinterpret_cast<uint64_t*>(&m_TotalSystemMemory), 0, minimum, 2147483647u, 0);
    uint32_t fps = uint32_t(m_Fps);
    visitor->VisitUInt32(&s_Fps, "FPS", "FPS", &fps, 0, 0, 1000, 0);
    m_Fps = int32_t(fps);
    visitor->VisitFloat(&s_TimeLastFrame, "Time Last Frame", "Time Last Frame", &m_TimeLastFrame, 0.0f, 0.0f,
                        100000.0f, 0.0f);
    visitor->VisitFloat(&s_FrameTime, "Frame Time", "Frame Time", &m_FrameTime, 0.0f, 0.0f, 100000.0f, 0.0f);
    visitor->VisitFloat(&s_TimeElapsed, "Time Elapsed", "Time Elapsed", &m_TimeElapsed, 0.0f, 0.0f, 100000.0f, 0.0f);
    visitor->VisitFloat(&s_TimeStart, "Time Start", "Time Start", &m_TimeStart, 0.0f, 0.0f, 100000.0f, 0.0f);
    visitor->VisitBool(&s_TimingBars, "Timing Bars Enabled", "Timing Bars Enabled", &m_bTimingBarsEnabled,
                       m_bTimingBarsEnabled, false);
    visitor->VisitBool(&s_DrawFps, "Draw FPS", "Draw FPS", &m_bDrawFps, m_bDrawFps, false);
    visitor->VisitBool(&s_DrawMemory, "Draw Memory HUD", "Draw Memory HUD", &m_bDrawMemoryHud, m_bDrawMemoryHud, false);
    visitor->VisitBool(&s_DrawInput, "Draw Input Coords", "Draw Input Coords", &m_bDrawInputCoords,
                       m_bDrawInputCoords, false);
    visitor->VisitBool(&s_DrawWake, "Draw Wake Time", "Draw Wake Time", &m_bDrawWakeTime, m_bDrawWakeTime, false);
    visitor->VisitBool(&s_DrawLaunch, "Draw Time since Launch", "Draw Time since Launch", &m_bDrawTimeSinceLaunch,
                       m_bDrawTimeSinceLaunch, false);
    visitor->VisitChildNode("FPS Graph", &m_FpsGraph);
    int32_t sleepMode = m_RunState;
    visitor->VisitInt32(&s_SleepMode, "Sleep mode", "Sleep mode", &sleepMode, sleepMode, 3, 2147483647, 0);
    m_RunState = sleepMode;
    visitor->VisitBool(&s_Reload, "Reload hardware resources", "Reload hardware resources",
                       &m_bReloadHardwareResources, m_bReloadHardwareResources, false);
}

// ---------------------------------------------------------------------------
// [SECTION] Engine utility functions
// ---------------------------------------------------------------------------

int FormatStringV(char* buffer, size_t size, const char* format, va_list arguments)
{
    if (!buffer || size == 0 || !format)
        return -1;
    return std::vsnprintf(buffer, size, format, arguments);
}

int FormatString(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = FormatStringV(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

// Prefers the engine's file system and falls back to the process-wide one, so it also works while
// no engine exists. The buffer is emptied first, so a caller who ignores a 0 for a missing name or
// file system still holds a valid string.
int GetFullFilePath(const char* name, char* buffer, size_t size, FileLocation location)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    EngineCore* engine = GetEngine();
    KestFileSystem* fs = engine && engine->GetFileSystem() ? engine->GetFileSystem() : GetMainFileSystem();
    if (!fs || !name)
        return 0;
    return fs->GetFullFilePath(buffer, size, name, location);
}

namespace
{
uint16_t g_QuadIndexList[kQuadIndexListQuads * 6];
std::once_flag g_QuadIndexListOnce;

// Two triangles per quad share the edge between its second and third vertex: quad 2 has base 8 and
// yields 8, 9, 10 and 9, 10, 11. Indices are 16 bits wide, so kQuadIndexListQuads must not exceed
// 16384, where the last index is 65535.
void FillQuadIndexList()
{
    for (int q = 0; q < kQuadIndexListQuads; ++q)
    {
        uint16_t* quad = &g_QuadIndexList[q * 6];
        uint16_t base = uint16_t(4 * q);
        quad[0] = base;
        quad[1] = uint16_t(base + 1);
        quad[2] = uint16_t(base + 2);
        quad[3] = uint16_t(base + 1);
        quad[4] = uint16_t(base + 2);
        quad[5] = uint16_t(base + 3);
    }
}
} // namespace

// Repeated calls cost little, and a thread that arrives during the first fill waits until the
// table is complete.
void BuildQuadIndexList()
{
    std::call_once(g_QuadIndexListOnce, FillQuadIndexList);
}

const uint16_t* GetQuadIndexList()
{
    // Building on demand makes the table usable before EngineCore::Init has run.
    BuildQuadIndexList();
    return g_QuadIndexList;
}
