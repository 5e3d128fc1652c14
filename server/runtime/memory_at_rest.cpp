/*
 * Caps the C library's heap count at startup, then lets a periodic Tick compare the request
 * counters with the values it saved earlier to decide when freed memory goes back.
 */
#include "server/runtime/memory_at_rest.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>

#include "foundation/values/ax_block_pool.h"

namespace ax::server {

int LimitAllocatorHeaps() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    const int heaps = std::max(2, cpus);
    return ::mallopt(M_ARENA_MAX, heaps) == 1 ? heaps : 0;
}

CRestTrim::CRestTrim(ax::platform::Clock* clock, std::function<void()> handBack)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()), handBack_(std::move(handBack)) {
    if (!handBack_)
        handBack_ = [] {
            ax::BlockPool::Drain();
            ::malloc_trim(0);
        };
    // Set one spacing back, so the first hand-back need not wait kSpacing after construction.
    lastHandBack_ = clock_->Now() - kSpacing;
}

bool CRestTrim::Tick() {
    const uint64_t started = started_.load(std::memory_order_relaxed);
    // An unchanged started_ misses a long request that began before the last tick, so inFlight_
    // must be zero too.
    const bool quiet = started == startedAtTick_ && inFlight_.load() == 0;
    startedAtTick_ = started;
    const auto now = clock_->Now();
    if (!quiet || started - startedAtHandBack_ < kWorkBetween || now - lastHandBack_ < kSpacing) return false;
    handBack_();
    startedAtHandBack_ = started;
    lastHandBack_ = now;
    count_.fetch_add(1);
    return true;
}

}  // namespace ax::server
