/*
 * Lets the user rename the project's field labels, each shown beside its built-in text, and put
 * the built-in texts back. The list dialog fetches the labels with their edit lock and a change
 * stamp, and changes them in memory. A small second dialog takes one label, checks it and hands
 * the text back through its public members. Nothing reaches the server before OK, which saves only
 * if the list's bytes differ from the snapshot taken at the start.
 */
#include "client/config/field_label_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/value_list_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/field_display_name.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"

namespace ax::client {

namespace {

constexpr char kLabelsHelp[] = "Rename_labels.html";
// Each row carries its label's key under this role, which ties it to the entry in list_ whatever
// its position.
constexpr int kLabelKeyRole = Qt::UserRole;

// The terms the user documentation explains are marked with an asterisk.
bool IsExplainedLabel(int32_t key) { return (key >= 26019 && key <= 26022) || key == 26028; }

std::string LabelTextOf(const CFieldDisplayName& name) {
    return std::string(name.m_text.GetCString(), static_cast<size_t>(name.m_text.GetLength()));
}

// Returns a pointer into the list, which keeps ownership; null for a null list or an unknown key.
// Positions count from 1.
CFieldDisplayName* LabelWithKey(CFieldDisplayNameList* list, int32_t key) {
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
        if (CFieldDisplayName* name = list->GetItem(i); name != nullptr && name->GetRecordId() == key) return name;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the list

CEditFieldLabelsDlg::CEditFieldLabelsDlg(QWidget* parent)
    : CHelpDialog(362, QStringLiteral("Rename Field Labels"), parent) {
    SetHelpTopic(kLabelsHelp);
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    rows_ = new QTreeWidget(this);
    rows_->setObjectName(QStringLiteral("labels"));
    rows_->setRootIsDecorated(false);
    rows_->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Field Label")});
    middle->addWidget(rows_, 1);
    auto* side = new QVBoxLayout();
    edit_ = new QPushButton(QStringLiteral("&Edit..."), this);
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setAutoDefault(false);
    auto* restore = new QPushButton(QStringLiteral("&Restore to Original Values"), this);
    restore->setObjectName(QStringLiteral("restore"));
    restore->setAutoDefault(false);
    side->addWidget(edit_);
    side->addWidget(restore);
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(restore, &QPushButton::clicked, this, [this] { OnRestore(); });
    // Keeps Edit disabled while no row is selected.
    connect(rows_, &QTreeWidget::itemSelectionChanged, this,
            [this] { edit_->setEnabled(!rows_->selectedItems().isEmpty()); });
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    resize(620, 520);
}

// Placed here because the header's unique_ptr members need their complete types to be destroyed.
CEditFieldLabelsDlg::~CEditFieldLabelsDlg() = default;

int CEditFieldLabelsDlg::DoModal() {
    if (document_ == nullptr || document_->GetLookup() == nullptr) return 3;
    CRecordLock* rawLock = nullptr;
    list_.reset(document_->GetFieldDisplayNameList(&rawLock, &stamp_));
    if (!EditListReceived(*document_, list_.get(), rawLock, "Server failed to return list of items to edit.")) {
        list_.reset();
        return 3;
    }
    // The reference for "has anything changed" in accept() and reject(), so it must be taken
    // before the first edit.
    snapshot_ = WireBytes(*list_);
    // To regain the lock the list is fetched once more and that copy dropped; the renamed labels
    // in list_ and the original stamp_ remain.
    editLock_ = std::make_unique<EditLockAcrossResumption>(
        *document_, "the field labels", [this](std::unique_ptr<CRecordLock>* holder) {
            CRecordLock* raw = nullptr;
            std::unique_ptr<CFieldDisplayNameList> fresh(document_->GetFieldDisplayNameList(&raw));
            holder->reset(raw);
            return fresh != nullptr;
        });
    Fill();
    const int result = RunModal();
    // Covers Cancel and an OK without changes; after a successful save saved_ is true and no
    // unlock is sent.
    if (!saved_) document_->UnlockItem(AXFourCC("fldn"), 0);
    return result;
}

void CEditFieldLabelsDlg::accept() {
    // Without a difference the dialog closes with no call to the server. Both early returns keep
    // it open, so the user can try again or cancel.
    if (list_ != nullptr && document_ != nullptr && WireBytes(*list_) != snapshot_) {
        if (editLock_ != nullptr && !editLock_->MaySave()) return;
        // A refused save was told; the renamed labels stay in the dialog.
        if (!document_->SaveFieldDisplayNameList(list_.get(), stamp_)) return;
        saved_ = true;
    }
    CHelpDialog::accept();
}

void CEditFieldLabelsDlg::Fill() {
    rows_->clear();
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        const CFieldDisplayName* name = list_->GetItem(i);
        // A label whose key has no built-in text gets no row. It stays in list_ untouched, so the
        // list can be longer than the tree.
        const char* description = name != nullptr ? DefaultDisplayTextPtr(name->GetRecordId()) : nullptr;
        if (description == nullptr) continue;
        auto* row = new QTreeWidgetItem(rows_);
        std::string shown = description;
        // The asterisk is added to the shown description only, not to the label: key 26020 gets
        // one, 26023 does not.
        if (IsExplainedLabel(name->GetRecordId())) shown += "*";
        row->setText(0, FromAnsi(shown.c_str()));
        row->setText(1, FromAnsi(LabelTextOf(*name).c_str()));
        row->setData(0, kLabelKeyRole, name->GetRecordId());
    }
    rows_->resizeColumnToContents(0);
    if (rows_->topLevelItemCount() > 0) rows_->setCurrentItem(rows_->topLevelItem(0));
    rows_->setFocus();
    // An empty tree sends no selection signal, so the button's state is set directly as well.
    edit_->setEnabled(!rows_->selectedItems().isEmpty());
}

void CEditFieldLabelsDlg::OnEdit() {
    QTreeWidgetItem* row = rows_->currentItem();
    CFieldDisplayName* name = row != nullptr ? LabelWithKey(list_.get(), row->data(0, kLabelKeyRole).toInt()) : nullptr;
    if (name == nullptr) return;
    CEditFieldLabelValueDlg value(this);
    // Not null here, because Fill() makes rows only for keys that have a built-in text; assigning
    // a null pointer to a std::string would be undefined.
    value.description = DefaultDisplayTextPtr(name->GetRecordId());
    value.text = LabelTextOf(*name);
    if (value.DoModal() != kIdOk) return;
    name->m_text = value.text.c_str();
    name->SetChanged(true);
    // Only this row's text is replaced; a new Fill() would jump back to the first row.
    row->setText(1, FromAnsi(value.text.c_str()));
}

void CEditFieldLabelsDlg::OnRestore() {
    // The second button, No, is the default, so pressing Enter by habit does not overwrite the
    // labels.
    if (ShowMessage("This action will overwrite any customized field labels by restoring the field labels to the "
                    "original values.  Are you sure you want to continue?",
                    kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes)
        return;
    for (int32_t i = 1; i <= list_->GetCount(); ++i) {
        CFieldDisplayName* name = list_->GetItem(i);
        const char* original = name != nullptr ? DefaultDisplayTextPtr(name->GetRecordId()) : nullptr;
        // Labels that already match are passed over, so only those really altered are marked as
        // changed. If "Bug" stands for a built-in "Defect" it is reset; a label reading "Defect"
        // is left alone.
        if (original == nullptr || LabelTextOf(*name) == original) continue;
        name->m_text = original;
        name->SetChanged(true);
    }
    // Rows are updated in place and matched by key, which keeps the selection. The restored texts
    // are still only in memory, so Cancel can discard them.
    for (int r = 0; r < rows_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = rows_->topLevelItem(r);
        if (const CFieldDisplayName* name = LabelWithKey(list_.get(), row->data(0, kLabelKeyRole).toInt()))
            row->setText(1, FromAnsi(LabelTextOf(*name).c_str()));
    }
}

void CEditFieldLabelsDlg::reject() {
    // If the user chooses to save, accept() runs with all its checks and may leave the dialog
    // open.
    CancelAskingToSave(list_ != nullptr && WireBytes(*list_) != snapshot_, [this] { accept(); },
                       [this] { CHelpDialog::reject(); });
}

// ---------------------------------------------------------------- one label

CEditFieldLabelValueDlg::CEditFieldLabelValueDlg(QWidget* parent)
    : CHelpDialog(363, QStringLiteral("Edit Field Label Value"), parent) {
    SetHelpTopic(kLabelsHelp);
    auto* layout = new QVBoxLayout(this);
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("description"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("label"));
    edit_->setMaxLength(32);
    layout->addWidget(description_);
    layout->addWidget(edit_);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancelButtons(this, layout, &ok, &cancel);
}

int CEditFieldLabelValueDlg::DoModal() {
    // The caller must fill both members first. The 3 returned otherwise is not kIdOk, so OnEdit()
    // leaves the label as it was.
    if (description.empty() || text.empty()) return 3;
    description_->setText(FromAnsi(description.c_str()));
    edit_->setText(FromAnsi(text.c_str()));
    edit_->selectAll();
    edit_->setFocus();
    return RunModal();
}

void CEditFieldLabelValueDlg::accept() {
    // Blanks at both ends go before the tests: "  Bug " is kept as "Bug", and an entry of blanks
    // alone counts as empty.
    const std::string entered = ToAnsi(edit_->text().trimmed());
    if (entered.empty()) {
        ShowWarning("Please enter a field label value for \"" + description + "\".");
        return;
    }
    // One such character anywhere is enough, so "R&D" is refused.
    if (entered.find_first_of("<>%&") != std::string::npos) {
        ShowWarning("Field labels may not contain the '<', '>', '%', or '&' characters.");
        return;
    }
    // Set only once the entry has passed both tests; OnEdit() reads it after kIdOk.
    text = entered;
    CHelpDialog::accept();
}

void RunRenameFieldLabels(CDBDoc* document) {
    CEditFieldLabelsDlg dialog;
    dialog.SetDocument(document);
    dialog.DoModal();
}

}  // namespace ax::client
