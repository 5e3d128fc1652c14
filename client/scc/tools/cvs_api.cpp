#include "client/scc/tools/cvs_api.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_string_list.h"
#include "platform/common/run_process.h"

namespace {

const char kSeparatorLine[] = "----------------------------";

bool ContainsNoCase(const std::string& text, const char* part) {
    return ::strcasestr(text.c_str(), part) != nullptr;
}

// The file's path below the working folder: the folder is taken off the
// front only where a "/" follows it, so that its text recurring further in
// ("/src/lib/src/x.c" below "/src": "lib/src/x.c") stays, and a folder that
// only begins the name of another ("/src" of "/srcx/a.c") is none of the
// file's. False when the file does not lie below the folder. The paths are
// this machine's: a "\" is a character of a name, never a separator.
bool RelativePath(const std::string& path, std::string folder, std::string* rel) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    size_t start = folder.size();
    if (folder != "/") {
        if (path[start] != '/') return false;
        ++start;
    }
    while (start < path.size() && path[start] == '/') ++start;
    if (start >= path.size()) return false;
    *rel = path.substr(start);
    return true;
}

// "log" of one file of the folder the command runs in; as cvs's argument, so
// a name such as "-l" is a file and never an option.
std::vector<std::string> LogOf(const CAXString& name) {
    return {"log", ax::platform::PathArgument(name.GetCString())};
}

std::string TextOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A revision number's fields ("1.1.2.1": 1, 1, 2, 1); empty when it is none.
std::vector<long> RevisionFields(const std::string& revision) {
    std::vector<long> fields;
    size_t at = 0;
    while (at < revision.size()) {
        size_t end = at;
        while (end < revision.size() && std::isdigit(static_cast<unsigned char>(revision[end]))) ++end;
        if (end == at || end - at > 9) return {};
        fields.push_back(std::stol(revision.substr(at, end - at)));
        if (end == revision.size()) break;
        if (revision[end] != '.') return {};
        at = end + 1;
        if (at == revision.size()) return {};
    }
    return fields;
}

std::string RevisionText(const std::vector<long>& fields) {
    std::string text;
    for (long field : fields) text += (text.empty() ? "" : ".") + std::to_string(field);
    return text;
}

// One file of "cvs log": its tags and the state and date of each of its
// revisions.
struct CvsFileLog {
    std::string name;  // as "Working file:" gives it, below the folder cvs ran in
    std::string head;
    std::string defaultBranch;
    std::map<std::string, std::string> tags;    // tag -> revision or branch number
    std::map<std::string, std::string> states;  // revision -> state
    std::map<std::string, std::string> dates;   // revision -> CvsDate of its date
};

// A date as the fourteen digits YYYYMMDDhhmmss (UTC), which compare as
// texts: from the log's "2024-05-01 12:00:00 +0000" or "2024/05/01
// 12:00:00", and from a sticky date "2024.05.01.12.00.00" (a two-digit year
// is one of the 1900s, as RCS wrote them). Empty when it is none.
std::string CvsDate(const std::string& text) {
    std::vector<long> numbers;
    size_t at = 0;
    while (numbers.size() < 6 && at < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end - at > 4) return {};
        numbers.push_back(std::stol(text.substr(at, end - at)));
        at = end;
    }
    if (numbers.size() != 6) return {};
    if (numbers[0] < 100) numbers[0] += 1900;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04ld%02ld%02ld%02ld%02ld%02ld", numbers[0], numbers[1], numbers[2],
                  numbers[3], numbers[4], numbers[5]);
    return digits;
}

// The revision of the file that a branch number ("1.1.1.1.2") holds: its
// newest revision, or the one it sprouted from while it has none. Empty
// when the number is no branch's.
std::string LatestOnBranch(const CvsFileLog& file, const std::vector<long>& branch) {
    if (branch.size() < 3 || branch.size() % 2 == 0) return {};
    long newest = -1;
    for (const auto& [revision, state] : file.states) {
        const std::vector<long> fields = RevisionFields(revision);
        if (fields.size() == branch.size() + 1 && std::equal(branch.begin(), branch.end(), fields.begin()))
            newest = std::max(newest, fields.back());
    }
    std::vector<long> chosen(branch);
    if (newest >= 0)
        chosen.push_back(newest);
    else
        chosen.pop_back();
    return RevisionText(chosen);
}

