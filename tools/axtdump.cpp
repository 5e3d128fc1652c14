// axtdump: shows what a table file holds, or checks every database of a folder.
//
//   axtdump TABLE.AXT          structure, tags and every row as CSV (UTF-8; the
//                              stored text is Windows-1252; dates and date-times
//                              as CCYY-MM-DD and CCYY-MM-DD hh:mm:ss)
//   axtdump --check FOLDER     checks the folder and every folder below it (a
//                              server's data folder, its project databases, the
//                              directory, a whole backup): each table as the engine
//                              opens it alone (data, memo and index files; the keys
//                              the index file keeps against the rows) and byte
//                              by byte where the engine reads leniently; then each
//                              folder of tables as the database the server opens
//                              there, through the server's own classes on a private
//                              copy (so a repair from its log touches nothing
//                              checked), with every table it needs and, for the
//                              server database, every active project it lists; and
//                              each transaction log. One line for each, what could
//                              not be checked named; exit status 1 when anything is
//                              damaged or missing, when a server holds a table open
//                              (a live folder is no pass: stop the servers or check
//                              a copy), or when there is no table at all. A
//                              folder laid out as an installation's data folder
//                              (registry/ or a password file beside data/ and
//                              directory/) needs data/ and directory/ with their
//                              databases and both password files.
//
// A table is dumped read-only and shared, so a running server is not disturbed;
// one a running server holds is dumped from a private copy of its files.
// Exit status 0 when done, 1 when a table is damaged or cannot be read (one line
// on standard error says which and why), 2 for wrong arguments (with the usage).
#include <errno.h>
#include <stdlib.h>

#include "directory/server/ds_db.h"
#include "messages/admin/admin_records.h"
#include "model/defect_filter.h"
#include "model/person.h"
#include "platform/common/program_start.h"
#include "platform/common/windows_1252.h"
#include "platform/xbase/xbase.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/error_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace xb = ax::platform::xbase;

namespace {

constexpr int kExitOk = 0;
// A damaged table, or one that cannot be read.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void usage() {
    std::fprintf(stderr, "usage: axtdump TABLE.AXT\n"
                         "       axtdump --check FOLDER\n");
}

bool hasTableExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    return ext == ".AXT";
}

