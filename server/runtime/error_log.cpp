/*
 * Sends each server message to a database row, the system log, a mail queue and a start-up log
 * file, depending on its kind and the configured levels. Lower kinds are more severe, and a level
 * admits kinds up to its own number. Until Start has read the options, messages can reach only the
 * start-up log, so OpenStartupLog belongs before Start, and EndStartupPhase after it. The free
 * functions reach the logger through one process-wide pointer and drop messages while it is null.
 * A recursive mutex guards the logger's state, because its methods call one another and the
 * outputs may log again.
 */
#include "server/runtime/error_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

// Not owned: SetServerErrorLog stores the pointer and the logger's destructor clears it.
std::atomic<CErrorLogging*> g_log{nullptr};

// Makes one key of a folder's spellings: "/data/a//" becomes "/data/a". The size test leaves "/"
// as it is and also covers an empty string.
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Every prefix is padded to 11 characters so that the message texts line up in the file.
const char* KindPrefix(int32_t kind) {
    switch (kind) {
        case 1: return "<Severe>   ";
        case 2: return "<Error>    ";
        case 3: return "<Warning>  ";
        case 4: return "<Activity> ";
        case 5:
        case 7: return "<Info>     ";
        default: return "<Unknown>  ";
    }
}

// Opens and closes the file for each entry, so no descriptor stays open between messages and a
// missing file is created again, with access for its owner only.
bool AppendFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    // write may take only part of the text, so the loop goes on from what is done. A failure
    // midway leaves the part already written in the file.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    KeepStartupLogRoom(fd);
    close(fd);
    return ok;
}

}  // namespace

// Reserves disk blocks beyond the end, so that later entries can still be written when the disk
// has filled up. FALLOC_FL_KEEP_SIZE matters: a file of 1000 bytes gets room up to 66536 but still
// reports 1000, so the next append lands right after the last entry. A refused reservation is
// ignored. The descriptor's offset is left at the end.
void KeepStartupLogRoom(int fd) {
    // What a stop on a full disk must say is far less than this.
    constexpr off_t kRoom = 64 * 1024;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0) fallocate(fd, FALLOC_FL_KEEP_SIZE, end, kRoom);
}

// The lambda holds its own copy of the source name because openlog keeps the pointer it is given
// rather than copying the text.
EventLogWriter SyslogWriter(const std::string& source) {
    return [source](int type, const std::string& message) {
        int priority = type == 1 ? LOG_ERR : type == 2 ? LOG_WARNING : LOG_INFO;
        // One event: open under the source's name, report, close.
        openlog(source.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
        // The fixed "%s" keeps percent signs in a message from being read as format directives.
        syslog(priority, "%s", message.c_str());
        closelog();
    };
}

// A null clock means the system clock and an empty writer means syslog. The target may be null
// too: Start then cannot read options, and Log stays with the start-up log.
CErrorLogging::CErrorLogging(CErrorLogTarget* target, ax::platform::Clock* clock, EventLogWriter eventLog)
    : target_(target), clock_(clock != nullptr ? clock : &ax::platform::Clock::System()),
      eventLog_(eventLog ? std::move(eventLog) : SyslogWriter("Ambrix Pro Server")) {}

CErrorLogging::~CErrorLogging() {
    CErrorLogging* self = this;
    // Clears the global pointer only if it still names this object, so a logger installed later
    // stays in place. The exchange overwrites its first argument on failure, hence the local copy
    // of this.
    g_log.compare_exchange_strong(self, nullptr);
}

// Without truncate only the path is set, and the first entry creates the file if needed. With
// truncate the previous log becomes Startup.old, so one older generation is kept, and the newline
// written to the fresh file proves that it can be written.
bool CErrorLogging::OpenStartupLog(const std::string& directory, bool truncate) {
    try {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        startupLogOpen_ = false;
        std::string dir = directory;
        if (dir.empty() || dir.back() != '/') dir += '/';
        startupLogPath_ = dir + "Startup.log";
        if (!truncate) {
            startupLogOpen_ = true;
            return true;
        }
        const std::string old = dir + "Startup.old";
        // Both results are ignored: on a first run neither file exists, and if the rename fails
        // O_TRUNC still empties the log.
        unlink(old.c_str());
        rename(startupLogPath_.c_str(), old.c_str());
        int fd = open(startupLogPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool ok = write(fd, "\n", 1) == 1;
        KeepStartupLogRoom(fd);
        close(fd);
        startupLogOpen_ = ok;
        return ok;
    } catch (...) {
        return false;
    }
}

void CErrorLogging::Start(bool eventLogAllowed) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Must be set before ReadOptions, which uses it to decide whether the event level counts.
    eventLogAllowed_ = eventLogAllowed;
    optionsRead_ = ReadOptions();
}

bool CErrorLogging::ReadOptions() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (target_ == nullptr) return false;
    // Read into a local first, so a failed read leaves the options in force untouched.
    CLogOptions options;
    if (!target_->ReadLogOptions(&options)) return false;
    // Level 0 turns the event log off, since Log demands a kind above 0 that does not exceed the
    // level.
    if (!eventLogAllowed_) options.eventLevel = 0;
    options_ = options;
    return true;
}

