/*
 * Runs the log-on conversation of the admin utility as modal dialogs whose return value tells the
 * caller which working mode to use. The administrator login sends the typed name and password over
 * the shared connection and, depending on the status that comes back, hands over to the local
 * administrator's login or to the password change. The result of such an inner dialog becomes the
 * login's own result, so giving up inside ends the login as well. A refusal that leads to neither
 * leaves the dialog open for another try. The closing prompt about the default password stands
 * apart and uses no connection.
 */
#include "adminutility/login_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adminutility/admin_app.h"
#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// Limit in characters for the names and passwords typed here; QLineEdit cuts typed or pasted text
// at it.
constexpr int kMaxLoginText = 32;

// hidden masks the characters on screen, while text() still returns what was typed, which is what
// the OnOk methods read.
QLineEdit* LoginEdit(QWidget* parent, int id, bool hidden) {
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setMaxLength(kMaxLoginText);
    if (hidden) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The warning that a log-on answer's database state word asks for.
void WarnAboutDatabaseState(int32_t state) {
    // Bit 0x4 is tested first and outranks the other bits: state 5 (binary 101) gives the
    // conversion warning alone, state 1 gives the general one below, and state 0 says nothing.
    if ((state & 0x4) != 0) {
        ShowWarning(
            "Warning:  The server has been upgraded to a new version of Ambrix Pro, but\none or more "
            "database(s) have not yet been converted to the new database format.\nThe Ambrix Pro server "
            "cannot read these databases until they are converted.\n\nIt is recommended that you exit the "
            "Ambrix Pro Server Admin Utility at this\ntime and run the Ambrix Pro DB Conversion Utility.");
    } else if (state != 0) {
        ShowWarning("Warning:  The server was unable to open one or more database(s).\nPlease check the "
                    "server log for "
                    "more information about the problem.");
    }
}

}  // namespace

// ---------------------------------------------------------------- CAdminLoginDlg

CAdminLoginDlg::CAdminLoginDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(130, QStringLiteral("Login"), parent), connection_(connection) {
    SetHelpTopic("Starting the Server Admin Utility.html");
    auto* layout = new QVBoxLayout(this);
    auto* welcome =
        Named(new QLabel(QStringLiteral("Welcome to the Ambrix Pro Server Admin Utility"), this), 1000);
    QFont bold = welcome->font();
    bold.setPointSize(9);
    bold.setBold(true);
    welcome->setFont(bold);
    layout->addWidget(welcome);
    layout->addWidget(new QLabel(QStringLiteral("Please enter your username and password"), this));
    auto* form = new QFormLayout();
    user_ = LoginEdit(this, 1004, false);
    password_ = LoginEdit(this, 1005, true);
    form->addRow(QStringLiteral("Username:"), user_);
    form->addRow(QStringLiteral("Password:"), password_);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1137, &ok));
    // OK goes to OnOk and not straight to accept, because a refused log-on has to leave the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    user_->setFocus();
}

int CAdminLoginDlg::DoModal() {
    user_->setFocus();
    return RunModal();
}

void CAdminLoginDlg::OnOk() {
    const AdminLogonResult logon = connection_.AdminLogon(ToAnsi(user_->text()), ToAnsi(password_->text()));
    if (logon.ok) {
        // The warning comes before done, while the dialog is still there. A log-on that the server
        // marks as the local administrator's then gets the restricted mode with users (67), any
        // other the full mode (1).
        WarnAboutDatabaseState(logon.databaseState);
        done(logon.localAdmin ? kLoginRestrictedWithUsers : kLoginFull);
        return;
    }
    // These two statuses skip ShowStatusWarning, since the text of CLoginSUDlg itself says which
    // of them occurred. Its result is passed on unchanged, so cancelling it closes this dialog
    // too.
    if (logon.status == kStatusDirectoryUnreachable || logon.status == kStatusNoAdministrators) {
        CLoginSUDlg local(connection_, logon.status, this);
        done(local.DoModal());
        return;
    }
    connection_.ShowStatusWarning();
    // The status counts here only together with an answer from the server, hence the test of
    // responded. The warning has already been shown, so the user knows why a new password is asked
    // for.
    if (logon.status == kStatusPasswordExpired && logon.responded) {
        CChangeUserPasswordDlg change(connection_, this);
        done(change.DoModal());
        return;
    }
    user_->setFocus();
}

// ---------------------------------------------------------------- CLoginSUDlg

