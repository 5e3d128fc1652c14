// The dialogs that decide how one project database's global users join the
// user directory during its conversion: the list of conflicts with the
// directory's users (each resolved in its own dialog: edit the project
// user's login and names, merge into the directory user under a merge
// action, or, for a last name/e-mail conflict, accept it as is) with the
// merge action of the exact matches; and, without conflicts but with exact
// matches, the merge action alone, which may hold for every later database
// of the run. A resolution never lets two users of the database, or a new
// directory user and an existing one, end with one login name. Cancelling a
// list dialog cancels the database's conversion. The GUI thread only.
#pragma once

#include <cstdint>

#include <QDialog>

#include "convert/user_merge.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The conflicts of one database; the manager's items are its rows.
class CUserConflictResolutionDlg : public QDialog {
public:
    // manager: its list already built; output receives the directory users to store.
    CUserConflictResolutionDlg(CNVUserConflictManager& manager, CNVUserList& output, QWidget* parent);
    // 1 when the users were merged, 0 when cancelled or the merge failed.
    int Run();

    void slotResolve();
    void slotDoubleClickUserConflictList(QTreeWidgetItem* row);
    void slotItemchangedUserConflictList();
    void slotContinue();
    void slotCancel() { reject(); }
    // Logs the cancellation into the conversion notes, then rejects.
    void reject() override;

    // The merge action chosen for the exact matches at Continue.
    int32_t m_mergeAction = kMergeFillEmptyDirectoryFields;

    QLabel* m_textDescription;
    QTreeWidget* m_listUserConflictList;
    QPushButton* m_pushResolve;
    QLabel* m_textMergeAction;
    QComboBox* m_comboMergeAction;
    QPushButton* m_pushContinue;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();

private:
    void FillList();
    CNVUserConflictItem* ItemOf(QTreeWidgetItem* row) const;

    CNVUserConflictManager& m_manager;
    CNVUserList& m_output;
    bool m_connected = false;
};

// One conflict: the matched directory user beside the three resolutions.
class CResolveConflictDlg : public QDialog {
public:
    explicit CResolveConflictDlg(CNVUserConflictManager& manager);
    // False (the dialog is not to be shown) without the item, its users or the directory users.
    bool SetConflict(CNVUserConflictItem* item, CNVUserList* directoryUsers);
    // 1 when OK stored a resolution in the item, 0 when cancelled.
    int Run();

    void slotOK();
    void slotClickEditUser();
    void slotClickMergeUser();
    void slotClickAcceptUser();
    void slotReset();

    QLabel* textLabel4;
    QLineEdit* m_textUsername;
    QLineEdit* m_textFirstName;
    QLineEdit* m_textLastName;
    QLineEdit* m_textEmailAddress;
    QLabel* textLabel13;
    QRadioButton* m_radioEditUserInformation;
    QLineEdit* m_lineUsername;
    QLineEdit* m_lineFirstName;
    QLineEdit* m_lineLastName;
    QLabel* textLabel1;
    QPushButton* m_pushReset;
    QRadioButton* m_radioAcceptUserInformation;
    QRadioButton* m_radioMergeUserInformation;
    QComboBox* m_comboMergeAction;
    QPushButton* m_pushOK;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();

private:
    // Whether the entered login and names keep clear of the directory's and
    // the database's other users; otherwise the box and the focus.
    bool EditedValuesAreFree(const QString& login, const QString& first, const QString& last);

    CNVUserConflictManager& m_manager;
    CNVUserConflictItem* m_item = nullptr;
    CNVUserList* m_directoryUsers = nullptr;
    bool m_connected = false;
};

// The merge action of a database without conflicts but with exact matches.
class CSelectMergeActionDlg : public QDialog {
public:
    explicit CSelectMergeActionDlg(QWidget* parent);
    int Run();

    void slotContinue();
    void slotCancel() { reject(); }
    void reject() override;

    int32_t m_mergeAction = kMergeFillEmptyDirectoryFields;
    uint8_t m_applyToAll = 0;

    QLabel* textLabel1;
    QLabel* m_textMergeAction;
    QComboBox* m_comboMergeAction;
    QCheckBox* checkBox1;
    QLabel* textLabel2;
    QPushButton* m_pushContinue;
    QPushButton* m_pushCancel;
};
