// Context, log and transactions, and the file-level operations (open, create,
// close, flush, pack, memo compress, index files).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

constexpr uint64_t kCheckpointLogSize = 64ull << 20;
constexpr uint64_t kLogReserveStep = 4ull << 20;

std::string errnoText() {
    return strerror(errno);
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

// One operation of a unit: kind, table, generation, position, length, bytes.
void encodeOp(std::string* p, uint8_t kind, const Data4* d, uint32_t position, const std::string& bytes) {
    char h[17];
    h[0] = static_cast<char>(kind);
    putLe32(h + 1, d->logId);
    putLe32(h + 5, d->hdr.generation);
    putLe32(h + 9, position);
    size_t n = 13;
    if (kind == kOpRecord) {
        h[n++] = char(bytes.size() & 0xFF);
        h[n++] = char(bytes.size() >> 8);
    } else {
        putLe32(h + n, static_cast<uint32_t>(bytes.size()));
        n += 4;
    }
    p->append(h, n);
    p->append(bytes);
}

// Gives the table its id in the current log, declaring it first.
void declareTable(ContextState* s, Data4* d) {
    if (d->logId != 0) return;
    d->logId = s->nextLogId++;
    std::string rel = std::filesystem::path(d->absPath).lexically_relative(s->logBase).string();
    if (rel.empty()) rel = d->absPath;
    std::string p;
    p.push_back(static_cast<char>(kLogDeclare));
    char id[4];
    putLe32(id, d->logId);
    p.append(id, 4);
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(rel.size(), 65535));
    p.push_back(char(n & 0xFF));
    p.push_back(char(n >> 8));
    p.append(rel, 0, n);
    appendLogRecord(&s->logBuf, s->logSalt, p);
}

// A unit record from its encoded operations.
void appendUnit(ContextState* s, uint32_t count, const std::string& ops) {
    std::string p;
    p.push_back(static_cast<char>(kLogUnit));
    char n[4];
    putLe32(n, count);
    p.append(n, 4);
    p.append(ops);
    appendLogRecord(&s->logBuf, s->logSalt, p);
}
}  // namespace

int logChange(Data4* d, uint8_t kind, uint32_t position, const std::string& bytes) {
    if (int rc = markOpen(d); rc != 0) return rc;
    ContextState* s = d->ctx;
    if (s->logFd < 0) return 0;
    declareTable(s, d);
    std::string op;
    encodeOp(&op, kind, d, position, bytes);
    appendUnit(s, 1, op);
    if (s->logBuf.size() >= (1u << 20)) return logWriteBuffer(s);
    return 0;
}

int logWriteBuffer(ContextState* s) {
    if (s->logFd < 0 || s->logBuf.empty()) return 0;
    uint64_t need = s->logFileSize + s->logBuf.size();
    if (need > s->logReserved) {
        // The file grows in zero-filled steps: a commit then syncs data that overwrites
        // zeros, not a file that keeps growing. A zero length ends the records.
        static const std::string zeros(1u << 20, '\0');
        uint64_t end = (need + kLogReserveStep + zeros.size() - 1) / zeros.size() * zeros.size();
        for (uint64_t at = s->logReserved; at < end; at += zeros.size()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - at));
            if (!writeAt(s->logFd, zeros.data(), n, at)) break;
            s->logReserved = at + n;
        }
    }
    if (!writeAt(s->logFd, s->logBuf.data(), s->logBuf.size(), s->logFileSize)) {
        std::string why = errnoText();
        // A torn record would hide every later one: cut the log back.
        if (ftruncate(s->logFd, static_cast<off_t>(s->logFileSize)) != 0) {
            why += "; the log could not be cut back";
        }
        s->logReserved = s->logFileSize;
        return setError(s, kErrLog, "cannot write the transaction log: " + why);
    }
    s->logFileSize += s->logBuf.size();
    s->logBuf.clear();
    s->logUnsynced = true;
    return 0;
}

int logSync(ContextState* s) {
    if (s->logFd < 0) return 0;
    if (int rc = logWriteBuffer(s); rc != 0) return rc;
    if (!s->logUnsynced) return 0;
    if (!syncFile(s->logFd)) return setError(s, kErrLog, "cannot sync the transaction log: " + errnoText());
    s->logUnsynced = false;
    return 0;
}

namespace {

// Everything is in the data files and synced: the log can start again empty.
int checkpoint(ContextState* s) {
    if (s->logFd < 0 || s->inTxn) return 0;
    if (int rc = logSync(s); rc != 0) return rc;
    for (auto& t : s->tables) {
        if (!t->writable || !t->modified) continue;
        if (int rc = writePending(t.get()); rc != 0) return rc;
        if (int rc = syncData(t.get()); rc != 0) return rc;
    }
    // Committed work that a data file did not take lives only in the log.
    if (s->keepLog) return 0;
    if (ftruncate(s->logFd, static_cast<off_t>(kLogHeaderSize)) != 0) {
        return setError(s, kErrLog, "cannot reset the transaction log: " + errnoText());
    }
    // From here the records start again after the header, synced or not: a gap of
    // zeros would end the log for the repair.
    s->logFileSize = s->logReserved = kLogHeaderSize;
    s->logBuf.clear();
    s->nextLogId = 1;
    for (auto& t : s->tables) t->logId = 0;
    s->logUnsynced = !syncFile(s->logFd);
    if (s->logUnsynced) return setError(s, kErrLog, "cannot sync the transaction log: " + errnoText());
    return 0;
}

}  // namespace

