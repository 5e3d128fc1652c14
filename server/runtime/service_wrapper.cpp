/*
 * A service's life is spread over several threads here. ServiceMainProc reports the states and
 * waits on CServiceSignals, while RunControlHandler takes controls on another thread and turns a
 * stop into SignalStop, which wakes the first. RunServiceAndReactor ties them together: once
 * ServiceMainProc returns, the reactor is stopped and the calling thread can join the others. The
 * service lets go of its own mutex before it logs, reports a state or signals, so its lock is not
 * held across those calls.
 */
#include "server/runtime/service_wrapper.h"

#include <errno.h>

#include <algorithm>
#include <cctype>

#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"

namespace svc = ax::platform::service;

CServiceSignals::CServiceSignals(ax::platform::Clock* clock)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

void CServiceSignals::SignalStop(uint32_t reason) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The reason and the flag change under one lock, so a waiter woken by the stop reads a reason
    // already stored. A further call before the wait replaces the reason, and the stop still
    // counts once.
    reason_ = reason;
    stop_ = true;
    cv_.notify_all();
}

void CServiceSignals::SignalInitComplete() {
    std::lock_guard<std::mutex> hold(mutex_);
    init_ = true;
    cv_.notify_all();
}

uint32_t CServiceSignals::StopReason() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return reason_;
}

int CServiceSignals::WaitForStopOrInit(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate looks at the flags, so a signal sent before the wait began is not lost, even
    // with a timeout of 0.
    if (!clock_->WaitFor(hold, cv_, std::chrono::milliseconds(timeoutMs), [&] { return stop_ || init_; }))
        return 0;
    // Stop goes first: with both flags set the result is 1, and init_ stays set for a later wait.
    if (stop_) {
        stop_ = false;
        return 1;
    }
    init_ = false;
    return 2;
}

void CServiceSignals::WaitForStop() {
    std::unique_lock<std::mutex> hold(mutex_);
    // The flag check covers both a spurious wake-up and a stop signalled before this wait began,
    // for instance while the running state was being reported.
    cv_.wait(hold, [&] { return stop_; });
    stop_ = false;
}

bool HandleCommandLine(const std::vector<std::string>& args, std::string* printed, const CServiceNames& names,
                       const std::string& unitFolder) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    // The parameter is an unsigned char because std::tolower is undefined for the negative values
    // that a plain char can hold.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    if (line.find("-install") != std::string::npos) {
        std::string why;
        svc::UnitSpec spec{names.serviceName, names.displayName, "", ""};
        int rc = svc::InstallUnit(spec, unitFolder, &why);
        // A positive result prints nothing; installing over a unit that already exists gives one.
        if (rc == 0)
            *printed += names.serviceName + " Created\n";
        else if (rc < 0)
            *printed += "CreateService failed: " + why + "\n";
        LogMessage(kLogInformation,
                   names.displayName + " was installed (as specified by the command line parameter).");
        return true;
    }
    if (line.find("-remove") != std::string::npos) {
        std::string why;
        int rc = svc::RemoveUnit(names.serviceName, unitFolder, &why);
        // A missing unit (-ENOENT) is told apart as an OpenService failure; other nonzero results
        // read as DeleteService.
        if (rc == 0)
            *printed += names.serviceName + " removed\n";
        else
            *printed +=
                std::string(rc == -ENOENT ? "OpenService" : "DeleteService") + " failed: " + why + "\n";
        LogMessage(kLogInformation,
                   names.displayName + " was removed (as specified by the command line parameter).");
        return true;
    }
    return false;
}

CNorvaneNTService::CNorvaneNTService(CServiceSignals* signals, CServiceNames names,
                                     ax::platform::Clock* clock)
    : signals_(signals), names_(std::move(names)),
      clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

svc::State CNorvaneNTService::CurrentState() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return state_;
}

void CNorvaneNTService::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    statusText_ = text;
}

bool CNorvaneNTService::SetStatus(svc::State state, int64_t checkPoint, int64_t waitHint,
                                  int64_t controlsAccepted, uint32_t exitCode, uint32_t specificCode) {
    const bool settled =
        state == svc::State::Stopped || state == svc::State::Paused || state == svc::State::Running;
    if (settled) {
        checkPoint = 0;
        waitHint = 0;
    } else if (checkPoint == 0 || waitHint == 0) {
        // Only 0 counts as missing, so the -1 that keeps a stored value passes. Returning here,
        // before the lock, leaves the stored state and numbers as they were.
        LogMessage(
            kLogError,
            "Unable to update the service control manager's status information for the Norvane service due "
            "to a missing hint/checkpoint.",
            EINVAL);
        return false;
    }
    std::string text;
    uint32_t hint;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        state_ = state;
        if (checkPoint != -1) checkPoint_ = static_cast<uint32_t>(checkPoint);
        if (waitHint != -1) waitHint_ = static_cast<uint32_t>(waitHint);
        if (controlsAccepted != -1) controlsAccepted_ = static_cast<uint32_t>(controlsAccepted);
        // The hint and text are copied under the lock, so the report below can be sent without
        // holding it and still matches this update.
        hint = waitHint_;
        text = statusText_;
    }
    std::string why;
    if (svc::ReportState(state, hint, text, &why) < 0) {
        LogMessage(
            kLogError,
            "Unable to update the service control manager's status information for the Norvane service.",
            EIO);
        return false;
    }
    return true;
}

