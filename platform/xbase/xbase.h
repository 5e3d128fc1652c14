// The xBase table engine that keeps every database folder of the system.
//
// Files of a table NAME (see README.md in this folder for the layouts):
//   NAME.AXT  data file, dBASE/FoxPro table layout (readable by any xBase reader)
//   NAME.FPT  memo file, FoxPro memo layout
//   NAME.AXI  index file, our own format; rebuilt from the data file whenever it
//             is missing, stale or damaged
// Transaction logs are files named by the caller (normally in the folder's Log/).
//
// The operations carry the names the database layer calls (code4..., d4..., i4...,
// f4..., error4...); they are free functions over opaque handles. Results: 0 is
// success (and "found" for seeks); positive values are row-position results
// (kAfter, kEof, kBof, kNoEntry); negative values are errors, also left in the
// context's errorCode with a readable text in error4text().
//
// Thread contract: one thread at a time per context (a context and the handles
// opened through it); separate contexts may be used by separate threads. The one
// exceptions are code4tranCommitWait and code4tranCommitDurable, which any number
// of threads may call while another uses the context. Nothing here throws.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ax::platform::xbase {

// ---- Result codes ----------------------------------------------------------
inline constexpr int kSuccess = 0;
inline constexpr int kFound = 0;    // seek: a row with the key is current
inline constexpr int kAfter = 2;    // seek: no such key; the next greater key is current
inline constexpr int kEof = 3;      // end of file (also: empty table, seek past the last key)
inline constexpr int kBof = 4;      // skipped backwards past the first row
inline constexpr int kNoEntry = 5;  // seek-next: the current row is not on that key and no row has it

inline constexpr int kErrCreate = -20;        // a file could not be created
inline constexpr int kErrOpen = -60;          // a file could not be opened (permissions, ...)
inline constexpr int kErrFileNotFound = -64;  // the file does not exist
inline constexpr int kErrInUse = -70;         // another opener's access mode refuses this open
inline constexpr int kErrRead = -90;          // read failure
inline constexpr int kErrWrite = -100;        // write or sync failure (disk full, ...)
inline constexpr int kErrFormat = -120;       // not a valid data, memo, index or log file
inline constexpr int kErrMemo = -130;         // memo reference or memo block out of range
inline constexpr int kErrDamaged = -200;    // table was open for writing by a process that died: repair first
inline constexpr int kErrFieldInfo = -210;  // invalid column definition
inline constexpr int kErrTagInfo = -220;    // invalid tag definition (key must be one column name)
inline constexpr int kErrValue = -230;      // value does not fit the column, or bad date-time stamp
inline constexpr int kErrUnique = -340;    // duplicate key on a unique tag (also the unique setting of a tag)
inline constexpr int kErrReadOnly = -400;  // write through a read-only context
inline constexpr int kErrTransaction =
    -410;                                  // no log, already/no transaction active, or not allowed inside one
inline constexpr int kErrNoRecord = -420;  // no current row (end of file, empty table)
inline constexpr int kErrNoTag = -430;     // seek without a selected tag, or on a non-numeric key
inline constexpr int kErrLog = -440;       // log file damaged or not writable
inline constexpr int kErrParameter = -950;  // null handle, closed context, bad argument
inline constexpr int kErrMemory = -920;     // allocation refused

// ---- Context options -------------------------------------------------------
inline constexpr int kAccessShared = 0;     // other processes may read and write
inline constexpr int kAccessDenyWrite = 1;  // other processes may only read
inline constexpr int kAccessDenyAll = 2;    // no other process may open the file
inline constexpr int kAccessKeep =
    -7;  // "keep the context's mode" (the caller resolves it; d4open treats it as shared)

inline constexpr long kInterfaceVersion = 6502;        // the version code4initLow expects
inline constexpr size_t kDefaultCacheSize = 4u << 20;  // bytes of the page cache of a context

// Column and tag definitions as the table classes declare them; each list ends
// with an entry whose name is null.
struct FieldInfo {
    const char* name;    // up to 10 characters
    short type;          // 'C', 'N', 'F', 'L', 'T', 'M' (also 'D' when reading foreign tables)
    unsigned short len;  // C: 1..255; N/F: 1..20; L: 1; T: 8; M: 4 (binary block number) or 10 (decimal text)
    unsigned short dec;  // decimals of N/F
    unsigned short nulls;  // must be 0
};

struct TagInfo {
    const char* name;           // up to 10 characters
    const char* expression;     // the name of one column
    const char* filter;         // must be null or empty
    short unique;               // kErrUnique: duplicates refused; 0: not unique
    unsigned short descending;  // must be 0
};

