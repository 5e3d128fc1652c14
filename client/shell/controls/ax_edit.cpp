#include "client/shell/controls/ax_edit.h"

#include <algorithm>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include "client/shell/services/ansi_text.h"

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

CAXEdit::CAXEdit(QWidget* parent) : QLineEdit(parent) {}

bool CAXEdit::IsValidNumberText(const std::string& raw, int32_t kind, bool signAllowed) {
    if (kind != kDecimal && kind != kInteger) return true;
    const std::string text = Trimmed(raw);
    const char* set = kind == kInteger ? "0123456789" : "0123456789.eE";
    int signs = 0;
    int firstSign = -1;
    int secondSign = -1;
    int dots = 0;
    int firstDot = -1;
    int exponents = 0;
    int firstExponent = -1;
    int invalid = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int at = static_cast<int>(i);
        if (c == '+' || c == '-') {
            if (signs == 0) firstSign = at;
            if (signs == 1) secondSign = at;
            ++signs;
        } else if (c == '.') {
            if (dots == 0) firstDot = at;
            ++dots;
        } else if (c == 'e' || c == 'E') {
            if (exponents == 0) firstExponent = at;
            ++exponents;
        }
        const bool valid = (c != 0 && std::strchr(set, c) != nullptr) || (signAllowed && (c == '-' || c == '+'));
        if (!valid) ++invalid;
    }
    if (kind == kInteger) {
        if (invalid > 0 || dots > 0 || exponents > 0) return false;
        return signs == 0 || (signs == 1 && firstSign == 0 && signAllowed);
    }
    if (invalid > 0 || dots > 1 || exponents > 1) return false;
    if (exponents == 1) {
        if (firstExponent == 0) return false;
        if (dots == 1 && firstExponent < firstDot) return false;
    }
    if (signs > 2) return false;
    if (signs == 1) {
        if (!signAllowed) return false;
        if (firstSign != 0 && !(exponents == 1 && firstExponent == firstSign - 1)) return false;
    }
    if (signs == 2) {
        if (firstSign != 0 || exponents != 1 || secondSign != firstExponent + 1) return false;
    }
    return true;
}

bool CAXEdit::PassesCheck(const QString& text) const {
    return IsValidNumberText(ax::client::ToAnsi(text), m_inputKind, m_signAllowed != 0);
}

void CAXEdit::SetInputKind(int32_t kind, bool signAllowed, bool clearText) {
    m_inputKind = kind;
    m_signAllowed = signAllowed ? 1 : 0;
    // A dropped text would pass no filter; number edits take none.
    setAcceptDrops(kind == kAnyText);
    if (clearText || (!text().isEmpty() && !PassesCheck(text()))) clear();
}

QString CAXEdit::WouldBeText(const QString& insert) const {
    const QString present = text();
    int start = cursorPosition();
    int length = 0;
    if (hasSelectedText()) {
        start = selectionStart();
        length = static_cast<int>(selectedText().size());
    }
    return present.left(start) + insert + present.mid(start + length);
}

void CAXEdit::PasteChecked(QClipboard::Mode mode) {
    if (isReadOnly()) return;
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData(mode) : nullptr;
    if (data == nullptr || !data->hasText()) return;
    const QString pasted = data->text();
    if (m_inputKind != kAnyText && !PassesCheck(WouldBeText(pasted))) return;
    insert(pasted);
}

void CAXEdit::keyPressEvent(QKeyEvent* event) {
    if (m_inputKind == kAnyText) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteChecked();
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    if (printable && !PassesCheck(WouldBeText(typed))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CAXEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (m_inputKind != kAnyText && !event->commitString().isEmpty() &&
        !PassesCheck(WouldBeText(event->commitString()))) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

QAction* CAXEdit::FindPasteAction(QMenu* menu) {
    if (menu == nullptr) return nullptr;
    // The standard menu names its items only by their texts; the Paste item
    // is the one that shows the paste shortcut.
    const QString shortcut =
        QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions())
        if (!shortcut.isEmpty() && action->text().endsWith(shortcut)) return action;
    return nullptr;
}

QMenu* CAXEdit::CreateContextMenu() {
    QMenu* menu = createStandardContextMenu();
    if (m_inputKind == kAnyText) return menu;
    if (QAction* paste = FindPasteAction(menu)) {
        QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
        QObject::connect(paste, &QAction::triggered, this, [this] { PasteChecked(); });
    }
    return menu;
}

void CAXEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void CAXEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection on this desktop; filter it too.
    if (m_inputKind != kAnyText && event->button() == Qt::MiddleButton) {
        PasteChecked(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
