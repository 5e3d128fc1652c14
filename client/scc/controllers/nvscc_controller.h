// CSCCIMasterController_NVSccApi: the controller of the maker's own
// source-control product (provider type 7, "Wexmoor SCM SCCI"), whose client
// library is a provider module with the SCC-API functions and eight of its
// own (client/scc/modules/scc_module_api.h). Files are named
// "branch::/folder/name"; get, check-out and check-in hand the library that
// name with "::" and the local folder after it. Every return code goes
// through TranslateSccResult with the library's last text as the detail
// (that text is emptied before each operation returns).
//
// The user text the library takes carries the user name and the password,
// scrambled for the library (ConstructUserPassword). It must fit the
// library's buffers: a user text longer than the 260 characters of the
// project chooser's buffer or the 511 of the open's, a project name or
// location longer than 260, is refused with code 7 and a message naming it;
// nothing is copied.
//
// CSourceTreeController_NVSccApi fills the branch drop-down, the repository
// tree of a branch and the file list of a folder from the library's
// listings (SccPopulateList: 4 branches, 3 folders, 8 files).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/scc/controllers/project_tree.h"
#include "client/scc/controllers/scc_module.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/controllers/sccapi_controller.h"
#include "client/scc/controllers/undo_checkout_options.h"
#include "client/scc/settings/scc_source_file_list.h"
#include "foundation/values/ax_string_list.h"

class CSCCIMasterController_NVSccApi;
class CSccLocalSettings;
class SCCIProjectPathRecordList;

// A combo box of texts (the project paths page's branches).
class SccComboBox {
public:
    virtual ~SccComboBox() = default;
    virtual void AddString(const CAXString& text) = 0;
};

class CSourceTreeController_NVSccApi : public CSourceTreeControllerBase {
public:
    CSourceTreeController_NVSccApi(int32_t providerType, CSCCIMasterController_NVSccApi* master);
    ~CSourceTreeController_NVSccApi() override;

    // Here: the branches appended to the combo box (the item is not used);
    // use PopulateBranches.
    bool PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) override;
    void PopulateChildren(SccTreeControl*, SccTreeItem, const CAXString&, SCCIResult*) override {}
    // The branches at the end of the combo box; false when listing failed.
    bool PopulateBranches(SccComboBox* combo, SCCIResult* result);

    // The branch's folders into the tree (emptied first).
    virtual bool FillRepositoryTree(SccTreeControl* tree, const CAXString& branch);
    // One configured "branch::/folder" and its folders as a top-level item.
    virtual bool FillConfiguredPath(SccTreeControl* tree, const CAXString& configuredPath);
    // The folder's file names into the list box (the folder fetched once).
    bool PopulateSourceFileList(SccListBox* list, const CAXString& directory);
    bool FillTreeForAttach(bool refresh, SccTreeControl* tree, const SCCIProjectPathRecordList* paths);

private:
    CSCCIMasterController_NVSccApi* m_master;
    // Folders whose files have been fetched.
    CAXStringList m_listed;
};

class CSCCIMasterController_NVSccApi : public CSCCIControllerBase {
public:
    CSCCIMasterController_NVSccApi();
    ~CSCCIMasterController_NVSccApi() override;

