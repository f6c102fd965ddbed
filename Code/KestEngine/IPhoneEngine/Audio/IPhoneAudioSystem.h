#pragma once
// The platform audio system: the OpenAL audio system with the audio session around it.
//
// The phone's audio session has no counterpart on Linux; what remains of it is the
// part that matters to OpenAL: while the engine is paused the sources are held, the
// OpenAL context is suspended and no context is current, and on resuming the context
// is made current and processed again (each step retried while OpenAL reports an
// error, at most 400 times, 10 ms apart). Suspension and resumption are serialised by
// the session lock. The engine's pause callbacks drive both.

#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

class IPhoneAudioSystem : public OpenALAudio
{
public:
    IPhoneAudioSystem();
    ~IPhoneAudioSystem() override;

    /// The engine object lives for the whole process: the last release does nothing.
    void OnLastStrongRelease() override {}
    /// The OpenAL audio system's Init (whose answer this is), then the session set-up:
    /// the session lock, the context to suspend and the engine's pause callback.
    int Init() override;
    /// The OpenAL audio system's update; answers its result.
    int Update(float dt) override;
    /// No preferred device names: the default OpenAL device opens.
    const char* const* GetPreferredDeviceNames() override;

    /// Holds the sources, and the first time also suspends the context and clears the
    /// current context (after a 150 ms grace period for the sources to fall silent).
    void SuspendAudioSession();
    /// When suspended: makes the context current and processes it again, then lets the
    /// sources play on. Does nothing else when not suspended.
    void ResumeAudioSession();

    bool IsSessionSuspended() const { return m_bSessionSuspended; }
    /// Ends the audio; a suspended session is resumed first, so that the context is
    /// current while the audio system deletes its sources and buffers.
    void ShutdownAudio();

    /// The engine's pause callback: run state 4 suspends, anything else resumes.
    static void AudioPlatformEventCallback(int runState, void* audioSystem);

private:
    bool LockSession();
    void UnlockSession();

    RefHolder m_SessionLock;
    ALCcontext* m_SessionContext;
    bool m_bSessionSuspended;
};
