#pragma once
// The particle system: particle definitions (resource type "Particle"), the catalogue
// "Particles//Particles.xml" and the live particles (at most 1024).
//
// [SECTION] Tint transition nodes and the lerp-mode table
// [SECTION] ParticleInfo: the particle definition record
// [SECTION] ParticleManager: definitions, prototypes and live particles
// [SECTION] CreateParticle: a live particle from a definition

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EmitterHandle;
class ParticleHandle;

// ---------------------------------------------------------------------------
// [SECTION] Tint transition nodes
// ---------------------------------------------------------------------------

enum TintTransitionType
{
    kTintTransitionLerp = 0,
    kTintTransitionSnap = 1,
};

typedef std::map<std::string, int32_t> SystemNameTable;

/// The tint lerp-mode table ("Lerp" 0, "Snap" 1), built on first use.
const SystemNameTable& GetTintLerpModeTable();
/// Sets value from the table when text is one of its names (compared exactly); else false
/// and value unchanged.
bool LookUpSystemName(const SystemNameTable& table, const char* text, int32_t* value);

/// One colour of a particle's tint path, at a point of its normalised tint progress.
class TintTransitionNode
{
public:
    TintTransitionNode() : m_R(1.0f), m_G(1.0f), m_B(1.0f), m_A(1.0f), m_Type(kTintTransitionLerp), m_Time(0.0f) {}
    /// "R", "G", "B", "A", "TintTransitionType" (a lerp-mode name) and "Time".
    void Read(const TiXmlElement* element);

    float m_R, m_G, m_B, m_A;
    int32_t m_Type;
    float m_Time;  // tint progress, 0..1
};

// ---------------------------------------------------------------------------
// [SECTION] ParticleInfo
// ---------------------------------------------------------------------------

/// A pair of values with a drawn range: (X, Y) or, randomised, a point between (MinX, MinY)
/// and (MaxX, MaxY).
struct ParticleRange2
{
    bool randomize;
    float x, y, minX, minY, maxX, maxY;
    explicit ParticleRange2(float value) : randomize(false), x(value), y(value), minX(value), minY(value), maxX(value), maxY(value) {}
    /// "Randomize" (or the given switch name), "X", "Y", "MinX", "MinY", "MaxX", "MaxY".
    void Read(const TiXmlElement* element, const char* switchName);
    /// (X, Y), or one draw r for both axes between the minimum and the maximum.
    Vector2 Draw() const;
};

/// The particle definition record (type name "ParticleInfo"): the physics record and the
/// "ParticleInfo" element.
class ParticleInfo : public PhysicsGameObjectInfo
{
public:
    typedef std::vector<TintTransitionNode> TransitionList;

    ParticleInfo();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then the "ParticleInfo" element: 1 when the root has one,
    /// else 0 (the record keeps its defaults).
    int Read(const TiXmlElement* root) override;

    // "ParticleInfo"
    bool m_bUseRetroTintOnInit;
    bool m_bUseRetroTintOnUpdate;
    int32_t m_AdjustZValueID;  // -1: no depth group
    int32_t m_AdjustZValueMin;
    int32_t m_AdjustZValueMax;
    // "Life"
    float m_Time;
    float m_MinTime;
    float m_MaxTime;
    bool m_bRandomizeLife;
    bool m_bAnimDetermined;
    bool m_bClipIfOffScreenBottom;
    bool m_bClipIfOffScreenLeft;
    bool m_bClipIfOutsideWorldBoundsRight;
    bool m_bClipIfOutsideWorldBoundsLeft;
    bool m_bDestroyOnContact;
    bool m_bDestroyOnLiquidContact;  // kept; nothing consults it
    // "Rotation" (degrees, degrees per second)
    float m_RotationDelta;
    bool m_bRandomizeRotationDelta;
    bool m_bRandomizeRotationDeltaDirection;
    float m_RotationDeltaMin;
    float m_RotationDeltaMax;
    bool m_bInitRotBasedOnDirection;
    bool m_bRandomizeRotation;
    float m_RotationInitial;
    float m_RotationInitialMin;
    float m_RotationInitialMax;
    // "ScaleInitial"
    ParticleRange2 m_ScaleInitial;
    bool m_bScaleBasedOnWorldPosY;
    float m_HeightAtTopOfScreen;
    // "ScaleDest"
    ParticleRange2 m_ScaleDest;
    float m_ScaleTime;
    float m_ScaleStartTime;
    float m_ScaleDistSq;
    bool m_bMatchToInitial;
    // "TintInitial", "TintDest"
    float m_TintInitial[4];
    float m_TintDest[4];
    float m_TintTime;
    float m_TintStartTime;
    TransitionList m_TransitionNodes;
    // "ForceModifier"
    ParticleRange2 m_Force;
    float m_ForceModifierTime;
    float m_ForceModifierTimeMin;
    float m_ForceModifierTimeMax;
    bool m_bRandomizeForceTime;
    bool m_bResetAtTimeComplete;
    // "Physics"
    bool m_bGravityAffected;
    bool m_bWindAffected;
    float m_ParticleGravityScale;
};

