#pragma once
// The frame every game system shares: definitions cached by the system's manager, a list
// file read once into prototypes, live objects held by the manager and flushed each frame.
//
// [SECTION] SystemDefinitionResource<Info, Amount>: a definition counting a fixed amount per load
// [SECTION] DefinitionView<Info>: how a live object reads its definition record
// [SECTION] LiveObjectSet<T>: the capped set of live objects, in the order they entered
// [SECTION] SystemObjectPool<Handle>: finished objects kept for the next of their kind
// [SECTION] GameSystemList: the list file and the prototype list
// [SECTION] GameSystemManager<Resource>: the game-object form of a system's manager
//
// The game object owns one manager per system. It reads the list files at its first start
// of play (possibly on the loader thread: the prototype lists have their own locks), binds
// objects to definitions through the managers' binding operations, and flushes the live sets
// once per frame. Live sets belong to the main thread.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

/// The allocation tag of a call site: its source file and line.
#define KEST_SYSTEM_TAG_STRING2(line) #line
#define KEST_SYSTEM_TAG_STRING(line) KEST_SYSTEM_TAG_STRING2(line)
#define KEST_SYSTEM_TAG(file) file ":" KEST_SYSTEM_TAG_STRING(__LINE__)

/// The message every freshly bound system object gets ('refr' from 'kiio').
void SendSystemRefresh(KestSceneNode* object);
/// Takes the objects out of their definitions' live lists (one walk per definition) and lets
/// them drop their definitions, as their destruction would, one by one.
void ReleaseDefinitionBindings(std::vector<ResourceContainer*>& objects);
/// Clears every reference to the object but the two holders given, as the object's
/// destruction would clear them: the object is held by keep alone (strong count 1), so every
/// other holder is weak.
void DropWeakHolders(RefCounted* object, const RefHolder* keep, const RefHolder* listed);
/// The holder of the resource's live-object list that lists the object, or null.
const RefHolder* FindListedHolder(KestResourceBase* resource, RefCounted* object);

// ---------------------------------------------------------------------------
// [SECTION] SystemDefinitionResource<Info, Amount>
// ---------------------------------------------------------------------------

/// A game-system definition: the game-object resource of Info, counting Amount bytes per
/// load (also for a missing or unreadable file; nothing for an empty name).
template <class Info, uint64_t Amount>
class SystemDefinitionResource : public GameObjectResourceBase<Info>
{
public:
    static const uint64_t kLoadAmount = Amount;
    uint64_t GetLoadAmount() const override { return Amount; }
};

// ---------------------------------------------------------------------------
// [SECTION] DefinitionView<Info>
// ---------------------------------------------------------------------------

/// The typed definition view of a live object: the address of the object's definition
/// pointer (a Stored*), read as the system's record. Null while the object is unbound.
template <class Info, class Stored = GameObjectInfo>
class DefinitionView
{
public:
    DefinitionView() : m_Address(nullptr) {}
    explicit DefinitionView(void** address) : m_Address(address) {}
    void Attach(void** address) { m_Address = address; }

    Info* Get() const
    {
        if (!m_Address)
            return nullptr;
        Stored* stored = *reinterpret_cast<Stored**>(m_Address);
        return stored ? static_cast<Info*>(stored) : nullptr;
    }
    Info* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    void** m_Address;
};

// ---------------------------------------------------------------------------
// [SECTION] LiveObjectSet<T>
// ---------------------------------------------------------------------------

/// The live objects of a system, held strongly in the order they entered the set, at most
/// GetLimit() of them. Every walk over them (the flush, the release, the systems' own) goes in
/// that order, so a run plays the same wherever the heap has put its objects.
template <class T>
class LiveObjectSet
{
public:
    typedef std::pair<T* const, KestStrongRef<T>> Entry;

private:
    // The entries by their entry numbers, and each object's number by its address (lookups
    // only: nothing walks the index).
    typedef std::pair<const uint64_t, Entry> Numbered;
    typedef std::map<uint64_t, Entry, std::less<uint64_t>, KestPoolAllocator<Numbered>> Order;
    typedef std::pair<T* const, uint64_t> Indexed;
    typedef std::map<T*, uint64_t, std::less<T*>, KestPoolAllocator<Indexed>> Index;

public:
    /// The set's objects, read-only, as entries (object, reference) in the order they entered.
    class Map
    {
    public:
        class const_iterator
        {
        public:
            typedef std::forward_iterator_tag iterator_category;
            typedef Entry value_type;
            typedef std::ptrdiff_t difference_type;
            typedef const Entry* pointer;
            typedef const Entry& reference;

