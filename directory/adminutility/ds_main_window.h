// The directory admin program's main window: three large buttons and a menu
// bar that open the global users window, the server log and the server
// options, the XML dialogs, help and the About box; the actions a
// user-administration-only administrator may not use are disabled. Closing
// it warns a full administrator while the communication password or the
// Administrator's password is empty. The GUI thread only.
#pragma once

#include <memory>

#include <QMainWindow>

#include "directory/adminutility/ds_actions.h"

class CDSAdminDoc;
class QLabel;
class QPushButton;

class CDSAdminUtilityWin : public QMainWindow, public CDSMainActionReceiver {
public:
    explicit CDSAdminUtilityWin(CDSAdminDoc* doc);
    ~CDSAdminUtilityWin() override;

    void slotactionExit() override;
    void slotactionUsers() override;
    void slotactionServerLog() override;
    void slotactionServerOptions() override;
    void slotactionXMLImport() override;
    void slotactionXMLExport() override;
    void slotactionHelpSettings() override;
    void slotactionContents() override;
    void slotactionHelpAbout() override;
    // The default-password warnings of a full administrator (run at close).
    void CheckDefaultPasswords();

    CDSMainActions* Actions() const { return m_actions; }
    QPushButton *m_buttonUsers, *m_buttonServerOptions, *m_buttonServerLog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitWindow();

    CDSAdminDoc* m_doc;
    std::unique_ptr<CDSGUIPopupMenu> m_menus;
    CDSMainActions* m_actions = nullptr;
    bool m_statusBar = true;
};
