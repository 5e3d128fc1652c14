/*
 * Runs source-control providers through a module loaded at run time, helped for Perforce, PVCS and
 * RCS by a tool object. A provider is initialized, its project opened, files worked on, the
 * project closed and the provider uninitialized; get, checkout, check-in and undo fail while no
 * project is open. Module answers are turned into results by Translate together with the module's
 * last text, and CheckPerforceError can then turn a success into a failure. The tree controller
 * borrows the master's tool and source file list to fill the attach dialog's controls.
 */
#include "client/scc/controllers/sccapi_controller.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scc_result_mapping.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/perforce_api.h"
#include "client/scc/tools/pvcs_api.h"
#include "client/scc/tools/rcs_api.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string_list.h"
#include "model/scc_file.h"

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of white space alone gives an empty string. Past this line a last character is sure to
    // be found.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EndsWithSeparator(const std::string& text) {
    return SccEndsWithSeparator(text);
}

// The folder of a local path, for the base's local-file operations.
CAXString FolderOf(const CAXString& local) {
    CAXString folder, name;
    SplitFilename3(local, folder, name);
    return folder;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- detail

CProviderAPIDetail::CProviderAPIDetail(size_t userBufferSize)
    : m_sccName(kSccNameBufferSize, '\0'),
      m_user(userBufferSize, '\0'),
      m_projectName(kSccNameBufferSize, '\0'),
      m_localPath(kSccNameBufferSize, '\0'),
      m_auxPath(kSccNameBufferSize, '\0') {}

CProviderAPIDetail::~CProviderAPIDetail() = default;

// The cell is made with the value 0 on the first call and the same address is answered from then
// on. The detail owns it, so callers must not free it.
void* CProviderAPIDetail::AllocOptions() {
    if (!m_options) m_options = std::make_unique<int32_t>(0);
    return m_options.get();
}

// ---------------------------------------------------------------- tree controller

CSourceTreeController_SCCAPI::CSourceTreeController_SCCAPI(int32_t providerType, CSCCIMasterController_SCCAPI* master,
                                                           CAXSCCProviderApi* tool)
    : CSourceTreeControllerBase(providerType), m_tool(tool), m_master(master) {}

// The tool is owned by the master controller, so the pointer is only dropped here, not deleted.
CSourceTreeController_SCCAPI::~CSourceTreeController_SCCAPI() {
    Reset();
    m_listedPaths.clear();
    m_tool = nullptr;
}

char CSourceTreeController_SCCAPI::Separator() const {
    const int32_t type = GetProviderType();
    // Local paths of this machine use "/"; Perforce and PVCS name theirs so too.
    return type == kSccPerforce || type == kSccPvcs || type == kSccComponentRcs || type == kSccClearCase ||
                   type == kSccStarTeam
               ? '/'
               : '\\';
}

void CSourceTreeController_SCCAPI::Reset() {
    m_projectTree.reset();
}

// Keeps the tree it built until a refresh is asked for. RCS, StarTeam and ClearCase take their
// folders from the master's source file list, PVCS from its tool; for other types nothing is
// listed and the answer is false. A listing that succeeds without folders answers true but makes
// no tree, so callers must test m_projectTree as well.
bool CSourceTreeController_SCCAPI::BuildProjectTree(bool refresh, SCCIResult* result) {
    if (m_projectTree && !refresh) return true;
    const int32_t type = GetProviderType();
    CAXStringList directories;
    bool listed = false;
    if (type == kSccComponentRcs || type == kSccStarTeam || type == kSccClearCase) {
        if (m_master->PopulateSourceDirectoryTree(refresh, result)) {
            m_master->GetSourceFiles().GetDirectories(directories);
            listed = true;
        }
        // An RCS project that lists no folders still gets one node, the folder of its project
        // location.
        if (type == kSccComponentRcs && directories.GetCount() == 0 && m_master->GetConfigurationController()) {
            const CAXString location = m_master->GetConfigurationController()->GetSccProjectLocation();
            if (!location.IsEmpty()) directories.AddText(location.GetCString());
        }
    } else if (type == kSccPvcs) {
        if (m_tool != nullptr) listed = m_tool->ListProjectTree(GetRoot(), directories, result);
    }
    if (!listed) return false;
    if (directories.GetCount() > 0) {
        m_projectTree = std::make_unique<CSCCProjectTree>(Separator());
        // RCS's folders are absolute paths of this machine.
        m_projectTree->SetAbsolutePaths(type == kSccComponentRcs);
        // These lists count from 1 to GetCount(), here and in the other loops over them. A
        // zero-based loop would miss the last entry.
        for (int32_t i = 1; i <= directories.GetCount(); ++i) m_projectTree->AddPathCountable(*directories.GetAt(i));
    }
    return true;
}

// Adds one branch to the control for each project path, starting at the node of that path. The
// answer tells only whether the folders could be listed; a project path that the tree does not
// hold does not change it.
bool CSourceTreeController_SCCAPI::FillTreeFromProjectTree(bool refresh, SccTreeControl* tree,
                                                           const SCCIProjectPathRecordList* paths,
                                                           SCCIResult*) {
    if (tree == nullptr) return false;
    // No result is passed on, so the caller learns of a failed listing from the returned flag
    // alone. PopulateSourceDirectoryTreeForAttach turns that flag into its own code.
    const bool built = BuildProjectTree(refresh, nullptr);
    if (!m_projectTree || !built || paths == nullptr) return built;
    const int32_t type = GetProviderType();
    for (int32_t i = 1; i <= paths->GetCount(); ++i) {
        std::string path = StdString(paths->GetPath(i)->m_path);
        // Nodes are looked up without a closing separator, so "/repo/src/" is cut to "/repo/src".
        // A path that is just the doubled separator is a node by itself and must stay whole.
        const bool doubled = path == "//" || path == "\\\\";
        if (!doubled && EndsWithSeparator(path) &&
            (type == kSccPvcs || type == kSccComponentRcs || type == kSccClearCase || type == kSccPerforce))
            path.pop_back();
        m_projectTree->FillTreeControlFromPath(tree, CAXString(path.c_str()), kSccTreeTop);
    }
    return built;
}

bool CSourceTreeController_SCCAPI::FillFileList(SccListBox* list, CSCCSourceFileList& files,
                                                const CAXString& directory) {
    if (list == nullptr) return false;
    list->ResetContent();
    CAXStringList names;
    files.GetFileNamesInDirectory(directory, names);
    const bool clearCase = GetProviderType() == kSccClearCase;
    for (int32_t i = 1; i <= names.GetCount(); ++i) {
        // For ClearCase the source file list holds every file found in the controlled folders,
        // since FindControlledFiles checks only folders. Each name is therefore asked for here,
        // which can cost one module query per file.
        if (clearCase) {
            std::string full = StdString(directory);
            if (!EndsWithSeparator(full)) full += '/';
            full += StdString(*names.GetAt(i));
            if (!m_master->IsFileControlled(CAXString(full.c_str()), nullptr)) continue;
        }
        list->AddString(*names.GetAt(i));
    }
    return true;
}

// For these four types the item's path is left empty, because PopulateChildren fills the whole
// control at once for them and does not look at the path. Other types take the base's way.
bool CSourceTreeController_SCCAPI::PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) {
    const int32_t type = GetProviderType();
    if (type == kSccPvcs || type == kSccComponentRcs || type == kSccStarTeam || type == kSccClearCase) {
        PopulateChildren(tree, item, CAXString(), result);
        return true;
    }
    return CSourceTreeControllerBase::PopulateLeaves(tree, item, result);
}

