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

#include "platform/common/errno_text.h"
#include "platform/common/file_names.h"
#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

}  // namespace

namespace {

ContextState* StateOf(CODE4* c) {
    if (!c) return nullptr;
    return c->state.get();
}

void RollbackAll(ContextState* s) {
    if (!s->inTxn) return;
    for (auto& t : s->tables) {
        Data4* d = t.get();
        d->cursor.changed = false;
        d->cursor.appending = false;
        ResetMemos(d);
    }
    for (Data4* d : s->txnTables) {
        // Entries of the transaction's images go first, then the stored images come back.
        for (auto& [n, img] : d->txn.rows) Reindex(d, n, &img, nullptr);
        std::map<uint32_t, std::string> changedRows;
        changedRows.swap(d->txn.rows);
        d->rows.count = d->txn.count;
        for (auto& [n, img] : changedRows) {
            if (n > d->rows.count) continue;
            std::string base;
            if (StoredRow(d, n, &base)) Reindex(d, n, nullptr, &base);
        }
        d->memo.next = d->txn.memoNext;
        d->txn.memoBlocks.clear();
        d->txn.listed = false;
    }
    s->txnTables.clear();
    s->inTxn = false;
    for (auto& t : s->tables) {
        Data4* d = t.get();
        SharedUnlock(d);
        if (d->cursor.recno >= 1 && d->cursor.recno <= d->rows.count && !d->cursor.eof) {
            LoadRow(d, d->cursor.recno);
        } else if (d->cursor.recno != 0) {
            SetEof(d);
        }
    }
}

// Reloads the cursor of every table after rows it may stand on came back.
void ReloadCursors(ContextState* s) {
    for (auto& t : s->tables) {
        Data4* d = t.get();
        if (d->cursor.recno >= 1 && d->cursor.recno <= d->rows.count && !d->cursor.eof) {
            LoadRow(d, d->cursor.recno);
        } else if (d->cursor.recno != 0) {
            SetEof(d);
        }
    }
}

// The queued commits from the first one not yet durable on are taken back: their
// rows and tag entries leave memory, counts and memo ends return to what they were
// before them, and the log ends where the last good sync left it.
void TakeBackPending(ContextState* s, uint64_t durableEnd) {
    std::map<Data4*, std::pair<uint32_t, uint32_t>> before;  // table -> count, memo end
    for (const PendingUnit& u : s->pendingUnits) {
        for (const PendingUnit::Table& t : u.tables) before.emplace(t.d, std::make_pair(t.countBefore, t.memoNextBefore));
    }
    for (auto& [d, values] : before) {
        d->cursor.changed = false;
        d->cursor.appending = false;
        ResetMemos(d);
        for (auto& [n, row] : d->pendingRows) Reindex(d, n, &row.img, nullptr);
        std::map<uint32_t, Data4::PendingRow> taken;
        taken.swap(d->pendingRows);
        d->rows.count = d->txn.count = values.first;
        d->memo.next = d->txn.memoNext = values.second;
        for (auto& [n, row] : taken) {
            if (n > d->rows.count) continue;
            std::string base;
            if (StoredRow(d, n, &base)) Reindex(d, n, nullptr, &base);
        }
    }
    s->pendingUnits.clear();
    if (s->logFd >= 0 && s->logFileSize > durableEnd) {
        // Everything after the last good sync goes, the buffer with it; declarations
        // that went are made again with the table's next record.
        CutLogAt(s, LogMark{0, durableEnd});
        for (auto& t : s->tables) {
            if (t->logId != 0 && t->logDeclaredAt >= durableEnd) t->logId = 0;
        }
    }
    ReloadCursors(s);
}

}  // namespace

int SettlePending(ContextState* s) {
    if (s->inTxn) return 0;
    uint64_t durable = 0, durableEnd = 0;
    bool failing = false;
    std::string failure;
    {
        std::lock_guard lock(s->sync.mutex);
        durable = s->sync.durable;
        durableEnd = s->sync.durableEnd;
        failing = s->sync.failing;
        failure = s->sync.failure;
    }
    while (!s->pendingUnits.empty() && s->pendingUnits.front().gen <= durable &&
           !s->sync.Failed(s->pendingUnits.front().gen)) {
        PendingUnit unit = std::move(s->pendingUnits.front());
        s->pendingUnits.pop_front();
        for (PendingUnit::Table& t : unit.tables) {
            Data4* d = t.d;
            for (auto& [n, img] : t.rows) {
                // Durable in the log: the repair replays what the data file did not take.
                if (ApplyRow(d, n, img) != 0) NeedRepair(d);
                auto it = d->pendingRows.find(n);
                if (it != d->pendingRows.end() && it->second.gen == unit.gen) d->pendingRows.erase(it);
            }
        }
    }
    if (!failing) return 0;
    TakeBackPending(s, durableEnd);
    {
        std::lock_guard lock(s->sync.mutex);
        s->sync.failing = false;
    }
    return SetError(s, kErrLog, failure);
}

int DrainPending(ContextState* s) {
    if (s->inTxn) return 0;
    if (!s->pendingUnits.empty()) {
        if (int rc = LogSync(s); rc != 0) {
            SettlePending(s);
            return rc;
        }
    }
    return SettlePending(s);
}

int DrainTable(Data4* d) {
    if (d->pendingRows.empty() || d->ctx->inTxn) return 0;
    return DrainPending(d->ctx);
}

