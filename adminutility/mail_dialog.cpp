/*
 * Shows the server's outgoing mail queue and lets the user delete mails or have them tried again.
 * Fetch replaces the local copy of the queue, Fill turns it into rows that carry the record ids,
 * and a selection change uses such an id to find the mail and list its recipients. Both actions
 * run through Process, which sends the selected ids and, once the server has accepted them,
 * refreshes the whole list. The rows and the local queue must come from the same fetch, so a
 * refresh empties the list first.
 */
#include "adminutility/mail_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_rules.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/mail_records.h"

using namespace ax::client;
using namespace ax::admin;

CMailDlg::CMailDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(150, QStringLiteral("Outgoing Mail"), parent), connection_(connection) {
    SetHelpTopic("Mail.html");
    auto* grid = new QGridLayout(this);
    messages_ = Named(new CCustomListCtrl(this), 1118);
    // Several mails can be selected for one action; the recipients pane is filled just when
    // exactly one is.
    messages_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    messages_->setMinimumSize(440, 140);
    grid->addWidget(messages_, 0, 0);
    auto* side = new QVBoxLayout();
    reattempt_ = CommandButton(this, 1124, QStringLiteral("&Reattempt"));
    delete_ = CommandButton(this, 1125, QStringLiteral("&Delete"));
    side->addWidget(reattempt_);
    side->addWidget(delete_);
    side->addStretch(1);
    grid->addLayout(side, 0, 1);
    recipientsLabel_ = Named(new QLabel(QStringLiteral("Recipients"), this), 1120);
    grid->addWidget(recipientsLabel_, 1, 0);
    recipients_ = Named(new CCustomListCtrl(this), 1119);
    recipients_->setSelectionMode(QAbstractItemView::SingleSelection);
    recipients_->setMinimumSize(440, 110);
    grid->addWidget(recipients_, 2, 0);
    auto* bottom = new QVBoxLayout();
    bottom->addStretch(1);
    QPushButton* refresh = CommandButton(this, 1123, QStringLiteral("Re&fresh"));
    QPushButton* close = CommandButton(this, 1122, QStringLiteral("Close"));
    bottom->addWidget(refresh);
    bottom->addWidget(close);
    grid->addLayout(bottom, 2, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    connect(reattempt_, &QPushButton::clicked, this, [this] { OnReattempt(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(messages_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

CMailDlg::~CMailDlg() = default;

bool CMailDlg::Fetch() {
    CAXRequestMailList ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(ask, response)) return false;
    // An answer of another type counts as a failure and leaves the previous queue_ in place.
    auto* answer = dynamic_cast<CAXRequestMailListResp*>(response.get());
    if (answer == nullptr) return false;
    // An answer without a list means an empty queue. The empty object keeps queue_ non-null after
    // a successful fetch, which Fill relies on when it asks for the count.
    queue_ = answer->m_mail ? std::move(answer->m_mail) : std::make_unique<CAXMailMessageList>();
    return true;
}

// Adds the columns, so it is meant to be called once for a dialog object. When the first fetch
// fails it returns before the window is shown.
int CMailDlg::DoModal() {
    // Widths that show a whole date and time and each heading in this platform's font.
    messages_->InsertColumn(0, "Date", kColumnLeft, 135);
    messages_->InsertColumn(1, "# of Attempts", kColumnRight, 95);
    messages_->InsertColumn(2, "Subject", kColumnLeft, 186);
    messages_->SubclassHeader();
    recipients_->InsertColumn(0, "Name", kColumnLeft, 110);
    recipients_->InsertColumn(1, "Address", kColumnLeft, 138);
    recipients_->InsertColumn(2, "Mail type", kColumnLeft, 75);
    recipients_->InsertColumn(3, "Send error", kColumnLeft, 170);
    recipients_->SubclassHeader();
    if (!Fetch()) return -1;
    reattempt_->setEnabled(false);
    delete_->setEnabled(false);
    recipients_->setEnabled(false);
    recipientsLabel_->setEnabled(false);
    KeepSizeAsSmallest(this);
    Fill();
    return RunModal();
}

void CMailDlg::Fill() {
    // The queue counts from 1, while the rows of the list control count from 0.
    for (int32_t i = 1; i <= queue_->GetCount(); ++i) {
        const CAXMailMessage* mail = queue_->GetAt(i);
        CAXString date;
        mail->m_dateSent.FormatLocalDateTime(date, false, true);
        const int row = messages_->InsertItem(-1, Bytes(date));
        messages_->SetItemText(row, 1, std::to_string(mail->m_numberOfTries));
        messages_->SetItemText(row, 2, Bytes(mail->m_subject));
        // The row keeps the mail's record id; OnSelectionChanged and Process identify the mail by
        // it and not by its position.
        messages_->SetItemData(row, mail->m_recordId);
    }
    // Without rows there is nothing to select, so the buttons and the recipients pane are brought
    // into their empty state by this direct call.
    if (queue_->GetCount() == 0) OnSelectionChanged();
}

void CMailDlg::OnSelectionChanged() {
    const std::vector<int> rows = messages_->GetSelectedRows();
    reattempt_->setEnabled(!rows.empty());
    delete_->setEnabled(!rows.empty());
    if (rows.size() == 1) {
        // The same row reported again needs no refill. The comparison uses index + 1: row 0 is
        // remembered as 1, so -1 can never match a row.
        if (rows.front() + 1 == shownRow_) return;
        shownRow_ = rows.front() + 1;
        recipientsCleared_ = false;
        recipients_->setEnabled(true);
        recipientsLabel_->setEnabled(true);
        recipients_->DeleteAllItems();
        const auto id = static_cast<int32_t>(messages_->GetItemData(rows.front()));
        for (int32_t i = 1; i <= queue_->GetCount(); ++i) {
            const CAXMailMessage* mail = queue_->GetAt(i);
            if (mail->m_recordId != id) continue;
            for (int32_t r = 1; r <= mail->m_recipients.GetCount(); ++r) {
                const CAXMailRecipient* to = mail->m_recipients.GetAt(r);
                const int row = recipients_->InsertItem(-1, Bytes(to->m_name));
                recipients_->SetItemText(row, 1, Bytes(to->m_address));
                recipients_->SetItemText(row, 2, MailTypeText(to->m_addressType));
                recipients_->SetItemText(row, 3,
                                         to->m_couldNotSend != 0 ? "Unable to send to this recipient" : "");
            }
        }
        return;
    }
    shownRow_ = -1;
    // Going from two selected mails to three, for example, finds the pane already cleared and
    // leaves it alone.
    if (recipientsCleared_) return;
    recipients_->DeleteAllItems();
    recipients_->setEnabled(false);
    recipientsLabel_->setEnabled(false);
    recipientsCleared_ = true;
}

void CMailDlg::Process(uint8_t action, const char* question) {
    // The ids are collected before the question is asked, and an empty selection ends here without
    // a question.
    selectedIds_.clear();
    for (int row : messages_->GetSelectedRows())
        selectedIds_.push_back(static_cast<int32_t>(messages_->GetItemData(row)));
    if (selectedIds_.empty()) return;
    if (!AskYesNo(question)) return;
    CAXRequestMailProcess process;
    process.m_ids = std::make_unique<CAdvDynamicArray>();
    for (int32_t id : selectedIds_) process.m_ids->AppendValue(id);
    process.m_delete = action;
    std::unique_ptr<CAXRequestResponse> response;
    // The list is fetched again only after an answer with status 0; otherwise the rows and the
    // selection stay, so the user can repeat the action.
    if (connection_.Exchange(process, response) && response && response->GetStatus() == 0) OnRefresh();
}

void CMailDlg::OnReattempt() {
    Process(0, "Are you sure you want to reattempt to send the selected entries?");
}

void CMailDlg::OnDelete() {
    Process(1, "Are you sure you want to delete the selected entries?");
}

void CMailDlg::OnRefresh() {
    messages_->DeleteAllItems();
    // After the refill the same row number may hold another mail. Without this reset, selecting it
    // could be taken for the row already shown and the old recipients would stay.
    shownRow_ = -1;
    if (!Fetch()) {
        done(-1);
        return;
    }
    Fill();
    // The new rows start without a selection, so this call disables the buttons and clears the
    // recipients of the mail shown before.
    OnSelectionChanged();
}
