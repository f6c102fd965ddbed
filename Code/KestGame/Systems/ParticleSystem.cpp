/*
 * Reads particle definitions from XML and makes, tracks and recycles the particles built from
 * them. ParticleInfo::Read fills the record that live particles draw their values from.
 * CreateParticle takes a kept particle from the manager's pool or adds a new one to the live set,
 * binds it if it has no definition yet, then places it, sets it moving and plays it. FlushDead
 * later takes finished particles out of the live set and offers them to the pool. The live set is
 * capped, so any request for a particle can come back empty.
 */
#include "KestGame/Systems/ParticleSystem.h"

#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Random draws and name tables
// ---------------------------------------------------------------------------

float SystemRandom()
{
    // The blend factor for randomized ranges comes from the same effects generator that picks
    // retro colours and spin direction.
    return KestEffectsRandom::NextFloat();
}

const SystemNameTable& GetTintLerpModeTable()
{
    static const SystemNameTable s_Table = {
        {"Lerp", kTintTransitionLerp},
        {"Snap", kTintTransitionSnap},
    };
    return s_Table;
}

// Writes the value only when the name is found, so a missing or unknown name leaves the caller's
// default in place. The null test is needed because TinyXML's Attribute gives null for an absent
// attribute.
bool LookUpSystemName(const SystemNameTable& table, const char* text, int32_t* value)
{
    if (!text || !value)
        return false;
    SystemNameTable::const_iterator found = table.find(text);
    if (found == table.end())
        return false;
    *value = found->second;
    return true;
}

void TintTransitionNode::Read(const TiXmlElement* element)
{
    if (!element)
        return;
    ReadDefinitionFloat(element, "R", &m_R);
    ReadDefinitionFloat(element, "G", &m_G);
    ReadDefinitionFloat(element, "B", &m_B);
    ReadDefinitionFloat(element, "A", &m_A);
    LookUpSystemName(GetTintLerpModeTable(), element->Attribute("TintTransitionType"), &m_Type);
    ReadDefinitionFloat(element, "Time", &m_Time);
}

// ---------------------------------------------------------------------------
// ParticleInfo
// ---------------------------------------------------------------------------

void ParticleRange2::Read(const TiXmlElement* element, const char* switchName)
{
    if (!element)
        return;
    ReadDefinitionBool(element, switchName, &randomize);
    ReadDefinitionFloat(element, "X", &x);
    ReadDefinitionFloat(element, "Y", &y);
    ReadDefinitionFloat(element, "MinX", &minX);
    ReadDefinitionFloat(element, "MinY", &minY);
    ReadDefinitionFloat(element, "MaxX", &maxX);
    ReadDefinitionFloat(element, "MaxY", &maxY);
}

// One random number serves both axes, so the result lies on the line from minimum to maximum and
// equal limits on X and Y keep a scale uniform. With (1, 1) to (3, 5), a draw of 0.5 gives (2, 3).
Vector2 ParticleRange2::Draw() const
{
    if (!randomize)
        return Vector2(x, y);
    const float r = SystemRandom();
    return Vector2(SystemLerp(minX, maxX, r), SystemLerp(minY, maxY, r));
}

namespace
{
/// A time with its range: a zero limit becomes the time, then the time is kept inside them.
void CompleteTimeRange(float* time, float* minimum, float* maximum)
{
    // Zero counts as not given, so a range cannot start at 0 when the time is above it: time 2,
    // minimum 0 and maximum 5 becomes 2 to 5. With time 0 and limits 1 and 3, the time is raised
    // to 1.
    if (*minimum == 0.0f)
        *minimum = *time;
    if (*maximum == 0.0f)
        *maximum = *time;
    *time = std::max(*minimum, std::min(*time, *maximum));
}

void ReadColour(const TiXmlElement* element, float colour[4])
{
    // Without the element the colour stays as it was, which in a new record is 1 in all four
    // channels.
    if (!element)
        return;
    ReadDefinitionFloat(element, "R", &colour[0]);
    ReadDefinitionFloat(element, "G", &colour[1]);
    ReadDefinitionFloat(element, "B", &colour[2]);
    ReadDefinitionFloat(element, "A", &colour[3]);
}
} // namespace

