// The transaction log: format, writer and reader (see xbase_log.h).
#include "platform/xbase/xbase_log.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

const char kLogMagic[8] = {'A', 'X', 'L', 'O', 'G', '0', '1', '\n'};
constexpr uint64_t kCheckpointLogSize = 64ull << 20;
constexpr uint64_t kLogReserveStep = 4ull << 20;

}  // namespace

// ---- Log records ---------------------------------------------------------------

std::string LogHeader(uint32_t salt) {
    std::string h(kLogHeaderSize, '\0');
    memcpy(&h[0], kLogMagic, 8);
    PutLe32(&h[8], salt);
    PutLe32(&h[12], Crc32(h.data(), 12));
    return h;
}

bool LogBesideTable(const std::string& path, uint32_t salt) {
    auto slash = path.find_last_of('/');
    std::string folder = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/Log";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    const std::string want = LogHeader(salt);
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = OpenFile((folder + "/" + e->d_name), O_RDONLY | O_NONBLOCK);
        if (fd < 0) continue;
        char head[kLogHeaderSize];
        found = ReadAt(fd, head, sizeof head, 0) && memcmp(head, want.data(), sizeof head) == 0;
        CloseFile(fd);
        if (found) break;
    }
    closedir(dir);
    return found;
}

void AppendLogRecord(std::string* out, uint32_t salt, const std::string& payload) {
    char head[8];
    PutLe32(head, static_cast<uint32_t>(payload.size()));
    PutLe32(head + 4, Crc32(payload.data(), payload.size(), salt));
    out->append(head, 8);
    out->append(payload);
}

namespace {
struct Reader {
    const char* p;
    size_t left;
    bool ok = true;
    uint32_t U32() {
        if (left < 4) return ok = false, 0;
        uint32_t v = Le32(p);
        p += 4, left -= 4;
        return v;
    }
    uint16_t U16() {
        if (left < 2) return ok = false, 0;
        uint16_t v = Le16(p);
        p += 2, left -= 2;
        return v;
    }
    uint8_t U8() {
        if (left < 1) return ok = false, 0;
        uint8_t v = static_cast<uint8_t>(*p);
        p += 1, left -= 1;
        return v;
    }
    std::string Bytes(size_t n) {
        if (left < n) return ok = false, std::string();
        std::string s(p, n);
        p += n, left -= n;
        return s;
    }
};
}  // namespace

int ReadLog(const std::string& image, LogVisitor* v, std::string* why) {
    if (image.size() < kLogHeaderSize || memcmp(image.data(), kLogMagic, 8) != 0 ||
        Crc32(image.data(), 12) != Le32(&image[12])) {
        *why = "the file is not a transaction log";
        return kErrFormat;
    }
    uint32_t salt = Le32(&image[8]);
    size_t pos = kLogHeaderSize;
    std::vector<LogOp> ops;
    while (image.size() - pos >= 8) {
        uint32_t len = Le32(&image[pos]);
        uint32_t crc = Le32(&image[pos + 4]);
        if (len == 0 || len > image.size() - pos - 8) break;  // torn tail
        const char* payload = &image[pos + 8];
        if (Crc32(payload, len, salt) != crc) break;
        pos += 8 + len;
        Reader r{payload, len};
        uint8_t kind = r.U8();
        if (kind == kLogDeclare) {
            uint32_t id = r.U32();
            uint16_t n = r.U16();
            std::string name = r.Bytes(n);
            if (!r.ok || id == 0 || name.empty()) {
                *why = "a table declaration of the log is damaged";
                return kErrLog;
            }
            v->OnDeclare(id, name);
        } else if (kind == kLogUnit) {
            uint32_t n = r.U32();
            // Each operation takes at least 15 bytes: the count cannot exceed what remains.
            if (!r.ok || n > r.left / 15) {
                *why = "a unit of the log is damaged";
                return kErrLog;
            }
            ops.clear();
            ops.reserve(n);
            for (uint32_t i = 0; i < n && r.ok; ++i) {
                LogOp op;
                op.kind = r.U8();
                op.table = r.U32();
                op.generation = r.U32();
                op.position = r.U32();
                uint32_t blen = op.kind == kOpRecord ? r.U16() : r.U32();
                if (!r.ok || (op.kind != kOpRecord && op.kind != kOpMemo)) {
                    r.ok = false;
                    break;
                }
                op.bytes = r.Bytes(blen);
                ops.push_back(std::move(op));
            }
            if (!r.ok || r.left != 0) {
                *why = "a unit of the log is damaged";
                return kErrLog;
            }
            v->OnUnit(ops);
        } else {
            *why = "the log holds a record of unknown kind";
            return kErrLog;
        }
    }
    return 0;
}

