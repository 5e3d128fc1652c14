// The directory admin program's XML dialogs: export of the directory's
// users to a file of the administrator's machine, validation or import of a
// chosen file by the directory server with a progress window, and the list
// of the server's warnings and errors, which can be saved as text. The GUI
// thread only.
#pragma once

#include <string>

#include "directory/adminutility/ds_dialog.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;

class CDSXMLExportDlg : public CDSDialog {
public:
    CDSXMLExportDlg(CDSAdminDoc* doc, QWidget* parent);
    // Asks for the file and exports to it; closes whatever happened.
    void accept() override;

    QCheckBox* m_checkEncrpyPasswd;
    QPushButton *m_buttonExport, *m_buttonCancel;
};

class CDSXMLImportDlg : public CDSDialog {
public:
    CDSXMLImportDlg(CDSAdminDoc* doc, QWidget* parent);
    ~CDSXMLImportDlg() override;
    // Imports the chosen file, then closes.
    void accept() override;
    void slotBrowse();
    void slotValidate();
    // A progress text of the import: "12 of 40 KB" moves the bar, any other
    // text becomes the window's label.
    void ImportProgress(const std::string& text);

    QLabel* m_labelFile;
    QPushButton *m_buttonBrowse, *m_buttonValidate, *m_buttonImport, *m_buttonCancel;
    QProgressDialog* m_progress;

private:
    std::string m_path;
};

class CDSXMLImportErrorDlg : public CDSDialog {
public:
    CDSXMLImportErrorDlg(CDSAdminDoc* doc, const std::string& text, QWidget* parent);
    // Save As: writes the text to a chosen file and closes.
    void accept() override;

    QPlainTextEdit* m_textErrors;
    QPushButton *m_buttonSaveAs, *m_buttonClose;
};

// The path with the extension (".xml", ".txt") added when the filter of
// that extension was chosen and the name does not end in it (case ignored).
std::string WithExtension(const std::string& path, const std::string& extension, bool filterChosen);
