/*
 * Lists the directory server's user accounts and lets an administrator view, add, edit, delete,
 * activate or inactivate them. The list window keeps no records of its own: a row leads back to
 * its account through the login name in the Username column. CDSEditUserDlg edits a private copy
 * of one record, checks it and sends it to the server on OK. After a successful change the window
 * reads the list afresh and sets its buttons and menu actions anew. Access rights travel as the
 * text of CommDenied, which both classes must read alike.
 */
#include "directory/adminutility/ds_user_dlgs.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_widgets.h"
#include "messages/directory/ds_records.h"
#include "model/person.h"

using namespace ax::client;

namespace {

// Login names that differ only in letter case are one account, so "Admin" matches "admin".
bool SameLogin(const std::string& a, const std::string& b) {
    return CompareTextNoCase(a.c_str(), b.c_str()) == 0;
}

// "Last, First", or the one name there is.
QString NameColumn(const CNVUser& user) {
    std::string name = StdString(user.LastName);
    if (!name.empty() && !user.FirstName.IsEmpty()) name += ", ";
    name += StdString(user.FirstName);
    return QText(name);
}

// The text lists what is denied, so an empty one is the highest right, not the lowest.
// CheckAndBuild writes an empty text, "2" or "1,2"; the last of these, like any other text, shows
// here as "None".
const char* AccessText(const CAXString& security) {
    if (security.IsEmpty()) return "Full Access";
    return security.CompareText("2") == 0 ? "User Administration" : "None";
}


}  // namespace

// ---------------------------------------------------------------- users window

CDSUserViewDlg::CDSUserViewDlg(CDSAdminDoc* doc, QWidget* parent) : CDSDialog(doc, parent, "Users") {
    SetHelpPage("Global_users.html");
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    m_listviewUsers = Named(new QTreeWidget(this), "m_listviewUsers");
    m_listviewUsers->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Username"), QStringLiteral("User/Customer"),
                                      QStringLiteral("Directory Server Access"), QStringLiteral("Status")});
    // Several rows can be selected at once; deleting and inactivating work on the whole selection,
    // viewing and editing on a single row.
    m_listviewUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listviewUsers->setAllColumnsShowFocus(true);
    m_listviewUsers->setRootIsDecorated(false);
    m_listviewUsers->setSortingEnabled(true);
    m_listviewUsers->header()->setSortIndicatorShown(true);
    m_listviewUsers->sortByColumn(kName, Qt::AscendingOrder);
    m_buttonView = MakeButton(this, "m_buttonView", "&View");
    m_buttonAdd = MakeButton(this, "m_buttonAdd", "&Add");
    m_buttonEdit = MakeButton(this, "m_buttonEdit", "&Edit");
    m_buttonDelete = MakeButton(this, "m_buttonDelete", "&Delete");
    m_buttonInactivate = MakeButton(this, "m_buttonInactivate", "&Inactivate");
    m_buttonClose = MakeButton(this, "m_buttonClose", "&Close");
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_buttonView, m_buttonAdd, m_buttonEdit, m_buttonDelete, m_buttonInactivate})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_buttonClose);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_listviewUsers, 1);
    layout->addLayout(buttons);
    // Without these calls Tab would follow the order of creation and reach the list first. Here it
    // goes through the five user buttons, then the list, then Close.
    setTabOrder(m_buttonView, m_buttonAdd);
    setTabOrder(m_buttonAdd, m_buttonEdit);
    setTabOrder(m_buttonEdit, m_buttonDelete);
    setTabOrder(m_buttonDelete, m_buttonInactivate);
    setTabOrder(m_buttonInactivate, m_listviewUsers);
    setTabOrder(m_listviewUsers, m_buttonClose);
    resize(720, 420);

    // The actions must exist before the menu is filled, before the buttons borrow their icons and
    // before UpdateControls, which uses m_actions without a null check.
    m_actions = new CDSUserActions(this);
    m_actions->CreateActions(this);
    m_menu = std::make_unique<CDSPopupMenu>();
    CDSPopupMenu::AddActions(CDSPopupMenu::kUser, m_actions, m_menu.get());
    setWindowIcon(DSIcon(CDSImage::kUsers));
    m_buttonView->setIcon(m_actions->m_view->icon());
    m_buttonAdd->setIcon(m_actions->m_add->icon());
    m_buttonEdit->setIcon(m_actions->m_edit->icon());
    m_buttonDelete->setIcon(m_actions->m_delete->icon());
    m_buttonInactivate->setIcon(m_actions->m_inactivate->icon());
    connect(m_buttonView, &QPushButton::clicked, this, [this] { slotViewUser(); });
    connect(m_buttonAdd, &QPushButton::clicked, this, [this] { slotAddUser(); });
    connect(m_buttonEdit, &QPushButton::clicked, this, [this] { slotEditUser(); });
    connect(m_buttonDelete, &QPushButton::clicked, this, [this] { slotDeleteUser(); });
    connect(m_buttonInactivate, &QPushButton::clicked, this, [this] { slotInactivateUser(); });
    connect(m_listviewUsers, &QTreeWidget::itemSelectionChanged, this, [this] { slotListSelectionChanged(); });
    connect(m_listviewUsers, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { slotDoubleClickSelectedUser(row); });
    m_listviewUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scrolling view reports the click in viewport coordinates, so the viewport does the
    // mapping; mapping from the list itself would shift the menu by the height of the header.
    connect(m_listviewUsers, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_listviewUsers->viewport()->mapToGlobal(at)); });

    // Comes last because UpdateControls touches the buttons and the actions made above.
    FillUserList();
    UpdateControls();
}

