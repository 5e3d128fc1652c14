/*
 * Runs the report program as a child process and turns what it prints, and how it dies, into one
 * result. Start hands Run to a thread, which spawns the child, reads its output through a pipe to
 * the end and reaps it. ReadReport then fills in the results and JudgeEnd settles how the run
 * ended. Stop may come from another thread meanwhile, so the child's id and the stop request are
 * shared under m_mutex. The results are complete before m_finished is set, and callers should read
 * them only after that.
 */
#include "server/services/reports/report_worker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/reportlib/report_module.h"
#include "server/runtime/error_log.h"

extern char** environ;

namespace {

// What the worker reads of a child's report at most: its lines name at most
// the files the run may write.
constexpr size_t kMaxReportBytes = 4 << 20;

constexpr const char* kTooLongText = "The report was stopped because it ran longer than allowed.";
constexpr const char* kTooLargeText = "The report was stopped because its output grew larger than allowed.";
constexpr const char* kTooMuchMemoryText = "The report was stopped because it used more memory than allowed.";

// "signal 9 (Killed)".
std::string SignalName(int signal) {
    const char* name = ::strsignal(signal);
    return "signal " + std::to_string(signal) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

CAXReportWorker::CAXReportWorker(std::string program) : m_program(std::move(program)) {}

// Stopping first keeps the wait short. m_finished starts out true, so for a worker never started
// both calls return at once.
CAXReportWorker::~CAXReportWorker() {
    Stop(AXReportRunEnd::kStopped);
    WaitForEnd();
}

bool CAXReportWorker::Start(const std::string& dataPath, const std::string& styleSheetPath,
                            const std::string& imageReference, bool hasCharts, const std::string& runFolder,
                            const AXReportRunLimits& limits) {
    const int64_t seconds = std::max<int64_t>(1, limits.time.count());
    // The program gets these by position, so their order must match what it expects. Values too
    // low are raised first: a time of 0 is passed as 1 second, while maxBytes may stay 0.
    m_args = {m_program,
              runFolder,
              dataPath,
              styleSheetPath,
              imageReference,
              hasCharts ? "1" : "0",
              std::to_string(std::max<int32_t>(1, limits.maxFiles)),
              std::to_string(std::max<int64_t>(0, limits.maxBytes)),
              std::to_string(seconds),
              std::to_string(std::max<int64_t>(1, limits.maxMemory)),
              std::to_string(::getpid())};
    m_limits = limits;
    m_memoryReached = false;
    // Failure is assumed until the child's report says otherwise.
    m_end = AXReportRunEnd::kFailed;
    m_result = 1;
    m_error.clear();
    m_html.clear();
    m_graphs.clear();
    m_images.clear();
    // Cleared before the thread exists. Done later, it could wipe out the finish of a quick run,
    // and WaitForEnd would wait for ever.
    m_finished = false;
    bool started = false;
    try {
        if (m_starter)
            started = m_starter([this] { Run(); });
        else {
            // std::thread throws when no thread can be had; the catch below turns that into the
            // same false a starter returns.
            m_thread = std::thread([this] { Run(); });
            started = true;
        }
    } catch (...) {
        started = false;
    }
    if (!started) {
        LogMessage(kLogSevere, "An error occurred creating a worker thread for the Ambrix server.");
        // m_finished was cleared above, so without this the destructor would never get past its
        // wait.
        Finish(AXReportRunEnd::kFailed);
        return false;
    }
    return true;
}

void CAXReportWorker::Finish(AXReportRunEnd end) {
    // Changing the flag under the mutex keeps a waiter from missing the wake-up between its test
    // and its sleep.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_end = end;
    m_finished = true;
    m_done.notify_all();
}

void CAXReportWorker::ReadReport(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first blank separates: "html page 1.htm" gives the kind "html" and the value
        // "page 1.htm". A line without a blank is all kind, and unknown kinds are passed over.
        const size_t blank = line.find(' ');
        const std::string kind = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (kind == "memory") {
            m_memoryReached = true;
        } else if (kind == "code") {
            // Only a code line makes the end kDone. A child that exits without one is judged as
            // failed.
            m_result = static_cast<unsigned char>(std::strtoul(value.c_str(), nullptr, 10));
            m_end = AXReportRunEnd::kDone;
        } else if (kind == "error") {
            m_error.clear();
            for (size_t i = 0; i < value.size(); ++i) {
                // A line break in the text travels as a backslash and an n, since each entry is
                // one line. A backslash before any other character, or at the very end, is kept.
                if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
                    m_error += '\n';
                    ++i;
                } else {
                    m_error += value[i];
                }
            }
        } else if (kind == "html") {
            m_html.push_back(value);
        } else if (kind == "graph") {
            m_graphs.push_back(value);
        } else if (kind == "image") {
            m_images.push_back(value);
        }
    }
}

