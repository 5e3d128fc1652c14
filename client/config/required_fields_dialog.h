// "Required Fields & Default Values" (CRequiredDlg, template 313): marks
// defect fields as required and chooses their default values, one field
// group at a time. DoModal loads the defect field definitions under the
// edit lock of the list ('fldd'); OK sends the whole list back, Cancel
// (after asking when something changed) unlocks it. Each eligible field of
// the group is a row (CReqDefectFieldRow, template 314): its label, the
// "required" check box and the default value combo; changes move into the
// definitions before the group changes, so switching groups loses nothing.
// A group shows every eligible field; beyond what the screen holds the rows
// scroll. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "client/config/config_texts.h"
#include "client/shell/framework/help_dialog.h"

class CAXFieldDefinition;
class CAXFieldDefinitionListEditObj;
class CAXLookup;
class CDBDoc;
class CWorkflow;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ax::client {

class CReqDefectFieldRow : public QWidget {
public:
    explicit CReqDefectFieldRow(QWidget* parent = nullptr);

    // Takes the label and the definition's settings (a pop-up field without
    // a default starts on the not-set entry) and fills the default choices.
    void Init(const std::string& label, const CAXFieldDefinition& definition, CAXLookup* lookup);
    // False for a check-box field and for the date and resulting-state parts
    // of event fields; true for a field the lookup does not know.
    bool CanBeRequired(int32_t fieldId) const;
    // Copies the row's settings into the definition.
    void CommitTo(CAXFieldDefinition& definition) const;

    int32_t FieldId() const { return fieldId_; }

private:
    CAXLookup* lookup_ = nullptr;
    int32_t fieldId_ = -1;
    uint8_t required_ = 0;
    uint8_t defaultEnabled_ = 0;
    int32_t defaultValue_ = 0;
    QLabel* label_;
    QCheckBox* requiredBox_;
    QComboBox* default_;
};

class CRequiredDlg : public CHelpDialog {
public:
    explicit CRequiredDlg(QWidget* parent = nullptr);
    ~CRequiredDlg() override;

    void SetDocument(CDBDoc* document) { document_ = document; }
    // Loads the list under its lock and runs the dialog: 1 saved, 2 unlocked,
    // 3 when it did not open (no document or lookup, the lock held
    // elsewhere, no list from the server).
    int DoModal();
    // Shows the list (which stays the caller's) on the lookup's groups: the
    // first group's rows.
    void Open(CAXLookup* lookup, CWorkflow* workflow, CAXFieldDefinitionListEditObj* list);
    // Moves the rows' settings into the list's definitions.
    void CommitRows();
    // Selects the group at a 0-based entry of the group combo.
    void SelectGroup(int index);
    const std::vector<CReqDefectFieldRow*>& Rows() const { return rows_; }

protected:
    void accept() override;
    void reject() override;

private:
    void BuildRows();
    void UpdateNavigation();

    CDBDoc* document_ = nullptr;
    CAXLookup* lookup_ = nullptr;
    CWorkflow* workflow_ = nullptr;
    CAXFieldDefinitionListEditObj* list_ = nullptr;
    std::unique_ptr<CAXFieldDefinitionListEditObj> owned_;
    std::string snapshot_;
    bool save_ = false;
    // The change stamp read with the list, which the save brings back; and
    // whether OK saved it (a refused save keeps the dialog open).
    int32_t stamp_ = 0;
    bool saved_ = false;
    // With changes, OK saves only once the list's edit lock is held again
    // after a resumed session.
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    QComboBox* groups_;
    QPushButton* previous_;
    QPushButton* next_;
    QWidget* rowArea_;
    QVBoxLayout* rowLayout_;
    std::vector<CReqDefectFieldRow*> rows_;
};

// Runs the dialog over the open document (the Tools menu command).
void RunRequiredFields(CDBDoc* document);

}  // namespace ax::client