// The index file beside a data file: same name, .AXI (either case).
std::string indexPathFor(const fs::path& dataPath) {
    for (const char* ext : {".AXI", ".axi"}) {
        fs::path candidate = dataPath;
        candidate.replace_extension(ext);
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

// Windows-1252 text as UTF-8. The five bytes that code page leaves undefined stand
// for the control characters of the same number.
std::string utf8(const std::string& text) {
    return ax::platform::Windows1252ToUtf8(text);
}

std::string csvField(const char* bytes, size_t len) {
    bool quote = false;
    for (size_t i = 0; i < len; ++i) {
        char ch = bytes[i];
        if (ch == ',' || ch == '"' || ch == '\n' || ch == '\r') quote = true;
    }
    if (!quote) return std::string(bytes, len);
    std::string out = "\"";
    for (size_t i = 0; i < len; ++i) {
        if (bytes[i] == '"') out += '"';
        out += bytes[i];
    }
    out += '"';
    return out;
}

std::string trimmedRight(const char* bytes, size_t len) {
    while (len > 0 && (bytes[len - 1] == ' ' || bytes[len - 1] == '\0')) --len;
    return std::string(bytes, len);
}

std::string trimmed(const char* bytes, size_t len) {
    std::string s = trimmedRight(bytes, len);
    size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

// One column of the current row as the CSV shows it.
std::string cellText(FIELD4* f) {
    int type = f4type(f);
    if (type == 'M') {
        unsigned long len = f4memoLen(f);
        const char* ptr = f4memoPtr(f);
        std::string text = utf8(std::string(ptr ? ptr : "", ptr ? len : 0));
        return csvField(text.data(), text.size());
    }
    if (type == 'T') {
        if (f4null(f)) return "";
        const char* stamp = f4dateTime(f);  // CCYYMMDDhh:mm:ss
        if (!stamp || std::strlen(stamp) < 16) return "";
        std::string s(stamp, 16);
        return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8);
    }
    const char* ptr = f4ptr(f);
    size_t len = f4len(f);
    if (type == 'N' || type == 'F') return trimmed(ptr, len);
    if (type == 'D') {
        // CCYYMMDD, the same form as the date part of a date-time.
        std::string s = trimmed(ptr, len);
        if (s.size() != 8) return csvField(s.data(), s.size());
        return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
    }
    std::string text = utf8(trimmedRight(ptr, len));
    return csvField(text.data(), text.size());
}

int dumpTable(const char* path, const char* shownAs = nullptr);

// A table a running server holds (its access refuses another opener) is
// dumped from a private copy of its files, so that the server is neither
// stopped nor disturbed.
int dumpCopyOf(const char* path) {
    const char* tmpRoot = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmpRoot && *tmpRoot ? tmpRoot : "/tmp") + "/axtdump.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data()) == nullptr) {
        std::fprintf(stderr, "axtdump: %s: a server holds it, and no copy could be made: %s\n", path,
                     std::strerror(errno));
        return kExitFailed;
    }
    const fs::path folder = buf.data();
    const fs::path table(path);
    std::error_code ec;
    fs::copy_file(table, folder / table.filename(), ec);
    for (const auto& [upper, lower] : {std::pair{".FPT", ".fpt"}, std::pair{".AXI", ".axi"}}) {
        for (const char* ext : {upper, lower}) {
            fs::path sibling = table;
            sibling.replace_extension(ext);
            std::error_code missing;
            if (!ec && fs::exists(sibling, missing))
                fs::copy_file(sibling, folder / sibling.filename(), ec);
        }
    }
    int status = kExitFailed;
    if (ec)
        std::fprintf(stderr, "axtdump: %s: a server holds it, and no copy could be made: %s\n", path,
                     ec.message().c_str());
    else
        status = dumpTable((folder / table.filename()).c_str(), path);
    fs::remove_all(folder, ec);
    return status;
}

int dumpTable(const char* path, const char* shownAs) {
    CODE4 c;
    if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) {
        std::fprintf(stderr, "axtdump: the engine could not start\n");
        return kExitFailed;
    }
    c.readOnly = 1;
    c.accessMode = xb::kAccessShared;
    DATA4* d = d4open(&c, path);
    if (!d && error4code(&c) == xb::kErrInUse && shownAs == nullptr) {
        code4initUndo(&c);
        return dumpCopyOf(path);
    }
    if (!d) {
        std::fprintf(stderr, "axtdump: %s: %s (%d)\n", shownAs ? shownAs : path, error4text(&c), error4code(&c));
        code4initUndo(&c);
        return kExitFailed;
    }
    if (d4numTags(d) == 0) {
        std::string index = indexPathFor(path);
        if (!index.empty() && !i4open(d, index.c_str())) {
            std::fprintf(stderr, "axtdump: %s: %s (%d)\n", index.c_str(), error4text(&c), error4code(&c));
            error4set(&c, 0);
        }
    }

    std::printf("Table: %s\n", shownAs ? shownAs : path);
    std::printf("Rows: %ld\n", d4recCountDo2(d));
    std::printf("Fields:\n");
    int numFields = d4numFields(d);
    for (int j = 1; j <= numFields; ++j) {
        FIELD4* f = d4fieldJ(d, j);
        std::printf("  %-10s %c %4lu %2d\n", f4name(f), char(f4type(f)), f4len(f), f4decimals(f));
    }
    std::printf("Tags:\n");
    int numTags = d4numTags(d);
    for (int j = 1; j <= numTags; ++j) {
        TAG4* t = d4tagJ(d, j);
        std::printf("  %-10s key %s%s\n", t4alias(t), t4expr(t), t4unique(t) ? " unique" : "");
    }

    std::printf("Data:\n");
    std::string header = "DEL";
    for (int j = 1; j <= numFields; ++j) {
        header += ',';
        header += f4name(d4fieldJ(d, j));
    }
    std::printf("%s\n", header.c_str());

    d4tagSelect(d, nullptr);
    int rc = d4top(d);
    int status = kExitOk;
    while (rc == 0 && !d4eof(d)) {
        std::string line(d4deleted(d) ? "*" : "");
        for (int j = 1; j <= numFields; ++j) {
            line += ',';
            line += cellText(d4fieldJ(d, j));
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        rc = d4skip(d, 1);
    }
    if (rc < 0) {
        std::fprintf(stderr, "axtdump: %s: row %ld: %s (%d)\n", path, d4recNo(d), error4text(&c), rc);
        status = kExitFailed;
    }
    d4close(d);
    code4initUndo(&c);
    return status;
}

