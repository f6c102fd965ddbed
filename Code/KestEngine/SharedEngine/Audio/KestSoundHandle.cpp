/*
 * Binds music, effect and sample handles to audio resources and turns scene-graph calls into
 * requests to them. A load fetches the shared audio system pointer and passes it the handle to
 * bind; AttachResource is the entry through which a resource is bound or released. Playback calls
 * need a bound resource and a node that is not stopped, and they update the container's state as
 * well as asking the resource. The stop that takes no arguments is different: it drops the
 * binding, so a handle must be bound again before it can sound.
 */
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALMusic.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSfx.h"

#include <atomic>

namespace
{
// Not owned: nothing here deletes it. The release store paired with the acquire loads means a
// thread that sees the pointer also sees what was written before it was published.
std::atomic<KestAudio*> s_HandleAudio(nullptr);

// Logs when there is no audio system but still returns null, so callers must test the result.
KestAudio* AudioForLoad()
{
    KestAudio* audio = s_HandleAudio.load(std::memory_order_acquire);
    if (!audio)
        LogError("ERROR: No audio system to load the sound from!");
    return audio;
}

/// The sound resources bind through this: the container forgets its old resource and holds
/// the new one (paused), or unbinds for null.
void AttachSoundResource(ResourceContainer* container, KestNode* resource)
{
    // Only sound resources (resource nodes) are attached to sound handles.
    KestResourceBase* next = static_cast<KestResourceBase*>(resource);
    KestResourceBase* held = container->GetResource();
    if (!next)
    {
        // The qualified call bypasses the handle's own Stop override, so the line there that
        // clears m_SoundProperties does not run on this path.
        container->ResourceContainer::Stop();
        return;
    }
    // Attaching the resource already held skips this stop and goes straight to SetResource.
    if (held && held != next)
        held->Stop(container);
    container->SetResource(next);
}

// Either output may be null and is then skipped; a node without a position reports 0, 0.
void WorldPositionOf(KestSceneNode* node, float* x, float* y)
{
    const float* position = node->GetWorldPosition();
    if (x)
        *x = position ? position[0] : 0.0f;
    if (y)
        *y = position ? position[1] : 0.0f;
}
}  // namespace

KestAudio* GetSoundHandleAudio()
{
    return s_HandleAudio.load(std::memory_order_acquire);
}

