/*
 * Runs the command-line program p4 and turns its text output into depot names, file lists,
 * revisions and result codes. The wrapper's constructor takes p4's path from the registry, builds
 * one plain parser around it and, once the program is found, fills the user, client and depot
 * names the getters return. Questions about one file go through that parser to fstat, whose tagged
 * lines the two text helpers cut apart. Listings use a short-lived parser whose RunTool override
 * turns a root or folder into a files or dirs command; the file lister reads the retrieve mode
 * from the wrapper, its owner.
 */
#include "client/scc/tools/perforce_api.h"

#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_string_list.h"
#include "platform/common/run_process.h"
#include "platform/registry/registry.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;

bool HasNoCase(const std::string& text, const char* part) {
    return ::strcasestr(text.c_str(), part) != nullptr;
}

// The value after a tag and one more character, up to the next tag of a
// fixed order (or the end when that tag is missing), trimmed. False when
// the tag itself is missing.
bool Field(const std::string& text, const std::string& tag, const std::string& nextTag, CAXString* out) {
    // A null target means the caller does not want this field, so GetFileStatus and GetInfo can
    // pass all their pointers on unchecked.
    if (out == nullptr) return false;
    const size_t at = text.find(tag);
    if (at == std::string::npos) return false;
    const size_t start = at + tag.size() + 1;
    // The tag can be the very last thing in the text. The start then lies one past the end, where
    // substr would throw, so the field counts as present but empty.
    if (start > text.size()) {
        out->Empty();
        return true;
    }
    // The search begins behind the tag, so a next tag that stands earlier in the text cannot end
    // the value.
    const size_t end = nextTag.empty() ? std::string::npos : text.find(nextTag, start);
    out->Assign(SccTrim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)).c_str());
    return true;
}

// The value after a tag and one more character up to the line's end.
std::string LineValue(const std::string& text, const std::string& tag) {
    // Needs no following tag, so it suits fields whose successor is not fixed. A missing tag gives
    // an empty string, which strtol in the callers reads as 0.
    const size_t at = text.find(tag);
    if (at == std::string::npos) return std::string();
    const size_t start = at + tag.size() + 1;
    if (start > text.size()) return std::string();
    const size_t end = text.find('\n', start);
    return SccTrim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it a
// namespace-scope const would be private to this source. GetToolPath reads the key and FindTool
// names it in its message.
const char kPerforceKey[] = "Software\\Perforce\\environment";

// ---------------------------------------------------------------- parsers

CSCCPerforceDataParser::CSCCPerforceDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner)
    : CSCCProviderDataParser(std::move(toolCommand), owner) {}

// Empty output counts as failure, and the text is written only on success, so callers parse
// nothing unless p4 answered.
bool CSCCPerforceDataParser::Fstat(const CAXString& path, std::string* text) {
    SccToolRun run;
    if (!RunTool({"fstat", ax::platform::PathArgument(path.GetCString())}, &run) || !run.Succeeded() ||
        run.output.empty())
        return false;
    *text = run.output;
    return true;
}

bool CSCCPerforceDataParser::GetFileStatus(const CAXString& path, CAXString* depotFile, CAXString* clientFile,
                                           CAXString* headAction, CAXString* headType, CAXString* headTime) {
    std::string text;
    if (!Fstat(path, &text)) return false;
    // Each call names the tag that ends its value, so the pairs must follow the order in which
    // fstat prints them. From "... headAction edit" followed by "... headType text", the action
    // becomes "edit". A missing tag leaves its target unchanged and the method still returns true.
    Field(text, "... depotFile", "... clientFile", depotFile);
    Field(text, "... clientFile", "... headAction", clientFile);
    Field(text, "... headAction", "... headType", headAction);
    Field(text, "... headType", "... headTime", headType);
    Field(text, "... headTime", "... headRev", headTime);
    return true;
}

