// Feeds the input as the bytes of a bitmap file (an attachment, a workflow
// event's icon from the wire) to the client's bitmap check and decoder. The
// input must be refused or drawn; a drawn picture has the size its layout
// names, and its layout lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QImage>

#include "client/shell/controls/ax_bitmap_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ax::client::BitmapLayout layout;
    const bool readable = ax::client::ReadBitmapLayout(data, size, &layout);
    QImage image;
    const bool drawn = ax::client::DecodeBitmap(data, size, &image);
    if (!readable) {
        if (drawn) std::abort();
        return 0;
    }
    if (layout.bits > size) std::abort();
    const size_t rows = layout.height < 0 ? static_cast<size_t>(-static_cast<int64_t>(layout.height))
                                          : static_cast<size_t>(layout.height);
    if (layout.rowBytes != 0 && rows > (size - layout.bits) / layout.rowBytes) std::abort();
    // A layout that reads may still be too large for an image; otherwise it draws.
    if (drawn && (image.width() != layout.width || static_cast<size_t>(image.height()) != rows)) std::abort();
    return 0;
}