// These values stand for whatever elements the XML leaves out. A depth group of -1 means the
// particle takes no part in depth sorting, and a scale or tint time of 0 makes the handle fall
// back on the start time, animation or life.
ParticleInfo::ParticleInfo()
    : m_bUseRetroTintOnInit(false),
      m_bUseRetroTintOnUpdate(false),
      m_AdjustZValueID(-1),
      m_AdjustZValueMin(26),
      m_AdjustZValueMax(29),
      m_Time(0.0f),
      m_MinTime(0.0f),
      m_MaxTime(0.0f),
      m_bRandomizeLife(false),
      m_bAnimDetermined(false),
      m_bClipIfOffScreenBottom(false),
      m_bClipIfOffScreenLeft(false),
      m_bClipIfOutsideWorldBoundsRight(false),
      m_bClipIfOutsideWorldBoundsLeft(false),
      m_bDestroyOnContact(false),
      m_bDestroyOnLiquidContact(false),
      m_RotationDelta(0.0f),
      m_bRandomizeRotationDelta(false),
      m_bRandomizeRotationDeltaDirection(false),
      m_RotationDeltaMin(0.0f),
      m_RotationDeltaMax(0.0f),
      m_bInitRotBasedOnDirection(false),
      m_bRandomizeRotation(false),
      m_RotationInitial(0.0f),
      m_RotationInitialMin(0.0f),
      m_RotationInitialMax(0.0f),
      m_ScaleInitial(1.0f),
      m_bScaleBasedOnWorldPosY(false),
      m_HeightAtTopOfScreen(1.0f),
      m_ScaleDest(1.0f),
      m_ScaleTime(0.0f),
      m_ScaleStartTime(0.0f),
      m_ScaleDistSq(0.0f),
      m_bMatchToInitial(false),
      m_TintTime(0.0f),
      m_TintStartTime(0.0f),
      m_Force(0.0f),
      m_ForceModifierTime(0.0f),
      m_ForceModifierTimeMin(0.0f),
      m_ForceModifierTimeMax(0.0f),
      m_bRandomizeForceTime(false),
      m_bResetAtTimeComplete(false),
      m_bGravityAffected(false),
      m_bWindAffected(false),
      m_ParticleGravityScale(1.0f)
{
    for (int i = 0; i < 4; ++i)
    {
        m_TintInitial[i] = 1.0f;
        m_TintDest[i] = 1.0f;
    }
}

const TypeName& ParticleInfo::GetStaticTypeName()
{
    static const TypeName s_Name("ParticleInfo");
    return s_Name;
}

