/*
 * Sends each log entry to up to three places: the message log table, syslog and the start-up log
 * file. Calls of the database layer come in through the plain function Sink, those of the runtime
 * through WriteLogRow, and both end in Log, which compares the entry's kind with the levels.
 * Install connects these routes and the destructor takes them down. The levels, the cache pointer
 * and the phase are atomics read without a lock, while m_fileMutex guards the start-up log file.
 */
#include "directory/server/ds_log.h"

#include <syslog.h>

#include <cstdio>
#include <ctime>

#include "directory/server/ds_cache.h"
#include "server/db/db_log.h"

namespace {

// The database layer takes a bare function as its sink, which cannot carry an object, so Sink
// finds the installed log here. Null before Install and after the destructor.
CDSErrorLog* g_log = nullptr;
// Set while this thread is inside Log. A log call made from within AddLogMessage comes back
// through Sink, and without this mark the two could call each other without end.
thread_local bool t_writing = false;

void Sink(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user) {
    if (CDSErrorLog* log = g_log) log->Log(kind, text, errorNumber, database, user);
}

const char* KindName(int32_t kind) {
    switch (kind) {
        case 1: return "Severe Error";
        case 2: return "Error";
        case 3: return "Warning";
        case 4: return "Unusual Activity";
        default: return "Information";
    }
}

// One entry of the start-up log: the time, the kind and the text.
void WriteEntry(FILE* log, int32_t kind, const char* message, int32_t errorNumber, const char* user) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(log, "%s %s: %s", stamp, KindName(kind), message);
    if (errorNumber != 0) std::fprintf(log, " (%d)", errorNumber);
    if (user != nullptr && *user != '\0') std::fprintf(log, " [%s]", user);
    std::fputs("\n", log);
    std::fflush(log);
    KeepStartupLogRoom(fileno(log));
}

}  // namespace

CDSErrorLog::CDSErrorLog() : m_runtimeLog(this, nullptr, [](int, const std::string&) {}) {}

CDSErrorLog::~CDSErrorLog() {
    // A log that was never installed must not take down the routes of the one that is.
    if (g_log == this) {
        SetDbLogSink(nullptr);
        SetServerErrorLog(nullptr);
        g_log = nullptr;
    }
    if (m_startupLog != nullptr) std::fclose(m_startupLog);
}

void CDSErrorLog::Install() {
    // Set before the sink is handed over, because Sink drops entries while this is null.
    g_log = this;
    SetDbLogSink(&Sink);
    SetServerErrorLog(&m_runtimeLog);
    m_runtimeLog.Start(false);
    openlog("Norvane Directory Server", LOG_PID, LOG_DAEMON);
}

bool CDSErrorLog::OpenStartupLog(const std::string& folder, bool truncate) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string current = dir + "DSStartup.log";
    std::lock_guard<std::mutex> hold(m_fileMutex);
    if (m_startupLog != nullptr) std::fclose(m_startupLog);
    if (truncate) {
        const std::string old = dir + "DSStartup.old";
        // Failures of both calls are ignored: on a first start there is neither an old nor a
        // current file.
        std::remove(old.c_str());
        std::rename(current.c_str(), old.c_str());
    }
    m_startupLog = std::fopen(current.c_str(), truncate ? "w" : "a");
    if (m_startupLog != nullptr && truncate) std::fputs("\n", m_startupLog);
    if (m_startupLog != nullptr) std::fflush(m_startupLog);
    if (m_startupLog != nullptr) KeepStartupLogRoom(fileno(m_startupLog));
    return m_startupLog != nullptr;
}

void CDSErrorLog::SetCache(CDirectoryServerDbCache* cache) {
    m_cache = cache;
    ReloadLevels();
}

void CDSErrorLog::ReloadLevels() {
    CDirectoryServerDbCache* cache = m_cache.load();
    if (cache == nullptr) return;
    CDSDbOptions options;
    // A failed read leaves the levels as they were.
    if (!cache->ReadDSDbOptions(options)) return;
    m_dbLevel = options.m_dbLogLevel;
    m_eventLevel = options.m_eventLogLevel;
    m_detail = options.m_startupLogDetail != 0;
}

void CDSErrorLog::EndStartupPhase() {
    m_startupPhase = false;
}

void CDSErrorLog::Log(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                      const char* user) {
    if (t_writing) return;
    t_writing = true;
    try {
        const char* message = text ? text : "";
        CDirectoryServerDbCache* cache = m_cache.load();
        // A level admits its own kind and the lower numbers: level 4 takes kinds 1 to 4 and leaves
        // out 5.
        if (cache != nullptr && kind <= m_dbLevel.load())
            cache->Database().AddLogMessage(kind, message, errorNumber, database, user);
        if (kind > 0 && kind <= m_eventLevel.load()) {
            const int priority = kind == 1   ? LOG_ERR
                                 : kind == 2 ? LOG_ERR
                                 : kind == 3 ? LOG_WARNING
                                             : LOG_INFO;
            // The message goes in as an argument, so a percent sign in it is not taken for a
            // format.
            syslog(priority, "%s", message);
        }
        if (m_startupPhase.load() || m_detail.load()) WriteStartupEntry(kind, message, errorNumber, user);
    } catch (...) {}
    // Reached after an exception too; otherwise one failed entry would silence the thread for
    // good.
    t_writing = false;
}

void CDSErrorLog::WriteStartupEntry(int32_t kind, const char* message, int32_t errorNumber,
                                    const char* user) {
    std::lock_guard<std::mutex> hold(m_fileMutex);
    if (m_startupLog != nullptr) WriteEntry(m_startupLog, kind, message, errorNumber, user);
}

void CDSErrorLog::WriteStartupLogEntry(int32_t kind, const std::string& text) {
    try {
        WriteStartupEntry(kind, text.c_str(), 0, nullptr);
    } catch (...) {}
}

void CDSErrorLog::LogKeepingInStartupLog(int32_t kind, const std::string& text) {
    // Log writes the start-up log itself while starting up or asked to.
    const bool logWritesIt = m_startupPhase.load() || m_detail.load();
    Log(kind, text.c_str(), 0, nullptr, nullptr);
    if (!logWritesIt) WriteStartupEntry(kind, text.c_str(), 0, nullptr);
}

void CDSErrorLog::AppendToStartupLog(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_fileMutex);
    if (m_startupLog == nullptr) return;
    std::fputs(text.c_str(), m_startupLog);
    std::fflush(m_startupLog);
}

bool CDSErrorLog::ReadLogOptions(CLogOptions* out) {
    // Every runtime entry comes here; this log applies the directory's levels.
    out->databaseLevel = 7;
    out->eventLevel = 0;
    out->mailLevel = 0;
    out->keepStartupLog = false;
    return true;
}

void CDSErrorLog::WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber,
                              const std::string& database, const std::string& user) {
    Log(kind, text.c_str(), errorNumber, database.c_str(), user.c_str());
}
