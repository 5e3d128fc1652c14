/*
 * Starts child programs by fork and exec, follows their output through pipes and reads their state
 * from /proc. A pid stays in running_ from Start until one of the waiting calls has reaped it, so
 * the destructor kills only children not yet waited for. The pipes' reading ends stay in pipes_
 * until destruction, so output can still be read after a child has ended.
 */
#include "testing/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace ax::testing {

void EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: a parent that ended before the request would cause no signal, but the
    // changed parent pid shows it.
    if (::getppid() != parent) ::_exit(127);
}

ChildProcesses::~ChildProcesses() {
    for (pid_t pid : running_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (int fd : pipes_) ::close(fd);
}

pid_t ChildProcesses::Start(const char* program, int* out) {
    return Start(std::vector<std::string>{program}, out);
}

pid_t ChildProcesses::Start(const std::vector<std::string>& argv, int* out, bool withErrors) {
    *out = -1;
    if (argv.empty()) return -1;
    // Built before the fork, since a child forked from a threaded process must not allocate. The
    // pointers borrow argv's strings.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC keeps these ends out of other children, where a stray writing end would hold back
    // end of file. The copies dup2 makes lack the flag, so they survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        EndWithParent(parent);
        ::dup2(fds[1], 1);
        if (withErrors) ::dup2(fds[1], 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    running_.push_back(pid);
    pipes_.push_back(fds[0]);
    *out = fds[0];
    return pid;
}

int ChildProcesses::Wait(pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    // Dropped even when waitpid fails, so the destructor can't signal a pid the system has since
    // reused.
    running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
    if (done != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcesses::Stop(pid_t pid, int signal) {
    ::kill(pid, signal);
    return Wait(pid);
}

int ChildProcesses::WaitWithin(pid_t pid, int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // Nothing to wait for, or interrupted: Wait tries once more and drops the pid.
        if (done < 0) return Wait(pid);
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            Wait(pid);
            // Distinct from exit statuses (0 to 255) and from -1.
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ReadListeningPort(int out, std::string* seen) {
    static const std::string kSays = "listens on port ";
    const size_t start = seen->size();
    // The number is whole once a character that is not a digit follows it.
    auto port = [&]() -> int {
        const size_t at = seen->find(kSays, start);
        if (at == std::string::npos) return 0;
        const size_t digits = at + kSays.size();
        const size_t end = seen->find_first_not_of("0123456789", digits);
        // After "listens on port 80" the next read may bring "80\n", so digits at the end of the
        // text don't count yet.
        if (end == std::string::npos || end == digits) return 0;
        return std::atoi(seen->c_str() + digits);
    };
    char buf[512];
    while (port() == 0) {
        pollfd p{out, POLLIN, 0};
        // The limit starts afresh with each read.
        if (::poll(&p, 1, 120000) != 1) break;
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n <= 0) break;
        seen->append(buf, static_cast<size_t>(n));
    }
    return port();
}

int ReportedDiscoveryPort(const std::string& output) {
    static const std::string kSays = "answers discovery on UDP port ";
    const size_t at = output.find(kSays);
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + kSays.size());
}

namespace {

// The entries of a folder of /proc; -1 when it cannot be read.
int EntriesOf(const std::string& folder) {
    std::error_code error;
    int n = 0;
    // On failure the iterator becomes the end iterator, so error tells an unreadable folder from
    // an empty one.
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        ++n;
    return error ? -1 : n;
}

}  // namespace

int ThreadsOf(pid_t pid) {
    return EntriesOf("/proc/" + std::to_string(pid) + "/task");
}

int DescriptorsOf(pid_t pid) {
    return EntriesOf("/proc/" + std::to_string(pid) + "/fd");
}

long ResidentKiBOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // From "VmRSS: 5120 kB", atol skips the blanks after the six-character label and stops at the
    // unit, giving 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace ax::testing
