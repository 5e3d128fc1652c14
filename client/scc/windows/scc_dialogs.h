// The source-control dialogs of the record window's Source Code tab: the
// bases (the controller, the help page, F1, the Advanced button, captions by
// provider, and the per-user "only show when Shift is down" setting kept in
// the client key of the user registry), the attach dialog over the
// provider's project tree, the check-in dialog and its per-file comment
// prompt, the get, check-out, undo check-out, detach, view and local-path
// dialogs, and the file history window with its factory for the
// controllers (SetSccWindows). Every dialog only collects values into its
// public fields; the opener runs the command. Controls carry their ids as
// object names. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "client/scc/controllers/scc_controls.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"

class CSCCIControllerBase;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class SCCIResult;

namespace ax::client {
// Dialog results of the check-in dialog.
constexpr int kSccCheckin = 1;
constexpr int kSccCheckinCancelled = 2;
constexpr int kSccCheckinAndFix = 1019;
// The options of the dialogs.
constexpr int32_t kReplaceAsk = 0, kReplaceReplace = 1, kReplaceSkip = 2;
constexpr int32_t kViewNothing = 0, kViewTextViewer = 1, kViewRegistered = 2;
// The registry values of the Shift-key settings and of the view choice.
extern const char kShowDetachValue[];    // "DisplayDetachConfirmationDialogOnShiftKeyUp"
extern const char kShowCheckoutValue[];  // "DisplayCheckoutDialogOnShiftKeyUp"
extern const char kShowGetValue[];       // "DisplayGetDialogOnShiftKeyUp"
extern const char kShowUndoValue[];      // "DisplayUnCheckoutDialogOnShiftKeyUp"
extern const char kShowViewValue[];      // "DisplayViewConfirmationDialogOnShiftKeyUp"
extern const char kDefaultViewOptionValue[];  // "DefaultViewOption"
// The notice while the attach dialog has the provider list a large project.
extern const char kSccBuildingListNotice[];
// String 173: no working integration.
extern const char kSccSetupBroken[];

// Whether the Shift key is held now (tests set it with SetSccShiftDownForTests).
bool IsSccShiftDown();
void SetSccShiftDownForTests(int state);  // -1 asks the keyboard, 0 up, 1 down
// The provider type of the controller's settings; -1 without.
int32_t SccProviderTypeOf(const CSCCIControllerBase* controller);
// Folder part and file name of a path: before and after its last "/" or "\".
std::string SccFolderPart(const std::string& path);
std::string SccFileName(const std::string& path);
}  // namespace ax::client

// A per-user flag in the client key: 1 shows the dialog every time, any other
// value only while Shift is held. Missing values keep the flag (true).
class SCCIShiftKeySetting {
public:
    explicit SCCIShiftKeySetting(std::string valueName) : m_valueName(std::move(valueName)) {}
    bool Load();
    void Save(bool show);
    bool m_show = true;

private:
    std::string m_valueName;
};

class CSCCIDialogBase : public QDialog {
public:
    CSCCIDialogBase(int templateId, const char* caption, const char* helpPage, CSCCIControllerBase* controller,
                    bool showAdvanced, QWidget* parent);
    virtual bool OpenProject(SCCIResult* result);
    virtual bool CloseProject();
    // Asks for a folder (the file choosers' folder form); true with one chosen.
    virtual bool BrowseForFolder(CAXString& path);
    int32_t ProviderType() const { return ax::client::SccProviderTypeOf(m_controller); }
    CSCCIControllerBase* Controller() const { return m_controller; }
    const char* HelpPage() const { return m_helpPage; }
    // Runs the dialog through the widget services (tests answer it).
    virtual int DoModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The provider's own options dialog of the command kind (0 get ... 3 undo).
    void OnAdvanced(int32_t kind);
    // The caption of the dialog kind (0 get, 1 check out, 2 check in, 3 undo) for the provider.
    static std::string ProviderCaption(int32_t kind, int32_t providerType);
    QPushButton* AddAdvancedButton(int id, int32_t kind);
    void BrowseInto(QLineEdit* edit);

    bool m_showAdvanced = false;
    const char* m_helpPage;
    CSCCIControllerBase* m_controller;
};

