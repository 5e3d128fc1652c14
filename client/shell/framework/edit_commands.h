// The Edit menu's commands (Undo, Cut, Copy, Paste, Delete, Select All) on
// the edit control that has the focus inside a view, with their states:
// Undo and Paste need an editable control (Undo something to undo, Paste
// text on the clipboard), Cut, Copy and Delete a selection.
// User-interface thread only.
#pragma once

class QWidget;

namespace ax::client {

class CCmdUI;

// The focused QLineEdit, QTextEdit or QPlainTextEdit inside scope (for an
// editable combo box, its edit field); null when none.
QWidget* FocusedEditIn(const QWidget* scope);
// Runs (ui null) or states (ui set) an Edit command; false for any other id.
bool HandleEditCommand(const QWidget* scope, int id, CCmdUI* ui);

}  // namespace ax::client
