// The OpenAL audio system end to end on OpenAL Soft's loopback device: the worker's
// commands run on the test thread (synchronous mode) so every tick is under the test's
// control, and the mixed output is rendered and inspected. The threaded tests run the
// real worker and timer threads.

#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"

#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "Support/KestTestAudio.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace
{
// Headless: OpenAL Soft's null backend, unless the caller chose another (before OpenAL starts).
const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

/// A sound handle outside any scene: holds its resource and stands where it is put.
class TestHandle : public KestNode, public KestAudioHandle
{
public:
    explicit TestHandle(bool music, float x = 0.0f, float y = 0.0f)
        : KestAudioHandle(music, music ? 100.0f : 1.0f), m_X(x), m_Y(y)
    {
    }
    ~TestHandle() override
    {
        // Done here and not left to the base class: when KestAudioHandle's destructor runs,
        // m_Resource is already gone and virtual calls no longer reach TestHandle. The instance
        // goes first, while the resource is still held.
        SetInstance(nullptr);
        m_Resource.Reset();
    }
    RefCounted* GetHandleObject() override { return this; }
    KestNode* GetBoundResource() override { return m_Resource.Get(); }
    void AttachResource(KestNode* resource) override { m_Resource.Set(resource); }
    void GetWorldPosition(float* x, float* y) override
    {
        *x = m_X;
        *y = m_Y;
    }

    float m_X;
    float m_Y;

private:
    // The handle's own strong reference; GetBoundResource hands out the bare pointer, which is
    // good only while this one holds.
    KestStrongRef<KestNode> m_Resource;
};

/// A clock the test moves by hand (nanosecond ticks).
class ManualClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now.load(); }
    int64_t GetWallClockTicks() const override { return 0; }
    // A ratio of 1 to 1 makes one tick one nanosecond, so tests can write times directly in
    // nanoseconds.
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    // Atomic because the audio threads may read the clock while the test thread sets it. Time
    // stands still between two assignments.
    std::atomic<int64_t> m_Now{1};
};

// Tests that measure time or loudness pass this rate to the loopback device, so 44,100 rendered
// frames are one second. A tone stored at 22,050 Hz takes two output frames for each of its own.
const int kRate = 44100;
/// Peak below which a mix counts as silence (the output stage leaves a little noise).
const int kSilence = 64;
const int kOneSecondFrames = kRate;

// Gives each test a hand-moved clock, the thread services and the audio files. The audio object is
// a local of the test body, so it is destroyed before TearDown waits for its threads. Handles are
// declared after the audio object and are therefore destroyed before it, while it can still take
// the stops that their destructors cause.
class OpenALAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousClock = SetEngineClock(&m_Clock);
        // The level before the test starts any audio thread; TearDown waits until the count is
        // back at it.
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
    }
    void TearDown() override
    {
        // The audio threads signal that they are done just before they leave; the thread
        // services they return through must outlive them.
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        // Only after the threads have left: they may still read m_Clock, which dies with the
        // fixture.
        SetEngineClock(m_PreviousClock);
    }

    /// One frame: a worker tick, then the main thread's update (which runs the queued commands).
    static void Frame(OpenALAudio& audio, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            // The tick is queued behind whatever the test has posted so far. In synchronous mode
            // the Update that follows runs the queue in that order, so a play posted before Frame
            // is handled ahead of the frame's tick.
            audio.GetThreadContext()->PostTick();
            audio.Update(1.0f / 60.0f);
        }
    }
    /// The worker's ticks so far, as published.
    static uint32_t Ticks(OpenALAudio& audio, uint32_t* queuedStreamBuffers = nullptr)
    {
        AudioStatistics stats;
        audio.GetThreadContext()->CopyPublishedStatistics(stats);
        if (queuedStreamBuffers)
            *queuedStreamBuffers = stats.queuedStreamBuffers;
        return stats.ticks;
    }
    /// Waits (a bounded number of looks) until the worker has run a whole tick begun after
    /// the count given was read: a tick publishes its predecessor's figures as it begins.
    static bool WaitForAWholeTickAfter(OpenALAudio& audio, uint32_t seen)
    {
        // Two more, because a tick may already be under way when the count is read. With 7 read,
        // tick 8 may be running; tick 9 is the first that surely begins later, and a published 9
        // means that it has finished.
        return KestWaitUntil([&] { return Ticks(audio) >= seen + 2; });
    }
    /// What the worker publishes at its next tick.
    static AudioStatistics Stats(OpenALAudio& audio)
    {
        // This is a real frame with side effects. The figures are published as its tick begins,
        // and then the tick does its work: a playing stream is refilled after the numbers returned
        // here were taken. Tests that count buffers have to include that refill.
        Frame(audio);
        AudioStatistics stats;
        audio.GetThreadContext()->CopyPublishedStatistics(stats);
        return stats;
    }
    /// Renders the frames and answers the peak of the mix after the first skip frames
    /// (a source that stops or pauses is faded out over the start of the next mix).
    static int Render(OpenALLoopbackAudio& audio, int frames, int skip = 0)
    {
        std::vector<int16_t> pcm(size_t(frames) * 2);
        EXPECT_TRUE(audio.RenderSamples(&pcm[0], frames));
        // Samples are interleaved stereo, so a frame is two array elements, while PeakOf counts
        // bytes. Rendering 4,096 frames with a skip of 1,024 examines 6,144 samples, or 12,288
        // bytes. The skip must stay below the frame count, or the index leaves the buffer.
        return PeakOf(reinterpret_cast<const uint8_t*>(&pcm[size_t(skip) * 2]), (pcm.size() - size_t(skip) * 2) * 2);
    }

    static OpenALSfxResource* Effect(TestHandle& handle)
    {
        // The tests use the result without a check, so the handle must already have an effect
        // loaded.
        return NodeCast<OpenALSfxResource>(handle.GetBoundResource());
    }

    // Declared first, so it is built before the other members and destroyed after them.
    KestTestThreading m_Threading;
    ManualClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    int m_FreeThreads = 0;
    ScopedAudioFiles m_Files;
};

