#pragma once
// Making a game-object type known to the game: its resource manager in the registry of
// resource managers, its creator in the node registry under its FourCC and in the
// game-object registry under its type name.
//
// A managed type T offers T::StaticType() (its FourCC id), T::GetStaticTypeName() (its class
// name, which is also its key in NodeTypeRegistry<GameObject>) and the typedef T::InfoType
// (its definition record). Registration runs from the game's start-up registration
// (RegisterGameTypes), never from static initialisers.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

#include <string>

/// Keeps the managers made at start-up for the rest of the run (they are never replaced).
void KeepObjectManager(KestResourceManager* manager);

/// Creates the manager of a type whose definition record is Info and enters it in the
/// registry of resource managers: maps 0 and 1 under the type's FourCC, map 2 under
/// "GameObjectResourceBase", map 3 under the manager's name, maps 0 and 1 under the type's
/// name id (existing entries replaced, so map 2 holds the last manager registered). The
/// manager's name is the one its type's code gives it ("SheepMgr" as well as
/// "TargetDummyManager"). 1 when it did; 0, creating nothing, when the FourCC has a manager.
template <class Info>
int RegisterObjectManager(const TypeId& fourCC, const TypeId& typeName, const char* managerName)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    if (registry.Find(ResourceManagerRegistry::kObjectTypes, fourCC))
        return 0;
    GameObjectManager<Info>* manager = new GameObjectManager<Info>(managerName);
    KeepObjectManager(manager);
    IGameObjectResourceManager* access = manager;
    registry.Set(ResourceManagerRegistry::kObjectTypes, fourCC, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, fourCC, access);
    registry.Set(ResourceManagerRegistry::kResourceTypes, GetGameObjectResourceTypeName().id, access);
    registry.Set(ResourceManagerRegistry::kManagerTypes, *manager->GetType(), access);
    registry.Set(ResourceManagerRegistry::kObjectTypes, typeName, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, typeName, access);
    return 1;
}

/// The manager of T under managerName ("SheepMgr"); without a name (null or empty), T's type
/// name followed by "Manager".
template <class T>
int RegisterObjectManager(const char* managerName = nullptr)
{
    const TypeName& typeName = T::GetStaticTypeName();
    if (managerName && managerName[0])
        return RegisterObjectManager<typename T::InfoType>(*T::StaticType(), typeName.id, managerName);
    const std::string name = std::string(typeName.name.CStr()) + "Manager";
    return RegisterObjectManager<typename T::InfoType>(*T::StaticType(), typeName.id, name.c_str());
}

/// The two creators of a game-object type: the node registry under T's FourCC (as a scene
/// node, so node files attach it) and NodeTypeRegistry<GameObject> under T's type name, which
/// the FourCC leads to when objects are made by it. False when either id was taken (logged;
/// the first registration stays).
template <class T>
bool RegisterGameObjectCreators()
{
    bool registered = RegisterSceneNodeType<T>();
    registered = RegisterNodeType<T, GameObject>(T::GetStaticTypeName().id) && registered;
    // The level loader names a class by FourCC as often as by name.
    ResourceManagerRegistry::Instance().SetCreatorName(*T::StaticType(), T::GetStaticTypeName().id);
    return registered;
}

/// A managed type: its manager (kept when one exists already; named as RegisterObjectManager
/// names it), then its two creators.
template <class T>
bool RegisterManagedObjectType(const char* managerName = nullptr)
{
    RegisterObjectManager<T>(managerName);
    return RegisterGameObjectCreators<T>();
}

/// Writes the parameter documentation of every type of NodeTypeRegistry<GameObject> into
/// the open file; false when the handle is 0.
bool DumpGameObjectParameters(FileHandle handle);