// ---- Writer ---------------------------------------------------------------------

// One operation of a unit: kind, table, generation, position, length, bytes.
void EncodeOp(std::string* p, uint8_t kind, const Data4* d, uint32_t position, const std::string& bytes) {
    char h[17];
    h[0] = static_cast<char>(kind);
    PutLe32(h + 1, d->logId);
    PutLe32(h + 5, d->hdr.generation);
    PutLe32(h + 9, position);
    size_t n = 13;
    if (kind == kOpRecord) {
        h[n++] = char(bytes.size() & 0xFF);
        h[n++] = char(bytes.size() >> 8);
    } else {
        PutLe32(h + n, static_cast<uint32_t>(bytes.size()));
        n += 4;
    }
    p->append(h, n);
    p->append(bytes);
}

// Gives the table its id in the current log, declaring it first.
void DeclareTable(ContextState* s, Data4* d) {
    if (d->logId != 0) return;
    d->logId = s->nextLogId++;
    d->logDeclaredAt = s->logFileSize + s->logBuf.size();
    std::string rel = std::filesystem::path(d->absPath).lexically_relative(s->logBase).string();
    if (rel.empty()) rel = d->absPath;
    std::string p;
    p.push_back(static_cast<char>(kLogDeclare));
    char id[4];
    PutLe32(id, d->logId);
    p.append(id, 4);
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(rel.size(), 65535));
    p.push_back(char(n & 0xFF));
    p.push_back(char(n >> 8));
    p.append(rel, 0, n);
    AppendLogRecord(&s->logBuf, s->logSalt, p);
}

// A unit record from its encoded operations.
void AppendUnit(ContextState* s, uint32_t count, const std::string& ops) {
    std::string p;
    p.push_back(static_cast<char>(kLogUnit));
    char n[4];
    PutLe32(n, count);
    p.append(n, 4);
    p.append(ops);
    AppendLogRecord(&s->logBuf, s->logSalt, p);
}
namespace {

// Zeros from the file's end (never below a record) to past need. Stops at the first
// write the file system refuses; a write that stopped part way still made the file
// longer, with zeros, and the reserved end follows the file's real size.
void ReserveLog(ContextState* s, uint64_t need) {
    static const std::string zeros(1u << 20, '\0');
    uint64_t end = (need + kLogReserveStep + zeros.size() - 1) / zeros.size() * zeros.size();
    for (uint64_t at = s->logReserved; at < end; at += zeros.size()) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - at));
        if (!WriteAt(s->logFd, zeros.data(), n, at)) {
            s->logReserved = std::max(s->logReserved, FileSize(s->logFd));
            return;
        }
        s->logReserved = at + n;
    }
}

// The records end at size: what follows goes. When the file cannot be cut, the
// length of the record that would follow is made 0 (an overwrite needs no space),
// so that the repair still stops there.
bool ForgetLogTail(ContextState* s, uint64_t size) {
    {
        std::unique_lock lock(s->sync.mutex);
        s->sync.done.wait(lock, [s] { return !s->sync.syncing; });
        s->sync.writtenEnd = std::min(s->sync.writtenEnd, size);
    }
    bool cut = TruncateFile(s->logFd, size);
    if (!cut) {
        static const char kEnd[8] = {};
        WriteAt(s->logFd, kEnd, sizeof kEnd, size);
    }
    s->logFileSize = size;
    s->logReserved = cut ? size : std::max(size, FileSize(s->logFd));
    return cut;
}

}  // namespace

int LogChange(Data4* d, uint8_t kind, uint32_t position, const std::string& bytes, LogMark* unit) {
    if (int rc = MarkOpen(d); rc != 0) return rc;
    ContextState* s = d->ctx;
    if (s->logFd < 0) return 0;
    DeclareTable(s, d);
    const LogMark start = MarkLogEnd(s);
    if (unit != nullptr) *unit = start;
    std::string op;
    EncodeOp(&op, kind, d, position, bytes);
    AppendUnit(s, 1, op);
    if (s->logBuf.size() < (1u << 20)) return 0;
    if (int rc = LogWriteBuffer(s); rc != 0) {
        // The records before the change stay buffered for a later write.
        s->logBuf.resize(start.buffered);
        return rc;
    }
    return 0;
}

