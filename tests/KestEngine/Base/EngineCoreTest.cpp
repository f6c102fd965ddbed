/*
 * Drives a KestTestEngine through start-up, frame steps, lifecycle messages, file choices, the
 * property list and the overlay, and compares its getters with worked-out values. Time comes from
 * a test clock that moves by Advance or through Tick, so tick counts can be compared exactly. Send
 * feeds four-letter messages to HandleMessage, TimeCounter receives the messages that the frame
 * step sends to bound timers, and NameVisitor is handed to VisitProperties. The engine pointer,
 * the installed file systems, the reloader countdowns and the memory counters are reached through
 * global or static functions, so state can outlive one engine.
 */
#include "KestEngine/Base/EngineCore.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The sender handed over with every message; the fourth character is a space because an id is
// built from four characters.
const TypeId kIos('i', 'o', 's', ' ');

// Builds the id from the first four characters, so the text must hold at least four. The extra
// value fills the fifth part of the id and is 0 for an ordinary message. The result is the
// engine's own answer: 1 for a message it took, 0 for one it refused.
int Send(EngineCore& engine, const char* message, uint32_t extra = 0)
{
    TypeId id(message[0], message[1], message[2], message[3], extra);
    return engine.HandleMessage(&kIos, &id);
}

/// Counts the 'time' messages of one timer.
class TimeCounter : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        // Other messages are answered with 1 as well but leave the count alone.
        if (*message == TypeId('t', 'i', 'm', 'e'))
        {
            ++m_Count;
            // The step is read through the link while the message is being handled, so m_Steps[i]
            // belongs to the message with number i + 1. The link must be bound to a timer before
            // any 'time' message arrives.
            m_Steps.push_back(m_Link.GetTimer()->GetStep());
        }
        return 1;
    }
    KestTimerLink m_Link;
    int m_Count = 0;
    std::vector<float> m_Steps;
};

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

TEST(EngineCoreInitTest, InitRunsTheSharedStartUpSteps)
{
    KestTestThreading threading;
    KestTestEngineOptions options;
    // The thread factories go into the options before the engine is constructed, because the
    // constructor is what receives them.
    options.threads = &threading.m_Linux;
    KestTestEngine engine(options);
    EXPECT_EQ(GetEngine(), &engine);
    EXPECT_EQ(engine.GetRunState(), 0);
    EXPECT_EQ(engine.GetScreenWidth(), -1);
    // Before Init no thread id is recorded, shown as -1, and IsMainThread still answers true.
    // After Init the answer depends on the calling thread.
    EXPECT_EQ(engine.GetMainThreadId(), -1);
    EXPECT_TRUE(engine.IsMainThread());

    // The busy flag is raised first, so finding it down after Init shows that start-up lowered it
    // and not that it was never up.
    engine.Gui().SetBusy(true);
    // SetSize and Init get different numbers on purpose: the init size must come out as 7 x 9,
    // untouched by 1024 x 768.
    engine.SetSize(1024, 768);
    ASSERT_TRUE(engine.Init(7, 9));
    EXPECT_EQ(engine.GetInitWidth(), 7);
    EXPECT_EQ(engine.GetInitHeight(), 9);
    EXPECT_EQ(engine.GetRunState(), EngineCore::kRunRunning);
    EXPECT_EQ(engine.GetFrameCount(), 0);
    EXPECT_EQ(engine.GetResumeFrame(), -1);
    EXPECT_FALSE(engine.Gui().IsBusy());
    EXPECT_EQ(engine.DebugMenu().m_Inits, 1);
    EXPECT_EQ(engine.Online().m_Inits, 1);
    EXPECT_EQ(engine.PlatformService().m_Inits, 1);
    EXPECT_EQ(engine.GetInitTicks(), engine.Clock().GetTime());
    // The engine generator is seeded from the clock.
    EXPECT_EQ(KestRandom::GetState(), uint64_t(engine.Clock().GetTime()));
    EXPECT_NE(engine.GetLogSinkInUse(), nullptr);

    EXPECT_EQ(engine.GetMainThreadId(), threading.m_Linux.GetThreadServices()->GetCurrentThreadId());
    EXPECT_TRUE(engine.IsMainThread());
    // Starts as true so that only an answer from the second thread can turn it false. The join
    // comes before the read, which orders the thread's write ahead of the check.
    bool otherIsMain = true;
    std::thread other([&]() { otherIsMain = engine.IsMainThread(); });
    other.join();
    EXPECT_FALSE(otherIsMain);
}

