/*
 * Packs a file into 12-bit LZW codes behind a short header, restores it, and judges beforehand
 * whether packing is worth trying. Compress writes the header and lets CompressInput turn bytes
 * into codes, which pass through WriteCode and PutByte into an output block. Decompress goes the
 * other way: ReadCode delivers codes, ExpandCode turns them into reversed strings and
 * PutBytesReversed writes them out. The dictionary is not stored; both sides rebuild it by the
 * same rules, so a change to numbering, limit or clearing on one side needs its match on the
 * other.
 */
#include "foundation/values/ax_lzw.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kHeader[kLzwHeaderSize] = {'L', 'Z', 'W', '1', '2', '\0'};
constexpr uint32_t kReadBlock = 32768;
constexpr uint32_t kRatioWindow = 10000;
// Codes are handed out only below the limit, so no entry carries this number and it can mark a
// free slot.
constexpr uint16_t kEmptySlot = kLzwCodeLimit;

// Opens a file for reading, or keeps it when the caller already opened it.
bool OpenForReading(CAXFile& file) {
    if (!file.Open(kAXFileRead) && !file.IsOpen()) return false;
    // A file the caller had open may stand at any position, and both directions must begin at the
    // first byte.
    file.SeekToStart();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- CNVCompressor

CNVCompressor::CNVCompressor() {
    ClearTable();
}

CNVCompressor::~CNVCompressor() = default;

// Entries are dropped all together, not singly, so a probe in FindSlot does not stop early at a
// gap left by a removal.
void CNVCompressor::ClearTable() {
    for (Slot& s : m_table) s = Slot{kEmptySlot, 0, 0};
}

// Returns the slot that holds the pair, or the free slot where it belongs; the caller tells them
// apart by the slot's code. The table must keep at least one free slot, or the search for a
// missing pair would not end.
uint32_t CNVCompressor::FindSlot(uint16_t prefix, uint8_t c) const {
    // Prefix 65 with byte 66 gives 8320 ^ 66 = 8386 before the remainder. For large prefixes the
    // cast drops the bits above the sixteenth.
    uint32_t h = (static_cast<uint16_t>(prefix << 7) ^ c) % kHashSize;
    uint32_t step = 11;
    uint32_t wraps = 0;
    while (m_table[h].code != kEmptySlot) {
        if (m_table[h].prefix == prefix && m_table[h].byte == c) return h;
        h += step;
        if (h >= kHashSize) {
            h -= kHashSize;
            // A step of 1 visits every slot, so the search reaches a free one even if steps of 11
            // keep circling through occupied ones.
            if (++wraps >= 6) step = 1;
        }
    }
    return h;
}

// A failed write sticks until the next WriteHeader: later blocks are dropped, not written. The
// fill returns to zero even then, so PutByte cannot run past the block.
int CNVCompressor::FlushOutput(CAXFile& output) {
    if (m_outFill > 0 && !m_writeFailed) {
        if (output.Write(m_outBlock, m_outFill) != static_cast<int32_t>(m_outFill)) m_writeFailed = true;
    }
    m_outFill = 0;
    return m_writeFailed ? kWriteFailed : kOk;
}

int CNVCompressor::PutByte(CAXFile& output, uint8_t b) {
    m_outBlock[m_outFill++] = b;
    if (m_outFill == sizeof m_outBlock) return FlushOutput(output);
    return m_writeFailed ? kWriteFailed : kOk;
}

// Resets the packing, ratio and failure state of the previous run. The header goes straight to the
// file, ahead of the block, and is not counted in m_outputCount, so the output limit applies to
// the codes alone.
int CNVCompressor::WriteHeader(CAXFile& output) {
    m_halfPending = false;
    m_pendingNibble = 0;
    m_bestRatio = 100;
    m_lastRatio = 100;
    m_outFill = 0;
    m_writeFailed = false;
    if (!output.Open(0x10)) {
        m_writeFailed = true;
        return kWriteFailed;
    }
    if (output.Write(kHeader, kLzwHeaderSize) != static_cast<int32_t>(kLzwHeaderSize)) {
        m_writeFailed = true;
        return kWriteFailed;
    }
    return kOk;
}

// Two codes share three bytes: 0x123 writes 0x12 and keeps 3; 0x456 then writes 0x34 and 0x56. The
// results of PutByte can be ignored here because m_writeFailed remembers a failure until the test
// below.
int CNVCompressor::WriteCode(CAXFile& output, uint16_t code) {
    uint32_t bytes;
    if (!m_halfPending) {
        PutByte(output, static_cast<uint8_t>(code >> 4));
        m_pendingNibble = static_cast<uint8_t>(code & 15);
        m_halfPending = true;
        bytes = 1;
    } else {
        PutByte(output, static_cast<uint8_t>((m_pendingNibble << 4) | (code >> 8)));
        PutByte(output, static_cast<uint8_t>(code & 255));
        m_halfPending = false;
        bytes = 2;
    }
    m_outputCount += bytes;
    m_windowOutput += bytes;
    if (m_writeFailed) return kWriteFailed;
    // A limit of zero means none; output of exactly the limit still passes.
    if (m_outputLimit != 0 && m_outputCount > m_outputLimit) return kOverLimit;
    return kOk;
}

// With an odd number of codes, four bits are still waiting; they go out in a byte filled up with
// zero bits. ReadCode needs that byte to complete the last code.
int CNVCompressor::FlushCode(CAXFile& output) {
    if (m_halfPending) {
        PutByte(output, static_cast<uint8_t>(m_pendingNibble << 4));
        m_halfPending = false;
        ++m_outputCount;
        ++m_windowOutput;
    }
    return FlushOutput(output);
}

int CNVCompressor::Compress(CAXFile& input, CAXFile& output) {
    m_inputCount = m_outputCount = m_windowInput = m_windowOutput = 0;
    // An input that cannot be read must not pass for an empty one.
    if (!OpenForReading(input)) return kReadFailed;
    // The output is touched only once the input is open, so an unreadable input leaves the old
    // output as it was.
    output.Close();
    int result = WriteHeader(output);
    ClearTable();
    if (result == kOk) result = CompressInput(input, output);
    // Runs after a failure too, but the earlier result is kept as the one reported.
    if (FlushOutput(output) != kOk && result == kOk) result = kWriteFailed;
    input.Close();
    output.Close();
    return result;
}

// The prefix is the code of the longest known string ending at the current byte. When the next
// byte leads to no entry, the prefix is written, the longer string gets a new code, and matching
// restarts from that byte. "ABABAB" becomes 65, 66, then kLzwFirstCode ("AB") twice, then the end
// code.
int CNVCompressor::CompressInput(CAXFile& input, CAXFile& output) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[kReadBlock]);
    uint16_t nextCode = kLzwFirstCode;
    uint16_t prefix = 0;
    bool empty = true;
    for (;;) {
        int32_t got = input.Read(block.get(), kReadBlock);
        if (got < 0) return kReadFailed;
        if (got == 0) break;
        int32_t i = 0;
        if (empty) {
            // The first byte starts the first string.
            prefix = block[0];
            ++m_inputCount;
            ++m_windowInput;
            empty = false;
            i = 1;
        }
        for (; i < got; ++i) {
            uint8_t c = block[i];
            ++m_inputCount;
            ++m_windowInput;
            uint32_t slot = FindSlot(prefix, c);
            if (m_table[slot].code != kEmptySlot) {
                prefix = m_table[slot].code;
                continue;
            }
            int written = WriteCode(output, prefix);
            // Once the dictionary is full, coding goes on with the entries it has until a clear.
            if (nextCode < kLzwCodeLimit) {
                m_table[slot] = Slot{nextCode, prefix, c};
                ++nextCode;
            }
            // Must come before the clear below: a single byte is its own code and stays valid in
            // an empty table, as the decoder expects after a clear code.
            prefix = c;
            if (m_windowInput >= kRatioWindow) {
                // Output as a percentage of input, so lower is better. With a best of 40 and a
                // last of 45, a window at 60 clears the dictionary (60 > 55), while one at 54 does
                // not.
                uint32_t ratio = m_windowOutput * 100 / m_windowInput;
                m_windowInput = m_windowOutput = 0;
                if (ratio <= m_bestRatio) {
                    m_bestRatio = ratio;
                } else if (ratio > 50 && (ratio > 90 || ratio > m_lastRatio + 10)) {
                    // Not examined: a failure shows at the next code.
                    WriteCode(output, kLzwClearCode);
                    ClearTable();
                    nextCode = kLzwFirstCode;
                }
                m_lastRatio = ratio;
            }
            if (written != kOk) return written;
        }
    }
    // An empty input is two end codes.
    int result = WriteCode(output, empty ? kLzwEndCode : prefix);
    // The decoder takes running out of data for a failure, so the end code is what marks a
    // complete stream.
    if (result == kOk) result = WriteCode(output, kLzwEndCode);
    if (result == kOk) result = FlushCode(output);
    return result;
}

