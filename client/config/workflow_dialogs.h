// The workflow configuration of the project: "Customize Workflow" (template
// 413) with its States, Events, Transitions and Assignment Rules pages,
// Evaluate (the workflow's own check, shown as potential issues) and Graph
// (the picture the server draws), and the item dialogs the pages open: a
// state (415), the events allowed in a state (418), a state's assignment
// rules (432), an event (426) with its details, custom fields and field
// labels, and one event field (439). Everything changes the workflow edit
// object in memory; the opener saves it on OK or cancels the edit.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/config/custom_field_dialogs.h"
#include "client/shell/framework/help_dialog.h"

class CAXFieldDefinitionEditObj;
class CAXReqBuffer;
class CDBDoc;
class CDefectEventDefinitionEditObj;
class CDefectStateDefinitionEditObj;
class CDefectWorkflowEditObj;
class CEventDefinitionEditObj;
class CStateDefinitionEditObj;
class CTransitionEditObj;
class CWorkflowEditObj;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace ax::client {

// "Add State", "Edit State", "View State".
class CEditStateDefinitionDlg : public CHelpDialog {
public:
    explicit CEditStateDefinitionDlg(QWidget* parent = nullptr);
    ~CEditStateDefinitionDlg() override;
    // Without a state: add mode with a new state the dialog owns until the workflow takes it.
    void Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document, CStateDefinitionEditObj* state);
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void ReadControls();
    int mode_ = 1;
    CWorkflowEditObj* workflow_ = nullptr;
    CDBDoc* document_ = nullptr;
    CStateDefinitionEditObj* state_ = nullptr;
    std::unique_ptr<CStateDefinitionEditObj> owned_;
    std::string snapshot_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QComboBox* attribute_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The events allowed in one state.
class CEditTransitionDlg : public CHelpDialog {
public:
    explicit CEditTransitionDlg(QWidget* parent = nullptr);
    void Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document, CTransitionEditObj* entry,
              const std::string& stateName);
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void Fill(int leftRow, int rightRow);
    void UpdateButtons();
    void Move(bool add);
    int mode_ = 1;
    CWorkflowEditObj* workflow_ = nullptr;
    CTransitionEditObj* entry_ = nullptr;
    std::string snapshot_;
    QListWidget* configured_;
    QListWidget* allowed_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// One state's assignment rules and the priorities of its resulting states.
class CEditWorkflowAssignmentRulesDlg : public CHelpDialog {
public:
    explicit CEditWorkflowAssignmentRulesDlg(QWidget* parent = nullptr);
    ~CEditWorkflowAssignmentRulesDlg() override;
    void Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document, CTransitionEditObj* entry,
              CStateDefinitionEditObj* state);
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void FillPriorities(int row);
    void ApplyRule();
    void UpdateButtons();
    void ReadControls();
    void MovePriority(int step);
    int mode_ = 1;
    CWorkflowEditObj* workflow_ = nullptr;
    CDBDoc* document_ = nullptr;
    CTransitionEditObj* entry_ = nullptr;
    CStateDefinitionEditObj* state_ = nullptr;
    std::unique_ptr<CAXReqBuffer> snapshot_;
    QCheckBox* onlyAssigned_;
    QRadioButton* rules_[3];
    QListWidget* priorities_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The custom fields of one event: the custom fields dialog on the event's field list.
class CEditEventDefCustomFieldsDlg : public CCustomFieldsDialog {
public:
    explicit CEditEventDefCustomFieldsDlg(QWidget* parent = nullptr);
    void SetEvent(CWorkflowEditObj* workflow, CEventDefinitionEditObj* event);
    bool CheckUnique(const CAXFieldDefinition* definition, CAXString& message) const override;

protected:
    void InitColumns() override;
    void InitLayout() override;
    bool AddDefinitionToList(CAXFieldDefinitionEditObj* definition) override;
    void UpdateButtons() override;
    bool ConfirmDelete(const CAXFieldDefinitionEditObj& definition) override;
    // The event's custom fields, its built-in parts left out.
    std::vector<CAXFieldDefinitionEditObj*> ListRows() const override;
    QStringList RowTexts(const CAXFieldDefinitionEditObj& definition) const override;

private:
    CWorkflowEditObj* workflow_ = nullptr;
    CEventDefinitionEditObj* event_ = nullptr;
};

// One built-in or custom field of an event: its labels and code.
class CEditEventFieldDlg : public CHelpDialog {
public:
    explicit CEditEventFieldDlg(QWidget* parent = nullptr);
    void Init(int mode, CWorkflowEditObj* workflow, CEventDefinitionEditObj* event, CAXFieldDefinitionEditObj* field);
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void ReadControls();
    int mode_ = 1;
    CWorkflowEditObj* workflow_ = nullptr;
    CEventDefinitionEditObj* event_ = nullptr;
    CAXFieldDefinitionEditObj* field_ = nullptr;
    std::string snapshot_;
    QLineEdit* name_;
    QLineEdit* longLabel_;
    QLineEdit* code_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// "Add Event", "Edit Event", "View Event".
class CEditEventDefinitionDlg : public CHelpDialog {
public:
    explicit CEditEventDefinitionDlg(QWidget* parent = nullptr);
    ~CEditEventDefinitionDlg() override;
    void Init(int mode, CWorkflowEditObj* workflow, CDBDoc* document, CEventDefinitionEditObj* event);
    int DoModal();
    // The Fields page again (after option, name or custom field changes).
    void RefreshFields();

protected:
    void accept() override;
    void reject() override;

private:
    void BuildDetails(QWidget* page);
    void BuildCustom(QWidget* page);
    void BuildFields(QWidget* page);
    void ShowDetails();
    void ApplyName();
    void ReadControls();
    void OnOption(QWidget* control);
    void OnCustomFields();
    void OnEditField();
    // The event's toolbar icon on button 1436; choosing a new one from a .bmp file.
    void ShowIcon();
    void OnChooseIcon();