// The newest revision on a branch (a branch number: "1.1.1") dated at or
// before the date; the revision it sprouted from when none is and that one
// is; else empty.
std::string DatedOnBranch(const CvsFileLog& file, const std::vector<long>& branch, const std::string& date) {
    if (branch.size() < 3 || branch.size() % 2 == 0) return {};
    long newest = -1;
    for (const auto& [revision, when] : file.dates) {
        const std::vector<long> fields = RevisionFields(revision);
        if (fields.size() == branch.size() + 1 && std::equal(branch.begin(), branch.end(), fields.begin()) &&
            when <= date)
            newest = std::max(newest, fields.back());
    }
    std::vector<long> chosen(branch);
    if (newest >= 0) {
        chosen.push_back(newest);
        return RevisionText(chosen);
    }
    chosen.pop_back();
    const auto point = file.dates.find(RevisionText(chosen));
    return point != file.dates.end() && point->second <= date ? point->first : std::string();
}

// The revision a sticky date (CvsDate) selects, as cvs chooses it: on the
// file's default branch first when it has one; else the trunk's newest
// revision of that date, where a 1.1 that came with a vendor import gives
// way to the vendor branch's revision of that date. Empty when the file had
// no revision then.
std::string RevisionAtDate(const CvsFileLog& file, const std::string& date) {
    if (!file.defaultBranch.empty()) {
        const std::string onDefault = DatedOnBranch(file, RevisionFields(file.defaultBranch), date);
        if (!onDefault.empty()) return onDefault;
    }
    std::string trunk;
    std::vector<long> newest;
    for (const auto& [revision, when] : file.dates) {
        const std::vector<long> fields = RevisionFields(revision);
        if (fields.size() == 2 && when <= date && fields > newest) {
            newest = fields;
            trunk = revision;
        }
    }
    if (!trunk.empty() && trunk != "1.1") return trunk;
    if (trunk == "1.1") {
        const auto vendor = file.dates.find("1.1.1.1");
        if (vendor == file.dates.end() || vendor->second != file.dates.at("1.1")) return trunk;
    }
    const std::string onVendor = DatedOnBranch(file, {1, 1, 1}, date);
    return onVendor.empty() ? trunk : onVendor;
}

// What a working copy sticks to for a file: a tag or branch ("T" or "N"
// and its name), a date ("D" and the date), or nothing (the trunk, or the
// file's default branch).
struct CvsSticky {
    char kind = 0;  // 'T', 'D' or 0
    std::string value;
};

// A sticky tag or date as CVS/Tag and the entries of CVS/Entries write it.
CvsSticky ParseSticky(const std::string& text) {
    CvsSticky sticky;
    if (text.size() < 2) return sticky;
    if (text[0] == 'T' || text[0] == 'N') {
        sticky.kind = 'T';
        sticky.value = text.substr(1);
    } else if (text[0] == 'D') {
        sticky.value = CvsDate(text.substr(1));
        if (!sticky.value.empty()) sticky.kind = 'D';
    }
    return sticky;
}

// The revision that a working folder with that sticky tag (empty: none)
// holds of the file; empty when it holds none.
std::string RevisionForTag(const CvsFileLog& file, const std::string& tag) {
    if (tag.empty()) {
        if (!file.defaultBranch.empty()) return LatestOnBranch(file, RevisionFields(file.defaultBranch));
        return file.head;
    }
    const auto found = file.tags.find(tag);
    if (found == file.tags.end()) return {};
    std::vector<long> fields = RevisionFields(found->second);
    if (fields.empty()) return {};
    // A branch tag: "x.y.0.n" names branch "x.y.n"; a vendor branch is named
    // by its own odd number.
    if (fields.size() >= 4 && fields.size() % 2 == 0 && fields[fields.size() - 2] == 0) {
        fields.erase(fields.end() - 2);
        return LatestOnBranch(file, fields);
    }
    if (fields.size() % 2 == 1) return LatestOnBranch(file, fields);
    return found->second;
}

