#include "KestGame/Systems/ProjectileSystem.h"

#include <tinyxml.h>

const TypeName& ProjectileInfo::GetStaticTypeName()
{
    static const TypeName s_Name("ProjectileInfo");
    return s_Name;
}

int ProjectileInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    return FindDefinitionElement(root, "ProjectileInfo") ? 1 : 0;
}

const SystemListFormat ProjectileManager::kListFormat = {
    "Projectiles//Projectiles.xml", "ProjectileList", "Definition", "ProjectileList",
    KEST_SYSTEM_TAG("KestGame/Systems/ProjectileSystem")};

void ProjectileManager::OnPrototypeBound(const char* path, ResourceContainer* prototype)
{
    char key[kKeyBytes];
    if (BuildKey(path, key))
        m_PathMap[key] = static_cast<GameObject*>(prototype);
}

GameObject* ProjectileManager::FindPrototype(const char* path)
{
    char key[kKeyBytes];
    if (!BuildKey(path, key))
        return nullptr;
    std::map<std::string, GameObject*>::const_iterator found = m_PathMap.find(key);
    return found == m_PathMap.end() ? nullptr : found->second;
}
