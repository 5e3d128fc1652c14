/*
 * Turns line and plain-text edits into label-like displays through one template, as the two Qt
 * classes share no base with setReadOnly.
 */
#include "client/shell/framework/read_only_display.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

namespace {

template <class Edit>
void MakeDisplay(Edit* edit, const QColor& colour, bool clickFocus) {
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    // All three groups are set, so the colour stays when the window loses focus or the edit is
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Window, colour);
    }
    edit->setPalette(palette);
    if (clickFocus) edit->setFocusPolicy(Qt::ClickFocus);
}

}  // namespace

void MakeReadOnlyDisplay(QLineEdit* edit, const QColor& colour, bool clickFocus) {
    MakeDisplay(edit, colour, clickFocus);
}

void MakeReadOnlyDisplay(QPlainTextEdit* edit, const QColor& colour, bool clickFocus) {
    MakeDisplay(edit, colour, clickFocus);
}
