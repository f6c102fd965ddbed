/*
 * Drives the application delegate through launch, frame timer, lifecycle calls, memory warnings,
 * orientation changes and banner placement, with a headless surface in place of a screen. The
 * fixture builds the recording engine first and the delegate only at launch, so a test can set
 * preferences, allowed orientations or the status bar in between. Time does not have to pass:
 * tests hand the timer the moment at which it is due. Effects are then read back from the game's
 * tick count, the view's frame count, the messages the engine recorded and the captured log, so
 * the order of calls inside a test matters.
 */
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"

#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "KestEngine/IPhoneEngine/Core/GameCenter.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformContentProvider.h"
#include "Platform/PlatformMainQueue.h"
#include "Platform/PlatformNotifications.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestTestEngine.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Counts messages that contain the text, not occurrences: a message holding it twice adds one. The
// orientation and waiting tests rely on this to tell one logged line from several.
int CountLines(const KestTestLog& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        if (message.find(text) != std::string::npos)
            ++count;
    return count;
}

// Owns the engine and the delegate through raw pointers that TearDown deletes. The audio system,
// clock and surface are members handed over by address, so they outlive both objects. The log is a
// member too and is already there when SetUp creates the engine.
class KestAppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests change the allowed orientations and the status bar without putting them back, so
        // the shell state is reset before each test as well as after it.
        KestResetShellState();
        Game().Install();
        IPhoneEngineSetup setup;
        setup.audio = &m_Audio;
        setup.clock = &m_Clock;
        // The delegate is never given this engine by the test, yet its launch starts it, so the
        // engine has to exist before Launch is called.
        m_Engine = new KestRecordingEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(m_Folder.Path().c_str());
        // Bundle and documents share one temporary folder, which is why the service log can be
        // read back from m_Folder.
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Folder.Path().c_str());
    }
    void TearDown() override
    {
        // The engine goes while the view's GL context is still there.
        delete m_Engine;
        // Deleting the delegate is harmless when a test ended before making one, as the pointer is
        // then null.
        delete m_Delegate;
        KestResetShellState();
    }

    /// Launches on a headless surface; false when the machine has no GL ES 1.1 context.
    bool Launch(const KestViewFrame& frame = KestViewFrame{0, 0, 480, 320})
    {
        // Stored before the launch is tried, so a delegate whose launch fails is still deleted by
        // TearDown.
        m_Delegate = new KestAppDelegate;
        return m_Delegate->DidFinishLaunching(&m_Surface, frame);
    }
    KestTestGame& Game() { return KestTestGame::Get(); }
    // Needs a successful launch: without a GL context the delegate has no view to ask.
    int Frames() { return m_Delegate->GetGLView()->GetFramesDrawn(); }
    // Passing the timer's own next fire time as the current time makes it due at once, without
    // sleeping. The assertion returns from this helper only, so a failed tick is reported but the
    // calling test runs on.
    void FireTimer() { ASSERT_TRUE(m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime())); }

    KestTempDir m_Folder;
    KestTestAudioSystem m_Audio;
    KestManualClock m_Clock;
    KestRecordingEngine* m_Engine = nullptr;
    KestHeadlessSurface m_Surface;
    KestAppDelegate* m_Delegate = nullptr;
    KestTestLog m_Log;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would carry on without a view. With no arguments, Launch uses
// its default frame of 480 by 320.
#define LAUNCH_OR_SKIP(...)                                        \
    if (!Launch(__VA_ARGS__))                                      \
    GTEST_SKIP() << "no headless OpenGL ES 1.1 context"

// ---------------------------------------------------------------------------
// Launch and frame timer
// ---------------------------------------------------------------------------

