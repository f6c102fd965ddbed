// The music manager on the OpenAL loopback device in synchronous mode: reading the music
// list, playing by name, the streamed handle reloaded only for another streamed track, the
// per-frame restart of looping tracks and the pause of music that must not play.

#include "KestGame/Manager/MusicMgr/MusicMgr.h"

#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestAudio.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Headless: OpenAL Soft's null backend, unless the caller chose another (before OpenAL starts).
const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

const char kMusicXml[] = R"(<?xml version="1.0" ?>
<Music>
  <Track Name="Frontend" File="audio//music//front.ogg" Looping="1" />
  <!-- the win jingle plays once -->
  <Track Name="LevelWin" File="audio//music//win.ogg" />
  <Track Name="Jungle" File="audio//music//front.ogg" Looping="1" Resident="1" />
</Music>
)";

/// Loopback audio that counts its music loads.
class CountingAudio : public OpenALLoopbackAudio
{
public:
    CountingAudio() : OpenALLoopbackAudio(kAudioThreadingSynchronous, 44100) {}
    bool LoadMusic(const char* tag, const char* name, KestAudioHandle* handle) override
    {
        ++m_MusicLoads;
        return OpenALLoopbackAudio::LoadMusic(tag, name, handle);
    }
    int m_MusicLoads = 0;
};

/// The game's side: the music switch and the loading screen.
class TestHost : public MusicMgrHost
{
public:
    bool IsMusicEnabled() override { return m_bMusic; }
    bool IsLoadingScreenShown() override { return m_bLoadingScreen; }
    bool m_bMusic = true;
    bool m_bLoadingScreen = false;
};

class MusicMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)kNullDriver;
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        const std::string tone = KestReadFile(AudioDataDir() + "/tone_mono_22050.ogg");
        ASSERT_FALSE(tone.empty());
        ASSERT_TRUE(m_Files.Write("audio/music/front.ogg", tone));
        ASSERT_TRUE(m_Files.Write("audio/music/win.ogg", KestReadFile(AudioDataDir() + "/tone_stereo_44100.ogg")));
        ASSERT_TRUE(m_Files.Write("audio/music/Music.xml", kMusicXml));
        ASSERT_TRUE(m_Engine.Init(480, 320));
        ASSERT_EQ(m_Audio.Init(), 1);
        m_Music.SetHost(&m_Host);
        ASSERT_EQ(m_Music.Load(), 1);
    }
    void TearDown() override
    {
        m_Music.Clear();
        m_Music.StopAndRelease();
        m_Audio.Shutdown();
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    }

    /// One audio frame: the worker's tick and the status reports.
    void Frame(int count = 2)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Audio.GetThreadContext()->PostTick();
            m_Audio.Update(1.0f / 60.0f);
        }
    }
    uint32_t Status() { return m_Music.GetCurrentHandle() ? m_Music.GetCurrentHandle()->GetStatus() : 0; }
    /// Plays the track until the back end reports it playing.
    void PlayUntilPlaying(const char* name)
    {
        m_Music.PlayTrack(name);
        Frame();
        ASSERT_EQ(Status(), uint32_t(kAudioPlaying)) << name;
    }
    /// The track ends: the back end reports it stopped.
    void EndTrack() { m_Music.GetCurrentHandle()->SetStatus(kAudioStopped); }

    KestTestThreading m_Threading;
    int m_FreeThreads = 0;
    KestTestLog m_Log;
    ScopedLevelFiles m_Files;
    KestTestEngine m_Engine;
    CountingAudio m_Audio;
    TestHost m_Host;
    MusicMgr m_Music;
};

