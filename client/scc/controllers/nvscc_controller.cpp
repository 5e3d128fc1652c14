/*
 * Drives a source-control library that is loaded at run time and turns its answers into SCCIResult
 * values, file lists and tree items. The master finds library functions by name in m_module and
 * passes them the context and buffers held in m_detail. The provider has to be initialized before
 * a project can be opened; OpenProject does this itself when needed, and file and status
 * operations then depend on m_projectOpen. Listings arrive through plain callbacks that write to
 * file-level target pointers. The tree controller requests those lists from the master, fills the
 * controls from them and remembers in m_listed which directories were already fetched.
 */
#include "client/scc/controllers/nvscc_controller.h"

#include <unistd.h>

#include <functional>
#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scc_result_mapping.h"
#include "client/scc/settings/scci_result.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_utils.h"
#include "model/scc_file.h"

namespace {

constexpr char kNoDirectoryForGet[] =
    "You did not specify a directory and there is no working directory set.  \nTo Get files, you must either select "
    "a local directory or set a working directory.";

// The file name the library takes: the repository path, "::" and the local folder.
std::string WithLocalFolder(const CAXString& path, const CAXString& localFolder) {
    CAXString joined;
    // When the two parts cannot be joined, the library gets the repository path alone.
    if (!JoinDoubleColonPath(path, localFolder, joined)) return StdString(path);
    return StdString(joined);
}

bool SplitBranchFolder(const CAXString& text, CAXString& branch, CAXString& folder) {
    return SplitAtDoubleColon(text, branch, folder);
}

// Passes no module, so DestructBranchRepository loads the library named in the settings just for
// this one split. That lets settings code split a path before any provider has been initialized.
bool SettingsSplitter(const CSccLocalSettings& settings, const CAXString& path, CAXString& branch,
                      CAXString& repository) {
    return DestructBranchRepository(path, branch, repository, &settings, nullptr);
}

// The populate-list callbacks' targets: set only while a listing runs.
CAXStringList* g_pathTarget = nullptr;
// The callbacks find their list through these pointers because the listing calls pass no user
// data. Only one listing can run at a time, since a second one would redirect the names of the
// first.
CAXStringList* g_branchTarget = nullptr;
CSCCSourceFileList* g_fileTarget = nullptr;

// Stores a name only when add is 1. The path list takes precedence over the file list, so
// g_pathTarget has to be null while files are being listed. The return value is 1 whether or not
// the name was kept.
int32_t AddPopulatedFile(void*, int32_t add, int32_t, const char* name) {
    if (add == 1 && name != nullptr) {
        if (g_pathTarget != nullptr)
            g_pathTarget->AddText(name);
        else if (g_fileTarget != nullptr)
            g_fileTarget->AddPath(CAXString(name));
    }
    return 1;
}

// Unlike AddPopulatedFile, this takes each non-null name without looking at the add argument.
int32_t AddBranchName(void*, int32_t, int32_t, const char* name) {
    if (g_branchTarget != nullptr && name != nullptr) g_branchTarget->AddText(name);
    return 1;
}

int32_t AddRepositoryPath(void*, int32_t, int32_t, const char* name) {
    if (g_pathTarget != nullptr && name != nullptr) g_pathTarget->AddText(name);
    return 1;
}

}  // namespace

bool DestructBranchRepository(const CAXString& text, CAXString& branch, CAXString& repository,
                              const CSccLocalSettings* settings, const SccModule* module) {
    // Declared outside the if block so that a library loaded here still exists when the function
    // found in it is called below.
    SccModule loaded;
    // A loaded module from the caller is used as it is. Otherwise the settings must supply the
    // library path, and without settings the split fails.
    if (module == nullptr || !module->IsLoaded()) {
        if (settings == nullptr || !loaded.Load(StdString(settings->GetProviderDllPath()), nullptr)) return false;
        module = &loaded;
    }
    auto destruct = module->Find<DestructBranchRepositoryFn>("DestructBranchRepositoryFormattedString");
    if (destruct == nullptr) return false;
    // The library call receives no lengths, so both buffers are created at the full
    // kSccLibraryTextBufferSize. They start out zeroed, and c_str() below cuts each text at its
    // first zero byte.
    std::string b(kSccLibraryTextBufferSize, '\0'), r(kSccLibraryTextBufferSize, '\0');
    if (destruct(b.data(), r.data(), text.GetCString()) == 0) return false;
    branch.Assign(b.c_str());
    repository.Assign(r.c_str());
    // Both halves must be present: a text with a branch but no repository returns false, although
    // the output arguments have already been overwritten by then.
    return !branch.IsEmpty() && !repository.IsEmpty();
}

// ---------------------------------------------------------------- tree controller

CSourceTreeController_NVSccApi::CSourceTreeController_NVSccApi(int32_t providerType,
                                                               CSCCIMasterController_NVSccApi* master)
    : CSourceTreeControllerBase(providerType), m_master(master) {}

CSourceTreeController_NVSccApi::~CSourceTreeController_NVSccApi() = default;

// Adds nothing when a node is opened, because FillRepositoryTree and FillConfiguredPath build
// their trees in one go from a complete path list.
bool CSourceTreeController_NVSccApi::PopulateLeaves(SccTreeControl*, SccTreeItem, SCCIResult*) {
    return false;
}

bool CSourceTreeController_NVSccApi::PopulateBranches(SccComboBox* combo, SCCIResult* result) {
    if (combo == nullptr || !m_master->PopulateBranchList(result)) return false;
    const CAXStringList& branches = m_master->GetBranchList();
    // Lists here count from 1, so the loop runs up to and including GetCount(). The combo box is
    // not emptied first; new branches are added to what it already holds.
    for (int32_t i = 1; i <= branches.GetCount(); ++i) combo->AddString(*branches.GetAt(i));
    return true;
}

bool CSourceTreeController_NVSccApi::PopulateSourceFileList(SccListBox* list, const CAXString& directory) {
    if (list == nullptr) return false;
    // Emptied before anything can fail, so a directory that cannot be listed shows an empty box
    // and not the files of the previous one.
    list->ResetContent();
    const std::string wanted = StdString(directory);
    bool fetched = false;
    // Looks for an earlier fetch that already covers this directory: either the same text, or a
    // cached text that is followed by a slash inside the wanted one.
    for (int32_t i = 1; i <= m_listed.GetCount() && !fetched; ++i) {
        const std::string cached = StdString(*m_listed.GetAt(i));
        if (CAXString(cached.c_str()).CompareText(wanted.c_str(), true) == 0) fetched = true;
        CAXString lower(wanted.c_str());
        int32_t position = -1;
        // The character right behind the match must be a slash. A cached "src" has length 3, so it
        // matches "src/ui", where index 3 is '/', but not "src2/ui", where index 3 is '2'. The
        // size comparison comes first and keeps that index inside the string.
        if (!fetched && lower.Find(cached.c_str(), &position, true) && position >= 0 &&
            size_t(position) + cached.size() < wanted.size() && wanted[size_t(position) + cached.size()] == '/')
            fetched = true;
    }
    CAXString branch, folder;
    // If the text cannot be split at a double colon, all of it is taken as the folder.
    if (!SplitBranchFolder(directory, branch, folder)) folder = directory;
    if (!fetched) {
        if (!m_master->PopulateDirectoryFiles(branch, folder, nullptr)) return false;
        // Recorded only after a successful fetch, so a directory that failed is asked for again
        // next time. The full text is stored, including any branch.
        m_listed.AddText(wanted.c_str());
    }
    CAXStringList names;
    // The names come from the master's collected files and not from the library, so a cached
    // directory is shown without another library call.
    m_master->GetSourceFiles().GetFileNamesInDirectory(folder, names);
    for (int32_t i = 1; i <= names.GetCount(); ++i) list->AddString(*names.GetAt(i));
    return true;
}

