/*
 * Turns the number in a file into an offset added to two moments saved at construction, so both
 * kinds of time move together.
 */
#include "platform/common/file_clock.h"

#include <fstream>

namespace ax::platform {

FileClock::FileClock(std::string path)
    : path_(std::move(path)), start_(std::chrono::steady_clock::now()), wallStart_(std::chrono::system_clock::now()) {}

Clock::Duration FileClock::Offset() const {
    std::ifstream in(path_);
    double seconds = 0;
    // 1e9 seconds is 1e18 nanoseconds, still inside a signed 64-bit count; !(seconds >= 0) also
    // rejects NaN.
    if (!(in >> seconds) || !(seconds >= 0) || seconds > 1e9) return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

Clock::TimePoint FileClock::Now() const {
    return start_ + Offset();
}

Clock::WallTime FileClock::WallNow() const {
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(Offset());
}

}  // namespace ax::platform
