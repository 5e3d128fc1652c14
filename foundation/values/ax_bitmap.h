// A whole bitmap file (".bmp": file header, info header, colour table, pixel
// bits) held as bytes together with its file name, so that a picture can be
// loaded from disk, copied and carried inside a message. Turning it into a
// screen bitmap is the GUI's business. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

class CAXFile;
class CAXReqBuffer;

class CAXBitmap : public CAXBuffer {
public:
    // The bitmap signature "BM" read as a little-endian 16-bit value.
    static constexpr uint16_t kSignature = 19778;
    static constexpr uint32_t kFileHeaderBytes = 14;
    static constexpr uint32_t kInfoHeaderBytes = 40;

    CAXBitmap();
    ~CAXBitmap() override;

    // Empties the name and loads the file at the path; false (the bytes left
    // as they were) when it cannot be read.
    bool LoadFromFile(const char* path);
    // Opens the file for reading, takes every byte into the block (which
    // only ever grows) and the file name part of its path as the name. False,
    // with nothing changed, when the file cannot be opened or read.
    bool LoadFromFileObject(CAXFile& file);
    // Takes the other's name and bytes; an empty other zeroes the block.
    void CopyFrom(const CAXBitmap& other);
    // Message form: the name as a counted string, u32 byte count, the bytes.
    // Read replaces the held bytes; false for a short buffer or a count the
    // remaining bytes cannot hold (the bitmap is then empty).
    bool Read(CAXReqBuffer& buffer);
    void Write(CAXReqBuffer& buffer) const;
    // No bytes and no name.
    void Clear();
    bool IsEmpty() const { return GetSize() == 0; }

    // The 14-byte file header at the start of the block: false when the block
    // is shorter than 15 bytes or does not start with the signature.
    bool GetFileHeader(const uint8_t** header) const;
    // The info header behind the file header: false when the block is shorter
    // than 54 bytes.
    bool GetInfoHeader(const uint8_t** info) const;

    // The 32-bit width (at offset + 18) and height (at offset + 22) of a
    // bitmap stored at offset in the file; a closed disk file is opened for
    // reading first. False when the file cannot be opened or either read
    // falls short.
    static bool ReadBitmapSize(CAXFile& file, int32_t* width, int32_t* height, int64_t offset);

    CAXString m_name;
};
