/*
 * Gives modal dialogs their common behaviour: the constructor names and titles the dialog,
 * RunModal translates Qt's result codes into the client's ids, and both F1 and the Help button end
 * in ShowHelp. The topic is asked for at each request, so an override of HelpTopic can follow the
 * dialog's state.
 */
#include "client/shell/framework/help_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>

#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/client_services.h"

CHelpDialog::CHelpDialog(int templateId, const QString& caption, QWidget* parent)
    : QDialog(parent != nullptr ? parent : static_cast<QWidget*>(ax::client::GetMainFrame())) {
    setObjectName(ax::client::ControlName(templateId));
    setWindowTitle(caption);
}

void CHelpDialog::ShowHelp() const {
    const std::string topic = HelpTopic();
    if (!topic.empty()) ax::client::ClientServices().help->ShowTopic(topic);
}

int CHelpDialog::RunModal() {
    const int result = ax::client::ExecDialog(this);
    // Qt's Rejected is 0, so the raw result cannot stand for Cancel; codes other than these two,
    // as passed to done(), go through unchanged.
    if (result == QDialog::Accepted) return ax::client::kIdOk;
    if (result == QDialog::Rejected) return ax::client::kIdCancel;
    return result;
}

void CHelpDialog::AddOkCancelHelpRow(QBoxLayout* layout) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = ax::client::Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = ax::client::Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    auto* help = ax::client::Named(new QPushButton(QStringLiteral("Help"), this), 9);
    // Enter presses OK unless another button has the focus.
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
}

void CHelpDialog::keyPressEvent(QKeyEvent* event) {
    // F1 is accepted here so that it does not travel on to the parent widget, even when the topic
    // is empty.
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