// Defined here, where the type that m_menu points to is complete, as unique_ptr needs in order to
// delete it.
CDSUserViewDlg::~CDSUserViewDlg() = default;

// The constructor has already filled the list; this only sorts it again by the column and
// direction the header shows.
void CDSUserViewDlg::InitDialog() {
    m_listviewUsers->sortByColumn(m_listviewUsers->sortColumn(), m_listviewUsers->header()->sortIndicatorOrder());
}

// F5 reads the users from the server again. The selection is not kept, so UpdateControls then
// turns off the buttons that need a selected user. Other keys go on to the base dialog.
void CDSUserViewDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        FillUserList();
        UpdateControls();
        event->accept();
        return;
    }
    CDSDialog::keyPressEvent(event);
}

// Rebuilds all rows from a fresh copy of the user list. clear() deletes the old row items, so a
// row pointer held across this call dangles and the selection is gone; callers that want it back
// save the login names first and pass them to SelectUsersByName.
void CDSUserViewDlg::FillUserList() {
    m_listviewUsers->clear();
    m_doc->RefreshUserList();
    const CNVUserList* users = m_doc->GetUserList();
    // With no user list the window just stays empty; sorting has not been switched off yet at this
    // point.
    if (users == nullptr) return;
    // With sorting on, the tree would sort again on each insertion; switching it back on after the
    // loop sorts once.
    m_listviewUsers->setSortingEnabled(false);
    // Positions in the user list start at 1, so a count of 3 reads users 1, 2 and 3.
    for (int32_t i = 1; i <= users->GetCount(); ++i) {
        const CNVUser* user = users->GetUser(i);
        if (user == nullptr) continue;
        // The Username and Status texts are data as well as display: the other methods find the
        // account by the first, and UpdateControls compares the second with "Inactive". Changing
        // these texts here means changing them there.
        auto* row = new CNVListViewItem(
            m_listviewUsers,
            {NameColumn(*user), QText(StdString(user->LoginName)),
             QString::fromLatin1(user->IsCustomer ? "Customer" : "User"),
             QString::fromLatin1(AccessText(user->CommDenied)),
             QString::fromLatin1(user->Enabled ? "Active" : "Inactive")});
        if (!user->Enabled) row->SetGreyed(true);
    }
    m_listviewUsers->setSortingEnabled(true);
    // Every column as wide as its longest text: a name is never cut.
    for (int column = 0; column < m_listviewUsers->columnCount(); ++column)
        m_listviewUsers->resizeColumnToContents(column);
}

// An administrator who may only manage users must not alter an account with full access. For such
// an administrator an account with an empty CommDenied is protected, while one with "2" or "1,2"
// is not. A login name that is no longer in the list counts as not protected.
bool CDSUserViewDlg::IsProtected(const std::string& loginName) const {
    const CNVUser* user = m_doc->FindUser(loginName);
    return user != nullptr && m_doc->GetComms().CanOnlyManageUsers() && user->CommDenied.IsEmpty();
}

// Derives the state of the buttons and their matching menu actions from the selected rows. One row
// that is the administrator's own or protected is enough to block the commands concerned for the
// whole selection.
void CDSUserViewDlg::UpdateControls() {
    int selected = 0;
    bool allActive = true, own = false, protectedUser = false;
    for (int i = 0; i < m_listviewUsers->topLevelItemCount(); ++i) {
        auto* row = static_cast<CNVListViewItem*>(m_listviewUsers->topLevelItem(i));
        if (!row->isSelected()) continue;
        ++selected;
        const std::string login = ToAnsi(row->text(kUsername));
        const bool inactive = row->text(kStatus) == QStringLiteral("Inactive");
        if (inactive) allActive = false;
        row->SetGreyed(inactive);
        if (SameLogin(login, m_doc->GetComms().m_userName)) own = true;
        if (IsProtected(login)) protectedUser = true;
    }
    // Button and action are switched together, so that the context menu never offers a command
    // that the button refuses.
    auto enable = [](QPushButton* button, QAction* action, bool on) {
        button->setEnabled(on);
        action->setEnabled(on);
    };
    // Button and action share one command with two directions. The button text set here is also
    // what slotInactivateUser reads to choose the direction, so the literals in both places must
    // stay equal.
    auto inactivateTexts = [this](bool inactivate) {
        m_buttonInactivate->setIcon(DSIcon(inactivate ? CDSImage::kInactivate : CDSImage::kActivate));
        m_buttonInactivate->setText(inactivate ? QStringLiteral("&Inactivate") : QStringLiteral("Ac&tivate"));
        QAction* action = m_actions->m_inactivate;
        action->setText(inactivate ? QStringLiteral("&Inactivate") : QStringLiteral("Ac&tivate"));
        action->setToolTip(inactivate ? QStringLiteral("Inactivate User") : QStringLiteral("Activate User"));
        action->setStatusTip(action->toolTip());
        action->setIcon(m_buttonInactivate->icon());
    };
    if (selected == 0) {
        enable(m_buttonView, m_actions->m_view, false);
        enable(m_buttonEdit, m_actions->m_edit, false);
        enable(m_buttonDelete, m_actions->m_delete, false);
        // With nothing selected the command goes back to its "Inactivate" form before it is
        // disabled.
        inactivateTexts(true);
        enable(m_buttonInactivate, m_actions->m_inactivate, false);
        return;
    }
    enable(m_buttonDelete, m_actions->m_delete, true);
    enable(m_buttonInactivate, m_actions->m_inactivate, true);
    // Viewing and editing open one record, so two or more selected rows turn them off.
    enable(m_buttonView, m_actions->m_view, selected == 1);
    enable(m_buttonEdit, m_actions->m_edit, selected == 1);
    // The two blocks from here on only take rights away, so they must run after the enabling
    // above. Administrators may still edit their own account, but not delete or inactivate it.
    if (own) {
        enable(m_buttonDelete, m_actions->m_delete, false);
        enable(m_buttonInactivate, m_actions->m_inactivate, false);
    }
    // For a protected account only viewing is left.
    if (protectedUser) {
        enable(m_buttonEdit, m_actions->m_edit, false);
        enable(m_buttonDelete, m_actions->m_delete, false);
        enable(m_buttonInactivate, m_actions->m_inactivate, false);
    }
    // One inactive row makes the command "Activate": with two active users and one inactive
    // selected, allActive is false and a click activates all three. A disabled button keeps the
    // text it had.
    if (m_buttonInactivate->isEnabled()) inactivateTexts(allActive);
}