TEST(EngineCoreInitTest, TheQuadIndexListHoldsTwoTrianglesPerQuad)
{
    // Quad q uses the vertices 4q to 4q + 3, and its two triangles share the middle pair: 0, 1, 2
    // and then 1, 2, 3.
    const uint16_t* list = GetQuadIndexList();
    const uint16_t first[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i], first[i]);
    // Quad 255 starts at vertex 4 * 255 = 1020 and at list position 255 * 6 = 1530, so the list
    // must hold at least 1536 indices. The highest vertex is 1023.
    const uint16_t last[6] = {1020, 1021, 1022, 1021, 1022, 1023};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[255 * 6 + i], last[i]);
}

TEST(EngineCoreInitTest, TheEngineInstallsItsMembersForCodeWithoutAnEnginePointerAndPutsBackWhatItFound)
{
    // The file systems and factories are declared outside the inner scope, so they outlive the
    // engine that points to them. Both file systems may share one folder because only their
    // addresses are compared.
    KestTempDir dir;
    KestRootedFileSystem files(dir.Path());
    KestRootedFileSystem memory(dir.Path());
    LinuxThreadFactories threads;
    // What was installed before is noted first, since the engine has to restore exactly these
    // pointers and they need not be null.
    KestFileSystem* mainBefore = GetMainFileSystem();
    KestFileSystem* memBefore = GetMemFileSystem();
    ThreadPrimitiveFactories* threadsBefore = GetThreadPrimitiveFactories();
    {
        KestTestEngineOptions options;
        options.fileSystem = &files;
        options.memoryFileSystem = &memory;
        options.threads = &threads;
        KestTestEngine engine(options);
        EXPECT_EQ(GetMainFileSystem(), &files);
        EXPECT_EQ(GetMemFileSystem(), &memory);
        EXPECT_EQ(GetThreadPrimitiveFactories(), &threads);
        EXPECT_EQ(GetResourceTracker(), engine.GetResourceTracker());
    }
    EXPECT_EQ(GetMainFileSystem(), mainBefore);
    EXPECT_EQ(GetMemFileSystem(), memBefore);
    EXPECT_EQ(GetThreadPrimitiveFactories(), threadsBefore);
    // The engine pointer and the resource tracker belong to the engine itself, so they go back to
    // null and not to an earlier value.
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_EQ(GetResourceTracker(), nullptr);
}

TEST(EngineCoreInitTest, ALogSinkIsSetOnceAndAnotherIsRefused)
{
    KestTestLog capture;  // installed first: the engine keeps it
    KestTestEngine engine;
    engine.Init(0, 0);
    EXPECT_EQ(engine.GetLogSinkInUse(), &capture);
    EngineLogSink other;
    // The refusal is checked twice: the call answers false, and the global sink is still the one
    // installed before the engine was built.
    EXPECT_FALSE(engine.SetLogSink(&other));
    EXPECT_EQ(GetLogSink(), &capture);
}

// ---------------------------------------------------------------------------
// Frame step
// ---------------------------------------------------------------------------

class EngineCoreFrameTest : public ::testing::Test
{
protected:
    // Init leaves the frame count at 0 and the run state at running, so each test of this fixture
    // counts its frames from there.
    void SetUp() override { m_Engine.Init(0, 0); }
    KestTestEngine m_Engine;
};

TEST_F(EngineCoreFrameTest, FirstFrameStartsFromASixtiethAndStepsTheTimersByNothing)
{
    TimeCounter counter;
    counter.m_Link.Bind(m_Engine.GetTimer(0), &counter);
    m_Engine.BeginFrame();
    EXPECT_FLOAT_EQ(m_Engine.GetSmoothedFrameTime(), 1.0f / 60.0f);
    // The rate is 1 divided by the smoothed time, cut to an integer. With a float near 1/60 the
    // quotient can fall just below 60, so both 59 and 60 are accepted.
    EXPECT_GE(m_Engine.GetFps(), 59);
    EXPECT_LE(m_Engine.GetFps(), 60);
    // The first frame has no earlier frame to measure, and a step of zero sends no 'time' message.
    EXPECT_EQ(counter.m_Count, 0);
    EXPECT_EQ(m_Engine.GetFrameCount(), 1);
    ASSERT_EQ(m_Engine.GetFpsGraph().GetSampleCount(), 1);
    EXPECT_NEAR(m_Engine.GetFpsGraph().GetSample(0), 60.0f, 0.01f);
}

