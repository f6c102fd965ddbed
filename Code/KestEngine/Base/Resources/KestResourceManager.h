#pragma once
// Shared resources held by name, and the locked walks over them.
//
// [SECTION] Scoped access: tokens, iterators and containers walked under their locks
// [SECTION] ResourceAndHandleAccess: every handle of every resource of a manager
// [SECTION] KestResourceBase and KestResource<Info>: a shared resource and its bound handles
// [SECTION] KestResourceManager and GameObjectResourceManager<Resource>: the per-kind cache
//
// One manager template serves every kind of shared resource: game-object definitions
// and the graphics system's textures, sprites, primitives, fonts, tile maps, meshes,
// skeletons and sky boxes. A manager maps keys to resources under its lock and counts
// their memory; a resource keeps weak references to the handles (resource containers)
// bound to it and leaves its manager when its last strong reference goes. The map
// holds no reference: a resource nobody holds stays cached until a holder comes and goes.
//
// Two threads may miss on one name at once (the loader thread and the main thread):
// both load, the first to add wins, and the other's copy is deleted before anyone sees it.
//
// A resource is looked up and bound on the loader thread while the main thread releases
// handles: the Acquire lookups take the caller's strong reference under the manager's lock,
// and refuse an entry whose last strong reference has already gone (it is on its way out
// of the map). Such an entry counts as absent: the name is loaded anew and the new resource
// takes the dying one's place. The plain lookups answer a pointer without a reference, for
// callers on the thread that also releases.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

class ResourceContainer;
class KestResourceBase;
class KestResourceManagerBase;

// ---------------------------------------------------------------------------
// [SECTION] Scoped access
// ---------------------------------------------------------------------------

/// Names the container a walker locked. Made by Lock, freed by Unlock.
struct AccessToken
{
    const void* container;
};

/// The heap object behind a non-empty iterator: one position in one container.
class IScopedAccessItHelper
{
public:
    /// The type name of "IScopedAccessItHelper".
    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }
    virtual ~IScopedAccessItHelper() {}

    /// The element at the position, as the element type of the container that made the helper.
    virtual void* Get() = 0;
    /// The identity of the position (a map node or a list node); Equals compares these.
    virtual const void* GetPosition() const = 0;
};

/// An iterator value: a shared helper and a shared count. An iterator without a helper is
/// the end of a walk; the containers here answer End and a finished Next with one.
class ScopedAccessItBase
{
public:
    /// The type name of "ScopedAccessIt".
    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }

    /// No helper, a fresh count of 1.
    ScopedAccessItBase();
    /// Takes over the helper (null makes an end iterator).
    explicit ScopedAccessItBase(IScopedAccessItHelper* helper);
    ScopedAccessItBase(const ScopedAccessItBase& other);
    ScopedAccessItBase& operator=(const ScopedAccessItBase& other);
    /// Drops this share; the last share frees the count and deletes the helper.
    virtual ~ScopedAccessItBase();

    /// True when neither has a helper, or both helpers stand at the same position.
    static bool Equals(const ScopedAccessItBase& a, const ScopedAccessItBase& b);
    bool operator==(const ScopedAccessItBase& other) const { return Equals(*this, other); }
    bool operator!=(const ScopedAccessItBase& other) const { return !Equals(*this, other); }

    IScopedAccessItHelper* GetHelper() const { return m_Helper; }
    bool IsEnd() const { return m_Helper == nullptr; }
    /// Copies sharing this helper (tests).
    int GetShareCount() const { return m_Count ? *m_Count : 0; }

private:
    void Drop();

    IScopedAccessItHelper* m_Helper;
    int* m_Count;  // iterators are used by one thread at a time
};

template <class Element>
class IScopedAccessContainer;

/// An iterator over a container whose elements are Element.
template <class Element>
class ScopedAccessIt : public ScopedAccessItBase
{
public:
    ScopedAccessIt() {}
    explicit ScopedAccessIt(IScopedAccessItHelper* helper) : ScopedAccessItBase(helper) {}

