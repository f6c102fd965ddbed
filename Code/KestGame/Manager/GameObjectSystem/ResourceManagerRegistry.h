#pragma once
// The registry of the game-object resource managers: where the game finds the manager of
// an object type, by the type's FourCC or by its class name.
//
// Four maps from a type id to a manager's interface. Every managed object type enters its
// manager once at start-up (RegisterObjectManager); the game object system looks managers
// up to create objects by type, GameObject::Load goes through CreateObjectOfType, and game
// code asks GetResourceManager. Filled by the start-up registration before any other
// thread exists and only read afterwards, so it takes no lock.

#include "KestEngine/Base/Misc/KestTypeId.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <map>

class ResourceContainer;

class ResourceManagerRegistry
{
public:
    /// The four maps, in their order.
    enum MapIndex
    {
        kObjectTypes = 0,     ///< FourCC and class-name id of each object type (GetResourceManager)
        kCreatableTypes = 1,  ///< the same keys (GameObjectSystem::CreateObjectFromDefinition)
        kResourceTypes = 2,   ///< the resource class name; the last registration wins
        kManagerTypes = 3,    ///< the manager's class name
        kMapCount = 4,
    };
    typedef std::map<TypeId, IGameObjectResourceManager*> ManagerMap;

    /// The registry, built on first use.
    static ResourceManagerRegistry& Instance();

    /// The manager under the id in the map, or null (also for a map index out of range).
    IGameObjectResourceManager* Find(int map, const TypeId& id) const;
    /// Stores the manager under the id, replacing what stood there; false for a bad map index.
    bool Set(int map, const TypeId& id, IGameObjectResourceManager* manager);
    /// The map itself (read-only), or null for a bad index.
    const ManagerMap* GetMap(int map) const;

    /// Records that objects of the FourCC are made by the game-object creator registered under
    /// the type name id (NodeTypeRegistry<GameObject> is keyed by type names only).
    void SetCreatorName(const TypeId& fourCC, const TypeId& typeName);
    /// The id to create an object of the type by: the type name recorded for a FourCC, else
    /// the id itself.
    TypeId GetCreatorName(const TypeId& type) const;

private:
    ResourceManagerRegistry() {}
    ResourceManagerRegistry(const ResourceManagerRegistry&) = delete;
    ResourceManagerRegistry& operator=(const ResourceManagerRegistry&) = delete;

    ManagerMap m_Maps[kMapCount];
    std::map<TypeId, TypeId> m_CreatorNames;
};

/// The manager registered for the object type (map of object types), or null.
IGameObjectResourceManager* GetResourceManager(const TypeId& type);

/// Binds the object to the named definition through the manager of its type: 0 for the
/// plain game object type 'comp' and for a type without a manager, else the manager's
/// CreateObject answer. The object is a game object (GameObject::Load passes itself).
int CreateObjectOfType(const char* tag, const char* name, ResourceContainer* object, const TypeId& type);
