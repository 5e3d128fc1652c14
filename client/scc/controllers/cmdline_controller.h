// CSCCIMasterController_CmdLineApi: the controller of the two providers
// driven through their command-line tools, SourceOffSite (type 1) and CVS
// (type 5). It runs no tool itself: it owns the provider's tool wrapper
// (CAXSosApi or CAXCvsApi) and hands each file operation to it, with the
// connection data of the settings; CSourceTreeController_CmdLineApi turns the
// wrapper's listings into a project tree for the attach dialog.
//
// For CVS the configured project name is the root folder of the local
// working copy (a checked-out tree) and the user's project location is the
// repository root (CVSROOT); provider paths are local paths in the working
// copy. For SourceOffSite the project name holds the server ("host:port"),
// the project location the database, and provider paths are "$/" paths.
//
// Beyond the base's results this controller reports 100 (not initialised),
// 103 (project not open), 2, 4, 6, 7, 34 (nothing to check in: the revision
// did not change) and 116 (no project paths); the wrappers report the
// tools' own errors.
// Thread rule: the user-interface thread only.
#pragma once

#include <memory>

#include "client/scc/controllers/project_tree.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/controllers/undo_checkout_options.h"
#include "client/scc/settings/scc_source_file_list.h"

class CAXSCCProviderApiWithFileOperations;
class CSCCIMasterController_CmdLineApi;
class SCCIProjectPathRecordList;

class CSourceTreeController_CmdLineApi : public CSourceTreeControllerBase {
public:
    CSourceTreeController_CmdLineApi(int32_t providerType, CSCCIMasterController_CmdLineApi* master,
                                     CAXSCCProviderApiWithFileOperations* wrapper);
    ~CSourceTreeController_CmdLineApi() override;

    // Fills the tree from the project tree when it is empty; true when it holds items.
    bool PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) override;
    // Discards the project tree.
    void Reset() override;
    void PopulateChildren(SccTreeControl* tree, SccTreeItem item, const CAXString& itemPath,
                          SCCIResult* result) override;

    // Builds the project tree (again with force): CVS from the folders of the
    // master's file listing, SourceOffSite from the tool's project list.
    bool BuildProjectTree(bool force, SCCIResult* result);
    // The names of the directory's files into the list box (SourceOffSite
    // lists a directory it has not seen yet).
    bool PopulateSourceFileList(SccListBox* list, CSCCSourceFileList& files, const CAXString& directory);
    // Each configured project path's part of the project tree into the tree control.
    bool FillTreeForAttach(bool refresh, SccTreeControl* tree, const SCCIProjectPathRecordList& paths,
                           SCCIResult* result);

    void SetWrapper(CAXSCCProviderApiWithFileOperations* wrapper) { m_wrapper = wrapper; }
    CSCCProjectTree* GetProjectTree() const { return m_projectTree.get(); }

private:
    CAXSCCProviderApiWithFileOperations* m_wrapper;
    std::unique_ptr<CSCCProjectTree> m_projectTree;
    CSCCIMasterController_CmdLineApi* m_master;
};

class CSCCIMasterController_CmdLineApi : public CSCCIControllerBase {
public:
    CSCCIMasterController_CmdLineApi();
    ~CSCCIMasterController_CmdLineApi() override;

