// Tables: rows, columns, memos, tags and seeks.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/common/errno_text.h"
#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

// Error texts use this, so they name the table's file without its folder: "/data/T.AXT" becomes
// "T.AXT", and a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True for n == 0 too, so a caller that must tell "no bytes" from "blank bytes" tests the length
// itself.
bool AllBlank(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != ' ') return false;
    }
    return true;
}

}  // namespace

// ---- Errors ----------------------------------------------------------------------

int SetError(ContextState* s, int code, const std::string& text) {
    // Without a context nothing is recorded, but the code still comes back, which lets callers
    // write "return SetError(...)" in one step.
    if (s) {
        s->errorText = text;
        // Cleared so that the system error of an earlier failure is not taken for the cause of
        // this one. A caller that has a system error to report sets it after this call.
        s->systemError = 0;
        if (s->code) s->code->errorCode = code;
    }
    return code;
}

int SetError(Data4* d, int code, const std::string& text) {
    // The table's file name goes in front of the text. With a null table the context is null as
    // well, so the text is built but stored nowhere.
    return SetError(d ? d->ctx : nullptr, code, BaseName(d ? d->path : std::string()) + ": " + text);
}

int SetSystemError(ContextState* s, int code, const std::string& what, int err) {
    // The order matters: SetError puts systemError back to 0, so err has to be stored after it.
    SetError(s, code, what + ": " + ax::platform::ErrnoText(err));
    if (s) s->systemError = err;
    return code;
}

int SetSystemError(Data4* d, int code, const std::string& what, int err) {
    // As above, the system error is stored after SetError has cleared it.
    SetError(d, code, what + ": " + ax::platform::ErrnoText(err));
    if (d && d->ctx) d->ctx->systemError = err;
    return code;
}

void NeedRepair(Data4* d) {
    ContextState* s = d->ctx;
    // The first cause is kept: a later failure of a table that already needs repair does not
    // replace its text or its system error.
    if (!d->needsRepair) {
        // The close that reports it names the table already.
        const std::string own = BaseName(d->path) + ": ";
        // With the table T.AXT, "T.AXT: cannot write rows" is kept as "cannot write rows"; a text
        // that does not start with the table's own name is kept whole.
        d->repairCause = s->errorText.compare(0, own.size(), own) == 0 ? s->errorText.substr(own.size()) : s->errorText;
        d->repairErrno = s->systemError;
    }
    d->needsRepair = s->keepLog = true;
}

// ---- Keys ------------------------------------------------------------------------

namespace {

// The first byte from q on that is not a blank (the leading blanks of a
// right-aligned column go eight at a time).
const char* SkipBlanks(const char* q, const char* end) {
    // The eight-byte step needs the byte at the lowest address to be the lowest byte of the word,
    // which holds on little-endian machines; others take the byte loop below.
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - q >= 8; q += 8) {
            uint64_t word;
            memcpy(&word, q, 8);
            // The xor turns each blank into a zero byte, so the lowest set bit lies in the first
            // byte that is not a blank. For three blanks and then '4', 0x34 ^ 0x20 is 0x14, the
            // lowest set bit is number 26, and 26 / 8 gives offset 3.
            if (const uint64_t other = word ^ 0x2020202020202020ull) return q + std::countr_zero(other) / 8;
        }
    }
    while (q < end && *q == ' ') ++q;
    // Equal to end when the whole range is blank or empty; callers test that before they read *q.
    return q;
}

// The usual forms of a number column without strtod: blanks, an optional sign, up
// to 18 digits with an optional decimal point and more digits, blanks. The result
// is the double that strtod gives for the same text: the digits are exact in 64
// bits, an integer converts with one rounding, and a fraction of at most 2^53 over
// a power of ten up to 10^18 (both exact in a double) divides with one rounding.
// False for any other text ('*' marks, inner blanks, exponents, ...), which the
// caller hands to strtod.
bool ParsePlainNumber(const char* p, size_t n, double* out, bool* blank) {
    // Indexed by the count of digits after the point. The check that refuses more than 18 digits
    // in all runs before the division, so the index stays within these 19 entries.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const char* q = SkipBlanks(p, p + n);
    const char* end = p + n;
    // A column of blanks is a valid result here, the number 0 with the blank flag set, not a text
    // for strtod.
    if (q == end) {
        *blank = true;
        *out = 0.0;
        return true;
    }
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    uint64_t m = 0;
    int digits = 0, fraction = 0;
    // The unsigned subtraction makes characters below '0' wrap to large values, so one comparison
    // tests both ends of the range. With very many digits m may wrap around, which does no harm
    // because the digit count refuses such a text below.
    for (; q < end && unsigned(*q - '0') < 10; ++q, ++digits) m = m * 10 + uint64_t(*q - '0');
    if (q < end && *q == '.') {
        // The digits after the point go on in the same m. "12.50" gives m = 1250 and fraction = 2,
        // and the result is 1250 / 100 = 12.5.
        for (++q; q < end && unsigned(*q - '0') < 10; ++q, ++fraction) m = m * 10 + uint64_t(*q - '0');
        digits += fraction;
    }
    while (q < end && *q == ' ') ++q;
    // Refuses text left over after the closing blanks, a lone sign or point (no digits), and more
    // than 18 digits. It has to come before m is used, since m is exact up to that length.
    if (q != end || digits == 0 || digits > 18) return false;
    double v;
    if (fraction == 0) {
        v = double(m);
    } else {
        // Above 2^53 the conversion of m may round, and the division would round a second time, so
        // the result could differ from strtod's.
        if (m > (uint64_t(1) << 53)) return false;
        v = double(m) / kTens[fraction];
    }
    *blank = false;
    *out = negative ? -v : v;
    return true;
}

// A whole number of the usual form (blanks, an optional sign, at most 15 digits
// that end the column), whose value a double holds exactly, so that *out is what
// converting the double of ParseNumber gives; blanks read as 0. False for any
// other text (a decimal point, trailing blanks, ...), which the caller reads
// through the double.
bool ParsePlainWhole(const char* p, size_t n, long* out) {
    const char* end = p + n;
    const char* q = SkipBlanks(p, end);
    if (q == end) {
        *out = 0;
        return true;
    }
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    // Refuses a sign with nothing after it and more than 15 characters. The longest accepted
    // value, 999999999999999, is below 2^53, so the long and the double agree.
    if (q == end || end - q > 15) return false;
    long m = 0;
    do {
        const unsigned digit = unsigned(*q - '0');
        // A character that is no digit ends the attempt with *out untouched. This includes a blank
        // after the digits, which leaves such columns to ParseNumber.
        if (digit > 9) return false;
        m = m * 10 + long(digit);
    } while (++q < end);
    *out = negative ? -m : m;
    return true;
}

}  // namespace

// Tries the exact fast form first and hands the rest to strtod. The blank flag is optional; it
// tells an empty column from one that holds 0, as both return 0.0.
double ParseNumber(const char* p, size_t n, bool* blank) {
    double fast = 0.0;
    bool none = false;
    if (ParsePlainNumber(p, n, &fast, &none)) {
        if (blank) *blank = none;
        return fast;
    }
    // Every character of the column counts: other programs' columns may be far
    // wider than the 20 digits this engine creates.
    std::string tmp;
    tmp.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Blanks and '*' are left out wherever they stand, so a column filled with '*' reads as
        // blank, and digits with a blank between them are joined.
        if (p[i] != ' ' && p[i] != '*') tmp += p[i];
    }
    if (blank) *blank = tmp.empty();
    if (tmp.empty()) return 0.0;
    char* end = nullptr;
    double v = strtod(tmp.c_str(), &end);
    // Text that does not begin with a number, or whose value is infinite or not a number, reads as
    // 0.0, although the blank flag says the column was not empty. Characters after a valid number
    // are ignored.
    if (end == tmp.c_str() || !std::isfinite(v)) return 0.0;
    return v;
}

