/*
 * Hands out heap blocks with a size head in front and keeps large returned ones in a list sorted
 * by size. Take searches that list before it turns to malloc, and Give files a block back or frees
 * it. The list and its byte total change only under the pool's mutex.
 */
#include "foundation/values/ax_block_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace ax {
namespace {

// Every block starts with its usable size; the caller's bytes follow.
constexpr size_t kHead = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

struct Pool {
    std::mutex mutex;
    // Kept blocks (their heads), smallest first.
    std::vector<char*> kept;
    size_t keptBytes = 0;
    std::atomic<uint64_t> reused{0};
    // With the full capacity reserved, the insert in Give never has to allocate.
    Pool() { kept.reserve(BlockPool::kKeptBlocks); }
};

Pool& ThePool() {
    // Never destroyed: blocks may come back from threads that outlive main's statics.
    static Pool* pool = new Pool();
    return *pool;
}

size_t& SizeOf(char* head) {
    return *reinterpret_cast<size_t*>(head);
}

}  // namespace

void* BlockPool::Take(size_t bytes) {
    if (bytes == 0) bytes = 1;
    // Keeps kHead + bytes from wrapping around to a small allocation.
    if (bytes > static_cast<size_t>(-1) - kHead) throw std::bad_alloc();
    if (bytes >= kPooledBytes) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // The smallest kept block that holds the bytes, unless it wastes most of itself.
        auto fits = std::find_if(pool.kept.begin(), pool.kept.end(),
                                 [&](char* head) { return SizeOf(head) >= bytes; });
        // An 800 KiB block serves 700 KiB but not 100 KiB, as 800 / 4 = 200 is more than 100. The
        // list is sorted, so later blocks would waste even more.
        if (fits != pool.kept.end() && SizeOf(*fits) / 4 <= bytes) {
            char* head = *fits;
            pool.kept.erase(fits);
            // The head keeps the block's real size, not the smaller request, so that Give later
            // files and counts it correctly.
            pool.keptBytes -= SizeOf(head);
            pool.reused.fetch_add(1, std::memory_order_relaxed);
            return head + kHead;
        }
    }
    char* head = static_cast<char*>(std::malloc(kHead + bytes));
    if (head == nullptr) throw std::bad_alloc();
    SizeOf(head) = bytes;
    return head + kHead;
}

void BlockPool::Give(void* block) {
    if (block == nullptr) return;
    char* head = static_cast<char*>(block) - kHead;
    const size_t size = SizeOf(head);
    if (size >= kPooledBytes && size <= kKeptBlockBytes) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // Both limits apply: four blocks of 8 MiB already fill the 32 MiB, long before the count
        // of 32.
        if (pool.kept.size() < kKeptBlocks && pool.keptBytes + size <= kKeptBytes) {
            auto at = std::lower_bound(pool.kept.begin(), pool.kept.end(), size,
                                       [](char* a, size_t n) { return SizeOf(a) < n; });
            pool.kept.insert(at, head);
            pool.keptBytes += size;
            return;
        }
    }
    std::free(head);
}

size_t BlockPool::KeptBlocks() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.kept.size();
}

uint64_t BlockPool::ReusedBlocks() {
    return ThePool().reused.load(std::memory_order_relaxed);
}

void BlockPool::Drain() {
    Pool& pool = ThePool();
    std::vector<char*> kept;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        // The blocks are taken out under the lock and freed after it, so other threads wait only
        // for the swap. The new list needs its capacity reserved again.
        kept.swap(pool.kept);
        pool.kept.reserve(kKeptBlocks);
        pool.keptBytes = 0;
    }
    for (char* block : kept) std::free(block);
}

}  // namespace ax
