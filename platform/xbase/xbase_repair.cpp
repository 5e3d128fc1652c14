// Repair from the transaction log, and the read-only checkers used by tools and
// fuzz targets.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

constexpr uint64_t kLogFileLimit = uint64_t(1) << 40;

bool EndsWithAxt(const char* name) {
    size_t n = strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".AXT") == 0;
}

// A data file's table name: its file name without the extension.
std::string TableName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

void SortByName(std::vector<Log4FixTable>* tables) {
    std::sort(tables->begin(), tables->end(),
              [](const Log4FixTable& a, const Log4FixTable& b) { return a.name < b.name; });
}

// One table being repaired.
struct RepairTable {
    std::string path;
    int fd = -1;
    int memoFd = -1;
    TableHeader hdr;
    uint32_t memoBlockSize = kMemoBlockSize;
    uint32_t maxRow = 0;
    uint64_t memoEnd = 0;
    bool usable = false;
    bool replay = false;  // its open mark came from a writer of this log
    bool failed = false;  // a replayed change could not be written
    ~RepairTable() {
        CloseFile(fd);
        CloseFile(memoFd);
    }
};

class Repair : public LogVisitor {
public:
    std::string base;
    std::string error;
    int errorCode = 0;
    bool haveLog = false;  // the log was read (a missing log replays nothing)
    bool ownOnly = false;  // only the tables a writer of this log marked are taken up
    uint32_t salt = 0;     // the log's salt
    std::map<uint32_t, std::string> names;
    std::map<std::string, std::unique_ptr<RepairTable>> targets;

    // Opens a table for the repair when it needs one (its open mark is set).
    RepairTable* TableFor(const std::string& path) {
        auto it = targets.find(path);
        if (it != targets.end()) return it->second.get();
        auto t = std::make_unique<RepairTable>();
        t->path = path;
        RepairTable* raw = t.get();
        targets.emplace(path, std::move(t));
        if (ownOnly && !MarkedByThisLog(path)) return raw;
        std::string why;
        if (ResolvePack(path, true, &why) != 0) {
            Fail(kErrWrite, why);
            return raw;
        }
        raw->fd = OpenFile(path, O_RDWR);
        if (raw->fd < 0) return raw;  // a table removed since: nothing to repair
        // A table closed cleanly holds all of its work and is left alone (another
        // opener may hold it); one with its open mark set is taken for the repair.
        char flag = 0;
        if (!ReadAt(raw->fd, &flag, 1, kHeaderOpenFlag) || flag == 0) return raw;
        if (!LockByte(raw->fd, kLockOpenByte, true)) {
            Fail(kErrInUse, path + " is in use by another process");
            return raw;
        }
        uint64_t size = FileSize(raw->fd);
        std::string head(static_cast<size_t>(std::min<uint64_t>(size, 65535)), '\0');
        if (!head.empty() && !ReadAt(raw->fd, head.data(), head.size(), 0)) head.clear();
        if (ParseHeader(head, &raw->hdr, &why) != 0) {
            Fail(kErrFormat, path + ": not a valid data file: " + why);
            return raw;
        }
        if (raw->hdr.openFlag == 0) return raw;
        // Only the log of the writer that set the mark holds work for this table: a
        // table marked by a writer without a log, or with another one, may hold rows
        // written after every change of this log, which must not go back to those.
        raw->replay = haveLog && head.size() >= kHeaderMarkLog + 4 && Le32(&head[kHeaderMarkLog]) == salt;
        for (const auto& f : raw->hdr.fields) {
            if (f.type != 'M' || raw->memoFd >= 0) continue;
            std::string memo = ExistingSibling(path, ".FPT");
            raw->memoFd = OpenFile(memo, O_RDWR);
            char mh[8];
            if (raw->memoFd < 0 || FileSize(raw->memoFd) < kMemoHeaderSize ||
                !ReadAt(raw->memoFd, mh, 8, 0) || (mh[6] == 0 && mh[7] == 0)) {
                Fail(kErrFormat, memo + ": the memo file is missing or damaged");
                return raw;
            }
            raw->memoBlockSize =
                static_cast<uint32_t>(static_cast<uint8_t>(mh[6]) << 8 | static_cast<uint8_t>(mh[7]));
            uint64_t bs = raw->memoBlockSize;
            raw->memoEnd =
                std::max<uint64_t>(uint64_t(Be32(mh)) * bs, (FileSize(raw->memoFd) + bs - 1) / bs * bs);
        }
        raw->usable = true;
        return raw;
    }

