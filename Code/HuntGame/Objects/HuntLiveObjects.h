#pragma once
// Walks every live object of a hunt object type: the objects its resource manager holds,
// under the manager's lock. Nothing without a manager of that type.

#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"

template <class Visit>
void ForEachLiveObject(const TypeId& type, Visit visit)
{
    IGameObjectResourceManager* manager =
        ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, type);
    if (!manager)
        return;
    ResourceAndHandleAccess walk(manager);
    for (ResourceAndHandleAccess::Iterator it = walk.Begin(); it.Get(); it = walk.Next(it))
        visit(it.Get());
}
