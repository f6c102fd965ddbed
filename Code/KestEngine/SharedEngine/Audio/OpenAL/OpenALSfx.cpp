/*
 * Plays short effects from fully decoded samples held in buffers on the audio thread. An effect
 * resource takes its settings from an XML definition or stands directly for a sound file, and
 * either way loads a separate sample resource that decodes the file and posts its bytes. Creating
 * an instance for a handle starts a sound on that sample's buffer. Play, Pause and Stop post their
 * commands at once, while the manager's Update turns sound reports into handle statuses and sends
 * on changes of gain, pitch, looping and position. The ids kept by samples and instances tie the
 * two sides together, with -1 meaning that nothing was posted.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSfx.h"

#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

#include <cstring>
#include <map>

namespace
{
/// Effect definitions write flags as integers ("1" loops); the descriptive reader takes
/// "true"/"false". Both forms are read.
class SfxDefinitionReader : public DescriptiveXmlReader
{
public:
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override
    {
        if (!value)
            return;
        // The entry is read twice, each time into a local, so neither reading disturbs the other,
        // and the flag ends up true if either one says so. With a default of false, an entry of
        // "1" makes asNumber 1 and the result true, whatever the text reading made of it.
        bool asText = *value;
        DescriptiveXmlReader::VisitBool(id, name, description, &asText, defaultValue, readOnly);
        int32_t asNumber = defaultValue ? 1 : 0;
        DescriptiveXmlReader::VisitInt32(id, name, description, &asNumber, asNumber, -2147483647, 2147483647, 0);
        *value = asText || asNumber != 0;
    }
};

/// Decoded samples above this are refused: a header claiming hours of sound is damage, not data.
const int64_t kMaxDecodedBytes = 256 * 1024 * 1024;
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] OpenALSampleResource
// ---------------------------------------------------------------------------

OpenALSampleResource::OpenALSampleResource(OpenALAudio* audio)
    : OpenALSoundResource(audio), m_DecodedSize(0), m_MemoryUsage(0), m_BufferId(-1)
{
}

OpenALSampleResource::~OpenALSampleResource()
{
    // The buffer lives as long as this resource. An id of -1 means no buffer was ever posted, so
    // there is nothing to release.
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (context && m_BufferId != -1)
        context->PostReleaseBuffer(m_BufferId);
}

// Returns the decoded size in bytes, rounded up to whole frames, or -1 when the properties cannot
// describe a usable sample. Stereo 16-bit at 11025 Hz for 0.5 s has 4-byte frames and a raw size
// of 22050 bytes, which is 5512.5 frames, so the result is 5513 * 4 = 22052. A length of zero is
// accepted and gives 0.
int64_t OpenALSampleResource::DecodedSizeFor(const KestSoundResource& properties)
{
    // The field is used as bits per sample here: 16 gives 2 bytes. Anything below 8 gives 0, which
    // the frame check refuses before it could become a divisor.
    int bytesPerSample = properties.m_SampleRate / 8;
    int channels = properties.m_bStereo ? 2 : 1;
    int frame = bytesPerSample * channels;
    // The length test is written as a negation so that NaN, which fails any comparison, is refused
    // along with negative lengths.
    if (frame <= 0 || properties.m_Frequency <= 0 || !(properties.m_Length >= 0.0f))
        return -1;
    // Computed in double so that huge header values cannot overflow an integer. The limit is
    // checked before the conversion to int64_t, which would be undefined for a value out of range,
    // and it also keeps the size small enough for the int and int32_t casts in LoadFile.
    double raw = double(properties.m_Frequency) * (double(properties.m_Length) * bytesPerSample * channels);
    if (raw > double(kMaxDecodedBytes))
        return -1;
    int64_t size = int64_t(raw);
    return (size + frame - 1) / frame * frame;
}

// Decodes the whole file in one go and posts it as a buffer. Without a thread context the load
// still succeeds, but m_BufferId keeps its -1.
bool OpenALSampleResource::LoadFile(const char* path)
{
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    const char* extension = GetAudioFileExtension(path);
    if (!extension)
    {
        KestLog(3, "Could not find dot position in file!\n");
        return false;
    }
    KestStrongRef<KestAudioReader> reader;
    if (!m_Audio || !m_Audio->CreateSampleReader(extension, reader))
    {
        KestLog(3, "Could not find an audio reader for extension %s\n", extension);
        return false;
    }
    if (!reader->Open(path, &m_Properties))
    {
        KestLog(3, "Could not decode sound file %s\n", path);
        return false;
    }
    int64_t size = DecodedSizeFor(m_Properties);
    if (size < 0)
    {
        KestLog(3, "Sound file %s does not describe a usable sample\n", path);
        reader->Close();
        return false;
    }
    // Whole blocks; what the data lacks reads as silence.
    int64_t capacity = (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    std::vector<uint8_t> block(size_t(capacity), 0);
    // An empty sample has an empty vector, and &block[0] would then be invalid, so the read is
    // skipped. The reader is asked for size bytes only, never for the padding.
    if (size > 0)
        reader->Read(&block[0], int(size), false);
    reader->Close();
    m_DecodedSize = int32_t(size);
    // Memory is counted with the padding, whereas m_DecodedSize holds the length without it. Both
    // go into the post, the padded block as data and the smaller number as the part that is sound.
    m_MemoryUsage += uint64_t(capacity);
    if (context)
        m_BufferId = context->PostBufferData(m_Properties, block, m_DecodedSize, kSampleSourceLimit);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALSfxResource
// ---------------------------------------------------------------------------

OpenALSfxResource::OpenALSfxResource(OpenALAudio* audio) : OpenALSoundResource(audio) {}

OpenALSfxResource::~OpenALSfxResource()
{
    m_SampleHandle.Stop();
}

// An effect counts as zero bytes because the decoded data belongs to its sample resource, which
// does its own counting. All effects share this one static.
uint64_t* OpenALSfxResource::GetMemoryUsage()
{
    // Never written: the managers only read it.
    static uint64_t s_NoBytes = 0;
    return &s_NoBytes;
}

bool OpenALSfxResource::LoadFile(const char* path)
{
    const char* dot = GetAudioFileExtension(path);
    if (!dot)
    {
        KestLog(3, "Could not find dot position in file!\n");
        return false;
    }
    // Only the three characters after the dot are compared, ignoring case, so ".XML" is taken as a
    // definition too. Other extensions make the path itself the sample's file name, with the
    // remaining properties left as they were.
    if (StrNICmp(dot + 1, "xml", 3) == 0)
    {
        SfxDefinitionReader reader;
        reader.ReadFile(path, FileLocationBundle, &m_Properties);
        // Checked here because the name comes from inside the definition, not from the path tested
        // above. An empty name has no dot and is refused as well.
        if (!std::strchr(m_Properties.m_Filename.CStr(), '.'))
        {
            KestLog(3, "Could not find dot position in file!\n");
            return false;
        }
    }
    else
    {
        m_Properties.m_Filename.Assign(path);
    }
    // Through this effect's own audio system, which need not be the one handles load through.
    return m_SampleHandle.LoadFrom(m_Audio, KEST_ALLOC_TAG, m_Properties.m_Filename.CStr()) == 1;
}

OpenALSampleResource* OpenALSfxResource::GetSample()
{
    return NodeCast<OpenALSampleResource>(m_SampleHandle.GetBoundResource());
}

void OpenALSfxResource::CreateInstance(KestAudioHandle* handle)
{
    // Must come before the instance is created: its constructor reads the looping flag back from
    // the handle and sends it with the start command. This replaces any looping value set on the
    // handle earlier.
    handle->SetLooping(m_Properties.m_bLooping);
    OpenALSfxInstance* instance = new OpenALSfxInstance(m_Audio, handle);
    instance->m_bManaged = true;
    instance->m_bHeapOwned = true;
    handle->SetInstance(instance);
}

bool OpenALSfxResource::IsAudible(KestAudioHandle* handle)
{
    float maxDistance = m_Properties.m_MaxDistance;
    if (maxDistance == KestSoundFileResource::kUnlimitedDistance || !m_Audio || !handle)
        return true;
    float listener[3], forward[3], up[3];
    m_Audio->GetListener(listener, forward, up);
    float x = 0.0f, y = 0.0f;
    handle->GetWorldPosition(&x, &y);
    float dx = listener[0] - x;
    float dy = listener[1] - y;
    return dx * dx + dy * dy <= 1.2f * maxDistance * maxDistance;
}

// True means that the handle has an instance, not that a sound began. Out of hearing range nothing
// is posted and the request flags stay as they were; Update does not try again when the listener
// comes closer, so the caller has to call Play again.
bool OpenALSfxResource::Play(KestAudioHandle* handle, float fadeTime)
{
    OpenALSfxInstance* instance = handle ? static_cast<OpenALSfxInstance*>(handle->GetInstance()) : nullptr;
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (!instance)
        return false;
    if (IsAudible(handle))
    {
        instance->m_StopRequest = 0;
        instance->m_PauseRequest = 0;
        instance->m_PlayRequest = 1;
        if (context)
            context->PostUpdateSound(instance->m_SoundId, false, false, true, fadeTime);
    }
    return true;
}

bool OpenALSfxResource::Pause(KestAudioHandle* handle)
{
    OpenALSfxInstance* instance = handle ? static_cast<OpenALSfxInstance*>(handle->GetInstance()) : nullptr;
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (!instance)
        return false;
    // Unlike Play, this does not ask whether the handle is audible, so a sound the listener has
    // moved away from can still be paused. Stop works the same way. A pause has no fade, hence the
    // 0.
    instance->m_StopRequest = 0;
    instance->m_PauseRequest = 1;
    instance->m_PlayRequest = 0;
    if (context)
        context->PostUpdateSound(instance->m_SoundId, false, true, false, 0.0f);
    return true;
}

bool OpenALSfxResource::Stop(KestAudioHandle* handle, float fadeTime)
{
    OpenALSfxInstance* instance = handle ? static_cast<OpenALSfxInstance*>(handle->GetInstance()) : nullptr;
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (!instance)
        return false;
    instance->m_StopRequest = 1;
    instance->m_PauseRequest = 0;
    instance->m_PlayRequest = 0;
    if (context)
        context->PostUpdateSound(instance->m_SoundId, true, false, false, fadeTime);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALSfxInstance
// ---------------------------------------------------------------------------

OpenALSfxInstance::OpenALSfxInstance(OpenALAudio* audio, KestAudioHandle* handle)
    : m_SoundId(-1),
      m_StopRequest(0),
      m_PauseRequest(0),
      m_PlayRequest(0),
      m_Pitch(1.0f),
      m_Looping(0),
      m_Gain(1.0f),
      m_Audio(audio)
{
    // Set before the early return below, so the position is defined even in an instance that never
    // starts a sound.
    m_Position[0] = m_Position[1] = m_Position[2] = 0.0f;
    // The effect is found through the handle, so the handle must already be bound to its resource
    // when the instance is made.
    OpenALSfxResource* effect = handle ? NodeCast<OpenALSfxResource>(handle->GetBoundResource()) : nullptr;
    AudioThreadContext* context = audio ? audio->GetThreadContext() : nullptr;
    if (!effect || !context)
        return;
    uint32_t status = handle->GetStatus();
    m_StopRequest = (status & kAudioStopRequested) != 0;
    m_PlayRequest = (status & kAudioPlayRequested) != 0;
    // These copies are what the start command carries, and Update later compares the handle with
    // them. A handle that has not changed since the start therefore causes no further pitch,
    // looping or position commands.
    m_Pitch = handle->GetPitch();
    m_Looping = handle->GetLooping();
    handle->GetWorldPosition(&m_Position[0], &m_Position[1]);
    m_Position[2] = 0.0f;
    OpenALSampleResource* sample = effect->GetSample();
    // An effect without a sample still posts a start, with -1 as its buffer id.
    int32_t bufferId = sample ? sample->GetBufferId() : -1;
    uint8_t requests[3] = {m_StopRequest, m_PauseRequest, m_PlayRequest};
    const KestSoundFileResource& definition = effect->GetDefinition();
    m_SoundId = context->PostStartSound(bufferId, requests, handle->GetReservedInt(), m_Pitch, m_Looping != 0,
                                        m_Position, definition.m_ReferenceDistance, definition.m_MaxDistance);
}

OpenALSfxInstance::~OpenALSfxInstance()
{
    // Releasing the sound here ties its life to the instance; an instance whose constructor
    // returned early still has -1 and posts nothing.
    AudioThreadContext* context = m_Audio ? m_Audio->GetThreadContext() : nullptr;
    if (context && m_SoundId != -1)
        context->PostReleaseSound(m_SoundId);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALSfxManager
// ---------------------------------------------------------------------------

OpenALSfxManager::OpenALSfxManager(OpenALAudio* audio)
    : OpenALSoundManager<OpenALSfxResource>(audio, "SFXManager"), m_Gain(1.0f), m_bDrawBufferUsage(false)
{
}

void OpenALSfxManager::Update(AudioThreadContext* context)
{
    if (!context)
        return;
    // Guards the resource map and the shared m_UpdateHandles vector until the function returns.
    KestScopedLock lock(GetLock());

    std::map<int32_t, SoundStatus> reports;
    SoundStatus status;
    // Later reports replace earlier ones with the same id, so a sound that reported fading in and
    // then playing since the last pass shows up as playing only.
    while (context->PollSoundStatus(status))
        reports[status.soundId] = status;

    // Under the manager's lock: a resource losing its last reference meanwhile waits in its
    // removal until this walk is done, so every entry stays alive through it.
    const ResourceMap& resources = GetResources();
    std::vector<KestAudioHandle*>& handles = m_UpdateHandles;
    for (ResourceMap::const_iterator r = resources.begin(); r != resources.end(); ++r)
    {
        static_cast<OpenALSfxResource*>(r->second)->GetBoundHandles(handles);
        for (size_t h = 0; h < handles.size(); ++h)
        {
            KestAudioHandle* handle = handles[h];
            // Handles bound to an effect carry the instance it made.
            OpenALSfxInstance* instance = static_cast<OpenALSfxInstance*>(handle->GetInstance());
            if (!instance)
                continue;
            std::map<int32_t, SoundStatus>::iterator report = reports.find(instance->m_SoundId);
            if (report != reports.end())
            {
                const SoundStatus& s = report->second;
                // The order decides when several flags are set: fades come before plain playing,
                // which would otherwise hide them, and stopped comes last. Both fade states keep
                // the playing bit, so a test for kAudioPlaying also holds during a fade.
                if (s.fadingIn)
                    handle->SetStatus(kAudioFadingIn | kAudioPlaying);
                else if (s.fadingOut)
                    handle->SetStatus(kAudioFadingOut | kAudioPlaying);
                else if (s.playing)
                    handle->SetStatus(kAudioPlaying);
                else if (s.paused)
                    handle->SetStatus(kAudioPaused);
                else if (s.stopped)
                    handle->SetStatus(kAudioStopped);
            }
            // New instances assume gain 1, so one made while the manager's gain is 0.5 is
            // corrected on its first pass here, after its start was posted.
            if (instance->m_Gain != m_Gain)
            {
                context->PostSoundGain(instance->m_SoundId, m_Gain);
                instance->m_Gain = m_Gain;
            }
            if (instance->m_Pitch != handle->GetPitch())
            {
                instance->m_Pitch = handle->GetPitch();
                context->PostSoundPitch(instance->m_SoundId, instance->m_Pitch);
            }
            uint8_t looping = handle->GetLooping();
            if (instance->m_Looping != looping)
            {
                instance->m_Looping = looping;
                context->PostSoundLooping(instance->m_SoundId, looping != 0);
            }
            float x = 0.0f, y = 0.0f;
            handle->GetWorldPosition(&x, &y);
            // Compared with the last position sent, so a sound that stands still costs no
            // commands. Handles supply only x and y; z is kept at 0.
            if (x != instance->m_Position[0] || y != instance->m_Position[1])
            {
                instance->m_Position[0] = x;
                instance->m_Position[1] = y;
                instance->m_Position[2] = 0.0f;
                context->PostSoundPosition(instance->m_SoundId, instance->m_Position);
            }
        }
    }
}

void OpenALSfxManager::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    OpenALSoundManager<OpenALSfxResource>::VisitProperties(visitor);
    // Static, so the pointer given to the visitor stays valid after this call.
    static const TypeId kDraw('d', 'b', 'u', 'f');
    visitor->VisitBool(&kDraw, "Draw buffer usage", "Show the sample buffers on screen", &m_bDrawBufferUsage, false,
                       false);
}