    // Whether the table's open mark is set and a writer of this log set it;
    // read without a lock, so that a table of another writer is never touched.
    bool MarkedByThisLog(const std::string& path) const {
        if (!haveLog) return false;
        const int fd = OpenFile(path, O_RDONLY);
        if (fd < 0) return false;
        char head[kHeaderMarkLog + 4];
        const bool ours = ReadAt(fd, head, sizeof head, 0) && head[kHeaderOpenFlag] != 0 &&
                          Le32(head + kHeaderMarkLog) == salt;
        CloseFile(fd);
        return ours;
    }

    void Fail(int code, const std::string& text) {
        if (errorCode == 0) {
            errorCode = code;
            error = text;
        }
    }

    // Only data files inside the database folder are repaired from a log.
    void OnDeclare(uint32_t id, const std::string& name) override {
        std::filesystem::path p(name);
        bool inside = !name.empty() && p.is_relative() && EndsWithAxt(name.c_str());
        for (const auto& part : p) inside = inside && part != "..";
        if (inside) {
            names[id] = name;
        } else {
            names.erase(id);
        }
    }

    void OnUnit(const std::vector<LogOp>& ops) override {
        for (const LogOp& op : ops) {
            auto n = names.find(op.table);
            if (n == names.end()) continue;
            std::string path = (std::filesystem::path(base) / n->second).lexically_normal().string();
            RepairTable* t = TableFor(path);
            if (!t->usable || !t->replay || op.generation != t->hdr.generation) continue;
            if (op.kind == kOpRecord) {
                // Rows grow one at a time: a row beyond the next one is not ours.
                if (op.position == 0 || op.bytes.size() != t->hdr.recordLen ||
                    op.position > std::max(t->hdr.count, t->maxRow) + 1ull) {
                    continue;
                }
                uint64_t off = t->hdr.headerLen + uint64_t(op.position - 1) * t->hdr.recordLen;
                if (!WriteAt(t->fd, op.bytes.data(), op.bytes.size(), off)) {
                    Fail(kErrWrite, path + ": cannot write: " + strerror(errno));
                    t->failed = true;
                    continue;
                }
                t->maxRow = std::max(t->maxRow, op.position);
            } else if (op.kind == kOpMemo && t->memoFd >= 0) {
                uint64_t off = uint64_t(op.position) * t->memoBlockSize;
                if (off < kMemoHeaderSize || off > t->memoEnd || op.bytes.size() < 8) continue;
                if (!WriteAt(t->memoFd, op.bytes.data(), op.bytes.size(), off)) {
                    Fail(kErrWrite, path + ": cannot write the memo file: " + strerror(errno));
                    t->failed = true;
                    continue;
                }
                uint64_t bs = t->memoBlockSize;
                t->memoEnd = std::max<uint64_t>(t->memoEnd, (off + op.bytes.size() + bs - 1) / bs * bs);
            }
        }
    }

    // Row count, end marker, memo header, open mark and index file of a repaired table.
    // A table that did not take all of its work keeps its mark, as one whose repair
    // did not finish: it does not open until a repair does.
    void Finish(RepairTable* t) {
        if (!t->usable) return;
        if (t->failed || !Complete(t)) {
            const char unfinished = kOpenMarkRepairUnfinished;
            if (!WriteAt(t->fd, &unfinished, 1, kHeaderOpenFlag) || !SyncFile(t->fd))
                Fail(kErrWrite, t->path + ": cannot mark the unfinished repair: " + strerror(errno));
            return;
        }
        if (t->hdr.tagAreaValid && !t->hdr.tags.empty()) rebuild.push_back(t->path);
        fixed.push_back({TableName(t->path), t->hdr.openFlag});
    }

    bool Complete(RepairTable* t) {
        uint64_t size = FileSize(t->fd);
        uint64_t fit = size > t->hdr.headerLen ? (size - t->hdr.headerLen) / t->hdr.recordLen : 0;
        uint64_t rows = std::min<uint64_t>(std::max<uint64_t>(t->hdr.count, t->maxRow), fit);
        uint64_t end = t->hdr.headerLen + rows * t->hdr.recordLen;
        char count[4];
        PutLe32(count, static_cast<uint32_t>(rows));
        char eofMark = 0x1A;
        char zero = 0;
        if (!WriteAt(t->fd, count, 4, 4) || !TruncateFile(t->fd, end) || !WriteAt(t->fd, &eofMark, 1, end)) {
            Fail(kErrWrite, t->path + ": cannot write: " + strerror(errno));
            return false;
        }
        if (t->memoFd >= 0) {
            uint64_t blocks = (std::max<uint64_t>(t->memoEnd, FileSize(t->memoFd)) + t->memoBlockSize - 1) /
                              t->memoBlockSize;
            char next[4];
            PutBe32(next, static_cast<uint32_t>(std::min<uint64_t>(blocks, 0xFFFFFFFFu)));
            if (!WriteAt(t->memoFd, next, 4, 0) || !SyncFile(t->memoFd)) {
                Fail(kErrWrite, t->path + ": cannot write the memo file: " + strerror(errno));
                return false;
            }
        }
        // The index file does not follow the replayed rows: it is marked not clean
        // before the open mark goes, and built again once the table is closed here.
        std::string indexPath = ExistingSibling(t->path, ".AXI");
        MarkIndexFileStale(indexPath);
        if (!SyncFile(t->fd) || !WriteAt(t->fd, &zero, 1, kHeaderOpenFlag) || !SyncFile(t->fd)) {
            Fail(kErrWrite, t->path + ": cannot write: " + strerror(errno));
            return false;
        }
        return true;
    }

