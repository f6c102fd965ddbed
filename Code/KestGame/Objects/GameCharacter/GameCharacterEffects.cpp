// The character's own instances of its definition's sounds, emitters and scene nodes, its
// costume and mesh animations, the dust of jumps, landings, slams and slides, the pickup
// magnets and the snorkel bubbles.

#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/Particle/ParticleCreation.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <algorithm>
#include <cstring>

namespace
{

// Keeps a character's effects in maps keyed by the hash of each effect's name. The build methods
// fill these maps from the definition, skipping names already present, so a repeated build adds
// only what is lacking. Playing, stopping and pausing look an effect up by name and do nothing
// when it is absent, which lets behaviours ask for effects a character does not have. Mesh
// animation runs apart from this: UpdateMeshContainer counts down one-shots, passes on the aim and
// then updates the container. Releasing detaches children from the character before their holders
// are cleared.
const char* const kEffectsTag = "KestGame/Objects/GameCharacter";

/// The identifier of a named effect: the interned id of its name.
TypeId EffectId(const char* name)
{
    // A null name is hashed as an empty one, so no lookup reads through a null pointer.
    return TypeId(Fnv1aString(name ? name : ""));
}

template <class T>
T* NewManaged()
{
    // Both flags are set before anyone else sees the node. Callers get a raw pointer and must put
    // it in a holder at once, since nothing here keeps it.
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

/// Makes the node a child of the character (leaving any other parent) when the character
/// accepts it.
void AttachToCharacter(GameCharacter* character, KestSceneNode* node)
{
    // A refused node keeps whatever parent it had, so its owner can't assume that it became a
    // child. ReleaseEffectInstances therefore compares the parent with this character before it
    // detaches anything.
    if (!character->CanAddChild(node))
        return;
    node->SetParent(character);
}

/// Visible (with the change notification when it was not) and paused.
void ShowPaused(KestSceneNode* node)
{
    if (!node->IsVisible())
        KestSceneNode::SetVisible(node, true);
    // The node is visible but does not run yet: PlaySceneNodeResource starts only nodes that are
    // paused, so this is the state it needs to find.
    node->Pause();
}

/// The engine's fast length of a vector (the square-root approximation of the two-hand grip).
float FastLength(const Vector2& v)
{
    const float m = v.x * v.x + v.y * v.y;
    // Zero leaves early because the estimate below would turn it into a tiny length above zero.
    if (m <= 0.0f)
        return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &m, sizeof(bits));
    // Shifting the bits halves the exponent, bias included, and the added constant gives back the
    // lost half of the bias. The result is a rough square root: for (3, 4), m is 25 and g becomes
    // 5.125.
    bits = (bits >> 1) + (127u << 22);
    float g;
    std::memcpy(&g, &bits, sizeof(g));
    // Two Newton steps folded together: t is twice the first improved root, and the return line is
    // the second step written in terms of t. With m = 25 and g = 5.125, t is about 10.00305, and
    // 2.49924 + 2.50076 gives 5 to about six decimals.
    const float t = g + m / g;
    return m / t + t / 4.0f;
}

bool IsExplosionEmitter(const TypeId& id)
{
    // These are the same three names that AreExplosionEffectsRunning asks about. A new explosion
    // emitter has to be added in both places, or it would be paused by one and unknown to the
    // other.
    return id == EffectId("Explode") || id == EffectId("ExplodeSmoke") || id == EffectId("Explosion");
}

} // namespace

// ---------------------------------------------------------------------------
// Building and releasing the instances
// ---------------------------------------------------------------------------

void GameCharacter::BuildEffectInstances()
{
    // Without a definition all four do nothing, so a call made before it is set leaves no
    // half-built state behind.
    BuildSoundEffects();
    BuildEmitters();
    BuildSceneNodeResources();
    BuildCostume();
}

