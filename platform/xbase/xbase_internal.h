// Private classes of the xBase engine; only the engine's own sources include this.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/xbase/xbase.h"

namespace ax::platform::xbase {

// ---- Format constants ------------------------------------------------------
inline constexpr uint8_t kVersionPlain = 0x03;     // dBASE III / FoxBASE+ without memo
inline constexpr uint8_t kVersionWithMemo = 0xF5;  // FoxPro with memo
inline constexpr uint8_t kLanguageCp1252 = 0x03;
inline constexpr size_t kHeaderOpenFlag =
    14;  // the "incomplete transaction" byte: set while open for writing
inline constexpr size_t kHeaderGeneration = 16;  // 4 bytes: changes whenever rows are renumbered (pack)
inline constexpr size_t kHeaderMarkLog = 20;  // 4 bytes: salt of the log of the writer that set the open flag
inline constexpr int kMaxTags = 16;
inline constexpr size_t kTagEntrySize = 24;
inline constexpr size_t kTagAreaSize = 4 + 1 + kMaxTags * kTagEntrySize + 4;
inline constexpr uint32_t kMemoBlockSize = 64;
inline constexpr uint32_t kMemoHeaderSize = 512;
inline constexpr size_t kMemoGeneration = 8;  // 4 bytes in the memo header, unused by FoxPro
inline constexpr off_t kLockOpenByte =
    0x7FFFFFF0;  // every opener holds it (shared), deny-all holds it exclusively
inline constexpr off_t kLockWriteByte =
    0x7FFFFFF1;  // every writer holds it (shared), deny-write holds it exclusively
inline constexpr off_t kLockAppendByte = 0x7FFFFFF2;  // shared-mode writers take turns on it for each change
inline constexpr off_t kLockMarkByte = 0x7FFFFFF3;    // every handle that set the open mark holds it (shared)
inline constexpr off_t kLockMarkTurn =
    0x7FFFFFF4;  // setting, clearing and judging the open mark take turns on it

// Little-endian (xBase) and big-endian (FoxPro memo) numbers in byte images.
inline uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
inline uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}
inline uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}
inline uint16_t be16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] << 8 | u[1]);
}
inline void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void putBe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
inline void putBe16(char* p, uint16_t v) {
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

uint32_t crc32(const void* data, size_t len, uint32_t seed = 0);
uint32_t randomU32();

// Whole-buffer POSIX I/O; false on any failure or short transfer.
bool readAt(int fd, void* buf, size_t len, uint64_t off);
bool writeAt(int fd, const void* buf, size_t len, uint64_t off);
// A whole file of at most limit bytes; false when it is larger or unreadable.
bool readWholeFile(int fd, std::string* out, uint64_t limit);
bool readFile(const std::string& path, std::string* out, bool* missing, uint64_t limit);
inline constexpr uint64_t kIndexFileLimit = 1 << 16;
bool syncFile(int fd);
void syncFolderOf(const std::string& path);
uint64_t fileSize(int fd);

// Open-file-description locks on one byte; false when another holder refuses it.
bool lockByte(int fd, off_t byte, bool exclusive);
// The same, waiting (boundedly) for other holders to let go.
bool waitLockByte(int fd, off_t byte, bool exclusive);
void unlockByte(int fd, off_t byte);
// True when another open file description holds a lock on the byte.
bool byteLockedByOther(int fd, off_t byte);

std::string withExtension(const std::string& path, const char* ext);  // NAME.AXT -> NAME.FPT
bool fileExists(const std::string& path);

// ---- Table structure -------------------------------------------------------
bool validName(const std::string& name);  // column or tag name: 1..10 letters, digits, '_'
struct FieldDef {
    std::string name;
    char type = 'C';
    uint16_t len = 0;
    uint8_t dec = 0;
    uint32_t offset = 0;
};

struct TagDef {
    std::string name;
    std::string expr;
    bool unique = false;
};

struct TableHeader {
    uint8_t version = kVersionPlain;
    uint32_t count = 0;
    uint16_t headerLen = 0;
    uint16_t recordLen = 0;
    uint8_t openFlag = 0;
    uint32_t generation = 0;
    std::vector<FieldDef> fields;
    bool hasTagArea = false;
    bool tagAreaValid = false;
    uint32_t tagAreaOffset = 0;
    std::vector<TagDef> tags;  // from the tag area
};

// The date of the last change (YY MM DD) at bytes 1..3 of the header.
void putChangeDate(char* p);

// Parses and checks a data file header image (the first headerLen bytes, or as many
// as the file has). 0 or kErrFormat with *why.
int parseHeader(const std::string& bytes, TableHeader* h, std::string* why);
std::string encodeTagArea(const std::vector<TagDef>& tags);
int parseTagArea(const char* p, size_t len, std::vector<TagDef>* tags, std::string* why);
int parseIndexFile(const std::string& bytes, std::vector<TagDef>* tags, std::string* why);
std::string encodeIndexFile(const std::vector<TagDef>& tags, uint32_t generation);

// Date-time columns: Julian day number and milliseconds since midnight.
bool stampToDayMs(const char* stamp, uint32_t* day, uint32_t* ms);
void dayMsToStamp(uint32_t day, uint32_t ms, char out[17]);

// ---- Handles ---------------------------------------------------------------
class Field4 {
public:
    Data4* data = nullptr;
    const FieldDef* def = nullptr;
    std::string text;   // f4str / f4dateTime result
    std::string memo;   // memo value of the current row
    int memoState = 0;  // 0 not loaded, 1 loaded, 2 assigned (written with the row)
};

class Tag4 {
public:
    Data4* data = nullptr;
    TagDef def;
    int field = -1;
    // (encoded key, row number): equal keys follow row order.
    std::set<std::pair<std::string, uint32_t>> entries;
};

class Index4 {
public:
    Data4* data = nullptr;
};

// Read cache of the data file in aligned chunks.
class ChunkCache {
public:
    static constexpr uint64_t kChunk = 64 * 1024;
    static constexpr size_t kMaxChunks = 256;
    bool read(int fd, uint64_t off, char* out, size_t len);
    void patch(uint64_t off, const char* in, size_t len);
    void clear() { chunks_.clear(); }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t valid = 0;
    };
    std::unordered_map<uint64_t, Chunk> chunks_;
};

