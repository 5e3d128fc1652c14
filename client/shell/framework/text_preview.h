// The text file preview: attachments and source files shown in a small
// read-and-copy window with a "Save As..." button, as an MDI child
// (CTextPreviewWindow) or, for callers inside modal dialogs, as a modal
// dialog (CTextPreviewDialog). The file is read into memory first; a file
// whose first 512 bytes hold no CR LF pair has each CR written as CR LF.
// It is shown as UTF-8 when it is well-formed UTF-8, else as the project's
// Windows-1252; Save As writes the text shown in UTF-8.
// User-interface thread only.
#pragma once

#include <string>

#include "client/shell/framework/t_window.h"

class QPlainTextEdit;
class QPushButton;

namespace ax::client {
// The bytes of the file as the preview shows them (empty when it cannot be read).
std::string LoadTextFile(const std::string& path);
// Opens the MDI preview ("View Text - " + name, 620 by 430 at the MDI
// area's corner); an empty file gives "The selected text file is 0 bytes
// long - so it cannot be viewed.". deleteAfter removes the file either way.
void ViewTextFile(const std::string& saveTitle, const std::string& name, const std::string& path,
                  bool deleteAfter);
void ViewTextFileModal(const std::string& saveTitle, const std::string& name, const std::string& path,
                       bool deleteAfter);
}  // namespace ax::client

// The view of both forms: "Save As..." (1118) above the text (1117).
class CTextPreviewView : public TView {
public:
    explicit CTextPreviewView(const std::string& saveTitle);

    void OnAttach(TFrame*) override {}
    void OnInitialUpdate() override;
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    // The text of the file (bytes as loaded).
    void SetText(const std::string& bytes);
    std::string GetText() const;
    // Asks for a target and writes the whole text there.
    void SaveAs();

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string saveTitle_;
    QPushButton* saveAs_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QSize previous_;
};

class CDialogTextPreviewView : public CTextPreviewView {
public:
    using CTextPreviewView::CTextPreviewView;
};

class CTextPreviewWindow : public TWindow {
public:
    explicit CTextPreviewWindow(const std::string& saveTitle);
    TView* GetView() override { return &view_; }
    CTextPreviewView& View() { return view_; }

private:
    CTextPreviewView view_;
};

class CTextPreviewDialog : public TDialogWindow {
public:
    CTextPreviewDialog(const std::string& title, const std::string& saveTitle, const std::string& bytes);
    TView* GetView() override { return &view_; }
    bool OnWindowCreated(int32_t word) override;
    CDialogTextPreviewView& View() { return view_; }

private:
    std::string title_;
    std::string bytes_;
    CDialogTextPreviewView view_;
};