class ContextState;  // private state of an initialised context
class Data4;         // an open data file
class Field4;        // a column of an open data file
class Tag4;          // an index tag of an open data file
class Index4;        // the open index file of a data file

// The engine context. The layer embeds one and sets the public options before
// opening files.
struct Code4 {
    Code4();
    ~Code4();
    Code4(const Code4&) = delete;
    Code4& operator=(const Code4&) = delete;

    int accessMode = kAccessShared;  // mode of the next d4open / d4create
    int readOnly = 0;                // non-zero: files open for reading only
    int errorCode = 0;               // last error or warning; error4set sets it
    size_t cacheSize =
        kDefaultCacheSize;  // page cache for data, memo and index reads (set before code4initLow)
    // Where private index trees go (nameless files, gone at close); empty: $TMPDIR, else /tmp.
    std::string scratchFolder;
    std::unique_ptr<ContextState> state;  // null while not initialised
};

// ---- Reader entry points (dump tool, fuzz targets) -------------------------
// Opens the table at dataPath (with its memo and, when indexPath is non-null,
// its index file) in a read-only shared context, reads every row, column and
// memo and walks every tag; returns 0 or the first error with its text.
int verifyTable(const char* dataPath, const char* indexPath, std::string* message);

// Writes the given byte images as NAME.AXT / NAME.FPT / NAME.AXI (a null image
// leaves that file out) into a private temporary folder and checks them as
// verifyTable does, opening the table so that nobody else may write it (a valid
// index file is then trusted and its pages read).
int verifyTableImages(const void* data, size_t dataLen, const void* memo, size_t memoLen, const void* index,
                      size_t indexLen, std::string* message);

// Reads a transaction log image and checks every record without applying it.
// Returns 0 when the log is readable (a torn tail counts as the end of the log),
// kErrLog/kErrFormat otherwise. *committed receives the number of complete units.
int verifyLogImage(const void* bytes, size_t len, long* committed, std::string* message);
int verifyLogFile(const char* logPath, long* committed, std::string* message);

// Fuzz targets: recompute in place the checksums that an index or log image
// carries, so that the fuzzer's changes reach the readers behind the checks.
// Parts that cannot be found (a length out of range) are left as they are.
void sealIndexImage(void* bytes, size_t len);
void sealLogImage(void* bytes, size_t len);

// What the engine's file I/O has done in this process so far (every context), for
// tests and tools that check how much a piece of work reads or writes.
struct IoCounters {
    unsigned long long readCalls = 0;
    unsigned long long bytesRead = 0;
    unsigned long long writeCalls = 0;
    unsigned long long bytesWritten = 0;
};
IoCounters ioCounters();

// The open mark of a data file (its header byte 14): why a table needs the
// repair before it opens.
inline constexpr int kOpenMarkNone = 0;
// A writer changed the table and has not closed it (or died before it did).
inline constexpr int kOpenMarkWriting = 1;
// A repair of the table could not finish (a full disk, for instance).
inline constexpr int kOpenMarkRepairUnfinished = 2;
// Its last writer closed it, but the disk was full: committed changes it could
// not write into its files are only in the transaction log.
inline constexpr int kOpenMarkClosedDiskFull = 3;
// The same for another failed write.
inline constexpr int kOpenMarkClosedWriteFailed = 4;

// A table of a database folder with its open mark: one the repair takes up or
// took up.
struct Log4FixTable {
    std::string name;  // the data file's name without ".AXT", as the folder spells it
    int mark = kOpenMarkNone;
};

// One entry of a tag as the table's handle reads it for its seeks.
struct StoredKey {
    long row = 0;        // the row the entry points to
    std::string key;     // the key as text: a number as the engine reads it ("%.15g"), a
                         // date-time's stamp (16 blanks for none), a text column's bytes
    int matchesRow = 0;  // 1 when that row exists and its value in the tag's column
                         // gives this very key; 0 when the entry and the row disagree
};

}  // namespace ax::platform::xbase

using CODE4 = ax::platform::xbase::Code4;
using DATA4 = ax::platform::xbase::Data4;
using FIELD4 = ax::platform::xbase::Field4;
using TAG4 = ax::platform::xbase::Tag4;
using INDEX4 = ax::platform::xbase::Index4;
using FIELD4INFO = ax::platform::xbase::FieldInfo;
using TAG4INFO = ax::platform::xbase::TagInfo;

