/*
 * Keeps one resource object per key, so that repeated requests for a name share it, and keeps in
 * each resource a weak list of the containers bound to it. A request builds the key, searches
 * under the manager's lock, loads outside that lock when nothing live is found, and searches again
 * while adding. When the last strong hold goes, the resource asks its manager to take it out of
 * the map. Walks run between Lock and Unlock, whose token names the container that issued it.
 * Where both locks are needed, the manager's is taken before a resource's handle lock.
 */
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include <cstdio>
#include <cstring>
#include <string_view>

// ---------------------------------------------------------------------------
// Scoped access
// ---------------------------------------------------------------------------

const TypeId* IScopedAccessItHelper::StaticType()
{
    static const TypeName s_Type("IScopedAccessItHelper");
    return &s_Type.id;
}

const TypeId* ScopedAccessItBase::StaticType()
{
    static const TypeName s_Type("ScopedAccessIt");
    return &s_Type.id;
}

// Even an empty iterator gets its own counter, so copying can count up without a null test. The
// counter is a plain int: iterators that share one have to stay on one thread.
ScopedAccessItBase::ScopedAccessItBase() : m_Helper(nullptr), m_Count(new int(1)) {}

ScopedAccessItBase::ScopedAccessItBase(IScopedAccessItHelper* helper) : m_Helper(helper), m_Count(new int(1)) {}

ScopedAccessItBase::ScopedAccessItBase(const ScopedAccessItBase& other) : m_Helper(other.m_Helper), m_Count(other.m_Count)
{
    ++*m_Count;
}

ScopedAccessItBase& ScopedAccessItBase::operator=(const ScopedAccessItBase& other)
{
    // A shared counter means a shared helper, which also covers assigning an iterator to itself.
    // Two iterators made separately at the same place have different counters and go through the
    // full exchange.
    if (m_Count == other.m_Count)
        return *this;
    // Share the other's helper before dropping our own: the helper we drop may be what
    // keeps the other's position alive.
    ++*other.m_Count;
    IScopedAccessItHelper* helper = other.m_Helper;
    int* count = other.m_Count;
    Drop();
    m_Helper = helper;
    m_Count = count;
    return *this;
}

ScopedAccessItBase::~ScopedAccessItBase()
{
    Drop();
}

void ScopedAccessItBase::Drop()
{
    // The last iterator of a group deletes the helper, and with it whatever the helper holds, such
    // as the lock of a nested walk. Both pointers end null, so a second Drop does nothing.
    if (m_Count && --*m_Count == 0)
    {
        delete m_Count;
        delete m_Helper;
    }
    m_Helper = nullptr;
    m_Count = nullptr;
}

bool ScopedAccessItBase::Equals(const ScopedAccessItBase& a, const ScopedAccessItBase& b)
{
    // An iterator without a helper stands for the end: two of them are equal, and one never equals
    // a real position. Otherwise the positions are compared and not the helpers, because each step
    // of a walk makes a new helper.
    if (!a.m_Helper || !b.m_Helper)
        return !a.m_Helper && !b.m_Helper;
    return a.m_Helper->GetPosition() == b.m_Helper->GetPosition();
}

// ---------------------------------------------------------------------------
// ResourceAndHandleAccess
// ---------------------------------------------------------------------------

namespace
{
/// The position of a two-level walk: a copy of the outer position, the resource there with
/// its own lock token, and the position inside that resource.
class NestedAccessHelper : public IScopedAccessItHelper
{
public:
    NestedAccessHelper(const ScopedAccessIt<IResourceHandleAccess>& outer, IResourceHandleAccess* inner)
        : m_Outer(outer), m_Inner(inner), m_InnerToken(inner->Lock())
    {
    }
    ~NestedAccessHelper() override
    {
        // The inner position goes first, while the resource is still locked. The outer position
        // has to outlast the unlock, since it is the place in the outer walk where this resource
        // was found.
        m_Position = ScopedAccessIt<ResourceContainer>();
        m_Inner->Unlock(m_InnerToken);
        // m_Outer is dropped last, by the member destructor.
    }

    void* Get() override { return m_Position.GetHelper() ? m_Position.GetHelper()->Get() : nullptr; }
    const void* GetPosition() const override
    {
        return m_Position.GetHelper() ? m_Position.GetHelper()->GetPosition() : nullptr;
    }

    ScopedAccessIt<IResourceHandleAccess> m_Outer;
    IResourceHandleAccess* m_Inner;
    AccessToken* m_InnerToken;
    ScopedAccessIt<ResourceContainer> m_Position;
};

/// A nested helper on the outer position's resource at its first handle, or null (unlocked
/// again) when that resource has none.
NestedAccessHelper* OpenNested(const ScopedAccessIt<IResourceHandleAccess>& outer)
{
    IResourceHandleAccess* inner = outer.Get();
    if (!inner)
        return nullptr;
    NestedAccessHelper* helper = new NestedAccessHelper(outer, inner);
    ScopedAccessIt<ResourceContainer> first = inner->Begin(helper->m_InnerToken);
    // A resource with an empty handle list gives the end at once. Deleting the helper then hands
    // back its token, so resources that are passed over do not stay locked.
    if (ScopedAccessItBase::Equals(first, inner->End(helper->m_InnerToken)))
    {
        delete helper;
        return nullptr;
    }
    helper->m_Position = first;
    return helper;
}
} // namespace

