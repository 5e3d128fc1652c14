// Where a conversion reports and asks: the conversion host (the tool's
// running conversion window, or a test's recording host) receives the log
// lines with their severity, the progress texts, the two questions of the
// user merge, the question for the directory database's folder and the
// messages for the user; AddConversionLogMessage, CatchAllLog and
// SetConversionProgressText reach the host that runs at the moment and do
// nothing while none runs. While a host runs, the database layer's log
// (DbLogMessage) goes to it as well. One thread at a time: a conversion runs
// on its host's thread.
#pragma once

#include <cstdint>
#include <string>

#include "server/db/db_log.h"

class CNVUserConflictManager;
class CNVUserList;

// Severities of the conversion log.
inline constexpr int32_t kConvSevere = 1;
inline constexpr int32_t kConvError = 2;
inline constexpr int32_t kConvWarning = 3;
inline constexpr int32_t kConvNote = 5;

class CConversionHost {
public:
    virtual ~CConversionHost();

    // One log line as the conversion wrote it: "Severe Error: ", "Error: " or
    // "Warning: " in front by severity (nothing for other severities) and
    // "\r\n" behind; database and user may be null.
    virtual void AddLogLine(int32_t severity, const char* line, int32_t number, const char* database,
                            const char* user) = 0;
    // The status text; a window host also lets pending window events run.
    virtual void SetProgressText(const char* text) = 0;
    // Lets pending window events run (a window stays responsive during long steps).
    virtual void ProcessPendingEvents() {}

    // Conflicts between the database's global users and the directory's
    // users: the host has the user resolve every item of the manager it must
    // (CNVUserConflictManager::AreConflictsResolved) and, once the user goes
    // on, calls the manager's MergeUsers with output and the merge action the
    // user chose for the exact matches. 1 when the merge was done, 0 when the
    // user cancelled or the merge failed.
    virtual int32_t ResolveUserConflicts(CNVUserConflictManager& manager, CNVUserList& output) = 0;
    // No conflicts but exact matches: the merge action (0 keep directory
    // data, 1 fill empty directory fields, 2 replace directory data) and
    // whether it applies to every later database without conflicts. 1 when
    // the user chose, 0 when the user cancelled.
    virtual int32_t SelectMergeAction(int32_t& action, uint8_t& applyToAll) = 0;
    // The user directory database's folder when the caller named none:
    // proposed is the folder the directory server's settings name (empty
    // when they name none). True with the folder the user chose in chosen;
    // false when the user declined.
    virtual bool SelectDirectoryDatabaseFolder(const std::string& proposed, std::string& chosen) = 0;
    // A message for the user to acknowledge (OK); the caption names its window.
    virtual void ShowMessage(const char* caption, const char* text) = 0;

    // Whether a line of severity 1 or 2 was logged while this host ran.
    bool HadErrors() const { return m_hadErrors; }
    void NoteLogged(int32_t severity) {
        if (severity == kConvSevere || severity == kConvError) m_hadErrors = true;
    }

private:
    bool m_hadErrors = false;
};

// Makes a host the running one for its lifetime (the previous one comes back
// afterwards) and sends the database layer's log to it meanwhile.
class CRunningConversion {
public:
    explicit CRunningConversion(CConversionHost* host);
    ~CRunningConversion();
    CRunningConversion(const CRunningConversion&) = delete;
    CRunningConversion& operator=(const CRunningConversion&) = delete;

private:
    CConversionHost* m_previous;
    DbLogSink m_previousSink;
};

// The running host; none when no conversion runs.
CConversionHost* RunningConversionHost();

// One conversion log line (see CConversionHost::AddLogLine); nothing when no
// conversion runs. Never throws.
void AddConversionLogMessage(int32_t severity, const char* text, int32_t number, const char* database,
                             const char* user);
// "An unexpected error occurred in " followed by the operation's name.
void CatchAllLog(int32_t severity, const char* operation);
// The status text of the running conversion (pending events run too).
void SetConversionProgressText(const char* text);
// Lets the running host's pending window events run.
void ProcessConversionEvents();
