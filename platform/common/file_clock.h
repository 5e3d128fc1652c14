// A clock whose time stands where a file says, for a test that drives a
// whole program (a server's brakes on guessing) by events rather than by the
// time its machine takes: the file holds a decimal number of seconds, and
// Now() is the moment the clock was made plus that many seconds, read anew
// at each call (a missing file, or one that holds no number from 0 to 10^9,
// reads as 0); wall time is the system's at that moment plus the same.
// Waits and sleeps are the system's. Safe for concurrent use.
#pragma once

#include <string>

#include "platform/common/clock.h"

namespace ax::platform {

class FileClock : public Clock {
public:
    explicit FileClock(std::string path);

    TimePoint Now() const override;
    WallTime WallNow() const override;

private:
    Duration Offset() const;

    std::string path_;
    TimePoint start_;
    WallTime wallStart_;
};

}  // namespace ax::platform