int logCheckpointIfLarge(ContextState* s) {
    if (s->logFd < 0 || s->inTxn || s->logFileSize + s->logBuf.size() <= kCheckpointLogSize) return 0;
    return checkpoint(s);
}

namespace {

ContextState* stateOf(CODE4* c) {
    if (!c) return nullptr;
    return c->state.get();
}

void rollbackAll(ContextState* s) {
    if (!s->inTxn) return;
    for (auto& t : s->tables) {
        Data4* d = t.get();
        d->changed = false;
        d->appending = false;
        resetMemos(d);
    }
    for (Data4* d : s->txnTables) {
        // Entries of the transaction's images go first, then the stored images come back.
        for (auto& [n, img] : d->overlay) reindex(d, n, &img, nullptr);
        std::map<uint32_t, std::string> changedRows;
        changedRows.swap(d->overlay);
        d->count = d->txnCount;
        for (auto& [n, img] : changedRows) {
            if (n > d->count) continue;
            std::string base;
            if (storedRow(d, n, &base)) reindex(d, n, nullptr, &base);
        }
        d->memoNext = d->txnMemoNext;
        d->memoOverlay.clear();
        d->inTxnList = false;
    }
    s->txnTables.clear();
    s->inTxn = false;
    for (auto& t : s->tables) {
        Data4* d = t.get();
        sharedUnlock(d);
        if (d->recno >= 1 && d->recno <= d->count && !d->eof) {
            loadRow(d, d->recno);
        } else if (d->recno != 0) {
            setEof(d);
        }
    }
}

int openFlags(ContextState* s, int mode, bool* writable) {
    bool ro = s->code->readOnly != 0;
    *writable = !ro;
    if (!ro) return O_RDWR;
    // Exclusive locks need a descriptor open for writing; nothing is written through it.
    return (mode == kAccessDenyWrite || mode == kAccessDenyAll) ? O_RDWR : O_RDONLY;
}

int takeLocks(Data4* d, int fd, int mode, bool fdWritable) {
    bool exclusiveOpen = mode == kAccessDenyAll && fdWritable;
    bool exclusiveWrite = mode == kAccessDenyWrite && fdWritable;
    if (!lockByte(fd, kLockOpenByte, exclusiveOpen)) {
        return setError(d, kErrInUse, "the table is in use by another process");
    }
    if (d->writable || exclusiveWrite) {
        if (!lockByte(fd, kLockWriteByte, exclusiveWrite)) {
            return setError(d, kErrInUse, "the table is in use by another process");
        }
    }
    return 0;
}

void closeFiles(Data4* d) {
    if (d->fd >= 0) close(d->fd);
    if (d->memoFd >= 0) close(d->memoFd);
    d->fd = d->memoFd = -1;
}

// Opens and checks the files of a table; the handle is registered only on success.
DATA4* openTable(ContextState* s, const std::string& path, int mode) {
    auto d = std::make_unique<Data4>();
    d->ctx = s;
    d->path = path;
    d->absPath = absolutePath(path);
    int flags = openFlags(s, mode, &d->writable);
    std::string why;
    int packState = resolvePack(path, d->writable, &why);
    if (packState < 0) {
        setError(d.get(), packState, why);
        return nullptr;
    }
    if (packState == 1) {
        setError(d.get(), kErrDamaged, "an interrupted pack must be completed by the repair");
        return nullptr;
    }
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 && flags == O_RDWR && !d->writable && (errno == EACCES || errno == EROFS)) {
        flags = O_RDONLY;
        fd = open(path.c_str(), flags | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ENOENT) {
            setError(d.get(), kErrFileNotFound, "the data file does not exist");
        } else {
            setError(d.get(), kErrOpen, "cannot open the data file: " + errnoText());
        }
        return nullptr;
    }
    d->fd = fd;
    d->accessMode = mode;
    d->shared = d->writable && mode == kAccessShared;
    d->noCache = mode == kAccessShared;
    if (int rc = takeLocks(d.get(), fd, mode, flags == O_RDWR); rc != 0) {
        closeFiles(d.get());
        return nullptr;
    }
    uint64_t size = fileSize(fd);
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, 32)), '\0');
    if (!head.empty() && !readAt(fd, head.data(), head.size(), 0)) head.clear();
    if (head.size() == 32) {
        size_t hl = static_cast<uint8_t>(head[8]) | static_cast<uint8_t>(head[9]) << 8;
        head.resize(static_cast<size_t>(std::min<uint64_t>(size, hl)));
        if (head.size() > 32 && !readAt(fd, head.data() + 32, head.size() - 32, 32)) head.resize(32);
    }
    if (int rc = parseHeader(head, &d->hdr, &why); rc != 0) {
        setError(d.get(), rc, "not a valid data file: " + why);
        closeFiles(d.get());
        return nullptr;
    }
    if (d->hdr.openFlag != 0 && damagedOpenMark(fd, flags == O_RDWR, path)) {
        setError(d.get(), kErrDamaged,
                 "the table was open for writing when its process ended; repair it from the transaction log");
        closeFiles(d.get());
        return nullptr;
    }
    // Another writer of a shared table writes its rows before the count: the size
    // taken after the header covers the count read.
    size = fileSize(fd);
    if (uint64_t(d->hdr.headerLen) + uint64_t(d->hdr.count) * d->hdr.recordLen > size) {
        setError(d.get(), kErrDamaged, "the data file is shorter than its row count (truncated)");
        closeFiles(d.get());
        return nullptr;
    }
    for (const auto& f : d->hdr.fields) {
        if (f.type == 'M') d->hasMemo = true;
    }
    if (d->hasMemo) {
        d->memoPath = withExtension(path, ".FPT");
        int mfd = open(d->memoPath.c_str(), flags | O_CLOEXEC);
        if (mfd < 0) {
            if (errno == ENOENT) {
                setError(d.get(), kErrFileNotFound, "the memo file does not exist");
            } else {
                setError(d.get(), kErrOpen, "cannot open the memo file: " + errnoText());
            }
            closeFiles(d.get());
            return nullptr;
        }
        d->memoFd = mfd;
        char mh[16];
        uint64_t msize = fileSize(mfd);
        if (msize < kMemoHeaderSize || !readAt(mfd, mh, 16, 0)) {
            setError(d.get(), kErrFormat, "not a valid memo file: the header is missing");
            closeFiles(d.get());
            return nullptr;
        }
        uint32_t bs = be16(mh + 6);
        uint32_t next = be32(mh);
        if (bs == 0 || uint64_t(next) * bs < kMemoHeaderSize) {
            setError(d.get(), kErrFormat, "not a valid memo file: bad block size or next free block");
            closeFiles(d.get());
            return nullptr;
        }
        d->memoBlockSize = bs;
        uint64_t used = (msize + bs - 1) / bs;
        d->memoFileNext = next;
        d->memoNext =
            static_cast<uint32_t>(std::max<uint64_t>(next, std::min<uint64_t>(used, 0xFFFFFFFFull)));
    }
    d->count = d->fileRows = d->headerRows = d->hdr.count;
    for (size_t i = 0; i < d->hdr.fields.size(); ++i) {
        auto f = std::make_unique<Field4>();
        f->data = d.get();
        f->def = &d->hdr.fields[i];
        d->fieldObjs.push_back(std::move(f));
    }
    d->txnCount = d->count;
    d->txnMemoNext = d->memoNext;
    if (d->count > 0) {
        if (loadRow(d.get(), 1) != 0) {
            closeFiles(d.get());
            return nullptr;
        }
    } else {
        setEof(d.get());
    }
    DATA4* raw = d.get();
    s->tables.push_back(std::move(d));
    return raw;
}

