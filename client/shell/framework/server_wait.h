// The rule of every wait for a server on the user-interface thread: while a
// request (or a connect) waits, the only user work that runs is the wait
// window's own (its Cancel, repainting, moving and resizing windows) and what
// happens in windows the program leaves free (an IDE's own windows around
// the add-in); everything else of the program waits until the answer or the
// cancel:
// - input to the program's other windows (those on screen when the wait
//   began) is dropped, as a modal window drops it: keys, clicks, the wheel,
//   shortcuts, context menus, drops and a close;
// - the timeouts of QTimer objects (and of QTimer::singleShot with a time)
//   are held: such a timer fires again once the wait is over;
// - work posted with RunOutsideServerWaits runs after the wait, in order.
// A program takes its user's input during a wait only through
// ServerWait::TakeInput, so that no queued work of its own (a preview, a
// timer, another command) opens a window or sends a request inside the
// wait. Work a program queues itself runs through RunOutsideServerWaits,
// never through a queued connection or QTimer::singleShot(0, ...).
// Thread rule: the user-interface thread only, except RunOutsideServerWaits
// (any thread).
#pragma once

#include <cstddef>
#include <functional>

#include <QPointer>
#include <QWidget>

class QObject;

namespace ax::client {

// One wait of the user-interface thread for a server. A wait made while
// another is on joins it (the window of the inner one takes input until it
// ends). Without a QApplication it does nothing.
class ServerWait {
public:
    // window: the wait window, whose input is taken (may be null, and set later).
    explicit ServerWait(QWidget* window = nullptr);
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    void SetWindow(QWidget* window);
    // Handles the events that wait now under the rule, and returns.
    void TakeInput();

private:
    QPointer<QWidget> previousWindow_;
};

// Whether a wait is on now.
bool ServerWaitIsOn();
// How many pieces of queued work wait for the end of the wait now.
size_t ServerWaitHeldWork();

// Runs work on the user-interface thread from its event loop, once no wait
// is on: soon, or after the wait that is on. With a context, nothing runs
// once the context is gone.
void RunOutsideServerWaits(QObject* context, std::function<void()> work);

// Runs work once the event being handled now is done and its event loop has
// nothing more to do: never in a loop nested in the work under way (a
// message box it shows) nor inside a wait for a server, so that it comes
// after that work has dealt with the server's answer or its failure. Work
// asked for before any event loop runs is due in the first one. With a
// context, nothing runs once the context is gone.
void RunWhenThisEventIsDone(QObject* context, std::function<void()> work);

// The windows a program leaves free to take input during its waits: a test
// of a top-level window (the add-in: the IDE's own windows). Empty (the
// default): only the wait window and windows shown during the wait.
void SetServerWaitFreeWindows(std::function<bool(QWidget* window)> free);

// Told when a wait begins (true) and when it ends (false), while the object
// lives: a host that shut its own windows for a command opens them again
// for the wait.
class ServerWaitListener {
public:
    explicit ServerWaitListener(std::function<void(bool waiting)> listener);
    ~ServerWaitListener();
    ServerWaitListener(const ServerWaitListener&) = delete;
    ServerWaitListener& operator=(const ServerWaitListener&) = delete;

private:
    std::function<void(bool)> listener_;
};

}  // namespace ax::client