// Reads the physics object's part first, so that part is filled even when 0 is returned for a
// missing ParticleInfo element. Each child element is optional: without it, its block is skipped
// and the fields keep their values.
int ParticleInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* info = FindDefinitionElement(root, "ParticleInfo");
    if (!info)
        return 0;
    ReadDefinitionBool(info, "UseRetroTintOnInit", &m_bUseRetroTintOnInit);
    ReadDefinitionBool(info, "UseRetroTintOnUpdate", &m_bUseRetroTintOnUpdate);
    ReadDefinitionInt(info, "AdjustZValueID", &m_AdjustZValueID);
    ReadDefinitionInt(info, "AdjustZValueMin", &m_AdjustZValueMin);
    ReadDefinitionInt(info, "AdjustZValueMax", &m_AdjustZValueMax);

    if (const TiXmlElement* life = FindDefinitionElement(info, "Life"))
    {
        ReadDefinitionFloat(life, "Time", &m_Time);
        ReadDefinitionFloat(life, "MinTime", &m_MinTime);
        ReadDefinitionFloat(life, "MaxTime", &m_MaxTime);
        ReadDefinitionBool(life, "Randomize", &m_bRandomizeLife);
        ReadDefinitionBool(life, "AnimDetermined", &m_bAnimDetermined);
        ReadDefinitionBool(life, "ClipIfOffScreenBottom", &m_bClipIfOffScreenBottom);
        ReadDefinitionBool(life, "ClipIfOffScreenLeft", &m_bClipIfOffScreenLeft);
        ReadDefinitionBool(life, "ClipIfOutsideWorldBoundsRight", &m_bClipIfOutsideWorldBoundsRight);
        ReadDefinitionBool(life, "ClipIfOutsideWorldBoundsLeft", &m_bClipIfOutsideWorldBoundsLeft);
        ReadDefinitionBool(life, "DestroyOnContact", &m_bDestroyOnContact);
        ReadDefinitionBool(life, "DestroyOnLiquidContact", &m_bDestroyOnLiquidContact);
    }
    // Has to follow the reads, since the limits are completed from the time. A Time of 3 without
    // limits gives 3 to 3, so a randomized life then still lasts 3.
    CompleteTimeRange(&m_Time, &m_MinTime, &m_MaxTime);

    if (const TiXmlElement* rotation = FindDefinitionElement(info, "Rotation"))
    {
        ReadDefinitionFloat(rotation, "Delta", &m_RotationDelta);
        ReadDefinitionBool(rotation, "RandomizeRotationDelta", &m_bRandomizeRotationDelta);
        ReadDefinitionBool(rotation, "RandomizeRotationDeltaDirection", &m_bRandomizeRotationDeltaDirection);
        ReadDefinitionFloat(rotation, "RotationDeltaMin", &m_RotationDeltaMin);
        ReadDefinitionFloat(rotation, "RotationDeltaMax", &m_RotationDeltaMax);
        ReadDefinitionBool(rotation, "InitRotBasedOnDirection", &m_bInitRotBasedOnDirection);
        ReadDefinitionBool(rotation, "Randomize", &m_bRandomizeRotation);
        ReadDefinitionFloat(rotation, "Initial", &m_RotationInitial);
        ReadDefinitionFloat(rotation, "InitialMin", &m_RotationInitialMin);
        ReadDefinitionFloat(rotation, "InitialMax", &m_RotationInitialMax);
    }

    if (const TiXmlElement* scale = FindDefinitionElement(info, "ScaleInitial"))
    {
        m_ScaleInitial.Read(scale, "Randomize");
        ReadDefinitionBool(scale, "ScaleBasedOnWorldPosY", &m_bScaleBasedOnWorldPosY);
        ReadDefinitionFloat(scale, "HeightAtTopOfScreen", &m_HeightAtTopOfScreen);
    }
    if (const TiXmlElement* scale = FindDefinitionElement(info, "ScaleDest"))
    {
        m_ScaleDest.Read(scale, "Randomize");
        ReadDefinitionFloat(scale, "ScaleTime", &m_ScaleTime);
        ReadDefinitionFloat(scale, "ScaleStartTime", &m_ScaleStartTime);
        ReadDefinitionFloat(scale, "ScaleDistSq", &m_ScaleDistSq);
        ReadDefinitionBool(scale, "MatchToInitial", &m_bMatchToInitial);
    }

    ReadColour(FindDefinitionElement(info, "TintInitial"), m_TintInitial);
    if (const TiXmlElement* tint = FindDefinitionElement(info, "TintDest"))
    {
        ReadColour(tint, m_TintDest);
        ReadDefinitionFloat(tint, "TintTime", &m_TintTime);
        ReadDefinitionFloat(tint, "TintStartTime", &m_TintStartTime);
    }

    // A second read of the record replaces the list of the first.
    m_TransitionNodes.clear();
    if (const TiXmlElement* nodes = FindDefinitionElement(info, "TransitionNodes"))
    {
        // Nodes are kept in the order they are written and are not sorted here. UpdateColour walks
        // them in that order, so the XML has to list them by rising Time.
        for (const TiXmlElement* node = nodes->FirstChildElement("Node"); node; node = node->NextSiblingElement("Node"))
        {
            m_TransitionNodes.push_back(TintTransitionNode());
            m_TransitionNodes.back().Read(node);
        }
    }

    if (const TiXmlElement* force = FindDefinitionElement(info, "ForceModifier"))
    {
        // The switch for the force itself is RandomizeForce, because RandomizeTime in the same
        // element belongs to the duration.
        m_Force.Read(force, "RandomizeForce");
        ReadDefinitionFloat(force, "ForceModifierTime", &m_ForceModifierTime);
        ReadDefinitionFloat(force, "ForceModifierTimeMin", &m_ForceModifierTimeMin);
        ReadDefinitionFloat(force, "ForceModifierTimeMax", &m_ForceModifierTimeMax);
        ReadDefinitionBool(force, "RandomizeTime", &m_bRandomizeForceTime);
        ReadDefinitionBool(force, "ResetAtTimeComplete", &m_bResetAtTimeComplete);
    }
    // With neither a time nor limits all three stay 0; the force then ends at the age it was
    // drawn, and ParticleHandle::Step never applies it.
    CompleteTimeRange(&m_ForceModifierTime, &m_ForceModifierTimeMin, &m_ForceModifierTimeMax);

    if (const TiXmlElement* physics = FindDefinitionElement(info, "Physics"))
    {
        ReadDefinitionBool(physics, "GravityAffected", &m_bGravityAffected);
        ReadDefinitionBool(physics, "WindAffected", &m_bWindAffected);
        ReadDefinitionFloat(physics, "GravityScale", &m_ParticleGravityScale);
    }
    return 1;
}

