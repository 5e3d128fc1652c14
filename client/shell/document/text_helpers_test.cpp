// Delimited text fields and records, big-endian numbers and indexed strings.
#include "client/shell/document/text_helpers.h"

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_file.h"

namespace {

using ax::testing::ClientTest;

class TextHelpersTest : public ClientTest {
protected:
    // The returned reference is to the object in file_, so the next call of Open destroys it. Each
    // test must finish with one file before opening another.
    CAXFile& Open(const std::string& bytes) {
        file_ = std::make_unique<CAXFile>(Put("data.txt", bytes).c_str());
        EXPECT_TRUE(file_->Open(kAXFileRead));
        return *file_;
    }
    std::unique_ptr<CAXFile> file_;
};

TEST_F(TextHelpersTest, FieldsStopAtTheDelimiterOutsideQuotesAndDropLineFeeds) {
    // Covers a delimiter inside quotes, a line feed inside a field, and a last field ended by the
    // end of the file.
    CAXFile& file = Open("\"a,b\",c\nd,last");
    char buffer[32];
    int32_t length = 0;
    EXPECT_EQ(ax::client::ReadDelimitedField(file, ',', buffer, sizeof buffer, &length, true), 0);
    EXPECT_STREQ(buffer, "\"a,b\"");
    // Five characters, with both quotes kept, plus the terminating zero.
    EXPECT_EQ(length, 6);
    EXPECT_EQ(ax::client::ReadDelimitedField(file, ',', buffer, sizeof buffer, &length, true), 0);
    EXPECT_STREQ(buffer, "cd");
    // The end code is written as a number to fix its value. The field is still delivered along
    // with it.
    EXPECT_EQ(ax::client::ReadDelimitedField(file, ',', buffer, sizeof buffer, &length, true), -39);
    EXPECT_STREQ(buffer, "last");
    // Without quotes the quoted comma ends the field.
    EXPECT_EQ(ax::client::ReadDelimitedFieldAt(file, 0, ',', buffer, sizeof buffer, &length, false), 0);
    EXPECT_STREQ(buffer, "\"a");
}

TEST_F(TextHelpersTest, AFieldLongerThanTheBufferFillsItWithATerminatingZero) {
    CAXFile& file = Open("abcdefghij,k");
    // Room for four characters and the zero, so the ten-letter field cannot fit.
    char buffer[5];
    int32_t length = 0;
    EXPECT_EQ(ax::client::ReadDelimitedField(file, ',', buffer, sizeof buffer, &length, false), 0);
    EXPECT_STREQ(buffer, "abcd");
    // A length equal to the buffer size marks the cut field; the return value is still 0, as the
    // file has not ended.
    EXPECT_EQ(length, 5);
}

TEST_F(TextHelpersTest, VerticalTabsBecomeCarriageReturnsOnlyWithTheImportsFlag) {
    char buffer[8];
    int32_t length = 0;
    ax::client::TextImportConvertFlag = 1;
    ax::client::ReadDelimitedField(Open("a\vb"), ',', buffer, sizeof buffer, &length, false);
    EXPECT_STREQ(buffer, "a\rb");
    // The flag is global, so this both tests the unconverted case and restores the setting for the
    // tests that follow.
    ax::client::TextImportConvertFlag = 0;
    ax::client::ReadDelimitedField(Open("a\vb"), ',', buffer, sizeof buffer, &length, false);
    EXPECT_STREQ(buffer, "a\vb");
}

TEST_F(TextHelpersTest, ScanListsTheRecordsThatHoldFields) {
    // In "x\r\r\ny,z" the second separator closes a record without fields, which is dropped, and
    // the line feed at 3 moves the next start to 4. In the quoted case the separator at 2 is
    // skipped and the one at 6 ends the record, so the next starts at 7.
    const struct {
        std::string bytes;
        int32_t records, largest;
        std::vector<int32_t> offsets;
    } cases[] = {
        {"a,b\r\nc,d,e\r\n", 2, 3, {0, 5}},
        {"", 0, 0, {}},
        {"single", 1, 1, {0}},           // the last record needs no separator
        {"x\r\r\ny,z", 2, 2, {0, 4}},    // an empty line is no record
        {"\"q\r\",1\rr", 2, 2, {0, 7}},  // a quoted separator stays in its field
    };
    for (const auto& c : cases) {
        CAXFile& file = Open(c.bytes);
        // Starting from -1 shows that the counts are really written, even when they are 0.
        int32_t records = -1, largest = -1;
        auto offsets = ax::client::ScanDelimitedFile(file, ',', '\r', &records, &largest, true);
        ASSERT_NE(offsets, nullptr);
        EXPECT_EQ(records, c.records) << c.bytes;
        EXPECT_EQ(largest, c.largest) << c.bytes;
        std::vector<int32_t> seen;
        // The list's indexes count from 1 up to and including the count.
        for (int32_t i = 1; i <= offsets->GetCount(); ++i)
            seen.push_back(ax::client::DelimitedRecordOffset(*offsets, i));
        EXPECT_EQ(seen, c.offsets) << c.bytes;
        EXPECT_EQ(file.Tell(), 0) << "the file is at its start again";
    }
}

TEST_F(TextHelpersTest, BigEndianNumbersRoundTripInNetworkOrder) {
    {
        // The inner block ends the writer's life before the bytes are read back.
        CAXFile out(PathOf("numbers.bin").c_str());
        ASSERT_TRUE(out.Open(0));
        EXPECT_EQ(ax::client::WriteBigEndianShort(out, 0x1234, true), 1);
        EXPECT_EQ(ax::client::WriteBigEndianLong(out, -2, true), 1);
    }
    // Checking the raw bytes fixes the order on disk; a round trip alone would also pass with both
    // directions reversed.
    EXPECT_EQ(Slurp(PathOf("numbers.bin")), std::string("\x12\x34\xff\xff\xff\xfe", 6));
    CAXFile in(PathOf("numbers.bin").c_str());
    ASSERT_TRUE(in.Open(kAXFileRead));
    int16_t s = 0;
    int32_t l = 0;
    uint8_t b = 0;
    EXPECT_EQ(ax::client::ReadBigEndianShort(in, &s, true), 1);
    EXPECT_EQ(ax::client::ReadBigEndianLong(in, &l, true), 1);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(l, -2);
    // The short and the long have used up all six bytes, so one more read meets the end of the
    // file.
    EXPECT_EQ(ax::client::ReadByte(in, &b, false), 0) << "the end of the file is a failure";
}

TEST_F(TextHelpersTest, IndexedStringsCountFromTheBase) {
    char buffer[256];
    // Base 2000 and index 3 give string 2002.
    EXPECT_TRUE(ax::client::LoadIndexedString(buffer, 2000, 3));
    EXPECT_STREQ(buffer, "There was not a response from the server");
    // Index 2 means string 2001, which does not exist. The buffer still holds the previous text,
    // so the empty result shows that it is cleared on failure.
    EXPECT_FALSE(ax::client::LoadIndexedString(buffer, 2000, 2));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ax::client::PowerOfTwo(0), 1u);
    EXPECT_EQ(ax::client::PowerOfTwo(10), 1024u);
}

}  // namespace