std::string FieldAfter(const std::string& block, const std::string& label) {
    const size_t at = block.find("\n" + label);
    if (at == std::string::npos) return {};
    const size_t start = at + 1 + label.size();
    return SccTrim(block.substr(start, block.find('\n', start) - start));
}

CvsFileLog ParseFileLog(const std::string& block) {
    CvsFileLog file;
    const std::string marker = "Working file:";
    const size_t at = block.find(marker);
    const size_t head = block.find("\nhead:", at);
    if (at == std::string::npos || head == std::string::npos) return file;
    file.name = SccTrim(block.substr(at + marker.size(), head - at - marker.size()));
    const std::string header = block.substr(head);
    file.head = FieldAfter(header, "head:");
    file.defaultBranch = FieldAfter(header, "branch:");
    size_t line = header.find("\nsymbolic names:\n");
    if (line != std::string::npos) {
        line = header.find('\n', line + 1) + 1;
        while (line < header.size() && header[line] == '\t') {
            const size_t end = header.find('\n', line);
            const std::string entry = header.substr(line + 1, end == std::string::npos ? std::string::npos : end - line - 1);
            const size_t colon = entry.rfind(": ");
            if (colon != std::string::npos) file.tags[entry.substr(0, colon)] = SccTrim(entry.substr(colon + 2));
            if (end == std::string::npos) break;
            line = end + 1;
        }
    }
    const std::string revisionMark = std::string(kSeparatorLine) + "\nrevision ";
    for (size_t r = header.find(revisionMark); r != std::string::npos; r = header.find(revisionMark, r + 1)) {
        const size_t start = r + revisionMark.size();
        size_t end = start;
        while (end < header.size() && (std::isdigit(static_cast<unsigned char>(header[end])) || header[end] == '.')) ++end;
        const std::string revision = header.substr(start, end - start);
        const size_t date = header.find("\ndate: ", end);
        if (revision.empty() || date == std::string::npos) continue;
        const size_t dateEnd = header.find('\n', date + 1);
        const std::string dateLine = header.substr(date + 1, dateEnd == std::string::npos ? std::string::npos : dateEnd - date - 1);
        const size_t state = dateLine.find("state: ");
        if (state == std::string::npos) continue;
        const size_t semicolon = dateLine.find(';', state);
        file.states[revision] = SccTrim(dateLine.substr(state + 7, semicolon == std::string::npos ? std::string::npos : semicolon - state - 7));
        // "date: 2024-05-01 12:00:00 +0000;" up to its semicolon.
        file.dates[revision] = CvsDate(dateLine.substr(6, dateLine.find(';') - 6));
    }
    return file;
}

// What a working folder sticks to: its CVS/Tag for files it has no entry
// of (new ones), and each entry of CVS/Entries (with what CVS/Entries.Log
// adds or removes since) for its own file, whose sticky tag or date
// ("/name/revision/time/options/Ttag" or ".../Ddate") may differ from the
// folder's ("cvs update -r br file"; an empty one is the trunk).
struct CvsFolderSticky {
    CvsSticky folder;
    std::map<std::string, CvsSticky> entries;

    const CvsSticky& For(const std::string& name) const {
        const auto entry = entries.find(name);
        return entry != entries.end() ? entry->second : folder;
    }
};