TEST_F(KestAppDelegateTest, LaunchDrawsTheFirstFrameBeforeTheTimerRuns)
{
    LAUNCH_OR_SKIP();
    EXPECT_EQ(GetAppDelegate(), m_Delegate);
    EXPECT_TRUE(m_Engine->IsStarted());
    EXPECT_EQ(Game().m_Inits, 1);
    // FireTimer has not been called yet, so this tick and the frame below come from
    // DidFinishLaunching itself.
    EXPECT_EQ(Game().m_Ticks, 1);
    EXPECT_EQ(Frames(), 1);
    EXPECT_TRUE(m_Delegate->IsAnimating());
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 1.0 / 120.0);
    EXPECT_FALSE(m_Delegate->IsDrawing());

    // Nothing is drawn before the timer is due; the first tick draws the second frame.
    EXPECT_FALSE(m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime() - 0.001));
    EXPECT_EQ(Frames(), 1);
    FireTimer();
    EXPECT_EQ(Frames(), 2);
    EXPECT_EQ(Game().m_Ticks, 2);
}

TEST_F(KestAppDelegateTest, LaunchAndLifecycleReachTheOutsideServicesWithoutLoggingSecrets)
{
    // These services are reached through global accessors and may hold state from earlier tests;
    // the registration count of 0 expected below depends on starting afresh.
    GetPlatformContentProvider().Reset();
    GetPlatformUserDefaults().Reset();
    GetPlatformNotifications().Reset();
    GetPlatformMainQueue().Reset();
    GetGameCenterPlayer().Reset();
    LAUNCH_OR_SKIP();
    // The launch's documents folder is a new one: its log holds the launch's lines.
    const KestServiceLogLines serviceLog(m_Folder / ServiceLog::GetFileName());
    const std::vector<std::string> launch = serviceLog.Lines();
    const char* const expected[] = {"Analytics session started", "Analytics event \"GameStarted\"",
                                    "Content application-open request", "Audience measurement configured",
                                    "Measurement configured: offline tracking on, session time-out 1800 s",
                                    "Video advertising service started"};
    // The position carries over from one text to the next, so the lines must appear in this order,
    // with other lines allowed between them. Once a text is not found the position stays at the
    // end, and the texts after it are reported as well.
    size_t at = 0;
    for (const char* text : expected)
    {
        while (at < launch.size() && launch[at].find(text) == std::string::npos)
            ++at;
        EXPECT_LT(at, launch.size()) << "missing or out of order: " << text;
    }
    EXPECT_EQ(0, GetPlatformContentProvider().GetRegistrationCount());  // push was never asked for
    EXPECT_NE(nullptr, GetGameCenter());
    EXPECT_EQ(m_Delegate->GetGameCenterObject(), GetGameCenter());

    m_Delegate->WillResignActive();
    EXPECT_TRUE(serviceLog.Contains("Event analytics session ended"));
    m_Delegate->DidBecomeActive();
    EXPECT_TRUE(serviceLog.Contains("Event analytics device information sent"));
    m_Delegate->DidEnterBackground();
    m_Delegate->WillEnterForeground();
    EXPECT_TRUE(serviceLog.Contains("Analytics event \"GameResumed\""));
    m_Delegate->WillTerminate();

    // No key, token or secret of the settings reaches either log.
    for (const auto& secret : GetServiceSettings().GetSecrets())
    {
        // An empty secret would be found at position 0 of any string, so the searches below would
        // fail without a leak. Stopping here names the real cause.
        ASSERT_FALSE(secret.second.empty());
        // Runs after WillTerminate so that the lines of the whole lifecycle are covered. A failure
        // prints the setting's name, not its value.
        for (const std::string& message : m_Log.Messages())
            EXPECT_EQ(std::string::npos, message.find(secret.second)) << secret.first;
        EXPECT_EQ(std::string::npos, KestReadFile(m_Folder / "ServiceLog.txt").find(secret.second));
    }
}

TEST_F(KestAppDelegateTest, ALaunchRegistersForPushOnlyWhenItWasAskedForBefore)
{
    GetPlatformContentProvider().Reset();
    GetPlatformUserDefaults().Reset();
    // Has to be set before the launch, because the registration is counted as part of it.
    GetPlatformUserDefaults().SetBool("pushRequested", true);
    LAUNCH_OR_SKIP();
    EXPECT_EQ(1, GetPlatformContentProvider().GetRegistrationCount());
    // Clears the flag so that a later launch in the same process does not register for push.
    GetPlatformUserDefaults().Reset();
}