// Perforce gets its folders one level at a time, below the given item. For the other types the
// complete project tree goes into the control in one step, and item and itemPath play no part.
void CSourceTreeController_SCCAPI::PopulateChildren(SccTreeControl* tree, SccTreeItem item,
                                                    const CAXString& itemPath, SCCIResult* result) {
    if (tree == nullptr) return;
    if (GetProviderType() == kSccPerforce) {
        const std::string key = StdString(itemPath);
        // m_listedPaths holds the paths that were found to have no subfolders. They are not asked
        // for again.
        for (const std::string& listed : m_listedPaths)
            if (listed == key) return;
        if (m_tool == nullptr) return;
        std::string converted = key;
        for (char& c : converted)
            if (c == '\\') c = '/';
        // The replacement is repeated until no triple slash is left: "////depot" becomes
        // "///depot" and then "//depot". The leading pair that a depot path needs survives.
        for (size_t at = converted.find("///"); at != std::string::npos; at = converted.find("///"))
            converted.replace(at, 3, "//");
        CAXStringList folders;
        // Without this capability the tool gets no result to write to, and a failed listing just
        // adds no items.
        const bool ownErrors = m_master->Detail().HasCapability(kSccCapPerforceErrors);
        const bool ok = m_tool->ListProjectTree(CAXString(converted.c_str()), folders, ownErrors ? result : nullptr);
        // Only an empty answer that succeeded is remembered. After a failure the same path is
        // asked for again at the next call.
        if (ok && folders.GetCount() == 0) {
            m_listedPaths.push_back(key);
            return;
        }
        for (int32_t i = 1; i <= folders.GetCount(); ++i) {
            const std::string folder = StdString(*folders.GetAt(i));
            // The parent's part is cut off: "//depot/main" listed for "//depot/" is shown as
            // "main". A folder that is not longer than the asked path is shown whole.
            const std::string shown = folder.size() > converted.size() ? folder.substr(converted.size()) : folder;
            tree->InsertItem(CAXString(shown.c_str()), item);
        }
        return;
    }
    // The control is filled only while it is empty, so a second call does not add the same folders
    // twice.
    if (BuildProjectTree(false, result) && m_projectTree && tree->GetCount() == 0)
        m_projectTree->FillTreeControl(tree, kSccTreeTop);
}

// ---------------------------------------------------------------- master: set-up

CSCCIMasterController_SCCAPI::CSCCIMasterController_SCCAPI() = default;

// The project is closed and the provider uninitialized while the module is still loaded. The tree
// controller goes before the tool because it keeps a plain pointer to it.
CSCCIMasterController_SCCAPI::~CSCCIMasterController_SCCAPI() {
    CloseProject(nullptr);
    UninitializeProvider(nullptr);
    m_treeController.reset();
    m_tool.reset();
}

int32_t CSCCIMasterController_SCCAPI::ProviderType() const {
    return m_configuration != nullptr ? m_configuration->GetProviderType() : kSccNoProvider;
}

CSourceTreeController_SCCAPI* CSCCIMasterController_SCCAPI::SccTree() {
    return dynamic_cast<CSourceTreeController_SCCAPI*>(GetTreeController());
}

// The tree controller is made at first use with the provider type and the tool of that moment. A
// tool made later reaches it through SetTool, as InitializeProvider does.
CSourceTreeControllerBase* CSCCIMasterController_SCCAPI::GetTreeController() {
    if (!m_treeController)
        m_treeController = std::make_unique<CSourceTreeController_SCCAPI>(ProviderType(), this, m_tool.get());
    return m_treeController.get();
}

int32_t CSCCIMasterController_SCCAPI::GetMaxCheckoutCommentLength() const {
    const int32_t type = ProviderType();
    return type == kSccComponentRcs || type == kSccStarTeam ? 63 : 0;
}

int32_t CSCCIMasterController_SCCAPI::GetMaxCheckinCommentLength() const {
    switch (ProviderType()) {
    case kSccPvcs: return 65535;
    case kSccComponentRcs: return 4095;
    case kSccStarTeam: return 253;
    default: return 1024;
    }
}

// The text is whatever the module said last, so this has to run before that text is cleared or
// another module call replaces it. Without an operation the place in the result stays empty.
void CSCCIMasterController_SCCAPI::Translate(SCCIResult* result, int32_t code, const char* operation) {
    TranslateSccResult(result, code, operation != nullptr ? SccWhere(operation) : CAXString(),
                       CAXString(SccApiOutput().lastText.c_str()));
}

void CSCCIMasterController_SCCAPI::ReportMissing(SCCIResult* result, const char* operation) {
    Translate(result, kSccFunctionMissing, operation);
}

// Codes of other providers pass through unchanged. For Perforce, an error text holding "P4 Error:"
// replaces the translated result by code 120 with that text and gives kSccErrOpNotPerformed. The
// stored error text is cleared on both Perforce paths; left in place, it would fail the next call
// too.
int32_t CSCCIMasterController_SCCAPI::CheckPerforceError(SCCIResult* result, int32_t code) {
    if (ProviderType() != kSccPerforce) return code;
    SccProviderOutput& output = SccApiOutput();
    // With this capability the module's own failure code is kept, and so is the result that
    // Translate made from it.
    if (m_detail.HasCapability(kSccCapPerforceErrors) && code != 0) {
        output.lastErrorText.clear();
        return code;
    }
    // Only p4's error text makes a call fail that answered success; a call
    // that answered a failure stays one without it.
    if (output.lastErrorText.find("P4 Error:") != std::string::npos) {
        SCCIResult::SetResult(result, 120, 0, CAXString(), "");
        SCCIResult::SetMessage(result, CAXString(output.lastErrorText.c_str()));
        code = kSccErrOpNotPerformed;
    }
    output.lastErrorText.clear();
    return code;
}

bool CSCCIMasterController_SCCAPI::FillBuffer(char* buffer, size_t size, const CAXString& text, const char* what,
                                              SCCIResult* result) {
    // A text that does not fit is refused, not cut. A buffer of 32 bytes takes 31 characters and
    // the NUL, which is why the message names size - 1.
    if (CopyToSccBuffer(StdString(text), buffer, size)) return true;
    std::string detail = "The ";
    detail += what;
    detail += " is longer than the provider takes (" + std::to_string(size - 1) + " characters).";
    SCCIResult::SetResult(result, 7, 0, CAXString(), detail.c_str());
    return false;
}

// Makes the tool for the provider type, loads the configured module and calls its SccInitialize.
// m_providerInitialized becomes 1 only after that call succeeded; on a failure of the call the
// module is unloaded again, so the next attempt starts with a fresh load.
bool CSCCIMasterController_SCCAPI::InitializeProvider(SCCIResult* result) {
    const int32_t type = ProviderType();
    m_tool.reset();
    if (m_configuration != nullptr) {
        const CSccLocalSettings& settings = *m_configuration;
        if (type == kSccPerforce) {
            m_tool = std::make_unique<CAXPerforceApi>();
        } else if (type == kSccPvcs) {
            m_tool = std::make_unique<CAXPVCSApi>(settings.GetSccProjectLocation(), settings.GetProjectName(),
                                                  settings.GetSccUserName(), settings.GetSccPassword());
        } else if (type == kSccComponentRcs) {
            m_tool = std::make_unique<CAXRCSApi>(settings.GetSccUserName());
        }
    }
    // The tree controller may still point to the tool deleted above. It must get the new one, or
    // null, before any of the returns below.
    if (auto* tree = SccTree()) tree->SetTool(m_tool.get());
    // The module path comes from the settings, so they are loaded before the module. LoadAll is
    // not called when the provider is initialized already.
    if (m_providerInitialized != 0 || m_configuration == nullptr || !m_configuration->LoadAll(false)) {
        Translate(result, kSccErrInitializeFailed, "InitializeProvider");
        return m_providerInitialized != 0;
    }
    std::string why;
    if (!m_module.Load(StdString(m_configuration->GetProviderDllPath()), &why)) {
        // No module has spoken yet, so the loader's message is given directly where Translate
        // would take the module's last text.
        TranslateSccResult(result, kSccModuleNotLoaded, SccWhere("InitializeProvider"), CAXString(why.c_str()));
        m_providerInitialized = 0;
        return false;
    }
    auto initialize = m_module.Find<SccInitializeFn>("SccInitialize");
    if (initialize == nullptr) {
        TranslateSccResult(result, kSccFunctionMissing, SccWhere("InitializeProvider"),
                           CAXString("The provider module has no function SccInitialize"));
        m_module.Unload();
        return false;
    }
    // Texts of an earlier call are dropped first. Translate and CheckPerforceError would otherwise
    // report them as the outcome of this one.
    SccApiOutput().Clear();
    // The module answers through these addresses: the context that later calls must pass back, the
    // capability bits that HasCapability tests, and the limits for comment lengths.
    int32_t code = initialize(m_detail.GetContextAddress(), nullptr, "", m_detail.GetSccNameBuffer(),
                              m_detail.GetCapabilitiesAddress(), m_detail.GetAuxPathBuffer(),
                              m_detail.GetCheckoutCommentLengthAddress(), m_detail.GetCommentLengthAddress());
    Translate(result, code, "InitializeProvider");
    code = CheckPerforceError(result, code);
    if (code != 0) {
        m_module.Unload();
        m_providerInitialized = 0;
        return false;
    }
    m_providerInitialized = 1;
    return true;
}