CvsFolderSticky StickyOf(const std::string& folder) {
    CvsFolderSticky sticky;
    std::string tag = TextOfFile(folder + "/CVS/Tag");
    tag.erase(std::min(tag.size(), tag.find_first_of("\r\n")));
    sticky.folder = ParseSticky(tag);
    const auto apply = [&sticky](const std::string& line, bool remove) {
        // "/name/revision/time/options/tagdate"; a name holds no "/".
        if (line.size() < 2 || line[0] != '/') return;
        std::vector<std::string> fields;
        size_t at = 1;
        for (size_t slash; (slash = line.find('/', at)) != std::string::npos; at = slash + 1)
            fields.push_back(line.substr(at, slash - at));
        fields.push_back(line.substr(at));
        if (fields.size() < 5 || fields[0].empty()) return;
        if (remove)
            sticky.entries.erase(fields[0]);
        else
            sticky.entries[fields[0]] = ParseSticky(fields[4]);
    };
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(std::move(line));
            start = end + 1;
        }
        return out;
    };
    for (const std::string& line : lines(TextOfFile(folder + "/CVS/Entries"))) apply(line, false);
    for (const std::string& line : lines(TextOfFile(folder + "/CVS/Entries.Log")))
        if (line.size() > 2 && (line[0] == 'A' || line[0] == 'R') && line[1] == ' ') apply(line.substr(2), line[0] == 'R');
    return sticky;
}

}  // namespace

std::vector<std::string> CvsLiveFiles(const std::string& log, const std::string& folder) {
    std::vector<std::string> names;
    std::map<std::string, CvsFolderSticky> stickyOfFolder;
    const std::string end = "\n=============================================================================";
    size_t start = 0;
    while (start < log.size()) {
        size_t stop = log.find(end, start);
        if (stop == std::string::npos) stop = log.size();
        const CvsFileLog file = ParseFileLog(log.substr(start, stop - start));
        start = stop + end.size();
        if (file.name.empty()) continue;
        const size_t slash = file.name.rfind('/');
        const std::string sub = slash == std::string::npos ? std::string() : file.name.substr(0, slash);
        auto known = stickyOfFolder.find(sub);
        if (known == stickyOfFolder.end())
            known = stickyOfFolder.emplace(sub, StickyOf(sub.empty() ? folder : folder + "/" + sub)).first;
        const CvsSticky& sticky = known->second.For(slash == std::string::npos ? file.name : file.name.substr(slash + 1));
        const std::string revision = sticky.kind == 'D' ? RevisionAtDate(file, sticky.value)
                                                        : RevisionForTag(file, sticky.value);
        const auto state = file.states.find(revision);
        if (revision.empty() || state == file.states.end() || state->second == "dead") continue;
        names.push_back(file.name);
    }
    return names;
}

namespace {

// Whether every file "cvs commit" reports it changed ("REPOSITORY-FILE,v  <--
// ARGUMENT") is the one of the working file: the RCS file of its folder's
// repository folder (CVS/Repository, relative to the root or absolute)
// with its name, or the same name in that folder's Attic, where cvs keeps a
// file that is dead on the trunk but alive on a branch, whatever the path cvs
// was given.
bool CommittedOnly(const std::string& output, const std::string& workingFile) {
    CAXString folder, name;
    SplitFilename3(CAXString(workingFile.c_str()), folder, name);
    std::string repository = TextOfFile(std::string(folder.GetCString()) + "/CVS/Repository");
    while (!repository.empty() && (repository.back() == '\n' || repository.back() == '\r' || repository.back() == '/'))
        repository.pop_back();
    if (repository == ".") repository.clear();
    const bool absolute = !repository.empty() && repository[0] == '/';
    // Without the folder's record, the file's name at least must match.
    const std::string prefix = repository.empty() ? std::string() : repository + "/";
    const std::string own = prefix + name.GetCString() + ",v";
    const std::string attic = prefix + "Attic/" + name.GetCString() + ",v";
    const auto names = [absolute](const std::string& changed, const std::string& file) {
        if (absolute) return changed == file;
        return changed.size() > file.size() &&
               changed.compare(changed.size() - file.size(), file.size(), file) == 0 &&
               changed[changed.size() - file.size() - 1] == '/';
    };
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const size_t arrow = line.find(",v  <--  ");
        if (arrow == std::string::npos) continue;
        const std::string changed = line.substr(0, arrow + 2);
        if (!names(changed, own) && !names(changed, attic)) return false;
    }
    return true;
}

