/*
 * Applies the six Edit commands to whichever text control inside a given view has the keyboard
 * focus. Each call looks the control up afresh, tries it as each of three editor classes, and then
 * either fills in the command's state or performs the command. Other ids are refused, so that a
 * router can offer them to the next target.
 */
#include "client/shell/framework/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"

namespace ax::client {

QWidget* FocusedEditIn(const QWidget* scope) {
    QWidget* focused = QApplication::focusWidget();
    // isAncestorOf is false for scope itself, so the focused control must be a descendant; an
    // editor passed as its own scope gives null.
    if (focused == nullptr || scope == nullptr || !scope->isAncestorOf(focused)) return nullptr;
    // An editable combo box keeps the focus for its edit field.
    if (auto* combo = dynamic_cast<QComboBox*>(focused); combo != nullptr && combo->lineEdit() != nullptr)
        return combo->lineEdit();
    // A combo box without an edit field falls through to this test and gives null, as a button
    // does.
    if (dynamic_cast<QLineEdit*>(focused) != nullptr || dynamic_cast<QTextEdit*>(focused) != nullptr ||
        dynamic_cast<QPlainTextEdit*>(focused) != nullptr)
        return focused;
    return nullptr;
}

bool HandleEditCommand(const QWidget* scope, int id, CCmdUI* ui) {
    if (id != kCmdUndo && id != kCmdCut && id != kCmdCopy && id != kCmdPaste && id != kCmdClear &&
        id != kCmdSelectAll)
        return false;
    QWidget* edit = FocusedEditIn(scope);
    // The three classes don't derive from one another, so at most one of these pointers is set.
    // With all three null the flags below come out false, readOnly included, which is why the
    // states also test edit.
    auto* line = dynamic_cast<QLineEdit*>(edit);
    auto* text = dynamic_cast<QTextEdit*>(edit);
    auto* plain = dynamic_cast<QPlainTextEdit*>(edit);
    const bool readOnly = line != nullptr   ? line->isReadOnly()
                          : text != nullptr ? text->isReadOnly()
                                            : plain != nullptr && plain->isReadOnly();
    const bool hasSelection = line != nullptr   ? line->hasSelectedText()
                              : text != nullptr ? text->textCursor().hasSelection()
                                                : plain != nullptr && plain->textCursor().hasSelection();
    if (ui != nullptr) {
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        const bool canUndo = line != nullptr   ? line->isUndoAvailable()
                             : text != nullptr ? text->document()->isUndoAvailable()
                                               : plain != nullptr && plain->document()->isUndoAvailable();
        switch (id) {
            case kCmdUndo: ui->Enable(edit != nullptr && !readOnly && canUndo); break;
            case kCmdCut:
            case kCmdCopy:
            case kCmdClear: ui->Enable(edit != nullptr && hasSelection); break;
            // With only an image on the clipboard hasText is false and Paste stays disabled.
            case kCmdPaste: ui->Enable(edit != nullptr && !readOnly && clip != nullptr && clip->hasText()); break;
            case kCmdSelectAll: ui->Enable(edit != nullptr); break;
            default: break;
        }
        // True even when no editor has the focus: the command is claimed but left disabled, so
        // RouteCommand doesn't run it.
        return true;
    }
    if (edit == nullptr) return true;
    switch (id) {
        case kCmdUndo:
            if (line) line->undo();
            if (text) text->undo();
            if (plain) plain->undo();
            break;
        case kCmdCut:
            if (line) line->cut();
            if (text) text->cut();
            if (plain) plain->cut();
            break;
        case kCmdCopy:
            if (line) line->copy();
            if (text) text->copy();
            if (plain) plain->copy();
            break;
        case kCmdPaste:
            if (line) line->paste();
            if (text) text->paste();
            if (plain) plain->paste();
            break;
        case kCmdClear:
            if (line) line->del();
            // textCursor() returns a copy, but the copy edits the same document, so no
            // setTextCursor is needed for the removal.
            if (text) text->textCursor().removeSelectedText();
            if (plain) plain->textCursor().removeSelectedText();
            break;
        case kCmdSelectAll:
            if (line) line->selectAll();
            if (text) text->selectAll();
            if (plain) plain->selectAll();
            break;
        default: break;
    }
    return true;
}

}  // namespace ax::client
