#pragma once
// The engine core object.
//
// [SECTION] EngineCore: the one object through which the engine and the game reach
//           the platform, with the 32 engine timers and the engine half of every frame
// [SECTION] Engine utility functions
//
// The platform derives one concrete engine from EngineCore, builds its members (audio,
// graphics, input, file systems, clock, thread factories, GUI, mailbox, online services,
// debug menu) inside itself and passes their addresses to the constructor, and
// implements Init and Tick. Exactly one engine exists; GetEngine() finds it.
//
// Construction installs the process-wide accessors that code without an engine
// pointer uses (thread-primitive factories, main and memory file systems), so they
// hold before the platform's Init starts the members; destruction puts back what was
// there before.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraph.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <vector>

class IOSystem;
class KestAudioSystem;
class KestClock;
class KestDebugMenu;
class KestGraphics;
class KestGuiManager;
class KestOnline;
class KestPlatformService;
class ThreadPrimitiveFactories;

/// Called when the engine pauses or resumes, with the new run state (4 paused, 0 resuming).
typedef void (*EnginePauseCallback)(int runState, void* context);

// ---------------------------------------------------------------------------
// [SECTION] EngineCore
// ---------------------------------------------------------------------------

/// The engine core object (a node: the debug menu visits it, the platform sends it messages).
class EngineCore : public KestNode
{
public:
    /// Run states: 0, 1, 2 waking up (one step per frame), 3 running, 4 paused.
    enum RunState
    {
        kRunWaking0 = 0,
        kRunWaking1 = 1,
        kRunWaking2 = 2,
        kRunRunning = 3,
        kRunPaused = 4,
    };

    /// Stores the platform's members (any may be null) and builds the embedded ones.
    EngineCore(KestAudioSystem* audio, KestGraphics* graphics, IOSystem* ioSystem, KestFileSystem* fileSystem,
               KestClock* clock, KestGuiManager* gui, PlatformRequestMailbox* requestMailbox,
               ThreadPrimitiveFactories* threadPrimitives, KestFileSystem* memoryFileSystem, KestOnline* online,
               KestPlatformService* platformService, KestNode* platformNode, KestDebugMenu* debugMenu);
    /// Switches threading off and takes down the embedded members.
    ~EngineCore() override;

    // -- KestNode --------------------------------------------------------------
    /// The platform engine's does nothing; the platform's shutdown calls it after the game has gone.
    void OnLastStrongRelease() override = 0;
    /// The lifecycle messages 'entb', 'entf', 'lowm', 'lbdf', 'achf', 'owaf' (extra 0); 1 when handled.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Engine operations -----------------------------------------------------
    /// "N/A"; the platform engine answers the device identifier.
    virtual const char* GetDeviceId() { return "N/A"; }
    /// The platform's start-up. EngineCore::Init(width, height) holds the shared start-up
    /// steps (answers true); the platform's Init calls it after its own set-up.
    virtual bool Init(int width, int height) = 0;
    /// One engine frame: BeginFrame, StepFrameTicks, graphics and audio, EndFrame, IO update.
    virtual bool Tick() = 0;
    /// Asks the graphics system to reload its resources with the flag.
    virtual void ReloadHardwareResources(int flag);
    /// Asks the graphics system to release its textures.
    virtual void ReleaseHardwareResources();
    virtual void SetHardwareReloadActive(bool active) { m_bHardwareReloadActive = active; }
    virtual bool IsHardwareReloadActive() { return m_bHardwareReloadActive; }
    virtual int64_t GetTotalTicks() { return m_TotalTicks; }
    /// The last frame's delta; any thread may read it (a loader thread reads the main thread's
    /// last frame while it builds).
    virtual int64_t GetFrameDeltaTicks() { return m_FrameDeltaTicks.load(std::memory_order_relaxed); }
    /// Picks the texture-pack resolution from "resolution_list.txt" for the graphics screen size.
    virtual void LoadResolutionList();
    /// Prints the debug overlay; the platform engine then ends the graphics frame.
    virtual void EndFrame();

    // -- Shared start-up and frame ---------------------------------------------
    /// Engine half of the frame start: run state, GUI, online services, orientation,
    /// frame-rate smoothing, the 32 timers with the last frame's delta, the FPS graph.
    bool BeginFrame();
    /// The frame clock step of the platform Tick: delta := now - lastTicks, at most
    /// 1/30 s (single precision); lastTicks := now; totalTicks += delta. Answers the delta.
    int64_t StepFrameTicks();

