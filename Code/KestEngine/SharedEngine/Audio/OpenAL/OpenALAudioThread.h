#pragma once
// The audio worker's world: the command queue the main thread posts into, the two
// status queues that carry results back, the worker and timer threads, and the
// tables only the worker touches (streams, sample buffers, sounds, retired sources).
//
// [SECTION] Commands and their payloads
// [SECTION] Status records and statistics
// [SECTION] Worker-side records
// [SECTION] AudioThreadContext
//
// Sound handles and the worker share no data: every change to OpenAL after Init is a
// posted AudioCommand, ids are handed out on the posting thread (atomically, so any
// thread may post), and what happened on the worker comes back as status records.

#include "KestEngine/Base/Audio/KestAudioReader.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Misc/Threading/KestThreadQueue.h"

#include <AL/al.h>  // Required for: ALuint, ALenum

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class OpenALAudio;
class KestSoundResource;

// ---------------------------------------------------------------------------
// [SECTION] Commands and their payloads
// ---------------------------------------------------------------------------

/// Kinds of AudioCommand.
enum AudioCommandKind : uint32_t
{
    kAudioCommandStartStream = 0,
    kAudioCommandStopStream = 1,
    kAudioCommandStreamRequests = 2,
    kAudioCommandStreamGain = 3,
    kAudioCommandBufferData = 4,
    kAudioCommandReleaseBuffer = 5,
    kAudioCommandStartSound = 6,
    kAudioCommandReleaseSound = 7,
    kAudioCommandUpdateSound = 8,
    kAudioCommandSoundGain = 9,
    kAudioCommandSoundPitch = 10,
    kAudioCommandSoundPosition = 11,
    kAudioCommandSoundLooping = 12,
    kAudioCommandListener = 13,
    kAudioCommandTick = 14,
    kAudioCommandExitWorker = 15,
    kAudioCommandSuspend = 16,
};

/// Payload of a command; the worker releases it after the handler (a heap payload is deleted).
struct AudioCommandPayload
{
    virtual ~AudioCommandPayload() {}
    /// The command is done with the payload (handled or dropped).
    virtual void Release() { delete this; }
};

/// Releases a command's payload, if it has one.
inline void ReleaseAudioPayload(AudioCommandPayload* payload)
{
    if (payload)
        payload->Release();
}

/// One queued command: its kind and its payload (null for tick, exit and suspend).
struct AudioCommand
{
    uint32_t kind;
    AudioCommandPayload* payload;
};

struct StartStreamPayload : AudioCommandPayload
{
    KestStrongRef<KestAudioReader> reader;
    ALenum format = 0;
    int32_t frequency = 0;
    int32_t streamId = -1;
    uint8_t stop = 0, pause = 0, play = 0;
};

/// Kinds 1, 5 and 7: one id.
struct AudioIdPayload : AudioCommandPayload
{
    int32_t id = -1;
};

struct StreamRequestsPayload : AudioCommandPayload
{
    int32_t streamId = -1;
    uint8_t stop = 0, pause = 0, play = 0;
};

/// Kinds 3, 9 and 10: an id and a value.
struct AudioFloatPayload : AudioCommandPayload
{
    int32_t id = -1;
    float value = 0.0f;
};

/// Kind 4. The decoded bytes travel with the command and are freed once OpenAL holds them.
struct BufferDataPayload : AudioCommandPayload
{
    ALenum format = 0;
    int32_t frequency = 0;
    int32_t byteSize = 0;
    int32_t sourceLimit = 0;
    int32_t bufferId = -1;
    std::vector<uint8_t> data;
};

struct StartSoundPayload : AudioCommandPayload
{
    int32_t bufferId = -1;
    int32_t soundId = -1;
    uint8_t requests[3] = {0, 0, 0};  // carried, not read by the worker
    int32_t reserved = 0;             // carried, not read by the worker
    float pitch = 1.0f;
    uint8_t looping = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float referenceDistance = 0.0f;
    float maxDistance = 0.0f;
    uint8_t releaseAtOnce = 0;
};

struct UpdateSoundPayload : AudioCommandPayload
{
    int32_t soundId = -1;
    uint8_t stop = 0, pause = 0, play = 0;
    float fadeTime = 0.0f;
};

struct SoundPositionPayload : AudioCommandPayload
{
    int32_t soundId = -1;
    float position[3] = {0.0f, 0.0f, 0.0f};
};

struct SoundLoopingPayload : AudioCommandPayload
{
    int32_t soundId = -1;
    uint8_t looping = 0;
};

struct ListenerPayload : AudioCommandPayload
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 0.0f, 0.0f};
};