/// Records the devices Init tries; named devices never open, the default one on request.
class DeviceListAudio : public OpenALAudio
{
public:
    DeviceListAudio(const char* const* names, bool defaultOpens, int mode)
        : OpenALAudio(mode), m_Names(names), m_bDefaultOpens(defaultOpens)
    {
    }
    const char* const* GetPreferredDeviceNames() override { return m_Names; }
    std::vector<std::string> m_Tried;

protected:
    ALCdevice* OpenDevice(const char* name) override
    {
        // The default device is asked for with a null name, which a std::string cannot be built
        // from; it is recorded as "<default>".
        m_Tried.push_back(name ? name : "<default>");
        return (!name && m_bDefaultOpens) ? OpenALAudio::OpenDevice(nullptr) : nullptr;
    }

private:
    // Borrowed, not copied: the array must outlive the object and end with a nullptr. The tests
    // use static arrays for that.
    const char* const* m_Names;
    bool m_bDefaultOpens;
};
}  // namespace

// ---------------------------------------------------------------------------
// Volumes, devices, listener
// ---------------------------------------------------------------------------

TEST_F(OpenALAudioTest, VolumesAreClampedAndCombinedIntoTheManagerGains)
{
    // Init is not called: volumes and manager gains work without a device.
    OpenALAudio audio(kAudioThreadingSynchronous);
    // Stored values are the inputs clamped to the range 0 to 1, and a manager's gain is the master
    // volume times its own. The first row gives 0.5 * 0.5 = 0.25 for music. In the second, 2.0
    // becomes 1 and -1.0 becomes 0, so the music gain is 0 while the effects, cut from 1.5 to 1,
    // play at 1.
    struct Case
    {
        float master, music, sfx;
        float storedMaster, storedMusic, storedSfx;
        float musicGain, sfxGain;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f, 0.25f, 0.5f},
        {2.0f, -1.0f, 1.5f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.3f, 1.0f, 1.0f, 0.3f, 1.0f, 0.3f},
        {-0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        audio.SetMasterVolume(c.master);
        audio.SetMusicVolume(c.music);
        audio.SetSfxVolume(c.sfx);
        EXPECT_FLOAT_EQ(audio.GetMasterVolume(), c.storedMaster);
        EXPECT_FLOAT_EQ(audio.GetMusicVolume(), c.storedMusic);
        EXPECT_FLOAT_EQ(audio.GetSfxVolume(), c.storedSfx);
        EXPECT_FLOAT_EQ(audio.GetMusicManager().GetGain(), c.musicGain);
        EXPECT_FLOAT_EQ(audio.GetSfxManager().GetGain(), c.sfxGain);
    }
}

TEST_F(OpenALAudioTest, PreferredDevicesFallBackToTheDefaultOnlyAtTheEnd)
{
    static const char* const kTwoNames[] = {"First Device", "Second Device", nullptr};
    static const char* const kNoNames[] = {nullptr};
    {
        DeviceListAudio audio(kTwoNames, true, kAudioThreadingSynchronous);
        ASSERT_EQ(audio.Init(), 1);
        // Each name is tried once and in list order, and the default comes after the last of them.
        EXPECT_EQ(audio.m_Tried, (std::vector<std::string>{"First Device", "Second Device", "<default>"}));
        // alcGetString may answer null. EXPECT_STREQ treats null and an empty string as different,
        // hence the replacement.
        const ALCchar* specifier = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        EXPECT_STREQ(audio.GetDeviceName(), specifier ? specifier : "");
    }
    {
        DeviceListAudio audio(kNoNames, true, kAudioThreadingSynchronous);
        ASSERT_EQ(audio.Init(), 1);
        // A list that holds just its terminator leads straight to the default device.
        EXPECT_EQ(audio.m_Tried, std::vector<std::string>{"<default>"});
    }
}

