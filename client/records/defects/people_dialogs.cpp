/*
 * Shows who has the project open and can end chosen sessions, and searches customers and users to
 * pick one record. The session dialog keeps the web sessions and the others as two lists it owns
 * and builds its rows from them; a timer fetches them again, at a faster pace for a while after a
 * log-out. The customer dialog sends a search request, lists the matches and leaves the picked id
 * in result, where -1 means none. Its options are members that must be set before DoModal, because
 * InitDialog reads them.
 */
#include "client/records/defects/people_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_people_messages.h"
#include "model/lookup.h"
#include "model/user.h"

using namespace ax::client;

namespace {

// Item data under this role holds the session id in the first dialog, with -1 for the user's own
// session, and the record id in the second.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

// ---------------------------------------------------------------- logged-in users

CActiveUsersDialog::CActiveUsersDialog(CDBDoc* document, bool mayLogOut, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Logged In Users"), parent),
      document_(document),
      mayLogOut_(mayLogOut ? 1 : 0) {
    SetHelpTopic("View_loggedin.html");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The following users have this project open:"), this));
    list_ = Named(new QListWidget(this), 1121);
    // Sorting means that a row's number says nothing about its place in the session lists, so the
    // code relies on the id stored in the item.
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout();
    logOut_ = Named(new QPushButton(QStringLiteral("Log out User(s)"), this), 1458);
    updated_ = Named(new QLabel(QStringLiteral("List updated every five minutes"), this), 1459);
    QPushButton* close = Named(new QPushButton(QStringLiteral("Close"), this), 1);
    row->addWidget(logOut_);
    row->addWidget(updated_, 1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(logOut_, &QPushButton::clicked, this, [this] { OnLogOut(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    timer_.setObjectName(QString::number(kTimerId));
    // Stays disabled until OnSelectionChanged finds a session that may be logged out.
    logOut_->setEnabled(false);
    resize(360, 300);
}

CActiveUsersDialog::~CActiveUsersDialog() {
    timer_.stop();
}

int CActiveUsersDialog::DoModal() {
    // Filled before the timer starts; otherwise the list would stay empty for a whole slow
    // interval.
    Refresh();
    timer_.start(kSlowIntervalMs);
    return RunModal();
}

// Fetches the sessions and redraws the rows. When the query fails, the previous lists are kept and
// drawn again.
void CActiveUsersDialog::Refresh() {
    if (document_ == nullptr) return;
    CAXDropdownData* web = nullptr;
    CAXDropdownData* other = nullptr;
    if (document_->GetActiveSessions(&web, &other)) {
        // The returned lists now belong to the dialog, and reset frees the ones they replace.
        webSessions_.reset(web);
        userSessions_.reset(other);
    }
    FillList();
}

void CActiveUsersDialog::FillList() {
    // Clearing a list with selected rows would signal a selection change and run
    // OnSelectionChanged on a half-built list, so signals are held back until the rows are
    // complete.
    list_->blockSignals(true);
    list_->clear();
    hasEntries_ = 0;
    const int32_t own = document_ != nullptr ? document_->GetSessionId() : 0;
    auto add = [this](const CAXDropdownData* sessions, bool web, int32_t own) {
        for (int32_t i = 1; sessions != nullptr && i <= sessions->GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            if (!sessions->GetAt(i, &id, &text)) continue;
            auto* item = new QListWidgetItem(FromAnsi(StdString(text) + (web ? " (Web)" : "")));
            // The user's own session is marked -1, which neither enables the log-out button nor
            // gets logged out. If the own id is 17, the non-web entry 17 becomes -1, while entry
            // 18 keeps its id.
            item->setData(kIdRole, !web && id == own ? -1 : id);
            list_->addItem(item);
            hasEntries_ = 1;
        }
    };
    add(userSessions_.get(), false, own);
    add(webSessions_.get(), true, own);
    list_->blockSignals(false);
    // The rebuild has dropped the selection without a signal, so the button has to be disabled by
    // hand.
    logOut_->setEnabled(false);
}

// One selected session other than the user's own is enough. The own row may be selected along with
// it, since OnLogOut passes over it.
void CActiveUsersDialog::OnSelectionChanged() {
    bool enable = false;
    if (mayLogOut_ != 0 && hasEntries_ != 0)
        for (QListWidgetItem* item : list_->selectedItems())
            if (item->data(kIdRole).toInt() != -1) enable = true;
    logOut_->setEnabled(enable);
}

void CActiveUsersDialog::OnLogOut() {
    if (document_ == nullptr) return;
    CAdvDynamicArray users, web;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const int32_t id = item->data(kIdRole).toInt();
        if (!item->isSelected() || id == -1) continue;
        if (userSessions_ != nullptr && userSessions_->FindId(id) > 0)
            users.AppendValue(id);
        else
            web.AppendValue(id);
    }
    // With nothing to log out, the lists, the rows and the timer stay as they are.
    if (users.GetCount() == 0 && web.GetCount() == 0) return;
    // The old lists may go only now, because the loop above searches userSessions_. If the call
    // below fails, both stay empty and so does the view, until a later refresh succeeds.
    userSessions_.reset();
    webSessions_.reset();
    CAXDropdownData* newWeb = nullptr;
    CAXDropdownData* newOther = nullptr;
    // The web list comes first in both pairs of arguments, as it does in GetActiveSessions; the
    // two have the same types, so the compiler would not notice a swap.
    if (document_->TimeoutSessions(web, users, &newWeb, &newOther)) {
        webSessions_.reset(newWeb);
        userSessions_.reset(newOther);
    }
    FillList();
    // Starting a running QTimer restarts it with the new interval. Another log-out during the fast
    // phase sets the count back to its full value.
    timer_.start(kFastIntervalMs);
    fastRefreshes_ = kFastRefreshes;
}

void CActiveUsersDialog::OnTimer() {
    Refresh();
    // Counts down the fast ticks and returns to the slow interval after the last. With a count of
    // 3, the ticks leave 2, 1 and 0, and the third one switches back. At 0 the first test fails,
    // so slow ticks neither count nor restart the timer.
    if (fastRefreshes_ > 0 && --fastRefreshes_ == 0) timer_.start(kSlowIntervalMs);
}

// ---------------------------------------------------------------- find customer

CFindCustomerDlg::CFindCustomerDlg(CDBDoc* document, QWidget* parent)
    : CHelpDialog(kTemplate, QStringLiteral("Find Customer"), parent),
      document_(document),
      lookup_(document != nullptr ? document->GetLookup() : nullptr) {
    SetHelpTopic("Search_customer.html");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    first_ = Named(new QLineEdit(this), 2358);
    last_ = Named(new QLineEdit(this), 1273);
    company_ = Named(new QLineEdit(this), 1274);
    companyLabel_ = Named(new QLabel(QStringLiteral("Company:"), this), 2394);
    grid->addWidget(new QLabel(QStringLiteral("First Name:"), this), 0, 0);
    grid->addWidget(first_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Name:"), this), 1, 0);
    grid->addWidget(last_, 1, 1);
    grid->addWidget(companyLabel_, 2, 0);
    grid->addWidget(company_, 2, 1);
    include_ = Named(new QLabel(QStringLiteral("Include:"), this), 2359);
    customers_ = Named(new QCheckBox(QStringLiteral("Customers"), this), 1019);
    users_ = Named(new QCheckBox(QStringLiteral("Users"), this), 1020);
    auto* include = new QHBoxLayout();
    include->addWidget(customers_);
    include->addWidget(users_);
    include->addStretch(1);
    grid->addWidget(include_, 3, 0);
    grid->addLayout(include, 3, 1);
    options_ = Named(new QComboBox(this), 2363);
    grid->addWidget(new QLabel(QStringLiteral("Search Options:"), this), 4, 0);
    grid->addWidget(options_, 4, 1);
    find_ = Named(new QPushButton(QStringLiteral("Find"), this), 3);
    grid->addWidget(find_, 4, 2);
    layout->addLayout(grid);
    list_ = Named(new QTreeWidget(this), 2360);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Company")});
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = Named(new QPushButton(QStringLiteral("OK"), this), 2357);
    QPushButton* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(find_, &QPushButton::clicked, this, [this] { OnFind(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        result = -1;
        reject();
    });
    connect(customers_, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(users_, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    // OnOK takes the selected row, not the one passed by the signal, so a double click ends the
    // dialog just as the OK button does.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (list_->topLevelItemCount() > 0) OnOK();
    });
    resize(460, 420);
}

// Loads the controls from the option members. The name boxes and the rows of an earlier search are
// not cleared.
void CFindCustomerDlg::InitDialog() {
    // Falls back to the widget's own width while the viewport has none. The name column gets half:
    // 400 pixels give 200.
    const int width = list_->viewport()->width() > 0 ? list_->viewport()->width() : list_->width();
    list_->setColumnWidth(0, width / 2);
    // Overrides both include members, because the check boxes are hidden in this mode and the user
    // could not change them.
    if (customersOnly != 0) {
        includeCustomers = 1;
        includeUsers = 0;
    }
    customers_->setChecked(includeCustomers != 0);
    users_->setChecked(includeUsers != 0);
    for (QWidget* w : std::initializer_list<QWidget*>{customers_, users_, include_}) w->setVisible(customersOnly == 0);
    companyLabel_->setVisible(showCompany != 0);
    company_->setVisible(showCompany != 0);
    options_->clear();
    // OnFind reads the item data, 0 for "begins with" and 1 for "contains", so the wording can
    // change without touching the search.
    options_->addItem(QStringLiteral("Name/Company begins with this text"), 0);
    options_->addItem(QStringLiteral("Name/Company contains this text"), 1);
    options_->setCurrentIndex(0);
    ok_->setText(FromAnsi(okButtonText.empty() ? std::string("OK") : okButtonText));
    ok_->setDefault(true);
    result = -1;
    UpdateControls();
}

int CFindCustomerDlg::DoModal() {
    InitDialog();
    const int answer = RunModal();
    // Covers endings that do not pass through the Cancel button's handler, so a caller can test
    // result alone.
    if (answer != kIdOk) result = -1;
    return answer;
}

// Brings the buttons and the company box in line with the check boxes and the selection. It has to
// run after each change to the rows, since OK depends on them.
void CFindCustomerDlg::UpdateControls() {
    ok_->setEnabled(list_->topLevelItemCount() > 0 && !list_->selectedItems().isEmpty());
    bool find = true;
    bool company = true;
    if (customersOnly == 0) {
        // With customers ticked, alone or together with users, Find and the company box stay
        // enabled. Users alone disable the company box, and no tick disables both.
        if (customers_->isChecked()) {
        } else if (users_->isChecked()) {
            company = false;
        } else {
            find = company = false;
        }
    }
    find_->setEnabled(find);
    company_->setEnabled(company);
    find_->setFocus();
}

void CFindCustomerDlg::OnFind() {
    const std::string first = ToAnsi(first_->text());
    const std::string last = ToAnsi(last_->text());
    const std::string company = company_->isVisible() || showCompany != 0 ? ToAnsi(company_->text()) : std::string();
    // At least one text is needed; with all of them empty nothing is sent and the earlier rows
    // stay.
    if (first.empty() && last.empty() && company.empty()) return;
    const bool customers = customersOnly != 0 || customers_->isChecked();
    const bool users = customersOnly == 0 && users_->isChecked();
    if (!customers && !users) return;
    if (document_ == nullptr) return;
    CAXReqFindCustomer request;
    request.m_firstName.Assign(first.c_str());
    request.m_lastName.Assign(last.c_str());
    // The company text travels in the request's login name member.
    request.m_loginName.Assign(company.c_str());
    request.m_includeCustomers = customers ? 1 : 0;
    request.m_includeUsers = users ? 1 : 0;
    // Only the option with data 1, "contains", turns matching at the start off; a missing choice
    // counts as "begins with".
    request.m_matchAtStart = options_->currentIndex() >= 0 && options_->currentData().toInt() == 1 ? 0 : 1;
    request.m_sendListFlags = 0;
    request.m_skipSearch = 0;
    std::unique_ptr<CAXRequestResponse> response;
    // When preparing or sending fails, or no response arrives, the function ends here and the
    // previous results stay on screen.
    if (!request.PrepareForSend() || !document_->SendRequest(&request, response) || !response) return;
    auto* answer = dynamic_cast<CAXReqFindCustomerResp*>(response.get());
    // The list belongs to the response, which must live until the rows are built. A response of
    // another type is handled like an empty result.
    const CUserList* found = answer != nullptr ? answer->m_users.object : nullptr;
    list_->clear();
    if (found == nullptr || found->GetCount() == 0) {
        ShowMessage("There were no results matching your search criteria!", kMbOk | kMbIconInformation);
    } else {
        const int32_t order = lookup_ != nullptr ? lookup_->m_nameOrder : 0;
        for (int32_t i = 1; i <= found->GetCount(); ++i) {
            const CUser* user = found->GetUser(i);
            if (user == nullptr) continue;
            CAXString name;
            user->FormatName(name, order);
            auto* item = new QTreeWidgetItem({FromAnsi(StdString(name)), FromAnsi(StdString(user->Company))});
            // The row keeps its own copy of the id, because the found users go away with the
            // response when this function returns.
            item->setData(0, kIdRole, user->GetRecordId());
            list_->addTopLevelItem(item);
        }
        // Selecting the first match lets UpdateControls enable OK at once, so a single hit can be
        // confirmed without a click.
        if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    }
    UpdateControls();
}

// Without a selection the dialog stays open and result is -1. Otherwise result is set before
// accept, so it is in place when DoModal returns.
void CFindCustomerDlg::OnOK() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        result = -1;
        return;
    }
    result = selected.front()->data(0, kIdRole).toInt();
    accept();
}
