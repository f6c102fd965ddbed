#pragma once
// The emitter system: emitter definitions (resource type "Emitter"), their name tables and
// the catalogue "Particles//Emitters//Emitters.xml". Emitters live in the scene graphs of the
// objects that attach them; the manager keeps no live set.

#include "KestGame/Systems/GameSystem.h"
#include "KestGame/Systems/ParticleSystem.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Particle order of an emitter's definition list.
enum EmitterParticleOrder
{
    kEmitterOrderSequential = 0,
    kEmitterOrderRandomize = 1,
};

/// Rotation modes; the velocity, acceleration and offset modes use the first three.
enum EmitterMode
{
    kEmitterModeNone = 0,
    kEmitterModeRandomize = 1,
    kEmitterModePingPong = 2,
    kEmitterModeChangeDirOnBurst = 3,
};

/// The five emitter tables, built on first use.
const SystemNameTable& GetEmitterParticleOrderTable();
const SystemNameTable& GetEmitterRotationModeTable();
const SystemNameTable& GetEmitterVelocityModeTable();
const SystemNameTable& GetEmitterAccelerationModeTable();
const SystemNameTable& GetEmitterOffsetModeTable();
/// Builds the five tables (the start-up registration runs this).
void BuildEmitterNameTables();

/// The emitter definition record (type name "EmitterInfo"). It reads only its own element:
/// the game-object fields keep their defaults.
class EmitterInfo : public GameObjectInfo
{
public:
    EmitterInfo();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// 1 when the root has an "EmitterInfo" element (read), else 0 (defaults kept).
    int Read(const TiXmlElement* root) override;

    /// Particle definition paths in file order (a repeated path is listed once).
    std::vector<std::string> m_ParticlePaths;
    std::map<std::string, int> m_ParticleIndex;
    int32_t m_ParticleOrder;
    bool m_bHasTerrainDecal;
    TypeName m_TerrainDecal;  // interned decal kind, when m_bHasTerrainDecal
    // "Clipping"
    bool m_bDisableIfOffScreen;
    bool m_bOffScreenCreationOnly;
    float m_Radius;
    // "Life"
    bool m_bForceCreationOnFirstUpdate;
    bool m_bRandomizeLife;
    float m_Time;
    float m_MinTime;
    float m_MaxTime;
    float m_InitialTriggerDelay;
    int32_t m_MaxParticles;
    int32_t m_MaxParticlesMin;
    int32_t m_MaxParticlesMax;
    // "Burst"
    bool m_bVelocityDeterminedBurstRate;
    float m_BurstRateVelMin;
    float m_BurstRateVelMax;
    bool m_bRandomizeRate;
    float m_Rate;
    float m_RateMin;
    float m_RateMax;
    bool m_bRandomizeBurst;
    int32_t m_BurstAmt;
    int32_t m_BurstAmtMin;
    int32_t m_BurstAmtMax;
    bool m_bDistanceGeneratedParticle;
    bool m_bDistanceBasedOnParticleHeight;
    bool m_bDistanceBasedOnParticleWidth;
    float m_DistToGenerateParticle;
    float m_DistPastParticleMin;
    float m_DistPastParticleMax;
    bool m_bRandomizeDistPastParticle;
    bool m_bAddDistPastParticleToHeight;
    bool m_bAddDistPastParticleToWidth;
    bool m_bParentParticleToEmitter;
    bool m_bParentParticleToEmittersParent;
    bool m_bPauseAndWaitForEnableAfterBurst;
    // "Rotation"
    int32_t m_RotationMode;
    bool m_bClampRotMinMax;
    float m_InitialRotDir;  // +1 or -1
    float m_StartRot;
    float m_RotDelta;
    float m_RotMin;
    float m_RotMax;
    // "InitialVel"
    int32_t m_VelocityMode;
    float m_VelMin[2];
    float m_VelMax[2];
    bool m_bIgnoreLocalToWorldVel;
    // "AccelerationType"
    int32_t m_AccelerationMode;
    float m_Acceleration[2];
    float m_AccelerationMin[2];
    float m_AccelerationMax[2];
    bool m_bIgnoreLocalToWorldAcc;
    float m_AccelerationDuration;
    // "OffsetType"
    int32_t m_OffsetMode;
    float m_OffsetMin[2];
    float m_OffsetMax[2];
    bool m_bIgnoreRotation;
};

/// An emitter definition: answers the type name "Emitter".
class EmitterResource : public SystemDefinitionResource<EmitterInfo, 1796>
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
};

/// The game's emitter manager ("EmitterManager"); it keeps no live objects.
class EmitterManager : public GameSystemManager<EmitterResource>
{
public:
    static const SystemListFormat kListFormat;

    EmitterManager();

    /// Reads "Particles//Emitters//Emitters.xml"; the prototypes are emitters.
    bool LoadEmitterList() { return ReadListFile(kListFormat); }
    /// The emission reset of every prototype (level restart).
    void ResetEmitters();
    /// Emitters are not flushed here.
    int FlushDead() override { return 0; }

protected:
    /// The values drawn at binding, then the emitter pauses.
    void AfterBind(GameObject* object) override;
};

/// The manager's prototype factory: an emitter.
ResourceContainer* NewPrototypeEmitter(void* context);