const TypeId* ResourceAndHandleAccess::StaticType()
{
    static const TypeName s_Type("ResourceAndHandleAccess");
    return &s_Type.id;
}

// The outer container stays locked for as long as this object lives, so Begin, Next and Count take
// no outer lock of their own. A null outer container gives an empty walk and nothing to unlock.
ResourceAndHandleAccess::ResourceAndHandleAccess(Outer* outer) : m_Outer(outer), m_Token(outer ? outer->Lock() : nullptr) {}

ResourceAndHandleAccess::~ResourceAndHandleAccess()
{
    if (m_Outer)
        m_Outer->Unlock(m_Token);
}

ResourceAndHandleAccess::Iterator ResourceAndHandleAccess::FirstFrom(ScopedAccessIt<IResourceHandleAccess> outer)
{
    ScopedAccessIt<IResourceHandleAccess> end = m_Outer->End(m_Token);
    // Passes over resources without handles. With A holding none, B two, C none and D one, Begin
    // gives B's first handle, the step after B's second gives D's, the next step gives the end,
    // and Count answers 3.
    while (!ScopedAccessItBase::Equals(outer, end))
    {
        if (NestedAccessHelper* helper = OpenNested(outer))
            return Iterator(helper);
        outer = m_Outer->Next(m_Token, outer);
    }
    return Iterator();
}

ResourceAndHandleAccess::Iterator ResourceAndHandleAccess::Begin()
{
    if (!m_Outer)
        return Iterator();
    return FirstFrom(m_Outer->Begin(m_Token));
}

ResourceAndHandleAccess::Iterator ResourceAndHandleAccess::Next(const Iterator& it)
{
    if (!m_Outer || it.IsEnd())
        return Iterator();
    // Every iterator of this walk that has a helper carries a nested one.
    NestedAccessHelper* current = static_cast<NestedAccessHelper*>(it.GetHelper());
    // The old position still holds this resource's lock while the new helper takes it again, so
    // the handle lock must let one thread enter more than once. Because the holds overlap, the
    // list is not left unlocked between the two positions.
    NestedAccessHelper* helper = new NestedAccessHelper(current->m_Outer, current->m_Inner);
    ScopedAccessIt<ResourceContainer> next = current->m_Inner->Next(helper->m_InnerToken, current->m_Position);
    if (!ScopedAccessItBase::Equals(next, current->m_Inner->End(helper->m_InnerToken)))
    {
        helper->m_Position = next;
        return Iterator(helper);
    }
    // The resource has no further handle. The new helper is deleted before moving on, which gives
    // back its extra hold on the lock; the iterator passed in keeps its own hold until the caller
    // replaces it.
    ScopedAccessIt<IResourceHandleAccess> outer = current->m_Outer;
    delete helper;
    return FirstFrom(m_Outer->Next(m_Token, outer));
}

int ResourceAndHandleAccess::Count()
{
    int count = 0;
    for (Iterator it = Begin(); !it.IsEnd(); it = Next(it))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// KestResourceBase
// ---------------------------------------------------------------------------

namespace
{
/// A position in a resource's handle list.
class HandleListHelper : public IScopedAccessItHelper
{
public:
    HandleListHelper(const KestResourceBase* owner, KestListLink* node) : m_Owner(owner), m_Node(node) {}
    // The list stores its entries as RefCounted objects. The cast down is valid because Bind,
    // which adds the entries, takes a ResourceContainer.
    void* Get() override { return m_Node ? static_cast<ResourceContainer*>(KestList::ObjectOf(m_Node)) : nullptr; }
    const void* GetPosition() const override { return m_Node; }

    const KestResourceBase* m_Owner;
    KestListLink* m_Node;
};
} // namespace

// Handles are listed weakly while each handle holds its resource strongly; strong holds in both
// directions would keep the two alive for ever. This is why the walks over the list use its live
// variants, which pass over handles that have gone.
KestResourceBase::KestResourceBase() : m_LoadState(kResourceLoadNone), m_Handles(kRefWeak, 4), m_Manager(nullptr)
{
    m_NameText[0] = '\0';
    // Bound on the loader thread while the main thread releases it.
    MarkShared();
}

KestResourceBase::~KestResourceBase()
{
    // Only clears the pointer and does not tell the manager. Whoever deletes a resource must have
    // taken it out of the map first, or the map would keep a pointer to freed memory.
    m_Manager.store(nullptr, std::memory_order_release);
    KestScopedLock lock(m_HandlesLock);
    m_Handles.Clear();
}

void KestResourceBase::OnLastStrongRelease()
{
    DetachFromManager(1);
}

void KestResourceBase::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kMemoryUsageId("mem ");
    visitor->VisitReadOnlyByteCount(&kMemoryUsageId, "Memory Usage", "Memory Usage", GetMemoryUsage());
}

