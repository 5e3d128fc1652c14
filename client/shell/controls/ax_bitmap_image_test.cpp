/*
 * Builds small bitmap files in memory and checks what the decoder makes of them. Bmp holds the
 * header fields, colours and rows of one file, and Bytes() writes them out, so a case can set one
 * field wrong and keep the rest good. Decode() hands the bytes to DecodeBitmap, and Pixels() turns
 * the image into text to compare with the expected words. The last two tests go through
 * CreateBitmap instead, where the bytes sit in a CAXBitmap whose block can be longer than the file
 * in it.
 */
#include "client/shell/controls/ax_bitmap_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "model/bitmap.h"
#include "testing/temp_folder.h"

namespace {

// A bitmap file written field by field; rows are given as they lie in the
// file (bottom row first unless the height is negative), without padding.
struct Bmp {
    // The defaults give a 24-bit picture of 2 by 2 without table or masks, so a case needs only
    // its rows: 6 bytes each, padded to 8.
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    // 0xRRGGBB each, written blue, green, red, 0.
    std::vector<uint32_t> table;
    std::vector<uint32_t> masks;
    std::vector<std::vector<uint8_t>> rows;
    // 0: the length of what is written.
    uint32_t fileSize = 0;
    // Bytes taken off the end.
    size_t cut = 0;

    static void Put16(std::string& out, uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    }
    static void Put32(std::string& out, uint32_t v) {
        // The lowest byte goes first, so a header size of 40 is written as 28 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    // Collects header, masks, colour table and padded rows in body before the 14-byte file header
    // is written, because the size field there needs the finished length. EightBit() comes to 14 +
    // 40 + 1024 + 8 = 1086 bytes, the length from which the cuts and file sizes below are counted.
    std::string Bytes() const {
        std::string info;
        Put32(info, headerSize);
        Put32(info, static_cast<uint32_t>(width));
        Put32(info, static_cast<uint32_t>(height));
        Put16(info, planes);
        Put16(info, bits);
        Put32(info, compression);
        Put32(info, 0);  // image size
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, coloursUsed);
        Put32(info, 0);
        size_t m = 0;
        // Longer headers carry the masks at their offset 40.
        while (info.size() < headerSize) Put32(info, headerSize > 40 && m < masks.size() ? masks[m++] : 0);
        // Matters for a header size of 12, where it leaves just the size, width and height; at the
        // larger sizes used here the loop has already reached the exact length.
        info.resize(headerSize);
        std::string body = info;
        // With a 40-byte header m is still 0, so the masks land between the header and the colour
        // table; with 108 bytes the loop above has used them up.
        for (; m < masks.size(); ++m) Put32(body, masks[m]);
        for (uint32_t c : table) Put32(body, ((c & 0xFF) << 0) | (((c >> 8) & 0xFF) << 8) | (((c >> 16) & 0xFF) << 16));
        for (const auto& row : rows) {
            // Rows fill whole groups of 4 bytes: the 2 bytes of an 8-bit row get 2 zero bytes
            // after them.
            std::string line(row.begin(), row.end());
            while (line.size() % 4 != 0) line.push_back('\0');
            body += line;
        }
        std::string file = "BM";
        Put32(file, fileSize != 0 ? fileSize : static_cast<uint32_t>(14 + body.size()));
        Put32(file, 0);
        Put32(file, static_cast<uint32_t>(14 + body.size() - 0));
        file += body;
        // The cut comes after the size field is written, so a shortened file still names its full
        // length unless fileSize is set. The min keeps an oversized cut from wrapping below zero.
        file.resize(file.size() - std::min(cut, file.size()));
        return file;
    }
};

// A 2 by 2 picture of 8 bits with a full colour table: red, green, blue, white.
Bmp EightBit() {
    Bmp b;
    b.bits = 8;
    // Must hold 256 entries: coloursUsed stays 0, which stands for the whole table, and the pixels
    // are looked for right behind it.
    b.table.assign(256, 0x000000);
    b.table[0] = 0xFF0000;
    b.table[1] = 0x00FF00;
    b.table[2] = 0x0000FF;
    b.table[3] = 0xFFFFFF;
    b.rows = {{2, 3}, {0, 1}};  // bottom row blue, white; top row red, green
    return b;
}

bool Decode(const std::string& bytes, QImage* image, std::string* why = nullptr) {
    return ax::client::DecodeBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, why);
}

// The colours of an image, row by row from the top, as "rrggbb" words.
std::string Pixels(const QImage& image) {
    std::string out;
    // Six digits, a space and the closing zero fill the 8 bytes exactly; without the mask below,
    // the alpha byte would make eight digits and the word would be cut.
    char word[8];
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::snprintf(word, sizeof word, "%06x ", image.pixel(x, y) & 0xFFFFFF);
            out += word;
        }
    return out;
}