TEST_F(OpenALAudioTest, NoDeviceIsNotFatal)
{
    static const char* const kNames[] = {"Missing Device", nullptr};
    // Threaded mode matters here: it is the mode in which SetSuspended and Shutdown normally have
    // a worker to wait for.
    DeviceListAudio audio(kNames, false, kAudioThreadingThreaded);
    testing::internal::CaptureStdout();
    EXPECT_EQ(audio.Init(), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to open AL audio device!"), std::string::npos);
    // The text "NULL", not a null pointer, so the name can be printed even without a device.
    EXPECT_STREQ(audio.GetDeviceName(), "NULL");
    EXPECT_EQ(audio.GetThreadContext(), nullptr);
    // No worker started: suspension and shutdown must not wait for one.
    audio.SetSuspended(true);
    EXPECT_TRUE(audio.IsSuspended());
    audio.SetSuspended(false);
    // Update still reports success with no device and no thread context.
    EXPECT_EQ(audio.Update(0.016f), 1);
    audio.SetListener(nullptr, nullptr, nullptr);
    // Init stopped before the readers were registered: loads fail and leave the handle unbound.
    TestHandle handle(true);
    EXPECT_FALSE(audio.LoadMusic(KEST_ALLOC_TAG, "tone_mono_22050.ogg", &handle));
    EXPECT_EQ(handle.GetBoundResource(), nullptr);
    audio.Shutdown();
}

TEST_F(OpenALAudioTest, TheNullBackendRunsTheThreadsAndStopsThem)
{
    // Without a mode argument the system runs threaded, as the worker check below confirms.
    OpenALAudio audio;
    ASSERT_EQ(audio.Init(), 1);
    ASSERT_NE(audio.GetThreadContext(), nullptr);
    EXPECT_TRUE(audio.GetThreadContext()->IsWorkerRunning());
    audio.SetSuspended(true);
    audio.SetSuspended(false);
    // Shutting down in the middle of an interruption still gets the worker out.
    audio.SetSuspended(true);
    audio.Shutdown();
    // Shutdown drops the thread context, so a pointer fetched earlier must not be used after it.
    EXPECT_EQ(audio.GetThreadContext(), nullptr);
}

TEST_F(OpenALAudioTest, TheListenerStaysInThePlane)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous);
    ASSERT_EQ(audio.Init(), 1);
    const float position[3] = {1.0f, 2.0f, 5.0f};
    const float forward[3] = {0.0f, 0.0f, -1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    audio.SetListener(position, forward, up);
    // SetListener only posts the change. OpenAL has the new position once this Update has run the
    // queue.
    audio.Update(0.0f);
    // Starting values that match none of the expected ones, so a query that wrote nothing cannot
    // pass.
    ALfloat x = 9, y = 9, z = 9;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    // Only the position given to OpenAL loses its depth; GetListener still returns the 5 that was
    // set.
    EXPECT_EQ(z, 0.0f);
    float got[3], gotForward[3], gotUp[3];
    audio.GetListener(got, gotForward, gotUp);
    EXPECT_EQ(got[2], 5.0f);
    EXPECT_EQ(gotForward[2], -1.0f);
    EXPECT_EQ(gotUp[1], 1.0f);
}

TEST_F(OpenALAudioTest, ListenersSetWhileThePostWaitsShareItAndTheNewestIsApplied)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous);
    ASSERT_EQ(audio.Init(), 1);
    AudioThreadContext* context = audio.GetThreadContext();
    const float forward[3] = {0.0f, 0.0f, -1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // The first post gives the command queue its room.
    audio.SetListener(up, forward, up);
    context->RunPendingCommands();
    // A hundred frames' listeners while the worker is behind: one post, nothing allocated.
    const uint64_t before = KestAllocationCount();
    for (int i = 1; i <= 100; ++i)
    {
        const float position[3] = {float(i), float(2 * i), 0.0f};
        audio.SetListener(position, forward, up);
    }
    EXPECT_EQ(KestAllocationCount() - before, 0u);
    // The result is the number of commands run. The hundred calls left a single post, and that
    // post picks up the newest listener when it runs: i = 100, at (100, 200), not the position
    // that was current when it was posted.
    EXPECT_EQ(context->RunPendingCommands(), 1);
    ALfloat x = 0, y = 0, z = 0;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 200.0f);

    // Taken, the post goes out again for the next listener.
    const float next[3] = {-3.0f, 4.0f, 0.0f};
    audio.SetListener(next, forward, up);
    // One again: running the first post must clear the mark that a post is waiting. Otherwise this
    // listener would never reach OpenAL.
    EXPECT_EQ(context->RunPendingCommands(), 1);
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, -3.0f);
    EXPECT_EQ(y, 4.0f);
}

