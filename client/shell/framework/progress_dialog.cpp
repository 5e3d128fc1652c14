#include "client/shell/framework/progress_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"

CProgressDialog::CProgressDialog(const std::string& message, QWidget* parent)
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
    // 167 by 46 dialog units, as the box has always been.
    setMinimumSize(260, 76);
}

void CProgressDialog::SetMessage(const std::string& message) {
    message_ = message;
    text_->setText(ax::client::FromAnsi(message));
    text_->repaint();
}

CProgressDialog* ShowProgressDialog(const std::string& message, QWidget* parent) {
    if (parent == nullptr) parent = ax::client::GetMainFrame();
    auto* dialog = new CProgressDialog(message, parent);
    dialog->adjustSize();
    if (parent != nullptr) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    dialog->repaint();
    return dialog;
}
