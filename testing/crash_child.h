// A process killed right after it acknowledged some work, or at a chosen
// point in the middle of it: the work runs in a forked child, which reports
// one byte through a pipe and then waits; the parent kills it with SIGKILL
// as soon as that byte arrives. Whatever the
// child acknowledged must then be found on the disk, as after a crash of the
// real server at its worst moment. One thread at a time.
#pragma once

#include <functional>

namespace ax::testing {

// Runs work() in a forked child and kills the child with SIGKILL once it has
// reported the byte work returned (by convention 'y' for done, 'n' for
// refused). The byte, or 0 when the child died before reporting or no child
// could be made. The child is reaped in every case; it never returns from
// here, runs no destructors and flushes nothing of the parent's.
char RunKilledAfterReport(const std::function<char()>& work);

// Runs work in a forked child that may stop itself anywhere by calling stop
// with a byte: the child reports the byte and waits there until the parent
// kills it with SIGKILL, so the work ends in the middle, as a process killed
// at that moment would. The byte, or 0 when work returned without stopping
// (the child then exits) or the child died first. The child is reaped in
// every case.
char RunKilledWhereStopped(const std::function<void(const std::function<void(char)>& stop)>& work);

}  // namespace ax::testing