bool CSourceTreeController_NVSccApi::FillRepositoryTree(SccTreeControl* tree, const CAXString& branch) {
    // The tree is emptied only after this listing has succeeded, so a failed one leaves the old
    // content on screen. With a null tree the call just loads the path list into the master.
    if (!m_master->PopulateRepositoryTree(branch, CAXString(), nullptr)) return false;
    if (tree == nullptr) return true;
    CSCCWexmoorProjectTree projectTree('/');
    const CAXStringList& paths = m_master->GetPathList();
    for (int32_t i = 1; i <= paths.GetCount(); ++i) projectTree.AddPath(*paths.GetAt(i), i != 1);
    tree->DeleteAllItems();
    projectTree.FillTreeControl(tree, kSccTreeTop);
    return true;
}

// Rebuilds a hierarchy from a flat path list by attaching each path to the item inserted last or
// to one of its ancestors. This relies on the list being in depth-first order, with a folder ahead
// of what it contains.
bool CSourceTreeController_NVSccApi::FillConfiguredPath(SccTreeControl* tree, const CAXString& configuredPath) {
    CAXString branch, repository;
    SplitBranchFolder(configuredPath, branch, repository);
    const bool listed = m_master->PopulateRepositoryTree(branch, repository, nullptr);
    if (!listed || tree == nullptr) return listed;
    const std::string top = StdString(repository);
    SccTreeItem previous = kSccNoItem;
    SccTreeItem firstTop = kSccNoItem;
    const CAXStringList& paths = m_master->GetPathList();
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        const std::string path = StdString(*paths.GetAt(i));
        // The configured folder itself becomes a top item with its whole path as text, and so does
        // the first path of the list, whatever it is. The previous item is therefore valid from
        // the second path on.
        if (path == top || previous == kSccNoItem) {
            previous = tree->InsertItem(CAXString(path.c_str()), kSccTreeTop);
            if (firstTop == kSccNoItem && path == top) firstTop = previous;
            continue;
        }
        // Splits off the last name. For "src/ui/a" the cut is at 6, which gives the parent
        // "src/ui/" and the name "a". The parent always ends in a slash so that it can be compared
        // with full.
        const size_t cut = path.find_last_of("/:\\");
        std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
        if (parent.empty() || parent.back() != '/') parent += '/';
        const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        // Walk up from the item inserted last until its path is the parent.
        SccTreeItem at = previous;
        std::string full = StdString(JoinWithAncestors(tree, at, '/', false)) + "/";
        // Each round drops one name from full and moves one item up, keeping both in step. With
        // full at "src/ui/a/" and the parent "src/" of a new "src/db", it becomes "src/ui/" and
        // then "src/", and db is inserted under src.
        while (at != kSccNoItem && full != parent) {
            if (full.size() <= 1) {
                at = kSccNoItem;
                break;
            }
            full.pop_back();
            const size_t slash = full.rfind('/');
            if (slash == std::string::npos) {
                at = kSccNoItem;
                break;
            }
            full.erase(slash + 1);
            at = tree->GetParentItem(at);
        }
        // If no ancestor matched, the item goes to the top level under its last name alone.
        previous = tree->InsertItem(CAXString(name.c_str()), at == kSccNoItem ? kSccTreeTop : at);
    }
    // The text is changed only now, after all paths are placed, because the walk above compares
    // parents with the plain repository path. Under the full configured text, children would no
    // longer find this item.
    for (SccTreeItem item = tree->GetChildItem(kSccTreeTop); item != kSccNoItem; item = tree->GetNextSiblingItem(item))
        if (StdString(tree->GetItemText(item)) == top) {
            // The top item shows the whole configured path.
            const std::string shown = StdString(configuredPath);
            tree->SetItemText(item, CAXString(shown.c_str()));
            break;
        }
    return true;
}

bool CSourceTreeController_NVSccApi::FillTreeForAttach(bool refresh, SccTreeControl* tree,
                                                       const SCCIProjectPathRecordList* paths) {
    if (tree == nullptr) return false;
    // Forgetting the fetched directories goes together with the master emptying m_sourceFiles on a
    // refresh. If only the files were dropped, a directory would still count as fetched and its
    // box would stay empty.
    if (refresh)
        m_listed.DeleteAll();
    else if (tree->GetCount() > 0)
        return true;
    if (paths != nullptr)
        for (int32_t i = 1; i <= paths->GetCount(); ++i) FillConfiguredPath(tree, paths->GetPath(i)->m_path);
    return true;
}

// ---------------------------------------------------------------- master: set-up

CSCCIMasterController_NVSccApi::CSCCIMasterController_NVSccApi() {
    // The splitter is a plain function without a link to this object, so it can remain registered
    // after the master is gone.
    CSccLocalSettings::SetBranchSplitter(&SettingsSplitter);
}

CSCCIMasterController_NVSccApi::~CSCCIMasterController_NVSccApi() {
    // The project is closed before the provider is shut down, and the tree controller goes last
    // because it holds a pointer back to this master. UninitializeProvider closes the project once
    // more, which makes no second library call since m_projectOpen is 0 by then.
    CloseProject(nullptr);
    UninitializeProvider(nullptr);
    m_treeController.reset();
}

// Attaches whatever text the library output holds at this moment, so it belongs directly after the
// library call it reports on. A null operation leaves the location empty.
void CSCCIMasterController_NVSccApi::Translate(SCCIResult* result, int32_t code, const char* operation) {
    TranslateSccResult(result, code, operation != nullptr ? SccWhere(operation) : CAXString(),
                       CAXString(SccLibraryOutput().lastText.c_str()));
}

