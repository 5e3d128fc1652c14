/*
 * Runs two dialogs about global users: one adds directory users to the current database, the other
 * collects how a local person is to be promoted. In the first, Fill lists the candidates with
 * their record ids, and OnAdd sends the selected ids to the document, closing only when the save
 * succeeds. The second saves nothing itself: OnOk checks the entries and writes them into choice_
 * for the caller to carry out. Both DoModal methods reduce the outcome to kIdOk or kIdCancel.
 */
#include "client/records/people/global_user_dialogs.h"

#include <memory>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/user.h"

using namespace ax::client;

// ---------------------------------------------------------------- add global users

CAddGlobalUsersDlg::CAddGlobalUsersDlg(CDBDoc* document, int32_t kind, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Add Global Users to Current Database"), parent),
      document_(document),
      kind_(kind == kRecordKindCustomer ? kRecordKindCustomer : kRecordKindUser) {
    // The initializer above turns every kind other than customer into user, so the rest of the
    // class has just two cases to handle.
    SetHelpTopic("Add_global.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("Select the global users you want to add to the current database."), this), 2723));
    list_ = Named(new QTreeWidget(this), kList);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Username"), QStringLiteral("Email Address")});
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    add_ = Named(new QPushButton(QStringLiteral("Add"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    buttons->addWidget(add_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Add follows the selection, so it can be pressed only while at least one row is selected.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateAdd(); });
    resize(520, 360);
    for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, 500 / 3);
    // Fill comes last because it ends in UpdateAdd, which needs both list_ and add_ to exist.
    Fill();
}

// Rebuilds the list from the directory, leaving out people of the other kind and logins the
// project already has. Without a document, a lookup or a directory list it stays empty and Add is
// disabled.
void CAddGlobalUsersDlg::Fill() {
    list_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // The directory list belongs to this method and is freed on return, so each row must copy what
    // it needs. The lookup is only borrowed from the document.
    std::unique_ptr<CNVUserList> globals(document_ != nullptr ? document_->GetDirectoryUserList() : nullptr);
    if (globals != nullptr && lookup != nullptr) {
        const int32_t order = PersonNameOrder(lookup);
        const CUserList* project = lookup->m_users.list;
        // GetUser counts from 1, so the loop runs up to and including GetCount.
        for (int32_t i = 1; i <= globals->GetCount(); ++i) {
            const CNVUser* global = globals->GetUser(i);
            // Both sides are reduced to true or false before they are compared, so any nonzero
            // IsCustomer counts as a customer. With kind_ set to user, a directory customer gives
            // true != false and is skipped.
            if (global == nullptr || (global->IsCustomer != 0) != (kind_ == kRecordKindCustomer)) continue;
            // A login the project knows already is not offered again.
            if (project != nullptr && project->FindByLoginName(global->LoginName) != nullptr) continue;
            CAXString name, email;
            global->FormatName(name, order);
            global->GetPrimaryEmailAddress(email);
            // Passing list_ to the constructor appends the row and makes the tree its owner, so no
            // delete is needed here.
            auto* item = new QTreeWidgetItem(list_, {FromAnsi(name.GetCString()), FromAnsi(global->LoginName.GetCString()),
                                                     FromAnsi(email.GetCString())});
            // The record id travels unseen in column 0, where OnAdd reads it back; names alone
            // could not identify a person reliably.
            item->setData(0, Qt::UserRole, global->m_recordId);
        }
    }
    // Called directly because an empty or unselected list may raise no selection signal, which
    // would leave the button in its old state.
    UpdateAdd();
}

void CAddGlobalUsersDlg::UpdateAdd() {
    add_->setEnabled(!list_->selectedItems().isEmpty());
}

void CAddGlobalUsersDlg::OnAdd() {
    // The button state already prevents an empty selection, but the document can still be null
    // here, since the constructor accepts that.
    if (document_ == nullptr || list_->selectedItems().isEmpty()) return;
    CAdvDynamicArray ids;
    for (QTreeWidgetItem* item : list_->selectedItems()) ids.AppendValue(item->data(0, Qt::UserRole).toInt());
    std::string error;
    if (!document_->SaveAddGlobalUsers(ids, &error)) {
        // A refusal the request layer has shown already leaves the dialog open, as does this one.
        if (!error.empty()) ShowMessage(error, kMbOk | kMbIconError);
        return;
    }
    // Reached only after a successful save, so kIdOk from DoModal means that the users have been
    // added, not merely chosen.
    accept();
}

int CAddGlobalUsersDlg::DoModal() {
    return RunModal() == kIdOk ? kIdOk : kIdCancel;
}

// ---------------------------------------------------------------- promote

CPromoteUserDialog::CPromoteUserDialog(PromoteUserChoice& choice, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Promote to Global User"), parent), choice_(choice) {
    // The dialog reads the kind, the names and the starting row from choice, and OnOk later writes
    // the answer into choice_.
    SetHelpTopic("Promote_users.html");
    const bool customer = choice.kind == kRecordKindCustomer;
    const char* who = customer ? "customer" : "user";
    const std::string intro = std::string("You can promote a local ") + who +
                              " to a global user available to all databases. The " + who +
                              " demographic information is also moved from the Ambrix Pro server to the directory "
                              "server. To promote the " + who +
                              " as a new global user, you must enter a unique username. You can also select an "
                              "existing global user to use the directory server demographic information.";
    auto* layout = new QVBoxLayout(this);
    auto* text = Named(new QLabel(FromAnsi(intro), this), 2720);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* box = Named(new QGroupBox(customer ? QStringLiteral("Customer to Promote") : QStringLiteral("User to Promote"), this), 2719);
    auto* grid = new QGridLayout(box);
    grid->addWidget(Named(new QLabel(customer ? QStringLiteral("Customer:") : QStringLiteral("User:"), box), 2715), 0, 0);
    grid->addWidget(Named(new QLabel(FromAnsi(choice.userName), box), 2718), 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Username:"), box), 2716), 1, 0);
    username_ = Named(new QLineEdit(box), kUsername);
    grid->addWidget(username_, 1, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Promote As:"), box), 2717), 2, 0);
    promoteAs_ = Named(new QComboBox(box), kPromoteAs);
    grid->addWidget(promoteAs_, 2, 1);
    layout->addWidget(box);
    // Each entry carries its global id as item data; the id -1 stands for promotion as a new
    // global user. That entry has to come first in globalUsers, because the enabling below tests
    // for the id -1 while OnOk tests for row 0.
    for (const auto& [name, id] : choice.globalUsers) promoteAs_->addItem(FromAnsi(name), id);
    promoteAs_->setCurrentIndex(choice.selectedIndex);
    // The starting row is set before the signal is connected, so the edit's state is worked out
    // once by hand here and by the handler after each later change. A username can be typed only
    // for a new global user.
    username_->setEnabled(promoteAs_->currentData().toInt() == -1);
    connect(promoteAs_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { username_->setEnabled(promoteAs_->currentData().toInt() == -1); });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
}

// Accepts either a new username or an existing global user. Row 0 with id -1 and the text " jdoe "
// gives chosenGlobalId -1 and loginName "jdoe"; row 2 with id 57 gives 57, an empty loginName and
// selectedIndex 2.
void CPromoteUserDialog::OnOk() {
    const int32_t chosen = promoteAs_->currentIndex() >= 0 ? promoteAs_->currentData().toInt() : -1;
    // Trimming first makes a username of nothing but spaces count as empty in the test below.
    const std::string login = ToAnsi(username_->text().trimmed());
    // An index of 0 or below means that no existing global user is chosen, so a name is required.
    // After the message the dialog stays open with its entries kept.
    if (promoteAs_->currentIndex() <= 0 && login.empty()) {
        ShowMessage(choice_.kind == kRecordKindCustomer
                        ? "To promote the customer as a new global customer, you must enter a unique username. You "
                          "can also select an existing global customer to replace this local customer with."
                        : "To promote the user as a new global user, you must enter a unique username. You can also "
                          "select an existing global user to replace this local user with.",
                    kMbOk | kMbIconError);
        return;
    }
    // choice_ is written only after the check has passed, so a refused or cancelled dialog leaves
    // it as it was.
    choice_.chosenGlobalId = chosen;
    // A name typed before switching to an existing user remains in the disabled edit; it is
    // discarded here so that loginName is filled only for a new global user.
    choice_.loginName = chosen == -1 ? login : std::string();
    choice_.selectedIndex = promoteAs_->currentIndex();
    accept();
}

int CPromoteUserDialog::DoModal() {
    // Any outcome other than OK is reported as kIdCancel, so callers need to test for just two
    // values.
    return RunModal() == kIdOk ? kIdOk : kIdCancel;
}