void CopyResult(const SCCIResult& from, SCCIResult* to) {
    if (to != nullptr) *to = from;
}

// Code N: result code and provider code N, message from the code's text.
void SetCode(SCCIResult* result, int32_t code) {
    SCCIResult::SetResult(result, code, code, CAXString(), "");
}

// Code 122 with a message of its own.
void SetOwnMessage(SCCIResult* result, const std::string& message) {
    SetCode(result, 122);
    SCCIResult::SetMessage(result, CAXString(message.c_str()));
}

}  // namespace

// ---------------------------------------------------------------- parser

CSCCCvsDataParser::CSCCCvsDataParser(CAXSCCProviderApi* owner) : CSCCProviderDataParser({"cvs"}, owner) {}

CAXString CSCCCvsDataParser::ExtractRepositoryRevision(const CAXString& status) const {
    const std::string text = status.GetCString();
    const char marker[] = "Repository revision:";
    const size_t at = text.find(marker);
    if (at == std::string::npos) return CAXString();
    size_t begin = at + sizeof marker - 1;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    size_t end = begin;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.'))
        ++end;
    // "No revision control file" and the like name no revision.
    if (end == begin || (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))))
        return CAXString();
    return CAXString(text.substr(begin, end - begin).c_str());
}

// ---------------------------------------------------------------- wrapper

CAXCvsApi::CAXCvsApi(const CAXString& root, const CAXString& userName, const CAXString& password)
    : m_root(root), m_userName(userName), m_password(password), m_parser(std::make_unique<CSCCCvsDataParser>(this)) {}

CAXCvsApi::~CAXCvsApi() = default;

bool CAXCvsApi::IsPserver() const {
    return std::string(m_root.GetCString()).find("pserver:") != std::string::npos;
}

std::string CAXCvsApi::RootWithoutPassword(std::string* passwordInRoot) const {
    std::string root = m_root.GetCString();
    if (passwordInRoot != nullptr) passwordInRoot->clear();
    const size_t at = root.find('@');
    if (root.empty() || root[0] != ':' || at == std::string::npos) return root;
    const size_t method = root.find(':', 1);
    if (method == std::string::npos || method > at) return root;
    const size_t colon = root.find(':', method + 1);
    if (colon == std::string::npos || colon > at) return root;
    if (passwordInRoot != nullptr) *passwordInRoot = root.substr(colon + 1, at - colon - 1);
    return root.erase(colon, at - colon);
}

std::vector<std::string> CAXCvsApi::BuildRootOption() const {
    return {"-d", RootWithoutPassword(nullptr)};
}

bool CAXCvsApi::RunInFolder(const std::string& folder, std::vector<std::string> args, SccToolRun* run) {
    std::vector<std::string> all = BuildRootOption();
    all.insert(all.end(), args.begin(), args.end());
    return m_parser->RunToolWithPrefix(CAXString(folder.c_str()), all, run);
}

void CAXCvsApi::LookupWorkingFolder(const CAXString*, CAXString& folder, int32_t) {
    folder.Empty();
}

bool CAXCvsApi::GetLockedBy(const CAXString&, CAXString& user, int32_t) {
    user.Empty();
    return true;
}

bool CAXCvsApi::Login(SCCIResult* result) {
    if (!IsPserver()) return true;
    std::string rootPassword;
    const std::string root = RootWithoutPassword(&rootPassword);
    const std::string password = m_password.IsEmpty() ? rootPassword : m_password.GetCString();
    m_passwordStore = std::make_unique<ax::platform::PrivateFolder>("ax_cvs");
    if (m_passwordStore->Path().empty()) {
        m_passwordStore.reset();
        SCCIResult::SetResult(result, 2, 0, CAXString(), "");
        return false;
    }
    m_parser->SetEnvironment("CVS_PASSFILE", m_passwordStore->PathOf("cvspass"));
    SccToolCommand command;
    command.args = {"-d", root, "login"};
    command.input = password + "\n";
    SccToolRun run;
    const bool ok = m_parser->RunCommand(command, &run) && CheckResult(run, result);
    if (!ok) {
        m_parser->SetEnvironment("CVS_PASSFILE", "");
        m_passwordStore.reset();
    }
    return ok;
}