bool CSCCIMasterController_NVSccApi::FillBuffer(char* buffer, size_t size, const CAXString& text, const char* what,
                                                SCCIResult* result) {
    if (CopyToSccBuffer(StdString(text), buffer, size)) return true;
    // The limit named in the message leaves one byte for the terminating zero: a buffer of 100
    // bytes is reported as 99 characters.
    const std::string detail =
        std::string("The ") + what + " is longer than the library takes (" + std::to_string(size - 1) + " characters).";
    SCCIResult::SetResult(result, 7, 0, CAXString(), detail.c_str());
    return false;
}

// Created on first use. The provider type is read at that moment, so a configuration that arrives
// or changes later does not alter an existing controller.
CSourceTreeControllerBase* CSCCIMasterController_NVSccApi::GetTreeController() {
    if (!m_treeController)
        m_treeController = std::make_unique<CSourceTreeController_NVSccApi>(
            m_configuration != nullptr ? m_configuration->GetProviderType() : kSccWexmoor, this);
    return m_treeController.get();
}

// The library writes this limit into m_detail during InitializeProvider, so it is meaningful only
// after that call.
int32_t CSCCIMasterController_NVSccApi::GetMaxCheckoutCommentLength() const {
    return m_detail.GetCheckoutCommentLength();
}

int32_t CSCCIMasterController_NVSccApi::GetMaxCheckinCommentLength() const {
    return m_detail.GetCommentLength();
}

bool CSCCIMasterController_NVSccApi::HasAdvancedOptions(int32_t operation) const {
    auto options = m_module.Find<SccGetCommandOptionsFn>("SccGetCommandOptions");
    // Passes null where GetCommandOptions passes an options cell, and takes only the answer 1 as a
    // yes. Without an open project the function is not called.
    return m_projectOpen != 0 && options != nullptr && options(m_detail.GetContext(), nullptr, operation, nullptr) == 1;
}

bool CSCCIMasterController_NVSccApi::GetCommandOptions(QWidget* owner, int32_t command) {
    auto options = m_module.Find<SccGetCommandOptionsFn>("SccGetCommandOptions");
    if (m_projectOpen == 0 || options == nullptr) return false;
    void* cell = m_detail.AllocOptions();
    // Here 0 means success, whereas HasAdvancedOptions waits for 1 from the same library function.
    return options(m_detail.GetContext(), owner, command, &cell) == 0;
}

bool CSCCIMasterController_NVSccApi::InitializeProvider(SCCIResult* result) {
    if (m_providerInitialized != 0 || m_configuration == nullptr || !m_configuration->LoadAll(false)) {
        Translate(result, kSccErrInitializeFailed, "InitializeProvider");
        EndOperation();
        return m_providerInitialized != 0;
    }
    std::string why;
    // A load failure is reported with the loader's own reason in why, since the library has not
    // run and so has no text to offer.
    if (!m_module.Load(StdString(m_configuration->GetProviderDllPath()), &why)) {
        TranslateSccResult(result, kSccModuleNotLoaded, SccWhere("InitializeProvider"), CAXString(why.c_str()));
        return false;
    }
    auto initialize = m_module.Find<SccInitializeFn>("SccInitialize");
    // Stays in place when the lookup below finds nothing, so a library without this function is
    // reported like any failed call. The other operations use the same pattern.
    int32_t code = kSccFunctionMissing;
    if (initialize != nullptr)
        code = initialize(m_detail.GetContextAddress(), nullptr, "Norvane AmbrixPro5", m_detail.GetSccNameBuffer(),
                          m_detail.GetCapabilitiesAddress(), m_detail.GetAuxPathBuffer(),
                          m_detail.GetCheckoutCommentLengthAddress(), m_detail.GetCommentLengthAddress());
    Translate(result, code, "InitializeProvider");
    EndOperation();
    // A library that refused to initialize is dropped again, so the next attempt starts with a
    // fresh load. Its message has already been read by Translate at this point.
    if (code != 0) m_module.Unload();
    m_providerInitialized = code == 0 ? 1 : 0;
    return m_providerInitialized != 0;
}

bool CSCCIMasterController_NVSccApi::UninitializeProvider(SCCIResult* result) {
    // CloseProject returns true in every case, so an open project cannot stop the shutdown.
    if (m_providerInitialized != 0 && CloseProject(nullptr)) {
        if (auto uninitialize = m_module.Find<SccUninitializeFn>("SccUninitialize"))
            Translate(result, uninitialize(m_detail.GetContext()), "UninitializeProvider");
        *m_detail.GetContextAddress() = nullptr;
        m_module.Unload();
        m_providerInitialized = 0;
        EndOperation();
    }
    // True also when there was nothing to shut down.
    return m_providerInitialized == 0;
}

bool CSCCIMasterController_NVSccApi::OpenProject(QWidget* owner, SCCIResult* result) {
    // Initializes on demand, so callers may open a project without any preparation.
    if (m_providerInitialized == 0) InitializeProvider(result);
    if (m_providerInitialized == 0) {
        // Fills in a general failure only if InitializeProvider left no code of its own, which
        // keeps the more precise reason.
        if (result == nullptr || result->m_code == 0) Translate(result, kSccErrInitializeFailed, "OpenProject");
        return false;
    }
    // Opening twice is harmless: the second call returns true without contacting the library or
    // touching the result.
    if (m_projectOpen != 0) return true;
    const CSccLocalSettings& settings = *m_configuration;
    if (auto* tree = GetTreeController()) tree->SetRoot(settings.GetProjectDisplayPath());
    CAXString userText;
    if (!ConstructUserPassword(settings.GetSccUserName(), settings.GetSccPassword(), userText)) {
        SCCIResult::SetResult(result, 7, 0, SccWhere("OpenProject"), "The user name is too long for the library.");
        return false;
    }
    // The texts are copied one after another and the first that does not fit ends the attempt with
    // its own message, before the library is called.
    if (!FillBuffer(m_detail.GetUserBuffer(), m_detail.GetUserBufferSize(), userText, "user name and password",
                    result) ||
        !FillBuffer(m_detail.GetProjectNameBuffer(), kSccNameBufferSize, settings.GetProjectName(), "project name",
                    result) ||
        !FillBuffer(m_detail.GetAuxPathBuffer(), kSccNameBufferSize, settings.GetSccProjectLocation(),
                    "project location", result))
        return false;
    // The local path is handed over as an empty string instead of whatever an earlier call left in
    // the buffer.
    m_detail.GetLocalPathBuffer()[0] = '\0';
    int32_t code = kSccFunctionMissing;
    if (auto open = m_module.Find<SccOpenProjectFn>("SccOpenProject"))
        code = open(m_detail.GetContext(), owner, m_detail.GetUserBuffer(), m_detail.GetProjectNameBuffer(),
                    m_detail.GetLocalPathBuffer(), m_detail.GetAuxPathBuffer(), nullptr, &SccLibraryTextOut,
                    kSccOpenSilent);
    Translate(result, code, "OpenProject");
    EndOperation();
    m_projectOpen = code == 0 ? 1 : 0;
    return m_projectOpen != 0;
}