void CErrorLogging::EndStartupPhase() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    startupPhase_ = false;
}

std::string CErrorLogging::StartupLogPath() const {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return startupLogPath_;
}

// An error outranks a warning even when the warning came first: warning "A" followed by error "B"
// gives "B". Empty if neither was logged during start-up.
std::string CErrorLogging::FirstStartupProblem() const {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return firstStartupError_.empty() ? firstStartupWarning_ : firstStartupError_;
}

// The first problems are noted before any output is chosen, so they are kept even for a message
// that is then dropped or goes only to the start-up log.
void CErrorLogging::Log(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                        const char* user, bool noMail) {
    if (text == nullptr) return;
    try {
        std::unique_lock<std::recursive_mutex> hold(mutex_);
        if (startupPhase_) {
            std::string& first = kind == 1 || kind == 2 ? firstStartupError_ : firstStartupWarning_;
            if (kind >= 1 && kind <= 3 && first.empty()) first = text;
        }
        // emplace does not replace an existing entry, so a folder keeps its earliest error until
        // TakeFirstErrorOf removes it.
        if ((kind == 1 || kind == 2) && database != nullptr && *database != '\0')
            firstErrorOf_.emplace(WithoutTrailingSlash(database), text);
        if (!optionsRead_) {
            if (startupLogOpen_) WriteStartupEntry(kind, text, errorNumber, database, user);
            return;
        }
        // A message logged from inside the writing (the mail queue, the
        // database) would recurse: drop it.
        if (busy_) return;
        // Other threads wait on the mutex, so only a nested call on the same thread finds this
        // set. The inner try ensures the reset below; without it one exception would silence all
        // later messages.
        busy_ = true;
        try {
            const std::string message = text;
            // With level 3, kinds 1, 2 and 3 pass and kind 4 does not.
            if (options_.databaseLevel >= kind && target_ != nullptr)
                target_->WriteLogRow(kind, message, errorNumber, database != nullptr ? database : "",
                                     user != nullptr ? user : "");
            if (options_.eventLevel >= kind && kind > 0)
                WriteEventLog(kind, message, errorNumber, database, user);
            if (options_.mailLevel >= kind && kind > 0 && !noMail)
                MailLogMessage(kind, message, errorNumber, database, user);
            if (startupLogOpen_ && (options_.keepStartupLog || startupPhase_))
                WriteStartupEntry(kind, message, errorNumber, database, user);
        } catch (...) {}
        busy_ = false;
    } catch (...) {}
}

