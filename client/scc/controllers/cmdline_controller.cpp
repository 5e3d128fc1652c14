/*
 * Carries source-control requests to the wrapper of a command-line tool and adds the checks,
 * fallbacks and result codes around each call. InitializeProvider makes the wrapper from the
 * settings, and OpenProject copies the connection data into it and tries it out; until that
 * succeeds, get, check-out, check-in and undo refuse a named file with code 103. The master and
 * its tree controller work on each other: for CVS the tree has the master fill its file list and
 * takes the folders from it, and the master lends that list to the tree for the attach dialog. The
 * tree holds the wrapper as a plain pointer, so it must be given the new one whenever the wrapper
 * is replaced.
 */
#include "client/scc/controllers/cmdline_controller.h"

#include <string.h>

#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/cvs_api.h"
#include "client/scc/tools/sos_api.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "model/scc_file.h"

namespace {

// A null operation leaves the place empty instead of going to SccWhere. Despite its name it also
// reports success: the attach methods call it with code 0.
void Fail(SCCIResult* result, int32_t code, const char* operation) {
    SCCIResult::SetResult(result, code, 0, operation != nullptr ? SccWhere(operation) : CAXString(), "");
}

// "/" for every "\" of a path from the old Windows stores; a path of this
// machine (beginning with "/") keeps its "\", a character of a name there.
std::string Slashes(std::string text) {
    // For example "src\lib\a.c" becomes "src/lib/a.c", while "/work/a\b.c" comes back unchanged.
    if (!text.empty() && text[0] == '/') return text;
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace

// ---------------------------------------------------------------- tree controller

CSourceTreeController_CmdLineApi::CSourceTreeController_CmdLineApi(int32_t providerType,
                                                                   CSCCIMasterController_CmdLineApi* master,
                                                                   CAXSCCProviderApiWithFileOperations* wrapper)
    : CSourceTreeControllerBase(providerType), m_wrapper(wrapper), m_master(master) {}

CSourceTreeController_CmdLineApi::~CSourceTreeController_CmdLineApi() = default;

void CSourceTreeController_CmdLineApi::Reset() {
    // The next BuildProjectTree builds anew even without force. For CVS it may do so from the
    // master's file list as it stands, because that list is not discarded here.
    m_projectTree.reset();
}

// True does not promise a tree: an empty path list also succeeds and leaves m_projectTree as it
// was. Callers therefore test m_projectTree as well before they use it.
bool CSourceTreeController_CmdLineApi::BuildProjectTree(bool force, SCCIResult* result) {
    if (m_wrapper == nullptr) return false;
    if (m_projectTree && !force) return true;
    CAXStringList paths;
    const bool sos = GetProviderType() == kSccSourceOffSite;
    if (sos) {
        if (!m_wrapper->ListProjects(GetRoot(), paths, result)) return false;
    } else {
        // The force flag is passed on, so without it a CVS listing the master already holds is
        // reused and the tool is not run again.
        if (!m_master->PopulateSourceDirectoryTree(force, result)) return false;
        m_master->GetSourceFiles().GetDirectories(paths);
    }
    if (paths.GetCount() > 0) {
        // Both tools' paths use "/": "$/" projects, and CVS's local folders.
        m_projectTree = std::make_unique<CSCCProjectTree>('/');
        // CVS's folders are the working copy's absolute paths.
        m_projectTree->SetAbsolutePaths(!sos);
        // The string lists count from 1, so the loop runs up to and including GetCount().
        for (int32_t i = 1; i <= paths.GetCount(); ++i) m_projectTree->AddPath(*paths.GetAt(i), false);
    }
    return true;
}

bool CSourceTreeController_CmdLineApi::PopulateSourceFileList(SccListBox* list, CSCCSourceFileList& files,
                                                              const CAXString& directory) {
    if (list == nullptr || m_wrapper == nullptr) return false;
    list->ResetContent();
    CAXStringList names;
    files.GetFileNamesInDirectory(directory, names);
    // No names can mean that this directory was not listed yet, since SourceOffSite's files are
    // fetched one directory at a time. The listing goes into the shared file list, so a later call
    // for the same directory finds its names there.
    if (names.GetCount() == 0 && GetProviderType() == kSccSourceOffSite) {
        // The tool is asked for the root as "$/", while the names are still looked up under the
        // directory text the caller gave.
        const CAXString listed = directory.CompareText("$") == 0 ? CAXString("$/") : directory;
        // No result is handed over, so the outcome of the listing is not reported: the box simply
        // shows the names found afterwards.
        m_wrapper->ListFiles(listed, files, nullptr);
        files.GetFileNamesInDirectory(directory, names);
    }
    for (int32_t i = 1; i <= names.GetCount(); ++i) list->AddString(*names.GetAt(i));
    return true;
}

bool CSourceTreeController_CmdLineApi::FillTreeForAttach(bool refresh, SccTreeControl* tree,
                                                         const SCCIProjectPathRecordList& paths, SCCIResult* result) {
    const bool built = BuildProjectTree(refresh, result);
    // A successful build without a tree means there were no paths, which is a success with nothing
    // to add.
    if (!built || !m_projectTree) return built;
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        std::string path = paths.GetPath(i)->m_path.GetCString();
        // Takes off the last character without looking at it, so the records are expected to end
        // in a separator: "/work/wc/" becomes "/work/wc". An empty path is left alone because
        // pop_back on an empty string is undefined.
        if (!path.empty()) path.pop_back();
        m_projectTree->FillTreeControlFromPath(tree, CAXString(path.c_str()), kSccTreeTop);
    }
    return true;
}

bool CSourceTreeController_CmdLineApi::PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) {
    PopulateChildren(tree, item, CAXString(), result);
    // The answer comes from the control and not from the build, so a control that was already
    // filled gives true even if nothing was added now.
    return tree != nullptr && tree->GetCount() > 0;
}