// Answers whether the provider is uninitialized afterwards, so a provider that never was
// initialized gives true as well.
bool CSCCIMasterController_SCCAPI::UninitializeProvider(SCCIResult* result) {
    if (m_providerInitialized != 0) {
        // The order matters: closing the project needs the context, SccUninitialize needs the
        // loaded module, and the context is worthless once the module has been told to end. The
        // module is therefore unloaded last.
        if (CloseProject(nullptr)) {
            if (auto uninitialize = m_module.Find<SccUninitializeFn>("SccUninitialize"))
                Translate(result, uninitialize(m_detail.GetContext()), "UninitializeProvider");
            *m_detail.GetContextAddress() = nullptr;
            m_module.Unload();
            m_providerInitialized = 0;
        }
    }
    return m_providerInitialized == 0;
}

// Tests the Perforce connection by asking for the history of a file named "blank". An error saying
// that the file is not on the client, or not under its root, concerns only the file and counts as
// success. Any other p4 error gives -25 and is copied to the caller's result.
int32_t CSCCIMasterController_SCCAPI::HistoryProbe(SCCIResult* result) {
    auto history = m_module.Find<SccHistoryFn>("SccHistory");
    if (m_providerInitialized == 0 || history == nullptr) return kSccErrOpNotPerformed;
    const char* blank[] = {"blank"};
    int32_t code = history(m_detail.GetContext(), nullptr, 1, blank, 0, nullptr);
    // The expected complaint about the file goes into a result of its own, so it does not show up
    // in the caller's.
    SCCIResult probe;
    code = CheckPerforceError(&probe, code);
    // Only a p4 error text decides. Without one the answer is 0, whatever code the module
    // returned.
    if (probe.m_code == 120) {
        const std::string message = StdString(probe.m_message);
        if (message.find("file(s) not on client") != std::string::npos ||
            message.find("not under client's root") != std::string::npos)
            return 0;
        if (result != nullptr) *result = probe;
        return -25;
    }
    return 0;
}

// Initializes the provider if needed, copies the configured project data into the detail's
// buffers, calls SccOpenProject and then lets some provider types correct its answer. A project
// that is open already answers true at once and leaves result untouched.
bool CSCCIMasterController_SCCAPI::OpenProject(QWidget* owner, SCCIResult* result) {
    if (m_providerInitialized == 0) InitializeProvider(result);
    if (m_providerInitialized == 0) {
        // InitializeProvider may have explained the failure already; its result is kept and only
        // an empty one is filled.
        if (result == nullptr || result->m_code == 0) Translate(result, kSccErrInitializeFailed, "OpenProject");
        return false;
    }
    if (m_projectOpen != 0) return true;
    const int32_t type = ProviderType();
    const CSccLocalSettings& settings = *m_configuration;
    if (auto* tree = GetTreeController()) tree->SetRoot(settings.GetProjectDisplayPath());
    // Where the project location goes depends on the type: ClearCase gets it as local path and as
    // auxiliary path, Perforce as local path only, the others as auxiliary path only.
    CAXString local, auxiliary = settings.GetSccProjectLocation();
    if (type == kSccClearCase) local = settings.GetSccProjectLocation();
    if (type == kSccPerforce) {
        local = settings.GetSccProjectLocation();
        auxiliary.Empty();
    }
    // The first text that does not fit ends the attempt before the module is called, and the
    // result names that text.
    if (!FillBuffer(m_detail.GetUserBuffer(), m_detail.GetUserBufferSize(), settings.GetSccUserName(), "user name",
                    result) ||
        !FillBuffer(m_detail.GetProjectNameBuffer(), kSccNameBufferSize, settings.GetProjectName(), "project name",
                    result) ||
        !FillBuffer(m_detail.GetLocalPathBuffer(), kSccNameBufferSize, local, "project's local path", result) ||
        !FillBuffer(m_detail.GetAuxPathBuffer(), kSccNameBufferSize, auxiliary, "project location", result))
        return false;
    int32_t code = kSccErrProjectNotOpen;
    // An RCS project without a location is not sent to the module. The code stays
    // kSccErrProjectNotOpen and is reported below.
    if (!(type == kSccComponentRcs && m_detail.GetAuxPathBuffer()[0] == '\0')) {
        auto open = m_module.Find<SccOpenProjectFn>("SccOpenProject");
        if (open == nullptr) {
            ReportMissing(result, "OpenProject");
            return false;
        }
        SccApiOutput().Clear();
        // SccApiTextOut is registered here. The texts and history rows that the later operations
        // read arrive through it.
        code = open(m_detail.GetContext(), owner, m_detail.GetUserBuffer(), m_detail.GetProjectNameBuffer(),
                    m_detail.GetLocalPathBuffer(), m_detail.GetAuxPathBuffer(), nullptr, &SccApiTextOut,
                    kSccOpenSilent);
    }
    // For Perforce the module's answer is not the last word. Without the error capability the
    // history probe replaces it; with it, the tool tests the connection and the code left in
    // result decides. When the caller gave no result, the module's code stands.
    if (type == kSccPerforce) {
        if (!m_detail.HasCapability(kSccCapPerforceErrors)) {
            code = HistoryProbe(result);
        } else if (result != nullptr) {
            if (auto* p4 = dynamic_cast<CAXPerforceApi*>(m_tool.get())) p4->TestConnection(result);
            code = result->m_code;
        }
    } else if (type == kSccClearCase && code == kSccErrOpNotPerformed) {
        code = kSccErrProjectNotOpen;
    }
    if (code == 0) {
        m_projectOpen = 1;
        if (type == kSccPvcs) {
            // The tool was made in InitializeProvider with the settings of that time. It gets
            // location, user and password again here, before it lists the project tree.
            if (auto* pvcs = dynamic_cast<CAXPVCSApi*>(m_tool.get())) {
                pvcs->SetProjectDatabase(settings.GetSccProjectLocation());
                pvcs->SetUserName(settings.GetSccUserName());
                pvcs->SetPassword(settings.GetSccPassword());
            }
            if (auto* tree = SccTree()) tree->SetTool(m_tool.get());
            // A PVCS project counts as open only if its tree can be built as well. This is a
            // forced rebuild, so a tree of an earlier project is not reused after a successful
            // listing.
            if (!SccTree() || !SccTree()->BuildProjectTree(true, result)) {
                m_projectOpen = 0;
                return false;
            }
        }
        // Success is reported as code 104, not 0, so callers should go by the return value and not
        // test the code against zero.
        SCCIResult::SetResult(result, 104, 0, CAXString(), "");
    } else if (result != nullptr && result->m_code == 0) {
        // A message that the probe or the connection test left in result is more exact than the
        // translated code, so it is not overwritten.
        Translate(result, code, "OpenProject");
    }
    m_projectOpen = code == 0 ? 1 : 0;
    return m_projectOpen != 0;
}

// The flag is cleared whatever the module answers, or if it has no SccCloseProject. The answer is
// therefore true and UninitializeProvider can go on to unload the module.
bool CSCCIMasterController_SCCAPI::CloseProject(SCCIResult* result) {
    if (m_projectOpen != 0) {
        if (auto close = m_module.Find<SccCloseProjectFn>("SccCloseProject"))
            Translate(result, close(m_detail.GetContext()), "CloseProject");
        m_projectOpen = 0;
    }
    // The ClearCase file list and tree come from walking the folders on disk. Both are marked
    // stale here so that the next project is listed anew.
    if (ProviderType() == kSccClearCase && m_treeController) {
        m_sourceTreePopulated = 0;
        m_treeController->Reset();
    }
    return m_projectOpen == 0;
}