TEST(CreateBitmapTest, DrawsEveryLayoutItReads) {
    struct Case {
        const char* what;
        Bmp bmp;
        const char* pixels;
    };
    std::vector<Case> cases;
    cases.push_back({"8 bits, bottom-up", EightBit(), "ff0000 00ff00 0000ff ffffff "});
    {
        Bmp b;
        // Each pixel is blue, green, red, so the first row is blue and green and, being the bottom
        // one, comes last in the expected words.
        b.rows = {{0xFF, 0, 0, 0, 0xFF, 0}, {0, 0, 0xFF, 0x10, 0x20, 0x30}};
        cases.push_back({"24 bits with padded rows", b, "ff0000 302010 0000ff 00ff00 "});
    }
    {
        Bmp b = EightBit();
        // The bytes of the rows are unchanged, so the row that was the bottom one is now the top
        // one and the expected words swap in pairs.
        b.height = -2;
        cases.push_back({"8 bits, top-down", b, "0000ff ffffff ff0000 00ff00 "});
    }
    {
        Bmp b;
        b.bits = 1;
        b.width = 10;
        b.height = 1;
        b.table = {0x000000, 0xFFFFFF};
        b.rows = {{0xA0, 0x40}};  // 1010 0000 01
        cases.push_back({"1 bit", b,
                         "ffffff 000000 ffffff 000000 000000 000000 000000 000000 000000 ffffff "});
    }
    {
        Bmp b;
        b.bits = 4;
        b.width = 3;
        b.height = 1;
        // Has to match the three entries written; 0 would announce 16 and move the place where the
        // pixels are expected.
        b.coloursUsed = 3;
        b.table = {0x112233, 0x445566, 0x778899};
        b.rows = {{0x12, 0xF0}};  // indices 1, 2 and 15 (past the table: the first colour)
        cases.push_back({"4 bits, short table", b, "445566 778899 112233 "});
    }
    {
        Bmp b;
        b.bits = 16;
        b.width = 2;
        b.height = 1;
        // A full five-bit field, 31, has to widen to 255; a plain shift by 3 would stop at 248.
        b.rows = {{0x00, 0x7C, 0x1F, 0x00}};  // 0x7C00 red, 0x001F blue (5-5-5)
        cases.push_back({"16 bits plain", b, "ff0000 0000ff "});
    }
    {
        Bmp b;
        b.bits = 16;
        b.width = 1;
        b.height = 1;
        b.compression = 3;
        b.masks = {0xF800, 0x07E0, 0x001F};
        b.rows = {{0xE0, 0x07}};  // 0x07E0: full green in 5-6-5
        cases.push_back({"16 bits with masks", b, "00ff00 "});
    }
    {
        Bmp b;
        b.bits = 32;
        b.width = 1;
        b.height = 1;
        // The fourth byte, 0x99, is no part of the colour and must not show in the expected word.
        b.rows = {{0x30, 0x20, 0x10, 0x99}};
        cases.push_back({"32 bits plain", b, "102030 "});
    }
    {
        Bmp b;
        b.headerSize = 124;
        b.width = 1;
        b.height = 1;
        b.rows = {{0x01, 0x02, 0x03}};
        cases.push_back({"24 bits, the longest header", b, "030201 "});
    }
    {
        Bmp b;
        b.headerSize = 108;
        b.bits = 32;
        b.compression = 3;
        b.width = 1;
        b.height = 1;
        // Red is in the lowest byte here, the reverse of the plain order, so a reader that ignored
        // the masks would give 0c0b0a.
        b.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        b.rows = {{0x0A, 0x0B, 0x0C, 0x00}};
        cases.push_back({"32 bits with masks inside the header", b, "0a0b0c "});
    }
    for (const Case& c : cases) {
        QImage image;
        std::string why;
        ASSERT_TRUE(Decode(c.bmp.Bytes(), &image, &why)) << c.what << ": " << why;
        EXPECT_EQ(Pixels(image), c.pixels) << c.what;
    }
}

TEST(CreateBitmapTest, PalettesOfUpToEightBitsOnly) {
    QImage image;
    ASSERT_TRUE(Decode(EightBit().Bytes(), &image));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 256) << "colours-used 0 means the whole table";
    Bmp b;
    b.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    ASSERT_TRUE(Decode(b.Bytes(), &image));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.colorCount(), 0);
}

