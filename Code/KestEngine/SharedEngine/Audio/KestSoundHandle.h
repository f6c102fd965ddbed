#pragma once
// The scene-node handles through which the game plays sound: KestMusicHandle ('musi')
// streams music, KestSfxHandle ('sfx ') plays a sound effect and KestSampleHandle holds
// the decoded sample behind an effect (each effect resource embeds one). All three are
// resource containers (the "Resource" property loads by name) carrying the audio interface
// the back end writes status words into. Loading asks the audio system the handles were
// given (the engine's, set by the audio system when it starts).
//
// Unbinding is the container's Stop (no arguments): it lets go of the resource, which
// leaves its manager with its last holder. Playing, pausing and stopping the sound are
// requests to the bound resource and keep the binding.

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/Audio/KestAudioHandle.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"

/// The audio system sound handles load through; null until one starts.
KestAudio* GetSoundHandleAudio();
/// Sets it (the audio system does at Init and clears it when it shuts down).
void SetSoundHandleAudio(KestAudio* audio);

/// A streamed-music handle (type 'musi').
class KestMusicHandle : public ResourceContainer, public KestAudioHandle
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'u', 's', 'i')

    /// Unbound, stopped, looping.
    KestMusicHandle();
    ~KestMusicHandle() override;

    /// LoadMusic of the handles' audio system; 1 when bound.
    int Load(const char* name) override;

    /// Requests play, pause or stop from the music resource: false and nothing done when
    /// nothing is bound; otherwise the container plays and the resource's answer returns.
    /// (The container's own Play, Pause and Stop are the scene graph's.)
    bool PlayMusic();
    bool PauseMusic();
    bool StopMusic();
    /// Unbinds (the container's Stop); the handle no longer points at the resource's properties.
    void Stop() override;

    // -- KestAudioHandle ----------------------------------------------------------
    RefCounted* GetHandleObject() override { return this; }
    KestNode* GetBoundResource() override;
    void AttachResource(KestNode* resource) override;
    using KestSceneNode::GetWorldPosition;
    void GetWorldPosition(float* x, float* y) override;
    using KestAudioHandle::GetInstance;
    using KestAudioHandle::SetInstance;
};

/// A sound-effect handle (type 'sfx ').
class KestSfxHandle : public ResourceContainer, public KestAudioHandle
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'f', 'x', ' ')

    /// Unbound, stopped, not looping, AutoPlay and AutoStop off.
    KestSfxHandle();
    ~KestSfxHandle() override;

    /// LoadSfx of the handles' audio system; 1 when bound.
    int Load(const char* name) override;
    /// The container's properties, then "AutoPlay" and "AutoStop".
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Plays the effect with the fade time; with restart a playing sound first stops at once.
    /// False when nothing is bound.
    bool Play(float fadeTime, bool restart);
    /// Stops the effect with the fade time (the container plays on while it fades).
    /// False when nothing is bound.
    bool Stop(float fadeTime);
    /// The scene graph plays the node: an AutoPlay effect restarts, then the container plays.
    void Play() override;
    /// The scene graph pauses the node: an AutoStop effect stops, then the container pauses.
    void Pause() override;
    /// Unbinds (the container's Stop); the handle no longer points at the resource's properties.
    void Stop() override;

    // -- KestAudioHandle ----------------------------------------------------------
    RefCounted* GetHandleObject() override { return this; }
    KestNode* GetBoundResource() override;
    void AttachResource(KestNode* resource) override;
    using KestSceneNode::GetWorldPosition;
    void GetWorldPosition(float* x, float* y) override;
    using KestAudioHandle::GetInstance;
    using KestAudioHandle::SetInstance;
};

/// A decoded-sample handle: the container's type ('resc') and behaviour, loading through
/// the audio system's LoadSample. Registered under its class name "KestSampleHandle".
class KestSampleHandle : public ResourceContainer, public KestAudioHandle
{
public:
    /// Unbound, stopped, not looping.
    KestSampleHandle();
    ~KestSampleHandle() override;

    /// The type name of "KestSampleHandle", the key it is registered under.
    static const TypeName& GetTypeName();
    /// Registers the class as a scene-node type under its type name.
    static bool RegisterType();

    /// LoadSample of the handles' audio system; 1 when bound.
    int Load(const char* name) override;
    /// Loads through the given audio system (an effect resource loads its sample through its
    /// own); the tag names the request.
    int LoadFrom(KestAudio* audio, const char* tag, const char* name);
    /// Unbinds (the container's Stop); the handle no longer points at the resource's properties.
    void Stop() override;

    // -- KestAudioHandle ----------------------------------------------------------
    RefCounted* GetHandleObject() override { return this; }
    KestNode* GetBoundResource() override;
    void AttachResource(KestNode* resource) override;
    using KestSceneNode::GetWorldPosition;
    void GetWorldPosition(float* x, float* y) override;
    using KestAudioHandle::GetInstance;
    using KestAudioHandle::SetInstance;
};
