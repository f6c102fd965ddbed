// The music, sound-effect and sample handles on the OpenAL loopback device in synchronous
// mode: loading by name through the sound managers, sharing one resource, the removal of a
// resource with its last handle, playing, and the managers' memory counters.

#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "Support/KestTestAudio.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestResources.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// Headless: OpenAL Soft's null backend, unless the caller chose another (before OpenAL starts).
const int kHandleNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

/// A clock the test moves by hand.
class HandleClock : public KestClock
{
public:
    int Init() override { return 1; }
    // Holds at 1 until a test stores another value in m_Now, so engine time does not run with real
    // time during a test.
    int64_t GetTime() const override { return m_Now.load(); }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    // Atomic, so other threads can read the time while the test thread changes it.
    std::atomic<int64_t> m_Now{1};
};

// The rate the loopback device is opened at. Render lengths follow from it: 4410 frames are a
// tenth of a second, 8192 about 0.19 s.
const int kHandleRate = 44100;
/// Peak below which a mix counts as silence.
const int kHandleSilence = 64;

class OpenALSoundHandleTest : public ::testing::Test
{
protected:
    // Swaps the clock before the test body creates its audio device, and notes how many threads
    // are free so that TearDown can compare.
    void SetUp() override
    {
        (void)kHandleNullDriver;
        m_PreviousClock = SetEngineClock(&m_Clock);
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
    }
    // Runs after the test body's locals, the audio object among them, have been destroyed, so the
    // threads they used should be free again. The old clock goes back here because m_Clock dies
    // with the fixture.
    void TearDown() override
    {
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        SetEngineClock(m_PreviousClock);
    }

    // Stands in for game frames of 1/60 s: the tick is posted first, then the audio update runs.
    // Tests call it between a play, pause or stop request and the check of GetStatus, which
    // reports the new status after a frame and not at the call.
    static void Frame(OpenALAudio& audio, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            audio.GetThreadContext()->PostTick();
            audio.Update(1.0f / 60.0f);
        }
    }
    // Renders interleaved stereo 16-bit frames and returns the peak of those after the first skip
    // frames. PeakOf takes a length in bytes: with 4096 frames and skip 1024, 8192 - 2048 = 6144
    // samples, or 12288 bytes. skip must be less than frames, or the index runs past the buffer.
    static int Render(OpenALLoopbackAudio& audio, int frames, int skip = 0)
    {
        std::vector<int16_t> pcm(size_t(frames) * 2);
        EXPECT_TRUE(audio.RenderSamples(&pcm[0], frames));
        return PeakOf(reinterpret_cast<const uint8_t*>(&pcm[size_t(skip) * 2]), (pcm.size() - size_t(skip) * 2) * 2);
    }
    // Counts the handles the resource lists as bound to it. The cast is unchecked, so the node
    // passed in must be an OpenALSoundResource.
    static size_t BoundCount(KestNode* resource)
    {
        std::vector<KestAudioHandle*> handles;
        static_cast<OpenALSoundResource*>(resource)->GetBoundHandles(handles);
        return handles.size();
    }

    // Members are built in this order and destroyed in reverse, so the threading support is up
    // before the clock and the audio files and goes away after them.
    KestTestThreading m_Threading;
    HandleClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    int m_FreeThreads = 0;
    ScopedAudioFiles m_Files;
};

