/*
 * Checks the LZW code from both ends: whole payloads are compressed and expanded again, while
 * streams built by hand from code lists pin down the byte layout and the failure results. Encode
 * and Decode each run a fresh compressor or decompressor over memory files; Stream packs codes
 * into bytes and Codes unpacks them, so expectations can be written as codes. Sample data comes
 * from fixed seeds, which gives each run the same bytes. Tests that reuse one compressor or file
 * also rely on a later call not being disturbed by an earlier one.
 */
#include "foundation/values/ax_lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(const CAXMemFile& m) {
    return Bytes(m.GetData(), m.GetData() + m.GetEnd());
}

// An empty vector is opened but not written, since its data pointer may be null; the file then
// serves as an empty input.
void Fill(CAXMemFile& m, const Bytes& b) {
    m.Open(0x10);
    if (!b.empty()) m.Write(b.data(), static_cast<uint32_t>(b.size()));
}

Bytes Text(size_t n) {
    static const char* words[] = {"defect", "assigned", "to",   "the", "build", "fails",   "when",
                                  "server", "starts",   "with", "an",  "empty", "project", "\n"};
    // A given seed yields the same mt19937 sequence on every platform, so the sizes and clear
    // codes asserted on this text are repeatable. The modulus below has to match the number of
    // words in the array.
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[rng() % 14];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    // The last word may overshoot n, so the text is cut and can end in the middle of a word.
    out.resize(n);
    return out;
}

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The 12-bit codes of a stream, behind its header.
std::vector<uint16_t> Codes(const Bytes& stream) {
    std::vector<uint16_t> codes;
    size_t i = kLzwHeaderSize;
    // Each round needs two bytes for its first code. The bytes 12 34 56 give 0x123 from the first
    // byte and the high nibble of the second, then 0x456 from the rest.
    while (i + 1 < stream.size()) {
        codes.push_back(static_cast<uint16_t>((stream[i] << 4) | (stream[i + 1] >> 4)));
        // Two bytes left over hold a single code; the low nibble of the second is padding and must
        // not become another code.
        if (i + 2 >= stream.size()) break;
        codes.push_back(static_cast<uint16_t>(((stream[i + 1] & 15) << 8) | stream[i + 2]));
        i += 3;
    }
    return codes;
}

Bytes Stream(const std::vector<uint16_t>& c) {
    Bytes s = {'L', 'Z', 'W', '1', '2', 0};
    for (size_t i = 0; i < c.size(); i += 2) {
        uint16_t a = c[i];
        // With an odd number of codes the missing partner counts as 0, which leaves the padding
        // nibble zero; its third byte is not written at all.
        uint16_t b = i + 1 < c.size() ? c[i + 1] : 0;
        s.push_back(static_cast<uint8_t>(a >> 4));
        s.push_back(static_cast<uint8_t>(((a & 15) << 4) | (b >> 8)));
        if (i + 1 < c.size()) s.push_back(static_cast<uint8_t>(b & 255));
    }
    return s;
}

struct Decoded {
    int result;
    Bytes out;
    uint32_t count;
    uint32_t crc;
};

Decoded Decode(const Bytes& stream) {
    CAXMemFile in, out;
    Fill(in, stream);
    // The decompressor carries about 80 KB of arrays, which the heap allocation keeps off the
    // stack.
    auto d = std::make_unique<CNVDecompressor>();
    Decoded r;
    r.result = d->Decompress(in, out);
    r.out = Contents(out);
    r.count = d->GetOutputCount();
    r.crc = d->GetOutputCrc();
    return r;
}

// The two counter checks run for every payload encoded through here, whichever test calls it. A
// caller that passes no result pointer gets no direct check of the return value.
Bytes Encode(const Bytes& input, int* result = nullptr) {
    CAXMemFile in, out;
    Fill(in, input);
    auto c = std::make_unique<CNVCompressor>();
    int r = c->Compress(in, out);
    if (result != nullptr) *result = r;
    EXPECT_EQ(c->GetOutputCount() + kLzwHeaderSize, out.GetEnd());
    EXPECT_EQ(c->GetInputCount(), input.size());
    return Contents(out);
}