// Item and path are ignored: the whole project tree goes in at once from the top. This happens
// only while the control is empty, so a later call for some node adds no duplicates.
void CSourceTreeController_CmdLineApi::PopulateChildren(SccTreeControl* tree, SccTreeItem, const CAXString&,
                                                        SCCIResult* result) {
    if (tree == nullptr || m_wrapper == nullptr) return;
    if (BuildProjectTree(false, result) && m_projectTree && tree->GetCount() == 0)
        m_projectTree->FillTreeControl(tree, kSccTreeTop);
}

// ---------------------------------------------------------------- master

CSCCIMasterController_CmdLineApi::CSCCIMasterController_CmdLineApi() = default;

// The order matters: the tree controller holds a plain pointer to the wrapper and must go before
// it. Left to the compiler, m_wrapper, a member of this class, would be destroyed before the
// base's m_treeController.
CSCCIMasterController_CmdLineApi::~CSCCIMasterController_CmdLineApi() {
    CloseProject(nullptr);
    UninitializeProvider(nullptr);
    m_treeController.reset();
    m_wrapper.reset();
}

// Read from the settings at each call, so a change of the configured type shows at once, even
// while the wrapper is still the one made for the former type.
int32_t CSCCIMasterController_CmdLineApi::ProviderType() const {
    return m_configuration != nullptr ? m_configuration->GetProviderType() : kSccNoProvider;
}

// Goes through GetTreeController, so asking for the tree also creates it if there is none yet.
CSourceTreeController_CmdLineApi* CSCCIMasterController_CmdLineApi::CmdLineTree() {
    return dynamic_cast<CSourceTreeController_CmdLineApi*>(GetTreeController());
}

int32_t CSCCIMasterController_CmdLineApi::GetMaxCheckoutCommentLength() const {
    return ProviderType() == kSccSourceOffSite ? 63 : 0;
}

int32_t CSCCIMasterController_CmdLineApi::GetMaxCheckinCommentLength() const {
    const int32_t type = ProviderType();
    return type == kSccSourceOffSite || type == kSccCvs ? 4095 : 1024;
}

// Created at the first request with the provider type and wrapper of that moment. The wrapper may
// still be null then; CreateToolWrapper and OpenProject supply it later through SetWrapper, but
// the type is handed over only here.
CSourceTreeControllerBase* CSCCIMasterController_CmdLineApi::GetTreeController() {
    if (!m_treeController)
        m_treeController = std::make_unique<CSourceTreeController_CmdLineApi>(ProviderType(), this, m_wrapper.get());
    return m_treeController.get();
}

