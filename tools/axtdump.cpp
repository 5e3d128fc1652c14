// axtdump: shows what a table file holds, or checks every table of a folder.
//
//   axtdump TABLE.AXT          structure, tags and every row as CSV (UTF-8; the
//                              stored text is Windows-1252; dates and date-times
//                              as CCYY-MM-DD and CCYY-MM-DD hh:mm:ss)
//   axtdump --check FOLDER     verifies each table (data, memo and index files) of
//                              the folder and of every folder below it (a server's
//                              data folder, its project databases, the directory, a
//                              whole backup); exit status 1 when any table is damaged
//                              or when there is no table at all (a table that another
//                              process holds exclusively is skipped)
//
// The table is opened read-only and shared, so a running server is not disturbed.
// Exit status 0 when done, 1 when a table is damaged or cannot be read (one line
// on standard error says which and why), 2 for wrong arguments (with the usage).
#include "platform/common/windows_1252.h"
#include "platform/xbase/xbase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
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

int dumpTable(const char* path) {
    CODE4 c;
    if (code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0) != 0) {
        std::fprintf(stderr, "axtdump: the engine could not start\n");
        return kExitFailed;
    }
    c.readOnly = 1;
    c.accessMode = xb::kAccessShared;
    DATA4* d = d4open(&c, path);
    if (!d) {
        std::fprintf(stderr, "axtdump: %s: %s (%d)\n", path, error4text(&c), error4code(&c));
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

    std::printf("Table: %s\n", path);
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

int checkFolder(const char* folder) {
    std::vector<fs::path> tables;
    if (!findTables(folder, &tables)) return kExitFailed;
    if (tables.empty()) {
        // Nothing checked is no proof of a sound folder: a copy that missed the
        // tables must not pass.
        std::fprintf(stderr, "axtdump: %s: no table (*.AXT) in this folder or below it\n", folder);
        return kExitFailed;
    }

    int damaged = 0;
    int inUse = 0;
    for (const fs::path& table : tables) {
        const std::string name = table.lexically_relative(folder).string();
        std::string index = indexPathFor(table);
        std::string message;
        int rc = xb::verifyTable(table.c_str(), index.empty() ? nullptr : index.c_str(), &message);
        if (rc == 0) {
            std::printf("ok       %s\n", name.c_str());
        } else if (rc == xb::kErrInUse) {
            // Held by a process that keeps others out: not checked, and not damaged.
            ++inUse;
            std::printf("in use   %s: %s\n", name.c_str(), message.c_str());
        } else {
            ++damaged;
            std::printf("DAMAGED  %s: %s (%d)\n", name.c_str(), message.c_str(), rc);
        }
    }
    std::printf("%zu table(s) checked, %d damaged", tables.size() - size_t(inUse), damaged);
    if (inUse > 0) std::printf(", %d in use", inUse);
    std::printf("\n");
    return damaged ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return checkFolder(argv[2]);
    if (argc == 2 && argv[1][0] != '-') return dumpTable(argv[1]);
    usage();
    return kExitUsage;
}