    /// The element, or null at the end.
    Element* Get() const { return GetHelper() ? static_cast<Element*>(GetHelper()->Get()) : nullptr; }
    Element* operator->() const { return Get(); }
    /// The element as a class derived from Element (the typed access of a manager or resource).
    template <class T>
    T* GetAs() const
    {
        return static_cast<T*>(Get());
    }

    /// Elements from Begin to End of a container whose lock the token holds.
    static int Count(IScopedAccessContainer<Element>* container, AccessToken* token);
};

/// A container walked under its lock: Lock, then Begin/End/Next/Erase/Clear with the token,
/// then Unlock. The lock is re-entrant, so a thread may hold several tokens of one container.
template <class Element>
class IScopedAccessContainer
{
public:
    typedef ScopedAccessIt<Element> Iterator;

    virtual ~IScopedAccessContainer() {}

    /// The container's type name.
    virtual const TypeId* GetType() const = 0;
    /// Takes the lock and answers a new token naming the container.
    virtual AccessToken* Lock() = 0;
    /// Releases the lock and frees the token; a null token or another container's is ignored.
    virtual void Unlock(AccessToken* token) = 0;
    /// The first element, or the end.
    virtual Iterator Begin(AccessToken* token) = 0;
    /// The end (an iterator without a helper).
    virtual Iterator End(AccessToken* token) = 0;
    /// The element after the iterator's (the iterator is not moved), or the end.
    virtual Iterator Next(AccessToken* token, const Iterator& it) = 0;
    /// Removes the element at the iterator; the iterator must not be used afterwards.
    virtual void Erase(AccessToken* token, const Iterator& it) = 0;
    /// Removes every element.
    virtual void Clear(AccessToken* token) = 0;
};

template <class Element>
int ScopedAccessIt<Element>::Count(IScopedAccessContainer<Element>* container, AccessToken* token)
{
    if (!container)
        return 0;
    int count = 0;
    ScopedAccessIt end = container->End(token);
    for (ScopedAccessIt it = container->Begin(token); !Equals(it, end); it = container->Next(token, it))
        ++count;
    return count;
}

/// A resource seen as the container of the handles (live objects) bound to it.
class IResourceHandleAccess : public IScopedAccessContainer<ResourceContainer>
{
public:
    /// The resource's name text.
    virtual const char* GetName() const = 0;
    /// Nodes in the handle list, including those of destroyed handles no walk has erased yet.
    virtual int GetCount() = 0;
};

/// A manager as the registry of resource managers keeps it: the container of its resources.
class IGameObjectResourceManager : public IScopedAccessContainer<IResourceHandleAccess>
{
public:
    /// The manager's name (its class name followed by "Manager").
    virtual const char* GetName() const = 0;
    /// Finds or loads the named resource and binds the object to it; 1 when bound, else 0.
    virtual int CreateObject(const char* tag, const char* name, ResourceContainer* object) = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] ResourceAndHandleAccess
// ---------------------------------------------------------------------------

/// Walks every handle of every resource of a manager. The manager stays locked for the
/// walker's life; each iterator also keeps the resource it stands in locked until its last
/// copy goes. Lock order: manager, then resource.
class ResourceAndHandleAccess
{
public:
    typedef IScopedAccessContainer<IResourceHandleAccess> Outer;
    typedef ScopedAccessIt<ResourceContainer> Iterator;

    /// The type name of "ResourceAndHandleAccess".
    static const TypeId* StaticType();

    /// Locks the manager (or any container of resources).
    explicit ResourceAndHandleAccess(Outer* outer);
    /// Unlocks it. Iterators of the walk must be gone by then.
    ~ResourceAndHandleAccess();

    /// The first handle of the first resource that has one, or the end.
    Iterator Begin();
    /// The handle after the iterator's, across resources, or the end.
    Iterator Next(const Iterator& it);
    /// The end of the walk.
    Iterator End() const { return Iterator(); }
    /// Handles from Begin to the end.
    int Count();

