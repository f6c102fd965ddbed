#include "KestGame/Systems/ParticleSystem.h"

#include <tinyxml.h>

const TypeName& ParticleInfo::GetStaticTypeName()
{
    static const TypeName s_Name("ParticleInfo");
    return s_Name;
}

int ParticleInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    return FindDefinitionElement(root, "ParticleInfo") ? 1 : 0;
}

const TypeName& ParticleResource::GetStaticTypeName()
{
    static const TypeName s_Name("Particle");
    return s_Name;
}

const SystemListFormat ParticleManager::kListFormat = {
    "Particles//Particles.xml", "ParticleList", "ParticleDefinition", "ParticleList",
    KEST_SYSTEM_TAG("KestGame/Systems/ParticleSystem")};