void CSCCIMasterController_CmdLineApi::CreateToolWrapper() {
    // The tree must let go of the old wrapper before it is destroyed on the next line. The member
    // is read directly because CmdLineTree() would create a tree just to clear its pointer.
    if (auto* tree = dynamic_cast<CSourceTreeController_CmdLineApi*>(m_treeController.get())) tree->SetWrapper(nullptr);
    m_wrapper.reset();
    const CSccLocalSettings* settings = m_configuration;
    if (settings != nullptr && settings->GetProviderType() == kSccSourceOffSite) {
        m_wrapper = std::make_unique<CAXSosApi>(settings->GetProjectName(), settings->GetSccProjectLocation(),
                                                settings->GetSccServerPort(), settings->GetSccUserName(),
                                                settings->GetSccPassword());
    } else if (settings != nullptr && settings->GetProviderType() == kSccCvs) {
        // The repository root is not among these arguments; OpenProject sets it before the tool is
        // first asked about the repository.
        m_wrapper = std::make_unique<CAXCvsApi>(settings->GetProjectName(), settings->GetSccUserName(),
                                                settings->GetSccPassword());
    }
    // For a type without a wrapper this hands over null, which the tree's methods treat as nothing
    // to list.
    if (auto* tree = CmdLineTree()) tree->SetWrapper(m_wrapper.get());
}

// The wrapper is replaced at every call, but the settings are loaded only until LoadAll has
// succeeded once. The wrapper is made first, from the settings as they stand; OpenProject copies
// the location and log-in data into it again.
bool CSCCIMasterController_CmdLineApi::InitializeProvider(SCCIResult*) {
    CreateToolWrapper();
    if (m_providerInitialized == 0 && m_configuration != nullptr)
        m_providerInitialized = m_configuration->LoadAll(false) ? 1 : 0;
    return m_providerInitialized != 0;
}

// Closes the project first and answers true if the provider was not initialised anyway. The
// wrapper stays in place until CreateToolWrapper or the destructor discards it.
bool CSCCIMasterController_CmdLineApi::UninitializeProvider(SCCIResult*) {
    if (m_providerInitialized != 0 && CloseProject(nullptr)) m_providerInitialized = 0;
    return m_providerInitialized == 0;
}

bool CSCCIMasterController_CmdLineApi::OpenProject(QWidget*, SCCIResult* result) {
    // Callers need not initialise first: opening does it on demand, and code 100 means that this
    // attempt failed too.
    if (m_providerInitialized == 0) InitializeProvider(result);
    if (m_providerInitialized == 0) {
        Fail(result, 100, "OpenProject");
        return false;
    }
    // An open project is not checked again, so changed connection settings take effect only after
    // CloseProject.
    if (m_projectOpen != 0) return true;
    CSourceTreeController_CmdLineApi* tree = CmdLineTree();
    if (tree != nullptr) tree->SetWrapper(m_wrapper.get());
    const CSccLocalSettings& settings = *m_configuration;
    if (auto* sos = dynamic_cast<CAXSosApi*>(m_wrapper.get())) {
        // Without a database the answer is false, the result is left untouched and no tool runs.
        if (settings.GetSccProjectLocation().IsEmpty()) return false;
        // The settings are copied at every attempt. After a refused log-in, a corrected password
        // therefore works on the next call without a new wrapper.
        sos->m_server = settings.GetProjectName();
        sos->m_database = settings.GetSccProjectLocation();
        sos->m_userName = settings.GetSccUserName();
        sos->m_password = settings.GetSccPassword();
        // The forced build makes the tool contact the server, so a successful project list serves
        // as the connection test. A server with an empty list still counts as open.
        m_projectOpen = tree != nullptr && tree->BuildProjectTree(true, result) ? 1 : 0;
    } else if (auto* cvs = dynamic_cast<CAXCvsApi*>(m_wrapper.get())) {
        cvs->m_root = settings.GetSccProjectLocation();
        cvs->m_userName = settings.GetSccUserName();
        cvs->m_password = settings.GetSccPassword();
        m_projectOpen = cvs->VerifyRepository(result) ? 1 : 0;
    }
    // If there is no wrapper, neither branch ran and the project is still closed, so this gives
    // false.
    return m_projectOpen != 0;
}

