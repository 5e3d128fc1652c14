/*
 * Drives the SourceOffSite command-line tool soscmd to list projects and files, move files in and
 * out, and read versions, locks and history. Most operations build an argument list that begins
 * with the command name, run it through the parser and have the output scanned for known error
 * phrases, because failures are recognized by text as well as by exit code. Error texts and server
 * statuses are translated into the client's own result codes. Listing the project tree also reads
 * the tool's cache of working folders into the map, and whether that cache could be read decides
 * how later lookups and file commands behave.
 */
#include "client/scc/tools/sos_api.h"

#include <cstdlib>
#include <string>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "platform/registry/registry.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;

const char kSosKey[] = "Software\\SourceOffSite\\SourceOffSite";
// Used with code 118 when neither the server nor the tool supplies a text of its own.
const char kUnknownError[] = "An unknown error occurred while trying to perform the requested operation.";

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Project and file name of a "$/" file path.
void SplitSosPath(const std::string& path, std::string* project, std::string* name) {
    // "$/proj/a.c" gives the project "$/proj" and the name "a.c"; a path without a separator is
    // all name.
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos) {
        *project = std::string();
        *name = path;
    } else {
        *project = path.substr(0, at);
        *name = path.substr(at + 1);
    }
    // Cutting "$/a.c" at its separator leaves "$", but the root project is written "$/".
    if (*project == "$") *project = "$/";
}

// The lines of a text; a last line without a line feed counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines in the middle are kept, because callers step through fixed-size records and
    // would lose their place if one were dropped. A final line feed adds no extra empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads the number between two positions, where an end of npos means the rest of the text. Leading
// blanks are skipped and reading stops at the first character that is no digit; without digits the
// answer is 0.
int32_t NumberAt(const std::string& text, size_t start, size_t end) {
    if (start >= text.size()) return 0;
    return int32_t(std::strtol(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str(),
                               nullptr, 10));
}

// The same value is handed over as both codes of the result, with no message text.
void SetSosCode(SCCIResult* result, int32_t code) {
    SCCIResult::SetResult(result, code, code, CAXString(), "");
}

void SetCodeWithMessage(SCCIResult* result, int32_t code, const std::string& message) {
    SetSosCode(result, code);
    SCCIResult::SetMessage(result, CAXString(message.c_str()));
}

}  // namespace

// ---------------------------------------------------------------- parser

CSCCSosDataParser::CSCCSosDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner)
    : CSCCProviderDataParser(std::move(toolCommand), owner) {}

std::string CSCCSosDataParser::DisplayText(const std::vector<std::string>& argv) const {
    // The masking works on a copy, so the arguments given to the tool keep the real password. The
    // value after "-password" is replaced by as many asterisks as it has characters.
    std::vector<std::string> shown = argv;
    for (size_t i = 0; i + 1 < shown.size(); ++i)
        if (shown[i] == "-password") shown[i + 1] = std::string(shown[i + 1].size(), '*');
    return CSCCProviderDataParser::DisplayText(shown);
}

// The output is passed on unjudged; CheckOutput does the scan in the wrapper. *ran must be read
// first, because a run that did not complete gives an empty text, which CheckOutput would take for
// success.
CAXString CSCCSosDataParser::RunToolWithErrorScan(const std::vector<std::string>& args, bool* ran, int* exitCode) {
    SccToolRun run;
    const bool completed = RunTool(args, &run) && run.completed;
    if (ran != nullptr) *ran = completed;
    if (exitCode != nullptr) *exitCode = run.exitCode;
    return completed ? CAXString(run.output.data(), int32_t(run.output.size())) : CAXString();
}