// Returns the topmost selected row in the current sort order, or null if there is none.
QTreeWidgetItem* CDSUserViewDlg::FirstSelected() const {
    for (int i = 0; i < m_listviewUsers->topLevelItemCount(); ++i)
        if (m_listviewUsers->topLevelItem(i)->isSelected()) return m_listviewUsers->topLevelItem(i);
    return nullptr;
}

// Adds to the selection without clearing it, so it relies on the unselected rows that FillUserList
// leaves. Names are compared exactly here, letter case included, and a name without a row is
// ignored.
void CDSUserViewDlg::SelectUsersByName(const std::vector<std::string>& names) {
    for (int i = 0; i < m_listviewUsers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_listviewUsers->topLevelItem(i);
        const std::string login = ToAnsi(row->text(kUsername));
        for (const std::string& name : names)
            if (login == name) row->setSelected(true);
    }
}

void CDSUserViewDlg::slotViewUser() {
    QTreeWidgetItem* row = FirstSelected();
    if (row == nullptr) return;
    CDSEditUserDlg view(m_doc, ToAnsi(row->text(kUsername)), CDSEditUserDlg::kView, this);
    // Viewing changes nothing, so the result is ignored and the list is not read again.
    view.Run();
}

void CDSUserViewDlg::slotAddUser() {
    CDSEditUserDlg add(m_doc, std::string(), CDSEditUserDlg::kAdd, this);
    // Run() gives 1 only when the dialog was accepted, which happens after the server has taken
    // the new user.
    if (add.Run() != 1) return;
    FillUserList();
    // The login name comes from the record that the dialog built, with the blanks around it
    // already trimmed.
    SelectUsersByName({add.GetUsername()});
    UpdateControls();
}

void CDSUserViewDlg::slotEditUser() {
    QTreeWidgetItem* row = FirstSelected();
    if (row == nullptr) return;
    // Copied out of the row now, because FillUserList deletes the row before the name is needed
    // again.
    const std::string login = ToAnsi(row->text(kUsername));
    CDSEditUserDlg edit(m_doc, login, CDSEditUserDlg::kEdit, this);
    if (edit.Run() != 1) return;
    FillUserList();
    SelectUsersByName({login});
    UpdateControls();
}

// A double click does not pass through the Edit button, so the check for protected accounts is
// repeated here; such an account opens for viewing only. A row whose user is no longer known to
// the document does nothing.
void CDSUserViewDlg::slotDoubleClickSelectedUser(QTreeWidgetItem* row) {
    if (row == nullptr) return;
    const std::string login = ToAnsi(row->text(kUsername));
    if (m_doc->FindUser(login) == nullptr) return;
    if (IsProtected(login))
        slotViewUser();
    else
        slotEditUser();
}

void CDSUserViewDlg::slotDeleteUser() {
    if (ShowBox("Delete a user",
                // One paragraph, then the question: the box wraps the lines itself.
                "Product databases may reference this user. If you delete this user, product databases will lose "
                "the user's historical demographic information.\n\nAre you sure you want to delete the user?",
                kMbYesNo | kMbIconWarning) != kIdYes)
        return;
    CDSAdminComms& comms = m_doc->GetComms();
    // The user list is not read again inside the loop, so the row positions and the selection hold
    // until all deletions are done.
    for (int i = 0; i < m_listviewUsers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_listviewUsers->topLevelItem(i);
        if (!row->isSelected()) continue;
        // The server deletes by record number, which the row does not hold, so the login name is
        // looked up first. A user that is not found is skipped.
        const CNVUser* user = m_doc->FindUser(ToAnsi(row->text(kUsername)));
        if (user == nullptr) continue;
        // The first refusal ends the loop, and the users after it are not tried.
        if (!comms.DeleteUser(user->m_recordId)) {
            ShowError("Delete a user", comms.GetLastErrorText());
            return;
        }
    }
    FillUserList();
    UpdateControls();
}

