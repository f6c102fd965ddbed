/*
 * Reads emitter definitions from XML and supplies the manager that creates emitters and binds
 * them. EmitterInfo starts from defaults that describe an endless, unlimited emitter, and Read
 * then goes through the sections that are present, turning mode names into numbers through the
 * name tables. The manager registers a factory for prototype emitters, and once a definition is
 * bound its AfterBind hook has the emitter draw its starting values. EmitterHandle reads most
 * other settings from the definition during each update, so the fields filled here steer emission
 * directly.
 */
#include "KestGame/Systems/EmitterSystem.h"

#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include <tinyxml.h>

#include <cstring>

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------

const SystemNameTable& GetEmitterParticleOrderTable()
{
    static const SystemNameTable s_Table = {
        {"Sequential", kEmitterOrderSequential},
        {"Randomize", kEmitterOrderRandomize},
    };
    return s_Table;
}

// The only mode table with ChangeDirOnBurst, as just the angle has a direction to reverse.
const SystemNameTable& GetEmitterRotationModeTable()
{
    static const SystemNameTable s_Table = {
        {"None", kEmitterModeNone},
        {"Randomize", kEmitterModeRandomize},
        {"PingPong", kEmitterModePingPong},
        {"ChangeDirOnBurst", kEmitterModeChangeDirOnBurst},
    };
    return s_Table;
}

namespace
{
// Velocity, acceleration and offset accept the same three names. Each still gets a table of its
// own, so one can gain a mode without changing the others.
SystemNameTable MakeThreeModeTable()
{
    return SystemNameTable{
        {"None", kEmitterModeNone},
        {"Randomize", kEmitterModeRandomize},
        {"PingPong", kEmitterModePingPong},
    };
}
} // namespace

const SystemNameTable& GetEmitterVelocityModeTable()
{
    static const SystemNameTable s_Table = MakeThreeModeTable();
    return s_Table;
}

const SystemNameTable& GetEmitterAccelerationModeTable()
{
    static const SystemNameTable s_Table = MakeThreeModeTable();
    return s_Table;
}

const SystemNameTable& GetEmitterOffsetModeTable()
{
    static const SystemNameTable s_Table = MakeThreeModeTable();
    return s_Table;
}

// Each getter holds a static table that is built on its first call. Calling them all here does
// that work up front, not in the middle of reading a definition.
void BuildEmitterNameTables()
{
    GetEmitterParticleOrderTable();
    GetEmitterRotationModeTable();
    GetEmitterVelocityModeTable();
    GetEmitterAccelerationModeTable();
    GetEmitterOffsetModeTable();
}

// ---------------------------------------------------------------------------
// EmitterInfo
// ---------------------------------------------------------------------------

namespace
{
// The caller's arrays are filled in place, x at index 0 and y at index 1.
void ReadRange(const TiXmlElement* element, float minimum[2], float maximum[2])
{
    ReadDefinitionFloat(element, "MinX", &minimum[0]);
    ReadDefinitionFloat(element, "MinY", &minimum[1]);
    ReadDefinitionFloat(element, "MaxX", &maximum[0]);
    ReadDefinitionFloat(element, "MaxY", &maximum[1]);
}

void ReadMode(const TiXmlElement* element, const SystemNameTable& table, int32_t* mode)
{
    if (element)
        LookUpSystemName(table, element->Attribute("Type"), mode);
}

/// Paths longer than this are refused: they would not fit the engine's path buffers.
const size_t kMaxParticlePath = 255;
} // namespace

