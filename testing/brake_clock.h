// The time of the servers' brakes on guessing, as a test sets it: while a
// BrakeClock lives, every server started gets "AX_TEST_BRAKE_CLOCK" naming
// its file, and the brakes' time stands still where the test put it (Set,
// Advance), whatever the time the machine takes. So a test counts the
// guesses that pass against what a policy lets go at that time, never
// against the time its run happened to take. Waits a brake asks for are
// still waited in real time. One thread at a time; no other thread may read
// the environment meanwhile (see ScopedEnv).
#pragma once

#include <chrono>
#include <fstream>
#include <string>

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
        at_ = at;
        std::ofstream(path_, std::ios::trunc) << std::chrono::duration<double>(at).count() << "\n";
    }
    void Advance(std::chrono::nanoseconds by) { Set(at_ + by); }

private:
    TempFolder folder_;
    std::string path_;
    ScopedEnv env_;
    std::chrono::nanoseconds at_{0};
};

}  // namespace ax::testing
