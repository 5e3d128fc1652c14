// The directory admin program's ten images, built into the program as PNG
// data and made into pixmaps at start. The GUI thread only, after the
// QApplication exists.
#pragma once

#include <cstddef>

#include <QIcon>
#include <QPixmap>

enum class CDSImage {
    kWindow,      // 16 x 16: the login dialog, the main window, help settings
    kUsers,       // 32 x 32: Global Users
    kOptions,     // 32 x 32: Server Options
    kLog,         // 32 x 32: Server Log
    kView,        // 16 x 16
    kAdd,         // 16 x 16
    kEdit,        // 16 x 16
    kDelete,      // 16 x 16
    kActivate,    // 16 x 16
    kInactivate,  // 16 x 16
};

// Makes the pixmaps; false when one could not be read (it stays empty).
bool LoadEmbeddedImages();
void FreeEmbeddedImages();
// The image as loaded; an empty pixmap before LoadEmbeddedImages or after a failed load.
QPixmap DSImage(CDSImage image);
QIcon DSIcon(CDSImage image);
// A pixmap of PNG (or other) bytes, the format found from the data; null when they are not an image.
QPixmap LoadImageFromData(const unsigned char* bytes, size_t size);
