// The worker side of sound effects: sample buffers uploaded once and played on
// short-lived sources, at most a fixed number of sources per buffer, looping by
// restarting, and releases deferred until the last source stops.

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudioThread.h"

namespace
{
// The states in which a source is meant to be heard; paused and stopped are left out. Play, pause,
// release and the tick branch on this test.
bool IsSounding(int32_t state)
{
    return state == kSoundFadingIn || state == kSoundFadingOut || state == kSoundPlaying;
}

/// How far a fade has come, 0..1.
float FadeProgress(const SoundRecord& sound, int64_t now)
{
    // A fade of zero or negative length counts as finished, which also keeps fadeTime from being a
    // zero divisor below.
    if (sound.fadeTime <= 0.0f)
        return 1.0f;
    // Ticks become seconds by way of nanoseconds: half a second into a 2 second fade gives t =
    // 0.25. A now earlier than fadeStart gives 0.
    double seconds = double(now - sound.fadeStart) * GetEngineNanosecondsPerTick() / 1000000000.0;
    double t = seconds / double(sound.fadeTime);
    return t < 0.0 ? 0.0f : (t > 1.0 ? 1.0f : float(t));
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
}  // namespace

// Uploads a decoded sample and files it under its id. If no OpenAL buffer can be made, the payload
// is dropped without a new record, and a play on an id without a record does nothing.
void AudioThreadContext::OnBufferData(BufferDataPayload* payload)
{
    BufferRecord record;
    if (!GenBuffers(1, &record.alBuffer, KEST_ALLOC_TAG))
        return;
    int32_t size = payload->byteSize;
    alBufferData(record.alBuffer, payload->format, payload->data.empty() ? nullptr : &payload->data[0], size,
                 payload->frequency);
    if (ReportALError(KEST_ALLOC_TAG))
        m_SfxMemoryUsage.fetch_add(size);
    else
        size = 0;  // OpenAL holds nothing, so nothing is counted or later taken off
    // The samples now live only in OpenAL.
    std::vector<uint8_t>().swap(payload->data);

    record.bufferId = payload->bufferId;
    // The counted size, not the payload's: ReleaseBufferRecord subtracts exactly this figure, so a
    // failed upload must carry 0.
    record.byteSize = size;
    record.sourcesUsing = 0;
    record.sourceLimit = payload->sourceLimit;
    record.releasePending = 0;
    // An older record under this id goes first. ReleaseBufferRecord also erases the statistics
    // entry of the id, so the new entry has to be added afterwards.
    if (m_Buffers.count(record.bufferId))
        ReleaseBufferRecord(record.bufferId);
    m_Buffers[record.bufferId] = record;
    BufferStatisticsEntry entry = {record.bufferId, 0, 0};
    m_Working.buffers[record.bufferId] = entry;
}

void AudioThreadContext::OnReleaseBuffer(int32_t bufferId)
{
    std::map<int32_t, BufferRecord>::iterator found = m_Buffers.find(bufferId);
    if (found == m_Buffers.end())
        return;
    // OpenAL refuses to delete a buffer that is still attached to a source, so one in use is only
    // marked; StopSoundSource releases it when sourcesUsing falls to 0.
    if (found->second.sourcesUsing == 0)
        ReleaseBufferRecord(bufferId);
    else
        found->second.releasePending = 1;
}

void AudioThreadContext::ReleaseBufferRecord(int32_t bufferId)
{
    std::map<int32_t, BufferRecord>::iterator found = m_Buffers.find(bufferId);
    if (found == m_Buffers.end())
        return;
    DeleteBuffers(1, &found->second.alBuffer, KEST_ALLOC_TAG);
    m_SfxMemoryUsage.fetch_sub(found->second.byteSize);
    m_Working.buffers.erase(bufferId);
    m_Buffers.erase(found);
}

// Only records the sound. No source is taken until a play asks for one, so idle sounds cost no
// OpenAL source.
void AudioThreadContext::OnStartSound(StartSoundPayload* payload)
{
    if (m_Sounds.count(payload->soundId))
    {
        // Ids are never handed out twice; should one come back, its source must not leak.
        m_Sounds[payload->soundId].releasePending = 0;
        StopSoundSource(payload->soundId);
    }
    SoundRecord sound;
    sound.state = kSoundStopped;
    sound.fadeStart = 0;
    sound.fadeTime = 0.0f;
    // The effects volume holds until OnSoundGain brings the sound's own gain.
    sound.gain = m_Audio->GetSfxVolume();
    sound.pitch = payload->pitch;
    sound.looping = payload->looping;
    for (int i = 0; i < 3; ++i)
        sound.position[i] = payload->position[i];
    sound.referenceDistance = payload->referenceDistance;
    sound.maxDistance = payload->maxDistance;
    sound.releaseAtOnce = payload->releaseAtOnce;
    sound.soundId = payload->soundId;
    sound.releasePending = 0;
    sound.source = 0;
    sound.hasSource = 0;
    sound.bufferId = payload->bufferId;
    std::map<int32_t, BufferStatisticsEntry>::iterator entry = m_Working.buffers.find(sound.bufferId);
    if (entry != m_Working.buffers.end())
    {
        ++entry->second.soundHandles;
        ++m_Working.soundHandles;
        // OnReleaseSound lowers the counts only when this mark is set and then clears it, so they
        // drop once per sound.
        sound.countedHandle = 1;
    }
    m_Sounds[sound.soundId] = sound;
}

void AudioThreadContext::OnReleaseSound(int32_t soundId)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(soundId);
    if (found == m_Sounds.end())
        return;
    SoundRecord& sound = found->second;
    if (sound.countedHandle)
    {
        std::map<int32_t, BufferStatisticsEntry>::iterator entry = m_Working.buffers.find(sound.bufferId);
        if (entry != m_Working.buffers.end() && entry->second.soundHandles > 0)
            --entry->second.soundHandles;
        if (m_Working.soundHandles > 0)
            --m_Working.soundHandles;
        sound.countedHandle = 0;
    }
    // Erased at once when the sound may be cut short or is not being heard, a paused one included.
    // StopSoundSource may already have erased the record, so the second erase goes by id, which
    // does nothing when the id is absent.
    if (sound.releaseAtOnce || !IsSounding(sound.state) || !sound.hasSource)
    {
        StopSoundSource(soundId);
        m_Sounds.erase(soundId);
    }
    else
    {
        // A playing sound finishes first; the tick erases it when it stops.
        sound.releasePending = 1;
    }
}