TEST(Lzw, CodePacking) {
    CAXMemFile out;
    CNVCompressor c;
    ASSERT_EQ(c.WriteHeader(out), 0);
    EXPECT_EQ(c.WriteCode(out, 0x123), 0);
    EXPECT_EQ(c.WriteCode(out, 0x456), 0);
    EXPECT_EQ(c.WriteCode(out, 0x123), 0);
    // The third code has sent out 0x12 and left nibble 3 pending. FlushCode pads it to 0x30 and
    // pushes the buffered bytes to the file, so the contents are complete only after this call.
    // The count is 3 + 2 = 5, without the header.
    EXPECT_EQ(c.FlushCode(out), 0);
    EXPECT_EQ(c.GetOutputCount(), 5u);
    EXPECT_EQ(Contents(out), (Bytes{'L', 'Z', 'W', '1', '2', 0, 0x12, 0x34, 0x56, 0x12, 0x30}));

    EXPECT_EQ(Stream({0x123, 0x456}), (Bytes{'L', 'Z', 'W', '1', '2', 0, 0x12, 0x34, 0x56}));
    EXPECT_EQ(Stream({0x123}), (Bytes{'L', 'Z', 'W', '1', '2', 0, 0x12, 0x30}));
}

TEST(Lzw, SmallStreamsHaveTheDocumentedForm) {
    EXPECT_EQ(Encode({'X'}), Stream({'X', 256}));
    // Empty input still produces a full three-byte group made of two end codes, so the file is 9
    // bytes long.
    EXPECT_EQ(Encode({}), Stream({256, 256}));
    // "abab": a, b, then the entry 258 ("ab") and the end code, padded.
    EXPECT_EQ(Encode({'a', 'b', 'a', 'b'}), Stream({'a', 'b', 258, 256}));
    // The last a has no byte after it to form "ab", so it goes out as a plain byte although entry
    // 258 exists by then.
    EXPECT_EQ(Encode({'a', 'b', 'a'}), Stream({'a', 'b', 'a', 256}));
}

TEST(Lzw, RoundTrips) {
    struct Case {
        const char* name;
        Bytes input;
    };
    Bytes repeated(5000, 'r');  // each new code refers to the entry being defined
    Bytes ramp;
    // The period of 251 does not divide the 32768-byte blocks of the decompressor, so block edges
    // fall at changing points of the pattern. 70000 bytes cross such an edge twice.
    for (int i = 0; i < 70000; ++i) ramp.push_back(static_cast<uint8_t>(i % 251));
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0}},
        {"two bytes", {0xFF, 0xFF}},
        {"small text", Text(37)},
        {"repeated byte", repeated},
        {"text 600", Text(600)},
        {"text 1 MB, dictionary fills", Text(1 << 20)},
        {"random 20000", Random(20000, 1)},
        {"random 300000", Random(300000, 2)},
        {"ramp", ramp},
    };
    for (const Case& c : cases) {
        int result = -1;
        Bytes stream = Encode(c.input, &result);
        ASSERT_EQ(result, 0) << c.name;
        Decoded d = Decode(stream);
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.out, c.input) << c.name;
        EXPECT_EQ(d.count, c.input.size()) << c.name;
        Crc32State crc;
        // For empty input the checksum stays untouched, and the decompressor has to report that
        // same initial value.
        if (!c.input.empty()) crc.Update(c.input.data(), c.input.size());
        EXPECT_EQ(d.crc, crc.Value()) << c.name;
    }
}

TEST(Lzw, RatioCheckClearsTheDictionaryOnRandomData) {
    Bytes input = Random(20000, 3);
    Bytes stream = Encode(input);
    std::vector<uint16_t> codes = Codes(stream);
    size_t clears = 0;
    for (uint16_t c : codes) clears += c == kLzwClearCode;
    EXPECT_GE(clears, 1u);
    // A code costs 1.5 bytes, so it pays off only when it stands for two or more bytes. Random
    // bytes seldom repeat a pair, and the output grows towards one and a half times the input.
    EXPECT_GT(stream.size(), input.size()) << "random data does not shrink";
    Decoded d = Decode(stream);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out, input);

    // Text keeps its dictionary.
    Bytes text = Text(40000);
    Bytes textStream = Encode(text);
    for (uint16_t c : Codes(textStream)) EXPECT_NE(c, kLzwClearCode);
    EXPECT_LT(textStream.size(), text.size() / 2);
}

TEST(Lzw, OutputLimitAndFailures) {
    Bytes input = Random(5000, 4);
    CAXMemFile in, out;
    Fill(in, input);
    CNVCompressor c;
    // The limit is 5000 - 1250 = 3750 code bytes. At 1.5 bytes for each unmatched input byte,
    // random data passes it after roughly 2500 bytes.
    c.SetOutputLimit(static_cast<uint32_t>(input.size() - input.size() / 4));
    EXPECT_EQ(c.Compress(in, out), CNVCompressor::kOverLimit);

    // Compressible data stays under the same three-quarter limit.
    Bytes text = Text(5000);
    Fill(in, text);
    c.SetOutputLimit(static_cast<uint32_t>(text.size() - text.size() / 4));
    // The same compressor has just stopped in the middle of a stream, so this also shows that
    // Compress does not carry over its old dictionary or counts.
    EXPECT_EQ(c.Compress(in, out), 0);

    ax::testing::TempFolder folder;
    // The folder is never created, so files below it can be neither written nor read.
    const std::string dir = folder.PathOf("missing");
    CAXFile unwritable((dir + "/out.lzw").c_str());
    // Lifting the limit leaves the output file as the only reason for the next call to fail.
    c.SetOutputLimit(0);
    EXPECT_EQ(c.Compress(in, unwritable), CNVCompressor::kWriteFailed);

    CAXFile missing((dir + "/in.bin").c_str());
    EXPECT_EQ(c.Compress(missing, out), CNVCompressor::kReadFailed)
        << "an unreadable input is not an empty one";

    CNVDecompressor d;
    CAXMemFile stream;
    Fill(stream, Encode(text));
    EXPECT_EQ(d.Decompress(stream, unwritable), 1);
    EXPECT_EQ(d.Decompress(missing, out), 1);
}