void CDSUserViewDlg::slotInactivateUser() {
    // The text that UpdateControls last set decides the direction for every selected user. With a
    // mixed selection it reads "Ac&tivate", so users who are already active are simply saved as
    // active again.
    const bool inactivate = m_buttonInactivate->text() == QStringLiteral("&Inactivate");
    CDSAdminComms& comms = m_doc->GetComms();
    std::vector<std::string> names;
    for (int i = 0; i < m_listviewUsers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_listviewUsers->topLevelItem(i);
        if (!row->isSelected()) continue;
        const std::string login = ToAnsi(row->text(kUsername));
        // Remembered before the lookup, so the same rows can be selected again once the list has
        // been rebuilt.
        names.push_back(login);
        CNVUserList* users = m_doc->GetUserList();
        CNVUser* user = users != nullptr ? users->FindByLoginName(CAXString(login.c_str())) : nullptr;
        if (user == nullptr) continue;
        user->Enabled = inactivate ? 0 : 1;
        if (!comms.AddEditUser(*user, nullptr)) {
            ShowError(inactivate ? "Inactivate user" : "Activate user", comms.GetLastErrorText());
            return;
        }
    }
    FillUserList();
    SelectUsersByName(names);
    UpdateControls();
}

// ---------------------------------------------------------------- edit user dialog

const char* CDSEditUserDlg::GetCaption(int mode) {
    // The caption also titles the error box in accept(). Any mode other than view and add counts
    // as editing.
    switch (mode) {
        case kView: return "View User";
        case kAdd: return "Add User";
        default: return "Edit User";
    }
}

namespace {

QLineEdit* LimitedEdit(QWidget* parent, const char* name, int maximum) {
    auto* edit = Named(new QLineEdit(parent), name);
    // The limit cuts text set by the program too, so a longer stored value would appear, and be
    // saved back, shortened.
    edit->setMaxLength(maximum);
    return edit;
}

void AddRow(QGridLayout* grid, QWidget* parent, int row, const char* labelName, const char* text, QWidget* field) {
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), labelName);
    // The buddy makes the letter after "&" in the label move the focus to the field: "&First
    // name:" answers to Alt+F.
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

}  // namespace