void dropTable(ContextState* s, Data4* d) {
    auto it = std::find_if(s->tables.begin(), s->tables.end(), [d](auto& t) { return t.get() == d; });
    if (it != s->tables.end()) s->tables.erase(it);
}

int validateFields(const FIELD4INFO* fields, std::vector<FieldDef>* out, std::string* why) {
    if (!fields || !fields[0].name) {
        *why = "no columns given";
        return kErrFieldInfo;
    }
    uint32_t offset = 1;
    for (const FIELD4INFO* f = fields; f->name; ++f) {
        FieldDef def;
        def.name = f->name;
        def.type = static_cast<char>(std::toupper(f->type));
        def.len = f->len;
        def.dec = static_cast<uint8_t>(f->dec);
        if (!validName(def.name)) {
            *why = "invalid column name \"" + def.name + "\"";
            return kErrFieldInfo;
        }
        bool ok = f->nulls == 0;
        switch (def.type) {
            case 'C': ok = ok && def.len >= 1 && def.len <= 255 && f->dec == 0; break;
            case 'N':
            case 'F':
                ok = ok && def.len >= 1 && def.len <= 20 && f->dec <= 15 &&
                     (f->dec == 0 || f->dec + 2u <= def.len);
                break;
            case 'L': ok = ok && def.len == 1 && f->dec == 0; break;
            case 'T': ok = ok && def.len == 8 && f->dec == 0; break;
            case 'M': ok = ok && (def.len == 4 || def.len == 10) && f->dec == 0; break;
            default: ok = false;
        }
        if (!ok) {
            *why = "invalid type, width or decimals for column " + def.name;
            return kErrFieldInfo;
        }
        for (const auto& o : *out) {
            if (strcasecmp(o.name.c_str(), def.name.c_str()) == 0) {
                *why = "column " + def.name + " is declared twice";
                return kErrFieldInfo;
            }
        }
        def.offset = offset;
        offset += def.len;
        if (offset > 65535 || out->size() >= 1000) {
            *why = "the row is too long";
            return kErrFieldInfo;
        }
        out->push_back(std::move(def));
    }
    return 0;
}

int validateTags(const TableHeader& h, const TAG4INFO* tags, std::vector<TagDef>* out, std::string* why) {
    for (const TAG4INFO* t = tags; t && t->name; ++t) {
        TagDef def;
        def.name = t->name;
        def.expr = t->expression ? t->expression : "";
        def.unique = t->unique != 0;
        if (!validName(def.name)) {
            *why = "invalid tag name \"" + def.name + "\"";
            return kErrTagInfo;
        }
        if ((t->filter && t->filter[0]) || t->descending != 0) {
            *why = "tag " + def.name + ": filters and descending order are not supported";
            return kErrTagInfo;
        }
        bool found = false;
        for (const auto& f : h.fields) {
            if (strcasecmp(f.name.c_str(), def.expr.c_str()) == 0 && f.type != 'M') found = true;
        }
        if (!found) {
            *why = "tag " + def.name + ": the key must be the name of one column that is not a memo";
            return kErrTagInfo;
        }
        for (const auto& o : *out) {
            if (strcasecmp(o.name.c_str(), def.name.c_str()) == 0) {
                *why = "tag " + def.name + " is declared twice";
                return kErrTagInfo;
            }
        }
        out->push_back(std::move(def));
        if (out->size() > size_t(kMaxTags)) {
            *why = "more than 16 tags";
            return kErrTagInfo;
        }
    }
    return 0;
}

