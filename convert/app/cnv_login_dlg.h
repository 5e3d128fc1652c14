// The conversion tool's first window: the administrator's login with an
// account of the admin utility (CAXDbConversionApp::CheckAdministratorLogin
// tells which), or going on without one. When
// the application found the server database unusable, the dialog says why
// and offers only "Run without login" and "Close". The GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

class CAXDbConversionApp;
class QLabel;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
public:
    // status: what CAXDbConversionApp::CheckServerDatabase found.
    CLoginDlg(CAXDbConversionApp& app, int32_t status, QWidget* parent);
    // InitDialog, then the modal loop: 1 when accepted (a login, or running
    // without one; the application's isLoggedIn tells which), 0 when closed.
    int Run();

    void slotLoginOK();
    void slotNoLoginOK();

    QLabel* m_textLoginGreeting;
    QLabel* m_textLoginInstructions;
    QLabel* m_textLoginUsername;
    QLabel* m_textLoginPassword;
    QLineEdit* m_lineLoginUsername;
    QLineEdit* m_lineLoginPassword;
    QPushButton* m_pushLoginOk;
    QPushButton* m_pushNoLoginOk;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();

private:
    bool CanLogin() const;

    CAXDbConversionApp& m_app;
    int32_t m_status;
};

// Why no login is possible with the status (empty for 0 and 7).
const char* LoginImpossibleReason(int32_t status);
// The login failure's text when a server administrator's password cannot be
// checked: the user directory database (folder; empty when none is known)
// cannot be read.
std::string DirectoryUnreadableText(const std::string& folder);
