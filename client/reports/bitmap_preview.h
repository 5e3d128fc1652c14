// The bitmap preview: a picture file (a Windows bitmap, ".bmp", as
// attachments bring them) scrolled inside a plain child window, as a modeless
// MDI window (CBMPPreviewWindow, ShowBitmapPreviewWindow) or a modal dialog
// (CBMPPreviewDialog, ShowBitmapPreviewDialog). The file is read once, when
// the preview opens; with the delete flag set it is removed right after
// that (the callers hand over temporary copies). The picture window scrolls
// 96 pixels a line, moves when the thumb is released (not while it is
// dragged) and keeps its positions within the picture.
// User-interface thread only.
#pragma once

#include <string>

#include <QAbstractScrollArea>
#include <QImage>

#include "client/shell/framework/t_window.h"

class CBMPPreviewWindow;

namespace ax::client {

constexpr int kTemplateBitmapPreview = 252;
constexpr int kCtlBitmapPage = 1308;

// The message shown for a file that is missing or holds no picture.
extern const char kBitmapUnreadable[];

// Opens the preview window: loads the file, sizes the window to the picture
// within 620 by 430 pixels and shows it at the MDI area's corner. Null when
// nothing was opened (no MDI area).
CBMPPreviewWindow* ShowBitmapPreviewWindow(const std::string& title, const std::string& path, bool deleteFile);
// The same as a modal dialog; returns when the user closes it.
void ShowBitmapPreviewDialog(const std::string& title, const std::string& path, bool deleteFile);

}  // namespace ax::client

// The picture window.
class CBitmapWnd : public QAbstractScrollArea {
public:
    static constexpr int kLineStep = 96;

    CBitmapWnd();
    // Keeps the picture and sets the scroll ranges.
    void SetBitmap(const QImage& image);
    const QImage& GetBitmap() const { return image_; }
    // The scroll limits: the picture's size less the client size, at least 0.
    int HorizontalLimit() const;
    int VerticalLimit() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateRanges();
    QImage image_;
};

// The view of both shells (template 252): the picture window fills it.
class CBMPPreviewView : public TView {
public:
    void OnAttach(TFrame* window) override { SetOwnerWindow(window); }
    // Reads the picture (a message names a file that holds none), removes
    // the file when deleteFile is set, and gives the owner its title.
    // Whether a picture was read.
    bool LoadBitmapFile(const std::string& path, bool deleteFile);
    CBitmapWnd* GetBitmapWnd() const { return bitmap_; }
    QSize GetBitmapSize() const { return bitmap_ != nullptr ? bitmap_->GetBitmap().size() : QSize(); }

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CBitmapWnd* bitmap_ = nullptr;
};

class CBMPDialogPreviewView : public CBMPPreviewView {};

class CBMPPreviewWindow : public TWindow {
public:
    CBMPPreviewWindow();
    // Title "View Bitmap - " + text; creates the window hidden.
    bool Initialize(const std::string& text);
    const std::string& GetTitleText() const { return title_; }
    TView* GetView() override { return &view_; }
    CBMPPreviewView& View() { return view_; }

private:
    CBMPPreviewView view_;
    std::string title_;
};

class CBMPPreviewDialog : public TDialogWindow {
public:
    CBMPPreviewDialog();
    void Initialize(const std::string& text);
    void SetFile(const std::string& path, bool deleteFile);
    bool OnWindowCreated(int32_t word) override;
    const std::string& GetTitleText() const { return title_; }
    TView* GetView() override { return &view_; }
    CBMPDialogPreviewView& View() { return view_; }

private:
    CBMPDialogPreviewView view_;
    std::string title_;
    std::string path_;
    bool deleteFile_ = false;
};
