// The directory admin program's entry: the application object that shows
// the login dialog, fetches the global users once and runs the main window,
// the login dialog itself, and the program's main function after the
// QApplication and the services exist. The GUI thread only.
#pragma once

#include <memory>

#include "directory/adminutility/ds_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CDSLoginDlg : public CDSDialog {
public:
    CDSLoginDlg(CDSAdminDoc* doc, QWidget* parent);
    // Opens the setup dialog first when no connection is saved (Rejected at
    // once when that is cancelled), then the login dialog.
    int Exec();
    void slotSetupServer();
    void slotConnect();

    QComboBox* m_comboServer;
    QLineEdit *m_lineeditUsername, *m_lineeditPassword;
    QPushButton *m_buttonSetup, *m_buttonConnect, *m_buttonCancel;

protected:
    void InitDialog() override;

private:
    void FillServerCombo();
};

class CDSAdminWindowApp {
public:
    CDSAdminWindowApp();
    ~CDSAdminWindowApp();
    // 0 after a normal run or a cancelled login, 1 when the user list cannot
    // be fetched after the logon.
    int Run();
    CDSAdminDoc& Document() { return *m_doc; }

private:
    std::unique_ptr<CDSAdminDoc> m_doc;
};

// What main() runs once the QApplication and the services are there: the
// images, the application object, the login and the main window's event
// loop. The program's exit code.
int AdminApplicationMain();
