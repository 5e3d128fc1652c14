/*
 * Reads delimited text files, converts big-endian numbers on files and fetches string table texts
 * by base and index. For an import, ScanDelimitedFile lists where the records start,
 * DelimitedRecordOffset picks one, and ReadDelimitedFieldAt seeks there; further
 * ReadDelimitedField calls carry on from the file's position. Scan and reads need the same quotes
 * setting to agree on where fields end. ReadDelimitedField knows a single delimiter, so a field
 * ended by the record separator has to be read with that separator as its delimiter.
 */
#include "client/shell/document/text_helpers.h"

#include <cstring>
#include <vector>

#include "client/shell/document/client_strings.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_file.h"

namespace ax::client {

// Shared by all reads in the process rather than tied to a file, so code that sets it must clear
// it again.
int16_t TextImportConvertFlag = 0;

int32_t ReadDelimitedField(CAXFile& file, char delimiter, char* buffer, int32_t bufferSize, int32_t* length,
                           bool quotes) {
    // An unusable buffer thus reports 0, while an empty field reports 1 for its terminating zero.
    if (length != nullptr) *length = 0;
    if (buffer == nullptr || bufferSize < 1) return kDelimitedEnd;
    bool inQuotes = false;
    int32_t stored = 0;
    int32_t code = 0;
    for (;;) {
        char byte = 0;
        if (file.Read(&byte, 1) != 1) {
            code = kDelimitedEnd;
            break;
        }
        if (quotes && byte == '"') {
            // A doubled quote inside a quoted field switches twice and so leaves the state as it
            // was; both characters are stored.
            inQuotes = !inQuotes;
        } else if (byte == delimiter && !inQuotes) {
            break;
        } else if (byte == '\n') {
            // Line feeds go even inside quotes. The delimiter is tested first, so a line feed can
            // still serve as the delimiter outside them.
            continue;
        } else if (byte == '\v' && TextImportConvertFlag != 0) {
            // The change comes after the delimiter test, so the new carriage return does not end
            // the field even when that is the delimiter.
            byte = '\r';
        }
        buffer[stored++] = byte;
        // The byte just stored gives its place to the zero. With a 5-byte buffer and "abcdefghij",
        // the result is "abcd", "e" has been read as well, and the next read starts at "f".
        if (stored == bufferSize) {
            buffer[bufferSize - 1] = '\0';
            if (length != nullptr) *length = bufferSize;
            return code;
        }
    }
    // At most bufferSize - 1 bytes are stored here, so the zero fits. The end code can come with a
    // filled buffer: the last field of a file without a final delimiter arrives this way.
    buffer[stored] = '\0';
    if (length != nullptr) *length = stored + 1;
    return code;
}

int32_t ReadDelimitedFieldAt(CAXFile& file, int64_t position, char delimiter, char* buffer,
                             int32_t bufferSize, int32_t* length, bool quotes) {
    // On a failed seek the buffer is left untouched, so its content must not be used.
    if (!file.Seek(position)) {
        if (length != nullptr) *length = 0;
        return kDelimitedEnd;
    }
    return ReadDelimitedField(file, delimiter, buffer, bufferSize, length, quotes);
}

std::unique_ptr<LList> ScanDelimitedFile(CAXFile& file, char fieldDelimiter, char recordSeparator,
                                         int32_t* recordCount, int32_t* largestFieldCount, bool quotes) {
    auto offsets = std::make_unique<LList>(sizeof(int32_t), 0);
    int32_t largest = 0;
    const int64_t size = file.GetLength();
    // An empty file, or one that cannot be rewound, gives an empty list and zero counts.
    if (size > 0 && file.SeekToStart()) {
        constexpr uint32_t kBlock = 8192;
        std::vector<char> block(kBlock);
        int64_t position = 0;  // bytes before the block
        int32_t fields = 0;
        int64_t start = 0;
        bool inQuotes = false;
        // The byte after a separator decides whether a line feed is skipped;
        // it may lie in the next block, so the decision waits for it.
        bool pendingEnd = false;
        // A record with no byte before its separator has zero fields and is not listed, but the
        // start moves on all the same.
        auto endRecord = [&](int64_t next) {
            if (fields > 0) {
                const int32_t offset = static_cast<int32_t>(start);
                offsets->AppendItem(&offset);
                if (fields > largest) largest = fields;
            }
            fields = 0;
            start = next;
        };
        while (position < size) {
            const int32_t got = file.Read(block.data(), kBlock);
            if (got <= 0) break;
            for (int32_t i = 0; i < got; ++i) {
                const char byte = block[static_cast<size_t>(i)];
                const int64_t at = position + i;  // 0-based
                if (pendingEnd) {
                    pendingEnd = false;
                    if (byte == '\n') {
                        // In "a,b\r\nc" the separator at 3 sets the start to 4, and the line feed
                        // at 4 moves it to 5, where "c" stands.
                        start = at + 1;
                        continue;
                    }
                }
                // A record ends only outside quotes, so the state is off at the start of each
                // record. An unclosed quote makes the rest of the file one record.
                if (quotes && byte == '"') inQuotes = !inQuotes;
                const bool last = at == size - 1;
                if (inQuotes || byte != recordSeparator) {
                    if (byte == fieldDelimiter && !inQuotes)
                        ++fields;
                    else if (fields == 0)
                        fields = 1;
                    // The final byte closes a record that has no separator of its own.
                    if (last) endRecord(size);
                } else {
                    endRecord(at + 1);
                    pendingEnd = true;
                }
            }
            // Advances by the bytes really read, so a short block does not shift the offsets.
            position += got;
        }
        file.SeekToStart();
    }
    if (recordCount != nullptr) *recordCount = offsets->GetCount();
    if (largestFieldCount != nullptr) *largestFieldCount = largest;
    return offsets;
}

int32_t DelimitedRecordOffset(const LList& offsets, int32_t index) {
    int32_t offset = -1;
    if (!offsets.GetItemAt(index, &offset)) return -1;
    return offset;
}

int WriteBigEndianShort(CAXFile& file, int16_t value, bool) {
    // The unsigned copy gives the shifts a plain bit pattern for negative values too.
    const auto v = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return file.Write(bytes, 2) == 2 ? 1 : 0;
}

int ReadBigEndianShort(CAXFile& file, int16_t* value, bool) {
    uint8_t bytes[2] = {};
    // The null test comes before the read, so a null target does not move the file; a short read
    // leaves *value as it was.
    if (value == nullptr || file.Read(bytes, 2) != 2) return 0;
    *value = static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
    return 1;
}

int WriteBigEndianLong(CAXFile& file, int32_t value, bool) {
    // For example -2 becomes 0xFFFFFFFE and is written as FF FF FF FE.
    const auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return file.Write(bytes, 4) == 4 ? 1 : 0;
}

int ReadBigEndianLong(CAXFile& file, int32_t* value, bool) {
    uint8_t bytes[4] = {};
    // The top byte is widened to unsigned below because shifting 0xFF by 24 does not fit a signed
    // int.
    if (value == nullptr || file.Read(bytes, 4) != 4) return 0;
    *value = static_cast<int32_t>((static_cast<uint32_t>(bytes[0]) << 24) |
                                  (static_cast<uint32_t>(bytes[1]) << 16) |
                                  (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3]);
    return 1;
}

int ReadByte(CAXFile& file, uint8_t* value, bool) {
    if (value == nullptr) return 0;
    return file.Read(value, 1) == 1 ? 1 : 0;
}

uint32_t PowerOfTwo(int32_t n) {
    uint32_t result = 1;
    // The 32nd doubling wraps to 0, and stopping there spares large n any further rounds.
    for (int32_t i = 0; i < n && i < 32; ++i) result *= 2;
    return result;
}

bool LoadIndexedString(char* buffer, int32_t base, int32_t index) {
    if (buffer == nullptr) return false;
    // Emptied before the lookup, so a missing string leaves valid empty text;
    // MessageBoxFromStringTable relies on this.
    buffer[0] = '\0';
    CAXString text;
    if (!LoadIndexedCString(text, base, index)) return false;
    // Leaves room for the zero in the 256-byte buffer; longer texts are cut.
    const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), 255);
    std::memcpy(buffer, text.GetCString(), n);
    buffer[n] = '\0';
    return true;
}

// The index counts from 1: base 2000 with index 3 is string 2002.
bool LoadIndexedCString(CAXString& text, int32_t base, int32_t index) {
    text.Empty();
    // The id is taken as a 16-bit resource number.
    const auto id = static_cast<uint16_t>(base + index - 1);
    return LoadClientString(id, text);
}

void MessageBoxFromStringTable(int32_t base, int32_t index) {
    char buffer[256];
    // The result is not checked: for a missing string the buffer is empty, and so is the warning.
    LoadIndexedString(buffer, base, index);
    ShowWarning(buffer);
}

}  // namespace ax::client