// Only the flag changes and no tool is told. The wrapper, the file list and the project tree stay
// for the next opening.
bool CSCCIMasterController_CmdLineApi::CloseProject(SCCIResult* result) {
    m_projectOpen = 0;
    SCCIResult::SetResult(result, 0, 0, SccWhere("CloseProject"), "");
    return true;
}

bool CSCCIMasterController_CmdLineApi::PromptUserForProjectData(QWidget*, CAXString& userName, CAXString& password,
                                                                CAXString& projectName, CAXString& localPath,
                                                                CAXString& auxiliaryPath, SCCIResult* result) {
    if (m_providerInitialized == 0) InitializeProvider(result);
    if (m_providerInitialized == 0) Fail(result, 100, "OpenProject");
    if (auto* sos = dynamic_cast<CAXSosApi*>(m_wrapper.get())) {
        CAXStringList scratch;
        // The database names are thrown away: the call is made for its success and for the code it
        // leaves in the result. Only if it succeeds does the tree get its root.
        if (sos->GetDatabases(m_configuration->GetProjectName(), scratch, result))
            if (auto* tree = GetTreeController()) tree->SetRoot(m_configuration->GetProjectDisplayPath());
    }
    userName.Empty();
    password.Empty();
    projectName.Empty();
    localPath.Empty();
    auxiliaryPath.Empty();
    // Success is read from the result's code, so a null result gives false. A code left over from
    // an earlier call can do the same, so callers should pass a fresh result.
    return result != nullptr && result->m_code == 0;
}

bool CSCCIMasterController_CmdLineApi::GetFile(QWidget*, const CAXString& path, const CAXString& localFolder, bool,
                                               SCCIResult* result) {
    // An empty path counts as nothing to do and succeeds, even with no project open. The
    // check-out, check-in and undo methods keep the same rule.
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Fail(result, 103, "GetFile");
        return false;
    }
    if (!m_wrapper) return false;
    CAXString folder = localFolder;
    // For CVS a missing folder means the file's own folder in the working copy:
    // "/work/wc/lib/b.txt" gives "/work/wc/lib". For SourceOffSite the empty folder is passed on
    // as it is.
    if (folder.IsEmpty() && ProviderType() == kSccCvs) {
        CAXString name;
        SplitFilename3(path, folder, name);
    }
    return m_wrapper->GetFile(path, folder, result);
}

// The comment and both options are not passed on: the wrapper gets just the path, the folder and
// the result.
bool CSCCIMasterController_CmdLineApi::CheckoutFile(QWidget*, const CAXString& path, const CAXString& localFolder,
                                                    const CAXString&, int32_t, int32_t, SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Fail(result, 103, "CheckoutFile");
        return false;
    }
    return m_wrapper && m_wrapper->CheckoutFile(path, localFolder, result);
}

bool CSCCIMasterController_CmdLineApi::CheckinFile(QWidget*, const CAXString& path, const CAXString& localFolder,
                                                   const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy,
                                                   CAXStringList& revisions, CNVDateTimeList& dates,
                                                   SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Fail(result, 103, "CheckinFile");
        return false;
    }
    // A result that already holds an error code stops the check-in before the tool runs, so a
    // result object must not be reused after a failure.
    if ((result != nullptr && result->m_code != 0) || !m_wrapper) return false;
    // The comment reaches the tool as one argument: its line breaks stay.
    CAXString before;
    // Read before the commit, because the tool's success alone does not show that a new revision
    // was made.
    m_wrapper->GetFileRevision(path, before);
    CAXString folder = localFolder;
    if (folder.IsEmpty() && ProviderType() == kSccCvs) {
        CAXString name;
        SplitFilename3(path, folder, name);
    }
    CAXString localCopy;
    const bool succeeded = m_wrapper->CheckinFile(path, folder, comment, localCopy, result);
    CAXString after;
    m_wrapper->GetFileRevision(path, after);
    if (!succeeded) return false;
    // "1.2" before and "1.3" after goes on, whereas "1.2" both times gives code 34. An empty first
    // revision gives 34 too, since there is nothing to compare the new one with. This return comes
    // before the lists are touched, so they gain no entry.
    if (before.IsEmpty() || before.Compare(after) == 0) {
        SCCIResult::SetResult(result, 34, 34, CAXString(), "");
        return false;
    }
    // The commit is already done at this point, so a failed new check-out does not turn the answer
    // into false.
    if (keepCheckedOut) m_wrapper->CheckoutFile(path, folder, result);
    if (deleteLocalCopy) DeleteLocalFile(path, localCopy);
    AddRevisionAndDate(path, revisions, dates);
    return true;
}