int KestResourceBase::Play(ResourceContainer* handle)
{
    (void)handle;
    return 1;
}

int KestResourceBase::Pause(ResourceContainer* handle)
{
    (void)handle;
    return 1;
}

void KestResourceBase::Stop(ResourceContainer* handle)
{
    {
        KestScopedLock lock(m_HandlesLock);
        RefCounted* target = handle;
        // The whole list is walked, so every entry of this handle goes, even if it was listed
        // twice. The following link is read before the erase because the erased node must not be
        // used afterwards.
        KestListLink* node = m_Handles.BeginLive();
        while (node != m_Handles.End())
        {
            if (KestList::ObjectOf(node) == target)
            {
                KestListLink* after = node->next;
                m_Handles.Erase(node);
                node = m_Handles.FirstLiveFrom(after);
            }
            else
            {
                node = m_Handles.NextLive(node);
            }
        }
    }
    // Outside the handle lock: leaving takes the manager's lock, and a walker holds the
    // manager's lock while it waits for this one.
    if (GetStrongCount() == 0)
        DetachFromManager(1);
}

KestString KestResourceBase::GetDescription()
{
    return KestString(m_NameText);
}

int KestResourceBase::Bind(ResourceContainer* handle, const char* tag)
{
    if (!handle)
    {
        LogError("ERROR: No handle to bind the resource to!");
        return 0;
    }
    // The handle may be dropping its hold on this very resource: held here meanwhile, that
    // release cannot unregister or delete it. (A hold rather than clearing the managed flag
    // for the while: two threads may bind handles to one resource at once.)
    KestStrongRef<KestResourceBase> keep(this);
    handle->Stop();
    // A render node's Stop keeps its resource: that resource must still forget the handle,
    // or its walks reach a node bound elsewhere (or list it twice when it is this one).
    if (KestResourceBase* held = handle->GetResource())
        held->Stop(handle);
    // Set by the manager that added it; written here only for one that was made elsewhere.
    if (!m_bManaged || !m_bHeapOwned)
    {
        m_bManaged = true;
        m_bHeapOwned = true;
    }
    {
        KestScopedLock lock(m_HandlesLock);
        // Listed only after the stops above: they take the handle out of the list of the resource
        // it held, and if that is this one, an entry made earlier would be removed again.
        m_Handles.PushBack(handle);
    }
    handle->SetResource(this);
    // By now the handle holds the resource itself, so the record this pointer leads to stays alive
    // when the local hold ends.
    if (IResourceInfoAccess* access = handle->GetInfoAccess())
        access->SetInfo(GetInfoRecord());
    // Set after the handle's Stop, which clears the tag. Only the pointer is stored, so the text
    // must live as long as the binding.
    handle->SetBindTag(tag);
    return 1;
}

int KestResourceBase::LoadFromMemory(const char* tag, const void* address, int size, int mode)
{
    (void)tag;
    (void)address;
    (void)size;
    (void)mode;
    return 0;
}

void KestResourceBase::DetachFromManager(int notify)
{
    // The exchange hands the manager to one caller only, so the removal is asked for once even if
    // two threads arrive together. On the way out RemoveResource reaches EraseLocked, which calls
    // back here with 0 and finds the pointer already null.
    KestResourceManagerBase* manager = m_Manager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager && notify == 1)
        manager->RemoveResource(this);
}

bool KestResourceBase::SetNameText(const char* name)
{
    if (!name)
        name = "";
    size_t length = std::strlen(name);
    // A name that leaves no room for the terminator is refused and the old name stays. The copy
    // below includes the terminator, hence length + 1.
    if (length >= sizeof(m_NameText))
        return false;
    std::memcpy(m_NameText, name, length + 1);
    return true;
}

AccessToken* KestResourceBase::Lock()
{
    m_HandlesLock.Lock();
    return new AccessToken{this};
}

void KestResourceBase::Unlock(AccessToken* token)
{
    if (!token)
        return;
    // A foreign token changes nothing here: this lock stays held and the token is not deleted,
    // since the container that issued it still needs it for its own Unlock. A null token is
    // ignored in the same way.
    if (token->container != this)
    {
        LogError("ERROR: Access token given to a container that did not issue it!");
        return;
    }
    delete token;
    m_HandlesLock.Unlock();
}

KestResourceBase::Iterator KestResourceBase::Begin(AccessToken* token)
{
    (void)token;
    KestListLink* node = m_Handles.BeginLive();
    if (node == m_Handles.End())
        return Iterator();
    return Iterator(new HandleListHelper(this, node));
}

