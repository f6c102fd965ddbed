#pragma once
// What objects that went leave for the next ones of their kind.
//
// [SECTION] KestSpareMemory: blocks of freed objects, each with its size, for the next object of that size
// [SECTION] KestSpareAllocator: a standard allocator over a KestSpareMemory (tree nodes)
// [SECTION] KestSpareObjects: whole objects kept for the next one, made anew in place by their class
//
// Characters, their weapons, bodies and overlays come and go all through a level: what one
// leaves is kept, a bounded amount, so the next one takes no heap. Both keepers are guarded (objects are
// let go on loader threads too), constant-initialised, and have no work to do at exit but
// what their owner asks, so objects deleted during the program's exit still find them.

#include <cstddef>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------
// [SECTION] KestSpareMemory
// ---------------------------------------------------------------------------

/// At most Most blocks of freed memory, each with its size; the newest of a size is taken first.
template <int Most>
class KestSpareMemory
{
public:
    constexpr KestSpareMemory() = default;

    /// A kept block of exactly bytes, taken out; null when none is kept.
    void* Take(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (int i = m_Count - 1; i >= 0; --i)
        {
            if (m_Sizes[i] != bytes)
                continue;
            void* block = m_Blocks[i];
            --m_Count;
            m_Blocks[i] = m_Blocks[m_Count];
            m_Sizes[i] = m_Sizes[m_Count];
            return block;
        }
        return nullptr;
    }
    /// Keeps the block; false when Most are kept already (the caller frees it).
    bool Give(void* block, size_t bytes)
    {
        if (!block)
            return true;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Count >= Most)
            return false;
        m_Blocks[m_Count] = block;
        m_Sizes[m_Count] = bytes;
        ++m_Count;
        return true;
    }
    /// A kept block of exactly bytes, else one from the heap: a class's own operator new.
    void* TakeOrAllocate(size_t bytes)
    {
        if (void* block = Take(bytes))
            return block;
        return ::operator new(bytes);
    }
    /// Keeps the block, else frees it: the matching operator delete.
    void GiveOrFree(void* block, size_t bytes)
    {
        if (!Give(block, bytes))
            ::operator delete(block);
    }
    /// Frees every kept block with the plain operator delete.
    void Free()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        while (m_Count > 0)
            ::operator delete(m_Blocks[--m_Count]);
    }
    int GetCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Count;
    }

private:
    KestSpareMemory(const KestSpareMemory&) = delete;
    KestSpareMemory& operator=(const KestSpareMemory&) = delete;

    std::mutex m_Mutex;
    void* m_Blocks[Most] = {};
    size_t m_Sizes[Most] = {};
    int m_Count = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] KestSpareAllocator
// ---------------------------------------------------------------------------

/// A standard allocator whose memory comes from, and goes back to, the KestSpareMemory that
/// Keeper::Spares() answers: the nodes of a std::map or std::set of objects that come and go
/// take the memory of the ones dropped before.
template <class T, class Keeper>
class KestSpareAllocator
{
public:
    typedef T value_type;
    template <class U>
    struct rebind
    {
        typedef KestSpareAllocator<U, Keeper> other;
    };

    KestSpareAllocator() = default;
    template <class U>
    KestSpareAllocator(const KestSpareAllocator<U, Keeper>&)
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(Keeper::Spares().TakeOrAllocate(n * sizeof(T))); }
    void deallocate(T* memory, size_t n) { Keeper::Spares().GiveOrFree(memory, n * sizeof(T)); }
    template <class U>
    bool operator==(const KestSpareAllocator<U, Keeper>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const KestSpareAllocator<U, Keeper>&) const
    {
        return false;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] KestSpareObjects
// ---------------------------------------------------------------------------

/// At most Most objects of class T that went, kept whole (they hold nothing of their last use
/// but room) for the next one; deleted when the keeper is freed.
template <class T, int Most>
class KestSpareObjects
{
public:
    constexpr KestSpareObjects() = default;

    /// The newest kept object, taken out; null when none is kept.
    T* Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Count > 0 ? m_Items[--m_Count] : nullptr;
    }
    /// Keeps the object; false when Most are kept already (the caller lets it go).
    bool Give(T* item)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Count >= Most)
            return false;
        m_Items[m_Count++] = item;
        return true;
    }
    /// Deletes every kept object, outside the lock (a destructor may let go of another).
    void Free()
    {
        while (T* item = Take())
            delete item;
    }
    int GetCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Count;
    }

private:
    KestSpareObjects(const KestSpareObjects&) = delete;
    KestSpareObjects& operator=(const KestSpareObjects&) = delete;

    std::mutex m_Mutex;
    T* m_Items[Most] = {};
    int m_Count = 0;
};