// Gives a stopped sound a source of its own. False when the buffer is unknown, its slots are full
// or no source can be made: with a sourceLimit of 4, a fifth play at the same time is refused.
bool AudioThreadContext::AttachSoundSource(SoundRecord& sound)
{
    std::map<int32_t, BufferRecord>::iterator buffer = m_Buffers.find(sound.bufferId);
    if (buffer == m_Buffers.end() || buffer->second.sourcesUsing >= buffer->second.sourceLimit)
        return false;
    ALuint source = 0;
    if (!GenSources(1, &source, KEST_ALLOC_TAG))
        return false;
    alSourcef(source, AL_REFERENCE_DISTANCE, sound.referenceDistance);
    ReportALError(KEST_ALLOC_TAG);
    alSourcef(source, AL_MAX_DISTANCE, sound.maxDistance);
    ReportALError(KEST_ALLOC_TAG);
    alSourcei(source, AL_BUFFER, ALint(buffer->second.alBuffer));
    ReportALError(KEST_ALLOC_TAG);
    // Paired with the decrement in StopSoundSource; the limit above and the deferred buffer
    // release both rest on this count.
    ++buffer->second.sourcesUsing;
    sound.source = source;
    sound.hasSource = 1;
    ++m_Working.soundSources;
    std::map<int32_t, BufferStatisticsEntry>::iterator entry = m_Working.buffers.find(sound.bufferId);
    if (entry != m_Working.buffers.end())
        ++entry->second.sourcesPlaying;
    // Paused, not playing: OnUpdateSound then starts a fresh source by the same path as a resumed
    // one.
    sound.state = kSoundPaused;
    return true;
}

