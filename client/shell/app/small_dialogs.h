// Three small dialogs: the about box (also the start-up splash, without its
// button row), the project information, and the dialog that asks for one
// unique, non-blank name. User-interface thread only.
#pragma once

#include <string>

#include <QLabel>
#include <QPixmap>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class CItemToTrack;
class CItemToTrackList;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A static text drawn without background in its parent's font.
class CTransparentText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The version line of the program: "version " and the file version.
std::string ProgramVersionLine();

// The about box (template 100).
class CAboutDlg : public CHelpDialog {
public:
    // showButtonRow clear: the splash (the OK row cut off).
    explicit CAboutDlg(bool showButtonRow, QWidget* parent = nullptr);

    std::string versionText;
    bool showButtonRow;
    // Places the button, sizes the box to the product picture and centres
    // it over the main window.
    void InitDialog();
    int DoModal();
    // The product picture the box shows.
    static QPixmap ProductBitmap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bitmap_;
    CTransparentText* version_;
    QPushButton* ok_;
};

// "Project Information" (template 289).
class CProjectInfoDialog : public CHelpDialog {
public:
    explicit CProjectInfoDialog(CDBDoc* document, QWidget* parent = nullptr);

    int DoModal();

    std::string projectName;
    std::string description;
    std::string creationDate;

private:
    CDBDoc* document_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QLineEdit* date_;
};

// "Add/Edit List Item" (template 229).
class CAddEditNameDialog : public CHelpDialog {
public:
    explicit CAddEditNameDialog(QWidget* parent = nullptr);

    // Repeats until the name is valid or the dialog is cancelled.
    int DoModal();
    // The trimmed name is unique (case-sensitive) among the list's records
    // that are not deleted and not editedItem, and not blank; false after
    // showing why.
    bool Validate();

    std::string caption;
    const CItemToTrackList* list = nullptr;
    const CItemToTrack* editedItem = nullptr;
    int maxLength = 255;
    std::string name;
    std::string prompt = "Enter a unique name for this list item.";

private:
    QLineEdit* edit_;
    QLabel* prompt_;
};
