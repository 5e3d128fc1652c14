// The size and place both preview dialogs (the bitmap and the HTML view)
// open at. GUI thread only.
#pragma once

#include <algorithm>

#include <QMainWindow>
#include <QRect>
#include <QWidget>

#include "client/shell/framework/frame_access.h"

namespace ax::client {

// The preview dialogs' first size, in pixels.
constexpr int kPreviewWidth = 620;
constexpr int kPreviewHeight = 430;

// Gives the dialog the preview size, centred over the main window, never
// above or left of it; without a main window (inside an IDE) at 0,0.
inline void PlacePreview(QWidget& dialog) {
    dialog.resize(kPreviewWidth, kPreviewHeight);
    if (QMainWindow* frame = GetMainFrame()) {
        const QRect inside = frame->geometry();
        dialog.move(inside.x() + std::max(0, inside.width() / 2 - kPreviewWidth / 2),
                    inside.y() + std::max(0, inside.height() / 2 - kPreviewHeight / 2));
    } else {
        dialog.move(0, 0);
    }
}

}  // namespace ax::client
