/*
 * Keeps the game-object resource managers in four maps and hands them out by type id. Registration
 * fills the single registry through Set and SetCreatorName; CreateObjectOfType then asks
 * GetResourceManager, which looks only in the map of object types. The registry stores bare
 * pointers and deletes none of them, so a manager has to outlive its entry.
 */
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"

#include "KestEngine/Base/Resources/KestResourceContainer.h"

ResourceManagerRegistry& ResourceManagerRegistry::Instance()
{
    static ResourceManagerRegistry s_Instance;
    return s_Instance;
}

IGameObjectResourceManager* ResourceManagerRegistry::Find(int map, const TypeId& id) const
{
    if (map < 0 || map >= kMapCount)
        return nullptr;
    ManagerMap::const_iterator found = m_Maps[map].find(id);
    return found == m_Maps[map].end() ? nullptr : found->second;
}

bool ResourceManagerRegistry::Set(int map, const TypeId& id, IGameObjectResourceManager* manager)
{
    if (map < 0 || map >= kMapCount)
        return false;
    m_Maps[map][id] = manager;
    return true;
}

const ResourceManagerRegistry::ManagerMap* ResourceManagerRegistry::GetMap(int map) const
{
    if (map < 0 || map >= kMapCount)
        return nullptr;
    return &m_Maps[map];
}

void ResourceManagerRegistry::SetCreatorName(const TypeId& fourCC, const TypeId& typeName)
{
    m_CreatorNames[fourCC] = typeName;
}

TypeId ResourceManagerRegistry::GetCreatorName(const TypeId& type) const
{
    std::map<TypeId, TypeId>::const_iterator found = m_CreatorNames.find(type);
    return found == m_CreatorNames.end() ? type : found->second;
}

IGameObjectResourceManager* GetResourceManager(const TypeId& type)
{
    return ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, type);
}

int CreateObjectOfType(const char* tag, const char* name, ResourceContainer* object, const TypeId& type)
{
    static const TypeId kPlainGameObject('c', 'o', 'm', 'p');
    // The codes alone are compared, so a type with the code of 'comp' is answered with 0 before
    // any lookup, as is a null object.
    if (!object || type.code == kPlainGameObject.code)
        return 0;
    IGameObjectResourceManager* manager = GetResourceManager(type);
    if (!manager)
        return 0;
    return manager->CreateObject(tag, name, object);
}
