// CAXEdit: the client's one-line edit with the anchoring mix-in and an
// optional number filter. As a number edit (decimal or integer, with or
// without a sign) it takes a typed character or a pasted text only when the
// text it would then hold still passes the number check; a refused character
// or paste is dropped silently. Keys that type nothing (backspace, delete,
// cursor keys, shortcuts) are never filtered.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QClipboard>
#include <QLineEdit>

class QAction;
class QMenu;

#include "client/shell/controls/ax_location.h"

class CAXEdit : public QLineEdit, public CAXLocation {
public:
    static constexpr int32_t kAnyText = 0;
    static constexpr int32_t kDecimal = 1;
    static constexpr int32_t kInteger = 2;

    explicit CAXEdit(QWidget* parent = nullptr);

    // Stores the kind and the sign flag, then empties the text when
    // clearText is set or when the present text fails the new kind's check.
    void SetInputKind(int32_t kind, bool signAllowed, bool clearText);
    int32_t GetInputKind() const { return m_inputKind; }
    bool IsSignAllowed() const { return m_signAllowed != 0; }

    // The number check (the text is trimmed of blanks at both ends first).
    // Kind 0 passes every text. An integer has only digits and at most one
    // sign, at the front, when signs are allowed. A decimal has digits, at
    // most one ".", at most one exponent letter ("e" or "E", never first nor
    // before the "."), and signs only at the front or right after the
    // exponent letter.
    static bool IsValidNumberText(const std::string& text, int32_t kind, bool signAllowed);
    bool PassesCheck(const QString& text) const;

    // The paste of the control's number filter: the clipboard's text
    // replaces the selection when the result passes the check; nothing
    // happens otherwise (an empty or missing clipboard inserts nothing).
    void PasteChecked(QClipboard::Mode mode = QClipboard::Clipboard);
    // The edit's context menu (the caller owns it); a number edit's Paste
    // item pastes through the filter.
    QMenu* CreateContextMenu();
    // The Paste item of an edit's standard context menu; null when none.
    static QAction* FindPasteAction(QMenu* menu);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The text after the selection (or at the cursor) is replaced by insert.
    QString WouldBeText(const QString& insert) const;

private:
    int32_t m_inputKind = kAnyText;
    int32_t m_signAllowed = 0;
};
