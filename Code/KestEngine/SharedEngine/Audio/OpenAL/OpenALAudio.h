#pragma once
// The engine's audio system on OpenAL 1.1 (OpenAL Soft on Linux). It owns the device
// and context, the sound tables, the reader factories, the volumes and the listener;
// after Init every AL call runs on the audio worker (see OpenALAudioThread.h), fed by
// the commands the main thread posts.

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudioThread.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALMusic.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSfx.h"

#include <AL/alc.h>  // Required for: ALCdevice, ALCcontext

#include <atomic>
#include <string>

/// The OpenAL audio system.
class OpenALAudio : public KestAudio
{
public:
    /// threadingMode: kAudioThreadingThreaded runs the worker and timer threads; the
    /// synchronous mode (tools and tests) runs queued commands in Update instead.
    explicit OpenALAudio(int threadingMode = kAudioThreadingThreaded);
    /// Shuts down when that has not happened yet.
    ~OpenALAudio() override;

    /// Shutdown: empties the tables, stops the threads, closes the device.
    void OnLastStrongRelease() override;
    /// "SFX Manager", "Music Manager", "AL Device name", "Buffer Static Data supported".
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Opens the first device that opens (preferred names, then the default), makes the
    /// context current, starts the audio threads, the module library and the readers.
    /// Without a device: prints "Failed to open AL audio device!" and answers 0;
    /// the audio then stays silent and every other operation still works.
    int Init() override;
    /// Drains the status queues into the handles and posts what changed; answers 1.
    int Update(float dt) override;

    void SetMasterVolume(float volume) override;
    float GetMasterVolume() const override { return m_MasterVolume.load(); }
    void SetMusicVolume(float volume) override;
    float GetMusicVolume() const override { return m_MusicVolume.load(); }
    void SetSfxVolume(float volume) override;
    float GetSfxVolume() const override { return m_SfxVolume.load(); }

    bool LoadMusic(const char* tag, const char* name, KestAudioHandle* handle) override;
    bool LoadSfx(const char* tag, const char* name, KestAudioHandle* handle) override;
    bool LoadSample(const char* tag, const char* name, KestAudioHandle* handle) override;

    /// Stores the flag; when it is set, returns only after the worker has paused every source.
    void SetSuspended(bool suspended) override;

    void SetListener(const float* position, const float* forward, const float* up) override;
    void GetListener(float* position, float* forward, float* up) const override;
    void ResetLoadTimers() override;

    /// Ends the audio: what Init set up, in reverse (also called by the last release).
    void Shutdown();

    /// The queues and worker tables; null before Init and after shutdown or a failed Init.
    AudioThreadContext* GetThreadContext() const { return m_Thread; }
    /// "NULL" when no device opened.
    const char* GetDeviceName() const { return m_DeviceName.c_str(); }
    bool IsInitialised() const { return m_Device != nullptr; }
    int64_t GetSfxMemoryUsage() const { return m_Thread ? m_Thread->GetSfxMemoryUsage() : 0; }

    OpenALMusicManager& GetMusicManager() { return m_MusicManager; }
    OpenALSfxManager& GetSfxManager() { return m_SfxManager; }
    OpenALSampleManager& GetSampleManager() { return m_SampleManager; }

protected:
    /// Opens the named device, or the default one for null. Loopback audio opens its own.
    virtual ALCdevice* OpenDevice(const char* name);
    /// Creates the device's context (no attributes here).
    virtual ALCcontext* CreateContext(ALCdevice* device);
    ALCdevice* GetDevice() const { return m_Device; }

private:
    /// Recomputes the managers' gains from the three volumes.
    void UpdateGains();
    /// Finds or loads the sound resource of the name in the manager and binds the handle.
    static bool LoadAndBind(KestResourceManager& manager, const char* tag, const char* name,
                            KestAudioHandle* handle);

    OpenALMusicManager m_MusicManager;
    OpenALSfxManager m_SfxManager;
    OpenALSampleManager m_SampleManager;
    OggAudioReaderFactory m_OggFactory;
    ModAudioReaderFactory m_ModFactory;
    ALCcontext* m_Context;
    ALCdevice* m_Device;
    std::string m_DeviceName;
    std::atomic<float> m_MasterVolume;
    std::atomic<float> m_MusicVolume;
    std::atomic<float> m_SfxVolume;
    bool m_bStaticBuffers;
    float m_ListenerPosition[3];
    float m_ListenerForward[3];
    float m_ListenerUp[3];

    int m_ThreadingMode;
    AudioThreadContext* m_Thread;
    const char* const* m_PreferredDevices;
    bool m_bModLibrary;
    bool m_bShutDown;
};
