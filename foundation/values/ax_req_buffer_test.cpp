/*
 * Checks the message buffer from the outside: what its writes put on the wire, what its reads give
 * back, how its block grows and what short or oversized counts do. Several cases write, set the
 * position back to 11, the first byte behind the header, and read the same bytes again, since
 * writing and reading share one position. Cases on short input preset their targets with other
 * values, so that a zero or an empty string afterwards must come from the read itself. Later cases
 * cover checksum, equality, loading, copies, bytes kept by reference, and two free functions for
 * message and protocol numbers.
 */
#include "foundation/values/ax_req_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"
#include "testing/wire.h"

namespace {

using ax::testing::Body;

// Gives a buffer that is ready to read: WriteBytes puts the body behind the 11-byte header and
// leaves the position at the end, so the position goes back to 11 while the end stays put.
CAXReqBuffer Loaded(const std::vector<uint8_t>& body) {
    CAXReqBuffer b;
    b.WriteBytes(body.data(), static_cast<uint32_t>(body.size()));
    b.SetPosition(CAXReqBuffer::kHeaderSize);
    return b;
}

TEST(CAXReqBufferTest, FreshBufferHoldsAnEmptyHeader) {
    CAXReqBuffer b;
    EXPECT_EQ(b.GetLength(), 11u);
    EXPECT_EQ(b.GetPosition(), 11u);
    EXPECT_EQ(b.GetSize(), 512u);
    EXPECT_EQ(b.GetFormatByte(), 'g');
    EXPECT_EQ(b.GetType(), 0);
    EXPECT_EQ(b.GetFlags(), 0u);
    EXPECT_EQ(b.GetSequence(), 0u);
    EXPECT_EQ(b.GetGrowStep(), 1024u);
    EXPECT_FALSE(b.IsStrict());
}

TEST(CAXReqBufferTest, HeaderLayoutIsLittleEndianWithoutPadding) {
    CAXReqBuffer b;
    b.WriteInt(7);
    b.SetSequence(0x01020304);
    b.SetType(0x0506);
    b.SetFlags(kAXMsgError | kAXMsgResponse);
    // The numbers lie lowest byte first: 0x01020304 becomes 4 3 2 1, the type 0x0506 becomes 6 5,
    // and the two flags joined, 0x80000001, become 1 0 0 0x80.
    const uint8_t expected[] = {'g', 4, 3, 2, 1, 6, 5, 1, 0, 0, 0x80};
    EXPECT_EQ(0, memcmp(b.GetData(), expected, sizeof expected));
    EXPECT_EQ(b.GetSequence(), 0x01020304u);
    EXPECT_EQ(b.GetType(), 0x0506);
    EXPECT_EQ(b.GetFlags(), 0x80000001u);
    // Header setters leave position and end alone.
    EXPECT_EQ(b.GetLength(), 15u);
    EXPECT_EQ(b.GetPosition(), 15u);

    b.Reset();
    EXPECT_EQ(b.GetLength(), 11u);
    EXPECT_EQ(b.GetSequence(), 0u);
    EXPECT_EQ(b.GetFlags(), 0u);
    EXPECT_EQ(b.GetFormatByte(), 'g');

    // The block size, not the end, decides whether a header is there.
    b.SetSize(10);
    EXPECT_EQ(b.GetFormatByte(), '0');
    EXPECT_EQ(b.GetFlags(), 0u);
    EXPECT_EQ(b.GetType(), 0);
    b.SetType(9);
    EXPECT_EQ(b.GetSize(), 11u);
    EXPECT_EQ(b.GetType(), 9);
}

TEST(CAXReqBufferTest, TypedWritesProduceTheWireBytes) {
    CAXReqBuffer b;
    b.WriteByte(0xAB)
        .WriteShort(0x1234)
        .WriteInt(-2)
        .WriteInt64(0x0102030405060708ll)
        .WriteString(CAXString("abc"))
        .WriteString(CAXString())
        .WriteString(static_cast<const CAXString*>(nullptr))
        .WriteText("hi")
        .WriteText(nullptr)
        .WriteCounted("\x00\x01", 2)
        .WriteDouble(1.0);
    // Eleven writes in a row: each text has its u32 count in front, the empty and null ones are a
    // bare count of 0, and the last eight bytes are the double 1.0.
    const std::vector<uint8_t> expected = {
        0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1, 3, 0,    0,
        0,    'a',  'b',  'c',  0,    0,    0,    0, 0, 0, 0, 0, 2, 0, 0, 0, 'h',  'i',
        0,    0,    0,    0,    2,    0,    0,    0, 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(Body(b), expected);

    // Reading back from behind the header gives every value again.
    b.SetPosition(11);
    EXPECT_EQ(b.ReadByte(), 0xAB);
    EXPECT_EQ(b.ReadShort(), 0x1234);
    int32_t i = 0;
    EXPECT_TRUE(b.ReadInt(i));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(b.ReadInt64(), 0x0102030405060708ll);
    CAXString s;
    EXPECT_TRUE(b.ReadString(s));
    EXPECT_STREQ(s.GetCString(), "abc");
    EXPECT_TRUE(b.ReadString(s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(b.ReadString(s));
    EXPECT_TRUE(b.ReadString(s));
    EXPECT_STREQ(s.GetCString(), "hi");
    EXPECT_TRUE(b.ReadString(s));
    CAXBuffer counted;
    EXPECT_TRUE(b.ReadCounted(counted));
    ASSERT_EQ(counted.GetSize(), 2u);
    EXPECT_EQ(counted.GetData()[1], 1);
    EXPECT_EQ(b.ReadDouble(), 1.0);
    EXPECT_EQ(b.GetRemaining(), 0u);
}

TEST(CAXReqBufferTest, BlockGrowsByWholeStepsBeyondTheData) {
    CAXReqBuffer b;
    std::vector<uint8_t> data(600, 1);
    b.WriteBytes(data.data(), 600);
    // 11 + 600 = 611 bytes do not fit in 512, and one step of 1024 gives 1536.
    EXPECT_EQ(b.GetSize(), 1536u);
    EXPECT_EQ(b.GetLength(), 611u);

    CAXReqBuffer c;
    c.SetGrowStep(4096);
    std::vector<uint8_t> more(10000, 2);
    c.WriteBytes(more.data(), 10000);
    // 10011 bytes are 9499 more than 512; two steps of 4096 would add only 8192, so it takes
    // three, 12288.
    EXPECT_EQ(c.GetSize(), 512u + 3 * 4096);
    EXPECT_GT(c.GetSize(), c.GetLength());
    // An exact fit still grows: the block stays strictly larger.
    CAXReqBuffer d;
    // 11 + 501 fills the 512 bytes exactly.
    d.WriteBytes(data.data(), 512 - 11);
    EXPECT_EQ(d.GetSize(), 1536u);
}

TEST(CAXReqBufferTest, AMessageWrittenPieceByPieceGrowsItsBlockAFewTimes) {
    // 8 MiB in writes of 100 bytes: whole grow steps alone would move the
    // bytes written so far 8,000 times over.
    CAXReqBuffer b;
    const std::vector<uint8_t> piece(100, 7);
    int grown = 0;
    for (uint32_t size = b.GetSize(); b.GetLength() < (8u << 20);) {
        b.WriteBytes(piece.data(), static_cast<uint32_t>(piece.size()));
        if (b.GetSize() != size) ++grown;
        size = b.GetSize();
        ASSERT_GT(size, b.GetLength());
    }
    // Steps of 1024 alone would mean about 8,000 growths for 8 MiB, so this limit holds only when
    // the block grows by more than the set step.
    EXPECT_LT(grown, 60);
    EXPECT_EQ(b.GetData()[b.GetLength() - 1], 7);
}

TEST(CAXReqBufferTest, ShortReadsGiveZerosAndKeepThePosition) {
    CAXReqBuffer b = Loaded({0x01, 0x02});
    int32_t i = 77;
    EXPECT_FALSE(b.ReadInt(i));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(b.GetPosition(), 11u);
    EXPECT_EQ(b.ReadInt(), 0);
    uint8_t target[4] = {9, 9, 9, 9};
    EXPECT_FALSE(b.ReadBytes(target, 4));
    EXPECT_EQ(target[0] | target[1] | target[2] | target[3], 0);
    // Both bytes are still there after three failed reads, because a short read does not move the
    // position.
    EXPECT_EQ(b.ReadShort(), 0x0201);
    EXPECT_FALSE(b.ReadByte(target[0]));
    CAXString s("keep?");
    EXPECT_FALSE(b.ReadString(s));  // fewer than 4 bytes for the count
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CAXReqBufferTest, StringCountsNeverExceedTheRemainingBytes) {
    // positionAfter shows how far a read came: 15 is 11 plus the 4-byte count, which stays
    // consumed even when the text is refused, and 17 adds two characters.
    struct Case {
        std::vector<uint8_t> body;
        bool ok;
        const char* text;
        uint32_t positionAfter;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false, "", 15},  // count -1
        {{0x05, 0, 0, 0, 'a', 'b'}, false, "", 15},           // cut short
        {{0x00, 0, 0, 0x80, 'a'}, false, "", 15},             // huge
        {{0x02, 0, 0, 0, 'a', 0}, true, "a", 17},             // zero byte kept
        {{0x00, 0, 0, 0}, true, "", 15},
    };
    for (const Case& c : cases) {
        CAXReqBuffer b = Loaded(c.body);
        CAXString s("previous");
        EXPECT_EQ(b.ReadString(s), c.ok);
        EXPECT_STREQ(s.GetCString(), c.text);
        EXPECT_EQ(b.GetPosition(), c.positionAfter);
    }
    CAXReqBuffer z = Loaded({0x02, 0, 0, 0, 'a', 0});
    CAXString s;
    z.ReadString(s);
    EXPECT_EQ(s.GetLength(), 2);

    CAXReqBuffer counted = Loaded({0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
    CAXBuffer target(8);
    // With 2 bytes left the count 0x7FFFFFFF is refused, and the target's former 8 bytes do not
    // survive the failure.
    EXPECT_FALSE(counted.ReadCounted(target));
    EXPECT_EQ(target.GetSize(), 0u);
}

TEST(CAXReqBufferTest, StrictModeRaisesAnIntegerError) {
    CAXReqBuffer b = Loaded({1});
    b.SetStrict(true);
    int32_t v = 5;
    // The target is zeroed before the throw and the position stays, so the single byte can still
    // be read afterwards.
    EXPECT_THROW(b.ReadInt(v), int);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(b.ReadByte(), 1);
    CAXString s("old");
    EXPECT_THROW(b.ReadString(s), int);
    EXPECT_TRUE(s.IsEmpty());  // answered as usual before the error
}

TEST(CAXReqBufferTest, ChecksumCountsOddBytes) {
    CAXReqBuffer b;
    EXPECT_EQ(b.Checksum(), 1u);  // the "g"
    b.SetPosition(0);
    // 0x67, 0x01 and 0x03 are odd and 0x02 is even, which makes 3.
    b.WriteBytes("\x67\x01\x02\x03", 4);
    EXPECT_EQ(b.GetLength(), 4u);
    EXPECT_EQ(b.Checksum(), 3u);
    b.SetPosition(0);
    // A write of no bytes still sets the end, here to 0, so nothing is left to count.
    b.WriteBytes(nullptr, 0);
    EXPECT_EQ(b.Checksum(), 0u);
}

TEST(CAXReqBufferTest, EqualsComparesTheValidBytes) {
    CAXReqBuffer a, b;
    a.WriteInt(5);
    b.WriteInt(5);
    // The grow step is a setting of the buffer, not part of the message, and must not affect
    // equality.
    b.SetGrowStep(10);
    EXPECT_TRUE(a.Equals(b));
    b.SetSequence(1);
    EXPECT_FALSE(a.Equals(b));
    b.SetSequence(0);
    b.WriteByte(0);
    EXPECT_FALSE(a.Equals(b));
}

TEST(CAXReqBufferTest, LoadMessage) {
    CAXReqBuffer sent;
    sent.SetType(42);
    sent.WriteInt(1234).WriteString(CAXString("x"));

    CAXReqBuffer received;
    CAXBuffer tooShort(10);
    tooShort.Zero();
    EXPECT_EQ(received.LoadMessage(tooShort), 0u);
    EXPECT_EQ(received.GetLength(), 11u);  // not taken

    CAXBuffer wire;
    wire.AppendBytes(sent.GetData(), sent.GetLength());
    EXPECT_EQ(received.LoadMessage(wire), sent.GetLength());
    EXPECT_EQ(received.GetPosition(), 11u);
    EXPECT_EQ(received.GetType(), 42);
    EXPECT_EQ(received.ReadInt(), 1234);
    EXPECT_TRUE(received.Equals(sent));

    wire.GetData()[0] = 'h';
    CAXReqBuffer wrongFormat;
    EXPECT_EQ(wrongFormat.LoadMessage(wire), 0u);
    EXPECT_EQ(wrongFormat.GetLength(), wire.GetSize());  // taken all the same
    EXPECT_EQ(wrongFormat.ReadInt(), 1234);

    // Loading the buffer's own bytes keeps them.
    EXPECT_EQ(received.LoadMessage(received.GetData(), received.GetLength()), sent.GetLength());
    // Loading puts the position back to 11, so the number that was read above can be read again.
    EXPECT_EQ(received.ReadInt(), 1234);
}

TEST(CAXReqBufferTest, CopiesAreIndependent) {
    CAXReqBuffer a;
    a.WriteInt(1);
    CAXReqBuffer b(a);
    b.WriteInt(2);
    EXPECT_EQ(a.GetLength(), 15u);
    EXPECT_EQ(b.GetLength(), 19u);
    a = b;
    EXPECT_TRUE(a.Equals(b));
}

// A minimal source of shared bytes for the splice case. Its Checksum counts the odd bytes just as
// the buffer's own does, since the two sums are compared below.
struct TextBytes : CAXSplicedBytes {
    explicit TextBytes(std::string t) : text(std::move(t)) {}
    uint32_t Size() const override { return static_cast<uint32_t>(text.size()); }
    uint32_t Checksum() const override {
        uint32_t sum = 0;
        for (char c : text) sum += static_cast<uint8_t>(c) & 1u;
        return sum;
    }
    void CopyOut(uint32_t offset, uint8_t* out, uint32_t n) const override {
        std::memcpy(out, text.data() + offset, n);
    }
    std::string text;
};

TEST(CAXReqBufferTest, SharedBytesKeptByReferenceFlattenToTheBytesWrittenInPlace) {
    auto first = std::make_shared<TextBytes>(std::string(3000, 'a') + "b");
    auto second = std::make_shared<TextBytes>("cde");
    auto write = [&](CAXReqBuffer& b) {
        // The second text goes in twice in a row, so two references stand at the same place, 17
        // own bytes in (11 + 4 + 2).
        b.WriteInt(7).WriteSpliced(first).WriteShort(9).WriteSpliced(second).WriteSpliced(second).WriteInt(
            11);
    };
    CAXReqBuffer inPlace;
    write(inPlace);
    EXPECT_TRUE(inPlace.GetSplices().empty()) << "references are kept only when asked for";

    CAXReqBuffer kept;
    kept.KeepSplices(true);
    write(kept);
    ASSERT_EQ(kept.GetSplices().size(), 3u);
    // Only the own bytes count here: 4 + 2 + 4 = 10 behind the header. The whole message is 21 +
    // 3001 + 3 + 3 = 3028 bytes.
    EXPECT_EQ(kept.GetLength(), CAXReqBuffer::kHeaderSize + 10);
    EXPECT_EQ(kept.GetSplicedLength(), inPlace.GetLength());
    EXPECT_EQ(kept.GetSplicedChecksum(), inPlace.Checksum());
    CAXReqBuffer copy(kept);
    ASSERT_TRUE(kept.Flatten());
    EXPECT_TRUE(kept.GetSplices().empty());
    EXPECT_TRUE(kept.Equals(inPlace));
    ASSERT_TRUE(copy.Flatten()) << "a copy keeps the references";
    EXPECT_TRUE(copy.Equals(inPlace));
    copy.Reset();
    EXPECT_TRUE(copy.GetSplices().empty());
}

TEST(ProtocolNumbersTest, MessageSequenceAndClientProtocol) {
    uint32_t first = NextMessageSequence();
    // The counter belongs to the process, so other code may have advanced it already; only the
    // step of one is certain.
    EXPECT_GE(first, 1u);
    EXPECT_EQ(NextMessageSequence(), first + 1);

    // Several kinds share a protocol number; the last three rows are kinds the protocol does not
    // know and give 0.
    struct Case {
        uint16_t kind;
        uint16_t protocol;
    } cases[] = {
        {1, 25463},  {2, 25456},  {4, 25456},  {11, 25456}, {20, 25456}, {3, 25608},
        {19, 25608}, {5, 25394},  {9, 25394},  {10, 25440}, {24, 25440}, {12, 25457},
        {17, 25457}, {21, 25457}, {13, 25443}, {15, 25443}, {16, 25410}, {22, 25461},
        {23, 25472}, {0, 0},      {25, 0},     {0xFFFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetClientProtocolVersion(c.kind), c.protocol) << c.kind;
}

}  // namespace
