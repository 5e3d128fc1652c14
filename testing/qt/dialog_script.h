// Modal dialogs answered by a script, for window tests. DialogScript: while the script is
// started, every dialog the client shows through the widget services records
// its object name in shown_ and, once its own event loop runs, takes the next
// action of actions_; a dialog with no action left, or one an action leaves
// shown, is cancelled (unless the action handed its end to AnswerLater). A fixture inherits it beside its test base, starts the
// script in SetUp and stops it in TearDown. One thread (the GUI thread).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "client/shell/framework/widget_services.h"

namespace ax::testing {

// The dialog property that tells a script not to cancel a dialog its action
// left shown: the action handed its end to AnswerLater.
inline constexpr const char* kAnsweredLater = "axScriptAnswersLater";

// For a script's action whose dialog works on after it showed (a run sent
// from its event loop, taking its events while it waits): then runs once
// ready says so, from the dialog's own event loop, and the dialog is
// cancelled after it if still shown. The action returns at once, so the work
// it waits for never waits for it.
inline void AnswerLater(QDialog* dialog, std::function<bool()> ready, std::function<void()> then) {
    dialog->setProperty(kAnsweredLater, true);
    if (!ready()) {
        QTimer::singleShot(5, dialog, [dialog, ready = std::move(ready), then = std::move(then)]() mutable {
            AnswerLater(dialog, std::move(ready), std::move(then));
        });
        return;
    }
    then();
    if (dialog->isVisible()) dialog->reject();
}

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
                if (dialog->isVisible() && !dialog->property(kAnsweredLater).toBool()) dialog->reject();
            });
        });
    }
    void StopDialogScript() { ax::client::WidgetServices::SetDialogHook(nullptr); }

    std::vector<std::function<void(QDialog*)>> actions_;
    std::vector<std::string> shown_;
};

// The strict form, for tests that know each dialog to come: every shown
// dialog records its object name in shown_ and must be the next one given to
// Expect (else the test fails and the dialog is cancelled); once its own
// event loop runs, that entry's action answers it, and a dialog the action
// leaves shown (a failed expectation) is cancelled, unless it handed its end
// to AnswerLater.
class ExpectedDialogs {
protected:
    using Action = std::function<void(QDialog*)>;

    void StartExpectedDialogs() {
        ax::client::WidgetServices::SetDialogHook([this](QDialog* dialog) {
            shown_.push_back(dialog->objectName().toStdString());
            if (script_.empty()) {
                ADD_FAILURE() << "an unexpected dialog " << shown_.back();
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
                return;
            }
            const std::string name = script_.front().first;
            const Action action = std::move(script_.front().second);
            script_.pop_front();
            EXPECT_EQ(shown_.back(), name);
            QTimer::singleShot(0, dialog, [dialog, action] {
                action(dialog);
                if (dialog->isVisible() && !dialog->property(kAnsweredLater).toBool()) dialog->reject();
            });
        });
    }
    void StopExpectedDialogs() { ax::client::WidgetServices::SetDialogHook(nullptr); }

    // The next dialog must be the one of this object name; the action answers it.
    void Expect(const char* name, Action action) { script_.emplace_back(name, std::move(action)); }

    std::deque<std::pair<std::string, Action>> script_;
    std::vector<std::string> shown_;
};

// For a modal dialog that runs its own exec() without the services' hook
// (the HTML preview dialog): once a visible top-level dialog of that object
// name shows, action answers it, and a dialog the action leaves shown is
// rejected. Checked on each turn of the event loop until then.
inline void AnswerWhenShown(const char* objectName, std::function<void(QDialog*)> action) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name = QString::fromLatin1(objectName), action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != name) continue;
            timer->stop();
            timer->deleteLater();
            action(dialog);
            if (dialog->isVisible()) dialog->reject();
            return;
        }
    });
    timer->start();
}

}  // namespace ax::testing
