// CSCCIControllerBase: the one interface through which the client does all
// its source-control work, whatever the provider. The document owns the
// controller of the configured provider (scc_controller_factory.h); the
// record window's Source Code tab, the source-control dialogs and the
// integration settings ask the document for it each time and keep no pointer.
//
// Contract of every operation:
// - it never throws; it answers a success flag and, when the caller passes
//   an SCCIResult, fills it (code, provider code, where
//   "SCCIController::<operation>", detail, message; scci_result.h lists the
//   codes). A null result is allowed everywhere and records nothing;
// - an empty file name or path answers at once without asking the provider;
// - operations that need the provider fail with code 100 (not initialised)
//   or 103 (project not open); masters may initialise first;
// - "owner" is the parent window of any provider dialog (may be null).
//
// Texts are CAXString; lists of paths are CAXStringList. The local folder
// argument names the folder of the local copy; when it is empty the master
// derives the local path from the provider path (GetLocalPathFromProviderPath,
// or GetLocalCheckoutPath for check-in and check-out). Local paths are this
// machine's ("/").
//
// Undo check-out options (UnCheckoutFile, HandleUnCheckoutOptions):
// 0 the provider's copy replaces the local file, 1 the local file stays,
// 2 the local file is deleted; other values ask for no handling.
// Operation kinds (HasAdvancedOptions): 0 get, 1 check out, 2 check in,
// 3 undo check-out.
//
// The status cache: a window that shows many files turns caching on
// (MarkStatusCurrent), lets the master fill the cache for all of them at
// once (RefreshFileStatus, RefreshLinkStatus), reads the statuses and clears
// the cache (ClearStatusCache).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/scc/controllers/scc_controls.h"
#include "foundation/values/ax_string.h"

class CAXStringList;
class CNVDateTimeList;
class CSccLocalSettings;
class SCCFileList;
class SCCIResult;

// Fills tree controls with a provider's project folders.
class CSourceTreeControllerBase {
public:
    explicit CSourceTreeControllerBase(int32_t providerType);
    CSourceTreeControllerBase(const CSourceTreeControllerBase&) = delete;
    CSourceTreeControllerBase& operator=(const CSourceTreeControllerBase&) = delete;
    virtual ~CSourceTreeControllerBase();

    // The item's text after its ancestors' texts, each ancestor followed by
    // the provider's separator unless it already ends in "/" or "\"; empty
    // for no item and for the top.
    virtual CAXString GetCompletePathBranch(const SccTreeControl* tree, SccTreeItem item) const;
    // Fills the item's children (unless it is the top or has some), then the
    // children of each child that has none: the tree holds one level more
    // than the user opened. False without a tree.
    virtual bool PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result);
    // As GetCompletePathBranch, and ending in the separator (except for
    // StarTeam and the own product).
    virtual CAXString GetItemPath(const SccTreeControl* tree, SccTreeItem item) const;
    // Removes every occurrence of the root from the path; true when there was exactly one.
    virtual bool StripRoot(const CAXString& path, CAXString& out) const;
    virtual void Reset() {}
    virtual void SetRoot(const CAXString& root) { m_root.AssignString(root); }
    // Inserts the item's child folders.
    virtual void PopulateChildren(SccTreeControl* tree, SccTreeItem item, const CAXString& itemPath,
                                  SCCIResult* result) = 0;

    const CAXString& GetRoot() const { return m_root; }
    int32_t GetProviderType() const { return m_providerType; }

protected:
    CAXString JoinWithAncestors(const SccTreeControl* tree, SccTreeItem item, char separator, bool anySeparatorEnds) const;

private:
    CAXString m_root;
    int32_t m_providerType;
};

class CSCCIControllerBase {
public:
    // Not initialised, no project open; owns a new, unconfigured settings
    // object. Stores the provider login's length limits.
    CSCCIControllerBase();
    CSCCIControllerBase(const CSCCIControllerBase&) = delete;
    CSCCIControllerBase& operator=(const CSCCIControllerBase&) = delete;
    virtual ~CSCCIControllerBase();