/// The listener post the context keeps, so the listener set every frame allocates nothing.
/// It carries no values of its own: the worker reads the newest listener stored when it
/// takes the post, so one post waiting in the queue serves every listener set meanwhile.
/// Pending from the post until the worker takes it (or the command is dropped).
struct KeptListenerPayload : AudioCommandPayload
{
    std::atomic<bool> pending{false};
    void Release() override { pending.store(false); }
};

// ---------------------------------------------------------------------------
// [SECTION] Status records and statistics
// ---------------------------------------------------------------------------

/// A stream's new state; exactly one flag set.
struct StreamStatus
{
    int32_t streamId;
    uint8_t stopped, paused, playing;
};

/// A sound's new state.
struct SoundStatus
{
    int32_t soundId;
    uint8_t stopped, paused, playing, fadingIn, fadingOut;
};

struct StreamStatisticsEntry
{
    int32_t streamId;
    int32_t sources;
    int32_t buffers;
    int32_t queued;
};

struct BufferStatisticsEntry
{
    int32_t bufferId;
    int32_t soundHandles;    ///< sound records naming the buffer
    int32_t sourcesPlaying;  ///< sounds with a source on the buffer
};

/// What the worker publishes once per tick for the main thread.
/// Plays OpenAL accepted in one engine frame.
struct PlayCountEntry
{
    int32_t frame = 0;
    int32_t plays = 0;
};

enum
{
    kPlayCountHistoryLength = 32,
};

struct AudioStatistics
{
    std::map<int32_t, StreamStatisticsEntry> streams;
    std::map<int32_t, BufferStatisticsEntry> buffers;
    uint32_t soundHandles = 0;
    uint32_t soundSources = 0;
    uint32_t streamCount = 0;
    uint32_t streamBuffers = 0;
    uint32_t queuedStreamBuffers = 0;
    /// Ticks the worker has run, this one included: a reader sees the worker has been round.
    uint32_t ticks = 0;
    /// Entry 0 is the newest frame with plays; the oldest falls off the end.
    PlayCountEntry playHistory[kPlayCountHistoryLength];
};

/// Counts one accepted play in the frame: added to entry 0 when it is that frame's,
/// otherwise the history moves one place on and entry 0 starts the frame.
void PlayCountHistory(AudioStatistics& record, int32_t frame);

// ---------------------------------------------------------------------------
// [SECTION] Worker-side records
// ---------------------------------------------------------------------------

enum
{
    kStreamBufferCount = 100,
    kStreamBufferBytes = 2048,
    kStreamFirstFill = 50,
    kSampleSourceLimit = 20,
};

/// Stream states on the worker.
enum StreamState
{
    kStreamStopped = 0,
    kStreamPaused = 1,
    kStreamPlaying = 2,
};

struct StreamRingEntry
{
    ALuint buffer;
    uint8_t filled;
};

/// One music stream: a source fed from a ring of 100 buffers.
struct StreamRecord
{
    KestStrongRef<KestAudioReader> reader;
    ALuint source = 0;
    ALuint buffers[kStreamBufferCount] = {};
    ALenum format = 0;
    int32_t frequency = 0;
    int32_t streamId = -1;
    int32_t queued = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    StreamRingEntry ring[kStreamBufferCount] = {};
    uint8_t stopRequest = 0, pauseRequest = 0, playRequest = 0;
    float gain = 1.0f;
    int32_t state = kStreamStopped;
};

/// A stopped stream's source and buffers, kept until OpenAL has surely let go of them.
struct RetiredSource
{
    ALuint source;
    std::vector<ALuint> buffers;
    int64_t retireTime;
};

/// Sound states on the worker.
enum SoundState
{
    kSoundStopped = 0,
    kSoundPaused = 1,
    kSoundFadingIn = 2,
    kSoundFadingOut = 3,
    kSoundPlaying = 4,
};

/// One uploaded sample.
struct BufferRecord
{
    int32_t bufferId = -1;
    ALuint alBuffer = 0;
    int32_t byteSize = 0;
    int32_t sourcesUsing = 0;
    int32_t sourceLimit = kSampleSourceLimit;
    uint8_t releasePending = 0;
};

/// One sound: a sample played on a source of its own while it plays.
struct SoundRecord
{
    int32_t state = kSoundStopped;
    int64_t fadeStart = 0;
    float fadeTime = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint8_t looping = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float referenceDistance = 0.0f;
    float maxDistance = 0.0f;
    uint8_t releaseAtOnce = 0;
    int32_t soundId = -1;
    uint8_t releasePending = 0;
    ALuint source = 0;
    uint8_t hasSource = 0;
    int32_t bufferId = -1;
    uint8_t countedHandle = 0;  ///< the start raised its buffer's handle count, so the release lowers it
};