// Turns a double into eight bytes whose order under a plain byte comparison is the order of the
// numbers. t4storedKeys holds the inverse, so the two must change together.
std::string EncodeDouble(double v) {
    if (v == 0.0) v = 0.0;  // one key for -0 and +0
    uint64_t bits = std::bit_cast<uint64_t>(v);
    // Positive numbers get the top bit set, and negative ones have all bits inverted, which also
    // reverses their order. The keys begin with 3FFF for -2.0, 400F for -1.0 and BFF0 for 1.0, and
    // so ascend.
    bits = (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
    std::string k(8, '\0');
    // The highest byte goes first, because a byte comparison decides on the first byte that
    // differs.
    for (int i = 0; i < 8; ++i) k[i] = char((bits >> (8 * (7 - i))) & 0xFF);
    return k;
}

// Builds the key that a row image has in a tag. Its length must be what KeyLength gives for the
// column, since the tree's entries have that fixed size. The row's deletion mark plays no part, so
// deleted rows have keys like any other.
std::string KeyOf(const Tag4* t, const char* img) {
    const FieldDef& f = t->data->hdr.fields[t->field];
    const char* p = img + f.offset;
    switch (f.type) {
        case 'N':
        // A blank number column parses as 0.0 and so shares its key with a stored 0.
        case 'F': return EncodeDouble(ParseNumber(p, f.len, nullptr));
        case 'T': {
            std::string k(8, '\0');
            // Eight blanks and eight zero bytes both mean an empty date-time. Both give the
            // all-zero key, which sorts before the other date-times.
            if (!AllBlank(p, 8)) {
                // The row keeps the day and the milliseconds with the low byte first; the key
                // needs the high byte first to sort by day and then by time.
                PutBe32(&k[0], Le32(p));
                PutBe32(&k[4], Le32(p + 4));
            }
            return k;
        }
        default: return std::string(p, f.len);
    }
}

// ---- Row storage -------------------------------------------------------------------

bool StoredRow(Data4* d, uint32_t n, std::string* out) {
    size_t rl = d->hdr.recordLen;
    out->resize(rl);
    // Row numbers start at 1. Row 0 and rows past the count give false, with *out already sized to
    // one row.
    if (n == 0 || n > d->rows.count) return false;
    if (!d->pendingRows.empty()) {
        // Rows of queued commits are newer than those in the file or the append buffer, so they
        // are looked up first.
        auto it = d->pendingRows.find(n);
        if (it != d->pendingRows.end()) {
            *out = it->second.img;
            return true;
        }
    }
    if (n > d->rows.fileRows) {
        // The append buffer begins with row fileRows + 1. With 100 rows in the file and rows of 50
        // bytes, row 103 starts at (103 - 100 - 1) * 50 = 100.
        size_t at = size_t(n - d->rows.fileRows - 1) * rl;
        if (at + rl > d->rows.appendBuf.size()) return false;
        memcpy(out->data(), d->rows.appendBuf.data() + at, rl);
        return true;
    }
    uint64_t off = d->hdr.headerLen + uint64_t(n - 1) * rl;
    if (d->noCache) return ReadAt(d->fd, out->data(), rl, off);
    return d->ctx->cache.Read(d->rows.cacheId, d->fd, off, out->data(), rl);
}

// Looks into the open transaction's rows first, so that a reader inside the transaction sees its
// own changes, and then takes the row that StoredRow finds. Code that must not see the
// transaction's rows calls StoredRow itself.
bool ReadRow(Data4* d, uint32_t n, std::string* out) {
    if (!d->txn.rows.empty()) {
        auto it = d->txn.rows.find(n);
        if (it != d->txn.rows.end()) {
            *out = it->second;
            return true;
        }
    }
    return StoredRow(d, n, out);
}

// The open mark is shared by every writer of the table: each handle that set it
// holds kLockMarkByte until it closes, and the last of them clears the mark. An
// opener that finds the mark set while nobody holds that byte sees a writer that
// died. The three steps take turns, so that none of them sees another half done.
int MarkOpen(Data4* d) {
    // One handle marks the table once; later calls cost nothing, so writers may call this before
    // each change of the header.
    if (d->openMarked) return 0;
    if (!WaitLockByte(d->fd, kLockMarkTurn, true))
        return SetError(d, kErrInUse, "another writer holds the table too long");
    char one = 1;
    char salt[4];
    PutLe32(salt, d->ctx->MarkSalt());
    // The steps run in this order and stop at the first failure: hold the byte, write the log's
    // salt, set the flag, sync. The salt precedes the flag because an opener that finds the flag
    // set uses the salt to look for the log.
    bool ok = LockByte(d->fd, kLockMarkByte, false) && WriteAt(d->fd, salt, 4, kHeaderMarkLog) &&
              WriteAt(d->fd, &one, 1, kHeaderOpenFlag) && SyncFile(d->fd);
    // Saved before the unlock, which may change errno.
    int err = errno;
    UnlockByte(d->fd, kLockMarkTurn);
    if (!ok) return SetSystemError(d, kErrWrite, "cannot write the table header", err);
    d->openMarked = true;
    d->hdr.openFlag = 1;
    return 0;
}

int ClearOpenMark(Data4* d) {
    if (!d->openMarked) return 0;
    if (!WaitLockByte(d->fd, kLockMarkTurn, true))
        return SetError(d, kErrInUse, "another writer holds the table too long");
    // This handle's own hold goes first; the test that follows then asks about the other holders.
    // The turn byte keeps a new writer from marking the table between the two steps.
    UnlockByte(d->fd, kLockMarkByte);
    char zero = 0;
    // While another writer still holds the byte the flag stays set and nothing is written, which
    // counts as success; clearing it is left to the last holder.
    bool ok = ByteLockedByOther(d->fd, kLockMarkByte) ||
              (WriteAt(d->fd, &zero, 1, kHeaderOpenFlag) && SyncFile(d->fd));
    int err = errno;
    UnlockByte(d->fd, kLockMarkTurn);
    if (!ok) return SetSystemError(d, kErrWrite, "cannot write the table header", err);
    d->openMarked = false;
    return 0;
}

void LeaveOpenMark(Data4* d, int err) {
    // Replaces the flag by one that tells why the table was closed with its mark left standing: no
    // room on the disk, or another write error. A handle that did not set the mark leaves the file
    // alone.
    if (!d->openMarked || !WaitLockByte(d->fd, kLockMarkTurn, true)) return;
    const char mark = ax::platform::IsNoRoomError(err) ? kOpenMarkClosedDiskFull : kOpenMarkClosedWriteFailed;
    // The byte is in place already: even a full disk takes it.
    if (WriteAt(d->fd, &mark, 1, kHeaderOpenFlag)) SyncFile(d->fd);
    UnlockByte(d->fd, kLockMarkTurn);
}

namespace {

// Reads the mark of a table nobody that set it holds: false when it is not
// set or a writer holds it; else its flag and whether it is damaged.
bool OrphanedOpenMark(int fd, bool fdWritable, const std::string& path, uint8_t* flag, bool* damaged) {
    if (!WaitLockByte(fd, kLockMarkTurn, fdWritable)) return false;
    char head[kHeaderMarkLog + 4];
    // One read takes the flag and the salt, so both belong to the same moment. The lock test comes
    // last: a set flag with a living holder is an ordinary open table.
    bool orphaned = ReadAt(fd, head, sizeof head, 0) && head[kHeaderOpenFlag] != 0 &&
                    !ByteLockedByOther(fd, kLockMarkByte);
    UnlockByte(fd, kLockMarkTurn);
    if (!orphaned) return false;
    *flag = static_cast<uint8_t>(head[kHeaderOpenFlag]);
    // A writer without a log leaves nothing to tell a copy from its own file;
    // a mark whose log is gone was left by a start that ended before its log
    // held any work (its log replaced by the next start's): nothing to repair.
    const uint32_t salt = Le32(head + kHeaderMarkLog);
    *damaged = *flag == kOpenMarkRepairUnfinished || salt == 0 || LogBesideTable(path, salt);
    return true;
}

}  // namespace

bool DamagedOpenMark(int fd, bool fdWritable, const std::string& path, uint8_t* mark) {
    // Set to 0 first, so a caller that gets false does not read an old value.
    if (mark) *mark = 0;
    uint8_t flag = 0;
    bool damaged = false;
    if (!OrphanedOpenMark(fd, fdWritable, path, &flag, &damaged) || !damaged) return false;
    if (mark) *mark = flag;
    return true;
}

bool StaleOpenMark(int fd, bool fdWritable, const std::string& path) {
    uint8_t flag = 0;
    bool damaged = false;
    // For a mark that nobody holds, this and DamagedOpenMark give opposite answers. Both are false
    // when the flag is not set, a writer holds the byte, or the turn cannot be had.
    return OrphanedOpenMark(fd, fdWritable, path, &flag, &damaged) && !damaged;
}

int ReadEveryRow(Data4* d) {
    CODE4* c = d->ctx->code;
    const long rows = d4recCountDo2(d);
    int rc = d4top(d);
    // The walk follows the selected tag when there is one. The bound on seen ends it even if the
    // order of that tag leads back to rows already visited.
    for (long seen = 0; rc == 0 && !d4eof(d) && seen <= rows; ++seen) {
        for (int j = 1; j <= d4numFields(d); ++j) {
            FIELD4* f = d4fieldJ(d, j);
            if (f4type(f) == 'M') {
                // The values are thrown away; the read itself is the check. f4memoLen returns 0
                // for a failed read as well as for an empty memo, so the failure has to be taken
                // from the error code.
                f4memoLen(f);
                if (error4code(c) < 0) return error4code(c);
            } else if (f4type(f) == 'T') {
                f4dateTime(f);
            } else {
                f4str(f);
                f4double(f);
            }
        }
        d4deleted(d);
        rc = d4skip(d, 1);
    }
    // Reaching the end of the table is the normal outcome and returns 0; just negative codes are
    // passed on.
    return rc < 0 ? rc : 0;
}

int CheckAndClearStaleMark(Data4* d) {
    // Every row and memo read through, as the table checker reads them.
    if (int rc = ReadEveryRow(d); rc != 0) return rc;
    // The walk has left the cursor at the end, so it is put back to the top. An empty table
    // answers kEof here, which is no failure, hence the test for negative codes.
    if (int rc = d4top(d); rc < 0) return rc;
    if (!WaitLockByte(d->fd, kLockMarkTurn, true))
        return SetError(d, kErrInUse, "another writer holds the table too long");
    char zero = 0;
    bool ok = true;
    // Cleared only while it is still the mark nobody holds.
    if (!ByteLockedByOther(d->fd, kLockMarkByte) && !d->openMarked)
        ok = WriteAt(d->fd, &zero, 1, kHeaderOpenFlag) && SyncFile(d->fd);
    // Saved before the unlock, which may change errno.
    const int err = errno;
    UnlockByte(d->fd, kLockMarkTurn);
    if (!ok) return SetSystemError(d, kErrWrite, "cannot write the table header", err);
    d->hdr.openFlag = 0;
    return 0;
}

// Writes rows held in the append buffer to the file (the log first, so that the data
// file never holds a change its log lacks; the memo blocks first, so that no row on
// the disk points to a block that is not).
int SpillAppends(Data4* d) {
    if (d->rows.appendBuf.empty()) return 0;
    if (int rc = SpillMemos(d); rc != 0) return rc;
    if (int rc = LogWriteBuffer(d->ctx); rc != 0) return rc;
    // The buffer holds whole rows that follow the file's last row, so one write at the end of the
    // rows places them all. If it fails, the buffer and fileRows stay as they are, and the rows
    // can still be read from the buffer.
    uint64_t off = d->hdr.headerLen + uint64_t(d->rows.fileRows) * d->hdr.recordLen;
    if (!WriteAt(d->fd, d->rows.appendBuf.data(), d->rows.appendBuf.size(), off)) {
        return SetSystemError(d, kErrWrite, "cannot write rows", errno);
    }
    // Pages that the cache holds already would otherwise go on showing the bytes from before the
    // write.
    d->ctx->cache.Patch(d->rows.cacheId, off, d->rows.appendBuf.data(), d->rows.appendBuf.size());
    // From here on StoredRow reads these rows from the file. The count in the header is not
    // touched; WritePending writes it when fileRows and headerRows differ.
    d->rows.fileRows += static_cast<uint32_t>(d->rows.appendBuf.size() / d->hdr.recordLen);
    d->rows.appendBuf.clear();
    return 0;
}

void DropBufferedAppend(Data4* d, uint32_t n) {
    const size_t rl = d->hdr.recordLen;
    // Takes back an append whose store failed. A row that is already in the file is left there,
    // and a buffered one is cut off if it is the last, so that no other row moves.
    if (n <= d->rows.fileRows) return;
    const size_t at = size_t(n - d->rows.fileRows - 1) * rl;
    if (at + rl == d->rows.appendBuf.size()) d->rows.appendBuf.resize(at);
}

// Places a row image into the file (or the append buffer); outside any transaction.
int ApplyRow(Data4* d, uint32_t n, const std::string& img) {
    size_t rl = d->hdr.recordLen;
    // A row already in the file is overwritten in place; the cases below deal with rows that are
    // still in the append buffer or come right after it.
    if (n <= d->rows.fileRows) {
        // The row may point to new memo blocks: they reach the file before it does.
        if (int rc = SpillMemos(d); rc != 0) return rc;
        // The log goes out before the row, so that the file does not hold a change its log lacks.
        // SpillMemos does this too, but not when it has no memo blocks to write.
        if (int rc = LogWriteBuffer(d->ctx); rc != 0) return rc;
        uint64_t off = d->hdr.headerLen + uint64_t(n - 1) * rl;
        if (!WriteAt(d->fd, img.data(), rl, off)) {
            return SetSystemError(d, kErrWrite, "cannot write a row", errno);
        }
        d->ctx->cache.Patch(d->rows.cacheId, off, img.data(), rl);
        return 0;
    }
    size_t at = size_t(n - d->rows.fileRows - 1) * rl;
    if (at < d->rows.appendBuf.size()) {
        // The row is still in the buffer, so its image is replaced there and nothing is written
        // yet.
        memcpy(d->rows.appendBuf.data() + at, img.data(), rl);
    } else if (at == d->rows.appendBuf.size()) {
        d->rows.appendBuf.append(img, 0, rl);
    } else {
        // A row further on would leave a gap of undefined rows in the buffer.
        return SetError(d, kErrParameter, "row number beyond the end of the table");
    }
    // On a shared table other processes must find the row in the file, so it is written at once.
    // Otherwise rows collect until the buffer holds 1048576 bytes.
    if (d->shared || d->rows.appendBuf.size() >= (1u << 20)) return SpillAppends(d);
    return 0;
}

int SharedLock(Data4* d) {
    // Calls may be nested: an unshared table needs no turn, and a handle that has the lock keeps
    // it.
    if (!d->shared || d->sharedLocked) return 0;
    if (!WaitLockByte(d->fd, kLockAppendByte, true)) {
        return SetError(d, kErrInUse, "another writer holds the table too long");
    }
    d->sharedLocked = true;
    char head[8];
    if (!ReadAt(d->fd, head, 8, 0)) return SetError(d, kErrRead, "cannot read the table header");
    uint32_t disk = Le32(head + 4);
    uint64_t size = FileSize(d->fd);
    // The whole rows the file has room for. With a 200-byte header, 50-byte rows and a size of
    // 701, that is 501 / 50 = 10; the odd byte is the end marker, which the size test below allows
    // for.
    uint64_t fit = size > d->hdr.headerLen ? (size - d->hdr.headerLen) / d->hdr.recordLen : 0;
    // Under the append lock no other writer is between its rows and its
    // count: rows past the count are no one's, and an append would write
    // over them.
    if (size > uint64_t(d->hdr.headerLen) + uint64_t(disk) * d->hdr.recordLen + 1) {
        // The turn is given back before the refusal, so that this handle does not keep other
        // writers waiting.
        UnlockByte(d->fd, kLockAppendByte);
        d->sharedLocked = false;
        return SetError(d, kErrDamaged,
                        "the header counts " + std::to_string(disk) + " rows, the data file holds " +
                            std::to_string(fit) + " (rows past the count would be written over)");
    }
    // A count above what the file holds is cut to the rows that are there, so the loop below does
    // not read past the end.
    if (disk > fit) disk = static_cast<uint32_t>(fit);
    // Taken over just when this handle has no unwritten rows of its own; those would have the same
    // row numbers as the other writer's rows.
    if (disk > d->rows.fileRows && d->rows.appendBuf.empty() && d->rows.count == d->rows.fileRows) {
        // Rows another process appended since we last looked.
        std::string row(d->hdr.recordLen, ' ');
        for (uint32_t n = d->rows.fileRows + 1; n <= disk; ++n) {
            if (!ReadAt(d->fd, row.data(), row.size(),
                        d->hdr.headerLen + uint64_t(n - 1) * d->hdr.recordLen)) {
                return SetError(d, kErrRead, "cannot read the rows of another writer");
            }
            // With no old image this adds the row's keys to the tags, so that searches and the
            // unique check see the other writer's rows.
            if (int rc = Reindex(d, n, nullptr, &row); rc != 0) return rc;
        }
        uint32_t added = disk - d->rows.fileRows;
        d->rows.count += added;
        // Moves by the same amount as rows.count, so the distance between the two stays as it was.
        d->txn.count += added;
        // headerRows moves along with fileRows, so that WritePending does not take the other
        // writer's rows for a count it still has to write.
        d->rows.fileRows = d->rows.headerRows = disk;
    }
    if (d->memoFd >= 0) {
        char mh[4];
        if (ReadAt(d->memoFd, mh, 4, 0)) {
            // The blocks the file covers, rounded up: with 64-byte blocks a file of 1000 bytes
            // covers 1063 / 64 = 16. The larger of this and the header's number is used, so that
            // new memos do not land on blocks already in the file.
            uint64_t used = (FileSize(d->memoFd) + d->memo.blockSize - 1) / d->memo.blockSize;
            uint64_t next = std::max<uint64_t>(Be32(mh), used);
            // The next block only moves forward, since this handle may have given out blocks that
            // are not written yet, and it has to fit in 32 bits.
            if (next > d->memo.next && next <= 0xFFFFFFFFull) {
                if (d->memo.next == d->txn.memoNext) d->txn.memoNext = static_cast<uint32_t>(next);
                d->memo.next = static_cast<uint32_t>(next);
            }
        }
    }
    return 0;
}

int SharedUnlock(Data4* d) {
    if (!d->sharedLocked) return 0;
    // The rows and both headers are written while the lock is held, because the next writer reads
    // them as soon as it gets the lock. The lock is released even if that fails, and the failure
    // is returned.
    int rc = WritePending(d);
    UnlockByte(d->fd, kLockAppendByte);
    d->sharedLocked = false;
    return rc;
}

void NoteTxnTable(Data4* d) {
    // The flag keeps a table from being listed twice, however many rows and memos the transaction
    // changes in it.
    if (!d->txn.listed) {
        d->txn.listed = true;
        d->ctx->txnTables.push_back(d);
    }
}

// Stores a row image: into the transaction's overlay, or into the file through the log.
int StoreRow(Data4* d, uint32_t n, const std::string& img) {
    ContextState* s = d->ctx;
    d->modified = true;
    NoteIndexFileStale(d);
    // Inside a transaction the row goes into the overlay alone; neither the log nor the file is
    // touched here. A second change of the same row replaces the first.
    if (s->inTxn) {
        d->txn.rows[n] = img;
        NoteTxnTable(d);
        return 0;
    }
    LogMark unit;
    // Rows of queued commits are older than this one and must reach the file first, or they would
    // later overwrite it.
    if (int rc = DrainTable(d); rc != 0) return rc;
    // The change is logged before it is applied. unit remembers where it begins in the log, so
    // that it can be cut off again.
    if (int rc = LogChange(d, kOpRecord, n, img, &unit); rc != 0) return rc;
    if (int rc = ApplyRow(d, n, img); rc != 0) {
        // Refused to the caller, so not in the log either.
        std::string why = s->errorText;
        // The caller is told that the row was not stored, so a later replay of the log must not
        // store it. The error text was copied beforehand, so it is what gets reported whatever the
        // cut leaves there.
        CutLogAt(s, unit);
        return SetError(s, rc, why);
    }
    // The row is stored: a checkpoint that fails now only leaves the log long, and
    // must not make the caller take the stored row for an unstored one.
    LogCheckpointIfLarge(s);
    return 0;
}

// ---- Memo file ----------------------------------------------------------------------

uint32_t MemoRef(Data4* d, const FieldDef& f, const char* img, bool* bad) {
    const char* p = img + f.offset;
    *bad = false;
    // A column of four bytes holds the block number in binary; any other width holds it as decimal
    // text, read digit by digit below.
    if (f.len == 4) return Le32(p);
    uint32_t v = 0;
    bool any = false;
    for (size_t i = 0; i < f.len; ++i) {
        if (p[i] == ' ' || p[i] == 0) {
            // Blanks and zero bytes before the digits are skipped, and after the digits they end
            // the number. What follows must be blank as well: "12 3" gives 12 with *bad set.
            if (any) {
                for (size_t j = i; j < f.len; ++j) {
                    if (p[j] != ' ' && p[j] != 0) *bad = true;
                }
                break;
            }
            continue;
        }
        // The limit is tested before the next digit is added: from 400000000 the largest result is
        // 4000000009, which still fits in 32 bits.
        if (p[i] < '0' || p[i] > '9' || v > 400000000u) {
            *bad = true;
            return 0;
        }
        v = v * 10 + uint32_t(p[i] - '0');
        any = true;
    }
    return v;
}

void SetMemoRef(const FieldDef& f, char* img, uint32_t block) {
    char* p = img + f.offset;
    if (f.len == 4) {
        PutLe32(p, block);
        return;
    }
    // The text form is right-aligned: block 57 in a column of ten becomes eight blanks and "57".
    // Block 0 stays all blank, which MemoRef reads back as 0.
    memset(p, ' ', f.len);
    if (block == 0) return;
    char tmp[16];
    int n = snprintf(tmp, sizeof tmp, "%u", block);
    if (n > 0 && size_t(n) <= f.len) memcpy(p + f.len - n, tmp, size_t(n));
}

int ReadMemo(Data4* d, uint32_t block, std::string* out) {
    out->clear();
    // Block 0 stands for an empty memo, so it succeeds even when no memo file is open.
    if (block == 0) return 0;
    if (d->memoFd < 0) return SetError(d, kErrMemo, "memo file is not open");
    // The newest copy is looked for first: the transaction's blocks, then the blocks waiting to be
    // written, then the cache and the file. The later places do not have the blocks of the earlier
    // ones yet.
    auto ov = d->txn.memoBlocks.find(block);
    if (ov != d->txn.memoBlocks.end()) {
        const std::string& b = ov->second;
        // A memo begins with eight bytes of head: a type, then the length with the high byte
        // first. The text starts at byte 8.
        uint32_t len = Be32(&b[4]);
        out->assign(b, 8, len);
        return 0;
    }
    uint64_t bs = d->memo.blockSize;
    uint64_t off = uint64_t(block) * bs;
    const Data4::Memo& m = d->memo;
    // The waiting blocks are one unbroken run from pendingAt on. With pendingAt 40 and 64-byte
    // blocks, block 42 starts at byte 128 of the buffer.
    if (!m.pending.empty() && block >= m.pendingAt && (block - m.pendingAt) * bs < m.pending.size()) {
        size_t at = size_t(block - m.pendingAt) * bs;
        uint32_t len = Be32(&m.pending[at + 4]);
        out->assign(m.pending, at + 8, len);
        return 0;
    }
    // A memo within one page the cache holds is copied from there. Otherwise one read
    // takes the block's head with the rest of its page (at least 512 bytes, so that a
    // memo that starts near a page end still comes whole): every memo that ends in the
    // page it starts in costs one read, and no page beyond it is touched. The read goes
    // through the page cache unless another process may write the file.
    const bool cached = !d->noCache;
    if (cached && off >= kMemoHeaderSize) {
        if (const char* head = d->ctx->cache.HeldBytes(d->memo.cacheId, off, 8)) {
            const uint32_t len = Be32(head + 4);
            if (const char* bytes = d->ctx->cache.HeldBytes(d->memo.cacheId, off + 8, len)) {
                out->assign(bytes, len);
                return 0;
            }
        }
    }
    char first[PageCache::kPageSize];
    // The rest of the page, but no less than 512 bytes: a memo that starts 100 bytes before a page
    // end is still read with 412 bytes of the next page.
    const size_t want = std::max<size_t>(512, PageCache::kPageSize - size_t(off % PageCache::kPageSize));
    const ssize_t got = off < kMemoHeaderSize
                            ? -1
                            : (cached ? d->ctx->cache.ReadUpTo(d->memo.cacheId, d->memoFd, off, first, want)
                                      : ReadUpTo(d->memoFd, first, want, off));
    // Covers references into the memo file's header (-1), failed reads, and a file that ends
    // before the eight bytes of the head are complete.
    if (got < 8) {
        return SetError(d, kErrMemo, "memo reference " + std::to_string(block) + " is outside the memo file");
    }
    const uint32_t len = Be32(first + 4);
    const size_t have = size_t(got) - 8;
    if (len <= have) {
        out->assign(first + 8, len);
        return 0;
    }
    auto pastTheEnd = [&] {
        return SetError(d, kErrMemo,
                        "memo block " + std::to_string(block) + " runs past the end of the memo file");
    };
    // A read that came back short has met the end of the file, and the memo needs more bytes than
    // it brought.
    if (size_t(got) < want) return pastTheEnd();
    // A length that would size a large buffer is first checked against the file's size.
    if (!cached || len > PageCache::kPageSize) {
        const uint64_t size = FileSize(d->memoFd);
        // The first test guards the second: without it size - off - 8 could wrap around to a huge
        // number and let any length pass.
        if (size < off + 8 || len > size - off - 8) return pastTheEnd();
    }
    // The rest of a longer memo: through the page cache when it keeps the head's page (a
    // walk through the memos in file order keeps the pages it crosses), else in one
    // more read straight from the file (which holds whatever a cached memo page holds).
    out->resize(len);
    // The part that came with the head is used, so the second read fetches just the remaining len
    // - have bytes.
    memcpy(out->data(), first + 8, have);
    const uint64_t rest = off + 8 + have;
    const bool headHeld = cached && d->ctx->cache.HeldBytes(d->memo.cacheId, off, 8) != nullptr;
    const bool read = headHeld ? d->ctx->cache.Read(d->memo.cacheId, d->memoFd, rest, out->data() + have, len - have)
                               : ReadAt(d->memoFd, out->data() + have, len - have, rest);
    if (!read) return pastTheEnd();
    return 0;
}

std::string MemoBlocks(const std::string& value, uint32_t blockSize) {
    // Rounds the head and the text up to whole blocks: 100 bytes in 64-byte blocks need (8 + 100 +
    // 63) / 64 = 2 blocks. The unused end stays zero.
    uint64_t blocks = (8 + uint64_t(value.size()) + blockSize - 1) / blockSize;
    std::string b(size_t(blocks * blockSize), '\0');
    // FoxPro's memo types: 1 for text, 0 for bytes that are not text.
    bool text = true;
    // Control characters other than tab, line feed and carriage return make the memo binary, as
    // does 0x7F. Bytes from 0x80 up count as text, since they may be letters of a code page.
    for (unsigned char ch : value) {
        if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || ch == 0x7F) {
            text = false;
            break;
        }
    }
    PutBe32(&b[0], text ? 1 : 0);
    PutBe32(&b[4], static_cast<uint32_t>(value.size()));
    memcpy(&b[8], value.data(), value.size());
    return b;
}