// ---- Context ---------------------------------------------------------------
// Initialises the context (version must be kInterfaceVersion; the protocol text
// and the size are not used). 0 when initialised.
int code4initLow(CODE4* c, const char* defaultProtocol, long version, long structSize, int reserved);
// Closes every file (rolling back an active transaction) and releases the context. 0 on success.
int code4initUndo(CODE4* c);
// Closes every data file of the context (rolling back an active transaction); the log stays open.
int code4close(CODE4* c);
// Writes every table and makes it durable (log synced, or data files synced without a log).
int code4flush(CODE4* c);
// Sets the context's error code; returns the previous one.
int error4set(CODE4* c, int newCode);
int error4code(const CODE4* c);
// Text of the last error ("" when none).
const char* error4text(const CODE4* c);
// The system's error number (errno) of the file operation behind the last error,
// for instance ENOSPC when a write found the disk full; 0 when the last error did
// not come from a file operation or there is none.
int error4errno(const CODE4* c);

// ---- Log and transactions --------------------------------------------------
// Creates the log anew at path (truncating a file of that name); fails when it
// cannot be written or another process holds it. 0 when created.
int code4logCreate(CODE4* c, const char* path, const char* userName);
int code4tranStart(CODE4* c);     // 0 when started; kErrTransaction without a log or when one is active
int code4tranCommit(CODE4* c);    // 0 when durable (log synced); on failure the transaction is rolled back
int code4tranRollback(CODE4* c);  // undoes every change of the transaction in every table
int code4tranStatus(const CODE4* c);  // 1 while a transaction is active, else 0

// Group commit: a commit in two steps, so that the context's thread need not wait
// for the disk and concurrent commits share one log sync.
//  - code4tranCommitQueue (the context's thread) ends the transaction: its unit is
//    written to the log file without a sync and *ticket names that write (0 when
//    the transaction changed nothing). Its rows stay visible in memory to every
//    following operation of the context and reach the data files only after a sync
//    that covers the unit (so no data file ever holds work whose unit is not
//    durable); new memo blocks may go earlier, since no stored row points to them.
//    On failure the transaction is rolled back, as code4tranCommit does; it also
//    fails while the work of a failed sync has not been taken back (see below).
//  - code4tranCommitWait (any thread, the context's thread left free) returns 0
//    once the ticket's unit is durable. One thread syncs the log for every unit
//    written before its sync began while the others wait for it. Only after this
//    0 may the commit be reported as done.
//  - A failed sync fails every unit not yet durable: the units it covered and
//    those written after it began until the context's thread takes them back,
//    since their row images may build on the failed ones. Each waiter gets
//    kErrLog (and *why); code4tranSettle, code4tranStart and the next queued
//    commit (on the context's thread) take the failed work back: rows, tag
//    entries, counts, and the log's tail after the last good sync.
//  - code4tranSettle also writes the rows of durable units into their files;
//    every operation that needs them there (close, flush, pack, changes outside a
//    transaction to a table with queued rows) syncs and settles first.
// Tables that other processes may write (shared access) cannot hold rows back:
// their commits sync inside code4tranCommitQueue.
// A process killed at any instant leaves each unit whole or absent in the log;
// the repair replays the whole ones, so a transaction is all there or not at all,
// and every commit whose wait returned 0 is there. The context must stay open
// while any thread waits.
int code4tranCommitQueue(CODE4* c, long long* ticket);
int code4tranCommitWait(CODE4* c, long long ticket, std::string* why = nullptr);
// Whether the ticket's unit is durable now, without waiting or syncing (any
// thread): 1 durable, 0 not yet or failed (code4tranCommitWait tells which).
int code4tranCommitDurable(CODE4* c, long long ticket);
int code4tranSettle(CODE4* c);  // 0, or kErrLog once when it took a failed sync's work back
long long code4logSyncCount(const CODE4* c);  // log syncs made so far (tests and benchmarks)

// Repair after a crash: replays the committed work of the log at logPath onto the
// tables of its database folder (the parent of the log's folder) whose
// open-for-writing mark a writer of that log set, clears the marks of every table
// and rebuilds the index files. 0 on success; *message gets the reason of a failure.
// repaired (when given) receives every table whose mark the repair cleared,
// with the mark it had, sorted by name.
int log4Fix(const char* logPath, std::string* message = nullptr,
            std::vector<ax::platform::xbase::Log4FixTable>* repaired = nullptr);