const TypeName& ParticleResource::GetStaticTypeName()
{
    static const TypeName s_Name("Particle");
    return s_Name;
}

// ---------------------------------------------------------------------------
// ParticleManager
// ---------------------------------------------------------------------------

const SystemListFormat ParticleManager::kListFormat = {
    "Particles//Particles.xml", "ParticleList", "ParticleDefinition", "ParticleList",
    KEST_SYSTEM_TAG("KestGame/Systems/ParticleSystem")};

ResourceContainer* NewPrototypeParticle(void* context)
{
    (void)context;
    return new ParticleHandle();
}

ParticleManager::ParticleManager() : GameSystemManager<ParticleResource>("ParticleManager", kMaxLiveParticles)
{
    // Set in the constructor, so the manager can make prototypes before any list file is read.
    SetPrototypeFactory(NewPrototypeParticle, nullptr);
}

// Answers an empty reference when the live set is full, before anything is allocated. The caller
// gets a weak reference because the live set is what keeps the particle; its pointer may become
// null once the particle is flushed.
KestWeakRef<ParticleHandle> ParticleManager::NewParticle()
{
    if (m_Live.IsFull())
        return KestWeakRef<ParticleHandle>();
    ParticleHandle* particle = new ParticleHandle();
    particle->SetCategoryBits(kCategoryParticle);
    m_Live.Insert(particle);
    return KestWeakRef<ParticleHandle>(particle);
}

ParticleHandle* ParticleManager::ReuseParticle(const char* tag, const char* name, KestSceneNode* sceneGraph)
{
    return TakeKept(m_Pool, tag, name, sceneGraph);
}

// Binds the definition and, when a scene graph is passed, shows a copy of it in place of the
// definition's own. The answer is that of the definition's binding, where 1 means success; a graph
// is looked at only then.
int ParticleManager::BindParticle(const char* tag, const char* name, GameObject* particle, KestSceneNode* sceneGraph)
{
    const int bound = BindDefinition(tag, name, particle);
    ParticleHandle* handle = NodeCast<ParticleHandle>(particle);
    // Records which graph the particle was built from. The pool counts kept particles by resource
    // and graph source, so this has to match what the particle really shows; a failed binding
    // clears it.
    if (handle)
        handle->GetPooledSceneGraph().source = bound == 1 ? GetGraphSource(particle->GetResource()) : nullptr;
    if (bound != 1 || !sceneGraph)
        return bound;
    // Copied because the caller's graph serves as a pattern for further particles, while a node
    // can hang under only one parent.
    KestStrongRef<KestSceneNode> copy = sceneGraph->Copy();
    // If the copy fails, the particle keeps the definition's graph and the source already recorded
    // for it, and the binding still counts.
    if (!copy)
        return bound;
    if (handle)
        handle->GetPooledSceneGraph().source = sceneGraph;
    // The graph the definition gave leaves the particle, or it would show both.
    KestSceneNode* previous = particle->GetSceneGraphRoot();
    // Detaches only a separate node that hangs under this particle, since the root can also be the
    // particle itself.
    if (previous && previous != particle && previous->GetParent() == particle)
        previous->SetParent(nullptr);
    particle->SetSceneGraphRoot(copy.Get());
    KestSceneNode* root = copy.Get();
    if (root != particle && root->GetParent() != particle)
        root->SetParent(particle);
    // Looks up sprite, text and sprite size again in the new graph. Without it the handle would
    // still refer to nodes of the graph just replaced.
    particle->BindSceneGraph();
    if (particle->HasZDepth())
        root->UpdateDepthSort();
    return bound;
}

int ParticleManager::FlushDead()
{
    // Runs before the flush, while the finished particles are still in the live set, and uses the
    // same test so that both passes pick the same objects.
    LeaveFollowers(m_Live, [this](GameObject* object) { return IsLiveObjectFinished(object) != 0; });
    return m_Live.FlushDead([this](GameObject* object) { return IsLiveObjectFinished(object) != 0; },
                            [this](GameObject* object, KestStrongRef<GameObject>& held) {
                                // Only the system's own class: a derived one may hold more state.
                                ParticleHandle* handle = NodeCast<ParticleHandle>(object);
                                return handle && m_Pool.Keep(handle, held);
                            });
}