// The project counts as closed even when the library reports an error or has no close function.
// Only the result shows such an error; the return value is true regardless.
bool CSCCIMasterController_NVSccApi::CloseProject(SCCIResult* result) {
    if (m_projectOpen != 0)
        if (auto close = m_module.Find<SccCloseProjectFn>("SccCloseProject"))
            Translate(result, close(m_detail.GetContext()), "CloseProject");
    m_projectOpen = 0;
    EndOperation();
    return true;
}

bool CSCCIMasterController_NVSccApi::PromptUserForProjectData(QWidget* owner, CAXString& userName,
                                                              CAXString& password, CAXString& projectName,
                                                              CAXString& localPath, CAXString& auxiliaryPath,
                                                              SCCIResult* result) {
    const CAXString user = m_configuration != nullptr ? m_configuration->GetSccUserName() : CAXString();
    const CAXString secret = m_configuration != nullptr ? m_configuration->GetSccPassword() : CAXString();
    CAXString userText;
    // Works on local buffers, so prompting does not disturb the user, project and path texts that
    // m_detail keeps for OpenProject. Only the new-project flag is written to m_detail.
    std::vector<char> userBuffer(kSccNameBufferSize, '\0');
    std::vector<char> project(kSccNameBufferSize, '\0'), local(kSccNameBufferSize, '\0'), aux(kSccNameBufferSize, '\0');
    // Starts as a failure, so the two branches below that never reach the library end up returning
    // false.
    int32_t code = kSccErrOpNotPerformed;
    if (!ConstructUserPassword(user, secret, userText) ||
        !FillBuffer(userBuffer.data(), userBuffer.size(), userText, "user name and password", result)) {
        // This early exit leaves all five output texts untouched, unlike a failed or cancelled
        // library call further down.
        m_projectDataPrompted = 0;
        EndOperation();
        return false;
    }
    if (m_providerInitialized == 0) {
        Translate(result, kSccErrInitializeFailed, "PromptUserForProjectData");
    } else if (auto getProjPath = m_module.Find<SccGetProjPathFn>("SccGetProjPath")) {
        code = getProjPath(m_detail.GetContext(), owner, userBuffer.data(), project.data(), local.data(), aux.data(), 0,
                           m_detail.GetNewProjectFlagAddress());
        Translate(result, code, "PromptUserForProjectData");
    } else {
        Translate(result, kSccFunctionMissing, "PromptUserForProjectData");
    }
    // The outputs are assigned whatever the code was, so callers must check the return value
    // before using them. The user buffer went in filled with the configured login and may come
    // back changed.
    DestructUserPassword(CAXString(userBuffer.data()), userName, password);
    projectName.Assign(project.data());
    localPath.Assign(local.data());
    auxiliaryPath.Assign(aux.data());
    m_projectDataPrompted = code == 0 ? 1 : 0;
    EndOperation();
    return m_projectDataPrompted != 0;
}

bool CSCCIMasterController_NVSccApi::ConstructUserPassword(const CAXString& userName, const CAXString& password,
                                                           CAXString& text) {
    CAXString scrambled;
    // The password is scrambled before it is joined with the user name, and DestructUserPassword
    // reverses both steps with the same strength constant. Changing one side alone would make
    // stored texts unreadable.
    if (!ScrambleText(password.GetCString(), scrambled, kSccLibraryScrambleMinLength, kSccLibraryScrambleStrength))
        return false;
    auto construct = m_module.Find<ConstructUsernamePasswordFn>("ConstructUsernamePasswordFormattedString");
    if (construct == nullptr) return false;
    std::string buffer(kSccLibraryTextBufferSize, '\0');
    // The library returns 0 for failure here, the opposite of the Scc calls, where 0 is success.
    // The output text is assigned only on success.
    if (construct(userName.GetCString(), scrambled.GetCString(), buffer.data()) == 0) return false;
    text.Assign(buffer.c_str());
    return true;
}

bool CSCCIMasterController_NVSccApi::DestructUserPassword(const CAXString& text, CAXString& userName,
                                                          CAXString& password) {
    auto destruct = m_module.Find<DestructUsernamePasswordFn>("DestructUsernamePasswordFormattedString");
    if (destruct == nullptr) return false;
    std::string user(kSccLibraryTextBufferSize, '\0'), scrambled(kSccLibraryTextBufferSize, '\0');
    if (destruct(user.data(), scrambled.data(), text.GetCString()) == 0) return false;
    // The user name is set before the password is unscrambled, so it can have changed even when
    // the function returns false.
    userName.Assign(user.c_str());
    return UnscrambleText(scrambled.c_str(), password, kSccLibraryScrambleStrength);
}

bool CSCCIMasterController_NVSccApi::ConstructBranchRepository(const CAXString& branch, const CAXString& repository,
                                                               CAXString& text) {
    auto construct = m_module.Find<ConstructBranchRepositoryFn>("ConstructBranchRepositoryFormattedString");
    if (construct == nullptr) return false;
    // One buffer of full library size, because the call is given no length; text keeps its old
    // value on failure.
    std::string buffer(kSccLibraryTextBufferSize, '\0');
    if (construct(branch.GetCString(), repository.GetCString(), buffer.data()) == 0) return false;
    text.Assign(buffer.c_str());
    return true;
}

bool CSCCIMasterController_NVSccApi::JoinConfiguredBranch(const CAXString& path, CAXString& text) {
    if (path.IsEmpty() || m_configuration == nullptr) return false;
    CAXString branch, repository;
    // Takes only the branch from the configured project path and puts it in front of the given
    // path. With the branch "main", the path "app/a.cpp" becomes "main::app/a.cpp". The module
    // already loaded is passed along to avoid a second load.
    if (!DestructBranchRepository(m_configuration->GetProjectDisplayPath(), branch, repository, m_configuration,
                                  &m_module))
        return false;
    text.Assign((StdString(branch) + "::" + StdString(path)).c_str());
    return true;
}

// ---------------------------------------------------------------- paths

bool CSCCIMasterController_NVSccApi::GetWorkingFolderForBranch(const CAXString& branch, const CAXString& directory,
                                                               CAXString& folder) {
    auto workingDir = m_module.Find<GetWorkingDir2Fn>("GetWorkingDir2");
    // Every failure, including a project that is not open, leaves folder as the caller passed it
    // in.
    if (m_projectOpen == 0 || workingDir == nullptr) return false;
    std::string buffer(kSccLibraryTextBufferSize, '\0');
    if (workingDir(m_detail.GetContext(), branch.GetCString(), directory.GetCString(), buffer.data()) == 0)
        return false;
    folder.Assign(buffer.c_str());
    return true;
}