TEST_F(KestAppDelegateTest, ResigningAndBecomingActiveSwitchTheTimerAndPause)
{
    LAUNCH_OR_SKIP();
    m_Delegate->WillResignActive();
    EXPECT_TRUE(m_Engine->IsPaused());
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 2.0);
    EXPECT_TRUE(m_Delegate->IsAnimating());
    double now = KestAppDelegate::Now();
    // With a period of 2 s the next tick lies almost 2 s ahead, and 1.5 leaves half a second for a
    // slow machine. A tick still planned with the old period would be due about 0.008 s after the
    // last one and fail here.
    EXPECT_GT(m_Delegate->GetNextFireTime(), now + 1.5);  // the new period applies at once
    EXPECT_EQ(CountLines(m_Log, "applicationWillResignActive"), 1);

    m_Delegate->DidBecomeActive();
    EXPECT_FALSE(m_Engine->IsPaused());
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 1.0 / 120.0);
    // The reverse check: a tick left over from the 2 s period would lie far beyond 0.1 s.
    EXPECT_LT(m_Delegate->GetNextFireTime(), KestAppDelegate::Now() + 0.1);
}

TEST_F(KestAppDelegateTest, BackgroundDrawsExactlyOneFrameAndForegroundRestartsTheTimerFirst)
{
    LAUNCH_OR_SKIP();
    m_Delegate->WillResignActive();
    // Taken after resigning, so that the differences below belong to the background call alone.
    int frames = Frames();
    int ticks = Game().m_Ticks;

    m_Delegate->DidEnterBackground();
    // No frame is being drawn at this point, so the wait for one must not log even a single round.
    EXPECT_EQ(CountLines(m_Log, "-Waiting for m_bIsDrawing"), 0);
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entb")), 1);
    EXPECT_TRUE(m_Engine->IsInBackground());
    EXPECT_FALSE(m_Delegate->IsAnimating());
    EXPECT_EQ(Frames(), frames + 1);
    // That frame handled the message: the reloader ran instead of the game.
    EXPECT_EQ(Game().m_Ticks, ticks);
    // One below the start value means the reloader ran for exactly one frame.
    EXPECT_EQ(KestHardwareResourceReloader::GetResumeCountdown(), KestHardwareResourceReloader::kCountdownStart - 1);
    // Even a time 10 s ahead fires nothing, which shows that the timer is stopped and not merely
    // slow.
    EXPECT_FALSE(m_Delegate->FireTimerIfDue(KestAppDelegate::Now() + 10.0));

    bool timerRunningAtEntf = false;
    // Samples the timer at the moment the message reaches the engine. Checking after
    // WillEnterForeground returns could not tell whether the timer or the message came first.
    m_Engine->m_OnMessage = [&](const TypeId& message) {
        if (message.code == KestFourCC("entf"))
            timerRunningAtEntf = m_Delegate->IsAnimating();
    };
    m_Delegate->WillEnterForeground();
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entf")), 1);
    EXPECT_TRUE(timerRunningAtEntf);
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 2.0);  // the period last set
    m_Delegate->DidBecomeActive();
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 1.0 / 120.0);
    EXPECT_FALSE(m_Engine->IsInBackground());
}

TEST_F(KestAppDelegateTest, EveryMemoryWarningSendsLowMemory)
{
    LAUNCH_OR_SKIP();
    m_Delegate->DidReceiveMemoryWarning();
    m_Delegate->DidReceiveMemoryWarning();
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("lowm")), 2);
    EXPECT_TRUE(m_Engine->IsLowMemory());
}

TEST_F(KestAppDelegateTest, IntervalSetWhileStoppedOnlyTakesEffectAtTheNextStart)
{
    LAUNCH_OR_SKIP();
    m_Delegate->StopAnimation();
    m_Delegate->SetAnimationInterval(0.5);
    // Setting an interval must not start a stopped timer again.
    EXPECT_FALSE(m_Delegate->IsAnimating());
    double before = KestAppDelegate::Now();
    m_Delegate->StartAnimation();
    EXPECT_TRUE(m_Delegate->IsAnimating());
    // The time was read before the start, so the new period can only end at or after this bound,
    // however slow the machine is.
    EXPECT_GE(m_Delegate->GetNextFireTime(), before + 0.5);
}