    Outer* GetOuter() const { return m_Outer; }
    AccessToken* GetToken() const { return m_Token; }

private:
    ResourceAndHandleAccess(const ResourceAndHandleAccess&) = delete;
    ResourceAndHandleAccess& operator=(const ResourceAndHandleAccess&) = delete;

    /// An iterator at the first handle of the outer position's resource or later ones.
    Iterator FirstFrom(ScopedAccessIt<IResourceHandleAccess> outer);

    Outer* m_Outer;
    AccessToken* m_Token;
};

// ---------------------------------------------------------------------------
// [SECTION] KestResourceBase and KestResource<Info>
// ---------------------------------------------------------------------------

/// Load states of a resource.
enum KestResourceLoadState
{
    kResourceLoadNone = 0,     ///< not loaded, or failed
    kResourceLoading = 1,      ///< loading (a deferred upload is pending)
    kResourceLoadReady = 2,
};

/// A shared resource: a name, a load state, the weak list of the handles bound to it and the
/// link to its manager. Kinds derive from KestResource<Info>; the manager creates them.
class KestResourceBase : public KestNode, public IResourceHandleAccess
{
public:
    /// Bytes of the name field: at most 255 characters and the terminator.
    enum
    {
        kNameBytes = 256,
    };

    KestResourceBase();
    /// Clears the manager link (without unregistering) and releases the handle list.
    ~KestResourceBase() override;

    // -- KestNode ---------------------------------------------------------------
    /// DetachFromManager(1): the resource leaves its manager with its last strong reference.
    void OnLastStrongRelease() override;
    /// The node's ('node'); game-object resources answer "GameObjectResourceBase".
    const TypeId* GetType() const override { return KestNode::StaticType(); }
    /// "Memory Usage" ('mem '), read-only, at GetMemoryUsage's address.
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Resource operations ------------------------------------------------------
    /// The name text (the name the resource was asked for).
    const char* GetName() const override { return m_NameText; }
    /// A handle starts playing; 1 accepts (always here).
    virtual int Play(ResourceContainer* handle);
    /// A handle pauses; 1 accepts (always here).
    virtual int Pause(ResourceContainer* handle);
    /// Forgets every entry of the handle; when nothing holds the resource any more it leaves
    /// its manager. Called by a container's Stop and destructor while it still holds this.
    virtual void Stop(ResourceContainer* handle);
    /// The address of the kind's 64-bit byte counter.
    virtual uint64_t* GetMemoryUsage() = 0;
    virtual int GetLoadState() { return m_LoadState.load(std::memory_order_acquire); }
    /// The name; kinds may describe themselves at more length.
    virtual KestString GetDescription();
    /// Binds a handle: its Stop runs with this resource held (so letting go of it cannot end
    /// it), then the resource is managed and heap-owned, the handle joins the handle list, holds
    /// this resource (and pauses), gets the info record and the tag. Kinds add their own steps
    /// after calling this. Answers 1.
    virtual int Bind(ResourceContainer* handle, const char* tag);
    /// Loads the named resource; 1 on success. mode is 0 from GetResource, the reload argument on reload.
    virtual int Load(const char* tag, const char* name, int mode) = 0;
    /// Loads from a memory block (the texture and sprite kinds); 0 here.
    virtual int LoadFromMemory(const char* tag, const void* address, int size, int mode);
    /// Whether the GPU side may be released; 1 here.
    virtual int ReleaseIfAllowed() { return 1; }
    /// Drops the manager link; with notify 1 the old manager erases this resource's entry.
    virtual void DetachFromManager(int notify);
    /// The info record a bound handle points at, or null for kinds without one.
    virtual void* GetInfoRecord() { return nullptr; }