// These values stand for any section the XML leaves out. FLT_MAX as life means the emitter never
// ages, and the largest int as limit and burst size means it emits until particles are refused.
// With a rate of 0 a burst is due on every update. MaxParticlesMin and MaxParticlesMax at 0 leave
// the plain MaxParticles in force.
EmitterInfo::EmitterInfo()
    : m_ParticleOrder(kEmitterOrderSequential),
      m_bHasTerrainDecal(false),
      m_bDisableIfOffScreen(true),
      m_bOffScreenCreationOnly(false),
      m_Radius(60.0f),
      m_bForceCreationOnFirstUpdate(false),
      m_bRandomizeLife(false),
      m_Time(FLT_MAX),
      m_MinTime(FLT_MAX),
      m_MaxTime(FLT_MAX),
      m_InitialTriggerDelay(0.0f),
      m_MaxParticles(2147483647),
      m_MaxParticlesMin(0),
      m_MaxParticlesMax(0),
      m_bVelocityDeterminedBurstRate(false),
      m_BurstRateVelMin(0.0f),
      m_BurstRateVelMax(0.0f),
      m_bRandomizeRate(false),
      m_Rate(0.0f),
      m_RateMin(0.0f),
      m_RateMax(0.0f),
      m_bRandomizeBurst(false),
      m_BurstAmt(2147483647),
      m_BurstAmtMin(2147483647),
      m_BurstAmtMax(2147483647),
      m_bDistanceGeneratedParticle(false),
      m_bDistanceBasedOnParticleHeight(false),
      m_bDistanceBasedOnParticleWidth(false),
      m_DistToGenerateParticle(0.0f),
      m_DistPastParticleMin(25.0f),
      m_DistPastParticleMax(25.0f),
      m_bRandomizeDistPastParticle(false),
      m_bAddDistPastParticleToHeight(false),
      m_bAddDistPastParticleToWidth(false),
      m_bParentParticleToEmitter(false),
      m_bParentParticleToEmittersParent(false),
      m_bPauseAndWaitForEnableAfterBurst(false),
      m_RotationMode(kEmitterModeNone),
      m_bClampRotMinMax(false),
      m_InitialRotDir(1.0f),
      m_StartRot(0.0f),
      m_RotDelta(0.0f),
      m_RotMin(0.0f),
      m_RotMax(0.0f),
      m_VelocityMode(kEmitterModeNone),
      m_bIgnoreLocalToWorldVel(false),
      m_AccelerationMode(kEmitterModeNone),
      m_bIgnoreLocalToWorldAcc(false),
      m_AccelerationDuration(0.0f),
      m_OffsetMode(kEmitterModeNone),
      m_bIgnoreRotation(false)
{
    for (int i = 0; i < 2; ++i)
    {
        m_VelMin[i] = m_VelMax[i] = 0.0f;
        m_Acceleration[i] = m_AccelerationMin[i] = m_AccelerationMax[i] = 0.0f;
        m_OffsetMin[i] = m_OffsetMax[i] = 0.0f;
    }
}

const TypeName& EmitterInfo::GetStaticTypeName()
{
    static const TypeName s_Name("EmitterInfo");
    return s_Name;
}

