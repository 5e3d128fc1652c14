// A whole bitmap file (".bmp": file header, info header, colour table,
// pixel bits) kept as bytes together with its file name, as records carry
// pictures (the custom icon of an event definition). Turning it into a
// screen bitmap belongs to the client. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

class CAXFile;
class CAXReqBuffer;

// The block holds the file's bytes as stored on disk; it never shrinks when
// a smaller file is loaded into it. Message form: string name, i32 byte
// count, then the bytes.
class CAXBitmap : public CAXBuffer {
public:
    // "BM" read as a little-endian 16-bit value.
    static constexpr uint16_t kSignature = 19778;
    static constexpr uint32_t kFileHeaderBytes = 14;
    static constexpr uint32_t kInfoHeaderBytes = 40;

    CAXBitmap();
    CAXBitmap(const CAXBitmap&) = delete;
    CAXBitmap& operator=(const CAXBitmap&) = delete;
    ~CAXBitmap() override;

    // Replaces name and bytes by the message's. False (and the bitmap left
    // empty) when the count is negative or exceeds the bytes that remain.
    virtual bool Read(CAXReqBuffer& buffer);
    virtual bool Write(CAXReqBuffer& buffer) const;

    // Empties the name, then LoadFromFileObject on a file of that path.
    bool LoadFromFile(const char* path);
    // Reads the whole file (binary) into the start of the block, growing it
    // when needed, closes the file and takes the file name part of its path
    // as the name. False, with the bitmap unchanged, when the file cannot be
    // opened or read whole.
    bool LoadFromFileObject(CAXFile& file);
    // Takes the other's name and bytes; the block grows to the other's size
    // and, for an empty other, is cleared to zeros.
    void CopyFrom(const CAXBitmap& other);
    // No bytes and no name.
    void Empty();

    // The start of the block; false when it holds fewer than 15 bytes or
    // does not begin with the signature.
    bool GetFileHeader(const uint8_t*& header) const;
    // The info header (block start + 14); false when the block holds fewer
    // than 54 bytes.
    bool GetInfoHeader(const uint8_t*& info) const;

    // The width and height of a bitmap stored at a byte offset inside a file
    // (a memory file, an open disk file, or a closed one that is opened for
    // reading and closed again). False when the file cannot be opened or
    // either value cannot be read.
    static bool ReadBitmapSize(CAXFile& file, int32_t& width, int32_t& height, int64_t offset);

    const CAXString& GetName() const { return m_name; }
    void SetName(const CAXString& name) { m_name.AssignString(name); }

private:
    CAXString m_name;
};