    // -- Handle access (IResourceHandleAccess) ------------------------------------
    /// Locks the handle list.
    AccessToken* Lock() override;
    void Unlock(AccessToken* token) override;
    /// The first live handle; nodes of destroyed handles met on the way are erased.
    Iterator Begin(AccessToken* token) override;
    Iterator End(AccessToken* token) override;
    /// The next live handle, erasing dead nodes on the way.
    Iterator Next(AccessToken* token, const Iterator& it) override;
    /// Unlinks the node, releases its weak reference and returns the node to the pool.
    void Erase(AccessToken* token, const Iterator& it) override;
    void Clear(AccessToken* token) override;
    int GetCount() override;

    // -- Fields -------------------------------------------------------------------
    /// Copies the name; refused (false, nothing changed) when it has more than 255 characters.
    bool SetNameText(const char* name);
    void SetLoadState(int state) { m_LoadState.store(state, std::memory_order_release); }
    /// The manager the resource belongs to, or null once detached.
    KestResourceManagerBase* GetManager() const { return m_Manager.load(std::memory_order_acquire); }
    void SetManager(KestResourceManagerBase* manager) { m_Manager.store(manager, std::memory_order_release); }
    /// The handle list and its lock (hold the lock around a walk).
    KestList& GetHandles() { return m_Handles; }
    KestLazyCriticalSection& GetHandlesLock() { return m_HandlesLock; }
    /// The key the manager stores the resource under (empty while not added).
    const std::string& GetKey() const { return m_Key; }

protected:
    std::atomic<int32_t> m_LoadState;
    KestList m_Handles;  // weak references to the bound handles
    KestLazyCriticalSection m_HandlesLock;
    std::atomic<KestResourceManagerBase*> m_Manager;
    char m_NameText[kNameBytes];

private:
    friend class KestResourceManager;
    std::string m_Key;  // written by the manager under its lock
};

/// A resource whose kind keeps an info record of type Info (built by Info's constructor).
template <class Info>
class KestResource : public KestResourceBase
{
public:
    KestResource() {}
    void* GetInfoRecord() override { return &m_Info; }
    Info& GetInfo() { return m_Info; }
    const Info& GetInfo() const { return m_Info; }

protected:
    Info m_Info;
};

// ---------------------------------------------------------------------------
// [SECTION] KestResourceManager and GameObjectResourceManager<Resource>
// ---------------------------------------------------------------------------

/// The root of every manager: what a resource calls on its way out.
class KestResourceManagerBase
{
public:
    virtual ~KestResourceManagerBase() {}
    /// Removes the entry under the name (its memory leaves the counters, the resource is
    /// detached, never destroyed); 1 when one was removed, 0 when none has that name.
    virtual int Remove(const char* name) = 0;
    /// The same for the resource's own entry only: 0, and nothing changed, when the entry under
    /// its key is another resource or none.
    virtual int RemoveResource(KestResourceBase* resource) = 0;
};

class KestResourceManager;

/// The child node "Resources" of a manager: lists each resource as "<name> : <memory>".
class ResourceListNode : public KestNode
{
public:
    explicit ResourceListNode(KestResourceManager* manager) : m_Manager(manager) {}
    /// One child node per resource in key order; the manager's lock is held by the caller.
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    KestResourceManager* m_Manager;
};

/// The manager's work, over resources of any kind; GameObjectResourceManager<Resource> adds
/// the kind. Keys are the full file-system paths of the names (the game-object definitions)
/// or the names themselves (the graphics managers, whose names include memory blocks).
class KestResourceManager : public KestResourceManagerBase, public KestNode, public IGameObjectResourceManager
{
public:
    enum KeyMode
    {
        kKeyFullPath = 0,  ///< GetFullFilePath(name, location 0)
        kKeyName = 1,      ///< the name as given
    };
    /// Bytes of the key buffer: at most 511 characters and the terminator.
    enum
    {
        kKeyBytes = 512,
    };
    static const int64_t kDefaultMaxMemory = 0x40000000;