            const_iterator() {}
            explicit const_iterator(typename Order::const_iterator at) : m_At(at) {}
            const Entry& operator*() const { return m_At->second; }
            const Entry* operator->() const { return &m_At->second; }
            const_iterator& operator++()
            {
                ++m_At;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++m_At;
                return before;
            }
            bool operator==(const const_iterator& other) const { return m_At == other.m_At; }
            bool operator!=(const const_iterator& other) const { return m_At != other.m_At; }

        private:
            typename Order::const_iterator m_At;
        };
        typedef const_iterator iterator;

        explicit Map(const LiveObjectSet& set) : m_Set(set) {}
        const_iterator begin() const { return const_iterator(m_Set.m_Order.begin()); }
        const_iterator end() const { return const_iterator(m_Set.m_Order.end()); }
        size_t size() const { return m_Set.m_Order.size(); }
        bool empty() const { return m_Set.m_Order.empty(); }
        size_t count(T* object) const { return m_Set.m_Index.count(object); }

    private:
        const LiveObjectSet& m_Set;
    };

    /// The trees' nodes come from the set's own pool, so a steady stream of objects entering
    /// and leaving allocates nothing once the pool has grown.
    explicit LiveObjectSet(size_t limit)
        : m_Pool("Live object set", kTreeNodeSize, 0, 64),
          m_Order(std::less<uint64_t>(), KestPoolAllocator<Numbered>(&m_Pool)),
          m_Index(std::less<T*>(), KestPoolAllocator<Indexed>(&m_Pool)),
          m_Next(0),
          m_View(*this),
          m_Limit(limit)
    {
    }
    ~LiveObjectSet() { Clear(false); }

    size_t GetLimit() const { return m_Limit; }
    size_t GetCount() const { return m_Order.size(); }
    bool IsFull() const { return m_Order.size() >= m_Limit; }
    bool Contains(T* object) const { return m_Index.find(object) != m_Index.end(); }
    const Map& GetObjects() const { return m_View; }

    /// Marks the object managed and heap-owned and holds it, after every object already held;
    /// false (nothing done) when the set is full or the object is null or already held.
    bool Insert(T* object)
    {
        if (!object || IsFull() || Contains(object))
            return false;
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        Put(m_Next++, object, KestStrongRef<T>(object));
        return true;
    }

    /// Drops the set's reference to the object; false when it is not held.
    bool Erase(T* object)
    {
        typename Index::iterator found = m_Index.find(object);
        if (found == m_Index.end())
            return false;
        Drop(found);
        return true;
    }

    /// Every object the test calls finished leaves its parent (transform marked dirty) and
    /// the set. Answers how many left.
    template <class Finished>
    int FlushDead(Finished finished)
    {
        return FlushDead(finished, [](T*, KestStrongRef<T>&) { return false; });
    }

    /// The same, but every leaving object held by the set alone is first offered to the
    /// keeper with the set's reference: keep(object, reference) answers true when it has taken
    /// the reference over (the object then stays bound to its definition), false to leave it
    /// to be released.
    template <class Finished, class Keep>
    int FlushDead(Finished finished, Keep keep)
    {
        m_Leaving.clear();
        for (typename Order::iterator it = m_Order.begin(); it != m_Order.end(); ++it)
        {
            if (finished(it->second.first))
                m_Leaving.push_back(it->second.first);
        }
        if (m_Leaving.empty())
            return 0;
        for (T* object : m_Leaving)
        {
            if (object->GetParent())
                object->SetParent(nullptr);
        }
        const int count = int(m_Leaving.size());
        size_t kept = 0;
        for (size_t i = 0; i < m_Leaving.size(); ++i)
        {
            T* object = m_Leaving[i];
            typename Index::iterator found = m_Index.find(object);
            if (found != m_Index.end() && object->GetStrongCount() == 1)
            {
                const uint64_t number = found->second;
                KestStrongRef<T> held(Take(found));
                if (keep(object, held))
                    continue;
                // Not kept: back in the set in its place, to be released with the others.
                Put(number, object, std::move(held));
            }
            m_Leaving[kept++] = object;
        }
        m_Leaving.resize(kept);
        Release(m_Leaving);
        return count;
    }