TEST_F(OpenALAudioTest, TheWorkerEndsOnTheLastListenerSetFromAnotherThread)
{
    OpenALAudio audio;
    ASSERT_EQ(audio.Init(), 1);
    ASSERT_TRUE(audio.GetThreadContext()->IsWorkerRunning());
    const float forward[3] = {0.0f, 0.0f, -1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // The worker takes listeners while this loop sets them, so any number of the 5,000 may be
    // skipped on the way; only the last one must not be lost.
    for (int i = 1; i <= 5000; ++i)
    {
        const float position[3] = {float(i), 1.0f, 0.0f};
        audio.SetListener(position, forward, up);
    }
    // The suspension is answered once the worker has taken every command before it.
    audio.SetSuspended(true);
    ALfloat x = 0, y = 0, z = 0;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 5000.0f);
    EXPECT_EQ(y, 1.0f);
    audio.SetSuspended(false);
    audio.Shutdown();
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

TEST(OpenALStreamCountsTest, RefillAndUnqueueAmounts)
{
    // Refills shrink as the queue grows: 8 buffers below 10 queued, 6 from 10 to 19, and 4 from 20
    // on. The cases sit on both sides of each step. A stream that is not playing gets none.
    struct Refill
    {
        int queued;
        bool playing;
        int expected;
    } refills[] = {{0, true, 8},  {9, true, 8},   {10, true, 6},  {15, true, 6},
                   {19, true, 6}, {20, true, 4},  {99, true, 4},  {9, false, 0}};
    for (const Refill& r : refills)
        EXPECT_EQ(AudioThreadContext::StreamRefillCount(r.queued, r.playing), r.expected) << r.queued;
    // Ten processed buffers are held back and the rest is unqueued, never fewer than zero: 25
    // processed give 15, and 5 give 0. A processed count above the queued one is cut to it first,
    // so 12 queued with 40 processed give 12 - 10 = 2.
    struct Unqueue
    {
        int queued, processed, expected;
    } unqueues[] = {{30, 25, 15}, {30, 12, 2}, {30, 5, 0}, {8, 8, 0}, {12, 40, 2}, {100, 100, 90}};
    for (const Unqueue& u : unqueues)
        EXPECT_EQ(AudioThreadContext::StreamUnqueueCount(u.queued, u.processed), u.expected)
            << u.queued << "/" << u.processed;
}

TEST_F(OpenALAudioTest, AMusicStreamPlaysPausesAndStops)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    TestHandle music(true);
    ASSERT_TRUE(audio.LoadMusic(KEST_ALLOC_TAG, "tone_mono_22050.ogg", &music));
    OpenALMusicResource* resource = static_cast<OpenALMusicResource*>(music.GetBoundResource());
    int32_t id = static_cast<OpenALMusicInstance*>(music.GetInstance())->m_StreamId;
    ASSERT_GE(id, 0);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioStopped));
    // This equals 100 buffers of 2,048 bytes, each holding 1,024 mono frames of 16 bits. The
    // stream is charged for its full set at loading, before any buffer exists or is queued.
    EXPECT_EQ(audio.GetMusicManager().GetTotalMemory(), 204800u);

    Frame(audio, 2);
    EXPECT_EQ(audio.GetThreadContext()->GetLiveSourceCount(), 1);
    EXPECT_EQ(audio.GetThreadContext()->GetLiveBufferCount(), 100);
    EXPECT_EQ(Stats(audio).streams[id].queued, 50);  // first fill only while stopped
    EXPECT_LT(Render(audio, 4096), kSilence);

    resource->RequestPlay(&music);
    // The request shows in the status at once. It turns into playing only when the worker's report
    // comes back through Update.
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioPlayRequested));
    Frame(audio, 2);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioPlaying));
    // Statistics are published at the start of a tick: this one shows the tick that started playing.
    AudioStatistics stats = Stats(audio);
    // The first fill of 50 plus one refill of 4, the amount for a playing stream with 20 or more
    // queued. The Stats call that returned this has itself run another tick that added 4 more,
    // hence the 58 below.
    EXPECT_EQ(stats.streams[id].queued, 54);
    EXPECT_EQ(stats.streamCount, 1u);
    EXPECT_EQ(stats.streamBuffers, 100u);
    EXPECT_EQ(stats.queuedStreamBuffers, 54u);

    // 25 buffers of 1,024 mono frames at 22,050 Hz played out of 58 queued: the next tick
    // unqueues 15 (keeping 10 processed ones) and refills 4.
    EXPECT_GT(Render(audio, 25 * 2048), 4000);
    Frame(audio);
    // The expected value is 47. The tolerance of one allows for a buffer more or less being
    // counted as processed at the end of the mix.
    EXPECT_NEAR(Stats(audio).streams[id].queued, 58 - 15 + 4, 1);

    resource->RequestPause(&music);
    Frame(audio, 2);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioPaused));
    EXPECT_LT(Render(audio, 4096, 1024), kSilence);

    // A stop asked for while paused waits until the stream plays again.
    resource->RequestStop(&music);
    // More frames than the other requests in this test need, to show that the stop is really held
    // back and not just late.
    Frame(audio, 4);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioStopRequested));
    // The play takes the place of the waiting stop: two frames later the stream is playing and
    // audible, and ending it needs a new RequestStop.
    resource->RequestPlay(&music);
    Frame(audio, 2);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioPlaying));
    EXPECT_GT(Render(audio, 4096), 4000);

    resource->RequestStop(&music);
    Frame(audio, 2);
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioStopped));
    EXPECT_LT(Render(audio, 4096, 1024), kSilence);
}

TEST_F(OpenALAudioTest, OnlyTheLastStatusOfAFrameCounts)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    TestHandle music(true);
    ASSERT_TRUE(audio.LoadMusic(KEST_ALLOC_TAG, "tone_stereo_44100.ogg", &music));
    int32_t id = static_cast<OpenALMusicInstance*>(music.GetInstance())->m_StreamId;
    AudioThreadContext* context = audio.GetThreadContext();
    // Posted directly to the worker and not through RequestPlay, so the handle's status changes
    // through reports alone. The last flag asks for play and the one before it for pause: this
    // call starts the stream, the next one pauses it.
    context->PostStreamRequests(id, false, false, true);
    context->PostTick();
    context->PostStreamRequests(id, false, true, false);
    context->PostTick();
    // A single Update runs both posted ticks, so both reports reach the handle within one frame.
    audio.Update(0.0f);  // two reports: playing, then paused
    EXPECT_EQ(music.GetStatus(), uint32_t(kAudioPaused));
}