// ---------------------------------------------------------------------------
// [SECTION] AudioThreadContext
// ---------------------------------------------------------------------------

/// Threading modes: 2 runs the worker and timer threads; 0 runs nothing in the
/// background and executes the queued commands in RunPendingCommands on the caller.
enum AudioThreadingMode
{
    kAudioThreadingSynchronous = 0,
    kAudioThreadingThreaded = 2,
};

/// Queues, threads and worker tables of one audio system.
class AudioThreadContext
{
public:
    AudioThreadContext(OpenALAudio* audio, int threadingMode);
    /// Stops the threads, drops queued commands and deletes every AL object still held
    /// (call with the AL context still current).
    ~AudioThreadContext();

    /// Creates the statistics lock and the events, then (threaded mode) the worker at
    /// priority level 3 and the timer at level 4. False when a thread could not start.
    bool StartThreads();
    /// Stops the timer and the worker and waits for the ones that started.
    void StopThreads();
    bool IsWorkerRunning() const { return m_bWorkerStarted; }
    int GetThreadingMode() const { return m_ThreadingMode; }

    /// Appends a command (any thread); a context that no longer takes commands deletes the payload.
    void PostAudioCommand(uint32_t kind, AudioCommandPayload* payload);
    /// Runs the queued commands on the calling thread (synchronous mode); answers how many ran.
    int RunPendingCommands();

    /// Stream commands; PostStartStream takes the reader out of the given reference.
    int32_t PostStartStream(KestStrongRef<KestAudioReader>& reader, const KestSoundResource& properties,
                            bool stop, bool pause, bool play);
    void PostStopStream(int32_t streamId);
    void PostStreamRequests(int32_t streamId, bool stop, bool pause, bool play);
    void PostStreamGain(int32_t streamId, float gain);
    /// Sound commands; PostBufferData takes the bytes out of data.
    int32_t PostBufferData(const KestSoundResource& properties, std::vector<uint8_t>& data, int32_t byteSize,
                           int32_t sourceLimit);
    void PostReleaseBuffer(int32_t bufferId);
    int32_t PostStartSound(int32_t bufferId, const uint8_t requests[3], int32_t reserved, float pitch, bool looping,
                           const float position[3], float referenceDistance, float maxDistance);
    void PostReleaseSound(int32_t soundId);
    void PostUpdateSound(int32_t soundId, bool stop, bool pause, bool play, float fadeTime);
    void PostSoundGain(int32_t soundId, float gain);
    void PostSoundPitch(int32_t soundId, float pitch);
    void PostSoundPosition(int32_t soundId, const float position[3]);
    void PostSoundLooping(int32_t soundId, bool looping);
    void PostListener(const float position[3], const float forward[3], const float up[3]);
    void PostTick() { PostAudioCommand(kAudioCommandTick, nullptr); }

    /// Takes the oldest status without waiting; false when there is none.
    bool PollStreamStatus(StreamStatus& out) { return m_StreamStatusQueue.TryPop(out); }
    bool PollSoundStatus(SoundStatus& out) { return m_SoundStatusQueue.TryPop(out); }

    /// Copies what the worker published at its last tick.
    void CopyPublishedStatistics(AudioStatistics& out);
    /// The engine frame the worker's play counts go to (set by the main thread every update).
    void SetFrameNumber(int32_t frame) { m_FrameNumber.store(frame, std::memory_order_relaxed); }
    /// Pauses every playing source on the worker and returns once it has (threaded mode
    /// with a running worker); the worker resumes them when the suspended flag clears.
    void Suspend();

    /// Bytes of sample data OpenAL holds.
    int64_t GetSfxMemoryUsage() const { return m_SfxMemoryUsage.load(); }
    /// AL sources and buffers alive.
    int32_t GetLiveSourceCount() const { return m_LiveSources.load(); }
    int32_t GetLiveBufferCount() const { return m_LiveBuffers.load(); }

    /// The refill count of a tick: 8 below 10 % queued, 6 below 20 %, else 4; 0 unless
    /// the stream plays or is asked to.
    static int StreamRefillCount(int32_t queued, bool playingOrRequested);
    /// Buffers unqueued before a refill: processed ones beyond the first 10, while more than 10 are queued.
    static int StreamUnqueueCount(int32_t queued, int32_t processed);

    /// Reports the AL error (read with alGetError when code is 0) to standard output; true when none.
    bool ReportALError(const char* location, ALenum code = 0);

