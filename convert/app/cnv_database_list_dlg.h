// The conversion tool's main window: the project databases of the server
// database's list (AXDBS) that still need converting, with their formats,
// the folder of the user directory database that databases older than 6.0
// need, and the two ways to convert: the selected databases in place, or an
// older database the server does not list. Without a login only the second
// way and Close work. The GUI thread only.
#pragma once

#include <string>

#include <QDialog>

class CAXDbConversionApp;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CMainDatabaseListDlg : public QDialog {
public:
    CMainDatabaseListDlg(CAXDbConversionApp& app, QWidget* parent);
    // InitDialog, then the modal loop; its result.
    int Run();

    void PopulateListbox();
    void UpdateControls();
    void slotItemchangedDatabaseList() { UpdateControls(); }
    void slotConvertSelectedAXProDB();
    void slotConvertAXProDB();
    void slotBrowse();

    bool hasPre6Databases = false;

    QGroupBox* groupBox2;
    QLabel* m_textConvertFromServerDbLbl;
    QTreeWidget* m_listDatabaseList;
    QLabel* m_textDirectoryServerDb;
    QLineEdit* m_lineDirectoryServerDb;
    QPushButton* m_pushBrowse;
    QPushButton* m_pushConvertFromServerDb;
    QGroupBox* groupBox1;
    QLabel* m_textConvertOtherDbLbl;
    QPushButton* m_pushConvertAXPro;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();

private:
    CAXDbConversionApp& m_app;
};
