/*
 * Runs the directory server's periodic work on one thread. Run sleeps in Wait, then checks for
 * each task whether its time has come; a change of the options makes all of them due at once. The
 * flags and the round counter are shared with callers under m_mutex, and m_cv serves both the
 * sleeping thread and those waiting for rounds. The tasks themselves run without that mutex, and
 * an exception in one does not stop the others.
 */
#include "directory/server/ds_maintenance.h"

#include <chrono>

#include "directory/server/ds_cache.h"
#include "directory/server/ds_sessions.h"
#include "server/db/db_log.h"

CMaintThreadDSServerInterface::CMaintThreadDSServerInterface(CDirectoryServerDbCache& cache,
                                                             CDSConnectedProductTracker& tracker,
                                                             std::function<void()> sweep,
                                                             ax::platform::Clock* clock)
    : m_cache(cache), m_tracker(tracker), m_sweep(std::move(sweep)),
      m_clock(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

CMaintThreadDSServerInterface::~CMaintThreadDSServerInterface() {
    Stop();
}

// An earlier thread must have been joined by Stop before a second start, since assigning to a
// std::thread that is still joinable ends the process.
bool CMaintThreadDSServerInterface::StartThread() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = false;
        m_wake = false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
        return true;
    } catch (...) {
        DbLogMessage(kLogSevere,
                     "An error occurred creating a maintenance thread for the Norvane Directory server.", 0,
                     nullptr, nullptr);
        return false;
    }
}

void CMaintThreadDSServerInterface::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // A call from the maintenance thread itself, say out of the sweep, must not join, as a thread
    // cannot wait for its own end.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CMaintThreadDSServerInterface::NotifyOptionsChanged() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_optionsChanged = true;
        m_wake = true;
    }
    m_cv.notify_all();
}

bool CMaintThreadDSServerInterface::TakeOptionsChanged() {
    std::lock_guard<std::mutex> hold(m_mutex);
    const bool changed = m_optionsChanged;
    m_optionsChanged = false;
    return changed;
}

int CMaintThreadDSServerInterface::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> hold(m_mutex);
    auto test = [this]() -> int {
        // A wake is taken before a stop: options changed just before Stop still get their round,
        // and the next Wait returns 0.
        if (m_wake) {
            m_wake = false;
            return 1;
        }
        if (m_stop) return 0;
        return -1;
    };
    int result = test();
    if (result >= 0) return result;
    m_cv.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_wake || m_stop; });
    result = test();
    // Neither flag set means that the time ran out, which counts as a wake.
    return result >= 0 ? result : 1;
}

uint64_t CMaintThreadDSServerInterface::Rounds() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_rounds;
}

bool CMaintThreadDSServerInterface::WaitForRounds(uint64_t n, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_cv.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_rounds >= n; });
}

void CMaintThreadDSServerInterface::Run() {
    using namespace std::chrono;
    auto now = [this] { return m_clock->WallNow(); };
    auto nextPasswords = now(), nextProducts = now(), nextSweep = now();
    auto reload = [&] {
        CDSDbOptions options;
        // If the options cannot be read, the times already planned stay.
        if (m_cache.ReadDSDbOptions(options)) nextPasswords = nextProducts = nextSweep = now();
    };
    reload();
    for (;;) {
        if (Wait(kWaitMs) == 0) return;
        if (TakeOptionsChanged()) reload();
        const auto current = now();
        if (current >= nextPasswords) {
            try {
                CNVDateTime stamp;
                stamp.SetNowUtc();
                m_cache.CheckUserPasswordsForExpiration(stamp);
            } catch (...) {}
            // Counted from the planned time, so delays do not add up: due at 10:00 and run at
            // 10:00:20, the next is due at 11:00.
            nextPasswords += minutes(60);
        }
        if (current >= nextProducts) {
            try {
                m_tracker.CheckConnectedProductsForExpiration();
            } catch (...) {}
            nextProducts += minutes(5);
        }
        if (current >= nextSweep) {
            try {
                if (m_sweep) m_sweep();
            } catch (...) {}
            // Counted from this round, so sweeps missed during a long task are not made up for.
            nextSweep = current + seconds(30);
        }
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            ++m_rounds;
        }
        m_cv.notify_all();
    }
}
