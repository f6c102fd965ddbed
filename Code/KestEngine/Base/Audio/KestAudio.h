#pragma once
// The audio base: the platform-independent layer of the engine's audio system on top
// of the interface the engine core holds (KestAudioSystem). It keeps the reader
// factories (which reader decodes which file extension) and the suspended flag, and
// declares what sound handles and the game call. Everything that makes sound is the
// back end's (OpenALAudio and its worker thread).

#include "KestEngine/Base/Audio/KestAudioReader.h"
#include "KestEngine/Base/Audio/KestAudioSystem.h"

#include <atomic>
#include <vector>

class KestAudioHandle;

/// Audio system interface and base.
class KestAudio : public KestAudioSystem
{
public:
    KestAudio();
    ~KestAudio() override;

    // Init (1 when the device opened, 0 when the audio stays silent) and Update (once per
    // frame on the main thread, always 1) come from KestAudioSystem.

    /// Always true.
    virtual bool IsAvailable() { return true; }

    /// Volumes in 0..1; values outside are clamped.
    virtual void SetMasterVolume(float volume) = 0;
    virtual float GetMasterVolume() const = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual float GetMusicVolume() const = 0;
    virtual void SetSfxVolume(float volume) = 0;
    virtual float GetSfxVolume() const = 0;

    /// Binds the handle to the music, effect or sample resource of that file, loading it
    /// when it is not held yet; false (handle unbound) when there is none.
    virtual bool LoadMusic(const char* tag, const char* name, KestAudioHandle* handle) = 0;
    virtual bool LoadSfx(const char* tag, const char* name, KestAudioHandle* handle) = 0;
    virtual bool LoadSample(const char* tag, const char* name, KestAudioHandle* handle) = 0;

    /// Appends a factory to the stream readers, asked in registration order.
    virtual void RegisterStreamReader(KestAudioReaderFactory* factory);
    /// Appends a factory to the sample readers, asked in registration order.
    virtual void RegisterSampleReader(KestAudioReaderFactory* factory);

    /// Stores the flag (audio interruptions); back ends hold their sources while it is set.
    virtual void SetSuspended(bool suspended);
    virtual bool IsSuspended() const;

    /// The listener: position, forward and up vectors of three floats each.
    virtual void SetListener(const float* position, const float* forward, const float* up) = 0;
    virtual void GetListener(float* position, float* forward, float* up) const = 0;
    /// Clears the load timers of the music and effect resources.
    virtual void ResetLoadTimers() = 0;
    /// Null-terminated list of device names to try before the default device.
    virtual const char* const* GetPreferredDeviceNames();

    /// A new reader from the first stream factory accepting the extension; false when none does.
    bool CreateStreamReader(const char* extension, KestStrongRef<KestAudioReader>& out);
    /// A new reader from the first sample factory accepting the extension; false when none does.
    bool CreateSampleReader(const char* extension, KestStrongRef<KestAudioReader>& out);

protected:
    std::vector<KestAudioReaderFactory*> m_SampleReaderFactories;
    std::vector<KestAudioReaderFactory*> m_StreamReaderFactories;
    // Read by the audio timer thread while the main thread sets it.
    std::atomic<int> m_Suspended;

private:
    static bool CreateFrom(const std::vector<KestAudioReaderFactory*>& factories, const char* extension,
                           KestStrongRef<KestAudioReader>& out);
};