TEST_F(MusicMgrTest, TracksAreReadInFileOrderAndResidentOnesLoadAtOnce)
{
    ASSERT_EQ(m_Music.GetTracks().size(), 3u);
    EXPECT_EQ(m_Music.GetTracks()[0]->m_Name, "Frontend");
    EXPECT_EQ(m_Music.GetTracks()[0]->m_bLooping, 1);
    EXPECT_EQ(m_Music.GetTracks()[1]->m_bLooping, 0);
    EXPECT_EQ(m_Music.GetTracks()[0]->m_ResidentHandle, nullptr);
    ASSERT_NE(m_Music.GetTracks()[2]->m_ResidentHandle, nullptr);
    EXPECT_TRUE(m_Music.GetTracks()[2]->m_ResidentHandle->GetLooping());
    EXPECT_EQ(m_Audio.m_MusicLoads, 1);
    EXPECT_EQ(m_Music.FindTrack("frontend"), m_Music.GetTracks()[0]);
    EXPECT_EQ(m_Music.FindTrack("Nope"), nullptr);
}

TEST_F(MusicMgrTest, ThePlayingTrackAskedForAgainKeepsPlaying)
{
    PlayUntilPlaying("frontend");
    EXPECT_EQ(m_Music.GetCurrentTrack(), m_Music.FindTrack("Frontend"));
    EXPECT_EQ(m_Audio.m_MusicLoads, 2);
    m_Music.PlayTrack("FRONTEND");
    EXPECT_EQ(Status(), uint32_t(kAudioPlaying));  // no stop was requested
    EXPECT_EQ(m_Audio.m_MusicLoads, 2);

    // Stopped, the current track plays again on its handle without a reload.
    m_Music.StopTrack();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioStopped));
    m_Music.PlayTrack("Frontend");
    EXPECT_EQ(Status(), uint32_t(kAudioPlayRequested));
    EXPECT_EQ(m_Audio.m_MusicLoads, 2);
}

TEST_F(MusicMgrTest, TheStreamedHandleIsReloadedOnlyForAnotherStreamedTrack)
{
    const int atStart = m_Audio.m_MusicLoads;
    m_Music.PlayTrack("Frontend");
    m_Music.PlayTrack("LevelWin");
    EXPECT_EQ(m_Audio.m_MusicLoads, atStart + 2);
    m_Music.PlayTrack("Jungle");  // resident: its own handle
    EXPECT_EQ(m_Music.GetCurrentHandle(), m_Music.FindTrack("Jungle")->m_ResidentHandle);
    m_Music.PlayTrack("LevelWin");  // still the loaded streamed track
    EXPECT_EQ(m_Audio.m_MusicLoads, atStart + 2);
    EXPECT_EQ(m_Music.GetLoadedTrack(), m_Music.FindTrack("LevelWin"));
    m_Music.PlayTrack("Frontend");
    EXPECT_EQ(m_Audio.m_MusicLoads, atStart + 3);
    EXPECT_TRUE(m_Music.GetCurrentHandle()->GetLooping());

    // After a release the next streamed track loads again.
    m_Music.StopAndRelease();
    EXPECT_EQ(m_Music.GetCurrentTrack(), nullptr);
    EXPECT_EQ(m_Music.GetCurrentHandle(), nullptr);
    m_Music.PlayTrack("Frontend");
    EXPECT_EQ(m_Audio.m_MusicLoads, atStart + 4);
}

TEST_F(MusicMgrTest, ALoopingTrackThatEndedRestartsNextFrameUnlessSomethingHoldsItBack)
{
    PlayUntilPlaying("Frontend");
    EndTrack();
    m_Music.Update();
    EXPECT_EQ(Status(), uint32_t(kAudioPlayRequested));
    Frame();

    struct Case
    {
        const char* what;
        bool loadingScreen;
        float volume;
        bool callerPaused;
    };
    const Case holds[] = {
        {"a loading screen exists", true, 1.0f, false},
        {"the music volume is 0", false, 0.0f, false},
        {"the caller paused it", false, 1.0f, true},
    };
    for (const Case& c : holds)
    {
        SCOPED_TRACE(c.what);
        m_Host.m_bLoadingScreen = c.loadingScreen;
        m_Audio.SetMusicVolume(c.volume);
        if (c.callerPaused)
            m_Music.Pause();
        EndTrack();
        m_Music.Update();
        m_Music.Update();
        EXPECT_EQ(Status(), uint32_t(kAudioStopped));
        // Released again, it restarts.
        m_Host.m_bLoadingScreen = false;
        m_Audio.SetMusicVolume(1.0f);
        if (c.callerPaused)
            m_Music.Resume();
        m_Music.Update();
        EXPECT_NE(Status() & (kAudioPlayRequested | kAudioPlaying), 0u);
        Frame();
    }
}