TEST_F(OpenALSoundHandleTest, MusicHandlesShareOneResourceThatLeavesWithTheLastHandle)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    OpenALMusicManager& manager = audio.GetMusicManager();
    // Declared after audio, so both handles are destroyed before it.
    KestMusicHandle first, second;
    EXPECT_FALSE(first.PlayMusic());  // nothing bound yet

    ASSERT_EQ(first.Load("tone_mono_22050.ogg"), 1);
    ASSERT_EQ(second.Load("tone_mono_22050.ogg"), 1);
    KestNode* resource = first.GetBoundResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(second.GetBoundResource(), resource);
    EXPECT_EQ(first.GetSoundProperties(), static_cast<OpenALMusicResource*>(resource)->GetSoundProperties());
    EXPECT_EQ(manager.GetCount(), 1);
    // The resource is counted once, not once per handle: with two handles bound the total is still
    // 204800.
    EXPECT_EQ(manager.GetTotalMemory(), 204800);
    EXPECT_EQ(BoundCount(resource), 2u);

    // Rebinding to the resource it already holds keeps the resource and its entry.
    ASSERT_EQ(first.Load("tone_mono_22050.ogg"), 1);
    EXPECT_EQ(first.GetBoundResource(), resource);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(BoundCount(resource), 2u);

    // Each handle streams on its own.
    EXPECT_TRUE(first.PlayMusic());
    // Before any frame has run the status is a request, while GetState already says playing. The
    // status turns to playing in the frames below.
    EXPECT_EQ(first.GetStatus(), uint32_t(kAudioPlayRequested));
    EXPECT_EQ(first.GetState(), int(kSceneNodePlaying));
    Frame(audio, 2);
    EXPECT_EQ(first.GetStatus(), uint32_t(kAudioPlaying));
    EXPECT_EQ(second.GetStatus(), uint32_t(kAudioStopped));
    EXPECT_GT(Render(audio, 8192), 4000);

    EXPECT_TRUE(first.PauseMusic());
    Frame(audio, 2);
    EXPECT_EQ(first.GetStatus(), uint32_t(kAudioPaused));
    // The first 1024 frames, about 23 ms, are left out of the peak, so sound still dying away
    // after the pause does not count against silence.
    EXPECT_LT(Render(audio, 4096, 1024), kHandleSilence);

    // A handle destroyed while bound leaves an entry the next walk drops.
    {
        KestMusicHandle third;
        ASSERT_EQ(third.Load("tone_mono_22050.ogg"), 1);
        EXPECT_EQ(BoundCount(resource), 3u);
    }
    EXPECT_EQ(BoundCount(resource), 2u);

    // A weak reference does not keep the resource alive, so it can show the deletion further down.
    KestWeakRef<KestNode> watch(resource);
    // Stop() without arguments unbinds the handle, so a later PlayMusic fails. The resource stays
    // because second still holds it.
    first.Stop();
    EXPECT_EQ(first.GetBoundResource(), nullptr);
    EXPECT_EQ(first.GetSoundProperties(), nullptr);
    EXPECT_FALSE(first.PlayMusic());
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(BoundCount(resource), 1u);

    second.Stop();
    EXPECT_FALSE(watch);  // deleted with its last holder
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(manager.GetTotalMemory(), 0);
    EXPECT_EQ(manager.Find("tone_mono_22050.ogg"), nullptr);

    // A new load after the removal makes a fresh resource and counts it again.
    ASSERT_EQ(second.Load("tone_mono_22050.ogg"), 1);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetTotalMemory(), 204800);
    // second is still bound here: Shutdown empties the manager without waiting for the handles to
    // let go.
    audio.Shutdown();
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST_F(OpenALSoundHandleTest, AnEffectHandlePlaysRestartsStopsAndReleasesItsSample)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    KestSfxHandle effect;
    EXPECT_FALSE(effect.Play(0.0f, false));
    EXPECT_FALSE(effect.Stop(0.0f));

    ASSERT_EQ(effect.Load("effect_same_sample.xml"), 1);
    EXPECT_EQ(effect.GetType()->code, TypeId('s', 'f', 'x', ' ').code);
    EXPECT_EQ(audio.GetSfxManager().GetCount(), 1);
    // The effect adds nothing to its own manager's total; the decoded audio is charged to the
    // sample manager, 45056 for this file.
    EXPECT_EQ(audio.GetSfxManager().GetTotalMemory(), 0);
    EXPECT_EQ(audio.GetSampleManager().GetCount(), 1);
    EXPECT_EQ(audio.GetSampleManager().GetTotalMemory(), 45056);

    EXPECT_TRUE(effect.Play(0.0f, false));
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioPlaying));
    EXPECT_GT(Render(audio, 4410), 2000);
    AudioStatistics stats;
    // The statistics are read from a published copy, so another frame runs before the copy is
    // taken.
    Frame(audio);
    audio.GetThreadContext()->CopyPublishedStatistics(stats);
    EXPECT_EQ(stats.playHistory[0].plays, 1);  // the accepted play was counted

    // Without restart a playing sound plays on; with restart it starts again at once.
    EXPECT_TRUE(effect.Play(0.0f, false));
    EXPECT_TRUE(effect.Play(0.0f, true));
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioPlaying));
    EXPECT_GT(Render(audio, 4410), 2000);

    // Stop with a time argument ends playback and keeps the binding, unlike Stop() below. GetState
    // changes at once, GetStatus after the next frame.
    EXPECT_TRUE(effect.Stop(0.0f));
    EXPECT_EQ(effect.GetState(), int(kSceneNodePaused));
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioStopped));
    EXPECT_LT(Render(audio, 4096, 1024), kHandleSilence);
    EXPECT_NE(effect.GetBoundResource(), nullptr);  // a stopped sound stays bound

    // Unbinding the last handle takes the effect out, and with it the decoded sample.
    effect.Stop();
    EXPECT_EQ(effect.GetBoundResource(), nullptr);
    EXPECT_EQ(audio.GetSfxManager().GetCount(), 0);
    EXPECT_EQ(audio.GetSampleManager().GetCount(), 0);
    EXPECT_EQ(audio.GetSampleManager().GetTotalMemory(), 0);
    // The managers' counters drop as soon as the handle unbinds; the live buffer count is checked
    // after two more frames.
    Frame(audio, 2);
    EXPECT_EQ(audio.GetThreadContext()->GetLiveBufferCount(), 0);
}