    void SetSize(int width, int height)
    {
        m_ScreenWidth = width;
        m_ScreenHeight = height;
    }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    void SetInitWidth(int width) { m_InitWidth = width; }
    void SetInitHeight(int height) { m_InitHeight = height; }
    int GetInitWidth() const { return m_InitWidth; }
    int GetInitHeight() const { return m_InitHeight; }

    /// Stores the sink only when none is set; true when stored.
    bool SetLogSink(EngineLogSink* sink);
    EngineLogSink* GetLogSinkInUse() const { return m_LogSink; }

    /// runState := 4 (paused) or 0 (waking); on resuming resumeFrame := frameCount; then
    /// every pause callback in order with (runState, context).
    void SetPaused(bool paused);
    bool IsPaused() const { return m_RunState == kRunPaused; }
    /// Position 0 inserts at the front, 1 appends; a null callback or another position adds nothing.
    void AddPauseCallback(EnginePauseCallback callback, void* context, int position);
    size_t GetPauseCallbackCount() const { return m_PauseCallbacks.size(); }

    /// offerWallFinished; cleared when it was set and clear is 1.
    bool TakeOfferWallFinished(int clear);
    bool IsLeaderboardFinished() const { return m_bLeaderboardFinished; }
    bool IsAchievementsFinished() const { return m_bAchievementsFinished; }

    /// Chooses the image the reloader shows: the name, else the name with "jpg" after its
    /// last '.', else none.
    void SetResumeImage(const char* name);

    bool IsReloadPending() const { return KestHardwareResourceReloader::GetReloadCountdown() != 0; }
    bool IsUnloadPending() const { return KestHardwareResourceReloader::GetUnloadCountdown() != 0; }
    bool IsResumePending() const { return KestHardwareResourceReloader::GetResumeCountdown() != 0; }

    /// True before Init, or on the thread that ran Init.
    bool IsMainThread() const;
    int GetMainThreadId() const { return m_MainThreadId; }

    /// The timer of that index; any index outside 0-31 gives timer 0.
    KestTimer* GetTimer(int index);

    /// Awake time in ticks for the overlay (see the overlay's "Awake time").
    int64_t GetAwakeTime();

    // -- Members and state -------------------------------------------------------
    KestAudioSystem* GetAudio() const { return m_Audio; }
    KestGraphics* GetGraphics() const { return m_Graphics; }
    IOSystem* GetIOSystem() const { return m_IOSystem; }
    KestFileSystem* GetFileSystem() const { return m_FileSystem; }
    KestFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    KestClock* GetClock() const { return m_Clock; }
    KestGuiManager* GetGui() const { return m_Gui; }
    PlatformRequestMailbox* GetRequestMailbox() const { return m_RequestMailbox; }
    ThreadPrimitiveFactories* GetThreadPrimitives() const { return m_ThreadPrimitives; }
    KestNode* GetPlatformNode() const { return m_PlatformNode; }
    KestDebugMenu* GetDebugMenu() const { return m_DebugMenu; }
    KestOnline* GetOnline() const { return m_Online; }
    KestPlatformService* GetPlatformService() const { return m_PlatformService; }
    OrientationTracker& GetOrientationTracker() { return m_Orientation; }
    ResourceTracker* GetResourceTracker() { return &m_ResourceTracker; }
    KestGraph& GetFpsGraph() { return m_FpsGraph; }
    KestMemoryUsage* GetMemoryUsageNode() const { return m_MemoryUsage; }
    KestHandleSizeNode& GetHandleSizes() { return m_HandleSizes; }
    std::vector<ProfileSection*>& GetProfileSections() { return m_ProfileSections; }

    int GetRunState() const { return m_RunState; }
    int GetFps() const { return m_Fps; }
    int GetFrameCount() const { return m_FrameCount.load(std::memory_order_relaxed); }
    int GetResumeFrame() const { return m_ResumeFrame; }
    float GetSmoothedFrameTime() const { return m_SmoothedFrameTime; }
    int64_t GetLastTicks() const { return m_LastTicks; }
    int64_t GetStartTicks() const { return m_StartTicks; }
    void SetStartTicks(int64_t ticks) { m_StartTicks = ticks; }
    int64_t GetInitTicks() const { return m_InitTicks; }
    bool IsLowMemory() const { return m_bLowMemory; }
    bool IsInBackground() const { return m_bInBackground; }
    bool AreHardwareResourcesUnloaded() const { return m_bHardwareResourcesUnloaded; }

    /// Overlay switches.
    bool m_bDrawLowMemoryWarning = false;
    bool m_bDrawFps = false;
    bool m_bDrawMemoryHud = false;
    bool m_bDrawInputCoords = false;
    bool m_bDrawWakeTime = false;
    bool m_bDrawTimeSinceLaunch = false;