// Builds the tab pages and the buttons without any user data; InitDialog fills them in. The login
// name is empty when a user is added.
CDSEditUserDlg::CDSEditUserDlg(CDSAdminDoc* doc, const std::string& loginName, int mode, QWidget* parent)
    : CDSDialog(doc, parent, GetCaption(mode)), m_mode(mode) {
    SetHelpPage(mode == kView ? "View_users.html" : mode == kAdd ? "Add_user.html" : "Edit_user.html");
    setWindowIcon(DSIcon(CDSImage::kUsers));
    m_tabEditUser = Named(new QTabWidget(this), "m_tabEditUser");

    // Info
    m_pageInfo = Named(new QWidget, "m_pageInfo");
    auto* infoGroup = Named(new QGroupBox(QStringLiteral("User Info"), m_pageInfo), "m_groupUserInfo");
    m_lineeditFirstName = LimitedEdit(infoGroup, "m_lineeditFirstName", 32);
    m_lineeditLastName = LimitedEdit(infoGroup, "m_lineeditLastName", 32);
    m_lineeditUsername = LimitedEdit(infoGroup, "m_lineeditUsername", 32);
    m_lineeditPassword = LimitedEdit(infoGroup, "m_lineeditPassword", 32);
    m_lineeditConfirmPassword = LimitedEdit(infoGroup, "m_lineeditConfirmPassword", 32);
    m_checkboxChangePassword = Named(new QCheckBox(QStringLiteral("User &must change password at next login"), infoGroup),
                                     "m_checkboxChangePassword");
    auto* infoGrid = new QGridLayout(infoGroup);
    AddRow(infoGrid, infoGroup, 0, "m_labelFirstName", "&First name:", m_lineeditFirstName);
    AddRow(infoGrid, infoGroup, 1, "m_labelLastName", "&Last name:", m_lineeditLastName);
    AddRow(infoGrid, infoGroup, 2, "m_labelUsername", "&Username:", m_lineeditUsername);
    AddRow(infoGrid, infoGroup, 3, "m_labelPassword", "&Password:", m_lineeditPassword);
    AddRow(infoGrid, infoGroup, 4, "m_labelConfirmPassword", "Confirm passwor&d:", m_lineeditConfirmPassword);
    infoGrid->addWidget(m_checkboxChangePassword, 5, 0, 1, 2);
    auto* typeGroup = Named(new QGroupBox(QStringLiteral("User Type"), m_pageInfo), "m_buttongroupUserType");
    m_radioUser = Named(new QRadioButton(QStringLiteral("U&ser"), typeGroup), "m_radioUser");
    m_radioCustomer = Named(new QRadioButton(QStringLiteral("Cus&tomer"), typeGroup), "m_radioCustomer");
    // The type a new user gets unless the other button is chosen.
    m_radioUser->setChecked(true);
    auto* typeRow = new QHBoxLayout(typeGroup);
    typeRow->addWidget(m_radioUser);
    typeRow->addWidget(m_radioCustomer);
    typeRow->addStretch();
    auto* infoLayout = new QVBoxLayout(m_pageInfo);
    infoLayout->addWidget(infoGroup);
    infoLayout->addWidget(typeGroup);
    infoLayout->addStretch();
    // The page was made without a parent; addTab hands it to the tab widget, which deletes it from
    // then on. The same holds for the pages below.
    m_tabEditUser->addTab(m_pageInfo, QStringLiteral("Info"));

    // Address
    m_pageAddress = Named(new QWidget, "m_pageAddress");
    m_lineeditCompany = LimitedEdit(m_pageAddress, "m_lineeditCompany", 63);
    m_texteditAddress = Named(new CNVTextEdit(m_pageAddress), "m_texteditAddress");
    m_texteditAddress->SetMaxLength(255);
    auto* addressGrid = new QGridLayout(m_pageAddress);
    AddRow(addressGrid, m_pageAddress, 0, "m_labelCompany", "Co&mpany:", m_lineeditCompany);
    AddRow(addressGrid, m_pageAddress, 1, "m_labelAddress", "A&ddress:", m_texteditAddress);
    m_tabEditUser->addTab(m_pageAddress, QStringLiteral("Address"));

    // Email/Phone
    m_pageEmailPhone = Named(new QWidget, "m_pageEmailPhone");
    auto* phones = Named(new QGroupBox(QStringLiteral("&Phone Numbers"), m_pageEmailPhone), "m_groupPhones");
    m_comboPhoneType1 = Named(new QComboBox(phones), "m_comboPhoneType1");
    m_lineeditPhoneNumber1 = LimitedEdit(phones, "m_lineeditPhoneNumber1", 32);
    m_comboPhoneType2 = Named(new QComboBox(phones), "m_comboPhoneType2");
    m_lineeditPhoneNumber2 = LimitedEdit(phones, "m_lineeditPhoneNumber2", 32);
    auto* phoneGrid = new QGridLayout(phones);
    phoneGrid->addWidget(m_comboPhoneType1, 0, 0);
    phoneGrid->addWidget(m_lineeditPhoneNumber1, 0, 1);
    phoneGrid->addWidget(m_comboPhoneType2, 1, 0);
    phoneGrid->addWidget(m_lineeditPhoneNumber2, 1, 1);
    auto* email = Named(new QGroupBox(QStringLiteral("&Email Address"), m_pageEmailPhone), "m_groupEmail");
    m_comboEmailType = Named(new QComboBox(email), "m_comboEmailType");
    m_lineeditEmailAddress = LimitedEdit(email, "m_lineeditEmailAddress", 63);
    auto* emailRow = new QHBoxLayout(email);
    emailRow->addWidget(m_comboEmailType);
    emailRow->addWidget(m_lineeditEmailAddress, 1);
    auto* emailPhoneLayout = new QVBoxLayout(m_pageEmailPhone);
    emailPhoneLayout->addWidget(phones);
    emailPhoneLayout->addWidget(email);
    emailPhoneLayout->addStretch();
    m_tabEditUser->addTab(m_pageEmailPhone, QStringLiteral("Email/Phone"));

    // Notes
    m_pageNotes = Named(new QWidget, "m_pageNotes");
    m_texteditNotes = Named(new CNVTextEdit(m_pageNotes), "m_texteditNotes");
    m_texteditNotes->SetMaxLength(65535);
    auto* notesLayout = new QVBoxLayout(m_pageNotes);
    auto* notesLabel = Named(new QLabel(QStringLiteral("No&tes"), m_pageNotes), "m_labelNotes");
    notesLabel->setBuddy(m_texteditNotes);
    notesLayout->addWidget(notesLabel);
    notesLayout->addWidget(m_texteditNotes, 1);
    m_tabEditUser->addTab(m_pageNotes, QStringLiteral("Notes"));

    // Security
    m_pageSecurity = Named(new QWidget, "m_pageSecurity");
    auto* rights = Named(new QGroupBox(QStringLiteral("Security Rights"), m_pageSecurity), "m_buttongroupSecurityRight");
    m_radioCannotLogin = Named(
        new QRadioButton(QStringLiteral("User ca&nnot login to the directory server admin utility"), rights),
        "m_radioCannotLogin");
    m_radioManageGlobalUser =
        Named(new QRadioButton(QStringLiteral("User can only &manage global users"), rights), "m_radioManageGlobalUser");
    m_radioManageAll = Named(
        new QRadioButton(QStringLiteral("User can admini&ster all directory server functions"), rights), "m_radioManageAll");
    // This default also stands for every stored right that FillSecurityPage does not recognise.
    m_radioCannotLogin->setChecked(true);
    auto* rightsColumn = new QVBoxLayout(rights);
    rightsColumn->addWidget(m_radioCannotLogin);
    rightsColumn->addWidget(m_radioManageGlobalUser);
    rightsColumn->addWidget(m_radioManageAll);
    auto* securityLayout = new QVBoxLayout(m_pageSecurity);
    securityLayout->addWidget(rights);
    securityLayout->addStretch();
    m_tabEditUser->addTab(m_pageSecurity, QStringLiteral("Security"));

    m_checkboxActive = Named(new QCheckBox(QStringLiteral("&Active"), this), "m_checkboxActive");
    m_checkboxActive->setChecked(true);
    m_buttonOk = MakeButton(this, "m_buttonOk", "&OK");
    m_buttonOk->setDefault(true);
    m_buttonCancel = MakeButton(this, "m_buttonCancel", "&Cancel");
    connect(m_buttonOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_checkboxActive);
    bottom->addStretch();
    bottom->addWidget(m_buttonOk);
    bottom->addWidget(m_buttonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabEditUser);
    layout->addLayout(bottom);

    // The dialog works on its own clone, so Cancel leaves the document's record as it was. If the
    // name is not found, m_user stays null and the fields stay blank.
    if (!loginName.empty())
        if (const CNVUser* found = doc->FindUser(loginName)) m_user.reset(static_cast<CNVUser*>(found->Clone()));
    // Connected only after the box was ticked above, so that first tick does not run the slot.
    connect(m_checkboxActive, &QCheckBox::toggled, this, [this](bool on) { slotCheckboxActiveToggled(on); });
}

