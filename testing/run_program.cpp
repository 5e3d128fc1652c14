/*
 * Starts a program in a forked child whose standard output, and on request standard error, are
 * pipes that the parent reads to their end. Only then does it wait for the child, so a program
 * that writes more than a pipe holds is not stuck while the parent waits for its exit. The wait
 * status is finally turned into the return value.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ax::testing {

namespace {

// Reads both pipes until each has ended; a null err means no second pipe.
void Drain(int outFd, std::string* out, int errFd, std::string* err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {out, err};
    const nfds_t count = errFd >= 0 ? 2 : 1;
    char buf[4096];
    for (;;) {
        bool open = false;
        for (nfds_t i = 0; i < count; ++i) open = open || fds[i].fd >= 0;
        if (!open) return;
        // Waiting on both pipes at once keeps a child that fills one of them from blocking while
        // the parent reads the other.
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up without data sets revents too, so the read below runs and its 0 marks the
            // end of that pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, and the check at the top of the loop takes them
                // as ended.
                fds[i].fd = -1;
            } else {
                into[i]->append(buf, size_t(n));
            }
        }
    }
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* out) {
    return RunProgram(argv, out, nullptr);
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err) {
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (err != nullptr && ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        // The copies dup2 makes do not close on exec, unlike the pipe descriptors themselves.
        if (err != nullptr) ::dup2(errPipe[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    // The parent must let go of the writing ends, or Drain would never see the end of the pipes.
    if (err != nullptr) ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        if (err != nullptr) ::close(errPipe[0]);
        return -1;
    }
    Drain(outPipe[0], out, errPipe[0], err);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ax::testing
