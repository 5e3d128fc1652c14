#include "client/shell/framework/server_wait.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QShortcut>
#include <QThread>
#include <QTimer>

namespace ax::client {

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close: return true;
        default: return false;
    }
}

// A timer of the program's own work: a QTimer, or the object behind
// QTimer::singleShot with a time. Qt's widgets time their own behaviour
// (a blinking cursor, a menu's delay) on themselves.
bool IsWorkTimer(QObject* object) {
    return qobject_cast<QTimer*>(object) != nullptr ||
           qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0;
}

// The widgets an input event for this receiver acts on: the widget itself,
// or the widgets of a shortcut or an action.
std::vector<QWidget*> WidgetsOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return {widget};
    if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) {
        if (auto* widget = qobject_cast<QWidget*>(shortcut->parent())) return {widget};
        return {};
    }
    std::vector<QWidget*> widgets;
    if (auto* action = qobject_cast<QAction*>(receiver))
        for (QObject* object : action->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(object)) widgets.push_back(widget);
    return widgets;
}

class Gate : public QObject {
public:
    int depth = 0;
    QPointer<QWidget> window;
    // The top-level windows on screen when the wait began that are not
    // free: they take no input until it ends.
    std::vector<QPointer<QWidget>> blocked;
    std::function<bool(QWidget*)> free;
    struct Work {
        QPointer<QObject> context;
        bool bound = false;
        std::function<void()> run;
    };
    std::vector<Work> deferred;
    // Work for the end of the event under way, with the depth of the event
    // loops that ran when it came.
    struct EventEndWork {
        Work work;
        int loopLevel = 0;
    };
    std::vector<EventEndWork> eventEnd;
    bool watchingIdle = false;
    std::vector<std::function<void(bool)>*> listeners;

    void AtEventEnd(QObject* context, std::function<void()> run) {
        eventEnd.push_back(
            {{context, context != nullptr, std::move(run)}, QThread::currentThread()->loopLevel()});
        if (watchingIdle) return;
        // A loop that has nothing more to do has finished every event it
        // delivered: the moment it is about to sleep tells that the work of
        // its depth is due (a loop nested deeper, a box's, is not that loop;
        // the waits' own input handling never sleeps).
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
            watchingIdle = true;
        }
    }
    void OnIdle() {
        if (depth > 0 || eventEnd.empty()) return;
        const int level = QThread::currentThread()->loopLevel();
        std::vector<EventEndWork> due;
        for (auto it = eventEnd.begin(); it != eventEnd.end();) {
            // Work that came before any loop ran is due in the first.
            if (it->loopLevel == 0 || it->loopLevel >= level) {
                due.push_back(std::move(*it));
                it = eventEnd.erase(it);
            } else {
                ++it;
            }
        }
        for (EventEndWork& w : due) {
            if (w.work.bound && w.work.context == nullptr) continue;
            RunOutsideServerWaits(w.work.bound ? w.work.context.data() : nullptr, std::move(w.work.run));
        }
    }

    void Begin() {
        if (depth++ > 0) return;
        blocked.clear();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !(free && free(top))) blocked.emplace_back(top);
        qApp->installEventFilter(this);
        Tell(true);
    }
    void End() {
        if (--depth > 0) return;
        qApp->removeEventFilter(this);
        blocked.clear();
        Tell(false);
        // What waited runs from the event loop, in the order it came.
        std::vector<Work> work = std::move(deferred);
        deferred.clear();
        for (Work& w : work) {
            if (w.bound && w.context == nullptr) continue;
            RunOutsideServerWaits(w.bound ? w.context.data() : nullptr, std::move(w.run));
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) return IsWorkTimer(watched);
        if (!IsUserInput(event->type())) return false;
        const std::vector<QWidget*> widgets = WidgetsOf(watched);
        if (widgets.empty()) return false;
        return std::none_of(widgets.begin(), widgets.end(), [this](QWidget* w) { return TakesInput(w); });
    }

private:
    bool TakesInput(QWidget* widget) const {
        // The wait window and what it opened (a list it drops down).
        for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
            if (w == window) return true;
        QWidget* top = widget->window();
        return std::none_of(blocked.begin(), blocked.end(),
                            [top](const QPointer<QWidget>& b) { return b == top; });
    }
    void Tell(bool waiting) {
        const std::vector<std::function<void(bool)>*> now = listeners;
        for (std::function<void(bool)>* listener : now)
            if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
                (*listener)(waiting);
    }
};

Gate& TheGate() {
    static Gate gate;
    return gate;
}

bool HaveApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

ServerWait::ServerWait(QWidget* window) {
    if (!HaveApplication()) return;
    Gate& gate = TheGate();
    previousWindow_ = gate.window;
    gate.Begin();
    if (window != nullptr) gate.window = window;
}

ServerWait::~ServerWait() {
    if (!HaveApplication()) return;
    Gate& gate = TheGate();
    gate.window = previousWindow_;
    gate.End();
}

void ServerWait::SetWindow(QWidget* window) {
    if (HaveApplication()) TheGate().window = window;
}

void ServerWait::TakeInput() {
    if (HaveApplication()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ServerWaitIsOn() {
    return TheGate().depth > 0;
}

size_t ServerWaitHeldWork() {
    return TheGate().deferred.size();
}

void RunOutsideServerWaits(QObject* context, std::function<void()> work) {
    QObject* target = context != nullptr ? context : QCoreApplication::instance();
    if (target == nullptr || !work) return;
    const bool bound = context != nullptr;
    QMetaObject::invokeMethod(
        target,
        [guard = QPointer<QObject>(context), bound, work = std::move(work)]() mutable {
            Gate& gate = TheGate();
            if (gate.depth > 0) {
                gate.deferred.push_back({guard, bound, std::move(work)});
                return;
            }
            work();
        },
        Qt::QueuedConnection);
}

void RunWhenThisEventIsDone(QObject* context, std::function<void()> work) {
    if (QCoreApplication::instance() == nullptr || !work) return;
    TheGate().AtEventEnd(context, std::move(work));
}

void SetServerWaitFreeWindows(std::function<bool(QWidget* window)> free) {
    TheGate().free = std::move(free);
}

ServerWaitListener::ServerWaitListener(std::function<void(bool waiting)> listener)
    : listener_(std::move(listener)) {
    TheGate().listeners.push_back(&listener_);
}

ServerWaitListener::~ServerWaitListener() {
    auto& listeners = TheGate().listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), &listener_), listeners.end());
}

}  // namespace ax::client
