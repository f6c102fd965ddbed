#pragma once
// What objects that went leave for the next ones of their kind.
//
// [SECTION] KestSpareMemory: blocks of freed objects, each with its size, for the next object of that size
// [SECTION] KestSpareAllocator: a standard allocator over a KestSpareMemory (tree nodes)
//
// Characters, their weapons, bodies and overlays come and go all through a level: what one
// leaves is kept, a bounded amount, so the next one takes no heap. The keeper is guarded (objects are
// let go on loader threads too), constant-initialised, and has no work to do at exit but
// what its owner asks, so objects deleted during the program's exit still find it.
//
// What is kept is memory, given back by a class's own operator delete once the object is
// destroyed, never a live object: the last release of a counted object reads the object after
// its last-release handling, so an object handed over there could already be another
// thread's (taken and rebuilt) when its old owner decides whether to delete it.

#include "KestEngine/Base/Misc/KestKeptMemory.h"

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
            KestTakeKeptMemory(block, bytes);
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
        KestMarkKeptMemory(block, bytes);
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
        {
            --m_Count;
            KestTakeKeptMemory(m_Blocks[m_Count], m_Sizes[m_Count]);
            ::operator delete(m_Blocks[m_Count]);
        }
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
