#include "KestEngine/IPhoneEngine/Audio/IPhoneAudioSystem.h"

#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

namespace
{
/// The platform engine with its own OpenAL audio system (OpenAL Soft's null output in tests).
class IPhoneAudioSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KestResetShellState();
        if (!m_GL.Create())
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        // No sound server here: OpenAL Soft's null output, as headless runs use.
        SelectHeadlessAudioOutput();
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        // The platform's own clock: the audio threads read it too.
        m_Engine = new KestRecordingEngine;
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(m_Folder.Path().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Folder.Path().c_str());
        int started = EngineStart(480, 320);
        if (!Audio().IsInitialised())
            GTEST_SKIP() << "no OpenAL device";
        ASSERT_EQ(started, 1);
    }
    void TearDown() override
    {
        delete m_Engine;
        // The audio threads hand their records back just after they have stopped.
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        KestResetShellState();
    }
    IPhoneAudioSystem& Audio() { return m_Engine->GetIPhoneAudio(); }

    KestShellGL m_GL;
    KestTempDir m_Folder;
    int m_FreeThreads = 0;
    KestRecordingEngine* m_Engine = nullptr;
};

TEST_F(IPhoneAudioSystemTest, PausingSuspendsTheContextOnceAndResumingBringsItBack)
{
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(m_Engine->GetPauseCallbackCount(), 1u);

    EngineSetPaused(1);
    EXPECT_TRUE(Audio().IsSessionSuspended());
    EXPECT_TRUE(Audio().IsSuspended());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    // A second pause holds the sources again but the session stays as it is.
    Audio().SuspendAudioSession();
    EXPECT_TRUE(Audio().IsSessionSuspended());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    EngineSetPaused(0);
    EXPECT_FALSE(Audio().IsSessionSuspended());
    EXPECT_FALSE(Audio().IsSuspended());
    EXPECT_EQ(alcGetCurrentContext(), context);

    // Frames go on with the audio running.
    EXPECT_EQ(EngineFrame(), 1);
}

/// Counts the suspended-flag changes the session makes.
class CountingAudio : public IPhoneAudioSystem
{
public:
    void SetSuspended(bool suspended) override
    {
        ++(suspended ? m_Holds : m_Releases);
        IPhoneAudioSystem::SetSuspended(suspended);
    }
    int m_Holds = 0;
    int m_Releases = 0;
};

TEST(IPhoneAudioSystemSessionTest, TwoPausesHoldTwiceAndAResumeWithoutPauseDoesNothing)
{
    KestResetShellState();
    KestShellGL gl;
    if (!gl.Create())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    SelectHeadlessAudioOutput();
    int freeThreads = ThreadServices::GetFreeThreadCount();
    CountingAudio audio;
    IPhoneEngineSetup setup;
    setup.audio = &audio;
    KestTempDir folder;
    KestRecordingEngine engine(setup);
    engine.GetIPhoneFileSystem().SetBundleRoot(folder.Path().c_str());
    engine.GetIPhoneFileSystem().SetDocumentsRoot(folder.Path().c_str());
    int started = EngineStart(480, 320);
    if (!audio.IsInitialised())
        GTEST_SKIP() << "no OpenAL device";
    ASSERT_EQ(started, 1);

    audio.ResumeAudioSession();
    EXPECT_EQ(audio.m_Releases, 0);

    EngineSetPaused(1);
    EngineSetPaused(1);
    EXPECT_EQ(audio.m_Holds, 2);
    EXPECT_TRUE(audio.IsSessionSuspended());
    EngineSetPaused(0);
    EngineSetPaused(0);
    EXPECT_EQ(audio.m_Releases, 1);
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    audio.ShutdownAudio();
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
}
} // namespace