TEST_F(OpenALAudioTest, StoppedStreamSourcesLiveOnForOneSecond)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    AudioThreadContext* context = audio.GetThreadContext();
    TestHandle music(true);
    ASSERT_TRUE(audio.LoadMusic(KEST_ALLOC_TAG, "tone_mono_22050.ogg", &music));
    int32_t id = static_cast<OpenALMusicInstance*>(music.GetInstance())->m_StreamId;
    Frame(audio);
    ASSERT_EQ(context->GetLiveSourceCount(), 1);

    m_Clock.m_Now = 5000;
    // The stop is posted, and by the next line also carried out, with the clock at 5000; the
    // second is counted from there.
    music.SetInstance(nullptr);  // the stream's stop is posted
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 1);
    // One nanosecond short of the full second, so the source and its 100 buffers must still exist.
    // At exactly 1,000,000,000 they go: the limit itself already counts as expired.
    m_Clock.m_Now = 5000 + 999999999;
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 1);
    EXPECT_EQ(context->GetLiveBufferCount(), 100);
    m_Clock.m_Now = 5000 + 1000000000;
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 0);
    EXPECT_EQ(context->GetLiveBufferCount(), 0);

    // A second stop for the same stream finds nothing.
    context->PostStopStream(id);
    // The stream's id is no longer known to the worker, so the late stop has to pass without
    // touching anything.
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 0);
    EXPECT_TRUE(Stats(audio).streams.empty());
}

// ---------------------------------------------------------------------------
// Effects, samples and sources
// ---------------------------------------------------------------------------

TEST_F(OpenALAudioTest, EffectDefinitionsShareOneDecodedSample)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    {
        // The inner block ends before the managers are emptied below, so by then these handles
        // have let go of their instances and resources.
        TestHandle looped(false), shot(false), plain(false);
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect.xml", &looped));
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", &shot));
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "tone_mono_22050.ogg", &plain));

        const KestSoundFileResource& definition = Effect(looped)->GetDefinition();
        EXPECT_STREQ(definition.m_Filename.CStr(), "tone_mono_22050.ogg");
        EXPECT_FLOAT_EQ(definition.m_MaxDistance, 100.0f);
        EXPECT_FLOAT_EQ(definition.m_ReferenceDistance, 10.0f);
        EXPECT_TRUE(definition.m_bLooping);
        EXPECT_TRUE(looped.GetLooping());
        EXPECT_FALSE(shot.GetLooping());
        // A definition that sets no maximum distance gets kUnlimitedDistance, so its sound is not
        // cut off by range.
        EXPECT_EQ(Effect(shot)->GetDefinition().m_MaxDistance, KestSoundFileResource::kUnlimitedDistance);
        // A sound file loaded directly has no definition file. It gets a bare definition with its
        // own name, unlimited range and a reference distance of 0.
        const KestSoundFileResource& bare = Effect(plain)->GetDefinition();
        EXPECT_STREQ(bare.m_Filename.CStr(), "tone_mono_22050.ogg");
        EXPECT_EQ(bare.m_MaxDistance, KestSoundFileResource::kUnlimitedDistance);
        EXPECT_EQ(bare.m_ReferenceDistance, 0.0f);

        OpenALSampleResource* sample = Effect(looped)->GetSample();
        ASSERT_NE(sample, nullptr);
        // Samples are shared by sound file, not by definition: all three effects name
        // tone_mono_22050.ogg, so it is decoded and stored once.
        EXPECT_EQ(Effect(shot)->GetSample(), sample);
        EXPECT_EQ(Effect(plain)->GetSample(), sample);
        EXPECT_EQ(audio.GetSampleManager().GetCount(), 1);
        EXPECT_EQ(sample->GetDecodedSize(), 44100);
        // The manager's charge is above the data size, 45,056 against 44,100 bytes.
        // GetSfxMemoryUsage below reports the exact size.
        EXPECT_EQ(*sample->GetMemoryUsage(), 45056u);
        EXPECT_EQ(audio.GetSampleManager().GetTotalMemory(), 45056u);
        // Effects themselves are charged nothing; the memory is counted once, with the sample they
        // share.
        EXPECT_EQ(audio.GetSfxManager().GetTotalMemory(), 0u);

        // The OpenAL buffer is made by a queued command, so neither it nor the memory figure
        // exists before this frame.
        Frame(audio);
        EXPECT_EQ(audio.GetThreadContext()->GetLiveBufferCount(), 1);
        EXPECT_EQ(audio.GetSfxMemoryUsage(), 44100);
        // Loading alone registers a sound handle with the worker for each of the three effects,
        // though none has been played.
        EXPECT_EQ(Stats(audio).soundHandles, 3u);

        KestTestLog log;
        TestHandle failed(false);
        EXPECT_FALSE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_no_filename.xml", &failed));
        // Checked before the next two failures, so the message must come from the definition
        // without a filename.
        EXPECT_TRUE(log.Contains("Could not find dot position in file!"));
        EXPECT_FALSE(audio.LoadSfx(KEST_ALLOC_TAG, "missing.xml", &failed));
        EXPECT_FALSE(audio.LoadSfx(KEST_ALLOC_TAG, "no_extension", &failed));
        EXPECT_EQ(failed.GetBoundResource(), nullptr);
        // Failed loads leave no entry behind: the count is still that of the three good effects.
        EXPECT_EQ(audio.GetSfxManager().GetCount(), 3);
    }
    // Effects go first, since each of them refers to the sample that the second call drops.
    audio.GetSfxManager().RemoveAll();
    audio.GetSampleManager().RemoveAll();
    // The frame inside Stats also carries out the releases posted by the two calls above, which is
    // why the buffer count is read after it.
    AudioStatistics stats = Stats(audio);
    EXPECT_EQ(stats.soundHandles, 0u);
    EXPECT_EQ(audio.GetThreadContext()->GetLiveBufferCount(), 0);
    EXPECT_EQ(audio.GetSfxMemoryUsage(), 0);
}