    /// Ticks to seconds and back with the engine clock's timebase (1/1 without a clock).
    double TicksToSeconds(int64_t ticks) const;
    int64_t SecondsToTicks(double seconds) const;
    /// The clock's current ticks (0 without a clock).
    int64_t GetClockTicks() const;

protected:
    /// Calendar seconds (time()); the awake-time figures read it.
    virtual time_t GetCalendarSeconds() const { return std::time(nullptr); }

    /// The platform Tick's frame timing, written by StepFrameTicks or the platform. The delta
    /// is written on the main thread only and read whole from any thread (relaxed: it is a
    /// value on its own, nothing is published with it).
    int64_t m_LastTicks;
    std::atomic<int64_t> m_FrameDeltaTicks;
    int64_t m_TotalTicks;
    int64_t m_StartTicks;

private:
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    void PrintOverlayLine(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* format, ...)
        __attribute__((format(printf, 7, 8)));

    KestAudioSystem* m_Audio;
    KestGraphics* m_Graphics;
    IOSystem* m_IOSystem;
    KestFileSystem* m_FileSystem;
    KestFileSystem* m_MemoryFileSystem;
    KestClock* m_Clock;
    KestGuiManager* m_Gui;
    PlatformRequestMailbox* m_RequestMailbox;
    ThreadPrimitiveFactories* m_ThreadPrimitives;
    KestNode* m_PlatformNode;
    KestMemoryUsage* m_MemoryUsage;
    KestDebugMenu* m_DebugMenu;
    OrientationTracker m_Orientation;
    KestOnline* m_Online;
    KestPlatformService* m_PlatformService;
    int32_t m_ScreenWidth;
    int32_t m_ScreenHeight;
    bool m_bLowMemory;
    bool m_bInBackground;
    bool m_bHardwareResourcesUnloaded;
    int64_t m_MaxUsableMemory;
    int64_t m_TotalSystemMemory;
    int64_t m_FreeSystemMemory;
    bool m_bLeaderboardFinished;
    bool m_bAchievementsFinished;
    bool m_bOfferWallFinished;
    int32_t m_Fps;
    // Counted on the main thread, read by loader threads while they build a screen.
    std::atomic<int32_t> m_FrameCount;
    KestTimer m_Timers[kEngineTimerCount];
    float m_TimeLastFrame;
    float m_FrameTime;
    float m_TimeElapsed;
    float m_TimeStart;
    std::vector<ProfileSection*> m_ProfileSections;
    bool m_bTimingBarsEnabled;
    int32_t m_ResumeFrame;
    int32_t m_InitWidth;
    int32_t m_InitHeight;
    ResourceTracker m_ResourceTracker;
    int32_t m_RunState;
    EngineLogSink* m_LogSink;
    bool m_bHardwareReloadActive;
    KestGraph m_FpsGraph;
    struct PauseCallbackEntry
    {
        EnginePauseCallback callback;
        void* context;
    };
    std::vector<PauseCallbackEntry> m_PauseCallbacks;
    KestHandleSizeNode m_HandleSizes;
    int64_t m_InitTicks;
    time_t m_WakeStart;
    int64_t m_AwakeTicks;
    int32_t m_WakeState;
    bool m_bReloadHardwareResources;
    int32_t m_MainThreadId;

    // Frame-rate smoothing: the previous frame start and the smoothed frame time.
    bool m_bHaveFrameStart;
    int64_t m_PreviousFrameTicks;
    float m_SmoothedFrameTime;
    // The overlay reads the screen height for its launch-time line once.
    int32_t m_LaunchLineY;
    bool m_bLaunchLineYTaken;

    // What the process-wide accessors held before this engine installed its members.
    ThreadPrimitiveFactories* m_PreviousFactories;
    KestFileSystem* m_PreviousMainFileSystem;
    KestFileSystem* m_PreviousMemFileSystem;
};

/// The engine, or null while none exists.
EngineCore* GetEngine();

// ---------------------------------------------------------------------------
// [SECTION] Engine utility functions
// ---------------------------------------------------------------------------

/// vsnprintf into a caller buffer; answers its result.
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringV(char* buffer, size_t size, const char* format, va_list arguments);
/// The main file system's full path of the name at the location; 0 (buffer empty) on failure.
int GetFullFilePath(const char* name, char* buffer, size_t size, FileLocation location);

/// The shared quad index list the renderer draws text with: 256 quads, quad q using
/// 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3. Built once per process.
enum
{
    kQuadIndexListQuads = 256,
};
void BuildQuadIndexList();
/// The list (6 x 256 indices); builds it on first use.
const uint16_t* GetQuadIndexList();
