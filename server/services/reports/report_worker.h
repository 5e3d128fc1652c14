// Runs one report library run in a child process (ax-report-run beside the
// server program), so that its limits hold whatever the style sheet does:
// the child has a CPU-time and a largest-file limit of the kernel and a
// file-count and a memory limit of the library, and Stop kills it at once
// (the request's thread does so at the wall-clock limit, at the output
// limit, or when the run's session ends). A thread of the worker starts the
// child, reads what it reports and reaps it, so that the request's thread
// can send progress texts meanwhile. A run that ends at a limit, or killed
// by anybody else, is told (and logged) as what ended it. One run per
// object. Start, the waits and Stop belong to the request's thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/clock.h"

// The bounds of one run.
struct AXReportRunLimits {
    // Wall-clock time (kept by the caller) and CPU time (kept by the kernel).
    std::chrono::seconds time{600};
    // The whole output in bytes (the kernel holds each file to it; the
    // caller the sum, OutputOf).
    int64_t maxBytes = int64_t{23} << 20;
    // Files (pages, charts, folders) the run may make.
    int32_t maxFiles = 1000;
    // The memory of the report library's documents and values in bytes.
    int64_t maxMemory = int64_t{1024} << 20;
};

// How a run ended.
enum class AXReportRunEnd {
    kDone,           // the library ran; GetResult tells how
    kFailed,         // the child could not be started or gave no result
    kTooLong,        // stopped at its time
    kTooLarge,       // stopped at its output
    kTooManyFiles,   // stopped at its number of files
    kTooMuchMemory,  // stopped at its memory
    kStopped,        // stopped because nobody waits for it any more
};

class CAXReportWorker {
public:
    // threadStarter (tests) stands in for starting the thread; it returns
    // false when it could not.
    using ThreadStarter = std::function<bool(std::function<void()>)>;
    // Called on the worker's thread with the child's process id once the
    // child runs (tests).
    using StartedHook = std::function<void(pid_t)>;

    // program: the path of ax-report-run.
    explicit CAXReportWorker(std::string program);
    // Stops a run still going and waits for its end.
    ~CAXReportWorker();
    CAXReportWorker(const CAXReportWorker&) = delete;
    CAXReportWorker& operator=(const CAXReportWorker&) = delete;

    // Starts the library run into runFolder (made by the caller). False,
    // logged as "An error occurred creating a worker thread for the Ambrix
    // server.", when no thread could be started; the worker then counts as
    // finished (kFailed).
    bool Start(const std::string& dataPath, const std::string& styleSheetPath, const std::string& imageReference,
               bool hasCharts, const std::string& runFolder, const AXReportRunLimits& limits);
    void SetThreadStarter(ThreadStarter starter) { m_starter = std::move(starter); }
    void SetStartedHook(StartedHook hook) { m_started = std::move(hook); }
    // Waits up to timeout of the clock's time for the run to end; true when it has.
    bool WaitForFinish(ax::platform::Clock& clock, ax::platform::Clock::Duration timeout);
    bool IsFinished() const { return m_finished.load(); }
    // Kills the child at once; the run ends as why (unless it ended already).
    void Stop(AXReportRunEnd why);
    // Waits for the end of the run and joins the thread.
    void WaitForEnd();

    // Valid once finished. A child killed by a signal that none of its
    // limits sends ends kFailed, its text naming the signal.
    AXReportRunEnd GetEnd() const { return m_end; }
    // The library's code (0 a report was made), for kDone.
    unsigned char GetResult() const { return m_result; }
    const std::string& GetErrorText() const { return m_error; }
    const std::vector<std::string>& GetHtmlFiles() const { return m_html; }
    const std::vector<std::string>& GetGraphFiles() const { return m_graphs; }
    // Names of the server's own images the pages use.
    const std::vector<std::string>& GetServerImages() const { return m_images; }

    // The bytes and the files (folders included) under a folder now.
    struct Output {
        int64_t bytes = 0;
        int32_t files = 0;
    };
    static Output OutputOf(const std::string& folder);

private:
    void Run();
    // Reads the child's report lines into the results.
    void ReadReport(const std::string& text);
    // How the reaped child ended, from its report, its wait status and the
    // CPU time it used (under m_mutex).
    void JudgeEnd(int status, double cpuSeconds);
    void Finish(AXReportRunEnd end);

    std::string m_program;
    std::vector<std::string> m_args;
    AXReportRunEnd m_end = AXReportRunEnd::kFailed;
    unsigned char m_result = 1;
    std::string m_error;
    std::vector<std::string> m_html, m_graphs, m_images;
    std::atomic<bool> m_finished{true};
    std::mutex m_mutex;
    std::condition_variable m_done;
    // The running child (under m_mutex); -1 before it started and once reaped.
    pid_t m_child = -1;
    // A stop asked for before or while the child runs (under m_mutex).
    bool m_stopAsked = false;
    AXReportRunEnd m_stopReason = AXReportRunEnd::kStopped;
    std::thread m_thread;
    ThreadStarter m_starter;
    StartedHook m_started;
    // The run's limits as started.
    AXReportRunLimits m_limits;
    // The child said it reached its memory limit.
    bool m_memoryReached = false;
};