TEST_F(KestAppDelegateTest, AFrameInProgressIsWaitedForAboutASecondAtMost)
{
    LAUNCH_OR_SKIP();
    // The background arrives while a frame is being drawn (from inside the game's frame).
    bool entered = false;
    // The call comes from inside the frame, so the drawing flag cannot clear until this hook
    // returns. The wait can therefore end only by reaching its limit, which is what the test
    // measures.
    Game().m_OnTick = [&]() {
        // Entering the background draws a frame of its own; the guard keeps the hook from entering
        // a second time should that frame tick the game.
        if (!entered)
        {
            entered = true;
            m_Delegate->DidEnterBackground();
        }
    };
    FireTimer();
    EXPECT_TRUE(entered);
    int waits = CountLines(m_Log, "-Waiting for m_bIsDrawing to become false");
    // Each round of the wait logs one line, so a limit of about a second shows as roughly 1000
    // lines, with ten either way allowed.
    EXPECT_GE(waits, 990);
    EXPECT_LE(waits, 1010);
    // Giving up the wait does not drop the message: the engine is still told once.
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entb")), 1);
}

TEST_F(KestAppDelegateTest, ViewThatCannotBeMadeLeavesATimerThatDrawsNothing)
{
    // A surface whose context creation fails, to take the launch down its failure path on machines
    // that do have OpenGL ES.
    class NoContext : public KestGLSurface
    {
    public:
        bool CreateContext(int, int) override { return false; }
        bool MakeCurrent() override { return false; }
        void ReleaseContext() override {}
        unsigned int GetFramebuffer() override { return 0; }
        void GetDrawableSize(int* width, int* height) override { *width = *height = 0; }
        float GetContentScale() override { return 1.0f; }
        void Present() override {}
    } surface;
    // Launch is not used here because it passes the fixture's working surface.
    m_Delegate = new KestAppDelegate;
    EXPECT_FALSE(m_Delegate->DidFinishLaunching(&surface, KestViewFrame{0, 0, 480, 320}));
    EXPECT_EQ(m_Delegate->GetGLView(), nullptr);
    EXPECT_TRUE(m_Delegate->IsAnimating());
    // The timer was started despite the failed launch and does fire; the checks below show that
    // the tick reaches neither the game nor the engine's start.
    EXPECT_TRUE(m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime()));
    EXPECT_EQ(Game().m_Ticks, 0);
    EXPECT_FALSE(m_Engine->IsStarted());
}

// ---------------------------------------------------------------------------
// Orientation
// ---------------------------------------------------------------------------

TEST_F(KestAppDelegateTest, BothLandscapeKeysGiveLandscapeLeftAndExchangedTouches)
{
    LAUNCH_OR_SKIP();
    EXPECT_EQ(m_Delegate->GetRequestedOrientation(), kOrientationLandscapeLeft);
    EXPECT_EQ(m_Delegate->GetCurrentOrientation(), kOrientationLandscapeLeft);
    EXPECT_EQ(m_Delegate->GetGLView()->GetOrientation(), 3);
    // The graphics count orientations differently from the delegate and the view: 1, 2, 3 and 4
    // there are 2, 3, 0 and 1 here, so landscape left is 3 above and 0 on this line.
    EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), 0);
    EXPECT_TRUE(m_Log.Contains("Setting Kest Orientation to : UIDeviceOrientationLandscapeLeft"));

    KestViewTouch touch = {"t", 10.0f, 20.0f};
    m_Delegate->GetGLView()->TouchesBegan(&touch, 1);
    TouchRecord record;
    m_Engine->GetIOSystem()->GetTouch(&record, 0);
    // In this orientation the view exchanges the axes: a touch at x 10, y 20 is recorded as x 20,
    // y 10.
    EXPECT_EQ(record.x, 20.0f);
    EXPECT_EQ(record.y, 10.0f);
}