namespace {

int OpenFlags(ContextState* s, int mode, bool* writable) {
    bool ro = s->code->readOnly != 0;
    *writable = !ro;
    if (!ro) return O_RDWR;
    // Exclusive locks need a descriptor open for writing; nothing is written through it.
    return (mode == kAccessDenyWrite || mode == kAccessDenyAll) ? O_RDWR : O_RDONLY;
}

int TakeLocks(Data4* d, int fd, int mode, bool fdWritable) {
    bool exclusiveOpen = mode == kAccessDenyAll && fdWritable;
    bool exclusiveWrite = mode == kAccessDenyWrite && fdWritable;
    if (!LockByte(fd, kLockOpenByte, exclusiveOpen)) {
        return SetError(d, kErrInUse, "the table is in use by another process");
    }
    if (d->writable || exclusiveWrite) {
        if (!LockByte(fd, kLockWriteByte, exclusiveWrite)) {
            return SetError(d, kErrInUse, "the table is in use by another process");
        }
    }
    return 0;
}

void CloseFiles(Data4* d) {
    d->ctx->cache.Forget(d->rows.cacheId);
    d->ctx->cache.Forget(d->memo.cacheId);
    CloseFile(d->fd);
    CloseFile(d->memoFd);
    d->fd = d->memoFd = -1;
}

// Opens and checks the files of a table; the handle is registered only on success.
// A data file missing under the name given may exist under one that differs only in
// letter case (older databases name their files in any case); the table then goes by
// that file's name, in the log and in packs too, and its memo and index files are found
// the same way.
DATA4* OpenTable(ContextState* s, const std::string& givenPath, int mode) {
    bool several = false;
    const std::string path = ax::platform::ExistingPathIgnoringCase(givenPath, &several);
    auto d = std::make_unique<Data4>();
    d->ctx = s;
    d->path = path;
    d->absPath = AbsolutePath(path);
    int flags = OpenFlags(s, mode, &d->writable);
    std::string why;
    int packState = ResolvePack(path, d->writable, &why);
    if (packState < 0) {
        SetError(d.get(), packState, why);
        return nullptr;
    }
    if (packState == 1) {
        SetError(d.get(), kErrDamaged, "an interrupted pack must be completed by the repair");
        return nullptr;
    }
    int fd = OpenFile(path, flags);
    if (fd < 0 && flags == O_RDWR && !d->writable && (errno == EACCES || errno == EROFS)) {
        flags = O_RDONLY;
        fd = OpenFile(path, flags);
    }
    if (fd < 0) {
        if (errno == ENOENT && several) {
            SetError(d.get(), kErrFileNotFound,
                     "the data file does not exist, and several files have its name in other letter cases");
        } else if (errno == ENOENT) {
            SetError(d.get(), kErrFileNotFound, "the data file does not exist");
        } else {
            SetError(d.get(), kErrOpen, "cannot open the data file: " + ErrnoText());
        }
        return nullptr;
    }
    d->fd = fd;
    d->rows.cacheId = s->cache.NewFileId();
    d->memo.cacheId = s->cache.NewFileId();
    d->accessMode = mode;
    d->shared = d->writable && mode == kAccessShared;
    d->noCache = mode == kAccessShared;
    if (int rc = TakeLocks(d.get(), fd, mode, flags == O_RDWR); rc != 0) {
        CloseFiles(d.get());
        return nullptr;
    }
    uint64_t size = FileSize(fd);
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, 32)), '\0');
    if (!head.empty() && !ReadAt(fd, head.data(), head.size(), 0)) head.clear();
    if (head.size() == 32) {
        size_t hl = static_cast<uint8_t>(head[8]) | static_cast<uint8_t>(head[9]) << 8;
        head.resize(static_cast<size_t>(std::min<uint64_t>(size, hl)));
        if (head.size() > 32 && !ReadAt(fd, head.data() + 32, head.size() - 32, 32)) head.resize(32);
    }
    if (int rc = ParseHeader(head, &d->hdr, &why); rc != 0) {
        SetError(d.get(), rc, "not a valid data file: " + why);
        CloseFiles(d.get());
        return nullptr;
    }
    if (d->hdr.openFlag == kOpenMarkRepairUnfinished) {
        SetError(d.get(), kErrDamaged,
                 "a repair of the table from its transaction log could not finish; repair it again once the "
                 "cause (for example a full disk) is gone");
        CloseFiles(d.get());
        return nullptr;
    }
    if (d->hdr.openFlag != 0 && DamagedOpenMark(fd, flags == O_RDWR, path)) {
        const bool closed =
            d->hdr.openFlag == kOpenMarkClosedDiskFull || d->hdr.openFlag == kOpenMarkClosedWriteFailed;
        SetError(d.get(), kErrDamaged,
                 closed ? std::string("its last writer could not write all of its committed changes into its "
                                      "files (") +
                              (d->hdr.openFlag == kOpenMarkClosedDiskFull ? "the disk was full"
                                                                          : "a write failed") +
                              "); repair it from the transaction log"
                        : std::string("the table was open for writing when its process ended; repair it from "
                                      "the transaction log"));
        CloseFiles(d.get());
        return nullptr;
    }
    // A writer's open checks and clears a mark nothing is to repair (d4open).
    d->staleMarkFound = d->hdr.openFlag != 0 && d->writable && flags == O_RDWR && StaleOpenMark(fd, true, path);
    // Another writer of a shared table writes its rows before the count: the size
    // taken after the header covers the count read.
    size = FileSize(fd);
    if (uint64_t(d->hdr.headerLen) + uint64_t(d->hdr.count) * d->hdr.recordLen > size) {
        SetError(d.get(), kErrDamaged, "the data file is shorter than its row count (truncated)");
        CloseFiles(d.get());
        return nullptr;
    }
    // Rows past the count (one end-of-file byte may follow the rows) would be
    // written over by the next append. Only a shared table's other writers
    // write rows before the count; in any other mode the header is wrong.
    const uint64_t counted = uint64_t(d->hdr.headerLen) + uint64_t(d->hdr.count) * d->hdr.recordLen;
    if (mode != kAccessShared && size > counted + 1) {
        SetError(d.get(), kErrDamaged,
                 "the header counts " + std::to_string(d->hdr.count) + " rows, the data file holds " +
                     std::to_string((size - d->hdr.headerLen) / d->hdr.recordLen) +
                     " (rows past the count would be written over)");
        CloseFiles(d.get());
        return nullptr;
    }
    for (const auto& f : d->hdr.fields) {
        if (f.type == 'M') d->hasMemo = true;
    }
    if (d->hasMemo) {
        d->memoPath = ExistingSibling(path, ".FPT");
        int mfd = OpenFile(d->memoPath, flags);
        if (mfd < 0) {
            if (errno == ENOENT) {
                SetError(d.get(), kErrFileNotFound, "the memo file does not exist");
            } else {
                SetError(d.get(), kErrOpen, "cannot open the memo file: " + ErrnoText());
            }
            CloseFiles(d.get());
            return nullptr;
        }
        d->memoFd = mfd;
        char mh[16];
        uint64_t msize = FileSize(mfd);
        if (msize < kMemoHeaderSize || !ReadAt(mfd, mh, 16, 0)) {
            SetError(d.get(), kErrFormat, "not a valid memo file: the header is missing");
            CloseFiles(d.get());
            return nullptr;
        }
        uint32_t bs = Be16(mh + 6);
        uint32_t next = Be32(mh);
        if (bs == 0 || uint64_t(next) * bs < kMemoHeaderSize) {
            SetError(d.get(), kErrFormat, "not a valid memo file: bad block size or next free block");
            CloseFiles(d.get());
            return nullptr;
        }
        d->memo.blockSize = bs;
        uint64_t used = (msize + bs - 1) / bs;
        d->memo.fileNext = next;
        d->memo.next =
            static_cast<uint32_t>(std::max<uint64_t>(next, std::min<uint64_t>(used, 0xFFFFFFFFull)));
    }
    d->rows.count = d->rows.fileRows = d->rows.headerRows = d->hdr.count;
    for (size_t i = 0; i < d->hdr.fields.size(); ++i) {
        auto f = std::make_unique<Field4>();
        f->data = d.get();
        f->def = &d->hdr.fields[i];
        if (f->def->type == 'M') d->memoFields.push_back(f.get());
        d->fieldObjs.push_back(std::move(f));
    }
    d->txn.count = d->rows.count;
    d->txn.memoNext = d->memo.next;
    if (d->rows.count > 0) {
        if (LoadRow(d.get(), 1) != 0) {
            CloseFiles(d.get());
            return nullptr;
        }
    } else {
        SetEof(d.get());
    }
    DATA4* raw = d.get();
    s->tables.push_back(std::move(d));
    return raw;
}