// Fails only when there is no EmitterInfo element. Every section below is optional, and a missing
// one leaves the constructor's defaults alone. Success does not promise any particles: with an
// empty path list, UpdateEmission returns before it ages or makes anything.
int EmitterInfo::Read(const TiXmlElement* root)
{
    const TiXmlElement* info = FindDefinitionElement(root, "EmitterInfo");
    if (!info)
        return 0;

    if (const TiXmlElement* list = FindDefinitionElement(info, "ParticleDefinitionList"))
    {
        LookUpSystemName(GetEmitterParticleOrderTable(), list->Attribute("Mode"), &m_ParticleOrder);
        const char* decal = list->Attribute("TerrainDecalOnParticleCreation");
        // An empty attribute counts as no decal, so the flag is set only along with a name.
        if (decal && decal[0])
        {
            m_TerrainDecal = TypeName(decal);
            m_bHasTerrainDecal = true;
        }
        for (const TiXmlElement* particle = list->FirstChildElement("Particle"); particle;
             particle = particle->NextSiblingElement("Particle"))
        {
            const char* path = particle->Attribute("Filename");
            // A path of 255 characters is kept and one of 256 is skipped; the rest of the list is
            // still read.
            if (!path || std::strlen(path) > kMaxParticlePath)
                continue;
            // Only the first mention of a path counts. A list of A, B, A, C becomes A = 0, B = 1,
            // C = 2, so repeating a path does not make it more likely in random order.
            if (m_ParticleIndex.find(path) != m_ParticleIndex.end())
                continue;
            // Stored before the push, while the size is still the position the path is about to
            // take.
            m_ParticleIndex[path] = int(m_ParticlePaths.size());
            m_ParticlePaths.push_back(path);
        }
    }

    // DisableIfOffScreen is true by default. An emitter without this section therefore pauses once
    // the sphere of radius 60 around it is out of view.
    if (const TiXmlElement* clipping = FindDefinitionElement(info, "Clipping"))
    {
        ReadDefinitionBool(clipping, "DisableIfOffScreen", &m_bDisableIfOffScreen);
        ReadDefinitionBool(clipping, "OffScreenCreationOnly", &m_bOffScreenCreationOnly);
        ReadDefinitionFloat(clipping, "Radius", &m_Radius);
    }

    // MinTime and MaxTime matter only with Randomize; otherwise Time is the life. The particle
    // range has no such switch: it replaces MaxParticles as soon as both of its ends are non-zero,
    // so 0 and 20 still use MaxParticles.
    if (const TiXmlElement* life = FindDefinitionElement(info, "Life"))
    {
        ReadDefinitionBool(life, "ForceCreationOnFirstUpdate", &m_bForceCreationOnFirstUpdate);
        ReadDefinitionBool(life, "Randomize", &m_bRandomizeLife);
        ReadDefinitionFloat(life, "Time", &m_Time);
        ReadDefinitionFloat(life, "MinTime", &m_MinTime);
        ReadDefinitionFloat(life, "MaxTime", &m_MaxTime);
        ReadDefinitionFloat(life, "InitialTriggerDelay", &m_InitialTriggerDelay);
        ReadDefinitionInt(life, "MaxParticles", &m_MaxParticles);
        ReadDefinitionInt(life, "MaxParticlesMin", &m_MaxParticlesMin);
        ReadDefinitionInt(life, "MaxParticlesMax", &m_MaxParticlesMax);
    }

    // Several of these settings overrule one another when emission runs. RandomizeRate wins over
    // VelocityDeterminedBurstRate, and particle height wins over width. With a velocity-determined
    // rate, Rate covers only the time up to the first burst, and RateMin and RateMax take over
    // after it. DistToGenerateParticle is the threshold unless RandomizeDistPastParticle is set,
    // which draws it between DistPastParticleMin and DistPastParticleMax.
    if (const TiXmlElement* burst = FindDefinitionElement(info, "Burst"))
    {
        ReadDefinitionBool(burst, "VelocityDeterminedBurstRate", &m_bVelocityDeterminedBurstRate);
        ReadDefinitionFloat(burst, "BurstRateVelMin", &m_BurstRateVelMin);
        ReadDefinitionFloat(burst, "BurstRateVelMax", &m_BurstRateVelMax);
        ReadDefinitionBool(burst, "RandomizeRate", &m_bRandomizeRate);
        ReadDefinitionFloat(burst, "Rate", &m_Rate);
        ReadDefinitionFloat(burst, "RateMin", &m_RateMin);
        ReadDefinitionFloat(burst, "RateMax", &m_RateMax);
        ReadDefinitionBool(burst, "RandomizeBurst", &m_bRandomizeBurst);
        ReadDefinitionInt(burst, "BurstAmt", &m_BurstAmt);
        ReadDefinitionInt(burst, "BurstAmtMin", &m_BurstAmtMin);
        ReadDefinitionInt(burst, "BurstAmtMax", &m_BurstAmtMax);
        ReadDefinitionBool(burst, "DistanceGeneratedParticle", &m_bDistanceGeneratedParticle);
        ReadDefinitionBool(burst, "DistanceBasedOnParticleHeight", &m_bDistanceBasedOnParticleHeight);
        ReadDefinitionBool(burst, "DistanceBasedOnParticleWidth", &m_bDistanceBasedOnParticleWidth);
        ReadDefinitionFloat(burst, "DistToGenerateParticle", &m_DistToGenerateParticle);
        ReadDefinitionFloat(burst, "DistPastParticleMin", &m_DistPastParticleMin);
        ReadDefinitionFloat(burst, "DistPastParticleMax", &m_DistPastParticleMax);
        ReadDefinitionBool(burst, "RandomizeDistPastParticle", &m_bRandomizeDistPastParticle);
        ReadDefinitionBool(burst, "AddDistPastParticleToHeight", &m_bAddDistPastParticleToHeight);
        ReadDefinitionBool(burst, "AddDistPastParticleToWidth", &m_bAddDistPastParticleToWidth);
        ReadDefinitionBool(burst, "ParentParticleToEmitter", &m_bParentParticleToEmitter);
        ReadDefinitionBool(burst, "ParentParticleToEmittersParent", &m_bParentParticleToEmittersParent);
        ReadDefinitionBool(burst, "PauseAndWaitForEnableAfterBurst", &m_bPauseAndWaitForEnableAfterBurst);
    }

    // Two nested elements share this name: the outer one carries the mode, the inner one the
    // values. A definition with only the outer one gets its mode and keeps the default angles.
    if (const TiXmlElement* rotationType = FindDefinitionElement(info, "Rotation"))
    {
        ReadMode(rotationType, GetEmitterRotationModeTable(), &m_RotationMode);
        if (const TiXmlElement* rotation = FindDefinitionElement(rotationType, "Rotation"))
        {
            ReadDefinitionBool(rotation, "ClampRotMinMax", &m_bClampRotMinMax);
            float direction = 1.0f;
            ReadDefinitionFloat(rotation, "InitialRotDir", &direction);
            // Only the sign is kept: -3 becomes -1, while 0 and 5 become 1. The step size thus
            // comes from RotDelta alone, and the direction is never 0, which matters because the
            // emitter turns round by negating it.
            m_InitialRotDir = direction < 0.0f ? -1.0f : 1.0f;
            ReadDefinitionFloat(rotation, "StartRot", &m_StartRot);
            ReadDefinitionFloat(rotation, "RotDelta", &m_RotDelta);
            ReadDefinitionFloat(rotation, "RotMin", &m_RotMin);
            ReadDefinitionFloat(rotation, "RotMax", &m_RotMax);
        }
    }

    if (const TiXmlElement* velocityType = FindDefinitionElement(info, "InitialVel"))
    {
        ReadMode(velocityType, GetEmitterVelocityModeTable(), &m_VelocityMode);
        if (const TiXmlElement* velocity = FindDefinitionElement(velocityType, "Vel"))
        {
            // In mode None the emitter uses the minimum alone, so a fixed velocity belongs in MinX
            // and MinY.
            ReadRange(velocity, m_VelMin, m_VelMax);
            ReadDefinitionBool(velocity, "IgnoreLocalToWorldVel", &m_bIgnoreLocalToWorldVel);
        }
    }

    if (const TiXmlElement* accelerationType = FindDefinitionElement(info, "AccelerationType"))
    {
        ReadMode(accelerationType, GetEmitterAccelerationModeTable(), &m_AccelerationMode);
        if (const TiXmlElement* acceleration = FindDefinitionElement(accelerationType, "Acceleration"))
        {
            ReadDefinitionFloat(acceleration, "X", &m_Acceleration[0]);
            ReadDefinitionFloat(acceleration, "Y", &m_Acceleration[1]);
            ReadRange(acceleration, m_AccelerationMin, m_AccelerationMax);
            ReadDefinitionBool(acceleration, "IgnoreLocalToWorldAcc", &m_bIgnoreLocalToWorldAcc);
        }
        // Duration sits beside Acceleration, not inside it, so it is read even when no
        // Acceleration is given. The emitter hands it on to each particle it creates.
        if (const TiXmlElement* duration = FindDefinitionElement(accelerationType, "Duration"))
            ReadDefinitionFloat(duration, "Time", &m_AccelerationDuration);
    }

    if (const TiXmlElement* offsetType = FindDefinitionElement(info, "OffsetType"))
    {
        ReadMode(offsetType, GetEmitterOffsetModeTable(), &m_OffsetMode);
        if (const TiXmlElement* offset = FindDefinitionElement(offsetType, "Offset"))
        {
            ReadRange(offset, m_OffsetMin, m_OffsetMax);
            // Affects the emission angle only. The emitter's world matrix still turns and scales
            // the offset, unlike the two IgnoreLocalToWorld flags, which leave the matrix out.
            ReadDefinitionBool(offset, "IgnoreRotation", &m_bIgnoreRotation);
        }
    }
    return 1;
}

