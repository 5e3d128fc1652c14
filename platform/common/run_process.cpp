/*
 * Runs a program in a session of its own, feeds its input, collects its output and waits for its
 * end, all from one poll loop under an optional deadline. A PrivateFolder serves as the run's
 * TMPDIR and default working folder and is deleted when RunProcess returns. Before the loop, a
 * close-on-exec status pipe tells the parent whether the exec succeeded: an errno arrives if it
 * failed, end of file if it worked. Descriptors set to -1 mark what is finished, and both the loop
 * and the cleanup depend on that.
 */
#include "platform/common/run_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/common/errno_text.h"

extern char** environ;

namespace ax::platform {

namespace {

// Gives the owner back the right to enter and empty every folder below (a
// tool may leave read-only folders behind), before the removal pass.
int OpenUp(const char* path, const struct stat* st, int type, FTW*) {
    if (type == FTW_D) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

// FTW_DEPTH reports a folder after its contents, so rmdir meets it already emptied. FTW_PHYS keeps
// the walk from following links, so a link is unlinked and its target left alone. Returning 0
// continues the walk past an entry that could not be removed.
int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP || type == FTW_D)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Setting fd to -1 makes a second call harmless and makes poll skip the entry.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Trailing slashes go, so "/var/tmp//" becomes "/var/tmp",
    // while "/" alone is kept.
    std::string root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The child's environment: ours, with the variables the caller asked for and TMPDIR set.
std::vector<std::string> ChildEnvironment(const ProcessSpec& spec, const std::string& tmp) {
    // TMPDIR joins the caller's variables, so the inherited value is dropped like any other
    // replaced one.
    std::vector<std::pair<std::string, std::string>> sets = spec.environment;
    sets.emplace_back("TMPDIR", tmp);
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : sets) replaced = replaced || n == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [n, v] : sets) env.push_back(n + "=" + v);
    return env;
}

// Reports err to the parent over the status pipe. _exit skips the exit handlers and stdio buffers
// copied from the parent, which would otherwise run or be written twice.
[[noreturn]] void ChildFails(int statusFd, int err) {
    const ssize_t ignored = ::write(statusFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

PrivateFolder::PrivateFolder(const char* prefix, std::string* why) {
    // With the defaults this is "/tmp/ax_run_XXXXXX"; mkdtemp replaces the X's in place.
    std::string pattern = TempRoot() + "/" + (prefix != nullptr ? prefix : "ax_run") + "_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (why != nullptr) *why = "cannot create a folder in " + TempRoot() + ": " + ErrnoText(errno);
        return;
    }
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    ::nftw(path_.c_str(), OpenUp, 16, FTW_PHYS);
    ::nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int PrivateFolder::WriteFile(const std::string& name, const std::string& bytes, std::string* why) const {
    if (path_.empty()) {
        if (why != nullptr) *why = "the private folder does not exist";
        return -ENOENT;
    }
    const std::string path = PathOf(name);
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, so each name
    // can be written once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int err = errno;
        if (why != nullptr) *why = "cannot create " + path + ": " + ErrnoText(err);
        return -err;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; treating it as EIO keeps the loop from
            // spinning.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            if (why != nullptr) *why = "cannot write " + path + ": " + ErrnoText(err);
            return -err;
        }
        done += size_t(n);
    }
    ::close(fd);
    return 0;
}