// Builds the tags from the rows; the table's index is open from then on.
INDEX4* openIndex(Data4* d, const std::vector<TagDef>& defs) {
    d->tags.clear();
    d->selected = nullptr;
    for (const auto& def : defs) {
        auto t = std::make_unique<Tag4>();
        t->data = d;
        t->def = def;
        for (size_t i = 0; i < d->hdr.fields.size(); ++i) {
            if (strcasecmp(d->hdr.fields[i].name.c_str(), def.expr.c_str()) == 0 &&
                d->hdr.fields[i].type != 'M') {
                t->field = static_cast<int>(i);
            }
        }
        if (t->field < 0) {
            d->tags.clear();
            setError(d, kErrTagInfo, "tag " + def.name + " names no column of the table");
            return nullptr;
        }
        d->tags.push_back(std::move(t));
    }
    if (buildTags(d) != 0) return nullptr;
    d->index = std::make_unique<Index4>();
    d->index->data = d;
    return d->index.get();
}

int writeIndexFile(Data4* d, const std::string& path, const std::vector<TagDef>& tags) {
    std::string bytes = encodeIndexFile(tags, d->hdr.generation);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return setError(d, kErrCreate, "cannot create the index file: " + errnoText());
    bool ok = writeAt(fd, bytes.data(), bytes.size(), 0) && syncFile(fd);
    close(fd);
    if (!ok) return setError(d, kErrWrite, "cannot write the index file: " + errnoText());
    return 0;
}

int writeTagArea(Data4* d, const std::vector<TagDef>& tags) {
    if (!d->hdr.hasTagArea) return 0;
    std::string area = encodeTagArea(tags);
    if (!writeAt(d->fd, area.data(), area.size(), d->hdr.tagAreaOffset) || !syncFile(d->fd)) {
        return setError(d, kErrWrite, "cannot write the tag definitions: " + errnoText());
    }
    d->cache.clear();
    d->hdr.tags = tags;
    d->hdr.tagAreaValid = true;
    return 0;
}

int rewriteFiles(Data4* d, bool pack, bool compressMemo);

// Rewrites the table without deleted rows (pack) and/or the memo file without unused
// blocks. The new files carry a new generation, so log records of the old row
// numbering are never replayed onto them.
int rewriteTable(Data4* d, bool pack, bool compressMemo) {
    ContextState* s = d->ctx;
    if (!d->writable) return setError(d, kErrReadOnly, "the table is open for reading only");
    if (s->inTxn) return setError(d, kErrTransaction, "not allowed inside a transaction");
    // Rows renumbered under a new generation would make the log's work unreplayable.
    if (d->needsRepair)
        return setError(d, kErrWrite, "committed changes are only in the log: repair the table first");
    // Another writer would go on writing into the replaced file: it must be alone
    // (readers keep reading the old file until they reopen).
    bool exclusiveWrite = d->accessMode == kAccessDenyWrite;
    if (!lockByte(d->fd, kLockWriteByte, true)) {
        return setError(d, kErrInUse, "another process writes the table: it cannot be rewritten now");
    }
    int rc = rewriteFiles(d, pack, compressMemo);
    if (rc != 0) lockByte(d->fd, kLockWriteByte, exclusiveWrite);
    return rc;
}

