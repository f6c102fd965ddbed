#pragma once
// Sound effects on the main thread's side: the effect resource (a definition naming a
// sample file, its distances and looping), the decoded sample shared by every effect
// that names the same file, the per-handle sound instance, and the effects manager
// whose per-frame update forwards what changed to the worker.

#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudioThread.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSoundManager.h"

#include <string>
#include <vector>

/// A whole decoded sample, uploaded once to the worker (type 'oald').
class OpenALSampleResource : public OpenALSoundResource
{
public:
    KEST_DECLARE_NODE_TYPE('o', 'a', 'l', 'd')

    /// Decoded blocks are allocated in steps of this many bytes.
    enum { kBlockBytes = 4096 };

    explicit OpenALSampleResource(OpenALAudio* audio = nullptr);
    /// Posts the release of its buffer.
    ~OpenALSampleResource() override;

    /// Decodes the whole file with a sample reader and posts it to the worker.
    bool LoadFile(const char* path) override;
    /// The capacity of the decoded block.
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    KestSoundResource* GetSoundProperties() override { return &m_Properties; }

    int32_t GetBufferId() const { return m_BufferId; }
    int32_t GetDecodedSize() const { return m_DecodedSize; }

    /// Bytes a decoded sound takes: frequency x length x channels x bytes per sample,
    /// rounded up to whole frames; -1 when the properties describe no sensible size.
    static int64_t DecodedSizeFor(const KestSoundResource& properties);

private:
    KestSoundResource m_Properties;
    int32_t m_DecodedSize;
    uint64_t m_MemoryUsage;
    int32_t m_BufferId;
};

/// An effect (type 'alsr'): a definition file or a plain sample path.
class OpenALSfxResource : public OpenALSoundResource
{
public:
    KEST_DECLARE_NODE_TYPE('a', 'l', 's', 'r')

    explicit OpenALSfxResource(OpenALAudio* audio = nullptr);
    ~OpenALSfxResource() override;

    /// A ".xml" path is a definition file; any other path is the sample file itself.
    bool LoadFile(const char* path) override;
    /// Effects count nothing (their samples are counted by the sample manager): one shared
    /// count that stays 0.
    uint64_t* GetMemoryUsage() override;
    KestSoundResource* GetSoundProperties() override { return &m_Properties; }

    /// Sends a play unless the handle is out of hearing; false without an instance.
    bool Play(KestAudioHandle* handle, float fadeTime);
    bool Pause(KestAudioHandle* handle);
    bool Stop(KestAudioHandle* handle, float fadeTime);
    /// True when the handle is within 1.2 x MaxDistance squared of the listener (x and y).
    bool IsAudible(KestAudioHandle* handle);

    const KestSoundFileResource& GetDefinition() const { return m_Properties; }
    /// The sample behind the effect, or null when it could not be decoded.
    OpenALSampleResource* GetSample();

protected:
    void CreateInstance(KestAudioHandle* handle) override;

private:
    KestSoundFileResource m_Properties;
    KestSampleHandle m_SampleHandle;  // the decoded sample, bound through LoadSample
};

/// One effect handle's sound on the worker.
class OpenALSfxInstance : public RefCounted
{
public:
    /// Posts the sound's start (stopped, no source yet) when the handle holds an effect.
    OpenALSfxInstance(OpenALAudio* audio, KestAudioHandle* handle);
    /// Posts the sound's release; a playing sound finishes first.
    ~OpenALSfxInstance() override;

    float m_Position[3];
    int32_t m_SoundId;
    uint8_t m_StopRequest;
    uint8_t m_PauseRequest;
    uint8_t m_PlayRequest;
    float m_Pitch;
    uint8_t m_Looping;
    float m_Gain;

private:
    OpenALAudio* m_Audio;
};

/// The effects manager ("SFX Manager").
class OpenALSfxManager : public OpenALSoundManager<OpenALSfxResource>
{
public:
    explicit OpenALSfxManager(OpenALAudio* audio);

    /// Drains the sound reports into the handles' status words and posts the gains,
    /// pitches, looping and positions that changed.
    void Update(AudioThreadContext* context);

    float GetGain() const { return m_Gain; }
    void SetGain(float gain) { m_Gain = gain; }
    bool GetDrawBufferUsage() const { return m_bDrawBufferUsage; }
    void SetDrawBufferUsage(bool draw) { m_bDrawBufferUsage = draw; }

    /// The template's properties, then "Draw buffer usage".
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    float m_Gain;
    bool m_bDrawBufferUsage;
    /// One resource's bound handles during Update, kept so a steady frame allocates nothing
    /// (under the manager's lock, as Update is).
    std::vector<KestAudioHandle*> m_UpdateHandles;
};

/// The decoded samples, shared by file name.
class OpenALSampleManager : public OpenALSoundManager<OpenALSampleResource>
{
public:
    explicit OpenALSampleManager(OpenALAudio* audio) : OpenALSoundManager<OpenALSampleResource>(audio, "SampleManager") {}
};