KestResourceBase::Iterator KestResourceBase::End(AccessToken* token)
{
    (void)token;
    return Iterator();
}

KestResourceBase::Iterator KestResourceBase::Next(AccessToken* token, const Iterator& it)
{
    (void)token;
    HandleListHelper* helper = static_cast<HandleListHelper*>(it.GetHelper());
    // A position from another resource's list, or one whose node was erased, reads as the end, so
    // a walk that goes on from it stops.
    if (!helper || helper->m_Owner != this || !helper->m_Node)
        return Iterator();
    KestListLink* node = m_Handles.NextLive(helper->m_Node);
    if (node == m_Handles.End())
        return Iterator();
    return Iterator(new HandleListHelper(this, node));
}

void KestResourceBase::Erase(AccessToken* token, const Iterator& it)
{
    (void)token;
    HandleListHelper* helper = static_cast<HandleListHelper*>(it.GetHelper());
    if (!helper || helper->m_Owner != this || !helper->m_Node)
        return;
    m_Handles.Erase(helper->m_Node);
    helper->m_Node = nullptr;  // every copy sharing the helper now reads the end
}

void KestResourceBase::Clear(AccessToken* token)
{
    (void)token;
    m_Handles.Clear();
}

int KestResourceBase::GetCount()
{
    KestScopedLock lock(m_HandlesLock);
    return m_Handles.GetNodeCount();
}

// ---------------------------------------------------------------------------
// KestResourceManager
// ---------------------------------------------------------------------------

namespace
{
/// A position in a manager's map.
class ResourceMapHelper : public IScopedAccessItHelper
{
public:
    ResourceMapHelper(const KestResourceManager* owner, KestResourceManager::ResourceMap::const_iterator entry)
        : m_Owner(owner), m_Entry(entry)
    {
    }
    void* Get() override { return static_cast<IResourceHandleAccess*>(m_Entry->second); }
    // The address of the map entry serves as the position, so two helpers made separately for one
    // entry compare equal.
    const void* GetPosition() const override { return &*m_Entry; }

    const KestResourceManager* m_Owner;
    KestResourceManager::ResourceMap::const_iterator m_Entry;
};

const TypeId kTotalMemoryId("tom ");
const TypeId kActiveMemoryId("acm ");
const TypeId kMaxMemoryId("mam ");
const TypeId kNumberId("num ");
const TypeId kLoadTimeId("tim ");

// LookupMemory writes names with this format and ReadMemoryName reads them back with it, so both
// depend on the same text. Another address or another size makes another name, even for equal
// contents.
const char kMemoryNameFormat[] = "Addr:%p Size:%d";

/// Times a lookup on the timer of the calling thread's kind. The total is added under the
/// manager's lock: several loader threads share the other-thread timer, and before the
/// engine knows its main thread every thread counts as the main one.
class LookupTimer
{
public:
    LookupTimer(KestLoadTimer& mainTimer, KestLoadTimer& otherTimer, KestLazyCriticalSection& lock)
        : m_Lock(lock), m_Start(GetEngineTicks())
    {
        EngineCore* engine = GetEngine();
        m_Timer = (!engine || engine->IsMainThread()) ? &mainTimer : &otherTimer;
    }
    ~LookupTimer()
    {
        // Measured before the lock is taken, so waiting for it here is not counted. A load that
        // looks up another resource of this manager counts in both lookups: 10 ticks, 4 of them in
        // the inner one, add 14 to the total.
        int64_t elapsed = GetEngineTicks() - m_Start;
        KestScopedLock lock(m_Lock);
        *m_Timer->GetTotalTicks() += elapsed;
    }

private:
    KestLoadTimer* m_Timer;
    KestLazyCriticalSection& m_Lock;
    int64_t m_Start;
};

bool LoadingAllowed()
{
    // Without a tracker loading is allowed. The switch stops new loads only: the lookups search
    // the map before they ask, so a resource already there is still handed out.
    ResourceTracker* tracker = GetResourceTracker();
    return !tracker || tracker->IsLoadingEnabled();
}

void RecordResource(KestResourceBase* resource)
{
    if (ResourceTracker* tracker = GetResourceTracker())
        tracker->Record(resource);
}

bool NameFits(const char* name)
{
    // Strictly less, because the terminator needs a byte. Settled before anything is loaded or
    // added, since LoadNew and AddWithKey do not look at the answer of SetNameText.
    if (std::strlen(name) < size_t(KestResourceBase::kNameBytes))
        return true;
    KestLog(3, "ERROR: Resource name longer than %d characters refused: %.64s...", KestResourceBase::kNameBytes - 1,
            name);
    return false;
}
} // namespace