    /// Empties the set; with detach each object first leaves its parent.
    void Clear(bool detach)
    {
        m_Leaving.clear();
        for (typename Order::iterator it = m_Order.begin(); it != m_Order.end(); ++it)
        {
            T* object = it->second.first;
            if (detach && object->GetParent())
                object->SetParent(nullptr);
            m_Leaving.push_back(object);
        }
        Release(m_Leaving);
    }

private:
    void Put(uint64_t number, T* object, KestStrongRef<T>&& reference)
    {
        m_Order.emplace(std::piecewise_construct, std::forward_as_tuple(number),
                        std::forward_as_tuple(object, std::move(reference)));
        m_Index.emplace(object, number);
    }

    /// Takes the entry out of the set; answers its reference.
    KestStrongRef<T> Take(typename Index::iterator indexed)
    {
        typename Order::iterator entry = m_Order.find(indexed->second);
        KestStrongRef<T> reference(std::move(entry->second.second));
        m_Order.erase(entry);
        m_Index.erase(indexed);
        return reference;
    }

    /// Erases the entry; the reference goes after the entry, so an object whose destruction
    /// reaches back into the set finds a consistent set.
    void Drop(typename Index::iterator indexed)
    {
        KestStrongRef<T> hold(Take(indexed));
        hold.Reset();
    }

    /// Drops the objects (all held by the set). Those only the set holds are unbound from
    /// their definitions first, one walk per definition, rather than each walking its
    /// definition's live list as it dies.
    void Release(std::vector<T*>& leaving)
    {
        std::vector<ResourceContainer*>& unbinding = m_Unbinding;
        unbinding.clear();
        for (T* object : leaving)
        {
            if (object->GetStrongCount() == 1 && object->GetResource())
                unbinding.push_back(object);
        }
        ReleaseDefinitionBindings(unbinding);
        unbinding.clear();
        for (T* object : leaving)
        {
            typename Index::iterator found = m_Index.find(object);
            if (found != m_Index.end())
                Drop(found);
        }
        leaving.clear();
    }

    LiveObjectSet(const LiveObjectSet&) = delete;
    LiveObjectSet& operator=(const LiveObjectSet&) = delete;

    // A red-black tree node: colour and three links, then the larger of the two trees' values.
    static const size_t kTreeNodeSize = 4 * sizeof(void*) + sizeof(Numbered) + alignof(Numbered);

    KestNodePool m_Pool;  // before the trees, which give their nodes back to it
    Order m_Order;
    Index m_Index;
    uint64_t m_Next;  // the next entry's number
    Map m_View;
    size_t m_Limit;
    std::vector<T*> m_Leaving;
    std::vector<ResourceContainer*> m_Unbinding;
};

