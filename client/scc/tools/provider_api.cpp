/*
 * Runs the command-line tools of the source-control wrappers and cuts their output into strings
 * and lists. RunTool, RunToolGetOutput and RunToolWithPrefix each fill an SccToolCommand and pass
 * it to RunCommand, which combines it with the parser's command words, environment and time-out,
 * starts the process and hands back exit code and texts. Environment, time-out and secrets must
 * therefore be set before the command they are meant for. A process-wide set of missing programs
 * links ReportMissingProgram, which fills it, with RunCommand, which stays silent for programs
 * found in it.
 */
#include "client/scc/tools/provider_api.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_string_list.h"
#include "platform/common/run_process.h"

namespace {

// Why a tool could not be started, as the start message words it.
const char* StartFailureReason(int err) {
    // The values are positive errno numbers. The texts have no full stop because RunCommand's next
    // piece of text begins with one, and an unlisted value simply adds no reason.
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return " because the file could not be found";
    case EMFILE:
    case ENFILE: return " because too many files are already open";
    case E2BIG: return " because the environment is invalid";
    case ENOMEM:
    case EAGAIN: return " because your system is out of memory";
    case EIO: return " because the process cannot write to the file";
    case ENOEXEC: return " because the command is not recognized";
    case EACCES:
    case EPERM: return " because access has been denied to this process";
    case ETXTBSY: return " because a sharing violation has occurred";
    default: return "";
    }
}

// The part of the read-failure message that names the cause.
std::string ReadFailureCause(int err) {
    // Zero gives an empty cause, which makes ReportReadError show nothing. Each other value gives
    // a text with one "%s", which ReportReadError replaces as plain text, so a percent sign in a
    // path does no harm.
    switch (err) {
    case 0: return "";
    case ENOENT:
    case ENOTDIR: return " file %s could not be found.";
    case EMFILE:
    case ENFILE: return " file %s could not be opened because there are already too many open files.";
    case EACCES:
    case EPERM: return " access has been denied to file %s.";
    case ETXTBSY:
    case EBUSY: return " file %s could not be opened because of a sharing violation.";
    case ESPIPE: return " unable to read from file %s.";
    case EIO: return " a hardware IO error is preventing us from reading from file %s.";
    default: return " a failure occurred while trying to read from file %s.";
    }
}

// The programs a wrapper has said are missing.
std::set<std::string>& ReportedPrograms() {
    // One set serves all parsers of the process and is created at first use. It has no lock and
    // relies on the user-interface thread rule.
    static std::set<std::string> programs;
    return programs;
}

}  // namespace

std::string SccTextBetween(const std::string& text, const std::string& from, const std::string& to,
                           bool toEndWhenMissing) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return std::string();
    // The search for the second marker starts behind the first, so both may be the same text: in
    // "a'b'c" with a quote for both, start is 1, begin is 2, end is 3 and the result is "b".
    const size_t begin = start + from.size();
    // An empty end marker has to be handled before the search, because find would match it right
    // at begin and the result would be empty.
    if (to.empty()) return text.substr(begin);
    const size_t end = text.find(to, begin);
    if (end == std::string::npos) return toEndWhenMissing ? text.substr(begin) : std::string();
    return text.substr(begin, end - begin);
}

std::string SccTrim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    // Without this return, a text of blanks only would use npos as a position. Once a first
    // non-blank exists, a last one exists too, so the second search needs no check.
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// ---------------------------------------------------------------- wrapper base

CAXSCCProviderApi::~CAXSCCProviderApi() = default;

void CAXSCCProviderApi::LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t) {
    // The key is copied before folder is emptied, so a caller may pass the same string as path and
    // folder. A null path counts as an empty key.
    const std::string key = projectPath != nullptr ? projectPath->GetCString() : "";
    folder.Empty();
    auto found = m_workingFolders.find(key);
    if (found != m_workingFolders.end()) folder.Assign(found->second.c_str());
    // An entry whose folder is empty counts as a miss and goes on to the second lookup. Returning
    // on an empty key also guarantees that back() below has a character to read.
    if (!folder.IsEmpty() || key.empty()) return;
    std::string second = key;
    // The kind of separator is chosen by whether a backslash occurs anywhere, not by the last
    // character. "$/proj/" is looked up again as "$/proj", but "a\b/" keeps its final slash. Only
    // one separator is removed.
    if (key.find('\\') != std::string::npos) {
        if (second.back() == '\\') second.pop_back();
    } else if (key.find('/') != std::string::npos) {
        if (second.back() == '/') second.pop_back();
    }
    found = m_workingFolders.find(second);
    if (found != m_workingFolders.end()) folder.Assign(found->second.c_str());
}