void ResourceListNode::VisitProperties(PropertyVisitor* visitor)
{
    if (!m_Manager)
        return;
    for (KestResourceManager::ResourceMap::const_iterator it = m_Manager->m_Resources.begin();
         it != m_Manager->m_Resources.end(); ++it)
    {
        KestResourceBase* resource = it->second;
        const char* name = resource->GetName();
        size_t length = std::strlen(name);
        // Long names keep their last 25 characters, the part of a path that tells files apart. A
        // name of 40 characters is shown from its character at index 15.
        const char* shown = length > 25 ? name + (length - 25) : name;
        uint64_t* usage = resource->GetMemoryUsage();
        int32_t low = int32_t(uint32_t(usage ? *usage : 0));
        char text[256];
        std::snprintf(text, sizeof(text), "%s : %d", shown, int(low));
        visitor->VisitChildNode(text, resource);
    }
}

KestResourceManager::KestResourceManager(const char* name, KeyMode keyMode)
    : m_ManagerName(name ? name : ""),
      m_TypeName(name ? name : ""),
      m_KeyMode(keyMode),
      m_ResourceList(this),
      m_TotalMemory(0),
      m_ActiveMemory(0),
      m_MaxMemory(kDefaultMaxMemory),
      m_Number(0)
{
}

KestResourceManager::~KestResourceManager()
{
    {
        KestScopedLock lock(m_Lock);
        for (ResourceMap::iterator it = m_Resources.begin(); it != m_Resources.end(); ++it)
        {
            KestResourceBase* resource = it->second;
            // Detached without notice: asking for removal would erase from the map that this loop
            // is walking.
            resource->DetachFromManager(0);
            // Holders still pointing at it read null from here on.
            delete resource;
        }
        m_Resources.clear();
        m_MemoryNames.clear();
        m_Number = 0;
        m_TotalMemory = 0;
        m_ActiveMemory = 0;
    }
}

void KestResourceManager::VisitProperties(PropertyVisitor* visitor)
{
    KestScopedLock lock(m_Lock);
    visitor->VisitInt64(&kTotalMemoryId, "Total Memory", "Total Memory", &m_TotalMemory, 0, -2147483647, 2147483647,
                        0);
    visitor->VisitInt64(&kActiveMemoryId, "Active Memory", "Active Memory", &m_ActiveMemory, 0, -2147483647,
                        2147483647, 0);
    visitor->VisitInt64(&kMaxMemoryId, "Max Memory", "Max Memory", &m_MaxMemory, 0, -2147483647, 2147483647, 0);
    visitor->VisitInt32(&kNumberId, "Number", "Number", &m_Number, 0, -2147483647, 2147483647, 0);
    // Shows the main timer alone; lookups made on other threads are added to m_OtherThreadTimer.
    visitor->VisitReadOnlyTime(&kLoadTimeId, "Load time", "Load time", m_MainThreadTimer.GetTotalTicks());
    visitor->VisitChildNode("Resources", &m_ResourceList);
}

bool KestResourceManager::BuildKey(const char* name, char* buffer)
{
    if (!name)
        name = "";
    buffer[0] = '\0';
    // In name mode the text itself is the key. Otherwise the full path is, so different names
    // share one resource when they lead to the same path. The buffer must have kKeyBytes bytes; on
    // false its content is not to be used.
    if (m_KeyMode == kKeyName)
    {
        size_t length = std::strlen(name);
        if (length >= size_t(kKeyBytes))
        {
            KestLog(3, "ERROR: Resource key too long: %.64s...", name);
            return false;
        }
        std::memcpy(buffer, name, length + 1);
        return true;
    }
    if (!GetFullFilePath(name, buffer, kKeyBytes, FileLocationBundle))
    {
        KestLog(3, "ERROR: No full path for the resource name %.64s", name);
        return false;
    }
    return true;
}

bool KestResourceManager::TakeLive(KestResourceBase* resource, KestStrongRef<KestResourceBase>* hold)
{
    // With a hold, testing and taking are one step, so the resource cannot be released in between.
    // Without one the answer holds for this moment only: the last holder may let go once the lock
    // is dropped, so the caller needs another reason to know that the resource stays.
    if (hold)
        return hold->TrySet(resource);
    return !resource->IsReleased();
}

KestResourceBase* KestResourceManager::FindKeyLocked(const char* key, KestStrongRef<KestResourceBase>* hold)
{
    // The caller must hold m_Lock. A resource found but already released counts as not found; its
    // entry stays until it removes itself or AddWithKey puts a new one in its place.
    ResourceMap::iterator found = m_Resources.find(std::string_view(key));
    if (found == m_Resources.end() || !TakeLive(found->second, hold))
        return nullptr;
    return found->second;
}

KestResourceBase* KestResourceManager::FindName(const char* name, KestStrongRef<KestResourceBase>* hold)
{
    if (!name)
        name = "";
    char key[kKeyBytes];
    if (!NameFits(name) || !BuildKey(name, key))
        return nullptr;
    KestScopedLock lock(m_Lock);
    return FindKeyLocked(key, hold);
}