    virtual bool IsConfigured() const;
    virtual bool IsProviderInitialized() const { return m_providerInitialized != 0; }
    virtual bool IsProjectOpen() const { return m_projectOpen != 0; }
    virtual bool IsSourceTreePopulated() const { return m_sourceTreePopulated != 0; }
    // Fill the status cache for many files at once (nothing unless caching is on).
    virtual void RefreshFileStatus(const CAXStringList& paths, bool withTexts) {}
    virtual void RefreshLinkStatus(const SCCFileList& links, bool withTexts) {}
    virtual void MarkStatusCurrent() { m_statusCaching = 1; }
    virtual void ClearStatusCache();
    virtual bool IsStatusCurrent() const { return m_statusCaching != 0; }
    // Whether the provider has its own options dialog for the operation kind.
    virtual bool HasAdvancedOptions(int32_t operation) const { return false; }
    // The longest comments the provider takes (the dialogs limit theirs to it).
    virtual int32_t GetMaxCheckoutCommentLength() const = 0;
    virtual int32_t GetMaxCheckinCommentLength() const = 0;
    virtual CSccLocalSettings* GetConfigurationController() const { return m_configuration; }
    // Deletes the current settings when owned, then takes these.
    virtual void SetConfigurationController(CSccLocalSettings* settings, bool owns);
    virtual void SetOwnsConfiguration(bool owns) { m_ownsConfiguration = owns ? 1 : 0; }
    // Made on first use.
    virtual CSourceTreeControllerBase* GetTreeController() = 0;
    // Whether the local copy is read-only; false when it cannot be read.
    virtual bool IsLocalFileReadOnly(const CAXString& path, const CAXString& localFolder);
    // Sets or clears the local copy's read-only state; false when it cannot be read.
    virtual bool MakeLocalFileReadOnly(const CAXString& path, const CAXString& localFolder, bool readOnly);
    // Number of project paths configured; 0 without configuration or list.
    virtual int32_t GetProjectPathCount() const;
    virtual bool PromptUserForProjectData(QWidget* owner, CAXString& userName, CAXString& password,
                                          CAXString& projectName, CAXString& localPath, CAXString& auxiliaryPath,
                                          SCCIResult* result) = 0;
    // Reads the provider's folders (again with refresh); answers whether they are read.
    virtual bool PopulateSourceDirectoryTree(bool refresh, SCCIResult* result) = 0;
    // The attach dialog's folder tree and file list.
    virtual void PopulateSourceDirectoryTreeForAttach(bool refresh, SccTreeControl* tree, SCCIResult* result) = 0;
    virtual void PopulateSourceFilesForAttach(SccListBox* list, const CAXString& directory, SCCIResult* result) = 0;
    virtual void GetLocalPathFromProviderPath(const CAXString& providerPath, CAXString& localPath) = 0;
    virtual void GetLocalCheckoutPath(const CAXString& providerPath, CAXString& localPath) = 0;
    virtual bool InitializeProvider(SCCIResult* result) = 0;
    virtual bool UninitializeProvider(SCCIResult* result) = 0;
    virtual bool OpenProject(QWidget* owner, SCCIResult* result) = 0;
    virtual bool CloseProject(SCCIResult* result) = 0;
    virtual bool GetFile(QWidget* owner, const CAXString& path, const CAXString& localFolder, bool writable,
                         SCCIResult* result) = 0;
    virtual bool GetFiles(QWidget* owner, const CAXStringList& paths, const CAXString& localFolder, bool writable,
                          SCCIResult* result) = 0;
    virtual bool CheckoutFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                              const CAXString& comment, int32_t replaceOption, int32_t timeOption,
                              SCCIResult* result) = 0;
    virtual bool CheckoutFiles(QWidget* owner, const CAXStringList& paths, const CAXString& localFolder,
                               const CAXString& comment, int32_t replaceOption, int32_t timeOption,
                               SCCIResult* result) = 0;
    // revisions and dates receive the new revision and the time of each file
    // checked in.
    virtual bool CheckinFile(QWidget* owner, const CAXString& path, const CAXString& localFolder,
                             const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy,
                             CAXStringList& revisions, CNVDateTimeList& dates, SCCIResult* result) = 0;
    virtual bool CheckinFiles(QWidget* owner, const CAXStringList& paths, const CAXString& localFolder,
                              const CAXString& comment, bool keepCheckedOut, bool deleteLocalCopy,
                              CAXStringList& revisions, CNVDateTimeList& dates, SCCIResult* result) = 0;
    virtual bool UnCheckoutFile(QWidget* owner, const CAXString& path, int32_t option, SCCIResult* result) = 0;
    virtual bool UnCheckoutFiles(QWidget* owner, const CAXStringList& paths, int32_t option, SCCIResult* result) = 0;
    // Shows the file's history; *changed says whether the caller must reload.
    virtual bool DisplaySingleFileHistory(QWidget* owner, const CAXString& path, bool* changed,
                                          SCCIResult* result) = 0;
    virtual bool FileCheckedOutBy(const CAXString& path, CAXString& text, SCCIResult* result) = 0;
    virtual bool IsFileControlled(const CAXString& path, SCCIResult* result) = 0;
    virtual bool IsFileCheckedOut(const CAXString& path, SCCIResult* result) = 0;
    virtual bool IsFileCheckedOutByMe(const CAXString& path, SCCIResult* result) = 0;
    virtual bool IsFileCheckedOutExclusively(const CAXString& path, SCCIResult* result) = 0;
    virtual bool IsFileBinary(const CAXString& path, SCCIResult* result) = 0;
    virtual bool IsFileDifferent(const CAXString& path, const CAXString& localPath, SCCIResult* result) = 0;
    // Removes the local copy, read-only or not; a failing removal is ignored.
    virtual void DeleteLocalFile(const CAXString& path, const CAXString& localFolder);
    // DeleteLocalFile for every non-empty item.
    virtual void DeleteLocalFiles(const CAXStringList& paths, const CAXString& localFolder);
    // After a successful undo with option 2: the local copies are deleted.
    virtual void HandleUnCheckoutOptions(QWidget* owner, const CAXStringList& paths, int32_t option, bool succeeded);

    // A status remembered for a path while caching is on: the status bits and
    // the "Locked By" text ("current user", "another user" or empty).
    void CacheStatus(const CAXString& path, int32_t status, const CAXString& lockedBy);
    bool FindCachedStatus(const CAXString& path, int32_t* status, CAXString* lockedBy) const;

protected:
    // The local copy of a provider file: from the master without a folder,
    // else the folder, "/" (always, or only when missing) and the file name.
    CAXString LocalCopyPath(const CAXString& path, const CAXString& localFolder, bool separatorOnlyWhenMissing);

    uint8_t m_providerInitialized = 0;
    uint8_t m_projectOpen = 0;
    uint8_t m_sourceTreePopulated = 0;
    std::unique_ptr<CSourceTreeControllerBase> m_treeController;
    std::map<std::string, std::pair<int32_t, CAXString>> m_statusCache;
    uint8_t m_statusCaching = 0;
    uint8_t m_ownsConfiguration = 1;
    CSccLocalSettings* m_configuration = nullptr;
};

// "SCCIController::" and the operation's name: the where text of results.
CAXString SccWhere(const char* operation);