// Writes a memo into new blocks and gives their first block number.
int WriteMemo(Data4* d, const std::string& value, uint32_t* block) {
    *block = 0;
    // An empty memo takes no blocks and is stored as reference 0.
    if (value.empty()) return 0;
    if (d->memoFd < 0) return SetError(d, kErrMemo, "memo file is not open");
    uint64_t bs = d->memo.blockSize;
    uint64_t blocks = (8 + uint64_t(value.size()) + bs - 1) / bs;
    // Keeps the end of the memo file, counted in bytes, within 32 bits, which is stricter than
    // what the block numbers alone would allow.
    if (uint64_t(d->memo.next) + blocks > 0xFFFFFFFFull / bs)
        return SetError(d, kErrMemo, "memo file is full");
    std::string b = MemoBlocks(value, d->memo.blockSize);
    uint32_t at = d->memo.next;
    // The blocks are taken before anything is written. A changed memo gets new blocks too; its old
    // ones are neither overwritten nor reused here.
    d->memo.next += static_cast<uint32_t>(blocks);
    d->modified = true;
    *block = at;
    ContextState* s = d->ctx;
    if (s->inTxn) {
        // Kept in memory under the first block number, where ReadMemo finds them before it looks
        // at the file.
        d->txn.memoBlocks[at] = std::move(b);
        NoteTxnTable(d);
        return 0;
    }
    // The log has the blocks before the memo file does (SpillMemos writes the log
    // first). New blocks wait in a buffer unless another process may read them.
    if (int rc = LogChange(d, kOpMemo, at, b); rc != 0) return rc;
    Data4::Memo& m = d->memo;
    // The buffer is written with a single offset, so it can hold just one unbroken run of blocks.
    // If the new blocks do not follow its end, the run is written first and a new one starts.
    if (!m.pending.empty() && uint64_t(m.pendingAt) + m.pending.size() / bs != at) {
        if (int rc = SpillMemos(d); rc != 0) return rc;
    }
    if (m.pending.empty()) m.pendingAt = at;
    m.pending += b;
    // As with rows, a shared table's memos are written at once, and otherwise when 1048576 bytes
    // have collected.
    if (d->shared || m.pending.size() >= (1u << 20)) return SpillMemos(d);
    return 0;
}

