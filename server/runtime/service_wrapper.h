// The server as a service: "-install" and "-remove" on the command line, the
// stop and init-complete signals with the stop reason shared by the program,
// the state reports to the service manager (start pending every 2500 ms
// until start-up ends, running, stop pending, stopped) and the control
// handler that turns a stop or shutdown control into an orderly stop.
// Safe for concurrent use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/clock.h"
#include "platform/service/service.h"

struct CServiceNames {
    std::string serviceName = "AmbrixSrv";
    std::string displayName = "Ambrix Pro Server";
};

// The stop event, the init-complete event and the stop reason.
class CServiceSignals {
public:
    explicit CServiceSignals(ax::platform::Clock* clock = nullptr);
    // Stores the reason, then sets the stop event.
    void SignalStop(uint32_t reason);
    void SignalInitComplete();
    uint32_t StopReason() const;
    // Waits up to timeoutMs for either event: 1 stop, 2 init complete, 0 neither.
    // The event that ends the wait is taken (auto-reset).
    int WaitForStopOrInit(uint32_t timeoutMs);
    // Waits for the stop event without end and takes it.
    void WaitForStop();

private:
    ax::platform::Clock* clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool init_ = false;
    uint32_t reason_ = 0;
};

// Handles "-install" and "-remove" (searched, in that order, anywhere in the
// lower-cased command line): writes or removes the service's unit file in
// unitFolder (empty: the system's), appends what the command prints to
// *printed and logs the outcome. Returns true when one of them was handled.
bool HandleCommandLine(const std::vector<std::string>& args, std::string* printed,
                       const CServiceNames& names = {}, const std::string& unitFolder = "");

class CNorvaneNTService {
public:
    CNorvaneNTService(CServiceSignals* signals, CServiceNames names = {},
                      ax::platform::Clock* clock = nullptr);
    virtual ~CNorvaneNTService() = default;

    // Runs the service on the calling thread: start pending until start-up
    // completes or fails, running until a stop, then shutdown(), stopped.
    // Returns the program's exit status: the stop reason (0 for an orderly stop).
    uint32_t ServiceMainProc(const std::function<void()>& shutdown);
    // A control from the service manager: stop and shutdown log why the
    // service stops (raisedBy: the signal that raised the control, 0 when it was
    // posted) and signal the stop (a repeat of the last one is ignored),
    // interrogate reports the state again, the status report control calls
    // statusReport.
    void HandleControl(ax::platform::service::Control control, int raisedBy = 0);
    // Takes controls from the process's control channel until the service
    // has stopped (run it on a thread of its own).
    void RunControlHandler();
    // Reports a state; -1 keeps the stored check point, wait hint or controls
    // accepted. False when refused (a pending state without hint or check
    // point) or when the report could not be sent; both are logged.
    bool SetStatus(ax::platform::service::State state, int64_t checkPoint, int64_t waitHint,
                   int64_t controlsAccepted, uint32_t exitCode, uint32_t specificCode);
    ax::platform::service::State CurrentState() const;
    // Called for the status report control (SIGUSR1).
    void SetStatusReport(std::function<void()> report) { statusReport_ = std::move(report); }
    // The STATUS text sent with each report (the tray state's tip).
    void SetStatusText(const std::string& text);

private:
    CServiceSignals* signals_;
    CServiceNames names_;
    ax::platform::Clock* clock_;
    std::function<void()> statusReport_;
    mutable std::mutex mutex_;
    uint32_t lastControl_ = 0;
    ax::platform::service::State state_ = ax::platform::service::State::Stopped;
    uint32_t checkPoint_ = 0;
    uint32_t waitHint_ = 0;
    uint32_t controlsAccepted_ = 0;
    bool finished_ = false;
    std::string statusText_;
};

class CAXReactor;

// The main thread's part of a server's life once its start-up began: runs the
// control handler and the service on threads of their own and the reactor on
// the calling thread until the service stops (shutdown is the service's stop
// work), then joins them and the start-up thread. The service's exit status.
int RunServiceAndReactor(CNorvaneNTService& service, CAXReactor& reactor,
                         const std::function<void()>& shutdown, std::thread& initThread);
