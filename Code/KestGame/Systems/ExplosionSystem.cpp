#include "KestGame/Systems/ExplosionSystem.h"

#include <tinyxml.h>

const TypeName& ExplosionInfo::GetStaticTypeName()
{
    static const TypeName s_Name("DynamicPhysicsGameObjectInfo");
    return s_Name;
}

int ExplosionInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    return FindDefinitionElement(root, "ExplosionInfo") ? 1 : 0;
}

const SystemListFormat ExplosionManager::kListFormat = {
    "Explosions//Explosions.xml", "ExplosionList", "ExplosionDefinition", "ExplosionList",
    KEST_SYSTEM_TAG("KestGame/Systems/ExplosionSystem")};