KestResourceBase* KestResourceManager::FindBase(const char* name)
{
    return FindName(name, nullptr);
}

bool KestResourceManager::AcquireFound(const char* name, KestStrongRef<KestResourceBase>& out)
{
    out.Reset();
    return FindName(name, &out) != nullptr;
}

KestResourceBase* KestResourceManager::LoadNew(const char* tag, const char* name, int mode)
{
    KestResourceBase* resource = CreateResource();
    if (!resource)
        return nullptr;
    resource->SetNameText(name);
    // Name and manager are in place before the load, so the kind's Load can use them. The resource
    // is not in the map yet, so no other thread can find it half loaded.
    resource->SetManager(this);
    if (resource->Load(tag, name, mode) != 1)
    {
        resource->SetManager(nullptr);
        delete resource;
        return nullptr;
    }
    return resource;
}

KestResourceBase* KestResourceManager::Lookup(const char* tag, const char* name, int mode,
                                              KestStrongRef<KestResourceBase>* hold)
{
    LookupTimer timer(m_MainThreadTimer, m_OtherThreadTimer, m_Lock);
    if (!name)
        name = "";
    char key[kKeyBytes];
    if (!NameFits(name) || !BuildKey(name, key))
        return nullptr;
    {
        KestScopedLock lock(m_Lock);
        if (KestResourceBase* found = FindKeyLocked(key, hold))
        {
            RecordResource(found);
            return found;
        }
    }
    if (!LoadingAllowed())
        return nullptr;
    // Loaded outside the lock: a load may take long and may ask this manager for others.
    KestResourceBase* resource = LoadNew(tag, name, mode);
    if (!resource)
        return nullptr;
    // The answer need not be the resource loaded here, and the hold, if given, is on the one
    // answered. Comparing the two pointers tells whether this thread's copy was taken.
    KestResourceBase* kept = AddWithKey(resource, name, key, false, hold);
    if (kept != resource)
    {
        // Another thread added the same key while this one loaded: its copy is the one.
        resource->SetManager(nullptr);
        delete resource;
    }
    return kept;
}

KestResourceBase* KestResourceManager::GetResourceBase(const char* tag, const char* name, int mode)
{
    return Lookup(tag, name, mode, nullptr);
}

bool KestResourceManager::AcquireResource(const char* tag, const char* name, int mode,
                                          KestStrongRef<KestResourceBase>& out)
{
    // Emptied first, so a failed request leaves nothing in it. If it was the last hold on the
    // resource of this same name, that resource leaves the map here and the lookup has to load it
    // anew.
    out.Reset();
    return Lookup(tag, name, mode, &out) != nullptr;
}

KestResourceBase* KestResourceManager::LookupMemory(const char* tag, const void* address, int size, int mode,
                                                    KestStrongRef<KestResourceBase>* hold)
{
    char name[64];
    int written = std::snprintf(name, sizeof(name), kMemoryNameFormat, address, size);
    // A negative answer is a formatting error, and 64 or more means the text was cut. A cut name
    // is refused because blocks that differ only in the missing part would share one key.
    if (written < 0 || size_t(written) >= sizeof(name))
    {
        LogError("ERROR: Could not name a resource made from memory!");
        return nullptr;
    }
    char key[kKeyBytes];
    if (!BuildKey(name, key))
        return nullptr;
    {
        KestScopedLock lock(m_Lock);
        // Address and size alone decide. While a resource made from this block is live it is
        // returned again, even if the bytes at the address have changed since.
        if (KestResourceBase* found = FindKeyLocked(key, hold))
        {
            RecordResource(found);
            return found;
        }
    }
    if (!LoadingAllowed())
        return nullptr;
    KestResourceBase* resource = CreateResource();
    if (!resource)
        return nullptr;
    // Name and manager are not set yet at this point; AddWithKey gives the resource both. The base
    // class answers 0, so only kinds that override LoadFromMemory can be made this way.
    if (resource->LoadFromMemory(tag, address, size, mode) != 1)
    {
        delete resource;
        return nullptr;
    }
    KestResourceBase* kept = AddWithKey(resource, name, key, true, hold);
    if (kept != resource)
    {
        resource->SetManager(nullptr);
        delete resource;
    }
    return kept;
}

KestResourceBase* KestResourceManager::GetResourceFromMemoryBase(const char* tag, const void* address, int size,
                                                                 int mode)
{
    return LookupMemory(tag, address, size, mode, nullptr);
}

bool KestResourceManager::AcquireResourceFromMemory(const char* tag, const void* address, int size, int mode,
                                                    KestStrongRef<KestResourceBase>& out)
{
    out.Reset();
    return LookupMemory(tag, address, size, mode, &out) != nullptr;
}

