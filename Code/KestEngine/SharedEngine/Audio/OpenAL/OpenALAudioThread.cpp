/*
 * Moves audio work off the calling thread: the Post methods pack arguments into payloads and queue
 * them, and the worker takes them in order and makes the AL calls. A timer thread queues a tick
 * about 60 times a second; each tick refills the streams, applies their requests, frees retired
 * sources and publishes statistics. Streams, sounds and buffers are known to callers by ids handed
 * out before the worker has created anything, which works because the queue keeps its order. The
 * worker's tables need no lock, as one thread at a time dispatches commands and the destructor
 * purges them after the threads have ended.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudioThread.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

#include <cstdio>
#include <utility>

// ---------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------

namespace
{
// An empty holder gives a null pointer, so callers test the result before using it.
KestCriticalSectionBase* AsSection(const RefHolder& holder)
{
    return static_cast<KestCriticalSectionBase*>(holder.object);
}

KestEventBase* AsEvent(const RefHolder& holder)
{
    return static_cast<KestEventBase*>(holder.object);
}

ThreadServices* GetServices()
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    return factories ? factories->GetThreadServices() : nullptr;
}

// Without thread services this returns at once instead of sleeping.
void SleepMicroseconds(int32_t microseconds)
{
    ThreadServices* services = GetServices();
    if (services)
        services->Sleep(microseconds);
}

/// The timer's period: one 60th of a second in whole clock ticks, then in whole microseconds.
int32_t ComputeTickPeriod()
{
    // With a clock tick of 100 ns, 16666667.5 / 100 is cut to 166666 ticks, which are 16666.6
    // microseconds, cut again to 16666. Both steps round down, so the period is never longer than
    // a 60th of a second.
    double nsPerTick = GetEngineNanosecondsPerTick();
    int64_t ticks = int64_t(16666667.53590107 / nsPerTick);
    return int32_t(float(nsPerTick * double(ticks) / 1000.0));
}

/// Commands the queue has room for from the start.
const size_t kCommandsQueuedAhead = 1024;

int32_t TickPeriodMicroseconds()
{
    // Once per process.
    static const int32_t s_Period = ComputeTickPeriod();
    return s_Period;
}

ALenum FormatFor(const KestSoundResource& properties)
{
    // The samples are 16-bit in both cases. The choice matters beyond the data layout: OpenAL
    // places mono buffers in space, while stereo ones play without position or distance.
    return properties.m_bStereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Construction, threads and shutdown
// ---------------------------------------------------------------------------

AudioThreadContext::AudioThreadContext(OpenALAudio* audio, int threadingMode)
    : m_Audio(audio),
      m_ThreadingMode(threadingMode),
      m_bWorkerStarted(false),
      m_bTimerStarted(false),
      m_bAcceptingCommands(true),
      m_RetiredBufferCount(0),
      m_NextStreamId(0),
      m_NextBufferId(0),
      m_NextSoundId(0),
      m_bWorkerStop(0),
      m_bTimerStop(0),
      m_bSuspendAckPending(0),
      m_OneSecondTicks(0),
      m_SfxMemoryUsage(0),
      m_LiveSources(0),
      m_LiveBuffers(0)
{
    // In the unit of GetEngineTicks, so it compares directly with differences of retire times. A
    // clock tick of 100 ns gives 10000000.
    m_OneSecondTicks = int64_t(1000000000.0 / GetEngineNanosecondsPerTick());
    // A worker held up on a busy machine falls behind the timer's ticks by a few seconds'
    // worth before its queue grows: the ticks of a frame take no heap memory.
    m_CommandQueue.Reserve(kCommandsQueuedAhead);
}

// The order matters: the threads end first, so nothing else touches the queue or the tables, then
// leftover commands are released, then the AL objects are deleted. PurgeTables makes AL calls, so
// the OpenAL context must still be current here. The events go last because the threads signal
// them on their way out.
AudioThreadContext::~AudioThreadContext()
{
    StopThreads();
    // From now on PostAudioCommand releases a payload instead of queueing it, so the drain below
    // comes to an end.
    m_bAcceptingCommands.store(false);
    // Commands the worker never took: their payloads (readers, sample bytes) go here.
    AudioCommand command;
    while (m_CommandQueue.TryPop(command))
        ReleaseAudioPayload(command.payload);
    PurgeTables();
    if (m_StatisticsLock.object)
        DestroyCriticalSectionFor(&m_StatisticsLock);
    if (m_SuspendAck.object)
        DestroyEventFor(&m_SuspendAck);
    if (m_WorkerFinished.object)
        DestroyEventFor(&m_WorkerFinished);
    if (m_TimerFinished.object)
        DestroyEventFor(&m_TimerFinished);
    m_StatisticsLock.Unlink(kRefStrong);
    m_SuspendAck.Unlink(kRefStrong);
    m_WorkerFinished.Unlink(kRefStrong);
    m_TimerFinished.Unlink(kRefStrong);
    m_WorkerThread.Unlink(kRefStrong);
    m_TimerThread.Unlink(kRefStrong);
}

// Creates the lock and events in both modes, but the threads only in threaded mode. Each event
// exists before the thread that signals it. Answers false when a thread could not be started; the
// synchronous mode answers true.
bool AudioThreadContext::StartThreads()
{
    CreateCriticalSectionFor(KEST_ALLOC_TAG, &m_StatisticsLock);
    m_bSuspendAckPending.store(0);
    CreateEventFor(KEST_ALLOC_TAG, &m_SuspendAck);
    m_bWorkerStop.store(0);
    CreateEventFor(KEST_ALLOC_TAG, &m_WorkerFinished);
    bool ok = true;
    ThreadServices* services = GetServices();
    if (m_ThreadingMode == kAudioThreadingThreaded)
    {
        // The finished event is a condition for starting, since StopThreads relies on it to learn
        // that the loop has ended.
        if (services && m_WorkerFinished.object &&
            services->CreateThread(KEST_ALLOC_TAG, AudioWorkerThread, this, 3, &m_WorkerThread))
            m_bWorkerStarted = true;
        else
        {
            LogError("OpenALAudio: the audio worker thread did not start");
            ok = false;
        }
    }
    m_bTimerStop.store(0);
    CreateEventFor(KEST_ALLOC_TAG, &m_TimerFinished);
    // No timer without a worker: its ticks would pile up in a queue nobody empties.
    if (m_ThreadingMode == kAudioThreadingThreaded && m_bWorkerStarted)
    {
        if (services && m_TimerFinished.object &&
            services->CreateThread(KEST_ALLOC_TAG, AudioTimerThread, this, 4, &m_TimerThread))
            m_bTimerStarted = true;
        else
        {
            LogError("OpenALAudio: the audio timer thread did not start");
            ok = false;
        }
    }
    return ok;
}

// Does nothing when no thread is running, so the destructor can call it again after an explicit
// stop. Commands still queued are left for the destructor to release.
void AudioThreadContext::StopThreads()
{
    if (!m_bWorkerStarted && !m_bTimerStarted)
        return;
    // Both flags are set before the exit command is pushed. The command only wakes a worker
    // blocked in Pop; it is the flag that makes the worker leave, at whichever command it takes
    // next. A worker held in OnSuspend sees the same flag and gets out of its wait.
    m_bTimerStop.store(1);
    m_bWorkerStop.store(1);
    m_CommandQueue.Push(AudioCommand{kAudioCommandExitWorker, nullptr});
    // Only threads that started are waited for: a missing one would never signal.
    if (m_bWorkerStarted && AsEvent(m_WorkerFinished))
        AsEvent(m_WorkerFinished)->Wait();
    if (m_bTimerStarted && AsEvent(m_TimerFinished))
        AsEvent(m_TimerFinished)->Wait();
    // Both have left their loops; joined, they have also left the engine's thread bookkeeping.
    JoinThreadFor(&m_WorkerThread);
    JoinThreadFor(&m_TimerThread);
    m_bWorkerStarted = false;
    m_bTimerStarted = false;
}

int AudioThreadContext::AudioWorkerThread(void* argument)
{
    // The argument is the context that StartThreads passed to CreateThread.
    return static_cast<AudioThreadContext*>(argument)->WorkerLoop();
}

int AudioThreadContext::AudioTimerThread(void* argument)
{
    return static_cast<AudioThreadContext*>(argument)->TimerLoop();
}

// Sleeps in Pop until a command arrives, so an idle worker uses no processor time. The loop ends
// on the stop flag, on the exit command or when Pop answers false, and the finished event is
// signalled in each case.
int AudioThreadContext::WorkerLoop()
{
    for (;;)
    {
        AudioCommand command;
        if (!m_CommandQueue.Pop(command))
            break;
        // The exchange reads and clears the flag in one step. Commands behind this one stay in the
        // queue.
        if (m_bWorkerStop.exchange(0))
        {
            // The command taken with the stop flag set is not executed.
            ReleaseAudioPayload(command.payload);
            break;
        }
        if (DispatchAudioCommand(command))
            break;
    }
    if (AsEvent(m_WorkerFinished))
        AsEvent(m_WorkerFinished)->Signal();
    return 0;
}

// Posts ticks but makes no AL call itself. The period is slept after each post, so the real rate
// lies slightly below 60 a second.
int AudioThreadContext::TimerLoop()
{
    int32_t period = TickPeriodMicroseconds();
    while (!m_bTimerStop.load())
    {
        // No ticks are posted during a suspension, because the worker is not taking commands and
        // they would only collect. The flag is looked at every 15 ms, so ticking starts again
        // within about that time.
        while (m_Audio->IsSuspended() && !m_bTimerStop.load())
            SleepMicroseconds(15000);
        // The wait above also ends on a stop request, and then no further tick may be posted.
        if (m_bTimerStop.load())
            break;
        PostTick();
        SleepMicroseconds(period);
    }
    m_bTimerStop.store(0);
    if (AsEvent(m_TimerFinished))
        AsEvent(m_TimerFinished)->Signal();
    return 0;
}

// Takes over the payload whether or not the command is queued, so a caller must not touch it
// afterwards. Can be called from any thread that posts, including the timer.
void AudioThreadContext::PostAudioCommand(uint32_t kind, AudioCommandPayload* payload)
{
    if (!m_bAcceptingCommands.load())
    {
        ReleaseAudioPayload(payload);
        return;
    }
    m_CommandQueue.Push(AudioCommand{kind, payload});
}

// Runs on the calling thread what the worker would otherwise run, and answers how many commands
// were taken, skipped ones included. With a worker running it answers 0 and leaves the queue
// alone, since two threads must not dispatch into the same tables.
int AudioThreadContext::RunPendingCommands()
{
    if (m_bWorkerStarted)
        return 0;
    int count = 0;
    AudioCommand command;
    while (m_CommandQueue.TryPop(command))
    {
        ++count;
        // Suspension needs a worker to wait on; without one there is nothing to hold.
        if (command.kind == kAudioCommandSuspend || command.kind == kAudioCommandExitWorker)
        {
            // OnSuspend would sleep on the calling thread for as long as the suspended flag is
            // set, and the caller could then never clear it.
            ReleaseAudioPayload(command.payload);
            continue;
        }
        DispatchAudioCommand(command);
    }
    return count;
}

// Blocks until the worker has paused the sources. Commands queued earlier run first, so the wait
// lasts as long as they take. The caller must have set the suspended flag before, or the worker
// resumes straight away.
void AudioThreadContext::Suspend()
{
    if (m_ThreadingMode != kAudioThreadingThreaded || !m_bWorkerStarted || !AsEvent(m_SuspendAck))
        return;
    // Set before the post: a worker that is already holding the sources answers this flag from its
    // wait loop without reaching the new command.
    m_bSuspendAckPending.store(1);
    PostAudioCommand(kAudioCommandSuspend, nullptr);
    AsEvent(m_SuspendAck)->Wait();
}

// Copies the snapshot made at the start of the latest tick, not m_Working, which the worker
// changes without a lock. Before StartThreads there is no lock yet and the copy is made without
// one.
void AudioThreadContext::CopyPublishedStatistics(AudioStatistics& out)
{
    KestCriticalSectionBase* lock = AsSection(m_StatisticsLock);
    if (lock)
        lock->Lock();
    out = m_Published;
    if (lock)
        lock->Unlock();
}

// ---------------------------------------------------------------------------
// [SECTION] Posting operations
// ---------------------------------------------------------------------------

int32_t AudioThreadContext::PostStartStream(KestStrongRef<KestAudioReader>& reader, const KestSoundResource& properties,
                                            bool stop, bool pause, bool play)
{
    StartStreamPayload* payload = new StartStreamPayload;
    // The reader changes hands here: from now on only the worker touches it.
    payload->reader = reader.Get();
    reader.Reset();
    payload->format = FormatFor(properties);
    payload->frequency = properties.m_Frequency;
    // The id is handed out here, before any AL object exists. The caller can post a gain or a stop
    // for it right away, because those commands queue up behind the start.
    payload->streamId = m_NextStreamId.fetch_add(1);
    payload->stop = stop;
    payload->pause = pause;
    payload->play = play;
    // Copied before the post: once queued, the payload belongs to the worker and may already be
    // deleted when the post returns.
    int32_t id = payload->streamId;
    PostAudioCommand(kAudioCommandStartStream, payload);
    return id;
}

void AudioThreadContext::PostStopStream(int32_t streamId)
{
    AudioIdPayload* payload = new AudioIdPayload;
    payload->id = streamId;
    PostAudioCommand(kAudioCommandStopStream, payload);
}

void AudioThreadContext::PostStreamRequests(int32_t streamId, bool stop, bool pause, bool play)
{
    StreamRequestsPayload* payload = new StreamRequestsPayload;
    payload->streamId = streamId;
    payload->stop = stop;
    payload->pause = pause;
    payload->play = play;
    PostAudioCommand(kAudioCommandStreamRequests, payload);
}

void AudioThreadContext::PostStreamGain(int32_t streamId, float gain)
{
    AudioFloatPayload* payload = new AudioFloatPayload;
    payload->id = streamId;
    payload->value = gain;
    PostAudioCommand(kAudioCommandStreamGain, payload);
}

int32_t AudioThreadContext::PostBufferData(const KestSoundResource& properties, std::vector<uint8_t>& data,
                                           int32_t byteSize, int32_t sourceLimit)
{
    BufferDataPayload* payload = new BufferDataPayload;
    payload->format = FormatFor(properties);
    payload->frequency = properties.m_Frequency;
    payload->byteSize = byteSize;
    payload->sourceLimit = sourceLimit;
    payload->bufferId = m_NextBufferId.fetch_add(1);
    // The swap moves the sample bytes without copying them and leaves the caller's vector empty.
    payload->data.swap(data);
    // Keeps alBufferData from reading past the data: a byteSize of 5000 with 4096 bytes present
    // becomes 4096.
    if (payload->byteSize > int32_t(payload->data.size()))
        payload->byteSize = int32_t(payload->data.size());
    int32_t id = payload->bufferId;
    PostAudioCommand(kAudioCommandBufferData, payload);
    return id;
}

void AudioThreadContext::PostReleaseBuffer(int32_t bufferId)
{
    AudioIdPayload* payload = new AudioIdPayload;
    payload->id = bufferId;
    PostAudioCommand(kAudioCommandReleaseBuffer, payload);
}

// Null requests or a null position are taken as zeros. The answered id names the sound in later
// posts, even before the worker has started it.
int32_t AudioThreadContext::PostStartSound(int32_t bufferId, const uint8_t requests[3], int32_t reserved, float pitch,
                                           bool looping, const float position[3], float referenceDistance,
                                           float maxDistance)
{
    StartSoundPayload* payload = new StartSoundPayload;
    payload->bufferId = bufferId;
    payload->soundId = m_NextSoundId.fetch_add(1);
    for (int i = 0; i < 3; ++i)
    {
        payload->requests[i] = requests ? requests[i] : 0;
        payload->position[i] = position ? position[i] : 0.0f;
    }
    payload->reserved = reserved;
    payload->pitch = pitch;
    payload->looping = looping;
    payload->referenceDistance = referenceDistance;
    payload->maxDistance = maxDistance;
    payload->releaseAtOnce = 0;
    int32_t id = payload->soundId;
    PostAudioCommand(kAudioCommandStartSound, payload);
    return id;
}

void AudioThreadContext::PostReleaseSound(int32_t soundId)
{
    AudioIdPayload* payload = new AudioIdPayload;
    payload->id = soundId;
    PostAudioCommand(kAudioCommandReleaseSound, payload);
}

void AudioThreadContext::PostUpdateSound(int32_t soundId, bool stop, bool pause, bool play, float fadeTime)
{
    UpdateSoundPayload* payload = new UpdateSoundPayload;
    payload->soundId = soundId;
    payload->stop = stop;
    payload->pause = pause;
    payload->play = play;
    payload->fadeTime = fadeTime;
    PostAudioCommand(kAudioCommandUpdateSound, payload);
}

void AudioThreadContext::PostSoundGain(int32_t soundId, float gain)
{
    AudioFloatPayload* payload = new AudioFloatPayload;
    payload->id = soundId;
    payload->value = gain;
    PostAudioCommand(kAudioCommandSoundGain, payload);
}

void AudioThreadContext::PostSoundPitch(int32_t soundId, float pitch)
{
    AudioFloatPayload* payload = new AudioFloatPayload;
    payload->id = soundId;
    payload->value = pitch;
    PostAudioCommand(kAudioCommandSoundPitch, payload);
}

// Unlike PostStartSound, this needs a position that is not null.
void AudioThreadContext::PostSoundPosition(int32_t soundId, const float position[3])
{
    SoundPositionPayload* payload = new SoundPositionPayload;
    payload->soundId = soundId;
    for (int i = 0; i < 3; ++i)
        payload->position[i] = position[i];
    PostAudioCommand(kAudioCommandSoundPosition, payload);
}

void AudioThreadContext::PostSoundLooping(int32_t soundId, bool looping)
{
    SoundLoopingPayload* payload = new SoundLoopingPayload;
    payload->soundId = soundId;
    payload->looping = looping;
    PostAudioCommand(kAudioCommandSoundLooping, payload);
}

// Collapses a burst of calls into one command: three listeners set before the worker gets to it
// cost one queue entry, and the last one is applied. All three vectors must be non-null.
void AudioThreadContext::PostListener(const float position[3], const float forward[3], const float up[3])
{
    // Stored before the pending flag is tested. The other way round, the worker could take the
    // waiting command and read the old values in between, and the new ones would never be applied.
    StoreNewestListener(position, forward, up);
    // One post in the queue at a time: while it waits, the worker will read what was just
    // stored when it takes it.
    if (m_ListenerPost.pending.exchange(true))
        return;
    PostAudioCommand(kAudioCommandListener, &m_ListenerPost);
}

void AudioThreadContext::StoreNewestListener(const float position[3], const float forward[3], const float up[3])
{
    // A spin lock: exchange answers the former value, so the loop ends for the thread that found
    // it false. It is held only for the copy of nine floats, which keeps the wait short.
    while (m_NewestListenerLock.exchange(true))
    {
    }
    for (int i = 0; i < 3; ++i)
    {
        m_NewestListener.position[i] = position[i];
        m_NewestListener.forward[i] = forward[i];
        m_NewestListener.up[i] = up[i];
    }
    m_NewestListenerLock.store(false);
}

void AudioThreadContext::LoadNewestListener(ListenerPayload* out)
{
    // The same lock as in StoreNewestListener, so the worker never sees a position from one call
    // mixed with an orientation from another.
    while (m_NewestListenerLock.exchange(true))
    {
    }
    for (int i = 0; i < 3; ++i)
    {
        out->position[i] = m_NewestListener.position[i];
        out->forward[i] = m_NewestListener.forward[i];
        out->up[i] = m_NewestListener.up[i];
    }
    m_NewestListenerLock.store(false);
}

// ---------------------------------------------------------------------------
// [SECTION] Dispatch and error report
// ---------------------------------------------------------------------------

bool AudioThreadContext::DispatchAudioCommand(const AudioCommand& command)
{
    // Runs one command and then releases its payload, so the handlers must not keep a pointer to
    // it. Answers true only for the exit command, which ends the worker's loop.
    AudioCommandPayload* payload = command.payload;
    switch (command.kind)
    {
    case kAudioCommandStartStream:
        OnStartStream(static_cast<StartStreamPayload*>(payload));
        break;
    case kAudioCommandStopStream:
        OnStopStream(static_cast<AudioIdPayload*>(payload)->id);
        break;
    case kAudioCommandStreamRequests:
    {
        StreamRequestsPayload* requests = static_cast<StreamRequestsPayload*>(payload);
        // An unknown id is ignored: the stream may have been stopped already, or its start may
        // have failed for lack of AL objects.
        std::map<int32_t, StreamRecord*>::iterator found = m_Streams.find(requests->streamId);
        if (found != m_Streams.end())
        {
            // The new requests replace all three earlier ones, and nothing happens to the source
            // until the next Tick acts on them.
            found->second->stopRequest = requests->stop;
            found->second->pauseRequest = requests->pause;
            found->second->playRequest = requests->play;
        }
        break;
    }
    case kAudioCommandStreamGain:
    {
        // Only stored here; Tick sets it on the source.
        AudioFloatPayload* gain = static_cast<AudioFloatPayload*>(payload);
        std::map<int32_t, StreamRecord*>::iterator found = m_Streams.find(gain->id);
        if (found != m_Streams.end())
            found->second->gain = gain->value;
        break;
    }
    case kAudioCommandBufferData:
        OnBufferData(static_cast<BufferDataPayload*>(payload));
        break;
    case kAudioCommandReleaseBuffer:
        OnReleaseBuffer(static_cast<AudioIdPayload*>(payload)->id);
        break;
    case kAudioCommandStartSound:
        OnStartSound(static_cast<StartSoundPayload*>(payload));
        break;
    case kAudioCommandReleaseSound:
        OnReleaseSound(static_cast<AudioIdPayload*>(payload)->id);
        break;
    case kAudioCommandUpdateSound:
        OnUpdateSound(static_cast<UpdateSoundPayload*>(payload));
        break;
    case kAudioCommandSoundGain:
        OnSoundGain(static_cast<AudioFloatPayload*>(payload)->id, static_cast<AudioFloatPayload*>(payload)->value);
        break;
    case kAudioCommandSoundPitch:
        OnSoundPitch(static_cast<AudioFloatPayload*>(payload)->id, static_cast<AudioFloatPayload*>(payload)->value);
        break;
    case kAudioCommandSoundPosition:
        OnSoundPosition(static_cast<SoundPositionPayload*>(payload));
        break;
    case kAudioCommandSoundLooping:
        OnSoundLooping(static_cast<SoundLoopingPayload*>(payload)->soundId,
                       static_cast<SoundLoopingPayload*>(payload)->looping);
        break;
    case kAudioCommandListener:
        // This payload is a member of the context that is reused for every listener post, not one
        // allocated for the command, so it is recognised by its address. The early return keeps it
        // from being released twice.
        if (payload == &m_ListenerPost)
        {
            // No longer pending before the newest listener is read: one stored from now on
            // posts again, so the last listener set is always the one applied.
            ReleaseAudioPayload(payload);
            ListenerPayload newest;
            LoadNewestListener(&newest);
            OnListener(&newest);
            return false;
        }
        OnListener(static_cast<ListenerPayload*>(payload));
        break;
    case kAudioCommandTick:
        Tick();
        break;
    case kAudioCommandExitWorker:
        ReleaseAudioPayload(payload);
        return true;
    case kAudioCommandSuspend:
        OnSuspend();
        break;
    default:
        // The payload of an unknown command is still released below.
        KestLog(3, "OpenALAudio: unknown audio command %u", command.kind);
        break;
    }
    ReleaseAudioPayload(payload);
    return false;
}

// Answers true when there is no error. Given AL_NO_ERROR it asks OpenAL, which also clears the
// error; any other code is reported as it is. OpenAL keeps only the first error until it is read,
// so the callers check after each AL call to have the location match the failing one.
bool AudioThreadContext::ReportALError(const char* location, ALenum code)
{
    if (code == AL_NO_ERROR)
        code = alGetError();
    if (code == AL_NO_ERROR)
        return true;
    const char* format;
    switch (code)
    {
    case AL_INVALID_NAME:
        format = "OpenAL is reporting invalid name : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    case AL_INVALID_ENUM:
        format = "OpenAL is reporting invalid enum : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    case AL_INVALID_VALUE:
        format = "OpenAL is reporting invalid value : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    case AL_INVALID_OPERATION:
        format = "OpenAL is reporting invalid operation : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    case AL_OUT_OF_MEMORY:
        format = "OpenAL is reporting no memory left : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    default:
        format = "Unknown AL error : %d (from %s) [Sources: %d Buffers: %d]\n";
        break;
    }
    char text[2048];
    std::snprintf(text, sizeof(text), format, int(code), location ? location : "", int(m_LiveSources.load()),
                  int(m_LiveBuffers.load()));
    std::fputs(text, stdout);
    std::fflush(stdout);
    return false;
}

// The count goes up only on success, when the names really exist. On failure OpenAL creates none
// of them, so there is nothing to delete.
bool AudioThreadContext::GenSources(int count, ALuint* out, const char* location)
{
    alGenSources(count, out);
    if (!ReportALError(location))
        return false;
    m_LiveSources.fetch_add(count);
    return true;
}

void AudioThreadContext::DeleteSources(int count, const ALuint* sources, const char* location)
{
    alDeleteSources(count, sources);
    if (ReportALError(location))
        m_LiveSources.fetch_sub(count);
}

bool AudioThreadContext::GenBuffers(int count, ALuint* out, const char* location)
{
    alGenBuffers(count, out);
    if (!ReportALError(location))
        return false;
    m_LiveBuffers.fetch_add(count);
    return true;
}

// OpenAL refuses to delete a buffer that is still attached to a source. Callers therefore detach
// or delete the source first, and after a refusal the count stays as it was.
void AudioThreadContext::DeleteBuffers(int count, const ALuint* buffers, const char* location)
{
    alDeleteBuffers(count, buffers);
    if (ReportALError(location))
        m_LiveBuffers.fetch_sub(count);
}

bool AudioThreadContext::PlaySource(ALuint source, const char* location)
{
    alSourcePlay(source);
    if (!ReportALError(location))
        return false;
    // Only successful starts are counted. The frame number is a lone value with no other data
    // depending on it, so a relaxed load is enough; m_Working belongs to the dispatching thread.
    PlayCountHistory(m_Working, m_FrameNumber.load(std::memory_order_relaxed));
    return true;
}

// Entry 0 holds the newest frame that had a play. Two plays in frame 7 and one in frame 9 leave
// {9, 1} first and {7, 2} second; frame 8 gets no entry.
void PlayCountHistory(AudioStatistics& record, int32_t frame)
{
    PlayCountEntry* history = record.playHistory;
    if (history[0].frame == frame)
    {
        ++history[0].plays;
        return;
    }
    // Shifts from the end towards the front so that no entry is overwritten before it has been
    // copied. The oldest one drops out.
    for (int i = kPlayCountHistoryLength - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0].frame = frame;
    history[0].plays = 1;
}

void AudioThreadContext::OnListener(ListenerPayload* payload)
{
    // The game is flat: the listener stands in the plane z = 0 whatever it was given.
    alListener3f(AL_POSITION, payload->position[0], payload->position[1], 0.0f);
    ReportALError(KEST_ALLOC_TAG);
    // AL_ORIENTATION takes six floats, forward first and then up. Unlike the position, these keep
    // their z.
    float orientation[6] = {payload->forward[0], payload->forward[1], payload->forward[2],
                            payload->up[0],      payload->up[1],      payload->up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportALError(KEST_ALLOC_TAG);
}

// ---------------------------------------------------------------------------
// [SECTION] Streams
// ---------------------------------------------------------------------------

int AudioThreadContext::StreamRefillCount(int32_t queued, bool playingOrRequested)
{
    // The emptier the queue, the more buffers are decoded in one tick: 8 below a tenth of
    // kStreamBufferCount, 6 below a fifth, otherwise 4. FillStreamBuffers still stops when the
    // ring is full. A stream that neither plays nor is about to is not refilled.
    if (!playingOrRequested)
        return 0;
    float ratio = float(queued) / float(kStreamBufferCount);
    if (ratio < 0.1f)
        return 8;
    if (ratio < 0.2f)
        return 6;
    return 4;
}

int AudioThreadContext::StreamUnqueueCount(int32_t queued, int32_t processed)
{
    // Leaves at least 10 played buffers on the source. With 30 queued and 14 processed, the limits
    // are 20 and 4, so 4 are taken back; with 10 or fewer processed, none are. The result never
    // exceeds the processed count, beyond which OpenAL would refuse to unqueue.
    int32_t a = queued - 10 > 0 ? queued - 10 : 0;
    int32_t b = processed - 10 > 0 ? processed - 10 : 0;
    return a < b ? a : b;
}

// Creates the AL objects and decodes the first buffers, but does not play: the requests are stored
// and the next Tick acts on them. If the buffers or the source cannot be created, what was made is
// undone and no stream is entered; the reader then goes away with the payload.
void AudioThreadContext::OnStartStream(StartStreamPayload* payload)
{
    StreamRecord* stream = new StreamRecord;
    if (!GenBuffers(kStreamBufferCount, stream->buffers, KEST_ALLOC_TAG))
    {
        delete stream;
        return;
    }
    if (!GenSources(1, &stream->source, KEST_ALLOC_TAG))
    {
        DeleteBuffers(kStreamBufferCount, stream->buffers, KEST_ALLOC_TAG);
        delete stream;
        return;
    }
    stream->reader = payload->reader.Get();
    payload->reader.Reset();
    stream->format = payload->format;
    stream->frequency = payload->frequency;
    stream->streamId = payload->streamId;
    stream->stopRequest = payload->stop;
    stream->pauseRequest = payload->pause;
    stream->playRequest = payload->play;
    stream->gain = m_Audio->GetMusicVolume();
    stream->state = kStreamStopped;

    // Together with the zero rolloff and the listener-relative mode below, this fixes the stream
    // at the listener, so music neither fades nor pans as the listener moves.
    alSource3f(stream->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    ReportALError(KEST_ALLOC_TAG);
    alSource3f(stream->source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    ReportALError(KEST_ALLOC_TAG);
    alSource3f(stream->source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    ReportALError(KEST_ALLOC_TAG);
    alSourcef(stream->source, AL_ROLLOFF_FACTOR, 0.0f);
    ReportALError(KEST_ALLOC_TAG);
    alSourcei(stream->source, AL_SOURCE_RELATIVE, AL_TRUE);
    ReportALError(KEST_ALLOC_TAG);

    // Filled before the stream enters the table, so the source has data queued when Tick first
    // plays it.
    FillStreamBuffers(stream, kStreamFirstFill);

    // A stream already using this id is retired first; overwriting its entry would lose its record
    // and its AL objects.
    std::map<int32_t, StreamRecord*>::iterator existing = m_Streams.find(stream->streamId);
    if (existing != m_Streams.end())
    {
        OnStopStream(stream->streamId);
    }
    m_Streams[stream->streamId] = stream;
}

// Stops the source at once but keeps it and its buffers for a second in the retired list, where
// ReclaimRetiredSources deletes them. The record itself goes now. An unknown id does nothing.
void AudioThreadContext::OnStopStream(int32_t streamId)
{
    std::map<int32_t, StreamRecord*>::iterator found = m_Streams.find(streamId);
    if (found == m_Streams.end())
        return;
    StreamRecord* stream = found->second;
    alSourceStop(stream->source);
    ReportALError(KEST_ALLOC_TAG);
    RetiredSource retired;
    retired.source = stream->source;
    // The names are copied out because the record that holds them is deleted below.
    retired.buffers.assign(stream->buffers, stream->buffers + kStreamBufferCount);
    retired.retireTime = GetEngineTicks();
    m_RetiredSources.push_back(retired);
    m_RetiredBufferCount += kStreamBufferCount;
    m_Streams.erase(found);
    delete stream;
}

// Treats the stream's buffers as a ring: played ones are taken back at readIndex, then up to count
// new ones are decoded at writeIndex and queued. The counter queued covers everything on the
// source, played or not, so it has to follow each unqueue and each fill.
void AudioThreadContext::FillStreamBuffers(StreamRecord* stream, int count)
{
    ALint processed = 0;
    alGetSourcei(stream->source, AL_BUFFERS_PROCESSED, &processed);
    ReportALError(KEST_ALLOC_TAG);
    int unqueue = StreamUnqueueCount(stream->queued, processed);
    for (int i = 0; i < unqueue; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(stream->source, 1, &buffer);
        if (!ReportALError(KEST_ALLOC_TAG))
            break;
        // OpenAL gives buffers back in the order they were queued, so the one just returned is the
        // one at readIndex.
        stream->ring[stream->readIndex].filled = 0;
        stream->readIndex = (stream->readIndex + 1) % kStreamBufferCount;
        --stream->queued;
    }

    int firstWrite = stream->writeIndex;
    int filled = 0;
    // The limit on queued keeps writeIndex from reaching a buffer that is still on the source,
    // whose data may not be replaced.
    for (int i = 0; i < count && stream->queued <= kStreamBufferCount - 1; ++i)
    {
        // Read loops at the end of the data, so a stream goes on until it is stopped. A missing
        // reader or a negative answer gives an empty buffer.
        int bytes = stream->reader ? stream->reader->Read(m_Scratch, kStreamBufferBytes, true) : 0;
        if (bytes < 0)
            bytes = 0;
        ALuint buffer = stream->buffers[stream->writeIndex];
        // OpenAL copies the data, so the one scratch area can serve every buffer of every stream.
        alBufferData(buffer, stream->format, m_Scratch, bytes, stream->frequency);
        ReportALError(KEST_ALLOC_TAG);
        stream->ring[stream->writeIndex].buffer = buffer;
        stream->ring[stream->writeIndex].filled = 1;
        stream->writeIndex = (stream->writeIndex + 1) % kStreamBufferCount;
        ++stream->queued;
        ++filled;
    }
    if (filled == 0)
        return;
    // alSourceQueueBuffers needs its names next to each other in memory, so a run that wraps is
    // queued in two parts. In a ring of 32, four buffers written from index 30 go in as 30 and 31,
    // then as 0 and 1. The order must match the ring, or readIndex would point at the wrong buffer
    // later.
    int firstRun = filled < kStreamBufferCount - firstWrite ? filled : kStreamBufferCount - firstWrite;
    alSourceQueueBuffers(stream->source, firstRun, &stream->buffers[firstWrite]);
    ReportALError(KEST_ALLOC_TAG);
    if (filled > firstRun)
    {
        alSourceQueueBuffers(stream->source, filled - firstRun, &stream->buffers[0]);
        ReportALError(KEST_ALLOC_TAG);
    }
}

// Exactly one flag is set for a stopped, paused or playing stream. The record is copied into the
// status, so the receiver never touches worker data.
void AudioThreadContext::PushStreamStatus(const StreamRecord* stream)
{
    StreamStatus status;
    status.streamId = stream->streamId;
    status.stopped = stream->state == kStreamStopped;
    status.paused = stream->state == kStreamPaused;
    status.playing = stream->state == kStreamPlaying;
    m_StreamStatusQueue.Push(status);
}

// Sources are retired in time order, so the scan stops at the first one younger than a second. For
// retire times of 0, 0.4 and 1.2 seconds and a current time of 1.5, the first two go and the third
// stays.
void AudioThreadContext::ReclaimRetiredSources(int64_t now)
{
    size_t done = 0;
    while (done < m_RetiredSources.size() && now - m_RetiredSources[done].retireTime >= m_OneSecondTicks)
    {
        RetiredSource& retired = m_RetiredSources[done];
        ALint state = 0;
        alGetSourcei(retired.source, AL_SOURCE_STATE, &state);
        ReportALError(KEST_ALLOC_TAG);
        // Detaches the whole queue from the source; its buffers could not be deleted otherwise.
        alSourcei(retired.source, AL_BUFFER, 0);
        ReportALError(KEST_ALLOC_TAG);
        alSourceRewind(retired.source);
        ReportALError(KEST_ALLOC_TAG);
        DeleteSources(1, &retired.source, KEST_ALLOC_TAG);
        // The address of the first element may be taken only when there is one.
        if (!retired.buffers.empty())
            DeleteBuffers(int(retired.buffers.size()), &retired.buffers[0], KEST_ALLOC_TAG);
        m_RetiredBufferCount -= int32_t(retired.buffers.size());
        ++done;
    }
    if (done)
        m_RetiredSources.erase(m_RetiredSources.begin(), m_RetiredSources.begin() + long(done));
}

// One round of regular work: publish the last round's statistics, free old sources, then for each
// stream set the gain, refill and apply requests, and finally handle the sounds. Refilling comes
// before the play decision, so a source about to start has fresh data.
void AudioThreadContext::Tick()
{
    int64_t now = GetEngineTicks();

    KestCriticalSectionBase* lock = AsSection(m_StatisticsLock);
    if (lock)
        lock->Lock();
    // Copied before this tick changes anything, so readers see the figures of a finished tick. The
    // lock covers only this copy.
    m_Published = m_Working;
    if (lock)
        lock->Unlock();
    // Every stream's entry is written again below and those of streams gone are erased after:
    // the entries are kept rather than cleared, so a steady tick allocates nothing.
    m_Working.streamCount = 0;
    m_Working.streamBuffers = 0;
    m_Working.queuedStreamBuffers = 0;
    ++m_Working.ticks;

    ReclaimRetiredSources(now);

    for (std::map<int32_t, StreamRecord*>::iterator it = m_Streams.begin(); it != m_Streams.end(); ++it)
    {
        StreamRecord* stream = it->second;
        // Read once before the refill. The decisions below compare what OpenAL really does with
        // what the record says.
        ALint alState = 0;
        alGetSourcei(stream->source, AL_SOURCE_STATE, &alState);
        ReportALError(KEST_ALLOC_TAG);
        alSourcef(stream->source, AL_GAIN, stream->gain);
        ReportALError(KEST_ALLOC_TAG);

        int refill = StreamRefillCount(stream->queued, stream->state == kStreamPlaying || stream->playRequest);
        FillStreamBuffers(stream, refill);

        int32_t before = stream->state;
        if (alState == AL_PLAYING)
        {
            // A pause is tested before a stop, so it wins when both are requested in the same
            // tick. The state tests also bring back into line a source that plays although its
            // record says paused or stopped.
            if (stream->state == kStreamPaused || stream->pauseRequest)
            {
                alSourcePause(stream->source);
                ReportALError(KEST_ALLOC_TAG);
                stream->state = kStreamPaused;
            }
            else if (stream->state == kStreamStopped || stream->stopRequest)
            {
                alSourceStop(stream->source);
                ReportALError(KEST_ALLOC_TAG);
                if (stream->reader)
                    stream->reader->Rewind();
                stream->state = kStreamStopped;
            }
        }
        else if (stream->state == kStreamPlaying || stream->playRequest)
        {
            // Also restarts a source that ran dry.
            PlaySource(stream->source, KEST_ALLOC_TAG);
            stream->state = kStreamPlaying;
        }
        // Requests are used up and a status is sent only when the state changes. A source that ran
        // dry and was restarted was kStreamPlaying before and after, so nothing is reported for
        // it.
        if (stream->state != before)
        {
            stream->stopRequest = 0;
            stream->pauseRequest = 0;
            stream->playRequest = 0;
            PushStreamStatus(stream);
        }

        StreamStatisticsEntry entry = {stream->streamId, 1, kStreamBufferCount, stream->queued};
        // Overwrites the stream's entry from the last tick, or adds one for a new stream.
        m_Working.streams[stream->streamId] = entry;
        ++m_Working.streamCount;
        m_Working.streamBuffers += kStreamBufferCount;
        m_Working.queuedStreamBuffers += uint32_t(stream->queued);
    }
    // Both maps are in id order: one walk finds the entries of streams gone.
    std::map<int32_t, StreamRecord*>::const_iterator live = m_Streams.begin();
    // With streams 2 and 5 and entries 1, 2, 3 and 5, entries 1 and 3 are erased: live stands on 2
    // for the first and has moved on to 5 for the second. The erase answers the next entry, so the
    // loop itself does not advance.
    for (std::map<int32_t, StreamStatisticsEntry>::iterator entry = m_Working.streams.begin();
         entry != m_Working.streams.end();)
    {
        while (live != m_Streams.end() && live->first < entry->first)
            ++live;
        if (live == m_Streams.end() || live->first != entry->first)
            entry = m_Working.streams.erase(entry);
        else
            ++entry;
    }

    SoundPass(now);
}

// ---------------------------------------------------------------------------
// [SECTION] Suspension
// ---------------------------------------------------------------------------

void AudioThreadContext::OnSuspend()
{
    // The sources are paused before the signal, because the caller of Suspend goes on as soon as
    // it arrives and relies on silence.
    PauseAllSources();
    // The exchange makes sure each Suspend gets one signal; a second one would let a later Suspend
    // return too early.
    if (m_bSuspendAckPending.exchange(0) && AsEvent(m_SuspendAck))
        AsEvent(m_SuspendAck)->Signal();
    // A shutdown during an interruption must still get through.
    while (m_Audio->IsSuspended() && !m_bWorkerStop.load())
    {
        // An interruption that ended and began again between two looks at the flag has
        // its own suspend queued behind us: the sources are already held, so answer it now.
        if (m_bSuspendAckPending.exchange(0) && AsEvent(m_SuspendAck))
            AsEvent(m_SuspendAck)->Signal();
        // The worker takes no commands while it waits here, so whatever is posted stays queued and
        // runs in order after the resume.
        SleepMicroseconds(15000);
    }
    ResumeAllSources();
}

// Remembers the sources that OpenAL reports as playing, so those the game had paused or stopped
// stay that way on resume. The stream records are left unchanged, as this is not a pause the game
// asked for.
void AudioThreadContext::PauseAllSources()
{
    m_PausedStreamSources.clear();
    for (std::map<int32_t, StreamRecord*>::iterator it = m_Streams.begin(); it != m_Streams.end(); ++it)
    {
        ALint state = 0;
        alGetSourcei(it->second->source, AL_SOURCE_STATE, &state);
        ReportALError(KEST_ALLOC_TAG);
        if (state == AL_PLAYING)
        {
            alSourcePause(it->second->source);
            ReportALError(KEST_ALLOC_TAG);
            m_PausedStreamSources.push_back(it->second->source);
        }
    }
    m_PausedSoundSources.clear();
    for (std::map<int32_t, SoundRecord>::iterator it = m_Sounds.begin(); it != m_Sounds.end(); ++it)
    {
        // A sound without a source has nothing to pause.
        if (!it->second.hasSource)
            continue;
        ALint state = 0;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        ReportALError(KEST_ALLOC_TAG);
        if (state == AL_PLAYING)
        {
            alSourcePause(it->second.source);
            ReportALError(KEST_ALLOC_TAG);
            m_PausedSoundSources.push_back(it->second.source);
        }
    }
}

// The remembered names are still valid, because the worker stays inside OnSuspend between pausing
// and resuming and deletes nothing meanwhile. Each restart also counts as a play in the history.
void AudioThreadContext::ResumeAllSources()
{
    for (size_t i = 0; i < m_PausedStreamSources.size(); ++i)
        PlaySource(m_PausedStreamSources[i], KEST_ALLOC_TAG);
    for (size_t i = 0; i < m_PausedSoundSources.size(); ++i)
        PlaySource(m_PausedSoundSources[i], KEST_ALLOC_TAG);
    m_PausedStreamSources.clear();
    m_PausedSoundSources.clear();
}

// ---------------------------------------------------------------------------
// [SECTION] Shutdown
// ---------------------------------------------------------------------------

void AudioThreadContext::PurgeTables()
{
    // Called by the destructor once the threads are gone. Sources are deleted before the buffers
    // they use, and each is detached first, or OpenAL would refuse to delete the buffers.
    for (std::map<int32_t, StreamRecord*>::iterator it = m_Streams.begin(); it != m_Streams.end(); ++it)
    {
        StreamRecord* stream = it->second;
        alSourceStop(stream->source);
        ReportALError(KEST_ALLOC_TAG);
        alSourcei(stream->source, AL_BUFFER, 0);
        ReportALError(KEST_ALLOC_TAG);
        DeleteSources(1, &stream->source, KEST_ALLOC_TAG);
        DeleteBuffers(kStreamBufferCount, stream->buffers, KEST_ALLOC_TAG);
        delete stream;
    }
    m_Streams.clear();
    // The one-second wait is skipped here, since no later tick would come to delete these.
    for (size_t i = 0; i < m_RetiredSources.size(); ++i)
    {
        RetiredSource& retired = m_RetiredSources[i];
        alSourcei(retired.source, AL_BUFFER, 0);
        ReportALError(KEST_ALLOC_TAG);
        DeleteSources(1, &retired.source, KEST_ALLOC_TAG);
        if (!retired.buffers.empty())
            DeleteBuffers(int(retired.buffers.size()), &retired.buffers[0], KEST_ALLOC_TAG);
    }
    m_RetiredSources.clear();
    m_RetiredBufferCount = 0;
    // Sounds come before m_Buffers because their sources may still have those buffers attached.
    for (std::map<int32_t, SoundRecord>::iterator it = m_Sounds.begin(); it != m_Sounds.end(); ++it)
    {
        if (!it->second.hasSource)
            continue;
        alSourceStop(it->second.source);
        ReportALError(KEST_ALLOC_TAG);
        alSourcei(it->second.source, AL_BUFFER, 0);
        ReportALError(KEST_ALLOC_TAG);
        DeleteSources(1, &it->second.source, KEST_ALLOC_TAG);
    }
    m_Sounds.clear();
    for (std::map<int32_t, BufferRecord>::iterator it = m_Buffers.begin(); it != m_Buffers.end(); ++it)
    {
        DeleteBuffers(1, &it->second.alBuffer, KEST_ALLOC_TAG);
        // Takes each buffer's size back out of the total that GetSfxMemoryUsage answers.
        m_SfxMemoryUsage.fetch_sub(it->second.byteSize);
    }
    m_Buffers.clear();
    m_Working = AudioStatistics();
    m_Published = AudioStatistics();
}