const TypeName& EmitterResource::GetStaticTypeName()
{
    static const TypeName s_Name("Emitter");
    return s_Name;
}

// ---------------------------------------------------------------------------
// EmitterManager
// ---------------------------------------------------------------------------

const SystemListFormat EmitterManager::kListFormat = {
    "Particles//Emitters//Emitters.xml", "EmitterList", "EmitterDefinition", "EmitterList",
    KEST_SYSTEM_TAG("KestGame/Systems/EmitterSystem")};

// The new expression uses EmitterHandle's own operator new, so a prototype may take over the
// memory of a deleted emitter. The context is the null pointer registered with the factory.
ResourceContainer* NewPrototypeEmitter(void* context)
{
    (void)context;
    return new EmitterHandle();
}

// Registering the factory is how the generic manager gets emitters without naming their class.
// ResetEmitters relies on it when it casts the prototypes.
EmitterManager::EmitterManager() : GameSystemManager<EmitterResource>("EmitterManager", 0)
{
    SetPrototypeFactory(NewPrototypeEmitter, nullptr);
}

// The cast is not checked, so whatever is bound through this manager has to be an EmitterHandle.
// Its definition must already be set, because DrawBindingValues does nothing without one.
void EmitterManager::AfterBind(GameObject* object)
{
    static_cast<EmitterHandle*>(object)->DrawBindingValues();
}

// Clears the count and reference of each prototype and restarts its trigger delay. Age, angle and
// the play state stay as they are, so a playing emitter goes on playing.
void EmitterManager::ResetEmitters()
{
    RefList<ResourceContainer>& prototypes = GetPrototypes();
    // Held until the method returns, so that the list cannot change under the iterator by way of
    // code that takes the same lock.
    KestScopedLock lock(prototypes.GetLock());
    for (RefList<ResourceContainer>::Iterator it = prototypes.Begin(); !it.AtEnd(); it.Next())
        static_cast<EmitterHandle*>(it.Get())->ResetEmission();
}
