// The dialog that converts one older project database that the server's
// list does not name: the old database's folder, the name of the new
// database's folder below the server's "AXServDb/AXDbs/", and, for a
// logged-in administrator, whether the converted database joins the
// server's list and under which description. Each conversion runs in its
// progress dialog; a finished one empties the fields for the next, a failed
// one leaves them as typed. The GUI thread only.
#pragma once

#include <string>

#include <QDialog>

class CAXDbConversionApp;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CConvertingDBDlg : public QDialog {
public:
    CConvertingDBDlg(bool loggedIn, QWidget* parent);
    // InitDialog, then the modal loop; its result.
    int Run();

    void slotBrowse() { BrowseForSource(); }
    void slotConvert();
    void slotAddDbToServerCheckboxChange();
    void ResetFields();

    bool isLoggedIn;
    bool hasRunConversion = false;

    QLabel* m_textStaticConvertFrom;
    QLineEdit* m_lineEditConvertFrom;
    QPushButton* m_pushBrowse;
    QLabel* textLabel7;
    QLineEdit* m_lineEditConvertTo;
    QCheckBox* m_checkAddDbToServer;
    QLabel* m_textDBNameLabel;
    QLineEdit* m_lineDBName;
    QPushButton* m_pushOK;
    QPushButton* m_pushCancel;

protected:
    void InitDialog();
    virtual void SetFormatTexts() = 0;
    virtual void ConvertDatabase(const QString& source, const QString& subdirectory) = 0;
    virtual void BrowseForSource() = 0;
};

// Project databases of the older formats (a folder of ".AXT" tables).
class CConvertingProDBDlg : public CConvertingDBDlg {
public:
    CConvertingProDBDlg(CAXDbConversionApp& app, QWidget* parent);

protected:
    void SetFormatTexts() override;
    void ConvertDatabase(const QString& source, const QString& subdirectory) override;
    void BrowseForSource() override;

private:
    CAXDbConversionApp& m_app;
};