// Defined here, where CNVUser is a complete type, as the unique_ptr in m_user needs.
CDSEditUserDlg::~CDSEditUserDlg() = default;

// When a user is added, the record does not exist until CheckAndBuild makes it, so the name is
// empty before that.
std::string CDSEditUserDlg::GetUsername() const {
    return m_user ? StdString(m_user->LoginName) : std::string();
}

// True only in edit mode; administrators who merely view their own account get false, as the whole
// dialog is read-only then.
bool CDSEditUserDlg::IsOwnRecord() const {
    return m_mode == kEdit && m_user && SameLogin(StdString(m_user->LoginName), m_doc->GetComms().m_userName);
}

// An inactive user holds no admin rights, so unticking the box selects "cannot login" and locks
// the page. Ticking it again unlocks the page but does not bring the earlier choice back: a user
// with full access who is unticked and ticked again is saved with "1,2" unless a right is chosen
// anew.
void CDSEditUserDlg::slotCheckboxActiveToggled(bool on) {
    if (!on) m_radioCannotLogin->setChecked(true);
    m_pageSecurity->setEnabled(on);
}

// Fills the pages from the record and then limits them by mode. The Security page must come after
// the Active box has been handled, because FillSecurityPage has the last word on whether that page
// is enabled.
void CDSEditUserDlg::InitDialog() {
    if (m_user) {
        // Keeps setChecked from running the toggle slot; the next lines call it by hand, and only
        // for an inactive user.
        const QSignalBlocker quiet(m_checkboxActive);
        m_checkboxActive->setChecked(m_user->Enabled != 0);
        if (!m_user->Enabled) slotCheckboxActiveToggled(false);
        // Nobody inactivates their own account.
        if (IsOwnRecord()) m_checkboxActive->setEnabled(false);
        // CheckAndBuild compares with this to see whether a new password was typed.
        m_passwordOnOpening = StdString(m_user->Password);
    } else {
        // Prepares the Security page only; the box stays ticked.
        slotCheckboxActiveToggled(false);
    }
    FillUserInfoPage();
    FillAddressPage();
    FillEmailPhonePage();
    if (m_user) m_texteditNotes->setPlainText(QText(StdString(m_user->Notes)));
    if (m_mode == kView) MakeReadOnlyDisplay(m_texteditNotes, palette().color(QPalette::Window), false);
    FillSecurityPage();
    // Links neighbours in pairs, 21 widgets by 20 calls. It has to wait until the pages belong to
    // the tab widget, since setTabOrder needs both widgets in the same window. Only the first
    // radio button of a group is listed, as the arrow keys move within the group.
    QWidget* order[] = {m_tabEditUser,        m_lineeditFirstName,    m_lineeditLastName,      m_lineeditUsername,
                        m_lineeditPassword,   m_lineeditConfirmPassword, m_checkboxChangePassword, m_radioUser,
                        m_lineeditCompany,    m_texteditAddress,      m_comboPhoneType1,       m_lineeditPhoneNumber1,
                        m_comboPhoneType2,    m_lineeditPhoneNumber2, m_comboEmailType,        m_lineeditEmailAddress,
                        m_texteditNotes,      m_radioCannotLogin,     m_checkboxActive,        m_buttonOk,
                        m_buttonCancel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void CDSEditUserDlg::FillUserInfoPage() {
    m_lineeditPassword->setEchoMode(QLineEdit::Password);
    m_lineeditConfirmPassword->setEchoMode(QLineEdit::Password);
    if (m_user) {
        m_lineeditFirstName->setText(QText(StdString(m_user->FirstName)));
        m_lineeditLastName->setText(QText(StdString(m_user->LastName)));
        m_lineeditUsername->setText(QText(StdString(m_user->LoginName)));
        // The server's marker for "unchanged" (never the password itself).
        m_lineeditPassword->setText(QText(StdString(m_user->Password)));
        // Both boxes get the same text, so a password left alone passes the match check on saving.
        m_lineeditConfirmPassword->setText(QText(StdString(m_user->Password)));
        m_checkboxChangePassword->setChecked(m_user->PwdMustChg != 0);
        (m_user->IsCustomer ? m_radioCustomer : m_radioUser)->setChecked(true);
    }
    if (m_mode == kView) {
        m_pageInfo->setEnabled(false);
        m_checkboxActive->setEnabled(false);
        m_buttonOk->setEnabled(false);
        // OK is the default button, so Enter would press it if it were only left unused; hidden
        // and disabled, it cannot start a save from a view.
        m_buttonOk->hide();
        m_buttonCancel->setText(QStringLiteral("Cl&ose"));
    } else if (m_mode == kEdit) {
        // The login name identifies the account and stays fixed while editing. Without focus, Tab
        // passes from the last name straight to the password.
        MakeReadOnlyDisplay(m_lineeditUsername, palette().color(QPalette::Window), false);
        m_lineeditUsername->setFocusPolicy(Qt::NoFocus);
    }
}

void CDSEditUserDlg::FillAddressPage() {
    if (m_user) {
        m_lineeditCompany->setText(QText(StdString(m_user->Company)));
        m_texteditAddress->setPlainText(QText(StdString(m_user->Address)));
    }
    if (m_mode == kView) {
        const QColor background = palette().color(QPalette::Window);
        MakeReadOnlyDisplay(m_lineeditCompany, background, false);
        MakeReadOnlyDisplay(m_texteditAddress, background, false);
    }
}

void CDSEditUserDlg::FillEmailPhonePage() {
    // The order of the texts is the meaning of the stored type: TypeID is the index plus 1, so
    // "Work" is 1 and "Mobile" is 5. A text inserted in the middle would relabel the numbers
    // already stored. The email types below work the same way.
    for (QComboBox* combo : {m_comboPhoneType1, m_comboPhoneType2})
        combo->addItems({QStringLiteral("Work"), QStringLiteral("Fax"), QStringLiteral("Home"), QStringLiteral("Pager"),
                         QStringLiteral("Mobile")});
    m_comboEmailType->addItems({QStringLiteral("Internet"), QStringLiteral("MAPI"), QStringLiteral("Other")});
    // Starting values for the two numbers are Work and Fax; a stored phone replaces them.
    m_comboPhoneType1->setCurrentIndex(0);
    m_comboPhoneType2->setCurrentIndex(1);
    m_comboEmailType->setCurrentIndex(0);
    if (m_user) {
        QComboBox* kinds[] = {m_comboPhoneType1, m_comboPhoneType2};
        QLineEdit* numbers[] = {m_lineeditPhoneNumber1, m_lineeditPhoneNumber2};
        for (int32_t slot = 1; slot <= 2; ++slot) {
            const CPhoneNumber* phone = m_user->GetPhoneNumbers().GetAt(slot);
            if (phone == nullptr) continue;
            // TypeID 2 selects index 1, "Fax". A TypeID of 0 gives index -1, which leaves the box
            // without a choice, and saving turns it back into 0.
            kinds[slot - 1]->setCurrentIndex(phone->TypeID - 1);
            numbers[slot - 1]->setText(QText(StdString(phone->Number)));
        }
        // Only the first email address is shown and edited.
        if (const CEmail* first = m_user->GetEmails().GetAt(1)) {
            m_comboEmailType->setCurrentIndex(first->TypeID - 1);
            m_lineeditEmailAddress->setText(QText(StdString(first->Address)));
        }
    }
    if (m_mode == kView) m_pageEmailPhone->setEnabled(false);
}

// Shows the stored right and decides who may change it. Only a full administrator can pick full
// access for somebody.
void CDSEditUserDlg::FillSecurityPage() {
    const bool full = m_doc->GetComms().IsFullAdministrator();
    // The toggle slot has already chosen "cannot login" and locked the page. The full access
    // button is still set here, because ticking Active later enables the page but leaves a button
    // that was disabled on its own disabled.
    if (m_user && !m_user->Enabled) {
        if (m_mode == kEdit) m_radioManageAll->setEnabled(full);
        return;
    }
    if (m_user) {
        // Any text other than an empty one or "2" keeps the "cannot login" default.
        if (m_user->CommDenied.IsEmpty())
            m_radioManageAll->setChecked(true);
        else if (m_user->CommDenied.CompareText("2") == 0)
            m_radioManageGlobalUser->setChecked(true);
    }
    // The radio buttons were set first on purpose: a locked button still reports its state, so
    // saving one's own record writes the same full or user-only right back.
    if (IsOwnRecord()) {
        // Nobody changes their own rights.
        m_pageSecurity->setEnabled(false);
        return;
    }
    if (m_mode == kView) {
        m_pageSecurity->setEnabled(false);
        return;
    }
    // Undoes the lock that InitDialog put on the page for a new user, whose choice starts at
    // "cannot login".
    m_pageSecurity->setEnabled(true);
    m_radioManageAll->setEnabled(full);
}

// Checks the input, copies it into the record and sends that to the server. Returns the message to
// show, or an empty text once the user is saved. The checks of the fields come before the first
// write, so wrong input leaves m_user untouched.
std::string CDSEditUserDlg::CheckAndBuild() {
    const std::string password = TextOf(m_lineeditPassword);
    if (password != TextOf(m_lineeditConfirmPassword))
        return "Cannot save this user because the passwords do not match. Make sure you have typed in the correct "
               "password to confirm your password.";
    // trimmed() strips whitespace at both ends only, so a changed length means there was some. A
    // blank inside, as in "a b", is allowed.
    const std::string trimmedPassword = ToAnsi(m_lineeditPassword->text().trimmed());
    if (trimmedPassword.size() != password.size())
        return "Cannot save this user because the password contains invalid whitespace characters.";
    const std::string first = TextOf(m_lineeditFirstName);
    const std::string last = TextOf(m_lineeditLastName);
    const std::string login = ToAnsi(m_lineeditUsername->text().trimmed());
    // One of the two names is enough.
    if (first.empty() && last.empty()) return "First name and last name cannot be blank.";
    if (login.empty()) return "Username cannot be blank.";
    // Checked only when adding; in edit mode the lookup would find the very user being edited. The
    // name is trimmed by now, so " bob" clashes with "bob".
    if (m_mode == kAdd && m_doc->FindUser(login) != nullptr)
        return "The specified username is already in use by another user.  Please enter a unique username.";

    // A new user's record is made here and kept if the server refuses it, so the next press of OK
    // fills the same record again.
    if (!m_user) m_user = std::make_unique<CNVUser>();
    CNVUser& user = *m_user;
    user.Enabled = m_checkboxActive->isChecked() ? 1 : 0;
    // Every user saved from this dialog is marked as global and not LDAP.
    user.IsLDAP = 0;
    user.IsGlobal = 1;
    user.FirstName.Assign(first.c_str());
    user.LastName.Assign(last.c_str());
    user.LoginName.Assign(login.c_str());
    user.Password.Assign(trimmedPassword.c_str());
    user.PwdMustChg = m_checkboxChangePassword->isChecked() ? 1 : 0;
    user.IsCustomer = m_radioCustomer->isChecked() ? 1 : 0;
    user.Company.Assign(TextOf(m_lineeditCompany).c_str());
    user.Address.Assign(ToAnsi(m_texteditAddress->toPlainText()).c_str());
    QComboBox* kinds[] = {m_comboPhoneType1, m_comboPhoneType2};
    QLineEdit* numbers[] = {m_lineeditPhoneNumber1, m_lineeditPhoneNumber2};
    // Reuses the phone already in each slot and adds one only where it is missing. An empty number
    // is stored too; if the first were left out, the second would move up to position 1 and show
    // in the wrong row next time.
    for (int32_t slot = 1; slot <= 2; ++slot) {
        CPhoneNumber* phone = user.GetPhoneNumbers().GetAt(slot);
        if (phone == nullptr) {
            phone = new CPhoneNumber();
            // A result of 0 means the list did not take the phone, so it is still ours to delete;
            // otherwise it belongs to the list.
            if (user.GetPhoneNumbers().Append(phone) == 0) {
                delete phone;
                continue;
            }
        }
        phone->Number.Assign(TextOf(numbers[slot - 1]).c_str());
        phone->TypeID = kinds[slot - 1]->currentIndex() + 1;
        phone->UserID = user.m_recordId;
    }
    CEmail* email = user.GetEmails().GetAt(1);
    if (email == nullptr) {
        email = new CEmail();
        if (user.GetEmails().Append(email) == 0) {
            delete email;
            email = nullptr;
        }
    }
    // Null here only if the new email could not be added; the rest of the record is saved without
    // it.
    if (email != nullptr) {
        email->Address.Assign(TextOf(m_lineeditEmailAddress).c_str());
        email->TypeID = m_comboEmailType->currentIndex() + 1;
        email->UserID = user.m_recordId;
    }
    user.Notes.Assign(ToAnsi(m_texteditNotes->toPlainText()).c_str());
    // The reverse of FillSecurityPage: full access stores an empty text, managing users only
    // stores "2", and no login stores "1,2".
    if (m_radioManageAll->isChecked())
        user.CommDenied.Empty();
    else if (m_radioManageGlobalUser->isChecked())
        user.CommDenied.Assign("2");
    else
        user.CommDenied.Assign("1,2");

    CDSAdminComms& comms = m_doc->GetComms();
    // A new password meets the rules before it is sent. Only a full
    // administrator may read the options; for the others the directory
    // server's own check of the same rules answers.
    if (trimmedPassword != m_passwordOnOpening && comms.IsFullAdministrator()) {
        std::unique_ptr<CDSDbOptions> options;
        if (!comms.GetServerOptions(options, nullptr) || !options) return comms.GetLastErrorText();
        CAXString message;
        if (!ValidateUserPassword(user, trimmedPassword.c_str(), options->m_passwordRules, message))
            return StdString(message);
    }
    if (!comms.AddEditUser(user, nullptr)) return comms.GetLastErrorText();
    // Later requests log on with the administrator's own new password.
    if (IsOwnRecord() && trimmedPassword != m_passwordOnOpening) comms.m_password = trimmedPassword;
    return {};
}

// The dialog closes only after a successful save. On a problem it stays open with the input as
// typed, so it can be corrected and sent again.
void CDSEditUserDlg::accept() {
    const std::string problem = CheckAndBuild();
    if (!problem.empty()) {
        ShowError(GetCaption(m_mode), problem);
        return;
    }
    QDialog::accept();
}