void GameCharacter::BuildSoundEffects()
{
    if (!m_CharacterDefinition)
        return;
    const CharacterDefinition::SfxResourceMap& records = m_CharacterDefinition->GetSfxResources();
    for (CharacterDefinition::SfxResourceMap::const_iterator it = records.begin(); it != records.end(); ++it)
    {
        // An existing handle is kept as it is, so building again neither cuts off a sound that is
        // playing nor loads its file twice.
        if (m_SfxInstances.find(it->first) != m_SfxInstances.end())
            continue;
        KestSfxHandle* sound = NewManaged<KestSfxHandle>();
        // The handle goes into the map before it loads, so it has an owner whatever becomes of the
        // load.
        m_SfxInstances[it->first].Set(sound);
        // A sound that does not load keeps its empty handle.
        sound->SetTag(kEffectsTag);
        sound->Load(it->second->m_Path.CStr());
        AttachToCharacter(this, sound);
    }
}

KestSpareMemory<64>& GameCharacter::EmitterEntrySpares::Spares()
{
    // One pool for the whole program, created on the first call and shared by all who ask for it
    // afterwards.
    static KestSpareMemory<64> s_Spares;
    return s_Spares;
}

void GameCharacter::BuildEmitters()
{
    if (!m_CharacterDefinition)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const CharacterDefinition::EmitterResourceMap& records = m_CharacterDefinition->GetEmitterResources();
    for (CharacterDefinition::EmitterResourceMap::const_iterator it = records.begin(); it != records.end(); ++it)
    {
        if (m_EmitterInstances.find(it->first) != m_EmitterInstances.end())
            continue;
        EmitterHandle* emitter = NewManaged<EmitterHandle>();
        m_EmitterInstances[it->first].Set(emitter);
        // Unlike a sound, the emitter is not attached to the character here, so the methods that
        // start one place it themselves. Its entry is already in the map when the service fills
        // the handle.
        services->CreateEmitter(kEffectsTag, it->second->m_Path.CStr(), emitter);
    }
}

void GameCharacter::BuildSceneNodeResources()
{
    if (!m_CharacterDefinition)
        return;
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    const CharacterDefinition::SceneNodeResourceMap& records = m_CharacterDefinition->GetSceneNodeResources();
    for (CharacterDefinition::SceneNodeResourceMap::const_iterator it = records.begin(); it != records.end(); ++it)
    {
        // The first entry under a name stays, together with its running state and its flags.
        if (m_SceneNodeResources.Find(it->first))
            continue;
        SceneNodeResourceEntry* entry = m_SceneNodeResources.Add(it->first);
        if (!entry)
        {
            KestLog(3, "ERROR: Character definition '%s' names more than %u scene-node resources: the rest are left out!",
                    m_CharacterDefinition->GetName(), unsigned(SceneNodeResourceList::kCapacity));
            // Once the list is full the following records would fail in the same way, so the loop
            // ends with one log line. The entries added so far remain usable.
            break;
        }
        entry->disableOnBehaviourChange = it->second->m_bDisableOnBehaviourChange;
        entry->ignoreDisabledOnEnable = it->second->m_bIgnoreDisabledOnEnable;
        // A copy kept by the manager from a character that left, restored as a new one stands;
        // else a new copy, recorded so that it can be kept in turn.
        KestSceneNode* prototype = &it->second->m_Node;
        // The prototype's address identifies the kind of copy: the manager is asked for a kept
        // copy with it here, and ReleaseEffectInstances hands the copy back under the same
        // address.
        entry->prototype = prototype;
        if (characters && characters->TakeBehaviourSceneCopy(prototype, entry->copy))
        {
            entry->node.Set(entry->copy.GetRoot());
        }
        else
        {
            KestStrongRef<KestSceneNode> copy = prototype->Copy();
            // When the prototype can't be copied, an empty node takes its place, so that the
            // attaching and pausing below have something to work on. The entry's copy is not given
            // that node, and release offers the manager only copies that have a root.
            if (copy)
                entry->copy.Adopt(copy.Get());
            else
                copy.Set(NewManaged<KestSceneNode>());
            entry->node = copy;
        }
        AttachToCharacter(this, entry->node.Get());
        ShowPaused(entry->node.Get());
    }
}

