/*
 * Runs the RCS command-line tools as child processes and turns what they print into revisions,
 * locks and history. The two rlog readers first ask RcsFileOf whether an RCS file exists, then let
 * RunRcsTool run rlog in the working file's own folder under the given login, and parse the output
 * by its line prefixes. CheckedInRevision reads text that its caller got from ci, and
 * ListRcsWorkingFiles walks the folder tree without starting a tool. The code keeps no state
 * between calls.
 */
#include "client/scc/modules/rcs_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/common/run_process.h"

namespace ax::scc {

namespace {

constexpr int kToolTimeoutMilliseconds = 120000;

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/a.c" gives "/" and "a.c", a bare "a.c" gives "." and "a.c". A path that ends in a slash gives
// an empty name, which RcsFileOf refuses.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The result is empty when the effective account has no entry either; RunRcsTool then adds no
// LOGNAME.
std::string RcsIdentity(const std::string& configuredUser) {
    if (!configuredUser.empty()) return configuredUser;
    if (const char* login = std::getenv("LOGNAME"); login != nullptr && *login != '\0') return login;
    if (const passwd* account = ::getpwuid(::geteuid())) return account->pw_name;
    return std::string();
}

std::string RcsFileOf(const std::string& workingFile) {
    const auto [folder, name] = SplitLast(workingFile);
    if (name.empty()) return std::string();
    const std::string inRcs = folder + "/RCS/" + name + ",v";
    if (IsFile(inRcs)) return inRcs;
    const std::string beside = workingFile + ",v";
    return IsFile(beside) ? beside : std::string();
}

bool RunRcsTool(const std::string& tool, const std::vector<std::string>& args, const std::string& identity,
                const std::string& folder, RcsToolRun* run, const std::string& input) {
    ax::platform::ProcessSpec spec;
    spec.argv.push_back(tool);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.workingFolder = folder;
    spec.input = input;
    spec.timeoutMilliseconds = kToolTimeoutMilliseconds;
    if (!identity.empty()) spec.environment.emplace_back("LOGNAME", identity);
    ax::platform::ProcessOutcome outcome;
    ax::platform::RunProcess(spec, &outcome);
    // ran tells that the tool came to its end, not that it succeeded, so callers test exitCode as
    // well. *run is filled in either case.
    run->ran = outcome.Completed();
    run->exitCode = outcome.exitCode;
    run->output = std::move(outcome.output);
    run->errors = std::move(outcome.errors);
    return run->ran;
}

bool ReadRcsInfo(const std::string& workingFile, const std::string& identity, RcsFileInfo* info) {
    *info = RcsFileInfo();
    if (RcsFileOf(workingFile).empty()) return false;
    const auto [folder, name] = SplitLast(workingFile);
    RcsToolRun run;
    if (!RunRcsTool("rlog", {"-h", ax::platform::PathArgument(name)}, identity, folder, &run) || run.exitCode != 0) return false;
    bool inLocks = false;
    size_t start = 0;
    const std::string& text = run.output;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("head:", 0) == 0) info->head = Trim(line.substr(5));
        if (line.rfind("locks:", 0) == 0) {
            inLocks = true;
            continue;
        }
        // Lock lines are indented by a tab: with "anna: 1.4" behind the tab the colon is at 5,
        // giving the login "anna" and the revision "1.4". The first line without a tab must end
        // the section, since rlog lists the symbolic names further down in the same form and they
        // would pass for locks.
        if (inLocks) {
            if (line.empty() || line[0] != '\t') {
                inLocks = false;
                continue;
            }
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                info->locks.emplace_back(Trim(line.substr(1, colon - 1)), Trim(line.substr(colon + 1)));
        }
    }
    return true;
}

