/*
 * Plays music as streams that run on the audio worker, driven from here only by posted commands
 * and polled reports. Loading a resource reads just the file's properties; creating an instance
 * for a handle opens a second reader on the same path and posts the stream's start. Play, pause
 * and stop requests are merely written into the handle's status word, and the manager's Update
 * later compares that word with the instance's copy and posts the difference. Update must
 * therefore run regularly, with the worker's context, for requests to take effect and for handles
 * to learn what their streams are doing.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALMusic.h"

#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

#include <map>

// ---------------------------------------------------------------------------
// [SECTION] OpenALMusicInstance
// ---------------------------------------------------------------------------

OpenALMusicInstance::OpenALMusicInstance(OpenALAudio* audio, KestAudioHandle* handle, const char* path)
    : m_StreamId(-1), m_StopRequest(0), m_PauseRequest(0), m_PlayRequest(0), m_Gain(1.0f), m_Audio(audio)
{
    AudioThreadContext* context = audio ? audio->GetThreadContext() : nullptr;
    const char* extension = GetAudioFileExtension(path);
    // Each early return from here on leaves m_StreamId at -1, the mark for "no stream" that the
    // destructor and the manager's Update test before posting.
    if (!context || !extension || !handle)
        return;
    KestStrongRef<KestAudioReader> reader;
    if (!audio->CreateStreamReader(extension, reader))
        return;
    KestSoundResource properties;
    if (!reader->Open(path, &properties))
        return;
    // The start command carries these flags and the instance keeps the same values, so Update
    // posts requests only once the handle's word differs from what the worker was already told.
    // The reader is left open, since the stream goes on reading from it.
    uint32_t status = handle->GetStatus();
    m_StopRequest = (status & kAudioStopRequested) != 0;
    m_PauseRequest = (status & kAudioPauseRequested) != 0;
    m_PlayRequest = (status & kAudioPlayRequested) != 0;
    m_StreamId = context->PostStartStream(reader, properties, m_StopRequest, m_PauseRequest, m_PlayRequest);
}

OpenALMusicInstance::~OpenALMusicInstance()
{
    // The context is fetched again rather than stored, so an instance that outlives the worker's
    // context finds null and posts nothing.
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (context && m_StreamId != -1)
        context->PostStopStream(m_StreamId);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALMusicResource
// ---------------------------------------------------------------------------

OpenALMusicResource::OpenALMusicResource(OpenALAudio* audio) : OpenALSoundResource(audio), m_MemoryUsage(kMemoryUsage) {}

bool OpenALMusicResource::LoadFile(const char* path)
{
    if (!path || !path[0] || !m_Audio)
        return false;
    const char* extension = GetAudioFileExtension(path);
    if (!extension)
    {
        KestLog(3, "Could not find dot position in file!\n");
        return false;
    }
    KestStrongRef<KestAudioReader> reader;
    if (!m_Audio->CreateStreamReader(extension, reader))
    {
        KestLog(3, "Could not find an audio reader for extension %s\n", extension);
        return false;
    }
    // Every handle opens its own reader; this one only reads the properties.
    if (!reader->Open(path, &m_Properties))
        return false;
    reader->Close();
    // Stored only after the file has opened successfully; CreateInstance hands this path to each
    // new instance, which opens it again.
    m_FileName = path;
    return true;
}

bool OpenALMusicResource::RequestPlay(KestAudioHandle* handle)
{
    // Nothing is posted here: the request waits in the status word until the next Update. The
    // result is true even for a null handle, so it does not tell whether a stream exists.
    if (handle)
        handle->SetStatus(kAudioPlayRequested);
    return true;
}

bool OpenALMusicResource::RequestPause(KestAudioHandle* handle)
{
    if (handle)
        handle->SetStatus(kAudioPauseRequested);
    return true;
}

bool OpenALMusicResource::RequestStop(KestAudioHandle* handle)
{
    if (handle)
        handle->SetStatus(kAudioStopRequested);
    return true;
}

void OpenALMusicResource::CreateInstance(KestAudioHandle* handle)
{
    // The constructor has already posted the stream's start when the handle receives the instance,
    // so requests set on the handle before this point travel with the start. The handle must not
    // be null.
    OpenALMusicInstance* instance = new OpenALMusicInstance(m_Audio, handle, m_FileName.c_str());
    instance->m_bManaged = true;
    instance->m_bHeapOwned = true;
    handle->SetInstance(instance);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALMusicManager
// ---------------------------------------------------------------------------

OpenALMusicManager::OpenALMusicManager(OpenALAudio* audio)
    : OpenALSoundManager<OpenALMusicResource>(audio, "MusicManager"), m_Gain(1.0f), m_bDrawBufferUsage(false)
{
}

void OpenALMusicManager::Update(AudioThreadContext* context)
{
    if (!context)
        return;
    // Held for the whole of Update, because the walk uses both the resource map and the shared
    // m_UpdateHandles vector.
    KestScopedLock lock(GetLock());

    // Only the last report of a frame counts for each stream.
    std::map<int32_t, StreamStatus> reports;
    StreamStatus status;
    // Drains the queue completely. If stream 7 reports playing and then stopped, the second
    // overwrites the first and the handle sees only stopped. Reports whose stream no longer has an
    // instance match nothing below and are dropped with the map.
    while (context->PollStreamStatus(status))
        reports[status.streamId] = status;

    // Under the manager's lock: a resource losing its last reference meanwhile waits in its
    // removal until this walk is done, so every entry stays alive through it.
    const ResourceMap& resources = GetResources();
    std::vector<KestAudioHandle*>& handles = m_UpdateHandles;
    for (ResourceMap::const_iterator r = resources.begin(); r != resources.end(); ++r)
    {
        static_cast<OpenALMusicResource*>(r->second)->GetBoundHandles(handles);
        for (size_t h = 0; h < handles.size(); ++h)
        {
            KestAudioHandle* handle = handles[h];
            // Handles bound to a music resource carry the instance it made.
            OpenALMusicInstance* instance = static_cast<OpenALMusicInstance*>(handle->GetInstance());
            if (!instance)
                continue;
            std::map<int32_t, StreamStatus>::iterator report = reports.find(instance->m_StreamId);
            if (report != reports.end())
            {
                // The first flag set wins, with stopped ahead of paused and paused ahead of
                // playing; a report with none of them leaves the status word alone.
                if (report->second.stopped)
                    handle->SetStatus(kAudioStopped);
                else if (report->second.paused)
                    handle->SetStatus(kAudioPaused);
                else if (report->second.playing)
                    handle->SetStatus(kAudioPlaying);
            }
            // A handle without a stream never sends anything.
            if (instance->m_StreamId == -1)
                continue;
            // The instance starts at gain 1, so a manager gain of 0.5 is posted on the first pass
            // and not again until it changes. Exact comparison is enough because the stored value
            // is a plain copy.
            if (instance->m_Gain != m_Gain)
            {
                context->PostStreamGain(instance->m_StreamId, m_Gain);
                instance->m_Gain = m_Gain;
            }
            // Read after the report has been applied, so the comparison works on the word as the
            // report left it.
            uint32_t word = handle->GetStatus();
            uint8_t stop = (word & kAudioStopRequested) != 0;
            uint8_t pause = (word & kAudioPauseRequested) != 0;
            uint8_t play = (word & kAudioPlayRequested) != 0;
            // The flags are reduced to 0 or 1 as in the constructor, which makes them comparable
            // with the stored ones. A change in one flag sends all three, so the worker gets the
            // complete request state each time.
            if (stop != instance->m_StopRequest || pause != instance->m_PauseRequest || play != instance->m_PlayRequest)
            {
                context->PostStreamRequests(instance->m_StreamId, stop, pause, play);
                instance->m_StopRequest = stop;
                instance->m_PauseRequest = pause;
                instance->m_PlayRequest = play;
            }
        }
    }
}

void OpenALMusicManager::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    OpenALSoundManager<OpenALMusicResource>::VisitProperties(visitor);
    static const TypeId kDraw('d', 'b', 'u', 'f');
    visitor->VisitBool(&kDraw, "Draw buffer usage", "Show the stream buffers on screen", &m_bDrawBufferUsage, false,
                       false);
}