// ---------------------------------------------------------------- parser base

CSCCProviderDataParser::CSCCProviderDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner)
    : m_toolCommand(std::move(toolCommand)), m_owner(owner) {}

CSCCProviderDataParser::~CSCCProviderDataParser() = default;

void CSCCProviderDataParser::SetEnvironment(const std::string& name, const std::string& value) {
    for (auto it = m_environment.begin(); it != m_environment.end(); ++it) {
        if (it->first != name) continue;
        // Erasing invalidates the iterator, so the loop must end here. One removal is enough
        // because each name is held at most once: a new value is appended only after the old entry
        // is gone.
        m_environment.erase(it);
        break;
    }
    if (!value.empty()) m_environment.emplace_back(name, value);
}

void CSCCProviderDataParser::AddSecret(const std::string& text) {
    // Empty texts must stay out: MaskSecrets would find one at the same position again and again
    // and never finish.
    if (!text.empty()) m_secrets.push_back(text);
}

std::string CSCCProviderDataParser::MaskSecrets(std::string text) const {
    for (const std::string& secret : m_secrets) {
        // The replacement is as long as the secret, so positions stay valid and the search can go
        // on right behind the asterisks. With the secret "abc", "-pabc" becomes "-p***".
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + secret.size()))
            text.replace(at, secret.size(), std::string(secret.size(), '*'));
    }
    return text;
}

std::string CSCCProviderDataParser::QuoteForDisplay(const std::string& arg) {
    // Quotes inside the argument are not escaped, so the result is for reading only; the process
    // itself gets the unquoted vector.
    if (!arg.empty() && arg.find_first_of(" \t\"'") == std::string::npos) return arg;
    return "\"" + arg + "\"";
}

std::string CSCCProviderDataParser::DisplayText(const std::vector<std::string>& argv) const {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty()) text += ' ';
        text += QuoteForDisplay(arg);
    }
    // Masking works on the joined text. Quoting adds characters only around an argument, so a
    // secret that holds blanks or is only part of an argument is still found.
    return MaskSecrets(text);
}

bool CSCCProviderDataParser::RunCommand(const SccToolCommand& command, SccToolRun* run) {
    SccToolRun local;
    SccToolRun& out = run != nullptr ? *run : local;
    // Resetting first keeps the values of an earlier run out of a reused object: after a failed
    // start it holds completed false and exit code -1.
    out = SccToolRun();
    ax::platform::ProcessSpec spec;
    spec.argv = m_toolCommand;
    spec.argv.insert(spec.argv.end(), command.args.begin(), command.args.end());
    spec.workingFolder = command.workingFolder;
    spec.input = command.input;
    spec.environment = m_environment;
    spec.joinErrors = m_owner == nullptr || !m_owner->KeepsErrorsApart();
    spec.timeoutMilliseconds = m_timeoutMilliseconds;
    ax::platform::ProcessOutcome outcome;
    // With no program to start, RunProcess is skipped and this value leads into the same branch as
    // a program that is not there.
    int status = -ENOENT;
    if (!spec.argv.empty() && !spec.argv[0].empty()) status = ax::platform::RunProcess(spec, &outcome);
    const std::string shown = DisplayText(spec.argv);
    if (status == -ETIMEDOUT) {
        ax::client::ShowMessage("The command \"" + shown + "\" did not finish within " +
                                    std::to_string((m_timeoutMilliseconds + 999) / 1000) +
                                    " seconds and was stopped; its output was not used.",
                                ax::client::kMbOk);
        return false;
    }
    if (status < 0 || !outcome.started) {
        // A negative status is a negated errno. When the status is not negative but the process
        // never started, there is no errno to show, so EIO takes its place.
        const int err = status < 0 ? -status : EIO;
        // Only "not found" is silenced; a reported program that fails for another reason, such as
        // missing permission, still gets a message. The set is searched by argv[0], so
        // ReportMissingProgram must be given exactly that string.
        if (err == ENOENT && ReportedPrograms().count(spec.argv.empty() ? std::string() : spec.argv[0]) != 0)
            return false;
        ax::client::ShowMessage("Unable to execute the following command \"" + shown + "\" " +
                                    StartFailureReason(err) +
                                    ". Make sure that you have permission to run command line utilities, and "
                                    "that they are configured properly.",
                                ax::client::kMbOk);
        return false;
    }
    // True means only that the tool was started and not stopped by the time-out. Callers still
    // have to look at completed and exitCode, or at Succeeded().
    out.completed = outcome.Completed();
    out.exitCode = outcome.exitCode;
    out.output = std::move(outcome.output);
    out.errors = std::move(outcome.errors);
    return true;
}