TEST_F(KestAppDelegateTest, OrientationIsSentWhenForcedButLoggedOncePerChange)
{
    // The first frame reads the status bar (portrait, which is allowed); the launch then
    // chooses landscape left and forces an update, and leaves one more forced for the
    // next frame. Each forced update sends the event; the line names each change once.
    const char* keys[] = {"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationPortrait"};
    SetInformationListOrientations(keys, 2);
    SetStatusBarOrientation(kOrientationPortrait);
    LAUNCH_OR_SKIP();
    const char* line = "Setting Kest Orientation to";
    EXPECT_EQ(CountLines(m_Log, line), 2);
    EXPECT_EQ(CountLines(m_Log, "Setting Kest Orientation to : OrientationChangedToPortrait"), 1);
    EXPECT_EQ(CountLines(m_Log, "Setting Kest Orientation to : UIDeviceOrientationLandscapeLeft"), 1);
    EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), 0);

    // The forced update of the next frame sends the orientation again without a line.
    m_Engine->GetIPhoneGraphics().SetOrientation(1);
    FireTimer();
    // The 1 written just before the tick serves as a mark. Its return to 0 proves that an event
    // was sent, although no line was logged.
    EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), 0);
    EXPECT_EQ(CountLines(m_Log, line), 2);

    // Nothing changed and nothing forced: no event either.
    m_Engine->GetIPhoneGraphics().SetOrientation(1);
    FireTimer();
    m_Delegate->UpdateOrientation();
    // The same mark survives a tick and a direct update, so neither of them sent an event.
    EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), 1);
    EXPECT_EQ(CountLines(m_Log, line), 2);
}

TEST_F(KestAppDelegateTest, InformationListDecidesTheEngineOrientation)
{
    // One launch with its allowed orientations and status bar. With keys, the listed orientations
    // win over the status bar: landscape right alone gives 4 although the bar says 3. Without keys
    // the bar decides, so 3 stays 3 and 1 stays 1.
    struct Case
    {
        std::vector<const char*> keys;
        int statusBar;
        int engineOrientation;
        int graphicsOrientation;
        const char* firstFrameLine;  // what the first frame, which reads the status bar, sends
    };
    const Case cases[] = {
        {{"UIInterfaceOrientationLandscapeRight"}, 3, 4, 1, "UIDeviceOrientationLandscapeRight"},
        {{}, 3, 3, 0, "UIDeviceOrientationLandscapeLeft"},
        {{}, 1, 1, 2, "OrientationChangedToPortrait"},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, 3, 1, 2,
         "OrientationChangedToPortrait"},
        {{"UIInterfaceOrientationPortraitUpsideDown"}, 4, 2, 3, "OrientationChangedToPortraitUpsideDown"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, status bar " << c.statusBar);
        // Launch overwrites the pointer without freeing it, so the delegate of the previous case
        // is deleted here. In the first case it is still null.
        delete m_Delegate;
        m_Delegate = nullptr;
        delete m_Engine;
        IPhoneEngineSetup setup;
        setup.audio = &m_Audio;
        setup.clock = &m_Clock;
        m_Engine = new KestRecordingEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(m_Folder.Path().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Folder.Path().c_str());
        // The data pointer of an empty vector may be null, so a real array is passed along with
        // the count of 0.
        static const char* const kNoKeys[1] = {nullptr};
        SetInformationListOrientations(c.keys.empty() ? kNoKeys : c.keys.data(), int(c.keys.size()));
        SetStatusBarOrientation(c.statusBar);
        // Drops the lines of the previous case, or the search below would find its orientation
        // line first.
        m_Log.Clear();
        LAUNCH_OR_SKIP();
        // Without any key the launch leaves the choice to the next frame.
        FireTimer();
        EXPECT_EQ(m_Delegate->GetCurrentOrientation(), c.engineOrientation);
        EXPECT_EQ(m_Delegate->GetGLView()->GetOrientation(), c.engineOrientation);
        EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), c.graphicsOrientation);
        std::vector<std::string> messages = m_Log.Messages();
        std::string first;
        // Stops at the first match because the launch can log a second orientation after that of
        // the first frame. If no line matches, the string stays empty and the check below fails.
        for (const std::string& message : messages)
            if (message.find("Setting Kest Orientation to") != std::string::npos)
            {
                first = message;
                break;
            }
        EXPECT_NE(first.find(c.firstFrameLine), std::string::npos) << first;
    }
}