class Data4 {
public:
    ContextState* ctx = nullptr;
    std::string path;     // as given
    std::string absPath;  // for the log's relative table names
    std::string memoPath;
    int fd = -1;
    int memoFd = -1;
    bool writable = false;
    int accessMode = kAccessShared;
    bool shared = false;        // writable while other processes may write too
    bool sharedLocked = false;  // holds the append byte (until the change, or the transaction, ends)
    bool noCache = false;       // other processes may change rows: read them from the file
    TableHeader hdr;
    std::vector<std::unique_ptr<Field4>> fieldObjs;
    bool hasMemo = false;

    // Rows
    uint32_t count = 0;       // visible rows, transaction appends included
    uint32_t fileRows = 0;    // rows stored in the file
    uint32_t headerRows = 0;  // row count last written to the file header
    std::string appendBuf;    // rows fileRows+1 ... not yet written
    ChunkCache cache;
    std::map<uint32_t, std::string> overlay;  // rows changed by the open transaction
    uint32_t txnCount = 0;                    // count when the transaction began
    bool inTxnList = false;

    // Memo file
    uint32_t memoNext = 0;      // next free block (visible)
    uint32_t memoFileNext = 0;  // next free block written to the memo header
    uint32_t txnMemoNext = 0;
    std::map<uint32_t, std::string> memoOverlay;  // blocks written by the open transaction
    uint32_t memoBlockSize = kMemoBlockSize;

    // Cursor
    std::string buf;     // current row image
    uint32_t recno = 0;  // 1..count, count+1 at end of file, 0 before any positioning
    bool eof = true;
    bool bof = true;
    bool changed = false;
    bool appending = false;

    // Tags
    std::vector<std::unique_ptr<Tag4>> tags;
    Tag4* selected = nullptr;
    std::unique_ptr<Index4> index;

    bool openMarked = false;   // the open flag is set on disk
    bool modified = false;     // anything written since open
    bool needsRepair = false;  // a commit's changes did not reach the files: the open flag stays
    uint32_t logId = 0;        // id of the table in the current log (0: not declared)
};

class ContextState {
public:
    Code4* code = nullptr;
    std::string errorText;
    std::vector<std::unique_ptr<Data4>> tables;