// Unlike FlushDead, this treats each live particle as done, finished or not, and keeps none for
// reuse: the pool is emptied as well.
void ParticleManager::ClearInstances()
{
    LeaveFollowers(m_Live, [](GameObject*) { return true; });
    m_Live.Clear(true);
    m_Pool.Clear();
}

void ParticleManager::OnPrototypeBound(const char* path, ResourceContainer* prototype)
{
    (void)prototype;
    // Keeps each path once, in the order of first binding, so KeepReady handles a definition bound
    // twice only once.
    if (path && std::find(m_Paths.begin(), m_Paths.end(), path) == m_Paths.end())
        m_Paths.push_back(path);
}

// Makes particles ahead of need for the definitions recorded by OnPrototypeBound, so that later
// requests can be met from the pool without building a scene graph. They pass through the live set
// on the way, so its cap applies here too.
int ParticleManager::KeepReady(size_t perKind)
{
    const char* tag = KEST_SYSTEM_TAG("KestGame/Systems/ParticleSystem");
    int made = 0;
    for (const std::string& path : m_Paths)
    {
        KestStrongRef<KestResourceBase> resource;
        // A path whose resource cannot be had is skipped, and the remaining ones are still
        // handled.
        if (!AcquireResource(tag, path.c_str(), 0, resource))
            continue;
        size_t ready = CountOfKind(m_Pool, resource.Get(), GetGraphSource(resource.Get()));
        for (; ready < perKind; ++ready)
        {
            const Vector2 still(0.0f, 0.0f);
            KestWeakRef<ParticleHandle> particle =
                CreateParticle(*this, path.c_str(), still, still, still, 0.0f, nullptr, nullptr);
            // Nothing was made, because the live set is full or the definition did not bind.
            // Another try for this path would fail the same way, so the loop moves on to the next.
            if (!particle.Get())
                break;
            // CreateParticle has already started it playing. Marking it finished lets the flush
            // below take it out of the live set before it is ever stepped.
            particle->SetFinished();
            ++made;
        }
    }
    // Finished: they go to the pool as a spent particle does.
    if (made)
        FlushDead();
    return made;
}

int ParticleManager::IsLiveObjectFinished(GameObject* object)
{
    // The cast relies on the live set holding nothing but ParticleHandle objects, which is what
    // NewParticle inserts.
    return static_cast<ParticleHandle*>(object)->IsFinished() ? 1 : 0;
}

// Gives the live particles of one depth group their depths from left to right by world x. The
// whole group is numbered again each time, because a new particle can land between two older ones.
void ParticleManager::SortDepthGroup(int32_t groupId, int32_t minimum, int32_t maximum)
{
    // The list is a member, so its storage is reused from call to call. It is emptied again at the
    // end, so it holds no pointer to a particle that may be gone by the next call.
    m_DepthGroup.clear();
    for (LiveObjectSet<GameObject>::Map::const_iterator it = m_Live.GetObjects().begin();
         it != m_Live.GetObjects().end(); ++it)
    {
        ParticleHandle* particle = static_cast<ParticleHandle*>(it->first);
        ParticleInfo* info = particle->GetParticleInfo();
        if (info && info->m_AdjustZValueID == groupId)
            m_DepthGroup.push_back(particle);
    }
    if (m_DepthGroup.size() >= 2)
    {
        // A stable sort keeps particles at the same x in the order they were gathered, so ties are
        // not shuffled by the sort itself.
        std::stable_sort(m_DepthGroup.begin(), m_DepthGroup.end(), [](ParticleHandle* a, ParticleHandle* b) {
            return a->GetWorldPosition()[0] < b->GetWorldPosition()[0];
        });
    }
    int32_t depth = minimum;
    for (ParticleHandle* particle : m_DepthGroup)
    {
        particle->SetDepth(depth);
        // Depths wrap round when the group outgrows its range: with 26 to 29, five particles get
        // 26, 27, 28, 29 and 26. If the minimum is not below the maximum, each gets the minimum.
        depth = depth >= maximum ? minimum : depth + 1;
    }
    m_DepthGroup.clear();
}