TEST_F(OpenALSoundHandleTest, TheManagersLeaveAHandleALoaderBindsAloneUntilItsBatchIsPublished)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    KestStrongRef<KestLoadBatch> batch(new KestLoadBatch());
    KestSfxHandle effect;
    std::atomic<bool> done{false};
    std::atomic<bool> loaded{false};
    // The loader binds the handle and goes on building it while the main thread's audio
    // update runs: the update must not read the handle meanwhile.
    std::thread loader([&]() {
        // Ties what this thread loads to the batch, so the handle stays out of the resource's list
        // until Publish.
        KestLoaderScope scope(batch.Get());
        loaded = effect.Load("effect_same_sample.xml") == 1;
        for (int i = 0; i < 200; ++i)
            effect.SetPosition(float(i), 2.0f * float(i), 0.0f);
        // Set whether or not the load worked, so a failed load cannot leave the main thread
        // looping. The result travels separately in loaded.
        done = true;
    });
    while (!done.load())
        audio.Update(1.0f / 60.0f);
    // Must come before the ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process.
    loader.join();
    ASSERT_TRUE(loaded.load());
    KestNode* resource = effect.GetBoundResource();
    ASSERT_NE(resource, nullptr);
    // The handle already knows its resource, but the resource does not list the handle yet.
    // Publish raises the count from 0 to 1.
    EXPECT_EQ(BoundCount(resource), 0u);

    batch->Publish();
    EXPECT_EQ(BoundCount(resource), 1u);
    EXPECT_TRUE(effect.Play(0.0f, false));
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioPlaying));
    effect.Stop();
    audio.Shutdown();
}

TEST_F(OpenALSoundHandleTest, AutoPlayRestartsAndAutoStopStopsWithTheSceneGraph)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    KestSfxHandle effect;
    ASSERT_EQ(effect.Load("effect.xml"), 1);
    effect.SetAutoPlay(true);
    effect.SetAutoStop(true);

    // Play() and Pause() without arguments are the scene-graph calls. With the two flags set they
    // start and stop the sound itself, and the flags stay set afterwards.
    effect.Play();
    EXPECT_TRUE(effect.GetAutoPlay());
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioPlaying));

    effect.Pause();
    EXPECT_TRUE(effect.GetAutoStop());
    Frame(audio);
    EXPECT_EQ(effect.GetStatus(), uint32_t(kAudioStopped));  // stopped, not paused
}

TEST_F(OpenALSoundHandleTest, LoadsThatCannotBindLeaveTheHandleEmpty)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    KestTestLog log;
    KestMusicHandle music;
    KestSfxHandle effect;
    EXPECT_EQ(music.Load("missing.ogg"), 0);
    EXPECT_EQ(effect.Load("no_extension"), 0);
    EXPECT_EQ(music.GetBoundResource(), nullptr);
    EXPECT_EQ(effect.GetBoundResource(), nullptr);
    EXPECT_EQ(audio.GetMusicManager().GetCount(), 0);
    EXPECT_EQ(audio.GetSfxManager().GetCount(), 0);

    // With no audio system started the handles report it instead of loading.
    audio.Shutdown();
    // The audio object still exists here, but after Shutdown the handles no longer find it.
    EXPECT_EQ(GetSoundHandleAudio(), nullptr);
    EXPECT_EQ(music.Load("tone_mono_22050.ogg"), 0);
    EXPECT_TRUE(log.Contains("No audio system to load the sound from!"));
}