void GameCharacter::BuildCostume()
{
    if (!m_CharacterDefinition || m_Costume)
        return;
    KestSceneNode* graph = m_CharacterDefinition->GetMeshSceneGraph();
    // A stopped graph gives no costume for now. Since m_Costume stays empty, a later build tries
    // again.
    if (graph->GetState() == kSceneNodeStopped)
        return;
    KestStrongRef<KestSceneNode> copy = graph->Copy();
    if (!copy)
        return;
    m_Costume = copy;
    AttachToCharacter(this, copy.Get());
    ShowPaused(copy.Get());
    // With the foot option the costume is shifted by the bottom edge of the character: a bottom of
    // -40 puts it at (0, -40). The mesh container gets the same offset for its emitters, so the
    // two must not drift apart.
    const Vector2 offset(0.0f, m_CharacterDefinition->m_bOffsetSpriteToFootPos ? GetBottomLeft().y : 0.0f);
    const float xy[2] = {offset.x, offset.y};
    copy->SetPosition2D(xy);

    static const TypeId kMain("main");
    static const TypeId kMesh("mesh");
    static const TypeId kAnyType("????");
    static const TypeId kMeshType("me2d");
    KestSceneNode* main = copy->FindChild(kMain, 0, kAnyType);
    // The mesh is looked for only beneath "main" and only with the mesh type, because
    // BuildMeshContainer treats it as a 2D mesh. If either node is missing, the costume still
    // shows, but no container is built and later animation calls have no effect.
    KestSceneNode* mesh = main ? main->FindChild(kMesh, 0, kMeshType) : nullptr;
    if (mesh)
        BuildMeshContainer(mesh, m_CharacterDefinition->m_bIsBiped, offset);
    // The player's notice comes last, when the costume is attached and the container has been
    // tried. It is sent even when no mesh was found.
    if (m_bPlayerControlled)
        OnPlayerCostumeBuilt();
}

void GameCharacter::ReleaseEffectInstances()
{
    for (SfxMap::iterator it = m_SfxInstances.begin(); it != m_SfxInstances.end(); ++it)
    {
        if (KestSfxHandle* sound = it->second.Get())
        {
            // Only a sound that still hangs on this character is detached; one that has since been
            // given another parent stays there. This has to happen before the map is cleared,
            // while the handle can still be reached.
            if (sound->GetParent() == this)
                sound->SetParent(nullptr);
        }
    }
    m_SfxInstances.clear();
    // Emitters were not made children by the build, so clearing the map is enough.
    m_EmitterInstances.clear();
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        // A character going for good hands its copies to the manager for the next of its kind
        // (the manager takes them off the character); one it does not take goes below.
        if (m_KeptSceneGraphTaker && it->copy.GetRoot())
            m_KeptSceneGraphTaker->KeepBehaviourSceneCopy(it->prototype, it->copy);
        if (KestSceneNode* node = it->node.Get())
        {
            if (node->GetParent() == this)
                node->SetParent(nullptr);
        }
    }
    m_SceneNodeResources.clear();
    if (m_Costume && m_Costume->GetParent() == this)
        m_Costume->SetParent(nullptr);
    m_Costume.Reset();
    // The overlay and the health bar are members of the character, not references, so they are
    // only detached and live on with it.
    if (m_OverlayPrimitive.GetParent() == this)
        m_OverlayPrimitive.SetParent(nullptr);
    if (m_HealthBar.GetParent() == this)
        m_HealthBar.SetParent(nullptr);
}

