// The server's one log function: each message goes, by its kind and the log
// options, to the server database's message log, the system log (syslog in
// place of the event log), a mail to the administrator and the start-up log
// file "Startup.log" (the previous start's kept as "Startup.old").
// Safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/common/clock.h"

// Log kinds: 1 severe error, 2 error, 3 warning, 4 unusual activity, 5 (and 7) information.
enum : int32_t {
    kLogSevere = 1,
    kLogError = 2,
    kLogWarning = 3,
    kLogActivity = 4,
    kLogInformation = 5,
};

// The log options kept in the server database.
struct CLogOptions {
    uint16_t databaseLevel = 0;   // SDLL
    uint16_t eventLevel = 0;      // NTLL
    uint16_t mailLevel = 0;       // EMLL
    std::string mailAddress;      // EMAD
    std::string mailReturn;       // EMRT
    bool keepStartupLog = false;  // SLOG
    uint16_t mailKind = 1;        // EMTP
};

// One queued mail of a log message: one recipient (empty name, the address,
// the recipient kind, flag 1).
struct CLogMail {
    std::string senderName;
    std::string senderAddress;
    std::string subject;
    std::string body;
    std::string recipientAddress;
    uint16_t recipientKind = 1;
    uint16_t recipientFlag = 1;
};

// What the log needs of the server database and its mail queue; the server
// gives its own, tests a recording one. Called with the log's mutex held.
class CErrorLogTarget {
public:
    virtual ~CErrorLogTarget() = default;
    // The log options; false while the server database is not initialised.
    virtual bool ReadLogOptions(CLogOptions* out) = 0;
    // Appends a row to the message log table.
    virtual void WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber,
                             const std::string& database, const std::string& user) = 0;
    // Queues a mail (and wakes its sender); false when it could not be queued.
    virtual bool QueueLogMail(const CLogMail& mail) = 0;
    // The name of a project database by id; false when no project has it.
    virtual bool DatabaseName(int32_t id, std::string* name) = 0;
};

// One event of the system log: type 1 error, 2 warning, 4 information.
using EventLogWriter = std::function<void(int type, const std::string& message)>;
// Writes to syslog under the given source name.
EventLogWriter SyslogWriter(const std::string& source);

class CErrorLogging {
public:
    // target may be null (no database, no mail); clock gives the time of
    // start-up log lines; eventLog receives system log events (default:
    // syslog as "Ambrix Pro Server").
    explicit CErrorLogging(CErrorLogTarget* target = nullptr, ax::platform::Clock* clock = nullptr,
                           EventLogWriter eventLog = nullptr);
    virtual ~CErrorLogging();

    // Opens the start-up log in directory ("/" added when missing). With
    // truncate the previous "Startup.log" becomes "Startup.old" (an older
    // "Startup.old" is deleted) and a new one starting with an empty line is
    // created; without it the existing log is neither moved nor emptied and
    // entries are appended (a second instance must leave the running
    // server's log where it is). Returns true when the log is open.
    bool OpenStartupLog(const std::string& directory, bool truncate);
    // Reads the log options; from then on they decide where messages go.
    void Start(bool eventLogAllowed);
    // Reads the options again (after the server options were saved); false
    // when the server database is not initialised.
    bool ReadOptions();
    // Start-up is complete: the start-up log keeps only what SLOG asks for.
    void EndStartupPhase();
    // Writes one message. database and user may be null ("not given").
    void Log(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user,
             bool noMail);
    // Appends text unchanged to the start-up log file (the status report).
    void AppendToStartupLog(const std::string& text);
    // Writes one entry, time-stamped as every entry, to the start-up log
    // whatever the options and the phase (the orderly stop, which an
    // administrator looks for there); nothing when the log is not open.
    void WriteStartupLogEntry(int32_t kind, const std::string& text);
    // Writes one message as Log does, and to the start-up log whatever the
    // options say: what an administrator must be able to read there at once.
    void LogKeepingInStartupLog(int32_t kind, const std::string& text);

    // The start-up log's path; empty before OpenStartupLog.
    std::string StartupLogPath() const;
    // The first severe error or error logged during the start-up phase, else its
    // first warning; empty when there was none. What a failed start tells the console.
    std::string FirstStartupProblem() const;
    CErrorLogTarget* Target() const { return target_; }
    // The first error (or severe error) logged for the database (its folder,
    // a trailing "/" aside) since the last call for it, which forgets it;
    // empty when there was none. Whoever opens a database asks once before
    // and once after, to tell why it failed.
    std::string TakeFirstErrorOf(const std::string& database);

private:
    void WriteStartupEntry(int32_t kind, const std::string& text, int32_t errorNumber, const char* database,
                           const char* user);
    void WriteEventLog(int32_t kind, const std::string& text, int32_t errorNumber, const char* database,
                       const char* user);
    void MailLogMessage(int32_t kind, const std::string& text, int32_t errorNumber, const char* database,
                        const char* user);

    CErrorLogTarget* target_;
    ax::platform::Clock* clock_;
    EventLogWriter eventLog_;
    bool eventLogAllowed_ = false;
    bool startupLogOpen_ = false;
    bool optionsRead_ = false;
    std::string startupLogPath_;
    CLogOptions options_;
    bool startupPhase_ = true;
    std::string firstStartupError_;
    std::string firstStartupWarning_;
    std::map<std::string, std::string> firstErrorOf_;
    mutable std::recursive_mutex mutex_;
    bool busy_ = false;
};

// Keeps room taken on the disk beyond the end of an open start-up log (its
// file descriptor), so that what a stop on a full disk must say still fits
// there; nothing when the file system cannot.
void KeepStartupLogRoom(int fd);

// The log that the free functions below write to (the application's); null
// drops every message. Set once at start-up, before other threads log.
void SetServerErrorLog(CErrorLogging* log);
CErrorLogging* ServerErrorLog();

// Entry points for every subsystem; none throws.
void LogMessage(int32_t kind, const std::string& text, int32_t errorNumber = 0,
                const std::string& database = "", const std::string& user = "");
// The database text: empty for id 0 or -1, "Server Database" for -2, the
// project's name, or the id in unsigned decimal when no project has it.
void LogMessageForDatabase(int32_t kind, const std::string& text, int32_t errorNumber, int32_t databaseId,
                           const std::string& user);
void LogMessageNoMail(int32_t kind, const std::string& text, int32_t errorNumber = 0);
// "An unexpected error occurred in " followed by the place name.
void LogUnexpectedError(int32_t kind, const std::string& place, int32_t errorNumber = 0,
                        const std::string& database = "", const std::string& user = "");
void LogUnexpectedErrorNoMail(int32_t kind, const std::string& place, int32_t errorNumber = 0);
// "Severe Error", "Error", "Warning", "Unusual Activity", "Information" (5
// and 7) or "<unknown>", into out; returns out.
std::string& GetLogKindName(int32_t kind, std::string& out);
