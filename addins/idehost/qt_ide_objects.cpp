/*
 * Presents Qt tool bars and their actions as the command bar objects an add-in drives. A bar holds
 * shared ownership of its controls; each control makes one action as a child of the bar's tool
 * bar, and a click travels from that action through the click source to the advised sinks. Qt can
 * delete the widgets on its own, so the methods check that theirs is still there and otherwise
 * fail. Widgets are removed with deleteLater because a click on them may still be running.
 */
#include "addins/idehost/qt_ide_objects.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QToolBar>

namespace ax::addins::idehost {

int QtClickSource::Advise(ICommandBarEventsSink* sink, uint32_t* cookie) {
    if (sink == nullptr || cookie == nullptr) return kHostFailed;
    *cookie = nextCookie_++;
    sinks_[*cookie] = sink;
    return kHostOk;
}

// A cookie that was never given out, or was already returned, fails.
int QtClickSource::Unadvise(uint32_t cookie) { return sinks_.erase(cookie) == 1 ? kHostOk : kHostFailed; }

void QtClickSource::Fire(ICommandBarControl* control) {
    // A copy: a sink's command may leave the events.
    const auto sinks = sinks_;
    for (const auto& [cookie, sink] : sinks) {
        // The live map decides: a sink that an earlier sink's click removed is no longer called.
        if (sinks_.count(cookie) == 0) continue;
        // Fresh for each sink, and not read afterwards, so one sink cannot stop the next from
        // getting the click.
        bool handled = false, cancelDefault = false;
        sink->Click(control, &handled, &cancelDefault);
    }
}

QtCommandBarControl::QtCommandBarControl(QtCommandBar* bar, int32_t id) : bar_(bar), id_(id) {
    // The action belongs to the tool bar in Qt's terms but does not show yet; QtCommandBar::Add
    // puts it in place.
    action_ = new QAction(bar->ToolBar());
    // The source stays while it fires: the click may take the add-in, and
    // this control with it, away.
    QObject::connect(action_, &QAction::triggered, action_, [this, clicks = clicks_] { clicks->Fire(this); });
}

// Later: the action's own click may be what took the add-in out.
QtCommandBarControl::~QtCommandBarControl() {
    if (action_) action_->deleteLater();
}

int QtCommandBarControl::SetCaption(const std::string& caption) {
    if (!action_) return kHostFailed;
    action_->setText(QString::fromStdString(caption));
    action_->setToolTip(QString::fromStdString(caption));
    // The button is found by its caption, as a user finds it.
    if (QWidget* button = bar_->ToolBar() != nullptr ? bar_->ToolBar()->widgetForAction(action_) : nullptr)
        button->setObjectName(QString::fromStdString(caption));
    return kHostOk;
}

int QtCommandBarControl::GetCaption(std::string* caption) {
    if (!action_) return kHostFailed;
    *caption = action_->text().toStdString();
    return kHostOk;
}

int QtCommandBarControl::SetEnabled(bool enabled) {
    if (!action_) return kHostFailed;
    action_->setEnabled(enabled);
    return kHostOk;
}

int QtCommandBarControl::PasteFace() {
    // The picture comes from the clipboard, so the caller must have put it there just before. With
    // no image the button keeps its present icon.
    const QImage face = QGuiApplication::clipboard()->image();
    if (!action_ || face.isNull()) return kHostFailed;
    action_->setIcon(QIcon(QPixmap::fromImage(face)));
    return kHostOk;
}

int QtCommandBarControl::Delete() {
    if (!action_) return kHostFailed;
    bar_->Forget(this);  // the last line that may touch this object
    return kHostOk;
}

QtCommandBar::QtCommandBar(QMainWindow* window, const std::string& name, int32_t position)
    : window_(window), position_(position) {
    toolBar_ = new QToolBar(QString::fromStdString(name), window);
    toolBar_->setObjectName(QString::fromStdString(name));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(32, 32));
    // Starts hidden, and Place keeps that state; the bar appears when the add-in sets Visible.
    toolBar_->hide();
    Place();
}

QtCommandBar::~QtCommandBar() {
    // The controls go first, while the tool bar that holds their actions still exists.
    controls_.clear();
    if (toolBar_) {
        toolBar_->hide();
        toolBar_->deleteLater();
    }
}