class CSCCIDialogWithShiftKeySupport : public CSCCIDialogBase {
public:
    CSCCIDialogWithShiftKeySupport(const char* valueName, int templateId, const char* caption, const char* helpPage,
                                   CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent);
    bool GetShowDialog() const { return m_setting == nullptr || m_setting->m_show; }
    void SetShowDialog(bool show);
    // Shift is held or the setting shows the dialog every time.
    bool ShouldShow() const { return ax::client::IsSccShiftDown() || GetShowDialog(); }

protected:
    // The setting's check box (ticked while the dialog shows only with Shift).
    QCheckBox* AddShiftBox(int id, const char* text);
    void StoreShiftBox();
    QCheckBox* m_shiftBox = nullptr;

private:
    std::unique_ptr<SCCIShiftKeySetting> m_setting;
};

class CSCCIGetDialog : public CSCCIDialogWithShiftKeySupport {
public:
    CSCCIGetDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent);
    int DoModal() override;
    CAXString m_path;
    bool m_makeWritable = false;

private:
    QLineEdit* m_pathEdit;
    QPushButton* m_browse;
    QCheckBox* m_writable;
};

class CSCCICheckoutDialog : public CSCCIDialogWithShiftKeySupport {
public:
    CSCCICheckoutDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent);
    int DoModal() override;
    int32_t m_commentLimit = 0;
    CAXString m_comment;
    CAXString m_path;
    int32_t m_fileTimeOption = 0;
    int32_t m_replaceWritableOption = ax::client::kReplaceAsk;

private:
    QPlainTextEdit* m_commentEdit;
    QLineEdit* m_pathEdit;
    QPushButton* m_browse;
    QComboBox* m_replace;
    QComboBox* m_time;
    QLabel* m_timeLabel;
};

class CSCCIUnCheckoutDialog : public CSCCIDialogWithShiftKeySupport {
public:
    CSCCIUnCheckoutDialog(CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent);
    int DoModal() override;
    int32_t m_localFileOption = 0;

private:
    QComboBox* m_local;
};

class CSCCIDetachDialog : public CSCCIDialogWithShiftKeySupport {
public:
    explicit CSCCIDetachDialog(QWidget* parent);
    int DoModal() override;
    bool m_confirmed;
};

class CSCCIViewDialog : public CSCCIDialogWithShiftKeySupport {
public:
    CSCCIViewDialog(bool binary, QWidget* parent);
    int DoModal() override;
    bool m_binary;
    int32_t m_viewOption = ax::client::kViewNothing;

private:
    QRadioButton* m_viewer;
    QRadioButton* m_registered;
};

class CSCCIViewPathPromptDialog : public CSCCIDialogBase {
public:
    explicit CSCCIViewPathPromptDialog(QWidget* parent);
    int DoModal() override;
    CAXString m_path;

private:
    QLineEdit* m_pathEdit;
    QPushButton* m_ok;
};

class CSCCICheckinDialog : public CSCCIDialogBase {
public:
    CSCCICheckinDialog(bool fixAllowed, const CAXString& comment, const CAXString& fixEventName,
                       CSCCIControllerBase* controller, bool showAdvanced, QWidget* parent);
    // 1 check in, 2 cancel, 1019 check in and fix.
    int DoModal() override;
    bool m_fixAllowed;
    int m_dialogResult = 0;
    int32_t m_commentLimit = 1024;
    CAXString m_comment;
    CAXString m_path;
    CAXString m_fixEventName;
    bool m_keepCheckedOut = false;
    bool m_removeLocalFile = false;
    bool m_applyCommentToAll = false;

private:
    void Finish(int dialogResult);
    QPlainTextEdit* m_commentEdit;
    QLineEdit* m_pathEdit;
    QPushButton* m_fix;
    QPushButton* m_browse;
    QCheckBox* m_keep;
    QCheckBox* m_remove;
    QCheckBox* m_applyAll;
};