int rewriteFiles(Data4* d, bool pack, bool compressMemo) {
    ContextState* s = d->ctx;
    if (int rc = prepareMove(d); rc != 0) return rc;
    if (int rc = writePending(d); rc != 0) return rc;
    if (int rc = logSync(s); rc != 0) return rc;
    if (int rc = markOpen(d); rc != 0) return rc;
    compressMemo = compressMemo && d->memoFd >= 0;
    uint32_t gen = d->hdr.generation + 1;
    std::string tmp = packTemp(d->path);
    std::string memoTmp = compressMemo ? packTemp(d->memoPath) : std::string();
    std::string header(d->hdr.headerLen, '\0');
    if (!readAt(d->fd, header.data(), header.size(), 0))
        return setError(d, kErrRead, "cannot read the header");
    int nfd = open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (nfd < 0) return setError(d, kErrCreate, "cannot create " + tmp + ": " + errnoText());
    int mfd = -1;
    auto fail = [&](int code, const std::string& text) {
        close(nfd);
        unlink(tmp.c_str());
        if (mfd >= 0) {
            close(mfd);
            unlink(memoTmp.c_str());
        }
        return setError(d, code, text);
    };
    uint32_t memoNext = kMemoHeaderSize / d->memoBlockSize + (kMemoHeaderSize % d->memoBlockSize ? 1 : 0);
    if (compressMemo) {
        mfd = open(memoTmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (mfd < 0) return fail(kErrCreate, "cannot create " + memoTmp + ": " + errnoText());
    }
    std::string out;
    std::string row;
    std::string memo;
    uint64_t memoOff = uint64_t(memoNext) * d->memoBlockSize;
    uint32_t kept = 0;
    uint64_t dataOff = d->hdr.headerLen;
    for (uint32_t n = 1; n <= d->count; ++n) {
        if (!storedRow(d, n, &row)) return fail(kErrRead, "cannot read row " + std::to_string(n));
        if (pack && row[0] == '*') continue;
        if (compressMemo) {
            for (const auto& f : d->hdr.fields) {
                if (f.type != 'M') continue;
                bool bad = false;
                uint32_t block = memoRef(d, f, row.data(), &bad);
                if (bad || readMemo(d, block, &memo) != 0)
                    return fail(kErrMemo, "a memo of row " + std::to_string(n) + " is damaged");
                if (memo.empty()) {
                    setMemoRef(f, row.data(), 0);
                    continue;
                }
                std::string b = memoBlocks(memo, d->memoBlockSize);
                if (!writeAt(mfd, b.data(), b.size(), memoOff))
                    return fail(kErrWrite, "cannot write the memo file: " + errnoText());
                setMemoRef(f, row.data(), memoNext);
                memoNext += static_cast<uint32_t>(b.size() / d->memoBlockSize);
                memoOff += b.size();
            }
        }
        out += row;
        ++kept;
        if (out.size() >= (1u << 20)) {
            if (!writeAt(nfd, out.data(), out.size(), dataOff))
                return fail(kErrWrite, "cannot write " + tmp + ": " + errnoText());
            dataOff += out.size();
            out.clear();
        }
    }
    out.push_back(0x1A);
    if (!writeAt(nfd, out.data(), out.size(), dataOff))
        return fail(kErrWrite, "cannot write " + tmp + ": " + errnoText());
    putLe32(&header[4], kept);
    header[kHeaderOpenFlag] = 1;
    putLe32(&header[kHeaderGeneration], gen);
    putLe32(&header[kHeaderMarkLog], s->markSalt());
    if (!writeAt(nfd, header.data(), header.size(), 0) || !syncFile(nfd)) {
        return fail(kErrWrite, "cannot write " + tmp + ": " + errnoText());
    }
    if (compressMemo) {
        std::string mh(kMemoHeaderSize, '\0');
        putBe32(&mh[0], memoNext);
        putBe16(&mh[6], static_cast<uint16_t>(d->memoBlockSize));
        putLe32(&mh[kMemoGeneration], gen);
        if (!writeAt(mfd, mh.data(), mh.size(), 0) || !syncFile(mfd)) {
            return fail(kErrWrite, "cannot write " + memoTmp + ": " + errnoText());
        }
    }
    // The new file is locked before it takes the old one's name, so no other process
    // can slip in between.
    if (takeLocks(d, nfd, d->accessMode, true) != 0 || !lockByte(nfd, kLockMarkByte, false)) {
        return fail(kErrInUse, "cannot lock the packed table");
    }
    if (compressMemo && rename(memoTmp.c_str(), d->memoPath.c_str()) != 0) {
        return fail(kErrWrite, "cannot replace the memo file: " + errnoText());
    }
    if (rename(tmp.c_str(), d->path.c_str()) != 0) {
        // The memo file has been replaced already: the repair completes the rename.
        close(nfd);
        if (mfd >= 0) close(mfd);
        return setError(d, kErrWrite, "cannot replace the data file: " + errnoText());
    }
    syncFolderOf(d->path);
    close(d->fd);
    d->fd = nfd;
    if (compressMemo) {
        close(d->memoFd);
        d->memoFd = mfd;
        d->memoNext = d->memoFileNext = d->txnMemoNext = memoNext;
    }
    d->hdr.generation = gen;
    d->hdr.count = kept;
    d->count = d->fileRows = d->headerRows = d->txnCount = kept;
    d->appendBuf.clear();
    d->cache.clear();
    d->logId = 0;  // the new generation is declared again with its next record
    if (int rc = buildTags(d); rc != 0) return rc;
    if (d->count > 0) return loadRow(d, 1);
    setEof(d);
    return 0;
}

int closeTable(Data4* d) {
    ContextState* s = d->ctx;
    int rc = 0;
    // A pending change of the current row would join the transaction: closing a table
    // that the transaction changed undoes the whole transaction instead of a part.
    if (s->inTxn && d->writable) prepareMove(d);
    if (s->inTxn && d->inTxnList) {
        rollbackAll(s);
        rc = setError(d, kErrTransaction, "closed inside a transaction: the transaction was rolled back");
    }
    if (d->writable) {
        int r = prepareMove(d);
        if (r == 0) r = writePending(d);
        if (r == 0 && d->modified) r = logSync(s);
        if (r == 0 && d->openMarked) r = syncData(d);
        if (r == 0 && d->needsRepair) {
            r = setError(d, kErrWrite, "committed changes are only in the log: the table needs the repair");
        }
        if (r == 0) r = clearOpenMark(d);
        if (rc == 0) rc = r;
    }
    closeFiles(d);
    if (s->inTxn) {
        auto& v = s->txnTables;
        v.erase(std::remove(v.begin(), v.end(), d), v.end());
    }
    dropTable(s, d);
    return rc;
}

void closeLog(ContextState* s) {
    if (s->logFd < 0) return;
    logSync(s);
    // The zeros reserved past the records go with the run.
    if (s->logReserved > s->logFileSize && ftruncate(s->logFd, static_cast<off_t>(s->logFileSize)) == 0) {
        syncFile(s->logFd);
    }
    close(s->logFd);
    s->logFd = -1;
    s->logBuf.clear();
    for (auto& t : s->tables) t->logId = 0;
}

}  // namespace

}  // namespace ax::platform::xbase