void CSCCIMasterController_CmdLineApi::AddRevisionAndDate(const CAXString& path, CAXStringList& revisions,
                                                          CNVDateTimeList& dates) {
    auto* now = new CNVDateTime();
    now->SetNowUtc();
    auto* revision = new CAXString();
    // With no wrapper, or when no revision is found, the text stays empty but is still added, so
    // the revision has an entry beside its date.
    if (m_wrapper) m_wrapper->GetFileRevision(path, *revision);
    revisions.Add(revision);
    // Add returns 0 if the list did not take the pointer, and then it is freed here. Otherwise it
    // belongs to the list.
    if (dates.Add(now) == 0) delete now;
}

bool CSCCIMasterController_CmdLineApi::UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option,
                                                      SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Fail(result, 103, "UnCheckoutFile");
        return false;
    }
    // The undo steps work on lists of paths, so the single file is wrapped in a list of one.
    CAXStringList one;
    one.AddText(path.GetCString());
    // Must run before the tool, which may replace the local file. The step after it runs on
    // failure as well, with the outcome passed in, so that the local file can be put right either
    // way. A missing wrapper counts as a failed undo.
    HandlePreUnCheckoutOptions(owner, one, option);
    const bool succeeded = m_wrapper && m_wrapper->UndoCheckoutFile(path, result);
    HandlePostUnCheckoutOptions(owner, one, option, succeeded);
    return succeeded;
}

void CSCCIMasterController_CmdLineApi::HandlePreUnCheckoutOptions(QWidget*, const CAXStringList& paths,
                                                                  int32_t option) {
    m_undo.HandlePreUnCheckoutOptions(*this, paths, option);
}

void CSCCIMasterController_CmdLineApi::HandlePostUnCheckoutOptions(QWidget* owner, const CAXStringList& paths,
                                                                   int32_t option, bool succeeded) {
    // Uses the same m_undo as the step before the undo, so the two calls belong together, with the
    // same paths and option.
    m_undo.HandleUnCheckoutOptions(*this, owner, paths, option, succeeded);
}

bool CSCCIMasterController_CmdLineApi::DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed,
                                                                 SCCIResult* result) {
    if (path.IsEmpty() || !m_wrapper) return false;
    SccWindows* windows = GetSccWindows();
    // Without a window provider there is no dialog, but the history is still read and its outcome
    // returned.
    std::unique_ptr<SccHistoryView> dialog = windows != nullptr ? windows->CreateHistoryDialog(owner, path, *this) : nullptr;
    CAXStringList versions, users, dates, unused, comments;
    const bool answer = m_wrapper->GetFileHistory(path, versions, users, dates, unused, comments, result);
    if (!answer) return false;
    const int32_t count = versions.GetCount();
    // The rows are put together by index, so these four lists must be equally long; if they are
    // not, no dialog appears although the answer is still true. The unused list is not compared,
    // and an empty text stands in its column.
    if (dialog && users.GetCount() == count && dates.GetCount() == count && comments.GetCount() == count) {
        for (int32_t i = 1; i <= count; ++i) {
            const CAXString* version = versions.GetAt(i);
            const CAXString* user = users.GetAt(i);
            const CAXString* date = dates.GetAt(i);
            const CAXString* comment = comments.GetAt(i);
            // A missing entry ends the filling, and the rows added so far are still shown.
            if (version == nullptr || user == nullptr || date == nullptr || comment == nullptr) break;
            dialog->AddRevision(*version, *user, *date, CAXString(), *comment);
        }
        dialog->DoModal();
    }
    if (changed != nullptr) *changed = false;
    return answer;
}

