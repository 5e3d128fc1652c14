/*
 * Runs PVCS's pcli tool to list projects, sub-projects and files, and turns its output into lists
 * and a map of working folders. The wrapper keeps the database, user name and password and writes
 * them as ready-made options into its parser, which puts them into each command it builds. A
 * listing call passes a normalized path to the parser, which runs pcli, scans the output for an
 * error and splits the lines only when there was none. Listing projects also fills the wrapper's
 * folder map, so a working folder can be looked up only after its project was listed or added.
 */
#include "client/scc/tools/pvcs_api.h"

#include <string>

#include "client/scc/settings/scc_source_file_list.h"
#include "client/scc/settings/scci_result.h"
#include "foundation/values/ax_string_list.h"
#include "platform/registry/registry.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;

const char kPvcsKey[] = "Software\\PVCS\\PVCS Version Manager";

// A PVCS project path with a "/" in front and, when asked, without one final "/".
std::string Normalized(const CAXString& path, bool dropFinalSlash) {
    std::string text = path.GetCString();
    // An empty path becomes "/", and the size check below keeps that root from being stripped to
    // nothing. With dropFinalSlash, "proj/" becomes "/proj"; just one slash goes, so "/proj//"
    // becomes "/proj/".
    if (text.empty() || text[0] != '/') text.insert(0, "/");
    if (dropFinalSlash && text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// ---------------------------------------------------------------- parser

CSCCPVCSDataParser::CSCCPVCSDataParser() : CSCCProviderDataParser({CAXPVCSApi::FindPcliPath()}, nullptr) {}

std::string CSCCPVCSDataParser::DisplayText(const std::vector<std::string>& argv) const {
    // The identity shows as -id"****": user name and password alike.
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty()) text += ' ';
        // The three characters of "-id" are left out of the count: "-idanna:pw" shows as -id
        // followed by seven asterisks in quotes. Other arguments are quoted as needed, and
        // MaskSecrets then runs over the joined text.
        text += arg.rfind("-id", 0) == 0 ? "-id\"" + std::string(arg.size() - 3, '*') + "\"" : QuoteForDisplay(arg);
    }
    return MaskSecrets(text);
}

// Success leaves the result untouched, so callers pass a fresh one and test its code afterwards.
// The output is returned even when an error was found in it.
CAXString CSCCPVCSDataParser::RunToolWithErrorScan(const std::vector<std::string>& args, SCCIResult* result,
                                                   bool* ran) {
    SccToolRun run;
    const bool completed = RunTool(args, &run) && run.completed;
    if (ran != nullptr) *ran = completed;
    // No code is set for a run that did not complete, so a caller has to look at *ran as well as
    // at the result.
    if (!completed) return CAXString();
    const CAXString output(run.output.data(), int32_t(run.output.size()));
    // The marker is tested before the exit code, so that pcli's own words are preferred to the
    // bare exit status when both report a failure.
    if (run.output.find("[Error]") != std::string::npos) {
        SCCIResult::SetResult(result, 119, 0, CAXString(), "");
        CAXStringList lines;
        SplitOutputStrings(output, lines, 0);
        // The list counts from 1, so this is the second line that SplitOutputStrings kept. With
        // fewer than two lines code 119 stands without a line of pcli as its message.
        if (lines.GetCount() >= 2) SCCIResult::SetMessage(result, *lines.GetAt(2));
    } else if (run.exitCode != 0) {
        SCCIResult::SetResult(result, 119, 0, CAXString(), "");
        SCCIResult::SetMessage(result, CAXString(("pcli ended with exit status " + std::to_string(run.exitCode)).c_str()));
    }
    return output;
}

bool CSCCPVCSDataParser::ListProjectsWithWorkPaths(const CAXString& path, CAXSCCProviderApi& folders,
                                                   CAXStringList& projects, SCCIResult* result) {
    SCCIResult local;
    bool ran = false;
    const CAXString output = RunToolWithErrorScan({"list", m_identityOption, m_projectDatabaseOption, "-tProject",
                                                   "-caProject:WorkPath", "-l", "-z", Normalized(path, true)},
                                                  &local, &ran);
    // Copied before the checks below, so that the caller also receives the code of a failed
    // command.
    if (result != nullptr) *result = local;
    if (!ran || local.m_code != 0) return false;
    CAXStringList lines;
    SplitOutputStrings(output, lines, 0);
    // Lines come in pairs of project and folder, counted from 1. With five lines the loop handles
    // 1 and 2, then 3 and 4, and drops the fifth, which has no partner.
    for (int32_t i = 1; i + 1 <= lines.GetCount(); i += 2) {
        const std::string project = lines.GetAt(i)->GetCString();
        std::string folder = lines.GetAt(i + 1)->GetCString();
        // The nine characters of "WorkPath=" are cut off; a line without them is taken whole as
        // the folder.
        if (folder.rfind("WorkPath=", 0) == 0) folder.erase(0, 9);
        projects.AddText(project.c_str());
        folders.AddWorkingFolder(project, folder);
    }
    return true;
}

