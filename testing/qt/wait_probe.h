// What a window test looks at inside a program's wait for the server's
// answer (client/shell/framework/server_wait.h): another window of the
// program with a button, a timer of the program and work it queues. Armed,
// the probe's steps run at the ticks of the next wait of the connection for
// an answer: at the first the timer starts and the work is queued, at the
// second the probe counts what of them ran and clicks the button as the
// window system delivers a click, then `look` runs (the user's hand in the
// wait window). One thread (the GUI thread).
#pragma once

#include <functional>

#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "client/shell/framework/server_wait.h"
#include "foundation/protocol/ax_backend_server.h"
#include "testing/qt/user_input.h"

namespace ax::testing {

class WaitProbe {
public:
    WaitProbe(std::function<CAXBackendServer*()> connection, std::function<void()> look)
        : connection_(std::move(connection)), look_(std::move(look)) {
        button_ = new QPushButton(QStringLiteral("Go"), &program_);
        QObject::connect(button_, &QPushButton::clicked, [this] { ++programClicks; });
        program_.show();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++fired; });
    }

    // The steps wait for the next wait for an answer from now on.
    void Arm() {
        QMetaObject::invokeMethod(
            &steps_, [this] { Step(); }, Qt::QueuedConnection);
    }

    // Clicks the other window took; timeouts of the timer and runs of the
    // queued work so far; how many of these had run when the probe looked
    // inside the wait (-1: it never looked).
    int programClicks = 0;
    int fired = 0;
    int queued = 0;
    int ranInside = -1;

private:
    void Step() {
        CAXBackendServer* connection = connection_();
        const bool waiting = connection != nullptr && connection->IsWaiting() &&
                             connection->GetWaitKind() == CAXBackendServer::kWaitAnswer;
        if (!waiting || ++ticks_ == 1) {
            if (waiting) {
                timer_.start(0);
                ax::client::RunOutsideServerWaits(&steps_, [this] { ++queued; });
            }
            Arm();
            return;
        }
        ranInside = fired + queued;
        ClickOnScreen(button_);
        look_();
    }

    std::function<CAXBackendServer*()> connection_;
    std::function<void()> look_;
    QWidget program_;
    QPushButton* button_ = nullptr;
    QTimer timer_;
    QObject steps_;
    int ticks_ = 0;
};

}  // namespace ax::testing
