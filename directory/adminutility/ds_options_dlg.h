// The directory admin program's server options dialog: the log levels, the
// communication settings and the password rules of the directory server on
// three tabs, checked and sent back whole. The GUI thread only.
#pragma once

#include <memory>

#include "directory/adminutility/ds_dialog.h"

class CDSDbOptions;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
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
    QLineEdit *m_lineeditListenPort, *m_lineeditPassword, *m_lineeditConfirmPassword, *m_lineeditMinLength,
        *m_lineeditMinLetter, *m_lineeditMinNumeric, *m_lineeditMinNonAlphanumeric;
    QSpinBox *m_spinboxPasswordExpiresDays, *m_spinboxPasswordReuseDays;
    QButtonGroup* m_groupPasswordHistory;
    QRadioButton *m_radioNoRestriction, *m_radioCannotReuseEver, *m_radioCannotReuseForDays;
    QPushButton *m_buttonOk, *m_buttonCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowOptions();
    void AdjustForPlatform();

    std::unique_ptr<CDSDbOptions> m_options;
    int32_t m_platform = 1;
    int32_t m_reuseOption = 0;
};
