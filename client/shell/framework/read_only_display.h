// Read-only displays: edit widgets whose text the user may read, select and
// copy but not change, drawn in a colour of the caller's choosing (a
// dialog's own background) so that they read like labels. Shared by the
// directory admin program and the conversion tool. The GUI thread only.
#pragma once

#include <QColor>

class QLineEdit;
class QPlainTextEdit;

// Makes the edit read-only and paints its background in the colour, so
// that it reads like a label whose text can still be selected and copied;
// with clickFocus, a click gives it the focus and Tab passes it by.
void MakeReadOnlyDisplay(QLineEdit* edit, const QColor& colour, bool clickFocus);
void MakeReadOnlyDisplay(QPlainTextEdit* edit, const QColor& colour, bool clickFocus);