bool CAXCvsApi::Logout() {
    if (!IsPserver()) return true;
    bool ok = true;
    if (m_passwordStore) {
        SccToolRun run;
        SCCIResult dropped;
        ok = RunInFolder(std::string(), {"logout"}, &run) && CheckResult(run, &dropped);
    }
    m_parser->SetEnvironment("CVS_PASSFILE", "");
    m_passwordStore.reset();
    return ok;
}

int CAXCvsApi::ContainsKnownError(const std::string& text) {
    // Row numbers as the error table counts them; a row matches when the
    // text holds any of its texts (row 7: both), letter case ignored.
    struct Row {
        int row;
        bool needsAll;
        std::vector<const char*> texts;
    };
    static const std::vector<Row> rows = {
        {1, false, {"checkout: cannot find module", "commit: nothing known about"}},
        {2, false, {": unknown method in CVSroot"}},
        {3, false, {"CVSROOT: No such file or directory", "non-existent repository", "Unknown Host"}},
        {4, false, {": no such repository", ": bad CVSroot"}},
        {5, false, {"authorization failed:"}},
        {6, false, {": no such user"}},
        {7, true, {"absolute pathname", "illegal for server"}},
        {8, false, {"rcsmerge: warning: conflicts during merge"}},
        {9, false, {"could not chdir to"}},
        {10, false, {"there is no version here; run 'cvs checkout' first"}},
        {11, false, {"*PANIC* administration files missing"}},
        {12, false, {"Up-to-date check failed"}},
        {13, false, {"had a conflict and has not been modified"}},
        {14,
         false,
         {"'-d' is not recognized as an internal or external command, operable program or batch file.",
          "is not recognized as an internal or external command"}},
        {15, false, {"Connection refused"}},
        {16, false, {"Administrator: Impersonation failed - configuration error.  Contact your System Administrator."}},
        {17, false, {"Cannot check out files into the repository itself"}},
        {18, false, {": \"commit\" requires write access to the repository"}},
        {19,
         false,
         {"cvs [checkout aborted]: must specify at least one module or directory", ": nothing known about",
          ": No such file or directory"}},
        {20, false, {"Unknown command:"}},
    };
    for (const Row& r : rows) {
        size_t found = 0;
        for (const char* part : r.texts) found += ContainsNoCase(text, part) ? 1 : 0;
        if (r.needsAll ? found == r.texts.size() : found > 0) return r.row;
    }
    return 0;
}

bool CAXCvsApi::CheckResult(const SccToolRun& run, SCCIResult* result) {
    if (run.Succeeded()) return true;
    std::string text = SccTrim(run.errors).empty() ? run.output : run.errors;
    if (SccTrim(text).empty())
        text = run.completed ? "cvs ended with exit status " + std::to_string(run.exitCode)
                             : std::string("cvs was ended by a signal");
    switch (ContainsKnownError(text)) {
    case 1: SetCode(result, 32); break;
    case 2: SetOwnMessage(result, "Connection failed because of unknown authentication method."); break;
    case 3:
    case 4: SetCode(result, 105); break;
    case 5: SetCode(result, 107); break;
    case 6: SetCode(result, 106); break;
    case 7: SetCode(result, 123); break;
    case 8:
    case 13: SetCode(result, 63); break;
    case 9:
        SetOwnMessage(result,
                      "The repository root path you have given is not valid. This path should point to the local "
                      "path that corresponds to the CVS repository root.");
        break;
    case 10:
        SetOwnMessage(result,
                      "There are no CVS versions at the given path. You must run 'cvs checkout' on the repository "
                      "before using any of the integration features.");
        break;
    case 11:
        SetOwnMessage(result,
                      "Administration files are missing! Make sure that you have done a 'cvs checkout' on the "
                      "repository files, and that CVS is setup correctly.");
        break;
    case 12: SetCode(result, 65); break;
    case 14:
        SetOwnMessage(result,
                      "Cannot locate a copy of cvs.exe. Please make sure the executable is on your computer, and "
                      "can be found in the path settings.");
        break;
    case 15:
    case 16: SetCode(result, 110); break;
    case 17:
        SetOwnMessage(result,
                      "Unable to checkout files to the repository itself. Make sure that your CVS server is setup "
                      "correctly and that you have correctly configured the CVS integration.");
        break;
    case 18: SetCode(result, 66); break;
    case 19: SetCode(result, 35); break;
    case 20: SetOwnMessage(result, "The CVS command was unable to be executed because of improper command syntax."); break;
    default: SetOwnMessage(result, "CVS error encountered: " + SccTrim(text)); break;
    }
    return false;
}

