// The directory admin program's help settings: the path of a web browser
// and the folder of the help pages, kept in the program's registry key by
// the main window's Help Settings action. The GUI thread only.
#pragma once

#include <string>

#include "directory/adminutility/ds_dialog.h"

class QPushButton;

class CDSHelpSettingsDlg : public CDSDialog {
public:
    CDSHelpSettingsDlg(const std::string& browser, const std::string& helpFolder, CDSAdminDoc* doc, QWidget* parent);
    // Refuses an empty field with "Input not completed.".
    void accept() override;
    void slotBrowserPath();
    void slotHelpDir();
    std::string GetBrowserPath() const;
    std::string GetHelpDirectory() const;

    QLineEdit *m_peditBrowserPath, *m_peditHelpDir;
    QPushButton *m_ppushBrowserPath, *m_ppushHelpDir, *m_ppushOk, *m_ppushCancel;
};