void CSCCIMasterController_NVSccApi::GetLocalPathFromProviderPath(const CAXString& providerPath,
                                                                  CAXString& localPath) {
    auto workingDir = m_module.Find<GetWorkingDir1Fn>("GetWorkingDir1");
    // There is no return value: on failure localPath simply keeps its content, so callers should
    // pass an empty text if they need to tell the difference.
    if (m_projectOpen == 0 || workingDir == nullptr) return;
    std::string buffer(kSccLibraryTextBufferSize, '\0');
    if (workingDir(m_detail.GetContext(), providerPath.GetCString(), buffer.data()) != 0) localPath.Assign(buffer.c_str());
}

void CSCCIMasterController_NVSccApi::GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) {
    CAXString branch, directory, name;
    if (SplitDoubleColonPath(providerPath, branch, directory, name)) {
        // Emptied first because GetWorkingFolderForBranch does not touch its output on failure,
        // and the result of that call is not checked here.
        localPath.Empty();
        GetWorkingFolderForBranch(branch, directory, localPath);
        return;
    }
    // A path without a branch is taken to be local already, so its own directory part is the
    // answer.
    SplitFilename3(providerPath, localPath, name);
}

// ---------------------------------------------------------------- file operations

bool CSCCIMasterController_NVSccApi::GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                             bool writable, SCCIResult* result) {
    // An empty path counts as done, before any check of the folder or the project.
    if (path.IsEmpty()) return true;
    if (localFolder.IsEmpty()) {
        ax::client::ShowMessage(kNoDirectoryForGet, ax::client::kMbOk);
        return false;
    }
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "GetFile");
        return false;
    }
    CAXString directory, name;
    SplitFilename3(path, directory, name);
    const CAXString local((StdString(localFolder) + "/" + StdString(name)).c_str());
    // The access test separates a writable file from a missing one, which is not read-only either.
    // Without it, a failed get would try to make a file writable that never existed.
    const bool wasWritable = !IsLocalFileReadOnly(path, localFolder) && ::access(local.GetCString(), F_OK) == 0;
    if (wasWritable) MakeLocalFileReadOnly(path, localFolder, true);
    int32_t code = kSccFunctionMissing;
    if (auto get = m_module.Find<SccGetFn>("SccGet")) {
        const std::string file = WithLocalFolder(path, localFolder);
        // names holds a pointer into file, so file has to stay alive until the call returns.
        const char* names[] = {file.c_str()};
        code = get(m_detail.GetContext(), owner, 1, names, 0, m_detail.AllocOptions());
    }
    Translate(result, code, "GetFile");
    EndOperation();
    // The file ends up writable in two cases: the get worked and the caller wants it writable, or
    // the get failed and it was writable before. After a successful get without that wish, this
    // code leaves the attribute alone.
    if ((code == 0 && writable) || (code != 0 && wasWritable)) MakeLocalFileReadOnly(path, localFolder, false);
    return code == 0;
}

// The two unnamed numbers are ignored; the library gets the path, the comment and a flag value of
// 0.
bool CSCCIMasterController_NVSccApi::CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                                  const CAXString& comment, int32_t, int32_t, SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "CheckoutFile");
        EndOperation();
        return false;
    }
    CAXString directory, name, working;
    SplitFilename3(path, directory, name);
    GetLocalPathFromProviderPath(directory, working);
    const bool wasReadOnly = IsLocalFileReadOnly(path, working);
    if (!wasReadOnly) MakeLocalFileReadOnly(path, working, true);
    int32_t code = kSccFunctionMissing;
    if (auto checkout = m_module.Find<SccCheckoutFn>("SccCheckout")) {
        const std::string file = WithLocalFolder(path, localFolder);
        const char* names[] = {file.c_str()};
        code = checkout(m_detail.GetContext(), owner, 1, names, comment.GetCString(), 0, m_detail.AllocOptions());
    }
    Translate(result, code, "CheckoutFile");
    EndOperation();
    if (code != 0 && !wasReadOnly) MakeLocalFileReadOnly(path, localFolder, false);
    return code == 0;
}

bool CSCCIMasterController_NVSccApi::CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                                 const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy,
                                                 CAXStringList& revisions, CNVDateTimeList& dates,
                                                 SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "CheckinFile");
        EndOperation();
        return false;
    }
    // A result that already carries an error blocks the check-in, so one result passed through a
    // series of files stops the series at the first failure.
    if (result != nullptr && result->m_code != 0) return false;
    int32_t code = kSccFunctionMissing;
    if (auto checkin = m_module.Find<SccCheckinFn>("SccCheckin")) {
        const std::string file = WithLocalFolder(path, localFolder);
        const char* names[] = {file.c_str()};
        code = checkin(m_detail.GetContext(), owner, 1, names, comment.GetCString(),
                       keepCheckedOut ? kSccKeepCheckedOut : 0, m_detail.AllocOptions());
    }
    Translate(result, code, "CheckinFile");
    if (code == 0) {
        // The local copy is deleted only after the library has accepted the file, so a failed
        // check-in never costs the user the work.
        if (deleteLocalCopy) DeleteLocalFile(path, localFolder);
        // The version the library reports after "New Version=".
        auto* now = new CNVDateTime();
        // The time comes from the client's clock in UTC, not from the library.
        now->SetNowUtc();
        const std::string text = SccLibraryOutput().lastText;
        const std::string marker = "New Version=";
        const size_t at = text.find(marker);
        // Everything behind the marker is the version. From "New Version=1.4" the 12 characters of
        // the marker are skipped and "1.4" remains; without the marker the version is empty and
        // neither list grows.
        const std::string version = at == std::string::npos ? std::string() : text.substr(at + marker.size());
        if (!version.empty()) {
            revisions.Add(new CAXString(version.c_str()));
            // A return of 0 from Add means the list did not take the date, so it is deleted here.
            // Otherwise the list holds the pointer.
            if (dates.Add(now) == 0) delete now;
        } else {
            delete now;
        }
    }
    EndOperation();
    return code == 0;
}

void CSCCIMasterController_NVSccApi::HandlePreUnCheckoutOptions(QWidget*, const CAXStringList& paths,
                                                                int32_t option) {
    m_undo.HandlePreUnCheckoutOptions(paths, option);
    EndOperation();
}

void CSCCIMasterController_NVSccApi::HandlePostUnCheckoutOptions(QWidget*, const CAXStringList& paths,
                                                                 int32_t option, bool succeeded) {
    m_undo.HandlePostUnCheckoutOptions(paths, option, succeeded);
    EndOperation();
}

