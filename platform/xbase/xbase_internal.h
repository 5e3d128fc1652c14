// Private classes of the xBase engine; only the engine's own sources include this.
// One thread at a time per context, as the public interface.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/crc32.h"
#include "platform/xbase/xbase.h"
#include "platform/xbase/xbase_cache.h"
#include "platform/xbase/xbase_file.h"
#include "platform/xbase/xbase_index.h"
#include "platform/xbase/xbase_log.h"

namespace ax::platform::xbase {

// ---- Format constants ------------------------------------------------------
inline constexpr uint8_t kVersionPlain = 0x03;     // dBASE III / FoxBASE+ without memo
inline constexpr uint8_t kVersionWithMemo = 0xF5;  // FoxPro with memo
// The later FoxPro layout, for tables with a date-time column or a binary memo
// reference: 263 bytes (zeros) follow the column terminator.
inline constexpr uint8_t kVersionLaterFox = 0x30;
inline constexpr size_t kLaterFoxArea = 263;
inline constexpr uint8_t kTableFlagMemo = 0x02;  // header byte 28 of the later layout
// Column descriptor byte 18 of the later layout: the column's bytes are stored as
// given, never through a code page. Every memo column carries it (memos are binary safe).
inline constexpr size_t kFieldFlags = 18;
inline constexpr uint8_t kFieldFlagBinary = 0x04;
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
inline uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
inline uint16_t Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}
inline uint32_t Be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}
inline uint16_t Be16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] << 8 | u[1]);
}
inline void PutLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void PutBe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
inline void PutBe16(char* p, uint16_t v) {
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

using ax::platform::Crc32;
// A random 32-bit value; false (with *why) when the kernel refuses random bytes.
bool RandomU32(uint32_t* out, std::string* why);

std::string WithExtension(const std::string& path, const char* ext);  // NAME.AXT -> NAME.FPT
// The existing memo or index file of the data file at dataPath: NAME.FPT, else a file
// whose name differs from it only in letter case (name.fpt); NAME.FPT when there is none.
std::string ExistingSibling(const std::string& dataPath, const char* ext);

// ---- Table structure -------------------------------------------------------
bool ValidName(const std::string& name);  // column or tag name: 1..10 letters, digits, '_'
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
void PutChangeDate(char* p);

// Parses and checks a data file header image (the first headerLen bytes, or as many
// as the file has). 0 or kErrFormat with *why.
int ParseHeader(const std::string& bytes, TableHeader* h, std::string* why);
std::string EncodeTagArea(const std::vector<TagDef>& tags);
int ParseTagArea(const char* p, size_t len, std::vector<TagDef>* tags, std::string* why);

// Date-time columns: Julian day number and milliseconds since midnight.
// The proleptic Gregorian date of a Julian day number.
void CivilFromJulian(int64_t jdn, int* y, int* m, int* d);
bool StampToDayMs(const char* stamp, uint32_t* day, uint32_t* ms);
void DayMsToStamp(uint32_t day, uint32_t ms, char out[17]);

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
    int slot = 0;  // the tag's tree in the index file
};

// The open index of a table: its tags' trees in one file.
class Index4 {
public:
    Data4* data = nullptr;
    std::unique_ptr<IndexFile> file;
};

class Data4 {
public:
    // ---- Files and access: fixed at open (a pack replaces fd and memoFd) ----
    ContextState* ctx = nullptr;
    std::string path;     // as given, or the file whose name differs from it only in letter case
    std::string absPath;  // for the log's relative table names
    std::string memoPath;
    int fd = -1;
    int memoFd = -1;  // -1 when the table has no memo column
    bool writable = false;
    int accessMode = kAccessShared;
    bool shared = false;   // writable while other processes may write too
    bool noCache = false;  // other processes may change rows: read them from the file
    TableHeader hdr;       // as read at open; count and generation follow packs
    std::vector<std::unique_ptr<Field4>> fieldObjs;
    std::vector<Field4*> memoFields;  // the memo columns among them
    bool hasMemo = false;
    mutable std::string blankRow;  // BlankRow's image, made once

    // ---- Rows ----
    // fileRows <= count; rows fileRows+1 .. fileRows+appendBuf/recordLen are in
    // appendBuf, the rest up to count are appends of the open transaction (txn.rows).
    // headerRows is what the file's header says; it catches up on flush and close.
    struct Rows {
        uint32_t count = 0;       // visible rows, transaction appends included
        uint32_t fileRows = 0;    // rows stored in the file
        uint32_t headerRows = 0;  // row count last written to the file header
        std::string appendBuf;    // rows fileRows+1 ... not yet written
        uint32_t cacheId = 0;     // the data file in the context's page cache (unused while noCache)
    } rows;

