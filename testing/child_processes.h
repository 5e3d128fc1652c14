// Server programs started by a test as real child processes: no shell, the
// child's standard output comes back through a pipe, and whatever is still
// running when the owner goes is killed and reaped, so a failed test leaves no
// server behind. A test that crashes runs no destructors: its children are
// then killed by the kernel as the thread that started them ends (so none goes
// on holding the test's output open), which is why children are started from
// the test's own thread, not from a worker thread that ends before the test.
// One thread at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ax::testing {

// For a child between fork and exec (async-signal-safe): the kernel kills it
// with SIGKILL when the thread that forked it ends; a parent already gone
// (parent is the forking process's pid) ends it at once.
void EndWithParent(pid_t parent);

class ChildProcesses {
public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;
    ~ChildProcesses();

    // Starts the program (a path, run without arguments); *out receives the
    // reading end of its standard output, which this object closes at its end.
    // The child's pid, or -1 when no process could be made.
    pid_t Start(const char* program, int* out);
    // The same for argv (argv[0] a path; no shell, no PATH search); with
    // withErrors, its standard error comes through *out too.
    pid_t Start(const std::vector<std::string>& argv, int* out, bool withErrors = false);
    // Waits for the child's end and forgets it; its exit status, or -1 when a
    // signal ended it.
    int Wait(pid_t pid);
    // Sends the signal, then Wait.
    int Stop(pid_t pid, int signal);
    // Wait, but for at most limitSeconds: a child still running then is
    // killed (SIGKILL), reaped, and the result is -2.
    int WaitWithin(pid_t pid, int limitSeconds);

private:
    std::vector<pid_t> running_;
    std::vector<int> pipes_;
};

// Reads a server's output until the line that says "listens on port N" has
// come whole (or the output ends, or nothing comes for two minutes). N, or 0 when
// the line never came; everything read is appended to *seen.
int ReadListeningPort(int out, std::string* seen);

// The threads a process runs now, and the file descriptors it holds open
// (read from /proc); -1 when the process is gone.
int ThreadsOf(pid_t pid);
int DescriptorsOf(pid_t pid);
// The resident memory of a process in KiB (VmRSS); -1 when unreadable.
long ResidentKiBOf(pid_t pid);

// The UDP port a directory server's output says it answers discovery on
// (it says so before where it listens); 0 when it said none.
int ReportedDiscoveryPort(const std::string& output);

}  // namespace ax::testing
