// Runs one report library call on a thread of its own, so that the thread
// of the request can send progress texts to its client meanwhile. One run per
// object. Start and the waits belong to the request's thread; the worker
// thread only makes the library call and reports that it has finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/common/clock.h"

class CReportModule;

class CAXReportWorker {
public:
    // threadStarter (tests) stands in for starting the thread; it returns
    // false when it could not.
    using ThreadStarter = std::function<bool(std::function<void()>)>;

    CAXReportWorker();
    // Waits for a running call to end first.
    ~CAXReportWorker();
    CAXReportWorker(const CAXReportWorker&) = delete;
    CAXReportWorker& operator=(const CAXReportWorker&) = delete;

    // Starts module.GenerateReport with the texts (copied) on a new thread.
    // False, logged as "An error occurred creating a worker thread for the
    // Ambrix server.", when no thread could be started; the worker then
    // counts as finished with result 1.
    bool Start(CReportModule* module, const char* dataPath, const char* styleSheetPath, const char* clientFolder,
               bool hasCharts);
    void SetThreadStarter(ThreadStarter starter) { m_starter = std::move(starter); }
    // Waits up to timeout of the clock's time for the call to end; true when it has.
    bool WaitForFinish(ax::platform::Clock& clock, ax::platform::Clock::Duration timeout);
    bool IsFinished() const { return m_finished.load(); }
    // Waits for the end of the call (without limit: a run is ended by
    // cancelling the module) and joins the thread.
    void WaitForEnd();
    // The library's result; valid once finished.
    unsigned char GetResult() const { return m_result; }

private:
    void Run();

    CReportModule* m_module = nullptr;
    std::string m_dataPath, m_styleSheetPath, m_clientFolder;
    bool m_hasCharts = false;
    unsigned char m_result = 0;
    std::atomic<bool> m_finished{true};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
    ThreadStarter m_starter;
};
