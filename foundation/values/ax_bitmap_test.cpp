/*
 * Checks a bitmap's whole path: loading from a file, the message form and the header and size
 * checks. Bytes and BitmapHead build the expected and the input bytes, so each test can compare
 * exact contents. Several steps rely on the state the step before left behind, so their order
 * matters.
 */
#include "foundation/values/ax_bitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"

namespace {

std::string Bytes(const CAXBitmap& bitmap) {
    return std::string(reinterpret_cast<const char*>(bitmap.GetData()), bitmap.GetSize());
}

// A bitmap file head: "BM", then the width and height at 18 and 22.
std::string BitmapHead(int32_t width, int32_t height, size_t size) {
    // At least 26 bytes exist while the fields are written, because the height ends at offset 25;
    // the cut to the wanted size comes last.
    std::string bytes(size < 26 ? 26 : size, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a width of 16 puts 0x10 at offset 18 and zeros at 19 to 21.
        bytes[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
        bytes[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    bytes.resize(size);
    return bytes;
}

class CAXBitmapTest : public ax::testing::TempFolderTest {};

TEST_F(CAXBitmapTest, LoadsAFileKeepingTheLargerBlockAndTheFileName) {
    CAXBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(Put("big.bmp", std::string(300, 'x')).c_str()));
    // The shorter file has to come second to show that the block does not shrink.
    ASSERT_TRUE(bitmap.LoadFromFile(Put("logo.bmp", std::string(100, 'y')).c_str()));
    EXPECT_EQ(bitmap.GetSize(), 300u);
    // Only the first 100 bytes are overwritten; the 200 behind them are still those of the first
    // file.
    EXPECT_EQ(Bytes(bitmap), std::string(100, 'y') + std::string(200, 'x'));
    EXPECT_STREQ(bitmap.m_name.GetCString(), "logo.bmp");

    EXPECT_FALSE(bitmap.LoadFromFile(PathOf("missing.bmp").c_str()));
    EXPECT_EQ(bitmap.GetSize(), 300u);
}

TEST_F(CAXBitmapTest, WireFormRoundTripsAndRefusesAnOversizedCount) {
    CAXBitmap bitmap;
    bitmap.m_name = "logo.bmp";
    bitmap.AppendBytes("0123456789", 10);
    CAXReqBuffer buffer;
    bitmap.Write(buffer);
    // Reading starts where Write put its first byte, just behind the buffer's header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXBitmap copy;
    ASSERT_TRUE(copy.Read(buffer));
    EXPECT_STREQ(copy.m_name.GetCString(), "logo.bmp");
    EXPECT_EQ(Bytes(copy), "0123456789");
    EXPECT_EQ(buffer.GetPosition(), buffer.GetLength());

    CAXReqBuffer lying;
    // An empty name, then a count of 1000 with only 3 bytes behind it.
    lying.WriteInt(0).WriteInt(1000).WriteBytes("abc", 3);
    lying.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.Read(lying));
    // The copy still held ten bytes from the round trip, so being empty proves that the failed
    // read cleared it.
    EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(CAXBitmapTest, HeaderChecksAndSizeReading) {
    CAXBitmap bitmap;
    // 14 bytes are one short of the 15 that GetFileHeader asks for, though the signature is there.
    bitmap.AppendBytes(BitmapHead(16, 16, 14).data(), 14);
    EXPECT_FALSE(bitmap.GetFileHeader(nullptr));
    bitmap.AppendBytes("\0", 1);
    EXPECT_TRUE(bitmap.GetFileHeader(nullptr));
    // Growing keeps the first 15 bytes and leaves the rest undefined, so the checks below turn on
    // the length alone.
    bitmap.SetSize(53);
    EXPECT_FALSE(bitmap.GetInfoHeader(nullptr));
    bitmap.SetSize(54);
    EXPECT_TRUE(bitmap.GetInfoHeader(nullptr));

    CAXFile file(Put("icon.bmp", BitmapHead(16, 24, 60)).c_str());
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(CAXBitmap::ReadBitmapSize(file, &width, &height, 0));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 24);
    // The width would need bytes 18 to 21, but the file ends after byte 19.
    CAXFile shortFile(Put("short.bmp", std::string(20, 'B')).c_str());
    EXPECT_FALSE(CAXBitmap::ReadBitmapSize(shortFile, &width, &height, 0));
}

}  // namespace
