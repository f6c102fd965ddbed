/*
 * Runs the iPhone engine without a device and checks its start-up order, frame timing, application
 * events and pausing. A test builds an engine from a test audio system and a manual clock, then
 * drives it through free functions such as EngineStart and EngineFrame, which find the engine
 * without being given it. Results are read back from the shared test game's counters, the engine's
 * tick values and the messages it recorded. The audio, clock and thread objects are handed over by
 * address and have to outlive the engine. Shell state is reset around each fixture test, since the
 * game and the registered engine are global.
 */
#include "KestEngine/IPhoneEngine/Core/GameCenter.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformMainQueue.h"
#include "Platform/ServiceLog.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"

#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "Support/KestTestEngine.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class IPhoneEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test gets the same game object from Get, and checks such as a single Init count
        // from zero, so the shared state is reset before the game is installed.
        KestResetShellState();
        Game().Install();
        // The graphics system's start and frames talk to GL.
        if (!m_GL.Create())
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    }
    void TearDown() override { KestResetShellState(); }

    KestTestGame& Game() { return KestTestGame::Get(); }
    void UseFolders(IPhoneEngine& engine)
    {
        engine.GetIPhoneFileSystem().SetBundleRoot(m_Bundle.Path().c_str());
        engine.GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.Path().c_str());
    }
    // Writes an archive with a single small member. The member's name exists nowhere else in the
    // bundle folder, so finding it through InBundle shows that the archive is mounted. The ASSERT
    // leaves only this helper, not the calling test.
    void WriteArchive(const char* archive, const char* member)
    {
        KestWadWriter writer;
        writer.Add(member, "x");
        ASSERT_TRUE(writer.WriteTo(m_Bundle / archive));
    }
    bool InBundle(IPhoneEngine& engine, const char* name)
    {
        return engine.GetFileSystem()->FileExists(name, FileLocationBundle) == 1;
    }

    KestShellGL m_GL;
    KestTempDir m_Bundle;
    KestTempDir m_Documents;
};

/// Thread factories that note when their Init runs.
class RecordingThreads : public LinuxThreadFactories
{
public:
    int Init() override
    {
        // The text depends on whether threading is on. The start test expects the plain form,
        // which proves that the factories run before threading is switched on.
        m_Events->push_back(IsThreadingEnabled() ? "threads (threading on)" : "threads");
        return LinuxThreadFactories::Init();
    }
    // Not owned, and not checked for null: a test has to set it before the engine starts.
    std::vector<std::string>* m_Events = nullptr;
};

class RecordingClock : public KestManualClock
{
public:
    int Init() override
    {
        // The hook is called without a check, and an empty std::function throws, so a test using
        // this clock has to set m_OnInit before the start.
        m_OnInit();
        return 1;
    }
    std::function<void()> m_OnInit;
};

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

