// The directory server's log: each entry goes, by its kind and the levels of
// the directory options, to the message log table (MSGLOG), to syslog and to
// the start-up log "DSStartup.log" (the previous start's kept as
// "DSStartup.old"). The database layer's and the runtime's log calls are
// routed here. Safe for concurrent use; an entry logged while another is
// being written on the same thread is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/runtime/error_log.h"

class CDirectoryServerDbCache;

class CDSErrorLog : public CErrorLogTarget {
public:
    CDSErrorLog();
    ~CDSErrorLog() override;

    // Opens "DSStartup.log" in the folder; with truncate the previous one becomes "DSStartup.old".
    bool OpenStartupLog(const std::string& folder, bool truncate);
    // From now on entries reach the message log table by the cache's levels.
    void SetCache(CDirectoryServerDbCache* cache);
    // Reads the levels from the cache's options again.
    void ReloadLevels();
    // Start-up is over: the start-up log keeps only what the detail option asks for.
    void EndStartupPhase();
    void Log(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user);
    // Appends text unchanged to the start-up log (the status report).
    void AppendToStartupLog(const std::string& text);
    // Writes one entry, time-stamped as every entry, to the start-up log
    // whatever the levels and the phase (the orderly stop).
    void WriteStartupLogEntry(int32_t kind, const std::string& text);
    // Writes one entry as Log does, and to the start-up log whatever the
    // options say: what an administrator must be able to read there at once.
    void LogKeepingInStartupLog(int32_t kind, const std::string& text);
    // Installs this log as the destination of every log call of the process.
    void Install();

    // The runtime's log reaches the directory's through these.
    bool ReadLogOptions(CLogOptions* out) override;
    void WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber, const std::string& database,
                     const std::string& user) override;
    bool QueueLogMail(const CLogMail&) override { return false; }
    bool DatabaseName(int32_t, std::string*) override { return false; }

private:
    void WriteStartupEntry(int32_t kind, const char* message, int32_t errorNumber, const char* user);

    std::mutex m_fileMutex;
    FILE* m_startupLog = nullptr;
    std::atomic<CDirectoryServerDbCache*> m_cache{nullptr};
    std::atomic<int> m_dbLevel{0};
    std::atomic<int> m_eventLevel{1};
    std::atomic<bool> m_detail{false};
    std::atomic<bool> m_startupPhase{true};
    CErrorLogging m_runtimeLog;
};