// Finds the cached folder text in two steps: "index.sos" in the server's folder names a cache file
// for the database, and that file is then read. The text is emptied first, so a failure never
// leaves old content in it.
bool CSCCSosDataParser::ReadWorkingFolderCache(const CAXString& host, const CAXString& database,
                                               const CAXString& cacheFolder, CAXString& text) {
    text.Empty();
    if (host.IsEmpty() || database.IsEmpty()) return false;
    // A dotted address names its folder by its four parts, each three digits.
    std::string hostFolder = host.GetCString();
    const size_t dot = hostFolder.find('.');
    const std::string firstPart = hostFolder.substr(0, dot);
    // Up to three digits before the first dot mark a numeric address. Each part is then filled
    // with zeros, so "7" becomes "007", and the parts are joined without dots. Other host names
    // are used as they stand.
    if (!firstPart.empty() && firstPart.size() <= 3 && firstPart.find_first_not_of("0123456789") == std::string::npos) {
        std::string joined;
        size_t start = 0;
        for (int part = 0; part < 4; ++part) {
            size_t end = hostFolder.find('.', start);
            std::string piece = hostFolder.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (piece.size() < 3) piece.insert(0, "0");
            joined += piece;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        hostFolder = joined;
    }
    // The parts are joined directly, so cacheFolder has to end with a separator.
    const std::string folder = std::string(cacheFolder.GetCString()) + hostFolder + "/";
    CAXString index;
    if (!index.LoadFromPath((folder + "index.sos").c_str())) return false;
    const std::string indexText(index.GetCString(), size_t(index.GetLength()));
    // The file name is on the line below the first place where the database's name occurs. That
    // lower line may be the last one and lack a line feed, but the line with the database must end
    // in one.
    const size_t found = indexText.find(database.GetCString());
    if (found == std::string::npos) return false;
    const size_t lineEnd = indexText.find('\n', found);
    if (lineEnd == std::string::npos) return false;
    const size_t nextEnd = indexText.find('\n', lineEnd + 1);
    const std::string name = SccTrim(
        indexText.substr(lineEnd + 1, nextEnd == std::string::npos ? std::string::npos : nextEnd - lineEnd - 1));
    if (name.empty()) return false;
    return ReadOutputFile(CAXString((folder + name).c_str()), text);
}

// Looks for the path's segments one after the other in the cache text and reads the folder from
// the line below the last one. When that fails it asks for the parent project and appends this
// project's own name, so a project missing from the cache still gets a folder if one of its
// parents has one.
bool CSCCSosDataParser::FindWorkingFolder(const CAXString& cache, const CAXString& projectPath,
                                          CAXString& folder) const {
    const std::string text(cache.GetCString(), size_t(cache.GetLength()));
    const std::string path = projectPath.GetCString();
    if (text.empty() || path.empty()) return false;

    // The path's segments; a remaining "/" alone ends them.
    std::vector<std::string> segments;
    size_t start = 0;
    while (start < path.size()) {
        // "$/proj/" gives the segments "$" and "proj"; a final separator adds no empty segment.
        if (path.substr(start) == "/") break;
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    size_t position = 0;
    size_t match = std::string::npos;
    std::string matched;
    bool found = !segments.empty();
    for (size_t i = 0; i < segments.size() && found; ++i) {
        const bool last = i + 1 == segments.size();
        const std::string wanted = segments[i] == "$" ? "$/" : segments[i];
        // The search resumes behind the line of the previous match, so each segment has to appear
        // on a later line than its parent.
        size_t from = position + 1;
        // The root is the second "$/" from the current position.
        if (segments[i] == "$") {
            // The first hit is skipped by starting one character behind it; when there is no first
            // hit, npos keeps the loop below from running.
            const size_t once = text.find(wanted, from);
            from = once == std::string::npos ? std::string::npos : once + 1;
        }
        found = false;
        while (from != std::string::npos && from <= text.size()) {
            const size_t at = text.find(wanted, from);
            if (at == std::string::npos) break;
            const size_t lineEnd = text.find('\n', at);
            if (lineEnd == std::string::npos) break;
            const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            // Segments before the last may match anywhere in a line. The last must fill its line
            // except for one further character, so "proj" needs a line of five and "project2" is
            // not mistaken for it.
            if (!last || lineEnd - lineStart == wanted.size() + 1) {
                found = true;
                match = at;
                matched = wanted;
                // Moving to the end of the matched line is what makes the next segment start on
                // the line after it.
                position = lineEnd;
                break;
            }
            // A line that was refused is left as a whole, so a second hit within it is not tried.
            from = lineEnd + 1;
        }
    }
    if (found && match != std::string::npos) {
        const size_t lineEnd = text.find('\n', match);
        const size_t followingEnd = text.find('\n', lineEnd + 1);
        // The cut runs from behind the matched text to the end of the following line, and trimming
        // removes the line break between them. If nothing is left, the parent is tried instead.
        std::string result = SccTrim(text.substr(
            match + matched.size(), followingEnd == std::string::npos ? std::string::npos
                                                                      : followingEnd - match - matched.size()));
        if (!result.empty()) {
            // A direct hit always ends with "/", which the parent step relies on when it appends a
            // name.
            if (result.back() != '/') result += '/';
            folder.Assign(result.c_str());
            return true;
        }
    }
    // Else the parent project's folder and this project's name below it.
    std::string trimmed = path;
    // For "$/proj/sub/" the parent is "$/proj/". If its folder is "/home/u/proj/", the answer
    // becomes "/home/u/proj/sub/".
    if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string parent = trimmed.substr(0, slash + 1);
    // For the path "/" the parent equals the path itself, and without this test the call would
    // repeat without end. Otherwise the parent is shorter than the path, so the recursion
    // finishes.
    if (parent == path) return false;
    CAXString parentFolder;
    if (!FindWorkingFolder(cache, CAXString(parent.c_str()), parentFolder)) return false;
    folder.Assign((std::string(parentFolder.GetCString()) + trimmed.substr(slash + 1) + "/").c_str());
    return true;
}

// A null pointer means that the caller does not want that value. True says only that there was
// text to read, not that either label was found in it.
bool CSCCSosDataParser::ParseFileInfo(const CAXString& text, CAXString* version, CAXString* lockedBy) const {
    const std::string all = text.GetCString();
    if (all.empty()) return false;
    if (version != nullptr) version->Assign(SccTrim(SccTextBetween(all, "Version:", "Remote Date:")).c_str());
    if (lockedBy != nullptr) lockedBy->Assign(SccTrim(SccTextBetween(all, "Locked By:", "\n", true)).c_str());
    return true;
}

void CSCCSosDataParser::ReadFileList(const CAXString& text, const CAXString& prefix, CSCCSourceFileList& files) const {
    const std::vector<std::string> lines = Lines(text.GetCString());
    // Each file takes four lines with its name on the first. A blank name is skipped, but the step
    // stays four, so the following records are still read at the right place.
    for (size_t i = 0; i < lines.size(); i += 4) {
        const std::string name = SccTrim(lines[i]);
        if (!name.empty()) files.AddPath(CAXString((std::string(prefix.GetCString()) + name).c_str()));
    }
}

// ---------------------------------------------------------------- wrapper

CAXSosApi::CAXSosApi(const CAXString& server, const CAXString& database, const CAXString& extra,
                     const CAXString& userName, const CAXString& password)
    : m_server(server), m_database(database), m_extra(extra), m_userName(userName), m_password(password) {
    // The parser has to exist before the search for soscmd, which stores the command in it; until
    // then its command is empty.
    m_parser = std::make_unique<CSCCSosDataParser>(std::vector<std::string>{}, this);
    FindSoscmdPath();
}

CAXSosApi::~CAXSosApi() = default;

void CAXSosApi::FindSoscmdPath() {
    // Folder and command are cleared first, so a failed search cannot leave an earlier tool in
    // use.
    m_clientFolder.Empty();
    m_parser->SetToolCommand({});
    Key key;
    std::string module;
    if (Key::Open(Root::Machine, kSosKey, &key) != 0 || key.ReadString("SCCServerPath", &module) != 0 ||
        module.size() > 128)
        return;
    // The registry names a module file, and soscmd is expected beside it: "/opt/sos/module" gives
    // the folder "/opt/sos" and the tool "/opt/sos/soscmd".
    const size_t at = module.find_last_of("/\\");
    const std::string folder = at == std::string::npos ? module : module.substr(0, at);
    m_clientFolder.Assign(folder.c_str());
    // "-command" belongs to the fixed part of the command, which is why each argument list built
    // below begins with a command name such as "GetFile".
    m_parser->SetToolCommand({folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "soscmd", "-command"});
}

// Option names and values are separate arguments in pairs. DisplayText finds the password by the
// "-password" in front of it, so the two must stay next to each other.
std::vector<std::string> CAXSosApi::ConnectionOptions() const {
    return {"-server", m_server.GetCString(),     "-name",     m_userName.GetCString(),
            "-password", m_password.GetCString(), "-database", m_database.GetCString()};
}

std::vector<std::string> CAXSosApi::FileOptions(const std::string& name, const CAXString& workingFolder) const {
    // When no working folder is known, or the cache could not be read, the tool is given the
    // client folder as its home. The folder is only tested for being empty here.
    if (m_cacheUnusable || workingFolder.IsEmpty()) return {"-file", name, "-soshome", m_clientFolder.GetCString()};
    return {"-file", name};
}

// Success needs three things in turn: the tool ran to its end, its output holds no known error,
// and its exit code is 0. The text is filled before the checks, so it is there for a failed
// command too.
bool CAXSosApi::RunAndCheck(const std::vector<std::string>& args, SCCIResult* result, std::string* text) {
    bool ran = false;
    int exitCode = -1;
    const CAXString output = m_parser->RunToolWithErrorScan(args, &ran, &exitCode);
    if (text != nullptr) text->assign(output.GetCString(), size_t(output.GetLength()));
    // The result is not touched in this case, so the caller sees false without a code.
    if (!ran) return false;
    if (!CheckOutput(output, result)) return false;
    // Tested after the output, so that a recognized error keeps its more exact code. What remains
    // gets code 118 with the tool's own words, or the general text when it said nothing.
    if (exitCode != 0) {
        const std::string said = SccTrim(output.GetCString());
        SetCodeWithMessage(result, 118, said.empty() ? kUnknownError : said);
        return false;
    }
    return true;
}

void CAXSosApi::LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused) {
    // Emptied before the flag is tested, so an unusable cache gives an empty folder and not the
    // caller's old text.
    folder.Empty();
    if (m_cacheUnusable) return;
    // The map keeps its projects with backslashes.
    CAXString key(projectPath != nullptr ? projectPath->GetCString() : "");
    // "$/proj" is looked up as "$\proj", the form in which ListProjectTree stores it.
    key.ReplaceChar('/', '\\');
    CAXSCCProviderApi::LookupWorkingFolder(&key, folder, unused);
}

// First decides whether the text holds a known error phrase, then works out which code it stands
// for. Some phrases contain others, so the order of the branches matters: the longer form has to
// be tested before the general one. Empty output counts as success.
bool CAXSosApi::CheckOutput(const CAXString& output, SCCIResult* result) const {
    const std::string text(output.GetCString(), size_t(output.GetLength()));
    if (text.empty()) return true;
    static const char* const errors[] = {"Error:  Server response = ",
                                         "Unexpected server message",
                                         "Login Failed.",
                                         "Error:",
                                         "command requires a valid",
                                         "The GetDatabases command requires a valid -server parameter.",
                                         "File Not Checked In:  You do not have this file checked out.",
                                         "command requires valid",
                                         "Could not change to working directory",
                                         "Error Num=",
                                         "is not recognized as an internal or external command",
                                         "Unable to decrypt"};
    bool failed = false;
    for (const char* e : errors) failed = failed || Has(text, e);
    if (!failed) return true;
    // Without a result the answer is still false; only the translation into a code is skipped.
    if (result == nullptr) return false;

    const std::string response = "Error:  Server response = ";
    if (Has(text, response.c_str()) && !Has(text, "Could not change to working directory")) {
        // "Error:  Server response = 500 Disk full" gives the status 500, read up to the blank,
        // and the message "Disk full", read up to the end of the line.
        const size_t start = text.find(response) + response.size();
        const size_t blank = text.find(' ', start);
        const int32_t status = NumberAt(text, start, blank);
        std::string message;
        if (blank != std::string::npos) {
            const size_t end = text.find('\n', blank + 1);
            message = SccTrim(text.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1));
        }
        MapServerError(status, CAXString(message.c_str()), result);
    } else if (Has(text, "Unexpected server message")) {
        // A message of this group that names a user has its own code and needs no status.
        if (Has(text, "User \"")) {
            SetSosCode(result, 106);
        } else {
            const size_t got = text.find("but got a");
            const size_t paren = got == std::string::npos ? std::string::npos : text.find('(', got);
            // The 9 is the length of "but got a", so "but got a 403 (" gives 403. Without that
            // phrase the status is -1, which has no code of its own and ends as 118.
            const int32_t status = got == std::string::npos ? -1 : NumberAt(text, got + 9, paren);
            MapServerError(status, CAXString(SccTextBetween(text, "Server Message Body = ", ".").c_str()), result);
        }
    } else if (Has(text, "Login Failed.")) {
        // Status 411 is passed on so that a failed login gets code 107 from the same table as a
        // status sent by the server.
        MapServerError(411, CAXString(), result);
    } else if (Has(text, "Error:")) {
        const size_t start = text.find("Error:") + 6;
        // The search starts one character further on, so that the blank right after the colon is
        // not taken for the end of the number. "Error: 500 Disk full Exiting..." gives 500 and
        // "Disk full".
        const size_t blank = text.find(' ', start + 1);
        const int32_t status = NumberAt(text, start, blank);
        std::string message;
        if (blank != std::string::npos) {
            const size_t end = text.find("Exiting...", blank + 1);
            message = SccTrim(text.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1));
        }
        MapServerError(status, CAXString(message.c_str()), result);
    } else if (Has(text, "The GetDatabases command requires a valid -server parameter.")) {
        // Tested before the general "command requires a valid", which is part of this sentence.
        // Status 10000 has no code of its own in MapServerError, so the text arrives with code
        // 118.
        MapServerError(10000,
                       CAXString("Unable to connect to given SourceOffSite server. Please make sure the server is "
                                 "running."),
                       result);
    } else if (Has(text, "command requires a valid") || Has(text, "command requires valid")) {
        // 407 is also without a code of its own there, which lets this message through with code
        // 118.
        MapServerError(407,
                       CAXString("Unable to execute the command on the SourceOffSite server, because the format is "
                                 "not valid."),
                       result);
    } else if (Has(text, "File Not Checked In:  You do not have this file checked out.")) {
        // The same code that MapServerError gives for status 402.
        SetSosCode(result, 31);
    } else if (Has(text, "Could not change to working directory")) {
        // The text is cut before ".  Error", or kept whole when that is absent. UndoCheckoutFile
        // reacts to this code 117, so the number must not change on its own.
        SetCodeWithMessage(result, 117, text.substr(0, text.find(".  Error")));
    } else if (Has(text, "Error Num=")) {
        SetCodeWithMessage(result, 118, text.substr(0, text.find("Error Num=")));
    } else if (Has(text, "is not recognized as an internal or external command")) {
        SetCodeWithMessage(result, 118,
                           "Cannot locate a copy of soscmd.exe. Please make sure the executable is on your computer, "
                           "and can be found in the path settings.");
    } else {
        // The message ends with the name of the key file: the 4 keeps ".key" itself. Without such
        // a name the whole text is shown.
        const size_t key = text.find(".key");
        SetCodeWithMessage(result, 118, key != std::string::npos && key > 0 ? text.substr(0, key + 4) : text);
    }
    return false;
}