// ---------------------------------------------------------------- CNVDecompressor

CNVDecompressor::CNVDecompressor() = default;
CNVDecompressor::~CNVDecompressor() = default;

// End of data and a read error count alike, and either one sticks until the next Decompress.
bool CNVDecompressor::FillInput(CAXFile& input) {
    if (m_inputFailed) return false;
    std::memset(m_input, 0, sizeof m_input);
    m_inputIndex = 0;
    int32_t got = input.Read(m_input, kInputBlock);
    if (got <= 0) {
        m_inputFill = 0;
        m_inputFailed = true;
        return false;
    }
    m_inputFill = static_cast<uint32_t>(got);
    return true;
}

// Reverses WriteCode: 0x12 0x34 gives 0x123 and keeps 4, then 0x56 gives 0x456. Returns -1 when
// the input runs out. The kept half carries over a clear code, as it does in the compressor.
int32_t CNVDecompressor::ReadCode(CAXFile& input) {
    auto next = [&]() -> int32_t {
        if (m_inputIndex >= m_inputFill && !FillInput(input)) return -1;
        return m_input[m_inputIndex++];
    };
    if (!m_halfPending) {
        int32_t x = next();
        if (x < 0) return -1;
        int32_t y = next();
        if (y < 0) return -1;
        m_pendingNibble = static_cast<uint8_t>(y & 15);
        m_halfPending = true;
        return (x << 4) | (y >> 4);
    }
    int32_t z = next();
    if (z < 0) return -1;
    m_halfPending = false;
    return (m_pendingNibble << 8) | z;
}