    // Log
    int logFd = -1;
    std::string logBase;  // folder the table names in the log are relative to
    uint32_t logSalt = 0;
    uint64_t logFileSize = 0;  // bytes of records in the log file
    uint64_t logReserved = 0;  // the file's size: zeros follow the records up to here
    std::string logBuf;        // encoded records not yet written
    bool logUnsynced = false;  // records written since the last sync
    uint32_t nextLogId = 1;
    bool inTxn = false;
    std::vector<Data4*> txnTables;
    bool keepLog = false;  // a table needs the repair: checkpoints keep the log
    uint32_t markSalt() const { return logFd >= 0 ? logSalt : 0; }  // recorded with the open mark
};

// ---- Shared internals --------------------------------------------------------
int setError(ContextState* s, int code, const std::string& text);
int setError(Data4* d, int code, const std::string& text);

struct LogOp {
    uint8_t kind = 0;
    uint32_t table = 0;
    uint32_t generation = 0;
    uint32_t position = 0;  // row number or memo block
    std::string bytes;
};

// Rows, memos and tags (xbase_table.cpp)
bool storedRow(Data4* d, uint32_t n, std::string* out);  // ignoring the open transaction
bool readRow(Data4* d, uint32_t n, std::string* out);    // as the cursor sees it
int applyRow(Data4* d, uint32_t n, const std::string& img);
int markOpen(Data4* d);
int clearOpenMark(Data4* d);  // the mark stays while another handle that set it is open
// The open mark is set, nobody that set it is alive, and the log of the writer
// lies beside the table (a byte copy of a table that a writer had open is not damaged).
bool damagedOpenMark(int fd, bool fdWritable, const std::string& path);
int buildTags(Data4* d);
int writePending(Data4* d);
int syncData(Data4* d);
int loadRow(Data4* d, uint32_t n);
void setEof(Data4* d);
int flushCurrent(Data4* d);
int prepareMove(Data4* d);
void reindex(Data4* d, uint32_t n, const std::string* old, const std::string* img);
void resetMemos(Data4* d);
std::string blankRow(const Data4* d);
int sharedLock(Data4* d);  // shared writers: waits for its turn and takes in rows others appended
int sharedUnlock(Data4* d);
int readMemo(Data4* d, uint32_t block, std::string* out);
std::string memoBlocks(const std::string& value,
                       uint32_t blockSize);  // type, length, bytes, zeros to a block end
uint32_t memoRef(Data4* d, const FieldDef& f, const char* img, bool* bad);
void setMemoRef(const FieldDef& f, char* img, uint32_t block);
double parseNumber(const char* p, size_t n, bool* blank);

// Log (xbase_context.cpp)
// A change outside a transaction: sets the table's open mark and logs the change
// as a unit of its own (buffered).
int logChange(Data4* d, uint8_t kind, uint32_t position, const std::string& bytes);
int logWriteBuffer(ContextState* s);        // hands buffered records to the file (no sync)
int logSync(ContextState* s);               // ... and makes them durable
int logCheckpointIfLarge(ContextState* s);  // outside transactions: syncs the tables and empties a large log

// Log records
inline constexpr size_t kLogHeaderSize = 16;
inline constexpr uint8_t kLogDeclare = 1;
inline constexpr uint8_t kLogUnit = 2;
inline constexpr uint8_t kOpRecord = 1;
inline constexpr uint8_t kOpMemo = 2;

// Walks a log image: calls onDeclare / onUnit for every complete record; stops at a
// torn or damaged tail. Returns 0, or kErrFormat when the header is not a log header.
struct LogVisitor {
    virtual ~LogVisitor() = default;
    virtual void onDeclare(uint32_t id, const std::string& name) = 0;
    virtual void onUnit(const std::vector<LogOp>& ops) = 0;
};
int readLog(const std::string& image, LogVisitor* v, std::string* why);

std::string logHeader(uint32_t salt);
// True when a log with this salt is in the Log folder beside the table at path.
bool logBesideTable(const std::string& path, uint32_t salt);
void appendLogRecord(std::string* out, uint32_t salt, const std::string& payload);

// Pending pack files: NAME.AXT~ / NAME.FPT~
std::string packTemp(const std::string& path);
// Completes or discards an interrupted pack of the table at path. With mayWrite false
// only reports: 1 when it must be completed (the table is not usable until repaired).
int resolvePack(const std::string& path, bool mayWrite, std::string* why);

}  // namespace ax::platform::xbase
