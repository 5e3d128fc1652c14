// The directory admin program's dialogs of saved server connections: the
// setup dialog (add, edit, delete, reorder, find), the edit dialog of one
// connection, and the discovery dialog that lists the directory servers
// that answer on the network. The GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "directory/adminutility/ds_actions.h"
#include "directory/adminutility/ds_dialog.h"

class QLabel;
class CAXEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CDSPopupMenu;

// One directory server that answered a discovery query.
struct CDSFoundDirectoryServer {
    std::string address;
    int32_t port = 0;
};
using CDSFoundDirectoryServerList = std::vector<CDSFoundDirectoryServer>;

class CDSSetupServerDlg : public CDSDialog, public CDSSetupServerActionReceiver {
public:
    CDSSetupServerDlg(CDSAdminDoc* doc, QWidget* parent);
    ~CDSSetupServerDlg() override;

    void slotAddServer() override;
    void slotEditServer() override;
    void slotDeleteServer() override;
    void slotMoveUpServer() override;
    void slotMoveDownServer() override;
    void slotFindServers();
    void slotChangeSelection() { UpdateControls(); }
    // Accepted while at least one connection is saved, else Rejected.
    void slotClose();

    QListWidget* m_listServers;
    QPushButton *m_buttonUp, *m_buttonDown, *m_buttonAdd, *m_buttonEdit, *m_buttonDelete, *m_buttonFind,
        *m_buttonClose;
    CDSSetupServerActions* m_actions = nullptr;

protected:
    void InitDialog() override;

private:
    void FillServerList();
    void Select(int row);
    void UpdateControls();
    std::unique_ptr<CDSPopupMenu> m_menu;
};

class CDSEditServerDlg : public CDSDialog {
public:
    // position: 0 adds a connection, else the 1-based position of the one to
    // edit. row (optional): a discovery row (0 address, 1 port, 2 name) whose
    // address and port are taken and which gets the name written back.
    CDSEditServerDlg(CDSAdminDoc* doc, int32_t position, QWidget* parent,
                     const CDSFoundDirectoryServerList* found = nullptr, QTreeWidgetItem* row = nullptr);
    void accept() override;

    QLineEdit *m_lineeditName, *m_lineeditAddress;
    // The client's number box: the port as typed, read whole from 1 to 65535.
    CAXEdit* m_lineeditPort;
    QPushButton *m_buttonOk, *m_buttonCancel;

protected:
    void InitDialog() override;

private:
    bool IsNameInUse(const std::string& name) const;
    int32_t m_position;
    QTreeWidgetItem* m_row;
};

class CDSAvailableServersDlg : public CDSDialog {
public:
    CDSAvailableServersDlg(CDSAdminDoc* doc, QWidget* parent);
    void slotAddEditServer();
    void slotSelectionChanged();

    QTreeWidget* m_listviewServers;
    QPushButton *m_buttonAdd, *m_buttonClose;

protected:
    // Asks the network (a wait of at least the quiet time after the last
    // answer) and lists the answers.
    void InitDialog() override;

private:
    void FillList();
    std::unique_ptr<CDSFoundDirectoryServerList> m_found;
};
