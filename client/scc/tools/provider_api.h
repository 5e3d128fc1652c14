// The bases of the source-control tool wrappers and of their output parsers.
//
// A wrapper (CAXSCCProviderApi) offers one provider's operations to the
// controllers: list projects and files, get, check out, check in, undo,
// history. It never talks to its tool itself: its parser
// (CSCCProviderDataParser) knows the tool's program and starts it.
//
// How a tool runs (RunCommand): from an argument vector, never through a
// shell or a batch file, so quotes, ";", "$()" and line breaks in paths,
// comments and templates reach the tool as data; in a session and process
// group of its own with a private temporary folder (its TMPDIR, and the
// folder it starts in unless the command names a working folder); with the
// tool's standard error kept apart for CVS and Perforce and joined to the
// output for the others; for at most the time-out (240 seconds unless set),
// after which the tool's whole process group is killed and the operation
// fails. A tool that cannot start, or that was stopped, has already been
// reported to the user in a message box when RunCommand answers false; a
// wrapper then answers false without reading anything. The exit code is
// always read: a wrapper never takes output alone for success.
//
// Passwords: a wrapper hands a password to its tool through the tool's own
// store (CVS_PASSFILE) or standard input wherever the tool offers one. Where
// a tool takes it only on its command line (pcli's -id, soscmd's -password)
// the parser knows it as a secret and every message shows it as asterisks.
//
// Paths in the wrappers are local paths of this machine ("/") unless the
// provider has its own form ("$/" projects, "//depot" paths).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/values/ax_string.h"

class CAXStringList;
class CSCCSourceFileList;
class CSCCProviderDataParser;
class SCCIResult;

// One command of a tool: the arguments after the tool's own command words,
// where it starts, and what it reads on standard input.
struct SccToolCommand {
    std::vector<std::string> args;
    // Empty: the run's private folder.
    std::string workingFolder;
    std::string input;
};

// What one run of a tool gave.
struct SccToolRun {
    // The tool ran and ended by itself within the time-out.
    bool completed = false;
    int exitCode = -1;
    // Standard output (with standard error where the parser joins them).
    std::string output;
    // Standard error where it is kept apart.
    std::string errors;

    bool Succeeded() const { return completed && exitCode == 0; }
};

class CAXSCCProviderApi {
public:
    CAXSCCProviderApi() = default;
    CAXSCCProviderApi(const CAXSCCProviderApi&) = delete;
    CAXSCCProviderApi& operator=(const CAXSCCProviderApi&) = delete;
    virtual ~CAXSCCProviderApi();

    // Always 2: the runner keeps standard error apart where the wrapper asks for it.
    virtual int32_t GetPlatformId() const { return 2; }
    // A value for the wrapper's own use (Perforce: its retrieve mode).
    virtual void SetContextValue(int32_t value) { m_context = value; }
    virtual int32_t GetContextValue() const { return m_context; }
    virtual bool IsBinaryFile(const CAXString& path) { return false; }
    // The local working folder of a provider project path: the map's entry for
    // the path, else (when the path has a final "\" or, without any "\", a
    // final "/") for the path without that separator; empty when none.
    virtual void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0);
    virtual bool ListProjects(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) = 0;
    virtual bool ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) = 0;
    virtual bool ListProjectTree(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) = 0;
    virtual bool GetFileRevision(const CAXString& path, CAXString& revision) { return false; }
    virtual bool TestConnection(SCCIResult* result) { return true; }

    // Whether the tool's standard error is read apart from its output.
    virtual bool KeepsErrorsApart() const { return false; }

    // Adds a working folder for a project path; an existing entry stays.
    void AddWorkingFolder(const std::string& projectPath, const std::string& folder) {
        m_workingFolders.emplace(projectPath, folder);
    }
    const std::map<std::string, std::string>& GetWorkingFolders() const { return m_workingFolders; }

private:
    int32_t m_context = 0;
    std::map<std::string, std::string> m_workingFolders;
};

class CAXSCCProviderApiWithFileOperations : public CAXSCCProviderApi {
public:
    virtual bool GetFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) = 0;
    virtual bool CheckoutFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) = 0;
    virtual bool CheckinFile(const CAXString& path, const CAXString& workingFolder, const CAXString& comment,
                             CAXString& text, SCCIResult* result) = 0;
    virtual bool UndoCheckoutFile(const CAXString& path, SCCIResult* result) = 0;
    virtual bool GetLockedBy(const CAXString& path, CAXString& user, int32_t unused = 0) = 0;
    // Each list receives new strings; the fifth list is filled by no wrapper.
    virtual bool GetFileHistory(const CAXString& path, CAXStringList& revisions, CAXStringList& users,
                                CAXStringList& dates, CAXStringList& unused, CAXStringList& comments,
                                SCCIResult* result) = 0;
};