TEST_F(EngineCoreFrameTest, SmoothedFrameTimeFollowsTheTenthWeighting)
{
    // One frame runs first so that the smoothed time holds its starting value of 1/60 before the
    // loop begins.
    m_Engine.BeginFrame();
    float t = 1.0f / 60.0f;
    const double dt = 1.0 / 30.0;
    for (int frame = 0; frame < 40; ++frame)
    {
        m_Engine.Clock().Advance(dt);
        m_Engine.BeginFrame();
        // The same recurrence is kept beside the engine: a tenth of the new delta plus nine tenths
        // of the old value. The first round gives 0.1 / 30 + 0.9 / 60 = 0.01833, and 1 / 0.01833 =
        // 54.5 is cut to 54.
        t = 0.1f * float(dt) + 0.9f * t;
        EXPECT_NEAR(m_Engine.GetSmoothedFrameTime(), t, 1e-6f) << frame;
        EXPECT_EQ(m_Engine.GetFps(), int(1.0f / m_Engine.GetSmoothedFrameTime())) << frame;
        if (frame == 0)
        {
            EXPECT_NEAR(m_Engine.GetSmoothedFrameTime(), 0.0183f, 0.0001f);
            EXPECT_EQ(m_Engine.GetFps(), 54);
        }
    }
    // After 40 rounds the gap to 1/30 has shrunk by 0.9 to the power 40, about 0.015. The smoothed
    // time is then about 0.03309, whose inverse 30.2 is cut to 30.
    EXPECT_EQ(m_Engine.GetFps(), 30);
}

TEST_F(EngineCoreFrameTest, TheFrameDeltaIsClampedToAThirtiethAndTimersStepByThePreviousFrame)
{
    TimeCounter counter;
    counter.m_Link.Bind(m_Engine.GetTimer(5), &counter);

    m_Engine.m_TickAdvance = 0.1;  // a long frame
    m_Engine.Tick();
    // Ticks are nanoseconds here, and the limit is 1/30 held as a float, 0.033333335, which gives
    // 33333335 and not 33333333.
    EXPECT_EQ(m_Engine.GetFrameDeltaTicks(), 33333335);
    EXPECT_EQ(m_Engine.GetTotalTicks(), 33333335);
    // The next delta counts from the real clock: the time beyond the limit is dropped.
    EXPECT_EQ(m_Engine.GetLastTicks(), m_Engine.Clock().GetTime());
    // Timers step by the delta of the frame before, which is still zero in the first Tick, so no
    // message is sent.
    EXPECT_EQ(counter.m_Count, 0);

    m_Engine.m_TickAdvance = 0.02;
    m_Engine.Tick();
    ASSERT_EQ(counter.m_Count, 1);
    // The second Tick hands out the clamped delta of the first one, while GetFrameDeltaTicks
    // already shows the new 0.02 s.
    EXPECT_FLOAT_EQ(counter.m_Steps[0], 0.033333335f);
    EXPECT_EQ(m_Engine.GetFrameDeltaTicks(), 20000000);

    m_Engine.Tick();
    ASSERT_EQ(counter.m_Count, 2);
    EXPECT_FLOAT_EQ(counter.m_Steps[1], 0.02f);
    // The total adds up clamped deltas, 73333335 in all, and not the 0.14 s that passed on the
    // clock.
    EXPECT_EQ(m_Engine.GetTotalTicks(), 33333335 + 20000000 + 20000000);
}

TEST_F(EngineCoreFrameTest, AnotherThreadReadsTheFrameDeltaWhileTheFramesStepIt)
{
    // A loader thread reads the last frame's time while the main thread's frames step it:
    // every read is a whole delta the frames wrote.
    m_Engine.m_TickAdvance = 0.02;
    // The stop flag and the read count are atomic because both threads touch them. The plain bool
    // below is written by the loader alone and is read by this thread only after the join.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    bool whole = true;
    std::thread loader([&]() {
        // The second condition guarantees at least one read, even when the loader is scheduled
        // only after all 50 frames have run and stop is already set.
        while (!stop.load() || reads.load() == 0)
        {
            const int64_t delta = m_Engine.GetFrameDeltaTicks();
            // Zero is allowed because a read may come before the first Tick. The advance of 0.02 s
            // lies below the limit of 1/30 s, so no clamped value can appear.
            if (delta != 0 && delta != 20000000)
                whole = false;
            reads.fetch_add(1);
        }
    });
    for (int frame = 0; frame < 50; ++frame)
        m_Engine.Tick();
    stop = true;
    loader.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(20000000, m_Engine.GetFrameDeltaTicks());
}