// ---- --check -----------------------------------------------------------------

// The lines of a check and the counts of its closing line.
struct Findings {
    int checked = 0;
    int damaged = 0;
    int missing = 0;
    int inUse = 0;
    int tablesInUse = 0;
    void Ok(const std::string& what) {
        ++checked;
        std::printf("ok       %s\n", what.c_str());
    }
    void Damaged(const std::string& what, const std::string& why) {
        ++checked;
        ++damaged;
        std::printf("DAMAGED  %s: %s\n", what.c_str(), why.c_str());
    }
    void Missing(const std::string& what, const std::string& why) {
        ++missing;
        std::printf("MISSING  %s: %s\n", what.c_str(), why.c_str());
    }
    void InUse(const std::string& what, const std::string& why, bool table = false) {
        ++inUse;
        if (table) ++tablesInUse;
        std::printf("in use   %s: %s\n", what.c_str(), why.c_str());
    }
    void Note(const std::string& what, const std::string& text) {
        std::printf("note     %s: %s\n", what.c_str(), text.c_str());
    }
};

bool readWhole(const fs::path& path, std::string* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes->clear();
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes->append(buf, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// What the engine reads leniently, checked byte by byte on the file's image:
// the version byte, the row count against the file's length, each row's
// delete flag, the characters of number, date and logical columns, and each
// memo a row refers to (inside the memo file, of a length, and as text only
// what the engine would store as text). Empty when sound, else why.
std::string checkRowsAndMemos(const std::string& data, const std::string& memo, bool hasMemo) {
    if (data.size() < 32) return "the file is shorter than a table's header";
    static const uint8_t kVersions[] = {0x02, 0x03, 0x30, 0x31, 0x32, 0x43,
                                        0x63, 0x83, 0x8B, 0xCB, 0xF5, 0xFB};
    const uint8_t version = uint8_t(data[0]);
    if (std::find(std::begin(kVersions), std::end(kVersions), version) == std::end(kVersions)) {
        char text[64];
        std::snprintf(text, sizeof text, "the version byte 0x%02X is no table format's", version);
        return text;
    }
    const uint64_t rows = le32(data, 4);
    const size_t headerLen = uint8_t(data[8]) | uint8_t(data[9]) << 8;
    const size_t rowLen = uint8_t(data[10]) | uint8_t(data[11]) << 8;
    if (rowLen == 0 || headerLen < 33 || headerLen > data.size())
        return "the header's lengths are out of range";
    const uint64_t body = data.size() - headerLen;
    const uint64_t held = body / rowLen;
    if (held < rows)
        return "the header counts " + std::to_string(rows) + " rows, the file holds " + std::to_string(held);
    // One end-of-file byte may follow the rows; more was never counted.
    if (body - rows * rowLen > 1)
        return "the header counts " + std::to_string(rows) + " rows, the file holds " + std::to_string(held);
    struct Column {
        std::string name;
        char type;
        size_t offset, len;
    };
    std::vector<Column> columns;
    size_t offset = 1;
    for (size_t pos = 32; pos + 32 <= headerLen && data[pos] != 0x0D; pos += 32) {
        Column c;
        c.name = std::string(&data[pos], strnlen(&data[pos], 11));
        c.type = char(std::toupper(uint8_t(data[pos + 11])));
        c.len = uint8_t(data[pos + 16]);
        if (c.type == 'C') c.len |= size_t(uint8_t(data[pos + 17])) << 8;
        c.offset = offset;
        offset += c.len;
        columns.push_back(c);
    }
    const uint64_t blockSize = memo.size() >= 8 ? (uint8_t(memo[6]) << 8 | uint8_t(memo[7])) : 0;
    const uint64_t nextFree = memo.size() >= 4 ? be32(memo, 0) : 0;
    for (uint64_t r = 0; r < rows; ++r) {
        const size_t at = headerLen + r * rowLen;
        const std::string where = "row " + std::to_string(r + 1);
        if (data[at] != ' ' && data[at] != '*') return where + ": its delete flag is neither blank nor \"*\"";
        for (const Column& c : columns) {
            if (c.offset + c.len > rowLen) return "the columns are longer than a row";
            const char* v = &data[at + c.offset];
            auto allOf = [&](const char* allowed) {
                for (size_t i = 0; i < c.len; ++i)
                    if (std::strchr(allowed, v[i]) == nullptr || v[i] == '\0') return false;
                return true;
            };
            const bool sound = c.type == 'N' || c.type == 'F' ? allOf(" 0123456789+-.eE")
                               : c.type == 'D'                ? allOf(" 0123456789")
                               : c.type == 'L'                ? allOf("TtFfYyNn? ")
                                                              : true;
            if (!sound)
                return where + ", column " + c.name + ": \"" + std::string(v, c.len) +
                       "\" is no value of its type";
            if (c.type != 'M') continue;
            uint64_t block = 0;
            if (c.len == 4) {
                block = le32(data, at + c.offset);
            } else {
                const std::string digits = trimmed(v, c.len);
                if (digits.find_first_not_of("0123456789") != std::string::npos)
                    return where + ", column " + c.name + ": the memo reference is not a number";
                block = digits.empty() ? 0 : std::stoull(digits);
            }
            if (block == 0) continue;
            const std::string memoWhere =
                where + ", column " + c.name + ", memo block " + std::to_string(block);
            if (!hasMemo || blockSize == 0) return memoWhere + ": there is no memo file to hold it";
            if (block >= nextFree || (block + 1) * blockSize > memo.size())
                return memoWhere + ": it lies past the memo file's end";
            const uint64_t head = block * blockSize;
            const uint32_t type = be32(memo, head);
            const uint64_t len = be32(memo, head + 4);
            if (type > 1 || len == 0 || head + 8 + len > memo.size())
                return memoWhere + ": its block header is not a memo's (type " + std::to_string(type) +
                       ", length " + std::to_string(len) + ")";
            if (type == 1)
                for (uint64_t i = 0; i < len; ++i) {
                    const uint8_t ch = uint8_t(memo[head + 8 + i]);
                    if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || ch == 0x7F)
                        return memoWhere + ": its text holds a byte that is not text (" + std::to_string(ch) +
                               ")";
                }
        }
    }
    return {};
}

// The file beside a data file with the other extension (either case); empty when there is none.
fs::path siblingOf(const fs::path& dataPath, const char* upper, const char* lower) {
    for (const char* ext : {upper, lower}) {
        fs::path candidate = dataPath;
        candidate.replace_extension(ext);
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return {};
}

// The entries the index file keeps for a tag against the rows: each entry
// holds its row's value, and each row (deleted ones too, until a pack) is
// under exactly one entry. Only a sound index file the engine would use is
// compared (fromFile); one it would build again from the rows has no say.
// Empty when they agree, else why.
std::string checkStoredKeys(const CODE4* c, DATA4* d, TAG4* tag, FIELD4* column, const std::string& named) {
    std::vector<xb::StoredKey> keys;
    int fromFile = 0;
    if (t4storedKeys(tag, &keys, &fromFile) != 0)
        return std::string("its index file cannot be read: ") + error4text(c);
    if (fromFile == 0) return {};
    const long rows = d4recCount(d);
    std::vector<int> under(size_t(rows) + 1, 0);
    for (const xb::StoredKey& key : keys) {
        const std::string where = "row " + std::to_string(key.row) + ", " + named;
        if (key.row < 1 || key.row > rows)
            return where + ": the index file holds the key \"" +
                   utf8(trimmed(key.key.data(), key.key.size())) +
                   "\" for this row, which the table does not have";
        if (!key.matchesRow) {
            d4tagSelect(d, nullptr);
            const std::string value =
                d4go(d, key.row) == 0 ? trimmed(f4ptr(column), f4len(column)) : std::string();
            return where + ": the index file holds the key \"" +
                   utf8(trimmed(key.key.data(), key.key.size())) + "\" for this row, whose value is \"" +
                   utf8(value) + "\" (the index and the row disagree)";
        }
        ++under[size_t(key.row)];
    }
    for (long row = 1; row <= rows; ++row)
        if (under[size_t(row)] != 1)
            return "row " + std::to_string(row) + ", " + named + ": the index file holds " +
                   (under[size_t(row)] == 0 ? std::string("no key")
                                            : std::to_string(under[size_t(row)]) + " keys") +
                   " for this row";
    return {};
}

// The keys of the table's tags against its rows, as the server reads them
// (the table opened as the server opens it, so that a sound index file is
// used as it lies): each live row is found under its own value in each tag
// on a number column (an index that says otherwise sends the server's seeks
// to another row or to none), no two live rows hold one key of a unique tag,
// no live row leaves a unique number column blank (the server would read 0
// there), and the index file's entries agree with the rows.
// Empty when sound, else why.
std::string checkKeys(const fs::path& table, const fs::path& index) {
    CODE4 c;
    if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) return "the engine could not start";
    c.readOnly = 1;
    c.accessMode = xb::kAccessDenyWrite;
    std::string why;
    DATA4* d = d4open(&c, table.c_str());
    if (d == nullptr) {
        why = std::string("it does not open: ") + error4text(&c);
    } else {
        if (d4numTags(d) == 0 && !index.empty() && i4open(d, index.c_str()) == nullptr)
            why = std::string("its index does not open: ") + error4text(&c);
        const long rows = d4recCount(d);
        for (int j = 1; why.empty() && j <= d4numTags(d); ++j) {
            TAG4* tag = d4tagJ(d, j);
            FIELD4* column = d4field(d, t4expr(tag));
            if (column == nullptr) continue;
            const bool number = f4type(column) == 'N' || f4type(column) == 'F';
            const std::string named = std::string("column ") + f4name(column) + ", tag " + t4alias(tag);
            std::map<std::string, long> held;  // a unique key -> the first live row holding it
            for (long row = 1; why.empty() && row <= rows; ++row) {
                d4tagSelect(d, nullptr);
                if (d4go(d, row) != 0) {
                    why = "row " + std::to_string(row) + " cannot be read";
                    break;
                }
                if (d4deleted(d)) continue;
                const std::string value = trimmed(f4ptr(column), f4len(column));
                const std::string where = "row " + std::to_string(row) + ", " + named;
                if (t4unique(tag) != 0) {
                    if (number && value.empty()) {
                        why = where + ": blank, where each row has a key of its own (the server reads 0)";
                        break;
                    }
                    auto [at, added] = held.emplace(value, row);
                    if (!added) {
                        why = "rows " + std::to_string(at->second) + " and " + std::to_string(row) + " both hold \"" +
                              utf8(value) + "\" in " + named + ", which keeps each key once";
                        break;
                    }
                }
                if (!number) continue;
                const double key = f4double(column);
                d4tagSelect(d, tag);
                bool found = false;
                for (int rc = d4seekDouble(d, key); rc == xb::kFound && !found; rc = d4seekNextDouble(d, key))
                    found = d4recNo(d) == row;
                if (!found)
                    why = where + ": the index holds no key \"" + value +
                          "\" for this row (the index and the row disagree)";
            }
            if (why.empty()) why = checkStoredKeys(&c, d, tag, column, named);
        }
        d4close(d);
    }
    code4initUndo(&c);
    return why;
}

// One table: in use (a server holds it), or checked as the engine opens it
// alone (the index file then read and trusted where it is sound) and byte by
// byte. False when a server holds it.
bool checkTable(const fs::path& table, const std::string& name, Findings* findings) {
    const fs::path index = siblingOf(table, ".AXI", ".axi");
    std::string message;
    int rc = xb::verifyTable(table.c_str(), index.empty() ? nullptr : index.c_str(), &message);
    if (rc == xb::kErrInUse) {
        findings->InUse(name, message, true);
        return false;
    }
    std::string data, memo, indexBytes;
    const fs::path memoPath = siblingOf(table, ".FPT", ".fpt");
    if (!readWhole(table, &data) || (!memoPath.empty() && !readWhole(memoPath, &memo)) ||
        (!index.empty() && !readWhole(index, &indexBytes))) {
        findings->Damaged(name, "cannot be read");
        return true;
    }
    if (rc == 0)
        rc = xb::verifyTableImages(data.data(), data.size(), memoPath.empty() ? nullptr : memo.data(),
                                   memo.size(), index.empty() ? nullptr : indexBytes.data(),
                                   indexBytes.size(), &message);
    if (rc != 0) {
        // The images were checked under names of their own.
        if (message.rfind("T.AX", 0) == 0 && message.find(": ") != std::string::npos)
            message.erase(0, message.find(": ") + 2);
        findings->Damaged(name, message + " (" + std::to_string(rc) + ")");
        return true;
    }
    std::string why = checkRowsAndMemos(data, memo, !memoPath.empty());
    if (why.empty() && !index.empty()) why = checkKeys(table, index);
    if (!why.empty())
        findings->Damaged(name, why);
    else
        findings->Ok(name);
    return true;
}

// The server's log while a database opens: what its classes say of it.
class OpenLog : public CErrorLogTarget {
public:
    OpenLog() : log_(this, nullptr, [](int, const std::string&) {}) {
        log_.Start(false);
        SetServerErrorLog(&log_);
    }
    ~OpenLog() override { SetServerErrorLog(nullptr); }
    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t kind, const std::string& text, int32_t, const std::string&,
                     const std::string&) override {
        (kind == 1 || kind == 2 ? errors_ : notes_).push_back(text);
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }
    // The errors logged, the first first; empty when there was none.
    std::string Errors() const { return Joined(errors_); }
    std::string Warnings() const { return Joined(notes_); }
    void Clear() {
        errors_.clear();
        notes_.clear();
    }

private:
    static std::string Joined(const std::vector<std::string>& texts) {
        std::string all;
        // A repair's second open repeats the first's words: said once.
        std::vector<std::string> said;
        for (const std::string& text : texts) {
            if (std::find(said.begin(), said.end(), text) != said.end()) continue;
            said.push_back(text);
            all += (all.empty() ? "" : " / ") + text;
        }
        return all;
    }
    CErrorLogging log_;
    std::vector<std::string> errors_, notes_;
};