// Translates a server status into the client's code. Statuses with a code of their own drop the
// message, and only the last branch passes it on, or the general text when it is empty. A new
// status therefore needs its own branch only if the client has to tell it apart.
void CAXSosApi::MapServerError(int32_t status, const CAXString& message, SCCIResult* result) {
    if (result == nullptr) return;
    if ((status >= 201 && status <= 205) || (status >= 300 && status <= 304)) {
        SetSosCode(result, 0);
    } else if (status == 401) {
        SetSosCode(result, 32);
    } else if (status == 402) {
        SetSosCode(result, 31);
    } else if (status == 403 || status == 411) {
        SetSosCode(result, 107);
    } else if (status == 410) {
        SetSosCode(result, 30);
    } else if (status == 420) {
        SetSosCode(result, 110);
    } else {
        SetCodeWithMessage(result, 118, message.IsEmpty() ? kUnknownError : message.GetCString());
    }
}

// Turns an indented tree into full paths, four blanks for each level. The lines "$/", "proj" at
// level 1, "sub" at level 2 and "b" at level 1 give "$/", "$/proj", "$/proj/sub" and "$/b". The
// parent path and the depth carry over from line to line, so the order of the lines is essential.
bool CAXSosApi::ParseProjectTree(const CAXString& output, CAXStringList& projects) {
    const std::string text = output.GetCString();
    int depth = 0;
    std::string parent;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Only lines ended by a line feed are read; a rest without one is ignored.
        if (end == std::string::npos) break;
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Only the first column of each group of four is tested, so eight leading blanks count as
        // level 2.
        int lineDepth = 0;
        while (size_t(lineDepth) * 4 < raw.size() && raw[size_t(lineDepth) * 4] == ' ') ++lineDepth;
        const std::string line = SccTrim(raw);
        if (lineDepth < depth) {
            // One folder is removed for each level given up: "$/proj/" becomes "$/", and a further
            // step from "$/" leaves nothing, which is right for the top level.
            for (int level = lineDepth; level < depth; ++level) {
                if (!parent.empty() && parent.back() == '/') parent.pop_back();
                const size_t slash = parent.rfind('/');
                parent = slash == std::string::npos ? std::string() : parent.substr(0, slash + 1);
            }
        } else if (lineDepth > depth) {
            // An empty parent means that this is the first step below the top line, which always
            // leads to "$/". Deeper down the project added last is the new parent; the list counts
            // from 1, so its count is the index of the last entry.
            if (parent.empty())
                parent = "$/";
            else
                parent = std::string(projects.GetAt(projects.GetCount())->GetCString()) + "/";
        }
        projects.AddText((parent + line).c_str());
        depth = lineDepth;
    }
    return true;
}

