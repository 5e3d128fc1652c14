// LZW12 compression of file payloads. A CNVCompressor or CNVDecompressor is
// one thread at a time; the free functions are safe for concurrent use.
#pragma once

#include <cstdint>

#include "foundation/values/ax_file.h"

// LZW with fixed 12-bit codes behind the 6-byte header "LZW12\0", for file
// payloads. Codes 0-255 are bytes, 256 ends the data, 257 clears the
// dictionary, 258-4095 are dictionary strings. Two codes a, b are packed
// into three bytes: a >> 4, (a & 15) << 4 | b >> 8, b & 255; an odd last code
// leaves a final byte with its low nibble in the high half.

constexpr uint16_t kLzwEndCode = 256;
constexpr uint16_t kLzwClearCode = 257;
constexpr uint16_t kLzwFirstCode = 258;
constexpr uint16_t kLzwCodeLimit = 4096;
constexpr uint32_t kLzwHeaderSize = 6;

class CNVCompressor {
public:
    // Results of Compress.
    static constexpr int kOk = 0;
    static constexpr int kReadFailed = 1;  // the input could not be opened or read
    static constexpr int kWriteFailed = 2;
    static constexpr int kOverLimit = 3;

    CNVCompressor();
    CNVCompressor(const CNVCompressor&) = delete;
    CNVCompressor& operator=(const CNVCompressor&) = delete;
    virtual ~CNVCompressor();

    // 0 when the stream was written whole; the caller uses it only then.
    int Compress(CAXFile& input, CAXFile& output);
    // Opens the output with mode 16 and writes the header; 0 or 2.
    int WriteHeader(CAXFile& output);
    int WriteCode(CAXFile& output, uint16_t code);
    // Writes a pending half code and sends the buffered code bytes to the file.
    int FlushCode(CAXFile& output);
    // The hash slot of the string prefix + c: its entry, or the empty entry
    // where that string goes.
    uint32_t FindSlot(uint16_t prefix, uint8_t c) const;

    // 0 = no limit. Compression stops with 3 once the code bytes pass it.
    void SetOutputLimit(uint32_t limit) { m_outputLimit = limit; }
    uint32_t GetOutputLimit() const { return m_outputLimit; }
    uint32_t GetInputCount() const { return m_inputCount; }
    // Code bytes written, the header not included.
    uint32_t GetOutputCount() const { return m_outputCount; }

    static constexpr uint32_t kHashSize = 5021;

private:
    struct Slot {
        uint16_t code;
        uint16_t prefix;
        uint8_t byte;
    };
    // The codes of the whole input, from the first byte to the end code.
    int CompressInput(CAXFile& input, CAXFile& output);
    int PutByte(CAXFile& output, uint8_t b);
    int FlushOutput(CAXFile& output);
    void ClearTable();

    uint32_t m_inputCount = 0;
    uint32_t m_outputCount = 0;
    uint32_t m_windowInput = 0;
    uint32_t m_windowOutput = 0;
    uint32_t m_bestRatio = 100;
    uint32_t m_lastRatio = 100;
    bool m_halfPending = false;
    uint8_t m_pendingNibble = 0;
    Slot m_table[kHashSize];
    uint32_t m_outputLimit = 0;

    // Code bytes go out in blocks rather than one write call each.
    uint8_t m_outBlock[8192];
    uint32_t m_outFill = 0;
    bool m_writeFailed = false;
};

class CNVDecompressor {
public:
    CNVDecompressor();
    CNVDecompressor(const CNVDecompressor&) = delete;
    CNVDecompressor& operator=(const CNVDecompressor&) = delete;
    virtual ~CNVDecompressor();

    // 0 on success, 1 on any failure (bad header, a code outside the
    // dictionary, input that ends before the end code, a write failure); the
    // caller deletes the partial output. No code stands for more than 3839
    // bytes, so the output stays below 2560 times the input, and a stream
    // whose output passes the 32-bit count fails.
    int Decompress(CAXFile& input, CAXFile& output);

    uint32_t GetOutputCount() const { return m_outputCount; }
    // CRC-32 of the bytes written (0xFFFFFFFF when none were).
    uint32_t GetOutputCrc() const { return m_outputCrc.Value(); }

private:
    // Writes the string of code at the position, last character first; the
    // length, 0 for a code outside the dictionary.
    uint32_t ExpandCode(uint32_t position, uint16_t code);
    bool FillInput(CAXFile& input);
    // The next code, or -1 when the input ends (or fails) first.
    int32_t ReadCode(CAXFile& input);
    bool PutBytesReversed(CAXFile& output, uint32_t length);
    bool FlushOutput(CAXFile& output);

    static constexpr uint32_t kInputBlock = 32768;
    static constexpr uint32_t kOutputBlock = 32768;

    // No string is longer than the dictionary is deep.
    uint8_t m_string[kLzwCodeLimit];
    uint8_t m_input[kInputBlock];
    uint32_t m_inputFill = 0;
    uint32_t m_inputIndex = 0;
    bool m_inputFailed = false;
    uint16_t m_nextCode = kLzwFirstCode;
    uint8_t m_lastByte[kLzwCodeLimit];
    uint16_t m_prefix[kLzwCodeLimit];
    bool m_halfPending = false;
    uint8_t m_pendingNibble = 0;
    uint32_t m_outputCount = 0;
    Crc32State m_outputCrc;
    uint8_t m_outBlock[kOutputBlock];
    uint32_t m_outFill = 0;
};

// True when the file (at least 512 bytes, readable) does not start with the
// signature of an already compressed or packed format.
bool ShouldCompressFile(CAXFile& file);
// MPEG audio frame header at the start of bytes (at least 3 bytes).
bool IsMpegAudioFrame(const uint8_t* bytes);
// ID3 tag header at the start of bytes (at least 10 bytes).
bool IsId3Tag(const uint8_t* bytes);
