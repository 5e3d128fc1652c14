/*
 * Builds the named buttons, questions and text conversions that dialogs share; the buttons are
 * children of the given parent, which deletes them.
 */
#include "adminutility/admin_widgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>

#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_string.h"

namespace ax::admin {

using namespace ax::client;

QPushButton* CommandButton(QWidget* parent, int id, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), id);
    // Push buttons in a QDialog are auto-default and would take Enter when focused; this leaves it
    // to the button set as default.
    button->setAutoDefault(false);
    return button;
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog, int okId, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = Named(new QPushButton(QStringLiteral("OK"), dialog), okId);
    (*ok)->setDefault(true);
    // The role makes the box emit accepted, which nothing here connects, so OK closes the dialog
    // only through the caller's handler.
    buttons->addButton(*ok, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = CommandButton(dialog, 2, QStringLiteral("Cancel"));
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

bool AskYesNo(const std::string& question) {
    return ShowMessage(question, kMbYesNo | kMbIconQuestion) == kIdYes;
}

void KeepSizeAsSmallest(QDialog* dialog) {
    // A pending layout is worked out first, so adjustSize measures the finished contents.
    if (dialog->layout() != nullptr) dialog->layout()->activate();
    dialog->adjustSize();
    dialog->setMinimumSize(dialog->size());
}

std::string Bytes(const CAXString& text) {
    // With the length given, the copy does not stop at a zero byte.
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

QString Text(const CAXString& text) {
    return FromAnsi(Bytes(text));
}

QString Text(const std::string& text) {
    return FromAnsi(text);
}

}  // namespace ax::admin