bool CSCCIMasterController_SCCAPI::PromptUserForProjectData(QWidget* owner, CAXString& userName, CAXString& password,
                                                            CAXString& projectName, CAXString& localPath,
                                                            CAXString& auxiliaryPath, SCCIResult* result) {
    const CAXString user = m_configuration != nullptr ? m_configuration->GetSccUserName() : CAXString();
    if (!FillBuffer(m_detail.GetUserBuffer(), m_detail.GetUserBufferSize(), user, "user name", result)) {
        m_projectDataChosen = 0;
        return false;
    }
    // OpenProject uses the same buffers. Emptying them keeps the data of an earlier project out of
    // the caller's strings when the module fails or is not asked.
    m_detail.GetProjectNameBuffer()[0] = m_detail.GetLocalPathBuffer()[0] = m_detail.GetAuxPathBuffer()[0] = '\0';
    int32_t code = kSccErrOpNotPerformed;
    if (m_providerInitialized == 0) {
        Translate(result, kSccErrInitializeFailed, "PromptUserForProjectData");
    } else if (auto getProjPath = m_module.Find<SccGetProjPathFn>("SccGetProjPath")) {
        const int32_t type = ProviderType();
        code = getProjPath(m_detail.GetContext(), owner, m_detail.GetUserBuffer(), m_detail.GetProjectNameBuffer(),
                           m_detail.GetLocalPathBuffer(), m_detail.GetAuxPathBuffer(),
                           type == kSccClearCase || type == kSccPerforce ? 1 : 0, m_detail.GetNewProjectFlagAddress());
        Translate(result, code, "PromptUserForProjectData");
        code = CheckPerforceError(result, code);
    } else {
        ReportMissing(result, "PromptUserForProjectData");
    }
    userName.Assign(m_detail.GetUserBuffer());
    // The module call has no place for a password, so the caller's string comes back empty.
    password.Empty();
    projectName.Assign(m_detail.GetProjectNameBuffer());
    localPath.Assign(m_detail.GetLocalPathBuffer());
    auxiliaryPath.Assign(m_detail.GetAuxPathBuffer());
    // Cancelling gives a code other than 0 and so counts as no project chosen.
    m_projectDataChosen = code == 0 ? 1 : 0;
    return m_projectDataChosen != 0;
}

// ---------------------------------------------------------------- paths

void CSCCIMasterController_SCCAPI::GetLocalPathFromProviderPath(const CAXString& providerPath, CAXString& localPath) {
    // Only a path with a "/" is looked up, and only while a project is open and a tool exists. RCS
    // paths are folders of this machine already, so they are passed on unchanged like all the
    // rest.
    if (m_projectOpen != 0 && StdString(providerPath).find('/') != std::string::npos && m_tool &&
        ProviderType() != kSccComponentRcs) {
        m_tool->LookupWorkingFolder(&providerPath, localPath);
        return;
    }
    localPath = providerPath;
}

// Gives the folder, without the file name, in which the current user has the file checked out. It
// stays empty when the status cannot be read, the file is not controlled, or somebody else has it.
void CSCCIMasterController_SCCAPI::GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) {
    localPath.Empty();
    int32_t bits = 0;
    if (GetFileStatus(providerPath, &bits, nullptr) != 0) return;
    if ((bits & kSccStatusControlled) == 0 || !IsCheckedOutByMeStatus(bits)) return;
    CAXString directory, name;
    SplitFilename3(providerPath, directory, name);
    GetLocalPathFromProviderPath(directory, localPath);
}

// Only the folder is mapped; the file name is put back behind it. If //depot/src maps to
// /home/u/src, then //depot/src/a.c gives /home/u/src/a.c. The separator is added only where the
// mapped folder does not end with one.
CAXString CSCCIMasterController_SCCAPI::LocalPathOf(const CAXString& path) {
    CAXString directory, name, local;
    SplitFilename3(path, directory, name);
    GetLocalPathFromProviderPath(directory, local);
    std::string text = StdString(local);
    if (!EndsWithSeparator(text)) text += '/';
    return CAXString((text + StdString(name)).c_str());
}

// ---------------------------------------------------------------- file operations

bool CSCCIMasterController_SCCAPI::GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                           bool writable, SCCIResult* result) {
    // No path means nothing to do and counts as success, even without an open project. The other
    // operations on a file or a list begin with the same rule.
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "GetFile");
        return false;
    }
    const CAXString local = LocalPathOf(path);
    // Perforce files are fetched by the tool and not by the module, so no module code is
    // translated; a failed sync gives code 2. The local file is made writable only after the sync
    // succeeded.
    if (ProviderType() == kSccPerforce) {
        auto* p4 = dynamic_cast<CAXPerforceApi*>(m_tool.get());
        const bool got = p4 != nullptr && p4->ForceSync(path);
        if (!got) SCCIResult::SetResult(result, 2, 0, SccWhere("GetFile"), "");
        if (got && writable) MakeLocalFileReadOnly(local, FolderOf(local), false);
        return got;
    }
    // The file is read-only while the module runs. wasReadOnly remembers the earlier state, which
    // each failing way out below needs in order to put it back.
    const bool wasReadOnly = IsLocalFileReadOnly(local, FolderOf(local));
    if (!wasReadOnly) MakeLocalFileReadOnly(local, FolderOf(local), true);
    auto get = m_module.Find<SccGetFn>("SccGet");
    if (get == nullptr) {
        ReportMissing(result, "GetFile");
        if (!wasReadOnly) MakeLocalFileReadOnly(local, FolderOf(local), false);
        return false;
    }
    const std::string file = StdString(local);
    const char* names[] = {file.c_str()};
    int32_t code = get(m_detail.GetContext(), owner, 1, names, 0, m_detail.GetOptions());
    Translate(result, code, "GetFile");
    code = CheckPerforceError(result, code);
    // Cancelling counts as success here, and so does not bring back the earlier write access by
    // itself.
    bool got = code == 0 || code == kSccCancelled;
    // ClearCase may refuse only in its text, so the text overrules the code. It is cleared
    // afterwards because a later Translate would otherwise report it again.
    if (ProviderType() == kSccClearCase &&
        SccApiOutput().lastText.find("The Get operation is available only in snapshot views") != std::string::npos) {
        SCCIResult::SetResult(result, 126, 126, SccWhere("GetFile"), "");
        SccApiOutput().lastText.clear();
        got = false;
    }
    // After success the file is writable only if the caller asked for it, even if it was writable
    // before. After a failure a file that was writable becomes so again, and a read-only one is
    // left alone.
    if ((got && writable) || (!got && !wasReadOnly)) MakeLocalFileReadOnly(local, FolderOf(local), false);
    return got;
}

bool CSCCIMasterController_SCCAPI::CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                                const CAXString& comment, int32_t, int32_t, SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "CheckoutFile");
        return false;
    }
    auto checkout = m_module.Find<SccCheckoutFn>("SccCheckout");
    if (checkout == nullptr) {
        ReportMissing(result, "CheckoutFile");
        return false;
    }
    const CAXString local = LocalPathOf(path);
    const bool wasReadOnly = IsLocalFileReadOnly(local, FolderOf(local));
    // As in GetFile, a writable file is set read-only before the module is called.
    if (!wasReadOnly) MakeLocalFileReadOnly(local, FolderOf(local), true);
    const std::string file = StdString(local);
    const char* names[] = {file.c_str()};
    int32_t code = checkout(m_detail.GetContext(), owner, 1, names, comment.GetCString(), 0, m_detail.GetOptions());
    Translate(result, code, "CheckoutFile");
    // This p4 message must not fail the checkout. It has to be removed before CheckPerforceError,
    // which would turn it into an error if it carried the p4 marker.
    if (ProviderType() == kSccPerforce &&
        SccApiOutput().lastErrorText.find("The system cannot find the file specified") != std::string::npos)
        SccApiOutput().lastErrorText.clear();
    code = CheckPerforceError(result, code);
    const bool done = code == 0 || code == kSccCancelled;
    if (!done && !wasReadOnly) MakeLocalFileReadOnly(path, localFolder, false);
    return done && code == 0;
}

