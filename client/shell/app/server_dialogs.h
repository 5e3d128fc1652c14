// The server connection dialogs over the saved server list
// (client/shell/document/server_entry.h): the connection dialog that picks
// the server to connect to, the setup dialog that adds, edits, deletes and
// reorders entries, and the add/edit dialog of one entry.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CServerEntryList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Add Ambrix Pro Server" (mode 0), "Edit Ambrix Pro Server" (1, the name
// fixed), "Add/Edit Ambrix Pro Server" (2).
class CAddEditServer : public CHelpDialog {
public:
    explicit CAddEditServer(int mode = 2, QWidget* parent = nullptr);

    // Shows the dialog until its fields pass their checks or it is cancelled.
    int DoModal();
    std::string HelpTopic() const override;

    int mode;
    std::string name;
    std::string address;
    uint32_t port = 99;

private:
    // The checks of OK in field order; false after showing the first failure.
    bool CheckFields();

    QLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* port_;
};

// "Setup Server Configurations".
class CAddEditServerDialog : public CHelpDialog {
public:
    explicit CAddEditServerDialog(CServerEntryList* list, QWidget* parent = nullptr);

    // 3 without a list.
    int DoModal();
    std::string HelpTopic() const override;

    void OnUp();
    void OnDown();
    void OnDelete();
    void OnAdd();
    void OnEdit();
    void UpdateButtons();
    // The selected row; -1 for none.
    int SelectedRow() const;

private:
    void Fill();
    void SelectRow(int row);

    CServerEntryList* list_;
    bool helpMode_ = false;
    QListWidget* entries_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* delete_;
    QPushButton* edit_;
};

// "Server Connection".
class CServerConnectDialog : public CHelpDialog {
public:
    explicit CServerConnectDialog(CServerEntryList* list, QWidget* parent = nullptr);

    // 3 without a list; kIdOk with chosenIndex set; kIdCancel.
    int DoModal();

    bool offerToAdd = false;
    bool showAlwaysBox = true;
    int chosenIndex = -1;
    bool alwaysConnect = false;

private:
    void Fill();
    void OnConnect();

    CServerEntryList* list_;
    QComboBox* servers_;
    QCheckBox* always_;
};