class CSCCProviderDataParser {
public:
    // The time a tool may run before it is stopped.
    static constexpr int kDefaultTimeoutMilliseconds = 240000;

    // toolCommand: the program (a path, or a name found through PATH) and any
    // words every command starts with; an empty program makes every command
    // fail to start. The owner decides whether standard error is kept apart.
    CSCCProviderDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner);
    CSCCProviderDataParser(const CSCCProviderDataParser&) = delete;
    CSCCProviderDataParser& operator=(const CSCCProviderDataParser&) = delete;
    virtual ~CSCCProviderDataParser();

    // Reads a whole file the tool's installation keeps (a cache file); on
    // failure shows "An error occurred while trying to retrieve SCC provider
    // data;" with the cause and answers false.
    virtual bool ReadOutputFile(const CAXString& path, CAXString& text, int32_t* bytes = nullptr);
    // Runs the tool with these arguments in the run's private folder.
    virtual bool RunTool(const std::vector<std::string>& args, SccToolRun* run);
    // The same; the output text when the tool ran to its end, else empty
    // (with *ran false when given).
    virtual CAXString RunToolGetOutput(const std::vector<std::string>& args, bool* ran = nullptr);
    // Runs the tool in the folder (the command changes to it first).
    virtual bool RunToolWithPrefix(const CAXString& folder, const std::vector<std::string>& args, SccToolRun* run);
    // Every non-empty line, trimmed, added to the list as a path; the last
    // line counts without a final line feed.
    virtual void SplitOutputLines(const CAXString& text, CSCCSourceFileList& list);
    // Every non-empty line, trimmed, within the first limit characters (the
    // whole text when the limit is 0 or less), added as a new string; only
    // lines that a line feed ends count.
    virtual void SplitOutputStrings(const CAXString& text, CAXStringList& list, int32_t limit);

    // Runs one command (see the header's introduction). False when the tool
    // could not start or was stopped at the time-out, after the message; a
    // program reported missing (ReportMissingProgram) fails without one.
    bool RunCommand(const SccToolCommand& command, SccToolRun* run);
    // A wrapper that finds its program missing says so once per process with
    // its own text (which program, where it was looked for): shown the first
    // time for that program (true then); afterwards every command of that
    // program fails to start without a message until it is there.
    static bool ReportMissingProgram(const std::string& program, const std::string& text);
    // Forgets the programs reported (tests).
    static void ForgetReportedPrograms();
    // Shows the read-failure message for a file and an errno value.
    void ReportReadError(const CAXString& path, int err);

    const std::vector<std::string>& GetToolCommand() const { return m_toolCommand; }
    void SetToolCommand(std::vector<std::string> toolCommand) { m_toolCommand = std::move(toolCommand); }
    CAXSCCProviderApi* GetOwner() const { return m_owner; }
    void SetTimeoutMilliseconds(int milliseconds) { m_timeoutMilliseconds = milliseconds; }
    // A variable of the tool's environment for every later command (the
    // tool's password store); an empty value removes it.
    void SetEnvironment(const std::string& name, const std::string& value);
    // A text never to be shown in a message (a password on a command line).
    void AddSecret(const std::string& text);
    void ClearSecrets() { m_secrets.clear(); }
    // The command as messages show it: program and arguments, blanks
    // between, arguments with blanks or quotes in double quotes, every
    // secret as asterisks.
    virtual std::string DisplayText(const std::vector<std::string>& argv) const;

    // Every secret of the parser as asterisks.
    std::string MaskSecrets(std::string text) const;

protected:
    // An argument as messages show it: in double quotes when it is empty or
    // holds blanks or quotes.
    static std::string QuoteForDisplay(const std::string& arg);

private:
    std::vector<std::string> m_toolCommand;
    CAXSCCProviderApi* m_owner = nullptr;
    int m_timeoutMilliseconds = kDefaultTimeoutMilliseconds;
    std::vector<std::pair<std::string, std::string>> m_environment;
    std::vector<std::string> m_secrets;
};

// The text between the first occurrence of from (after it) and the next
// occurrence of to after that, or to the end when to is empty; npos-safe
// helpers the parsers share. Empty when from is missing; when to is missing
// the text runs to the end only if toEndWhenMissing.
std::string SccTextBetween(const std::string& text, const std::string& from, const std::string& to,
                           bool toEndWhenMissing = false);
// Trims blanks, tabs, carriage returns and line feeds at both ends.
std::string SccTrim(const std::string& text);
