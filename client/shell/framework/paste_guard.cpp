/*
 * Swallows the key, mouse and drag events that would make a Qt text control insert data without
 * any format. One filter sees the events of the whole application; eventFilter narrows them to
 * text fields or their viewports and then asks HasInsertableData. Returning true ends the event
 * there, false lets it go on as usual.
 */
#include "client/shell/framework/paste_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ax::client {

namespace {

// A field that takes the paste keys and drops itself.
bool IsTextField(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) != nullptr || qobject_cast<const QTextEdit*>(object) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(object) != nullptr;
}

// The viewport of a text control, which gets its mouse and drag events.
bool IsTextViewport(const QObject* object) {
    // An object without a parent gives null here; qobject_cast passes the null on, so both tests
    // fail and the answer is false.
    const QObject* parent = object->parent();
    if (const auto* text = qobject_cast<const QTextEdit*>(parent)) return text->viewport() == object;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(parent)) return plain->viewport() == object;
    return false;
}

}  // namespace

bool HasInsertableData(const QMimeData* data) {
    return data != nullptr && !data->formats().isEmpty();
}

PasteGuard::PasteGuard() {
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->installEventFilter(this);
}

// A filter that is destroyed leaves the application's list by itself.
PasteGuard::~PasteGuard() = default;

bool PasteGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The clipboard is asked last, so ordinary typing never reaches it.
            if (!key->matches(QKeySequence::Paste) || !IsTextField(watched) ||
                HasInsertableData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)))
                return false;
            key->accept();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the selection where the platform has one (X11).
            auto* mouse = static_cast<QMouseEvent*>(event);
            QClipboard* clipboard = QGuiApplication::clipboard();
            // Press and release are both held back, so the control does not see half a click.
            if (mouse->button() != Qt::MiddleButton || !IsTextViewport(watched) || !clipboard->supportsSelection() ||
                HasInsertableData(clipboard->mimeData(QClipboard::Selection)))
                return false;
            mouse->accept();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drag can arrive at the field itself, as with QLineEdit, which has no viewport, or
            // at the viewport of a text control.
            if ((!IsTextField(watched) && !IsTextViewport(watched)) || HasInsertableData(drop->mimeData()))
                return false;
            drop->ignore();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ax::client