bool CAXSosApi::ListProjectTree(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) {
    // Without a server or database no command is run, and the result stays untouched.
    if (m_server.IsEmpty() || m_database.IsEmpty()) return false;
    std::vector<std::string> args = {"GetProjectTree"};
    for (const std::string& o : ConnectionOptions()) args.push_back(o);
    args.insert(args.end(), {"-project", projectPath.GetCString()});
    std::string text;
    if (!RunAndCheck(args, result, &text)) return false;
    // No output is a valid answer: the list gains nothing and the cache is not read.
    if (text.empty()) return true;
    ParseProjectTree(CAXString(text.c_str()), projects);
    if (projects.GetCount() == 0) return true;
    const std::string server = m_server.GetCString();
    const size_t colon = server.find(':');
    // The cache is looked up by host name alone, the part before the colon. A server without a
    // colon skips the whole step, and the flag keeps its earlier value.
    if (colon != std::string::npos && colon > 0) {
        CAXString cache;
        // This flag also governs LookupWorkingFolder, which then finds nothing, and FileOptions,
        // which then names the client folder. A later listing that reads the cache turns both
        // back.
        m_cacheUnusable = !m_parser->ReadWorkingFolderCache(CAXString(server.substr(0, colon).c_str()), m_database,
                                                            CAXString((std::string(m_clientFolder.GetCString()) + "/servers/").c_str()),
                                                            cache);
        if (!m_cacheUnusable) {
            for (int32_t i = 1; i <= projects.GetCount(); ++i) {
                CAXString folder;
                // A project without a folder is simply left out of the map and stays in the list.
                if (!m_parser->FindWorkingFolder(cache, *projects.GetAt(i), folder)) continue;
                std::string key = projects.GetAt(i)->GetCString();
                // The stored key must use backslashes, because LookupWorkingFolder converts its
                // key the same way before it searches.
                for (char& c : key)
                    if (c == '/') c = '\\';
                AddWorkingFolder(key, folder.GetCString());
            }
        }
    }
    return true;
}

