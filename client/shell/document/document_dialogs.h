// The dialogs and windows of the client's record subsystems (defect
// windows and filters, people and test configurations, reports, import and
// export, project configuration) that the document's operations and the
// framework's windows open. Those subsystems install their implementation
// at start-up, each in front of those installed before
// (CForwardingDocumentDialogs; the client's windows do it through
// WindowInstallation, client/shell/framework/window_installation.h). Until
// one is installed a dialog says that it is not part of this build and
// answers Cancel, and a window is not opened, so each operation takes its
// cancelled path. Tests install recording doubles.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CAdvDynamicArray;
class CAXReportData;
class CDBDoc;
class CDefectFilter;
class CDefectWorkflowEditObj;
class CFilterRulesManager;
class CAXFieldDefinitionListEditObj;
class CRecordLock;
class CStyleSheet;

namespace ax::client {

// The inputs and outputs of the find dialog.
struct FindDefectChoice {
    std::string text;
    // 0 the first field (2), 1 the second (54), 2 all notes (87).
    int32_t field = 0;
    bool offerCurrentFilter = false;
    bool applyToCurrentFilter = false;
    std::string message;
};

// The entries of the promote dialog and what the user chose.
struct PromoteUserChoice {
    // 'user' or 'cust': the texts of the dialog follow it.
    int32_t kind = 0;
    std::string userName;
    // (display name, global id) in offered order; -1 "<New Global User>".
    std::vector<std::pair<std::string, int32_t>> globalUsers;
    int32_t selectedIndex = 0;
    int32_t chosenGlobalId = -1;
    std::string loginName;
};

// What OK of a configuration dialog runs before the dialog closes: the save.
// True when saved; false keeps the dialog open with the changes typed (the
// refusal was told). Empty: the dialog closes and its caller saves.
using SaveOnOk = std::function<bool()>;
// The same for the custom fields: the list to send (replacements named by
// record id; the dialog keeps its own form) and the dialog's count.
using SaveCustomFieldsOnOk = std::function<bool(CAXFieldDefinitionListEditObj* sent, int32_t count)>;

class CDocumentDialogs {
public:
    virtual ~CDocumentDialogs() = default;

    // The lock dialog over the lock of another holder.
    virtual void ShowLockHolder(CDBDoc& document, const CRecordLock& lock) {}
    // The workflow configuration dialog in mode 1 (edit) or 2 (view).
    virtual int RunWorkflowDialog(CDBDoc& document, int mode, CDefectWorkflowEditObj* edit, const SaveOnOk& save);
    // The rules dialog: kind 1 auto-assignment, 2 notification rules.
    virtual int RunRulesDialog(CDBDoc& document, int kind, CFilterRulesManager* manager, const SaveOnOk& save);
    // The custom fields dialog; *count is the dialog's count on OK.
    virtual int RunCustomFieldsDialog(CDBDoc& document, int32_t kind, CAXFieldDefinitionListEditObj* list,
                                      bool canRestructure, bool windowsOpen, int32_t limit, int32_t* count,
                                      const SaveCustomFieldsOnOk& save);
    virtual int RunFindDefectDialog(CDBDoc& document, FindDefectChoice* choice);
    virtual int RunPromoteUserDialog(CDBDoc& document, PromoteUserChoice* choice);
    // The missing-style-sheet dialog; OK fills *chosen.
    virtual int RunMissingStyleSheetDialog(CDBDoc& document, const std::string& message, int16_t reportType,
                                           int32_t recordKind, CStyleSheet* chosen);
    // The text export dialog over the selected ids (none: nothing selected).
    virtual int RunTextExportDialog(CDBDoc& document, const CAdvDynamicArray* ids, int32_t kind);
    // The XML export dialog; it owns the id list (may be null).
    virtual int RunXmlExportDialog(CDBDoc& document, CAdvDynamicArray* ids, int32_t kind);
    // The go-to dialog: a defect number from 1 to 2147483647 into *number
    // (which holds the last one on entry).
    virtual int RunGoToNumberDialog(CDBDoc& document, int32_t* number);
    // The send-mail dialog over the recipient ids; OK fills subject and body.
    virtual int RunSendMailDialog(CDBDoc& document, CAdvDynamicArray* ids, std::string* subject,
                                  std::string* body);
    // The messages of an XML import or validation; of a bulk change.
    virtual void ShowImportXMLMessages(const std::string& text);
    virtual void ShowBulkChangeMessages(const std::string& text);
    // Opens the advanced-find window over a copy of the filter; false when none was opened.
    virtual bool OpenAdvancedFindWindow(CDBDoc& document, const CDefectFilter* filter);
    // The defect list window shows the filter id (-2 the find filter); false
    // when no defect list window is open.
    virtual bool ShowDefectListFilter(CDBDoc& document, int32_t filterId) { return false; }
};

// Installs the dialogs (null: the defaults). Returns the ones installed before.
CDocumentDialogs* SetDocumentDialogs(CDocumentDialogs* dialogs);
CDocumentDialogs& DocumentDialogs();

// Dialogs that pass every call on to the dialogs installed before them, so
// that each subsystem installs only the dialogs it has and the others stay
// as they were. Install() puts this object in front; the destructor puts the
// earlier dialogs back when this one is still installed.
class CForwardingDocumentDialogs : public CDocumentDialogs {
public:
    CForwardingDocumentDialogs() = default;
    CForwardingDocumentDialogs(const CForwardingDocumentDialogs&) = delete;
    CForwardingDocumentDialogs& operator=(const CForwardingDocumentDialogs&) = delete;
    ~CForwardingDocumentDialogs() override;

    void Install();

    void ShowLockHolder(CDBDoc& document, const CRecordLock& lock) override;
    int RunWorkflowDialog(CDBDoc& document, int mode, CDefectWorkflowEditObj* edit, const SaveOnOk& save) override;
    int RunRulesDialog(CDBDoc& document, int kind, CFilterRulesManager* manager, const SaveOnOk& save) override;
    int RunCustomFieldsDialog(CDBDoc& document, int32_t kind, CAXFieldDefinitionListEditObj* list,
                              bool canRestructure, bool windowsOpen, int32_t limit, int32_t* count,
                              const SaveCustomFieldsOnOk& save) override;
    int RunFindDefectDialog(CDBDoc& document, FindDefectChoice* choice) override;
    int RunPromoteUserDialog(CDBDoc& document, PromoteUserChoice* choice) override;
    int RunMissingStyleSheetDialog(CDBDoc& document, const std::string& message, int16_t reportType,
                                   int32_t recordKind, CStyleSheet* chosen) override;
    int RunTextExportDialog(CDBDoc& document, const CAdvDynamicArray* ids, int32_t kind) override;
    int RunXmlExportDialog(CDBDoc& document, CAdvDynamicArray* ids, int32_t kind) override;
    int RunGoToNumberDialog(CDBDoc& document, int32_t* number) override;
    int RunSendMailDialog(CDBDoc& document, CAdvDynamicArray* ids, std::string* subject,
                          std::string* body) override;
    void ShowImportXMLMessages(const std::string& text) override;
    void ShowBulkChangeMessages(const std::string& text) override;
    bool OpenAdvancedFindWindow(CDBDoc& document, const CDefectFilter* filter) override;
    bool ShowDefectListFilter(CDBDoc& document, int32_t filterId) override;

protected:
    // The dialogs installed before (the defaults when there were none).
    CDocumentDialogs& Next();

private:
    CDocumentDialogs* next_ = nullptr;
    bool installed_ = false;
};

}  // namespace ax::client
