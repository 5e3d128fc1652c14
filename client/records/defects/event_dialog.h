// The workflow event dialog (CAddEditEventDlg, template 448, and its defect
// form CDefectEventDlg): one event of a defect shown for adding, editing or
// viewing, with only the rows its event definition uses and field security
// lets the user see: entered by, entered date, assignees, hours, release
// version, resulting state and notes, and tabs for the event's custom
// fields and attachments. OK stores the controls into the event and
// validates it; a failed validation keeps the dialog open, as does a typed
// date or number it cannot read (number_box.h), named. The record window's
// dialog sends nothing: it saves the event with its record. The defect
// list's dialog sends the event on OK (SetOnAccept), so that a refusal
// leaves it open with what was typed.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QDialog>

class CAXEdit;
class CAXFieldDefinitionList;
class CCustomFieldEditViewTab;
class CDBDoc;
class CDefect;
class CEventDefinition;
class CFileAttachmentsTab;
class CNVEvent;
class CWorkflow;
class QComboBox;
class CNVDateTimeCtrl;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ax::client {
// Control ids of template 448.
constexpr int kCtlEventBy = 1022;
constexpr int kCtlEventDate = 2745;
constexpr int kCtlEventAssignees = 1435;
constexpr int kCtlEventHours = 1629;
constexpr int kCtlEventVersion = 1024;
constexpr int kCtlEventVersionSorted = 1025;
constexpr int kCtlEventState = 1023;
constexpr int kCtlEventNotesEdit = 1018;
constexpr int kCtlEventTabs = 2275;
// The text of an event entered by the system, and its by-user id.
constexpr int32_t kSystemUser = -2;
// The "<not set>" entry of the resulting states.
constexpr int32_t kStateNotSet = -2;
}  // namespace ax::client

class CAddEditEventDlg : public QDialog {
public:
    CAddEditEventDlg();
    ~CAddEditEventDlg() override;

    // Mode 0 add, 1 edit, 2 view. An event the system entered opens in view
    // mode read-only; a never stored event given in edit mode counts as
    // added; in add mode the event takes its new-event defaults.
    virtual void SetupEvent(CDBDoc* document, int16_t mode, CWorkflow* workflow, CNVEvent* event, bool readOnly,
                            CDefect* parent);
    // Builds the rows and tabs and runs the dialog: QDialog::Accepted when
    // OK stored valid values into the event.
    int DoModal();
    // Builds the dialog's contents (DoModal does it first).
    void InitDialog();
    // The controls into the event (parts hidden by field security stay).
    virtual void SaveToEvent();
    // False, after showing why, when the event is not valid.
    virtual bool ValidateEvent();

    int16_t GetMode() const { return mode_; }
    bool IsReadOnly() const { return readOnly_; }
    const CEventDefinition* GetDefinition() const { return definition_; }
    // Whether a part's row is shown.
    bool IsRowShown(int32_t part) const;
    // Presets the notes (the source-control tab's events).
    void PresetNotes(const std::string& notes) { presetNotes_ = notes; }
    CFileAttachmentsTab* AttachmentsTab() const { return attachments_; }
    CCustomFieldEditViewTab* CustomFieldsTab() const { return customFields_; }

    // Runs once OK has stored valid values into the event, before the dialog
    // closes: false (having said why) keeps the dialog open.
    void SetOnAccept(std::function<bool()> onAccept) { onAccept_ = std::move(onAccept); }

    void accept() override;

protected:
    // The field security level of a part in the dialog's access kind.
    int16_t PartSecurity(int32_t part) const;
    bool PartVisible(int32_t part) const;

private:
    void AddRow(int32_t part, int labelId, const char* fallback, QWidget* input, int row, int column,
                QWidget* extra = nullptr);
    std::string PartLabel(int32_t part, const char* fallback) const;

    int16_t mode_ = 0;
    int16_t givenMode_ = 0;
    CDBDoc* document_ = nullptr;
    CWorkflow* workflow_ = nullptr;
    CNVEvent* event_ = nullptr;
    const CEventDefinition* definition_ = nullptr;
    bool readOnly_ = false;
    CDefect* parent_ = nullptr;
    std::unique_ptr<CAXFieldDefinitionList> fields_;
    std::string presetNotes_;
    bool built_ = false;

    QGridLayout* grid_ = nullptr;
    QComboBox* by_ = nullptr;
    CNVDateTimeCtrl* date_ = nullptr;
    QListWidget* assignees_ = nullptr;
    CAXEdit* hours_ = nullptr;
    QComboBox* version_ = nullptr;
    QComboBox* state_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    CCustomFieldEditViewTab* customFields_ = nullptr;
    CFileAttachmentsTab* attachments_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // Each part's label and input.
    std::map<int32_t, std::pair<QLabel*, QWidget*>> rows_;
    std::function<bool()> onAccept_;
};

class CDefectEventDlg : public CAddEditEventDlg {
public:
    void SetupEvent(CDBDoc* document, int16_t mode, CWorkflow* workflow, CNVEvent* event, bool readOnly,
                    CDefect* parent) override {
        CAddEditEventDlg::SetupEvent(document, mode, workflow, event, readOnly, parent);
    }
};