// ---------------------------------------------------------------- operations

bool CAXCvsApi::ListFiles(const CAXString& folder, CSCCSourceFileList& files, SCCIResult* result) {
    SCCIResult local;
    if (folder.IsEmpty() || !Login(&local)) {
        CopyResult(local, result);
        return false;
    }
    const std::string base = folder.GetCString();
    SccToolRun run;
    // The whole log, tags and every revision's date and state: each file is
    // listed as the working copy's sticky tag, branch or date holds it,
    // which "-r" (the trunk's head) does not tell.
    const bool ok = RunInFolder(base, {"log"}, &run) && CheckResult(run, &local);
    CopyResult(local, result);
    if (ok) {
        std::string path = base;
        if (path.back() != '/') path += '/';
        for (const std::string& name : CvsLiveFiles(run.output, base)) files.AddPath(CAXString((path + name).c_str()));
    }
    Logout();
    return ok;
}

bool CAXCvsApi::GetFileRevision(const CAXString& path, CAXString& revision) {
    revision.Empty();
    SCCIResult local;
    if (path.IsEmpty() || !Login(&local)) return false;
    CAXString folder, name;
    SplitFilename3(path, folder, name);
    SccToolRun run;
    if (RunInFolder(folder.GetCString(), {"status", ax::platform::PathArgument(name.GetCString())}, &run) &&
        CheckResult(run, &local) && local.m_code == 0)
        revision = m_parser->ExtractRepositoryRevision(CAXString(run.output.c_str()));
    Logout();
    return !revision.IsEmpty();
}

bool CAXCvsApi::GetFileHistory(const CAXString& path, CAXStringList& revisions, CAXStringList& users,
                               CAXStringList& dates, CAXStringList&, CAXStringList& comments, SCCIResult* result) {
    SCCIResult local;
    if (path.IsEmpty() || !m_parser || !Login(&local)) {
        CopyResult(local, result);
        return false;
    }
    CAXString folder, name;
    SplitFilename3(path, folder, name);
    SccToolRun run;
    bool answer = false;
    if (RunInFolder(folder.GetCString(), LogOf(name), &run) && CheckResult(run, &local) &&
        local.m_code == 0) {
        answer = true;
        std::string text = run.output;
        const size_t first = text.find(kSeparatorLine);
        text = first == std::string::npos ? std::string() : text.substr(first);
        const size_t separatorLength = sizeof kSeparatorLine - 1;
        size_t n = 0;
        bool last = text.empty();
        while (!last) {
            size_t p = text.find(kSeparatorLine, n + separatorLength);
            if (p == std::string::npos) {
                p = text.find("\n=====", n);
                if (p == std::string::npos) p = text.size();
                last = true;
            }
            // A part between two markers counts only inside this entry.
            auto part = [&](const char* from, const char* to, size_t searchFrom, size_t* endOut) {
                const size_t a = text.find(from, searchFrom);
                if (a == std::string::npos || a <= n || a >= p) return std::string();
                const size_t begin = a + std::string(from).size();
                const size_t b = text.find(to, begin);
                if (b == std::string::npos || b >= p) return std::string();
                if (endOut != nullptr) *endOut = b;
                return SccTrim(text.substr(begin, b - begin));
            };
            size_t revisionEnd = n;
            const std::string revision = part("revision", "date:", n, &revisionEnd);
            const size_t dateAt = text.find("date:", n);
            const std::string date = dateAt != std::string::npos && dateAt < p ? part("date:", ";", n, nullptr)
                                                                               : std::string();
            size_t authorEnd = std::string::npos;
            const std::string author = part("author:", ";", n, &authorEnd);
            revisions.AddText(revision.c_str());
            dates.AddText(date.c_str());
            users.AddText(author.c_str());
            // The comment follows the "branches:" line when there is one after
            // the author, else the author's line.
            std::string comment;
            if (authorEnd != std::string::npos) {
                size_t from = text.find('\n', authorEnd);
                const size_t branches = text.find("branches:", authorEnd);
                if (branches != std::string::npos && branches < p) from = text.find('\n', branches);
                if (from != std::string::npos && from < p) comment = SccTrim(text.substr(from + 1, p - from - 1));
            }
            comments.AddText(comment.c_str());
            n = p;
        }
    }
    CopyResult(local, result);
    Logout();
    return answer;
}