// Appends one revision and one UTC time per file. The revision is added even when none was found,
// as an empty text, so that both lists keep the same order.
void CSCCIMasterController_SCCAPI::RecordCheckin(const CAXString& path, CAXStringList& revisions,
                                                 CNVDateTimeList& dates) {
    auto* now = new CNVDateTime();
    now->SetNowUtc();
    auto* revision = new CAXString();
    const int32_t type = ProviderType();
    if (type == kSccPerforce) {
        if (m_tool) m_tool->GetFileRevision(path, *revision);
    } else if (type == kSccPvcs || type == kSccComponentRcs) {
        // PVCS's module (and the RCS module, in the same words) reports the
        // revision it made.
        std::string& text = SccApiOutput().lastText;
        // The revision stands between these words and the next semicolon: "Checked in new revision
        // 1.4; done" gives "1.4". Without a semicolon the rest of the text is taken.
        const size_t at = text.find("Checked in new revision");
        if (at != std::string::npos) {
            const size_t from = at + std::string("Checked in new revision").size();
            revision->Assign(Trim(text.substr(from, text.find(';', from) - from)).c_str());
        }
        // The message is used up here, so it is not read a second time for the next file of a
        // group.
        text.clear();
    }
    revisions.Add(revision);
    // An answer of 0 means the list did not take the object, which is then still ours to delete.
    if (dates.Add(now) == 0) delete now;
}

// Checks in a single file under the path as given, without mapping it to a local one. Code 34 says
// that there was nothing to check in.
bool CSCCIMasterController_SCCAPI::CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                                               const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy,
                                               CAXStringList& revisions, CNVDateTimeList& dates, SCCIResult* result) {
    if (path.IsEmpty()) return true;
    const int32_t type = ProviderType();
    // Unchanged files are turned away before the module is called, except for Perforce and
    // ClearCase. Without an open project IsFileDifferent answers true, so the missing project is
    // reported just below and not as an unchanged file.
    if (type != kSccPerforce && type != kSccClearCase && !IsFileDifferent(path, path, result)) {
        SCCIResult::SetResult(result, 34, 0, CAXString(), "");
        return false;
    }
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "CheckinFile");
        return false;
    }
    // IsFileDifferent also answers true when it could not compare, for instance when the module
    // has no SccDiff, and then only result shows it. Callers must therefore pass a result whose
    // code is 0; an old code stops the check-in here.
    if (result != nullptr && result->m_code != 0) return false;
    auto checkin = m_module.Find<SccCheckinFn>("SccCheckin");
    if (checkin == nullptr) {
        ReportMissing(result, "CheckinFile");
        return false;
    }
    const std::string file = StdString(path);
    const char* names[] = {file.c_str()};
    // The module gets a single blank in place of an empty comment.
    const char* text = comment.IsEmpty() ? " " : comment.GetCString();
    int32_t code = checkin(m_detail.GetContext(), nullptr, 1, names, text, keepCheckedOut ? kSccKeepCheckedOut : 0,
                           m_detail.GetOptions());
    Translate(result, code, "CheckinFile");
    code = CheckPerforceError(result, code);
    if (code != 0) return false;
    // The local copy is deleted and the revision recorded only after the module accepted the file.
    if (deleteLocalCopy) DeleteLocalFile(path, localFolder);
    RecordCheckin(path, revisions, dates);
    return true;
}

// Sends all files in one module call, so one code decides for the whole group. Unlike CheckinFile
// it maps each path to its local one and does not look for unchanged files first.
bool CSCCIMasterController_SCCAPI::CheckinFiles(QWidget* owner, const CAXStringList& paths,
                                                const CAXString& localFolder, const CAXString& comment,
                                                bool keepCheckedOut, bool deleteLocalCopy, CAXStringList& revisions,
                                                CNVDateTimeList& dates, SCCIResult* result) {
    if (paths.GetCount() == 0) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "CheckinFiles");
        return false;
    }
    auto checkin = m_module.Find<SccCheckinFn>("SccCheckin");
    if (checkin == nullptr) {
        ReportMissing(result, "CheckinFiles");
        return false;
    }
    std::vector<std::string> files;
    for (int32_t i = 1; i <= paths.GetCount(); ++i) files.push_back(StdString(LocalPathOf(*paths.GetAt(i))));
    // The pointers refer to the strings in files, so that vector must be complete before the first
    // one is taken. Adding to it afterwards could move the strings and leave the pointers
    // dangling.
    std::vector<const char*> names;
    for (const std::string& f : files) names.push_back(f.c_str());
    const char* text = comment.IsEmpty() ? " " : comment.GetCString();
    int32_t code = checkin(m_detail.GetContext(), owner, int32_t(names.size()), names.data(), text,
                           keepCheckedOut ? kSccKeepCheckedOut : 0, m_detail.GetOptions());
    Translate(result, code, "CheckinFiles");
    code = CheckPerforceError(result, code);
    if (code != 0) return false;
    if (deleteLocalCopy) DeleteLocalFiles(paths, localFolder);
    // Earlier entries are dropped so that the revisions and dates line up with paths. CheckinFile,
    // in contrast, appends to what the caller has.
    revisions.DeleteAll();
    dates.DeleteAll();
    for (int32_t i = 1; i <= paths.GetCount(); ++i) RecordCheckin(*paths.GetAt(i), revisions, dates);
    return true;
}

// Must be paired with HandlePostUnCheckoutOptions around the module call, with the same paths and
// option. m_undo does the work of both.
void CSCCIMasterController_SCCAPI::HandlePreUnCheckoutOptions(QWidget*, const CAXStringList& paths, int32_t option) {
    m_undo.HandlePreUnCheckoutOptions(paths, option);
}

void CSCCIMasterController_SCCAPI::HandlePostUnCheckoutOptions(QWidget*, const CAXStringList& paths, int32_t option,
                                                               bool succeeded) {
    m_undo.HandlePostUnCheckoutOptions(paths, option, succeeded);
}

bool CSCCIMasterController_SCCAPI::UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option,
                                                  SCCIResult* result) {
    if (path.IsEmpty()) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "UnCheckoutFile");
        return false;
    }
    // The function is looked up before the preparation, because once HandlePreUnCheckoutOptions
    // has run there must be no return without its counterpart.
    auto uncheckout = m_module.Find<SccUncheckoutFn>("SccUncheckout");
    if (uncheckout == nullptr) {
        ReportMissing(result, "UnCheckoutFile");
        return false;
    }
    CAXStringList one;
    one.AddText(path.GetCString());
    HandlePreUnCheckoutOptions(owner, one, option);
    const std::string file = StdString(path);
    const char* names[] = {file.c_str()};
    int32_t code = uncheckout(m_detail.GetContext(), owner, 1, names, 0, m_detail.GetOptions());
    Translate(result, code, "UnCheckoutFile");
    code = CheckPerforceError(result, code);
    bool succeeded = false;
    if (code != kSccCancelled) {
        // The cached status still describes the time before the undo. Without removing it, the
        // check on the next line could be answered from the cache and not by the module.
        m_statusCache.erase(file);
        // An error code is overruled when the file is no longer checked out by this user: the aim
        // of the undo is then reached.
        succeeded = code == 0 || !IsFileCheckedOutByMe(path, nullptr);
    }
    // Runs after a cancel too, with succeeded false.
    HandlePostUnCheckoutOptions(owner, one, option, succeeded);
    return succeeded;
}