TEST_F(OpenALAudioTest, PlaysBeyondTheMaximumDistanceAreNotSent)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    // effect.xml has a maximum distance of 100 and a reference distance of 10, and the cut matches
    // their sum: 109 is sent, exactly 110 is not. The distance is a true one from the listener at
    // the origin. (80, 80) lies about 113.1 away although neither coordinate reaches the limit.
    struct Case
    {
        float x, y;
        bool sent;
    } cases[] = {{109.0f, 0.0f, true}, {110.0f, 0.0f, false}, {0.0f, -109.5f, true}, {80.0f, 80.0f, false}};
    for (const Case& c : cases)
    {
        TestHandle handle(false, c.x, c.y);
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect.xml", &handle));
        // Play answers true even for a sound out of range. Only the status and the source count
        // tell whether it was sent.
        EXPECT_TRUE(Effect(handle)->Play(&handle, 0.0f));
        Frame(audio);
        EXPECT_EQ(handle.GetStatus(), uint32_t(c.sent ? kAudioPlaying : kAudioStopped)) << c.x << "," << c.y;
        EXPECT_EQ(audio.GetThreadContext()->GetLiveSourceCount(), c.sent ? 1 : 0);
        // Clears the source before the next case, which expects a live count of exactly 0 or 1.
        Effect(handle)->Stop(&handle, 0.0f);
        Frame(audio);
    }
}

TEST_F(OpenALAudioTest, TwentySourcesPerSampleAtMost)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    std::vector<TestHandle*> handles;
    // One handle more than a sample may have sources. All use the same definition and therefore
    // the same sample.
    for (int i = 0; i < 21; ++i)
    {
        handles.push_back(new TestHandle(false));
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", handles.back()));
    }
    for (TestHandle* handle : handles)
        Effect(*handle)->Play(handle, 0.0f);
    Frame(audio);
    int playing = 0;
    for (TestHandle* handle : handles)
        playing += handle->GetStatus() == kAudioPlaying;
    EXPECT_EQ(playing, 20);
    // Plays are handled in the order they were posted, so the one turned away is the last. It gets
    // no source and its status stays stopped.
    EXPECT_EQ(handles.back()->GetStatus(), uint32_t(kAudioStopped));
    EXPECT_EQ(audio.GetThreadContext()->GetLiveSourceCount(), 20);
    AudioStatistics stats = Stats(audio);
    EXPECT_EQ(stats.soundSources, 20u);
    EXPECT_EQ(stats.soundHandles, 21u);
    ASSERT_EQ(stats.buffers.size(), 1u);
    EXPECT_EQ(stats.buffers.begin()->second.sourcesPlaying, 20);

    // One stops: the next play gets its slot.
    Effect(*handles[0])->Stop(handles[0], 0.0f);
    // Posted after the stop and within the same frame. The order matters: the stop has to free a
    // place among the 20 before this play is looked at.
    Effect(*handles.back())->Play(handles.back(), 0.0f);
    Frame(audio);
    EXPECT_EQ(handles[0]->GetStatus(), uint32_t(kAudioStopped));
    EXPECT_EQ(handles.back()->GetStatus(), uint32_t(kAudioPlaying));
    // The handles are deleted while audio still exists, as their destructors release instances
    // that belong to it.
    for (TestHandle* handle : handles)
        delete handle;
}

TEST_F(OpenALAudioTest, AReleasedBufferLivesUntilItsLastSoundStops)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    AudioThreadContext* context = audio.GetThreadContext();
    TestHandle a(false), b(false), c(false);
    for (TestHandle* handle : {&a, &b, &c})
    {
        ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", handle));
        Effect(*handle)->Play(handle, 0.0f);
    }
    Frame(audio);
    ASSERT_EQ(context->GetLiveSourceCount(), 3);
    // Posted by hand while three sounds play from the buffer. The release is remembered but waits
    // for them: after the first and the second stop the buffer and its 44,100 bytes are still
    // there, and the third stop removes both.
    context->PostReleaseBuffer(Effect(a)->GetSample()->GetBufferId());
    Frame(audio);
    for (TestHandle* handle : {&a, &b})
    {
        Effect(*handle)->Stop(handle, 0.0f);
        Frame(audio);
        EXPECT_EQ(context->GetLiveBufferCount(), 1);
        EXPECT_EQ(audio.GetSfxMemoryUsage(), 44100);
    }
    Effect(c)->Stop(&c, 0.0f);
    Frame(audio);
    EXPECT_EQ(context->GetLiveBufferCount(), 0);
    EXPECT_EQ(context->GetLiveSourceCount(), 0);
    EXPECT_EQ(audio.GetSfxMemoryUsage(), 0);
    // Played again, the sound finds no buffer and keeps its status.
    Effect(c)->Play(&c, 0.0f);
    Frame(audio);
    EXPECT_EQ(c.GetStatus(), uint32_t(kAudioStopped));
}

