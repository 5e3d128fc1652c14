// Small file helpers of the client: fields and records of delimited text
// files (the text import), big-endian numbers on files (import and export
// templates, the bug reporters' settings), and indexed texts of the string
// table. One thread at a time per file.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_string.h"

class CAXFile;
class LList;

namespace ax::client {

// The text import's conversion flag: when non-zero, a vertical tab read from
// an import file becomes a carriage return.
extern int16_t TextImportConvertFlag;

constexpr int32_t kDelimitedEnd = -39;

// Reads one field from the file's position: up to the delimiter (outside
// double quotes when quotes count; quotes stay in the field), line feeds
// dropped. The field and a terminating zero go into buffer (bufferSize
// bytes); *length counts them. A field that fills the buffer ends there with
// bufferSize - 1 bytes and a zero, and *length is bufferSize. Returns 0, or
// kDelimitedEnd when the end of the file (or a read error) ended the field.
int32_t ReadDelimitedField(CAXFile& file, char delimiter, char* buffer, int32_t bufferSize, int32_t* length,
                           bool quotes);
// Seeks to position (from the file's start), then ReadDelimitedField;
// kDelimitedEnd when the seek fails.
int32_t ReadDelimitedFieldAt(CAXFile& file, int64_t position, char delimiter, char* buffer,
                             int32_t bufferSize, int32_t* length, bool quotes);
// Scans the whole file for its records (ended by the record separator
// outside quotes, a line feed right after it skipped, or by the end of the
// file) and returns the 32-bit start offsets of those that hold a field, in
// file order; records without any field are not listed. *recordCount is the
// number listed, *largestFieldCount the most fields of one record. The file
// is positioned at its start again.
std::unique_ptr<LList> ScanDelimitedFile(CAXFile& file, char fieldDelimiter, char recordSeparator,
                                         int32_t* recordCount, int32_t* largestFieldCount, bool quotes);
// The offset at a 1-based index of ScanDelimitedFile's list; -1 outside it.
int32_t DelimitedRecordOffset(const LList& offsets, int32_t index);

// Big-endian numbers: 1 on success, 0 when the file could not be read or
// written (quiet only tells whether the caller reports the failure itself;
// nothing is thrown either way).
int WriteBigEndianShort(CAXFile& file, int16_t value, bool quiet);
int ReadBigEndianShort(CAXFile& file, int16_t* value, bool quiet);
int WriteBigEndianLong(CAXFile& file, int32_t value, bool quiet);
int ReadBigEndianLong(CAXFile& file, int32_t* value, bool quiet);
int ReadByte(CAXFile& file, uint8_t* value, bool quiet);

// 2 to the power n by repeated doubling (1 for 0 and below; 0 from 32 on).
uint32_t PowerOfTwo(int32_t n);

// String base + index - 1 of the string table, at most 255 characters, into
// buffer (256 bytes; emptied first). True when the string exists.
bool LoadIndexedString(char* buffer, int32_t base, int32_t index);
bool LoadIndexedCString(CAXString& text, int32_t base, int32_t index);
// Shows string base + index - 1 as a warning.
void MessageBoxFromStringTable(int32_t base, int32_t index);

}  // namespace ax::client