LogMark MarkLogEnd(const ContextState* s) {
    return LogMark{s->logBuf.size(), s->logFileSize};
}

bool CutLogAt(ContextState* s, const LogMark& mark) {
    if (s->logFd < 0) return true;
    if (s->logFileSize == mark.fileSize) {
        s->logBuf.resize(std::min(s->logBuf.size(), mark.buffered));
        return true;
    }
    // The buffer went to the file since: the records after the mark are its last ones.
    const uint64_t cut = mark.fileSize + mark.buffered;
    if (cut > s->logFileSize) return true;
    if (!ForgetLogTail(s, cut)) {
        SetError(s, kErrLog, "cannot cut a refused change out of the transaction log: " + ErrnoText());
        return false;
    }
    s->logBuf.clear();
    return true;
}

int LogWriteBuffer(ContextState* s) {
    if (s->logFd < 0 || s->logBuf.empty()) return 0;
    // The file grows in zero-filled steps: a commit then syncs data that overwrites
    // zeros, not a file that keeps growing. A zero length ends the records. The
    // zeros start at the reserved end, which is never below the records.
    s->logReserved = std::max(s->logReserved, s->logFileSize);
    uint64_t need = s->logFileSize + s->logBuf.size();
    if (need > s->logReserved) ReserveLog(s, need);
    if (!WriteAt(s->logFd, s->logBuf.data(), s->logBuf.size(), s->logFileSize)) {
        const int err = errno;
        // A torn record would hide every later one: the log ends at its last whole record.
        const bool cut = ForgetLogTail(s, s->logFileSize);
        SetSystemError(s, kErrLog, "cannot write the transaction log", err);
        if (!cut) s->errorText += "; the log could not be cut back";
        return kErrLog;
    }
    s->logFileSize += s->logBuf.size();
    s->logReserved = std::max(s->logReserved, s->logFileSize);
    s->logBuf.clear();
    s->logUnsynced = true;
    std::lock_guard lock(s->sync.mutex);
    LogSyncShared& sync = s->sync;
    ++sync.written;
    sync.writtenEnd = s->logFileSize;
    // Written after a sync failed: it may build on the failed work, so it fails too.
    if (sync.failing) sync.failed.back().second = sync.written;
    return 0;
}

int WaitLogDurable(LogSyncShared* sync, uint64_t gen, std::string* why) {
    std::unique_lock lock(sync->mutex);
    for (;;) {
        if (sync->Failed(gen)) {
            *why = sync->failure;
            return kErrLog;
        }
        if (gen <= sync->durable) return 0;
        if (!sync->syncing) break;
        sync->done.wait(lock);
    }
    // No sync runs: this thread syncs for every write made so far; the others that
    // come meanwhile wait for it and then, when their write came after it began,
    // for the next one.
    sync->syncing = true;
    const uint64_t target = sync->written;
    const uint64_t targetEnd = sync->writtenEnd;
    const int fd = sync->fd;
    lock.unlock();
    const bool ok = SyncFile(fd);
    const int errorNumber = ok ? 0 : errno;
    const std::string err = ok ? std::string() : ErrnoText();
    lock.lock();
    sync->syncing = false;
    ++sync->syncs;
    if (ok) {
        sync->durable = std::max(sync->durable, target);
        sync->durableEnd = std::max(sync->durableEnd, targetEnd);
    } else if (!sync->failing) {
        sync->failing = true;
        sync->failure = "cannot sync the transaction log: " + err;
        sync->failureErrno = errorNumber;
        sync->failed.emplace_back(sync->durable + 1, sync->written);
    } else {
        sync->failed.back().second = sync->written;
    }
    sync->done.notify_all();
    lock.unlock();
    return WaitLogDurable(sync, gen, why);
}

int LogSync(ContextState* s) {
    if (s->logFd < 0) return 0;
    if (int rc = LogWriteBuffer(s); rc != 0) return rc;
    uint64_t gen = 0;
    {
        std::lock_guard lock(s->sync.mutex);
        gen = s->sync.written;
    }
    std::string why;
    if (int rc = WaitLogDurable(&s->sync, gen, &why); rc != 0) {
        SetError(s, rc, why);
        std::lock_guard lock(s->sync.mutex);
        s->systemError = s->sync.failureErrno;
        return rc;
    }
    s->logUnsynced = false;
    return 0;
}