// Follows the chain from the last byte to the first, so the string lands reversed in m_string from
// the given position. Returns its length, or 0 for a code not yet defined or a string that does
// not fit.
uint32_t CNVDecompressor::ExpandCode(uint32_t position, uint16_t code) {
    if (code >= m_nextCode) return 0;
    uint32_t start = position;
    while (code > 255) {
        // Prefixes always name earlier entries, so the chain ends within the
        // dictionary's depth; the bound only guards the buffer.
        if (position >= sizeof m_string - 1) return 0;
        m_string[position++] = m_lastByte[code];
        code = m_prefix[code];
    }
    m_string[position++] = static_cast<uint8_t>(code);
    return position - start;
}

bool CNVDecompressor::FlushOutput(CAXFile& output) {
    if (m_outFill == 0) return true;
    // The checksum covers the restored bytes, taken block by block in file order.
    m_outputCrc.Update(m_outBlock, m_outFill);
    bool ok = output.Write(m_outBlock, m_outFill) == static_cast<int32_t>(m_outFill);
    m_outFill = 0;
    return ok;
}

bool CNVDecompressor::PutBytesReversed(CAXFile& output, uint32_t length) {
    // The count is a 32-bit size on the wire; a stream cannot claim more.
    if (length > 0xFFFFFFFFu - m_outputCount) return false;
    for (uint32_t i = length; i-- > 0;) {
        m_outBlock[m_outFill++] = m_string[i];
        if (m_outFill == kOutputBlock && !FlushOutput(output)) return false;
    }
    m_outputCount += length;
    return true;
}

