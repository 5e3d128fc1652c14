// CSCCIMasterController_SCCAPI: the controller of the providers that come as
// SCC-API provider modules (client/scc/modules/scc_module_api.h): Perforce
// (type 2), PVCS (3), ComponentSoftware RCS (4), StarTeam (6) and ClearCase
// (8). It loads the module the settings name ("SCCProviderDLLPath"), finds
// each function by name when it needs it, and turns the module's return
// codes into results (TranslateSccResult), with the module's last text as
// the detail. A module that does not load is code 114, a function it lacks
// 115, a closed project 103, a missing capability 4.
//
// Beside the module it keeps a tool for what the module does not tell:
// Perforce's p4 (CAXPerforceApi), PVCS's pcli (CAXPVCSApi) and the RCS
// helper (CAXRCSApi). Files are named by their local paths.
//
// Buffers: the module's user buffer holds 31 characters, its project, local
// and auxiliary path buffers 260. A user name, project name or project
// location longer than that is refused with code 7 and a message that
// names the setting; nothing is copied and the module is not called.
//
// Perforce's errors: a module without its own error codes (capability
// 0x10000000) answers success even when p4 failed; p4's "P4 Error:" text
// then makes the call fail with code 120 and that text. A call with another
// code keeps it: only a success code (0) without "P4 Error:" counts as a
// success.
//
// History: a module reports its revisions through the text output
// (kSccMsgHistory); the controller shows them in the history window
// (scc_controls.h). Perforce's history text is read as p4 prints it.
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/scc/controllers/project_tree.h"
#include "client/scc/controllers/scc_module.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/controllers/undo_checkout_options.h"
#include "client/scc/settings/scc_source_file_list.h"

class CAXSCCProviderApi;
class CSCCIMasterController_SCCAPI;
class SCCIProjectPathRecordList;

// The module's context and the buffers the client exchanges with it.
class CProviderAPIDetail {
public:
    explicit CProviderAPIDetail(size_t userBufferSize = kSccUserBufferSize);
    virtual ~CProviderAPIDetail();
    CProviderAPIDetail(const CProviderAPIDetail&) = delete;
    CProviderAPIDetail& operator=(const CProviderAPIDetail&) = delete;

    // Whether every given bit is a capability of the module.
    virtual bool HasCapability(int32_t bits) const { return (m_capabilities & bits) == bits; }
    virtual void* GetContext() const { return m_context; }
    void** GetContextAddress() { return &m_context; }
    char* GetSccNameBuffer() { return m_sccName.data(); }
    char* GetUserBuffer() { return m_user.data(); }
    size_t GetUserBufferSize() const { return m_user.size(); }
    char* GetProjectNameBuffer() { return m_projectName.data(); }
    char* GetLocalPathBuffer() { return m_localPath.data(); }
    char* GetAuxPathBuffer() { return m_auxPath.data(); }
    // The options cell passed to every operation: made (zero) on first use.
    void* AllocOptions();
    void FreeOptions() { m_options.reset(); }
    void* GetOptions() const { return m_options.get(); }
    int32_t* GetCapabilitiesAddress() { return &m_capabilities; }
    int32_t* GetCheckoutCommentLengthAddress() { return &m_checkoutCommentLength; }
    int32_t* GetCommentLengthAddress() { return &m_commentLength; }
    int32_t* GetNewProjectFlagAddress() { return &m_newProject; }
    int32_t GetCheckoutCommentLength() const { return m_checkoutCommentLength; }
    int32_t GetCommentLength() const { return m_commentLength; }

private:
    void* m_context = nullptr;
    std::vector<char> m_sccName, m_user, m_projectName, m_localPath, m_auxPath;
    std::unique_ptr<int32_t> m_options;
    int32_t m_capabilities = 0;
    int32_t m_checkoutCommentLength = 0;
    int32_t m_commentLength = 0;
    int32_t m_newProject = 0;
};

class CSourceTreeController_SCCAPI : public CSourceTreeControllerBase {
public:
    CSourceTreeController_SCCAPI(int32_t providerType, CSCCIMasterController_SCCAPI* master,
                                 CAXSCCProviderApi* tool);
    ~CSourceTreeController_SCCAPI() override;

    // PVCS, RCS, StarTeam, ClearCase: the item's children from the project
    // tree; the others as the base does.
    bool PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) override;
    // Deletes the project tree.
    void Reset() override;
    void PopulateChildren(SccTreeControl* tree, SccTreeItem item, const CAXString& itemPath,
                          SCCIResult* result) override;

    // The project tree from the provider's folders (again with refresh);
    // false when no folder list could be had.
    bool BuildProjectTree(bool refresh, SCCIResult* result);
    // Each configured project path's part of the project tree into the control.
    bool FillTreeFromProjectTree(bool refresh, SccTreeControl* tree, const SCCIProjectPathRecordList* paths,
                                 SCCIResult* result);
    // The names of the directory's files into the list box (ClearCase:
    // controlled ones only).
    bool FillFileList(SccListBox* list, CSCCSourceFileList& files, const CAXString& directory);

    void SetTool(CAXSCCProviderApi* tool) { m_tool = tool; }
    CSCCProjectTree* GetProjectTree() const { return m_projectTree.get(); }

private:
    char Separator() const;

    CAXSCCProviderApi* m_tool;
    std::unique_ptr<CSCCProjectTree> m_projectTree;
    CSCCIMasterController_SCCAPI* m_master;
    // Perforce folders found to have no sub folders.
    std::vector<std::string> m_listedPaths;
};

