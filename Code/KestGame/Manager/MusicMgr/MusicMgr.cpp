/*
 * Reads a track list from XML and plays one track at a time. A resident track owns a handle that
 * is loaded when the track is added, while the other tracks take turns in one streamed handle that
 * is loaded when they are chosen. PlayTrack points the current handle at one or the other, so that
 * pointer is borrowed and must be dropped before its owner is deleted. Update, called repeatedly,
 * then pauses or restarts the current handle to follow the engine state, the music setting and the
 * loading screen.
 */
#include "KestGame/Manager/MusicMgr/MusicMgr.h"

#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <tinyxml.h>

namespace
{
const char kMusicListPath[] = "audio//music//Music.xml";
} // namespace

MusicTrack::MusicTrack(const char* name, const char* file, bool looping, bool resident)
    : m_Name(name ? name : ""),
      m_File(file ? file : ""),
      m_bLooping(looping ? 1 : 0),
      m_bResident(resident ? 1 : 0),
      m_ResidentHandle(nullptr)
{
}

MusicTrack::~MusicTrack()
{
    if (m_ResidentHandle)
    {
        m_ResidentHandle->StopMusic();
        delete m_ResidentHandle;
    }
}

MusicMgr::MusicMgr()
    : m_StreamedHandle(nullptr),
      m_CurrentHandle(nullptr),
      m_CurrentTrack(nullptr),
      m_LoadedTrack(nullptr),
      m_SuspensionCount(0),
      m_bCallerPaused(0),
      m_Host(nullptr)
{
}

MusicMgr::~MusicMgr()
{
    // Clear goes first because it may stop the music through the streamed handle, which has to
    // exist until then.
    Clear();
    delete m_StreamedHandle;
    m_StreamedHandle = nullptr;
}

KestAudio* MusicMgr::Audio()
{
    return GetSoundHandleAudio();
}

bool MusicMgr::IsMusicEnabled() const
{
    // Without a host music counts as disabled, so PlayTrack starts nothing.
    return m_Host && m_Host->IsMusicEnabled();
}

bool MusicMgr::IsPlaying(const KestMusicHandle* handle)
{
    return handle && (handle->GetStatus() & kAudioPlaying) != 0;
}

int MusicMgr::Load()
{
    return LoadFromFile(kMusicListPath);
}

int MusicMgr::LoadFromFile(const char* path)
{
    TiXmlDocument document;
    if (!LoadGameTable(&document, path, true))
        return 0;
    const TiXmlElement* root = document.FirstChildElement("Music");
    if (!root)
    {
        LogError("Could not find root node in XML!");
        return 0;
    }
    const TiXmlElement* element = root->FirstChildElement("Track");
    if (!element)
    {
        LogError("Could not find 'Track' node in XML!");
        return 0;
    }
    // The first failing track ends the load with 0, but the tracks added before it stay in the
    // list. After the first "Track", siblings are read whatever their tag.
    for (; element; element = element->NextSiblingElement())
    {
        char name[257] = "", file[257] = "";
        GetXmlAttributeText(element, "Name", name, sizeof(name));
        GetXmlAttributeText(element, "File", file, sizeof(file));
        // A missing attribute leaves its variable untouched, so these zeros make a track
        // non-looping and streamed by default.
        int looping = 0, resident = 0;
        element->QueryIntAttribute("Looping", &looping);
        element->QueryIntAttribute("Resident", &resident);
        if (!AddTrack(name, file, looping > 0, resident > 0))
            return 0;
    }
    return 1;
}

MusicTrack* MusicMgr::AddTrack(const char* name, const char* file, bool looping, bool resident)
{
    MusicTrack* track = new MusicTrack(name, file, looping, resident);
    if (resident)
    {
        KestAudio* audio = Audio();
        track->m_ResidentHandle = new KestMusicHandle();
        if (!audio || !audio->LoadMusic(KEST_ALLOC_TAG, track->m_File.c_str(), track->m_ResidentHandle))
        {
            KestLog(3, "ERROR: Could not load resident music track '%s' from '%s'!", track->m_Name.c_str(),
                    track->m_File.c_str());
            // The track is not in the list yet, and its destructor also deletes the handle, so
            // nothing is left behind.
            delete track;
            return nullptr;
        }
        track->m_ResidentHandle->SetLooping(looping);
    }
    m_Tracks.push_back(track);
    return track;
}

MusicTrack* MusicMgr::FindTrack(const char* name) const
{
    if (!name)
        return nullptr;
    // With duplicate names the track added first wins.
    for (MusicTrack* track : m_Tracks)
        if (StrICmp(track->m_Name.c_str(), name) == 0)
            return track;
    return nullptr;
}

