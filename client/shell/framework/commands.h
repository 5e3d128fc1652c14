// Command routing of the client's windows: every menu item, tool-bar button
// and accelerator carries a command id; the frame offers each command (and
// each request to update its state) to the active window, its views, the
// frame, the global command handler and the application, in that order,
// until one handles it. And the naming rule of controls: a control's id is
// its object name, so that code and tests find it by id.
// User-interface thread only.
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QObject;

namespace ax::client {

// The state a command-update handler gives a command.
class CCmdUI {
public:
    explicit CCmdUI(int id) : id_(id) {}
    int GetId() const { return id_; }
    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(bool on) { checked_ = on; }
    void SetText(const QString& text) { text_ = text; }
    bool IsEnabled() const { return enabled_; }
    bool IsChecked() const { return checked_; }
    const std::optional<QString>& GetText() const { return text_; }
    // The item's own text with its term tokens, which the frame gives before
    // it asks (UpdateMenuItemText replaces the tokens of it).
    void SetMenuTemplate(const QString& text) { template_ = text; }
    const QString& GetMenuTemplate() const { return template_; }

private:
    int id_;
    QString template_;
    bool enabled_ = false;
    bool checked_ = false;
    std::optional<QString> text_;
};

// A command target: OnCmdMsg with ui null runs the command, with ui set
// fills in its state. True when this target handled it.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual bool OnCmdMsg(int id, CCmdUI* ui) { return false; }
};

// The object name of a control id ("1035").
QString ControlName(int id);
// The child widget of that id (searched recursively); null when none is
// there or it is not a T.
// (dynamic_cast, so that classes without Qt's meta object are found too).
template <class T = QWidget>
T* FindControl(const QObject* parent, int id) {
    if (parent == nullptr) return nullptr;
    for (QObject* child : parent->findChildren<QObject*>(ControlName(id)))
        if (T* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}
// Every descendant of parent that is a T (dynamic_cast), in Qt's order.
template <class T>
QList<T*> ChildrenOf(const QObject* parent) {
    QList<T*> out;
    if (parent == nullptr) return out;
    for (QObject* child : parent->findChildren<QObject*>())
        if (T* found = dynamic_cast<T*>(child)) out.append(found);
    return out;
}
// Gives the widget the object name of the id and returns it.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
}

// A menu action of a command: its text, its id kept as the action's data.
QAction* AddCommand(QMenu* menu, int id, const QString& text);
// A menu item a window puts into the frame's menu while it is active: the
// id as its data, its text (see SetCommandText), inserted before another
// item (null: at the end); choosing it, or its shortcut, runs the command
// through the frame's routing (RouteCommand, frame_access.h). Id 0 makes a
// separator.
QAction* InsertCommand(QMenu* menu, QAction* before, int id, const QString& text = {});
// Gives the item the text's label; a text with a tab ("&Edit Defect...\tCtrl+E")
// also gives it the shortcut after the tab, one without leaves its shortcut.
void SetCommandText(QAction* action, const QString& text);
// The command id of an action; 0 for an action without one.
int CommandOf(const QAction* action);
// The action of a command id in the menu (not in its sub menus); null when none.
QAction* FindCommandAction(const QMenu* menu, int id);
// Where a menu item's tab starts its accelerator text ("&Find %DFUP_L%\tCtrl+F").
QString MenuLabel(const QString& text);

}  // namespace ax::client
