#pragma once
// The game systems' start-up registration: the node types of the system objects, the
// managers entered in the registry of resource managers, and the name tables.

#include "KestEngine/Base/Misc/KestTypeId.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

/// Registers every game-system type; called once at start-up by RegisterGameTypes. False
/// when a registration was refused (logged; the others still run).
bool RegisterGameSystemTypes();

/// Creates a manager of class Manager and enters it in the registry of resource managers:
/// maps 0 and 1 under the live object's FourCC, map 2 under the resource type, map 3 under
/// the manager's name, maps 0 and 1 under the live object's type name. 1 when it did; 0,
/// creating nothing, when the FourCC already has a manager.
template <class Manager>
int RegisterSystemManager(const TypeId& objectType, const char* objectTypeName, const TypeId& resourceType)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    if (registry.Find(ResourceManagerRegistry::kObjectTypes, objectType))
        return 0;
    Manager* manager = new Manager();
    KeepObjectManager(manager);
    IGameObjectResourceManager* access = manager;
    const TypeName objectName(objectTypeName);
    registry.Set(ResourceManagerRegistry::kObjectTypes, objectType, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, objectType, access);
    registry.Set(ResourceManagerRegistry::kResourceTypes, resourceType, access);
    registry.Set(ResourceManagerRegistry::kManagerTypes, *manager->GetType(), access);
    registry.Set(ResourceManagerRegistry::kObjectTypes, objectName.id, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, objectName.id, access);
    return 1;
}