void GameCharacter::SetUpOverlayPrimitive()
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !graphics->CreateDefaultPrimitive(kEffectsTag, &m_OverlayPrimitive))
        return;
    m_OverlayPrimitive.SetRenderLayer(0);
    m_OverlayPrimitive.SetPosition(0.0f, 0.0f, 0.0f);
    // A second set-up refills the primitive but does not attach it again. If the creation above
    // fails, it is not attached at all.
    if (m_OverlayPrimitive.GetParent() != this)
        AttachToCharacter(this, &m_OverlayPrimitive);
    m_OverlayPrimitive.SetSortPriorityFromDepth();
}

void GameCharacter::ClearOverlayPrimitive()
{
    // Only the contents go; the primitive stays attached to the character and can be filled again.
    m_OverlayPrimitive.ClearPrimitives();
}

void GameCharacter::PauseEffects(bool deactivating)
{
    (void)deactivating;
    // Deactivating or not, the same things happen: the costume pauses and both weapon slots are
    // switched off. Sounds, emitters and scene-node resources are not touched and have their own
    // calls.
    if (m_Costume)
        m_Costume->Pause();
    m_FirstWeaponSlot.DeactivateAll();
    m_SecondWeaponSlot.DeactivateAll();
}

// ---------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------

KestSfxHandle* GameCharacter::FindSfx(const char* identifier) const
{
    // Null means that the definition named no such sound. A handle that is returned may still be
    // empty, because failed loads keep their entry.
    SfxMap::const_iterator it = m_SfxInstances.find(EffectId(identifier));
    return it != m_SfxInstances.end() ? it->second.Get() : nullptr;
}

void GameCharacter::PlaySfx(const char* identifier, bool onlyIfSilent)
{
    KestSfxHandle* sound = FindSfx(identifier);
    if (!sound)
        return;
    // With onlyIfSilent a running sound is left to finish, which suits callers that ask again
    // every frame.
    if (onlyIfSilent && (sound->GetStatus() & kAudioPlaying) != 0)
        return;
    // Stopping first makes a repeated call start the sound over instead of leaving the old run
    // going.
    sound->Stop(0.0f);
    sound->Play(0.0f, true);
}

void GameCharacter::StopSfx(const char* identifier)
{
    KestSfxHandle* sound = FindSfx(identifier);
    if (sound && (sound->GetStatus() & kAudioPlaying) != 0)
        sound->Stop(0.0f);
}

void GameCharacter::PlayFlick()
{
    StopSfx("Flick");
    PlaySfx("Flick", false);
}

// ---------------------------------------------------------------------------
// Emitters
// ---------------------------------------------------------------------------

EmitterHandle* GameCharacter::FindEmitter(const char* identifier) const
{
    EmitterMap::const_iterator it = m_EmitterInstances.find(EffectId(identifier));
    return it != m_EmitterInstances.end() ? it->second.Get() : nullptr;
}

bool GameCharacter::PlayEmitter(const char* identifier, bool restart)
{
    // Restarting or not, an emitter is started the same way.
    (void)restart;
    EmitterHandle* emitter = FindEmitter(identifier);
    // False tells the caller that the character has no emitter of this name.
    if (!emitter)
        return false;
    const float* position = GetWorldPosition();
    // The place is taken once, at the start, and before Start so that the effect begins where the
    // character is now. This method does not make it follow later movement.
    emitter->SetPosition(position[0], position[1], position[2]);
    emitter->Start();
    return true;
}

void GameCharacter::PauseEmitters(bool exceptExplosions)
{
    for (EmitterMap::iterator it = m_EmitterInstances.begin(); it != m_EmitterInstances.end(); ++it)
    {
        // Explosions may be spared so that they can play out while the character's other emitters
        // are already paused.
        if (exceptExplosions && IsExplosionEmitter(it->first))
            continue;
        if (EmitterHandle* emitter = it->second.Get())
            emitter->Pause();
    }
}