void CAXReportWorker::Run() {
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the pipe out of other programs the server starts meanwhile. One of them
    // holding the write end would keep the read loop from seeing the end. The copy made on
    // descriptor 1 below does stay open in the child.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_error = "The report could not be started.";
        Finish(AXReportRunEnd::kFailed);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<char*> argv;
    // The pointers lead into m_args, which must not change until the child is spawned.
    for (auto& a : m_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = 0;
    {
        // A stop asked for before the start starts nothing.
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_stopAsked) {
            // The spawn and the storing of m_child share one hold of the lock. Stop therefore
            // comes either before both, and nothing starts, or after both, and finds a child to
            // kill.
            spawned = posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv.data(), environ);
            if (spawned == 0) m_child = pid;
        }
    }
    // Our own write end is closed here too; while it stayed open, read would never report the end
    // of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (pid > 0 && spawned == 0 && m_started) m_started(pid);
    // Reached by a failed spawn, which is logged with the error number posix_spawn returned, and
    // by an early stop, where pid is still -1 and spawned 0. The latter ends with the reason given
    // to Stop.
    if (pid <= 0 || spawned != 0) {
        ::close(pipeEnds[0]);
        if (spawned != 0)
            LogMessage(kLogError, "The report program " + m_program + " could not be started.", spawned);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_error = "The report could not be started.";
        m_end = m_stopAsked ? m_stopReason : AXReportRunEnd::kFailed;
        m_finished = true;
        m_done.notify_all();
        return;
    }
    std::string report;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (n > 0) {
            // Past the cap the output is still read but dropped, because a child facing a full
            // pipe would block. The size is tested before appending, so the text can exceed the
            // cap by less than one chunk.
            if (report.size() < kMaxReportBytes) report.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and tells the CPU time of this child alone.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    // User and system time together: 1.7 s and 0.5 s give 1 + 1,200,000 / 1e6 = 2.2.
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_child = -1;
    // The order matters, as JudgeEnd builds on the end, result, error text and memory flag read
    // here.
    ReadReport(report);
    JudgeEnd(status, cpuSeconds);
    // Files of a run cut short are not offered. A kDone run keeps its lists whatever its result
    // code.
    if (m_end != AXReportRunEnd::kDone) {
        m_html.clear();
        m_graphs.clear();
        m_images.clear();
    }
    m_finished = true;
    m_done.notify_all();
}