TEST_F(IPhoneEngineTest, StartRunsTheStepsInOrderAndMountsArchivesUpToTheFirstGap)
{
    // Number 01 is left out on purpose: 00 should be mounted, and 02 should stay unmounted because
    // the search ends at the gap.
    WriteArchive("Assets.wad", "InAssets.txt");
    WriteArchive("Update_00.wad", "InUpdate00.txt");
    WriteArchive("Update_02.wad", "InUpdate02.txt");

    std::vector<std::string> events;
    RecordingThreads threads;
    threads.m_Events = &events;
    KestTestAudioSystem audio;
    RecordingClock clock;
    IPhoneEngineSetup setup;
    setup.audio = &audio;
    setup.clock = &clock;
    setup.threads = &threads;
    KestRecordingEngine engine(setup);
    UseFolders(engine);

    // The hooks look at the engine while it is starting, so they are set after it is constructed
    // and before EngineStart.
    audio.m_OnInit = [&]() {
        events.push_back("audio");
        // Audio starts with threading on and every archive of the start mounted, before graphics.
        EXPECT_TRUE(IsThreadingEnabled());
        EXPECT_TRUE(InBundle(engine, "InAssets.txt"));
        EXPECT_TRUE(InBundle(engine, "InUpdate00.txt"));
        // The width works as a marker for the graphics start: it is 0 here and 480 by the time the
        // clock's hook runs.
        EXPECT_EQ(engine.GetGraphics()->GetScreenWidth(5), 0);
    };
    clock.m_OnInit = [&]() {
        events.push_back("clock");
        // The clock starts after graphics and before the engine core's Init.
        EXPECT_EQ(engine.GetGraphics()->GetScreenWidth(5), 480);
        // The id stays at -1 until the engine core's Init sets it, which is how the hook can tell
        // that Init has not run yet.
        EXPECT_EQ(engine.GetMainThreadId(), -1);
    };

    ASSERT_EQ(EngineStart(480, 320), 1);

    EXPECT_EQ(events, (std::vector<std::string>{"threads", "audio", "clock"}));
    EXPECT_FALSE(InBundle(engine, "InUpdate02.txt"));  // update archive 01 is missing
    EXPECT_EQ(engine.GetRunState(), EngineCore::kRunRunning);
    EXPECT_NE(engine.GetMainThreadId(), -1);
    EXPECT_EQ(engine.GetScreenWidth(), 480);
    EXPECT_EQ(engine.GetGraphics()->GetScreenHeight(0), 320);
    // No delegate: no portrait allowed, so landscape right.
    EXPECT_EQ(engine.GetGraphics()->GetOrientation(), 1);
    // The manual clock has not moved during the start, so both marks equal its present value and
    // the total is 0.
    EXPECT_EQ(engine.GetLastTicks(), clock.m_Now);
    EXPECT_EQ(engine.GetStartTicks(), clock.m_Now);
    EXPECT_EQ(engine.GetTotalTicks(), 0);
    EXPECT_EQ(Game().m_Inits, 1);
    EXPECT_EQ(audio.m_Inits, 1);
    // The engine's own five performance-graph lines come first, the renderer's after them.
    const std::vector<ProfileSection*>& sections = engine.GetProfileSections();
    // The size is asserted first because the loop below indexes five entries; more may follow
    // them.
    ASSERT_GE(sections.size(), 5u);
    const char* const names[5] = {"TIME", "AUDIO", "GFXUPDATE", "GFXRENDER", "GPU"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sections[size_t(i)]->m_Name, names[i]);
}

TEST_F(IPhoneEngineTest, UpdateArchivesAreLookedForWithoutAssets)
{
    // There is no Assets.wad here. Its absence does not count as a gap, so the numbered archives
    // are still mounted from 00 on.
    WriteArchive("Update_00.wad", "InUpdate00.txt");
    WriteArchive("Update_01.wad", "InUpdate01.txt");
    KestTestAudioSystem audio;
    KestManualClock clock;
    IPhoneEngineSetup setup;
    setup.audio = &audio;
    setup.clock = &clock;
    KestRecordingEngine engine(setup);
    UseFolders(engine);
    ASSERT_EQ(EngineStart(480, 320), 1);
    EXPECT_TRUE(InBundle(engine, "InUpdate00.txt"));
    EXPECT_TRUE(InBundle(engine, "InUpdate01.txt"));
}

TEST_F(IPhoneEngineTest, DeviceIdentifierFallsBackToNA)
{
    struct Case
    {
        int mode;
        const char* identifier;
        const char* expected;
    };
    const Case cases[] = {
        {0, "", "NA"},
        {1, "", "NA"},
        {1, "5D1B-77", "5D1B-77"},
    };
    for (const Case& c : cases)
    {
        KestTestAudioSystem audio;
        KestManualClock clock;
        IPhoneEngineSetup setup;
        setup.audio = &audio;
        setup.clock = &clock;
        KestRecordingEngine engine(setup);
        UseFolders(engine);
        engine.m_DeviceIdentifierMode = c.mode;
        engine.m_DeviceIdentifier = c.identifier;
        // Before Init the answer is already "NA" and not null or empty, whatever the mode.
        EXPECT_STREQ(engine.GetDeviceId(), "NA");
        // The identifier is taken up by Init, so each case needs an engine of its own, with the
        // mode and identifier set beforehand. Init is called directly, without the rest of
        // EngineStart.
        engine.Init(0, 0);
        EXPECT_STREQ(engine.GetDeviceId(), c.expected) << "mode " << c.mode << " \"" << c.identifier << "\"";
    }
}

