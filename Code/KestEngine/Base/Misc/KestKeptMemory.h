#pragma once
// Memory the engine keeps for reuse (spare object blocks, pool nodes, cached node blocks) is
// free memory to every part of the program but its keeper. Under AddressSanitizer it is
// marked so while it is kept: a write through a pointer that outlived its object lands on
// marked memory and is reported there, as it would be had the block gone back to the heap.
// Elsewhere the marks cost nothing.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_KEPT_MEMORY_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KEST_KEPT_MEMORY_CHECKED)
#define KEST_KEPT_MEMORY_CHECKED 1
#endif

#if defined(KEST_KEPT_MEMORY_CHECKED)
#include <sanitizer/asan_interface.h>
#endif

/// The block is kept: nothing may read or write it until KestTakeKeptMemory.
inline void KestMarkKeptMemory(const void* block, size_t bytes)
{
#if defined(KEST_KEPT_MEMORY_CHECKED)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

/// The block leaves its keeper: its new owner (or the heap) may use it again.
inline void KestTakeKeptMemory(const void* block, size_t bytes)
{
#if defined(KEST_KEPT_MEMORY_CHECKED)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}
