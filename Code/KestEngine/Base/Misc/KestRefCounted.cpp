#include "KestEngine/Base/Misc/KestRefCounted.h"

void RefHolder::Link(int mode)
{
    if (!object)
        return;
    RefCounted* target = object;
    if (mode == kRefStrong)
        ++target->m_StrongCount;
    else
        ++target->m_WeakCount;
    RefHolder& sentinel = target->m_Holders;
    next = sentinel.next;
    if (next)
        next->prev = this;
    sentinel.next = this;
    prev = &sentinel;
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
    if (old)
        old->Splice(this, mode);
    object = target;
    Link(mode);
    if (old)
        old->ReleaseFinished(mode);
}

RefCounted::~RefCounted()
{
    RefHolder* holder = &m_Holders;
    while (holder)
    {
        RefHolder* next = holder->next;
        holder->object = nullptr;
        holder->next = nullptr;
        holder->prev = nullptr;
        holder = next;
    }
}

void RefCounted::Splice(RefHolder* holder, int mode)
{
    if (holder->IsLinked())
    {
        if (mode == kRefStrong)
            --m_StrongCount;
        else
            --m_WeakCount;
        if (holder->next)
            holder->next->prev = holder->prev;
        if (holder->prev)
            holder->prev->next = holder->next;
    }
    holder->object = nullptr;
    holder->next = nullptr;
    holder->prev = nullptr;
}

void RefCounted::ReleaseFinished(int mode)
{
    if (mode != kRefStrong || m_StrongCount != 0 || !m_bManaged)
        return;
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
    Splice(holder, mode);
    ReleaseFinished(mode);
}

void RefCounted::Broadcast(const TypeId* sender, const TypeId* message)
{
    // A place marker is spliced in after the holder being served. Whatever the receiver
    // unlinks, the list's own unlinking keeps the marker's neighbours right, so after
    // the call the marker's next is the next holder still to be served. The marker has
    // no owner (any other walk skips it) and is not counted.
    RefHolder marker;
    marker.object = this;
    RefHolder* holder = m_Holders.next;
    while (holder)
    {
        marker.prev = holder;
        marker.next = holder->next;
        if (holder->next)
            holder->next->prev = &marker;
        holder->next = &marker;

        if (holder->owner)
            holder->owner->HandleMessage(sender, message);

        RefHolder* next = marker.next;
        // This object's destruction during the call clears every holder, the marker too.
        if (marker.prev)
            marker.prev->next = marker.next;
        if (marker.next)
            marker.next->prev = marker.prev;
        marker.next = nullptr;
        marker.prev = nullptr;
        holder = next;
    }
}