TEST_F(OpenALAudioTest, LoopingSoundsRestartAndOneShotsEnd)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    TestHandle looped(false), shot(false);
    ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect.xml", &looped));
    ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", &shot));
    Effect(looped)->Play(&looped, 0.0f);
    Effect(shot)->Play(&shot, 0.0f);
    Frame(audio);
    ASSERT_EQ(looped.GetStatus(), uint32_t(kAudioPlaying));
    ASSERT_EQ(shot.GetStatus(), uint32_t(kAudioPlaying));

    // 1.1 seconds, a tenth more than the tone lasts, so the one-shot is surely over. Rendering
    // alone does not change a status; the frame that follows finds the ended source and reports
    // it.
    Render(audio, kOneSecondFrames + kOneSecondFrames / 10);
    Frame(audio);
    EXPECT_EQ(looped.GetStatus(), uint32_t(kAudioPlaying));
    EXPECT_EQ(shot.GetStatus(), uint32_t(kAudioStopped));
    EXPECT_EQ(audio.GetThreadContext()->GetLiveSourceCount(), 1);
    // Beyond the 1.1 seconds already rendered a single pass of the tone would be silent, so sound
    // here comes from the loop.
    EXPECT_GT(Render(audio, 4410), 2000);

    // Looping switched off on the handle reaches the worker; the sound then ends.
    looped.SetLooping(false);
    Frame(audio);
    Render(audio, kOneSecondFrames + kOneSecondFrames / 10);
    Frame(audio);
    EXPECT_EQ(looped.GetStatus(), uint32_t(kAudioStopped));
    EXPECT_EQ(audio.GetThreadContext()->GetLiveSourceCount(), 0);
}

TEST_F(OpenALAudioTest, ReleasingASoundLetsAPlayingOneFinish)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    AudioThreadContext* context = audio.GetThreadContext();
    TestHandle playing(false), paused(false);
    ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", &playing));
    ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", &paused));
    Effect(playing)->Play(&playing, 0.0f);
    Effect(paused)->Play(&paused, 0.0f);
    Frame(audio);
    Effect(paused)->Pause(&paused);
    // The pause must have reached the worker before the handle lets go, because a released sound
    // is treated by its state at that moment.
    Frame(audio);
    EXPECT_EQ(paused.GetStatus(), uint32_t(kAudioPaused));
    ASSERT_EQ(context->GetLiveSourceCount(), 2);

    paused.SetInstance(nullptr);  // released while paused: its source goes at once
    playing.SetInstance(nullptr); // released while playing: it finishes first
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 1);
    // The sound goes on although its handle no longer has an instance; from here on the worker
    // alone looks after it.
    EXPECT_GT(Render(audio, 4410), 2000);
    // With the tenth of a second above this makes 1.1 seconds, past the end of the tone. The next
    // frame can then remove the source.
    Render(audio, kOneSecondFrames);
    Frame(audio);
    EXPECT_EQ(context->GetLiveSourceCount(), 0);
    EXPECT_EQ(Stats(audio).soundHandles, 0u);
}

TEST_F(OpenALAudioTest, APlayedToneRendersForItsLength)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    TestHandle shot(false);
    ASSERT_TRUE(audio.LoadSfx(KEST_ALLOC_TAG, "effect_same_sample.xml", &shot));
    Frame(audio);
    // A baseline: with the sample loaded but not played the mix must be silent, so the loud chunks
    // counted later belong to the play.
    EXPECT_LT(Render(audio, 4410), kSilence);
    Effect(shot)->Play(&shot, 0.0f);
    Frame(audio);
    // 10 ms chunks: the 1-second tone fills 100 of them, then silence.
    int loud = 0;
    int lastLoud = -1;
    for (int chunk = 0; chunk < 150; ++chunk)
    {
        if (Render(audio, kRate / 100) > 2000)
        {
            ++loud;
            lastLoud = chunk;
        }
    }
    // One chunk of slack either way covers a tone that starts or ends inside a chunk. Together
    // with the bound on lastLoud this also rules out a long gap: about 100 loud chunks have to fit
    // into the first 101.
    EXPECT_GE(loud, 99);
    EXPECT_LE(loud, 101);
    EXPECT_LE(lastLoud, 100);
}