    // Transparent comparison: lookups by a key buffer build no string.
    typedef std::map<std::string, KestResourceBase*, std::less<>> ResourceMap;

    /// name is the class name followed by "Manager" ("TargetDummyManager", "TextureManager").
    KestResourceManager(const char* name, KeyMode keyMode);
    /// Under the lock every resource is detached without notification and deleted.
    ~KestResourceManager() override;

    // -- KestNode / container --------------------------------------------------------
    /// The type name of the manager's name.
    const TypeId* GetType() const override { return &m_TypeName.id; }
    /// "Total Memory", "Active Memory", "Max Memory", "Number", "Load time", then under the lock
    /// the child "Resources".
    void VisitProperties(PropertyVisitor* visitor) override;
    const char* GetName() const override { return m_ManagerName.c_str(); }

    // -- Lookup, add, remove ----------------------------------------------------------
    /// The cached resource of the name, or a new one loaded and added while the resource
    /// tracker lets managers load; null when loading is off, the load failed or the name is
    /// refused (longer than 255 characters, or a key that would not fit).
    KestResourceBase* GetResourceBase(const char* tag, const char* name, int mode = 0);
    /// The resource for a memory block, named "Addr:%p Size:%d"; loads through LoadFromMemory.
    KestResourceBase* GetResourceFromMemoryBase(const char* tag, const void* address, int size, int mode = 0);
    /// The cached resource of the name without loading, or null.
    KestResourceBase* FindBase(const char* name);
    /// GetResourceBase for a caller on any thread: out holds the resource (the reference taken
    /// under the lock) or nothing; true when it holds one.
    bool AcquireResource(const char* tag, const char* name, int mode, KestStrongRef<KestResourceBase>& out);
    /// GetResourceFromMemoryBase, held as AcquireResource holds it.
    bool AcquireResourceFromMemory(const char* tag, const void* address, int size, int mode,
                                   KestStrongRef<KestResourceBase>& out);
    /// FindBase, held as AcquireResource holds it.
    bool AcquireFound(const char* name, KestStrongRef<KestResourceBase>& out);
    /// AddBase, with the resource that stands under the key afterwards held in out.
    bool AcquireAdded(KestResourceBase* resource, const char* name, KestStrongRef<KestResourceBase>& out);
    /// Registers a loaded resource under the name and answers the resource that stands under
    /// the key afterwards: the given one, or the one another thread added first (the given one
    /// is then left untouched and stays the caller's). Null when the name is refused.
    KestResourceBase* AddBase(KestResourceBase* resource, const char* name);
    int Remove(const char* name) override;
    int RemoveResource(KestResourceBase* resource) override;
    /// Load(tag, name, mode) on every resource in key order, under the lock; answers 1.
    int ReloadAll(int mode);
    /// AcquireResource, then Bind(object, tag); 1 when bound.
    int CreateObject(const char* tag, const char* name, ResourceContainer* object) override;

    /// True only for names this manager made from memory blocks, with the block read back.
    /// Any other name is a file name, never an address.
    bool ReadMemoryName(const char* name, const void** address, int* size);

    // -- Resource access (elements yielded as IResourceHandleAccess) ------------------
    AccessToken* Lock() override;
    void Unlock(AccessToken* token) override;
    Iterator Begin(AccessToken* token) override;
    Iterator End(AccessToken* token) override;
    Iterator Next(AccessToken* token, const Iterator& it) override;
    /// Drops the map entry only: the resource is neither released nor uncounted.
    void Erase(AccessToken* token, const Iterator& it) override;
    /// Drops every map entry only.
    void Clear(AccessToken* token) override;

    // -- Counters -----------------------------------------------------------------------
    int64_t GetTotalMemory();
    int64_t GetActiveMemory();
    int64_t GetMaxMemory();
    void SetMaxMemory(int64_t bytes);
    int32_t GetNumber();
    KestLoadTimer& GetMainThreadLoadTimer() { return m_MainThreadTimer; }
    KestLoadTimer& GetOtherThreadLoadTimer() { return m_OtherThreadTimer; }
    KeyMode GetKeyMode() const { return m_KeyMode; }

