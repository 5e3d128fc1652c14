// Large blocks that a process uses for one answer and lets go again (a list's
// record pointers, its per-row bits, a send buffer), kept in a small
// process-wide pool so that the next answer, on whichever thread, reuses
// pages already mapped instead of mapping, faulting in and unmapping them
// again. Only blocks of at least kPooledBytes go through the pool; smaller
// ones are plain heap blocks. At most kKeptBlocks blocks of at most
// kKeptBlockBytes each and kKeptBytes in all are kept; what comes back
// beyond that is freed.
// Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace ax {

class BlockPool {
public:
    static constexpr size_t kPooledBytes = 64u << 10;
    static constexpr size_t kKeptBlocks = 32;
    static constexpr size_t kKeptBlockBytes = 8u << 20;
    static constexpr size_t kKeptBytes = 32u << 20;

    // A block of at least bytes (aligned for any type); throws std::bad_alloc
    // when memory runs out.
    static void* Take(size_t bytes);
    // A block from Take (null does nothing).
    static void Give(void* block);

    // What the pool holds now, and how many blocks Take handed out from it
    // rather than newly made (tests and benchmarks).
    static size_t KeptBlocks();
    static uint64_t ReusedBlocks();
    // Frees every kept block.
    static void Drain();
};

// An allocator for containers whose storage is such a block.
template <class T>
class PooledAllocator {
public:
    using value_type = T;
    PooledAllocator() noexcept = default;
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(BlockPool::Take(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { BlockPool::Give(p); }
    template <class U>
    bool operator==(const PooledAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using PooledVector = std::vector<T, PooledAllocator<T>>;

}  // namespace ax
