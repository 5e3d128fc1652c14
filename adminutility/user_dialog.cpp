/*
 * Fetches two user lists with one request, moves users between them in memory and sends the
 * administrators back when OK is pressed. DoModal has to succeed first, since it creates the two
 * model lists that OnAdd, OnRemove and OnOk dereference. Those lists hold the state: the widgets
 * are views that Refill rebuilds after a move, and a row is tied to its user by record id alone. A
 * selection change affects nothing but whether Add and Remove are enabled.
 */
#include "adminutility/user_dialog.h"

#include <strings.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/client_services.h"
#include "messages/admin/admin_messages.h"
#include "model/person.h"
#include "model/record_base.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// Extended selection lets several rows be picked at once, which MoveSelected handles in one pass.
// The widget belongs to parent, so the dialog keeps a plain pointer.
CCustomListCtrl* UserList(QWidget* parent, int id) {
    auto* list = Named(new CCustomListCtrl(parent), id);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderHidden(true);
    list->InsertColumn(0, "", kColumnLeft, 236);
    list->setMinimumSize(240, 240);
    return list;
}

}  // namespace

CUserDlg::CUserDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(135, QStringLiteral("Server Admin Utility Users"), parent), connection_(connection) {
    SetHelpTopic("Add_user.html");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Available Users:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ambrix Server Admin Utility Users:"), this), 0, 2);
    available_ = UserList(this, 1188);
    admins_ = UserList(this, 1026);
    grid->addWidget(available_, 1, 0);
    grid->addWidget(admins_, 1, 2);
    // Equal stretches above and below keep the two buttons centred between the lists.
    auto* middle = new QVBoxLayout();
    middle->addStretch(1);
    add_ = CommandButton(this, 1189, QStringLiteral(">> &Add >>"));
    remove_ = CommandButton(this, 1190, QStringLiteral("<< &Remove <<"));
    middle->addWidget(add_);
    middle->addWidget(remove_);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* ok = CommandButton(this, 1191, QStringLiteral("&OK"));
    QPushButton* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), 1);
    // Enter closes without saving: Cancel is the default button.
    cancel->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(available_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(admins_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
}

// Defined here because the header only forward-declares CNVUserList, and the unique_ptr members
// need the full type to delete their lists.
CUserDlg::~CUserDlg() = default;

int CUserDlg::DoModal() {
    CAXRequestUserList ask;
    ask.m_keepForEdit = 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!connection_.Exchange(ask, response)) return -1;
    auto* answer = dynamic_cast<CAXRequestUserListResp*>(response.get());
    if (answer == nullptr) return -1;
    // The lists are moved out of the response, which dies when DoModal returns. A list the answer
    // lacks becomes an empty one, so the code that follows can dereference both.
    adminUsers_ = answer->m_admins ? std::move(answer->m_admins) : std::make_unique<CNVUserList>();
    availableUsers_ = answer->m_others ? std::move(answer->m_others) : std::make_unique<CNVUserList>();
    Refill();
    add_->setEnabled(false);
    remove_->setEnabled(false);
    return RunModal();
}

// Sorts the model lists themselves, not just the views, so the order shown is also the order of
// the list that OnOk clones.
void CUserDlg::Refill() {
    for (auto [list, users] :
         {std::pair{available_, availableUsers_.get()}, std::pair{admins_, adminUsers_.get()}}) {
        list->setUpdatesEnabled(false);
        list->DeleteAllItems();
        users->Sort();
        // Positions count from 1: three users are read as 1, 2 and 3, and an empty list adds no
        // row.
        for (int32_t i = 1; i <= users->GetCount(); ++i) {
            const CNVUser* user = users->GetUser(i);
            CAXString name;
            user->GetFullName(name);
            const int row = list->InsertItem(-1, Bytes(name));
            list->SetItemData(row, user->m_recordId);
        }
        list->setUpdatesEnabled(true);
    }
    UpdateButtons();
}

void CUserDlg::UpdateButtons() {
    add_->setEnabled(!available_->GetSelectedRows().empty());
    remove_->setEnabled(!admins_->GetSelectedRows().empty());
}

// Row numbers stay valid throughout the loop because only the model lists change; the widgets are
// rebuilt once, at the end. Positions do shift, so each is searched afresh by record id: with ids
// 7, 9 and 12 and the first and last selected, taking out 7 moves 12 from position 3 to 2.
void CUserDlg::MoveSelected(CCustomListCtrl* list, CNVUserList& from, CNVUserList& to) {
    for (int row : list->GetSelectedRows()) {
        const auto id = static_cast<int32_t>(list->GetItemData(row));
        int32_t position = 0;
        for (int32_t i = 1; i <= from.GetCount() && position == 0; ++i)
            if (from.GetItem(i)->m_recordId == id) position = i;
        if (position == 0) continue;
        // The pointer is fetched before the removal, after which position would name the next
        // user. The same object then goes into the other list, so RemoveItems must not delete it.
        CNVUser* user = from.GetUser(position);
        from.RemoveItems(1, position);
        to.InsertItems(1, 1, &user);
    }
    Refill();
}

void CUserDlg::OnAdd() {
    MoveSelected(available_, *availableUsers_, *adminUsers_);
}

void CUserDlg::OnRemove() {
    // Taking oneself off is allowed, but once saved the password that logged
    // this session on no longer does: the user is asked first.
    const std::string& self = connection_.LoggedOnUser();
    // The whole selection is checked before anything moves, so a No leaves the other selected
    // users in place as well. Login names match regardless of case, "Admin" being the same as
    // "admin"; without a logged-on name nothing is asked.
    for (int row : admins_->GetSelectedRows()) {
        const auto id = static_cast<int32_t>(admins_->GetItemData(row));
        for (int32_t i = 1; i <= adminUsers_->GetCount(); ++i) {
            const CNVUser* user = adminUsers_->GetUser(i);
            if (user->m_recordId != id || self.empty() ||
                strcasecmp(user->LoginName.GetCString(), self.c_str()) != 0)
                continue;
            const std::string text = "You are removing yourself (" + self +
                                     ") from the Server Admin Utility users. Once this is saved, you can no "
                                     "longer log on to the Server Admin Utility as " +
                                     self + ". Remove yourself?";
            if (ShowMessage(text, kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes) return;
        }
    }
    MoveSelected(admins_, *adminUsers_, *availableUsers_);
}

void CUserDlg::OnOk() {
    CAXRequestSaveCancelAdminUsers save;
    save.m_cancel = 0;
    // The request carries a copy; the dialog keeps its lists as edited.
    save.m_admins.reset(CloneThroughBuffer(*adminUsers_));
    std::unique_ptr<CAXRequestResponse> response;
    // A failed exchange leaves the dialog open with its edits intact, so OK can be pressed again.
    if (connection_.Exchange(save, response)) accept();
}