class LzwFileTest : public ax::testing::TempFolderTest {};

TEST_F(LzwFileTest, DiskFilesRoundTripAndCrcMatchesTheSource) {
    Bytes input = Text(200000);
    std::string srcPath = Put("src.txt", std::string(input.begin(), input.end()));
    CAXFile src(srcPath.c_str());
    EXPECT_TRUE(ShouldCompressFile(src));
    CAXFile packed, unpacked;
    ASSERT_TRUE(packed.CreateTempFile(dir_.c_str()));
    ASSERT_TRUE(unpacked.CreateTempFile(dir_.c_str()));
    CNVCompressor c;
    int64_t size = src.GetLength();
    c.SetOutputLimit(static_cast<uint32_t>(size - size / 4));
    ASSERT_EQ(c.Compress(src, packed), 0);
    EXPECT_EQ(packed.GetLength(), static_cast<int64_t>(kLzwHeaderSize + c.GetOutputCount()));
    EXPECT_LT(packed.GetLength(), size);
    CNVDecompressor d;
    ASSERT_EQ(d.Decompress(packed, unpacked), 0);
    EXPECT_EQ(d.GetOutputCount(), input.size());
    // The decompressor's checksum covers the bytes as they are written, so the result can be
    // compared with the source without reading the unpacked file again.
    EXPECT_EQ(d.GetOutputCrc(), src.GetCrc32());
    EXPECT_EQ(unpacked.GetCrc32(), src.GetCrc32());
    // Files given by path must not be left open by the check, the compression or the checksum.
    EXPECT_FALSE(src.IsOpen());
    EXPECT_FALSE(packed.IsOpen());
}