void CAXReportWorker::JudgeEnd(int status, double cpuSeconds) {
    const std::string program = "The report program " + m_program;
    // Asked first, because the SIGKILL sent by Stop would otherwise look like a kill from outside.
    if (m_stopAsked) {
        m_end = m_stopReason;
    } else if (m_memoryReached) {
        // Whatever the run did after its memory ran out (an error, a crash),
        // the limit ended it.
        m_end = AXReportRunEnd::kTooMuchMemory;
    } else if (WIFSIGNALED(status)) {
        // The kernel's limits: SIGXCPU at the CPU time, SIGKILL a second
        // later when the first did not end it, SIGXFSZ at the largest file.
        // Any other signal (the out-of-memory killer's SIGKILL, an
        // administrator's kill) is no limit of the run.
        const int signal = WTERMSIG(status);
        // SIGKILL alone does not tell who sent it, so the CPU time decides. With a limit of 600
        // seconds, a child killed after 601 ran too long, while one killed after 12 ends as
        // kFailed with "signal 9 (Killed)" in its text.
        const bool cpuLimit = signal == SIGXCPU ||
                              (signal == SIGKILL && cpuSeconds >= static_cast<double>(m_limits.time.count()));
        if (cpuLimit) {
            m_end = AXReportRunEnd::kTooLong;
        } else if (signal == SIGXFSZ) {
            m_end = AXReportRunEnd::kTooLarge;
        } else {
            m_end = AXReportRunEnd::kFailed;
            m_error = "The report program was ended by " + SignalName(signal) + " before it finished.";
            LogMessage(kLogError, program + " was ended by " + SignalName(signal) + " after " +
                                      std::to_string(static_cast<int64_t>(cpuSeconds)) +
                                      " seconds of CPU time, which is none of the limits of a report run.");
        }
    } else if (m_end == AXReportRunEnd::kDone && m_result == 6) {
        // Code 6 is turned into an end of its own. Other codes stay kDone for the caller to read,
        // and the child's exit status is not consulted.
        m_end = AXReportRunEnd::kTooManyFiles;
    } else if (m_end != AXReportRunEnd::kDone) {
        m_end = AXReportRunEnd::kFailed;
    }
    // Stops by the caller pass through here as well, so a wall-clock stop gets the same text and
    // log entry as a CPU-time one. A limit replaces the child's own error text, whereas a failure
    // keeps it if there is one.
    switch (m_end) {
        case AXReportRunEnd::kTooLong:
            m_error = kTooLongText;
            LogMessage(kLogWarning, program + " was stopped at its time limit of " +
                                        std::to_string(m_limits.time.count()) + " seconds.");
            break;
        case AXReportRunEnd::kTooLarge:
            m_error = kTooLargeText;
            LogMessage(kLogWarning, program + " was stopped at its output limit of " +
                                        std::to_string(m_limits.maxBytes) + " bytes.");
            break;
        case AXReportRunEnd::kTooManyFiles:
            m_error = kReportTooManyFilesText;
            LogMessage(kLogWarning, program + " was stopped at its limit of " +
                                        std::to_string(m_limits.maxFiles) + " files.");
            break;
        case AXReportRunEnd::kTooMuchMemory:
            m_error = kTooMuchMemoryText;
            LogMessage(kLogWarning, program + " was stopped at its memory limit of " +
                                        std::to_string(m_limits.maxMemory) + " bytes.");
            break;
        case AXReportRunEnd::kFailed:
            if (m_error.empty()) m_error = "The report program ended without a result.";
            break;
        default: break;
    }
}

bool CAXReportWorker::WaitForFinish(ax::platform::Clock& clock, ax::platform::Clock::Duration timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return clock.WaitFor(lock, m_done, timeout, [this] { return m_finished.load(); });
}

void CAXReportWorker::Stop(AXReportRunEnd why) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // The first reason stands: after Stop(kTooLong), the destructor's Stop(kStopped) changes
    // nothing.
    if (m_finished || m_stopAsked) return;
    m_stopAsked = true;
    m_stopReason = why;
    // Before the spawn m_child is -1, and kill with -1 would signal every process the server may
    // signal. In that case the flag alone does the work, as Run tests it before spawning.
    if (m_child > 0) ::kill(m_child, SIGKILL);
}

void CAXReportWorker::WaitForEnd() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished.load(); });
    }
    // The flag is set while Run is still on its way out, so the join is what guarantees the thread
    // no longer touches this object. With a thread starter there is nothing to join here.
    if (m_thread.joinable()) m_thread.join();
}

CAXReportWorker::Output CAXReportWorker::OutputOf(const std::string& folder) {
    Output out;
    std::error_code error;
    // The error codes keep the walk from throwing while the child is still writing. A missing
    // folder gives zeros, and an error midway returns the sums so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Folders count as files but add no bytes: a folder holding files of 100 and 50 bytes
        // gives 3 files and 150 bytes.
        ++out.files;
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError) out.bytes += static_cast<int64_t>(size);
        }
    }
    return out;
}