void DropTable(ContextState* s, Data4* d) {
    auto it = std::find_if(s->tables.begin(), s->tables.end(), [d](auto& t) { return t.get() == d; });
    if (it != s->tables.end()) s->tables.erase(it);
}

int ValidateFields(const FIELD4INFO* fields, std::vector<FieldDef>* out, std::string* why) {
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
        if (!ValidName(def.name)) {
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

int ValidateTags(const TableHeader& h, const TAG4INFO* tags, std::vector<TagDef>* out, std::string* why) {
    for (const TAG4INFO* t = tags; t && t->name; ++t) {
        TagDef def;
        def.name = t->name;
        def.expr = t->expression ? t->expression : "";
        def.unique = t->unique != 0;
        if (!ValidName(def.name)) {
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

// Opens the tags' trees: the index file at path when it can be trusted (nobody else
// writes the table, and its header is clean and agrees with the data file), else
// built again from the rows, into that file when this handle may write it and
// nobody else writes the table, into a private temporary file otherwise (always
// when path is empty).
INDEX4* OpenIndex(Data4* d, const std::string& path, const std::vector<TagDef>& defs, bool rebuild) {
    ContextState* s = d->ctx;
    d->tags.clear();
    d->selected = nullptr;
    d->index.reset();
    std::vector<uint16_t> lens;
    for (size_t slot = 0; slot < defs.size(); ++slot) {
        const TagDef& def = defs[slot];
        auto t = std::make_unique<Tag4>();
        t->data = d;
        t->def = def;
        t->slot = static_cast<int>(slot);
        for (size_t i = 0; i < d->hdr.fields.size(); ++i) {
            if (strcasecmp(d->hdr.fields[i].name.c_str(), def.expr.c_str()) == 0 &&
                d->hdr.fields[i].type != 'M') {
                t->field = static_cast<int>(i);
            }
        }
        if (t->field < 0) {
            d->tags.clear();
            SetError(d, kErrTagInfo, "tag " + def.name + " names no column of the table");
            return nullptr;
        }
        lens.push_back(KeyLength(d->hdr.fields[size_t(t->field)]));
        d->tags.push_back(std::move(t));
    }
    // err: the system's error number behind the failure, 0 when none.
    auto fail = [d](int rc, const std::string& why, int err = 0) {
        d->tags.clear();
        d->index.reset();
        SetError(d, rc, why);
        if (err != 0 && d->ctx != nullptr) d->ctx->systemError = err;
        return nullptr;
    };
    auto index = std::make_unique<Index4>();
    index->data = d;
    const bool alone = d->accessMode != kAccessShared;
    bool trusted = false;
    std::string why;
    if (path.empty()) {
        // No index file: the private tree below.
    } else if (alone) {
        int fd = OpenFile(path, d->writable ? O_RDWR | O_CREAT : O_RDONLY);
        if (fd < 0 && d->writable) {
            const int err = errno;
            return fail(kErrCreate, "cannot create the index file: " + ax::platform::ErrnoText(err), err);
        }
        if (fd >= 0) {
            index->file = std::make_unique<IndexFile>(&s->cache, fd, false, path);
            trusted = !rebuild && d->hdr.openFlag == 0 && d->txn.rows.empty() &&
                      index->file->LoadTrusted(d->hdr.generation, d->rows.count, defs, lens);
            if (!trusted && !d->writable) index->file.reset();
        }
    } else if (d->writable && !FileExists(path)) {
        // The tag definitions go into a new index file all the same; it is not clean,
        // so nobody takes its (empty) trees for the table's.
        int fd = OpenFile(path, O_RDWR | O_CREAT);
        if (fd < 0) {
            const int err = errno;
            return fail(kErrCreate, "cannot create the index file: " + ax::platform::ErrnoText(err), err);
        }
        IndexFile header(&s->cache, fd, false, path);
        if (int rc = header.Reset(d->hdr.generation, defs, lens, &why); rc != 0) return fail(rc, why);
    }
    if (!index->file) {
        int fd = OpenTemporaryIndex(s->code->scratchFolder);
        if (fd < 0) {
            const int err = errno;
            return fail(kErrCreate, "cannot create a temporary index file: " + ax::platform::ErrnoText(err), err);
        }
        index->file = std::make_unique<IndexFile>(&s->cache, fd, true, std::string());
    }
    d->indexFileStaleMarked = false;
    d->index = std::move(index);
    if (!trusted && BuildTags(d) != 0) {
        d->tags.clear();
        d->index.reset();
        return nullptr;
    }
    return d->index.get();
}

// A clean close of the index: its file is declared complete for the current rows.
int FinishIndex(Data4* d) {
    if (!d->index) return 0;
    std::string why;
    if (int rc = d->index->file->Finish(d->rows.count, &why); rc != 0) return SetError(d, rc, why);
    return 0;
}

int WriteTagArea(Data4* d, const std::vector<TagDef>& tags) {
    if (!d->hdr.hasTagArea) return 0;
    std::string area = EncodeTagArea(tags);
    if (!WriteAt(d->fd, area.data(), area.size(), d->hdr.tagAreaOffset) || !SyncFile(d->fd)) {
        return SetError(d, kErrWrite, "cannot write the tag definitions: " + ErrnoText());
    }
    d->ctx->cache.Forget(d->rows.cacheId);
    d->hdr.tags = tags;
    d->hdr.tagAreaValid = true;
    return 0;
}

int RewriteFiles(Data4* d, bool pack, bool compressMemo);

// Rewrites the table without deleted rows (pack) and/or the memo file without unused
// blocks. The new files carry a new generation, so log records of the old row
// numbering are never replayed onto them.
int RewriteTable(Data4* d, bool pack, bool compressMemo) {
    ContextState* s = d->ctx;
    if (!d->writable) return SetError(d, kErrReadOnly, "the table is open for reading only");
    if (s->inTxn) return SetError(d, kErrTransaction, "not allowed inside a transaction");
    // Rows renumbered under a new generation would make the log's work unreplayable.
    if (d->needsRepair)
        return SetError(d, kErrWrite, "committed changes are only in the log: repair the table first");
    // Another writer would go on writing into the replaced file: it must be alone
    // (readers keep reading the old file until they reopen).
    bool exclusiveWrite = d->accessMode == kAccessDenyWrite;
    if (!LockByte(d->fd, kLockWriteByte, true)) {
        return SetError(d, kErrInUse, "another process writes the table: it cannot be rewritten now");
    }
    int rc = RewriteFiles(d, pack, compressMemo);
    if (rc != 0) LockByte(d->fd, kLockWriteByte, exclusiveWrite);
    return rc;
}

int RewriteFiles(Data4* d, bool pack, bool compressMemo) {
    ContextState* s = d->ctx;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    if (int rc = WritePending(d); rc != 0) return rc;
    if (int rc = LogSync(s); rc != 0) return rc;
    if (int rc = MarkOpen(d); rc != 0) return rc;
    compressMemo = compressMemo && d->memoFd >= 0;
    uint32_t gen = d->hdr.generation + 1;
    std::string tmp = PackTemp(d->path);
    std::string memoTmp = compressMemo ? PackTemp(d->memoPath) : std::string();
    std::string header(d->hdr.headerLen, '\0');
    if (!ReadAt(d->fd, header.data(), header.size(), 0))
        return SetError(d, kErrRead, "cannot read the header");
    int nfd = OpenFile(tmp, O_RDWR | O_CREAT | O_TRUNC);
    if (nfd < 0) return SetError(d, kErrCreate, "cannot create " + tmp + ": " + ErrnoText());
    int mfd = -1;
    auto fail = [&](int code, const std::string& text) {
        CloseFile(nfd);
        RemoveFile(tmp);
        if (mfd >= 0) {
            CloseFile(mfd);
            RemoveFile(memoTmp);
        }
        return SetError(d, code, text);
    };
    uint32_t memoNext = kMemoHeaderSize / d->memo.blockSize + (kMemoHeaderSize % d->memo.blockSize ? 1 : 0);
    if (compressMemo) {
        mfd = OpenFile(memoTmp, O_RDWR | O_CREAT | O_TRUNC);
        if (mfd < 0) return fail(kErrCreate, "cannot create " + memoTmp + ": " + ErrnoText());
    }
    std::string out;
    std::string row;
    std::string memo;
    uint64_t memoOff = uint64_t(memoNext) * d->memo.blockSize;
    uint32_t kept = 0;
    uint64_t dataOff = d->hdr.headerLen;
    for (uint32_t n = 1; n <= d->rows.count; ++n) {
        if (!StoredRow(d, n, &row)) return fail(kErrRead, "cannot read row " + std::to_string(n));
        if (pack && row[0] == '*') continue;
        if (compressMemo) {
            for (const auto& f : d->hdr.fields) {
                if (f.type != 'M') continue;
                bool bad = false;
                uint32_t block = MemoRef(d, f, row.data(), &bad);
                if (bad || ReadMemo(d, block, &memo) != 0)
                    return fail(kErrMemo, "a memo of row " + std::to_string(n) + " is damaged");
                if (memo.empty()) {
                    SetMemoRef(f, row.data(), 0);
                    continue;
                }
                std::string b = MemoBlocks(memo, d->memo.blockSize);
                if (!WriteAt(mfd, b.data(), b.size(), memoOff))
                    return fail(kErrWrite, "cannot write the memo file: " + ErrnoText());
                SetMemoRef(f, row.data(), memoNext);
                memoNext += static_cast<uint32_t>(b.size() / d->memo.blockSize);
                memoOff += b.size();
            }
        }
        out += row;
        ++kept;
        if (out.size() >= (1u << 20)) {
            if (!WriteAt(nfd, out.data(), out.size(), dataOff))
                return fail(kErrWrite, "cannot write " + tmp + ": " + ErrnoText());
            dataOff += out.size();
            out.clear();
        }
    }
    out.push_back(0x1A);
    if (!WriteAt(nfd, out.data(), out.size(), dataOff))
        return fail(kErrWrite, "cannot write " + tmp + ": " + ErrnoText());
    PutLe32(&header[4], kept);
    header[kHeaderOpenFlag] = 1;
    PutLe32(&header[kHeaderGeneration], gen);
    PutLe32(&header[kHeaderMarkLog], s->MarkSalt());
    if (!WriteAt(nfd, header.data(), header.size(), 0) || !SyncFile(nfd)) {
        return fail(kErrWrite, "cannot write " + tmp + ": " + ErrnoText());
    }
    if (compressMemo) {
        std::string mh(kMemoHeaderSize, '\0');
        PutBe32(&mh[0], memoNext);
        PutBe16(&mh[6], static_cast<uint16_t>(d->memo.blockSize));
        PutLe32(&mh[kMemoGeneration], gen);
        if (!WriteAt(mfd, mh.data(), mh.size(), 0) || !SyncFile(mfd)) {
            return fail(kErrWrite, "cannot write " + memoTmp + ": " + ErrnoText());
        }
    }
    // The new file is locked before it takes the old one's name, so no other process
    // can slip in between.
    if (TakeLocks(d, nfd, d->accessMode, true) != 0 || !LockByte(nfd, kLockMarkByte, false)) {
        return fail(kErrInUse, "cannot lock the packed table");
    }
    if (compressMemo && !RenameFile(memoTmp, d->memoPath)) {
        return fail(kErrWrite, "cannot replace the memo file: " + ErrnoText());
    }
    if (!RenameFile(tmp, d->path)) {
        // The memo file has been replaced already: the repair completes the rename.
        CloseFile(nfd);
        CloseFile(mfd);
        return SetError(d, kErrWrite, "cannot replace the data file: " + ErrnoText());
    }
    SyncFolderOf(d->path);
    CloseFile(d->fd);
    d->fd = nfd;
    if (compressMemo) {
        CloseFile(d->memoFd);
        d->memoFd = mfd;
        d->memo.next = d->memo.fileNext = d->txn.memoNext = memoNext;
    }
    d->hdr.generation = gen;
    d->hdr.count = kept;
    d->rows.count = d->rows.fileRows = d->rows.headerRows = d->txn.count = kept;
    d->rows.appendBuf.clear();
    s->cache.Forget(d->rows.cacheId);
    s->cache.Forget(d->memo.cacheId);
    d->rows.cacheId = s->cache.NewFileId();
    d->memo.cacheId = s->cache.NewFileId();
    d->logId = 0;  // the new generation is declared again with its next record
    if (int rc = BuildTags(d); rc != 0) return rc;
    if (d->rows.count > 0) return LoadRow(d, 1);
    SetEof(d);
    return 0;
}

int CloseTable(Data4* d) {
    ContextState* s = d->ctx;
    int rc = 0;
    // A pending change of the current row would join the transaction: closing a table
    // that the transaction changed undoes the whole transaction instead of a part.
    if (s->inTxn && d->writable) PrepareMove(d);
    if (s->inTxn && d->txn.listed) {
        RollbackAll(s);
        rc = SetError(d, kErrTransaction, "closed inside a transaction: the transaction was rolled back");
    }
    if (d->writable) {
        int r = DrainTable(d);
        if (r == 0) r = PrepareMove(d);
        if (r == 0) r = WritePending(d);
        if (r == 0 && d->modified) r = LogSync(s);
        if (r == 0 && d->openMarked) r = SyncData(d);
        // The index file is derived: one that cannot be finished is rebuilt at the next open.
        if (r == 0) FinishIndex(d);
        if (r == 0 && d->needsRepair) {
            r = SetError(d, kErrWrite,
                         "committed changes are only in the log: the table needs the repair (" + d->repairCause + ")");
            s->systemError = d->repairErrno;
        }
        if (r == 0) {
            r = ClearOpenMark(d);
        } else if (d->openMarked) {
            // Committed work the files did not take (rows still waiting to be
            // appended, too) is only in the log now: no checkpoint may drop it.
            s->keepLog = true;
            LeaveOpenMark(d, s->systemError);
        }
        if (rc == 0) rc = r;
    }
    CloseFiles(d);
    if (s->inTxn) {
        auto& v = s->txnTables;
        v.erase(std::remove(v.begin(), v.end(), d), v.end());
    }
    DropTable(s, d);
    return rc;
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
    c->state->cache.SetCapacity(c->cacheSize);
    c->errorCode = 0;
    return 0;
}

int code4initUndo(CODE4* c) {
    if (!c) return kErrParameter;
    if (!c->state) return 0;
    int rc = code4close(c);
    CloseLog(c->state.get());
    c->state.reset();
    return rc;
}

int code4close(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    RollbackAll(s);
    int rc = 0;
    while (!s->tables.empty()) {
        int r = CloseTable(s->tables.back().get());
        if (rc == 0) rc = r;
    }
    return rc;
}

int code4flush(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    if (s->inTxn) {
        for (auto& t : s->tables) {
            if (int rc = FlushCurrent(t.get()); rc != 0) return rc;
        }
        return 0;
    }
    for (auto& t : s->tables) {
        if (!t->writable) continue;
        if (int rc = FlushCurrent(t.get()); rc != 0) return rc;
        if (int rc = WritePending(t.get()); rc != 0) return rc;
    }
    if (s->logFd >= 0) return Checkpoint(s);
    for (auto& t : s->tables) {
        if (t->writable && t->modified) {
            if (int rc = SyncData(t.get()); rc != 0) return rc;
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

int error4errno(const CODE4* c) {
    if (!c || !c->state || c->errorCode == 0) return 0;
    return c->state->systemError;
}

const char* error4text(const CODE4* c) {
    if (!c || !c->state) return "";
    return c->state->errorText.c_str();
}

// ---- Log and transactions ----

int code4logCreate(CODE4* c, const char* path, const char*) {
    ContextState* s = StateOf(c);
    if (!s || !path || !*path) return kErrParameter;
    if (c->readOnly) return SetError(s, kErrReadOnly, "a read-only context keeps no log");
    if (s->inTxn) return SetError(s, kErrTransaction, "a transaction is active");
    if (s->keepLog)
        return SetError(s, kErrLog, "committed changes are only in the current log: repair first");
    // Open tables go into their files before the old log goes.
    if (int rc = Checkpoint(s); rc != 0) return rc;
    CloseLog(s);
    if (int rc = CreateLog(s, path); rc != 0) return rc;
    // Tables marked for the old log are marked for the new one.
    for (auto& t : s->tables) {
        t->logId = 0;
        if (!t->openMarked) continue;
        t->openMarked = false;
        if (int rc = MarkOpen(t.get()); rc != 0) return rc;
    }
    return 0;
}

int code4tranStart(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    if (s->logFd < 0) return SetError(s, kErrTransaction, "transactions need a log (code4logCreate)");
    if (s->inTxn) return SetError(s, kErrTransaction, "a transaction is already active");
    // A failed sync's work leaves memory before a transaction builds on it.
    if (!s->pendingUnits.empty() && SettlePending(s) != 0) error4set(c, 0);
    for (auto& t : s->tables) {
        if (int rc = FlushCurrent(t.get()); rc != 0) return rc;
    }
    for (auto& t : s->tables) {
        t->txn.count = t->rows.count;
        t->txn.memoNext = t->memo.next;
        t->txn.listed = false;
    }
    s->txnTables.clear();
    s->inTxn = true;
    return 0;
}

namespace {

// Puts the active transaction's unit into the log file (no sync) and its rows among
// the queued commits; *gen receives the generation of that write (0 when the
// transaction changed nothing). A table that other processes may write cannot keep
// rows back from its file: such a commit syncs here, in the table's turn.
int QueueCommit(ContextState* s, uint64_t* gen) {
    *gen = 0;
    if (!s->inTxn) return SetError(s, kErrTransaction, "no transaction is active");
    // A commit that fails leaves nothing of the transaction behind, in memory or in
    // the log, and no transaction active.
    auto fail = [s](int rc) {
        const std::string text = s->errorText;
        const int err = s->systemError;
        RollbackAll(s);
        SettlePending(s);
        SetError(s, rc, text);
        s->systemError = err;
        return rc;
    };
    std::string failure;
    {
        std::lock_guard lock(s->sync.mutex);
        if (s->sync.failing) failure = "an earlier commit could not be made durable: " + s->sync.failure;
    }
    if (!failure.empty()) {
        s->errorText = failure;
        return fail(kErrLog);
    }
    for (auto& t : s->tables) {
        if (int rc = FlushCurrent(t.get()); rc != 0) return fail(rc);
    }
    std::string ops;
    uint32_t count = 0;
    bool shared = false;
    for (Data4* d : s->txnTables) {
        if (int rc = MarkOpen(d); rc != 0) return fail(rc);
        DeclareTable(s, d);
        for (auto& [block, bytes] : d->txn.memoBlocks) EncodeOp(&ops, kOpMemo, d, block, bytes);
        for (auto& [n, img] : d->txn.rows) EncodeOp(&ops, kOpRecord, d, n, img);
        count += static_cast<uint32_t>(d->txn.memoBlocks.size() + d->txn.rows.size());
        shared = shared || d->shared;
    }
    if (count > 0) {
        const LogMark unit = MarkLogEnd(s);
        AppendUnit(s, count, ops);
        int rc = LogWriteBuffer(s);
        if (rc == 0) {
            std::lock_guard lock(s->sync.mutex);
            *gen = s->sync.written;
        }
        if (rc == 0 && shared) rc = LogSync(s);
        if (rc != 0) {
            // Not in the log: the unit must never reach it (a repair would replay
            // it), and the transaction is undone so that memory matches the files.
            const std::string why = s->errorText;
            const int err = s->systemError;
            CutLogAt(s, unit);
            SetError(s, rc, why);
            s->systemError = err;
            return fail(rc);
        }
    }
    // In the log file now. New memo blocks lie past every block a row on the disk
    // points to, so they may go to the memo file before the sync; the rows wait for
    // it. A memo file that cannot take its blocks leaves the work to the repair.
    s->inTxn = false;
    PendingUnit queued;
    queued.gen = *gen;
    for (Data4* d : s->txnTables) {
        for (auto& [block, bytes] : d->txn.memoBlocks) {
            if (!WriteAt(d->memoFd, bytes.data(), bytes.size(), uint64_t(block) * d->memo.blockSize)) {
                SetSystemError(d, kErrWrite, "cannot write the memo file", errno);
                NeedRepair(d);
            }
            s->cache.Patch(d->memo.cacheId, uint64_t(block) * d->memo.blockSize, bytes.data(), bytes.size());
        }
        d->txn.memoBlocks.clear();
        PendingUnit::Table table;
        table.d = d;
        table.countBefore = d->txn.count;
        table.memoNextBefore = d->txn.memoNext;
        table.rows.swap(d->txn.rows);
        for (auto& [n, img] : table.rows) d->pendingRows[n] = Data4::PendingRow{img, *gen};
        if (!table.rows.empty()) queued.tables.push_back(std::move(table));
        d->txn.count = d->rows.count;
        d->txn.memoNext = d->memo.next;
        d->txn.listed = false;
    }
    s->txnTables.clear();
    if (!queued.tables.empty()) s->pendingUnits.push_back(std::move(queued));
    // Rows whose sync is done (earlier commits', or this one's in a shared table's
    // turn) go to their files now.
    SettlePending(s);
    for (auto& t : s->tables) SharedUnlock(t.get());
    return 0;
}

}  // namespace

int code4tranCommit(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    long long ticket = 0;
    if (int rc = code4tranCommitQueue(c, &ticket); rc != 0) return rc;
    std::string why;
    if (int rc = code4tranCommitWait(c, ticket, &why); rc != 0) {
        SettlePending(s);
        SetError(s, rc, why);
        std::lock_guard lock(s->sync.mutex);
        s->systemError = s->sync.failureErrno;
        return rc;
    }
    SettlePending(s);
    LogCheckpointIfLarge(s);
    return 0;
}

int code4tranCommitQueue(CODE4* c, long long* ticket) {
    ContextState* s = StateOf(c);
    if (!s || !ticket) return kErrParameter;
    uint64_t gen = 0;
    if (int rc = QueueCommit(s, &gen); rc != 0) return rc;
    *ticket = static_cast<long long>(gen);
    return 0;
}

int code4tranCommitWait(CODE4* c, long long ticket, std::string* why) {
    ContextState* s = StateOf(c);
    if (!s || ticket < 0) return kErrParameter;
    if (ticket == 0) return 0;
    std::string text;
    int rc = WaitLogDurable(&s->sync, static_cast<uint64_t>(ticket), &text);
    if (rc != 0 && why != nullptr) *why = text;
    return rc;
}

int code4tranCommitDurable(CODE4* c, long long ticket) {
    ContextState* s = StateOf(c);
    if (!s || ticket < 0) return 0;
    if (ticket == 0) return 1;
    const uint64_t gen = static_cast<uint64_t>(ticket);
    std::lock_guard lock(s->sync.mutex);
    return gen <= s->sync.durable && !s->sync.Failed(gen) ? 1 : 0;
}

int code4tranSettle(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    return SettlePending(s);
}

long long code4logSyncCount(const CODE4* c) {
    if (!c || !c->state) return 0;
    std::lock_guard lock(c->state->sync.mutex);
    return static_cast<long long>(c->state->sync.syncs);
}

int code4tranRollback(CODE4* c) {
    ContextState* s = StateOf(c);
    if (!s) return kErrParameter;
    RollbackAll(s);
    return 0;
}

int code4tranStatus(const CODE4* c) {
    return c && c->state && c->state->inTxn ? 1 : 0;
}

// ---- Files ----

DATA4* d4open(CODE4* c, const char* path) {
    ContextState* s = StateOf(c);
    if (!s || !path || !*path) {
        if (c) c->errorCode = kErrParameter;
        return nullptr;
    }
    int mode = c->accessMode == kAccessKeep ? kAccessShared : c->accessMode;
    DATA4* d = OpenTable(s, path, mode);
    if (d && d->staleMarkFound) {
        // Left by a start that was killed before its log held any work: a
        // table whose rows all read loses the mark; one that does not read is
        // refused as damaged, so that the repair takes it up.
        d->staleMarkFound = false;
        if (int rc = CheckAndClearStaleMark(d); rc != 0) {
            const std::string why = error4text(c);
            CloseFiles(d);
            DropTable(s, d);
            SetError(s, kErrDamaged,
                     std::string(path) +
                         ": the table was open for writing when its process ended, its transaction log is gone, "
                         "and its rows do not read (" +
                         (why.empty() ? std::to_string(rc) : why) + "); repair it");
            return nullptr;
        }
    }
    if (d) c->errorCode = 0;
    return d;
}

DATA4* d4create(CODE4* c, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags) {
    ContextState* s = StateOf(c);
    if (!s || !path || !*path) {
        if (c) c->errorCode = kErrParameter;
        return nullptr;
    }
    if (c->readOnly) {
        SetError(s, kErrReadOnly, "a read-only context cannot create tables");
        return nullptr;
    }
    std::vector<FieldDef> defs;
    std::string why;
    if (int rc = ValidateFields(fields, &defs, &why); rc != 0) {
        SetError(s, rc, std::string(path) + ": " + why);
        return nullptr;
    }
    TableHeader h;
    h.fields = defs;
    std::vector<TagDef> tagDefs;
    if (int rc = ValidateTags(h, tags, &tagDefs, &why); rc != 0) {
        SetError(s, rc, std::string(path) + ": " + why);
        return nullptr;
    }
    bool memo = false;
    bool laterFox = false;  // strict readers need the later layout for these column types
    for (const auto& f : defs) {
        memo = memo || f.type == 'M';
        laterFox = laterFox || f.type == 'T' || (f.type == 'M' && f.len == 4);
    }
    size_t extra = laterFox ? kLaterFoxArea : 0;
    size_t headerLen = 32 + 32 * defs.size() + 1 + extra + kTagAreaSize;
    if (headerLen > 65535) {
        SetError(s, kErrFieldInfo, std::string(path) + ": too many columns");
        return nullptr;
    }
    uint32_t recordLen = defs.back().offset + defs.back().len;
    uint32_t gen = 0;
    if (!RandomU32(&gen, &why)) {
        SetError(s, kErrCreate, std::string(path) + ": no random generation for the new table: " + why);
        return nullptr;
    }
    std::string b(headerLen, '\0');
    b[0] = static_cast<char>(laterFox ? kVersionLaterFox : memo ? kVersionWithMemo : kVersionPlain);
    if (laterFox && memo) b[28] = static_cast<char>(kTableFlagMemo);
    PutChangeDate(&b[1]);
    b[8] = char(headerLen & 0xFF);
    b[9] = char(headerLen >> 8);
    b[10] = char(recordLen & 0xFF);
    b[11] = char(recordLen >> 8);
    PutLe32(&b[kHeaderGeneration], gen);
    b[29] = static_cast<char>(kLanguageCp1252);
    for (size_t i = 0; i < defs.size(); ++i) {
        char* d = &b[32 + 32 * i];
        memcpy(d, defs[i].name.data(), defs[i].name.size());
        d[11] = defs[i].type;
        PutLe32(d + 12, defs[i].offset);
        d[16] = static_cast<char>(defs[i].len);
        d[17] = static_cast<char>(defs[i].dec);
        // Readers of the later layout decode a memo through the code page unless it is
        // flagged binary, and some bytes have no character there.
        if (laterFox && defs[i].type == 'M') d[kFieldFlags] = static_cast<char>(kFieldFlagBinary);
    }
    size_t term = 32 + 32 * defs.size();
    b[term] = 0x0D;
    std::string area = EncodeTagArea(tagDefs);
    memcpy(&b[term + 1 + extra], area.data(), area.size());
    b.push_back(0x1A);
    int fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) {
        SetSystemError(s, kErrCreate, std::string(path) + ": cannot create the data file", errno);
        return nullptr;
    }
    // The error number of the step that failed, before a close can change it.
    int failure = 0;
    bool ok = WriteAt(fd, b.data(), b.size(), 0) && SyncFile(fd);
    if (!ok) failure = errno;
    CloseFile(fd);
    if (ok && memo) {
        std::string mh(kMemoHeaderSize, '\0');
        PutBe32(&mh[0], kMemoHeaderSize / kMemoBlockSize);
        PutBe16(&mh[6], static_cast<uint16_t>(kMemoBlockSize));
        PutLe32(&mh[kMemoGeneration], gen);
        std::string memoPath = WithExtension(path, ".FPT");
        int mfd = OpenFile(memoPath, O_RDWR | O_CREAT | O_TRUNC);
        ok = mfd >= 0 && WriteAt(mfd, mh.data(), mh.size(), 0) && SyncFile(mfd);
        if (!ok) failure = errno;
        CloseFile(mfd);
    }
    if (!ok) {
        SetSystemError(s, kErrWrite, std::string(path) + ": cannot write the new table", failure != 0 ? failure : EIO);
        RemoveFile(path);
        return nullptr;
    }
    SyncFolderOf(path);
    int mode = c->accessMode == kAccessKeep ? kAccessShared : c->accessMode;
    DATA4* d = OpenTable(s, path, mode);
    if (!d) return nullptr;
    if (!tagDefs.empty()) {
        std::string indexPath = WithExtension(path, ".AXI");
        if (!OpenIndex(d, indexPath, tagDefs, true)) {
            CloseTable(d);
            return nullptr;
        }
    }
    c->errorCode = 0;
    return d;
}

namespace {

// What i4create and i4build check before they build: a handle that may write
// (i4create) or may not (i4build), no open index, tags that are valid for the
// table. True with their definitions.
bool NewTagDefs(DATA4* d, bool writer, const TAG4INFO* tags, std::vector<TagDef>* defs) {
    if (d->writable != writer) {
        SetError(d, kErrReadOnly,
                 writer ? "the table is open for reading only"
                        : "only a table open for reading builds its tags apart from its index file");
        return false;
    }
    if (d->index) {
        SetError(d, kErrParameter, "the table already has an open index");
        return false;
    }
    std::string why;
    if (int rc = ValidateTags(d->hdr, tags, defs, &why); rc != 0) {
        SetError(d, rc, why);
        return false;
    }
    return true;
}

}  // namespace

INDEX4* i4create(DATA4* d, const char* path, const TAG4INFO* tags) {
    if (!d || !path || !*path) return nullptr;
    std::vector<TagDef> defs;
    if (!NewTagDefs(d, true, tags, &defs)) return nullptr;
    if (WriteTagArea(d, defs) != 0) return nullptr;
    return OpenIndex(d, path, defs, true);
}

INDEX4* i4open(DATA4* d, const char* givenPath) {
    if (!d || !givenPath || !*givenPath) return nullptr;
    const std::string path = ax::platform::ExistingPathIgnoringCase(givenPath);
    if (d->index) {
        SetError(d, kErrParameter, "the table already has an open index");
        return nullptr;
    }
    std::vector<TagDef> defs;
    if (d->hdr.tagAreaValid) {
        defs = d->hdr.tags;  // the data file's own copy decides
    } else {
        bool missing = false;
        std::string why;
        if (!ReadIndexDefs(path, &defs, &missing, &why)) {
            if (missing) {
                SetError(d, kErrFileNotFound, "the index file does not exist");
            } else {
                SetError(d, kErrFormat, "the data file holds no tag definitions and " + why);
            }
            return nullptr;
        }
        // The data file's damaged copy is restored from the index file.
        if (d->writable && d->hdr.hasTagArea && WriteTagArea(d, defs) != 0) return nullptr;
    }
    return OpenIndex(d, path, defs, false);
}

INDEX4* i4build(DATA4* d, const TAG4INFO* tags) {
    if (!d) return nullptr;
    std::vector<TagDef> defs;
    if (!NewTagDefs(d, false, tags, &defs)) return nullptr;
    return OpenIndex(d, std::string(), defs, true);
}

int i4close(INDEX4* i) {
    if (!i || !i->data) return kErrParameter;
    Data4* d = i->data;
    if (int rc = PrepareMove(d); rc != 0) return rc;
    int rc = d->writable ? FinishIndex(d) : 0;
    d->selected = nullptr;
    d->tags.clear();
    d->index.reset();
    return rc;
}

int d4close(DATA4* d) {
    if (!d) return kErrParameter;
    return CloseTable(d);
}

int d4flush(DATA4* d) {
    if (!d) return kErrParameter;
    ContextState* s = d->ctx;
    if (int rc = FlushCurrent(d); rc != 0) return rc;
    if (!d->writable || s->inTxn) return 0;
    if (int rc = WritePending(d); rc != 0) return rc;
    if (s->logFd >= 0) {
        if (int rc = DrainPending(s); rc != 0) return rc;
        return LogCheckpointIfLarge(s);
    }
    return d->modified ? SyncData(d) : 0;
}

int d4pack(DATA4* d) {
    if (!d) return kErrParameter;
    if (int rc = DrainTable(d); rc != 0) return rc;
    return RewriteTable(d, true, false);
}

int d4memoCompress(DATA4* d) {
    if (!d) return kErrParameter;
    if (d->memoFd < 0) return 0;
    if (int rc = DrainTable(d); rc != 0) return rc;
    return RewriteTable(d, false, true);
}
