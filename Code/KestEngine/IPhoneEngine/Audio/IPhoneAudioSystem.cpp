#include "KestEngine/IPhoneEngine/Audio/IPhoneAudioSystem.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "Platform/LinuxAudioOutput.h"

#include <AL/alc.h>  // Required for: alcSuspendContext, alcProcessContext, alcMakeContextCurrent, alcGetError

namespace
{
/// How often a step of the resumption is tried, and the pause before each retry.
const int kResumeAttempts = 400;
const int32_t kResumeRetryMicroseconds = 10000;
/// Time the held sources get to fall silent before the context is suspended.
const int32_t kSuspendGraceMicroseconds = 150000;

void SleepMicroseconds(int32_t microseconds)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    ThreadServices* services = factories ? factories->GetThreadServices() : nullptr;
    if (services)
        services->Sleep(microseconds);
}

/// Reads and discards the device's error state; answers it.
ALCenum TakeAlcError(ALCcontext* context)
{
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    return alcGetError(device);
}
} // namespace

IPhoneAudioSystem::IPhoneAudioSystem() : m_SessionContext(nullptr), m_bSessionSuspended(false) {}

IPhoneAudioSystem::~IPhoneAudioSystem()
{
    ShutdownAudio();
    if (m_SessionLock.object)
        DestroyCriticalSectionFor(&m_SessionLock);
    m_SessionLock.Unlink(kRefStrong);
}

void IPhoneAudioSystem::ShutdownAudio()
{
    // The context must be current again for the audio system's own shutdown.
    if (m_bSessionSuspended)
        ResumeAudioSession();
    Shutdown();
}

int IPhoneAudioSystem::Init()
{
    // Without a sound device OpenAL Soft's null output stands in (decided once per process).
    PlatformSelectAudioOutput();
    int result = OpenALAudio::Init();
    if (!m_SessionLock.object)
        CreateCriticalSectionFor("IPhoneAudioSystem session", &m_SessionLock);
    // Only the context this audio system made current; none when no device opened.
    m_SessionContext = IsInitialised() ? alcGetCurrentContext() : nullptr;
    m_bSessionSuspended = false;
    if (EngineCore* engine = GetEngine())
        engine->AddPauseCallback(&IPhoneAudioSystem::AudioPlatformEventCallback, this, 1);
    return result;
}

int IPhoneAudioSystem::Update(float dt)
{
    return OpenALAudio::Update(dt);
}

const char* const* IPhoneAudioSystem::GetPreferredDeviceNames()
{
    static const char* const s_None[] = {nullptr};
    return s_None;
}

bool IPhoneAudioSystem::LockSession()
{
    KestCriticalSectionBase* lock = static_cast<KestCriticalSectionBase*>(m_SessionLock.object);
    return lock && lock->Lock() == 0;
}

void IPhoneAudioSystem::UnlockSession()
{
    KestCriticalSectionBase* lock = static_cast<KestCriticalSectionBase*>(m_SessionLock.object);
    if (lock)
        lock->Unlock();
}

void IPhoneAudioSystem::SuspendAudioSession()
{
    bool locked = LockSession();
    SetSuspended(true);
    if (!m_bSessionSuspended)
    {
        SleepMicroseconds(kSuspendGraceMicroseconds);
        if (m_SessionContext)
        {
            alcSuspendContext(m_SessionContext);
            TakeAlcError(m_SessionContext);
            alcMakeContextCurrent(nullptr);
            TakeAlcError(m_SessionContext);
        }
        m_bSessionSuspended = true;
    }
    if (locked)
        UnlockSession();
}

void IPhoneAudioSystem::ResumeAudioSession()
{
    bool locked = LockSession();
    if (m_bSessionSuspended)
    {
        if (m_SessionContext)
        {
            for (int attempt = 0; attempt < kResumeAttempts; ++attempt)
            {
                if (attempt > 0)
                    SleepMicroseconds(kResumeRetryMicroseconds);
                alcMakeContextCurrent(m_SessionContext);
                if (TakeAlcError(m_SessionContext) == ALC_NO_ERROR)
                    break;
            }
            for (int attempt = 0; attempt < kResumeAttempts; ++attempt)
            {
                if (attempt > 0)
                    SleepMicroseconds(kResumeRetryMicroseconds);
                alcProcessContext(m_SessionContext);
                if (TakeAlcError(m_SessionContext) == ALC_NO_ERROR)
                    break;
            }
        }
        SetSuspended(false);
        m_bSessionSuspended = false;
    }
    if (locked)
        UnlockSession();
}

void IPhoneAudioSystem::AudioPlatformEventCallback(int runState, void* audioSystem)
{
    IPhoneAudioSystem* audio = static_cast<IPhoneAudioSystem*>(audioSystem);
    if (!audio)
        return;
    if (runState == EngineCore::kRunPaused)
        audio->SuspendAudioSession();
    else
        audio->ResumeAudioSession();
}
