/*
 * Loads a text file into memory, shows it read-only in an MDI window or a modal dialog, and saves
 * the shown text to a chosen file. Both entry points load through LoadForView, which stops with a
 * message when there are no bytes. The two windows wrap the same view, and the text must go in
 * after the view has built its edit control, since SetText drops it before that. Line ends are LF
 * inside the control and CR LF again when the text leaves it.
 */
#include "client/shell/framework/text_preview.h"

#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/edit_commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;

namespace {

// Dialog units of the preview's template in pixels of the application font.
QRect DialogUnits(int x, int y, int w, int h) {
    // Each value is multiplied before it is divided, so small units keep their precision. With a
    // character width of 8 and a height of 16, (6, 2, 56, 14) becomes (12, 4, 112, 28).
    const QFontMetrics m(QApplication::font());
    const int cx = std::max(1, m.averageCharWidth());
    const int cy = std::max(1, m.height());
    return QRect(x * cx / 4, y * cy / 8, w * cx / 4, h * cy / 8);
}

// What the edit control shows: one line per CR LF.
QString ShownText(const std::string& bytes) {
    QString text = FromTextFile(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

namespace ax::client {

std::string LoadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string out;
    char block[512];
    bool first = true;
    bool keep = false;
    while (in) {
        in.read(block, sizeof block);
        // A short last block puts the stream in a failed state but is still counted here, so it is
        // handled before the loop ends.
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        // The first block alone decides for the whole file. Without a pair in it, "a\rb" is loaded
        // as "a\r\nb"; a lone LF is left as it is.
        if (first) {
            for (std::streamsize i = 0; i + 1 < n; ++i)
                if (block[i] == '\r' && block[i + 1] == '\n') {
                    keep = true;
                    break;
                }
            first = false;
        }
        if (keep) {
            out.append(block, static_cast<size_t>(n));
            continue;
        }
        for (std::streamsize i = 0; i < n; ++i) {
            out.push_back(block[i]);
            if (block[i] == '\r') out.push_back('\n');
        }
    }
    return out;
}

namespace {

bool LoadForView(const std::string& path, bool deleteAfter, std::string* bytes) {
    *bytes = LoadTextFile(path);
    // The file can go at once because the preview works from the bytes in memory; this also
    // removes a file that turns out to be empty.
    if (deleteAfter) std::remove(path.c_str());
    if (bytes->empty()) {
        ShowMessage("The selected text file is 0 bytes long - so it cannot be viewed.", kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}

}  // namespace

void ViewTextFile(const std::string& saveTitle, const std::string& name, const std::string& path,
                  bool deleteAfter) {
    std::string bytes;
    if (!LoadForView(path, deleteAfter, &bytes)) return;
    auto* window = new CTextPreviewWindow(saveTitle);
    if (!window->Create()) {
        window->Close();
        return;
    }
    window->View().SetText(bytes);
    window->SetTitle("View Text - " + name);
    window->setGeometry(0, 0, 620, 430);
    window->ShowAndActivate();
}

void ViewTextFileModal(const std::string& saveTitle, const std::string& name, const std::string& path,
                       bool deleteAfter) {
    std::string bytes;
    if (!LoadForView(path, deleteAfter, &bytes)) return;
    CTextPreviewDialog dialog("View Text - " + name, saveTitle, bytes);
    dialog.DoModal();
}

}  // namespace ax::client

// ---------------------------------------------------------------- view

CTextPreviewView::CTextPreviewView(const std::string& saveTitle) : saveTitle_(saveTitle) {}

bool CTextPreviewView::BuildTemplate(int, QSize* size) {
    saveAs_ = Named(new QPushButton(QStringLiteral("Save As..."), this), kCtlPreviewSaveAs);
    saveAs_->setGeometry(DialogUnits(6, 2, 56, 14));
    text_ = Named(new QPlainTextEdit(this), kCtlPreviewText);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setGeometry(DialogUnits(5, 18, 298, 25));
    connect(saveAs_, &QPushButton::clicked, this, [this] { SaveAs(); });
    // Right and bottom are the last pixels inside the rectangle. With 8 by 16 characters the edit
    // is (10, 36, 596, 50), so the size is 605 + 10 by 85 + 10, that is 615 by 95.
    const QRect edit = DialogUnits(5, 18, 298, 25);
    *size = QSize(edit.right() + DialogUnits(5, 0, 0, 0).x(), edit.bottom() + DialogUnits(0, 5, 0, 0).y());
    return true;
}

void CTextPreviewView::OnInitialUpdate() {
    TView::OnInitialUpdate();
    saveAs_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    previous_ = size();
}

void CTextPreviewView::resizeEvent(QResizeEvent* event) {
    TView::resizeEvent(event);
    // The edit grows by the same amount as the view, which keeps its margins: from 615 by 95 to
    // 620 by 430 it gains 5 by 335. Until previous_ holds a valid size there is nothing to compare
    // with, so the first event may only record one.
    if (text_ != nullptr && previous_.isValid()) {
        const QSize grow = event->size() - previous_;
        text_->resize(text_->size() + grow);
    }
    previous_ = event->size();
}

void CTextPreviewView::SetText(const std::string& bytes) {
    if (text_ != nullptr) text_->setPlainText(ShownText(bytes));
}

std::string CTextPreviewView::GetText() const {
    if (text_ == nullptr) return {};
    QString shown = text_->toPlainText();
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return ToAnsi(shown);
}

void CTextPreviewView::SaveAs() {
    FileChoice choice;
    choice.title = saveTitle_;
    choice.defaultName = "Untitled";
    choice.filters = {{"Text Files (*.txt)", "*.TXT"}};
    std::string path;
    if (!ClientServices().files->ChooseToSave(choice, &path)) return;
    // "Untitled" becomes "Untitled.TXT", while "notes.md" and even "v1.2" count as having a suffix
    // and stay unchanged.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".TXT";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A file for people to read: UTF-8 of the text shown, as the other text
    // files the client writes.
    QString shown = text_ != nullptr ? text_->toPlainText() : QString();
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray text = shown.toUtf8();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A null ui means run the command; otherwise only its state is asked for, so Save As must not open
// the chooser then. Print is claimed but disabled, and running it does nothing.
bool CTextPreviewView::OnCmdMsg(int id, CCmdUI* ui) {
    if (id == kCtlPreviewSaveAs) {
        if (ui == nullptr) SaveAs();
        return true;
    }
    if (id == kCmdPrint) {
        if (ui != nullptr) ui->Enable(false);
        return true;
    }
    return HandleEditCommand(this, id, ui);
}

// ---------------------------------------------------------------- windows

CTextPreviewWindow::CTextPreviewWindow(const std::string& saveTitle) : view_(saveTitle) {
    SetViewTemplate(kTemplateTextPreview);
}

CTextPreviewDialog::CTextPreviewDialog(const std::string& title, const std::string& saveTitle,
                                       const std::string& bytes)
    : title_(title), bytes_(bytes), view_(saveTitle) {
    SetViewTemplate(kTemplateTextPreview);
}

bool CTextPreviewDialog::OnWindowCreated(int32_t) {
    resize(620, 430);
    if (QMainWindow* frame = GetMainFrame()) {
        // Centres the dialog on the frame: a frame at (100, 100) of 1000 by 800 gives (290, 285).
        // Negative results become 0, so the top left corner is not placed off the screen's origin.
        const QRect inside = frame->geometry();
        move(std::max(0, inside.x() + (inside.width() - 620) / 2), std::max(0, inside.y() + (inside.height() - 430) / 2));
    } else {
        // Inside an IDE there is no main window: the corner of the screen.
        move(0, 0);
    }
    InitialUpdate();
    ShowViews();
    view_.SetText(bytes_);
    SetTitle(title_);
    return true;
}