bool CSCCIMasterController_CmdLineApi::FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult*) {
    // Emptied first, so a closed project or a missing wrapper leaves no holder from an earlier
    // call in the text.
    text.Empty();
    if (m_projectOpen != 0 && m_wrapper) m_wrapper->GetLockedBy(path, text);
    return false;
}

// For CVS this is a comparison of texts and runs no tool: a path under the configured folder
// counts as controlled whether or not CVS knows the file. For SourceOffSite the tool must report a
// revision.
bool CSCCIMasterController_CmdLineApi::IsFileControlled(const CAXString& path, SCCIResult*) {
    if (m_projectOpen == 0 || !m_wrapper) return false;
    if (ProviderType() == kSccCvs) {
        std::string project = Slashes(m_configuration->GetProjectName().GetCString());
        // The leading "/" is dropped and the rest searched for anywhere in the path, ignoring
        // case. A project "/work/wc" is looked for as "work/wc" and found in "/work/wc/lib/b.txt",
        // but not in "/elsewhere/a.txt".
        if (!project.empty() && project[0] == '/') project.erase(0, 1);
        const std::string file = Slashes(path.GetCString());
        return ::strcasestr(file.c_str(), project.c_str()) != nullptr;
    }
    CAXString revision;
    return m_wrapper->GetFileRevision(path, revision) && !revision.IsEmpty();
}

bool CSCCIMasterController_CmdLineApi::IsFileCheckedOut(const CAXString& path, SCCIResult*) {
    if (m_projectOpen == 0 || !m_wrapper) return false;
    CAXString holder;
    m_wrapper->GetLockedBy(path, holder);
    return !holder.IsEmpty();
}

bool CSCCIMasterController_CmdLineApi::IsFileCheckedOutByMe(const CAXString& path, SCCIResult*) {
    if (m_projectOpen == 0 || !m_wrapper) return false;
    CAXString holder;
    m_wrapper->GetLockedBy(path, holder);
    // Compares the whole holder text with the user name. If the tool reports "anna, bob", the file
    // is not held by "anna" in this sense, although IsFileCheckedOut is true.
    return !holder.IsEmpty() && holder.Compare(m_configuration->GetSccUserName()) == 0;
}

bool CSCCIMasterController_CmdLineApi::IsFileCheckedOutExclusively(const CAXString&, SCCIResult* result) {
    SCCIResult::SetResult(result, 4, 4, CAXString(), "");
    return false;
}

bool CSCCIMasterController_CmdLineApi::IsFileBinary(const CAXString& path, SCCIResult*) {
    return m_wrapper && m_wrapper->IsBinaryFile(path);
}

bool CSCCIMasterController_CmdLineApi::IsFileDifferent(const CAXString& path, const CAXString& localPath,
                                                       SCCIResult* result) {
    auto* cvs = dynamic_cast<CAXCvsApi*>(m_wrapper.get());
    // Both tests are needed because the type is read from the settings at each call, while the
    // wrapper stays as it was made.
    if (cvs == nullptr || ProviderType() != kSccCvs) return false;
    CAXString folder, name;
    SplitFilename3(localPath, folder, name);
    return cvs->IsFileModified(path, folder, result);
}

bool CSCCIMasterController_CmdLineApi::IsProviderPath(const CAXString& path) const {
    // Looks for "$" anywhere in the path. The test of the type keeps a CVS file such as "c$.txt"
    // from being taken for a SourceOffSite path.
    return ProviderType() == kSccSourceOffSite && std::string(path.GetCString()).find('$') != std::string::npos;
}

