/*
 * Builds the button row that record views put under their tabs, and finds a tab page by the
 * control name derived from its template number.
 */
#include "client/records/people/record_view_parts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"

namespace ax::client {

QHBoxLayout* RecordButtonRow(QWidget* view) {
    auto* buttons = new QHBoxLayout();
    for (int id : {kCtlPrevious, kCtlNext}) {
        auto* b = Named(new QPushButton(id == kCtlPrevious ? QStringLiteral("<") : QStringLiteral(">"), view), id);
        b->setFixedWidth(36);
        // Keeps Enter from pressing Previous or Next when the view sits in a dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* lockedBy = Named(new QPushButton(QStringLiteral("Locked By?"), view), kCtlLockedBy);
    // Starts hidden, so it appears only after an explicit show.
    lockedBy->hide();
    buttons->addWidget(lockedBy);
    buttons->addWidget(Named(new QPushButton(QStringLiteral("Cancel"), view), kCtlCancelClose));
    buttons->addWidget(Named(new QPushButton(QStringLiteral("OK"), view), kCtlOkAdd));
    return buttons;
}

QWidget* TabPage(const QTabWidget* tabs, int templateId) {
    // The null test sits in the loop condition, so a null tab control ends in the null result.
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == ControlName(templateId)) return tabs->widget(i);
    return nullptr;
}

}  // namespace ax::client
