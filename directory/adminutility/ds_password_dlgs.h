// The directory admin program's password dialogs: the change of an expired
// password at login, and the two warnings the main window shows at close
// while a default (empty) communication or Administrator password is in
// force, each with "Don't ask me about this again". The GUI thread only.
#pragma once

#include <string>

#include "directory/adminutility/ds_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDSChangePasswordDlg : public CDSDialog {
public:
    CDSChangePasswordDlg(const std::string& loginName, CDSAdminDoc* doc, QWidget* parent);
    // Sends the new password (the server applies its rules) and makes it the
    // connection's password; the dialog stays open after a refusal.
    void slotOK();

    QLineEdit *m_lineeditNewPassword, *m_lineeditConfirmPassword;
    QPushButton *m_buttonOK, *m_buttonCancel;

private:
    std::string m_loginName;
};

// The base of both warnings: Yes accepts, No rejects; either clears the
// ask-again flag when the box is ticked.
class CDSConfirmDefaultPasswdDlg : public CDSDialog {
public:
    bool AskAgain() const { return m_askAgain; }
    void accept() override;
    void reject() override;

    QLabel* m_plabelDescription;
    QCheckBox* m_pcheckNotAskAgain;
    QPushButton *m_ppushYes, *m_ppushNo;

protected:
    CDSConfirmDefaultPasswdDlg(QWidget* parent, const char* description);

private:
    bool m_askAgain = true;
};

class CDSConfirmDefaultAdminPasswdDlg : public CDSConfirmDefaultPasswdDlg {
public:
    explicit CDSConfirmDefaultAdminPasswdDlg(QWidget* parent);
};

class CDSConfirmDefaultCommPasswdDlg : public CDSConfirmDefaultPasswdDlg {
public:
    explicit CDSConfirmDefaultCommPasswdDlg(QWidget* parent);
};
