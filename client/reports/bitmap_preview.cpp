/*
 * Shows a picture file at its real size in a scrolling area, hosted by either a modeless window or
 * a modal dialog. Both shells hold a view whose BuildTemplate creates the scroll area, and both
 * load through the view's LoadBitmapFile, which reads the file, passes on the image and sets the
 * owner's title. The view must be built before loading, or there is no scroll area to take the
 * picture. Painting and scroll limits are both worked out from the stored image and the current
 * viewport size.
 */
#include "client/reports/bitmap_preview.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QImageReader>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include "client/reports/preview_placement.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;

namespace {

constexpr int kFrameAllowance = 18;

// Sorts the bounds first, because std::clamp requires the lower one first and the wanted size may
// lie on either side of the default. With bounds 900 and 620, a value of 500 gives 620; with
// bounds 300 and 620 it stays 500.
int ClampBetween(int value, int a, int b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

}  // namespace

namespace ax::client {

const char kBitmapUnreadable[] = "The bitmap file could not be read.";

CBMPPreviewWindow* ShowBitmapPreviewWindow(const std::string& title, const std::string& path, bool deleteFile) {
    auto* window = new CBMPPreviewWindow();
    if (!window->Initialize(title)) {
        // The load that normally removes the file is never reached on this path, so it is done
        // here.
        if (deleteFile) std::remove(path.c_str());
        window->Close();
        return nullptr;
    }
    // The result is not needed: after a failed read the window still opens, sized for an empty 0
    // by 0 picture.
    window->View().LoadBitmapFile(path, deleteFile);
    // Wide enough for the picture and its scroll bars, within the default size.
    const QSize picture = window->View().GetBitmapSize();
    // The space taken by everything around the view, measured before resizing. A picture 400 wide
    // with 10 of frame asks for 400 + 10 + 18 = 428.
    const QSize frame = window->size() - window->View().size();
    const int wantedWidth = picture.width() + frame.width() + kFrameAllowance;
    const int wantedHeight = picture.height() + frame.height() + kFrameAllowance;
    const int width = ClampBetween(window->width(), wantedWidth, kPreviewWidth);
    const int height = ClampBetween(window->height(), wantedHeight, kPreviewHeight);
    window->setGeometry(0, 0, width, height);
    window->ShowAndActivate();
    return window;
}

void ShowBitmapPreviewDialog(const std::string& title, const std::string& path, bool deleteFile) {
    CBMPPreviewDialog dialog;
    dialog.Initialize(title);
    // Must precede DoModal, since OnWindowCreated reads the stored path and flag.
    dialog.SetFile(path, deleteFile);
    dialog.DoModal();
}

}  // namespace ax::client

// ---------------------------------------------------------------- picture window

CBitmapWnd::CBitmapWnd() {
    setObjectName(ControlName(kCtlBitmapPage));
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kLineStep);
        // The picture moves when the thumb is released.
        bar->setTracking(false);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CBitmapWnd::SetBitmap(const QImage& image) {
    // Stored before UpdateRanges, which takes the limits from it. A null image gives limits of 0
    // and an empty area.
    image_ = image;
    UpdateRanges();
    viewport()->update();
}

int CBitmapWnd::HorizontalLimit() const {
    // A picture 1000 wide in a viewport of 600 gives 400, the position at which its last column
    // meets the right edge. A smaller picture gives 0, so its bar is not needed.
    return std::max(0, image_.width() - viewport()->width());
}

int CBitmapWnd::VerticalLimit() const {
    return std::max(0, image_.height() - viewport()->height());
}

void CBitmapWnd::UpdateRanges() {
    horizontalScrollBar()->setRange(0, HorizontalLimit());
    // A page is one viewport, kept at 1 or more for a viewport with no size yet.
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    verticalScrollBar()->setRange(0, VerticalLimit());
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
}

void CBitmapWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The ranges clamp the positions to the new limits.
    UpdateRanges();
    viewport()->update();
}

