/*
 * Each helper steps in at one point and leaves the rest to Qt. A greyed row answers only the text
 * colour query itself, the text edit puts typed keys and pastes to CanInsert before the base class
 * sees them, and the validator judges the whole text it is handed. The cursor class works on the
 * application's stack of override cursors, so its count of Set calls must match what its
 * destructor takes off.
 */
#include "directory/adminutility/ds_widgets.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>

#include "client/shell/services/client_services.h"

// ---------------------------------------------------------------- list rows

CNVListViewItem::CNVListViewItem(QTreeWidget* view, const QStringList& texts) : QTreeWidgetItem(view, texts) {}

void CNVListViewItem::SetGreyed(bool greyed) {
    if (greyed == m_greyed) return;
    m_greyed = greyed;
    // Asks the view to paint the row again.
    emitDataChanged();
}

// Grey overrides the colour in every column while the flag is set; a row that is not greyed falls
// back to whatever the item itself stores.
QVariant CNVListViewItem::data(int column, int role) const {
    if (role == Qt::ForegroundRole && m_greyed) return QColor(Qt::gray);
    return QTreeWidgetItem::data(column, role);
}

// ---------------------------------------------------------------- text edit

CNVTextEdit::CNVTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

// All or nothing: text is never cut to fit. With a limit of 255, 250 characters present and 10 of
// them selected, 15 more fit, because 250 + 15 - 10 = 255.
bool CNVTextEdit::CanInsert(const QString& text) const {
    if (m_maxLength < 0) return true;
    const int64_t now = toPlainText().size();
    const int64_t added = text.size();
    if (m_maxLength >= now + added) return true;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return false;
    return m_maxLength >= now + added - (cursor.selectionEnd() - cursor.selectionStart());
}

void CNVTextEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool typing = text.size() == 1 && (text[0].unicode() >= 32 && text[0].unicode() <= 127);
    const bool breakOrTab = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                            event->key() == Qt::Key_Tab;
    // Return, Enter and Tab count as one character, whatever text the key event carries. Keys with
    // no text, such as the arrows, skip the check and still work in a full edit.
    if ((typing || breakOrTab) && !CanInsert(breakOrTab ? QStringLiteral("x") : text)) {
        ax::client::ClientServices().sounds->PlayWarning();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CNVTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText() && !CanInsert(source->text())) {
        ax::client::ClientServices().sounds->PlayWarning();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

// ---------------------------------------------------------------- validators

CNVLineEditValidator::CNVLineEditValidator(QObject* parent, int32_t characterClass, int32_t maxLength,
                                           const char* name)
    : QValidator(parent), m_class(characterClass), m_maxLength(maxLength) {
    if (name != nullptr) setObjectName(QString::fromLatin1(name));
}

// Never answers Intermediate, so a line edit refuses the offending change outright. Empty text is
// acceptable in every class, since the loop has nothing to test.
QValidator::State CNVLineEditValidator::validate(QString& text, int&) const {
    if (m_maxLength != -1 && text.size() > m_maxLength) return Invalid;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        bool passes = true;
        switch (m_class) {
            case kLettersAndDigits: passes = letter || digit; break;
            case kDigits: passes = digit; break;
            case kLetters: passes = letter; break;
            case kNotForbidden: passes = !m_forbidden.contains(c); break;
            default: break;
        }
        if (!passes) return Invalid;
    }
    return Acceptable;
}

// ---------------------------------------------------------------- widths and cursors

void FitWidgetWidth(QWidget* widget, bool allItems) {
    if (widget == nullptr || widget->width() <= 0 || widget->sizeHint().width() <= 0) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen != nullptr ? screen->availableGeometry().width() : 0;
    // Without a screen the width is taken as 500, so the minimum set below is at most 490.
    const int widest = std::max(available, 500);
    const QFontMetrics metrics(widget->font());
    auto textWidth = [&](const QString& text) { return metrics.boundingRect(text + QLatin1Char('x')).width(); };
    int needed = 1;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        needed = textWidth(edit->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        needed = 1;
        if (allItems) {
            for (int i = 0; i < combo->count(); ++i) needed = std::max(needed, textWidth(combo->itemText(i)));
        } else {
            needed = textWidth(combo->currentText());
        }
        if (!combo->itemIcon(combo->currentIndex()).isNull()) needed += combo->iconSize().width();
        needed += 20;
    }
    // The size hint is the lower bound and the widget's own maximum the upper one. The widget is
    // only ever widened, by raising its minimum width.
    needed = std::min(std::max(needed, widget->sizeHint().width()), widget->maximumWidth());
    if (widget->width() < needed) widget->setMinimumWidth(std::min(needed, widest - 10));
}

CNVChangeCursor::~CNVChangeCursor() {
    // Override cursors stack, so two Set calls need two restores before the earlier cursor shows
    // again.
    for (; m_count > 0; --m_count) QApplication::restoreOverrideCursor();
}

void CNVChangeCursor::Set(Qt::CursorShape shape) {
    ++m_count;
    QApplication::setOverrideCursor(QCursor(shape));
}
