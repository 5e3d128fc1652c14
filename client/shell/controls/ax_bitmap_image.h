// The screen image of a Windows bitmap file (".bmp": file header, info
// header, colour table, pixel bits) as CAXBitmap keeps it, or of the same
// bytes from anywhere else. The bytes come from files and from the wire, so
// the layout is checked before a single pixel is read: the signature, the
// info header's size and fields, the colour table and the pixel rows must
// all lie inside the bytes (inside the file's own size when the file names
// one smaller than the bytes), and every count is bounded by the bytes that
// remain.
//
// Layouts read: info headers of 40, 52, 56, 108 and 124 bytes; 1, 4 and 8
// bits per pixel with a colour table (whose entries are the image's
// palette), 16 and 32 bits plain or with bit-field masks, 24 bits; bottom-up
// and top-down rows. The pixel bits follow the colour table directly.
// Compressed (run-length) bitmaps are refused.
// Safe for concurrent use (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>

class CAXBitmap;

namespace ax::client {

struct BitmapLayout {
    uint32_t headerSize = 0;
    int32_t width = 0;
    // Positive: rows bottom-up; negative: top-down.
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    // The entries of the colour table (0 above 8 bits unless the file
    // names some).
    uint32_t colourCount = 0;
    size_t colourTable = 0;
    size_t bits = 0;
    size_t rowBytes = 0;
    uint32_t masks[3] = {0, 0, 0};
};

// Checks the bytes of a bitmap file; true with its layout, false with *why.
bool ReadBitmapLayout(const uint8_t* bytes, size_t size, BitmapLayout* layout, std::string* why = nullptr);
// The image of checked bytes: Indexed8 with the colour table for 8 bits and
// fewer, RGB32 otherwise. False (image untouched) with *why.
bool DecodeBitmap(const uint8_t* bytes, size_t size, QImage* image, std::string* why = nullptr);

}  // namespace ax::client

// The screen image of the bitmap's bytes (the file as stored). False when no
// image is given or the bytes are not a bitmap that can be drawn; the image
// is then untouched.
bool CreateBitmap(const CAXBitmap& bitmap, QImage* image, std::string* why = nullptr);