bool CSCCIMasterController_SCCAPI::UnCheckoutFiles(QWidget* owner, const CAXStringList& paths, int32_t option,
                                                   SCCIResult* result) {
    if (paths.GetCount() == 0) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "UnCheckoutFiles");
        return false;
    }
    auto uncheckout = m_module.Find<SccUncheckoutFn>("SccUncheckout");
    if (uncheckout == nullptr) {
        ReportMissing(result, "UnCheckoutFiles");
        return false;
    }
    HandlePreUnCheckoutOptions(owner, paths, option);
    std::vector<std::string> files;
    // The paths go to the module as they were given, as in UnCheckoutFile.
    for (int32_t i = 1; i <= paths.GetCount(); ++i) files.push_back(StdString(*paths.GetAt(i)));
    std::vector<const char*> names;
    for (const std::string& f : files) names.push_back(f.c_str());
    int32_t code = uncheckout(m_detail.GetContext(), owner, int32_t(names.size()), names.data(), 0,
                              m_detail.GetOptions());
    Translate(result, code, "UnCheckoutFiles");
    code = CheckPerforceError(result, code);
    // A group counts as undone also when the module says that the files were not checked out. The
    // files are not asked for one by one.
    const bool succeeded = code == 0 || code == kSccErrNotCheckedOut;
    HandlePostUnCheckoutOptions(owner, paths, option, succeeded);
    return succeeded;
}

// ---------------------------------------------------------------- history

void CSCCIMasterController_SCCAPI::ShowHistoryRows(QWidget* owner, const CAXString& path) {
    SccWindows* windows = GetSccWindows();
    // The rows are taken out of the shared output even when no window can show them, so they
    // cannot turn up in the history of another file. The clear below is needed because a
    // moved-from vector has no promised content.
    std::vector<SccHistoryRow> rows = std::move(SccApiOutput().history);
    SccApiOutput().history.clear();
    if (windows == nullptr || rows.empty()) return;
    std::unique_ptr<SccHistoryView> dialog = windows->CreateHistoryDialog(owner, path, *this);
    if (!dialog) return;
    for (const SccHistoryRow& row : rows)
        dialog->AddRevision(CAXString(row.version.c_str()), CAXString(row.user.c_str()), CAXString(row.date.c_str()),
                            CAXString(row.action.c_str()), CAXString(row.comment.c_str()));
    dialog->DoModal();
}

// Reads p4's history text: the file name on the first line, then one entry per "..." line. From
// "... #3 change 120 edit on 2004/05/06 by ann@ws 'Fix'" come revision #3, action edit, the date,
// user ann@ws and description Fix. An entry that does not have this form ends the reading, and the
// rows before it are still shown.
void CSCCIMasterController_SCCAPI::ShowPerforceHistory(QWidget* owner, const std::string& text) {
    if (text.find("P4 Error") != std::string::npos) {
        ax::client::ShowMessage(text.find("file(s) not on client") != std::string::npos
                                    ? "The file cannot be found locally. Cannot retrieve the file's history, until "
                                      "it exists locally"
                                    : "Error encountered while trying to retrieve file history.",
                                ax::client::kMbOk);
        return;
    }
    SccWindows* windows = GetSccWindows();
    const std::string fileName = Trim(text.substr(0, text.find('\n')));
    std::unique_ptr<SccHistoryView> dialog =
        windows != nullptr ? windows->CreateHistoryDialog(owner, CAXString(fileName.c_str()), *this) : nullptr;
    int added = 0;
    size_t at = text.find("\n...");
    while (at != std::string::npos) {
        // Skips the line break and the three dots.
        const size_t begin = at + 4;
        const size_t hash = text.find('#', begin);
        if (hash == std::string::npos) break;
        const std::string revision = text.substr(hash, text.find(' ', hash) - hash);
        const size_t change = text.find("change ", hash);
        // The 7 skips "change " with its blank, so the search finds the blank after the number.
        // The action lies between that blank and " on ".
        const size_t afterNumber = change == std::string::npos ? std::string::npos : text.find(' ', change + 7);
        const size_t on = text.find(" on ", afterNumber == std::string::npos ? hash : afterNumber);
        const size_t by = on == std::string::npos ? std::string::npos : text.find(" by ", on);
        if (afterNumber == std::string::npos || on == std::string::npos || by == std::string::npos) break;
        const std::string action = Trim(text.substr(afterNumber + 1, on - afterNumber - 1));
        std::string date = Trim(text.substr(on + 4, by - on - 4));
        CNVDateTime parsed;
        // A date that cannot be read as a time stamp is shown just as p4 wrote it.
        if (parsed.ParseStamp(date.c_str(), false)) {
            CAXString formatted;
            parsed.FormatLocalDateTime(formatted, false, true);
            date = formatted.GetCString();
        }
        // If nothing follows the user, userEnd is npos: the user takes the rest of the text, no
        // quote is found, and the loop ends below.
        const size_t userEnd = text.find(' ', by + 4);
        const std::string user = text.substr(by + 4, userEnd - by - 4);
        const size_t quote = text.find('\'', userEnd);
        if (quote == std::string::npos) break;
        // The description ends at a quote followed by the next entry, so apostrophes inside it, as
        // in 'Don't crash', do not cut it short. The last entry has no successor and ends at the
        // last quote of the whole text.
        size_t close = text.find("'\n...", quote + 1);
        if (close == std::string::npos) close = text.rfind('\'');
        // If the opening quote is the only one left, the backward search finds that same quote,
        // and the entry is given up.
        if (close == std::string::npos || close <= quote) break;
        const std::string description = Trim(text.substr(quote + 1, close - quote - 1));
        if (dialog)
            dialog->AddRevision(CAXString(revision.c_str()), CAXString(user.c_str()), CAXString(date.c_str()),
                                CAXString(action.c_str()), CAXString(description.c_str()));
        ++added;
        // Searching starts at the closing quote, since the line break right after it belongs to
        // the mark of the next entry.
        at = text.find("\n...", close);
    }
    // A dialog without any rows is discarded unshown.
    if (dialog && added > 0) dialog->DoModal();
}

bool CSCCIMasterController_SCCAPI::DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed,
                                                            SCCIResult* result) {
    // Set before any of the early returns, so the caller can read it whatever happens.
    if (changed != nullptr) *changed = false;
    if (!m_detail.HasCapability(kSccCapHistory)) {
        Translate(result, kSccErrOpNotSupported, "DisplaySingleFileHistory");
        return false;
    }
    if (path.IsEmpty()) {
        SCCIResult::SetResult(result, 7, 0, CAXString(), "");
        return false;
    }
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "DisplaySingleFileHistory");
        return false;
    }
    auto history = m_module.Find<SccHistoryFn>("SccHistory");
    if (history == nullptr) {
        ReportMissing(result, "DisplaySingleFileHistory");
        return false;
    }
    const std::string file = StdString(path);
    const char* names[] = {file.c_str()};
    // The callback appends rows, so those of an earlier request have to go first.
    SccApiOutput().history.clear();
    const int32_t code = history(m_detail.GetContext(), owner, 1, names, 0, nullptr);
    Translate(result, code, "DisplaySingleFileHistory");
    // Perforce's history arrives as one text, which is examined whatever the code was because it
    // may hold the error. The other providers report row by row, and their rows are shown only
    // after success.
    if (ProviderType() == kSccPerforce)
        ShowPerforceHistory(owner, SccApiOutput().lastText);
    else if (code == 0 || code == kSccReloadFile)
        ShowHistoryRows(owner, path);
    // kSccReloadFile is a success too. It says in addition that the local file changed and the
    // caller has to read it again.
    if (changed != nullptr) *changed = code == kSccReloadFile;
    return code == 0 || code == kSccReloadFile;
}

// ---------------------------------------------------------------- status

int32_t CSCCIMasterController_SCCAPI::QueryFileStatus(const std::vector<std::string>& paths,
                                                      std::vector<int32_t>* bits, SCCIResult* result) {
    // The module writes one number per path into this memory, so it needs its full size before the
    // call. On the early returns the caller finds zeros.
    bits->assign(paths.size(), 0);
    if (!m_detail.HasCapability(kSccCapQueryInfo)) {
        Translate(result, kSccErrOpNotSupported, "QueryFileStatus");
        return kSccErrOpNotSupported;
    }
    std::vector<std::string> files = paths;
    // PVCS is asked by local path. The answers keep the order of paths, so the caller can still
    // match them by index.
    if (ProviderType() == kSccPvcs)
        for (std::string& file : files) file = StdString(LocalPathOf(CAXString(file.c_str())));
    auto query = m_module.Find<SccQueryInfoFn>("SccQueryInfo");
    if (m_projectOpen == 0 || query == nullptr) {
        Translate(result, kSccErrProjectNotOpen, "QueryFileStatus");
        return kSccErrProjectNotOpen;
    }
    std::vector<const char*> names;
    for (const std::string& f : files) names.push_back(f.c_str());
    // The module's code is not translated here. Callers that want a result do so themselves, as
    // the IsFile... methods do with their own names.
    int32_t code = query(m_detail.GetContext(), int32_t(names.size()), names.data(), bits->data());
    code = CheckPerforceError(result, code);
    return code;
}

