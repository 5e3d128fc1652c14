/*
 * Lets the user choose recipients and write a subject and a body, which the opener reads back
 * afterwards; nothing is sent here. Both dialogs work directly on one id array that belongs to the
 * opener: the picker appends to it, and the mail dialog displays it and removes from it. Those
 * changes therefore remain even when the mail dialog is cancelled, while subject and body are
 * stored only by OnSend. The document and the array have to be set before DoModal, which fills the
 * controls from them.
 */
#include "client/records/defects/mail_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/user.h"

using namespace ax::client;

namespace {

}  // namespace

// ---------------------------------------------------------------- recipients

CGetMailRecipientsDlg::CGetMailRecipientsDlg() {
    setObjectName(QStringLiteral("257"));
    setWindowTitle(QStringLiteral("Add Mail Recipients"));
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout();
    users_ = new QCheckBox(QStringLiteral("Users"), this);
    customers_ = new QCheckBox(QStringLiteral("Customers"), this);
    users_->setChecked(true);
    customers_->setChecked(true);
    boxes->addWidget(users_);
    boxes->addWidget(customers_);
    boxes->addStretch(1);
    layout->addLayout(boxes);
    caption_ = new QLabel(this);
    layout->addWidget(caption_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("People"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* add = Named(new QPushButton(QStringLiteral("Add"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The clicked signal comes only from the user, not from setChecked, so the ticks set above do
    // not start a fill before the document is known.
    connect(users_, &QCheckBox::clicked, this, [this] { Fill(); });
    connect(customers_, &QCheckBox::clicked, this, [this] { Fill(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    // Ends with 2 explicitly, since QDialog::reject would end with 0.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

// Stores the bare pointers and fills nothing yet. The document and the array stay with the caller
// and must outlive the dialog's use of them.
void CGetMailRecipientsDlg::SetRecipients(CDBDoc* document, CAdvDynamicArray* recipients, int32_t filterMode) {
    document_ = document;
    recipients_ = recipients;
    filterMode_ = filterMode;
}

// Rebuilds the whole list, so a selection made before a check box was clicked is lost.
void CGetMailRecipientsDlg::Fill() {
    list_->clear();
    const bool users = users_->isChecked();
    const bool customers = customers_->isChecked();
    caption_->setText(users && customers ? QStringLiteral("Available users and customers")
                      : users            ? QStringLiteral("Available users")
                      : customers        ? QStringLiteral("Available customers")
                                         : QStringLiteral("Click users and/or customers checkbox"));
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // The caption is set before this return, so that with both boxes off the empty list still
    // comes with the hint to tick one.
    if (lookup == nullptr || (!users && !customers)) return;
    CAXDropdownData people;
    lookup->FillUserDropdown(people, customers, users, false, 0, false, false);
    for (int32_t i = 1; i <= people.GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        people.GetAt(i, &id, &name);
        const CUser* person = lookup->FindUser(id);
        // Ids without a user record, and people who cannot be sent mail, are not offered.
        if (person == nullptr || !person->CanBeSentEmail(false)) continue;
        // Array positions count from 1 and 0 means "not found". With ids 5 and 9 in the array, 9
        // is at position 2 and is skipped, while 7 gives 0 and is offered. In other modes a listed
        // id is offered again, and OnAdd would append it a second time.
        if (filterMode_ == 1 && recipients_ != nullptr && recipients_->IndexOfValue(id) != 0) continue;
        auto* item = new QListWidgetItem(FromAnsi(StdString(name)), list_);
        item->setData(Qt::UserRole, id);
    }
}

// The result 1 says that Add was pressed, not that the array grew: with no row selected it stays
// unchanged.
void CGetMailRecipientsDlg::OnAdd() {
    if (recipients_ != nullptr)
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->isSelected()) recipients_->AppendValue(list_->item(row)->data(Qt::UserRole).toInt());
    done(1);
}

int CGetMailRecipientsDlg::DoModal() {
    // The fill waits until here because SetRecipients runs after the constructor.
    Fill();
    return ExecDialog(this);
}

// ---------------------------------------------------------------- send mail

CSendMailDlg::CSendMailDlg() {
    setObjectName(QStringLiteral("256"));
    setWindowTitle(QStringLiteral("Send Mail"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("To:"), this), 0, 0);
    to_ = new QListWidget(this);
    to_->setObjectName(QStringLiteral("Recipients"));
    to_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    to_->setMaximumHeight(90);
    layout->addWidget(to_, 0, 1);
    auto* recipientButtons = new QVBoxLayout();
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("AddRecipients"));
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("RemoveRecipients"));
    recipientButtons->addWidget(add);
    recipientButtons->addWidget(remove);
    recipientButtons->addStretch(1);
    layout->addLayout(recipientButtons, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Subject:"), this), 1, 0);
    subjectEdit_ = new QLineEdit(this);
    subjectEdit_->setObjectName(QStringLiteral("Subject"));
    // The limit also holds for a subject given through SetSubject, because QLineEdit cuts longer
    // text when DoModal sets it.
    subjectEdit_->setMaxLength(255);
    layout->addWidget(subjectEdit_, 1, 1, 1, 2);
    bodyEdit_ = new QPlainTextEdit(this);
    bodyEdit_->setObjectName(QStringLiteral("Body"));
    layout->addWidget(bodyEdit_, 2, 0, 1, 3);
    layout->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* send = Named(new QPushButton(QStringLiteral("Send"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 3);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    // The dialog closes only when OnSend has accepted the recipients and stored the texts.
    connect(send, &QPushButton::clicked, this, [this] {
        if (OnSend()) done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    resize(520, 420);
}

void CSendMailDlg::SetDocument(CDBDoc* document, CAdvDynamicArray* recipients) {
    document_ = document;
    recipients_ = recipients;
}

// Rebuilds the rows from the array; without an array or a lookup the list is left empty.
void CSendMailDlg::FillTo() {
    to_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    for (int32_t i = 1; recipients_ != nullptr && lookup != nullptr && i <= recipients_->GetCount(); ++i) {
        const int32_t id = recipients_->GetValueAt(i);
        // An id of -1 gets no row, so rows and array positions can differ: with -1 and 12 in the
        // array, row 0 shows the id at position 2. The id is therefore kept in the item, and
        // OnRemove searches by it.
        if (id == -1) continue;
        CAXString name;
        lookup->FormatUserName(name, id);
        auto* item = new QListWidgetItem(FromAnsi(StdString(name)), to_);
        item->setData(Qt::UserRole, id);
    }
}

void CSendMailDlg::OnAdd() {
    CGetMailRecipientsDlg add;
    // Mode 1 keeps people who are already recipients out of the picker, which appends straight to
    // the shared array. Only the rows have to be rebuilt afterwards.
    add.SetRecipients(document_, recipients_, 1);
    if (add.DoModal() == 1) FillTo();
}

void CSendMailDlg::OnRemove() {
    // Goes from the last row to the first, because taking a row out moves the later ones up and a
    // forward loop would skip some.
    for (int row = to_->count() - 1; row >= 0; --row) {
        if (!to_->item(row)->isSelected()) continue;
        // The position is looked up anew for each row, since every removal shifts the ids behind
        // it.
        const int32_t at = recipients_ != nullptr ? recipients_->IndexOfValue(to_->item(row)->data(Qt::UserRole).toInt()) : 0;
        if (at != 0) recipients_->RemoveItems(1, at);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete to_->takeItem(row);
    }
}

bool CSendMailDlg::OnSend() {
    if (recipients_ == nullptr || recipients_->GetCount() == 0) {
        ShowMessage("Please add one or more users to the recipient list.", kMbOk | kMbIconWarning);
        return false;
    }
    subject_ = ToAnsi(subjectEdit_->text());
    QString body = bodyEdit_->toPlainText();
    // The edit control separates lines with a bare line feed, while body_ keeps carriage return
    // and line feed. DoModal converts the other way, so showing a stored body again does not
    // double the carriage returns.
    body.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    body_ = ToAnsi(body);
    return true;
}

int CSendMailDlg::DoModal() {
    // Checked before any control is touched; 3 is distinct from the 1 of Send and the 2 of Cancel.
    if (document_ == nullptr || document_->GetLookup() == nullptr || recipients_ == nullptr) return 3;
    subjectEdit_->setText(FromAnsi(subject_));
    QString body = FromAnsi(body_);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    bodyEdit_->setPlainText(body);
    FillTo();
    return ExecDialog(this);
}