enum class Kind { kProject, kServer, kDirectory };

// A private copy of a database's tables and its transaction logs, which the
// server's classes may open (and repair) without touching what is checked.
// Removed with the object.
class PrivateCopy {
public:
    // The folder's tables and Log/ into TMP/.../subfolder.
    bool Make(const fs::path& folder, const std::string& subfolder, std::string* why) {
        const char* tmpRoot = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmpRoot && *tmpRoot ? tmpRoot : "/tmp") + "/axtdump.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (::mkdtemp(buf.data()) == nullptr) {
            *why = std::string("cannot make a temporary folder: ") + std::strerror(errno);
            return false;
        }
        base_ = buf.data();
        folder_ = subfolder.empty() ? base_ : base_ / subfolder;
        std::error_code ec;
        fs::create_directories(folder_ / "Log", ec);
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char ch) { return char(std::toupper(ch)); });
            if (entry.is_regular_file() && (ext == ".AXT" || ext == ".FPT" || ext == ".AXI"))
                fs::copy_file(entry.path(), folder_ / entry.path().filename(), ec);
            if (ec) break;
        }
        if (!ec && fs::is_directory(folder / "Log"))
            fs::copy(folder / "Log", folder_ / "Log",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) *why = "cannot copy it to " + folder_.string() + ": " + ec.message();
        return !ec;
    }
    ~PrivateCopy() {
        std::error_code ec;
        if (!base_.empty()) fs::remove_all(base_, ec);
    }
    const fs::path& Base() const { return base_; }
    const fs::path& Folder() const { return folder_; }

