/*
 * Keeps one pixmap for each CDSImage value, decoded from the embedded bytes by LoadEmbeddedImages
 * and handed out by DSImage and DSIcon.
 */
#include "directory/adminutility/ds_images.h"

#include <array>

struct CDSEmbeddedImageData {
    const unsigned char* bytes;
    size_t size;
};
// Generated from images/*.png, in the order of CDSImage.
extern const CDSEmbeddedImageData kDSEmbeddedImages[];

namespace {

// Has to match both CDSImage and kDSEmbeddedImages, as it bounds the loading loop and the array
// that DSImage indexes unchecked.
constexpr size_t kImageCount = 10;

// Built on first use, since a QPixmap needs the QApplication to exist.
std::array<QPixmap, kImageCount>& Images() {
    static std::array<QPixmap, kImageCount> images;
    return images;
}

}  // namespace

QPixmap LoadImageFromData(const unsigned char* bytes, size_t size) {
    QPixmap pixmap;
    pixmap.loadFromData(bytes, static_cast<uint>(size));
    return pixmap;
}

bool LoadEmbeddedImages() {
    bool all = true;
    for (size_t i = 0; i < kImageCount; ++i) {
        Images()[i] = LoadImageFromData(kDSEmbeddedImages[i].bytes, kDSEmbeddedImages[i].size);
        all = !Images()[i].isNull() && all;
    }
    return all;
}

void FreeEmbeddedImages() {
    for (QPixmap& image : Images()) image = QPixmap();
}

QPixmap DSImage(CDSImage image) {
    return Images()[static_cast<size_t>(image)];
}

QIcon DSIcon(CDSImage image) {
    const QPixmap pixmap = DSImage(image);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