class CSCCIMasterController_SCCAPI : public CSCCIControllerBase {
public:
    CSCCIMasterController_SCCAPI();
    ~CSCCIMasterController_SCCAPI() override;

    // Perforce only: the statuses of all files in one module call.
    void RefreshFileStatus(const CAXStringList& paths, bool withTexts) override;
    void RefreshLinkStatus(const SCCFileList& links, bool withTexts) override;
    // 63 for RCS and StarTeam, else 0.
    int32_t GetMaxCheckoutCommentLength() const override;
    // PVCS 65535, RCS 4095, StarTeam 253, others 1024.
    int32_t GetMaxCheckinCommentLength() const override;
    CSourceTreeControllerBase* GetTreeController() override;
    // The module's project chooser (SccGetProjPath).
    bool PromptUserForProjectData(QWidget* owner, CAXString& userName, CAXString& password, CAXString& projectName,
                                  CAXString& localPath, CAXString& auxiliaryPath, SCCIResult* result) override;
    bool PopulateSourceDirectoryTree(bool refresh, SCCIResult* result) override;
    void PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree, SCCIResult* result) override;
    void PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory, SCCIResult* result) override;
    void GetLocalPathFromProviderPath(const CAXString& providerPath, CAXString& localPath) override;
    void GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) override;
    bool InitializeProvider(SCCIResult* result) override;
    bool UninitializeProvider(SCCIResult* result) override;
    bool OpenProject(QWidget* owner, SCCIResult* result) override;
    bool CloseProject(SCCIResult* result) override;
    bool GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, bool writable,
                 SCCIResult* result) override;
    bool GetFiles(QWidget*, const CAXStringList&, const CAXString&, bool, SCCIResult*) override { return false; }
    bool CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                      int32_t replaceOption, int32_t timeOption, SCCIResult* result) override;
    bool CheckoutFiles(QWidget*, const CAXStringList&, const CAXString&, const CAXString&, int32_t, int32_t,
                       SCCIResult*) override {
        return false;
    }
    bool CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                     bool keepCheckedOut, bool deleteLocalCopy, CAXStringList& revisions, CNVDateTimeList& dates,
                     SCCIResult* result) override;
    bool CheckinFiles(QWidget* owner, const CAXStringList& paths, const CAXString& localFolder,
                      const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy, CAXStringList& revisions,
                      CNVDateTimeList& dates, SCCIResult* result) override;
    bool UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option, SCCIResult* result) override;
    bool UnCheckoutFiles(QWidget* owner, const CAXStringList& paths, int32_t option, SCCIResult* result) override;
    bool DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed, SCCIResult* result) override;
    // The text ("current user", "another user", or empty); always false.
    bool FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult* result) override;
    bool IsFileControlled(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOut(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) override;
    bool IsFileBinary(const CAXString& path, SCCIResult* result) override;
    bool IsFileDifferent(const CAXString& path, const CAXString& localPath, SCCIResult* result) override;

    virtual bool CacheFileStatus(const std::vector<std::string>& paths, bool withTexts);
    virtual void HandlePreUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option);
    virtual void HandlePostUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option,
                                             bool succeeded);
    // The module's own options dialog for the command (0 get, 1 check out,
    // 2 check in, 3 undo); its options then go with every later call.
    bool ShowAdvancedOptions(QWidget* owner, int32_t command);
    // Perforce: whether p4 has the file in the default changelist.
    bool IsInPerforceDefaultChangelist(const CAXString& path);
    // ClearCase: the controlled files below the folder into the list.
    bool FindControlledFiles(const CAXString& folder, CSCCSourceFileList& files);

    // The status bits of the files (one module call); the SCC code.
    int32_t QueryFileStatus(const std::vector<std::string>& paths, std::vector<int32_t>* bits, SCCIResult* result);
    // A file's status: the cache first, else the module.
    int32_t GetFileStatus(const CAXString& path, int32_t* bits, SCCIResult* result);

    CSCCSourceFileList& GetSourceFiles() { return m_sourceFiles; }
    CAXSCCProviderApi* GetTool() const { return m_tool.get(); }
    CProviderAPIDetail& Detail() { return m_detail; }
    bool IsProjectDataChosen() const { return m_projectDataChosen != 0; }

private:
    int32_t ProviderType() const;
    CSourceTreeController_SCCAPI* SccTree();
    // The translation of an SCC code into the result, with the module's last text.
    void Translate(SCCIResult* result, int32_t code, const char* operation);
    // After a module call of Perforce's (see the header's introduction).
    int32_t CheckPerforceError(SCCIResult* result, int32_t code);
    // Missing function: -1001 into the result.
    void ReportMissing(SCCIResult* result, const char* operation);
    // A text into one of the module's buffers; false (code 7, nothing
    // copied) when it is too long.
    bool FillBuffer(char* buffer, size_t size, const CAXString& text, const char* what, SCCIResult* result);
    // The local file of a provider path: the local folder of its directory, "/" and its name.
    CAXString LocalPathOf(const CAXString& path);
    int32_t HistoryProbe(SCCIResult* result);
    void ShowPerforceHistory(QWidget* owner, const std::string& text);
    void ShowHistoryRows(QWidget* owner, const CAXString& path);
    void RecordCheckin(const CAXString& path, CAXStringList& revisions, CNVDateTimeList& dates);

    CSCCSourceFileList m_sourceFiles;
    CProviderAPIDetail m_detail;
    SccModule m_module;
    uint8_t m_projectDataChosen = 0;
    CSccUndoCheckoutFilesScc m_undo;
    std::unique_ptr<CAXSCCProviderApi> m_tool;
};