uint32_t CNorvaneNTService::ServiceMainProc(const std::function<void()>& shutdown) {
    uint32_t exitCode = 0;
    uint32_t checkPoint = 1;
    try {
        SetStatus(svc::State::StartPending, checkPoint, 5000, -1, 0, 0);
        int outcome;
        // Each report gives a hint of 5000 ms and the next follows after 2500 ms, so a report may
        // come up to 2500 ms late before the hint runs out.
        while ((outcome = signals_->WaitForStopOrInit(2500)) == 0)
            SetStatus(svc::State::StartPending, ++checkPoint, 5000, -1, 0, 0);
        // A stop before start-up completed skips the running state, and its reason becomes the
        // exit code: SignalStop(3) makes the program end with 3.
        if (outcome == 1) {
            exitCode = signals_->StopReason();
        } else {
            SetStatus(svc::State::Running, 0, 0, 1, 0, 0);
            signals_->WaitForStop();
        }
        SetStatus(svc::State::StopPending, ++checkPoint, 5000, -1, 0, 0);
    } catch (...) {
        // The exception ends here so that the shutdown work and the stopped report below still
        // take place.
        LogUnexpectedError(kLogError, "CNorvaneNTService::ServiceMainProc");
    }
    if (shutdown) shutdown();
    SetStatus(svc::State::Stopped, 0, 0, 0, exitCode, exitCode);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set only after the stopped state was reported, since the control handler leaves as soon
        // as it sees both.
        finished_ = true;
    }
    // Wakes the control handler so that it sees the service has stopped.
    svc::Controls::Post(svc::Control::Interrogate);
    return exitCode;
}

void CNorvaneNTService::HandleControl(svc::Control control, int raisedBy) {
    const uint32_t code = static_cast<uint32_t>(control);
    switch (control) {
        case svc::Control::Stop:
        case svc::Control::Shutdown: {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // Only stop and shutdown controls are remembered, so an interrogate between two
                // stops does not make the second count as new. Stop, Stop, Shutdown, Stop gets
                // through three times, because the shutdown replaces the remembered code.
                if (lastControl_ == code) return;
                lastControl_ = code;
            }
            LogMessage(kLogInformation, names_.displayName + " was shut down because " +
                                            svc::StopCauseText(control, raisedBy) + ".");
            signals_->SignalStop(0);
            break;
        }
        // The three -1 values send the present state again with its stored hint, which a pending
        // state needs in order not to be refused.
        case svc::Control::Interrogate: SetStatus(CurrentState(), -1, -1, -1, 0, 0); break;
        case svc::Control::StatusReport:
            if (statusReport_) statusReport_();
            break;
    }
}

void CNorvaneNTService::RunControlHandler() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // state_ is Stopped from construction on, so it alone would end this thread before the
            // service had started; finished_ tells the end from the beginning.
            if (finished_ && state_ == svc::State::Stopped) return;
        }
        svc::Control control;
        int raisedBy = 0;
        int rc = svc::Controls::Next(&control, -1, &raisedBy);
        if (rc < 0) return;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Checked again because the service may have ended during the wait. Without this, the
            // Interrogate posted as a wake-up would be handled and send one more stopped report.
            if (finished_ && state_ == svc::State::Stopped) return;
        }
        if (rc == 1) HandleControl(control, raisedBy);
    }
}

int RunServiceAndReactor(CNorvaneNTService& service, CAXReactor& reactor,
                         const std::function<void()>& shutdown, std::thread& initThread) {
    std::thread control([&service] { service.RunControlHandler(); });
    uint32_t exitCode = 0;
    std::thread serviceThread([&] {
        exitCode = service.ServiceMainProc(shutdown);
        reactor.Stop();
    });
    // Runs until the service thread calls reactor.Stop, which it does after the shutdown work is
    // done.
    reactor.Run();
    // exitCode is a plain variable written by that thread, so it may be read only after this join.
    serviceThread.join();
    // Ends because ServiceMainProc has set finished_ and posted a control before returning.
    control.join();
    // Joining a thread that was never started, or was already joined, would throw.
    if (initThread.joinable()) initThread.join();
    return static_cast<int>(exitCode);
}