KestResourceBase* KestResourceManager::AddName(KestResourceBase* resource, const char* name,
                                               KestStrongRef<KestResourceBase>* hold)
{
    if (!resource)
        return nullptr;
    if (!name)
        name = "";
    char key[kKeyBytes];
    if (!NameFits(name) || !BuildKey(name, key))
        return nullptr;
    // If the key already has a live resource, that one is answered and the one passed in is left
    // alone: it still belongs to the caller, who has to compare the pointers as Lookup does. The
    // same holds when a refused name gives null.
    return AddWithKey(resource, name, key, false, hold);
}

KestResourceBase* KestResourceManager::AddBase(KestResourceBase* resource, const char* name)
{
    return AddName(resource, name, nullptr);
}

bool KestResourceManager::AcquireAdded(KestResourceBase* resource, const char* name,
                                       KestStrongRef<KestResourceBase>& out)
{
    out.Reset();
    return AddName(resource, name, &out) != nullptr;
}

KestResourceBase* KestResourceManager::AddWithKey(KestResourceBase* resource, const char* name, const char* key,
                                                  bool fromMemory, KestStrongRef<KestResourceBase>* hold)
{
    bool overLimit = false;
    {
        KestScopedLock lock(m_Lock);
        // Searched again because the loading callers had dropped the lock. When two threads both
        // missed the key, the first to arrive inserts its resource and the second is given that
        // one.
        ResourceMap::iterator found = m_Resources.find(std::string_view(key));
        if (found != m_Resources.end())
        {
            if (TakeLive(found->second, hold))
                return found->second;
            // Its last holder has gone and it is on its way out: the new one takes its place.
            EraseLocked(found);
        }
        resource->SetNameText(name);
        resource->SetManager(this);
        RecordResource(resource);
        // Kept so that RemoveResource can find the entry without building the path again.
        resource->m_Key = key;
        resource->m_bManaged = true;
        resource->m_bHeapOwned = true;
        m_Resources.insert(ResourceMap::value_type(key, resource));
        m_Number = int32_t(m_Resources.size());
        if (fromMemory)
            m_MemoryNames.insert(name);
        uint64_t* usage = resource->GetMemoryUsage();
        // A resource that reports no usage counts as zero bytes.
        int64_t bytes = usage ? int64_t(*usage) : 0;
        m_TotalMemory += bytes;
        m_ActiveMemory += bytes;
        // Going over the limit is only logged; the resource stays in the map. With a maximum of
        // 100 and a total of 90, adding 10 is accepted silently and adding 11 logs. The flag
        // carries the result out of the block, so the logging is done without the lock.
        overLimit = m_TotalMemory > m_MaxMemory;
        // Never held yet, so never released: the hold cannot be refused.
        if (hold)
            hold->TrySet(resource);
    }
    if (overLimit)
        LogError("ERROR: Resource manager memory limit exceeded!");
    return resource;
}

void KestResourceManager::EraseLocked(ResourceMap::iterator entry)
{
    // The caller must hold m_Lock. The pointer is taken first because the entry is gone before the
    // last step, which still needs the resource.
    KestResourceBase* resource = entry->second;
    uint64_t* usage = resource->GetMemoryUsage();
    int64_t bytes = usage ? int64_t(*usage) : 0;
    m_TotalMemory -= bytes;
    m_ActiveMemory -= bytes;
    resource->m_Key.clear();
    // Looked up through a view of the name: a resource going takes no heap memory.
    if (!m_MemoryNames.empty())
    {
        const char* name = resource->GetName();
        std::set<std::string, std::less<>>::iterator made = m_MemoryNames.find(std::string_view(name ? name : ""));
        if (made != m_MemoryNames.end())
            m_MemoryNames.erase(made);
    }
    m_Resources.erase(entry);
    m_Number = int32_t(m_Resources.size());
    // Without notice, since the entry is already gone. The resource is not deleted here: its
    // holders keep it, and its last release no longer comes back to this manager.
    resource->DetachFromManager(0);
}

int KestResourceManager::Remove(const char* name)
{
    if (!name)
        name = "";
    char key[kKeyBytes];
    if (!NameFits(name) || !BuildKey(name, key))
        return 0;
    KestScopedLock lock(m_Lock);
    ResourceMap::iterator found = m_Resources.find(std::string_view(key));
    if (found == m_Resources.end())
        return 0;
    EraseLocked(found);
    return 1;
}

int KestResourceManager::RemoveResource(KestResourceBase* resource)
{
    if (!resource)
        return 0;
    KestScopedLock lock(m_Lock);
    // In full-path mode an empty key means the resource is not in the map. In name mode an empty
    // name is a valid key, so the search goes on and the pointer comparison decides.
    if (resource->m_Key.empty() && m_KeyMode == kKeyFullPath)
        return 0;
    ResourceMap::iterator found = m_Resources.find(resource->m_Key);
    // Only its own entry: the name may stand for a newer resource by now.
    if (found == m_Resources.end() || found->second != resource)
        return 0;
    EraseLocked(found);
    return 1;
}