// Stops the current music, then selects and starts the named track; the result is 0 on every path.
// With an unknown name or with music disabled, the old track is stopped but remains the selected
// one.
int MusicMgr::PlayTrack(const char* name)
{
    MusicTrack* track = FindTrack(name);
    if (m_CurrentHandle)
    {
        // Asking for the track that is already playing lets it run on instead of starting it over.
        if (track && track == m_CurrentTrack && IsPlaying(m_CurrentHandle))
            return 0;
        m_CurrentHandle->StopMusic();
    }
    if (IsMusicEnabled() && track)
    {
        if (track == m_CurrentTrack)
        {
            // The current handle plays it again.
        }
        else if (track->m_bResident)
        {
            m_CurrentTrack = track;
            m_CurrentHandle = track->m_ResidentHandle;
        }
        else if (track == m_LoadedTrack && m_StreamedHandle)
        {
            // The streamed handle still holds this track, so no load is needed. Example: streamed
            // A plays, then resident B, then A again; B used its own handle, so m_LoadedTrack is
            // still A.
            m_CurrentTrack = track;
            m_CurrentHandle = m_StreamedHandle;
        }
        else
        {
            if (!m_StreamedHandle)
                m_StreamedHandle = new KestMusicHandle();
            KestAudio* audio = Audio();
            bool loaded = audio && audio->LoadMusic(KEST_ALLOC_TAG, track->m_File.c_str(), m_StreamedHandle);
            if (!loaded)
                KestLog(3, "ERROR: Could not load music track '%s' from '%s'!", track->m_Name.c_str(),
                        track->m_File.c_str());
            // Set on every load, since the shared handle still carries the looping flag of the
            // track before.
            m_StreamedHandle->SetLooping(track->m_bLooping != 0);
            // A failed load is tried again the next time the track is chosen.
            m_LoadedTrack = loaded ? track : nullptr;
            m_CurrentTrack = track;
            m_CurrentHandle = m_StreamedHandle;
        }
        KestAudio* audio = Audio();
        // At zero volume the track is selected but not started; Update starts a looping one once
        // the volume is above zero.
        if (m_CurrentHandle && audio && audio->GetMusicVolume() > 0.0f)
            m_CurrentHandle->PlayMusic();
    }
    m_bCallerPaused = 0;
    return 0;
}

void MusicMgr::StopTrack()
{
    if (m_CurrentHandle)
        m_CurrentHandle->StopMusic();
}

// Unlike StopTrack, this also forgets the selection and deletes the streamed handle, so the next
// streamed track is loaded afresh. Resident handles survive because their tracks own them.
void MusicMgr::StopAndRelease()
{
    if (m_CurrentHandle)
    {
        m_CurrentHandle->StopMusic();
        // A streamed track also lets go of its resource.
        if (m_CurrentTrack && !m_CurrentTrack->m_bResident)
            m_CurrentHandle->Stop();
    }
    m_CurrentHandle = nullptr;
    m_CurrentTrack = nullptr;
    m_LoadedTrack = nullptr;
    delete m_StreamedHandle;
    m_StreamedHandle = nullptr;
}

void MusicMgr::Pause()
{
    if (m_CurrentHandle)
        m_CurrentHandle->PauseMusic();
    // Records that the caller asked for the pause. Update's own pauses leave this flag alone,
    // which is how it knows which silence it may end.
    m_bCallerPaused = 1;
}

void MusicMgr::Resume()
{
    if (m_CurrentHandle)
        m_CurrentHandle->PlayMusic();
    m_bCallerPaused = 0;
}

// Brings the current handle in line with the game's state. Only looping tracks are restarted here,
// so a track that plays once stays silent after its end.
void MusicMgr::Update()
{
    if (!m_CurrentTrack)
        return;
    EngineCore* engine = GetEngine();
    // Any outstanding suspension counts as not running: with a count of 1 the music is paused
    // below, and at 0 a looping track starts again.
    bool running = engine && engine->GetRunState() == EngineCore::kRunRunning && m_SuspensionCount < 1;
    if (running)
    {
        // While the loading screen is shown the music is left as it is, playing or not.
        if ((m_Host && m_Host->IsLoadingScreenShown()) || !m_CurrentHandle)
            return;
        bool playing = IsPlaying(m_CurrentHandle);
        bool enabled = IsMusicEnabled();
        if (!playing && m_CurrentHandle->GetLooping() && enabled)
        {
            KestAudio* audio = Audio();
            if (audio && audio->GetMusicVolume() > 0.0f && !m_bCallerPaused)
                m_CurrentHandle->PlayMusic();
            return;
        }
        if (playing && !enabled)
            m_CurrentHandle->PauseMusic();
        return;
    }
    if (IsPlaying(m_CurrentHandle))
        m_CurrentHandle->PauseMusic();
}

void MusicMgr::Clear()
{
    // The current, loaded and listed pointers all go together, as they may refer to tracks deleted
    // below. The current handle is stopped before that loop because it may belong to one of them;
    // the streamed handle itself is kept for reuse.
    m_CurrentTrack = nullptr;
    if (m_CurrentHandle)
        m_CurrentHandle->StopMusic();
    m_CurrentHandle = nullptr;
    m_LoadedTrack = nullptr;
    for (MusicTrack* track : m_Tracks)
        delete track;
    m_Tracks.clear();
}