// Everything is in the data files and synced: the log can start again empty.
int Checkpoint(ContextState* s) {
    if (s->logFd < 0 || s->inTxn) return 0;
    if (int rc = DrainPending(s); rc != 0) return rc;
    for (auto& t : s->tables) {
        if (!t->writable || !t->modified) continue;
        if (int rc = WritePending(t.get()); rc != 0) return rc;
        if (int rc = SyncData(t.get()); rc != 0) return rc;
    }
    // Committed work that a data file did not take lives only in the log.
    if (s->keepLog) return 0;
    if (!TruncateFile(s->logFd, kLogHeaderSize)) {
        return SetError(s, kErrLog, "cannot reset the transaction log: " + ErrnoText());
    }
    // From here the records start again after the header, synced or not: a gap of
    // zeros would end the log for the repair.
    s->logFileSize = s->logReserved = kLogHeaderSize;
    s->logBuf.clear();
    s->nextLogId = 1;
    for (auto& t : s->tables) t->logId = 0;
    {
        std::lock_guard lock(s->sync.mutex);
        s->sync.writtenEnd = s->sync.durableEnd = kLogHeaderSize;
    }
    s->logUnsynced = !SyncFile(s->logFd);
    if (s->logUnsynced) return SetError(s, kErrLog, "cannot sync the transaction log: " + ErrnoText());
    return 0;
}

int LogCheckpointIfLarge(ContextState* s) {
    if (s->logFd < 0 || s->inTxn || s->logFileSize + s->logBuf.size() <= kCheckpointLogSize) return 0;
    return Checkpoint(s);
}

int CreateLog(ContextState* s, const std::string& path) {
    int fd = OpenFile(path, O_RDWR | O_CREAT);
    if (fd < 0) return SetError(s, kErrCreate, "cannot create the log " + path + ": " + ErrnoText());
    if (!LockByte(fd, 0, true)) {
        CloseFile(fd);
        return SetError(s, kErrInUse, "the log " + path + " is in use by another process");
    }
    // A table's open mark records the salt; 0 there stands for a writer without a log.
    uint32_t salt = 0;
    std::string why;
    while (salt == 0) {
        if (!RandomU32(&salt, &why)) {
            CloseFile(fd);
            return SetError(s, kErrCreate, "no random salt for the log " + path + ": " + why);
        }
    }
    std::string h = LogHeader(salt);
    if (!TruncateFile(fd, 0) || !WriteAt(fd, h.data(), h.size(), 0) || !SyncFile(fd)) {
        why = ErrnoText();
        CloseFile(fd);
        return SetError(s, kErrWrite, "cannot write the log " + path + ": " + why);
    }
    SyncFolderOf(path);
    s->logFd = fd;
    s->logSalt = salt;
    s->logFileSize = s->logReserved = h.size();
    s->logBuf.clear();
    s->logUnsynced = false;
    s->nextLogId = 1;
    {
        std::lock_guard lock(s->sync.mutex);
        s->sync.fd = fd;
        s->sync.durable = s->sync.written;
        s->sync.writtenEnd = s->sync.durableEnd = h.size();
        s->sync.failing = false;
    }
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec).lexically_normal();
    s->logBase = abs.parent_path().parent_path().string();
    return 0;
}

void CloseLog(ContextState* s) {
    if (s->logFd < 0) return;
    LogSync(s);
    {
        std::unique_lock lock(s->sync.mutex);
        s->sync.done.wait(lock, [s] { return !s->sync.syncing; });
        s->sync.fd = -1;
    }
    // The zeros reserved past the records go with the run.
    if (s->logReserved > s->logFileSize && TruncateFile(s->logFd, s->logFileSize)) {
        SyncFile(s->logFd);
    }
    CloseFile(s->logFd);
    s->logFd = -1;
    s->logBuf.clear();
    for (auto& t : s->tables) t->logId = 0;
}

void sealLogImage(void* bytes, size_t len) {
    char* p = static_cast<char*>(bytes);
    if (!p || len < kLogHeaderSize) return;
    PutLe32(p + 12, Crc32(p, 12));
    uint32_t salt = Le32(p + 8);
    size_t pos = kLogHeaderSize;
    while (len - pos >= 8) {
        uint32_t n = Le32(p + pos);
        if (n == 0 || n > len - pos - 8) break;
        PutLe32(p + pos + 4, Crc32(p + pos + 8, n, salt));
        pos += 8 + n;
    }
}

}  // namespace ax::platform::xbase
