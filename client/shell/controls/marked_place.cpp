/*
 * Swaps a placeholder child for a finished control, which takes over the placeholder's place in
 * the dialog.
 */
#include "client/shell/controls/marked_place.h"

#include <QString>
#include <QWidget>

bool TakeMarkedPlace(QWidget* parent, int id, QWidget* control) {
    if (parent == nullptr || control == nullptr) return false;
    QWidget* mark = nullptr;
    for (QWidget* child : parent->findChildren<QWidget*>(QString::number(id)))
        if (child != control) {
            mark = child;
            break;
        }
    if (mark == nullptr) return false;
    QWidget* host = mark->parentWidget();
    const QRect place = mark->geometry();
    const QFont font = mark->font();
    // Host, geometry and font are read before this, since the delete ends the widget they come
    // from.
    delete mark;
    control->setParent(host);
    control->setObjectName(QString::number(id));
    control->setGeometry(place);
    control->setFont(font);
    return true;
}