// Acts on one request per message, in the order stop, pause, play. A payload with several of them
// set has only the first carried out, because the stop and pause branches return in every case.
void AudioThreadContext::OnUpdateSound(UpdateSoundPayload* payload)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(payload->soundId);
    if (found == m_Sounds.end())
        return;
    SoundRecord& sound = found->second;
    int32_t soundId = payload->soundId;
    if (payload->stop)
    {
        if (sound.state == kSoundStopped || sound.state == kSoundFadingOut)
            return;
        // Only a sound being heard can fade; a paused one stops at once, whatever fadeTime says.
        if (payload->fadeTime > 0.0f && (sound.state == kSoundPlaying || sound.state == kSoundFadingIn))
        {
            // The tick lowers the gain and stops the sound at the end of the fade.
            sound.state = kSoundFadingOut;
            sound.fadeStart = GetEngineTicks();
            sound.fadeTime = payload->fadeTime;
            return;
        }
        // True means the record went with its pending release. No status is sent then, and
        // indexing m_Sounds would make an empty record under the id.
        if (!StopSoundSource(soundId))
            PushSoundStatus(m_Sounds[soundId]);
        return;
    }
    if (payload->pause)
    {
        if (!IsSounding(sound.state) || !sound.hasSource)
            return;
        alSourcePause(sound.source);
        if (ReportALError(KEST_ALLOC_TAG))
        {
            sound.state = kSoundPaused;
            PushSoundStatus(sound);
        }
        return;
    }
    if (!payload->play || IsSounding(sound.state))
        return;
    if (sound.state == kSoundStopped && !AttachSoundSource(sound))
        return;  // no buffer, or every slot of it in use: the play is dropped
    if (sound.state != kSoundPaused)
        return;
    bool fade = payload->fadeTime > 0.0f;
    alSourcef(sound.source, AL_GAIN, fade ? 0.0f : sound.gain);
    ReportALError(KEST_ALLOC_TAG);
    alSourcef(sound.source, AL_PITCH, sound.pitch);
    ReportALError(KEST_ALLOC_TAG);
    alSource3f(sound.source, AL_POSITION, sound.position[0], sound.position[1], sound.position[2]);
    ReportALError(KEST_ALLOC_TAG);
    // A failed start leaves the source stopped while the sound is still marked as playing; the
    // next SoundPass sees the stopped source and ends the sound, or tries again if it loops.
    if (!PlaySource(sound.source, KEST_ALLOC_TAG))
    {
        alSourceStop(sound.source);
        ReportALError(KEST_ALLOC_TAG);
    }
    if (fade)
    {
        sound.state = kSoundFadingIn;
        sound.fadeStart = GetEngineTicks();
        sound.fadeTime = payload->fadeTime;
    }
    else
    {
        sound.state = kSoundPlaying;
    }
    PushSoundStatus(sound);
}

// Stored only. SoundPass sends gain and pitch to the source of a sounding sound, so the change is
// heard from there.
void AudioThreadContext::OnSoundGain(int32_t soundId, float gain)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(soundId);
    if (found != m_Sounds.end())
        found->second.gain = gain;
}

void AudioThreadContext::OnSoundPitch(int32_t soundId, float pitch)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(soundId);
    if (found != m_Sounds.end())
        found->second.pitch = pitch;
}

void AudioThreadContext::OnSoundLooping(int32_t soundId, uint8_t looping)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(soundId);
    if (found != m_Sounds.end())
        found->second.looping = looping;
}

void AudioThreadContext::OnSoundPosition(SoundPositionPayload* payload)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(payload->soundId);
    if (found == m_Sounds.end())
        return;
    SoundRecord& sound = found->second;
    for (int i = 0; i < 3; ++i)
        sound.position[i] = payload->position[i];
    // SoundPass does not send positions, so a live source must be moved here. Without a source,
    // the stored position is used at the next play.
    if (sound.hasSource)
    {
        alSource3f(sound.source, AL_POSITION, sound.position[0], sound.position[1], sound.position[2]);
        ReportALError(KEST_ALLOC_TAG);
    }
}

