/*
 * Collects the timer links a loader thread binds, each with the owner it is to receive, and gives
 * them those owners together when the batch is published. KestLoaderScope puts the batch in a
 * thread-local pointer, where binding code finds it through GetCurrent. Holding, forgetting and
 * publishing share one list under one mutex.
 */
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"

#include "KestEngine/Base/Misc/KestTimer.h"

namespace
{
// The batch the calling thread builds into.
thread_local KestLoadBatch* t_CurrentBatch = nullptr;
} // namespace

KestLoadBatch::KestLoadBatch()
{
    m_bManaged = true;
    m_bHeapOwned = true;
    // The loader and the main thread both hold it.
    MarkShared();
}

KestLoadBatch::~KestLoadBatch()
{
    Publish();
}

KestLoadBatch* KestLoadBatch::GetCurrent()
{
    return t_CurrentBatch;
}

void KestLoadBatch::HoldTimerLink(KestTimerLink* link, RefCounted* owner)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (HeldLink& held : m_HeldLinks)
    {
        if (held.link == link)
        {
            // A link bound again keeps its single entry, with the latest owner.
            held.owner = owner;
            return;
        }
    }
    m_HeldLinks.push_back(HeldLink{link, owner});
}

void KestLoadBatch::ForgetTimerLink(KestTimerLink* link)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_HeldLinks.size(); ++i)
    {
        if (m_HeldLinks[i].link == link)
        {
            // The last entry fills the gap, so the list keeps no order.
            m_HeldLinks[i] = m_HeldLinks.back();
            m_HeldLinks.pop_back();
            return;
        }
    }
}

size_t KestLoadBatch::GetHeldTimerLinkCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_HeldLinks.size();
}

void KestLoadBatch::Publish()
{
    std::vector<HeldLink> links;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Emptied under the lock, so a second Publish, such as the destructor's, finds no links.
        links.swap(m_HeldLinks);
    }
    // The timers are stepped on this thread, so no step is walking their lists meanwhile.
    for (const HeldLink& held : links)
    {
        held.link->heldBy = nullptr;
        if (held.link->holder.object)
            held.link->holder.owner = held.owner;
    }
    m_bPublished.store(true, std::memory_order_release);
}

KestLoaderScope::KestLoaderScope(KestLoadBatch* batch) : m_Previous(t_CurrentBatch)
{
    t_CurrentBatch = batch;
}

KestLoaderScope::~KestLoaderScope()
{
    // Restoring the previous batch lets scopes nest.
    t_CurrentBatch = m_Previous;
}
