#pragma once
// The resource of one game-object definition file, and the manager type built on it.
//
// [SECTION] GameObjectResourceBase<Info>: the definition record read once, the live objects
// [SECTION] GameObjectManager<Info>: the per-type manager of those resources
//
// The first object made from a definition file reads the file into the type's record (a
// GameObjectInfo descendant); every later object made from it shares that record. The
// resource lists its live objects weakly and gives each a deep copy of the record's
// prototype scene graph, hung under the object. It leaves its manager (and its memory the
// manager's counters) when the last strong holder lets go; the engine's resource base does
// that after unlocking the live-object list, so a walker holding the manager's lock never
// waits on a resource that waits on the manager.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <tinyxml.h>

#include <cstdint>

class Level;
class World;

/// The type name every game-object resource answers: "GameObjectResourceBase".
const TypeName& GetGameObjectResourceTypeName();

// ---------------------------------------------------------------------------
// [SECTION] GameObjectResourceBase<Info>
// ---------------------------------------------------------------------------

/// One loaded definition file of a game-object type whose record is Info. Info is default-
/// constructible with its defaults, reads itself from the "Definition" element (Read) and
/// embeds the prototype scene graph (GetPrototype).
template <class Info>
class GameObjectResourceBase : public KestResource<Info>
{
public:
    typedef KestResource<Info> Base;

    GameObjectResourceBase() : m_MemoryUsage(0) {}

    typedef Info InfoType;

    /// Bytes a load counts: the resource object and its definition record.
    static uint64_t GetLoadCost() { return uint64_t(sizeof(GameObjectResourceBase) + sizeof(Info)); }
    /// Bytes this kind of resource counts per load; the game systems count fixed amounts.
    virtual uint64_t GetLoadAmount() const { return GetLoadCost(); }

    const TypeId* GetType() const override { return &GetGameObjectResourceTypeName().id; }
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }

    /// Reads the file into the record when it exists and holds a "Definition" element; a
    /// missing or unreadable file leaves the defaults. A non-empty name counts the load amount
    /// either way; the empty name reads nothing and costs nothing. Always 1.
    int Load(const char* tag, const char* name, int mode) override
    {
        (void)tag;
        (void)mode;
        if (!name || !name[0])
            return 1;
        KestFileSystem* files = GetMainFileSystem();
        if (files && files->FileExists(name, FileLocationBundle))
        {
            TiXmlDocument document;
            if (KestXmlLoadFile(&document, name, FileLocationBundle))
            {
                if (const TiXmlElement* definition = document.FirstChildElement("Definition"))
                    this->m_Info.Read(definition);
            }
        }
        m_MemoryUsage += GetLoadAmount();
        return 1;
    }

    /// The engine's binding (the object stops, joins the live list, holds this resource and
    /// points at the record), then the object's own copy of the prototype scene graph hung
    /// under it, its parts found, and its depth applied. The object is a game object.
    int Bind(ResourceContainer* handle, const char* tag) override
    {
        if (Base::Bind(handle, tag) != 1)
            return 0;
        GameObject* object = static_cast<GameObject*>(handle);
        KestSceneNode* prototype = this->m_Info.GetPrototype();
        if (prototype && prototype->GetChildCount() > 0)
        {
            KestStrongRef<KestSceneNode> copy = prototype->Copy();
            // The root it replaces leaves the object too, or a rebound object would carry both.
            KestSceneNode* previous = object->GetSceneGraphRoot();
            if (previous && previous != object && previous->GetParent() == object)
                previous->SetParent(nullptr);
            object->SetSceneGraphRoot(copy.Get());
            object->BindSceneGraph();
        }
        KestSceneNode* root = object->GetSceneGraphRoot();
        if (root && root != object && root->GetParent() != object)
            root->SetParent(object);
        if (root && object->HasZDepth())
            root->UpdateDepthSort();
        return 1;
    }

    /// GameObject::OnLevelEnter (world, level) for every live object, in list order, under
    /// the live-object lock.
    void OnLevelEnterLiveObjects(World* world, Level* level)
    {
        KestScopedLock lock(this->m_HandlesLock);
        KestList& list = this->m_Handles;
        for (KestListLink* node = list.BeginLive(); node != list.End(); node = list.NextLive(node))
            static_cast<GameObject*>(static_cast<ResourceContainer*>(KestList::ObjectOf(node)))->OnLevelEnter(world,
                                                                                                              level);
    }

    /// Nodes in the live-object list (those of destroyed objects not yet erased included).
    int GetLiveObjectCount() { return this->GetCount(); }

    /// The live object at an iterator of this resource's walk, as the concrete class T.
    template <class T>
    static T* GetLiveObject(const typename Base::Iterator& it)
    {
        return static_cast<T*>(it.Get());
    }

    /// The resource behind an element of a manager's walk.
    static GameObjectResourceBase* FromAccess(IResourceHandleAccess* access)
    {
        return access ? static_cast<GameObjectResourceBase*>(static_cast<KestResourceBase*>(access)) : nullptr;
    }

private:
    uint64_t m_MemoryUsage;
};

// ---------------------------------------------------------------------------
// [SECTION] GameObjectManager<Info>
// ---------------------------------------------------------------------------

/// The resource manager of a game-object type whose record is Info, keyed by full paths.
template <class Info>
class GameObjectManager : public GameObjectResourceManager<GameObjectResourceBase<Info>>
{
public:
    typedef GameObjectResourceBase<Info> Resource;

    /// name is the object class name followed by "Manager" ("TargetDummyManager").
    explicit GameObjectManager(const char* name)
        : GameObjectResourceManager<Resource>(name, KestResourceManager::kKeyFullPath)
    {
    }
};
