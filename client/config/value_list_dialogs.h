// The value-list dialogs of the project configuration: "Setup" (template
// 230) edits the values of one pick list. CSetupItemListDialog opens one of
// the project's lists by its four-letter code from the Configure menu: it
// loads the list from the server under its edit lock and saves it, or
// unlocks it, itself. CSetupCustomDropDownItems edits the values of one
// custom pop-up field on a working list its opener hands it and takes back
// on OK. Both add, rename, delete (asking in "Re-Assign Name", template 231,
// which value takes over the records of a used one), move and sort
// (direction from "Sort Confirmation", template 316) values, and show how
// the list's field takes part in field relationships.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/config/config_texts.h"
#include "client/shell/framework/help_dialog.h"

class CAXLookup;
class CDBDoc;
class CFieldItemNameEditObj;
class CFieldItemNameEditObjList;
class QBoxLayout;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ax::client {

// The OK ("ok") and Cancel ("cancel") buttons at the foot of the dialog's
// layout, wired to accept and reject.
void AddOkCancelButtons(QDialog* dialog, QBoxLayout* layout, QPushButton** ok, QPushButton** cancel);

// The ten list codes the Setup dialog opens.
bool IsValueListAllowed(int32_t listCode);

// The body both owners share.
class CValueListDialogBase : public CHelpDialog {
public:
    explicit CValueListDialogBase(QWidget* parent = nullptr);

    // The row selected, -1 none.
    int SelectedRow() const;
    void SelectRow(int row);

protected:
    // The texts and settings each owner gives.
    virtual std::string ItemCaption(bool edit) const = 0;
    virtual std::string ItemPrompt() const = 0;
    virtual std::string ItemHelpTopic(bool edit) const = 0;
    virtual std::string SortHelpTopic() const = 0;
    virtual bool IsVersionList() const = 0;
    // Delete may flag this (stored) value.
    virtual bool MayDeleteStored() const = 0;
    // Edit may rename this value.
    virtual bool MayEdit(const CFieldItemNameEditObj& value) const = 0;
    // Asks before a stored or used value is deleted; false stops.
    virtual bool ConfirmDelete(const CFieldItemNameEditObj& value) { return true; }
    virtual std::string ReassignHelpTopic() const = 0;
    virtual void Changed() {}

    // The rows, the buttons and the relationship group, once the list is set.
    void Open(int32_t roles, bool relationshipRight, bool bothInParentPlace);
    void Refresh(int select);
    void UpdateButtons();
    // The radios into the list's association flag.
    void StoreAssociation();
    void SetViewMode();

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int step);
    void OnSort();

    CFieldItemNameEditObjList* list_ = nullptr;
    CDBDoc* document_ = nullptr;
    bool viewMode_ = false;

    QLabel* header_;
    QListWidget* rows_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* sort_;
    QGroupBox* relation_;
    QLabel* relationText_;
    QRadioButton* all_;
    QRadioButton* none_;
    QPushButton* ok_;
    QPushButton* cancel_;

private:
    std::vector<CFieldItemNameEditObj*> shown_;
};

// One of the project's lists, loaded and saved under its edit lock.
class CSetupItemListDialog : public CValueListDialogBase {
public:
    explicit CSetupItemListDialog(QWidget* parent = nullptr);
    ~CSetupItemListDialog() override;

    void SetList(CDBDoc* document, int32_t listCode);
    // 3 without a document, lookup or allowed list code, with another holder
    // of the lock or without a list from the server; otherwise how the
    // dialog ended (the list was saved, or unlocked when nothing changed).
    int DoModal();

protected:
    std::string ItemCaption(bool edit) const override;
    std::string ItemPrompt() const override;
    std::string ItemHelpTopic(bool edit) const override;
    std::string SortHelpTopic() const override { return "Configure_values.html"; }
    bool IsVersionList() const override;
    bool MayDeleteStored() const override { return fullRights_; }
    bool MayEdit(const CFieldItemNameEditObj& value) const override;
    bool ConfirmDelete(const CFieldItemNameEditObj& value) override;
    std::string ReassignHelpTopic() const override { return "Delete_fieldvalue.html"; }
    // With changes, only once the list's edit lock is held again after a
    // resumed session (EditLockAcrossResumption).
    void accept() override;
    void reject() override;

private:
    void InitTexts();

    int32_t listCode_ = 0;
    bool fullRights_ = false;
    CFieldItemNameEditObjList* owned_ = nullptr;
    std::string snapshot_;
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    // The change stamp read with the list, which the save brings back; and
    // whether OK saved it (a refused save keeps the dialog open).
    int32_t stamp_ = 0;
    bool saved_ = false;
};

// The values of one custom pop-up field, on the opener's working list.
class CSetupCustomDropDownItems : public CValueListDialogBase {
public:
    explicit CSetupCustomDropDownItems(QWidget* parent = nullptr);

    // 3 without a list, or with a field number but no document; 1 when the
    // working list holds changes to take over.
    int DoModal();

    CFieldItemNameEditObjList* list = nullptr;
    bool fullRights = false;
    bool windowsOpen = false;
    CDBDoc* document = nullptr;
    // (owner << 16) | number of the custom field; 0 for a new field.
    int32_t fieldNumber = 0;
    // 2 view, otherwise edit.
    int mode = 2;
    bool versionPopup = false;
    bool changed = false;

protected:
    std::string ItemCaption(bool edit) const override;
    std::string ItemPrompt() const override { return "Please enter a unique value for this item."; }
    std::string ItemHelpTopic(bool) const override { return "Configure_values.html"; }
    std::string SortHelpTopic() const override { return {}; }
    bool IsVersionList() const override { return false; }
    bool MayDeleteStored() const override { return fullRights && !windowsOpen; }
    bool MayEdit(const CFieldItemNameEditObj&) const override { return true; }
    std::string ReassignHelpTopic() const override { return {}; }
    void Changed() override { changed = true; }
    void accept() override;
    void reject() override;
};

// "Re-Assign Name": which value takes over the records of a deleted one.
class CReassignItemDialog : public CHelpDialog {
public:
    explicit CReassignItemDialog(QWidget* parent = nullptr);

    // 3 without a list or a lookup.
    int DoModal();

    const CFieldItemNameEditObjList* list = nullptr;
    std::string deletedName;
    CAXLookup* lookup = nullptr;
    bool offerLeaveAsIs = false;
    // On OK: the chosen value (none for "<not set>" and "<Leave as is>") and the entry's index.
    CFieldItemNameEditObj* chosen = nullptr;
    int chosenIndex = 0;

private:
    QLabel* text_;
    QComboBox* choices_;
    std::vector<CFieldItemNameEditObj*> entries_;
};

// "Sort Confirmation": ascending (checked at first) or descending.
class CSortDialog : public CHelpDialog {
public:
    explicit CSortDialog(QWidget* parent = nullptr);
    int DoModal();
    bool ascending = true;

private:
    QRadioButton* ascending_;
};

// Opens the Setup dialog of the open document's list (a Configure menu command).
void RunValueListSetup(CDBDoc* document, int32_t listCode);

}  // namespace ax::client
