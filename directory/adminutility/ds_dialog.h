// The base of the directory admin program's dialogs: the document, the
// help page F1 opens (none: F1 does nothing), Run() that prepares the dialog
// and runs it modally through the client's dialog services (so that tests
// answer it), and the program's message boxes under their own captions.
// The GUI thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <QDialog>

#include "client/shell/services/client_services.h"

class CDSAdminDoc;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

class CDSDialog : public QDialog {
public:
    // The caption is also the object name tests find the dialog by.
    CDSDialog(CDSAdminDoc* doc, QWidget* parent, const char* caption);

    // InitDialog, then the modal loop; Accepted (1) or Rejected (0).
    int Run();

protected:
    virtual void InitDialog() {}
    void keyPressEvent(QKeyEvent* event) override;
    void SetHelpPage(const char* page) { m_helpPage = page != nullptr ? page : ""; }

    CDSAdminDoc* m_doc;

private:
    std::string m_helpPage;
};

// A message box with the caption; the answer (ax::client::kIdOk, ...).
int ShowBox(const std::string& caption, const std::string& text, uint32_t type);
// The critical-icon box with one OK button that reports an error.
void ShowError(const std::string& caption, const std::string& text);

// The widget under the object name tests and the form know it by.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A push button of that object name and text.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text);
// A row of widgets at the right of a stretch (OK and Cancel below a dialog).
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> widgets);

// The texts of widgets as the program's 8-bit texts, and back.
std::string TextOf(const QLineEdit* edit);
QString QText(const std::string& text);
