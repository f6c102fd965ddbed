#pragma once
// KestThreadQueue: the engine's one way of handing values between threads. A FIFO
// guarded by a platform critical section, with a counting event whose count always
// equals the number of queued values, so consumers can poll without locking or block.

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <cstddef>
#include <utility>
#include <vector>

/// First-in first-out queue of T between any number of producers and consumers. The items
/// live in a ring that doubles when full and never shrinks, so a queue in steady use (the
/// audio commands of every frame) allocates nothing; a taken item's slot is reset to T().
/// Its primitives are made at construction whatever the threading flag says, so it needs
/// the installed thread-primitive factories; without them construction logs an error and
/// the queue works unlocked, for one thread only.
template <class T>
class KestThreadQueue
{
public:
    KestThreadQueue()
    {
        CreateCriticalSectionFor("KestThreadQueue::m_CriticalSection", &m_CriticalSection);
        CreateEventFor("KestThreadQueue::m_Event", &m_Event);
    }

    ~KestThreadQueue()
    {
        DestroyCriticalSectionFor(&m_CriticalSection);
        DestroyEventFor(&m_Event);
        m_Ring.clear();
        m_Count = 0;
        m_CriticalSection.Unlink(kRefStrong);
        m_Event.Unlink(kRefStrong);
    }

    /// Makes room for at least items queued at once, so that pushes up to that many take no
    /// heap memory (the ring never shrinks).
    void Reserve(size_t items)
    {
        KestCriticalSectionBase* section = Section();
        if (section)
            section->Lock();
        while (m_Ring.size() < items)
            Grow();
        if (section)
            section->Unlock();
    }

    /// Appends a copy of the item and signals one waiting consumer.
    void Push(const T& item)
    {
        KestCriticalSectionBase* section = Section();
        KestEventBase* event = Event();
        if (section)
            section->Lock();
        if (m_Count == m_Ring.size())
            Grow();
        m_Ring[(m_Head + m_Count) % m_Ring.size()] = item;
        ++m_Count;
        // Signalled under the lock: a woken consumer waits at most for our Unlock.
        if (event)
            event->Signal();
        if (section)
            section->Unlock();
    }

    /// Takes the oldest item into out; false at once (out untouched, no lock taken) when empty.
    bool TryPop(T& out)
    {
        KestEventBase* event = Event();
        if (event)
        {
            if (!event->TryWait())
                return false;
        }
        else if (m_Count == 0)
        {
            return false;
        }
        TakeFront(out);
        return true;
    }

    /// Blocks until an item is there and takes it into out. Answers false only for a queue
    /// without primitives that is empty (it cannot wait).
    bool Pop(T& out)
    {
        KestEventBase* event = Event();
        if (event)
        {
            event->Wait();
        }
        else if (m_Count == 0)
        {
            LogError("KestThreadQueue::Pop: the queue has no event to wait on");
            return false;
        }
        TakeFront(out);
        return true;
    }

private:
    // Every count taken from the event has an item behind it, so the front exists.
    void TakeFront(T& out)
    {
        KestCriticalSectionBase* section = Section();
        if (section)
            section->Lock();
        out = std::move(m_Ring[m_Head]);
        m_Ring[m_Head] = T();
        m_Head = (m_Head + 1) % m_Ring.size();
        --m_Count;
        if (section)
            section->Unlock();
    }

    // Under the lock: a ring twice the size (16 at first), the items moved to its front.
    void Grow()
    {
        std::vector<T> ring(m_Ring.empty() ? size_t(16) : m_Ring.size() * 2);
        for (size_t i = 0; i < m_Count; ++i)
            ring[i] = std::move(m_Ring[(m_Head + i) % m_Ring.size()]);
        m_Ring.swap(ring);
        m_Head = 0;
    }

    KestCriticalSectionBase* Section() const { return static_cast<KestCriticalSectionBase*>(m_CriticalSection.object); }
    KestEventBase* Event() const { return static_cast<KestEventBase*>(m_Event.object); }

    KestThreadQueue(const KestThreadQueue&) = delete;
    KestThreadQueue& operator=(const KestThreadQueue&) = delete;

    RefHolder m_Event;
    RefHolder m_CriticalSection;
    std::vector<T> m_Ring;
    size_t m_Head = 0;   // the oldest item's slot
    size_t m_Count = 0;  // items queued
};