    int mode_ = 1;
    CWorkflowEditObj* workflow_ = nullptr;
    CDBDoc* document_ = nullptr;
    CEventDefinitionEditObj* event_ = nullptr;
    std::unique_ptr<CEventDefinitionEditObj> owned_;
    bool wasAllowedNonInformational_ = false;
    bool showing_ = false;
    std::string snapshot_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QCheckBox* allGroups_;
    QTabWidget* tabs_;
    // Details
    QCheckBox* informational_;
    QListWidget* resulting_;
    QRadioButton* effects_[3];
    QCheckBox* attachments_;
    QCheckBox* timeTracking_;
    QRadioButton* timeModes_[2];
    QCheckBox* releaseNotes_;
    // Custom
    QPushButton* customFields_;
    QCheckBox* customIcon_;
    QPushButton* icon_;
    QPushButton* chooseIcon_;
    QPushButton* removeIcon_;
    QLineEdit* graphic_;
    // Fields
    QTreeWidget* fields_;
    QPushButton* editField_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// "Customize Workflow" / "View Workflow".
class CConfigWorkflowDlg : public CHelpDialog {
public:
    explicit CConfigWorkflowDlg(QWidget* parent = nullptr);
    ~CConfigWorkflowDlg() override;
    // mode 1 edit, 2 view.
    void Init(int mode, CDefectWorkflowEditObj* workflow, CDBDoc* document);
    // What OK runs with changes before the dialog closes: the save; false
    // (refused, told) keeps the dialog open with the changes.
    void SetSaveOnOk(std::function<bool()> save) { saveOnOk_ = std::move(save); }
    // 1 when confirmed with changes, 2 otherwise.
    int DoModal();
    // fromButton: the Evaluate button (an information box when clean); else OK's check.
    int EvaluateWorkflow(bool fromButton);
    void OnGraphWorkflow();
    void OnStatesOrEventsChanged();
    void OnTransitionsChanged();

protected:
    void accept() override;
    void reject() override;

private:
    class ItemsPage;
    class TransitionsPage;
    class RulesPage;
    void CommitInitialState();
    bool Changed() const;
    void Confirm();

    int mode_ = 2;
    CDefectWorkflowEditObj* workflow_ = nullptr;
    CDBDoc* document_ = nullptr;
    std::function<bool()> saveOnOk_;
    std::string snapshot_;
    QTabWidget* tabs_;
    ItemsPage* states_ = nullptr;
    ItemsPage* events_ = nullptr;
    TransitionsPage* transitions_ = nullptr;
    RulesPage* rules_ = nullptr;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace ax::client
