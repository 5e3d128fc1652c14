/*
 * Builds, updates and places the waiting box. Whether the Cancel button exists decides how the box
 * answers Escape and closing: without it they dismiss the box, with it they only raise a flag. The
 * work has to poll that flag through StopAsked and let Qt process events, or a click is never
 * seen.
 */
#include "client/shell/framework/progress_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"

CProgressDialog::CProgressDialog(const std::string& message, QWidget* parent, bool stoppable)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), message_(message) {
    setObjectName(QStringLiteral("ProgressDialog"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    text_ = ax::client::Named(new QLabel(ax::client::FromAnsi(message), frame), 1294);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    if (stoppable) {
        cancel_ = ax::client::Named(new QPushButton(QStringLiteral("Cancel"), frame), 2);
        layout->addWidget(cancel_, 0, Qt::AlignHCenter);
        connect(cancel_, &QPushButton::clicked, this, [this] { AskToStop(); });
        cancel_->setFocus();
    }
    // 167 by 46 dialog units, as the box has always been; a stoppable box
    // is wider, so that its counts fit on one line.
    setMinimumSize(stoppable ? 360 : 260, 76);
}

// Reached only when there is a Cancel button, so cancel_ needs no check here. A second request
// changes nothing.
void CProgressDialog::AskToStop() {
    if (stopAsked_) return;
    stopAsked_ = true;
    // The work stops at its next step; until then the box says so.
    cancel_->setText(QStringLiteral("Cancelling..."));
    cancel_->setEnabled(false);
    // Painted at once, since the busy work may not return to the event loop soon.
    cancel_->repaint();
}

void CProgressDialog::reject() {
    if (cancel_ != nullptr)
        AskToStop();
    else
        QDialog::reject();
}

// A close() call from code arrives here too: on a stoppable box it counts as a request to stop and
// leaves the box up.
void CProgressDialog::closeEvent(QCloseEvent* event) {
    if (cancel_ == nullptr) {
        QDialog::closeEvent(event);
        return;
    }
    // Its work closes a stoppable box; the user's close asks it to stop.
    event->ignore();
    AskToStop();
}

void CProgressDialog::SetMessage(const std::string& message) {
    message_ = message;
    text_->setText(ax::client::FromAnsi(message));
    text_->repaint();
}

CProgressDialog* ShowProgressDialog(const std::string& message, QWidget* parent, bool stoppable) {
    if (parent == nullptr) parent = ax::client::GetMainFrame();
    auto* dialog = new CProgressDialog(message, parent, stoppable);
    // Qt applies a modality change only when a window is next shown, so this comes before show().
    if (stoppable) dialog->setWindowModality(Qt::ApplicationModal);
    dialog->adjustSize();
    if (parent != nullptr) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        // Uses the size adjustSize() has just set: a box of 260 by 76 starts 130 left of and 38
        // above the centre.
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    dialog->repaint();
    return dialog;
}