void QtCommandBar::Place() {
    if (!toolBar_ || !window_) return;
    // Taking the bar out and giving it a new parent both hide it, so the state is saved here and
    // put back at the end.
    const bool visible = toolBar_->isVisible();
    window_->removeToolBar(toolBar_);
    if (position_ == kBarFloating) {
        // A floating bar is a tool window of its own over the main window; it
        // keeps the keyboard with the IDE, and the dialogs its buttons open
        // come over it (it does not stay on top of them).
        toolBar_->setParent(window_, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        // A bar coming from the left or right edge would otherwise stay vertical.
        toolBar_->setOrientation(Qt::Horizontal);
    } else {
        // The position is the index: 0 left, 1 top, 2 right, 3 bottom. Other docked values go to
        // the top.
        static const Qt::ToolBarArea kAreas[] = {Qt::LeftToolBarArea, Qt::TopToolBarArea, Qt::RightToolBarArea,
                                                 Qt::BottomToolBarArea};
        toolBar_->setParent(window_);
        window_->addToolBar(position_ >= 0 && position_ < 4 ? kAreas[position_] : Qt::TopToolBarArea, toolBar_);
    }
    toolBar_->setVisible(visible);
}

// The pointer handed out has no owner, so it does not keep the bar alive and must not be used
// after the bar is gone.
int QtCommandBar::GetControls(std::shared_ptr<ICommandBarControls>* controls) {
    if (!toolBar_) return kHostFailed;
    // The bar is its own control collection; the IDE keeps the bar.
    *controls = std::shared_ptr<ICommandBarControls>(std::shared_ptr<ICommandBarControls>(), this);
    return kHostOk;
}

int QtCommandBar::SetProtection(int32_t protection) {
    protection_ = protection;
    // Only the no-customize bit has an effect here: with it set the user cannot drag the bar. The
    // other bits are just stored.
    if (toolBar_) toolBar_->setMovable((protection & kBarNoCustomize) == 0);
    return kHostOk;
}

int QtCommandBar::Get(BarProperty property, int32_t* value) {
    if (!toolBar_) return kHostFailed;
    // A floating bar answers in screen coordinates with its frame, a docked one relative to the
    // main window.
    const QRect frame = position_ == kBarFloating ? toolBar_->frameGeometry() : toolBar_->geometry();
    // A hidden bar may not have been laid out yet, so its preferred size is given.
    const QSize size = toolBar_->isVisible() ? toolBar_->size() : toolBar_->sizeHint();
    switch (property) {
        case BarProperty::Position: *value = position_; break;
        case BarProperty::Top: *value = frame.top(); break;
        case BarProperty::Left: *value = frame.left(); break;
        case BarProperty::RowIndex: *value = rowIndex_; break;
        // True is -1, as in Visual Basic; Set takes any value but 0 as true.
        case BarProperty::Visible: *value = toolBar_->isVisible() ? -1 : 0; break;
        case BarProperty::Width: *value = size.width(); break;
        case BarProperty::Height: *value = size.height(); break;
    }
    return kHostOk;
}

int QtCommandBar::Set(BarProperty property, int32_t value) {
    if (!toolBar_) return kHostFailed;
    switch (property) {
        case BarProperty::Position:
            if (value < 0 || value > kBarFloating) return kHostFailed;
            position_ = value;
            Place();
            break;
        case BarProperty::Top:
            // The layout places a docked bar, so Top and Left are ignored for it, yet the call
            // still succeeds.
            if (position_ == kBarFloating) toolBar_->move(toolBar_->x(), value);
            break;
        case BarProperty::Left:
            if (position_ == kBarFloating) toolBar_->move(value, toolBar_->y());
            break;
        // Kept so that Get returns it; the bar does not move.
        case BarProperty::RowIndex: rowIndex_ = value; break;
        case BarProperty::Visible:
            toolBar_->setVisible(value != 0);
            // Buttons may have been added while the bar was hidden, so it is fitted to them once
            // shown.
            if (value != 0) toolBar_->adjustSize();
            break;
        case BarProperty::Width:
        case BarProperty::Height: return kHostFailed;  // a bar sizes itself
    }
    return kHostOk;
}

int QtCommandBar::Delete() {
    if (!toolBar_) return kHostFailed;
    controls_.clear();
    // Later: a click on one of its buttons may be what takes the bar away.
    toolBar_->hide();
    toolBar_->deleteLater();
    // From here on the bar counts as deleted: a second Delete, like the other calls that need the
    // tool bar, fails.
    toolBar_.clear();
    return kHostOk;
}

int QtCommandBar::Add(int32_t type, int32_t id, int32_t before, bool, std::shared_ptr<ICommandBarControl>* control) {
    if (!toolBar_ || type != kControlButton || control == nullptr) return kHostFailed;
    auto made = std::make_shared<QtCommandBarControl>(this, id);
    const QList<QAction*> actions = toolBar_->actions();
    // before counts from 1. With three buttons, 2 puts the new one at index 1, between the first
    // and second; 0 or 4 is outside the range and appends it.
    if (before >= 1 && before <= actions.size()) {
        toolBar_->insertAction(actions.at(before - 1), made->Action());
    } else {
        toolBar_->addAction(made->Action());
    }
    controls_.push_back(made);
    Renumber();
    *control = made;
    return kHostOk;
}

void QtCommandBar::Renumber() {
    if (!toolBar_) return;
    int position = 0;
    // Keeps each action's data equal to its place counted from 1, so it has to run after each
    // insertion or removal.
    for (QAction* action : toolBar_->actions()) action->setData(++position);
}

void QtCommandBar::Forget(QtCommandBarControl* control) {
    for (auto it = controls_.begin(); it != controls_.end(); ++it) {
        if (it->get() != control) continue;
        // The add-in may still hold the control; its action goes now.
        std::shared_ptr<QtCommandBarControl> keep = *it;
        controls_.erase(it);
        if (QAction* action = control->Action()) {
            toolBar_->removeAction(action);
            action->deleteLater();
        }
        // The erase has made the iterator invalid, so the loop must end here.
        break;
    }
    // Closes the gap: removing the second of three leaves 1 and 2.
    Renumber();
}

int QtHostWindow::GetRect(int32_t* top, int32_t* left, int32_t* width, int32_t* height) {
    if (!window_) return kHostFailed;
    // Screen coordinates, with the title bar and borders included. When the window is gone, the
    // outputs are left as they were.
    const QRect frame = window_->frameGeometry();
    *top = frame.top();
    *left = frame.left();
    *width = frame.width();
    *height = frame.height();
    return kHostOk;
}

}  // namespace ax::addins::idehost