TEST_F(EngineCoreFrameTest, BeginFrameUpdatesTheGuiTheOnlineServicesAndTheOrientation)
{
    m_Engine.GetOrientationTracker().SetAllowed(2, true);
    // Ten equal samples, with x by far the largest part, go in before the frames start; the
    // orientation read after the frames must be 2.
    for (int i = 0; i < 10; ++i)
        m_Engine.GetOrientationTracker().AddSample(Vector3(0.9f, 0.2f, -0.1f));
    m_Engine.BeginFrame();
    m_Engine.BeginFrame();
    EXPECT_EQ(m_Engine.Gui().m_Updates, 2);
    EXPECT_FALSE(m_Engine.Gui().IsBusy());
    EXPECT_EQ(m_Engine.Online().m_Updates, 2);
    EXPECT_EQ(m_Engine.GetOrientationTracker().GetOrientation(), 2);
}

TEST_F(EngineCoreFrameTest, PausingAndResumingRampTheRunStateAndCallTheCallbacksInOrder)
{
    std::vector<std::string> calls;
    // One context per callback: the shared list records the order across callbacks, and the states
    // vector records what each callback was told.
    struct Ctx
    {
        std::vector<std::string>* calls;
        const char* name;
        std::vector<int> states;
    };
    Ctx a{&calls, "a", {}}, b{&calls, "b", {}}, c{&calls, "c", {}}, d{&calls, "d", {}};
    // The lambda captures nothing, so it converts to a plain function pointer, and everything it
    // needs comes in through the context pointer.
    EnginePauseCallback callback = [](int runState, void* context) {
        Ctx* ctx = static_cast<Ctx*>(context);
        ctx->calls->push_back(ctx->name);
        ctx->states.push_back(runState);
    };
    // The last argument chooses the place: 1 appends and 0 puts in front. Adding a at the end, b
    // in front and c at the end gives the order b, a, c. Any refused entry would show up in the
    // count of 3.
    m_Engine.AddPauseCallback(callback, &a, 1);
    m_Engine.AddPauseCallback(callback, &b, 0);  // front
    m_Engine.AddPauseCallback(callback, &c, 1);
    m_Engine.AddPauseCallback(callback, &d, 2);  // refused
    m_Engine.AddPauseCallback(nullptr, &d, 1);   // refused
    EXPECT_EQ(m_Engine.GetPauseCallbackCount(), 3u);

    m_Engine.BeginFrame();
    m_Engine.BeginFrame();
    m_Engine.SetPaused(true);
    EXPECT_EQ(m_Engine.GetRunState(), EngineCore::kRunPaused);
    m_Engine.BeginFrame();
    EXPECT_EQ(m_Engine.GetRunState(), EngineCore::kRunPaused);
    // Each name appears once, although a whole paused frame ran after SetPaused: the callbacks
    // fire on the change of state and are not repeated per frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(a.states, std::vector<int>{4});

    m_Engine.SetPaused(false);
    // Three frames have begun so far, two running and one paused, so the resume frame is 3. The
    // callbacks are told 0 inside SetPaused, before any further frame begins.
    EXPECT_EQ(m_Engine.GetResumeFrame(), 3);
    EXPECT_EQ(a.states, (std::vector<int>{4, 0}));
    std::vector<int> ramp;
    for (int i = 0; i < 4; ++i)
    {
        m_Engine.BeginFrame();
        ramp.push_back(m_Engine.GetRunState());
    }
    // From 0 the run state climbs by one per frame and stays at 3, so the fourth frame adds
    // nothing.
    EXPECT_EQ(ramp, (std::vector<int>{1, 2, 3, 3}));
}

// ---------------------------------------------------------------------------
// Lifecycle messages
// ---------------------------------------------------------------------------

struct LifecycleCase
{
    // Sent in this order, and the order changes the outcome.
    std::vector<const char*> messages;
    bool lowMemory;
    bool inBackground;
    bool unloaded;
    // The three numbers are the expected countdown values; 0 means that the matching pending query
    // must answer false.
    int unload;
    int reload;
    int resume;
};