bool CAXSosApi::ListProjects(const CAXString&, CAXStringList& projects, SCCIResult* result) {
    // The given path is not used; the listing starts at the root and brings in all levels, not
    // just the top one.
    return ListProjectTree(CAXString("$/"), projects, result);
}

bool CAXSosApi::ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) {
    if (projectPath.IsEmpty() || !m_parser) return false;
    std::vector<std::string> args = {"GetFileList"};
    for (const std::string& o : ConnectionOptions()) args.push_back(o);
    args.insert(args.end(), {"-project", projectPath.GetCString()});
    std::string prefix = projectPath.GetCString();
    // ReadFileList puts prefix and name together without a separator, so "$/proj" must become
    // "$/proj/" here. The test for an empty path above is what makes back() allowed.
    if (prefix.back() != '/') prefix += '/';
    std::string text;
    if (!RunAndCheck(args, result, &text)) return false;
    m_parser->ReadFileList(CAXString(text.c_str()), CAXString(prefix.c_str()), files);
    return true;
}

// Shared by the get, check-out, check-in and undo commands. The project and the file go to the
// tool as separate options, so the path is split first. A null log leaves the option out, while an
// empty one is still sent.
bool CAXSosApi::RunFileCommand(const char* command, const CAXString& path, const CAXString& workingFolder,
                               const char* log, SCCIResult* result) {
    if (path.IsEmpty()) return false;
    std::string project, name;
    SplitSosPath(path.GetCString(), &project, &name);
    std::vector<std::string> args = {command};
    for (const std::string& o : ConnectionOptions()) args.push_back(o);
    args.insert(args.end(), {"-project", project});
    if (log != nullptr) args.insert(args.end(), {"-log", log});
    for (const std::string& o : FileOptions(name, workingFolder)) args.push_back(o);
    return RunAndCheck(args, result, nullptr);
}

