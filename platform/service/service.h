// What a service needs of its service manager, on systemd: state reports as
// notification datagrams to $NOTIFY_SOCKET (written by hand, path or "@"
// abstract names), the stop and status controls as signals (SIGTERM and
// SIGINT stop, SIGUSR1 asks for the status report), a unit file written and
// removed for "-install" and "-remove", and one running instance through an
// exclusive flock on a lock file held for the life of the process. The exit
// status of the program is its stop reason.
// Safe for concurrent use, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace ax::platform::service {

// Service states, numbered as services number them elsewhere.
enum class State : uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4, Paused = 7 };

// Sends text as one datagram to $NOTIFY_SOCKET. Returns 1 when sent, 0 when
// the variable is not set (nobody listens), or a negative errno with why set.
int Notify(const std::string& text, std::string* why = nullptr);

// The notification text for a state report: start and stop pending extend
// the manager's time-out by waitHintMs, running is READY=1, stop pending
// STOPPING=1; statusText (when not empty) becomes STATUS=.
std::string StateNotification(State state, uint32_t waitHintMs, const std::string& statusText);

// Reports a state (Notify of StateNotification). Returns as Notify.
int ReportState(State state, uint32_t waitHintMs, const std::string& statusText, std::string* why = nullptr);

// Control requests, numbered as service controls are numbered elsewhere
// (128 and up are a service's own).
enum class Control : uint32_t { Stop = 1, Interrogate = 4, Shutdown = 5, StatusReport = 128 };

// The process's control channel: SIGTERM and SIGINT arrive as Stop, SIGUSR1
// as StatusReport. One per process: Install once, before threads start.
class Controls {
public:
    // Installs the signal handlers. Returns 0 or a negative errno with why set.
    static int Install(std::string* why = nullptr);
    // A descriptor that becomes readable when a control waits (for a poll
    // or epoll reactor); -1 before Install.
    static int Fd();
    // Takes the next control, waiting up to timeoutMs (-1: without end).
    // Returns 1 with *out set, 0 when none came in time, negative on failure.
    // raisedBy (when given) gets the signal that raised the control, 0 for a
    // posted one.
    static int Next(Control* out, int timeoutMs, int* raisedBy = nullptr);
    // Queues a control as if its signal had come (a tray command, a test).
    static void Post(Control control);
};

// Why a service stops, as its log says it: "it received SIGTERM (a stop
// request from the service manager or the kill command)", "it received
// SIGINT (Ctrl+C in its terminal)", "the system is shutting down", or "it
// was asked to stop" for a stop posted without a signal.
std::string StopCauseText(Control control, int raisedBy);

// Where unit files go: $AX_SYSTEMD_UNIT_DIR, else /etc/systemd/system.
std::string UnitFolder();

struct UnitSpec {
    std::string serviceName;  // the unit is "<serviceName>.service"
    std::string displayName;  // Description=
    std::string programPath;  // ExecStart=; empty: this program (/proc/self/exe)
    std::string environment;  // optional Environment= line content ("AX_REGISTRY_ROOT=/x")
};

// Writes the unit file into folder (empty: UnitFolder()). Returns 0 when
// written, 1 when a unit of that name exists already (left as it is), or a
// negative errno with why set.
int InstallUnit(const UnitSpec& spec, const std::string& folder = "", std::string* why = nullptr);
// Removes the unit file. Returns 0, -ENOENT when there is none, or a negative errno.
int RemoveUnit(const std::string& serviceName, const std::string& folder = "", std::string* why = nullptr);
// The unit file's text (for tests and diagnostics).
std::string UnitText(const UnitSpec& spec);

// One running instance: an exclusive, non-blocking flock on a lock file, held
// until the object goes (the process's end releases it too). One thread at a time.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on path (created 0600 when missing). Returns 0 when held,
    // -EWOULDBLOCK when another process holds it, -EACCES when the file cannot
    // be opened for lack of rights, or another negative errno; why set on failure.
    int Acquire(const std::string& path, std::string* why = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace ax::platform::service