bool CSCCIMasterController_NVSccApi::UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option,
                                                    SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "UnCheckoutFile");
        EndOperation();
        return false;
    }
    // The undo handlers need the path on disk, while the library call below still gets the
    // original one. If the branch folder is "/work/src", then "main::src/a.cpp" gives the handlers
    // "/work/src/a.cpp".
    CAXString local = path;
    CAXString branch, directory, name;
    if (SplitDoubleColonPath(path, branch, directory, name)) {
        CAXString folder;
        GetWorkingFolderForBranch(branch, directory, folder);
        local.Assign((StdString(folder) + "/" + StdString(name)).c_str());
    }
    CAXStringList one;
    one.AddText(local.GetCString());
    // Has to run before the library touches the file. The matching post step below gets the same
    // list and option plus the outcome, and it also runs when the function is missing, so the two
    // stay paired.
    HandlePreUnCheckoutOptions(owner, one, option);
    int32_t code = kSccFunctionMissing;
    if (auto uncheckout = m_module.Find<SccUncheckoutFn>("SccUncheckout")) {
        const std::string file = StdString(path);
        const char* names[] = {file.c_str()};
        code = uncheckout(m_detail.GetContext(), owner, 1, names, option != 0 ? 1 : 0, m_detail.AllocOptions());
    }
    Translate(result, code, "UnCheckoutFile");
    const bool succeeded = code == 0 || code == kSccCancelled || !IsFileCheckedOutByMe(path, nullptr);
    HandlePostUnCheckoutOptions(owner, one, option, succeeded);
    return succeeded;
}

bool CSCCIMasterController_NVSccApi::UnCheckoutFiles(QWidget* owner, const CAXStringList& paths, int32_t option,
                                                     SCCIResult* result) {
    if (paths.GetCount() == 0) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "UnCheckoutFiles");
        EndOperation();
        return false;
    }
    HandlePreUnCheckoutOptions(owner, paths, option);
    int32_t code = kSccFunctionMissing;
    if (auto uncheckout = m_module.Find<SccUncheckoutFn>("SccUncheckout")) {
        std::vector<std::string> files;
        // All strings are stored before any pointer is taken. Collecting pointers in this same
        // loop would break, because a growing vector moves its strings and short ones keep their
        // characters inside the object.
        for (int32_t i = 1; i <= paths.GetCount(); ++i) files.push_back(StdString(*paths.GetAt(i)));
        std::vector<const char*> names;
        for (const std::string& f : files) names.push_back(f.c_str());
        code = uncheckout(m_detail.GetContext(), owner, int32_t(names.size()), names.data(), 0,
                          m_detail.AllocOptions());
    }
    Translate(result, code, "UnCheckoutFiles");
    // Files that were not checked out count as success, since there is nothing left to undo.
    const bool succeeded = code == 0 || code == kSccErrNotCheckedOut;
    HandlePostUnCheckoutOptions(owner, paths, option, succeeded);
    return succeeded;
}

bool CSCCIMasterController_NVSccApi::DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed,
                                                              SCCIResult* result) {
    // Set before the first check, so the caller gets a defined value on each early return.
    if (changed != nullptr) *changed = false;
    if (!m_detail.HasCapability(kSccCapHistory)) {
        Translate(result, kSccErrOpNotSupported, "DisplaySingleFileHistory");
        EndOperation();
        return false;
    }
    if (path.IsEmpty()) {
        SCCIResult::SetResult(result, 7, 0, CAXString(), SccLibraryOutput().lastText.c_str());
        EndOperation();
        return false;
    }
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "DisplaySingleFileHistory");
        EndOperation();
        return false;
    }
    int32_t code = kSccFunctionMissing;
    // Rows left from an earlier call are removed, so the window cannot show the history of another
    // file.
    SccLibraryOutput().history.clear();
    if (auto history = m_module.Find<SccHistoryFn>("SccHistory")) {
        const std::string file = StdString(path);
        const char* names[] = {file.c_str()};
        code = history(m_detail.GetContext(), owner, 1, names, 0, nullptr);
    }
    Translate(result, code, "DisplaySingleFileHistory");
    // The library has no window of its own: its revisions go to the
    // client's history window.
    std::vector<SccHistoryRow> rows = std::move(SccLibraryOutput().history);
    // A moved-from vector has no guaranteed content, hence the explicit clear.
    SccLibraryOutput().history.clear();
    // A window appears only when there are rows, a window factory is installed and it returns a
    // dialog. If one of these is absent, the call can still succeed without showing anything.
    if ((code == 0 || code == kSccReloadFile) && !rows.empty())
        if (SccWindows* windows = GetSccWindows())
            if (std::unique_ptr<SccHistoryView> dialog = windows->CreateHistoryDialog(owner, path, *this)) {
                for (const SccHistoryRow& row : rows)
                    dialog->AddRevision(CAXString(row.version.c_str()), CAXString(row.user.c_str()),
                                        CAXString(row.date.c_str()), CAXString(row.action.c_str()),
                                        CAXString(row.comment.c_str()));
                dialog->DoModal();
            }
    // kSccReloadFile is a success that also tells the caller the file on disk has changed.
    if (changed != nullptr) *changed = code == kSccReloadFile;
    EndOperation();
    return code == 0 || code == kSccReloadFile;
}

// ---------------------------------------------------------------- status

int32_t CSCCIMasterController_NVSccApi::QueryFileStatus(const std::vector<std::string>& names,
                                                        std::vector<int32_t>* status, SCCIResult* result) {
    // Sized and zeroed before any check, so status has one entry per name even when the query is
    // refused. The pointer itself must not be null.
    status->assign(names.size(), 0);
    const CAXString where("SCCIControllerSCC::QueryFileStatus");
    if (!m_detail.HasCapability(kSccCapQueryInfo)) {
        TranslateSccResult(result, kSccErrOpNotSupported, where, CAXString());
        return kSccErrOpNotSupported;
    }
    if (m_projectOpen == 0) {
        TranslateSccResult(result, kSccErrProjectNotOpen, where, CAXString());
        return kSccErrProjectNotOpen;
    }
    auto query = m_module.Find<SccQueryInfoFn>("SccQueryInfo");
    if (query == nullptr) {
        TranslateSccResult(result, kSccFunctionMissing, where, CAXString());
        return kSccFunctionMissing;
    }
    std::vector<const char*> list;
    for (const std::string& n : names) list.push_back(n.c_str());
    // The library writes one status per name into the vector, in the order of the names.
    const int32_t code = query(m_detail.GetContext(), int32_t(list.size()), list.data(), status->data());
    Translate(result, code, nullptr);
    return code;
}

int32_t CSCCIMasterController_NVSccApi::QueryOneFileStatus(const CAXString& path, int32_t* status) {
    // A cached status answers with code 0 and makes no library call. RefreshFileStatus and
    // RefreshLinkStatus supply such entries while caching is on.
    if (FindCachedStatus(path, status, nullptr)) return 0;
    std::vector<int32_t> found;
    const int32_t code = QueryFileStatus({StdString(path)}, &found, nullptr);
    *status = found.empty() ? 0 : found.front();
    return code;
}

// Shared by the four yes-or-no questions below. It returns true only if a status was obtained, so
// their bit tests are never applied to a failed query. With no project open, the result stays
// untouched.
bool CSCCIMasterController_NVSccApi::QueryStatusFor(const CAXString& path, SCCIResult* result, const char* call,
                                                    int32_t* status) {
    if (m_projectOpen == 0) return false;
    const int32_t code = QueryOneFileStatus(path, status);
    Translate(result, code, call);
    EndOperation();
    return code == 0;
}

