/*
 * Connects a daemon with systemd and with the signals that control it. State reports become
 * datagrams to the socket named in NOTIFY_SOCKET, and the unit text declares Type=notify so that
 * the manager waits for them. Stop and status requests, raised by a signal or posted by code, pass
 * through one process-wide pipe that Controls::Next reads, so Install has to run first. The rest
 * writes and removes unit files and holds an exclusive file lock. Failures come back as a negative
 * errno value with an optional explanation.
 */
#include "platform/service/service.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/common/errno_text.h"

namespace ax::platform::service {
namespace {

// Callers that still have to close something copy errno first, since the cleanup may overwrite it.
int Fail(int err, const std::string& what, std::string* why) {
    if (why != nullptr) *why = what + ": " + ErrnoText(err);
    return -err;
}

// Both ends stay -1 until Install makes the pipe. They are atomics because the signal handler
// reads the write end at any moment, where taking a mutex could deadlock.
std::atomic<int> g_readFd{-1};
std::atomic<int> g_writeFd{-1};

// A control travels through the pipe as two bytes, written at once (so
// never split): its code and the signal that raised it (0 when posted).
void WriteControl(unsigned char code, int sig) {
    const unsigned char record[2] = {code, static_cast<unsigned char>(sig)};
    int fd = g_writeFd.load();
    // Before Install there is no pipe and the control is dropped. The pipe does not block, so a
    // full one cannot hang a signal handler.
    if (fd >= 0) {
        ssize_t ignored = write(fd, record, sizeof record);
        (void)ignored;
    }
}

// The handler may interrupt code between a failed call and its look at errno, so the value is put
// back. SIGTERM and SIGINT both mean Stop; the signal number sent along lets StopCauseText tell
// them apart.
void OnSignal(int sig) {
    int saved = errno;
    WriteControl(sig == SIGUSR1 ? static_cast<unsigned char>(Control::StatusReport)
                                : static_cast<unsigned char>(Control::Stop),
                 sig);
    errno = saved;
}

std::string SelfPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating zero, so the length it returned sets the end of the string.
    return std::string(buf, static_cast<size_t>(n));
}

// A word of a unit file's command line: quoted, with the characters that the
// unit syntax reads specially escaped.
std::string UnitWord(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// Text of a single-line setting: no line breaks, "%" doubled.
std::string UnitLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') continue;
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

// Without a slash or a leading dot the name cannot lead out of the unit folder. At 200 characters,
// ".service" and the temporary suffix ".XXXXXX" make 215, within the usual limit of 255 for a file
// name.
bool ValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.' || c == '@'))
            return false;
    return name[0] != '.';
}

}  // namespace

// Returns 1 when the text was sent and 0 when no notification socket is set, as in a start from a
// terminal.
int Notify(const std::string& text, std::string* why) {
    const char* target = getenv("NOTIFY_SOCKET");
    if (target == nullptr || *target == '\0') return 0;
    std::string name = target;
    if (name[0] != '/' && name[0] != '@') return Fail(EINVAL, "NOTIFY_SOCKET \"" + name + "\"", why);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path needs one byte for its terminating zero, an abstract name does not. With the 108
    // bytes Linux has here, that allows 107 and 108 characters.
    if (name.size() > sizeof addr.sun_path - (name[0] == '/' ? 1 : 0))
        return Fail(ENAMETOOLONG, "NOTIFY_SOCKET \"" + name + "\"", why);
    std::memcpy(addr.sun_path, name.data(), name.size());
    if (name[0] == '@') addr.sun_path[0] = '\0';  // abstract namespace: no terminating zero
    // The length covers exactly the name. In an abstract address every byte counts, so trailing
    // zeros would name a different socket.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(errno, "notification socket", why);
    ssize_t sent;
    do {
        sent = sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len);
    } while (sent < 0 && errno == EINTR);
    int err = errno;
    close(fd);
    if (sent < 0) return Fail(err, "notification to " + name, why);
    return 1;
}

std::string StateNotification(State state, uint32_t waitHintMs, const std::string& statusText) {
    std::string out;
    switch (state) {
        case State::Running: out = "READY=1\n"; break;
        case State::StopPending: out = "STOPPING=1\n"; break;
        default: break;
    }
    // The hint is in milliseconds, the protocol wants microseconds: 3000 becomes 3000000. The
    // multiplication is done in 64 bits because 32 would overflow above 4294967 ms.
    if ((state == State::StartPending || state == State::StopPending) && waitHintMs > 0)
        out += "EXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<uint64_t>(waitHintMs) * 1000) + "\n";
    if (!statusText.empty()) {
        std::string line;
        // Each line of a notification is an assignment of its own, so a line break inside the
        // status would start another one.
        for (char c : statusText) line += (c == '\n' || c == '\r') ? ' ' : c;
        out += "STATUS=" + line + "\n";
    }
    return out;
}

int ReportState(State state, uint32_t waitHintMs, const std::string& statusText, std::string* why) {
    std::string text = StateNotification(state, waitHintMs, statusText);
    // A state such as StartPending without hint or status has nothing to send, which counts as
    // success.
    if (text.empty()) return 1;
    return Notify(text, why);
}