using namespace ax::platform::xbase;

Code4::Code4() = default;
Code4::~Code4() {
    code4initUndo(this);
}

// ---- Context ----

int code4initLow(CODE4* c, const char*, long version, long, int) {
    if (!c) return kErrParameter;
    if (version != kInterfaceVersion) {
        c->errorCode = kErrParameter;
        return kErrParameter;
    }
    if (c->state) code4initUndo(c);
    c->state = std::make_unique<ContextState>();
    c->state->code = c;
    c->errorCode = 0;
    return 0;
}

int code4initUndo(CODE4* c) {
    if (!c) return kErrParameter;
    if (!c->state) return 0;
    int rc = code4close(c);
    closeLog(c->state.get());
    c->state.reset();
    return rc;
}

int code4close(CODE4* c) {
    ContextState* s = stateOf(c);
    if (!s) return kErrParameter;
    rollbackAll(s);
    int rc = 0;
    while (!s->tables.empty()) {
        int r = closeTable(s->tables.back().get());
        if (rc == 0) rc = r;
    }
    return rc;
}

int code4flush(CODE4* c) {
    ContextState* s = stateOf(c);
    if (!s) return kErrParameter;
    if (s->inTxn) {
        for (auto& t : s->tables) {
            if (int rc = flushCurrent(t.get()); rc != 0) return rc;
        }
        return 0;
    }
    for (auto& t : s->tables) {
        if (!t->writable) continue;
        if (int rc = flushCurrent(t.get()); rc != 0) return rc;
        if (int rc = writePending(t.get()); rc != 0) return rc;
    }
    if (s->logFd >= 0) return checkpoint(s);
    for (auto& t : s->tables) {
        if (t->writable && t->modified) {
            if (int rc = syncData(t.get()); rc != 0) return rc;
        }
    }
    return 0;
}

int error4set(CODE4* c, int newCode) {
    if (!c) return 0;
    int was = c->errorCode;
    c->errorCode = newCode;
    if (c->state && newCode == 0) c->state->errorText.clear();
    return was;
}

int error4code(const CODE4* c) {
    return c ? c->errorCode : kErrParameter;
}

const char* error4text(const CODE4* c) {
    if (!c || !c->state) return "";
    return c->state->errorText.c_str();
}

// ---- Log and transactions ----

int code4logCreate(CODE4* c, const char* path, const char*) {
    ContextState* s = stateOf(c);
    if (!s || !path || !*path) return kErrParameter;
    if (c->readOnly) return setError(s, kErrReadOnly, "a read-only context keeps no log");
    if (s->inTxn) return setError(s, kErrTransaction, "a transaction is active");
    if (s->keepLog)
        return setError(s, kErrLog, "committed changes are only in the current log: repair first");
    // Open tables go into their files before the old log goes.
    if (int rc = checkpoint(s); rc != 0) return rc;
    closeLog(s);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return setError(s, kErrCreate, std::string("cannot create the log ") + path + ": " + errnoText());
    if (!lockByte(fd, 0, true)) {
        close(fd);
        return setError(s, kErrInUse, std::string("the log ") + path + " is in use by another process");
    }
    uint32_t salt = randomU32();
    std::string h = logHeader(salt);
    if (ftruncate(fd, 0) != 0 || !writeAt(fd, h.data(), h.size(), 0) || !syncFile(fd)) {
        close(fd);
        return setError(s, kErrWrite, std::string("cannot write the log ") + path + ": " + errnoText());
    }
    syncFolderOf(path);
    s->logFd = fd;
    s->logSalt = salt;
    s->logFileSize = s->logReserved = h.size();
    s->logBuf.clear();
    s->logUnsynced = false;
    s->nextLogId = 1;
    std::filesystem::path abs(absolutePath(path));
    s->logBase = abs.parent_path().parent_path().string();
    // Tables marked for the old log are marked for the new one.
    for (auto& t : s->tables) {
        t->logId = 0;
        if (!t->openMarked) continue;
        t->openMarked = false;
        if (int rc = markOpen(t.get()); rc != 0) return rc;
    }
    return 0;
}

int code4tranStart(CODE4* c) {
    ContextState* s = stateOf(c);
    if (!s) return kErrParameter;
    if (s->logFd < 0) return setError(s, kErrTransaction, "transactions need a log (code4logCreate)");
    if (s->inTxn) return setError(s, kErrTransaction, "a transaction is already active");
    for (auto& t : s->tables) {
        if (int rc = flushCurrent(t.get()); rc != 0) return rc;
    }
    for (auto& t : s->tables) {
        t->txnCount = t->count;
        t->txnMemoNext = t->memoNext;
        t->inTxnList = false;
    }
    s->txnTables.clear();
    s->inTxn = true;
    return 0;
}