TEST(EngineCoreMessageTest, LifecycleMessagesStartTheReloaderCountdowns)
{
    // The same two messages end differently by order. After "lowm", "entb" starts only the unload
    // countdown, while "entb" alone has already started the resume countdown, which a later "lowm"
    // leaves at 5 beside the unload. Coming back after an unload adds the reload countdown and
    // leaves the unload one standing.
    const LifecycleCase cases[] = {
        {{"lowm"}, true, false, false, 0, 0, 0},                // foreground: only the flag
        {{"lowm", "entb"}, true, true, true, 5, 0, 0},          // then background: unloaded state
        {{"entb", "lowm"}, true, true, true, 5, 0, 5},          // already in background
        {{"entb"}, false, true, false, 0, 0, 5},                // plain background: resume
        {{"entb", "entf"}, false, false, false, 0, 0, 5},
        {{"lowm", "entb", "entf"}, true, false, true, 5, 5, 0}, // back after unloading: reload
    };
    for (const LifecycleCase& c : cases)
    {
        // A new engine per case. The countdowns are read through static functions, so a case that
        // expects 0 after one that ended with 5 also shows that they start again at zero.
        KestTestEngine engine;
        engine.Init(0, 0);
        std::string sequence;
        for (const char* m : c.messages)
        {
            EXPECT_EQ(Send(engine, m), 1) << m;
            // Collects the messages sent so far, so a failed check names the whole sequence and
            // not just its last message.
            sequence += std::string(m) + " ";
        }
        EXPECT_EQ(engine.IsLowMemory(), c.lowMemory) << sequence;
        EXPECT_EQ(engine.IsInBackground(), c.inBackground) << sequence;
        EXPECT_EQ(engine.AreHardwareResourcesUnloaded(), c.unloaded) << sequence;
        EXPECT_EQ(KestHardwareResourceReloader::GetUnloadCountdown(), c.unload) << sequence;
        EXPECT_EQ(KestHardwareResourceReloader::GetReloadCountdown(), c.reload) << sequence;
        EXPECT_EQ(KestHardwareResourceReloader::GetResumeCountdown(), c.resume) << sequence;
        EXPECT_EQ(engine.IsUnloadPending(), c.unload != 0);
        EXPECT_EQ(engine.IsReloadPending(), c.reload != 0);
        EXPECT_EQ(engine.IsResumePending(), c.resume != 0);
    }
}

TEST(EngineCoreMessageTest, MessagesWithAnExtraPartOrUnknownIdsAreRefused)
{
    KestTestEngine engine;
    engine.Init(0, 0);
    // These six are accepted elsewhere with an extra part of 0, so the 1 alone makes them unknown:
    // the whole id is compared, not just its letters.
    for (const char* m : {"lowm", "entb", "entf", "lbdf", "achf", "owaf"})
        EXPECT_EQ(Send(engine, m, 1), 0) << m;
    EXPECT_FALSE(engine.IsLowMemory());
    EXPECT_FALSE(engine.IsInBackground());
    EXPECT_FALSE(KestHardwareResourceReloader::IsReloading());
    // A well-formed id that the engine does not handle is refused like a null message, and neither
    // counts as an error beyond the 0 returned.
    EXPECT_EQ(Send(engine, "time"), 0);
    EXPECT_EQ(engine.HandleMessage(&kIos, nullptr), 0);
}

TEST(EngineCoreMessageTest, PlatformScreensLeaveOneShotNotices)
{
    // Init is not called here; the engine takes these messages before start-up as well.
    KestTestEngine engine;
    EXPECT_EQ(Send(engine, "lbdf"), 1);
    EXPECT_EQ(Send(engine, "achf"), 1);
    EXPECT_TRUE(engine.IsLeaderboardFinished());
    EXPECT_TRUE(engine.IsAchievementsFinished());
    EXPECT_FALSE(engine.TakeOfferWallFinished(1));
    EXPECT_EQ(Send(engine, "owaf"), 1);
    // The argument decides whether the notice is used up. Taking with 0 reports it and leaves it
    // in place, taking with 1 reports it and clears it, so the third call finds nothing.
    EXPECT_TRUE(engine.TakeOfferWallFinished(0));
    EXPECT_TRUE(engine.TakeOfferWallFinished(1));
    EXPECT_FALSE(engine.TakeOfferWallFinished(1));
}

