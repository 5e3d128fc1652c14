// The admin utility's log-on dialogs: the administrator login (a directory
// user who may administer the server), the local administrator's login
// after the server said that it cannot reach its directory server (127) or
// that no administrators are set up (128), the password change a server
// demands (148), and the prompt at closing while the local administrator's
// password is still the installation's default. Each ends with the result
// that decides the working mode: 1 full, 67 restricted with server users,
// 68 restricted without; anything else gives up the log-on.
// User-interface thread only.
#pragma once

#include <string>

#include "client/shell/framework/help_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ax::admin {
class CAdminConnection;

inline constexpr int kLoginFull = 1;
inline constexpr int kLoginRestrictedWithUsers = 67;
inline constexpr int kLoginRestrictedWithoutUsers = 68;
}  // namespace ax::admin

// "Login" (130): user name and password of an administrator.
class CAdminLoginDlg : public CHelpDialog {
public:
    explicit CAdminLoginDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    int DoModal();
    // One press of OK.
    void OnOk();

private:
    ax::admin::CAdminConnection& connection_;
    QLineEdit* user_;
    QLineEdit* password_;
};

// "Error Logging In" (176): the local administrator's password, for status
// 128 (no administrators) or 127 (no directory server).
class CLoginSUDlg : public CHelpDialog {
public:
    CLoginSUDlg(ax::admin::CAdminConnection& connection, uint32_t status, QWidget* parent = nullptr);
    int DoModal();
    void OnOk();

private:
    ax::admin::CAdminConnection& connection_;
    uint32_t status_;
    QLineEdit* password_;
};

// "Change Password" (178): the new password twice.
class CChangeUserPasswordDlg : public CHelpDialog {
public:
    explicit CChangeUserPasswordDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    int DoModal();
    void OnOk();

private:
    ax::admin::CAdminConnection& connection_;
    QLineEdit* first_;
    QLineEdit* second_;
};

// The prompt at closing (171): Yes (1) opens the server page of the
// options, No (2) closes. There is no way to be left alone for good while
// the password is the default: only changing it ends the prompt.
class CChangePassword : public CHelpDialog {
public:
    explicit CChangePassword(QWidget* parent = nullptr);
    int DoModal();
};
