/*
 * Tests the bitmap container through real files in a temporary folder. Most tests load a small
 * file, then read, copy or reload, and compare the whole block, including bytes left over from an
 * earlier and larger content. Few of the files are real bitmaps, because loading does not look at
 * the content; only the header and size tests need a proper head.
 */
#include "model/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"

namespace {

// The message form under the names the record tests use.
struct BitmapWire {
    CAXBitmap bitmap;
    bool WriteToBuffer(CAXReqBuffer& buffer) const { return bitmap.Write(buffer); }
    bool ReadFromBuffer(CAXReqBuffer& buffer) { return bitmap.Read(buffer); }
};

// Takes the full block size, not the length of the last file, so leftover bytes are part of the
// comparison.
std::string Bytes(const CAXBitmap& bitmap) {
    return std::string(reinterpret_cast<const char*>(bitmap.GetData()), bitmap.GetSize());
}

// Writes the lowest byte first: 300 becomes 2C 01 00 00 in hex. The text must already reach to at
// + 4, as nothing is appended.
void PutLE32(std::string& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

// A 54-byte bitmap head: "BM", the info header size, width and height.
std::string BitmapHead(int32_t width, int32_t height) {
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLE32(bytes, 14, 40);
    PutLE32(bytes, 18, width);
    PutLE32(bytes, 22, height);
    return bytes;
}

class BitmapTest : public ax::testing::TempFolderTest {};

TEST_F(BitmapTest, MessageFormRoundTripsNameSizeAndBytes) {
    BitmapWire empty;
    EXPECT_TRUE(ax::testing::RoundTrips(empty));

    BitmapWire logo;
    const std::string ten = "0123456789";
    ASSERT_TRUE(logo.bitmap.LoadFromFile(Put("logo.bmp", ten).c_str()));
    const std::vector<uint8_t> body = ax::testing::WrittenBody(logo);
    // The name length 8 as four bytes, the eight characters, the byte count 10 as four bytes, then
    // the ten digits: 26 bytes in all.
    const std::vector<uint8_t> expected = {8, 0, 0, 0,   'l', 'o', 'g', 'o', '.', 'b', 'm', 'p', 10,
                                           0, 0, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(body, expected);
    BitmapWire copy;
    ASSERT_TRUE(ax::testing::RoundTrips(logo, copy));
    EXPECT_STREQ(copy.bitmap.GetName().GetCString(), "logo.bmp");
    EXPECT_EQ(Bytes(copy.bitmap), ten);
}

TEST_F(BitmapTest, ACountBeyondTheMessageLeavesTheBitmapEmpty) {
    CAXBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(Put("a.bmp", "abc").c_str()));
    CAXReqBuffer buffer;
    // Announces 2^30 bytes but supplies three, so the count has to be refused before a block of
    // that size is requested.
    buffer.WriteText("x.bmp").WriteInt(1 << 30).WriteBytes("abc", 3);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(bitmap.Read(buffer));
    EXPECT_EQ(bitmap.GetSize(), 0u);
}

TEST_F(BitmapTest, LoadingASmallerFileKeepsTheLargerBlock) {
    CAXBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(Put("big.bmp", std::string(300, 'B')).c_str()));
    ASSERT_TRUE(bitmap.LoadFromFile(Put("small.bmp", std::string(100, 's')).c_str()));
    EXPECT_EQ(bitmap.GetSize(), 300u);
    // The first 100 bytes come from the second file, the other 200 are still those of the first.
    EXPECT_EQ(Bytes(bitmap), std::string(100, 's') + std::string(200, 'B'));
    EXPECT_STREQ(bitmap.GetName().GetCString(), "small.bmp");
}

TEST_F(BitmapTest, AFileThatCannotBeOpenedChangesNothing) {
    CAXBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(Put("keep.bmp", "keep").c_str()));
    CAXFile missing(PathOf("missing.bmp").c_str());
    // Called directly because LoadFromFile empties the name before it tries to open the file, and
    // the name check below would then fail.
    EXPECT_FALSE(bitmap.LoadFromFileObject(missing));
    EXPECT_EQ(Bytes(bitmap), "keep");
    EXPECT_STREQ(bitmap.GetName().GetCString(), "keep.bmp");
}