// ---------------------------------------------------------------------------
// Resolution list and resume image
// ---------------------------------------------------------------------------

struct ResolutionCase
{
    const char* file;  // null: no file
    int screenW, screenH;
    int pickedW, pickedH;
};

TEST(EngineCoreFilesTest, TheResolutionListPicksTheSizeWhoseAreaRatioIsClosestToOne)
{
    const ResolutionCase cases[] = {
        {"1024x768\n2048x1536\n", 2048, 1536, 2048, 1536},
        {"1024x768\n2048x1536\n", 1536, 1152, 2048, 1536},  // ratios 2.25 and 0.5625
        {"1024x768\r\n\r\n2048x1536\r\n", 1024, 768, 1024, 768},
        {"960x640\n960x640\n", 960, 640, 960, 640},          // a tie keeps the earlier line
        {"junk\n0x0\n-5x10\n480x320", 960, 640, 480, 320},  // bad lines are skipped
        {"nothing here\n", 960, 640, 960, 640},             // no line: the screen's own size
        {"", 800, 600, 800, 600},
        {nullptr, 640, 480, 640, 480},                     // no file: the screen's own size
    };
    for (const ResolutionCase& c : cases)
    {
        // A fresh folder per case, so the case without a file cannot find the list written by an
        // earlier one.
        KestTempDir dir;
        if (c.file)
            KestWriteFile(dir / "resolution_list.txt", c.file);
        KestRootedFileSystem files(dir.Path());
        files.Init();
        KestTestEngineOptions options;
        options.fileSystem = &files;
        KestTestEngine engine(options);
        // The screen size must be set before the list is loaded, because the choice is made
        // against it during the call.
        engine.Graphics().m_Width = c.screenW;
        engine.Graphics().m_Height = c.screenH;
        engine.LoadResolutionList();
        EXPECT_EQ(engine.Graphics().GetTexPackWidth(), c.pickedW) << (c.file ? c.file : "(none)");
        EXPECT_EQ(engine.Graphics().GetTexPackHeight(), c.pickedH) << (c.file ? c.file : "(none)");
    }
}

TEST(EngineCoreFilesTest, TheResumeImageFallsBackToJpegThenToNone)
{
    KestTempDir dir;
    KestWriteFile(dir / "Resume.png", "png");
    KestWriteFile(dir / "Other.jpg", "jpg");
    KestRootedFileSystem files(dir.Path());
    files.Init();
    KestTestEngineOptions options;
    options.fileSystem = &files;
    KestTestEngine engine(options);
    // Both settings are turned off first, so the checks after each call show that SetResumeImage
    // leaves them as it found them.
    files.SetLooseFileFallback(0);
    engine.GetResourceTracker()->SetLoadingEnabled(false);

    // "Other.png" does not exist, so its extension is exchanged and "Other.jpg" is found.
    // "Missing.png" fails in both forms, and "NoDot" has no extension to exchange. A failed search
    // stores an empty name, so the image of an earlier call does not stay in use.
    struct
    {
        const char* given;
        const char* chosen;
    } cases[] = {{"Resume.png", "Resume.png"}, {"Other.png", "Other.jpg"}, {"Missing.png", ""}, {"NoDot", ""}, {"", ""}};
    for (const auto& c : cases)
    {
        engine.SetResumeImage(c.given);
        EXPECT_STREQ(KestHardwareResourceReloader::GetResumeImageName(), c.chosen) << c.given;
        EXPECT_EQ(files.GetLooseFileFallback(), 0);
        EXPECT_FALSE(engine.GetResourceTracker()->IsLoadingEnabled());
    }

    KestTestLog log;
    // The name was already empty after the last case, so the log line is what shows that 300
    // characters are refused for their length.
    std::string tooLong(300, 'a');
    engine.SetResumeImage(tooLong.c_str());
    EXPECT_STREQ(KestHardwareResourceReloader::GetResumeImageName(), "");
    EXPECT_TRUE(log.Contains("too long"));
}

// ---------------------------------------------------------------------------
// Properties and overlay
// ---------------------------------------------------------------------------