TEST_F(KestAppDelegateTest, StartUsesPortraitGraphicsOnlyWhenPortraitIsAllowed)
{
    const char* keys[] = {"UIInterfaceOrientationPortrait"};
    SetInformationListOrientations(keys, 1);
    // Not an orientation used here, so the test also fails when the audio hook never runs.
    int orientationAtStart = -1;
    Game().m_OnTick = nullptr;
    // Audio initialisation serves as a probe inside the engine's start. Reading the orientation
    // after the launch could show what a later update had set instead.
    m_Audio.m_OnInit = [&]() { orientationAtStart = m_Engine->GetGraphics()->GetOrientation(); };
    LAUNCH_OR_SKIP();
    EXPECT_EQ(orientationAtStart, 2);
}

// ---------------------------------------------------------------------------
// Frames, banner
// ---------------------------------------------------------------------------

TEST(KestAppDelegateFrameTest, PortraitApplicationFramesTurnLandscape)
{
    // Only the size is exchanged, 320 by 480 becoming 480 by 320; the origin stays at 5, 7.
    KestViewFrame portrait = LandscapeViewFrame(KestViewFrame{5, 7, 320, 480});
    EXPECT_EQ(portrait.x, 5);
    EXPECT_EQ(portrait.y, 7);
    EXPECT_EQ(portrait.width, 480);
    EXPECT_EQ(portrait.height, 320);
    // Already wider than high, so it must come back unchanged.
    KestViewFrame landscape = LandscapeViewFrame(KestViewFrame{0, 0, 1136, 640});
    EXPECT_EQ(landscape.width, 1136);
    EXPECT_EQ(landscape.height, 640);
}

TEST(KestAppDelegateBannerTest, BannerLiesAlongTheEdgeItBelongsTo)
{
    struct Case
    {
        int orientation;
        bool atTop, visible, loaded;
        // The banner's centre across the 320 wide window. In orientation 3 the top edge is at x =
        // 320: shown gives 320 - 25 = 295, hidden gives 320 + 25 = 345, just outside. The bottom
        // edge is at 0, giving 25 or -25. Orientation 4 swaps the two edges. A banner that is not
        // loaded is placed as if hidden.
        float wantX;
    };
    // Window 320 wide, 480 high; banner 50 high (h = 25).
    const Case cases[] = {
        {3, true, true, true, 295.0f},   {3, true, false, true, 345.0f}, {3, true, true, false, 345.0f},
        {4, false, true, true, 295.0f},  {4, true, true, true, 25.0f},   {3, false, true, true, 25.0f},
        {3, false, false, true, -25.0f},
    };
    for (const Case& c : cases)
    {
        float x = 0.0f, y = 0.0f;
        ComputeBannerCentre(c.orientation, c.atTop, c.visible, c.loaded, 50.0f, 320.0f, 480.0f, &x, &y);
        EXPECT_FLOAT_EQ(x, c.wantX) << c.orientation << c.atTop << c.visible << c.loaded;
        // Half of the window's height of 480 in each case: the banner is centred along its edge,
        // and hiding it moves x only.
        EXPECT_FLOAT_EQ(y, 240.0f);
    }
    // No banner view class on this platform: enabling adverts creates nothing.
    KestAppDelegate delegate;
    // This delegate was never launched, so both calls also have to work without a view.
    delegate.AdvertsEnable(true);
    delegate.AdvertsShow(true);
    EXPECT_EQ(delegate.GetBanner(), nullptr);
}
} // namespace