    // Builds the index file of a repaired table again from its rows.
    void RebuildIndex(const std::string& path) {
        CODE4 c;
        code4initLow(&c, nullptr, kInterfaceVersion, 0, 0);
        c.accessMode = kAccessDenyAll;
        DATA4* d = d4open(&c, path.c_str());
        if (!d || !i4open(d, ExistingSibling(path, ".AXI").c_str())) {
            Fail(error4code(&c) < 0 ? error4code(&c) : kErrWrite, path + ": the index: " + error4text(&c));
        } else if (int rc = code4close(&c); rc != 0) {
            Fail(rc, path + ": the index: " + error4text(&c));
        }
        code4initUndo(&c);
    }

    std::vector<std::string> rebuild;  // repaired tables whose index is built again
    std::vector<Log4FixTable> fixed;   // tables whose mark the repair cleared, with that mark
};

class Counter : public LogVisitor {
public:
    long units = 0;
    void OnDeclare(uint32_t, const std::string&) override {}
    void OnUnit(const std::vector<LogOp>&) override { ++units; }
};

}  // namespace

namespace {

// Reads every row, column and memo and walks every tag, in a read-only context
// opening the table in the given mode.
int VerifyTableIn(int mode, const char* dataPath, const char* indexPath, std::string* message) {
    CODE4 c;
    code4initLow(&c, nullptr, kInterfaceVersion, 0, 0);
    c.readOnly = 1;
    c.accessMode = mode;
    auto done = [&](int rc) {
        if (message) *message = rc == 0 ? std::string() : std::string(error4text(&c));
        code4initUndo(&c);
        return rc;
    };
    DATA4* d = d4open(&c, dataPath);
    if (!d) return done(error4code(&c));
    if (indexPath && !i4open(d, indexPath)) return done(error4code(&c));
    const long rows = d4recCountDo2(d);
    int rc = ReadEveryRow(d);
    if (rc < 0) return done(rc);
    for (int j = 1; j <= d4numTags(d); ++j) {
        TAG4* t = d4tagJ(d, j);
        d4tagSelect(d, t);
        rc = d4top(d);
        for (long seen = 0; rc == 0 && !d4eof(d) && seen <= rows; ++seen) rc = d4skip(d, 1);
        if (rc < 0) return done(rc);
        FIELD4* key = d4field(d, t4expr(t));
        if (key && (f4type(key) == 'N' || f4type(key) == 'F')) {
            rc = d4seekDouble(d, 1.0);
            if (rc < 0) return done(rc);
            rc = d4seekNextDouble(d, 1.0);
            if (rc < 0) return done(rc);
        }
    }
    return done(0);
}

}  // namespace

int verifyTable(const char* dataPath, const char* indexPath, std::string* message) {
    return VerifyTableIn(kAccessShared, dataPath, indexPath, message);
}

int verifyTableImages(const void* data, size_t dataLen, const void* memo, size_t memoLen, const void* index,
                      size_t indexLen, std::string* message) {
    const char* tmpRoot = getenv("TMPDIR");
    std::string tmpl = std::string(tmpRoot && *tmpRoot ? tmpRoot : "/tmp") + "/axverify.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        if (message) *message = "cannot create a temporary folder";
        return kErrCreate;
    }
    std::string folder(buf.data());
    std::string dataPath = folder + "/T.AXT";
    std::string memoPath = folder + "/T.FPT";
    std::string indexPath = folder + "/T.AXI";
    auto put = [](const std::string& path, const void* bytes, size_t len) {
        if (!bytes) return true;
        int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        bool ok = len == 0 || WriteAt(fd, bytes, len, 0);
        CloseFile(fd);
        return ok;
    };
    int rc;
    if (!put(dataPath, data, dataLen) || !put(memoPath, memo, memoLen) || !put(indexPath, index, indexLen)) {
        if (message) *message = "cannot write the images";
        rc = kErrWrite;
    } else {
        // Alone with its private copies, so that a valid index file is trusted and read.
        rc = VerifyTableIn(kAccessDenyWrite, dataPath.c_str(), index ? indexPath.c_str() : nullptr, message);
    }
    RemoveFile(dataPath);
    RemoveFile(memoPath);
    RemoveFile(indexPath);
    rmdir(folder.c_str());
    return rc;
}