/// Records the names of the visited properties in order and can write a value back.
class NameVisitor : public PropertyVisitor
{
public:
    // True turns the visit round: the visitor then supplies values and the engine takes them over.
    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId*, const char* name, const char*, char*) override { m_Names.push_back(name); }
    void VisitString(const TypeId*, const char* name, const char*, KestString*) override { m_Names.push_back(name); }
    // Adds a mark to read-only switches, so the expected list also checks whether a property may
    // be changed. The other read-only visits below record the bare name.
    void VisitBool(const TypeId*, const char* name, const char*, bool*, bool, bool readOnly) override
    {
        m_Names.push_back(std::string(name) + (readOnly ? " (ro)" : ""));
    }
    void VisitInt8(const TypeId*, const char* name, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override
    {
        m_Names.push_back(name);
    }
    void VisitUInt8(const TypeId*, const char* name, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override
    {
        m_Names.push_back(name);
    }
    void VisitInt32(const TypeId*, const char* name, const char*, int32_t* value, int32_t, int32_t minimum, int32_t,
                    int32_t) override
    {
        m_Names.push_back(name);
        // Holds the minimum of the int32 property visited last, since each visit overwrites it.
        m_Int32Minimum = minimum;
        // Without reading mode the engine's value stays untouched, so a plain listing changes
        // nothing.
        if (m_bReading)
            *value = m_Int32ToWrite;
    }
    void VisitUInt32(const TypeId*, const char* name, const char*, uint32_t*, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        m_Names.push_back(name);
    }
    void VisitInt64(const TypeId*, const char* name, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override
    {
        m_Names.push_back(name);
    }
    void VisitUInt64(const TypeId*, const char* name, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        m_Names.push_back(name);
    }
    void VisitFloat(const TypeId*, const char* name, const char*, float*, float, float, float, float) override
    {
        m_Names.push_back(name);
    }
    void VisitByteCount(const TypeId* id, const char* name, const char*, uint64_t*, uint64_t, uint64_t minimum,
                        uint64_t, uint64_t) override
    {
        m_Names.push_back(name);
        m_Ids.push_back(*id);
        // The minimum arrives unsigned, so a negative limit has wrapped round: -2147483647 comes
        // in as 18446744071562067969. The cast back to int64_t makes it comparable again.
        m_ByteCountMinimum = int64_t(minimum);
    }
    void VisitTime(const TypeId*, const char* name, const char*, int64_t*, int64_t, int64_t, int64_t) override
    {
        m_Names.push_back(name);
    }
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        // The prefix keeps child nodes apart from properties in the one list, so their order
        // relative to each other is checked too.
        m_Names.push_back(std::string("child ") + elementName);
        m_Children.push_back(node);
    }
    void VisitReadOnlyCString(const TypeId*, const char* name, const char*, const char*) override
    {
        m_Names.push_back(name);
    }
    void VisitReadOnlyTime(const TypeId*, const char* name, const char*, const int64_t*) override
    {
        m_Names.push_back(name);
    }
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char*, const uint64_t*) override
    {
        m_Names.push_back(name);
        m_Ids.push_back(*id);
    }

    bool m_bReading = false;
    int32_t m_Int32ToWrite = 0;
    int32_t m_Int32Minimum = 0;
    int64_t m_ByteCountMinimum = 0;
    std::vector<std::string> m_Names;
    std::vector<TypeId> m_Ids;
    std::vector<KestNode*> m_Children;
};

TEST(EngineCorePropertiesTest, TheEngineShowsItsPropertiesInItsFixedOrder)
{
    KestTestEngine engine;
    engine.Init(0, 0);
    NameVisitor visitor;
    engine.VisitProperties(&visitor);
    // The whole list is compared, so adding, renaming or moving a property in the engine means
    // changing this list as well.
    const std::vector<std::string> expected = {"child Memory",
                                               "child Graphics",
                                               "child Audio",
                                               "child Handle Sizes",
                                               "Low Memory Warning (ro)",
                                               "Application in background (ro)",
                                               "Hardware resources unloaded (ro)",
                                               "Maximum Usable Memory",
                                               "Free System Memory",
                                               "Total System Memory",
                                               "FPS",
                                               "Time Last Frame",
                                               "Frame Time",
                                               "Time Elapsed",
                                               "Time Start",
                                               "Timing Bars Enabled",
                                               "Draw FPS",
                                               "Draw Memory HUD",
                                               "Draw Input Coords",
                                               "Draw Wake Time",
                                               "Draw Time since Launch",
                                               "child FPS Graph",
                                               "Sleep mode",
                                               "Reload hardware resources"};
    EXPECT_EQ(visitor.m_Names, expected);
    // Children are stored in visit order, so 0 is "Memory" and 1 is "Graphics".
    EXPECT_EQ(visitor.m_Children[0], GetMemoryUsage());
    EXPECT_EQ(visitor.m_Children[1], &engine.Graphics());
    EXPECT_EQ(visitor.m_ByteCountMinimum, -2147483647);
    EXPECT_EQ(visitor.m_Int32Minimum, 3);

    // "Sleep mode" is the run state, written back after the visit.
    NameVisitor writer;
    // A second visitor is used, so the value 4 is written only in this pass and the names of the
    // first pass stay unmixed.
    writer.m_bReading = true;
    writer.m_Int32ToWrite = 4;
    engine.VisitProperties(&writer);
    EXPECT_EQ(engine.GetRunState(), 4);
}

