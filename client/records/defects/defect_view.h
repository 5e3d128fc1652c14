// The defect record window (CDefectViewWindow) and its view (CDefectView):
// one defect shown for adding, editing or viewing on the record window base
// of the framework. The view fills its controls field by field from a copy
// of the defect under the user's field security (hidden fields and tabs
// vanish, read-only ones are disabled), keeps the reported-by records on its
// Detail tab, the workflow events on its Workflow tab, and writes the
// controls back before the document saves the copy. It carries the commands
// on the defect: entering, viewing, editing and deleting workflow events,
// overriding the workflow, the Edit menu's item commands on the selected
// attachment or event, the Notify list, Reply to Submitter, New and Delete
// Reported By, and printing and previewing the defect.
//
// A save uploads every new attachment first; one that cannot be sent stops
// the save with a message that names it, and nothing is dropped.
// Edit locks, Next and Previous, and the changes-made question are the
// base's (item_dlg.h). User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/scc/windows/scc_defect_tab.h"
#include "client/shell/framework/item_dlg.h"

class CAXFieldDefinition;
class CCustomFieldEditViewTab;
class CDefect;
class CDefectDetailWnd;
class CFileAttachment;
class CHistoryTab;
class CNotifyTab;
class CNVEvent;
class CReportedByRecord;
class CWorkFlowTab;
class CWorkaroundTab;
class QCheckBox;
class QComboBox;
class CNVDateTimeCtrl;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace ax::client {
// The template of the view and its own controls.
constexpr int kTemplateDefectView = 275;
constexpr int kCtlSummary = 1064;
constexpr int kCtlStatus = 1063;
constexpr int kCtlDisposition = 1029;
constexpr int kCtlType = 1088;
constexpr int kCtlPriority = 1026;
constexpr int kCtlProduct = 1089;
constexpr int kCtlComponent = 1027;
constexpr int kCtlReference = 1090;
constexpr int kCtlSeverity = 1028;
constexpr int kCtlEnteredBy = 1025;
constexpr int kCtlDateEntered = 1091;
// The commands of the view.
constexpr int kCmdNewReportedBy = 32813;
constexpr int kCmdDeleteReportedBy = 32814;
constexpr int kCmdOverrideWorkflow = 466;
// The places the Edit menu's item commands act on.
constexpr int kPlaceElsewhere = 0;
constexpr int kPlaceAttachments = 1;
constexpr int kPlaceWorkflow = 2;
}  // namespace ax::client

class CDefectView : public CItemDlgView, public SccDefectTabHost {
public:
    CDefectView();
    ~CDefectView() override;