TEST(Lzw, DamagedStreamsFail) {
    Bytes text = Text(3000);
    Bytes good = Encode(text);
    ASSERT_EQ(Decode(good).result, 0);

    // Every cut before the end code fails.
    std::vector<uint16_t> codes = Codes(good);
    // Offset just behind the last byte that holds bits of the end code. With 4 codes its index is
    // 3, giving 6 + 3 + 3 = 12; with 3 codes the index is 2, giving 6 + 3 + 2 = 11. Any shorter
    // cut loses part of the end code.
    size_t endAt = kLzwHeaderSize + (codes.size() - 1) / 2 * 3 + ((codes.size() - 1) % 2 ? 3 : 2);
    for (size_t cut = 0; cut < endAt; ++cut) {
        Bytes part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_EQ(Decode(part).result, 1) << "cut at " << cut;
    }

    struct Case {
        const char* name;
        Bytes stream;
        int result;
    };
    Bytes noHeader(good.begin() + kLzwHeaderSize, good.end());
    Bytes badHeader = good;
    badHeader[4] = '6';
    Bytes trailing = Stream({'a', 256, 0xFFF, 0xFFF});
    // After a and b only 258 is defined and 259 is the entry in progress, so 260 is out of range.
    // In the clear case 259 stood for "bc" before the clear, but afterwards the next entry is 258
    // again, so the old code must be refused.
    const Case cases[] = {
        {"no header", noHeader, 1},
        {"wrong header", badHeader, 1},
        {"header only", Stream({}), 1},
        {"first code from the empty dictionary", Stream({300, 256}), 1},
        {"code beyond the next entry", Stream({'a', 'b', 260, 256}), 1},
        {"code beyond the next entry after a clear", Stream({'a', 'b', 'c', 257, 'a', 259, 256}), 1},
        {"code equal to the next entry", Stream({'a', 258, 256}), 0},
        {"clear then plain bytes", Stream({'a', 'b', 257, 'c', 'c', 256}), 0},
        {"data after the end code is ignored", trailing, 0},
        {"clear at the start", Stream({257, 'z', 256}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.stream).result, c.result) << c.name;
    // 258 is used while it is being defined: it is the previous string a plus its own first byte,
    // "aa", which makes three bytes in all.
    EXPECT_EQ(Decode(Stream({'a', 258, 256})).out, (Bytes{'a', 'a', 'a'}));
    EXPECT_EQ(Decode(Stream({257, 'z', 256})).out, (Bytes{'z'}));

    // Flipped bits give an error or some output, never a crash or more than
    // the codes can carry.
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        Bytes bent = good;
        size_t at = kLzwHeaderSize + rng() % (bent.size() - kLzwHeaderSize);
        bent[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        Decoded d = Decode(bent);
        EXPECT_TRUE(d.result == 0 || d.result == 1);
        // Every three bytes carry two codes, and a string always stays below 4096 bytes, so this
        // product is a ceiling for damaged streams too.
        EXPECT_LE(d.out.size(), (bent.size() - kLzwHeaderSize) * 2 / 3 * 4096);
    }
}

// The longest strings a stream can name: "a", then each code the entry being
// defined (2, 3, ... 3839 bytes of "a"), then the full dictionary's last entry
// again and again. No code stands for more than 3839 bytes, so a payload
// expands at most 3839 / 1.5 times (and never past the 32-bit count).
TEST(Lzw, LongestStringsBoundTheExpansion) {
    std::vector<uint16_t> codes = {'a'};
    for (uint16_t c = kLzwFirstCode; c < kLzwCodeLimit; ++c) codes.push_back(c);
    const size_t repeats = 10;
    const uint32_t longest = kLzwCodeLimit - 1 - 256;
    for (size_t i = 0; i < repeats; ++i) codes.push_back(kLzwCodeLimit - 1);
    codes.push_back(kLzwEndCode);
    Decoded d = Decode(Stream(codes));
    ASSERT_EQ(d.result, 0);
    // Code c stands for c - 256 bytes, so the defining codes add 2 + 3 + ... + 3839 = 7370879.
    // With the first byte and 10 * 3839 from the repeats the total is 7409270.
    size_t expected = 1 + (static_cast<size_t>(longest) * (longest + 1) / 2 - 1) + repeats * longest;
    EXPECT_EQ(d.out.size(), expected);
    EXPECT_EQ(d.count, expected);
    EXPECT_EQ(std::count(d.out.begin(), d.out.end(), 'a'), static_cast<ptrdiff_t>(expected));
    EXPECT_EQ(longest, 3839u);
}

TEST(Lzw, ShouldCompressFile) {
    // The signature overwrites the start of ordinary text, so the answer depends on those leading
    // bytes and the size alone. The head must not be longer than size.
    auto should = [](const Bytes& head, size_t size) {
        CAXMemFile m;
        Bytes b = Text(size);
        std::copy(head.begin(), head.end(), b.begin());
        Fill(m, b);
        return ShouldCompressFile(m);
    };
    EXPECT_TRUE(should({}, 600));
    EXPECT_TRUE(should({}, 512));
    EXPECT_FALSE(should({}, 511));
    struct Case {
        const char* name;
        Bytes head;
    };
    const Case packed[] = {
        {"zip", {'P', 'K', 3, 4}},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
        {"jpeg comment", {0xFF, 0xD8, 0xFF, 0xFE, 0x00}},
        {"gzip", {0x1F, 0x8B, 0x08}},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}},
        {"bzip2", {'B', 'Z', 'h'}},
        {"compress", {0x1F, 0x9D}},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}},
        {"rar", {'R', 'a', 'r', '!'}},
        {"ole", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}},
        {"quicktime", {0, 0, 0, 0x20, 'm', 'o', 'o', 'v'}},
        {"id3", {'I', 'D', '3', 3, 0, 0, 0x10, 0x20, 0x30, 0x7F}},
        {"mpeg audio", {0xFF, 0xFB, 0x90}},
        {"tiff", {'I', 'I', '*'}},
        {"lha", {'-', 'l', 'h', '5', '-'}},
    };
    for (const Case& c : packed) EXPECT_FALSE(should(c.head, 600)) << c.name;
    // Near misses: an ID3 size byte may not have its top bit set, bitrate nibble 15 is not valid
    // in MPEG audio, and FF D8 needs a further FF to count as JPEG.
    const Case plain[] = {
        {"id3 with a large size byte", {'I', 'D', '3', 3, 0, 0, 0x10, 0x80, 0x30, 0x7F}},
        {"mpeg with a bad bitrate nibble", {0xFF, 0xFB, 0xF0}},
        {"ff d8 alone", {0xFF, 0xD8, 'a'}},
    };
    for (const Case& c : plain) EXPECT_TRUE(should(c.head, 600)) << c.name;

    CAXFile missing("/nonexistent/ax/file");
    EXPECT_FALSE(ShouldCompressFile(missing));
}

}  // namespace
