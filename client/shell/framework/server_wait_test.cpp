// The rule of a wait for a server on the user-interface thread: only the wait
// window (and windows the program leaves free, or shows meanwhile) takes
// input; the program's other windows take none but still repaint; its
// timers and the work it queued run once the wait is over.
#include "client/shell/framework/server_wait.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "client/shell/framework/widget_services.h"
#include "testing/qt/user_input.h"

namespace {

using namespace ax::client;

// A top-level window with one button; it counts its clicks, its shortcut's
// presses and its paints.
class Window : public QWidget {
public:
    explicit Window(const char* name) {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
        connect(action, &QAction::triggered, this, [this] { ++shortcuts; });
        addAction(action);
        resize(200, 100);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    void Click() { ax::testing::ClickOnScreen(button); }
    void PressShortcut() { QTest::keySequence(windowHandle(), QKeySequence(QStringLiteral("Ctrl+G"))); }

    QPushButton* button;
    int clicks = 0;
    int shortcuts = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class ServerWaitTest : public ::testing::Test {
protected:
    void TearDown() override { SetServerWaitFreeWindows({}); }
    // Handles what waits now, outside any wait.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(ServerWaitTest, OnlyTheWaitWindowTakesInputAndQueuedWorkAndTimersRunAfterTheWait) {
    Window program("program");
    QTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    std::vector<int> order;
    {
        ServerWait wait;
        timer.start(0);
        RunOutsideServerWaits(&program, [&] { order.push_back(1); });
        RunOutsideServerWaits(nullptr, [&] { order.push_back(2); });
        auto window = std::make_unique<Window>("wait");
        wait.SetWindow(window.get());
        program.Click();
        program.PressShortcut();
        window->Click();
        const int paintsBefore = program.paints;
        program.update();
        for (int i = 0; i < 5; ++i) wait.TakeInput();
        EXPECT_EQ(program.clicks, 0) << "the program's window took a click";
        EXPECT_EQ(program.shortcuts, 0) << "the program's shortcut ran";
        EXPECT_EQ(window->clicks, 1) << "the wait window's button is pressed";
        EXPECT_GT(program.paints, paintsBefore) << "the program's window repaints";
        EXPECT_EQ(fired, 0) << "a timer ran inside the wait";
        EXPECT_TRUE(order.empty());
        EXPECT_TRUE(ServerWaitIsOn());
    }
    EXPECT_FALSE(ServerWaitIsOn());
    Settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2})) << "queued work runs after the wait, in order";
    EXPECT_EQ(fired, 1);
    program.Click();
    Settle();
    EXPECT_EQ(program.clicks, 1) << "after the wait the window takes input again";
}

// The windows the program leaves free (an IDE around the add-in) and those
// shown during the wait take input; work queued for a context that went
// meanwhile never runs.
TEST_F(ServerWaitTest, FreeWindowsAndWindowsShownDuringTheWaitTakeInput) {
    Window ide("ide");
    Window addIn("addin");
    SetServerWaitFreeWindows([&ide](QWidget* w) { return w == &ide; });
    bool ranForGone = false;
    {
        ServerWait wait;
        Window later("later");
        auto gone = std::make_unique<QObject>();
        RunOutsideServerWaits(gone.get(), [&] { ranForGone = true; });
        wait.TakeInput();
        gone.reset();
        ide.Click();
        addIn.Click();
        later.Click();
        wait.TakeInput();
        EXPECT_EQ(ide.clicks, 1);
        EXPECT_EQ(addIn.clicks, 0);
        EXPECT_EQ(later.clicks, 1);
    }
    Settle();
    EXPECT_FALSE(ranForGone);
}

// A wait inside a wait joins it: the listeners hear of one wait, and the
// outer wait window takes input again once the inner one ended.
TEST_F(ServerWaitTest, ANestedWaitJoinsTheOuterOne) {
    std::vector<bool> heard;
    ServerWaitListener listener([&](bool waiting) { heard.push_back(waiting); });
    Window outerWindow("outer");
    {
        ServerWait outer(&outerWindow);
        {
            Window innerWindow("inner");
            ServerWait inner(&innerWindow);
            outerWindow.Click();
            inner.TakeInput();
            EXPECT_EQ(outerWindow.clicks, 0);
        }
        outerWindow.Click();
        outer.TakeInput();
        EXPECT_EQ(outerWindow.clicks, 1);
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// Work for the end of the event under way runs neither in a loop nested in
// its handling (a box it shows) nor inside a wait, but once the handler is
// done; and not at all once its context went.
TEST_F(ServerWaitTest, WorkForTheEndOfTheEventRunsOnceItsHandlerIsDone) {
    auto owner = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::vector<std::string> log;
    // The program's own loop, which ends once the work ran (or a minute passed).
    QEventLoop program;
    QMetaObject::invokeMethod(
        owner.get(),
        [&] {
            RunWhenThisEventIsDone(owner.get(), [&] {
                log.push_back("work");
                program.quit();
            });
            RunWhenThisEventIsDone(gone.get(), [&] { log.push_back("work of the gone"); });
            {
                ServerWait wait;
                for (int i = 0; i < 3; ++i) wait.TakeInput();
            }
            QEventLoop box;
            int passes = 0;
            std::function<void()> pass = [&] {
                log.push_back("box");
                if (++passes == 3)
                    box.quit();
                else
                    QMetaObject::invokeMethod(owner.get(), pass, Qt::QueuedConnection);
            };
            QMetaObject::invokeMethod(owner.get(), pass, Qt::QueuedConnection);
            box.exec();
            gone.reset();
            log.push_back("handled");
        },
        Qt::QueuedConnection);
    QTimer::singleShot(60000, &program, &QEventLoop::quit);
    program.exec();
    EXPECT_EQ(log, (std::vector<std::string>{"box", "box", "box", "handled", "work"}));
}

// A worker that asks the user-interface thread to show something while a
// wait is on is answered after the wait (it blocks until then).
TEST_F(ServerWaitTest, AWorkersCallToTheInterfaceThreadWaitsForTheEndOfTheWait) {
    std::atomic<bool> ran{false};
    std::atomic<bool> asked{false};
    std::thread worker;
    {
        ServerWait wait;
        worker = std::thread([&] {
            asked = true;
            RunOnUserInterfaceThread([&] { ran = true; });
        });
        while (!asked) std::this_thread::yield();
        // The call arrives and is held: the worker stays blocked.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            wait.TakeInput();
            return ServerWaitHeldWork() == 1;
        }));
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return ran.load();
    }));
    worker.join();
}

}  // namespace