int SpillMemos(Data4* d) {
    Data4::Memo& m = d->memo;
    if (m.pending.empty()) return 0;
    // The log first, as for rows. If this or the write fails, the blocks stay in the buffer, where
    // ReadMemo still finds them.
    if (int rc = LogWriteBuffer(d->ctx); rc != 0) return rc;
    uint64_t off = uint64_t(m.pendingAt) * m.blockSize;
    if (!WriteAt(d->memoFd, m.pending.data(), m.pending.size(), off)) {
        return SetSystemError(d, kErrWrite, "cannot write the memo file", errno);
    }
    d->ctx->cache.Patch(m.cacheId, off, m.pending.data(), m.pending.size());
    m.pending.clear();
    return 0;
}

// ---- Tags ------------------------------------------------------------------------------

std::string EntryOf(const std::string& key, uint32_t row) {
    // The row number follows the key with its high byte first, so entries of equal keys sort by
    // row and no two rows share an entry. Row 0 does not exist, so an entry made with it sorts
    // before all real ones of its key.
    std::string e = key;
    char r[4];
    PutBe32(r, row);
    e.append(r, 4);
    return e;
}

uint32_t RowOfEntry(const std::string& entry) {
    // The inverse of EntryOf for the row part. An entry too short to hold a row number gives 0,
    // the same as "no entry".
    return entry.size() >= 4 ? Be32(&entry[entry.size() - 4]) : 0;
}

int TagError(Tag4* t, int rc, const std::string& why) {
    return SetError(t->data, rc, "tag " + t->def.name + ": " + why);
}

// Searches the tag's tree; *row is 0 when no entry answers.
int TagSearch(Tag4* t, IndexFile::Find how, const std::string& entry, std::string* found, uint32_t* row) {
    std::string why;
    bool hit = false;
    int rc = t->data->index->file->Search(t->slot, how, entry.data(), found, &hit, &why);
    if (rc != 0) return TagError(t, rc, why);
    *row = hit ? RowOfEntry(*found) : 0;
    return 0;
}

int CheckUnique(Data4* d, uint32_t n, const std::string* old, const std::string& img) {
    for (auto& t : d->tags) {
        // Tags that are not unique accept any key. In the unique ones a blank key counts like any
        // other, and so do the keys of deleted rows, as the deletion mark is not looked at.
        if (!t->def.unique) continue;
        std::string k = KeyOf(t.get(), img.data());
        // An unchanged key needs no search: the row holds its entry already.
        if (old && KeyOf(t.get(), old->data()) == k) continue;
        // Entries of this key, in row order: any other row than n is a duplicate.
        std::string found;
        uint32_t row = 0;
        if (int rc = TagSearch(t.get(), IndexFile::Find::kLowerBound, EntryOf(k, 0), &found, &row); rc != 0)
            return rc;
        // Walks the entries of this key by row number. With the key in rows 3 and 7 and n = 3, the
        // search meets row 3, which is n itself, steps on to row 7 and refuses the change.
        while (row != 0 && found.compare(0, k.size(), k) == 0) {
            if (row != n) return SetError(d, kErrUnique, "duplicate key in the unique tag " + t->def.name);
            if (int rc = TagSearch(t.get(), IndexFile::Find::kUpperBound, found, &found, &row); rc != 0)
                return rc;
        }
    }
    return 0;
}

// A change the index file does not follow (no index open, or a private tree):
// the file is marked not clean once, so that the next open rebuilds it.
void NoteIndexFileStale(Data4* d) {
    // Nothing to do when this was done before, or when an index that is not temporary is open:
    // Reindex keeps that one in step with the rows.
    if (d->indexFileStaleMarked || (d->index && !d->index->file->temporary())) return;
    // A table with no tags in its header and no open index has no index file to mark.
    if (!d->hdr.tags.empty() || d->index) MarkIndexFileStale(ExistingSibling(d->path, ".AXI"));
    d->indexFileStaleMarked = true;
}

