/*
 * Turns a bitmap file held in memory into a QImage. ReadBitmapLayout checks the headers and works
 * out where the colour table and the pixel rows lie; DecodeBitmap then walks the pixels with no
 * bounds checks of its own, so a new format must be bounded in the layout step first. A failure
 * returns false, puts a reason in why when one is wanted, and leaves the caller's output
 * untouched.
 */
#include "client/shell/controls/ax_bitmap_image.h"

#include <bit>

#include "model/bitmap.h"

namespace ax::client {

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// Joining single bytes reads the file's little-endian order on any host and needs no alignment.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// One colour channel under a mask, scaled to 0-255.
int Channel(uint32_t pixel, uint32_t mask) {
    // A zero mask would make the shift 32 bits wide and the divisor zero. Otherwise the value is
    // scaled with rounding: under mask 0x7C00 the shift is 10 and max is 31, so a value of 16
    // gives (4080 + 15) / 31 = 132.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t max = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<int>((value * 255 + max / 2) / max);
}

}  // namespace

bool ReadBitmapLayout(const uint8_t* bytes, size_t size, BitmapLayout* layout, std::string* why) {
    if (bytes == nullptr || size <= kFileHeader || U16(bytes) != CAXBitmap::kSignature)
        return Fail(why, "not a bitmap file");
    if (size < kFileHeader + CAXBitmap::kInfoHeaderBytes) return Fail(why, "the info header is cut short");
    // A bitmap's block may hold more than its file (it never shrinks): the
    // file's own size, when it names one that fits, is where it ends.
    const uint32_t fileSize = U32(bytes + 2);
    // A stated size that is too small or larger than the block is ignored, and the block's size
    // stands.
    if (fileSize >= kFileHeader + CAXBitmap::kInfoHeaderBytes && fileSize < size) size = fileSize;
    const uint8_t* info = bytes + kFileHeader;
    BitmapLayout l;
    l.headerSize = U32(info);
    if (l.headerSize != 40 && l.headerSize != 52 && l.headerSize != 56 && l.headerSize != 108 &&
        l.headerSize != 124)
        return Fail(why, "the info header has a size no bitmap has");
    if (l.headerSize > size - kFileHeader) return Fail(why, "the info header is cut short");
    l.width = static_cast<int32_t>(U32(info + 4));
    l.height = static_cast<int32_t>(U32(info + 8));
    const uint16_t planes = U16(info + 12);
    l.bitCount = U16(info + 14);
    l.compression = U32(info + 16);
    const uint32_t coloursUsed = U32(info + 32);
    // A negative height means rows stored from the top down. INT32_MIN is refused because its
    // negation, which DecodeBitmap takes, does not fit an int.
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN) return Fail(why, "the picture has no size");
    if (planes != 1) return Fail(why, "the picture has more than one plane");
    const uint16_t b = l.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return Fail(why, "the bit count is not one a bitmap has");
    if (l.compression != kRgb && !(l.compression == kBitFields && (b == 16 || b == 32)))
        return Fail(why, "compressed bitmaps are not shown");

    size_t table = kFileHeader + l.headerSize;
    if (l.compression == kBitFields) {
        // The masks follow a short header, or lie inside a longer one.
        if (l.headerSize == 40) {
            if (size - table < 12) return Fail(why, "the colour masks are cut short");
            table += 12;
        }
        // One offset serves both cases: 40 bytes into the info header is either just past a short
        // header or inside a longer one.
        for (int i = 0; i < 3; ++i) l.masks[i] = U32(info + 40 + 4 * i);
    } else if (b == 16) {
        // Without masks in the file, 16-bit pixels have five bits per channel. The masks are kept
        // in red, green, blue order, as DecodeBitmap uses them.
        l.masks[0] = 0x7C00;
        l.masks[1] = 0x03E0;
        l.masks[2] = 0x001F;
    } else if (b == 32) {
        l.masks[0] = 0x00FF0000;
        l.masks[1] = 0x0000FF00;
        l.masks[2] = 0x000000FF;
    }
    if (b <= 8) {
        const uint32_t most = 1u << b;
        if (coloursUsed > most) return Fail(why, "the colour table is larger than the bit count allows");
        // Zero stands for a full table, so a 4-bit picture gets 16 colours; an indexed picture
        // therefore has at least one.
        l.colourCount = coloursUsed != 0 ? coloursUsed : most;
    } else {
        // Deeper pictures may carry a table too; it is counted only to step over it.
        l.colourCount = coloursUsed;
    }
    l.colourTable = table;
    // Every count is bounded by the bytes that remain before it is used.
    if (l.colourCount > (size - table) / 4) return Fail(why, "the colour table runs past the end of the file");
    l.bits = table + 4 * static_cast<size_t>(l.colourCount);
    const uint64_t rowBits = static_cast<uint64_t>(l.width) * b;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which gives 16
    // bytes.
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    const uint64_t rows = l.height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(l.height))
                                       : static_cast<uint64_t>(l.height);
    const uint64_t remaining = size - l.bits;
    if (rowBytes == 0 || rows > remaining / rowBytes) return Fail(why, "the pixel data runs past the end of the file");
    l.rowBytes = static_cast<size_t>(rowBytes);
    if (layout != nullptr) *layout = l;
    return true;
}

