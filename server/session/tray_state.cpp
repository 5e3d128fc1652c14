/*
 * Keeps the server's tray state and hands its tip text to a callback when it differs from the
 * state last shown. Setting the same state twice thus shows one tip, while kTrayForget clears
 * shown_ so that the current one is shown again. mutex_ guards both states.
 */
#include "server/session/tray_state.h"

const char* GetTrayTip(uint32_t state) {
    switch (state) {
        case kTrayStarting: return "Ambrix Pro Server is initializing.";
        case kTrayRunning: return "Ambrix Pro Server is running.";
        case kTrayShuttingDown: return "Ambrix Pro Server is shutting down.";
        case kTrayNoDirectoryServer: return "Ambrix Pro Server cannot find Directory Server";
        default: return nullptr;
    }
}

CTrayState::CTrayState(std::function<void(const std::string&)> show) : show_(std::move(show)) {}

bool CTrayState::SetTrayState(uint32_t state) {
    std::string tip;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (state == kTrayForget)
            shown_ = 0;
        else if (state != 0)
            state_ = state;
        if (state_ == shown_) return true;
        const char* text = GetTrayTip(state_);
        if (text == nullptr) return false;
        tip = text;
        shown_ = state_;
    }
    // Called after the lock is released, so show_ may itself ask for the state.
    if (show_) show_(tip);
    return true;
}

uint32_t CTrayState::GetTrayState() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return state_;
}

uint32_t CTrayState::GetShownState() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return shown_;
}