    /// Executes one command; true for the exit command.
    bool DispatchAudioCommand(const AudioCommand& command);

private:
    AudioThreadContext(const AudioThreadContext&) = delete;
    AudioThreadContext& operator=(const AudioThreadContext&) = delete;

    static int AudioWorkerThread(void* argument);
    static int AudioTimerThread(void* argument);
    int WorkerLoop();
    int TimerLoop();

    // AL object wrappers: the live counters change only when OpenAL reported no error.
    bool GenSources(int count, ALuint* out, const char* location);
    void DeleteSources(int count, const ALuint* sources, const char* location);
    bool GenBuffers(int count, ALuint* out, const char* location);
    void DeleteBuffers(int count, const ALuint* buffers, const char* location);
    bool PlaySource(ALuint source, const char* location);

    // Streams.
    void OnStartStream(StartStreamPayload* payload);
    void OnStopStream(int32_t streamId);
    void FillStreamBuffers(StreamRecord* stream, int count);
    void Tick();
    void ReclaimRetiredSources(int64_t now);
    void PushStreamStatus(const StreamRecord* stream);

    // Sounds and sample buffers.
    void OnBufferData(BufferDataPayload* payload);
    void OnReleaseBuffer(int32_t bufferId);
    void OnStartSound(StartSoundPayload* payload);
    void OnReleaseSound(int32_t soundId);
    void OnUpdateSound(UpdateSoundPayload* payload);
    void OnSoundGain(int32_t soundId, float gain);
    void OnSoundPitch(int32_t soundId, float pitch);
    void OnSoundPosition(SoundPositionPayload* payload);
    void OnSoundLooping(int32_t soundId, uint8_t looping);
    void OnListener(ListenerPayload* payload);
    /// The newest listener, copied in or out under its lock.
    void StoreNewestListener(const float position[3], const float forward[3], const float up[3]);
    void LoadNewestListener(ListenerPayload* out);
    /// Stops and deletes the sound's source; erases the record when its release is pending.
    /// Answers true when the record was erased.
    bool StopSoundSource(int32_t soundId);
    void ReleaseBufferRecord(int32_t bufferId);
    bool AttachSoundSource(SoundRecord& sound);
    void SoundPass(int64_t now);
    void PushSoundStatus(const SoundRecord& sound);

    // Suspension.
    void OnSuspend();
    void PauseAllSources();
    void ResumeAllSources();

    /// Deletes every AL object in the tables and the retired list (shutdown).
    void PurgeTables();

    OpenALAudio* m_Audio;
    int m_ThreadingMode;

    RefHolder m_WorkerThread;
    RefHolder m_TimerThread;
    bool m_bWorkerStarted;
    bool m_bTimerStarted;
    std::atomic<bool> m_bAcceptingCommands;

    KestThreadQueue<AudioCommand> m_CommandQueue;
    /// The one listener post and the newest listener it stands for (nine floats under a
    /// spin lock: the main thread stores, the worker loads).
    KeptListenerPayload m_ListenerPost;
    ListenerPayload m_NewestListener;
    std::atomic<bool> m_NewestListenerLock{false};
    KestThreadQueue<StreamStatus> m_StreamStatusQueue;
    KestThreadQueue<SoundStatus> m_SoundStatusQueue;

    std::map<int32_t, StreamRecord*> m_Streams;
    std::vector<ALuint> m_PausedStreamSources;
    std::map<int32_t, BufferRecord> m_Buffers;
    std::map<int32_t, SoundRecord> m_Sounds;
    std::vector<ALuint> m_PausedSoundSources;
    std::vector<RetiredSource> m_RetiredSources;
    int32_t m_RetiredBufferCount;

    std::atomic<int32_t> m_NextStreamId;
    std::atomic<int32_t> m_NextBufferId;
    std::atomic<int32_t> m_NextSoundId;

    std::atomic<uint8_t> m_bWorkerStop;
    RefHolder m_WorkerFinished;
    std::atomic<uint8_t> m_bTimerStop;
    RefHolder m_TimerFinished;
    std::atomic<uint8_t> m_bSuspendAckPending;
    RefHolder m_SuspendAck;

    AudioStatistics m_Published;
    AudioStatistics m_Working;
    RefHolder m_StatisticsLock;

    int64_t m_OneSecondTicks;
    std::atomic<int64_t> m_SfxMemoryUsage;
    std::atomic<int32_t> m_LiveSources;
    std::atomic<int32_t> m_LiveBuffers;
    std::atomic<int32_t> m_FrameNumber{0};
    uint8_t m_Scratch[kStreamBufferBytes];
};