    // SourceOffSite: 63; otherwise 0 (CVS takes no check-out comment).
    int32_t GetMaxCheckoutCommentLength() const override;
    // 4095 for both tools (1024 for any other type).
    int32_t GetMaxCheckinCommentLength() const override;
    CSourceTreeControllerBase* GetTreeController() override;
    // SourceOffSite: asks the server for its databases; empties the five texts.
    bool PromptUserForProjectData(QWidget* owner, CAXString& userName, CAXString& password, CAXString& projectName,
                                  CAXString& localPath, CAXString& auxiliaryPath, SCCIResult* result) override;
    bool PopulateSourceDirectoryTree(bool refresh, SCCIResult* result) override;
    void PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree, SCCIResult* result) override;
    void PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory, SCCIResult* result) override;
    // SourceOffSite's "$" paths through its client's working folders; any
    // other path (every CVS path, "$" in it or not) is a local path already.
    void GetLocalPathFromProviderPath(const CAXString& providerPath, CAXString& localPath) override;
    // The local folder of the file's directory.
    void GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) override;
    // Makes the tool wrapper (every time) and loads the settings; runs no tool.
    bool InitializeProvider(SCCIResult* result) override;
    bool UninitializeProvider(SCCIResult* result) override;
    // CVS: the repository answers (log-in for a pserver root); SourceOffSite:
    // the project list of the server (nothing without a project location).
    bool OpenProject(QWidget* owner, SCCIResult* result) override;
    bool CloseProject(SCCIResult* result) override;
    bool GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, bool writable,
                 SCCIResult* result) override;
    bool GetFiles(QWidget*, const CAXStringList&, const CAXString&, bool, SCCIResult*) override { return false; }
    // CVS has no reserved check-out: false.
    bool CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                      int32_t replaceOption, int32_t timeOption, SCCIResult* result) override;
    bool CheckoutFiles(QWidget*, const CAXStringList&, const CAXString&, const CAXString&, int32_t, int32_t,
                       SCCIResult*) override {
        return false;
    }
    // Commits with the comment as it stands (line breaks too); the new
    // revision and the time go to the two lists. A commit that leaves the
    // revision as it was is code 34 and false.
    bool CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, const CAXString& comment,
                     bool keepCheckedOut, bool deleteLocalCopy, CAXStringList& revisions, CNVDateTimeList& dates,
                     SCCIResult* result) override;
    bool CheckinFiles(QWidget*, const CAXStringList&, const CAXString&, const CAXString&, bool, bool, CAXStringList&,
                      CNVDateTimeList&, SCCIResult*) override {
        return false;
    }
    bool UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option, SCCIResult* result) override;
    bool UnCheckoutFiles(QWidget*, const CAXStringList&, int32_t, SCCIResult*) override { return false; }
    // The file's revisions in the history dialog; *changed is always false.
    bool DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed, SCCIResult* result) override;
    // Fills the text with who holds the file; always answers false.
    bool FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult* result) override;
    bool IsFileControlled(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOut(const CAXString& path, SCCIResult* result) override;
    bool IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) override;
    // Not supported: code 4 and false.
    bool IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) override;
    bool IsFileBinary(const CAXString& path, SCCIResult* result) override;
    // CVS: the working copy differs from its revision.
    bool IsFileDifferent(const CAXString& path, const CAXString& localPath, SCCIResult* result) override;

    // The undo check-out steps around the tool's undo (variant A of
    // undo_checkout_options.h); the base's HandleUnCheckoutOptions stays as it is.
    virtual void HandlePreUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option);
    virtual void HandlePostUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option,
                                             bool succeeded);

    // Replaces the wrapper by one for the configured type (none for others).
    void CreateToolWrapper();
    // Appends the file's revision (possibly empty) and now to the lists.
    void AddRevisionAndDate(const CAXString& path, CAXStringList& revisions, CNVDateTimeList& dates);

    CAXSCCProviderApiWithFileOperations* GetToolWrapper() const { return m_wrapper.get(); }
    CSCCSourceFileList& GetSourceFiles() { return m_sourceFiles; }
    const CSccUndoCheckoutFilesA& GetUndoFiles() const { return m_undo; }

private:
    int32_t ProviderType() const;
    // Whether the path is in SourceOffSite's "$" notation.
    bool IsProviderPath(const CAXString& path) const;
    CSourceTreeController_CmdLineApi* CmdLineTree();

    CSCCSourceFileList m_sourceFiles;
    CSccUndoCheckoutFilesA m_undo;
    std::unique_ptr<CAXSCCProviderApiWithFileOperations> m_wrapper;
};
