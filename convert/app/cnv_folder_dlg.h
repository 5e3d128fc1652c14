// The dialog that asks for the folder of the user directory database: a
// folder field that starts with the remembered folder, Browse, OK and
// Cancel. OK trims the text (and one trailing period), refuses an empty one,
// makes a missing folder (one level) and hands the folder to the subclass:
// the server database upgrade creates the directory database there, the
// conversion of an older project database only takes the folder. Every
// confirmed folder becomes the remembered one. The GUI thread only.
#pragma once

#include <string>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CSelectDSDbDirDlg : public QDialog {
public:
    // remembered: the tool's remembered folder, read at the start and set
    // by a confirmed folder.
    CSelectDSDbDirDlg(QString& remembered, QWidget* parent);
    // InitDialog, then the modal loop; 1 when accepted, 0 when cancelled.
    int Run();

    void slotBrowse();
    void slotOK();
    // False (with the boxes) when the folder neither exists nor can be made.
    bool CreateFolderIfMissing(const QString& folder);

    QLabel* textLabel1;
    QLineEdit* m_lineDSDbDir;
    QPushButton* m_pushBrowse;
    QPushButton* m_pushOK;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();
    // The trimmed folder; false after the box when it is empty or cannot be made.
    bool PrepareFolder(QString& folder);
    virtual void UseFolder(const QString& text) = 0;

    QString& m_remembered;
    // The directory database run finished without an error line.
    bool m_convertedCleanly = false;
};

// For the upgrade of the server database: OK creates or fills the directory
// database in the folder through its progress dialog and is accepted only
// when that run logged no error.
class CSelectDSDbDirServerDbDlg : public CSelectDSDbDirDlg {
public:
    using CSelectDSDbDirDlg::CSelectDSDbDirDlg;

protected:
    void UseFolder(const QString& text) override;
};

// For a project conversion that needs the directory database: OK takes the folder.
class CSelectDSDbDirAXDbDlg : public CSelectDSDbDirDlg {
public:
    using CSelectDSDbDirDlg::CSelectDSDbDirDlg;
    // The folder chosen (after the dialog was accepted).
    std::string m_chosenFolder;

protected:
    void UseFolder(const QString& text) override;
};
