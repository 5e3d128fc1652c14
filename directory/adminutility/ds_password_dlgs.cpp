/*
 * Sets a new password for one login name, and asks yes-or-no questions about passwords still at
 * their default. CDSChangePasswordDlg sends the password through the document's comms object and
 * stores it there once the server has taken it. The warning dialogs change no password themselves:
 * they yield a dialog result for Yes or No and the ask-again flag, and the two derived classes add
 * only a text and an object name.
 */
#include "directory/adminutility/ds_password_dlgs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "directory/adminutility/ds_admin_doc.h"

// The login name is copied, but doc is kept by pointer and must outlive the dialog, as slotOK
// works through it.
CDSChangePasswordDlg::CDSChangePasswordDlg(const std::string& loginName, CDSAdminDoc* doc, QWidget* parent)
    : CDSDialog(doc, parent, "Change Password"), m_loginName(loginName) {
    setSizeGripEnabled(false);
    m_lineeditNewPassword = Named(new QLineEdit(this), "m_lineeditNewPassword");
    m_lineeditConfirmPassword = Named(new QLineEdit(this), "m_lineeditConfirmPassword");
    m_lineeditNewPassword->setEchoMode(QLineEdit::Password);
    m_lineeditConfirmPassword->setEchoMode(QLineEdit::Password);
    m_buttonOK = Named(new QPushButton(QStringLiteral("OK"), this), "m_buttonOK");
    m_buttonOK->setDefault(true);
    m_buttonCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "m_buttonCancel");
    auto* grid = new QGridLayout;
    grid->addWidget(Named(new QLabel(QStringLiteral("New Password:"), this), "textLabel3"), 0, 0);
    grid->addWidget(m_lineeditNewPassword, 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Confirm Password:"), this), "textLabel2"), 1, 0);
    grid->addWidget(m_lineeditConfirmPassword, 1, 1);
    auto* buttons = ButtonRow({m_buttonOK, m_buttonCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Wired to slotOK and not to accept, because the dialog may close only after the server has
    // made the change.
    connect(m_buttonOK, &QPushButton::clicked, this, [this] { slotOK(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The two texts must match exactly, case included, before anything is sent. Two empty fields match
// as well, which leaves the verdict on an empty password to the server.
void CDSChangePasswordDlg::slotOK() {
    const std::string password = TextOf(m_lineeditNewPassword);
    if (password != TextOf(m_lineeditConfirmPassword)) {
        ShowError("Change Password", "Passwords must match.");
        return;
    }
    CDSAdminComms& comms = m_doc->GetComms();
    if (!comms.ChangePassword(m_loginName, password)) {
        ShowError("Change Password", "Change Password failed: " + comms.GetLastErrorText());
        return;
    }
    // Stored only after success; done earlier, a refused change would leave the comms object with
    // a password the server does not know.
    comms.m_password = password;
    accept();
}

// ---------------------------------------------------------------- the warnings

CDSConfirmDefaultPasswdDlg::CDSConfirmDefaultPasswdDlg(QWidget* parent, const char* description)
    : CDSDialog(nullptr, parent, "Directory Server Admin Utility") {
    // The base class was given a null document, so code in the warning dialogs must not use m_doc.
    setSizeGripEnabled(false);
    m_plabelDescription = Named(new QLabel(QString::fromLatin1(description), this), "m_plabelDescription");
    m_pcheckNotAskAgain =
        Named(new QCheckBox(QStringLiteral("Don't ask me about this again"), this), "m_pcheckNotAskAgain");
    m_ppushYes = Named(new QPushButton(QStringLiteral("&Yes"), this), "m_ppushYes");
    m_ppushYes->setDefault(true);
    m_ppushNo = Named(new QPushButton(QStringLiteral("&No"), this), "m_ppushNo");
    connect(m_ppushYes, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_ppushNo, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pcheckNotAskAgain);
    buttons->addStretch();
    buttons->addWidget(m_ppushYes);
    buttons->addWidget(m_ppushNo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_plabelDescription);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it fits the description and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The flag only ever goes from true to false, and it is set before the dialog closes, so it is
// ready when the caller gets the result.
void CDSConfirmDefaultPasswdDlg::accept() {
    if (m_pcheckNotAskAgain->isChecked()) m_askAgain = false;
    QDialog::accept();
}

// QDialog by default also sends Escape and the window's close button here, so a ticked box counts
// then too.
void CDSConfirmDefaultPasswdDlg::reject() {
    if (m_pcheckNotAskAgain->isChecked()) m_askAgain = false;
    QDialog::reject();
}

CDSConfirmDefaultAdminPasswdDlg::CDSConfirmDefaultAdminPasswdDlg(QWidget* parent)
    : CDSConfirmDefaultPasswdDlg(
          parent,
          "WARNING: The default Administrator password for all installations\nof the Norvane directory server is "
          "the same.  It is recommended that \nyou change the Administrator password to prevent unwanted "
          "users\nfrom accessing your database.\n\nDo you want to change the Administrator password now?") {
    // Both warnings get their child widgets from the same base constructor, so this name is what
    // tells the dialogs apart.
    setObjectName(QStringLiteral("ConfirmDefaultAdminPasswd"));
}

CDSConfirmDefaultCommPasswdDlg::CDSConfirmDefaultCommPasswdDlg(QWidget* parent)
    : CDSConfirmDefaultPasswdDlg(
          parent,
          "WARNING: The default directory server communications password for all \ninstallations of the Norvane "
          "directory server is a blank password.  \nIt is recommended that you change the directory server "
          "communications \npassword to prevent unwanted applications from accessing your directory "
          "\nserver.\n\nDo you want to change the directory server communications password now?") {
    setObjectName(QStringLiteral("ConfirmDefaultCommPasswd"));
}