// Brings the tags in step with one row. With just a new image it adds keys, with just an old one
// it removes them, and with both it replaces those that differ. Without an open index it does
// nothing.
int Reindex(Data4* d, uint32_t n, const std::string* old, const std::string* img) {
    if (!d->index) return 0;
    IndexFile* f = d->index->file.get();
    int result = 0;
    for (auto& t : d->tags) {
        std::string why;
        int rc = 0;
        std::string ko = old ? KeyOf(t.get(), old->data()) : std::string();
        std::string kn = img ? KeyOf(t.get(), img->data()) : std::string();
        // Equal keys mean an equal entry, as the row number is the same, so the tree needs no
        // change.
        if (old && img && ko == kn) continue;
        // The old entry goes before the new one comes. If the removal fails, the new entry is not
        // added to this tag.
        if (old) rc = f->Erase(t->slot, EntryOf(ko, n).data(), &why);
        if (rc == 0 && img) rc = f->Insert(t->slot, EntryOf(kn, n).data(), &why);
        // The other tags are still brought up to date after a failure, so that one bad tree does
        // not leave them behind; the first error is the one reported.
        if (rc != 0 && result == 0) result = TagError(t.get(), rc, why);
    }
    return result;
}

uint16_t KeyLength(const FieldDef& f) {
    // Must agree with KeyOf, which makes eight bytes for numbers and date-times and takes the
    // column's bytes for the rest.
    return (f.type == 'N' || f.type == 'F' || f.type == 'T') ? 8 : f.len;
}

int BuildTags(Data4* d) {
    if (!d->index || d->tags.empty()) return 0;
    IndexFile* f = d->index->file.get();
    std::vector<TagDef> defs;
    std::vector<uint16_t> lens;
    for (auto& t : d->tags) {
        defs.push_back(t->def);
        lens.push_back(KeyLength(d->hdr.fields[size_t(t->field)]));
    }
    std::string why;
    // A failed write of the index file tells its system error (a full disk, for instance).
    auto indexFailed = [&](int rc) {
        SetError(d, rc, why);
        // Set after SetError, which clears it.
        d->ctx->systemError = f->SystemError();
        return rc;
    };
    // Empties the index file and sets up one tree for each tag, in the order of d->tags; the loop
    // below uses the same position as the number of the tree.
    if (int rc = f->Reset(d->hdr.generation, defs, lens, &why); rc != 0) return indexFailed(rc);
    std::vector<std::vector<char>> entries(d->tags.size());
    // Room for one entry per row: 800 rows with an 8-byte key take 800 * 12 = 9600 bytes for that
    // tag.
    for (size_t i = 0; i < d->tags.size(); ++i) entries[i].reserve(size_t(d->rows.count) * (lens[i] + 4u));
    size_t rl = d->hdr.recordLen;
    // About one megabyte of rows per read, and at least one row even if a single row is longer
    // than that.
    const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, (1u << 20) / rl));
    std::string chunk;
    std::string row;
    char rowNo[4];
    for (uint32_t first = 1; first <= d->rows.count; first += perRead) {
        uint32_t last = std::min<uint32_t>(d->rows.count, first + perRead - 1);
        const char* base = nullptr;
        // A run of rows is read in one piece if all of it lies in the file and the transaction
        // holds no changed rows. Otherwise each row goes through ReadRow, which knows the overlay
        // and the append buffer.
        if (last <= d->rows.fileRows && d->txn.rows.empty()) {
            chunk.resize(size_t(last - first + 1) * rl);
            if (!ReadAt(d->fd, chunk.data(), chunk.size(), d->hdr.headerLen + uint64_t(first - 1) * rl)) {
                return SetError(d, kErrRead, "cannot read the rows");
            }
            base = chunk.data();
        }
        for (uint32_t n = first; n <= last; ++n) {
            const char* img;
            if (base) {
                img = base + size_t(n - first) * rl;
            } else {
                if (!ReadRow(d, n, &row)) return SetError(d, kErrRead, "cannot read the rows");
                img = row.data();
            }
            PutBe32(rowNo, n);
            // One pass over the rows serves all tags. The entries collect in row order, not in the
            // order of their keys.
            for (size_t i = 0; i < d->tags.size(); ++i) {
                std::string k = KeyOf(d->tags[i].get(), img);
                entries[i].insert(entries[i].end(), k.begin(), k.end());
                entries[i].insert(entries[i].end(), rowNo, rowNo + 4);
            }
        }
    }
    for (size_t i = 0; i < d->tags.size(); ++i) {
        if (int rc = f->Build(int(i), &entries[i], &why); rc != 0) return indexFailed(rc);
        // The swap frees this tag's entries before the next tree is built; clear() alone would
        // keep the memory.
        std::vector<char>().swap(entries[i]);
    }
    return 0;
}

// ---- Cursor ----------------------------------------------------------------------------

void ResetMemos(Data4* d) {
    // memoState tells where a memo's text stands: 0 not loaded yet, 1 as the row has it, 2
    // assigned but not written. After a move the text belongs to another row, so it goes back to 0
    // and LoadMemo reads it on demand.
    for (Field4* f : d->memoFields) {
        f->memoState = 0;
        f->memo.clear();
    }
}

const std::string& BlankRow(const Data4* d) {
    // Built once for each handle. A stored image whose size differs from the record length, such
    // as the empty one at the start, means that it has to be built.
    if (d->blankRow.size() == d->hdr.recordLen) return d->blankRow;
    std::string img(d->hdr.recordLen, ' ');
    for (const auto& f : d->hdr.fields) {
        // These columns are binary, and zero bytes are their empty value; blanks would read as a
        // day or a block number. The other columns and the deletion mark are blank.
        if (f.type == 'T' || (f.type == 'M' && f.len == 4)) memset(&img[f.offset], 0, f.len);
    }
    d->blankRow = std::move(img);
    return d->blankRow;
}

int LoadRow(Data4* d, uint32_t n) {
    if (!ReadRow(d, n, &d->cursor.buf)) {
        // The failed read may have changed the buffer, so it is made blank. The row number and the
        // flags stay those of the row before.
        d->cursor.buf = BlankRow(d);
        return SetError(d, kErrRead, "cannot read row " + std::to_string(n));
    }
    d->cursor.recno = n;
    d->cursor.eof = d->cursor.bof = false;
    d->cursor.changed = false;
    d->cursor.appending = false;
    ResetMemos(d);
    return 0;
}

void SetEof(Data4* d) {
    // The end lies one past the last row, with a blank image, so that column reads there give
    // empty values. An empty table is at its beginning as well.
    d->cursor.recno = d->rows.count + 1;
    d->cursor.eof = true;
    d->cursor.bof = d->rows.count == 0;
    d->cursor.buf = BlankRow(d);
    d->cursor.changed = false;
    d->cursor.appending = false;
    ResetMemos(d);
}

// Writes memos assigned to the current row into the memo file and puts their block
// numbers into the row image.
int WriteAssignedMemos(Data4* d) {
    for (auto& f : d->fieldObjs) {
        // Memos that were merely read (state 1) keep their reference; a new copy is written just
        // for the assigned ones.
        if (f->def->type != 'M' || f->memoState != 2) continue;
        uint32_t block = 0;
        if (int rc = WriteMemo(d, f->memo, &block); rc != 0) return rc;
        SetMemoRef(*f->def, d->cursor.buf.data(), block);
        // Marked as written, so that a second run for the same row does not write the memo again.
        f->memoState = 1;
    }
    return 0;
}

// Runs a change of a shared table in the writers' turn: until the change is done,
// or inside a transaction until it ends.
template <class Change>
int InSharedTurn(Data4* d, Change change) {
    if (int rc = SharedLock(d); rc != 0) return rc;
    int rc = change();
    // Inside a transaction the lock stays, because the rows it counted on must not move until the
    // transaction ends.
    if (!d->ctx->inTxn) {
        int r = SharedUnlock(d);
        // The change's own error counts more than one from giving back the turn.
        if (rc == 0) rc = r;
    }
    return rc;
}

int FlushCurrent(Data4* d) {
    // A row begun with d4appendStart is stored by d4append alone, not by this.
    if (!d->cursor.changed || d->cursor.appending) return 0;
    // Starts again under the lock. The second call finds sharedLocked set and goes on, so it does
    // not nest further.
    if (d->shared && !d->sharedLocked) return InSharedTurn(d, [d] { return FlushCurrent(d); });
    if (d->cursor.recno < 1 || d->cursor.recno > d->rows.count) {
        d->cursor.changed = false;
        return 0;
    }
    std::string old;
    // The stored image is needed twice: to skip unchanged keys in the unique check, and to find
    // the entries to remove from the tags.
    if (!ReadRow(d, d->cursor.recno, &old)) return SetError(d, kErrRead, "cannot read the current row");
    if (int rc = CheckUnique(d, d->cursor.recno, &old, d->cursor.buf); rc != 0) {
        // A refused change is dropped and the cursor shows the stored row again; otherwise each
        // later move would try the same change and fail.
        d->cursor.buf = old;
        d->cursor.changed = false;
        ResetMemos(d);
        return rc;
    }
    // The memos come first, as they put their block numbers into the image that is stored next.
    // The tags follow once the row is stored. If one of these steps fails, changed stays set.
    if (int rc = WriteAssignedMemos(d); rc != 0) return rc;
    if (int rc = StoreRow(d, d->cursor.recno, d->cursor.buf); rc != 0) return rc;
    if (int rc = Reindex(d, d->cursor.recno, &old, &d->cursor.buf); rc != 0) return rc;
    d->cursor.changed = false;
    return 0;
}

// Before the cursor moves: a pending new row is dropped, a changed row is written.
int PrepareMove(Data4* d) {
    if (d->cursor.appending) {
        d->cursor.appending = false;
        d->cursor.changed = false;
        ResetMemos(d);
        return 0;
    }
    return FlushCurrent(d);
}

// Writes the append buffer, the row count and the end marker; outside transactions.
int WritePending(Data4* d) {
    if (!d->writable) return 0;
    // The order keeps the file consistent: memo blocks, then the rows that point to them, then the
    // header that counts those rows.
    if (int rc = SpillMemos(d); rc != 0) return rc;
    if (int rc = SpillAppends(d); rc != 0) return rc;
    if (d->rows.fileRows != d->rows.headerRows) {
        // The table is marked as open by a writer before its row count changes.
        if (int rc = MarkOpen(d); rc != 0) return rc;
        char head[8];
        PutChangeDate(head);
        // Seven bytes go to offset 1 of the header: three of date, then the row count, which so
        // lands at offset 4, where SharedLock reads it.
        PutLe32(head + 3, d->rows.fileRows);
        char eofMark = 0x1A;
        // The end marker follows the last row directly. The next append writes over it, and it is
        // then written again further on.
        uint64_t end = d->hdr.headerLen + uint64_t(d->rows.fileRows) * d->hdr.recordLen;
        if (!WriteAt(d->fd, head, 7, 1) || !WriteAt(d->fd, &eofMark, 1, end)) {
            return SetSystemError(d, kErrWrite, "cannot write the table header", errno);
        }
        d->ctx->cache.Patch(d->rows.cacheId, 1, head, 7);
        d->ctx->cache.Patch(d->rows.cacheId, end, &eofMark, 1);
        d->rows.headerRows = d->rows.fileRows;
    }
    // The memo header's first four bytes hold the next block, high byte first. Other writers start
    // from this number, so it has to follow each memo that is added.
    if (d->memoFd >= 0 && d->memo.fileNext != d->memo.next) {
        char next[4];
        PutBe32(next, d->memo.next);
        if (!WriteAt(d->memoFd, next, 4, 0)) {
            return SetSystemError(d, kErrWrite, "cannot write the memo header", errno);
        }
        d->ctx->cache.Patch(d->memo.cacheId, 0, next, 4);
        d->memo.fileNext = d->memo.next;
    }
    return 0;
}