int Controls::Install(std::string* why) {
    static std::mutex once;
    std::lock_guard<std::mutex> hold(once);
    if (g_readFd.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(errno, "control channel", why);
        g_readFd = fds[0];
        g_writeFd = fds[1];
    }
    // The handlers are set only after the pipe exists, so the first signal already finds it. A
    // repeated call keeps the pipe and sets the handlers again.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGUSR1})
        if (sigaction(sig, &sa, nullptr) != 0) return Fail(errno, "control signals", why);
    return 0;
}

int Controls::Fd() {
    return g_readFd.load();
}

// Returns 1 with a control in *out, 0 when the time ran out, or a negative errno value. It reads
// before it waits, so a control already queued is returned even with a timeout of 0; a negative
// timeout waits without limit.
int Controls::Next(Control* out, int timeoutMs, int* raisedBy) {
    int fd = g_readFd.load();
    if (fd < 0) return -EBADF;
    for (;;) {
        unsigned char record[2];
        ssize_t n = read(fd, record, sizeof record);
        if (n == 2) {
            *out = static_cast<Control>(record[0]);
            if (raisedBy != nullptr) *raisedBy = record[1];
            return 1;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return -errno;
        pollfd p{fd, POLLIN, 0};
        int rc = poll(&p, 1, timeoutMs);
        // SA_RESTART does not resume poll, so a signal ends the wait here, and the next read picks
        // up the record its handler wrote.
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -errno;
        if (rc == 0) return 0;
    }
}

void Controls::Post(Control control) {
    WriteControl(static_cast<unsigned char>(control), 0);
}

std::string StopCauseText(Control control, int raisedBy) {
    if (control == Control::Shutdown) return "the system is shutting down";
    switch (raisedBy) {
        case SIGTERM: return "it received SIGTERM (a stop request from the service manager or the kill command)";
        case SIGINT: return "it received SIGINT (Ctrl+C in its terminal)";
        default: return "it was asked to stop";
    }
}

std::string UnitFolder() {
    if (const char* d = getenv("AX_SYSTEMD_UNIT_DIR"); d != nullptr && *d != '\0') return d;
    return "/etc/systemd/system";
}

std::string UnitText(const UnitSpec& spec) {
    std::string program = spec.programPath.empty() ? SelfPath() : spec.programPath;
    std::string text = "[Unit]\nDescription=" + UnitLine(spec.displayName) +
                       "\nAfter=network.target\n\n[Service]\nType=notify\nExecStart=" + UnitWord(program) +
                       "\nKillSignal=SIGTERM\nTimeoutStopSec=90\n";
    // The whole setting is quoted as one word, so a value with spaces remains a single assignment.
    if (!spec.environment.empty()) text += "Environment=" + UnitWord(spec.environment) + "\n";
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

int InstallUnit(const UnitSpec& spec, const std::string& folder, std::string* why) {
    if (!ValidServiceName(spec.serviceName))
        return Fail(EINVAL, "service name \"" + spec.serviceName + "\"", why);
    std::string dir = folder.empty() ? UnitFolder() : folder;
    std::string path = dir + "/" + spec.serviceName + ".service";
    struct stat st;
    // lstat does not follow links, so a unit masked by a symbolic link also counts as present and
    // gives 1.
    if (lstat(path.c_str(), &st) == 0) return 1;
    // The text is completed under a temporary name in the same folder, since link() cannot cross
    // file systems. The unit's own name thus never shows a half-written file.
    std::string tmpl = path + ".XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Fail(errno, "cannot create " + path, why);
    std::string text = UnitText(spec);
    int err = 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkostemp creates the file with mode 0600; a unit file should be readable by everyone.
    if (err == 0 && fchmod(fd, 0644) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    // link() fails when the unit appeared meanwhile, so an existing unit is never replaced.
    if (err == 0 && link(tmpl.c_str(), path.c_str()) != 0) err = errno;
    // Removes only the temporary name. After a successful link the file lives on under the unit's
    // name.
    unlink(tmpl.c_str());
    if (err == EEXIST) return 1;
    if (err != 0) return Fail(err, "cannot create " + path, why);
    return 0;
}

int RemoveUnit(const std::string& serviceName, const std::string& folder, std::string* why) {
    if (!ValidServiceName(serviceName)) return Fail(EINVAL, "service name \"" + serviceName + "\"", why);
    std::string path = (folder.empty() ? UnitFolder() : folder) + "/" + serviceName + ".service";
    if (unlink(path.c_str()) != 0) return Fail(errno, "cannot remove " + path, why);
    return 0;
}

InstanceLock::~InstanceLock() {
    Release();
}

// Returns -EWOULDBLOCK at once when another holder has the lock. The lock belongs to this opening
// of the file, so a second InstanceLock on the same path is refused even within one process. The
// descriptor is kept in fd_ because closing it gives the lock up, which is how Release works.
int InstanceLock::Acquire(const std::string& path, std::string* why) {
    Release();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(errno, "cannot open " + path, why);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno == EAGAIN ? EWOULDBLOCK : errno;
        close(fd);
        return Fail(err, "cannot lock " + path, why);
    }
    fd_ = fd;
    return 0;
}

void InstanceLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace ax::platform::service
