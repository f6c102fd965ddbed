#pragma once
// The particle system: particle definitions (resource type "Particle"), the catalogue
// "Particles//Particles.xml" and the live particles (at most 1024).

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

/// The particle definition record (type name "ParticleInfo"): the physics record and the
/// "ParticleInfo" element.
class ParticleInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then 1 when the root has a "ParticleInfo" element, else 0.
    int Read(const TiXmlElement* root) override;
};

/// A particle definition: answers the type name "Particle".
class ParticleResource : public SystemDefinitionResource<ParticleInfo, 1844>
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
};

/// The game's particle manager ("ParticleManager").
class ParticleManager : public GameSystemManager<ParticleResource>
{
public:
    static const size_t kMaxLiveParticles = 1024;
    static const SystemListFormat kListFormat;

    ParticleManager() : GameSystemManager<ParticleResource>("ParticleManager", kMaxLiveParticles) {}

    /// Reads "Particles//Particles.xml".
    bool LoadParticleList() { return ReadListFile(kListFormat); }
    /// The particles leave their parents, then the set.
    void ClearInstances() override { m_Live.Clear(true); }
};