class CSCCICheckinCommentPrompt : public QDialog {
public:
    CSCCICheckinCommentPrompt(const CAXString& fileName, const CAXString& comment, int32_t commentLimit,
                              QWidget* parent);
    int DoModal();
    CAXString m_fileName;
    CAXString m_comment;
    int32_t m_commentLimit;

private:
    QPlainTextEdit* m_commentEdit;
};

// A tree widget as the source-control controllers fill it.
class SccTreeWidgetControl : public SccTreeControl {
public:
    explicit SccTreeWidgetControl(QTreeWidget* tree) : tree_(tree) {}
    static QTreeWidgetItem* Item(SccTreeItem item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
    static SccTreeItem Handle(QTreeWidgetItem* item) { return reinterpret_cast<SccTreeItem>(item); }
    SccTreeItem InsertItem(const CAXString& text, SccTreeItem parent) override;
    CAXString GetItemText(SccTreeItem item) const override;
    SccTreeItem GetParentItem(SccTreeItem item) const override;
    SccTreeItem GetChildItem(SccTreeItem item) const override;
    SccTreeItem GetNextSiblingItem(SccTreeItem item) const override;
    void DeleteAllItems() override;
    int32_t GetCount() const override;
    SccTreeItem GetSelectedItem() const override;
    void SelectItem(SccTreeItem item) override;
    void SetItemText(SccTreeItem item, const CAXString& text) override;

private:
    QTreeWidget* tree_;
};

// Holds the wait cursor while it lives.
class SccWaitCursor {
public:
    SccWaitCursor();
    ~SccWaitCursor();
    SccWaitCursor(const SccWaitCursor&) = delete;
    SccWaitCursor& operator=(const SccWaitCursor&) = delete;
};

// The project tree and file lists of the attach dialog.
class CSCCIAttachDialog : public CSCCIDialogBase {
public:
    CSCCIAttachDialog(CSCCIControllerBase* controller, CAXStringList* files, QWidget* parent);
    ~CSCCIAttachDialog() override;
    // IDOK, IDCANCEL, or -1 when the project could not be opened (said why).
    int DoModal() override;
    // The open failure's message box for the result.
    static void ShowOpenFailure(const CSCCIControllerBase* controller, const SCCIResult& result);

    // What the controls hold (tests read them).
    QTreeWidget* Tree() const { return m_tree; }
    QListWidget* ProjectFiles() const { return m_projectFiles; }
    QListWidget* FilesToAttach() const { return m_toAttach; }
    // Fills the project files of the tree's current item.
    void OnSelectionChanged();
    void OnAdd();
    void OnRemove();
    void OnRefresh();

private:
    bool InitDialog();
    void DisableAll();
    class TreeAdapter;
    class ListAdapter;
    CAXStringList* m_files;
    QTreeWidget* m_tree;
    QListWidget* m_projectFiles;
    QListWidget* m_toAttach;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_refresh;
    std::unique_ptr<TreeAdapter> m_treeAdapter;
    std::unique_ptr<ListAdapter> m_listAdapter;
};

// The revision list of one file, the selected revision's comment below.
class CSCCIHistoryDialog : public CSCCIDialogBase, public SccHistoryView {
public:
    CSCCIHistoryDialog(const CAXString& fileName, CSCCIControllerBase* controller, QWidget* parent);
    void AddRevision(const CAXString& version, const CAXString& user, const CAXString& date,
                     const CAXString& action, const CAXString& comment) override;
    int DoModal() override;
    QTreeWidget* Revisions() const { return m_list; }
    QPlainTextEdit* Comments() const { return m_comments; }
    // Fits a column to its widest text plus 12 pixels (the divider double-click).
    void FitColumn(int column);

private:
    struct Revision {
        std::string version, user, date, action, comment;
    };
    void Fill();
    void OnSelection();
    CAXString m_fileName;
    std::vector<Revision> m_revisions;
    QTreeWidget* m_list;
    QPlainTextEdit* m_comments;
};

// The factory the controllers open their history windows through.
class CSccWindowFactory : public SccWindows {
public:
    std::unique_ptr<SccHistoryView> CreateHistoryDialog(QWidget* owner, const CAXString& path,
                                                        CSCCIControllerBase& controller) override;
};
// Installs the factory for the process (the client's start-up).
void InstallSccWindows();