bool CAXSosApi::GetFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) {
    return RunFileCommand("GetFile", path, workingFolder, nullptr, result);
}

bool CAXSosApi::CheckoutFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) {
    return RunFileCommand("CheckoutFile", path, workingFolder, nullptr, result);
}

bool CAXSosApi::CheckinFile(const CAXString& path, const CAXString& workingFolder, const CAXString& comment,
                            CAXString&, SCCIResult* result) {
    // The comment is always passed, even when empty, and the unnamed text parameter is left as it
    // is.
    return RunFileCommand("CheckinFile", path, workingFolder, comment.GetCString(), result);
}

bool CAXSosApi::UndoCheckoutFile(const CAXString& path, SCCIResult* result) {
    // A local result makes code 117 visible here even when the caller passed null.
    SCCIResult local;
    const bool undone = RunFileCommand("UndoCheckout", path, CAXString(), nullptr, &local);
    if (result != nullptr) *result = local;
    if (undone || local.m_code != 117) return undone;
    // The working folder was missing: the check-out stays, but the file is
    // fetched again into the project's working folder when one is known.
    std::string project, name;
    SplitSosPath(path.GetCString(), &project, &name);
    // The final separator is tolerated by the map, and LookupWorkingFolder turns the other slashes
    // into backslashes.
    const CAXString key((project + "\\").c_str());
    CAXString folder;
    LookupWorkingFolder(&key, folder);
    // The fetch reports into its own result, so the caller still sees code 117 from the undo, and
    // the answer is false however the fetch ends.
    SCCIResult fetched;
    GetFile(path, folder, &fetched);
    return false;
}

