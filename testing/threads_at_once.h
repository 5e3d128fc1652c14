// Threads that begin their work together, for tests of what happens when
// several callers arrive at once: each thread waits until all have started,
// so none has finished before the last is under way. Header only; any thread.
#pragma once

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace ax::testing {

// Starts count threads that call work(0) .. work(count - 1) once every one
// of them is running; returns when all have ended.
inline void RunAtOnce(int count, const std::function<void(int)>& work) {
    std::latch started(count);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            started.arrive_and_wait();
            work(i);
        });
    for (std::thread& t : threads) t.join();
}

}  // namespace ax::testing