// Every fault that once reached the drawing unchecked: each is refused and
// the image is left as it was.
TEST(CreateBitmapTest, RefusesLayoutsThatLieOutsideTheFile) {
    struct Case {
        const char* what;
        Bmp bmp;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh good picture and changes one thing, so a refusal can be put
    // down to that change.
    auto with = [](auto change) {
        Bmp b = EightBit();
        change(b);
        return b;
    };
    cases.push_back({"core header", with([](Bmp& b) { b.headerSize = 12; })});
    cases.push_back({"header size no bitmap has", with([](Bmp& b) { b.headerSize = 1000; })});
    {
        Bmp b;
        b.headerSize = 124;
        b.width = 1;
        b.height = 1;
        b.rows = {{0, 0, 0}};
        b.cut = 28;  // 100 of the header's 124 bytes are left
        cases.push_back({"header cut short", b});
    }
    cases.push_back({"two planes", with([](Bmp& b) { b.planes = 2; })});
    cases.push_back({"7 bits", with([](Bmp& b) { b.bits = 7; })});
    cases.push_back({"no width", with([](Bmp& b) { b.width = 0; })});
    cases.push_back({"negative width", with([](Bmp& b) { b.width = -5; })});
    cases.push_back({"no height", with([](Bmp& b) { b.height = 0; })});
    // This value has no positive counterpart in 32 bits, so a top-down height cannot simply be
    // negated.
    cases.push_back({"smallest height", with([](Bmp& b) { b.height = INT32_MIN; })});
    cases.push_back({"run-length compressed", with([](Bmp& b) { b.compression = 1; })});
    cases.push_back({"masks on 8 bits", with([](Bmp& b) { b.compression = 3; })});
    cases.push_back({"more colours than 8 bits hold", with([](Bmp& b) { b.coloursUsed = 300; })});
    // Leaves 1086 - 1028 = 58 bytes: both headers and a single colour of the 256.
    cases.push_back({"colour table past the end", with([](Bmp& b) { b.cut = 1024 + 8 - 4; })});
    cases.push_back({"pixels one byte short", with([](Bmp& b) { b.cut = 1; })});
    // A row pads to 2147483648 bytes, and that times the row count is far beyond 32 bits.
    cases.push_back({"huge picture", with([](Bmp& b) {
                         b.width = 0x7FFFFFFF;
                         b.height = 0x7FFFFFFF;
                     })});
    // The bytes are complete, but the named size of 1082 ends after the first of the two rows.
    cases.push_back({"file size leaves out the pixels", with([](Bmp& b) { b.fileSize = 14 + 40 + 1024 + 4; })});
    {
        Bmp b;
        // At 4 bytes an entry this table takes 2^32 bytes, which wraps to 0 in 32-bit arithmetic
        // and would then seem to fit.
        b.coloursUsed = 0x40000000;
        b.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        cases.push_back({"24 bits with a table of a billion colours", b});
    }
    {
        Bmp b;
        b.compression = 3;
        b.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        cases.push_back({"masks on 24 bits", b});
    }
    for (const Case& c : cases) {
        // The size and colour differ from what the cases would draw, so a partial write to the
        // image shows up below.
        QImage image(3, 3, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        std::string why;
        EXPECT_FALSE(Decode(c.bmp.Bytes(), &image, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(image.size(), QSize(3, 3)) << c.what;
        EXPECT_EQ(image.pixel(1, 1), QColor(Qt::magenta).rgb()) << c.what;
    }
}

TEST(CreateBitmapTest, TheBitmapObjectsBlockIsChecked) {
    CAXBitmap bitmap;
    QImage image;
    EXPECT_FALSE(CreateBitmap(bitmap, &image)) << "empty";
    // 14 bytes fail the file header, 53 bytes with the signature the info header.
    for (size_t n : {14u, 53u}) {
        std::string bytes = EightBit().Bytes().substr(0, n);
        bitmap.Empty();
        bitmap.EnsureSize(static_cast<uint32_t>(n));
        std::memcpy(bitmap.GetData(), bytes.data(), n);
        // The block must be exactly as long as the cut, or the refusal below would be tested at
        // another length.
        ASSERT_EQ(bitmap.GetSize(), n);
        EXPECT_FALSE(CreateBitmap(bitmap, &image)) << n << " bytes";
    }
    const std::string good = EightBit().Bytes();
    bitmap.EnsureSize(static_cast<uint32_t>(good.size()));
    std::memcpy(bitmap.GetData(), good.data(), good.size());
    // The same block is drawn on the next line, so only the missing image can cause this refusal.
    EXPECT_FALSE(CreateBitmap(bitmap, nullptr)) << "no image given";
    EXPECT_TRUE(CreateBitmap(bitmap, &image));
    EXPECT_EQ(image.size(), QSize(2, 2));
}

// The first file fills 1386 bytes and the second only 1082, so the 4 bytes of the missing row are
// still there from the first. Only the size named in the file header tells that they do not belong
// to the picture.
TEST(CreateBitmapTest, ASmallerFileLoadedOverALargerOneEndsAtItsOwnSize) {
    ax::testing::TempFolder folder;
    const std::string big = EightBit().Bytes() + std::string(300, 'x');
    Bmp cut = EightBit();
    cut.cut = 4;  // the last row is missing; its file size says so
    cut.fileSize = static_cast<uint32_t>(EightBit().Bytes().size() - 4);
    CAXBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(folder.Put("big.bmp", big).c_str()));
    ASSERT_TRUE(bitmap.LoadFromFile(folder.Put("cut.bmp", cut.Bytes()).c_str()));
    ASSERT_EQ(bitmap.GetSize(), big.size()) << "the block keeps its size";
    QImage image;
    std::string why;
    EXPECT_FALSE(CreateBitmap(bitmap, &image, &why)) << "the stale bytes after the file are not its pixels";
    // The exact text is compared so that a refusal for some other reason does not pass.
    EXPECT_EQ(why, "the pixel data runs past the end of the file");
}

}  // namespace
