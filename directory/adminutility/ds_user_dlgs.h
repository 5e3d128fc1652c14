// The directory admin program's global users window (one row per user or
// customer: view, add, edit, delete, activate and inactivate) and the edit
// user dialog that shows, adds or changes one user. Every change goes to the
// directory server at once and the list is fetched again. Passwords never
// come from the server: a user's password edits hold the server's marker
// for "unchanged" (or nothing when the password is empty) until a new one
// is typed. The GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "directory/adminutility/ds_actions.h"
#include "directory/adminutility/ds_dialog.h"

class CDSPopupMenu;
class CNVTextEdit;
class CNVUser;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CDSUserViewDlg : public CDSDialog, public CDSUserActionReceiver {
public:
    enum Column { kName, kUsername, kKind, kAccess, kStatus };
    // Fetches the users and fills the list.
    CDSUserViewDlg(CDSAdminDoc* doc, QWidget* parent);
    ~CDSUserViewDlg() override;

    void slotViewUser() override;
    void slotAddUser() override;
    void slotEditUser() override;
    void slotDeleteUser() override;
    void slotInactivateUser() override;
    void slotListSelectionChanged() { UpdateControls(); }
    void slotDoubleClickSelectedUser(QTreeWidgetItem* row);

    QTreeWidget* m_listviewUsers;
    QPushButton *m_buttonView, *m_buttonAdd, *m_buttonEdit, *m_buttonDelete, *m_buttonInactivate, *m_buttonClose;
    CDSUserActions* m_actions = nullptr;

protected:
    // Sorts the list by its sort column before the modal loop.
    void InitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillUserList();
    void UpdateControls();
    void SelectUsersByName(const std::vector<std::string>& names);
    QTreeWidgetItem* FirstSelected() const;
    // Whether this administrator may only manage users and the user has full access.
    bool IsProtected(const std::string& loginName) const;
    std::unique_ptr<CDSPopupMenu> m_menu;
};

class CDSEditUserDlg : public CDSDialog {
public:
    enum Mode { kView = 0, kAdd = 1, kEdit = 2 };
    CDSEditUserDlg(CDSAdminDoc* doc, const std::string& loginName, int mode, QWidget* parent);
    ~CDSEditUserDlg() override;
    // Checks the input (and a changed password against the rules), sends
    // the whole record and closes; otherwise says why and stays open.
    void accept() override;
    void slotCheckboxActiveToggled(bool on);
    // The login name of the dialog's record; empty when there is none.
    std::string GetUsername() const;
    static const char* GetCaption(int mode);

    QTabWidget* m_tabEditUser;
    QWidget *m_pageInfo, *m_pageAddress, *m_pageEmailPhone, *m_pageNotes, *m_pageSecurity;
    QLineEdit *m_lineeditFirstName, *m_lineeditLastName, *m_lineeditUsername, *m_lineeditPassword,
        *m_lineeditConfirmPassword, *m_lineeditCompany, *m_lineeditPhoneNumber1, *m_lineeditPhoneNumber2,
        *m_lineeditEmailAddress;
    QCheckBox *m_checkboxChangePassword, *m_checkboxActive;
    QRadioButton *m_radioUser, *m_radioCustomer, *m_radioCannotLogin, *m_radioManageGlobalUser, *m_radioManageAll;
    QComboBox *m_comboPhoneType1, *m_comboPhoneType2, *m_comboEmailType;
    CNVTextEdit *m_texteditAddress, *m_texteditNotes;
    QPushButton *m_buttonOk, *m_buttonCancel;

protected:
    void InitDialog() override;

private:
    bool IsOwnRecord() const;
    void FillUserInfoPage();
    void FillAddressPage();
    void FillEmailPhonePage();
    void FillSecurityPage();
    // The record from the controls; the first problem's text, empty when none.
    std::string CheckAndBuild();

    int m_mode;
    std::unique_ptr<CNVUser> m_user;
    std::string m_passwordOnOpening;
};