void SetSoundHandleAudio(KestAudio* audio)
{
    s_HandleAudio.store(audio, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// [SECTION] KestMusicHandle
// ---------------------------------------------------------------------------

KestMusicHandle::KestMusicHandle() : KestAudioHandle(true, 100.0f) {}

KestMusicHandle::~KestMusicHandle() {}

int KestMusicHandle::Load(const char* name)
{
    KestAudio* audio = AudioForLoad();
    return audio && audio->LoadMusic(KEST_ALLOC_TAG, name, this) ? 1 : 0;
}

bool KestMusicHandle::PlayMusic()
{
    // A bound handle is refused too while its node is stopped.
    if (!m_Resource || m_State == kSceneNodeStopped)
        return false;
    ResourceContainer::Play();
    return static_cast<OpenALMusicResource*>(m_Resource.Get())->RequestPlay(this);
}

bool KestMusicHandle::PauseMusic()
{
    if (!m_Resource || m_State == kSceneNodeStopped)
        return false;
    // The node counts as playing even while its music is paused: only the resource handles the
    // pause.
    ResourceContainer::Play();
    return static_cast<OpenALMusicResource*>(m_Resource.Get())->RequestPause(this);
}

bool KestMusicHandle::StopMusic()
{
    if (!m_Resource || m_State == kSceneNodeStopped)
        return false;
    ResourceContainer::Play();
    return static_cast<OpenALMusicResource*>(m_Resource.Get())->RequestStop(this);
}

void KestMusicHandle::Stop()
{
    ResourceContainer::Stop();
    m_SoundProperties = nullptr;
}

KestNode* KestMusicHandle::GetBoundResource()
{
    return m_Resource.Get();
}

void KestMusicHandle::AttachResource(KestNode* resource)
{
    AttachSoundResource(this, resource);
}

void KestMusicHandle::GetWorldPosition(float* x, float* y)
{
    WorldPositionOf(this, x, y);
}

// ---------------------------------------------------------------------------
// [SECTION] KestSfxHandle
// ---------------------------------------------------------------------------

KestSfxHandle::KestSfxHandle() : KestAudioHandle(false, 1.0f) {}

KestSfxHandle::~KestSfxHandle() {}

int KestSfxHandle::Load(const char* name)
{
    KestAudio* audio = AudioForLoad();
    return audio && audio->LoadSfx(KEST_ALLOC_TAG, name, this) ? 1 : 0;
}

void KestSfxHandle::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    ResourceContainer::VisitProperties(visitor);
    static const TypeId kAutoPlay('a', 'p', 'l', 'a');
    static const TypeId kAutoStop('a', 's', 't', 'o');
    visitor->VisitBool(&kAutoPlay, "AutoPlay", "Restart the sound whenever the node plays", &m_bAutoPlay, false,
                       false);
    visitor->VisitBool(&kAutoStop, "AutoStop", "Stop the sound whenever the node pauses", &m_bAutoStop, false,
                       false);
}

bool KestSfxHandle::Play(float fadeTime, bool restart)
{
    if (!m_Resource || m_State == kSceneNodeStopped)
        return false;
    OpenALSfxResource* sfx = static_cast<OpenALSfxResource*>(m_Resource.Get());
    // With restart true and the playing bit set, the sound is cut with no fade and the container
    // paused before both start again. With restart false, the resource gets the play request
    // directly.
    if (restart && (GetStatus() & kAudioPlaying))
    {
        sfx->Stop(this, 0.0f);
        ResourceContainer::Pause();
    }
    // Qualified so that the Play override, with its AutoPlay restart, is not entered from here.
    ResourceContainer::Play();
    return sfx->Play(this, fadeTime);
}

bool KestSfxHandle::Stop(float fadeTime)
{
    if (!m_Resource || m_State == kSceneNodeStopped)
        return false;
    // A fade of 0.5 leaves the container playing; a fade of 0 pauses it. The resource's answer is
    // returned in both cases.
    bool result = static_cast<OpenALSfxResource*>(m_Resource.Get())->Stop(this, fadeTime);
    // A fading sound is still playing.
    if (fadeTime > 0.0f)
        ResourceContainer::Play();
    else
        ResourceContainer::Pause();
    return result;
}

void KestSfxHandle::Play()
{
    if (m_bAutoPlay)
    {
        // Lowered during the restart so that a nested call to this method cannot start another
        // one, then raised again because it is also the saved AutoPlay property.
        m_bAutoPlay = false;
        Play(0.0f, true);
        m_bAutoPlay = true;
    }
    // Runs even when nothing is bound and the restart was refused.
    ResourceContainer::Play();
}

void KestSfxHandle::Pause()
{
    if (m_bAutoStop)
    {
        // The same guard as in Play: a nested Pause finds the flag down and only pauses the
        // container.
        m_bAutoStop = false;
        if (m_Resource && m_State != kSceneNodeStopped)
        {
            static_cast<OpenALSfxResource*>(m_Resource.Get())->Stop(this, 0.0f);
            ResourceContainer::Pause();
        }
        m_bAutoStop = true;
    }
    ResourceContainer::Pause();
}

void KestSfxHandle::Stop()
{
    ResourceContainer::Stop();
    m_SoundProperties = nullptr;
}

KestNode* KestSfxHandle::GetBoundResource()
{
    return m_Resource.Get();
}

void KestSfxHandle::AttachResource(KestNode* resource)
{
    AttachSoundResource(this, resource);
}

void KestSfxHandle::GetWorldPosition(float* x, float* y)
{
    WorldPositionOf(this, x, y);
}

// ---------------------------------------------------------------------------
// [SECTION] KestSampleHandle
// ---------------------------------------------------------------------------

KestSampleHandle::KestSampleHandle() : KestAudioHandle(false, 1.0f) {}

KestSampleHandle::~KestSampleHandle() {}

const TypeName& KestSampleHandle::GetTypeName()
{
    static const TypeName s_Name("KestSampleHandle");
    return s_Name;
}

bool KestSampleHandle::RegisterType()
{
    // If this registration fails, the container's type is not added either.
    if (!RegisterSceneNodeType<KestSampleHandle>(GetTypeName().id))
        return false;
    // The handle answers the container's type: every node that does is a scene node.
    AddSceneNodeType(*ResourceContainer::StaticType());
    return true;
}

int KestSampleHandle::Load(const char* name)
{
    return LoadFrom(AudioForLoad(), KEST_ALLOC_TAG, name);
}

int KestSampleHandle::LoadFrom(KestAudio* audio, const char* tag, const char* name)
{
    // A null audio system gives 0 without a log line; only Load, through AudioForLoad, reports it.
    return audio && audio->LoadSample(tag, name, this) ? 1 : 0;
}

void KestSampleHandle::Stop()
{
    ResourceContainer::Stop();
    // The properties belong to the resource just let go, which may be gone with its last holder,
    // so the pointer must not outlive the binding.
    m_SoundProperties = nullptr;
}

KestNode* KestSampleHandle::GetBoundResource()
{
    return m_Resource.Get();
}

void KestSampleHandle::AttachResource(KestNode* resource)
{
    AttachSoundResource(this, resource);
}

void KestSampleHandle::GetWorldPosition(float* x, float* y)
{
    WorldPositionOf(this, x, y);
}
