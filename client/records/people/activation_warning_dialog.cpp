/*
 * Turns an answer about global users into one mode number that the caller can act on. The
 * constructor's two flags fix the wording, the buttons shown and the modes those buttons stand
 * for. Each click goes through End, which stores the mode before it closes the dialog. DoModal
 * runs the dialog and settles the final mode, so ResultMode is meant to be read after DoModal
 * returns.
 */
#include "client/records/people/activation_warning_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;

CActivationWarningDialog::CActivationWarningDialog(bool mayAdminister, bool activating, QWidget* parent)
    : CHelpDialog(kTemplate, activating ? QStringLiteral("Activation Warning") : QStringLiteral("Inactivation Warning"),
                  parent),
      activating_(activating) {
    const char* verb = activating ? "activate" : "inactivate";
    if (mayAdminister)
        message_ = std::string("One or more users are global users. Do you want to ") + verb +
                   " the global users for the current database or all databases? This change will be made for all "
                   "selected global users.";
    else
        message_ = std::string("At least one selected user is a global user. You do not have security to "
                               "administer global users. Do you want to ") +
                   verb +
                   " the selected global user(s) only for the current database? This change will be made for all "
                   "selected users.";
    auto* layout = new QVBoxLayout(this);
    auto* text = Named(new QLabel(FromAnsi(message_), this), 2726);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(Named(new QLabel(this), 2725));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* current = Named(new QPushButton(QStringLiteral("Current Database"), this), kCurrentDatabase);
    auto* all = Named(new QPushButton(QStringLiteral("All Databases"), this), kAllDatabases);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    for (QPushButton* b : {ok, current, all, cancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // All four buttons are built and laid out in either case; visibility alone separates the two
    // kinds of user, so OK is never offered beside the two database buttons.
    ok->setVisible(!mayAdminister);
    current->setVisible(mayAdminister);
    all->setVisible(mayAdminister);
    // When inactivating, here is 2 and everywhere is 4; when activating they are 1 and 3. These
    // modes are separate from the control ids kCurrentDatabase (3) and kAllDatabases (4), although
    // the numbers overlap.
    const int here = activating ? 1 : 2;
    const int everywhere = activating ? 3 : 4;
    connect(ok, &QPushButton::clicked, this, [this, here] { End(here); });
    connect(current, &QPushButton::clicked, this, [this, here] { End(here); });
    connect(all, &QPushButton::clicked, this, [this, everywhere] { End(everywhere); });
    connect(cancel, &QPushButton::clicked, this, [this] { End(0); });
    resize(420, 150);
}

void CActivationWarningDialog::End(int mode) {
    mode_ = mode;
    if (mode == 0)
        reject();
    else
        accept();
}

int CActivationWarningDialog::DoModal() {
    const int result = RunModal();
    // Escape or the window's close box rejects the dialog without passing through End, so mode_
    // would keep its earlier value; the reset ties every result other than kIdOk to mode 0.
    if (result != kIdOk) mode_ = 0;
    return result == kIdOk ? kIdOk : kIdCancel;
}
