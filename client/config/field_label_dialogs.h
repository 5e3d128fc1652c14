// The field label dialogs of the project configuration. "Rename Field
// Labels" (CEditFieldLabelsDlg, template 362) lists the project's 28
// renamable terms (the word for a defect, the names of the standard fields)
// with their current texts, loaded under the edit lock of the labels
// ('fldn'); OK saves them when they changed (taking the lock again first
// after a lost connection; a refused save keeps the dialog open with the
// changes), every other way out unlocks them. "Edit Field Label Value" (CEditFieldLabelValueDlg, template 363)
// takes one new text. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
namespace ax::client {
class EditLockAcrossResumption;
}
class CFieldDisplayNameList;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ax::client {

class CEditFieldLabelsDlg : public CHelpDialog {
public:
    explicit CEditFieldLabelsDlg(QWidget* parent = nullptr);
    ~CEditFieldLabelsDlg() override;

    void SetDocument(CDBDoc* document) { document_ = document; }
    // 3 without a document or lookup, with another holder of the lock or
    // without a list from the server; otherwise how the dialog ended.
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void Fill();
    void OnEdit();
    void OnRestore();

    CDBDoc* document_ = nullptr;
    std::unique_ptr<CFieldDisplayNameList> list_;
    std::string snapshot_;
    // The change stamp read with the labels, which the save brings back;
    // whether OK saved them; the lock taken again after a lost connection.
    int32_t stamp_ = 0;
    bool saved_ = false;
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    QTreeWidget* rows_;
    QPushButton* edit_;
};

class CEditFieldLabelValueDlg : public CHelpDialog {
public:
    explicit CEditFieldLabelValueDlg(QWidget* parent = nullptr);

    // 3 when the description or the text is empty; after 1 (OK) text holds
    // the new label, trimmed.
    int DoModal();

    std::string description;
    std::string text;

protected:
    void accept() override;

private:
    QLabel* description_;
    QLineEdit* edit_;
};

// Runs "Rename Field Labels" over the open document (the Tools menu command).
void RunRenameFieldLabels(CDBDoc* document);

}  // namespace ax::client
