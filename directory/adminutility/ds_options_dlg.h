// The directory admin program's server options dialog: the log levels, the
// communication settings and the password rules of the directory server on
// three tabs, checked and sent back whole. Its number fields (the port, the
// four minimum counts and the two day counts) are the client's number boxes:
// what is typed stays as typed, and OK refuses a text that is no number of
// its field, naming the field, before anything is sent. The GUI thread only.
#pragma once

#include <memory>

#include "directory/adminutility/ds_dialog.h"

class CAXEdit;
class CAXSpinButtonCtrl;
class CDSDbOptions;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class CDSServerOptionsDlg : public CDSDialog {
public:
    // Fetches the options; page 0 Log, 1 Server, 2 Passwords is shown first.
    CDSServerOptionsDlg(QWidget* parent, CDSAdminDoc* doc, int page);
    ~CDSServerOptionsDlg() override;
    void accept() override;
    void slotPasswordHistoryClicked(int id);

    QTabWidget* m_tabOptions;
    QComboBox *m_comboServerLogLevel, *m_comboNTLogLevel;
    QLabel* m_labelNTLog;
    QCheckBox *m_checkboxWriteAllLog, *m_checkboxLogWarning, *m_checkboxEncrypt, *m_checkboxCannotSame,
        *m_checkboxCannotContain;
    QLineEdit *m_lineeditPassword, *m_lineeditConfirmPassword;
    CAXEdit *m_lineeditListenPort, *m_lineeditMinLength, *m_lineeditMinLetter, *m_lineeditMinNumeric,
        *m_lineeditMinNonAlphanumeric;
    CAXSpinButtonCtrl *m_spinboxPasswordExpiresDays, *m_spinboxPasswordReuseDays;
    QButtonGroup* m_groupPasswordHistory;
    QRadioButton *m_radioNoRestriction, *m_radioCannotReuseEver, *m_radioCannotReuseForDays;
    QPushButton *m_buttonOk, *m_buttonCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowOptions();
    // The first number field whose text is no number of it is refused: its
    // page comes to the front, a message names it, and it takes the focus
    // with its text selected. True when every number field reads.
    bool CheckNumberFields();
    void AdjustForPlatform();

    std::unique_ptr<CDSDbOptions> m_options;
    int32_t m_platform = 1;
    int32_t m_reuseOption = 0;
};