    /// The map and its lock (hold the lock while reading the map).
    KestLazyCriticalSection& GetLock() { return m_Lock; }
    const ResourceMap& GetResources() const { return m_Resources; }

    /// Builds the key of a name into buffer (kKeyBytes); false (logged) when it does not fit.
    bool BuildKey(const char* name, char* buffer);

protected:
    /// A new resource of the manager's kind with its defaults.
    virtual KestResourceBase* CreateResource() = 0;

private:
    /// The live resource under the key (held in hold when given), or null when there is none
    /// or its last strong reference has gone.
    KestResourceBase* FindKeyLocked(const char* key, KestStrongRef<KestResourceBase>* hold);
    /// Whether the resource may be handed out: held in hold when given, else not released.
    static bool TakeLive(KestResourceBase* resource, KestStrongRef<KestResourceBase>* hold);
    KestResourceBase* Lookup(const char* tag, const char* name, int mode, KestStrongRef<KestResourceBase>* hold);
    KestResourceBase* LookupMemory(const char* tag, const void* address, int size, int mode,
                                   KestStrongRef<KestResourceBase>* hold);
    KestResourceBase* FindName(const char* name, KestStrongRef<KestResourceBase>* hold);
    KestResourceBase* AddName(KestResourceBase* resource, const char* name, KestStrongRef<KestResourceBase>* hold);
    /// Creates, names and loads a resource; null (deleted again) when Load fails.
    KestResourceBase* LoadNew(const char* tag, const char* name, int mode);
    /// Adds under the key unless a live resource has it (one on its way out gives its place
    /// up); answers what stands under the key afterwards, held in hold when given.
    KestResourceBase* AddWithKey(KestResourceBase* resource, const char* name, const char* key, bool fromMemory,
                                 KestStrongRef<KestResourceBase>* hold);
    /// Takes the map entry out under the lock: counters, erase, detach (last: a resource on
    /// its way out may be deleted by its releasing thread from then on).
    void EraseLocked(ResourceMap::iterator entry);

    std::string m_ManagerName;
    TypeName m_TypeName;
    KeyMode m_KeyMode;
    ResourceListNode m_ResourceList;
    ResourceMap m_Resources;
    int64_t m_TotalMemory;
    int64_t m_ActiveMemory;
    int64_t m_MaxMemory;
    int32_t m_Number;
    KestLoadTimer m_MainThreadTimer;   // totals changed under m_Lock
    KestLoadTimer m_OtherThreadTimer;  // several loader threads may time at once
    KestLazyCriticalSection m_Lock;
    std::set<std::string, std::less<>> m_MemoryNames;  // under m_Lock; looked up by its view of a name

    friend class ResourceListNode;
};

/// The manager of one kind of resource. Resource derives from KestResourceBase and is
/// default-constructible.
template <class Resource>
class GameObjectResourceManager : public KestResourceManager
{
public:
    explicit GameObjectResourceManager(const char* name, KeyMode keyMode = kKeyFullPath)
        : KestResourceManager(name, keyMode)
    {
    }

    /// See GetResourceBase.
    Resource* GetResource(const char* tag, const char* name, int mode = 0)
    {
        return static_cast<Resource*>(GetResourceBase(tag, name, mode));
    }
    /// See GetResourceFromMemoryBase.
    Resource* GetResourceFromMemory(const char* tag, const void* address, int size, int mode = 0)
    {
        return static_cast<Resource*>(GetResourceFromMemoryBase(tag, address, size, mode));
    }
    Resource* Find(const char* name) { return static_cast<Resource*>(FindBase(name)); }
    /// See AddBase.
    Resource* Add(Resource* resource, const char* name) { return static_cast<Resource*>(AddBase(resource, name)); }

protected:
    KestResourceBase* CreateResource() override { return new Resource(); }
};