TEST_F(OpenALSoundHandleTest, ASampleHandleHoldsTheDecodedSampleEffectsShare)
{
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous, kHandleRate);
    ASSERT_EQ(audio.Init(), 1);
    OpenALSampleManager& samples = audio.GetSampleManager();
    KestSampleHandle sample;
    // The handle reports the container's type and not one of its own, so a type check cannot tell
    // it from a plain ResourceContainer.
    EXPECT_EQ(*sample.GetType(), *ResourceContainer::StaticType());
    EXPECT_EQ(sample.GetStatus(), uint32_t(kAudioStopped));
    ASSERT_EQ(sample.Load("tone_mono_22050.ogg"), 1);
    OpenALSampleResource* decoded = NodeCast<OpenALSampleResource>(sample.GetBoundResource());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(sample.GetResource(), decoded);
    EXPECT_EQ(sample.GetSoundProperties(), decoded->GetSoundProperties());
    EXPECT_EQ(sample.GetState(), int(kSceneNodePaused));  // bound, not playing
    EXPECT_EQ(samples.GetCount(), 1);
    EXPECT_EQ(BoundCount(decoded), 1u);

    // An effect naming the same file shares the decoded sample through its own sample handle.
    KestSfxHandle effect;
    ASSERT_EQ(effect.Load("effect_same_sample.xml"), 1);
    OpenALSfxResource* sfx = NodeCast<OpenALSfxResource>(effect.GetBoundResource());
    ASSERT_NE(sfx, nullptr);
    EXPECT_EQ(sfx->GetSample(), decoded);
    EXPECT_EQ(samples.GetCount(), 1);
    // The two are the test's own handle and the one inside the effect.
    EXPECT_EQ(BoundCount(decoded), 2u);

    // Unbinding one holder keeps the sample for the other; the last one takes it out.
    sample.Stop();
    EXPECT_EQ(sample.GetBoundResource(), nullptr);
    EXPECT_EQ(sample.GetSoundProperties(), nullptr);
    EXPECT_EQ(samples.GetCount(), 1);
    EXPECT_EQ(BoundCount(decoded), 1u);
    effect.Stop();
    EXPECT_EQ(samples.GetCount(), 0);
    EXPECT_EQ(samples.GetTotalMemory(), 0);

    // Data makes one by its class name and loads it through its "Resource" property.
    RegisterSharedEngineTypes();
    KestNode* made = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, KestSampleHandle::GetTypeName().id);
    ASSERT_NE(made, nullptr);
    KestStrongRef<KestNode> hold(made);
    KestSceneNode* node = AsSceneNode(made);
    ASSERT_NE(node, nullptr) << "the container's type is a scene-node type";
    KestMapVisitor reader(true);
    reader.m_Values["Resource"] = "tone_stereo_44100.ogg";
    // Visiting hands the "Resource" value to the node, which loads the file during the call.
    node->VisitProperties(&reader);
    // Unchecked cast, since GetType gives the container's type. It holds because the node was
    // created under KestSampleHandle's type name.
    KestSampleHandle* loaded = static_cast<KestSampleHandle*>(static_cast<ResourceContainer*>(node));
    ASSERT_NE(loaded->GetBoundResource(), nullptr);
    EXPECT_STREQ(static_cast<KestResourceBase*>(loaded->GetResource())->GetName(), "tone_stereo_44100.ogg");
    EXPECT_EQ(samples.GetCount(), 1);
    // Drops the test's reference and with it the node, which releases the sample. made, node and
    // loaded must not be used after this.
    hold.Reset();
    EXPECT_EQ(samples.GetCount(), 0);
    audio.Shutdown();
}

TEST(PlayCountHistoryTest, CountsPerFrameAndKeepsTheNewest32)
{
    AudioStatistics record;
    // Plays in one frame add up in one entry and a new frame goes in front: three plays in frame 7
    // and one in frame 8 give {8, 1} and then {7, 3}.
    for (int i = 0; i < 3; ++i)
        PlayCountHistory(record, 7);
    PlayCountHistory(record, 8);
    EXPECT_EQ(record.playHistory[0].frame, 8);
    EXPECT_EQ(record.playHistory[0].plays, 1);
    EXPECT_EQ(record.playHistory[1].frame, 7);
    EXPECT_EQ(record.playHistory[1].plays, 3);

    AudioStatistics full;
    // 33 frames go into 32 entries. The newest, 33, is at index 0, so index 31 holds 33 - 31 = 2.
    for (int frame = 1; frame <= 33; ++frame)
        PlayCountHistory(full, frame);
    EXPECT_EQ(full.playHistory[0].frame, 33);
    EXPECT_EQ(full.playHistory[kPlayCountHistoryLength - 1].frame, 2);  // frame 1 dropped
    for (int i = 0; i < kPlayCountHistoryLength; ++i)
        EXPECT_EQ(full.playHistory[i].plays, 1) << i;
}

TEST(SoundHandleRegistrationTest, TheHandlesAreSceneNodeTypesWithTheirSizesReported)
{
    RegisterSharedEngineTypes();
    EXPECT_TRUE(IsSceneNodeType(TypeId('m', 'u', 's', 'i')));
    EXPECT_TRUE(IsSceneNodeType(TypeId('s', 'f', 'x', ' ')));
    EXPECT_TRUE(IsSceneNodeType(KestSampleHandle::GetTypeName().id));
    EXPECT_NE(NodeTypeRegistry<KestNode>::Instance().Find(KestSampleHandle::GetTypeName().id), nullptr);
    // The size reported under each class name has to equal the real sizeof, so a change to a
    // handle's fields that the report does not follow fails here.
    EXPECT_EQ(sizeof(KestMusicHandle), KestHandleSizeNode::GetHandleClassSize("KestMusicHandle"));
    EXPECT_EQ(sizeof(KestSfxHandle), KestHandleSizeNode::GetHandleClassSize("KestSfxHandle"));
}
}  // namespace
