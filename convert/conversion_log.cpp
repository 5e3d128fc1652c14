/*
 * Routes log lines, progress texts and event handling to one process-wide host pointer. A
 * CRunningConversion swaps in both that pointer and the database log sink and restores both when
 * it ends, so nested ones must end in reverse order. Database messages enter through ForwardDbLog
 * and take the same path as the conversion's own.
 */
#include "convert/conversion_log.h"

#include <string>

namespace {

CConversionHost* g_running = nullptr;

void ForwardDbLog(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user) {
    AddConversionLogMessage(kind, text, errorNumber, database, user);
}

}  // namespace

CConversionHost::~CConversionHost() = default;

// The initializer saves the old host before the body replaces it.
CRunningConversion::CRunningConversion(CConversionHost* host) : m_previous(g_running) {
    g_running = host;
    m_previousSink = SetDbLogSink(&ForwardDbLog);
}

CRunningConversion::~CRunningConversion() {
    SetDbLogSink(m_previousSink);
    g_running = m_previous;
}

CConversionHost* RunningConversionHost() {
    return g_running;
}

void AddConversionLogMessage(int32_t severity, const char* text, int32_t number, const char* database,
                             const char* user) {
    CConversionHost* host = g_running;
    if (host == nullptr) return;
    try {
        std::string line;
        switch (severity) {
            case kConvSevere: line = "Severe Error: "; break;
            case kConvError: line = "Error: "; break;
            case kConvWarning: line = "Warning: "; break;
            // Other severities, kConvNote among them, get no prefix.
            default: break;
        }
        line += text != nullptr ? text : "";
        line += "\r\n";
        // Noted before the line is delivered, so an error counts even when AddLogLine throws.
        host->NoteLogged(severity);
        host->AddLogLine(severity, line.c_str(), number, database, user);
    } catch (...) {
        // A log line that cannot be made is lost; the conversion goes on.
    }
}

void CatchAllLog(int32_t severity, const char* operation) {
    std::string text = "An unexpected error occurred in ";
    text += operation != nullptr ? operation : "";
    AddConversionLogMessage(severity, text.c_str(), 0, nullptr, nullptr);
}

void SetConversionProgressText(const char* text) {
    if (g_running != nullptr) g_running->SetProgressText(text != nullptr ? text : "");
}

void ProcessConversionEvents() {
    if (g_running != nullptr) g_running->ProcessPendingEvents();
}
