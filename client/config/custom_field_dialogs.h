// The custom field dialogs of the project configuration. "Setup Custom
// Fields" (CCustomFieldsDialog, template 295) lists the custom field
// definitions of one record kind and owner: add, edit, delete, re-order, and
// where the defect window shows the first of them. CAddEditCustomField
// (template 296) adds, edits or shows one definition, its pop-up values
// through the value-list dialog (value_list_dialogs.h). Both change the
// opener's list in memory only; the opener saves it (or unlocks it) after.
// The event custom field dialog of the workflow configuration derives from
// CCustomFieldsDialog and replaces its virtual operations.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/config/config_texts.h"
#include "client/shell/framework/help_dialog.h"
#include "foundation/values/ax_string.h"

#include <QStringList>

class CAXFieldDefinition;
class CAXFieldDefinitionEditObj;
class CAXFieldDefinitionList;
class CAXFieldDefinitionListEditObj;
class CDBDoc;
class CFieldItemNameEditObjList;
class QCheckBox;
class QComboBox;
class QGroupBox;
class CAXEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace ax::client {

class CCustomFieldsDialog : public CHelpDialog {
public:
    explicit CCustomFieldsDialog(QWidget* parent = nullptr);
    ~CCustomFieldsDialog() override;

    // mode 1 edit, 2 view; displayCount -1 offers no display options.
    void Init(int32_t kind, int32_t owner, CDBDoc* document, CAXFieldDefinitionListEditObj* list, int mode,
              bool fullRights, bool windowsOpen, int32_t limit, int32_t displayCount);
    // 1 (OK) when the list is to be saved, 2 otherwise.
    int DoModal();
    int32_t DisplayCount() const { return displayCount_; }
    // The list's edit lock (not owned; none by default): with changes, OK
    // saves only once it holds again (EditLockAcrossResumption::MaySave).
    void SetEditLock(EditLockAcrossResumption* lock) { editLock_ = lock; }
    // What OK runs with changes before the dialog closes: the save; false
    // (refused, told) keeps the dialog open with the fields typed.
    void SetSaveOnOk(std::function<bool()> save) { saveOnOk_ = std::move(save); }

    // Whether the definition clashes with no other (names, long labels,
    // codes); the problems in message otherwise.
    virtual bool CheckUnique(const CAXFieldDefinition* definition, CAXString& message) const;

    bool Restricted() const { return !fullRights_ || windowsOpen_; }
    bool FullRights() const { return fullRights_; }
    bool WindowsOpen() const { return windowsOpen_; }
    bool VersionPopupsAllowed() const { return versionPopups_; }
    CDBDoc* Document() const { return document_; }
    CAXFieldDefinitionListEditObj* List() const { return list_; }

protected:
    virtual void InitColumns();
    virtual void InitLayout();
    virtual bool HasChanges() const;
    virtual bool AddDefinitionToList(CAXFieldDefinitionEditObj* definition);
    virtual void UpdateButtons();
    virtual bool ConfirmDelete(const CAXFieldDefinitionEditObj& definition);
    virtual void RefreshList(int row);
    // The definitions the rows show, in order, and the texts of a row's columns.
    virtual std::vector<CAXFieldDefinitionEditObj*> ListRows() const;
    virtual QStringList RowTexts(const CAXFieldDefinitionEditObj& definition) const;

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int step);
    void accept() override;
    void reject() override;
    CAXFieldDefinitionEditObj* SelectedDefinition() const;

    int32_t kind_ = 0;
    int32_t owner_ = 0;
    CDBDoc* document_ = nullptr;
    CAXFieldDefinitionListEditObj* list_ = nullptr;
    int mode_ = 1;
    bool fullRights_ = false;
    bool windowsOpen_ = false;
    int32_t limit_ = 100;
    int32_t displayCount_ = -1;
    EditLockAcrossResumption* editLock_ = nullptr;
    std::function<bool()> saveOnOk_;
    bool versionPopups_ = false;
    std::string snapshotList_;
    int32_t snapshotCount_ = -1;
    std::vector<CAXFieldDefinitionEditObj*> shown_;

    QTreeWidget* rows_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* inactivate_;
    QPushButton* up_;
    QPushButton* down_;
    QGroupBox* display_;
    QRadioButton* displayChoices_[3];
};

class CAddEditCustomField : public CHelpDialog {
public:
    explicit CAddEditCustomField(QWidget* parent = nullptr);
    ~CAddEditCustomField() override;

    // mode 0 add (a new definition), 1 edit, 2 view.
    void Init(int32_t kind, int32_t owner, int mode, CAXFieldDefinitionEditObj* definition,
              CCustomFieldsDialog* parentDialog, bool versionPopups);
    // 1 when the definition changed and was accepted, 2 otherwise, 3 when it
    // could not open.
    int DoModal();
    // The new definition of add mode after result 1; the caller owns it.
    CAXFieldDefinitionEditObj* TakeNewDefinition();

    bool fullRights = true;
    bool windowsOpen = false;
    CDBDoc* document = nullptr;
    const CAXFieldDefinitionListEditObj* list = nullptr;
    int32_t fieldNumber = 0;

protected:
    void accept() override;
    void reject() override;

private:
    void LayOutProperties();
    void CollectEntries();
    void OnTypeChanged();
    void OnSetupItems();
    int16_t SelectedType() const;

    int32_t kind_ = 0;
    int32_t owner_ = 0;
    int mode_ = 0;
    CAXFieldDefinitionEditObj* definition_ = nullptr;
    std::unique_ptr<CAXFieldDefinitionEditObj> added_;
    CCustomFieldsDialog* parentDialog_ = nullptr;
    bool versionPopups_ = false;
    std::string snapshot_;
    std::unique_ptr<CFieldItemNameEditObjList> working_;

    QLineEdit* name_;
    QLineEdit* longLabel_;
    QLineEdit* code_;
    QComboBox* type_;
    QGroupBox* properties_;
    QComboBox* format_;
    CAXEdit* maxSize_;
    QCheckBox* includeTime_;
    QPushButton* setupItems_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace ax::client