TEST_F(OpenALAudioTest, IdsFromManyThreadsNeverCollide)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kRate);
    ASSERT_EQ(audio.Init(), 1);
    AudioThreadContext* context = audio.GetThreadContext();
    const int kThreads = 4;
    const int kEach = 300;
    // The outer vectors get their full size before the threads start. Each thread then appends
    // only to its own inner vector, so the lists need no lock.
    std::vector<std::vector<int32_t> > sounds(kThreads), buffers(kThreads), streams(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            // Factory and properties are local to the thread, which leaves the context as the
            // object under contention.
            OggAudioReaderFactory factory;
            KestSoundResource properties;
            const uint8_t requests[3] = {0, 0, 0};
            const float position[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < kEach; ++i)
            {
                // The id is handed out by the post itself, before any command has run. No frame is
                // run in this test.
                sounds[t].push_back(context->PostStartSound(-1, requests, 0, 1.0f, false, position, 0.0f, 1.0f));
                std::vector<uint8_t> data(4, 0);
                buffers[t].push_back(context->PostBufferData(properties, data, 4, 20));
                KestStrongRef<KestAudioReader> reader;
                factory.Create(reader);
                // The reader was never opened; the test needs only the id that the post returns.
                streams[t].push_back(context->PostStartStream(reader, properties, false, false, false));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::vector<std::vector<int32_t> >* ids : {&sounds, &buffers, &streams})
    {
        std::set<int32_t> unique;
        for (const std::vector<int32_t>& list : *ids)
            unique.insert(list.begin(), list.end());
        // Four threads with 300 posts each make 1,200 ids of a kind. 1,200 distinct values with a
        // lowest of 0 and a highest of 1,199 leave no gaps, and since this holds for sounds,
        // buffers and streams alike, each kind counts on its own.
        EXPECT_EQ(unique.size(), size_t(kThreads * kEach));
        EXPECT_EQ(*unique.begin(), 0);
        EXPECT_EQ(*unique.rbegin(), kThreads * kEach - 1);
    }
}

// ---------------------------------------------------------------------------
// The worker and timer threads
// ---------------------------------------------------------------------------

TEST_F(OpenALAudioTest, TheWorkerKeepsAStreamFedAndHoldsItWhileSuspended)
{
    OpenALLoopbackAudio audio(kAudioThreadingThreaded, kRate);
    ASSERT_EQ(audio.Init(), 1);
    ASSERT_TRUE(audio.GetThreadContext()->IsWorkerRunning());
    TestHandle music(true);
    ASSERT_TRUE(audio.LoadMusic(KEST_ALLOC_TAG, "tone_stereo_44100.ogg", &music));
    static_cast<OpenALMusicResource*>(music.GetBoundResource())->RequestPlay(&music);
    // The worker's report reaches the handle only through Update on this thread, so the wait has
    // to keep calling it. The limit is 400 rounds of 5 ms, at least two seconds.
    for (int i = 0; i < 400 && music.GetStatus() != kAudioPlaying; ++i)
    {
        audio.Update(0.005f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(music.GetStatus(), uint32_t(kAudioPlaying));

    // 3 s of stereo 44.1 kHz is 130 buffers: far beyond the first 50, so only refills keep it
    // sounding. Each chunk is mixed after a whole tick of the worker's (a tick refills more than
    // a chunk plays), however late the busy machine runs the worker's thread. A drained source
    // is started again over the buffers it still holds, which sounds too: the queue is watched.
    int silentChunks = 0;
    uint32_t queued = 0;
    // Starts at the size of the whole buffer set, so that the first reading can only lower it.
    uint32_t fewestQueued = kStreamBufferCount;
    uint32_t ticks = Ticks(audio);
    for (int chunk = 0; chunk < 150; ++chunk)
    {
        ASSERT_TRUE(WaitForAWholeTickAfter(audio, ticks)) << "the worker stopped ticking at chunk " << chunk;
        // A chunk is 882 frames, or 20 ms, so the 150 chunks make up the three seconds. A peak
        // below 2000 counts as silent.
        silentChunks += Render(audio, kRate / 50) < 2000;
        // Read again after the mix, so that the next round waits for a tick begun after this chunk
        // was played and not for one that was already running.
        ticks = Ticks(audio, &queued);
        fewestQueued = std::min(fewestQueued, queued);
        audio.Update(0.01f);
    }
    EXPECT_EQ(silentChunks, 0);
    // The first fill is 50 buffers, so the queue may dip to 40 at the lowest. A sound check alone
    // would miss a drained queue, because a restarted source is audible too.
    EXPECT_GE(fewestQueued, uint32_t(kStreamFirstFill - 10)) << "the worker let the stream's queue run down";

    audio.SetSuspended(true);  // returns once the worker has paused the source
    EXPECT_LT(Render(audio, kRate / 20, 1024), kSilence);
    audio.SetSuspended(false);
    int peak = 0;
    // The count is taken after the suspension is lifted, so the first wait below is for a tick
    // that begins after it.
    ticks = Ticks(audio);
    // The chunk in which the sound returns is not fixed, so up to a second is mixed in 10 ms steps
    // and the loop ends with the first loud one.
    for (int i = 0; i < 100 && peak < 2000; ++i)
    {
        ASSERT_TRUE(WaitForAWholeTickAfter(audio, ticks)) << "the worker stopped ticking after the suspension";
        peak = Render(audio, kRate / 100);
        ticks = Ticks(audio);
    }
    EXPECT_GT(peak, 2000);
}
