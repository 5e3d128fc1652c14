// Working with Debian's RCS tools (co, ci, rcs, rlog, rcsdiff) on a folder
// tree of RCS files: the shared ground of the "ComponentSoftware RCS"
// provider module and of the client's RCS helper (client/scc/tools/rcs_api.h).
//
// A working file a.c is controlled when its RCS file exists: RCS/a.c,v in
// its folder, or a.c,v beside it. RCS records a lock under a login name,
// which it takes from LOGNAME: every tool runs with LOGNAME set to the
// identity (the configured user name, else the account's own name).
// Tools run from an argument vector (never a shell), with a time-out.
// Safe for concurrent use.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ax::scc {

// The login RCS locks under for a configured user name (empty: LOGNAME,
// else the name of the account the process runs as).
std::string RcsIdentity(const std::string& configuredUser);

// The RCS file of a working file, or empty when it has none.
std::string RcsFileOf(const std::string& workingFile);

struct RcsToolRun {
    bool ran = false;     // the tool ran to its end
    int exitCode = -1;
    std::string output;   // standard output
    std::string errors;   // standard error
};
// Runs tool (a name found through PATH) with the arguments in the folder
// (empty: the file's own folder is the caller's choice). False when it could
// not start or ran past the time-out (*run says what it wrote).
bool RunRcsTool(const std::string& tool, const std::vector<std::string>& args, const std::string& identity,
                const std::string& folder, RcsToolRun* run, const std::string& input = std::string());

// What "rlog -h" says of a working file.
struct RcsFileInfo {
    std::string head;
    // (login, revision) of every lock.
    std::vector<std::pair<std::string, std::string>> locks;
    // Whose lock holds the file (empty: nobody's).
    std::string LockedBy() const { return locks.empty() ? std::string() : locks.front().first; }
};
// False when the file is not controlled or rlog failed.
bool ReadRcsInfo(const std::string& workingFile, const std::string& identity, RcsFileInfo* info);

// The revision that ci (not quiet) says it made ("new revision: R;"), or,
// for a file it found unchanged, the one it kept ("reverting to previous
// revision R"); empty when it says neither.
std::string CheckedInRevision(const std::string& ciErrors);

// One revision of "rlog": newest first.
struct RcsRevision {
    std::string revision, date, author, state, log;
};
bool ReadRcsHistory(const std::string& workingFile, const std::string& identity, std::vector<RcsRevision>* revisions);

// The working files of every RCS file below the folder, its sub folders
// included (RCS sub folders are not walked as working folders), in sorted
// order.
std::vector<std::string> ListRcsWorkingFiles(const std::string& folder);

}  // namespace ax::scc