bool CSCCIMasterController_NVSccApi::IsFileControlled(const CAXString& path, SCCIResult* result) {
    int32_t status = 0;
    // The && order matters: the status is filled by the first operand and tested by the second.
    return QueryStatusFor(path, result, "IsFileControlled", &status) && (status & kSccStatusControlled) != 0;
}

bool CSCCIMasterController_NVSccApi::IsFileCheckedOut(const CAXString& path, SCCIResult* result) {
    int32_t status = 0;
    return QueryStatusFor(path, result, "IsFileCheckedOut", &status) && IsCheckedOutStatus(status);
}

bool CSCCIMasterController_NVSccApi::IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) {
    int32_t status = 0;
    return QueryStatusFor(path, result, "IsFileCheckedOutByMe", &status) && IsCheckedOutByMeStatus(status);
}

bool CSCCIMasterController_NVSccApi::IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) {
    int32_t status = 0;
    return QueryStatusFor(path, result, "IsFileCheckedOutExclusively", &status) && (status & kSccStatusOutExclusive) != 0;
}

bool CSCCIMasterController_NVSccApi::QueryCheckoutUsername(const CAXString& path, CAXString& user) {
    if (m_projectOpen == 0) return false;
    user.Empty();
    CAXString cached;
    if (FindCachedStatus(path, nullptr, &cached)) {
        user = cached;
        return false;
    }
    auto find = m_module.Find<GetFileCheckoutUsernameFn>("GetFileCheckoutUsername");
    if (find == nullptr) return false;
    std::string buffer(kSccCheckoutUserBufferSize, '\0');
    if (find(m_detail.GetContext(), path.GetCString(), buffer.data()) == 0) return false;
    user.Assign(buffer.c_str());
    return true;
}

bool CSCCIMasterController_NVSccApi::FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult*) {
    // Emptied here as well, because without an open project QueryCheckoutUsername is not reached
    // and would leave old text in place.
    text.Empty();
    const bool answer = m_projectOpen != 0 && QueryCheckoutUsername(path, text);
    EndOperation();
    return answer;
}

// Asks for the status of all names in one call and, if wanted, for their users in a second.
// Nothing is cached until both have succeeded, so a failure cannot leave part of the names
// updated.
bool CSCCIMasterController_NVSccApi::FetchCheckoutUsersInBunch(const std::vector<std::string>& names,
                                                               bool withUsers) {
    std::vector<int32_t> status;
    if (QueryFileStatus(names, &status, nullptr) != 0) return false;
    std::vector<std::string> users(names.size());
    if (withUsers) {
        auto bunch = m_module.Find<GetFileCheckoutUsernameInBunchFn>("GetFileCheckoutUsernameInBunch");
        if (bunch == nullptr) return false;
        // Each name gets its own zeroed buffer, and the library receives an array of pointers to
        // them. The buffers are not resized after the pointers are taken, which keeps those valid.
        std::vector<std::vector<char>> buffers(names.size(), std::vector<char>(kSccCheckoutUserBufferSize, '\0'));
        std::vector<char*> pointers;
        for (auto& b : buffers) pointers.push_back(b.data());
        std::vector<const char*> list;
        for (const std::string& n : names) list.push_back(n.c_str());
        if (bunch(m_detail.GetContext(), list.data(), int32_t(list.size()), pointers.data()) == 0) return false;
        for (size_t i = 0; i < names.size(); ++i) users[i] = buffers[i].data();
    }
    // Names, status and users share one index. Without withUsers, an empty user is stored beside
    // the status.
    for (size_t i = 0; i < names.size(); ++i)
        CacheStatus(CAXString(names[i].c_str()), status[i], CAXString(users[i].c_str()));
    return true;
}

void CSCCIMasterController_NVSccApi::RefreshFileStatus(const CAXStringList& paths, bool withTexts) {
    // With caching off there would be nowhere to keep the answers, so the library is not asked.
    if (m_statusCaching == 0 || paths.GetCount() == 0) return;
    std::vector<std::string> names;
    for (int32_t i = 1; i <= paths.GetCount(); ++i) names.push_back(StdString(*paths.GetAt(i)));
    FetchCheckoutUsersInBunch(names, withTexts);
    EndOperation();
}

void CSCCIMasterController_NVSccApi::RefreshLinkStatus(const SCCFileList& links, bool withTexts) {
    if (m_statusCaching == 0 || links.GetCount() == 0) return;
    std::vector<std::string> names;
    // The same refresh as for plain paths, with the names taken from the file name of each link.
    for (int32_t i = 1; i <= links.GetCount(); ++i) names.push_back(StdString(links.GetFile(i)->m_fileName));
    FetchCheckoutUsersInBunch(names, withTexts);
    EndOperation();
}

bool CSCCIMasterController_NVSccApi::IsFileDifferent(const CAXString& path, const CAXString&, SCCIResult* result) {
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "IsFileDifferent");
        EndOperation();
        // Where no comparison is possible, because no project is open, the capability is absent or
        // the function is missing, the file counts as different.
        return true;
    }
    if (!m_detail.HasCapability(kSccCapDiff)) return true;
    auto diff = m_module.Find<SccDiffFn>("SccDiff");
    if (diff == nullptr) {
        Translate(result, kSccFunctionMissing, "IsFileDifferent");
        EndOperation();
        return true;
    }
    // Requests the quick comparison, which needs only the verdict and opens no window.
    const int32_t code = diff(m_detail.GetContext(), nullptr, path.GetCString(), kSccDiffQuick, nullptr);
    bool different = false;
    // A difference is an answer and not an error, so it is stored with result code 0. An identical
    // file gets result code 34 and the return value false.
    if (code == kSccFileDiffers) {
        SCCIResult::SetResult(result, 0, 0, SccWhere("IsFileDifferent"), "");
        different = true;
    } else if (code == 0) {
        SCCIResult::SetResult(result, 34, 0, SccWhere("IsFileDifferent"), SccLibraryOutput().lastText.c_str());
    } else {
        Translate(result, code, "IsFileDifferent");
    }
    EndOperation();
    return different;
}

// ---------------------------------------------------------------- browsing

int32_t CSCCIMasterController_NVSccApi::ListFunction(SCCIResult* result, const std::function<void()>& clear,
                                                     SccPopulateListFn* populate) {
    const CAXString where("SCCIControllerSCC::PopulateList");
    if (!m_detail.HasCapability(kSccCapPopulateList)) {
        TranslateSccResult(result, kSccErrOpNotSupported, where, CAXString());
        return kSccErrOpNotSupported;
    }
    if (m_projectOpen == 0) {
        TranslateSccResult(result, kSccErrProjectNotOpen, where, CAXString());
        return kSccErrProjectNotOpen;
    }
    // The list is cleared only after the capability and project checks, so a call refused by
    // either leaves the caller's list as it was.
    clear();
    *populate = m_module.Find<SccPopulateListFn>("SccPopulateList");
    if (*populate == nullptr) {
        TranslateSccResult(result, kSccFunctionMissing, where, CAXString());
        return kSccErrProjectNotOpen;
    }
    return 0;
}

