/*
 * Holds the raw bytes of a bitmap file with its name, and moves them between files, request
 * buffers and other bitmaps. Header access hands out pointers into those bytes without copying, so
 * they hold only until the data is resized or freed. The image size can also be read straight from
 * a file, without loading the pixels.
 */
#include "foundation/values/ax_bitmap.h"

#include <cstring>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

constexpr uint32_t kOpenRead = 0x4;

// Builds the value from single bytes, low byte first, so the host's byte order plays no part: 10
// 01 00 00 in hex gives 16 + 256 = 272. On a short read the output stays untouched.
bool ReadInt32At(CAXFile& file, int64_t offset, int32_t* value) {
    uint8_t bytes[4] = {};
    if (!file.Seek(offset) || file.Read(bytes, 4) != 4) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                  (static_cast<uint32_t>(bytes[2]) << 16) |
                                  (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

}  // namespace

CAXBitmap::CAXBitmap() = default;
CAXBitmap::~CAXBitmap() = default;

bool CAXBitmap::LoadFromFile(const char* path) {
    m_name.Empty();
    CAXFile file(path);
    return LoadFromFileObject(file);
}

bool CAXBitmap::LoadFromFileObject(CAXFile& file) {
    if (!file.IsOpen() && !file.Open(kOpenRead)) return false;
    const int64_t length = file.GetLength();
    if (length < 0 || length > 0x7FFFFFFF || !file.SeekToStart()) {
        file.Close();
        return false;
    }
    // Reads into a temporary buffer first, so a failed read leaves the bitmap's present bytes
    // alone.
    CAXBuffer bytes(static_cast<uint32_t>(length));
    if (length > 0 && file.Read(bytes.GetData(), static_cast<uint32_t>(length)) != length) {
        file.Close();
        return false;
    }
    file.Close();
    EnsureSize(static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(GetData(), bytes.GetData(), static_cast<size_t>(length));
    CAXString path;
    file.GetPath(path);
    GetFileNamePart(path.GetCString(), m_name);
    return true;
}

void CAXBitmap::CopyFrom(const CAXBitmap& other) {
    m_name = other.m_name;
    if (other.GetSize() == 0) {
        Zero();
        return;
    }
    EnsureSize(other.GetSize());
    std::memcpy(GetData(), other.GetData(), other.GetSize());
}

bool CAXBitmap::Read(CAXReqBuffer& buffer) {
    // The old content goes before anything is read, so a failed read does not bring it back.
    Free();
    buffer.ReadString(m_name);
    const int32_t count = buffer.ReadInt();
    if (count == 0) return true;
    // Checked before SetSize, so a count larger than the remaining bytes causes no allocation.
    if (!buffer.CountFits(count, 1)) return false;
    SetSize(static_cast<uint32_t>(count));
    return buffer.ReadBytes(GetData(), static_cast<uint32_t>(count));
}

void CAXBitmap::Write(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_name);
    buffer.WriteInt(static_cast<int32_t>(GetSize()));
    if (GetSize() > 0) buffer.WriteBytes(GetData(), GetSize());
}

void CAXBitmap::Clear() {
    Free();
    m_name.Empty();
}

bool CAXBitmap::GetFileHeader(const uint8_t** header) const {
    if (GetSize() < kFileHeaderBytes + 1) return false;
    // Set before the signature is tested, so a caller can receive the pointer even when the result
    // is false.
    if (header != nullptr) *header = GetData();
    const uint16_t signature = static_cast<uint16_t>(GetData()[0] | (GetData()[1] << 8));
    return signature == kSignature;
}

bool CAXBitmap::GetInfoHeader(const uint8_t** info) const {
    if (GetSize() < kFileHeaderBytes + kInfoHeaderBytes) return false;
    if (info != nullptr) *info = GetData() + kFileHeaderBytes;
    return true;
}

bool CAXBitmap::ReadBitmapSize(CAXFile& file, int32_t* width, int32_t* height, int64_t offset) {
    if (!file.IsInMemory() && !file.IsOpen() && !file.Open(kOpenRead)) return false;
    int32_t w = 0;
    int32_t h = 0;
    // Width and height follow the 14-byte file header and a 4-byte size field, hence 18 and 22.
    // Both are read before either output is written.
    if (!ReadInt32At(file, offset + 18, &w) || !ReadInt32At(file, offset + 22, &h)) return false;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return true;
}