int SyncData(Data4* d) {
    if (!SyncFile(d->fd) || !SyncFile(d->memoFd)) {
        return SetSystemError(d, kErrWrite, "cannot sync the table", errno);
    }
    return 0;
}

}  // namespace ax::platform::xbase

// ==== Public row, tag and column operations ===================================================

using namespace ax::platform::xbase;

namespace {

bool WritableOrError(DATA4* d) {
    if (d->writable) return true;
    SetError(d, kErrReadOnly, "the table is open for reading only");
    return false;
}

int TopOrBottom(DATA4* d, bool top) {
    if (!d) return kErrParameter;
    // A changed row is written first. If that fails the cursor stays where it is and the caller
    // gets the error.
    if (int rc = PrepareMove(d); rc != 0) return rc;
    if (d->rows.count == 0) {
        SetEof(d);
        d->cursor.bof = true;
        return kEof;
    }
    uint32_t n;
    if (d->selected) {
        std::string found;
        if (int rc = TagSearch(d->selected, top ? IndexFile::Find::kFirst : IndexFile::Find::kLast,
                               std::string(), &found, &n);
            rc != 0)
            return rc;
        // The selected tag holds no entries although the table has rows; in that order there is
        // nothing to stand on, so this counts as the end.
        if (n == 0) {
            SetEof(d);
            return kEof;
        }
    } else {
        n = top ? 1 : d->rows.count;
    }
    return LoadRow(d, n);
}

Field4* WritableField(FIELD4* f) {
    // The common test before an assignment. Null means refused, with the error already set on the
    // table, which is why the callers return the context's error code; for a null column they
    // return kErrParameter.
    if (!f || !f->data) return nullptr;
    Data4* d = f->data;
    if (!WritableOrError(d)) return nullptr;
    // A new row that is not stored yet can be assigned to without a current row.
    if (!d->cursor.appending && (d->cursor.recno < 1 || d->cursor.recno > d->rows.count)) {
        SetError(d, kErrNoRecord, "there is no current row");
        return nullptr;
    }
    return f;
}

char* FieldBytes(Field4* f) {
    // Points into the cursor's row image, so what it shows changes with each move.
    return f->data->cursor.buf.data() + f->def->offset;
}

int StoreText(Field4* f, const char* text, size_t n) {
    char* p = FieldBytes(f);
    size_t len = f->def->len;
    // Longer text is cut to the column without an error, and shorter text is filled with blanks:
    // "abcdefgh" in a column of six is stored as "abcdef".
    size_t take = std::min(n, len);
    memcpy(p, text, take);
    memset(p + take, ' ', len - take);
    f->data->cursor.changed = true;
    return 0;
}

int StoreNumber(Field4* f, double v) {
    if (!std::isfinite(v)) return SetError(f->data, kErrValue, "not a number for column " + f->def->name);
    // Room for the column's width (a foreign table's may be wide) and a little more.
    std::string tmp(size_t(f->def->len) + 32, '\0');
    // Right-aligned with the column's own decimals: 12.5 in a column of width 8 with two decimals
    // becomes three blanks and "12.50". snprintf returns the length it needs, so a value that is
    // too long shows in n.
    int n = snprintf(tmp.data(), tmp.size(), "%*.*f", int(f->def->len), int(f->def->dec), v);
    if (n < 0 || size_t(n) > f->def->len) {
        // Refused, not cut, since losing digits would change the number. The row image is still as
        // it was.
        return SetError(f->data, kErrValue, "the value does not fit column " + f->def->name);
    }
    // "-0" and "-0.00" become their positive forms.
    if (v <= 0.0) {
        // A small negative number can round to zero: -0.001 with two decimals prints as "-0.00".
        // Without a digit from 1 to 9 the minus becomes a blank, which keeps the width.
        bool zero = true;
        for (int i = 0; i < n; ++i) {
            if (tmp[size_t(i)] >= '1' && tmp[size_t(i)] <= '9') zero = false;
        }
        if (zero) {
            const size_t minus = tmp.find('-');
            if (minus != std::string::npos) tmp[minus] = ' ';
        }
    }
    memcpy(FieldBytes(f), tmp.data(), f->def->len);
    f->data->cursor.changed = true;
    return 0;
}

int LoadMemo(Field4* f) {
    if (f->memoState != 0) return 0;
    Data4* d = f->data;
    f->memo.clear();
    // Set before the read, so one row's memo is read once and a failure is reported by the first
    // access.
    f->memoState = 1;
    // With no current row there is no reference to follow, and the memo is empty.
    if (d->cursor.recno < 1 || d->cursor.recno > d->rows.count || d->cursor.eof) return 0;
    bool bad = false;
    uint32_t block = MemoRef(d, *f->def, d->cursor.buf.data(), &bad);
    if (bad) return SetError(d, kErrMemo, "the memo reference of column " + f->def->name + " is damaged");
    return ReadMemo(d, block, &f->memo);
}

}  // namespace

int d4top(DATA4* d) {
    return TopOrBottom(d, true);
}
int d4bottom(DATA4* d) {
    return TopOrBottom(d, false);
}

int d4skip(DATA4* d, long n) {
    if (!d) return kErrParameter;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    // Row number 0 means that the cursor has not been placed yet. Going to the first row counts as
    // one step forward, so d4skip(d, 1) then ends on the first row.
    if (d->cursor.recno == 0) {
        int rc = TopOrBottom(d, true);
        if (rc != 0) return rc;
        if (n > 0) --n;
    }
    // From the end, forward or zero steps stay there. Backward, the last row is the first step, so
    // d4skip(d, -1) ends on it.
    if (d->cursor.eof) {
        if (n >= 0) return kEof;
        int rc = TopOrBottom(d, false);
        if (rc != 0) return rc;
        ++n;
    }
    while (n != 0) {
        uint32_t next = 0;
        if (d->selected) {
            // The place in the tag is worked out from the current row's key and number, so rows
            // with equal keys are passed one by one, in row order.
            std::string here = EntryOf(KeyOf(d->selected, d->cursor.buf.data()), d->cursor.recno);
            std::string found;
            auto how = n > 0 ? IndexFile::Find::kUpperBound : IndexFile::Find::kBefore;
            if (int rc = TagSearch(d->selected, how, here, &found, &next); rc != 0) return rc;
            if (next == 0) {
                if (n > 0) {
                    SetEof(d);
                    return kEof;
                }
                // At the beginning the cursor stays on the first row with bof set, unlike at the
                // end, where it leaves the last row.
                d->cursor.bof = true;
                return kBof;
            }
        } else {
            if (n > 0) {
                if (d->cursor.recno >= d->rows.count) {
                    SetEof(d);
                    return kEof;
                }
                next = d->cursor.recno + 1;
            } else {
                if (d->cursor.recno <= 1) {
                    d->cursor.bof = true;
                    return kBof;
                }
                next = d->cursor.recno - 1;
            }
        }
        // The rows in between are loaded too, because the next search in the tag needs the key of
        // the row it starts from.
        if (int rc = LoadRow(d, next); rc != 0) return rc;
        n += n > 0 ? -1 : 1;
    }
    return 0;
}

int d4go(DATA4* d, long recNo) {
    if (!d) return kErrParameter;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    // A number outside the table is answered with the end position and kEof, without an error
    // text. Deleted rows can be reached like any other.
    if (recNo < 1 || static_cast<unsigned long>(recNo) > d->rows.count) {
        SetEof(d);
        return kEof;
    }
    return LoadRow(d, static_cast<uint32_t>(recNo));
}

long d4recNo(const DATA4* d) {
    return d ? static_cast<long>(d->cursor.recno) : 0;
}
int d4eof(const DATA4* d) {
    // A null table counts as being at its end, and d4bof treats it alike, so loops over it stop at
    // once.
    return d ? (d->cursor.eof ? 1 : 0) : 1;
}
int d4bof(const DATA4* d) {
    return d ? (d->cursor.bof ? 1 : 0) : 1;
}

int d4deleted(const DATA4* d) {
    if (!d || d->cursor.eof || d->cursor.buf.empty()) return 0;
    // The first byte of a row is its deletion mark: '*' for deleted, a blank otherwise.
    return d->cursor.buf[0] == '*' ? 1 : 0;
}

static int SetDeletedMark(DATA4* d, char mark) {
    if (!d) return kErrParameter;
    if (!WritableOrError(d)) return kErrReadOnly;
    if (!d->cursor.appending && (d->cursor.recno < 1 || d->cursor.recno > d->rows.count)) {
        return SetError(d, kErrNoRecord, "there is no current row");
    }
    // Setting the mark that is already there does not count as a change and so causes no write. A
    // real change is written when the cursor next moves.
    if (d->cursor.buf[0] != mark) {
        d->cursor.buf[0] = mark;
        d->cursor.changed = true;
    }
    return 0;
}

int d4delete(DATA4* d) {
    return SetDeletedMark(d, '*');
}
int d4recall(DATA4* d) {
    return SetDeletedMark(d, ' ');
}

// Starts a new row as a copy of the current one, or blank when there is none. Nothing is stored
// until d4append; moving the cursor before that drops the row.
int d4appendStart(DATA4* d, int useMemoEntries) {
    if (!d) return kErrParameter;
    if (!WritableOrError(d)) return kErrReadOnly;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    if (d->cursor.eof || d->cursor.recno == 0) d->cursor.buf = BlankRow(d);
    for (auto& f : d->fieldObjs) {
        if (f->def->type != 'M') continue;
        if (useMemoEntries && !d->cursor.eof) {
            if (int rc = LoadMemo(f.get()); rc != 0) return rc;
            // State 2 makes d4append write the copied text into blocks of its own, so the new row
            // does not share blocks with the row it was copied from.
            f->memoState = 2;
        } else {
            f->memo.clear();
            f->memoState = 1;
            // The copied image still holds the old row's reference; without this the new row would
            // point to that row's memo.
            SetMemoRef(*f->def, d->cursor.buf.data(), 0);
        }
    }
    // The copy of a deleted row starts out as not deleted.
    d->cursor.buf[0] = ' ';
    d->cursor.appending = true;
    d->cursor.changed = false;
    return 0;
}