/// The live physics objects the test picks leave their own body followers (a dynamic object
/// hangs under the follower of its body, and the two would keep each other alive).
template <class Picked>
void LeaveFollowers(LiveObjectSet<GameObject>& live, Picked picked)
{
    for (typename LiveObjectSet<GameObject>::Map::const_iterator it = live.GetObjects().begin();
         it != live.GetObjects().end(); ++it)
    {
        if (picked(it->first))
        {
            if (PhysicsGameObject* physics = it->first->AsPhysicsObject())
                physics->LeaveFollower();
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] SystemObjectPool<Handle>
// ---------------------------------------------------------------------------

/// What a system object keeps for its reuse: the node its scene graph was copied from (null
/// when it has none) and the record of that copy (made when the object is first kept).
struct PooledSceneGraph
{
    PooledSceneGraph() : source(nullptr) {}
    KestSceneNode* source;
    KestSceneCopy copy;
};

/// Finished objects of a system, kept bound to their definition for the next object of the
/// same definition and scene graph: at most kLimitPerKind of each kind. Handle (a physics
/// game object) gives GetPooledSceneGraph() and ReleaseForPool(), which lets go of what the
/// handle's own destruction would.
template <class Handle>
class SystemObjectPool
{
public:
    static const size_t kLimitPerKind = 32;

    SystemObjectPool() {}
    ~SystemObjectPool() { Clear(); }

    /// Takes over the live set's reference of a finished object (held by it alone) and takes
    /// the object out of the world as its destruction would: its references, body, timer and
    /// scene graph go (the graph is kept, out of the draw lists; the body is kept switched off
    /// for the object's next refresh), and every weak reference to it reads null. False,
    /// nothing done, when the object cannot be kept (unbound, a graph other than its copy,
    /// children of its own, a mesh container) or its kind is full or refused.
    bool Keep(Handle* object, KestStrongRef<GameObject>& held)
    {
        KestResourceBase* resource = object->GetResource();
        if (!resource || held.Get() != object || object->GetStrongCount() != 1 || object->HasMeshContainer())
            return false;
        PooledSceneGraph& graph = object->GetPooledSceneGraph();
        KestSceneNode* root = object->GetSceneGraphRoot();
        if (graph.source)
        {
            if (!root || root == object || root->GetParent() != object || object->GetChildCount() != 1)
                return false;
            if (graph.copy.GetRoot() && graph.copy.GetRoot() != root)
                return false;
        }
        else if ((root && root != object) || object->GetChildCount() != 0)
        {
            return false;
        }
        Kind& kind = m_Kinds[Key(resource, graph.source)];
        if (kind.refused || kind.free.size() >= kLimitPerKind)
            return false;
        if (graph.source && !graph.copy.GetRoot() && !graph.copy.Adopt(root))
            return false;
        if (kind.free.capacity() < kLimitPerKind)
            kind.free.reserve(kLimitPerKind);

        object->ReleaseForPool();
        object->OnLastStrongRelease();
        object->ResetObjectFields();
        object->BindTimer(nullptr);
        if (KestPhysicsBaseBody* body = object->GetBodyNode())
            body->KeepBodySwitchedOff();
        if (graph.source)
        {
            root->SetParent(nullptr);
            graph.copy.Park();
        }
        kind.free.push_back(KestStrongRef<Handle>(object));
        held.Reset();
        DropWeakHolders(object, &kind.free.back().Holder(), FindListedHolder(resource, object));
        return true;
    }

    /// A kept object of the kind, held by out (which the caller keeps until the object is
    /// live again), or null.
    Handle* Take(KestResourceBase* resource, KestSceneNode* graphSource, KestStrongRef<Handle>& out)
    {
        typename KindMap::iterator found = m_Kinds.find(Key(resource, graphSource));
        if (found == m_Kinds.end() || found->second.free.empty())
            return nullptr;
        out = std::move(found->second.free.back());
        found->second.free.pop_back();
        return out.Get();
    }

    /// The kind's kept graph no longer restores from its source: its objects go and none is
    /// kept again.
    void Refuse(KestResourceBase* resource, KestSceneNode* graphSource)
    {
        Kind& kind = m_Kinds[Key(resource, graphSource)];
        kind.refused = true;
        kind.free.clear();
    }

    /// Every kept object goes.
    void Clear()
    {
        // Moved out first: an object's destruction must not find the map half cleared.
        KindMap going;
        going.swap(m_Kinds);
        going.clear();
    }

    /// Objects kept of one kind.
    size_t GetKindCount(KestResourceBase* resource, KestSceneNode* graphSource) const
    {
        typename KindMap::const_iterator found = m_Kinds.find(Key(resource, graphSource));
        return found == m_Kinds.end() ? 0 : found->second.free.size();
    }

    /// Objects kept.
    size_t GetCount() const
    {
        size_t count = 0;
        for (typename KindMap::const_iterator it = m_Kinds.begin(); it != m_Kinds.end(); ++it)
            count += it->second.free.size();
        return count;
    }

private:
    typedef std::pair<KestResourceBase*, KestSceneNode*> Key;
    struct Kind
    {
        Kind() : refused(false) {}
        bool refused;
        std::vector<KestStrongRef<Handle>> free;
    };
    typedef std::map<Key, Kind> KindMap;

    SystemObjectPool(const SystemObjectPool&) = delete;
    SystemObjectPool& operator=(const SystemObjectPool&) = delete;

    KindMap m_Kinds;
};

// ---------------------------------------------------------------------------
// [SECTION] GameSystemList
// ---------------------------------------------------------------------------

/// Where a system's catalogue is and how its elements are named.
struct SystemListFormat
{
    const char* file;          ///< "Projectiles//Projectiles.xml"
    const char* listElement;   ///< the top element, "ProjectileList"
    const char* entryElement;  ///< the first entry's element, "Definition"
    const char* reportedName;  ///< the list name the missing-element message names
    const char* tag;           ///< the allocation tag the prototypes are bound with
};

/// The prototype list of a system and the reading of its list file.
class GameSystemList
{
public:
    /// Makes a prototype object of the system's class on the heap, or null to skip the entry.
    typedef ResourceContainer* (*PrototypeFactory)(void* context);

    GameSystemList() : m_Factory(nullptr), m_FactoryContext(nullptr) {}
    virtual ~GameSystemList() {}

    /// Installs the factory of the prototype objects (the game's class of the system's object).
    void SetPrototypeFactory(PrototypeFactory factory, void* context)
    {
        m_Factory = factory;
        m_FactoryContext = context;
    }
    bool HasPrototypeFactory() const { return m_Factory != nullptr; }

    /// Reads the list file: false without a message when the file does not load, false with
    /// "Could not find '<name>' node in XML!" when the list element is missing, else true.
    /// From the first entry element on every following sibling element is an entry; each
    /// entry's "Path" is bound to a new prototype, which is listed when the bind succeeds and
    /// deleted otherwise.
    bool ReadListFile(const SystemListFormat& format);

    /// The prototype list; hold its lock around walks (appends take it too).
    RefList<ResourceContainer>& GetPrototypes() { return m_Prototypes; }
    /// Prototypes listed so far (under the list's lock).
    int GetPrototypeCount();

protected:
    /// Binds the prototype to the named definition through the system's binding operation.
    virtual int BindPrototype(const char* tag, const char* path, ResourceContainer* prototype) = 0;
    /// A bound prototype is about to be listed.
    virtual void OnPrototypeBound(const char* path, ResourceContainer* prototype)
    {
        (void)path;
        (void)prototype;
    }
    /// The list element was found; the entries follow.
    virtual void OnListElementFound() {}
    /// Every entry has been handled.
    virtual void OnListRead() {}

private:
    GameSystemList(const GameSystemList&) = delete;
    GameSystemList& operator=(const GameSystemList&) = delete;

    RefList<ResourceContainer> m_Prototypes;
    PrototypeFactory m_Factory;
    void* m_FactoryContext;
};

// ---------------------------------------------------------------------------
// [SECTION] GameSystemManager<Resource>
// ---------------------------------------------------------------------------

/// The manager of a game system whose objects are game objects: the definition cache of
/// GameObjectResourceManager, the prototype list and, with a limit above 0, the live set.
template <class Resource>
class GameSystemManager : public GameObjectResourceManager<Resource>, public GameSystemList
{
public:
    typedef typename Resource::InfoType InfoType;

    /// name is the manager's class name; liveLimit 0 keeps no live objects.
    GameSystemManager(const char* name, size_t liveLimit)
        : GameObjectResourceManager<Resource>(name, KestResourceManager::kKeyFullPath), m_Live(liveLimit)
    {
    }
    ~GameSystemManager() override
    {
        m_Live.Clear(false);
        LeavePrototypeFollowers();
    }

    /// The manager's node takes its last release: the live objects go.
    void OnLastStrongRelease() override { ClearInstances(); }

    /// Binds the object to the named definition: 0 when the manager gives no resource (loading
    /// switched off, or a refused name), else the object is bound, told 'refr' and 1 answered.
    int BindDefinition(const char* tag, const char* name, GameObject* object)
    {
        if (!object)
            return 0;
        KestStrongRef<KestResourceBase> resource;
        if (!this->AcquireResource(tag, name, 0, resource))
            return 0;
        BeforeBind(static_cast<Resource*>(resource.Get()));
        int bound = resource->Bind(object, tag);
        AfterBind(object);
        SendSystemRefresh(object);
        return bound;
    }

    /// The node a new object of the definition copies its scene graph from: the definition's
    /// prototype when it has children, else null.
    static KestSceneNode* GetGraphSource(KestResourceBase* resource)
    {
        KestSceneNode* prototype = resource ? static_cast<Resource*>(resource)->GetInfo().GetPrototype() : nullptr;
        return prototype && prototype->GetChildCount() > 0 ? prototype : nullptr;
    }

    /// How many objects of the definition the system has ready: kept in the pool (with the
    /// graph source) or live.
    template <class Handle>
    size_t CountOfKind(SystemObjectPool<Handle>& pool, KestResourceBase* resource, KestSceneNode* source)
    {
        size_t count = pool.GetKindCount(resource, source);
        for (LiveObjectSet<GameObject>::Map::const_iterator it = m_Live.GetObjects().begin();
             it != m_Live.GetObjects().end(); ++it)
        {
            if (it->first->GetResource() == resource)
                ++count;
        }
        return count;
    }

    /// Binds a kept object (taken from the system's pool, in the live set again) once more as
    /// BindDefinition binds a new one, without copying: the object's node fields as a new
    /// node has them, paused by its resource, its kept scene graph restored from the graph's
    /// source and hung under it, told 'refr'. False when the kept graph no longer restores.
    bool RebindKept(GameObject* object, PooledSceneGraph& graph)
    {
        Resource* resource = static_cast<Resource*>(object->GetResource());
        if (!resource)
            return false;
        if (graph.source && !graph.copy.Restore(graph.source))
            return false;
        BeforeBind(resource);
        object->RestoreNewNodeFields();
        object->SetResource(resource);
        if (graph.source)
        {
            KestSceneNode* root = graph.copy.GetRoot();
            object->SetSceneGraphRoot(root);
            object->BindSceneGraph();
            root->SetParent(object);
            if (object->HasZDepth())
                root->UpdateDepthSort();
        }
        AfterBind(object);
        SendSystemRefresh(object);
        return true;
    }

    /// A kept object of the named definition taken from the pool, reset, live and bound again
    /// (RebindKept); graph is the node its scene graph copies (the definition's own when
    /// null). Null when the live set is full, the definition cannot be had or the pool holds
    /// none of the kind; also when the kept graph no longer restores, and the kind is then
    /// never kept again: the caller makes a new object.
    template <class Handle>
    Handle* TakeKept(SystemObjectPool<Handle>& pool, const char* tag, const char* name, KestSceneNode* graph)
    {
        if (m_Live.IsFull())
            return nullptr;
        KestStrongRef<KestResourceBase> resource;
        if (!this->AcquireResource(tag, name, 0, resource))
            return nullptr;
        KestSceneNode* source = graph ? graph : GetGraphSource(resource.Get());
        KestStrongRef<Handle> held;
        Handle* object = pool.Take(resource.Get(), source, held);
        if (!object)
            return nullptr;
        object->ResetForReuse();
        m_Live.Insert(object);
        if (RebindKept(object, object->GetPooledSceneGraph()))
            return object;
        m_Live.Erase(object);
        pool.Refuse(resource.Get(), source);
        return nullptr;
    }

    /// A live object of class Handle bound to the named definition, set up and playing, as a
    /// weak reference that reads null once the object has been flushed or cleared. Null when
    /// the live set is full (nothing logged) or the definition cannot be bound (the object is
    /// dropped at once). setUp(handle) runs between the binding and Play.
    template <class Handle, class SetUp>
    KestWeakRef<Handle> CreateLiveObject(const char* tag, const char* name, SetUp setUp)
    {
        if (m_Live.IsFull())
            return KestWeakRef<Handle>();
        Handle* handle = new Handle();
        m_Live.Insert(handle);
        if (BindDefinition(tag, name, handle) != 1)
        {
            m_Live.Erase(handle);
            return KestWeakRef<Handle>();
        }
        setUp(handle);
        handle->Play();
        return KestWeakRef<Handle>(handle);
    }
    template <class Handle>
    KestWeakRef<Handle> CreateLiveObject(const char* tag, const char* name)
    {
        return CreateLiveObject<Handle>(tag, name, [](Handle*) {});
    }

    /// Removes the finished live objects (detached from their parents first); how many went.
    virtual int FlushDead()
    {
        return m_Live.FlushDead([this](GameObject* object) { return IsLiveObjectFinished(object) != 0; });
    }
    /// Empties the live set.
    virtual void ClearInstances() { m_Live.Clear(false); }

    LiveObjectSet<GameObject>& GetLiveObjects() { return m_Live; }

    /// The definition record of a bound object of this system, or null.
    static InfoType* GetDefinitionOf(GameObject* object)
    {
        return object ? static_cast<InfoType*>(object->GetDefinition()) : nullptr;
    }

protected:
    /// Whether a live object's system has marked it finished.
    virtual int IsLiveObjectFinished(GameObject* object)
    {
        (void)object;
        return 0;
    }
    /// Steps of the system before and after the resource's bind.
    virtual void BeforeBind(Resource* resource) { (void)resource; }
    virtual void AfterBind(GameObject* object) { (void)object; }

    int BindPrototype(const char* tag, const char* path, ResourceContainer* prototype) override
    {
        return BindDefinition(tag, path, static_cast<GameObject*>(prototype));
    }

    /// A prototype with a body hangs under its follower as a live object does: it leaves it
    /// before the list lets it go, or the two would keep each other alive.
    void LeavePrototypeFollowers()
    {
        KestScopedLock lock(GetPrototypes().GetLock());
        for (RefList<ResourceContainer>::Iterator it = GetPrototypes().Begin(); !it.AtEnd(); it.Next())
        {
            if (PhysicsGameObject* physics = static_cast<GameObject*>(it.Get())->AsPhysicsObject())
                physics->LeaveFollower();
        }
    }

    LiveObjectSet<GameObject> m_Live;
};
