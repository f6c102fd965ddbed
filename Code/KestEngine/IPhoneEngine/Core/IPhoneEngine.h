#pragma once
// The platform engine and the functions through which the application shell drives it.
//
// [SECTION] IPhoneEngine: the one concrete engine, holding every platform member
// [SECTION] Application glue: start, frame, pause, application events, accelerometer, shutdown
//
// The application shell (the delegate and the GL view) calls the C functions below on
// the main thread: EngineStart once when the GL view is ready, EngineFrame for every
// frame the view draws, and the pause, event and accelerometer calls as the window
// and the input report them. The touch glue lives in TouchMap.h.

#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/Gui/KestGui.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"
#include "KestEngine/IPhoneEngine/Audio/IPhoneAudioSystem.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphics.h"
#include "KestEngine/IPhoneEngine/Core/IPhonePlatformServices.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <string>

/// The engine's clock: monotonic ticks of the platform (nanoseconds on Linux).
typedef LinuxClock IPhoneClock;
/// The engine's thread-primitive factories and thread services ('ithr', 'iths').
typedef LinuxThreadFactories IPhoneThreadFactories;

// ---------------------------------------------------------------------------
// [SECTION] IPhoneEngine
// ---------------------------------------------------------------------------

/// Members the engine may be given in place of its own (tests; a null keeps the own member).
struct IPhoneEngineSetup
{
    KestAudioSystem* audio = nullptr;
    KestClock* clock = nullptr;
    ThreadPrimitiveFactories* threads = nullptr;
    /// The debug menu that is offered every screen's nodes (the engine's own when null).
    KestDebugMenu* debugMenu = nullptr;
};

/// The platform engine. One exists per process; GetIPhoneEngine finds it.
class IPhoneEngine : public EngineCore
{
public:
    explicit IPhoneEngine(const IPhoneEngineSetup& setup = IPhoneEngineSetup());
    /// Takes the members down in reverse order of construction, then the engine core.
    ~IPhoneEngine() override;

    /// The engine object lives for the whole process: nothing happens.
    void OnLastStrongRelease() override {}
    /// Does nothing (the application never shuts the engine down before it exits).
    virtual void Shutdown() {}
    /// The device identifier chosen by Init ("NA" when there is none).
    const char* GetDeviceId() override { return m_DeviceId.c_str(); }

    /// Start-up: device identifier, thread services, threading on, the main file system
    /// with its archives, the memory file system, audio, graphics (with the screen size
    /// EngineStart stored), clock, then the engine core's Init; the frame clock starts
    /// now. Every step runs; answers the AND of their results.
    bool Init(int width, int height) override;
    /// One engine frame: BeginFrame, the frame delta (at most 1/30 s), graphics update
    /// with the running time, audio update with the delta, EndFrame, IO update. Answers 1.
    bool Tick() override;
    /// The debug overlay, then the graphics end of frame.
    void EndFrame() override;

    /// The frame counter that cycles 0-59.
    int GetFrameCycle() const { return m_FrameCycle; }
    /// True the first time it is asked (the GL view starts the engine only then).
    bool TakeFirstStart();
    bool IsStarted() const { return m_bStarted; }

    IPhoneGraphics& GetIPhoneGraphics() { return m_Graphics; }
    IPhoneAudioSystem& GetIPhoneAudio() { return m_Audio; }
    IPhoneFileSystem& GetIPhoneFileSystem() { return m_FileSystem; }
    IPhoneIOSystem& GetIPhoneIOSystem() { return m_IOSystem; }

protected:
    /// Fills the device identifier (the vendor identifier as text); false when there is none.
    virtual bool ReadDeviceIdentifier(char* out, size_t size);

private:
    // First in, last out: every other member makes or destroys its locks through these.
    IPhoneThreadFactories m_Threads;
    IPhoneAudioSystem m_Audio;
    IPhoneGraphics m_Graphics;
    IPhoneKeyboard m_Keyboard;
    IPhoneIOSystem m_IOSystem;
    IPhoneFileSystem m_FileSystem;
    MemFileSystem m_MemoryFileSystem;
    IPhoneClock m_Clock;
    KestGuiManager m_Gui;
    IPhonePlatformRequestMailbox m_Mailbox;
    IPhoneOnline m_Online;
    IPhonePlatformService m_PlatformService;
    IPhonePlatformNode m_PlatformNode;
    KestDebugMenu m_DebugMenu;
    ProfileSection m_ProfileTime;
    ProfileSection m_ProfileAudio;
    ProfileSection m_ProfileGfxUpdate;
    ProfileSection m_ProfileGfxRender;
    ProfileSection m_ProfileGpu;

    std::string m_DeviceId;
    int m_FrameCycle;
    bool m_bStarted;
};

/// The platform engine, or null while none exists.
IPhoneEngine* GetIPhoneEngine();

// ---------------------------------------------------------------------------
// [SECTION] Application glue
// ---------------------------------------------------------------------------

/// Starts the engine once the GL view has its size in pixels: graphics orientation,
/// screen size, Init, the resolution list, the resume image and the game's GameInit.
/// 0 when Init failed (the rest is then skipped).
int EngineStart(int width, int height);
/// One frame: the hardware-resource reloader while it runs, else the game's tick and,
/// when that succeeded, the touch purge and the engine tick.
int EngineFrame();
/// Pauses (1) or resumes (0) the engine; answers 1.
int EngineSetPaused(int paused);
/// An application event by name: the lifecycle names become engine messages from 'ios ',
/// the orientation names set the graphics orientation; other names do nothing.
void EngineHandleAppEvent(const char* eventName);
/// One accelerometer sample in g.
void EngineAccelerometer(float x, float y, float z);
/// The game's GameShutdown, then the engine's Shutdown.
void EngineShutdown();

/// The image the reloader shows for a screen of that size (either orientation).
const char* ChooseResumeImage(int width, int height);
