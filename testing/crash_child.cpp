#include "testing/crash_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ax::testing {

namespace {

// Writes the byte and waits for the SIGKILL: nothing of the child ends in order.
[[noreturn]] void ReportAndWait(int fd, char answer) {
    if (write(fd, &answer, 1) != 1) _exit(1);
    for (;;) pause();
}

// The parent's side: the reported byte (0 when none came), the child killed and reaped.
char KillAfterReport(pid_t pid, int fds[2]) {
    close(fds[1]);
    char answer = 0;
    if (read(fds[0], &answer, 1) != 1) answer = 0;
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return answer;
}

// A child with the pipe's write end; false when none could be made.
bool Fork(pid_t& pid, int fds[2]) {
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid >= 0) return true;
    close(fds[0]);
    close(fds[1]);
    return false;
}

}  // namespace

char RunKilledAfterReport(const std::function<char()>& work) {
    int fds[2];
    pid_t pid = -1;
    if (!Fork(pid, fds)) return 0;
    if (pid == 0) {
        close(fds[0]);
        ReportAndWait(fds[1], work());
    }
    return KillAfterReport(pid, fds);
}

char RunKilledWhereStopped(const std::function<void(const std::function<void(char)>& stop)>& work) {
    int fds[2];
    pid_t pid = -1;
    if (!Fork(pid, fds)) return 0;
    if (pid == 0) {
        close(fds[0]);
        const int fd = fds[1];
        work([fd](char answer) { ReportAndWait(fd, answer); });
        // Finished without stopping: the parent reads no byte.
        _exit(0);
    }
    return KillAfterReport(pid, fds);
}

}  // namespace ax::testing
