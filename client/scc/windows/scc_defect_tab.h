// The "Source Code" page of the defect record window: the source files
// linked to the defect (path, the revisions checked in for it, when, and who
// holds the file), with the commands Attach, Detach, Get, Check out, Check in
// (optionally entering the project's fix event), Undo Check out, View and
// History. All provider work goes through the document's source-control
// controller, read again before every command; the links are the defect's
// SCCFileRecords, edited in memory and saved with the defect by the record
// window. Rows of files the provider does not control are grey. Buttons
// follow the enabling rules of the configured provider (CVS shows no
// Check out or Undo Check out), and every command says why it could not run.
// Local paths are this machine's ("/").
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "foundation/values/ax_string.h"

class CAXRcsComApiWrapper;
class CAXStringList;
class CDBDoc;
class CDefect;
class CNVDateTime;
class CSCCIControllerBase;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SCCFileRecord;
class SCCIResult;

namespace ax::client {
// Template, list and buttons of the page.
constexpr int kTemplateSccTab = 140;
constexpr int kCtlSccList = 2082;
constexpr int kCtlSccAttach = 2087;
constexpr int kCtlSccDetach = 2092;
constexpr int kCtlSccGet = 2088;
constexpr int kCtlSccCheckin = 2093;
constexpr int kCtlSccCheckout = 2089;
constexpr int kCtlSccUndo = 2095;
constexpr int kCtlSccView = 2097;
constexpr int kCtlSccHistory = 2096;
// The rights of the page: to see it, and to work with source control.
constexpr int32_t kRightSccTab = 102;
constexpr int32_t kRightSccOperations = 104;
// The process-wide permission to connect to the provider: cleared after a
// failed connection, set again when the integration settings change.
void SetSccConnectionAllowed(bool allowed);
bool IsSccConnectionAllowed();
}  // namespace ax::client

// What the page needs of the record window that shows it.
class SccDefectTabHost {
public:
    virtual ~SccDefectTabHost() = default;
    // The defect shown, or null.
    virtual CDefect* GetShownDefect() const = 0;
    // Whether the user may enter the workflow event of that id on the defect now.
    virtual bool CanEnterEventById(int32_t eventId) const = 0;
    // Opens the event dialog for that event with the notes; the defect gets
    // the event when the user confirms it.
    virtual void EnterEventWithNotes(int32_t eventId, const std::string& notes) = 0;
};

class CSCCIDefectTab : public QWidget {
public:
    CSCCIDefectTab();
    ~CSCCIDefectTab() override;

    void SetHost(SccDefectTabHost* host) { m_host = host; }
    void Init(CDBDoc* document);
    // Read-only unless the record window is in edit mode.
    void SetEditable(bool editable);
    // Forgets the rows; the next showing fills them again.
    void Reset();
    void Populate();
    // F5: re-reads statuses and the buttons.
    void Refresh();
    bool IsPopulated() const { return m_populated; }

    // --- the commands
    void OnAttach();
    void OnDetach();
    void OnGet() { RunGet(nullptr); }
    bool RunGet(CAXString* outFolder);
    void OnCheckout();
    void OnCheckin();
    void OnUndoCheckout();
    void OnView();
    void OnHistory();

    // --- what the commands share
    void EnsureController();
    CAXString GetOperationPath(int row) const;
    void GetSelectedPaths(CAXStringList& paths) const;
    CAXString GetDefaultLocalFolder(bool forCheckout);
    bool IsControlled(const CAXString& path);
    // Adds the link's row: controlled files at the top, others (grey) at the end.
    int InsertLink(SCCFileRecord* record);
    void DeleteRow(int row);
    void DeleteAllRows();
    void RebuildUncontrolled();
    void UpdateLockedBy(int row);
    void UpdateLockedBySelected();
    bool IsGrey(int row) const;
    // The rules of each button over the whole selection, and for one row.
    void UpdateAttachButton();
    void UpdateDetachButton();
    void UpdateGetButton();
    void UpdateViewHistoryButtons();
    void UpdateCheckinButton();
    void UpdateCheckoutButton();
    void UpdateUndoButton();
    void UpdateRowButtons(int row);

    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    // The row's cell texts (the timestamp with its seconds).
    std::string CellText(int row, int column) const;
    int RowCount() const;
    CSCCIControllerBase* Controller() const { return m_controller; }
    // The context menu as it would open now (null without the right).
    std::unique_ptr<QMenu> BuildContextMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int32_t ProviderType() const;
    bool MayOperate() const;
    bool OpenForCommand(SCCIResult& result);
    QTreeWidgetItem* Row(int row) const;
    std::vector<int> SelectedRows() const;
    SCCFileRecord* RecordOf(int row) const;
    CDefect* Defect() const;
    void ApplyProviderCaptions();
    void ApplyCvsLayout();
    void SetTimestamp(QTreeWidgetItem* item, const SCCFileRecord& record);
    void ShowText(const std::string& text);
    // Yes, No, Cancel, or 0 to go on without asking.
    int ConfirmOverwrite(const CAXString& path, const std::string& localFile, bool ask, bool force);
    // Where a provider file goes on this machine: the provider's own mapping
    // for Perforce, else the folder chosen in the dialog (the mapping of the
    // file's folder when none was chosen) and the file's name.
    std::string LocalFileFor(const CAXString& path, int32_t type, const CAXString& chosenFolder);
    void RecordRevision(const CAXString& path, const CAXString& revision, const CNVDateTime& date);
    void AttachOne(const CAXString& path);
    void DetachRow(int row);
    bool CheckinAllowedFor(const CAXString& path);
    bool CheckoutAllowedFor(const CAXString& path);
    void AfterFileCommand();

    SccDefectTabHost* m_host = nullptr;
    CDBDoc* m_document = nullptr;
    CSCCIControllerBase* m_controller = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_buttons[8] = {};
    std::vector<std::string> m_uncontrolled;
    std::unique_ptr<CAXRcsComApiWrapper> m_rcs;
    std::vector<std::unique_ptr<SCCFileRecord>> m_unlinked;
    bool m_readOnly = true;
    bool m_populated = false;
};