int verifyLogImage(const void* bytes, size_t len, long* committed, std::string* message) {
    std::string image(static_cast<const char*>(bytes), bytes ? len : 0);
    Counter counter;
    std::string why;
    int rc = ReadLog(image, &counter, &why);
    if (committed) *committed = counter.units;
    if (message) *message = rc == 0 ? std::string() : why;
    return rc;
}

int verifyLogFile(const char* logPath, long* committed, std::string* message) {
    std::string image;
    bool missing = false;
    if (!logPath || !ReadFile(logPath, &image, &missing, kLogFileLimit)) {
        if (message) *message = missing ? "the log file does not exist" : "cannot read the log file";
        return missing ? kErrFileNotFound : kErrRead;
    }
    return verifyLogImage(image.data(), image.size(), committed, message);
}

}  // namespace ax::platform::xbase

using namespace ax::platform::xbase;

namespace {

int RunRepair(const char* logPath, std::string* message, std::vector<Log4FixTable>* repaired, bool ownOnly) {
    if (repaired) repaired->clear();
    auto report = [&](int rc, const std::string& text) {
        if (message) *message = text;
        return rc;
    };
    if (!logPath || !*logPath) return report(kErrParameter, "no log file given");
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(logPath, ec).lexically_normal();
    Repair repair;
    repair.ownOnly = ownOnly;
    repair.base = abs.parent_path().parent_path().string();
    std::string image;
    bool missing = false;
    if (ReadFile(abs.string(), &image, &missing, kLogFileLimit)) {
        std::string why;
        // ReadLog refuses an image without a whole header before any table is touched.
        if (image.size() >= kLogHeaderSize) {
            repair.haveLog = true;
            repair.salt = Le32(&image[8]);
        }
        if (int rc = ReadLog(image, &repair, &why); rc != 0)
            return report(rc, std::string(logPath) + ": " + why);
    } else if (!missing) {
        return report(kErrRead, std::string(logPath) + ": cannot read the log file");
    }
    image.clear();
    image.shrink_to_fit();
    // Tables of the folder that were open for writing but have no record in this log.
    if (DIR* dir = opendir(repair.base.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (!EndsWithAxt(e->d_name)) continue;
            std::string path = (std::filesystem::path(repair.base) / e->d_name).lexically_normal().string();
            repair.TableFor(path);
        }
        closedir(dir);
    }
    for (auto& [path, t] : repair.targets) repair.Finish(t.get());
    repair.targets.clear();  // closes the files and lets go of their locks
    for (const std::string& path : repair.rebuild) repair.RebuildIndex(path);
    SyncFolderOf(repair.base + "/x");
    if (repaired) {
        *repaired = std::move(repair.fixed);
        SortByName(repaired);
    }
    if (repair.errorCode != 0) return report(repair.errorCode, repair.error);
    return report(0, std::string());
}

}  // namespace

int log4Fix(const char* logPath, std::string* message, std::vector<Log4FixTable>* repaired) {
    return RunRepair(logPath, message, repaired, false);
}

int log4FixOwn(const char* logPath, std::string* message, std::vector<Log4FixTable>* repaired) {
    return RunRepair(logPath, message, repaired, true);
}

int log4TablesToFix(const char* folder, std::vector<Log4FixTable>* tables) {
    if (!folder || !tables) return kErrParameter;
    tables->clear();
    DIR* dir = opendir(folder);
    if (!dir) return kErrOpen;
    while (dirent* e = readdir(dir)) {
        if (!EndsWithAxt(e->d_name)) continue;
        const std::string path = (std::filesystem::path(folder) / e->d_name).string();
        const int fd = OpenFile(path, O_RDONLY);
        if (fd < 0) continue;
        // What the open refuses as damaged, and nothing else.
        uint8_t mark = 0;
        if (DamagedOpenMark(fd, false, path, &mark)) tables->push_back({TableName(path), mark});
        CloseFile(fd);
    }
    closedir(dir);
    SortByName(tables);
    return 0;
}

int mainLog4Fix(int argc, char* argv[]) {
    const char* path = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && strcmp(argv[i], "-log") == 0) path = argv[i + 1];
    }
    if (!path) {
        fprintf(stderr, "usage: main -log <log file>\n");
        return kErrParameter;
    }
    std::string message;
    int rc = log4Fix(path, &message);
    if (rc != 0) fprintf(stderr, "%s\n", message.c_str());
    return rc;
}
