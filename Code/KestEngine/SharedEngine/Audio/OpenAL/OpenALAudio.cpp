/*
 * Sets up and tears down OpenAL output and turns the game's calls into work for an audio thread
 * context. Init opens a device, makes a context current, then starts the AudioThreadContext and
 * registers the readers; Shutdown undoes this, keeping the context until the worker's tables are
 * gone. In between, loads go through three resource managers, and Update first runs queued
 * commands in synchronous mode, then lets the music and sfx managers exchange state with the
 * thread context. Without a device m_Thread stays null, which the methods using it test for.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALAudio.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <AL/al.h>

#include <cstdio>

namespace
{
float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

const char* AlErrorName(ALenum code)
{
    switch (code)
    {
    case AL_INVALID_NAME:
        return "AL_INVALID_NAME";
    case AL_INVALID_ENUM:
        return "AL_INVALID_ENUM";
    case AL_INVALID_VALUE:
        return "AL_INVALID_VALUE";
    case AL_INVALID_OPERATION:
        return "AL_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY:
        return "AL_OUT_OF_MEMORY";
    default:
        return "unknown";
    }
}

bool CheckAlErrors()
{
    ALenum code = alGetError();
    if (code == AL_NO_ERROR)
        return true;
    KestLog(3, "An OpenAL error occurred : %s\n", AlErrorName(code));
    return false;
}
}  // namespace

OpenALAudio::OpenALAudio(int threadingMode)
    : m_MusicManager(this),
      m_SfxManager(this),
      m_SampleManager(this),
      m_Context(nullptr),
      m_Device(nullptr),
      m_MasterVolume(1.0f),
      m_MusicVolume(1.0f),
      m_SfxVolume(1.0f),
      m_bStaticBuffers(false),
      m_ThreadingMode(threadingMode),
      m_Thread(nullptr),
      m_PreferredDevices(nullptr),
      m_bModLibrary(false),
      m_bShutDown(false)
{
    for (int i = 0; i < 3; ++i)
    {
        m_ListenerPosition[i] = 0.0f;
        m_ListenerForward[i] = 0.0f;
        m_ListenerUp[i] = 0.0f;
    }
}

OpenALAudio::~OpenALAudio()
{
    Shutdown();
}

void OpenALAudio::OnLastStrongRelease()
{
    Shutdown();
}

ALCdevice* OpenALAudio::OpenDevice(const char* name)
{
    return alcOpenDevice(name);
}

ALCcontext* OpenALAudio::CreateContext(ALCdevice* device)
{
    return alcCreateContext(device, nullptr);
}

// Answers 1 at once when a device is already open. A failure to open the device or create the
// context leaves m_Device null, so Init can be called again.
int OpenALAudio::Init()
{
    if (m_Device)
        return 1;
    m_bShutDown = false;
    // Sound handles load through the audio system that started last, silent or not.
    SetSoundHandleAudio(this);
    if (!m_PreferredDevices)
        m_PreferredDevices = GetPreferredDeviceNames();

    const char* const* names = m_PreferredDevices;
    // The list ends with a null entry, and null also asks OpenAL for the default device, so one
    // loop covers both. For {"A", null}, round 0 tries A and round 1 the default; with no list,
    // round 0 already tries the default.
    for (int i = 0;; ++i)
    {
        const char* name = names ? names[i] : nullptr;
        ALCdevice* device = OpenDevice(name);
        if (device)
        {
            m_Device = device;
            if (name)
                m_DeviceName = name;
            else
            {
                const ALCchar* specifier = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
                m_DeviceName = specifier ? specifier : "";
            }
            break;
        }
        // The terminating null entry (the default device) is the last one tried.
        if (!name)
        {
            m_DeviceName = "NULL";
            std::fputs("Failed to open AL audio device!\n", stdout);
            std::fflush(stdout);
            return 0;
        }
    }

    m_Context = CreateContext(m_Device);
    if (!m_Context || !alcMakeContextCurrent(m_Context))
    {
        std::fputs("Failed to create AL context!\n", stdout);
        if (m_Context)
            alcDestroyContext(m_Context);
        m_Context = nullptr;
        alcCloseDevice(m_Device);
        m_Device = nullptr;
        m_DeviceName = "NULL";
        return 0;
    }
    // Set after the context is made current, because the distance model belongs to the context.
    // Gain then falls linearly between a source's reference and maximum distance: with 100, 500
    // and a rolloff of 1, a source 300 away plays at half gain.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alGetError();
    if (!CheckAlErrors())
    {
        std::fputs("CheckAlErrors( ) failed\n", stdout);
        return 0;
    }

    m_Thread = new AudioThreadContext(this, m_ThreadingMode);
    m_Thread->StartThreads();

    // Remembered so that Shutdown ends the module library only if it started here.
    m_bModLibrary = ModAudioReader::InitLibrary(ModAudioReader::kMixFrequency, true);
    RegisterAudioReaderTypes();
    RegisterSampleReader(&m_OggFactory);
    RegisterStreamReader(&m_OggFactory);
    RegisterStreamReader(&m_ModFactory);
    m_bStaticBuffers = false;
    return 1;
}

// The body runs once until the next Init clears m_bShutDown, so the last release and the
// destructor can both call it.
void OpenALAudio::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    // Another audio system may have registered itself since; its registration is left alone.
    if (GetSoundHandleAudio() == this)
        SetSoundHandleAudio(nullptr);
    // The managers are emptied while m_Thread still exists, so whatever a resource posts as it
    // goes still has a queue to enter.
    m_MusicManager.RemoveAll();
    m_SfxManager.RemoveAll();
    m_SampleManager.RemoveAll();
    if (m_Thread)
    {
        m_Thread->StopThreads();
        // Deletes what the tables still hold while the context is current.
        delete m_Thread;
        m_Thread = nullptr;
    }
    if (m_bModLibrary)
    {
        ModAudioReader::ShutdownLibrary();
        m_bModLibrary = false;
    }
    if (m_Context)
    {
        // A context must not be current when it is destroyed, and its device can be closed only
        // after that.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_Context);
        m_Context = nullptr;
    }
    if (m_Device)
    {
        alcCloseDevice(m_Device);
        m_Device = nullptr;
    }
    m_SampleReaderFactories.clear();
    m_StreamReaderFactories.clear();
}

int OpenALAudio::Update(float dt)
{
    (void)dt;
    if (!m_Thread)
        return 1;
    // The worker reads the frame number, never the engine's own counter.
    EngineCore* engine = GetEngine();
    m_Thread->SetFrameNumber(engine ? engine->GetFrameCount() : 0);
    // In synchronous mode the commands posted since the last Update run here, before the managers
    // look for results. What the managers post below waits for the next Update.
    if (m_Thread->GetThreadingMode() != kAudioThreadingThreaded)
        m_Thread->RunPendingCommands();
    m_MusicManager.Update(m_Thread);
    m_SfxManager.Update(m_Thread);
    return 1;
}

void OpenALAudio::UpdateGains()
{
    float master = m_MasterVolume.load();
    // The volumes are clamped when stored, so the product stays within 0 and 1: master 0.5 with
    // music 0.8 gives 0.4.
    float music = master * m_MusicVolume.load();
    m_MusicManager.SetGain(music < 0.0f ? 0.0f : (music > 1.0f ? 1.0f : music));
    m_SfxManager.SetGain(master * m_SfxVolume.load());
}

void OpenALAudio::SetMasterVolume(float volume)
{
    m_MasterVolume.store(Clamp01(volume));
    UpdateGains();
}

void OpenALAudio::SetMusicVolume(float volume)
{
    // Atomic, since the worker reads this volume in OnStartStream as a new stream's first gain.
    m_MusicVolume.store(Clamp01(volume));
    UpdateGains();
}

void OpenALAudio::SetSfxVolume(float volume)
{
    m_SfxVolume.store(Clamp01(volume));
    UpdateGains();
}

bool OpenALAudio::LoadAndBind(KestResourceManager& manager, const char* tag, const char* name,
                              KestAudioHandle* handle)
{
    // Held from the lookup to the bind: a handle letting go of the resource on another
    // thread meanwhile cannot end it.
    KestStrongRef<KestResourceBase> resource;
    if (!handle || !manager.AcquireResource(tag, name, 0, resource))
        return false;
    // The cast is unchecked: a manager passed to this method must hold OpenALSoundResource
    // objects.
    static_cast<OpenALSoundResource*>(resource.Get())->BindHandle(handle, tag);
    return true;
}

bool OpenALAudio::LoadMusic(const char* tag, const char* name, KestAudioHandle* handle)
{
    return LoadAndBind(m_MusicManager, tag, name, handle);
}

bool OpenALAudio::LoadSfx(const char* tag, const char* name, KestAudioHandle* handle)
{
    return LoadAndBind(m_SfxManager, tag, name, handle);
}

bool OpenALAudio::LoadSample(const char* tag, const char* name, KestAudioHandle* handle)
{
    return LoadAndBind(m_SampleManager, tag, name, handle);
}

void OpenALAudio::SetSuspended(bool suspended)
{
    // The flag goes first: the worker holds the sources only while it reads as set and would
    // otherwise resume them at once. Clearing it needs no command, because the worker and the
    // timer poll it.
    KestAudio::SetSuspended(suspended);
    if (suspended && m_Thread)
        m_Thread->Suspend();
}

// A null vector is stored as zeros. The worker drops the position's z when it applies it, while
// GetListener gives back the values as stored here.
void OpenALAudio::SetListener(const float* position, const float* forward, const float* up)
{
    for (int i = 0; i < 3; ++i)
    {
        m_ListenerPosition[i] = position ? position[i] : 0.0f;
        m_ListenerForward[i] = forward ? forward[i] : 0.0f;
        m_ListenerUp[i] = up ? up[i] : 0.0f;
    }
    if (m_Thread)
        m_Thread->PostListener(m_ListenerPosition, m_ListenerForward, m_ListenerUp);
}

void OpenALAudio::GetListener(float* position, float* forward, float* up) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (position)
            position[i] = m_ListenerPosition[i];
        if (forward)
            forward[i] = m_ListenerForward[i];
        if (up)
            up[i] = m_ListenerUp[i];
    }
}

void OpenALAudio::ResetLoadTimers()
{
    // The sound tables keep no load timers yet; the resource managers that take them over will.
}

void OpenALAudio::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitChildNode("SFX Manager", &m_SfxManager);
    visitor->VisitChildNode("Music Manager", &m_MusicManager);
    // Static, so the addresses handed to the visitor stay valid after this call.
    static const TypeId kDevice('d', 'v', 'c', 'e');
    static const TypeId kStatic('b', 'u', 'f', 's');
    visitor->VisitReadOnlyCString(&kDevice, "AL Device name", "The OpenAL device in use", m_DeviceName.c_str());
    visitor->VisitBool(&kStatic, "Buffer Static Data supported", "Static buffer extension in use", &m_bStaticBuffers,
                       false, true);
}