int code4tranCommit(CODE4* c) {
    ContextState* s = stateOf(c);
    if (!s) return kErrParameter;
    if (!s->inTxn) return setError(s, kErrTransaction, "no transaction is active");
    // A commit that fails leaves nothing of the transaction behind, in memory or in
    // the log, and no transaction active.
    auto fail = [s](int rc) {
        std::string text = s->errorText;
        rollbackAll(s);
        return setError(s, rc, text);
    };
    for (auto& t : s->tables) {
        if (int rc = flushCurrent(t.get()); rc != 0) return fail(rc);
    }
    std::string ops;
    uint32_t count = 0;
    for (Data4* d : s->txnTables) {
        if (int rc = markOpen(d); rc != 0) return fail(rc);
        declareTable(s, d);
        for (auto& [block, bytes] : d->memoOverlay) encodeOp(&ops, kOpMemo, d, block, bytes);
        for (auto& [n, img] : d->overlay) encodeOp(&ops, kOpRecord, d, n, img);
        count += static_cast<uint32_t>(d->memoOverlay.size() + d->overlay.size());
    }
    if (count > 0) {
        // Where the unit starts, in the file once the buffer before it is written.
        size_t unitInBuf = s->logBuf.size();
        uint64_t fileBefore = s->logFileSize;
        appendUnit(s, count, ops);
        if (int rc = logSync(s); rc != 0) {
            // Not durable: the unit must not reach the log later (a repair would replay
            // it), and the transaction is undone so that memory matches the files.
            if (s->logFileSize == fileBefore) {
                s->logBuf.resize(unitInBuf);
            } else {
                uint64_t cut = fileBefore + unitInBuf;
                if (ftruncate(s->logFd, static_cast<off_t>(cut)) == 0) {
                    s->logFileSize = s->logReserved = cut;
                }
            }
            return fail(rc);
        }
    }
    // Durable now; the data files follow. The work is committed even when a data
    // file cannot take it now: that table then keeps its open mark and the context
    // keeps its log, so that the repair replays the work.
    s->inTxn = false;
    for (Data4* d : s->txnTables) {
        bool applied = true;
        for (auto& [block, bytes] : d->memoOverlay) {
            if (!writeAt(d->memoFd, bytes.data(), bytes.size(), uint64_t(block) * d->memoBlockSize)) {
                setError(d, kErrWrite, "cannot write the memo file: " + errnoText());
                applied = false;
            }
        }
        d->memoOverlay.clear();
        // Rows in order: appended rows join the file after the stored ones.
        std::map<uint32_t, std::string> overlay;
        overlay.swap(d->overlay);
        for (auto& [n, img] : overlay) applied = applyRow(d, n, img) == 0 && applied;
        if (!applied) d->needsRepair = s->keepLog = true;
        d->txnCount = d->count;
        d->txnMemoNext = d->memoNext;
        d->inTxnList = false;
    }
    s->txnTables.clear();
    for (auto& t : s->tables) sharedUnlock(t.get());
    logCheckpointIfLarge(s);
    return 0;
}

int code4tranRollback(CODE4* c) {
    ContextState* s = stateOf(c);
    if (!s) return kErrParameter;
    rollbackAll(s);
    return 0;
}

int code4tranStatus(const CODE4* c) {
    return c && c->state && c->state->inTxn ? 1 : 0;
}

// ---- Files ----

DATA4* d4open(CODE4* c, const char* path) {
    ContextState* s = stateOf(c);
    if (!s || !path || !*path) {
        if (c) c->errorCode = kErrParameter;
        return nullptr;
    }
    int mode = c->accessMode == kAccessKeep ? kAccessShared : c->accessMode;
    DATA4* d = openTable(s, path, mode);
    if (d) c->errorCode = 0;
    return d;
}

DATA4* d4create(CODE4* c, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags) {
    ContextState* s = stateOf(c);
    if (!s || !path || !*path) {
        if (c) c->errorCode = kErrParameter;
        return nullptr;
    }
    if (c->readOnly) {
        setError(s, kErrReadOnly, "a read-only context cannot create tables");
        return nullptr;
    }
    std::vector<FieldDef> defs;
    std::string why;
    if (int rc = validateFields(fields, &defs, &why); rc != 0) {
        setError(s, rc, std::string(path) + ": " + why);
        return nullptr;
    }
    TableHeader h;
    h.fields = defs;
    std::vector<TagDef> tagDefs;
    if (int rc = validateTags(h, tags, &tagDefs, &why); rc != 0) {
        setError(s, rc, std::string(path) + ": " + why);
        return nullptr;
    }
    bool memo = false;
    for (const auto& f : defs) memo = memo || f.type == 'M';
    size_t headerLen = 32 + 32 * defs.size() + 1 + kTagAreaSize;
    if (headerLen > 65535) {
        setError(s, kErrFieldInfo, std::string(path) + ": too many columns");
        return nullptr;
    }
    uint32_t recordLen = defs.back().offset + defs.back().len;
    uint32_t gen = randomU32();
    std::string b(headerLen, '\0');
    b[0] = static_cast<char>(memo ? kVersionWithMemo : kVersionPlain);
    putChangeDate(&b[1]);
    b[8] = char(headerLen & 0xFF);
    b[9] = char(headerLen >> 8);
    b[10] = char(recordLen & 0xFF);
    b[11] = char(recordLen >> 8);
    putLe32(&b[kHeaderGeneration], gen);
    b[29] = static_cast<char>(kLanguageCp1252);
    for (size_t i = 0; i < defs.size(); ++i) {
        char* d = &b[32 + 32 * i];
        memcpy(d, defs[i].name.data(), defs[i].name.size());
        d[11] = defs[i].type;
        putLe32(d + 12, defs[i].offset);
        d[16] = static_cast<char>(defs[i].len);
        d[17] = static_cast<char>(defs[i].dec);
    }
    size_t term = 32 + 32 * defs.size();
    b[term] = 0x0D;
    std::string area = encodeTagArea(tagDefs);
    memcpy(&b[term + 1], area.data(), area.size());
    b.push_back(0x1A);
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(s, kErrCreate, std::string(path) + ": cannot create the data file: " + errnoText());
        return nullptr;
    }
    bool ok = writeAt(fd, b.data(), b.size(), 0) && syncFile(fd);
    close(fd);
    if (ok && memo) {
        std::string mh(kMemoHeaderSize, '\0');
        putBe32(&mh[0], kMemoHeaderSize / kMemoBlockSize);
        putBe16(&mh[6], static_cast<uint16_t>(kMemoBlockSize));
        putLe32(&mh[kMemoGeneration], gen);
        std::string memoPath = withExtension(path, ".FPT");
        int mfd = open(memoPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = mfd >= 0 && writeAt(mfd, mh.data(), mh.size(), 0) && syncFile(mfd);
        if (mfd >= 0) close(mfd);
    }
    if (!ok) {
        setError(s, kErrWrite, std::string(path) + ": cannot write the new table: " + errnoText());
        unlink(path);
        return nullptr;
    }
    syncFolderOf(path);
    int mode = c->accessMode == kAccessKeep ? kAccessShared : c->accessMode;
    DATA4* d = openTable(s, path, mode);
    if (!d) return nullptr;
    if (!tagDefs.empty()) {
        std::string indexPath = withExtension(path, ".AXI");
        if (writeIndexFile(d, indexPath, tagDefs) != 0 || !openIndex(d, tagDefs)) {
            closeTable(d);
            return nullptr;
        }
    }
    c->errorCode = 0;
    return d;
}