// The tables of the database folder whose open mark is set and that no live
// writer holds, sorted by name: what a repair would take up (read only).
// 0, or an error when the folder cannot be read (tables that cannot be read
// are left out).
int log4TablesToFix(const char* folder, std::vector<ax::platform::xbase::Log4FixTable>* tables);
// The repair a writer may run once it has closed every table of the folder
// it wrote with the log at logPath (an orderly stop after its close could not
// write some of them): the tables whose open mark a writer of that log set,
// and only those, take up the log's committed work and lose the mark, as
// log4Fix would do at the next start; tables marked by another writer are
// left to that start. A process killed in the middle leaves each table either
// repaired or marked as before, the log untouched, so the next start's repair
// takes up the rest. Results as log4Fix's; a missing log repairs nothing.
int log4FixOwn(const char* logPath, std::string* message = nullptr,
               std::vector<ax::platform::xbase::Log4FixTable>* repaired = nullptr);
// Command-line form of the repair: argv = { "main", "-log", path }.
int mainLog4Fix(int argc, char* argv[]);

// ---- Files -----------------------------------------------------------------
// Opens a data file (and its memo file) under the context's access mode; null on
// failure with errorCode kErrFileNotFound, kErrInUse, kErrDamaged, kErrFormat ...
// When no file has the very name given, the one file of that folder whose name
// differs from it only in letter case is opened ("defects.axt" for "DEFECTS.AXT"),
// with a memo file found the same way; the table then goes by that name
// (d4fileName, the log, packs). Several such files count as none. A header
// whose row count disagrees with the file's length (fewer rows than it counts,
// or whole rows past them) gives kErrDamaged; a shared table is checked for
// rows past the count when it is locked for a write, since only then is no
// other writer between its rows and its count. A writable context's open of a
// table whose open mark no live writer holds and whose marking writer's log is
// gone (nothing to repair: a start killed before its log held any work) reads
// every row and memo through and clears the mark, or gives kErrDamaged when
// one does not read; the cursor is on the first row afterwards.
DATA4* d4open(CODE4* c, const char* path);
// Creates a data file (and its memo file when a column is a memo); tags may be
// null (add them with i4create). Refuses to overwrite an existing file.
DATA4* d4create(CODE4* c, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags);
// Creates the index file with these tags (also recorded in the data file, which
// keeps the definitions for rebuilding) and builds them from the rows.
INDEX4* i4create(DATA4* d, const char* path, const TAG4INFO* tags);
// Opens the index file of the data file and builds every tag; a missing name is
// looked for without regard to letter case as d4open does.
INDEX4* i4open(DATA4* d, const char* path);
// Builds these tags from the rows into a private tree in the context's scratch
// folder, for a table whose index file is another program's (or missing): no
// index file is opened, and the data file is not written. Only for a handle
// that may not write; null with kErrReadOnly for another, kErrTagInfo for a
// tag whose key is no column of the table, kErrCreate when no tree can be made.
INDEX4* i4build(DATA4* d, const TAG4INFO* tags);
int i4close(INDEX4* i);
int d4close(DATA4* d);  // writes pending changes; the handle is gone afterwards
int d4flush(DATA4* d);  // writes pending changes and makes them durable
// Both are refused inside a transaction and, with kErrInUse, while another process
// writes the table.
int d4pack(DATA4* d);          // removes rows marked deleted and rebuilds the tags
int d4memoCompress(DATA4* d);  // rewrites the memo file without unused blocks

// ---- Rows ------------------------------------------------------------------
// Moving the cursor first writes a changed current row.
int d4top(DATA4* d);             // 0, or kEof on an empty table
int d4bottom(DATA4* d);          // 0, or kEof on an empty table
int d4skip(DATA4* d, long n);    // 0, kEof past the end, kBof before the beginning
int d4go(DATA4* d, long recNo);  // 0, or kEof when out of range
long d4recNo(const DATA4* d);    // current row number (1-based); row count + 1 at end of file
int d4eof(const DATA4* d);
int d4bof(const DATA4* d);
int d4deleted(const DATA4* d);  // non-zero when the current row is marked deleted
int d4delete(DATA4* d);         // marks the current row deleted (written like any change)
int d4recall(DATA4* d);         // clears the mark
int d4appendStart(
    DATA4* d,
    int useMemoEntries);  // begins a new row from the current values (memos cleared unless useMemoEntries)
int d4blank(DATA4* d);    // blanks every column of the current (or new) row
int d4append(DATA4* d);   // appends the new row: 0, kErrUnique on a duplicate key
long d4recCountDo2(DATA4* d);       // rows in the table, deleted ones included
long d4recCount(DATA4* d);          // the same
int d4changed(DATA4* d, int flag);  // previous "changed" state; flag 0/1 sets it, -1 only asks
const char* d4fileName(const DATA4* d);