private:
    fs::path base_, folder_;
};

// Opens a copy of the database through the class the server opens it with
// (its tables, the repair from its log when a table needs it, and every row
// read as the server reads it at its start). Empty when it opened, else what
// the class said. *notes gets what it warned of (a repair, for instance).
// *listed gets the folders of the active projects a server database lists.
std::string openAsTheServerDoes(const fs::path& folder, Kind kind, std::string* notes,
                                std::vector<std::string>* listed) {
    PrivateCopy copy;
    std::string why;
    if (!copy.Make(folder, kind == Kind::kServer ? "AXServDb" : "", &why)) return why;
    OpenLog log;
    bool opened = false;
    if (kind == Kind::kProject) {
        CAmbrixDbCache cache;
        int32_t status = 0;
        opened = cache.Initialize(1, (copy.Folder().string() + "/").c_str(), false, &status);
        if (opened) cache.CloseDatabase();
    } else if (kind == Kind::kServer) {
        CAmbrixServerDB db;
        CAXString base;
        base.Assign((copy.Base().string() + "/").c_str());
        opened = db.Initialize(base, false);
        CAXDbProjectList projects;
        if (opened) opened = db.ReadAllDbProjectsIntoList(projects);
        for (int32_t i = 1; opened && i <= projects.GetCount(); ++i)
            if (projects.GetAt(i)->m_active) listed->push_back(projects.GetAt(i)->m_folder.GetCString());
        db.CloseAllDatabases();
    } else {
        CDirectoryServerDB db;
        opened = db.Initialize(copy.Folder().c_str(), false, true);
        CNVUserList users;
        if (opened) opened = db.ReadAllUsersIntoUserList(users);
        db.Close();
    }
    // The texts name the checked folder, not the private copy.
    auto original = [&](std::string text) {
        const std::string from = copy.Folder().string();
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, from.size(), folder.string());
        return text;
    };
    *notes = original(log.Warnings());
    if (opened) return {};
    const std::string errors = original(log.Errors());
    return errors.empty() ? "it does not open" : errors;
}