TEST(EngineCoreOverlayTest, TheOverlayPrintsTheSwitchedOnLines)
{
    KestTestEngine engine;
    engine.Init(0, 0);
    engine.Graphics().m_Width = 480;
    engine.Graphics().m_Height = 320;
    // One frame with every switch still off must print nothing; otherwise later finds could be
    // lines that are always drawn.
    engine.BeginFrame();
    engine.EndFrame();
    EXPECT_TRUE(engine.Graphics().m_Printed.empty());

    engine.m_bDrawFps = true;
    engine.m_bDrawLowMemoryWarning = true;
    engine.m_bDrawMemoryHud = true;
    engine.m_bDrawTimeSinceLaunch = true;
    engine.m_bDrawWakeTime = true;
    // 12 * 1048576 + 524288 bytes divided by 1048576 is 12.50, a value of 10 or more, which moves
    // its label.
    GetMemoryUsage()->m_GfxBytes = 12 * 1048576 + 524288;
    Send(engine, "lowm");
    // 3723.5 = 3600 + 2 * 60 + 3.5, printed with two decimals of a second.
    engine.Clock().Advance(3723.5);  // 1 h 2 min 3.5 s after Init
    engine.EndFrame();
    // The counters belong to the process and not to this engine, so the value is cleared once the
    // frame has been printed.
    GetMemoryUsage()->m_GfxBytes = 0;

    const KestTestGraphics& g = engine.Graphics();
    const KestPrintedLine* fps = g.FindLine("FPS : ");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->text, "FPS : " + std::to_string(engine.GetFps()));
    // The positions in this test hold for the 480 x 320 size set at the start.
    EXPECT_EQ(fps->x, 425.0f);
    EXPECT_EQ(fps->y, 300.0f);
    EXPECT_EQ(fps->colour[0], 255);
    EXPECT_EQ(fps->colour[1], 0);
    EXPECT_EQ(fps->colour[2], 255);

    const KestPrintedLine* low = g.FindLine("LOW MEMORY!!!");
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->x, 220.0f);
    EXPECT_EQ(low->y, 20.0f);
    EXPECT_EQ(low->colour[1], 0);
    EXPECT_EQ(low->colour[2], 0);

    const KestPrintedLine* launch = g.FindLine("01:02:03.");
    // Only a part of the text is searched for, so a wrong fraction is reported by the comparison
    // below and not as a line that was not found.
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->text, "01:02:03.50");
    EXPECT_EQ(launch->y, 300.0f);

    const KestPrintedLine* main = g.FindLine("MAIN (MB)");
    const KestPrintedLine* gfx = g.FindLine("GFX (MB)");
    const KestPrintedLine* gfxValue = g.FindLine(": 12.50");
    // All three pointers must be set before they are used below, hence the fatal form of the
    // check.
    ASSERT_TRUE(main && gfx && gfxValue);
    EXPECT_EQ(main->x, 380.0f);
    EXPECT_EQ(main->y, 285.0f);
    EXPECT_EQ(gfx->x, 372.0f);  // 8 further left for a value of 10 or more
    EXPECT_EQ(gfx->y, 270.0f);
    // The value stands 60 to the right of its label, 372 + 60, so both move together.
    EXPECT_EQ(gfxValue->x, 432.0f);

    const KestPrintedLine* wake = g.FindLine("Awake time ");
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(wake->x, 475.0f);
    EXPECT_EQ(wake->y, 240.0f);
    EXPECT_EQ(wake->hAlign, 2);
    EXPECT_EQ(wake->vAlign, 2);
}
} // namespace
