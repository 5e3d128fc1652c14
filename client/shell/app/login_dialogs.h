// The dialogs between the user and the database: the log-in dialog (one
// database of the connected server; or silently with the last user, this
// run's password and the last database), the set-password dialog (old,
// new, new again) and the lock dialog that says who holds a lock.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAXBackendServer;
class CAXDropdownData;
class CAXLookup;
class CDBDoc;
class CGeneralPrefs;
class CRecordLock;
class CUser;
class QComboBox;
class QLabel;
class QLineEdit;

// "Login" (template 132).
class CLoginDialog : public CHelpDialog {
public:
    explicit CLoginDialog(QWidget* parent = nullptr);
    ~CLoginDialog() override;

    // kIdOk when a database was opened (the document is then in document),
    // kIdCancel when the user gave up or cancelled a demanded password
    // change, 3 without a database list, with an empty one, without a
    // connection or without preferences.
    int DoModal();
    // One log-on with the dialog's user name, password and database name.
    bool Logon();
    // The dialog of a resumption after a lost connection: userName and
    // databaseName shown and fixed, the password to be typed (the document
    // logs on with it). kIdOk with password, kIdCancel when the user cancelled.
    int AskPasswordToResume();

    CGeneralPrefs* prefs = nullptr;
    bool automatic = false;
    const CAXDropdownData* databaseList = nullptr;
    CAXBackendServer* connection = nullptr;
    std::unique_ptr<CDBDoc> document;
    bool passwordChangeCancelled = false;
    std::string userName;
    std::string password;
    std::string databaseName;

private:
    void InitDialog();
    // The data exchange of OK; false (the dialog stays) for a blank user name.
    bool TakeFields();

    QComboBox* databases_;
    QLineEdit* user_;
    QLineEdit* password_;
};

// "Set Password" (template 136).
class CSetPasswordDialog : public CHelpDialog {
public:
    explicit CSetPasswordDialog(CDBDoc* document, QWidget* parent = nullptr);

    // Fetches the user's record for editing, runs the steps, saves the new
    // password on OK (the record is unlocked when the save fails or on
    // Cancel). kIdOk when the new password was saved.
    int DoModal();
    // One press of OK: the step's check and the next prompt.
    void OnOk();

    int step = 0;
    std::string oldPassword;
    std::string newPassword;

private:
    void SetPrompt(const char* text);
    // Before the verified password is taken: the connection is checked (a
    // server restarted unnoticed is found and the session made again), and a
    // lock that went with an old session is taken again. False, after saying
    // why, when the password cannot be saved now: the dialog stays.
    bool MaySave();

    CDBDoc* document_;
    QLabel* prompt_;
    QLineEdit* edit_;
    // The document's count of resumed sessions when the lock was last taken.
    uint32_t resumed_ = 0;
};

// "Locked by" (template 356).
class CLockedDlg : public CHelpDialog {
public:
    CLockedDlg(CAXLookup* lookup, const CRecordLock& lock, int32_t currentUser, QWidget* parent = nullptr);

    int DoModal();
    // The table text of a lock kind ("auto-assignment rules" ...); empty for a single record.
    static std::string TableText(int32_t kind);
    // The explanation with the table text and the project's labels; empty without a table text.
    std::string Explanation() const { return explanation_; }

private:
    std::string explanation_;
};