/// A particle definition: answers the type name "Particle".
class ParticleResource : public SystemDefinitionResource<ParticleInfo, 1844>
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
};

// ---------------------------------------------------------------------------
// [SECTION] ParticleManager
// ---------------------------------------------------------------------------

/// The game's particle manager ("ParticleManager").
class ParticleManager : public GameSystemManager<ParticleResource>
{
public:
    static const size_t kMaxLiveParticles = 1024;
    static const SystemListFormat kListFormat;

    ParticleManager();

    /// Reads "Particles//Particles.xml"; the prototypes are particles.
    bool LoadParticleList() { return ReadListFile(kListFormat); }
    /// A new live particle (managed, heap-owned, category Particle), or empty when 1024 live.
    KestWeakRef<ParticleHandle> NewParticle();
    /// Binds the particle to the named definition; with sceneGraph a copy of that node
    /// replaces the graph the definition gave. 0 when no definition resource was given.
    int BindParticle(const char* tag, const char* name, GameObject* particle, KestSceneNode* sceneGraph);
    /// The live particles with the depth group id ordered by world x and given the depths
    /// min, min + 1, ..., max, min again.
    void SortDepthGroup(int32_t groupId, int32_t minimum, int32_t maximum);
    /// A kept particle of the definition showing a copy of sceneGraph (the definition's graph
    /// without one), bound again, refreshed and in the live set; null when none is kept (or
    /// the live set is full).
    ParticleHandle* ReuseParticle(const char* tag, const char* name, KestSceneNode* sceneGraph);
    /// The finished particles leave their bodies' followers and their parents, then the set;
    /// those only the set holds are kept for reuse while their kind has room.
    int FlushDead() override;
    /// The particles leave their bodies' followers and their parents, then the set; the kept
    /// ones go too.
    void ClearInstances() override;
    /// Finished particles kept for the next of their kind.
    SystemObjectPool<ParticleHandle>& GetPool() { return m_Pool; }
    /// Particles of every listed definition (with the definition's own graph) made ahead, so
    /// that each kind has at least perKind live or kept: the particles of a level's busiest
    /// moments then take no heap memory. Made bound and kept at once (never shown). How many
    /// were made.
    int KeepReady(size_t perKind);
    /// Particles of each kind made ready as a level is entered (KeepReady).
    static constexpr size_t kReadyPerKind = 8;

protected:
    int IsLiveObjectFinished(GameObject* object) override;
    void OnPrototypeBound(const char* path, ResourceContainer* prototype) override;

private:
    std::vector<std::string> m_Paths;           // the listed paths, in list order
    std::vector<ParticleHandle*> m_DepthGroup;  // reused by SortDepthGroup
    SystemObjectPool<ParticleHandle> m_Pool;
};

/// The manager's prototype factory: a particle.
ResourceContainer* NewPrototypeParticle(void* context);

// ---------------------------------------------------------------------------
// [SECTION] CreateParticle
// ---------------------------------------------------------------------------

/// A live particle of the definition, placed at position (world units; relative to the
/// emitter or its parent when the emitter's definition parents particles), moving with
/// velocity, accelerating by acceleration, made by emitter (may be null), showing a copy of
/// sceneGraph instead of its definition's graph when given; playing. Empty when the live
/// set is full.
KestWeakRef<ParticleHandle> CreateParticle(ParticleManager& manager, const char* definitionPath,
                                           const Vector2& position, const Vector2& velocity,
                                           const Vector2& acceleration, float accelerationDuration,
                                           EmitterHandle* emitter, KestSceneNode* sceneGraph);

/// r uniform in [0, 1), drawn from the effects' own stream (KestEffectsRandom), never from the
/// generators that game play shares: particles and emitters may run or not with what is shown.
float SystemRandom();
/// b x r + a x (1 - r).
inline float SystemLerp(float a, float b, float r)
{
    return b * r + a * (1.0f - r);
}
