#pragma once
// Replaces the global operator new and delete of the program whose one source file
// includes this header, and counts every allocation, so a test or a benchmark can show
// that a steady frame allocates nothing: read KestAllocationCount() before and after.
// Include it in exactly one source file of a program; or, where several files of a program
// count, compile it once in a source of its own and define KEST_COUNTING_NEW_ELSEWHERE for
// the others, which then see only the counter (bench/BenchCountingNew.cpp).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_KestAllocations{0};

/// Called with the size of every allocation while set (null: nothing), on the allocating
/// thread, so a test can tell what allocated: it must not allocate through operator new itself.
typedef void (*KestAllocationWatch)(std::size_t size);
inline std::atomic<KestAllocationWatch> g_KestAllocationWatch{nullptr};

/// Allocations made through operator new since the program started.
inline uint64_t KestAllocationCount()
{
    return g_KestAllocations.load(std::memory_order_relaxed);
}

namespace KestCountingNewDetail
{
inline void Count(std::size_t size)
{
    g_KestAllocations.fetch_add(1, std::memory_order_relaxed);
    if (KestAllocationWatch watch = g_KestAllocationWatch.load(std::memory_order_relaxed))
        watch(size);
}

inline void* Allocate(std::size_t size)
{
    Count(size);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    std::abort();
}

inline void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    Count(size);
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, ((size ? size : 1) + align - 1) / align * align))
        return memory;
    std::abort();
}
} // namespace KestCountingNewDetail

#if !defined(KEST_COUNTING_NEW_ELSEWHERE)

// Every allocation goes through malloc or aligned_alloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    return KestCountingNewDetail::Allocate(size);
}
void* operator new[](std::size_t size)
{
    return KestCountingNewDetail::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return KestCountingNewDetail::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return KestCountingNewDetail::AllocateAligned(size, alignment);
}
// The nothrow forms too: left to the runtime, they would allocate where the deletes below
// do not release.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    KestCountingNewDetail::Count(size);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    KestCountingNewDetail::Count(size);
    return std::malloc(size ? size : 1);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
#endif // !KEST_COUNTING_NEW_ELSEWHERE