bool CSCCPerforceDataParser::GetInfo(CAXString* userName, CAXString* clientName, CAXString* clientHost,
                                     CAXString* clientRoot, CAXString* currentDirectory, CAXString* clientAddress,
                                     CAXString* serverAddress, CAXString* serverRoot, CAXString* serverDate,
                                     CAXString* serverVersion, CAXString* serverLicense) {
    SccToolRun run;
    if (!RunTool({"info"}, &run) || !run.Succeeded()) return false;
    const std::string& text = run.output;
    const char* tags[] = {"User name:",      "Client name:",   "Client host:",    "Client root:",
                          "Current directory:", "Client address:", "Server address:", "Server root:",
                          "Server date:",    "Server version:", "Server license:"};
    // The last slot stays null because the license has no following tag to end it; it is read
    // separately below. Both arrays must keep the same order and length.
    CAXString* outs[] = {userName,      clientName, clientHost, clientRoot,    currentDirectory, clientAddress,
                         serverAddress, serverRoot, serverDate, serverVersion, nullptr};
    // With eleven tags the loop handles indexes 0 to 9; "Server license:" serves here only as the
    // end of the server version.
    for (size_t i = 0; i + 1 < sizeof tags / sizeof tags[0]; ++i) Field(text, tags[i], tags[i + 1], outs[i]);
    if (clientRoot != nullptr && clientRoot->CompareText("null", true) == 0) clientRoot->Empty();
    if (serverLicense != nullptr) {
        const size_t at = text.find("Server license:");
        if (at != std::string::npos) {
            // "Server license:" has 15 characters, and one more is skipped for the blank after it.
            // A change to the tag must change this number too.
            const size_t start = at + 16;
            const size_t end = text.find('\n', start);
            std::string line = start <= text.size()
                                   ? text.substr(start, end == std::string::npos ? std::string::npos : end - start)
                                   : std::string();
            // Unlike the other fields this one is not trimmed; only the carriage return of a CRLF
            // line end is dropped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            serverLicense->Assign(line.c_str());
        }
    }
    return true;
}