// The tables of the folder and of every folder below it, sorted by path.
// Links to folders are not followed, so a link cannot make the walk loop.
bool findTables(const fs::path& folder, std::vector<fs::path>* tables) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        std::fprintf(stderr, "axtdump: %s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            std::fprintf(stderr, "axtdump: %s: %s\n", it->path().c_str(), ec.message().c_str());
            return false;
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !it->is_symlink(typeError) && hasTableExtension(it->path()))
            tables->push_back(it->path());
    }
    std::sort(tables->begin(), tables->end());
    return true;
}

bool hasTable(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::exists(folder / (std::string(name) + ".AXT"), ec) ||
           fs::exists(folder / (std::string(name) + ".axt"), ec);
}

int checkFolder(const char* folder) {
    std::vector<fs::path> tables;
    if (!findTables(folder, &tables)) return kExitFailed;
    if (tables.empty()) {
        // Nothing checked is no proof of a sound folder: a copy that missed the
        // tables must not pass.
        std::fprintf(stderr, "axtdump: %s: no table (*.AXT) in this folder or below it\n", folder);
        return kExitFailed;
    }
    auto relative = [&](const fs::path& p) {
        const std::string name = p.lexically_relative(folder).string();
        return name == "." ? std::string(".") : name;
    };

    Findings findings;
    // A folder laid out as make run's run/ folder (an installation's data
    // folder, or a backup of one) is used whole: the servers refuse one
    // whose data/ or directory/ is gone, and its administrators' passwords
    // are only in its two password files.
    {
        std::error_code ec;
        const fs::path root(folder);
        const char* parts[] = {"registry", "directory-admin.password", "server-admin.password"};
        bool laidOut = false;
        for (const char* part : parts) laidOut = laidOut || fs::exists(root / part, ec);
        if (laidOut) {
            if (!hasTable(root / "data" / "AXServDb", "AXDBS"))
                findings.Missing("data/", "the product server's folder (its server database, "
                                          "data/AXServDb/AXDBS.AXT) is not there");
            if (!hasTable(root / "directory" / kDirectoryDbFolderName, "DSUSER"))
                findings.Missing("directory/", std::string("the directory server's folder (its user "
                                                           "directory, directory/") +
                                                   kDirectoryDbFolderName + "/DSUSER.AXT) is not there");
            for (const char* file : {"directory-admin.password", "server-admin.password"}) {
                std::string text;
                if (!readWhole(root / file, &text) || text.empty() || text[0] == '\n')
                    findings.Missing(file, fs::exists(root / file, ec)
                                               ? "it holds no password (or cannot be read)"
                                               : "an administrator's password is kept only there");
            }
        }
    }
    // Each folder of tables is a database: its tables first, then the database
    // as the server opens it, unless a server holds it.
    std::map<fs::path, bool> databases;  // folder -> every table free
    for (const fs::path& table : tables) {
        const bool free = checkTable(table, relative(table), &findings);
        auto [at, added] = databases.emplace(table.parent_path(), free);
        if (!added) at->second = at->second && free;
    }
    for (const auto& [database, free] : databases) {
        const std::string name = relative(database) + "/";
        const std::string dirName = database.filename().string();
        const Kind kind = dirName == "AXServDb"               ? Kind::kServer
                          : dirName == kDirectoryDbFolderName ? Kind::kDirectory
                                                              : Kind::kProject;
        // Every database has its version table; a project has its defects.
        // Other tables (a copy of a few, a program's own) are checked alone.
        if (kind == Kind::kProject && !hasTable(database, "OWNERLCK") && !hasTable(database, "DEFECTS"))
            continue;
        const char* what = kind == Kind::kServer      ? "the server database"
                           : kind == Kind::kDirectory ? "the user directory database"
                                                      : "a project database";
        if (!free) {
            findings.InUse(name, std::string(what) + " that a server holds open: not checked");
            continue;
        }
        for (const char* needed : {"OWNERLCK"})
            if (!hasTable(database, needed))
                findings.Missing(name + needed + ".AXT", std::string(what) + " needs it");
        std::string notes;
        std::vector<std::string> listed;
        const std::string why = openAsTheServerDoes(database, kind, &notes, &listed);
        if (!why.empty()) {
            findings.Damaged(name, std::string(what) + " the server cannot open: " + why);
            continue;
        }
        findings.Ok(name + " (" + what + ", opened as the server opens it)");
        if (!notes.empty()) findings.Note(name, notes);
        // Each active project the server lists is there (a folder name below
        // AXDbs/, or a full path when the server allows paths).
        for (const std::string& project : listed) {
            const fs::path where =
                !project.empty() && project[0] == '/' ? fs::path(project) : database / "AXDbs" / project;
            if (!hasTable(where, "DEFECTS"))
                findings.Missing(relative(where) + "/",
                                 "the project \"" + project +
                                     "\" that the server database lists has no DEFECTS table there");
        }
    }
    // The transaction logs, which a repair would read.
    for (const auto& [database, free] : databases) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(database / "Log", ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char ch) { return char(std::toupper(ch)); });
            if (!free || !entry.is_regular_file() || ext != ".LOG") continue;
            long committed = 0;
            std::string message;
            if (xb::verifyLogFile(entry.path().c_str(), &committed, &message) == 0)
                findings.Ok(relative(entry.path()));
            else
                findings.Damaged(relative(entry.path()), message);
        }
    }
    std::printf("%zu table(s) checked, %d damaged", tables.size() - size_t(findings.tablesInUse),
                findings.damaged);
    if (findings.missing > 0) std::printf(", %d missing", findings.missing);
    if (findings.inUse > 0)
        std::printf(
            ", %d in use (not checked: stop the servers, or check a copy made while they were stopped)",
            findings.inUse);
    std::printf("\n");
    return findings.damaged + findings.missing + findings.inUse > 0 ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char* argv[]) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        // What the server sets up before it opens a project: the kinds of a
        // stored filter's restrictions.
        InstallDefectRestrictionFactory();
        return checkFolder(argv[2]);
    }
    if (argc == 2 && argv[1][0] != '-') return dumpTable(argv[1]);
    usage();
    return kExitUsage;
}