// Runs the command itself and not through RunAndCheck, because the scan for error phrases is
// optional here. A non-zero exit code fails in both cases, and no code reaches the caller.
bool CAXSosApi::FileInfo(const CAXString& path, bool check, CAXString* version, CAXString* lockedBy) {
    if (path.IsEmpty() || !m_parser) return false;
    std::string project, name;
    SplitSosPath(path.GetCString(), &project, &name);
    std::vector<std::string> args = {"GetFileInfo"};
    for (const std::string& o : ConnectionOptions()) args.push_back(o);
    args.insert(args.end(), {"-project", project, "-file", name});
    bool ran = false;
    int exitCode = -1;
    const CAXString output = m_parser->RunToolWithErrorScan(args, &ran, &exitCode);
    if (!ran || exitCode != 0) return false;
    SCCIResult local;
    if (check && !CheckOutput(output, &local)) return false;
    return m_parser->ParseFileInfo(output, version, lockedBy);
}

bool CAXSosApi::GetFileRevision(const CAXString& path, CAXString& revision) {
    // Emptied first, so that a failed query does not leave an older revision in place.
    revision.Empty();
    return FileInfo(path, true, &revision, nullptr);
}

bool CAXSosApi::GetLockedBy(const CAXString& path, CAXString& user, int32_t) {
    user.Empty();
    // The output is not scanned for error phrases on this path; the lock holder is taken from
    // whatever text a run with exit code 0 gave.
    return FileInfo(path, false, nullptr, &user);
}

