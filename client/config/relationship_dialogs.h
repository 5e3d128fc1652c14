// The field relationship dialogs of the project configuration.
// "Field Relationship Selection" (CFieldRelationshipsDlg, template 349)
// lists the project's relationships, loaded from the server under the edit
// lock of the relationship list ('fldr'), and adds, edits and deletes them;
// OK saves the list when it changed, every other way out unlocks it.
// "Setup Parent-Child Relationship" (CAddFieldRelationshipDlg, template 350)
// picks the parent and child field of a new relationship, offering only
// children that keep every field with one parent and no cycle.
// "Setup Field Relationships" (CRelateParentChildRecordsDlg, template 351)
// ticks, for each value of the parent field, the child values it enables.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAXLookup;
class CCheckableItemList;
class CDBDoc;
class CRelationalFieldRecord;
class CRelationalFieldRecordList;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShowEvent;
class QTreeWidget;

namespace ax::client {

class EditLockAcrossResumption;

class CFieldRelationshipsDlg : public CHelpDialog {
public:
    explicit CFieldRelationshipsDlg(QWidget* parent = nullptr);
    ~CFieldRelationshipsDlg() override;

    void SetDocument(CDBDoc* document);
    // The whole edit cycle: 3 without a document or lookup, with another
    // holder of the lock or without a list from the server; otherwise how
    // the dialog ended.
    int DoModal();

    // The list shown (null before DoModal loads it).
    CRelationalFieldRecordList* List() const { return list_.get(); }

protected:
    void accept() override;
    void reject() override;
    // The list's first column takes half the list once it has its width.
    void showEvent(QShowEvent* event) override;

private:
    void Refill(int select);
    // Half the list, never narrower than its heading or its names.
    void SizeFirstColumn();
    void UpdateButtons();
    // The relationship of the selected row; null when none is selected.
    CRelationalFieldRecord* Selected() const;
    void OnAdd();
    void OnEdit();
    void OnDelete();

    CDBDoc* document_ = nullptr;
    CAXLookup* lookup_ = nullptr;
    std::unique_ptr<CRelationalFieldRecordList> list_;
    std::string snapshot_;
    // The change stamp read with the list, which the save brings back;
    // whether OK saved it; the lock taken again after a lost connection.
    int32_t stamp_ = 0;
    bool saved_ = false;
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    QTreeWidget* rows_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};

class CAddFieldRelationshipDlg : public CHelpDialog {
public:
    explicit CAddFieldRelationshipDlg(QWidget* parent = nullptr);

    void Init(CAXLookup* lookup, CRelationalFieldRecordList* list);
    // 3 without a lookup or list; after 1 (OK) the chosen fields.
    int DoModal();

    int32_t parentFieldId = 0;
    int32_t childFieldId = 0;

protected:
    void accept() override;

private:
    void FillChildren();

    CAXLookup* lookup_ = nullptr;
    CRelationalFieldRecordList* list_ = nullptr;
    QComboBox* parents_;
    QComboBox* children_;
    QPushButton* ok_;
};

class CRelateParentChildRecordsDlg : public CHelpDialog {
public:
    explicit CRelateParentChildRecordsDlg(QWidget* parent = nullptr);

    void Init(CAXLookup* lookup, CRelationalFieldRecord* relation);
    // 3 without a lookup or relationship; 1 (OK, the relationship flagged
    // changed) or 2 (the relationship restored as it came).
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void ShowMarks();
    void CommitMarks();

    CAXLookup* lookup_ = nullptr;
    CRelationalFieldRecord* relation_ = nullptr;
    int32_t currentParentValue_ = 0;
    std::string snapshot_;
    QLineEdit* parentName_;
    QListWidget* parentValues_;
    QLineEdit* childName_;
    CCheckableItemList* childValues_;
};

// Runs "Field Relationship Selection" over the open document (the Tools menu command).
void RunFieldRelationships(CDBDoc* document);

}  // namespace ax::client