    // --- the base's slots
    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index, bool ownsList,
                      int32_t extra) override;
    std::string GetTitle(int32_t mode) override { return GetModeTitlePrefix(mode); }
    void LoadControls() override { LoadFields(); }
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override { ResetFields(); }
    void ClearControls() override { ClearFields(); }
    bool Validate() override { return ValidateRecord(); }
    bool IsModified() override { return IsRecordModified(); }
    void PrepareNextAdd() override { OnRecordAdded(); }
    void FillPickLists() override { FillLookupLists(); }
    void UpdateControlStates() override { EnableControlsForMode(); }
    bool Save() override { return SaveRecord(); }
    void CreateNewRecord() override;
    bool CancelEdit() override { return ReleaseRecord(); }
    void OnChangeNotifications(CChangeNotificationList* notices) override;
    void OnLookupChange(uint32_t changeBits) override;
    void AfterNavigate() override;
    void Print() override { PrintRecord(); }
    bool CanPreview() const override { return true; }
    void Preview() override { PreviewRecord(); }
    void SaveAs() override {}
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // --- the view's operations
    void InitializeView();
    std::string GetModeTitlePrefix(int32_t mode);
    void LoadFields();
    void SaveFields(CDefect* record);
    void ClearFields();
    void ResetFields();
    bool ValidateRecord();
    bool IsRecordModified();
    bool SaveRecord();
    void OnRecordAdded();
    void FillLookupLists();
    void EnableControlsForMode();
    bool ReleaseRecord();
    // Read-only: view mode, locked elsewhere, or a defect the user may not edit.
    bool IsViewReadOnly() const;

    // --- reported-by records
    void ShowReportedByRecord(int32_t n);
    void StoreReportedByRecord(CReportedByRecord* record);
    CReportedByRecord* NewReportedByRecord();
    int32_t GetCurrentReportedBy() const { return currentReportedBy_; }
    // The selector's text of a record.
    std::string SelectorText(const CReportedByRecord& record, int32_t n) const;
    void NewReportedBy();
    void RemoveReportedBy();
    void AttachToRecord();
    void RemoveRecordAttachment();
    void ViewRecordAttachment();
    void ExtractRecordAttachment();
    void OpenRecordAttachment();
    void UpdateAttachmentButtons();
    // What the attachment page's buttons may do for the selected attachment.
    struct AttachmentStates {
        bool attach = false, remove = false, view = false, extract = false, open = false;
    };
    AttachmentStates GetAttachmentStates() const;
    void UpdateViewConfigurationButton();
    void ConfigureVersion();
    void OnSpin(int value);
    void OnInnerPageChanged();
    // What the pages hand over.
    void OnTabEvent(int code, int control);
    // Field relationships after the user chose a value of the field.
    void OnRelationshipChange(int32_t field);

    // --- commands on the defect
    // 0 elsewhere, 1 the Detail tab's attachment page, 2 the Workflow tab.
    int CurrentPlace() const;
    void InsertEditMenuItems();
    void RemoveEditMenuItems();
    // Enters the event of that order number (the Activities command 33075 + order).
    bool CanEnterEvent(int32_t order) const;
    void EnterEvent(int32_t order, const std::string& notes = {});
    void ViewSelectedEvent();
    void EditSelectedEvent();
    void DeleteSelectedEvent();
    bool MayEditEvent(const CNVEvent& event) const;
    bool MayDeleteEvent(const CNVEvent& event) const;
    void RefreshWorkflowTab();
    void ShowSelectedEventNotes();
    bool CanOverrideWorkflow() const;
    void OverrideWorkflow() { overrideWorkflow_ = true; }
    bool IsWorkflowOverridden() const { return overrideWorkflow_; }
    void AddNotifyRecipients();
    // Removes the selected people from the notify list, by their ids.
    void RemoveNotifyRecipients();
    void ReplyToSubmitter();
    // The reply's text: the first record's description quoted line by line.
    static std::string QuotedDescription(const std::string& description);
    void PrintRecord();
    void PreviewRecord();

    CDefect* GetDefect() const;
    CDefectDetailWnd* DetailTab() const { return detail_; }
    CWorkFlowTab* WorkflowTab() const { return workflow_; }
    CWorkaroundTab* WorkaroundTab() const { return workaround_; }
    CNotifyTab* NotifyTab() const { return notify_; }
    CHistoryTab* HistoryTab() const { return history_; }
    CCustomFieldEditViewTab* CustomFieldsTab() const { return customFields_; }
    // The Source Code page (only with the right to see it).
    CSCCIDefectTab* SourceCodeTab() const { return sccTab_; }
    // --- what the Source Code page asks of the view
    CDefect* GetShownDefect() const override { return GetDefect(); }
    bool CanEnterEventById(int32_t eventId) const override;
    void EnterEventWithNotes(int32_t eventId, const std::string& notes) override;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    // A main-page custom field by its definition's ids, never a pointer into
    // the lookup: logging on again or another user's change replaces the
    // definitions under the open window.
    struct MainCustomField {
        int32_t definitionId = 0;  // the key of its custom values; 0 when the slot is unused
        int32_t fieldId = 0;
        int32_t format = 0;     // an edit box's kind of text (a number format among them)
        bool withTime = false;  // a date field that holds the time too
        QLabel* label = nullptr;
        QWidget* control = nullptr;
    };
    bool HasRight(int32_t right) const;
    int16_t FieldLevel(int32_t field, int16_t set) const;
    int16_t SecuritySet() const;
    void FillPickList(int32_t field, QComboBox* combo);
    QComboBox* ComboOfField(int32_t field) const;
    void ApplyLabels();
    void SetupMainCustomFields();
    void LoadMainCustomFields();
    void StoreMainCustomFields(CDefect* record);
    void RemoveHiddenTabs();
    void FillEventList();
    void FillNotifyList();
    void FillHistory();
    void FillRecordSelector();
    void FillReportedByLists(int32_t n);
    void ShowRecordAttachments(CReportedByRecord* record);
    CReportedByRecord* CurrentRecord() const;
    CFileAttachment* SelectedRecordAttachment() const;
    QComboBox* VersionCombo() const;
    void ApplyReportedBySecurity();
    void SetStatusText();
    void RememberTabIndexes();

    // Controls of the template.
    QLineEdit* summary_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* disposition_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* priority_ = nullptr;
    QComboBox* product_ = nullptr;
    QComboBox* component_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QComboBox* severity_ = nullptr;
    QComboBox* enteredBy_ = nullptr;
    CNVDateTimeCtrl* dateEntered_ = nullptr;
    QGridLayout* upper_ = nullptr;
    std::vector<std::pair<int32_t, QLabel*>> labels_;
    std::vector<MainCustomField> mainCustom_;
    // Pages.
    CDefectDetailWnd* detail_ = nullptr;
    CCustomFieldEditViewTab* customFields_ = nullptr;
    CWorkFlowTab* workflow_ = nullptr;
    CWorkaroundTab* workaround_ = nullptr;
    CNotifyTab* notify_ = nullptr;
    CHistoryTab* history_ = nullptr;
    CSCCIDefectTab* sccTab_ = nullptr;
    bool sccTabReady_ = false;

    int32_t currentReportedBy_ = 1;
    bool showing_ = false;
    bool overrideWorkflow_ = false;
    bool tabsTrimmed_ = false;
    bool editItemsShown_ = false;
};

class CDefectViewWindow : public CItemDlgBase {
public:
    explicit CDefectViewWindow(CDBDoc* document);
    TView* GetView() override { return &view_; }
    CDefectView& View() { return view_; }

protected:
    // Activation brings the Edit menu's item entries when their place shows.
    void OnMDIActivate(bool activate) override;

private:
    CDefectView view_;
};