void CSCCIMasterController_CmdLineApi::GetLocalPathFromProviderPath(const CAXString& providerPath,
                                                                    CAXString& localPath) {
    const std::string text = providerPath.GetCString();
    // With a closed project a "$" path also comes back unchanged, so the result is not certain to
    // be a local folder.
    if (m_projectOpen == 0 || !IsProviderPath(providerPath) || !m_wrapper) {
        localPath = providerPath;
        return;
    }
    // The root alone is looked up as "$\", the same closing "\" that GetLocalCheckoutPath puts
    // after a directory. Other texts are used as given.
    const CAXString key(text == "$" ? "$\\" : text.c_str());
    m_wrapper->LookupWorkingFolder(&key, localPath);
}

void CSCCIMasterController_CmdLineApi::GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) {
    CAXString directory, name;
    SplitFilename3(providerPath, directory, name);
    // SourceOffSite's "$" projects look their folder up with a "\" after
    // them; local folders (CVS's, where "$" is a plain character) end in "/".
    directory.AppendChar(IsProviderPath(providerPath) ? '\\' : '/');
    // For CVS the directory passes through unchanged: "/work/wc/$dir/a$b.txt" gives
    // "/work/wc/$dir/".
    GetLocalPathFromProviderPath(directory, localPath);
}

bool CSCCIMasterController_CmdLineApi::PopulateSourceDirectoryTree(bool refresh, SCCIResult* result) {
    const int32_t type = ProviderType();
    // Without refresh SourceOffSite needs nothing here, as PopulateSourceFileList fetches its
    // directories on demand. CVS is listed once and then kept.
    if (!refresh && (type == kSccSourceOffSite || (type == kSccCvs && m_sourceTreePopulated != 0))) return true;
    if (auto* tree = GetTreeController()) tree->SetRoot(m_configuration->GetProjectName());
    if (m_wrapper) {
        // Emptied before listing, so files that are gone disappear and the others are not entered
        // twice.
        m_sourceFiles.DeleteAll();
        // The flag follows the outcome, so a failed CVS listing is tried again at the next call.
        // The method's own answer is true either way; IsSourceTreePopulated and the result tell
        // the difference.
        m_sourceTreePopulated = m_wrapper->ListFiles(m_configuration->GetProjectName(), m_sourceFiles, result) ? 1 : 0;
    }
    return true;
}

void CSCCIMasterController_CmdLineApi::PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory,
                                                                    SCCIResult* result) {
    if (list == nullptr || directory.IsEmpty()) {
        Fail(result, 7, nullptr);
        return;
    }
    if (m_projectOpen == 0) {
        Fail(result, 103, "PopulateSourceFilesForAttach");
        return;
    }
    CSourceTreeController_CmdLineApi* tree = CmdLineTree();
    if (tree == nullptr) {
        Fail(result, 6, nullptr);
        return;
    }
    // For CVS the names come from the list as it stands, so the directory tree must have been
    // populated before; nothing here starts that listing.
    Fail(result, tree->PopulateSourceFileList(list, m_sourceFiles, directory) ? 0 : 2, nullptr);
}

void CSCCIMasterController_CmdLineApi::PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree,
                                                                            SCCIResult* result) {
    if (m_projectOpen == 0) {
        Fail(result, 103, nullptr);
        return;
    }
    if (tree == nullptr) {
        Fail(result, 7, "PopulateSourceDirectoryTreeForAttach");
        return;
    }
    // The fill only adds items, so the old ones must go first. An exit with code 116 or 6
    // therefore leaves the control empty.
    tree->DeleteAllItems();
    const SCCIProjectPathRecordList* paths = m_configuration->GetProjectPaths();
    if (paths == nullptr) {
        Fail(result, 116, nullptr);
        return;
    }
    CSourceTreeController_CmdLineApi* controller = CmdLineTree();
    if (controller == nullptr) {
        Fail(result, 6, nullptr);
        return;
    }
    // Success overwrites whatever code the listing left with 0. On failure the tool's own, more
    // exact code is kept, and 2 is set only where there is none, for example when the tree had no
    // wrapper.
    if (controller->FillTreeForAttach(refresh, tree, *paths, result))
        Fail(result, 0, nullptr);
    else if (result == nullptr || result->m_code == 0)
        Fail(result, 2, nullptr);
}
