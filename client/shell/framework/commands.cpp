/*
 * Builds menu actions from a command id and a text of the form label, tab, shortcut, and reads the
 * id and the label back. The id travels as the action's data, so an item can be found by id
 * whatever its text is changed to later.
 */
#include "client/shell/framework/commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "client/shell/framework/frame_access.h"

namespace ax::client {

QString ControlName(int id) {
    return QString::number(id);
}

// Only InsertCommand connects its action to RouteCommand; an action made here runs nothing by
// itself.
QAction* AddCommand(QMenu* menu, int id, const QString& text) {
    // "Label\tCtrl+F": the part after the tab is the shortcut.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    QAction* action = menu->addAction(tab >= 0 ? text.left(tab) : text);
    action->setData(id);
    if (tab >= 0) action->setShortcut(QKeySequence(text.mid(tab + 1)));
    return action;
}

QAction* InsertCommand(QMenu* menu, QAction* before, int id, const QString& text) {
    auto* action = new QAction(menu);
    if (id == 0) {
        action->setSeparator(true);
    } else {
        action->setData(id);
        SetCommandText(action, text);
        // The action is also the connection's context object, so the connection ends with it.
        QObject::connect(action, &QAction::triggered, action, [id] { RouteCommand(id); });
    }
    menu->insertAction(before, action);
    return action;
}

void SetCommandText(QAction* action, const QString& text) {
    if (action == nullptr) return;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    action->setText(tab >= 0 ? text.left(tab) : text);
    if (tab >= 0) action->setShortcut(QKeySequence(text.mid(tab + 1)));
}

int CommandOf(const QAction* action) {
    if (action == nullptr) return 0;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

QAction* FindCommandAction(const QMenu* menu, int id) {
    if (menu == nullptr) return nullptr;
    // Items without an id read as 0, so a search for 0 finds the first separator or untagged item.
    for (QAction* action : menu->actions())
        if (CommandOf(action) == id) return action;
    return nullptr;
}

QString MenuLabel(const QString& text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? text.left(tab) : text;
}

}  // namespace ax::client