// Returns 0 only if the header matched, an end code was reached and every write succeeded;
// otherwise 1. Both files are closed either way, and a failed run can leave partial output behind.
int CNVDecompressor::Decompress(CAXFile& input, CAXFile& output) {
    m_outputCrc.Reset();
    m_outputCount = 0;
    m_inputFill = m_inputIndex = 0;
    m_inputFailed = false;
    m_halfPending = false;
    m_pendingNibble = 0;
    m_outFill = 0;
    m_nextCode = kLzwFirstCode;

    bool ok = false;
    bool inputOpen = OpenForReading(input);
    bool outputOpen = false;
    if (inputOpen) {
        outputOpen = output.Open(0x10) || output.IsOpen();
        if (outputOpen) output.SeekToStart();
    }
    if (inputOpen && outputOpen) {
        ok = true;
        for (uint32_t i = 0; i < kLzwHeaderSize && ok; ++i) {
            if (m_inputIndex >= m_inputFill && !FillInput(input)) {
                // The header is taken from the same buffer as the codes, so ReadCode carries on
                // right behind it.
                ok = false;
            } else if (m_input[m_inputIndex++] != kHeader[i]) {
                ok = false;
            }
        }
        bool done = !ok;
        while (!done) {
            // Start or restart with an empty dictionary: a plain byte follows.
            m_nextCode = kLzwFirstCode;
            int32_t code = ReadCode(input);
            // Nothing is defined yet, so a dictionary code here can only come from a damaged
            // stream.
            if (code < 0 || code >= kLzwFirstCode) {
                ok = false;
                break;
            }
            // An empty input ends here, with nothing written.
            if (code == kLzwEndCode) break;
            if (code == kLzwClearCode) continue;
            m_string[0] = static_cast<uint8_t>(code);
            if (!PutBytesReversed(output, 1)) {
                ok = false;
                break;
            }
            uint16_t previous = static_cast<uint16_t>(code);
            uint8_t firstChar = static_cast<uint8_t>(code);
            for (;;) {
                int32_t d = ReadCode(input);
                if (d < 0) {
                    ok = false;
                    done = true;
                    break;
                }
                if (d == kLzwEndCode) {
                    done = true;
                    break;
                }
                // Leaves done unset, so the outer loop starts again with an empty dictionary.
                if (d == kLzwClearCode) break;
                uint32_t length = 0;
                if (d < m_nextCode) {
                    length = ExpandCode(0, static_cast<uint16_t>(d));
                } else if (d == m_nextCode) {
                    // The string being defined: the previous one plus its own first byte.
                    length = ExpandCode(1, previous);
                    // The compressor defines a code one step before this side can. For "AAA" it
                    // sends 65 and then kLzwFirstCode, which is still undefined here: 'A' plus its
                    // own first byte gives "AA". Position 0 was left free for that byte, since the
                    // string is stored reversed.
                    if (length > 0) {
                        m_string[0] = firstChar;
                        ++length;
                    }
                }
                if (length == 0 || !PutBytesReversed(output, length)) {
                    ok = false;
                    done = true;
                    break;
                }
                // The string is reversed, so its first byte stands last.
                uint8_t stringFirst = m_string[length - 1];
                if (m_nextCode < kLzwCodeLimit) {
                    // The new entry is the previous string plus the first byte of this one: after
                    // 65 and 66 it is "AB".
                    m_prefix[m_nextCode] = previous;
                    m_lastByte[m_nextCode] = stringFirst;
                    ++m_nextCode;
                }
                previous = static_cast<uint16_t>(d);
                firstChar = stringFirst;
            }
        }
        if (!FlushOutput(output)) ok = false;
    }
    input.Close();
    output.Close();
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- ShouldCompressFile

bool IsMpegAudioFrame(const uint8_t* b) {
    if (b == nullptr) return false;
    return b[0] == 0xFF && (b[1] >> 4) == 0xF && (b[1] & 6) != 0 && (b[2] >> 4) != 0 && (b[2] >> 4) != 0xF;
}

// Reads up to ten bytes. The last four hold a size in seven bits each, so a set top bit rules the
// tag out.
bool IsId3Tag(const uint8_t* b) {
    if (b == nullptr) return false;
    return b[0] == 'I' && b[1] == 'D' && b[2] == '3' && b[3] < 0xFF && b[4] < 0xFF && b[6] < 0x80 &&
           b[7] < 0x80 && b[8] < 0x80 && b[9] < 0x80;
}

namespace {

// The length is stored because some patterns contain zero bytes, where a string function would
// stop.
struct Signature {
    uint32_t offset;
    uint32_t length;
    const char* bytes;
};

// Formats that are compressed already; LZW would only make them larger.
const Signature kPackedSignatures[] = {
    {0, 5, "\xFF\xD8\xFF\xE0\x00"},  // JPEG (JFIF)
    {0, 5, "\xFF\xD8\xFF\xFE\x00"},  // JPEG with a comment
    {0, 4, "PK\x03\x04"},            // ZIP
    {0, 3, "\x1F\x8B\x08"},          // gzip
    {0, 6, "\x89PNG\r\n"},           // PNG
    {0, 8, "PK00PK\x03\x04"},        // spanned ZIP
    {0, 3, "BZh"},                   // bzip2
    {0, 2, "\x1F\x9D"},              // compress
    {0, 4, "MSCF"},                  // cabinet
    {0, 4, "ZOO "},                  // ZOO archive
    {0, 5, "-lh5-"},                 // LHA
    {0, 2, "\x60\xEA"},              // ARJ
    {0, 6, "GIF89a"},
    {0, 6, "GIF87a"},
    {0, 3, "II*"},   // TIFF, little-endian
    {0, 3, "MM*"},   // TIFF, big-endian
    {0, 4, "SIT!"},  // StuffIt
    {0, 7, "StuffIt"},
    {0, 4, "Rar!"},
    {0, 4, "\x00\x00\x01\xB3"},  // MPEG video
    {0, 4, "AVI "},
    {0, 4, "\x2E\x72\x61\xFD"},  // RealAudio
    {0, 4, "\x5F\x27\xA8\x89"},
    {0, 4, "8BPS"},  // Photoshop
    {0, 4, "8BIM"},  // Photoshop resource
    {0, 4, "\x7F\xFE\x34\x0A"},
    {0, 6, "\x12\x34\x56\x78\x90\xFF"},
    {0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},  // OLE compound document
    {4, 4, "moov"},                              // QuickTime
};

constexpr int64_t kMinCompressSize = 512;
// Must cover the largest offset plus length in the table and the ten bytes of the ID3 test.
constexpr uint32_t kProbeSize = 50;

}  // namespace

// Answers false whenever the file cannot be opened or read, so doubt means storing it as it is.
// The file is closed on every path, and a caller must open it again before use.
bool ShouldCompressFile(CAXFile& file) {
    if (!file.Open(kAXFileRead)) {
        file.Close();
        return false;
    }
    file.SeekToStart();
    bool worth = false;
    if (file.GetLength() >= kMinCompressSize) {
        // Zeroed so that a short read compares against defined bytes.
        uint8_t head[kProbeSize] = {};
        if (file.Read(head, kProbeSize) >= 0) {
            worth = true;
            for (const Signature& s : kPackedSignatures) {
                if (std::memcmp(head + s.offset, s.bytes, s.length) == 0) {
                    worth = false;
                    break;
                }
            }
            if (worth && (IsId3Tag(head) || IsMpegAudioFrame(head))) worth = false;
        }
    }
    file.Close();
    return worth;
}