// Stops the sound's source and gives it back, then settles what waited for that: a buffer marked
// for release, and the sound's own pending release. Answers true only if the record was erased,
// after which the caller must not touch it; false covers both a sound that had no source and one
// that lives on.
bool AudioThreadContext::StopSoundSource(int32_t soundId)
{
    std::map<int32_t, SoundRecord>::iterator found = m_Sounds.find(soundId);
    if (found == m_Sounds.end())
        return false;
    SoundRecord& sound = found->second;
    if (!sound.hasSource)
        return false;
    alSourceStop(sound.source);
    ReportALError(KEST_ALLOC_TAG);
    // Detached so that the buffer is no longer in use by this source when ReleaseBufferRecord
    // deletes it below.
    alSourcei(sound.source, AL_BUFFER, 0);
    ReportALError(KEST_ALLOC_TAG);
    DeleteSources(1, &sound.source, KEST_ALLOC_TAG);
    sound.hasSource = 0;
    sound.source = 0;
    if (m_Working.soundSources > 0)
        --m_Working.soundSources;
    sound.state = kSoundStopped;

    std::map<int32_t, BufferStatisticsEntry>::iterator entry = m_Working.buffers.find(sound.bufferId);
    if (entry != m_Working.buffers.end() && entry->second.sourcesPlaying > 0)
        --entry->second.sourcesPlaying;
    std::map<int32_t, BufferRecord>::iterator buffer = m_Buffers.find(sound.bufferId);
    if (buffer != m_Buffers.end())
    {
        if (buffer->second.sourcesUsing > 0)
            --buffer->second.sourcesUsing;
        if (buffer->second.sourcesUsing == 0 && buffer->second.releasePending)
            ReleaseBufferRecord(sound.bufferId);
    }
    if (sound.releasePending)
    {
        m_Sounds.erase(found);
        return true;
    }
    return false;
}

void AudioThreadContext::PushSoundStatus(const SoundRecord& sound)
{
    SoundStatus status;
    status.soundId = sound.soundId;
    status.stopped = sound.state == kSoundStopped;
    status.paused = sound.state == kSoundPaused;
    status.playing = IsSounding(sound.state);
    status.fadingIn = sound.state == kSoundFadingIn;
    status.fadingOut = sound.state == kSoundFadingOut;
    m_SoundStatusQueue.Push(status);
}

// Moves fades along, sets gain and pitch, and ends or restarts samples that have run out. Paused
// and stopped sounds are passed over.
void AudioThreadContext::SoundPass(int64_t now)
{
    std::map<int32_t, SoundRecord>::iterator it = m_Sounds.begin();
    while (it != m_Sounds.end())
    {
        int32_t soundId = it->first;
        SoundRecord& sound = it->second;
        ++it;  // the record may be erased below
        if (!IsSounding(sound.state) || !sound.hasSource)
            continue;
        bool releasePending = sound.releasePending != 0;

        float gain = sound.gain;
        float t = 1.0f;
        if (sound.state == kSoundFadingIn || sound.state == kSoundFadingOut)
        {
            // With a gain of 0.8 and a quarter of the fade done, a fade-in gives 0.2 and a
            // fade-out 0.6.
            t = FadeProgress(sound, now);
            gain = Clamp01(sound.gain * (sound.state == kSoundFadingIn ? t : 1.0f - t));
        }
        alSourcef(sound.source, AL_GAIN, gain);
        ReportALError(KEST_ALLOC_TAG);
        alSourcef(sound.source, AL_PITCH, sound.pitch);
        ReportALError(KEST_ALLOC_TAG);

        if (sound.state == kSoundFadingOut && t >= 1.0f)
        {
            if (!StopSoundSource(soundId))
                PushSoundStatus(sound);
            continue;
        }
        if (sound.state == kSoundFadingIn && t >= 1.0f)
        {
            sound.state = kSoundPlaying;
            PushSoundStatus(sound);
        }

        ALint state = 0;
        alGetSourcei(sound.source, AL_SOURCE_STATE, &state);
        ReportALError(KEST_ALLOC_TAG);
        // AL_INITIAL counts as ended too, so a source that never got going does not stay marked as
        // playing.
        if (state != AL_INITIAL && state != AL_STOPPED)
            continue;
        // A looping sound whose release is pending ends with the current run; restarting it would
        // keep its record and its source for good.
        if (!sound.looping || releasePending)
        {
            // The sample has ended.
            if (!StopSoundSource(soundId))
                PushSoundStatus(sound);
        }
        else if (!PlaySource(sound.source, KEST_ALLOC_TAG))
        {
            alSourceStop(sound.source);
            ReportALError(KEST_ALLOC_TAG);
        }
    }
}
