/*
 * Gives the program's dialogs their shared window setup, modal run and F1 help, and wraps the
 * client's message, text and button helpers. A dialog is built by its constructor first; Run()
 * then calls the virtual InitDialog and only after that enters the modal loop, so an override
 * works on a complete derived object.
 */
#include "directory/adminutility/ds_dialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"

CDSDialog::CDSDialog(CDSAdminDoc* doc, QWidget* parent, const char* caption) : QDialog(parent), m_doc(doc) {
    setWindowTitle(QString::fromLatin1(caption));
    setObjectName(QString::fromLatin1(caption));
    setModal(true);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int CDSDialog::Run() {
    InitDialog();
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

void CDSDialog::keyPressEvent(QKeyEvent* event) {
    // F1 counts as handled even with no help page or no document, so it does not travel on to the
    // parent widget. Other keys go to QDialog, which handles Escape and Enter.
    if (event->key() == Qt::Key_F1) {
        if (!m_helpPage.empty() && m_doc != nullptr) m_doc->ShowHelpPage(m_helpPage);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int ShowBox(const std::string& caption, const std::string& text, uint32_t type) {
    return ax::client::ShowCaptionedMessage(caption, text, type);
}

void ShowError(const std::string& caption, const std::string& text) {
    ShowBox(caption, text, ax::client::kMbOk | ax::client::kMbIconError);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    return Named(new QPushButton(QString::fromLatin1(text), parent), name);
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* widget : widgets) row->addWidget(widget);
    return row;
}

std::string TextOf(const QLineEdit* edit) {
    return ax::client::ToAnsi(edit->text());
}

QString QText(const std::string& text) {
    return ax::client::FromAnsi(text);
}
