// Modal dialogs answered by a script, for window tests: while the script is
// started, every dialog the client shows through the widget services records
// its object name in shown_ and, once its own event loop runs, takes the next
// action of actions_; a dialog with no action left, or one an action leaves
// shown, is cancelled. A fixture inherits it beside its test base, starts the
// script in SetUp and stops it in TearDown. One thread (the GUI thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "client/shell/framework/widget_services.h"

namespace ax::testing {

class DialogScript {
protected:
    void StartDialogScript() {
        ax::client::WidgetServices::SetDialogHook([this](QDialog* dialog) {
            shown_.push_back(dialog->objectName().toStdString());
            std::function<void(QDialog*)> action;
            if (!actions_.empty()) {
                action = actions_.front();
                actions_.erase(actions_.begin());
            }
            QTimer::singleShot(0, dialog, [dialog, action] {
                if (action) action(dialog);
                if (dialog->isVisible()) dialog->reject();
            });
        });
    }
    void StopDialogScript() { ax::client::WidgetServices::SetDialogHook(nullptr); }

    std::vector<std::function<void(QDialog*)>> actions_;
    std::vector<std::string> shown_;
};

}  // namespace ax::testing