bool CSCCProviderDataParser::ReportMissingProgram(const std::string& program, const std::string& text) {
    // The insertion is test and record in one step: second is false when the program was already
    // there.
    if (!ReportedPrograms().insert(program).second) return false;
    ax::client::ShowMessage(text, ax::client::kMbOk | ax::client::kMbIconWarning);
    return true;
}

void CSCCProviderDataParser::ForgetReportedPrograms() {
    ReportedPrograms().clear();
}

bool CSCCProviderDataParser::RunTool(const std::vector<std::string>& args, SccToolRun* run) {
    SccToolCommand command;
    command.args = args;
    return RunCommand(command, run);
}

CAXString CSCCProviderDataParser::RunToolGetOutput(const std::vector<std::string>& args, bool* ran) {
    SccToolRun run;
    // The exit code is not looked at, so a tool that ends by itself with code 1 still delivers its
    // output and sets *ran to true. A caller that must tell success from failure needs RunTool and
    // the run's exitCode.
    const bool ok = RunTool(args, &run) && run.completed;
    if (ran != nullptr) *ran = ok;
    return ok ? CAXString(run.output.data(), int32_t(run.output.size())) : CAXString();
}

bool CSCCProviderDataParser::RunToolWithPrefix(const CAXString& folder, const std::vector<std::string>& args,
                                               SccToolRun* run) {
    SccToolCommand command;
    command.args = args;
    command.workingFolder = folder.GetCString();
    return RunCommand(command, run);
}

bool CSCCProviderDataParser::ReadOutputFile(const CAXString& path, CAXString& text, int32_t* bytes) {
    text.Empty();
    // O_CLOEXEC keeps this descriptor from being inherited by a program started while the file is
    // open.
    const int fd = ::open(path.GetCString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportReadError(path, errno);
        return false;
    }
    std::string data;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it before the message is built.
            const int err = errno;
            ::close(fd);
            ReportReadError(path, err);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    if (bytes != nullptr) *bytes = int32_t(data.size());
    text.Assign(data.data(), int32_t(data.size()));
    return true;
}

void CSCCProviderDataParser::ReportReadError(const CAXString& path, int err) {
    const std::string cause = ReadFailureCause(err);
    if (cause.empty()) return;
    std::string text = "An error occurred while trying to retrieve SCC provider data;" + cause;
    const size_t marker = text.find("%s");
    if (marker != std::string::npos) text.replace(marker, 2, path.GetCString());
    ax::client::ShowMessage(text, ax::client::kMbOk);
}

void CSCCProviderDataParser::SplitOutputLines(const CAXString& text, CSCCSourceFileList& list) {
    // The copy goes by length, so a zero byte in the output does not end it early.
    const std::string all(text.GetCString(), size_t(text.GetLength()));
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        // A last line without a line feed ends at the end of the text. For "a\nb" the second pass
        // has start 2 and end 3, adds "b" and sets start to 4, which ends the loop.
        if (end == std::string::npos) end = all.size();
        const std::string line = SccTrim(all.substr(start, end - start));
        if (!line.empty()) list.AddPath(CAXString(line.c_str()));
        start = end + 1;
    }
}

void CSCCProviderDataParser::SplitOutputStrings(const CAXString& text, CAXStringList& list, int32_t limit) {
    std::string all(text.GetCString(), size_t(text.GetLength()));
    // The cut may fall inside a line. The loop below drops whatever has no line feed, so no half
    // line is added: "ab\ncd\n" with limit 5 becomes "ab\ncd" and yields only "ab".
    if (limit > 0 && size_t(limit) < all.size()) all.resize(size_t(limit));
    size_t start = 0;
    for (;;) {
        const size_t end = all.find('\n', start);
        if (end == std::string::npos) break;
        const std::string line = SccTrim(all.substr(start, end - start));
        if (!line.empty()) list.AddText(line.c_str());
        start = end + 1;
    }
}
