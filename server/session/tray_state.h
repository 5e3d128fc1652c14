// The server's tray state (starting, running, shutting down, running without
// the directory server) and the tip that goes with it. There is no tray on
// this platform: each state that takes effect is logged (information) with
// its tip and handed to the service manager as the status text.
// Safe for concurrent use (start-up, shutdown and the main thread set it).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

enum : uint32_t {
    kTrayStarting = 1,
    kTrayRunning = 2,
    kTrayShuttingDown = 4,
    kTrayNoDirectoryServer = 8,
    // Forget the state shown, so the next state is shown again.
    kTrayForget = 0xFFFF,
};

// The tip of a state; null outside the table.
const char* GetTrayTip(uint32_t state);

class CTrayState {
public:
    // show receives the tip of each state that takes effect.
    explicit CTrayState(std::function<void(const std::string& tip)> show = nullptr);

    // 0 keeps the state, kTrayForget forgets the state shown, another value
    // becomes the state. Returns whether the state shown is the state now
    // (false for a state outside the table: nothing is shown).
    bool SetTrayState(uint32_t state);
    uint32_t GetTrayState() const;
    uint32_t GetShownState() const;

private:
    std::function<void(const std::string&)> show_;
    mutable std::mutex mutex_;
    uint32_t state_ = 0;
    uint32_t shown_ = 0;
};