// ---- Tags and seeks --------------------------------------------------------
TAG4* d4tag(DATA4* d, const char* name);  // null when the table has no such tag
int d4tagSelect(DATA4* d, TAG4* t);       // null selects record order
TAG4* d4tagSelected(DATA4* d);
int d4numTags(const DATA4* d);
TAG4* d4tagJ(DATA4* d, int j);  // 1-based
const char* t4alias(const TAG4* t);
const char* t4expr(const TAG4* t);
int t4unique(const TAG4* t);  // kErrUnique or 0
// Seek on the selected tag's numeric key: kFound (0), kAfter, kEof; errors < 0.
int d4seekDouble(DATA4* d, double key);
// The next row with the same key after the current one: kFound, kAfter, kEof, kNoEntry.
int d4seekNextDouble(DATA4* d, double key);

// Walks every entry of the tag, first key first (equal keys by row), for tools
// that check an index against its rows. Reads only: nothing is written, built or
// repaired, and the handle's current row and selected tag stay as they were.
// The entries come from the index file NAME.AXI as it lies on disk (*fromFile 1)
// when the open trusted it (a handle that nobody else may write beside, a clean
// file that agrees with the data file) or rebuilt it there (its only writer);
// else from the private tree the open built from the rows (*fromFile 0). A handle
// that may not write and that nobody may write beside thus walks the stored keys
// exactly when the engine would use them.
// Returns 0 when the whole tag was walked; kErrFormat when the tree is damaged
// (no leaf or inner page where one belongs, an entry count past its page, a
// leaves' chain that loops or leaves the file, a key not after the one before
// it), with error4text naming the tag and the page, and *keys holding the
// entries read before it; kErrRead when a page cannot be read; kErrParameter for
// a null handle, a tag of no open index, or null outputs.
int t4storedKeys(TAG4* t, std::vector<ax::platform::xbase::StoredKey>* keys, int* fromFile);

// ---- Columns ---------------------------------------------------------------
FIELD4* d4field(DATA4* d, const char* name);  // by name, case-insensitive; null when missing
int d4numFields(const DATA4* d);
FIELD4* d4fieldJ(DATA4* d, int j);  // 1-based
const char* f4name(const FIELD4* f);
int f4type(const FIELD4* f);
unsigned long f4len(const FIELD4* f);
int f4decimals(const FIELD4* f);
char* f4ptr(FIELD4* f);  // raw bytes of the column in the current row (not terminated)
const char*
f4str(FIELD4* f);  // the raw bytes as a terminated text (memo: the memo text; date-time: the stamp)
int f4int(FIELD4* f);
long f4long(FIELD4* f);
double f4double(FIELD4* f);
int f4true(FIELD4* f);  // logical: 'T','t','Y','y'
int f4null(
    FIELD4*
        f);  // non-zero when the column holds no value (blank numeric, blank/zero date-time, '?' or blank logical, no memo)
const char* f4dateTime(FIELD4* f);  // "CCYYMMDDhh:mm:ss", or 16 blanks when null
// A date-time column's stored value as its calendar parts (the year in full; the
// stamp keeps its last four digits), without the text: 1, or 0 when the column
// is null or not a date-time.
int f4dateTimeParts(FIELD4* f, int* year, int* month, int* day, long* secondsOfDay);
// Assignments change the current row; it reaches the file on append, cursor move or flush.
int f4assign(FIELD4* f,
             const char* text);  // C: cut to width, blank padded; N/F: the number in the text; memo: the memo
int f4assignN(FIELD4* f, const char* bytes, unsigned len);
int f4assignChar(FIELD4* f, int ch);
int f4assignInt(FIELD4* f, int value);
int f4assignLong(FIELD4* f, long value);
int f4assignDouble(FIELD4* f, double value);
int f4assignDateTime(FIELD4* f, const char* stamp);  // "CCYYMMDDhh:mm:ss"; 16 blanks (or "") stores null
int f4assignNotNull(FIELD4* f);                      // columns carry no null flag: accepted, changes nothing
unsigned long f4memoLen(FIELD4* f);
const char* f4memoPtr(FIELD4* f);  // exactly f4memoLen bytes, followed by a 0
const char* f4memoStr(FIELD4* f);
int f4memoAssign(FIELD4* f, const char* text);
int f4memoAssignN(FIELD4* f, const char* bytes, unsigned len);  // binary-safe