    // While the status is current: who holds each file, in one call.
    void RefreshFileStatus(const CAXStringList& paths, bool withTexts) override;
    void RefreshLinkStatus(const SCCFileList& links, bool withTexts) override;
    // Whether the library has options of its own for the command.
    bool HasAdvancedOptions(int32_t operation) const override;
    // The lengths SccInitialize gave.
    int32_t GetMaxCheckoutCommentLength() const override;
    int32_t GetMaxCheckinCommentLength() const override;
    CSourceTreeControllerBase* GetTreeController() override;
    bool PromptUserForProjectData(QWidget* owner, CAXString& userName, CAXString& password, CAXString& projectName,
                                  CAXString& localPath, CAXString& auxiliaryPath, SCCIResult* result) override;
    bool PopulateSourceDirectoryTree(bool, SCCIResult*) override { return false; }
    void PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree, SCCIResult* result) override;
    void PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory, SCCIResult* result) override;
    // The working folder of a repository folder ("branch::/folder" or "/folder").
    void GetLocalPathFromProviderPath(const CAXString& providerPath, CAXString& localPath) override;
    void GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) override;
    bool InitializeProvider(SCCIResult* result) override;
    bool UninitializeProvider(SCCIResult* result) override;
    bool OpenProject(QWidget* owner, SCCIResult* result) override;
    bool CloseProject(SCCIResult* result) override;
    // An empty local folder is refused with a message (nothing is called).
    bool GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, bool writable,
                 SCCIResult* result) override;
    bool GetFiles(QWidget*, const CAXStringList&, const CAXString&, bool, SCCIResult*) override { return false; }
    bool CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                      int32_t replaceOption, int32_t timeOption, SCCIResult* result) override;
    bool CheckoutFiles(QWidget*, const CAXStringList&, const CAXString&, const CAXString&, int32_t, int32_t,
                       SCCIResult*) override {
        return false;
    }
    // Appends "New Version=" of the library's text to the revisions.
    bool CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                     bool keepCheckedOut, bool deleteLocalCopy, CAXStringList& revisions, CNVDateTimeList& dates,
                     SCCIResult* result) override;
    bool CheckinFiles(QWidget*, const CAXStringList&, const CAXString&, const CAXString&, bool, bool, CAXStringList&,
                      CNVDateTimeList&, SCCIResult*) override {
        return false;
    }
    bool UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option, SCCIResult* result) override;
    bool UnCheckoutFiles(QWidget* owner, const CAXStringList& paths, int32_t option, SCCIResult* result) override;
    bool DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed, SCCIResult* result) override;
    bool FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult* result) override;
    bool IsFileControlled(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOut(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) override;
    bool IsFileBinary(const CAXString&, SCCIResult*) override { return false; }
    bool IsFileDifferent(const CAXString& path, const CAXString& localPath, SCCIResult* result) override;

    virtual bool QueryCheckoutUsername(const CAXString& path, CAXString& user);
    virtual bool PopulateBranchList(SCCIResult* result);
    virtual bool PopulateRepositoryTree(const CAXString& branch, const CAXString& repository, SCCIResult* result);
    virtual bool PopulateDirectoryFiles(const CAXString& branch, const CAXString& directory, SCCIResult* result);
    virtual bool ConstructUserPassword(const CAXString& userName, const CAXString& password, CAXString& text);
    virtual bool DestructUserPassword(const CAXString& text, CAXString& userName, CAXString& password);
    virtual bool ConstructBranchRepository(const CAXString& branch, const CAXString& repository, CAXString& text);
    virtual bool JoinConfiguredBranch(const CAXString& path, CAXString& text);
    virtual bool FetchCheckoutUsersInBunch(const std::vector<std::string>& names, bool withUsers);
    virtual void HandlePreUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option);
    virtual void HandlePostUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option,
                                             bool succeeded);

    // The library's own options dialog for the command (the Advanced buttons).
    bool GetCommandOptions(QWidget* owner, int32_t command);
    int32_t QueryFileStatus(const std::vector<std::string>& names, std::vector<int32_t>* status, SCCIResult* result);
    int32_t QueryOneFileStatus(const CAXString& path, int32_t* status);
    // One file's status for the query named call: false when no project is
    // open or the query failed (result then says why).
    bool QueryStatusFor(const CAXString& path, SCCIResult* result, const char* call, int32_t* status);
    // The library's list function, once the library can list and a project
    // is open (clear runs then, before the lookup): 0 with *populate set,
    // else the code to answer with result filled.
    int32_t ListFunction(SCCIResult* result, const std::function<void()>& clear, SccPopulateListFn* populate);
    bool GetWorkingFolderForBranch(const CAXString& branch, const CAXString& directory, CAXString& folder);

    // The library's listing: the SCC code (the list emptied on failure).
    int32_t PopulateList(int32_t command, const CAXString& first, const CAXString& second,
                         CSCCSourceFileList& files, SCCIResult* result);
    int32_t PopulateListForTree(int32_t command, CAXStringList& list, bool branches, SCCIResult* result);

    CSCCSourceFileList& GetSourceFiles() { return m_sourceFiles; }
    const CAXStringList& GetBranchList() const { return m_branches; }
    const CAXStringList& GetPathList() const { return m_paths; }
    const SccModule& Module() const { return m_module; }

private:
    void Translate(SCCIResult* result, int32_t code, const char* operation);
    bool FillBuffer(char* buffer, size_t size, const CAXString& text, const char* what, SCCIResult* result);
    // The library's text emptied at the end of each operation.
    void EndOperation() { SccLibraryOutput().lastText.clear(); }

    CSCCSourceFileList m_sourceFiles;
    CAXStringList m_branches;
    CAXStringList m_paths;
    CProviderAPIDetail m_detail{kSccLibraryUserBufferSize};
    SccModule m_module;
    uint8_t m_branchesListed = 0;
    uint8_t m_projectDataPrompted = 0;
    CSccUndoCheckoutFilesB m_undo;
    CAXString m_listingBranch;
    CAXString m_listingRepository;
};

// The own product's split of "branch::repository" through the library of
// the settings (loaded for the call); false when either part is empty or no
// library loads. Installed as CSccLocalSettings' branch splitter.
bool DestructBranchRepository(const CAXString& text, CAXString& branch, CAXString& repository,
                              const CSccLocalSettings* settings, const SccModule* module);