bool DecodeBitmap(const uint8_t* bytes, size_t size, QImage* image, std::string* why) {
    if (image == nullptr) return Fail(why, "no image to draw into");
    BitmapLayout l;
    if (!ReadBitmapLayout(bytes, size, &l, why)) return false;
    const int width = l.width;
    const int height = l.height < 0 ? -l.height : l.height;
    const bool indexed = l.bitCount <= 8;
    // Pictures of 1, 4 and 8 bits all become one byte per pixel here.
    QImage out(width, height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    // QImage comes back null when it cannot allocate the pixels.
    if (out.isNull()) return Fail(why, "the picture is too large to show");
    if (indexed) {
        // The colour table, blue-green-red as stored, is the palette.
        QList<QRgb> colours;
        colours.reserve(static_cast<qsizetype>(l.colourCount));
        for (uint32_t i = 0; i < l.colourCount; ++i) {
            const uint8_t* entry = bytes + l.colourTable + 4 * i;
            colours.append(qRgb(entry[2], entry[1], entry[0]));
        }
        out.setColorTable(colours);
    }
    const int b = l.bitCount;
    for (int y = 0; y < height; ++y) {
        const int fileRow = l.height > 0 ? height - 1 - y : y;
        const uint8_t* row = bytes + l.bits + static_cast<size_t>(fileRow) * l.rowBytes;
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (indexed) {
                const int perByte = 8 / b;
                const uint8_t byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits. At 1 bit per pixel, x = 10 falls in
                // byte 1 with shift 8 - (2 + 1) = 5.
                const int shift = 8 - b * (x % perByte + 1);
                uint32_t index = (byte >> shift) & ((1u << b) - 1);
                // A pixel beyond the colour table shows the first colour.
                if (index >= l.colourCount) index = 0;
                line[x] = static_cast<uchar>(index);
                continue;
            }
            QRgb colour = 0;
            if (b == 24) {
                const uint8_t* p = row + 3 * x;
                colour = qRgb(p[2], p[1], p[0]);
            } else {
                const uint32_t pixel = b == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
                colour = qRgb(Channel(pixel, l.masks[0]), Channel(pixel, l.masks[1]), Channel(pixel, l.masks[2]));
            }
            reinterpret_cast<QRgb*>(line)[x] = colour;
        }
    }
    *image = out;
    return true;
}

}  // namespace ax::client

// The image gets its own pixels, so it does not depend on the bitmap afterwards.
bool CreateBitmap(const CAXBitmap& bitmap, QImage* image, std::string* why) {
    return ax::client::DecodeBitmap(bitmap.GetData(), bitmap.GetSize(), image, why);
}
