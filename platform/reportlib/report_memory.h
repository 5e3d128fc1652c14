// The memory limit of a process that runs reports: every allocation of
// libxml2 and libxslt (the data and style sheet documents, the values the
// sheet computes, the result tree) is counted, and one that would take the
// count past the limit fails as if the system had no memory left. The
// libraries answer that by ending the transformation with an error, so a
// sheet that builds ever larger values ends within the limit instead of
// taking the host's memory.
//
// The first refused allocation writes the line "memory" to the descriptor
// given, at once and without allocating, so that whoever reads the run's
// report learns it even when the run crashes afterwards; a C++ allocation
// that fails (under a data limit of the kernel) is told the same way before
// std::bad_alloc is thrown.
//
// Process-wide: LimitReportMemory is called once, before any other use of
// libxml2, in a process of its own (the run program). The queries are safe
// from any thread.
#pragma once

#include <cstdint>

namespace ax::reportlib {

// Counts libxml2's allocations against maxBytes from now on; the line
// "memory" goes to reportFd (-1: nowhere) when the limit is first reached.
// False, and nothing changed, when maxBytes is not positive or libxml2
// refuses the allocator.
bool LimitReportMemory(int64_t maxBytes, int reportFd);
// Whether an allocation was refused (or failed) since the limit was set.
bool ReportMemoryLimitReached();
// The bytes of libxml2's blocks in use now, as counted.
int64_t ReportMemoryInUse();

}  // namespace ax::reportlib