void CBitmapWnd::scrollContentsBy(int, int) {
    // The base class moves nothing by itself; paintEvent reads the new bar positions, so a repaint
    // is the whole scroll.
    viewport()->update();
}

void CBitmapWnd::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(viewport());
    const QPoint from(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Limits the part drawn to what is left of the picture beyond the scroll position. A picture
    // 300 wide in a viewport of 600 draws 300 at the left, unscaled, with the background beside
    // it.
    const QSize shown(std::min(image_.width() - from.x(), viewport()->width()),
                      std::min(image_.height() - from.y(), viewport()->height()));
    if (shown.width() <= 0 || shown.height() <= 0) return;
    painter.drawImage(QPoint(0, 0), image_, QRect(from, shown));
}

// ---------------------------------------------------------------- view

bool CBMPPreviewView::BuildTemplate(int, QSize* size) {
    // The view becomes the Qt parent and so deletes the picture window.
    bitmap_ = new CBitmapWnd();
    bitmap_->setParent(this);
    const QFontMetrics m(QApplication::font());
    // Scales with the application font, in quarters of the character width and eighths of the
    // height: 8 by 16 gives 522 by 44. The view's resizeEvent later replaces this size.
    const QSize area(261 * std::max(1, m.averageCharWidth()) / 4, 22 * std::max(1, m.height()) / 8);
    bitmap_->setGeometry(QRect(QPoint(0, 0), area));
    *size = area;
    return true;
}

void CBMPPreviewView::resizeEvent(QResizeEvent* event) {
    TView::resizeEvent(event);
    // The picture window fills the view.
    if (bitmap_ != nullptr) bitmap_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

bool CBMPPreviewView::LoadBitmapFile(const std::string& path, bool deleteFile) {
    QImageReader reader(QString::fromLocal8Bit(path.c_str()));
    // The content decides the format, so a picture with the wrong file extension can still be
    // read.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    // Comes after the read, which needs the file, and applies to an unreadable file as well.
    if (deleteFile) std::remove(path.c_str());
    const bool read = !image.isNull();
    // A failed read passes a null image, which clears any earlier picture.
    if (bitmap_ != nullptr) bitmap_->SetBitmap(image);
    if (TFrame* owner = GetOwnerWindow()) {
        if (auto* window = dynamic_cast<CBMPPreviewWindow*>(owner)) owner->SetTitle(window->GetTitleText());
        if (auto* dialog = dynamic_cast<CBMPPreviewDialog*>(owner)) owner->SetTitle(dialog->GetTitleText());
    }
    if (!read) ShowMessage(kBitmapUnreadable, kMbOk | kMbIconWarning);
    return read;
}

// ---------------------------------------------------------------- shells

CBMPPreviewWindow::CBMPPreviewWindow() {
    SetPlacementName("");
}

bool CBMPPreviewWindow::Initialize(const std::string& text) {
    SetViewTemplate(kTemplateBitmapPreview);
    // Only stored here; LoadBitmapFile puts it on the window.
    title_ = "View Bitmap - " + text;
    return Create();
}

CBMPPreviewDialog::CBMPPreviewDialog() {
    SetViewTemplate(kTemplateBitmapPreview);
    setObjectName(QStringLiteral("BitmapPreviewDialog"));
}

void CBMPPreviewDialog::Initialize(const std::string& text) {
    SetViewTemplate(kTemplateBitmapPreview);
    title_ = "View Bitmap - " + text;
}

void CBMPPreviewDialog::SetFile(const std::string& path, bool deleteFile) {
    path_ = path;
    deleteFile_ = deleteFile;
}

bool CBMPPreviewDialog::OnWindowCreated(int32_t) {
    PlacePreview(*this);
    // Comes before the load so that the view is set up to receive the picture. The load's result
    // is not used, so an unreadable file still returns true.
    InitialUpdate();
    ShowViews();
    view_.LoadBitmapFile(path_, deleteFile_);
    return true;
}
