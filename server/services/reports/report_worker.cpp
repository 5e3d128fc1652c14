#include "server/services/reports/report_worker.h"

#include "platform/reportlib/report_module.h"
#include "server/runtime/error_log.h"

CAXReportWorker::CAXReportWorker() = default;

CAXReportWorker::~CAXReportWorker() {
    WaitForEnd();
}

bool CAXReportWorker::Start(CReportModule* module, const char* dataPath, const char* styleSheetPath,
                            const char* clientFolder, bool hasCharts) {
    m_module = module;
    m_dataPath = dataPath != nullptr ? dataPath : "";
    m_styleSheetPath = styleSheetPath != nullptr ? styleSheetPath : "";
    m_clientFolder = clientFolder != nullptr ? clientFolder : "";
    m_hasCharts = hasCharts;
    m_result = 0;
    m_finished = false;
    bool started = false;
    try {
        if (m_starter)
            started = m_starter([this] { Run(); });
        else {
            m_thread = std::thread([this] { Run(); });
            started = true;
        }
    } catch (...) {
        started = false;
    }
    if (!started) {
        LogMessage(kLogSevere, "An error occurred creating a worker thread for the Ambrix server.");
        std::lock_guard<std::mutex> hold(m_mutex);
        m_result = 1;
        m_finished = true;
        return false;
    }
    return true;
}

void CAXReportWorker::Run() {
    unsigned char result = 1;
    if (m_module != nullptr)
        result = m_module->GenerateReport(m_dataPath.c_str(), m_styleSheetPath.c_str(), m_clientFolder.c_str(),
                                          m_hasCharts);
    std::lock_guard<std::mutex> hold(m_mutex);
    m_result = result;
    m_finished = true;
    m_done.notify_all();
}

bool CAXReportWorker::WaitForFinish(ax::platform::Clock& clock, ax::platform::Clock::Duration timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return clock.WaitFor(lock, m_done, timeout, [this] { return m_finished.load(); });
}

void CAXReportWorker::WaitForEnd() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished.load(); });
    }
    if (m_thread.joinable()) m_thread.join();
}