TEST_F(IPhoneEngineTest, FailedInitSkipsTheRestOfTheStartButFramesStillRunTheGame)
{
    KestTestAudioSystem audio;
    audio.m_InitResult = 0;  // no sound device
    KestManualClock clock;
    IPhoneEngineSetup setup;
    setup.audio = &audio;
    setup.clock = &clock;
    KestRecordingEngine engine(setup);
    UseFolders(engine);
    // The image is there to be found, so an empty name after the start means that the step was
    // skipped and not that the file was absent.
    ASSERT_TRUE(KestWriteFile(m_Bundle / "Resuming@2x~iphone.png", "image"));
    KestHardwareResourceReloader::SetResumeImageName("");

    // The start reports 0, yet the run state and the screen width show that the engine core and
    // the graphics did come up. Only the game's Init and the choice of resume image were left out.
    EXPECT_EQ(EngineStart(480, 320), 0);
    // The steps after the audio still ran; the start's own steps after Init did not.
    EXPECT_EQ(engine.GetRunState(), EngineCore::kRunRunning);
    EXPECT_EQ(engine.GetGraphics()->GetScreenWidth(5), 480);
    EXPECT_EQ(Game().m_Inits, 0);
    EXPECT_STREQ(KestHardwareResourceReloader::GetResumeImageName(), "");

    int frames = engine.GetFrameCount();
    clock.Advance(0.01);
    // A frame does not ask whether the start succeeded: the game ticks here although its Init was
    // never called.
    EXPECT_EQ(EngineFrame(), 1);
    EXPECT_EQ(Game().m_Ticks, 1);
    EXPECT_EQ(engine.GetFrameCount(), frames + 1);
}