int32_t CSCCIMasterController_NVSccApi::PopulateList(int32_t command, const CAXString& first, const CAXString& second,
                                                     CSCCSourceFileList& files, SCCIResult* result) {
    const CAXString where("SCCIControllerSCC::PopulateList");
    SccPopulateListFn populate = nullptr;
    // A nonzero code means the listing was refused; the result is already filled in, so it goes
    // straight back to the caller.
    if (const int32_t refused = ListFunction(result, [&] { files.DeleteAll(); }, &populate); refused != 0)
        return refused;
    // Set right before the call and cleared right after it, so a callback outside a listing finds
    // no target and stores nothing.
    g_fileTarget = &files;
    const char* names[] = {first.GetCString(), second.GetCString()};
    const int32_t code = populate(m_detail.GetContext(), command, 2, names, &AddPopulatedFile, nullptr, nullptr,
                                  kSccListFiles);
    g_fileTarget = nullptr;
    TranslateSccResult(result, code, where, CAXString(SccLibraryOutput().lastText.c_str()));
    // Names received before an error are thrown away, so callers see either the complete list or
    // an empty one.
    if (code != 0) files.DeleteAll();
    return code;
}

int32_t CSCCIMasterController_NVSccApi::PopulateListForTree(int32_t command, CAXStringList& list, bool branches,
                                                            SCCIResult* result) {
    const CAXString where("SCCIControllerSCC::PopulateList");
    SccPopulateListFn populate = nullptr;
    if (const int32_t refused = ListFunction(result, [&] { list.DeleteAll(); }, &populate); refused != 0)
        return refused;
    (branches ? g_branchTarget : g_pathTarget) = &list;
    const char* names[] = {m_listingBranch.GetCString(), m_listingRepository.GetCString()};
    // An empty repository is not passed as a name. For branch "main" alone the library gets one
    // name; with repository "app" it gets two.
    const int32_t count = m_listingRepository.IsEmpty() ? 1 : 2;
    const int32_t code = populate(m_detail.GetContext(), command, count, names,
                                  branches ? &AddBranchName : &AddRepositoryPath, nullptr, nullptr,
                                  branches ? kSccListBranches : kSccListPaths);
    // Both pointers are reset, whichever of them was set for this listing.
    g_branchTarget = nullptr;
    g_pathTarget = nullptr;
    TranslateSccResult(result, code, where, CAXString(SccLibraryOutput().lastText.c_str()));
    if (code != 0) list.DeleteAll();
    return code;
}

bool CSCCIMasterController_NVSccApi::PopulateBranchList(SCCIResult* result) {
    m_paths.DeleteAll();
    m_branchesListed = PopulateListForTree(0, m_branches, true, result) == 0 ? 1 : 0;
    EndOperation();
    return m_branchesListed != 0;
}

bool CSCCIMasterController_NVSccApi::PopulateRepositoryTree(const CAXString& branch, const CAXString& repository,
                                                            SCCIResult* result) {
    // PopulateListForTree takes its names from these members, so they have to be set before it is
    // called.
    m_listingBranch = branch;
    m_listingRepository = repository;
    m_paths.DeleteAll();
    PopulateListForTree(0, m_paths, false, result);
    EndOperation();
    // The code itself is not needed: the list is emptied beforehand and again after a library
    // error, so at least one path means success. A listing that works but finds nothing also
    // returns false.
    return m_paths.GetCount() > 0;
}

bool CSCCIMasterController_NVSccApi::PopulateDirectoryFiles(const CAXString& branch, const CAXString& directory,
                                                            SCCIResult* result) {
    CSCCSourceFileList listed;
    const int32_t code = PopulateList(0, branch, directory, listed, result);
    // Files are gathered in a local list first, so a failed listing leaves m_sourceFiles as it
    // was.
    if (code == 0) m_sourceFiles.TakeAllFrom(listed);
    EndOperation();
    return code == 0;
}

void CSCCIMasterController_NVSccApi::PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree,
                                                                          SCCIResult* result) {
    const CAXString where = SccWhere("PopulateSourceDirectoryTreeForAttach");
    // The library text is copied at the start, ahead of the work below that can replace it.
    const std::string detail = SccLibraryOutput().lastText;
    if (m_projectOpen == 0) {
        SCCIResult::SetResult(result, 103, 0, CAXString(), "");
    } else if (tree == nullptr) {
        SCCIResult::SetResult(result, 7, 0, where, detail.c_str());
    } else {
        // Goes together with FillTreeForAttach, which forgets its fetched directories under the
        // same flag.
        if (refresh) m_sourceFiles.DeleteAll();
        tree->DeleteAllItems();
        // GetTreeController returns the base type, while FillTreeForAttach exists on this
        // controller class. If the cast does not match, result code 6 is reported.
        auto* controller = dynamic_cast<CSourceTreeController_NVSccApi*>(GetTreeController());
        const SCCIProjectPathRecordList* paths = m_configuration->GetProjectPaths();
        if (paths == nullptr || paths->GetCount() == 0)
            SCCIResult::SetResult(result, 116, 0, CAXString(), "");
        else if (controller == nullptr)
            SCCIResult::SetResult(result, 6, 0, CAXString(), "");
        else if (controller->FillTreeForAttach(refresh, tree, paths))
            SCCIResult::SetResult(result, 0, 0, CAXString(), "");
        else
            SCCIResult::SetResult(result, 124, int32_t(0x80004005u), where, SccLibraryOutput().lastText.c_str());
    }
    EndOperation();
}

void CSCCIMasterController_NVSccApi::PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory,
                                                                  SCCIResult* result) {
    // The arguments are checked before the project, so a missing list or directory is reported
    // even when no project is open.
    if (list == nullptr || directory.IsEmpty()) {
        SCCIResult::SetResult(result, 7, 0, CAXString(), "");
    } else if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "PopulateSourceFilesForAttach");
    } else if (auto* controller = dynamic_cast<CSourceTreeController_NVSccApi*>(GetTreeController())) {
        // The directory may be served from files fetched earlier, in which case filling the box
        // needs no library call.
        const bool filled = controller->PopulateSourceFileList(list, directory);
        SCCIResult::SetResult(result, filled ? 0 : 124, 0, CAXString(), SccLibraryOutput().lastText.c_str());
    } else {
        SCCIResult::SetResult(result, 6, 0, CAXString(), "");
    }
    EndOperation();
}