bool GameCharacter::AreExplosionEffectsRunning()
{
    static const char* const kExplosions[3] = {"Explode", "Explosion", "ExplodeSmoke"};
    for (const char* name : kExplosions)
    {
        EmitterHandle* emitter = FindEmitter(name);
        // Any state other than paused counts as running, so a caller waiting for the explosion
        // gets true until all three emitters are paused or absent.
        if (emitter && emitter->GetState() != kSceneNodePaused)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Scene-node resources
// ---------------------------------------------------------------------------

KestSceneNode* GameCharacter::FindSceneNodeResource(const char* identifier) const
{
    // Asked on every behaviour entry, mostly of characters without any: no name to hash then.
    if (m_SceneNodeResources.empty())
        return nullptr;
    const SceneNodeResourceEntry* entry = m_SceneNodeResources.Find(EffectId(identifier));
    return entry ? entry->node.Get() : nullptr;
}

void GameCharacter::PlaySceneNodeResource(const char* identifier)
{
    SceneNodeResourceEntry* entry = m_SceneNodeResources.Find(EffectId(identifier));
    if (!entry || !entry->node)
        return;
    KestSceneNode* node = entry->node.Get();
    // A playing node is normally left alone. With this flag it is paused first, so the check below
    // finds it paused and plays it again; a node that is neither playing nor paused is not started
    // by either branch.
    if (entry->ignoreDisabledOnEnable && node->GetState() == kSceneNodePlaying)
        node->Pause();
    if (node->GetState() == kSceneNodePaused)
        node->Play();
}

void GameCharacter::PauseSceneNodeResource(const char* identifier)
{
    if (KestSceneNode* node = FindSceneNodeResource(identifier))
        node->Pause();
}

void GameCharacter::PauseSceneNodeResources(bool onlyMarked)
{
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        // With onlyMarked, entries whose record did not ask to be switched off on a behaviour
        // change keep running; without it, the whole list is paused.
        if (onlyMarked && !it->disableOnBehaviourChange)
            continue;
        if (KestSceneNode* node = it->node.Get())
            node->Pause();
    }
}

void GameCharacter::SortSceneNodeResources()
{
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        if (KestSceneNode* node = it->node.Get())
            node->UpdateDepthSort();
    }
}

// ---------------------------------------------------------------------------
// Mesh animations
// ---------------------------------------------------------------------------

void GameCharacter::PlayOneShotAnimation(const char* name, float duration)
{
    if (!m_MeshContainer)
        return;
    m_OneShotAnimationName.Assign(name ? name : "");
    // The time is counted down by UpdateMeshContainer. A duration of zero or less starts no
    // countdown, so the animation then stays current until something else replaces it.
    m_OneShotTime = duration;
    m_CurrentAnimationName = m_OneShotAnimationName;
    PlayMeshAnimation(m_CurrentAnimationName.CStr(), true);
}

void GameCharacter::SetTouchAimPoint(const Vector2& point)
{
    // The point holds for one update only: UpdateMeshContainer clears the flag after using it, so
    // a lasting touch has to set it again each frame.
    m_TouchAimPoint = point;
    m_bTouchAimPointSet = true;
}

void GameCharacter::UpdateMeshContainer()
{
    if (!m_MeshContainer)
        return;
    if (m_OneShotTime > 0.0f)
    {
        m_OneShotTime -= GetTimerStep();
        // With 0.04 s left and steps of 0.0167 s, the time goes to 0.0233, 0.0066 and then
        // -0.0101, so the third update ends the one-shot.
        if (m_OneShotTime <= 0.0f)
        {
            m_OneShotAnimationName.Assign("");
            // The comparison is with the idle name: a character already idling carries on
            // undisturbed, and any other current animation gives way to the rest animation.
            if (std::strcmp(m_CurrentAnimationName.CStr(), m_IdleAnimationName.CStr()) != 0)
            {
                m_CurrentAnimationName = m_RestAnimationName;
                PlayMeshAnimation(m_CurrentAnimationName.CStr(), true);
            }
        }
    }
    GameObject* target = GetTarget();
    if (target || m_bTouchAimPointSet)
    {
        Vector2 point = m_TouchAimPoint;
        Vector2 velocity(0.0f, 0.0f);
        // A target wins over a touched point. The touched point has no movement of its own, so its
        // velocity stays zero.
        if (target)
        {
            const float* position = target->GetWorldPosition();
            point = Vector2(position[0], position[1]);
            velocity = target->GetVelocity();
        }
        SetMeshContainerAim(target, point, velocity, false);
    }
    else
    {
        // The last argument makes SetMeshContainerAim leave the container alone, so the zero
        // vectors are never used as an aim and the last one stays.
        SetMeshContainerAim(nullptr, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), true);
    }
    m_bTouchAimPointSet = false;
    // The container's own frame: weapon sets, emitters and the hits queued since the last one.
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->Update();
}

