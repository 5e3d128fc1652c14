// The transaction log: its format, the writer a context keeps, and the reader the
// repair and the checkers walk. One thread at a time per context (the reader is
// safe for concurrent use on separate images).
//
// A log file is a 16-byte header ("AXLOG01\n", random salt, CRC-32) followed by
// records "length, CRC-32(salt, payload), payload"; a zero length ends the records
// (the file grows in zero-filled steps). Payloads: a declaration (table id -> path
// of the data file relative to the database folder) or a unit (the operations of
// one transaction, or of one change outside a transaction).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax::platform::xbase {

class ContextState;
class Data4;

inline constexpr size_t kLogHeaderSize = 16;
inline constexpr uint8_t kLogDeclare = 1;
inline constexpr uint8_t kLogUnit = 2;
inline constexpr uint8_t kOpRecord = 1;
inline constexpr uint8_t kOpMemo = 2;

// One operation of a unit: a row image or memo blocks of a table at a generation.
struct LogOp {
    uint8_t kind = 0;
    uint32_t table = 0;
    uint32_t generation = 0;
    uint32_t position = 0;  // row number or memo block
    std::string bytes;
};

// ---- Format ----
std::string LogHeader(uint32_t salt);
void AppendLogRecord(std::string* out, uint32_t salt, const std::string& payload);
// True when a log with this salt is in the Log folder beside the table at path.
bool LogBesideTable(const std::string& path, uint32_t salt);

// ---- Reader ----
// Walks a log image: calls OnDeclare / OnUnit for every complete record; stops at a
// torn or damaged tail. Returns 0, kErrFormat when the header is not a log header,
// kErrLog when a complete record is malformed.
struct LogVisitor {
    virtual ~LogVisitor() = default;
    virtual void OnDeclare(uint32_t id, const std::string& name) = 0;
    virtual void OnUnit(const std::vector<LogOp>& ops) = 0;
};
int ReadLog(const std::string& image, LogVisitor* v, std::string* why);

// ---- Writer (the context's log) ----
// Creates the log anew at path and makes it the context's; 0 or an error code.
int CreateLog(ContextState* s, const std::string& path);
// Syncs and closes the context's log, trimming the reserved zeros.
void CloseLog(ContextState* s);
// Gives the table its id in the current log, declaring it first.
void DeclareTable(ContextState* s, Data4* d);
// Appends one encoded operation of a unit to *ops.
void EncodeOp(std::string* ops, uint8_t kind, const Data4* d, uint32_t position, const std::string& bytes);
// Buffers a unit record of count encoded operations.
void AppendUnit(ContextState* s, uint32_t count, const std::string& ops);
// Where the log's next record goes: in the buffer, and the file's records behind it.
struct LogMark {
    size_t buffered = 0;
    uint64_t fileSize = 0;
};
LogMark MarkLogEnd(const ContextState* s);
// Takes every record after the mark back, from the buffer or from the file: a change
// its caller is told failed must not reach the log later. False (with the context's
// error set) when the file could not be cut.
bool CutLogAt(ContextState* s, const LogMark& mark);
// A change outside a transaction: sets the table's open mark and logs the change
// as a unit of its own (buffered); *unit (when given) marks where that unit starts.
// 0 or an error code; after an error nothing of the change is in the log.
int LogChange(Data4* d, uint8_t kind, uint32_t position, const std::string& bytes, LogMark* unit = nullptr);
// Hands buffered records to the file (no sync). The log never writes over a byte it
// has written records to; a write it could not make leaves the file ending at its
// last whole record (or at zeros after it) and the records buffered, and is an error.
int LogWriteBuffer(ContextState* s);
int LogSync(ContextState* s);  // ... and makes them durable
// Everything into the data files and synced, then the log starts again empty
// (kept when committed work lives only in the log). Outside transactions.
int Checkpoint(ContextState* s);
int LogCheckpointIfLarge(ContextState* s);  // the same once the log passes its size limit

}  // namespace ax::platform::xbase
