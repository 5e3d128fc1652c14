// The directory server's maintenance thread: the hourly password-expiry scan,
// the expiry of product servers that stopped reporting (every 5 minutes) and
// the sweep of idle connection threads (every 30 seconds), waking every 30
// seconds or at once when the options change. Safe for concurrent use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/common/clock.h"

class CDirectoryServerDbCache;
class CDSConnectedProductTracker;

class CMaintThreadDSServerInterface {
public:
    // sweep: the thread manager's idle sweep (may be empty). clock: the time of
    // the schedule and of the waits.
    CMaintThreadDSServerInterface(CDirectoryServerDbCache& cache, CDSConnectedProductTracker& tracker,
                                  std::function<void()> sweep, ax::platform::Clock* clock = nullptr);
    virtual ~CMaintThreadDSServerInterface();

    // Starts the thread; false (logged as severe) when it cannot be created.
    bool StartThread();
    // Asks the thread to end and waits for it.
    void Stop();
    // The options were saved: every task runs at the next wake.
    void NotifyOptionsChanged();
    // Rounds of the loop run so far (tests wait on it).
    uint64_t Rounds();
    // Waits until at least n rounds ran; false after timeoutMs.
    bool WaitForRounds(uint64_t n, uint32_t timeoutMs);

    static constexpr uint32_t kWaitMs = 30000;

private:
    void Run();
    // 0 stop, 1 wake (or time-out).
    int Wait(uint32_t ms);
    bool TakeOptionsChanged();

    CDirectoryServerDbCache& m_cache;
    CDSConnectedProductTracker& m_tracker;
    std::function<void()> m_sweep;
    ax::platform::Clock* m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_wake = false;
    bool m_optionsChanged = false;
    uint64_t m_rounds = 0;
    std::thread m_thread;
};