std::string CheckedInRevision(const std::string& ciErrors) {
    // Line by line: the line before names the files, whose names may hold anything.
    size_t start = 0;
    while (start < ciErrors.size()) {
        size_t end = ciErrors.find('\n', start);
        if (end == std::string::npos) end = ciErrors.size();
        const std::string line = ciErrors.substr(start, end - start);
        start = end + 1;
        for (const char* marker : {"new revision: ", "file is unchanged; reverting to previous revision "}) {
            // A marker counts only at the start of a line. In "new revision: 1.3; previous
            // revision: 1.2" the number starts at 14 and stops at the semicolon at 17, so "1.3" is
            // returned.
            if (line.rfind(marker, 0) != 0) continue;
            const size_t from = std::strlen(marker);
            return line.substr(from, line.find_first_not_of("0123456789.", from) - from);
        }
    }
    return std::string();
}

bool ReadRcsHistory(const std::string& workingFile, const std::string& identity,
                    std::vector<RcsRevision>* revisions) {
    revisions->clear();
    if (RcsFileOf(workingFile).empty()) return false;
    const auto [folder, name] = SplitLast(workingFile);
    RcsToolRun run;
    if (!RunRcsTool("rlog", {ax::platform::PathArgument(name)}, identity, folder, &run) || run.exitCode != 0) return false;
    // Revisions follow the description, each after a line of dashes; the
    // last ends at the line of equal signs.
    const std::string dashes = "----------------------------\n";
    const std::string& text = run.output;
    size_t at = text.find(dashes);
    while (at != std::string::npos) {
        const size_t begin = at + dashes.size();
        size_t next = text.find(dashes, begin);
        const size_t equals = text.find("\n=============", begin);
        size_t end = next;
        // The line of equal signs closes the last entry when it comes before the next dashes or no
        // dashes follow; next is then set to npos to end the loop. Without such a line the entry
        // runs to the end of the text.
        if (end == std::string::npos || (equals != std::string::npos && equals < end)) {
            end = equals == std::string::npos ? text.size() : equals + 1;
            next = std::string::npos;
        }
        const std::string entry = text.substr(begin, end - begin);
        RcsRevision revision;
        const size_t firstLine = entry.find('\n');
        const std::string head = entry.substr(0, firstLine);
        // A piece that does not begin with "revision " is passed over. The number stops at the
        // first blank or tab, which keeps out a "locked by: anna;" behind it.
        if (head.rfind("revision ", 0) == 0) {
            revision.revision = Trim(head.substr(9, head.find_first_of(" \t", 9) - 9));
            const size_t secondLine = firstLine == std::string::npos ? std::string::npos : entry.find('\n', firstLine + 1);
            const std::string details =
                firstLine == std::string::npos ? std::string() : entry.substr(firstLine + 1, secondLine - firstLine - 1);
            // The second line holds "key: value;" pairs; a value runs from its key to the next
            // semicolon, and a missing key gives an empty text.
            auto field = [&details](const char* key) {
                const size_t k = details.find(key);
                if (k == std::string::npos) return std::string();
                const size_t from = k + std::strlen(key);
                return Trim(details.substr(from, details.find(';', from) - from));
            };
            revision.date = field("date:");
            revision.author = field("author:");
            revision.state = field("state:");
            std::string log = secondLine == std::string::npos ? std::string() : entry.substr(secondLine + 1);
            // "branches:" lines belong to the header of the entry.
            if (log.rfind("branches:", 0) == 0) log = log.substr(std::min(log.size(), log.find('\n') + 1));
            revision.log = Trim(log);
            revisions->push_back(std::move(revision));
        }
        at = next;
    }
    return true;
}

std::vector<std::string> ListRcsWorkingFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        const std::string name = entry.path().filename().string();
        // At least three characters, so that a file named just ",v" yields no empty working name.
        if (name.size() < 3 || name.compare(name.size() - 2, 2, ",v") != 0) continue;
        if (!entry.is_regular_file(error)) continue;
        fs::path working = entry.path().parent_path();
        // /p/RCS/a.c,v stands for /p/a.c, just as /p/a.c,v does.
        if (working.filename() == "RCS") working = working.parent_path();
        files.push_back((working / name.substr(0, name.size() - 2)).string());
    }
    std::sort(files.begin(), files.end());
    // A file with RCS files in both places was added twice; unique drops only neighbours, hence
    // the sort before it.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

}  // namespace ax::scc
