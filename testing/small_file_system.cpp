/*
 * The calling process makes a mount point and a pipe, forks, then reads the pipe until it closes
 * and waits for the child. The child goes through fixed steps: a mount namespace, the tmpfs, the
 * seed, the filler, the work, the copy back. It sends one message whose first letter tells its
 * kind: S with the reason for a skipped run, R with the work's text. The work runs on the child's
 * copy of memory, so a variable it sets is unchanged in the caller.
 */
#include "testing/small_file_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ax::testing {

namespace fs = std::filesystem;

namespace {

// Flushes before judging, because the stream buffers the text and a refusal by the kernel, as of a
// mapping under /proc/self, shows only when the bytes are written.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// A mount namespace of the child's own: as root directly, else inside a user
// namespace where the child is root. Empty, or why there is none.
std::string EnterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before the user namespace is entered: inside it both calls give the overflow ids
        // until a mapping is written.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mount namespace: ") + std::strerror(errno);
        // Without privileges outside, the kernel accepts a gid_map only after setgroups is denied.
        // For uid 1000 the map is "0 1000 1": id 0 inside stands for 1000 outside, in a range of
        // one.
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return "no user namespace mapping";
    }
    // Nothing mounted here reaches the namespace the tests run in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return "";
}

uint64_t SizeOf(const std::string& folder) {
    uint64_t bytes = 0;
    std::error_code error;
    if (folder.empty()) return 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) bytes += it->file_size(error);
    return bytes;
}

// Takes every free block but freeBytes' worth, growing the filler, or gives
// back what is missing of them from it; false when it cannot.
bool LeaveFree(const std::string& mounted, uint64_t freeBytes) {
    // Opened without O_TRUNC, so a second call finds the filler of the first at its full length
    // and goes on from there.
    const int fd = ::open((mounted + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct statvfs info {};
    struct stat status {};
    bool ok = ::fstatvfs(fd, &info) == 0 && ::fstat(fd, &status) == 0;
    const uint64_t available = uint64_t(info.f_bavail) * info.f_frsize;
    const uint64_t size = uint64_t(status.st_size);
    if (ok && available < freeBytes) {
        // With 4096 bytes available, 12288 wanted and a filler of 1048576, the filler is cut by
        // 8192 to 1040384. The min keeps the unsigned subtraction from wrapping when the filler is
        // shorter than what is missing.
        ok = ::ftruncate(fd, off_t(size - std::min(freeBytes - available, size))) == 0;
    } else if (ok) {
        uint64_t fill = available - freeBytes;
        const std::vector<char> zeros(1 << 16, 0);
        ok = ::lseek(fd, 0, SEEK_END) >= 0;
        while (ok && fill > 0) {
            const size_t chunk = fill < zeros.size() ? size_t(fill) : zeros.size();
            const ssize_t written = ::write(fd, zeros.data(), chunk);
            if (written <= 0) break;
            fill -= uint64_t(written);
        }
    }
    ::close(fd);
    return ok;
}

// In the child: everything up to the work's text, which goes to fd.
[[noreturn]] void RunChild(int fd, const std::string& point, const std::string& seed, uint64_t freeBytes,
                           const std::string& copyBack,
                           const std::function<std::string(const std::string&)>& work) {
    // Ends the child by _exit, so that exit handlers and unflushed stdio buffers inherited from
    // the test process are not run or printed a second time. The loop is there because a pipe may
    // take a long text in pieces.
    auto report = [fd](char kind, const std::string& text) {
        const std::string message = kind + text;
        for (size_t done = 0; done < message.size();) {
            const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        _exit(0);
    };
    if (const std::string why = EnterOwnMountNamespace(); !why.empty()) report('S', why);
    // Room for the seed, the free space and the file system's own needs.
    const uint64_t size = SizeOf(seed) + freeBytes + (4u << 20);
    const std::string options = "size=" + std::to_string(size) + ",mode=0700";
    if (::mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        report('S', std::string("no tmpfs mount: ") + std::strerror(errno));
    std::error_code error;
    if (!seed.empty()) fs::copy(seed, point, fs::copy_options::recursive, error);
    if (error) report('S', "cannot copy the seed onto the tmpfs: " + error.message());
    if (!LeaveFree(point, freeBytes)) report('S', "cannot fill the tmpfs");
    const std::string output = work(point);
    // Removed first, or the filler would be copied back with the work's files. Each call sets
    // error anew, so the check below judges the copy alone.
    fs::remove(point + "/filler", error);
    fs::create_directories(copyBack, error);
    fs::copy(point, copyBack, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) report('S', "cannot copy the tmpfs back: " + error.message());
    report('R', output);
    _exit(0);  // report ends the child; this only says so to the compiler
}

}  // namespace

SmallFileSystemRun RunOnSmallFileSystem(const std::string& seed, uint64_t freeBytes, const std::string& copyBack,
                                        const std::function<std::string(const std::string& mounted)>& work) {
    SmallFileSystemRun run;
    // The mount point: an empty folder beside the copy, in the caller's namespace.
    const std::string point = copyBack + ".mount";
    std::error_code error;
    fs::create_directories(point, error);
    int fds[2];
    if (error || ::pipe(fds) != 0) {
        run.skipped = "cannot make the mount point or a pipe";
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], point, seed, freeBytes, copyBack, work);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[4096];
    // The read gives 0 once no process holds the write end, which is why the caller closed its own
    // first. Draining the pipe before waitpid lets a child with more text than the pipe holds
    // finish writing.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        message.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    fs::remove(point, error);
    if (pid < 0 || message.empty()) {
        run.skipped = pid < 0 ? "no child process" : "the child ended without a word";
        return run;
    }
    if (message[0] == 'S') {
        run.skipped = message.substr(1);
        return run;
    }
    run.ran = true;
    run.output = message.substr(1);
    return run;
}

bool LeaveFreeOnSmallFileSystem(const std::string& mounted, uint64_t freeBytes) {
    return LeaveFree(mounted, freeBytes);
}

}  // namespace ax::testing