    // ---- Memo file ----
    // Blocks below next are taken; fileNext <= next is what the memo header says.
    struct Memo {
        uint32_t next = 0;      // next free block (visible, transaction blocks included)
        uint32_t fileNext = 0;  // next free block written to the memo header
        uint32_t blockSize = kMemoBlockSize;
        uint32_t cacheId = 0;  // the memo file in the context's page cache (unused while noCache)
        // New blocks from pendingAt on, not yet written (never while others may read
        // the file); their log records are written before they are.
        std::string pending;
        uint32_t pendingAt = 0;
    } memo;

    // ---- Cursor ----
    // recno is 1..rows.count on a row, rows.count+1 at end of file, 0 before any
    // positioning; buf is that row's image (blank at end of file) with the caller's
    // unwritten assignments when changed is set. appending: buf is a new row that
    // d4append will add; changed is then ignored.
    struct Cursor {
        std::string buf;
        uint32_t recno = 0;
        bool eof = true;
        bool bof = true;
        bool changed = false;
        bool appending = false;
    } cursor;

    // ---- Transaction ----
    // While the context's transaction is active, changed and appended rows and new
    // memo blocks live here and reach no file before the commit; index entries
    // change at once. count and memoNext are the values to return to on rollback.
    struct Transaction {
        std::map<uint32_t, std::string> rows;        // row number -> image
        std::map<uint32_t, std::string> memoBlocks;  // first block -> blocks
        uint32_t count = 0;                          // rows.count when the transaction began
        uint32_t memoNext = 0;                       // memo.next when the transaction began
        bool listed = false;                         // in the context's txnTables
    } txn;

    // ---- Committed, waiting for the log sync ----
    // Rows of queued commits whose unit is in the log file but not yet synced: the
    // newest image of each row, with the write generation of its unit. They are
    // visible (StoredRow reads them first) and reach the data file only once their
    // unit is durable (SettlePending); a failed sync takes them back.
    struct PendingRow {
        std::string img;
        uint64_t gen = 0;
    };
    std::map<uint32_t, PendingRow> pendingRows;

    // ---- Tags ----
    // With an index open, every row up to rows.count (transaction rows included)
    // has one entry per tag, for the key its visible image holds.
    std::vector<std::unique_ptr<Tag4>> tags;
    Tag4* selected = nullptr;
    std::unique_ptr<Index4> index;
    bool indexFileStaleMarked = false;  // NAME.AXI marked not clean for changes it does not follow

    // ---- Durability and sharing ----
    bool sharedLocked = false;  // holds the append byte (until the change, or the transaction, ends)
    bool openMarked = false;    // the open flag is set on disk by this handle
    bool staleMarkFound = false;  // the open found a stale open mark (StaleOpenMark)
    bool modified = false;      // anything written since open
    bool needsRepair = false;   // a commit's changes did not reach the files: the open flag stays
    std::string repairCause;    // why the first of them did not (the engine's text)
    int repairErrno = 0;        // and the system's error number behind it (0: none)
    uint32_t logId = 0;         // id of the table in the current log (0: not declared)
    uint64_t logDeclaredAt = 0;  // log offset of the table's declaration
};

// What the log sync shares between the context's thread and the threads that wait
// for a queued commit (code4tranCommitWait). Each write of records to the log file
// has a generation; one sync covers every generation written before it began. A
// failed sync fails every generation not yet durable, and each one written after it
// until SettlePending has taken them back (their images may build on the failed ones).
struct LogSyncShared {
    std::mutex mutex;
    std::condition_variable done;
    int fd = -1;                 // the log file while open
    uint64_t written = 0;        // generation of the last write to the file
    uint64_t writtenEnd = 0;     // the file's record end after that write
    uint64_t durable = 0;        // every generation up to here is synced (unless failed)
    uint64_t durableEnd = 0;     // the record end the last good sync covered
    bool syncing = false;        // a leader is in fsync
    bool failing = false;        // a sync failed and SettlePending has not yet taken its work back
    std::string failure;         // why
    int failureErrno = 0;        // the system's error number of the failed sync
    uint64_t syncs = 0;          // fsyncs made, for tests and benchmarks
    std::vector<std::pair<uint64_t, uint64_t>> failed;  // generation ranges that failed
    bool Failed(uint64_t gen) const {
        for (const auto& [from, to] : failed) {
            if (gen >= from && gen <= to) return true;
        }
        return false;
    }
};

// A queued commit's row images, table by table, with the values its tables return
// to when its sync fails.
struct PendingUnit {
    uint64_t gen = 0;
    struct Table {
        Data4* d = nullptr;
        uint32_t countBefore = 0;
        uint32_t memoNextBefore = 0;
        std::map<uint32_t, std::string> rows;
    };
    std::vector<Table> tables;
};

class ContextState {
public:
    Code4* code = nullptr;
    PageCache cache{kDefaultCacheSize};
    std::string errorText;
    int systemError = 0;  // errno of the failed file operation behind the last error (0: none)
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
    LogSyncShared sync;
    std::deque<PendingUnit> pendingUnits;  // queued commits in log order, not yet in the data files
    uint32_t MarkSalt() const { return logFd >= 0 ? logSalt : 0; }  // recorded with the open mark
};

