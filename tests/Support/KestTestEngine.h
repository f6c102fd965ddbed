#pragma once
// A test engine: an EngineCore subclass whose platform members are small doubles
// that record what the engine asks of them. It behaves like the platform engine
// where the engine core relies on it (Init finishes with the frame clock set, Tick
// runs BeginFrame, the clamped frame step, EndFrame and the IO update).

#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/Gui/KestGui.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

/// A clock whose time the test sets; timebase 1/1 unless told.
class KestManualClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = m_Numerator;
        *denominator = m_Denominator;
    }
    /// Moves the clock on by whole ticks of the seconds.
    void Advance(double seconds) { m_Now += SecondsToTicks(seconds); }
    /// The calendar runs with this clock, not the machine's: from a fixed day (noon UTC,
    /// 1 January 2026) on by the whole seconds the clock has moved, the same on any day.
    time_t GetCalendarSeconds() const override
    {
        return m_CalendarStart + time_t(std::floor(TicksToSeconds(m_Now.load() - kStartTicks)));
    }

    static constexpr int64_t kStartTicks = 1000000000;  // a second after the clock's start
    // Audio and loader threads read the clock while the test moves it on.
    std::atomic<int64_t> m_Now{kStartTicks};
    uint64_t m_Numerator = 1;
    uint64_t m_Denominator = 1;
    static constexpr time_t kCalendarStart = 1767268800;
    time_t m_CalendarStart = kCalendarStart;
};

/// One line the overlay printed.
struct KestPrintedLine
{
    float x;
    float y;
    uint8_t colour[4];
    int hAlign;
    int vAlign;
    std::string text;
};

/// A graphics system that records the engine's calls in one event list.
class KestTestGraphics : public KestGraphics
{
public:
    void OnLastStrongRelease() override {}
    int Update(float time) override
    {
        m_LastUpdateTime = time;
        ++m_Updates;
        return 1;
    }
    int ReloadResources(int mode) override;
    int ReleaseTextures() override;
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int kind) override
    {
        (void)kind;
        return m_Width;
    }
    int GetScreenHeight(int kind) override
    {
        (void)kind;
        return m_Height;
    }
    float GetContentScale() override { return m_ContentScale; }
    void PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text) override;

    /// The printed line whose text starts with the prefix, or null.
    const KestPrintedLine* FindLine(const std::string& prefix) const;

    int m_Width = 480;
    int m_Height = 320;
    float m_ContentScale = 1.0f;
    int m_Updates = 0;
    float m_LastUpdateTime = 0.0f;
    std::vector<KestPrintedLine> m_Printed;
    /// Shared with the other doubles and the test engine when set.
    std::vector<std::string>* m_Events = nullptr;
};

class KestTestGui : public KestGuiManager
{
public:
    void Update() override
    {
        ++m_Updates;
        KestGuiManager::Update();
    }
    int m_Updates = 0;
};

class KestTestOnline : public KestOnline
{
public:
    bool Init() override
    {
        ++m_Inits;
        return true;
    }
    bool Update() override
    {
        ++m_Updates;
        return true;
    }
    int OnEngineEvent(int code) override;
    /// Downloads through the test's function when it set one (any thread); 0 otherwise.
    int DownloadFile(const char* url, const char* fileName) override
    {
        return m_Download ? m_Download(url, fileName) : 0;
    }
    std::function<int(const char* url, const char* fileName)> m_Download;
    int m_Inits = 0;
    int m_Updates = 0;
    std::vector<std::string>* m_Events = nullptr;
};

class KestTestPlatformService : public KestPlatformService
{
public:
    int Init() override { return ++m_Inits, 1; }
    int m_Inits = 0;
};

class KestTestDebugMenu : public KestDebugMenu
{
public:
    int Init() override { return ++m_Inits, 1; }
    using KestDebugMenu::AddNode;
    /// Records the name a node was offered under.
    int AddNode(const char* name, KestNode* node) override
    {
        m_AddedNames.push_back(name ? name : "");
        return KestDebugMenu::AddNode(name, node);
    }
    int m_Inits = 0;
    std::vector<std::string> m_AddedNames;
};

