/*
 * Keeps a bitmap file as a block of bytes with a name, and moves it between disk files, message
 * buffers and other bitmaps. Loading and copying only ever grow the block, while reading from a
 * message releases it and sizes it anew. The header checks look at the stored block;
 * ReadBitmapSize instead takes width and height straight from a file without loading it.
 */
#include "model/bitmap.h"

#include <cstdint>
#include <cstring>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

// Both count from the start of the bitmap: the 14-byte file header, then 4 bytes into the info
// header for the width and 8 for the height.
constexpr int64_t kWidthOffset = 18;
constexpr int64_t kHeightOffset = 22;

bool ReadInt32At(CAXFile& file, int64_t offset, int32_t& value) {
    uint8_t bytes[4] = {};
    if (!file.Seek(offset) || file.Read(bytes, sizeof bytes) != static_cast<int32_t>(sizeof bytes))
        return false;
    // Puts the little-endian bytes together independently of the machine's byte order. The casts
    // come before the shifts because a byte of 128 or more shifted by 24 would not fit into a
    // signed int.
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                 (static_cast<uint32_t>(bytes[2]) << 16) |
                                 (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

}  // namespace

CAXBitmap::CAXBitmap() = default;
CAXBitmap::~CAXBitmap() = default;

bool CAXBitmap::Write(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_name);
    buffer.WriteInt(static_cast<int32_t>(m_size));
    if (m_size > 0) buffer.WriteBytes(m_block, m_size);
    return true;
}

bool CAXBitmap::Read(CAXReqBuffer& buffer) {
    buffer.ReadString(m_name);
    const int32_t count = buffer.ReadInt();
    // The old bytes go before the count is judged, so a refused message cannot leave them behind.
    Free();
    if (!buffer.CountFits(count, 1)) return false;
    if (count == 0) return true;
    if (!SetSize(static_cast<uint32_t>(count)) || !buffer.ReadBytes(m_block, m_size)) {
        Free();
        return false;
    }
    return true;
}

bool CAXBitmap::LoadFromFile(const char* path) {
    m_name.Empty();
    CAXFile file(path);
    return LoadFromFileObject(file);
}

bool CAXBitmap::LoadFromFileObject(CAXFile& file) {
    if (!file.Open(kAXFileRead)) return false;
    const int64_t length = file.GetLength();
    // The read reports its byte count as a signed 32-bit number, so a longer file could not be
    // checked for completeness.
    if (length < 0 || length > INT32_MAX) {
        file.Close();
        return false;
    }
    // Read into a block of its own first, so that a failed read changes nothing.
    CAXBuffer bytes(static_cast<uint32_t>(length));
    const int32_t read = length > 0 ? file.ReadIntoBuffer(bytes, static_cast<uint32_t>(length)) : 0;
    file.Close();
    if (read != static_cast<int32_t>(length)) return false;
    // Bytes behind the loaded length stay as they were: 100 bytes loaded into a block of 300 leave
    // the last 200 untouched.
    if (!EnsureSize(static_cast<uint32_t>(length))) return false;
    if (length > 0) std::memcpy(m_block, bytes.GetData(), static_cast<size_t>(length));
    file.GetFileName(m_name);
    return true;
}

void CAXBitmap::CopyFrom(const CAXBitmap& other) {
    m_name.AssignString(other.m_name);
    if (other.m_size == 0) {
        Zero();
        return;
    }
    if (!EnsureSize(other.m_size)) return;
    std::memcpy(m_block, other.m_block, other.m_size);
}

void CAXBitmap::Empty() {
    Free();
    m_name.Empty();
}

bool CAXBitmap::GetFileHeader(const uint8_t*& header) const {
    if (m_block == nullptr || m_size < kFileHeaderBytes + 1) return false;
    header = m_block;
    // "B" is 66 and "M" is 77, so the value is 66 + 77 * 256 = 19778. The pointer is already set
    // when the signature does not match, so callers have to go by the result.
    const uint16_t signature = static_cast<uint16_t>(m_block[0] | (m_block[1] << 8));
    return signature == kSignature;
}

bool CAXBitmap::GetInfoHeader(const uint8_t*& info) const {
    // Checks only the size, 14 + 40 = 54 bytes, and not the signature.
    if (m_block == nullptr || m_size < kFileHeaderBytes + kInfoHeaderBytes) return false;
    info = m_block + kFileHeaderBytes;
    return true;
}

bool CAXBitmap::ReadBitmapSize(CAXFile& file, int32_t& width, int32_t& height, int64_t offset) {
    // Remembers whether the file was opened here, so that a file the caller had open stays open.
    // Its read position does change.
    const bool opened = !file.IsInMemory() && !file.IsOpen();
    if (opened && !file.Open(kAXFileRead)) return false;
    const bool ok =
        ReadInt32At(file, offset + kWidthOffset, width) && ReadInt32At(file, offset + kHeightOffset, height);
    if (opened) file.Close();
    return ok;
}