int KestResourceManager::ReloadAll(int mode)
{
    // Held through all the loads, unlike in Lookup, so other threads' requests wait until the last
    // one is done. The answer is 1 whatever the single loads answered.
    KestScopedLock lock(m_Lock);
    for (ResourceMap::iterator it = m_Resources.begin(); it != m_Resources.end(); ++it)
    {
        // One on its way out is left to go (it stays alive while it is in the map and the
        // lock is held: its leaving takes the lock).
        if (!it->second->IsReleased())
            it->second->Load(KEST_ALLOC_TAG, it->second->GetName(), mode);
    }
    return 1;
}

int KestResourceManager::CreateObject(const char* tag, const char* name, ResourceContainer* object)
{
    if (!object)
        return 0;
    // This local hold keeps the resource alive between the lookup and the binding. After Bind the
    // object has its own, so the resource outlives this function.
    KestStrongRef<KestResourceBase> resource;
    if (!AcquireResource(tag, name, 0, resource))
        return 0;
    return resource->Bind(object, tag);
}

bool KestResourceManager::ReadMemoryName(const char* name, const void** address, int* size)
{
    if (!name)
        return false;
    {
        KestScopedLock lock(m_Lock);
        // Only names recorded by AddWithKey for memory resources are parsed, so a file that
        // happens to be named in this form is not taken for an address. A name stops being
        // readable once its resource leaves the map.
        if (m_MemoryNames.find(name) == m_MemoryNames.end())
            return false;
    }
    void* pointer = nullptr;
    int bytes = 0;
    // Both values must be read. On failure the outputs stay as they were, and either output may be
    // null when the caller does not want it.
    if (std::sscanf(name, kMemoryNameFormat, &pointer, &bytes) != 2)
        return false;
    if (address)
        *address = pointer;
    if (size)
        *size = bytes;
    return true;
}

AccessToken* KestResourceManager::Lock()
{
    m_Lock.Lock();
    return new AccessToken{this};
}

void KestResourceManager::Unlock(AccessToken* token)
{
    if (!token)
        return;
    if (token->container != this)
    {
        LogError("ERROR: Access token given to a container that did not issue it!");
        return;
    }
    delete token;
    m_Lock.Unlock();
}

KestResourceManager::Iterator KestResourceManager::Begin(AccessToken* token)
{
    (void)token;
    // The end is an empty iterator and the map's own end is never wrapped, because the helper
    // reads its entry without a test.
    if (m_Resources.empty())
        return Iterator();
    return Iterator(new ResourceMapHelper(this, m_Resources.begin()));
}

KestResourceManager::Iterator KestResourceManager::End(AccessToken* token)
{
    (void)token;
    return Iterator();
}

KestResourceManager::Iterator KestResourceManager::Next(AccessToken* token, const Iterator& it)
{
    (void)token;
    ResourceMapHelper* helper = static_cast<ResourceMapHelper*>(it.GetHelper());
    if (!helper || helper->m_Owner != this)
        return Iterator();
    // Stepped on a copy: iterators copied from the one passed in share its helper and would move
    // along with it.
    ResourceMap::const_iterator next = helper->m_Entry;
    ++next;
    if (next == m_Resources.end())
        return Iterator();
    return Iterator(new ResourceMapHelper(this, next));
}

void KestResourceManager::Erase(AccessToken* token, const Iterator& it)
{
    (void)token;
    ResourceMapHelper* helper = static_cast<ResourceMapHelper*>(it.GetHelper());
    if (!helper || helper->m_Owner != this)
        return;
    m_Resources.erase(helper->m_Entry);
    // Copies share the helper, so Next on any of them now gives the end and a second Erase does
    // nothing. A walk that erases has to fetch the following position first.
    helper->m_Owner = nullptr;  // its entry is gone
    m_Number = int32_t(m_Resources.size());
}

void KestResourceManager::Clear(AccessToken* token)
{
    (void)token;
    m_Resources.clear();
    m_Number = 0;
}

int64_t KestResourceManager::GetTotalMemory()
{
    // The totals change under this lock on whichever thread adds or removes, so they are read
    // under it too.
    KestScopedLock lock(m_Lock);
    return m_TotalMemory;
}

int64_t KestResourceManager::GetActiveMemory()
{
    KestScopedLock lock(m_Lock);
    return m_ActiveMemory;
}

int64_t KestResourceManager::GetMaxMemory()
{
    KestScopedLock lock(m_Lock);
    return m_MaxMemory;
}

void KestResourceManager::SetMaxMemory(int64_t bytes)
{
    KestScopedLock lock(m_Lock);
    // The limit is compared only when a resource is added. Lowering it below the present total
    // removes nothing and logs nothing until the next one arrives.
    m_MaxMemory = bytes;
}

int32_t KestResourceManager::GetNumber()
{
    // Counts map entries, which includes a resource that has been released but has not left the
    // map yet.
    KestScopedLock lock(m_Lock);
    return m_Number;
}
