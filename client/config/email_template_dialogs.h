// The e-mail template dialogs of the project configuration. "Edit Email
// Templates" (CEditEmailTemplates, template 269) lists the project's e-mail
// templates that the current user may use, loaded under the edit lock of the
// templates ('etmp'), and adds, shows, edits and deletes them; OK saves the
// list when it changed, every other way out unlocks it. One template is
// edited in "Add Email Template" / "Edit Email Template - NAME"
// (CEditEmailTemplate, template 270). The server fills notification mail,
// acknowledgements and the send-mail dialog's mail from these templates.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAXLookup;
class CAXMultiSelectDropdownDataMenu;
class CDBDoc;
class CEmailTemplate;
class CEmailTemplateList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ax::client {

class EditLockAcrossResumption;

class CEditEmailTemplates : public CHelpDialog {
public:
    static constexpr int kTemplate = 269;

    explicit CEditEmailTemplates(QWidget* parent = nullptr);
    ~CEditEmailTemplates() override;

    void SetDocument(CDBDoc* document) { document_ = document; }
    // 3 without a document, with another holder of the lock or without a
    // list from the server; otherwise how the dialog ended.
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void Fill();
    void ShowDescription();
    // The template of the selected row: the first whose name, its terms
    // replaced, is the row's text; none when no row or template matches.
    CEmailTemplate* SelectedTemplate() const;
    // Whether a template other than this one has the name; deleted ones
    // count only when withDeleted.
    bool NameTaken(const CEmailTemplate& which, bool withDeleted) const;
    void OnAdd();
    void OnView();
    void OnEdit();
    void OnDelete();

    CDBDoc* document_ = nullptr;
    std::unique_ptr<CEmailTemplateList> list_;
    std::string snapshot_;
    // The change stamp read with the list, which the save brings back;
    // whether OK saved it; the lock taken again after a lost connection.
    int32_t stamp_ = 0;
    bool saved_ = false;
    std::unique_ptr<EditLockAcrossResumption> editLock_;
    QListWidget* rows_ = nullptr;
    QLabel* description_ = nullptr;
};

class CEditEmailTemplate : public CHelpDialog {
public:
    static constexpr int kTemplate = 270;

    explicit CEditEmailTemplate(QWidget* parent = nullptr);
    ~CEditEmailTemplate() override;

    // Set by the caller before DoModal; the template is not owned.
    void SetTemplate(CEmailTemplate* edited) { template_ = edited; }
    void SetLookup(CAXLookup* lookup) { lookup_ = lookup; }
    void SetDocument(CDBDoc* document) { document_ = document; }
    // The group checked for a template that lists none (-1: none).
    void SetDefaultGroup(int32_t group) { defaultGroup_ = group; }
    void SetEditable(bool editable) { editable_ = editable; }
    void SetAddMode(bool add) { add_ = add; }

    // 3 without template or lookup; 1 when the template now holds the
    // entries, 2 when it is as it was.
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void Build();
    void Load();
    // The entries into the template (the name unchecked).
    void Store(CEmailTemplate& into) const;
    void FollowAccess();

    CEmailTemplate* template_ = nullptr;
    CAXLookup* lookup_ = nullptr;
    CDBDoc* document_ = nullptr;
    int32_t defaultGroup_ = -1;
    bool editable_ = true;
    bool add_ = false;
    std::string snapshot_;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QRadioButton* single_ = nullptr;
    QRadioButton* multiple_ = nullptr;
    QRadioButton* allUsers_ = nullptr;
    QRadioButton* groupsOnly_ = nullptr;
    CAXMultiSelectDropdownDataMenu* groups_ = nullptr;
    QComboBox* fieldCodes_ = nullptr;
    QCheckBox* html_ = nullptr;
};

// Runs "Edit Email Templates" over the open document (the Tools menu command).
void RunEmailTemplates(CDBDoc* document);

}  // namespace ax::client