// bits must not be null. A cached status answers at once with code 0, without an open project or a
// call to the module; otherwise the file is asked for alone.
int32_t CSCCIMasterController_SCCAPI::GetFileStatus(const CAXString& path, int32_t* bits, SCCIResult* result) {
    if (FindCachedStatus(path, bits, nullptr)) return 0;
    std::vector<int32_t> found;
    const int32_t code = QueryFileStatus({StdString(path)}, &found, result);
    *bits = found.empty() ? 0 : found.front();
    return code;
}

bool CSCCIMasterController_SCCAPI::IsFileControlled(const CAXString& path, SCCIResult* result) {
    if (m_projectOpen == 0) return false;
    int32_t bits = 0;
    const int32_t code = GetFileStatus(path, &bits, result);
    Translate(result, code, "IsFileControlled");
    if (code != 0 || (bits & kSccStatusControlled) == 0) return false;
    // For Perforce a file marked deleted counts as controlled only if it is out of date as well.
    if (ProviderType() == kSccPerforce && (bits & kSccStatusDeleted) != 0) return (bits & kSccStatusOutOfDate) != 0;
    return true;
}

bool CSCCIMasterController_SCCAPI::IsFileCheckedOut(const CAXString& path, SCCIResult* result) {
    if (m_projectOpen == 0) return false;
    int32_t bits = 0;
    const int32_t code = GetFileStatus(path, &bits, result);
    Translate(result, code, "IsFileCheckedOut");
    return code == 0 && IsCheckedOutStatus(bits);
}

bool CSCCIMasterController_SCCAPI::IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) {
    if (m_projectOpen == 0) return false;
    int32_t bits = 0;
    const int32_t code = GetFileStatus(path, &bits, result);
    Translate(result, code, "IsFileCheckedOutByMe");
    if (code == 0 && IsCheckedOutByMeStatus(bits)) return true;
    // The RCS tool is asked when the module does not confirm the checkout, even if its query
    // failed. A file that may be checked in counts as checked out by this user.
    if (auto* rcs = dynamic_cast<CAXRCSApi*>(m_tool.get()); rcs != nullptr && ProviderType() == kSccComponentRcs)
        return (rcs->FileStatus(path) & kRcsStatusMayCheckIn) != 0;
    return false;
}

bool CSCCIMasterController_SCCAPI::IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) {
    if (m_projectOpen == 0) return false;
    int32_t bits = 0;
    const int32_t code = GetFileStatus(path, &bits, result);
    Translate(result, code, "IsFileCheckedOutExclusively");
    return code == 0 && (bits & kSccStatusOutExclusive) != 0;
}

// The answer lies in text, which stays empty when the file is not checked out or its status is
// unknown. A cached text is preferred to a query.
bool CSCCIMasterController_SCCAPI::FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult* result) {
    text.Empty();
    CAXString cached;
    int32_t bits = 0;
    if (FindCachedStatus(path, &bits, &cached) && !cached.IsEmpty()) {
        text = cached;
        return false;
    }
    if (m_projectOpen == 0) return false;
    if (GetFileStatus(path, &bits, result) != 0) return false;
    // The user's own checkout is tested first because such a file can carry the general
    // checked-out bit too, as CacheFileStatus sets both for RCS.
    if (IsCheckedOutByMeStatus(bits))
        text.Assign("current user");
    else if (IsCheckedOutStatus(bits))
        text.Assign("another user");
    return false;
}

bool CSCCIMasterController_SCCAPI::IsFileBinary(const CAXString& path, SCCIResult*) {
    return m_tool && m_tool->IsBinaryFile(path);
}

// Answers true also when no comparison is possible: for ClearCase, without an open project, and
// when SccDiff is missing. The caller has to look at result to tell these cases from a real
// difference.
bool CSCCIMasterController_SCCAPI::IsFileDifferent(const CAXString& path, const CAXString&, SCCIResult* result) {
    const int32_t type = ProviderType();
    if (type == kSccClearCase) return true;
    if (m_projectOpen == 0) {
        Translate(result, kSccErrProjectNotOpen, "IsFileDifferent");
        return true;
    }
    if (m_detail.HasCapability(kSccCapDiff) && type != kSccPerforce) {
        auto diff = m_module.Find<SccDiffFn>("SccDiff");
        if (diff == nullptr) {
            ReportMissing(result, "IsFileDifferent");
            return true;
        }
        const int32_t code = diff(m_detail.GetContext(), nullptr, path.GetCString(), kSccDiffQuick, nullptr);
        // Both clear answers write a result: 0 for a file that differs, 34 for one that does not.
        if (code == kSccFileDiffers) {
            SCCIResult::SetResult(result, 0, 0, SccWhere("IsFileDifferent"), "");
            return true;
        }
        if (code == 0) {
            SCCIResult::SetResult(result, 34, 0, SccWhere("IsFileDifferent"), "");
            return false;
        }
        Translate(result, code, "IsFileDifferent");
        return false;
    }
    // Perforce, and modules that cannot compare, are judged by the modified bit of the status. A
    // status that cannot be read counts as different.
    int32_t bits = 0;
    if (GetFileStatus(path, &bits, result) != 0) return true;
    return (bits & kSccStatusModified) != 0;
}

// Asks for all paths in one query and stores each status under the path it was asked with. When
// the query fails nothing is stored and older entries stay.
bool CSCCIMasterController_SCCAPI::CacheFileStatus(const std::vector<std::string>& paths, bool withTexts) {
    std::vector<int32_t> bits;
    if (QueryFileStatus(paths, &bits, nullptr) != 0) return false;
    auto* rcs = ProviderType() == kSccComponentRcs ? dynamic_cast<CAXRCSApi*>(m_tool.get()) : nullptr;
    for (size_t i = 0; i < paths.size(); ++i) {
        int32_t status = bits[i];
        // Both bits are added so that a cached status gives the same answer as
        // IsFileCheckedOutByMe, which asks the RCS tool itself.
        if (rcs != nullptr && (rcs->FileStatus(CAXString(paths[i].c_str())) & kRcsStatusMayCheckIn) != 0)
            status |= kSccStatusOutByUser | kSccStatusCheckedOut;
        CAXString text;
        if (withTexts) {
            if (IsCheckedOutByMeStatus(status))
                text.Assign("current user");
            else if (IsCheckedOutStatus(status))
                text.Assign("another user");
        }
        CacheStatus(CAXString(paths[i].c_str()), status, text);
    }
    return true;
}

// Works for Perforce only and only while status caching is on; otherwise it returns without asking
// anything.
void CSCCIMasterController_SCCAPI::RefreshFileStatus(const CAXStringList& paths, bool withTexts) {
    if (m_statusCaching == 0 || paths.GetCount() == 0 || ProviderType() != kSccPerforce) return;
    std::vector<std::string> locals;
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        CAXString local;
        GetLocalPathFromProviderPath(*paths.GetAt(i), local);
        locals.push_back(StdString(local));
    }
    // The entries are stored under the local paths, so a later lookup finds them only by the local
    // path.
    CacheFileStatus(locals, withTexts);
}

// Does for the files of links what RefreshFileStatus does for a list of paths, under the same
// conditions.
void CSCCIMasterController_SCCAPI::RefreshLinkStatus(const SCCFileList& links, bool withTexts) {
    if (m_statusCaching == 0 || links.GetCount() == 0 || ProviderType() != kSccPerforce) return;
    std::vector<std::string> locals;
    for (int32_t i = 1; i <= links.GetCount(); ++i) {
        CAXString local;
        GetLocalPathFromProviderPath(links.GetFile(i)->m_fileName, local);
        locals.push_back(StdString(local));
    }
    CacheFileStatus(locals, withTexts);
}