int d4blank(DATA4* d) {
    if (!d) return kErrParameter;
    if (!WritableOrError(d)) return kErrReadOnly;
    if (!d->cursor.appending && (d->cursor.recno < 1 || d->cursor.recno > d->rows.count)) {
        return SetError(d, kErrNoRecord, "there is no current row");
    }
    // The deletion mark is part of the image but not a column, so it outlasts the blanking.
    char mark = d->cursor.buf[0];
    d->cursor.buf = BlankRow(d);
    d->cursor.buf[0] = mark;
    for (auto& f : d->fieldObjs) {
        if (f->def->type != 'M') continue;
        f->memo.clear();
        f->memoState = 1;
    }
    d->cursor.changed = true;
    return 0;
}

int d4append(DATA4* d) {
    if (!d) return kErrParameter;
    if (!WritableOrError(d)) return kErrReadOnly;
    if (!d->cursor.appending) return SetError(d, kErrParameter, "d4append without d4appendStart");
    // Taking the turn first lets SharedLock add the rows of other writers, so the row number and
    // the unique check below rest on the current count.
    if (d->shared && !d->sharedLocked) return InSharedTurn(d, [d] { return d4append(d); });
    // Queued commits' rows take their places in the file before a row outside a
    // transaction follows them.
    if (int rc = DrainTable(d); rc != 0) return rc;
    // Row numbers stay below 0xFFFFFFFF, and the end of the new row must not pass 2^39 - 1 bytes.
    if (d->rows.count == 0xFFFFFFFEu ||
        uint64_t(d->hdr.headerLen) + uint64_t(d->rows.count + 1) * d->hdr.recordLen > 0x7FFFFFFFFFull) {
        return SetError(d, kErrWrite, "the table is full");
    }
    uint32_t n = d->rows.count + 1;
    // Checked before memos or the row are written, so a refused row leaves nothing behind and can
    // be corrected and appended again.
    if (int rc = CheckUnique(d, n, nullptr, d->cursor.buf); rc != 0) return rc;
    if (int rc = WriteAssignedMemos(d); rc != 0) return rc;
    // The row counts before it is stored so that the storage places it at the end.
    d->rows.count = n;
    if (int rc = StoreRow(d, n, d->cursor.buf); rc != 0) {
        // The buffered image is taken out before the count goes back; a leftover would stand in
        // the place of the next row appended.
        DropBufferedAppend(d, n);
        d->rows.count = n - 1;
        return rc;
    }
    if (int rc = Reindex(d, n, nullptr, &d->cursor.buf); rc != 0) return rc;
    d->cursor.recno = n;
    d->cursor.eof = d->cursor.bof = false;
    d->cursor.appending = false;
    d->cursor.changed = false;
    return 0;
}

long d4recCountDo2(DATA4* d) {
    // Counts deleted rows too, as well as rows appended in an open transaction. A null table gives
    // -1, which no real table does.
    return d ? static_cast<long>(d->rows.count) : -1;
}
long d4recCount(DATA4* d) {
    return d4recCountDo2(d);
}

int d4changed(DATA4* d, int flag) {
    if (!d) return kErrParameter;
    int was = d->cursor.changed ? 1 : 0;
    // A negative flag just asks. Setting 0 makes the next move drop the assignments instead of
    // writing them, and setting 1 makes it write the row. The earlier state is returned either
    // way.
    if (flag >= 0) d->cursor.changed = flag != 0;
    return was;
}

const char* d4fileName(const DATA4* d) {
    return d ? d->path.c_str() : "";
}

// ---- Tags ----

TAG4* d4tag(DATA4* d, const char* name) {
    if (!d || !name) return nullptr;
    for (auto& t : d->tags) {
        if (strcasecmp(t->def.name.c_str(), name) == 0) return t.get();
    }
    return nullptr;
}

int d4tagSelect(DATA4* d, TAG4* t) {
    if (!d) return kErrParameter;
    if (t && t->data != d) return SetError(d, kErrParameter, "the tag belongs to another table");
    // A null tag selects record order. The cursor stays on its row; the new order applies from the
    // next move.
    d->selected = t;
    return 0;
}

TAG4* d4tagSelected(DATA4* d) {
    return d ? d->selected : nullptr;
}
int d4numTags(const DATA4* d) {
    return d ? static_cast<int>(d->tags.size()) : 0;
}
TAG4* d4tagJ(DATA4* d, int j) {
    if (!d || j < 1 || size_t(j) > d->tags.size()) return nullptr;
    return d->tags[size_t(j - 1)].get();
}
const char* t4alias(const TAG4* t) {
    return t ? t->def.name.c_str() : "";
}
const char* t4expr(const TAG4* t) {
    return t ? t->def.expr.c_str() : "";
}
int t4unique(const TAG4* t) {
    // Answers with the code that a duplicate would raise, not with 1.
    return t && t->def.unique ? kErrUnique : 0;
}

// Lists a tag's entries as the tree holds them, with the key as text and a note whether the row
// still has that key. The cursor and the selected tag are left alone.
int t4storedKeys(TAG4* t, std::vector<StoredKey>* keys, int* fromFile) {
    if (!t || !keys || !fromFile) return kErrParameter;
    Data4* d = t->data;
    if (!d) return kErrParameter;
    if (!d->index || !d->index->file) return SetError(d, kErrParameter, "the tag belongs to no open index");
    keys->clear();
    *fromFile = d->index->file->temporary() ? 0 : 1;
    const FieldDef& f = d->hdr.fields[size_t(t->field)];
    const size_t e = size_t(KeyLength(f)) + 4;
    // The entries are copied before any row is read: the pages they lie in may
    // leave the cache meanwhile.
    std::vector<std::string> entries;
    std::string why;
    // A failure of the walk is kept until the end, so that the entries read before it still reach
    // the caller together with the error.
    const int rc = d->index->file->Walk(
        t->slot, [&](const char* entry) { entries.emplace_back(entry, e); }, &why);
    std::string img;
    for (const std::string& entry : entries) {
        StoredKey k;
        const std::string key = entry.substr(0, entry.size() - 4);
        k.row = long(Be32(&entry[entry.size() - 4]));
        if (f.type == 'N' || f.type == 'F') {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = bits << 8 | uint8_t(key[size_t(i)]);
            // Undoes EncodeDouble: a set top bit means the number was positive and just that bit
            // is cleared; otherwise all bits are inverted back.
            bits = (bits & (uint64_t(1) << 63)) ? bits & ~(uint64_t(1) << 63) : ~bits;
            char text[40];
            snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
            k.key = text;
        } else if (f.type == 'T') {
            char stamp[17];
            // The key of an empty date-time is shown as 16 blanks, the same text f4dateTime gives
            // for it.
            if (Be32(&key[0]) == 0 && Be32(&key[4]) == 0) {
                k.key.assign(16, ' ');
            } else {
                DayMsToStamp(Be32(&key[0]), Be32(&key[4]), stamp);
                k.key.assign(stamp, 16);
            }
        } else {
            k.key = key;
        }
        // The keys are compared as stored bytes, not as the text shown. The row comes from
        // StoredRow, so changes of an open transaction are not seen, and a row number outside the
        // table counts as not matching.
        k.matchesRow = k.row >= 1 && uint32_t(k.row) <= d->rows.count &&
                       StoredRow(d, uint32_t(k.row), &img) && KeyOf(t, img.data()) == key;
        keys->push_back(std::move(k));
    }
    if (rc != 0) return SetError(d, rc, "tag " + t->def.name + ": " + why);
    return 0;
}

// The condition for both numeric seeks: a selected tag on an N or F column. Keys of other columns
// are encoded differently and could not be compared with a double's.
static int NumericTag(DATA4* d) {
    if (!d) return kErrParameter;
    if (!d->selected) return SetError(d, kErrNoTag, "no tag is selected for the seek");
    char type = d->hdr.fields[d->selected->field].type;
    if (type != 'N' && type != 'F') {
        return SetError(d, kErrNoTag, "tag " + d->selected->def.name + " has no numeric key");
    }
    return 0;
}

// Moves to the entry that a search of the selected tag found: kFound when it holds
// key, kAfter when a greater key, kEof when none was found.
static int PositionAt(DATA4* d, IndexFile::Find how, const std::string& from, const std::string& key) {
    std::string found;
    uint32_t row = 0;
    if (int rc = TagSearch(d->selected, how, from, &found, &row); rc != 0) return rc;
    if (row == 0) {
        SetEof(d);
        return kEof;
    }
    if (int rc = LoadRow(d, row); rc != 0) return rc;
    // Just the key part is compared, since the entry also ends with its row number.
    return found.compare(0, key.size(), key) == 0 ? kFound : kAfter;
}

int d4seekDouble(DATA4* d, double key) {
    if (int rc = NumericTag(d); rc != 0) return rc;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    std::string k = EncodeDouble(key);
    // Row 0 sorts before any real row of the key, so the seek lands on the lowest row number with
    // it, or else on the next greater key.
    return PositionAt(d, IndexFile::Find::kLowerBound, EntryOf(k, 0), k);
}

// Goes through the rows with one key: after d4seekDouble finds the first, each call moves to the
// next until the answer is no longer kFound.
int d4seekNextDouble(DATA4* d, double key) {
    if (int rc = NumericTag(d); rc != 0) return rc;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    std::string k = EncodeDouble(key);
    if (!d->cursor.eof && d->cursor.recno >= 1 && d->cursor.recno <= d->rows.count &&
        KeyOf(d->selected, d->cursor.buf.data()) == k) {
        // The next row with this key; without one, the next key like a seek would.
        return PositionAt(d, IndexFile::Find::kUpperBound, EntryOf(k, d->cursor.recno), k);
    }
    int rc = PositionAt(d, IndexFile::Find::kLowerBound, EntryOf(k, 0), k);
    // When the search had to start anew, a greater key is reported as kNoEntry instead of kAfter.
    // The cursor stands on that greater key's row nonetheless.
    return rc == kFound ? kFound : (rc == kEof ? kEof : (rc < 0 ? rc : kNoEntry));
}

// ---- Columns ----

FIELD4* d4field(DATA4* d, const char* name) {
    if (!d || !name) return nullptr;
    for (auto& f : d->fieldObjs) {
        if (strcasecmp(f->def->name.c_str(), name) == 0) return f.get();
    }
    return nullptr;
}

