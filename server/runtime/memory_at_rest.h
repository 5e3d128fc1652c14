// A server's memory between its busy moments. Each connection has a thread
// of its own, and the C library gives threads up to eight heaps per CPU, each
// keeping what its threads freed; a long run of mixed work then leaves the
// process holding the high-water mark of every heap at once. So the heaps are
// limited to as many as the CPUs the server may run on, and once requests
// stop (the server comes to rest) the blocks kept for the next answers and
// the free pages of every heap go back to the system.
// LimitAllocatorHeaps: once, first thing in main. CRestTrim: safe for
// concurrent use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/common/clock.h"

namespace ax::server {

// Limits the C library's heaps to the CPUs this process may run on (at
// least 2). Returns the limit set, 0 when the library refused it.
int LimitAllocatorHeaps();

// Notices when a server comes to rest and hands memory back then.
class CRestTrim {
public:
    // Requests handled since the last hand-back before the next one is
    // worth it, and the least time between two.
    static constexpr uint64_t kWorkBetween = 64;
    static constexpr auto kSpacing = std::chrono::seconds(10);

    // clock: the time of the spacing (the system's when null). handBack:
    // what is done at rest (null: the block pool drained and malloc_trim).
    explicit CRestTrim(ax::platform::Clock* clock = nullptr, std::function<void()> handBack = nullptr);

    // Around each request a connection handles.
    void RequestStarted() {
        started_.fetch_add(1, std::memory_order_relaxed);
        inFlight_.fetch_add(1);
    }
    void RequestEnded() { inFlight_.fetch_sub(1); }

    // Called about once a second: hands the memory back when no request is
    // being handled now, none started since the last call, enough work was
    // done since the last hand-back and that was at least kSpacing ago.
    // True when it did.
    bool Tick();
    // Hand-backs so far (tests).
    uint64_t Count() const { return count_.load(); }

private:
    ax::platform::Clock* clock_;
    std::function<void()> handBack_;
    std::atomic<uint64_t> started_{0};
    std::atomic<int64_t> inFlight_{0};
    std::atomic<uint64_t> count_{0};
    // Kept by Tick alone (one caller at a time: the listener's timer).
    uint64_t startedAtTick_ = 0;
    uint64_t startedAtHandBack_ = 0;
    ax::platform::Clock::TimePoint lastHandBack_{};
};

}  // namespace ax::server