int RunProcess(const ProcessSpec& spec, ProcessOutcome* outcome, std::string* why) {
    ProcessOutcome local;
    ProcessOutcome& out = outcome != nullptr ? *outcome : local;
    out = ProcessOutcome();
    // Covers failures before the program runs: ENOENT, for example, gives startErrno 2 and a
    // return of -2.
    auto refuse = [&](int err, const std::string& text) {
        out.startErrno = err;
        if (why != nullptr) *why = text;
        return -err;
    };
    if (spec.argv.empty() || spec.argv[0].empty()) return refuse(EINVAL, "no program to run");

    PrivateFolder folder("ax_run");
    if (folder.Path().empty()) return refuse(errno != 0 ? errno : EIO, "no private folder for the run");
    const std::string startIn = spec.workingFolder.empty() ? folder.Path() : spec.workingFolder;

    // Environment and arguments are built before the fork because the child must not allocate
    // memory. The pointer arrays refer into envText and argText, so those strings must stay
    // unchanged until the exec.
    std::vector<std::string> envText = ChildEnvironment(spec, folder.Path());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = spec.argv;
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Standard input is a socket so that writing to a program that stopped
    // reading fails with EPIPE instead of raising SIGPIPE in this process.
    int inPair[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, status[2] = {-1, -1};
    // May run after some ends are already closed, since CloseFd leaves them at -1.
    auto closeAll = [&] {
        for (int* p : {inPair, outPipe, errPipe, status}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
    };
    // Pairs that are not needed stay at -1: no socket without input, no error pipe when errors
    // join the output.
    if ((!spec.input.empty() && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) ||
        ::pipe2(outPipe, O_CLOEXEC) != 0 || (!spec.joinErrors && ::pipe2(errPipe, O_CLOEXEC) != 0) ||
        ::pipe2(status, O_CLOEXEC) != 0) {
        const int err = errno;
        closeAll();
        return refuse(err, "cannot make the pipes of the run: " + ErrnoText(err));
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        closeAll();
        return refuse(err, "cannot start " + spec.argv[0] + ": " + ErrnoText(err));
    }
    if (pid == 0) {
        // The child: only async-signal-safe calls from here to the exec.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // Our programs take a file-size limit as a full disk
        // (program_start.h); the tool gets the signal as a shell gives it.
        ::signal(SIGXFSZ, SIG_DFL);
        // Without input the program reads /dev/null and sees end of file at once.
        int in = inPair[1];
        if (in < 0) in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // dup2 leaves close-on-exec off on descriptors 0 to 2, so these copies survive the exec
        // while the originals close.
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outPipe[1], 1) < 0 ||
            ::dup2(spec.joinErrors ? outPipe[1] : errPipe[1], 2) < 0)
            ChildFails(status[1], errno);
        // Nothing else of ours reaches the tool.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(startIn.c_str()) != 0) ChildFails(status[1], errno);
        ::execvpe(argv[0], argv.data(), envp.data());
        // Reached only when the exec failed, as a successful one does not return.
        ChildFails(status[1], errno);
    }

    // The parent must drop its copies of the child's ends, or its reads would never see end of
    // file.
    CloseFd(inPair[1]);
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    CloseFd(status[1]);
    int execErr = 0;
    ssize_t got = 0;
    // Blocks until the exec closes the child's end (0 bytes) or ChildFails sends an errno.
    do {
        got = ::read(status[0], &execErr, sizeof execErr);
    } while (got < 0 && errno == EINTR);
    CloseFd(status[0]);
    if (got == ssize_t(sizeof execErr)) {
        // The child has already given up; waiting for it here leaves no zombie behind.
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        closeAll();
        return refuse(execErr, "cannot start " + spec.argv[0] + ": " + ErrnoText(execErr));
    }
    out.started = true;

    using Clock = std::chrono::steady_clock;
    // A time-out of 0 or less means no limit.
    const bool limited = spec.timeoutMilliseconds > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(spec.timeoutMilliseconds);
    // A descriptor that becomes readable when the child ends (Linux 5.3 on).
    int exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    size_t written = 0;
    bool reaped = false;
    int waitStatus = 0;
    char buf[8192];
    // The child's exit alone does not end the loop: output may still sit in the pipes, and a
    // descendant that holds them open keeps the run going until the deadline.
    while (!reaped || outPipe[0] >= 0 || errPipe[0] >= 0) {
        int wait = -1;
        if (limited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The count is cut to whole milliseconds, so less than one left already counts as
            // expired.
            if (left <= 0) break;
            wait = int(left);
        }
        if (exitFd < 0 && !reaped && (wait < 0 || wait > 50)) wait = 50;  // no pidfd: look now and then
        // poll ignores negative descriptors, so finished streams need no special case. After an
        // interrupted poll the revents are still the zeros set here, and the steps below do
        // nothing with them.
        pollfd fds[4] = {{outPipe[0], POLLIN, 0},
                         {errPipe[0], POLLIN, 0},
                         {inPair[0], POLLOUT, 0},
                         {reaped ? -1 : exitFd, POLLIN, 0}};
        const int n = ::poll(fds, 4, wait);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, hang-up included, so remaining bytes are drained before
            // end of file closes the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (r <= 0) {
                CloseFd(i == 0 ? outPipe[0] : errPipe[0]);
            } else {
                (i == 0 ? out.output : out.errors).append(buf, size_t(r));
            }
        }
        if (inPair[0] >= 0 && fds[2].revents != 0) {
            const ssize_t w =
                ::send(inPair[0], spec.input.data() + written, spec.input.size() - written, MSG_NOSIGNAL);
            if (w > 0) written += size_t(w);
            // Closing the socket gives the program its end of input. A program that stops reading
            // early ends the feeding, not the run.
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == spec.input.size()) CloseFd(inPair[0]);
        }
        if (!reaped) {
            const pid_t w = ::waitpid(pid, &waitStatus, WNOHANG);
            if (w == pid) reaped = true;
        }
    }
    CloseFd(exitFd);
    CloseFd(inPair[0]);
    if (!reaped || outPipe[0] >= 0 || errPipe[0] >= 0) {
        // Past the time-out: the whole group goes, whatever it was doing.
        ::kill(-pid, SIGKILL);
        if (!reaped) {
            ::kill(pid, SIGKILL);
            // Killing does not reap; this wait collects the child.
            while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
        closeAll();
        out.timedOut = true;
        if (why != nullptr)
            *why = spec.argv[0] + " did not finish within " + std::to_string(spec.timeoutMilliseconds) +
                   " milliseconds and was stopped";
        return -ETIMEDOUT;
    }
    closeAll();
    // A non-zero exit is still a completed run: exit 3 returns 0 with exitCode 3, and death by
    // signal 9 returns 0 with signal 9.
    if (WIFEXITED(waitStatus)) {
        out.exitCode = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        out.signal = WTERMSIG(waitStatus);
    }
    return 0;
}

// Keeps a tool from reading a path as an option: "-rf" becomes "./-rf", while "a/-b" and an empty
// path stay as they are.
std::string PathArgument(const std::string& path) {
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

}  // namespace ax::platform