// Removes what it returns, so a second call gives an empty string until another error is logged
// for that folder. A trailing slash makes no difference.
std::string CErrorLogging::TakeFirstErrorOf(const std::string& database) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto at = firstErrorOf_.find(WithoutTrailingSlash(database));
    if (at == firstErrorOf_.end()) return {};
    std::string text = std::move(at->second);
    firstErrorOf_.erase(at);
    return text;
}

// Expects the caller to hold the mutex. Extra facts follow on indented lines, and only when they
// are present.
void CErrorLogging::WriteStartupEntry(int32_t kind, const std::string& text, int32_t errorNumber,
                                      const char* database, const char* user) {
    std::time_t now = std::chrono::system_clock::to_time_t(clock_->WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // tm_mon counts from 0 and tm_year from 1900, so a tm_year of 124 prints as 24.
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry = std::string(stamp) + KindPrefix(kind) + text + "\n";
    if (errorNumber != 0) entry += "    Error number=" + std::to_string(errorNumber) + "\n";
    if (database != nullptr && *database != '\0') entry += std::string("    DbDir=") + database + "\n";
    if (user != nullptr && *user != '\0') entry += std::string("    UserName=") + user + "\n";
    AppendFile(startupLogPath_, entry);
}

// Bypasses levels, options and the first-problem record; an open start-up log is all it needs.
void CErrorLogging::WriteStartupLogEntry(int32_t kind, const std::string& text) {
    try {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        if (startupLogOpen_) WriteStartupEntry(kind, text, 0, nullptr, nullptr);
    } catch (...) {}
}

// Gets the text into the start-up log exactly once. With options read, keepStartupLog off and
// start-up over, Log skips that file and the entry is written here. The same happens in a nested
// call, which Log drops. The choice is made before Log runs, under one lock, so another thread
// cannot change it in between.
void CErrorLogging::LogKeepingInStartupLog(int32_t kind, const std::string& text) {
    try {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        // Log writes the start-up log itself while it is kept or starting up.
        const bool logWritesIt = !busy_ && (!optionsRead_ || options_.keepStartupLog || startupPhase_);
        Log(kind, text.c_str(), 0, nullptr, nullptr, false);
        if (startupLogOpen_ && !logWritesIt) WriteStartupEntry(kind, text, 0, nullptr, nullptr);
    } catch (...) {}
}

// Adds raw text without stamp or prefix. It needs only a path, so it still tries after
// OpenStartupLog has failed to create the file.
void CErrorLogging::AppendToStartupLog(const std::string& text) {
    try {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        if (!startupLogPath_.empty()) AppendFile(startupLogPath_, text);
    } catch (...) {}
}

void CErrorLogging::WriteEventLog(int32_t kind, const std::string& text, int32_t errorNumber,
                                  const char* database, const char* user) {
    std::string message = text;
    if (errorNumber != 0) message += ";    Error number=" + std::to_string(errorNumber);
    // Only null leaves the label out. LogMessage passes empty strings rather than null, so its
    // events carry the label with nothing after it.
    if (database != nullptr) message += std::string(";    DB Dir=") + database;
    if (user != nullptr) message += std::string(";    Username=") + user;
    // Kinds 1 and 2 become type 1, kind 3 type 2 and the rest type 4, which SyslogWriter reports
    // as LOG_ERR, LOG_WARNING and LOG_INFO.
    int type = kind == 1 || kind == 2 ? 1 : kind == 3 ? 2 : 4;
    try {
        eventLog_(type, message);
    } catch (...) {}
}

void CErrorLogging::MailLogMessage(int32_t kind, const std::string& text, int32_t errorNumber,
                                   const char* database, const char* user) {
    if (options_.mailAddress.empty() || target_ == nullptr) return;
    static const char* const kSubjects[] = {"Severe Error", "Error", "Warning", "Activity"};
    static const char* const kAbout[] = {"a severe error that has occurred", "an error that has occurred",
                                         "a warning that has occurred", "some activity"};
    // Guards the kind - 1 index into both tables: kind 2 gives "Ambrix Error", while kind 5 has no
    // slot and gives "Ambrix Information".
    const bool known = kind >= 1 && kind <= 4;
    CLogMail mail;
    mail.senderName = "Ambrix Pro Server";
    mail.senderAddress = options_.mailReturn;
    mail.subject = std::string("Ambrix ") + (known ? kSubjects[kind - 1] : "Information");
    mail.body = text + "\n";
    if (errorNumber != 0) mail.body += "\nError number=" + std::to_string(errorNumber);
    if (database != nullptr) mail.body += std::string("\nDatabase directory=") + database;
    if (user != nullptr) mail.body += std::string("\nAmbrix username=") + user;
    mail.body +=
        "\n\nNOTE: This email is generated by the Ambrix Pro server application to inform you about ";
    mail.body += known ? kAbout[kind - 1] : "some information";
    mail.body +=
        ".  If you no longer wish to receive these messages, you can disable the server email notification "
        "feature "
        "using the Ambrix Pro administration utility.  You may also opt to change the email notification log "
        "level, which would reduce the number of email notifications sent out.";
    mail.recipientAddress = options_.mailAddress;
    mail.recipientKind = options_.mailKind;
    mail.recipientFlag = 1;
    // A failure to queue stops here, so Log can still go on to the start-up log.
    try {
        target_->QueueLogMail(mail);
    } catch (...) {}
}

void SetServerErrorLog(CErrorLogging* log) {
    g_log = log;
}

CErrorLogging* ServerErrorLog() {
    return g_log.load();
}

void LogMessage(int32_t kind, const std::string& text, int32_t errorNumber, const std::string& database,
                const std::string& user) {
    try {
        if (CErrorLogging* log = g_log.load())
            log->Log(kind, text.c_str(), errorNumber, database.c_str(), user.c_str(), false);
    } catch (...) {}
}

// Turns the id into a name: -2 is the server's own database, 0 and -1 mean none, and others are
// looked up. If that fails the id is printed unsigned, so -5 shows as 4294967291.
void LogMessageForDatabase(int32_t kind, const std::string& text, int32_t errorNumber, int32_t databaseId,
                           const std::string& user) {
    try {
        std::string database;
        if (databaseId == -2) {
            database = "Server Database";
        } else if (databaseId != 0 && databaseId != -1) {
            CErrorLogging* log = g_log.load();
            CErrorLogTarget* target = log != nullptr ? log->Target() : nullptr;
            if (target == nullptr || !target->DatabaseName(databaseId, &database))
                database = std::to_string(static_cast<uint32_t>(databaseId));
        }
        LogMessage(kind, text, errorNumber, database, user);
    } catch (...) {}
}

// Passes null for the database, so these messages are never recorded as a folder's first error.
void LogMessageNoMail(int32_t kind, const std::string& text, int32_t errorNumber) {
    try {
        if (CErrorLogging* log = g_log.load())
            log->Log(kind, text.c_str(), errorNumber, nullptr, nullptr, true);
    } catch (...) {}
}

void LogUnexpectedError(int32_t kind, const std::string& place, int32_t errorNumber,
                        const std::string& database, const std::string& user) {
    LogMessage(kind, "An unexpected error occurred in " + place, errorNumber, database, user);
}

void LogUnexpectedErrorNoMail(int32_t kind, const std::string& place, int32_t errorNumber) {
    LogMessageNoMail(kind, "An unexpected error occurred in " + place, errorNumber);
}

// Fills the caller's string and returns that same string, so the result lives only as long as out
// does. Kind 6 counts as unknown, unlike its neighbours 5 and 7.
std::string& GetLogKindName(int32_t kind, std::string& out) {
    switch (kind) {
        case 1: out = "Severe Error"; break;
        case 2: out = "Error"; break;
        case 3: out = "Warning"; break;
        case 4: out = "Unusual Activity"; break;
        case 5:
        case 7: out = "Information"; break;
        default: out = "<unknown>"; break;
    }
    return out;
}