TEST_F(BitmapTest, CopyFromTakesNameAndBytes) {
    CAXBitmap source;
    ASSERT_TRUE(source.LoadFromFile(Put("s.bmp", "src").c_str()));
    CAXBitmap target;
    ASSERT_TRUE(target.LoadFromFile(Put("t.bmp", "target").c_str()));
    target.CopyFrom(source);
    EXPECT_STREQ(target.GetName().GetCString(), "s.bmp");
    // "src" replaces the first three bytes of "target" and the block keeps its six, which gives
    // "srcget".
    EXPECT_EQ(Bytes(target), std::string("src") + "get");

    CAXBitmap empty;
    target.CopyFrom(empty);
    // Copying an empty bitmap clears the six bytes but does not release them; only Empty brings
    // the size to 0.
    EXPECT_EQ(Bytes(target), std::string(6, '\0'));
    target.Empty();
    EXPECT_EQ(target.GetSize(), 0u);
    EXPECT_TRUE(target.GetName().IsEmpty());
}

TEST_F(BitmapTest, HeaderChecksNeedEnoughBytesAndTheSignature) {
    struct Case {
        std::string bytes;
        bool fileHeader;
        bool infoHeader;
    };
    // The sizes lie on both sides of the limits: 14 bytes are one too few for the file header
    // check and 15 are enough; 53 are one too few for the info header and 54 are enough. The third
    // case has enough bytes but the wrong signature.
    const Case cases[] = {
        {"BM" + std::string(12, '\0'), false, false},
        {"BM" + std::string(13, '\0'), true, false},
        {"XM" + std::string(13, '\0'), false, false},
        {"BM" + std::string(51, '\0'), true, false},
        {BitmapHead(16, 16), true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        CAXBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromFile(Put("h" + std::to_string(n++) + ".bmp", c.bytes).c_str()));
        const uint8_t* header = nullptr;
        const uint8_t* info = nullptr;
        EXPECT_EQ(bitmap.GetFileHeader(header), c.fileHeader) << c.bytes.size();
        EXPECT_EQ(bitmap.GetInfoHeader(info), c.infoHeader) << c.bytes.size();
        if (c.infoHeader) {
            EXPECT_EQ(info, bitmap.GetData() + 14);
        }
    }
}

TEST_F(BitmapTest, ReadBitmapSizeAtAnOffsetOfDiskAndMemoryFiles) {
    // Seven bytes in front move the width to 7 + 18 = 25 and the height to 29, so ignoring the
    // offset would give wrong numbers.
    const std::string stored = std::string(7, 'x') + BitmapHead(16, 12);
    CAXFile closed(Put("icons.bin", stored).c_str());
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(CAXBitmap::ReadBitmapSize(closed, width, height, 7));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    // The file was closed before the call, so the call has to close it again.
    EXPECT_FALSE(closed.IsOpen());

    CAXMemFile memory;
    memory.Open(kAXFileEmpty);
    memory.Write(stored.data(), static_cast<uint32_t>(stored.size()));
    ASSERT_TRUE(CAXBitmap::ReadBitmapSize(memory, width, height, 7));
    EXPECT_EQ(width, 16);
    // From offset 40 the width would start at byte 58, but the data is 61 bytes long, so only
    // three of its four bytes are there.
    EXPECT_FALSE(CAXBitmap::ReadBitmapSize(memory, width, height, 40));

    CAXFile missing(PathOf("none.bin").c_str());
    EXPECT_FALSE(CAXBitmap::ReadBitmapSize(missing, width, height, 0));
}

}  // namespace