TEST_F(MusicMgrTest, ANonLoopingTrackThatEndedStaysStopped)
{
    PlayUntilPlaying("LevelWin");
    EndTrack();
    m_Music.Update();
    Frame();
    m_Music.Update();
    EXPECT_EQ(Status(), uint32_t(kAudioStopped));
}

TEST_F(MusicMgrTest, PlayingMusicIsPausedEveryFrameWhileTheEngineIsPaused)
{
    PlayUntilPlaying("Frontend");
    m_Engine.SetPaused(true);
    m_Music.Update();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioPaused));
    // Played again by someone else while the engine is still paused: paused again.
    m_Music.GetCurrentHandle()->PlayMusic();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioPlaying));
    m_Music.Update();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioPaused));

    // A suspension is treated like a paused engine.
    m_Engine.SetPaused(false);
    ASSERT_TRUE(m_Engine.Init(480, 320));
    m_Music.GetCurrentHandle()->PlayMusic();
    Frame();
    m_Music.RaiseSuspensionCount();
    m_Music.Update();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioPaused));
    m_Music.LowerSuspensionCount();
    m_Music.LowerSuspensionCount();  // never below 0
    m_Music.Update();  // running again: a looping track that does not play restarts
    EXPECT_EQ(Status(), uint32_t(kAudioPlayRequested));
}

TEST_F(MusicMgrTest, WithTheMusicSwitchOffPlayTrackOnlyStops)
{
    PlayUntilPlaying("Frontend");
    const int loads = m_Audio.m_MusicLoads;
    m_Host.m_bMusic = false;
    m_Music.PlayTrack("LevelWin");
    Frame();
    EXPECT_EQ(m_Music.GetCurrentTrack(), m_Music.FindTrack("Frontend"));
    EXPECT_EQ(Status(), uint32_t(kAudioStopped));
    EXPECT_EQ(m_Audio.m_MusicLoads, loads);
    m_Music.Update();  // no restart with the switch off
    EXPECT_EQ(Status(), uint32_t(kAudioStopped));

    // Switched off while playing: paused by the next frame.
    m_Host.m_bMusic = true;
    PlayUntilPlaying("Frontend");
    m_Host.m_bMusic = false;
    m_Music.Update();
    Frame();
    EXPECT_EQ(Status(), uint32_t(kAudioPaused));
}

TEST(MusicMgrLoad, BrokenOrMissingListsLeaveNoTracks)
{
    struct Case
    {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Songs />", "Could not find root node in XML!"},
        {"<Music><Song Name=\"A\" /></Music>", "Could not find 'Track' node in XML!"},
        {"<Music><Track Name=\"A\" File=\"none.ogg\" Resident=\"1\" /></Music>", "Could not load resident music track"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        ScopedLevelFiles files;
        ASSERT_TRUE(files.Write("audio/music/Music.xml", c.xml));
        KestTestLog log;
        MusicMgr music;
        EXPECT_EQ(music.Load(), 0);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(music.GetTracks().empty());
    }
    ScopedLevelFiles files;
    MusicMgr music;
    TestHost host;
    music.SetHost(&host);
    EXPECT_EQ(music.Load(), 0);
    EXPECT_EQ(music.PlayTrack("Frontend"), 0);
    EXPECT_EQ(music.GetCurrentTrack(), nullptr);
}

} // namespace
