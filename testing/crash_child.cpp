#include "testing/crash_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ax::testing {

char RunKilledAfterReport(const std::function<char()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        close(fds[0]);
        char answer = work();
        if (write(fds[1], &answer, 1) != 1) _exit(1);
        // Waits for the SIGKILL: nothing of this process ends in order.
        for (;;) pause();
    }
    close(fds[1]);
    char answer = 0;
    if (read(fds[0], &answer, 1) != 1) answer = 0;
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return answer;
}

}  // namespace ax::testing
