// The one rule of the client's spin boxes that take typed text (the number
// box's and the date picker's): what was typed stays as typed. Qt's spin
// boxes put their last value back over a text that does not read when the
// field is left, hidden or shown again (a page switched away and back), and
// "fix" it; this base does none of that while KeepsTypedText() holds, and
// Enter on such a text goes on to the dialog (its default button decides,
// and its owner checks the text, saying why and naming the field).
// User-interface thread only.
#pragma once

#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QString>
#include <QWidget>

template <class SpinBox>
class CTypedTextSpinBox : public SpinBox {
public:
    using SpinBox::SpinBox;

    // Whether the text now shown was typed and does not read.
    virtual bool KeepsTypedText() const = 0;

protected:
    // Never changes what was typed.
    void fixup(QString&) const override {}

    void focusOutEvent(QFocusEvent* event) override {
        if (KeepsTypedText())
            QWidget::focusOutEvent(event);
        else
            SpinBox::focusOutEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        if (KeepsTypedText())
            QWidget::hideEvent(event);
        else
            SpinBox::hideEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        if (KeepsTypedText())
            QWidget::showEvent(event);
        else
            SpinBox::showEvent(event);
    }
    // Enter on a text that does not read is left to the dialog: true when so.
    bool LeavesEnterToTheDialog(QKeyEvent* event) const {
        if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || !KeepsTypedText())
            return false;
        event->ignore();
        return true;
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!LeavesEnterToTheDialog(event)) SpinBox::keyPressEvent(event);
    }
};
