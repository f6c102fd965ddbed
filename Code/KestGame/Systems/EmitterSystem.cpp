#include "KestGame/Systems/EmitterSystem.h"

#include <tinyxml.h>

const TypeName& EmitterInfo::GetStaticTypeName()
{
    static const TypeName s_Name("EmitterInfo");
    return s_Name;
}

int EmitterInfo::Read(const TiXmlElement* root)
{
    return FindDefinitionElement(root, "EmitterInfo") ? 1 : 0;
}

const TypeName& EmitterResource::GetStaticTypeName()
{
    static const TypeName s_Name("Emitter");
    return s_Name;
}

const SystemListFormat EmitterManager::kListFormat = {
    "Particles//Emitters//Emitters.xml", "EmitterList", "EmitterDefinition", "EmitterList",
    KEST_SYSTEM_TAG("KestGame/Systems/EmitterSystem")};
