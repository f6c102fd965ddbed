#pragma once
// What the audio back end needs of a sound handle. The music, sound-effect and
// sample handles are scene nodes (resource containers) that also carry this small
// interface: the status word the worker's reports are written into, the playback
// settings the back end reads (looping, pitch, world position) and the per-handle
// instance slot the bound resource fills. The back end never touches the scene
// graph itself; it goes through these operations.

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <cstdint>

class KestNode;
class KestSoundResource;

/// Bits of a handle's status word.
enum KestAudioStatusBits : uint32_t
{
    kAudioPlayRequested = 1,
    kAudioPlaying = 2,
    kAudioStopRequested = 4,
    kAudioStopped = 8,
    kAudioPauseRequested = 16,
    kAudioPaused = 32,
    kAudioFadingIn = 128,
    kAudioFadingOut = 512,
};

/// The audio side of a sound handle.
class KestAudioHandle
{
public:
    /// Music handles loop and keep 100 in the reserved float; effect handles do not loop and keep 1.
    KestAudioHandle(bool looping, float reservedFloat);
    virtual ~KestAudioHandle();

    /// The object that weak references to this handle point at (the handle node).
    virtual RefCounted* GetHandleObject() = 0;
    /// The resource the handle holds, or null when unbound.
    virtual KestNode* GetBoundResource() = 0;
    /// Makes the handle hold the resource strongly (null lets it go).
    virtual void AttachResource(KestNode* resource) = 0;
    /// The handle's position in the world (x, y); the origin for handles outside a scene.
    virtual void GetWorldPosition(float* x, float* y);

    /// Where the sound properties pointer lives (set when a resource is bound).
    KestSoundResource** GetSoundPropertiesSlot() { return &m_SoundProperties; }
    KestSoundResource* GetSoundProperties() const { return m_SoundProperties; }

    uint32_t GetStatus() const { return m_Status; }
    void SetStatus(uint32_t status) { m_Status = status; }
    bool GetLooping() const { return m_bLooping; }
    void SetLooping(bool looping) { m_bLooping = looping; }
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    void SetAutoPlay(bool autoPlay) { m_bAutoPlay = autoPlay; }
    void SetAutoStop(bool autoStop) { m_bAutoStop = autoStop; }
    bool GetAutoPlay() const { return m_bAutoPlay; }
    bool GetAutoStop() const { return m_bAutoStop; }
    int32_t GetReservedInt() const { return m_ReservedInt; }

    /// The per-handle instance the bound resource made (music stream, effect sound), or null.
    RefCounted* GetInstance() const { return m_Instance.Get(); }
    /// Replaces the instance; the old one goes with its last reference.
    void SetInstance(RefCounted* instance) { m_Instance.Set(instance); }
    /// The allocation tag of the last bind.
    const char* GetTag() const { return m_Tag; }
    void SetTag(const char* tag) { m_Tag = tag; }

protected:
    KestSoundResource* m_SoundProperties;
    uint32_t m_Status;
    bool m_bLooping;
    int32_t m_ReservedInt;
    float m_ReservedFloat;
    float m_Pitch;
    bool m_bAutoPlay;
    bool m_bAutoStop;
    KestStrongRef<RefCounted> m_Instance;
    const char* m_Tag;

private:
    KestAudioHandle(const KestAudioHandle&) = delete;
    KestAudioHandle& operator=(const KestAudioHandle&) = delete;
};