bool CSCCPVCSDataParser::ListProjectFiles(const CAXString& path, CSCCSourceFileList& files, SCCIResult* result) {
    SCCIResult local;
    bool ran = false;
    const CAXString output = RunToolWithErrorScan(
        {"lvf", m_identityOption, m_projectDatabaseOption, "-l", "-z", Normalized(path, true)}, &local, &ran);
    if (result != nullptr) *result = local;
    if (!ran || local.m_code != 0) return false;
    // Reached only after an error-free run, so a failed command adds nothing to the caller's list.
    SplitOutputLines(output, files);
    return true;
}

// ---------------------------------------------------------------- wrapper

CAXPVCSApi::CAXPVCSApi(const CAXString& projectText, const CAXString& projectName, const CAXString& userName,
                       const CAXString& password)
    : m_parser(std::make_unique<CSCCPVCSDataParser>()),
      m_projectName(projectName),
      m_userName(userName),
      m_password(password) {
    // Both calls write into the parser, which the initializer list has already created.
    SetProjectDatabase(projectText);
    RebuildIdentity();
}

CAXPVCSApi::~CAXPVCSApi() = default;

// Works down from the PVCS key to its first sub key and that key's "PathString". A failed step, or
// a name or folder longer than 128 characters, gives an empty path.
std::string CAXPVCSApi::FindPcliPath() {
    Key key;
    if (Key::Open(Root::Machine, kPvcsKey, &key) != 0) return std::string();
    std::vector<std::string> subKeys;
    if (key.SubKeys(&subKeys) != 0 || subKeys.empty() || subKeys[0].size() > 128) return std::string();
    Key version;
    std::string folder;
    if (Key::Open(Root::Machine, std::string(kPvcsKey) + "\\" + subKeys[0], &version) != 0 ||
        version.ReadString("PathString", &folder) != 0 || folder.size() > 128)
        return std::string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + "pcli";
}

// With "srv?x?pvcs.db?" the text up to the second "?" goes, leaving "pvcs.db?", and the cut at the
// next "?" leaves "pvcs.db". With "pvcs.db?x" there is no second "?", so only the cut applies and
// the part in front stays.
void CAXPVCSApi::SetProjectDatabase(const CAXString& projectText) {
    std::string text = projectText.GetCString();
    const size_t first = text.find('?');
    if (first != std::string::npos) {
        const size_t second = text.find('?', first + 1);
        if (second != std::string::npos) text.erase(0, second + 1);
        const size_t cut = text.find('?');
        if (cut != std::string::npos) text.erase(cut);
    }
    m_projectDatabase.Assign(text.c_str());
    // The parser holds its own copy of the database as an option, so it has to change together
    // with the member above.
    m_parser->m_projectDatabaseOption = "-pr" + text;
}

void CAXPVCSApi::SetUserName(const CAXString& userName) {
    m_userName.AssignString(userName);
    RebuildIdentity();
}

void CAXPVCSApi::SetPassword(const CAXString& password) {
    m_password.AssignString(password);
    RebuildIdentity();
}

// The option is a joined copy, for example "-idanna:pw", and must be rebuilt after each change of
// name or password, or later commands would still carry the old identity.
void CAXPVCSApi::RebuildIdentity() {
    m_parser->m_identityOption = std::string("-id") + m_userName.GetCString() + ":" + m_password.GetCString();
}

// The key takes the form in which listed projects are stored: "proj/sub/" is looked up as
// "/proj/sub", and a null path as "/".
void CAXPVCSApi::LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused) {
    const CAXString key(Normalized(projectPath != nullptr ? *projectPath : CAXString(), true).c_str());
    CAXSCCProviderApi::LookupWorkingFolder(&key, folder, unused);
}

bool CAXPVCSApi::ListProjects(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) {
    SCCIResult local;
    // Passing the wrapper itself lets the parser store each working folder in this object's map
    // while it fills the list.
    const bool ok = m_parser->ListProjectsWithWorkPaths(projectPath, *this, projects, &local);
    if (result != nullptr) *result = local;
    return ok;
}

bool CAXPVCSApi::ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) {
    SCCIResult local;
    const bool ok = m_parser->ListProjectFiles(projectPath, files, &local);
    if (result != nullptr) *result = local;
    return ok;
}

bool CAXPVCSApi::ListProjectTree(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) {
    std::string path = Normalized(projectPath, false);
    path += path.back() == '/' ? "*" : "/*";
    SCCIResult local;
    bool ran = false;
    const CAXString output = m_parser->RunToolWithErrorScan(
        {"list", m_parser->m_identityOption, m_parser->m_projectDatabaseOption, "-tProject", path}, &local, &ran);
    if (local.m_code != 0 || !ran) {
        // Unlike the other two listings, this one leaves the caller's result as it was on success
        // and when pcli did not run to its end.
        if (result != nullptr && local.m_code != 0) *result = local;
        return false;
    }
    m_parser->SplitOutputStrings(output, projects, 0);
    return true;
}