INDEX4* i4create(DATA4* d, const char* path, const TAG4INFO* tags) {
    if (!d || !path || !*path) return nullptr;
    if (!d->writable) {
        setError(d, kErrReadOnly, "the table is open for reading only");
        return nullptr;
    }
    if (d->index) {
        setError(d, kErrParameter, "the table already has an open index");
        return nullptr;
    }
    std::vector<TagDef> defs;
    std::string why;
    if (int rc = validateTags(d->hdr, tags, &defs, &why); rc != 0) {
        setError(d, rc, why);
        return nullptr;
    }
    if (writeTagArea(d, defs) != 0 || writeIndexFile(d, path, defs) != 0) return nullptr;
    return openIndex(d, defs);
}

INDEX4* i4open(DATA4* d, const char* path) {
    if (!d || !path || !*path) return nullptr;
    if (d->index) {
        setError(d, kErrParameter, "the table already has an open index");
        return nullptr;
    }
    std::vector<TagDef> fromIndex;
    std::string why;
    bool indexOk = false;
    bool indexMissing = false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        indexMissing = errno == ENOENT;
        if (!indexMissing) {
            setError(d, kErrOpen, std::string("cannot open the index file: ") + errnoText());
            return nullptr;
        }
    } else {
        std::string bytes;
        indexOk = readWholeFile(fd, &bytes, kIndexFileLimit) && parseIndexFile(bytes, &fromIndex, &why) == 0;
        close(fd);
    }
    std::vector<TagDef> defs;
    if (d->hdr.tagAreaValid) {
        defs = d->hdr.tags;  // the data file's own copy decides
    } else if (indexOk) {
        defs = fromIndex;
    } else if (indexMissing) {
        setError(d, kErrFileNotFound, "the index file does not exist");
        return nullptr;
    } else {
        setError(d, kErrFormat, "the index file is damaged and the data file holds no tag definitions");
        return nullptr;
    }
    if (d->writable) {
        bool same = indexOk && fromIndex.size() == defs.size();
        for (size_t i = 0; same && i < defs.size(); ++i) {
            same = fromIndex[i].name == defs[i].name && fromIndex[i].expr == defs[i].expr &&
                   fromIndex[i].unique == defs[i].unique;
        }
        // A missing, stale or damaged index file is written again from the data file.
        if (!same && writeIndexFile(d, path, defs) != 0) return nullptr;
        if (d->hdr.hasTagArea && !d->hdr.tagAreaValid && writeTagArea(d, defs) != 0) return nullptr;
    }
    return openIndex(d, defs);
}

int i4close(INDEX4* i) {
    if (!i || !i->data) return kErrParameter;
    Data4* d = i->data;
    if (int rc = prepareMove(d); rc != 0) return rc;
    d->selected = nullptr;
    d->tags.clear();
    d->index.reset();
    return 0;
}

int d4close(DATA4* d) {
    if (!d) return kErrParameter;
    return closeTable(d);
}

int d4flush(DATA4* d) {
    if (!d) return kErrParameter;
    ContextState* s = d->ctx;
    if (int rc = flushCurrent(d); rc != 0) return rc;
    if (!d->writable || s->inTxn) return 0;
    if (int rc = writePending(d); rc != 0) return rc;
    if (s->logFd >= 0) {
        if (int rc = logSync(s); rc != 0) return rc;
        return logCheckpointIfLarge(s);
    }
    return d->modified ? syncData(d) : 0;
}

int d4pack(DATA4* d) {
    if (!d) return kErrParameter;
    return rewriteTable(d, true, false);
}

int d4memoCompress(DATA4* d) {
    if (!d) return kErrParameter;
    if (d->memoFd < 0) return 0;
    return rewriteTable(d, false, true);
}
