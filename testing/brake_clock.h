// The time of the servers' brakes on guessing, as a test sets it: while a
// BrakeClock lives, every server started gets "AX_TEST_BRAKE_CLOCK" naming
// its file, and the brakes' time stands still where the test put it (Set,
// Advance), whatever the time the machine takes. So a test counts the
// guesses that pass against what a policy lets go at that time, never
// against the time its run happened to take. A wait a brake asks for ends
// when its turn comes on that time or once it has passed in real time,
// whichever is first: while the time stands, waits take real time; moved
// (a BrakeTimeLapse), they end soon after the time reaches their turns (a
// waiting server looks at it ever less often, at least every half second).
// Set and Advance may be called from any thread (each time is written whole,
// never read half-written); no other thread may read the environment while
// one is made or ended (see ScopedEnv).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "testing/env.h"
#include "testing/temp_folder.h"

namespace ax::testing {

class BrakeClock {
public:
    BrakeClock() : folder_("ax-brake-clock"), path_(folder_.PathOf("seconds")), env_("AX_TEST_BRAKE_CLOCK", path_.c_str()) {
        Set(std::chrono::seconds(0));
    }
    // The brakes' time, from the start of each server that reads it.
    void Set(std::chrono::nanoseconds at) {
        std::lock_guard<std::mutex> hold(mutex_);
        SetLocked(at);
    }
    void Advance(std::chrono::nanoseconds by) {
        std::lock_guard<std::mutex> hold(mutex_);
        SetLocked(at_ + by);
    }

private:
    // Written aside and renamed over the file: a half-written file would
    // read as time 0, a step back.
    void SetLocked(std::chrono::nanoseconds at) {
        at_ = at;
        const std::string part = path_ + ".part";
        std::ofstream(part, std::ios::trunc) << std::chrono::duration<double>(at).count() << "\n";
        std::rename(part.c_str(), path_.c_str());
    }

    TempFolder folder_;
    std::string path_;
    ScopedEnv env_;
    std::mutex mutex_;
    std::chrono::nanoseconds at_{0};
};

// The brakes' time running fast while the object lives: `by` further each
// `every` of real time, on a thread of its own. Waits for a brake's turn then
// pass by as many times faster, while the brakes still space, count and
// refuse attempts as their policies say at the time they read; a test whose
// assertions hold at any brake time (an answer's status, never a count of
// what passed) so sits no more idle through the brakes' waits.
class BrakeTimeLapse {
public:
    explicit BrakeTimeLapse(BrakeClock& clock, std::chrono::nanoseconds by = std::chrono::seconds(1),
                            std::chrono::milliseconds every = std::chrono::milliseconds(10))
        : runner_([this, &clock, by, every] {
              while (!stop_.load()) {
                  std::this_thread::sleep_for(every);
                  clock.Advance(by);
              }
          }) {}
    ~BrakeTimeLapse() {
        stop_.store(true);
        runner_.join();
    }
    BrakeTimeLapse(const BrakeTimeLapse&) = delete;
    BrakeTimeLapse& operator=(const BrakeTimeLapse&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread runner_;
};

}  // namespace ax::testing