TEST_F(IPhoneEngineTest, ResumeImageSuitsTheScreenAndFallsBackToJpeg)
{
    struct Case
    {
        int width;
        int height;
        const char* name;
    };
    // The order of the sides does not matter: 1136 x 640 and 640 x 1136 share one image. The phone
    // sizes without an image of their own, 480 x 320 and 960 x 640, get the plain name.
    const Case cases[] = {
        {1136, 640, "Resuming-568h@2x~iphone.png"}, {640, 1136, "Resuming-568h@2x~iphone.png"},
        {568, 320, "Resuming-568h@2x~iphone.png"},  {2048, 1536, "Resuming@2x~ipad.png"},
        {768, 1024, "Resuming~ipad.png"},           {750, 1334, "Resuming-667h@2x~iphone.png"},
        {2208, 1242, "Resuming-736h@3x~iphone.png"}, {480, 320, "Resuming@2x~iphone.png"},
        {960, 640, "Resuming@2x~iphone.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ChooseResumeImage(c.width, c.height), c.name) << c.width << " x " << c.height;

    // Only the JPEG form lies in the bundle: the start takes it.
    ASSERT_TRUE(KestWriteFile(m_Bundle / "Resuming@2x~iphone.jpg", "image"));
    KestTestAudioSystem audio;
    KestManualClock clock;
    IPhoneEngineSetup setup;
    setup.audio = &audio;
    setup.clock = &clock;
    KestRecordingEngine engine(setup);
    UseFolders(engine);
    // For 480 x 320 the chosen name ends in .png. The bundle has no such file, so the start tries
    // the same name with .jpg.
    ASSERT_EQ(EngineStart(480, 320), 1);
    EXPECT_STREQ(KestHardwareResourceReloader::GetResumeImageName(), "Resuming@2x~iphone.jpg");
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

class IPhoneEngineFrameTest : public IPhoneEngineTest
{
protected:
    void SetUp() override
    {
        IPhoneEngineTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so the skip has to be
        // looked at again here before an engine is started without GL.
        if (IsSkipped())
            return;
        IPhoneEngineSetup setup;
        setup.audio = &m_Audio;
        setup.clock = &m_Clock;
        m_Engine = new KestRecordingEngine(setup);
        UseFolders(*m_Engine);
        ASSERT_EQ(EngineStart(480, 320), 1);
    }
    void TearDown() override
    {
        // The engine goes first, while the audio and clock it was given still exist and before the
        // shell state is reset. TearDown also runs after a skip, when the pointer is still null
        // and delete does nothing.
        delete m_Engine;
        IPhoneEngineTest::TearDown();
    }

    KestTestAudioSystem m_Audio;
    KestManualClock m_Clock;
    KestRecordingEngine* m_Engine = nullptr;
};

TEST_F(IPhoneEngineFrameTest, LongFrameAdvancesTheEngineByAThirtiethAndDropsTheRest)
{
    m_Clock.Advance(0.010);
    ASSERT_EQ(EngineFrame(), 1);
    // Ticks are billionths of a second: 0.010 s gives 10000000.
    EXPECT_EQ(m_Engine->GetFrameDeltaTicks(), 10000000);

    m_Clock.Advance(0.100);
    ASSERT_EQ(EngineFrame(), 1);
    // The 0.100 s that passed would be 100000000 ticks. The step is cut to 1/30 s, which as a
    // float is 0.033333335 and so gives 33333335; the total grows by that much only.
    EXPECT_EQ(m_Engine->GetFrameDeltaTicks(), 33333335);
    EXPECT_EQ(m_Engine->GetTotalTicks(), 10000000 + 33333335);

    // Measured from the real end of the long frame.
    m_Clock.Advance(0.010);
    ASSERT_EQ(EngineFrame(), 1);
    EXPECT_EQ(m_Engine->GetFrameDeltaTicks(), 10000000);
    EXPECT_EQ(m_Engine->GetLastTicks(), m_Clock.m_Now);

    // The audio receives the same shortened steps as the engine, one for each frame, and the start
    // itself adds none.
    ASSERT_EQ(m_Audio.m_Deltas.size(), 3u);
    EXPECT_FLOAT_EQ(m_Audio.m_Deltas[0], 0.010f);
    EXPECT_FLOAT_EQ(m_Audio.m_Deltas[1], 0.033333335f);
    EXPECT_FLOAT_EQ(m_Audio.m_Deltas[2], 0.010f);
}

TEST_F(IPhoneEngineFrameTest, ReloaderRunsInsteadOfTheGameAndTouchesWaitForAGoodGameFrame)
{
    // The touch begins and ends before any frame runs. It has to remain findable until a game
    // frame has had the chance to see it.
    EngineTouchBegan("a", 10.0f, 10.0f);
    EngineTouchEnded("a");
    EngineHandleAppEvent("DidEnterBackground");
    ASSERT_TRUE(KestHardwareResourceReloader::IsReloading());

    int frames = m_Engine->GetFrameCount();
    // Each of these frames counts in the engine's frame count, but the reloader takes the game's
    // place, so the game has no ticks when the countdown ends.
    for (int i = 0; i < KestHardwareResourceReloader::kCountdownStart; ++i)
    {
        m_Clock.Advance(0.01);
        EXPECT_EQ(EngineFrame(), 1);
    }
    EXPECT_EQ(Game().m_Ticks, 0);
    EXPECT_EQ(m_Engine->GetFrameCount(), frames + KestHardwareResourceReloader::kCountdownStart);
    EXPECT_FALSE(KestHardwareResourceReloader::IsReloading());
    EXPECT_NE(FindTouch("a"), nullptr);

    // A game frame that fails: no engine tick, the ended touch stays.
    Game().m_TickResult = 0;
    frames = m_Engine->GetFrameCount();
    // EngineFrame still returns 1 when the game's tick fails; the failure shows only in the frame
    // count, which stands still, and in the touch that is kept.
    EXPECT_EQ(EngineFrame(), 1);
    EXPECT_EQ(Game().m_Ticks, 1);
    EXPECT_EQ(m_Engine->GetFrameCount(), frames);
    EXPECT_NE(FindTouch("a"), nullptr);

    Game().m_TickResult = 1;
    EXPECT_EQ(EngineFrame(), 1);
    EXPECT_EQ(Game().m_Ticks, 2);
    EXPECT_EQ(m_Engine->GetFrameCount(), frames + 1);
    EXPECT_EQ(FindTouch("a"), nullptr);
}

TEST_F(IPhoneEngineFrameTest, FrameCounterCyclesThroughSixty)
{
    for (int i = 0; i < 61; ++i)
        EngineFrame();
    // The counter wraps at 60, so after 61 frames it stands at 1.
    EXPECT_EQ(m_Engine->GetFrameCycle(), 1);
}

// ---------------------------------------------------------------------------
// Application events, pause, accelerometer
// ---------------------------------------------------------------------------

TEST_F(IPhoneEngineFrameTest, LifecycleEventsBecomeMessagesFromIos)
{
    struct Case
    {
        const char* name;
        uint32_t message;
    };
    const Case cases[] = {
        {"LowMemory", KestFourCC("lowm")},           {"LeaderBoardFinished", KestFourCC("lbdf")},
        {"AchievementsFinished", KestFourCC("achf")}, {"OfferWallFinished", KestFourCC("owaf")},
        {"DidEnterBackground", KestFourCC("entb")},   {"WillEnterForeground", KestFourCC("entf")},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that exactly one message has to come from this event.
        m_Engine->m_Messages.clear();
        EngineHandleAppEvent(c.name);
        ASSERT_EQ(m_Engine->m_Messages.size(), 1u) << c.name;
        EXPECT_EQ(m_Engine->CountFromIos(c.message), 1) << c.name;
    }
    EXPECT_TRUE(m_Engine->IsLowMemory());
    EXPECT_TRUE(m_Engine->IsLeaderboardFinished());
    EXPECT_TRUE(m_Engine->IsAchievementsFinished());
    EXPECT_TRUE(m_Engine->TakeOfferWallFinished(0));
    // False because of the table's order: WillEnterForeground comes last and undoes the
    // DidEnterBackground before it.
    EXPECT_FALSE(m_Engine->IsInBackground());

    m_Engine->m_Messages.clear();
    int orientation = m_Engine->GetGraphics()->GetOrientation();
    // Names have to match exactly, including case. A name that differs, an orientation that does
    // not exist and an empty name send no message and leave the orientation alone.
    EngineHandleAppEvent("lowmemory");
    EngineHandleAppEvent("OrientationChangedToSideways");
    EngineHandleAppEvent("");
    EXPECT_TRUE(m_Engine->m_Messages.empty());
    EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), orientation);
}

TEST_F(IPhoneEngineFrameTest, TheAchievementsViewLogsThePlayersAchievementsThenFinishesWithAchf)
{
    // The base fixture does not reset the player or the main queue itself, so this test clears
    // both before it uses them.
    GetGameCenterPlayer().Reset();
    GetPlatformMainQueue().Reset();
    KestServiceLogLines serviceLog;
    GameCenter gameCenter;
    SetGameCenter(&gameCenter);
    KestOnline* online = m_Engine->GetOnline();
    ASSERT_EQ(TypeId('i', 'o', 'n', 'l'), *online->GetType());
    online->ShowAchievements();  // not authenticated: nothing
    EXPECT_EQ(nullptr, GetShownAchievementsView());
    GetGameCenterPlayer().SetAuthenticated(true);
    GameCenterLogin();
    GameCenterSubmitAchievement("ach.first", 100.0f);
    GetPlatformMainQueue().RunPending();
    ASSERT_TRUE(online->IsPlayerAuthenticated());

    m_Engine->m_Messages.clear();
    online->ShowAchievements();
    EXPECT_NE(nullptr, GetShownAchievementsView());
    EXPECT_TRUE(gameCenter.IsHostViewShown());
    EXPECT_TRUE(serviceLog.Contains("Achievement \"ach.first\": 100%")) << serviceLog.Path();
    // Showing the view only queues its end. The message is sent when the next frame runs the
    // queue, and the view and the host view go away with it.
    EXPECT_EQ(0, m_Engine->CountFromIos(KestFourCC("achf")));  // after the call returns
    m_Clock.Advance(0.02);
    EngineFrame();
    EXPECT_EQ(1, m_Engine->CountFromIos(KestFourCC("achf")));
    EXPECT_EQ(nullptr, GetShownAchievementsView());
    EXPECT_FALSE(gameCenter.IsHostViewShown());

    m_Engine->m_Messages.clear();
    gameCenter.ShowLeaderboard("HighScores");
    ASSERT_NE(nullptr, GetShownLeaderboardView());
    EXPECT_EQ("HighScores", GetShownLeaderboardView()->m_Category);
    // The leaderboard ends the same way, but here the queue is run directly, without an engine
    // frame.
    GetPlatformMainQueue().RunPending();
    EXPECT_EQ(1, m_Engine->CountFromIos(KestFourCC("lbdf")));
    EXPECT_EQ(nullptr, GetShownLeaderboardView());
    SetGameCenter(nullptr);
    GetGameCenterPlayer().Reset();
}

TEST_F(IPhoneEngineFrameTest, OrientationEventsSetTheGraphicsOrientation)
{
    struct Case
    {
        const char* name;
        int orientation;
    };
    const Case cases[] = {
        {"OrientationChangedToLandscapeLeft", 0},
        {"OrientationChangedToLandscapeRight", 1},
        {"OrientationChangedToPortrait", 2},
        {"OrientationChangedToPortraitUpsideDown", 3},
    };
    Matrix4 skewed;
    skewed.At(0, 1) = 0.5f;
    for (const Case& c : cases)
    {
        // Set again in each pass, because the previous event has already replaced it with the
        // identity; the 0.5 off the diagonal would show a transform left in place.
        m_Engine->GetGraphics()->SetGlobalTransform(skewed);
        EngineHandleAppEvent(c.name);
        EXPECT_EQ(m_Engine->GetGraphics()->GetOrientation(), c.orientation) << c.name;
        // The orientation change leaves the identity behind.
        EXPECT_EQ(m_Engine->GetGraphics()->GetGlobalTransform().At(0, 1), 0.0f) << c.name;
    }
    EXPECT_TRUE(m_Engine->m_Messages.empty());
}

// Appends each reported run state to the vector passed as context, so a test can check the order
// of the states as well as their number.
void CountPauses(int runState, void* context)
{
    static_cast<std::vector<int>*>(context)->push_back(runState);
}

TEST_F(IPhoneEngineFrameTest, PauseAndAccelerometerReachTheEngine)
{
    std::vector<int> states;
    m_Engine->AddPauseCallback(&CountPauses, &states, 1);
    EXPECT_EQ(EngineSetPaused(1), 1);
    EXPECT_TRUE(m_Engine->IsPaused());
    EXPECT_EQ(EngineSetPaused(0), 1);
    EXPECT_FALSE(m_Engine->IsPaused());
    // Resuming reports the first waking state and not the running one, although IsPaused is
    // already false by then.
    EXPECT_EQ(states, (std::vector<int>{EngineCore::kRunPaused, EngineCore::kRunWaking0}));

    EngineAccelerometer(0.25f, -0.5f, -0.75f);
    // Filter 0 hands back the sample just given without smoothing, and the three different values
    // would expose swapped axes or signs.
    Vector3 raw = m_Engine->GetOrientationTracker().GetFiltered(0);
    EXPECT_FLOAT_EQ(raw.x, 0.25f);
    EXPECT_FLOAT_EQ(raw.y, -0.5f);
    EXPECT_FLOAT_EQ(raw.z, -0.75f);
}

TEST_F(IPhoneEngineFrameTest, ShutdownShutsTheGameDown)
{
    // This shuts the game down but does not delete the engine; that stays with TearDown.
    EngineShutdown();
    EXPECT_EQ(Game().m_Shutdowns, 1);
}

TEST(IPhoneEngineWithoutEngineTest, GlueDoesNothingWithoutAnEngine)
{
    KestResetShellState();
    ASSERT_EQ(GetIPhoneEngine(), nullptr);
    EXPECT_EQ(EngineStart(480, 320), 0);
    EXPECT_EQ(EngineFrame(), 0);
    EngineHandleAppEvent("LowMemory");
    EngineAccelerometer(0.0f, 0.0f, -1.0f);
    // Pausing answers 1 even with no engine, unlike EngineStart and EngineFrame, so its result
    // does not show that something was paused.
    EXPECT_EQ(EngineSetPaused(1), 1);
}
} // namespace