class KestTestMailbox : public PlatformRequestMailbox
{
public:
    int IsSupported() override { return 1; }
    int IsPlatformBusy() override { return 0; }
};

class KestTestKeyboard : public KestKeyboard
{
public:
    bool Update(float now) override
    {
        m_LastUpdate = now;
        ++m_Updates;
        return true;
    }
    bool IsKeyDown(int key, int mode) override
    {
        (void)key;
        (void)mode;
        return false;
    }
    bool WasKeyPressed(int key, int mode) override
    {
        (void)key;
        (void)mode;
        return false;
    }
    int m_Updates = 0;
    float m_LastUpdate = 0.0f;
};

/// The input system with the joystick device the test plugs in (none until then).
class KestTestIO : public IOSystem
{
public:
    explicit KestTestIO(KestKeyboard* keyboard) : IOSystem(keyboard) {}
    int GetDeviceCount() override { return m_Joystick ? 1 : 0; }
    KestJoystick* GetDevice(int index) override { return index == 0 ? m_Joystick : nullptr; }

    KestJoystick* m_Joystick = nullptr;
};

/// The doubles, built before the engine so their addresses can be passed to it.
struct KestTestEngineMembers
{
    KestManualClock m_TestClock;
    KestTestGraphics m_TestGraphics;
    KestTestKeyboard m_TestKeyboard;
    KestTestIO m_TestIO{&m_TestKeyboard};
    KestTestGui m_TestGui;
    KestTestMailbox m_TestMailbox;
    KestTestOnline m_TestOnline;
    KestTestPlatformService m_TestPlatformService;
    KestTestDebugMenu m_TestDebugMenu;
    KestNode m_TestPlatformNode;
    std::vector<std::string> m_TestEvents;
};

/// What a test may hand the engine besides the doubles.
struct KestTestEngineOptions
{
    KestFileSystem* fileSystem = nullptr;
    KestFileSystem* memoryFileSystem = nullptr;
    ThreadPrimitiveFactories* threads = nullptr;
    /// A graphics system to use in place of the recording double.
    KestGraphics* graphics = nullptr;
};

class KestTestEngine : private KestTestEngineMembers, public EngineCore
{
public:
    explicit KestTestEngine(const KestTestEngineOptions& options = KestTestEngineOptions());
    ~KestTestEngine() override;

    void OnLastStrongRelease() override {}
    /// EngineCore::Init, then the frame clock starts at the clock's present time.
    bool Init(int width, int height) override;
    /// BeginFrame, the clamped frame step, graphics update, EndFrame, IO update; answers m_bTickResult.
    bool Tick() override;

    KestManualClock& Clock() { return m_TestClock; }
    KestTestGraphics& Graphics() { return m_TestGraphics; }
    KestTestIO& IO() { return m_TestIO; }
    KestTestKeyboard& Keyboard() { return m_TestKeyboard; }
    KestTestGui& Gui() { return m_TestGui; }
    KestTestOnline& Online() { return m_TestOnline; }
    KestTestPlatformService& PlatformService() { return m_TestPlatformService; }
    KestTestDebugMenu& DebugMenu() { return m_TestDebugMenu; }
    KestTestMailbox& Mailbox() { return m_TestMailbox; }
    /// Every recorded call of the engine and its doubles, in order ("Tick", "ReleaseTextures", ...).
    std::vector<std::string>& Events() { return m_TestEvents; }

    /// Total running time in seconds, as the IO update gets it.
    float TotalSeconds() const { return float(TicksToSeconds(m_TotalTicks)); }
    void SetFrameDeltaTicks(int64_t ticks) { m_FrameDeltaTicks.store(ticks, std::memory_order_relaxed); }

    bool m_bTickResult = true;
    int m_Ticks = 0;
    /// Seconds the clock moves on inside each Tick, before the frame step.
    double m_TickAdvance = 0.0;
};