// ---- Shared internals --------------------------------------------------------
int SetError(ContextState* s, int code, const std::string& text);
int SetError(Data4* d, int code, const std::string& text);
// An error of a file operation: the text gets the system's text of err ("what: No
// space left on device"), and error4errno tells err.
int SetSystemError(ContextState* s, int code, const std::string& what, int err);
int SetSystemError(Data4* d, int code, const std::string& what, int err);
// The table's committed work did not reach its files: it keeps its open mark and
// the context its log until the repair; the first failure's cause is kept.
void NeedRepair(Data4* d);

// Rows, memos and tags (xbase_table.cpp)
bool StoredRow(Data4* d, uint32_t n, std::string* out);  // ignoring the open transaction
bool ReadRow(Data4* d, uint32_t n, std::string* out);    // as the cursor sees it
int ApplyRow(Data4* d, uint32_t n, const std::string& img);
// A new row n that the append buffer took and the caller is told failed leaves it.
void DropBufferedAppend(Data4* d, uint32_t n);
int MarkOpen(Data4* d);
int ClearOpenMark(Data4* d);  // the mark stays while another handle that set it is open
// A close that could not write all of the table's work keeps the mark this handle
// set and says why there: kOpenMarkClosedDiskFull when err (the failure's errno)
// is a full disk, else kOpenMarkClosedWriteFailed.
void LeaveOpenMark(Data4* d, int err);
// The one meaning of "this table needs the repair", for the open and for
// log4TablesToFix alike: the open mark is set, nobody that set it is alive,
// and an earlier repair did not finish or the log of the writer lies beside
// the table (a byte copy of a table that a writer had open is not damaged,
// nor is a table whose marking writer's log is gone). mark (when given) gets
// the mark of a damaged table, else 0.
bool DamagedOpenMark(int fd, bool fdWritable, const std::string& path, uint8_t* mark = nullptr);
// The other orphaned mark: set, nobody that set it alive, and not damaged by
// the meaning above (its writer's log is gone: a start that ended before its
// log held any work, the log replaced by the next start's). Nothing of it is
// to repair, and no later writer clears it unless it writes the table.
bool StaleOpenMark(int fd, bool fdWritable, const std::string& path);
// A writer's open that found a stale mark: the table's rows and memos are read
// through (as verifyTable reads them), and the mark is cleared when they read
// (and it is still orphaned); the handle's cursor goes back to the top. 0, or
// the failure (kErrDamaged with the text of the row that did not read).
int CheckAndClearStaleMark(Data4* d);
// Reads every row in record order, every column and memo of each: 0, or the
// first failure (a memo that does not read, a row past the file).
int ReadEveryRow(Data4* d);
int BuildTags(Data4* d);  // every tag's tree built again from the rows (the index must be open)
// A change the index file does not follow is about to be made: marks NAME.AXI not
// clean (once per handle) unless the open index is that file.
void NoteIndexFileStale(Data4* d);
uint16_t KeyLength(const FieldDef& f);  // bytes of an encoded key of the column
int WritePending(Data4* d);
int SyncData(Data4* d);
int LoadRow(Data4* d, uint32_t n);
void SetEof(Data4* d);
int FlushCurrent(Data4* d);
int PrepareMove(Data4* d);
int Reindex(Data4* d, uint32_t n, const std::string* old, const std::string* img);
void ResetMemos(Data4* d);
const std::string& BlankRow(const Data4* d);  // a new row's image
// Queued commits (xbase_context.cpp): SettlePending writes the rows of every durable
// unit into the data files and takes back the work of a failed sync (memory, tags and
// the log's tail); DrainPending first syncs the log so that nothing stays queued.
// Both outside transactions; DrainTable only when the table has queued rows.
int SettlePending(ContextState* s);
int DrainPending(ContextState* s);
int DrainTable(Data4* d);
// Waits until the log write of generation gen is durable, syncing it when no other
// thread is; any thread. 0, or kErrLog with *why when its sync failed.
int WaitLogDurable(LogSyncShared* sync, uint64_t gen, std::string* why);
int SharedLock(Data4* d);  // shared writers: waits for its turn and takes in rows others appended
int SharedUnlock(Data4* d);
int ReadMemo(Data4* d, uint32_t block, std::string* out);
int SpillMemos(Data4* d);  // writes the buffered memo blocks (the log first)
std::string MemoBlocks(const std::string& value,
                       uint32_t blockSize);  // type, length, bytes, zeros to a block end
uint32_t MemoRef(Data4* d, const FieldDef& f, const char* img, bool* bad);
void SetMemoRef(const FieldDef& f, char* img, uint32_t block);
double ParseNumber(const char* p, size_t n, bool* blank);

// Pending pack files: NAME.AXT~ / NAME.FPT~
std::string PackTemp(const std::string& path);
// Completes or discards an interrupted pack of the table at path. With mayWrite false
// only reports: 1 when it must be completed (the table is not usable until repaired).
int ResolvePack(const std::string& path, bool mayWrite, std::string* why);

}  // namespace ax::platform::xbase
