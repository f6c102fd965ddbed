#pragma once
// The music manager: plays the game's music by track name. Tracks are listed in
// "audio//music//Music.xml"; a resident track keeps its own music handle, loaded at
// start-up, while the streamed tracks share one handle that is reloaded only when
// another streamed track is chosen. Every frame a looping track that stopped is
// restarted and music that must not play is paused.

#include <cstdint>
#include <string>
#include <vector>

class KestAudio;
class KestMusicHandle;

/// What the music manager asks of the game: the settings' music switch and whether a
/// "LoadingScreen" state is on the state stack. The game object implements it.
class MusicMgrHost
{
public:
    virtual ~MusicMgrHost() {}
    virtual bool IsMusicEnabled() = 0;
    virtual bool IsLoadingScreenShown() = 0;
};

/// One "Track" of the music list.
class MusicTrack
{
public:
    MusicTrack(const char* name, const char* file, bool looping, bool resident);
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    std::string m_Name;
    std::string m_File;
    uint8_t m_bLooping;
    uint8_t m_bResident;
    /// A resident track's own handle (owned); null for a streamed track.
    KestMusicHandle* m_ResidentHandle;
};

/// The music manager.
class MusicMgr
{
public:
    MusicMgr();
    ~MusicMgr();
    MusicMgr(const MusicMgr&) = delete;
    MusicMgr& operator=(const MusicMgr&) = delete;

    /// The game object's connection (not owned). Without one the music switch reads as off.
    void SetHost(MusicMgrHost* host) { m_Host = host; }

    /// Reads "audio//music//Music.xml"; 1 on success.
    int Load();
    /// Reads a music list from the path; 1 on success.
    int LoadFromFile(const char* path);
    /// Adds a track; a resident one loads its handle at once. Null when it cannot be loaded.
    MusicTrack* AddTrack(const char* name, const char* file, bool looping, bool resident);
    /// Chooses and plays a track; the playing track asked for again keeps playing. Answers 0.
    int PlayTrack(const char* name);
    /// The first track of that name without regard to case, or null.
    MusicTrack* FindTrack(const char* name) const;
    /// Stops the current handle; the track stays chosen.
    void StopTrack();
    /// Stops and forgets the current track and releases the streamed handle.
    void StopAndRelease();
    /// Pauses the current handle and marks the music paused by the caller.
    void Pause();
    /// Plays the current handle and clears the caller's pause.
    void Resume();
    /// The per-frame step.
    void Update();
    /// Stops the music and deletes every track.
    void Clear();

    /// Treats the music as suspended (like a stopped engine) while the count is 1 or more.
    void RaiseSuspensionCount() { ++m_SuspensionCount; }
    /// Lowers the count by one, never below 0 (the game object's offer-wall step).
    void LowerSuspensionCount()
    {
        if (m_SuspensionCount > 0)
            --m_SuspensionCount;
    }

    const std::vector<MusicTrack*>& GetTracks() const { return m_Tracks; }
    MusicTrack* GetCurrentTrack() const { return m_CurrentTrack; }
    KestMusicHandle* GetCurrentHandle() const { return m_CurrentHandle; }
    MusicTrack* GetLoadedTrack() const { return m_LoadedTrack; }
    bool IsCallerPaused() const { return m_bCallerPaused != 0; }

private:
    bool IsMusicEnabled() const;
    static bool IsPlaying(const KestMusicHandle* handle);
    static KestAudio* Audio();

    std::vector<MusicTrack*> m_Tracks;
    KestMusicHandle* m_StreamedHandle;
    KestMusicHandle* m_CurrentHandle;
    MusicTrack* m_CurrentTrack;
    MusicTrack* m_LoadedTrack;
    int32_t m_SuspensionCount;
    uint8_t m_bCallerPaused;
    MusicMgrHost* m_Host;
};