bool CAXSosApi::GetFileHistory(const CAXString& path, CAXStringList& revisions, CAXStringList& users,
                               CAXStringList& dates, CAXStringList&, CAXStringList& comments, SCCIResult*) {
    if (path.IsEmpty()) return false;
    std::string project, name;
    SplitSosPath(path.GetCString(), &project, &name);
    std::vector<std::string> args = {"GetFileHistory"};
    for (const std::string& o : ConnectionOptions()) args.push_back(o);
    args.insert(args.end(), {"-project", project, "-file", name});
    SCCIResult local;
    std::string text;
    if (!RunAndCheck(args, &local, &text)) return false;
    const std::vector<std::string> lines = Lines(text);
    // Records of version, user, date and comment, then a separating line.
    for (size_t i = 0; i < lines.size(); i += 5) {
        const std::string version = SccTrim(lines[i]);
        // A blank version line ends the reading, so that trailing empty lines do not become
        // records.
        if (version.empty()) break;
        const std::string user = i + 1 < lines.size() ? SccTrim(lines[i + 1]) : std::string();
        // The date line is left untrimmed, because its parts are picked out by fixed columns
        // below.
        const std::string date = i + 2 < lines.size() ? lines[i + 2] : std::string();
        const std::string comment = i + 3 < lines.size() ? SccTrim(lines[i + 3]) : std::string();
        // Reads n characters at a fixed column as a number. A line too short for the part gives 0
        // instead of an out-of-range access.
        auto part = [&](size_t at, size_t n) {
            return at + n <= date.size() ? std::atoi(date.substr(at, n).c_str()) : 0;
        };
        CNVDateTime when;
        CAXString shown;
        // The year is read at column 6, the next two values at 0 and 3, and the time at 11 and 14,
        // with the seconds set to 0. If the values are refused, the shown date stays empty.
        if (when.SetDateTime(int16_t(part(6, 4)), int16_t(part(0, 2)), int16_t(part(3, 2)), int16_t(part(11, 2)),
                             int16_t(part(14, 2)), 0))
            when.FormatDateTime(shown, false, false);
        // One entry goes into each of the four lists for every record, even when it is empty, so
        // the same index always means the same revision. The unnamed list receives nothing.
        revisions.AddText(version.c_str());
        users.AddText(user.c_str());
        dates.AddText(shown.GetCString());
        comments.AddText(comment.c_str());
    }
    return true;
}

bool CAXSosApi::GetDatabases(const CAXString& server, CAXStringList& databases, SCCIResult* result) {
    std::string text;
    // This command takes only the server, so it works before a user or a database has been chosen.
    if (!RunAndCheck({"GetDatabases", "-server", server.GetCString()}, result, &text)) return false;
    // Blank lines are dropped, and a last line without a line feed is not counted as a database.
    m_parser->SplitOutputStrings(CAXString(text.c_str()), databases, 0);
    return true;
}
