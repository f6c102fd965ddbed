#pragma once
// Streamed music on the main thread's side: the music resource (the properties of a
// music file), the per-handle stream instance that owns one stream on the audio
// worker, and the music manager whose per-frame update turns the handles' requests
// into commands and the worker's reports into status words.

#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudioThread.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSoundManager.h"

#include <string>

/// One music handle's stream.
class OpenALMusicInstance : public RefCounted
{
public:
    /// Opens a fresh reader on the path and posts the stream's start with the handle's
    /// current requests; without a reader the instance has no stream (id -1).
    OpenALMusicInstance(OpenALAudio* audio, KestAudioHandle* handle, const char* path);
    /// Posts the stream's stop.
    ~OpenALMusicInstance() override;

    int32_t m_StreamId;
    uint8_t m_StopRequest;
    uint8_t m_PauseRequest;
    uint8_t m_PlayRequest;
    float m_Gain;

private:
    OpenALAudio* m_Audio;
};

/// A music file as the music manager holds it; every bound handle streams it on its own.
class OpenALMusicResource : public OpenALSoundResource
{
public:
    /// 100 stream buffers of 2,048 bytes.
    enum { kMemoryUsage = kStreamBufferCount * kStreamBufferBytes };

    explicit OpenALMusicResource(OpenALAudio* audio = nullptr);

    /// Reads the file's properties through a stream reader chosen by extension.
    bool LoadFile(const char* path) override;
    /// The fixed count of the stream buffers a bound handle plays through.
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    KestSoundResource* GetSoundProperties() override { return &m_Properties; }

    /// The handle's status word becomes the request (1 play, 16 pause, 4 stop); true.
    bool RequestPlay(KestAudioHandle* handle);
    bool RequestPause(KestAudioHandle* handle);
    bool RequestStop(KestAudioHandle* handle);

    const char* GetFileName() const { return m_FileName.c_str(); }

protected:
    void CreateInstance(KestAudioHandle* handle) override;

private:
    KestSoundResource m_Properties;
    uint64_t m_MemoryUsage;
    std::string m_FileName;
};

/// The music manager ("Music Manager").
class OpenALMusicManager : public OpenALSoundManager<OpenALMusicResource>
{
public:
    explicit OpenALMusicManager(OpenALAudio* audio);

    /// Drains the stream reports into the handles' status words and posts what changed
    /// in the handles' requests and the manager's gain.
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
