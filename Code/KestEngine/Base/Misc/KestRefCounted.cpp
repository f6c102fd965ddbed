#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <thread>  // Required for: std::this_thread::yield() [a contended holder list]

// Every change of a count is made by one thread at a time: under the list lock for a shared
// object, by its one user for any other. So a change is a load and a store, with no
// read-modify-write instruction on the path every reference takes; the atomic type lets
// other threads read a count (GetStrongCount loads with acquire).
namespace
{
int32_t AddToCount(std::atomic<int32_t>& count, int32_t amount)
{
    int32_t value = count.load(std::memory_order_relaxed) + amount;
    count.store(value, std::memory_order_release);
    return value;
}
} // namespace

RefCounted::ListGuard::ListGuard(RefCounted* object) : m_Locked(object->m_bShared ? object : nullptr)
{
    if (m_Locked)
        m_Locked->LockList();
}

RefCounted::ListGuard::~ListGuard()
{
    if (m_Locked)
        m_Locked->UnlockList();
}

// Kept out of line: the paths of objects that are not shared stay as short as they were.
__attribute__((noinline)) void RefCounted::LockList()
{
    // Held for a few pointer writes: spin, and let another thread run when it takes longer.
    for (int spins = 0; m_ListLock.exchange(1, std::memory_order_acquire) != 0; ++spins)
    {
        while (m_ListLock.load(std::memory_order_relaxed) != 0)
        {
            if (++spins > 64)
                std::this_thread::yield();
        }
    }
}

void RefCounted::LinkLocked(RefHolder* holder, int mode)
{
    if (mode == kRefStrong)
    {
        if (AddToCount(m_StrongCount, 1) == 1)
            m_bReleased = false;
    }
    else
    {
        AddToCount(m_WeakCount, 1);
    }
    holder->next = m_Holders.next;
    if (holder->next)
        holder->next->prev = holder;
    m_Holders.next = holder;
    holder->prev = &m_Holders;
}

void RefHolder::Link(int mode)
{
    RefCounted* target = object;
    if (!target)
        return;
    if (!target->m_bShared)
    {
        target->LinkLocked(this, mode);
        return;
    }
    target->LockList();
    target->LinkLocked(this, mode);
    target->UnlockList();
}

bool RefHolder::TryLinkStrong(RefCounted* target)
{
    if (!target || object)
        return false;
    RefCounted::ListGuard guard(target);
    if (target->m_bReleased && target->m_StrongCount.load(std::memory_order_relaxed) == 0)
        return false;
    object = target;
    target->LinkLocked(this, kRefStrong);
    return true;
}

void RefHolder::Unlink(int mode)
{
    if (object)
        object->DetachHolder(this, mode);
}

void RefHolder::Assign(RefCounted* target, int mode)
{
    if (object == target)
        return;
    // Link the new object before the old one may end its life, so an object kept
    // alive only through the old one's subtree survives the swap.
    RefCounted* old = object;
    bool lastRelease = old && old->Splice(this, mode);
    object = target;
    Link(mode);
    if (lastRelease)
        old->ReleaseFinished();
}

namespace
{
/// Clears every holder of a list from its sentinel on.
inline void ClearHolders(RefHolder* holder)
{
    while (holder)
    {
        RefHolder* next = holder->next;
        holder->object = nullptr;
        holder->next = nullptr;
        holder->prev = nullptr;
        holder = next;
    }
}
} // namespace

RefCounted::~RefCounted()
{
    if (m_bShared)
        ClearSharedHolders();
    else
        ClearHolders(&m_Holders);
}

__attribute__((noinline)) void RefCounted::ClearSharedHolders()
{
    LockList();
    ClearHolders(&m_Holders);
    UnlockList();
}

bool RefCounted::IsReleased()
{
    ListGuard guard(this);
    return m_bReleased && m_StrongCount.load(std::memory_order_relaxed) == 0;
}

bool RefCounted::SpliceLocked(RefHolder* holder, int mode)
{
    int32_t strongLeft = m_StrongCount.load(std::memory_order_relaxed);
    if (holder->IsLinked())
    {
        if (mode == kRefStrong)
            strongLeft = AddToCount(m_StrongCount, -1);
        else
            AddToCount(m_WeakCount, -1);
        if (holder->next)
            holder->next->prev = holder->prev;
        if (holder->prev)
            holder->prev->next = holder->next;
    }
    // Decided together with the count, so exactly one release is the last one and a
    // TryLinkStrong that comes after it sees the object as released.
    if (mode == kRefStrong && strongLeft == 0 && m_bManaged)
    {
        m_bReleased = true;
        return true;
    }
    return false;
}

bool RefCounted::Splice(RefHolder* holder, int mode)
{
    bool lastRelease;
    if (!m_bShared)
    {
        lastRelease = SpliceLocked(holder, mode);
    }
    else
    {
        LockList();
        lastRelease = SpliceLocked(holder, mode);
        UnlockList();
    }
    holder->object = nullptr;
    holder->next = nullptr;
    holder->prev = nullptr;
    return lastRelease;
}

void RefCounted::ReleaseFinished()
{
    OnLastStrongRelease();
    if (m_bHeapOwned)
    {
        // Cleared first: a strong release reaching 0 again during destruction
        // must not delete a second time.
        m_bHeapOwned = false;
        delete this;
    }
}

void RefCounted::DetachHolder(RefHolder* holder, int mode)
{
    if (Splice(holder, mode))
        ReleaseFinished();
}

void RefCounted::Broadcast(const TypeId* sender, const TypeId* message)
{
    // A place marker walks the list: it is spliced in after the holder being served, so
    // whatever the receiver unlinks, the marker's next is the next holder still to be
    // served. The marker has no owner (any other walk skips it) and is not counted. A
    // shared object's list is locked for each step but not during the call: loader threads
    // link the nodes they build to the engine's timers while the main thread steps them,
    // and a receiver may link or unlink holders of this object itself. Holders linked
    // during the walk go in at the front, ahead of the marker, and wait for the next one.
    RefHolder marker;
    marker.object = this;
    {
        ListGuard guard(this);
        RefHolder* head = &m_Holders;
        marker.prev = head;
        marker.next = head->next;
        if (marker.next)
            marker.next->prev = &marker;
        // The marker leaves the list before this function returns, on every path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
        head->next = &marker;
#pragma GCC diagnostic pop
    }
    for (;;)
    {
        RefCounted* owner = nullptr;
        {
            ListGuard guard(this);
            RefHolder* holder = marker.next;
            marker.prev->next = holder;
            if (holder)
                holder->prev = marker.prev;
            if (!holder)
            {
                marker.next = nullptr;
                marker.prev = nullptr;
                return;
            }
            marker.prev = holder;
            marker.next = holder->next;
            if (holder->next)
                holder->next->prev = &marker;
            holder->next = &marker;
            owner = holder->owner;
        }

        if (owner)
            owner->HandleMessage(sender, message);

        // This object's destruction during the call clears every holder, the marker too.
        if (!marker.object)
            return;
    }
}