bool CSCCIMasterController_SCCAPI::ShowAdvancedOptions(QWidget* owner, int32_t command) {
    auto options = m_module.Find<SccGetCommandOptionsFn>("SccGetCommandOptions");
    if (m_projectOpen == 0 || options == nullptr) return false;
    // The module gets the address of a pointer to the detail's own cell, so options it writes into
    // that cell outlive this call.
    void* cell = m_detail.AllocOptions();
    return options(m_detail.GetContext(), owner, command, &cell) == 0;
}

// Change number 0 stands for the default changelist. Without a Perforce tool the answer is false.
bool CSCCIMasterController_SCCAPI::IsInPerforceDefaultChangelist(const CAXString& path) {
    auto* p4 = ProviderType() == kSccPerforce ? dynamic_cast<CAXPerforceApi*>(m_tool.get()) : nullptr;
    return p4 != nullptr && p4->GetChangeNumber(path) == 0;
}

// ---------------------------------------------------------------- project trees

bool CSCCIMasterController_SCCAPI::FindControlledFiles(const CAXString& folder, CSCCSourceFileList& files) {
    std::string base = StdString(folder);
    if (base.empty()) return false;
    if (!EndsWithSeparator(base)) base += '/';
    DIR* dir = ::opendir(base.c_str());
    // A folder that cannot be opened counts as empty. Only an empty folder name makes the method
    // fail.
    if (dir == nullptr) return true;
    std::vector<std::string> names;
    // The names are collected and the folder closed before going deeper, so only one folder is
    // open at a time however deep the tree is.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string full = base + name;
        if (IsDirectory(full)) {
            // A folder that is not controlled is left out with everything below it. Files are
            // added without a check, and FillFileList sorts out the uncontrolled ones when it
            // shows them.
            if (IsFileControlled(CAXString(full.c_str()), nullptr)) FindControlledFiles(CAXString(full.c_str()), files);
        } else {
            files.AddPath(CAXString(full.c_str()));
        }
    }
    return true;
}

// Fills m_sourceFiles in the way of the provider type: through the tool for Perforce, PVCS and
// RCS, through the module for StarTeam, by walking the folders for ClearCase. A list that was
// filled once is kept until refresh is set.
bool CSCCIMasterController_SCCAPI::PopulateSourceDirectoryTree(bool refresh, SCCIResult* result) {
    if (m_sourceTreePopulated != 0 && !refresh) return true;
    const int32_t type = ProviderType();
    if (type == kSccPerforce) {
        if (m_tool) {
            m_tool->SetContextValue(m_configuration->GetRetrieveMode());
            m_sourceFiles.DeleteAll();
            m_sourceTreePopulated = m_tool->ListFiles(CAXString(), m_sourceFiles, result) ? 1 : 0;
        }
    } else if (type == kSccPvcs || type == kSccComponentRcs) {
        if (m_tool) {
            m_sourceFiles.DeleteAll();
            CAXString root = m_configuration->GetProjectDisplayPath();
            // The RCS project is the folder of the project location.
            if (type == kSccComponentRcs) root = m_configuration->GetSccProjectLocation();
            m_sourceTreePopulated = m_tool->ListFiles(root, m_sourceFiles, result) ? 1 : 0;
        }
    } else if (type == kSccStarTeam) {
        m_sourceFiles.DeleteAll();
        if (!m_detail.HasCapability(kSccCapPopulateList)) {
            TranslateSccResult(result, kSccErrOpNotSupported, CAXString("SCCIControllerSCC::PopulateList"),
                               CAXString());
        } else if (m_projectOpen == 0) {
            TranslateSccResult(result, kSccErrProjectNotOpen, CAXString("SCCIControllerSCC::PopulateList"),
                               CAXString());
        } else if (auto populate = m_module.Find<SccPopulateListFn>("SccPopulateList")) {
            const char* names[] = {""};
            // The module calls this once per file and hands back the list's address as data.
            // Having no captures, the lambda can be passed as a plain function pointer.
            auto add = [](void* data, int32_t addFlag, int32_t, const char* name) -> int32_t {
                if (addFlag != 0 && name != nullptr) static_cast<CSCCSourceFileList*>(data)->AddPath(CAXString(name));
                return 1;
            };
            const int32_t code = populate(m_detail.GetContext(), 0, 1, names, add, &m_sourceFiles, nullptr, 1);
            TranslateSccResult(result, code, CAXString("SCCIControllerSCC::PopulateList"),
                               CAXString(SccApiOutput().lastText.c_str()));
            // A failure may come after some files were reported, so the partial list is thrown
            // away.
            if (code != 0) m_sourceFiles.DeleteAll();
            // An empty list does not count as filled, so the next call asks the module again.
            m_sourceTreePopulated = code == 0 && m_sourceFiles.GetCount() > 0 ? 1 : 0;
        } else {
            TranslateSccResult(result, kSccFunctionMissing, CAXString("SCCIControllerSCC::PopulateList"),
                               CAXString());
        }
    } else if (type == kSccClearCase) {
        m_sourceFiles.DeleteAll();
        m_sourceTreePopulated =
            FindControlledFiles(m_configuration->GetSccProjectLocation(), m_sourceFiles) ? 1 : 0;
    }
    return m_sourceTreePopulated != 0;
}

// Fills the attach dialog's tree and reports each outcome through result alone, so a caller that
// passes none cannot tell a failure from an empty project.
void CSCCIMasterController_SCCAPI::PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree,
                                                                        SCCIResult* result) {
    const CAXString where = SccWhere("PopulateSourceDirectoryTreeForAttach");
    if (tree == nullptr) {
        SCCIResult::SetResult(result, m_projectOpen != 0 ? 7 : 103, 0, where, "");
        return;
    }
    if (m_projectOpen == 0) {
        SCCIResult::SetResult(result, 103, 0, where, "");
        return;
    }
    // The control is emptied before the project paths are checked. If they are missing, the dialog
    // shows no items, not those of an earlier project.
    tree->DeleteAllItems();
    const SCCIProjectPathRecordList* paths = m_configuration->GetProjectPaths();
    if (paths == nullptr) {
        SCCIResult::SetResult(result, 116, 0, where, "");
        return;
    }
    CSourceTreeController_SCCAPI* controller = SccTree();
    // For Perforce the project paths become the top items and PopulateLeaves adds the folders
    // below them. The other types get their branches from the project tree.
    if (ProviderType() == kSccPerforce) {
        if (controller == nullptr) {
            SCCIResult::SetResult(result, 6, 0, where, "");
            return;
        }
        for (int32_t i = 1; i <= paths->GetCount(); ++i) tree->InsertItem(paths->GetPath(i)->m_path, kSccTreeTop);
        SCCIResult::SetResult(result, controller->PopulateLeaves(tree, kSccTreeTop, nullptr) ? 0 : 2, 0, where, "");
        return;
    }
    if (controller == nullptr) {
        SCCIResult::SetResult(result, 6, 0, where, "");
        return;
    }
    if (controller->FillTreeFromProjectTree(refresh, tree, paths, result))
        SCCIResult::SetResult(result, 0, 0, where, "");
    else
        SCCIResult::SetResult(result, 124, int32_t(0x80004005u), where, "");
}

void CSCCIMasterController_SCCAPI::PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory,
                                                                SCCIResult* result) {
    if (list == nullptr || directory.IsEmpty()) {
        SCCIResult::SetResult(result, 7, 0, CAXString(), "");
        return;
    }
    if (m_projectOpen == 0) {
        SCCIResult::SetResult(result, 103, 0, SccWhere("PopulateSourceFilesForAttach"), "");
        return;
    }
    CSourceTreeController_SCCAPI* controller = SccTree();
    if (controller == nullptr) {
        SCCIResult::SetResult(result, 6, 0, CAXString(), "");
        return;
    }
    // The names come from m_sourceFiles, so PopulateSourceDirectoryTree must have filled it
    // before. If it has not, the list box is emptied and the result still says 0.
    SCCIResult::SetResult(result, controller->FillFileList(list, m_sourceFiles, directory) ? 0 : 124, 0, CAXString(),
                          "");
}