// ---------------------------------------------------------------------------
// Dust and slams
// ---------------------------------------------------------------------------

Vector2 GameCharacter::GetRearFootPosition()
{
    const float* position = GetWorldPosition();
    const Vector2 bottomLeft = GetBottomLeft();
    // The rear foot is on the side away from the facing. At (100, 50) with corners (-20, -40) and
    // (20, 40), facing right gives (80, 10) and facing left gives (120, 10).
    const float x = m_Facing > 0 ? bottomLeft.x : GetTopRight().x;
    return Vector2(position[0] + x, position[1] + bottomLeft.y);
}

namespace
{

void SpawnDustParticle(const char* path, const Vector2& at)
{
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    CreateParticle(path, Vector3(at.x, at.y, 0.0f), zero, zero, 0, nullptr, false);
}

} // namespace

void GameCharacter::SpawnJumpDust()
{
    // In the air neither the dust nor the sound comes, so the caller need not check for ground
    // first.
    if (!m_bGrounded)
        return;
    SpawnDustParticle("Particles/FootDustJump/Particle.xml", GetRearFootPosition());
    PlaySfx("Jump", false);
}

void GameCharacter::SpawnLandDust()
{
    if (!m_bGrounded)
        return;
    SpawnDustParticle("Particles/FootDustLand/Particle.xml", GetRearFootPosition());
    PlaySfx("Land", false);
}

void GameCharacter::SpawnSlamDust()
{
    if (!m_bGrounded)
        return;
    // A slam raises its dust at the base position, not behind the rear foot as jumps and landings
    // do.
    const Vector2 at = GetBasePosition();
    GameObjectServices* services = GetGameObjectServices();
    const char* sound = "StandardSmash";
    const char* particle = "Particles/PlayerDownwardSlam/ImpactDustParticle.xml";
    if (services->HasPlayerInventory())
    {
        int32_t count = 0;
        int hasCountLeft = 0;
        // The stronger item is asked for first, and merely finding it settles the choice:
        // "MegaSmash" with a count of 0 beside "SuperSmash" with 3 still plays "StandardSmash".
        if (services->FindPlayerInventoryItem("MegaSmash", &count, &hasCountLeft))
        {
            // A spent "MegaSmash" gives the standard slam, whatever else is held.
            if (count != 0)
            {
                sound = "MegaSmash";
                particle = "Particles/PlayerDownwardSlam/MegaSmashDustParticle.xml";
            }
        }
        else if (services->FindPlayerInventoryItem("SuperSmash", &count, &hasCountLeft) && count != 0)
        {
            sound = "SuperSmash";
            particle = "Particles/PlayerDownwardSlam/SuperSmashDustParticle.xml";
        }
    }
    PlaySfx(sound, false);
    SpawnDustParticle(particle, at);
}

void GameCharacter::PlaySlideDust()
{
    EmitterHandle* emitter = FindEmitter("SlideDust");
    if (!emitter)
        return;
    const Vector2 bottomLeft = GetBottomLeft();
    // The emitter sits 15 units beyond the rear edge, so the dust trails the slide: a left edge at
    // -20 gives -35 when facing right, and a right edge at 20 gives 35 when facing left.
    if (m_Facing > 0)
        emitter->SetPosition(bottomLeft.x - 15.0f, bottomLeft.y, -1.0f);
    else
        emitter->SetPosition(GetTopRight().x + 15.0f, bottomLeft.y, -1.0f);
    emitter->Start();
}