bool CAXCvsApi::RunOnFile(const CAXString& path, const CAXString& workingFolder, std::vector<std::string> args,
                          SCCIResult* result, SccToolRun* finished) {
    const std::string folder = workingFolder.GetCString();
    std::string rel;
    if (!path.IsEmpty() && !RelativePath(path.GetCString(), folder, &rel)) {
        // cvs would act on some other file of the folder, or on none.
        SCCIResult::SetResult(result, 33, 33, CAXString(), "");
        return false;
    }
    SCCIResult local;
    if (path.IsEmpty() || !Login(&local)) {
        CopyResult(local, result);
        return false;
    }
    args.push_back(ax::platform::PathArgument(rel));
    SccToolRun run;
    const bool ok = RunInFolder(folder, std::move(args), &run) && CheckResult(run, &local);
    CopyResult(local, result);
    Logout();
    if (finished != nullptr) *finished = std::move(run);
    return ok;
}

bool CAXCvsApi::GetFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) {
    return RunOnFile(path, workingFolder, {"update", "-C"}, result);
}

bool CAXCvsApi::CheckinFile(const CAXString& path, const CAXString& workingFolder, const CAXString& comment,
                            CAXString&, SCCIResult* result) {
    SccToolRun run;
    if (!RunOnFile(path, workingFolder, {"commit", "-m", comment.GetCString()}, result, &run)) return false;
    if (CommittedOnly(run.output, path.GetCString())) return true;
    // Committed, but not the file chosen: the user must hear of it.
    SetOwnMessage(result, "CVS error encountered: " + SccTrim(run.output));
    return false;
}

bool CAXCvsApi::IsFileModified(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) {
    SCCIResult local;
    if (path.IsEmpty() || !Login(&local)) {
        CopyResult(local, result);
        return false;
    }
    const std::string folder = workingFolder.GetCString();
    std::string rel;
    SccToolRun run;
    bool modified = false;
    if (RelativePath(path.GetCString(), folder, &rel) && RunInFolder(folder, {"diff", ax::platform::PathArgument(rel)}, &run)) {
        // diff ends with 1 when it found differences; the log header tells
        // them from an error.
        if (run.completed && run.exitCode == 1 && run.output.find("RCS file:") != std::string::npos)
            modified = true;
        else if (CheckResult(run, &local))
            modified = run.output.find("RCS file:") != std::string::npos;
    }
    Logout();
    return modified;
}

bool CAXCvsApi::VerifyRepository(SCCIResult* result) {
    if (m_root.IsEmpty()) return false;
    if (IsPserver()) {
        const bool ok = Login(result);
        if (ok) Logout();
        return ok;
    }
    SccToolRun run;
    if (!RunInFolder(std::string(), {"history"}, &run)) return false;
    // A repository that has recorded nothing yet answers that its history
    // file is empty: it is there all the same.
    const std::string said = run.errors + run.output;
    if (run.completed && said.find("history file") != std::string::npos && said.find("is empty") != std::string::npos)
        return true;
    return CheckResult(run, result);
}