bool CSCCPerforceDataParser::ListDepots(CAXStringList& depots) {
    // Clearing first means a failed run leaves an empty list, not the names of an earlier call.
    depots.DeleteAll();
    SccToolRun run;
    if (!RunTool({"depots"}, &run) || !run.Succeeded()) return false;
    const std::string& text = run.output;
    size_t at = text.find("Depot");
    while (at != std::string::npos && at < text.size()) {
        // For "Depot main 2020/01/02" found at 0, the name starts at 6, the blank is found at 10,
        // and the characters between give "main". The blank is searched from one past the start,
        // so the length is at least one and cannot wrap below zero.
        const size_t start = at + 6;
        const size_t blank = text.find(' ', at + 7);
        if (start >= text.size()) break;
        const std::string name =
            SccTrim(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (!name.empty()) depots.AddText(name.c_str());
        if (blank == std::string::npos) break;
        // Continuing behind the blank keeps a depot whose own name contains "Depot" from being
        // matched a second time.
        at = text.find("Depot", blank + 1);
    }
    return true;
}

int32_t CSCCPerforceDataParser::GetChangeNumber(const CAXString& path) {
    if (path.IsEmpty()) return -1;
    std::string text;
    // The tag has "change" directly after the dots, so a "... headChange" line does not match.
    // Without a "... change" line the answer is -1, "... change default" gives 0 and "... change
    // 1234" gives 1234.
    if (!Fstat(path, &text) || text.find("... change") == std::string::npos) return -1;
    const std::string value = LineValue(text, "... change");
    return value == "default" ? 0 : int32_t(std::strtol(value.c_str(), nullptr, 10));
}

int32_t CSCCPerforceDataParser::GetHeadRevision(const CAXString& path) {
    std::string text;
    if (!Fstat(path, &text)) return 0;
    // A missing "... headRev" line also ends as 0, since strtol turns the empty value into 0.
    // GetFileRevision treats 0 as no revision.
    return int32_t(std::strtol(LineValue(text, "... headRev").c_str(), nullptr, 10));
}

// The first argument is taken as a root, not as a command name. The inherited fstat, info and
// depots queries pass a command name there, so they belong on a plain parser such as m_parser.
bool CSCCIPerforceFileListParser::RunTool(const std::vector<std::string>& args, SccToolRun* run) {
    const auto* owner = GetOwner();
    const int32_t mode = owner != nullptr ? owner->GetContextValue() : 0;
    const std::string root = args.empty() ? std::string() : args[0];
    return CSCCProviderDataParser::RunTool({"files", root + (mode == 1 ? "/*.*" : "...")}, run);
}

bool CSCCIPerforceFileListParser::ListFilesOfRoots(const std::vector<std::string>& roots, CSCCSourceFileList& files) {
    // Stays false when there are no roots, so an empty request counts as failure without running
    // p4. When a later root fails, files added from earlier roots remain in the list.
    bool answer = false;
    for (const std::string& root : roots) {
        SccToolRun run;
        answer = RunTool({root}, &run) && ParseFileList(run, files);
        if (!answer) break;
    }
    return answer;
}

bool CSCCIPerforceFileListParser::ParseFileList(const SccToolRun& run, CSCCSourceFileList& files) {
    if (!run.Succeeded()) return false;
    const std::string& text = run.output;
    size_t lineStart = 0;
    for (;;) {
        // The first "#" of a line ends the path; Perforce writes a "#" inside a file name as
        // "%23". From "//depot/a.c#3 - edit change 12 (text)" come the path "//depot/a.c" and the
        // action "edit". Output without any "#" adds nothing and still succeeds.
        const size_t hash = text.find('#', lineStart);
        if (hash == std::string::npos) break;
        const std::string depotPath = SccTrim(text.substr(lineStart, hash - lineStart));
        const size_t dash = text.find(" - ", hash);
        std::string action;
        if (dash != std::string::npos) {
            // The separator " - " is three characters long, hence the 3 both in the start of the
            // action and in its length.
            const size_t blank = text.find(' ', dash + 3);
            action = SccTrim(text.substr(dash + 3, blank == std::string::npos ? std::string::npos : blank - dash - 3));
        }
        if (action != "delete" && !depotPath.empty()) files.AddPath(CAXString(depotPath.c_str()));
        const size_t next = text.find('\n', hash);
        if (next == std::string::npos) break;
        lineStart = next + 1;
    }
    return true;
}

bool CSCCIPerforceDirectoryListParser::RunTool(const std::vector<std::string>& args, SccToolRun* run) {
    const std::string path = args.empty() ? std::string() : args[0];
    std::string pattern;
    if (path.empty())
        pattern = "//*";
    else if (path == "//" || path.back() == '/')
        pattern = path + "*";
    else
        pattern = path + "/*";
    return CSCCProviderDataParser::RunTool({"dirs", pattern}, run);
}

// ---------------------------------------------------------------- wrapper

std::string CAXPerforceApi::GetToolPath() {
    Key key;
    std::string folder;
    // A missing key, an unreadable value and a folder longer than 127 characters all give an empty
    // path, which FindTool reports as a missing program.
    if (Key::Open(Root::Machine, kPerforceKey, &key) != 0 ||
        key.ReadString("P4INSTROOT", &folder) != 0 || folder.size() > 127)
        return std::string();
    // "/opt/perforce" and "/opt/perforce/" both lead to "/opt/perforce/p4".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + "p4";
}

CAXPerforceApi::CAXPerforceApi()
    : m_parser(std::make_unique<CSCCPerforceDataParser>(std::vector<std::string>{GetToolPath()}, this)) {
    // Must come before the first command. Without p4 the user, client and depot names simply stay
    // empty.
    if (!FindTool()) return;
    m_parser->GetInfo(&m_userName, &m_clientName, nullptr, &m_clientRoot, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
    CAXStringList depots;
    m_parser->ListDepots(depots);
    // The string list counts from 1, so the loop includes GetCount() itself.
    for (int32_t i = 1; i <= depots.GetCount(); ++i) m_depotNames.emplace_back(depots.GetAt(i)->GetCString());
}

CAXPerforceApi::~CAXPerforceApi() = default;

bool CAXPerforceApi::FindTool() {
    const std::string program = m_parser->GetToolCommand().front();
    if (!program.empty() && ::access(program.c_str(), X_OK) == 0) return true;
    std::string text = "The Perforce command-line program p4 cannot be used: ";
    if (program.empty())
        text += std::string("its folder is looked for in the value P4INSTROOT of the machine's registry key ") +
                kPerforceKey + ", which is not set.";
    else
        text += "it is looked for as " + program + " (the value P4INSTROOT of the machine's registry key " +
                kPerforceKey + " names its folder), and there is no program there.";
    CSCCProviderDataParser::ReportMissingProgram(program, text);
    return false;
}

bool CAXPerforceApi::CheckToolResult(const SccToolRun& run, SCCIResult* result) {
    // A run that did not complete has no error text to classify, so the result is left as the
    // caller passed it.
    if (!m_parser || !run.completed) return false;
    // Exit code 0 alone is not enough: any non-blank error output sends the run on to the
    // classification below.
    if (run.exitCode == 0 && SccTrim(run.errors).empty()) return true;
    // Error output is preferred, then normal output, then a sentence with the exit status, so the
    // text to classify is not blank.
    std::string text = SccTrim(run.errors).empty() ? run.output : run.errors;
    if (SccTrim(text).empty()) text = "p4 ended with exit status " + std::to_string(run.exitCode);
    // The first match decides the code, so the order of the tests matters. A text with "is not
    // under client's root" ends here with 32, and the later, shorter test sees only wordings
    // without that "is".
    if (HasNoCase(text, "is not under client's root") || HasNoCase(text, "no such file(s)") ||
        HasNoCase(text, "file(s) not on client") || HasNoCase(text, "The system cannot find the file specified")) {
        SCCIResult::SetResult(result, 32, 32, CAXString(), "");
    } else if (HasNoCase(text, "P4 Error:")) {
        SCCIResult::SetResult(result, 120, 120, CAXString(), "");
    } else if (HasNoCase(text, "not under client's root")) {
        SCCIResult::SetResult(result, 35, 35, CAXString(), "");
    } else {
        SCCIResult::SetResult(result, 120, 120, CAXString(), "");
        // Only an unrecognised error carries p4's own words to the user; the recognised ones are
        // told by their code.
        SCCIResult::SetMessage(result, CAXString(("Perforce error encountered: " + text).c_str()));
    }
    return false;
}

bool CAXPerforceApi::RunListCommand(CSCCProviderDataParser& parser, const CAXString& path, CAXStringList& list,
                                    SCCIResult* result) {
    SccToolRun run;
    // Collecting into a local result lets callers pass null. A caller's result is overwritten in
    // the end even when the command could not be started.
    SCCIResult own;
    bool answer = false;
    // The call is virtual, so the parser passed in decides which p4 command the path becomes.
    if (parser.RunTool({path.GetCString()}, &run)) {
        if (CheckToolResult(run, &own)) {
            parser.SplitOutputStrings(CAXString(run.output.c_str()), list, 0);
            answer = true;
        } else {
            answer = own.m_code == 0 && !run.output.empty() && run.Succeeded();
        }
    }
    if (result != nullptr) *result = own;
    return answer;
}

bool CAXPerforceApi::IsBinaryFile(const CAXString& path) {
    if (path.IsEmpty() || !m_parser) return false;
    CAXString type;
    // A substring test, because Perforce types can carry modifiers or prefixes: "binary+l" and
    // "xbinary" count as binary too.
    return m_parser->GetFileStatus(path, nullptr, nullptr, nullptr, &type, nullptr) &&
           std::string(type.GetCString()).find("binary") != std::string::npos;
}

void CAXPerforceApi::LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t) {
    folder.Empty();
    if (projectPath == nullptr || !m_parser) return;
    CAXString client;
    // What is stored is the full local path of the file, not its directory. Because of the
    // clearing above, each failure leaves an empty string.
    if (m_parser->GetFileStatus(*projectPath, nullptr, &client, nullptr, nullptr, nullptr)) folder = client;
}

bool CAXPerforceApi::ListFiles(const CAXString&, CSCCSourceFileList& files, SCCIResult*) {
    std::vector<std::string> roots;
    // In any other mode the roots stay empty, and ListFilesOfRoots then returns false without
    // starting p4.
    if (GetContextValue() == 0) roots.push_back("//");
    CSCCIPerforceFileListParser parser(m_parser->GetToolCommand(), this);
    return parser.ListFilesOfRoots(roots, files);
}

bool CAXPerforceApi::ListProjectTree(const CAXString& projectPath, CAXStringList& folders, SCCIResult* result) {
    CSCCIPerforceDirectoryListParser parser(m_parser->GetToolCommand(), this);
    return RunListCommand(parser, projectPath, folders, result);
}

bool CAXPerforceApi::GetFileRevision(const CAXString& path, CAXString& revision) {
    if (path.IsEmpty() || !m_parser) return false;
    const int32_t head = m_parser->GetHeadRevision(path);
    // Covers both a failed fstat and a file without a head revision; the caller's string is then
    // left unchanged.
    if (head <= 0) return false;
    revision.SetInt(head);
    return true;
}

bool CAXPerforceApi::TestConnection(SCCIResult* result) {
    // A p4 that could not start (the user has seen why) is no connection either.
    SccToolRun run;
    // The client list itself is ignored; what counts is that the server answered without an error.
    return m_parser->RunTool({"clients"}, &run) && CheckToolResult(run, result);
}

bool CAXPerforceApi::ForceSync(const CAXString& path) {
    if (path.IsEmpty()) return false;
    CSCCProviderDataParser parser(m_parser->GetToolCommand(), this);
    SccToolRun run;
    // With "-f" Perforce fetches the file again even if the client already has that revision. The
    // outcome is not passed to CheckToolResult, so callers get no error code or message.
    return parser.RunTool({"sync", "-f", ax::platform::PathArgument(path.GetCString())}, &run) && run.Succeeded();
}

int32_t CAXPerforceApi::GetChangeNumber(const CAXString& path) {
    return m_parser ? m_parser->GetChangeNumber(path) : -1;
}