CLoginSUDlg::CLoginSUDlg(CAdminConnection& connection, uint32_t status, QWidget* parent)
    : CHelpDialog(176, QStringLiteral("Error Logging In"), parent), connection_(connection), status_(status) {
    // The status picks both the texts and the title: 128 keeps the title given above, and any
    // other status is presented as the unreachable directory server.
    const bool noUsers = status == kStatusNoAdministrators;
    if (!noUsers) setWindowTitle(QStringLiteral("Directory Server Connection Error"));
    auto* layout = new QVBoxLayout(this);
    auto* first = Named(
        new QLabel(QString::fromLatin1(
                       noUsers
                           ? "The login failed because no users are setup to access the Server Admin Utility."
                           : "The Ambrix Pro server could not establish a connection with the Norvane "
                             "directory server. Please make sure the Norvane directory server is running."),
                   this),
        1194);
    auto* second = Named(
        new QLabel(QString::fromLatin1(
                       noUsers
                           ? "Enter the local AXPro admin password to setup the admin utility users."
                           : "If the directory server is already running, the Ambrix Pro server might be "
                             "configured incorrectly. Enter the local AXPro admin password and press OK to "
                             "setup the directory server parameters."),
                   this),
        1193);
    for (QLabel* label : {first, second}) {
        label->setWordWrap(true);
        label->setMinimumWidth(360);
        layout->addWidget(label);
    }
    auto* form = new QFormLayout();
    password_ = LoginEdit(this, 1192, true);
    form->addRow(QStringLiteral("Password:"), password_);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1, &ok));
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

int CLoginSUDlg::DoModal() {
    password_->setFocus();
    return RunModal();
}

void CLoginSUDlg::OnOk() {
    // The empty user name stands for the local administrator, whose password is the one thing this
    // dialog asks for.
    const AdminLogonResult logon = connection_.AdminLogon("", ToAnsi(password_->text()));
    if (logon.ok) {
        // status_ is the status that opened this dialog, not the one of the log-on just made: 128
        // leads to mode 67 with server users, 127 to mode 68 without them.
        done(status_ == kStatusNoAdministrators ? kLoginRestrictedWithUsers : kLoginRestrictedWithoutUsers);
        return;
    }
    connection_.ShowStatusWarning();
    password_->setFocus();
}

// ---------------------------------------------------------------- CChangeUserPasswordDlg

CChangeUserPasswordDlg::CChangeUserPasswordDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(178, QStringLiteral("Change Password"), parent), connection_(connection) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    first_ = LoginEdit(this, 1199, true);
    second_ = LoginEdit(this, 1200, true);
    form->addRow(QStringLiteral("New Password:"), first_);
    form->addRow(QStringLiteral("Confirm Password:"), second_);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1, &ok));
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

int CChangeUserPasswordDlg::DoModal() {
    first_->setFocus();
    return RunModal();
}

void CChangeUserPasswordDlg::OnOk() {
    const std::string first = ToAnsi(first_->text());
    // The texts are compared in ANSI form, the form that is sent. On a mismatch both fields keep
    // their text and nothing goes to the server.
    if (first != ToAnsi(second_->text())) {
        ShowWarning("Passwords must match.");
        return;
    }
    if (connection_.ChangeAdminPassword(first)) {
        done(kLoginFull);
        return;
    }
    // Without a selection, del() would remove the character to the right of the cursor, so it is
    // called for selected text alone.
    if (first_->hasSelectedText()) first_->del();
    first_->setFocus();
}

// ---------------------------------------------------------------- CChangePassword

CChangePassword::CChangePassword(QWidget* parent)
    : CHelpDialog(171, QString::fromLatin1(kAdminTitle), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(
        QStringLiteral("WARNING:  The default local AXPro admin password for all installations of "
                       "Ambrix Pro is the same.  It is recommended that you change the local AXPro "
                       "admin password to prevent unwanted users from accessing your database(s)."),
        this);
    warning->setWordWrap(true);
    warning->setMinimumWidth(380);
    layout->addWidget(warning);
    layout->addWidget(
        new QLabel(QStringLiteral("Do you want to change the local AXPro admin password now?"), this));
    auto* buttons = new QDialogButtonBox(this);
    // The prompt changes no password itself: it ends with kIdOk or kIdCancel and leaves the rest
    // to the caller. Yes is the default button, so Enter chooses it.
    QPushButton* yes = Named(new QPushButton(QStringLiteral("&Yes"), this), 1);
    QPushButton* no = Named(new QPushButton(QStringLiteral("&No"), this), 2);
    yes->setDefault(true);
    buttons->addButton(yes, QDialogButtonBox::YesRole);
    buttons->addButton(no, QDialogButtonBox::NoRole);
    layout->addWidget(buttons);
    connect(yes, &QPushButton::clicked, this, [this] { done(kIdOk); });
    connect(no, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

int CChangePassword::DoModal() {
    return RunModal();
}