// ---------------------------------------------------------------------------
// CreateParticle
// ---------------------------------------------------------------------------

namespace
{
/// The particle leaves its parent and goes under the new one (no parent when it refuses).
void Reparent(ParticleHandle* particle, KestSceneNode* parent)
{
    particle->SetParent(parent);
}

/// Places the particle at the position, relative to the parent when it has one.
void PlaceUnder(ParticleHandle* particle, KestSceneNode* parent, const Vector2& position)
{
    // Turns a world position into an offset from the parent: a parent at (100, 50) and a position
    // of (120, 40) give (20, -10). Only the parent's position is taken off, not its rotation or
    // scale. ParticleHandle::GetBoundsBox adds the same position back.
    const float* at = parent->GetWorldPosition();
    const float local[2] = {position.x - at[0], position.y - at[1]};
    particle->SetPosition2D(local);
    // Sets the particle's own m_Position as well, so that its integration starts from the local
    // offset and not from an old place.
    particle->SetCentre(local[0], local[1]);
    Reparent(particle, parent);
}
} // namespace

// The steps depend on their order: binding supplies the definition, placement comes before the
// height scale that reads the position, and motion is set once the particle is bound. The answer
// is a weak reference, empty when the live set is full or the binding fails.
KestWeakRef<ParticleHandle> CreateParticle(ParticleManager& manager, const char* definitionPath,
                                           const Vector2& position, const Vector2& velocity,
                                           const Vector2& acceleration, float accelerationDuration,
                                           EmitterHandle* emitter, KestSceneNode* sceneGraph)
{
    const char* tag = KEST_SYSTEM_TAG("KestGame/Systems/ParticleSystem");
    KestWeakRef<ParticleHandle> made(manager.ReuseParticle(tag, definitionPath, sceneGraph));
    ParticleHandle* particle = made.Get();
    if (!particle)
    {
        made = manager.NewParticle();
        particle = made.Get();
    }
    if (!particle)
        return made;
    // A kept particle that still has its definition skips the binding, which is the work that
    // reuse saves.
    if (!particle->GetDefinition() &&
        manager.BindParticle(tag, definitionPath, particle, sceneGraph) != 1)
    {
        // A particle that cannot bind would never finish: it leaves the live set at once.
        manager.GetLiveObjects().Erase(particle);
        return KestWeakRef<ParticleHandle>();
    }

    EmitterInfo* emitterInfo = emitter ? emitter->GetEmitterInfo() : nullptr;
    // Parenting to the emitter wins when both switches are set. An emitter without a parent, or no
    // emitter at all, leads to the last branch, where the position is used as a world position.
    if (emitterInfo && emitterInfo->m_bParentParticleToEmitter)
        PlaceUnder(particle, emitter, position);
    else if (emitterInfo && emitterInfo->m_bParentParticleToEmittersParent && emitter->GetParent())
        PlaceUnder(particle, emitter->GetParent(), position);
    else
    {
        const float at[2] = {position.x, position.y};
        particle->SetPosition2D(at);
        particle->SetCentre(position.x, position.y);
    }

    // Uses the definition's direction switch and drawn spin, so it cannot come before the binding.
    particle->SetVelocity(velocity);
    particle->SetAcceleration(acceleration, accelerationDuration);
    particle->SetEmitter(emitter);

    ParticleInfo* info = particle->GetParticleInfo();
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    if (info && info->m_bScaleBasedOnWorldPosY && level)
    {
        // Both points are read from the particle, so it must already stand at its place.
        const Vector2 bottom = particle->GetBasePosition();
        const Vector2 sortAt = particle->GetYSortPosition();
        float scale = 1.0f;
        if (services->GetScaleForWorldPosY(level, bottom.y, info->m_HeightAtTopOfScreen, sortAt.y, &scale))
        {
            // Setting the factor changes nothing on screen by itself; UpdateScale multiplies it
            // in, so an initial scale of 2 with a factor of 0.5 shows as 1 from the first frame.
            particle->SetHeightScale(Vector2(scale, scale));
            particle->UpdateScale();
        }
    }

    particle->Play();
    // Done last, when the new particle is in the live set with its position set, so that it is
    // sorted along with the rest of its group.
    if (info && info->m_AdjustZValueID != -1)
        manager.SortDepthGroup(info->m_AdjustZValueID, info->m_AdjustZValueMin, info->m_AdjustZValueMax);
    return made;
}