int d4numFields(const DATA4* d) {
    return d ? static_cast<int>(d->fieldObjs.size()) : 0;
}
FIELD4* d4fieldJ(DATA4* d, int j) {
    if (!d || j < 1 || size_t(j) > d->fieldObjs.size()) return nullptr;
    return d->fieldObjs[size_t(j - 1)].get();
}
const char* f4name(const FIELD4* f) {
    return f ? f->def->name.c_str() : "";
}
int f4type(const FIELD4* f) {
    return f ? f->def->type : 0;
}
unsigned long f4len(const FIELD4* f) {
    return f ? f->def->len : 0;
}
int f4decimals(const FIELD4* f) {
    return f ? f->def->dec : 0;
}

char* f4ptr(FIELD4* f) {
    if (!f) return nullptr;
    // Writing through this pointer does not mark the row as changed; a caller that does so has to
    // call d4changed(d, 1), or the next move drops the bytes.
    return FieldBytes(f);
}

const char* f4str(FIELD4* f) {
    if (!f) return "";
    if (f->def->type == 'M') return f4memoStr(f);
    // A date-time column's bytes are binary: its text is the stamp.
    if (f->def->type == 'T') return f4dateTime(f);
    // The column's full width, with its blanks. The text is kept in the column object, so the
    // pointer serves until the next call that fills it.
    f->text.assign(FieldBytes(f), f->def->len);
    return f->text.c_str();
}

double f4double(FIELD4* f) {
    if (!f) return 0.0;
    char t = f->def->type;
    // Character columns are read as numbers too; the other types give 0.
    if (t != 'N' && t != 'F' && t != 'C') return 0.0;
    return ParseNumber(FieldBytes(f), f->def->len, nullptr);
}

long f4long(FIELD4* f) {
    if (!f) return 0;
    const char t = f->def->type;
    if (t != 'N' && t != 'F' && t != 'C') return 0;
    // The usual whole numbers skip the double.
    const char* p = FieldBytes(f);
    const size_t n = f->def->len;
    if (long whole = 0; ParsePlainWhole(p, n, &whole)) return whole;
    double v = ParseNumber(p, n, nullptr);
    // Converting a double outside the range of long is undefined, so large values are replaced by
    // the nearest limit first. What remains is cut towards zero: 12.9 gives 12.
    if (v >= 9.2e18) return 9223372036854775807L;
    if (v <= -9.2e18) return -9223372036854775807L - 1;
    return static_cast<long>(v);
}

int f4int(FIELD4* f) {
    long v = f4long(f);
    // Values beyond the range of int stop at its limits: 3000000000 gives 2147483647.
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

int f4true(FIELD4* f) {
    if (!f) return 0;
    char c = FieldBytes(f)[0];
    return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
}

int f4null(FIELD4* f) {
    if (!f) return 1;
    const char* p = FieldBytes(f);
    switch (f->def->type) {
        // Empty are eight blanks and a day number of 0, whatever the time part says.
        case 'T': return (AllBlank(p, 8) || Le32(p) == 0) ? 1 : 0;
        case 'D':
        case 'N':
        // A column that holds "0" is not empty; just blanks count.
        case 'F': return AllBlank(p, f->def->len) ? 1 : 0;
        case 'L': return (p[0] == '?' || p[0] == ' ') ? 1 : 0;
        case 'M': {
            bool bad = false;
            return MemoRef(f->data, *f->def, f->data->cursor.buf.data(), &bad) == 0 ? 1 : 0;
        }
        default: return 0;
    }
}

int f4dateTimeParts(FIELD4* f, int* year, int* month, int* day, long* secondsOfDay) {
    if (!f || f->def->type != 'T' || f4null(f)) return 0;
    const char* p = FieldBytes(f);
    // The row keeps a day number and the milliseconds of that day. A time part of 40953000 gives
    // 40953 seconds, which is 11:22:33; the remainder keeps odd values within one day.
    CivilFromJulian(Le32(p), year, month, day);
    *secondsOfDay = long((Le32(p + 4) % 86400000u) / 1000);
    return 1;
}

const char* f4dateTime(FIELD4* f) {
    if (!f) return "";
    // An empty column, or one of another type, gives 16 blanks, so the result has the same length
    // in all cases but a null column.
    if (f->def->type != 'T' || f4null(f)) {
        f->text.assign(16, ' ');
        return f->text.c_str();
    }
    const char* p = FieldBytes(f);
    char out[17];
    DayMsToStamp(Le32(p), Le32(p + 4), out);
    f->text.assign(out, 16);
    return f->text.c_str();
}

int f4assignN(FIELD4* f, const char* bytes, unsigned len) {
    if (!WritableField(f)) return f ? f->data->ctx->code->errorCode : kErrParameter;
    if (!bytes) len = 0;
    switch (f->def->type) {
        case 'M': return f4memoAssignN(f, bytes, len);
        case 'N':
        case 'F': {
            std::string t(bytes ? bytes : "", len);
            bool blank = true;
            // Blank input empties the column instead of storing 0, so that f4null can still tell
            // the two apart. An empty text is blank too.
            for (char c : t) blank = blank && (c == ' ' || c == 0);
            if (blank) return StoreText(f, "", 0);
            char* end = nullptr;
            double v = strtod(t.c_str(), &end);
            while (end && *end == ' ') ++end;
            // After the number just blanks may follow: "12abc" is refused and leaves the column as
            // it was. Forms with an exponent are accepted, and "1e3" is stored as 1000.
            if (!end || *end != 0)
                return SetError(f->data, kErrValue, "not a number for column " + f->def->name);
            return StoreNumber(f, v);
        }
        case 'T': {
            // Copied because the bytes need not end with a zero, which f4assignDateTime relies on.
            std::string t(bytes ? bytes : "", len);
            return f4assignDateTime(f, t.c_str());
        }
        // The remaining types are stored as plain text, with no test whether it suits the column.
        default: return StoreText(f, bytes ? bytes : "", len);
    }
}

int f4assign(FIELD4* f, const char* text) {
    return f4assignN(f, text, text ? static_cast<unsigned>(strnlen(text, 0x7FFFFFFF)) : 0);
}

int f4assignChar(FIELD4* f, int ch) {
    char c = static_cast<char>(ch);
    return f4assignN(f, &c, 1);
}

int f4assignLong(FIELD4* f, long value) {
    if (!WritableField(f)) return f ? f->data->ctx->code->errorCode : kErrParameter;
    // For the other types the number goes in as its decimal text, by the rules of that type.
    if (f->def->type != 'N' && f->def->type != 'F') {
        char tmp[32];
        int n = snprintf(tmp, sizeof tmp, "%ld", value);
        return f4assignN(f, tmp, static_cast<unsigned>(n));
    }
    // Without decimals the long is printed directly; going through a double would change values
    // beyond 2^53.
    if (f->def->dec == 0) {
        std::string tmp(size_t(f->def->len) + 32, '\0');
        int n = snprintf(tmp.data(), tmp.size(), "%*ld", int(f->def->len), value);
        if (n < 0 || size_t(n) > f->def->len) {
            return SetError(f->data, kErrValue, "the value does not fit column " + f->def->name);
        }
        memcpy(FieldBytes(f), tmp.data(), f->def->len);
        f->data->cursor.changed = true;
        return 0;
    }
    return StoreNumber(f, static_cast<double>(value));
}

int f4assignInt(FIELD4* f, int value) {
    return f4assignLong(f, value);
}

int f4assignDouble(FIELD4* f, double value) {
    if (!WritableField(f)) return f ? f->data->ctx->code->errorCode : kErrParameter;
    // Stricter than f4assignLong, which also writes into columns that are not numeric.
    if (f->def->type != 'N' && f->def->type != 'F') {
        return SetError(f->data, kErrValue, "column " + f->def->name + " is not numeric");
    }
    return StoreNumber(f, value);
}

int f4assignDateTime(FIELD4* f, const char* stamp) {
    if (!WritableField(f)) return f ? f->data->ctx->code->errorCode : kErrParameter;
    if (f->def->type != 'T')
        return SetError(f->data, kErrValue, "column " + f->def->name + " is not a date-time");
    char* p = FieldBytes(f);
    // At most 16 characters are looked at; anything after them is ignored.
    size_t n = stamp ? strnlen(stamp, 16) : 0;
    if (n == 0 || AllBlank(stamp, n)) {
        memset(p, 0, 8);
        f->data->cursor.changed = true;
        return 0;
    }
    uint32_t day = 0, ms = 0;
    // The length is tested first, so that StampToDayMs does not get a shorter text. An invalid
    // stamp leaves the column unchanged.
    if (n < 16 || !StampToDayMs(stamp, &day, &ms)) {
        return SetError(f->data, kErrValue, "invalid date-time stamp for column " + f->def->name);
    }
    PutLe32(p, day);
    PutLe32(p + 4, ms);
    f->data->cursor.changed = true;
    return 0;
}

int f4assignNotNull(FIELD4* f) {
    return f ? 0 : kErrParameter;
}

unsigned long f4memoLen(FIELD4* f) {
    if (!f || f->def->type != 'M') return 0;
    // A failed read gives 0, like an empty memo; the error code tells them apart.
    if (LoadMemo(f) != 0) return 0;
    return f->memo.size();
}

const char* f4memoPtr(FIELD4* f) {
    if (!f || f->def->type != 'M') return "";
    if (LoadMemo(f) != 0) return "";
    // The text may contain zero bytes, so its real length comes from f4memoLen. The pointer serves
    // until the memo is assigned again or the cursor moves.
    return f->memo.c_str();
}

const char* f4memoStr(FIELD4* f) {
    return f4memoPtr(f);
}

int f4memoAssignN(FIELD4* f, const char* bytes, unsigned len) {
    if (!WritableField(f)) return f ? f->data->ctx->code->errorCode : kErrParameter;
    // Other columns go to f4assignN, which in turn sends memo columns here; the type tests on both
    // sides keep the two from calling each other endlessly.
    if (f->def->type != 'M') return f4assignN(f, bytes, len);
    if (f->data->memoFd < 0) return SetError(f->data, kErrMemo, "the table has no memo file");
    // The text stays in memory. It is written to new blocks by WriteAssignedMemos when the row is
    // stored, and until then the row image keeps the old reference.
    f->memo.assign(bytes ? bytes : "", bytes ? len : 0);
    f->memoState = 2;
    f->data->cursor.changed = true;
    return 0;
}

int f4memoAssign(FIELD4* f, const char* text) {
    // The text ends at its first zero byte; for a memo that contains such bytes f4memoAssignN
    // takes the length.
    return f4memoAssignN(f, text, text ? static_cast<unsigned>(strnlen(text, 0x7FFFFFFF)) : 0);
}