// ---------------------------------------------------------------------------
// Pickup magnets and snorkel bubbles
// ---------------------------------------------------------------------------

void GameCharacter::UpdatePickupMagnets()
{
    if (!m_bPlayerControlled)
        return;
    bool base = false;
    bool level2 = false;
    bool level3 = false;
    GameObjectServices* services = GetGameObjectServices();
    if (services->HasPlayerInventory())
    {
        // The strongest magnet held hides the weaker ones, so at most one of the three flags is
        // set. Without an inventory all three stay false and the volumes are switched off below.
        if (services->FindPlayerInventoryItem("MegaPeanutMagnet", nullptr, nullptr))
            level3 = true;
        else if (services->FindPlayerInventoryItem("SuperPeanutMagnet", nullptr, nullptr))
            level2 = true;
        else if (services->FindPlayerInventoryItem("PeanutMagnet", nullptr, nullptr))
            base = true;
    }
    if (!HasBody())
        return;
    static const TypeName s_Base("PickupMagnetVolume");
    static const TypeName s_Level2("PickupMagnetVolumeLevel2");
    static const TypeName s_Level3("PickupMagnetVolumeLevel3");
    const struct
    {
        const TypeName* name;
        bool on;
    } volumes[3] = {{&s_Base, base}, {&s_Level2, level2}, {&s_Level3, level3}};
    for (const auto& volume : volumes)
    {
        if (KestPhysicsFixture* fixture = m_BodyNode->FindNamedFixture(volume.name->id))
            fixture->SetGroupIndex(volume.on ? 0 : -1);
    }
}

void GameCharacter::UpdateSnorkelBubbles()
{
    EmitterHandle* emitter = FindEmitter("SnorkelBubbles");
    // Only a playing emitter is adjusted; this method never starts the bubbles.
    if (!emitter || emitter->GetState() != kSceneNodePlaying)
        return;
    const float speed = FastLength(GetCharacterVelocity());
    // Speed is limited to 15 to 200 and scaled to 0 to 1, so faster swimming shortens the
    // interval. A speed of 107.5 gives t = 0.5 and an interval of 0.225; at 15 or less it is 0.35,
    // at 200 or more 0.1.
    const float t = (std::min(std::max(speed, 15.0f), 200.0f) - 15.0f) / (200.0f - 15.0f);
    emitter->SetEmissionInterval(0.1f * t + 0.35f * (1.0f - t));
    const KestPhysicsFixture* locator =
        GetBodyFixture(m_Facing > 0 ? kRightSnorkelBubbleLocator : kLeftSnorkelBubbleLocator);
    if (locator)
        emitter->SetPosition(locator->GetCentreX() * kPhysicsPixelsPerMetre,
                             locator->GetCentreY() * kPhysicsPixelsPerMetre, 0.0f);
    else
        emitter->SetPosition(0.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// The mesh container
// ---------------------------------------------------------------------------

void GameCharacter::BuildMeshContainer(KestSceneNode* mesh, bool biped, const Vector2& offset)
{
    // If no container can be created, nothing is kept, and the animation and aim calls below find
    // none to act on.
    if (MeshResourceContainer* container = CreateMeshContainer(AsMesh2DHandle(mesh), biped))
        container->SetEmitterOffset(offset);
}

void GameCharacter::PlayMeshAnimation(const char* name, bool restart)
{
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->PlayAnimation(name, restart);
}

void GameCharacter::SetMeshContainerAim(GameObject* target, const Vector2& point, const Vector2& velocity,
                                        bool noTarget)
{
    MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get());
    // Without a target the container keeps the aim it was last given.
    if (container && !noTarget)
        container->SetAimTarget(target, point, velocity);
}
