// File formats of the engine: helpers for I/O and locks, the data file header,
// the tag definitions, the index file, date-time stamps and log records.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "platform/common/file_names.h"
#include "platform/common/random_bytes.h"
#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

const char* const kTagMagic = "AXTG";

}  // namespace

bool RandomU32(uint32_t* out, std::string* why) {
    return ax::platform::RandomBytes(out, sizeof *out, why) == 0;
}

bool ValidName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    for (char c : n) {
        // The cast matters: isalnum is undefined for negative char values other than EOF.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    return true;
}

// Replaces the extension, or appends one when the last dot belongs to a folder: with ".FPT",
// "/d/t.dbf" gives "/d/t.FPT" and "/a.b/t" gives "/a.b/t.FPT".
std::string WithExtension(const std::string& path, const char* ext) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string ExistingSibling(const std::string& dataPath, const char* ext) {
    return ax::platform::ExistingPathIgnoringCase(WithExtension(dataPath, ext));
}

// ---- Data file header ----------------------------------------------------------

void PutChangeDate(char* p) {
    time_t now = time(nullptr);
    struct tm tmv {};
    localtime_r(&now, &tmv);
    // tm_year counts from 1900, so 2025 is 125 and is stored as 25; the century is lost.
    p[0] = char(tmv.tm_year % 100);
    p[1] = char(tmv.tm_mon + 1);
    p[2] = char(tmv.tm_mday);
}

// Reads the fixed 32 bytes, then one 32-byte descriptor per column up to the 0x0D terminator, then
// looks for the tag area. b must hold the whole header. On kErrFormat, why is set and h may be
// partly filled, so callers must not use it.
int ParseHeader(const std::string& b, TableHeader* h, std::string* why) {
    if (b.size() < 32) {
        *why = "the file is too short for a table header";
        return kErrFormat;
    }
    h->version = static_cast<uint8_t>(b[0]);
    h->count = Le32(&b[4]);
    h->headerLen = Le16(&b[8]);
    h->recordLen = Le16(&b[10]);
    h->openFlag = static_cast<uint8_t>(b[kHeaderOpenFlag]);
    h->generation = Le32(&b[kHeaderGeneration]);
    h->fields.clear();
    h->tags.clear();
    h->hasTagArea = false;
    h->tagAreaValid = false;
    // 33 is the 32 fixed bytes plus the terminator. The upper bound keeps the later indexing
    // inside b.
    if (h->headerLen < 33 || h->headerLen > b.size()) {
        *why = "the header length is out of range";
        return kErrFormat;
    }
    if (h->recordLen < 2) {
        *why = "the row length is out of range";
        return kErrFormat;
    }
    size_t pos = 32;
    // Column data starts at byte 1, since byte 0 of a row is its deletion mark. Columns of width
    // 10 and 5 get offsets 1 and 11, and recordLen must then be 16.
    uint32_t offset = 1;
    bool terminated = false;
    while (pos < h->headerLen) {
        if (b[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A partial descriptor leaves terminated false, so the header is refused below instead of
        // being read past its end.
        if (pos + 32 > h->headerLen) break;
        const char* d = &b[pos];
        FieldDef f;
        // Stops at 11, the size of the name slot; a name without a NUL yields 11 and is refused by
        // the length test.
        size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        f.name.assign(d, n);
        if (n == 0 || n > 10) {
            *why = "a column name is invalid";
            return kErrFormat;
        }
        for (char c : f.name) {
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
                *why = "a column name is invalid";
                return kErrFormat;
            }
        }
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
        f.len = static_cast<unsigned char>(d[16]);
        f.dec = static_cast<unsigned char>(d[17]);
        // Character columns use the decimals byte as the high half of the width: bytes 44 and 1
        // give 44 + 256 = 300.
        if (f.type == 'C') f.len = static_cast<uint16_t>(f.len | (f.dec << 8)), f.dec = 0;
        switch (f.type) {
            case 'C':
            case 'N':
            case 'F':
            case 'L':
            case 'T':
            case 'M':
            case 'D': break;
            default: *why = "column " + f.name + " has an unsupported type"; return kErrFormat;
        }
        // Numbers are read at any width the descriptor holds: other programs declared
        // wider ones than the 20 digits this engine creates.
        if (f.len == 0 || (f.type == 'T' && f.len != 8) || (f.type == 'L' && f.len != 1) ||
            (f.type == 'M' && f.len != 4 && f.len != 10)) {
            *why = "column " + f.name + " has an invalid width";
            return kErrFormat;
        }
        f.offset = offset;
        offset += f.len;
        // Tested after each column because the header stores the row length in 16 bits.
        if (offset > 65535) {
            *why = "the row length is out of range";
            return kErrFormat;
        }
        h->fields.push_back(std::move(f));
        pos += 32;
    }
    if (!terminated || h->fields.empty()) {
        *why = "the column list is not terminated";
        return kErrFormat;
    }
    if (offset != h->recordLen) {
        *why = "the row length does not match the columns";
        return kErrFormat;
    }
    // Names are compared without case, so "Name" and "NAME" count as duplicates.
    for (size_t i = 0; i < h->fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (strcasecmp(h->fields[i].name.c_str(), h->fields[j].name.c_str()) == 0) {
                *why = "column " + h->fields[i].name + " is declared twice";
                return kErrFormat;
            }
        }
    }
    // Our tag definitions follow the terminator when the header leaves room for them.
    size_t area = pos + 1 + (h->version == kVersionLaterFox ? kLaterFoxArea : 0);
    // The size test must come first, as it keeps memcmp and the parser within the header.
    if (area + kTagAreaSize <= h->headerLen && memcmp(&b[area], kTagMagic, 4) == 0) {
        std::vector<TagDef> tags;
        std::string ignored;
        // Parsed into a local list so that a damaged area leaves h->tags empty rather than half
        // filled.
        if (ParseTagArea(&b[area], kTagAreaSize, &tags, &ignored) == 0) {
            h->tags = std::move(tags);
            h->tagAreaValid = true;
        }
        h->hasTagArea = true;  // a damaged area is rewritten from the index file
        h->tagAreaOffset = static_cast<uint32_t>(area);
    }
    return 0;
}

// Layout: magic in bytes 0-3, tag count in byte 4, fixed-size entries from byte 5, checksum in the
// last four bytes. ParseTagArea relies on these same positions.
std::string EncodeTagArea(const std::vector<TagDef>& tags) {
    std::string a(kTagAreaSize, '\0');
    memcpy(&a[0], kTagMagic, 4);
    a[4] = static_cast<char>(tags.size());
    for (size_t i = 0; i < tags.size() && i < kMaxTags; ++i) {
        char* e = &a[5 + i * kTagEntrySize];
        // Copying at most 10 bytes into an 11-byte slot keeps the NUL from the zero fill; the
        // expression slot starts at 11 and the unique flag sits at 22.
        memcpy(e, tags[i].name.data(), std::min<size_t>(tags[i].name.size(), 10));
        memcpy(e + 11, tags[i].expr.data(), std::min<size_t>(tags[i].expr.size(), 10));
        e[22] = tags[i].unique ? 1 : 0;
    }
    // Must be the last write, since the checksum covers everything before it.
    PutLe32(&a[kTagAreaSize - 4], Crc32(a.data(), kTagAreaSize - 4));
    return a;
}

int ParseTagArea(const char* p, size_t len, std::vector<TagDef>* tags, std::string* why) {
    // The length is tested before the magic and checksum are read. A matching checksum does not
    // end the checks: the count and the entries are still validated below.
    if (len < kTagAreaSize || memcmp(p, kTagMagic, 4) != 0 ||
        Crc32(p, kTagAreaSize - 4) != Le32(p + kTagAreaSize - 4)) {
        *why = "the tag definitions are damaged";
        return kErrFormat;
    }
    size_t n = static_cast<unsigned char>(p[4]);
    if (n > kMaxTags) {
        *why = "the tag definitions are damaged";
        return kErrFormat;
    }
    tags->clear();
    for (size_t i = 0; i < n; ++i) {
        const char* e = p + 5 + i * kTagEntrySize;
        TagDef t;
        // The bound of 11 stops at the slot's end; an unterminated name comes out 11 long and
        // ValidName refuses it.
        t.name.assign(e, strnlen(e, 11));
        t.expr.assign(e + 11, strnlen(e + 11, 11));
        t.unique = e[22] != 0;
        if (!ValidName(t.name) || t.expr.empty() || t.expr.size() > 10) {
            *why = "the tag definitions are damaged";
            return kErrFormat;
        }
        tags->push_back(std::move(t));
    }
    return 0;
}

// ---- Date-time ---------------------------------------------------------------

namespace {
// Julian day number of a proleptic Gregorian date.
int64_t JulianDay(int y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end: January and February give a
    // = 1 and belong to the previous year. For 2000-01-01, yy is 6799, mm is 10 and the result is
    // 2451545.
    int a = (14 - m) / 12;
    int64_t yy = int64_t(y) + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}
}  // namespace

// Inverse of JulianDay: peels off centuries (146097 days per 400 years), then years (1461 days per
// 4), then March-based months. For 2451545, b is 67, dd is 99, e is 306 and mm is 10; mm of 10 or
// more means January or February of the next year, giving 2000-01-01.
void CivilFromJulian(int64_t jdn, int* y, int* m, int* d) {
    int64_t a = jdn + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    *d = int(e - (153 * mm + 2) / 5 + 1);
    *m = int(mm + 3 - 12 * (mm / 10));
    *y = int(100 * b + dd - 4800 + mm / 10);
}

namespace {
bool Digits(const char* p, int n, int* out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // A NUL is not a digit, so a short string stops here; out is written only on success.
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    return true;
}
}  // namespace

// Expects "YYYYMMDDHH:MM:SS". The tests run left to right and stop at the first failure, so a
// short NUL-terminated string is never read past its end. Outputs are set only on success;
// 01:02:03 gives 3723000 ms.
bool StampToDayMs(const char* s, uint32_t* day, uint32_t* ms) {
    int y, mo, d, h, mi, se;
    if (!Digits(s, 4, &y) || !Digits(s + 4, 2, &mo) || !Digits(s + 6, 2, &d) || !Digits(s + 8, 2, &h) ||
        s[10] != ':' || !Digits(s + 11, 2, &mi) || s[13] != ':' || !Digits(s + 14, 2, &se)) {
        return false;
    }
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range is tested before it indexes kDays. February is allowed 29 days here, and the
    // leap-year test below narrows that: 1900-02-29 fails, 2000-02-29 passes.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || se > 59)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    *day = static_cast<uint32_t>(JulianDay(y, mo, d));
    *ms = static_cast<uint32_t>(((h * 60 + mi) * 60 + se) * 1000);
    return true;
}

void DayMsToStamp(uint32_t day, uint32_t ms, char out[17]) {
    int y, m, d;
    CivilFromJulian(day, &y, &m, &d);
    // Fractions of a second are dropped, and a count of a full day or more wraps without advancing
    // the date: 86400000 prints as 00:00:00.
    const unsigned secs = (ms % 86400000u) / 1000;
    // Every part is within its width here (a day number from 0 gives month 1-12 and
    // day 1-31), so the digits are written straight, as "%04d%02d..." would.
    auto put = [](char* at, unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
    };
    // Keeps the digits valid for negative years: day 0 falls in year -4713, which is written as
    // 5287.
    put(out, unsigned((y % 10000 + 10000) % 10000), 4);
    put(out + 4, unsigned(m % 100), 2);
    put(out + 6, unsigned(d % 100), 2);
    put(out + 8, secs / 3600, 2);
    out[10] = ':';
    put(out + 11, (secs / 60) % 60, 2);
    out[13] = ':';
    put(out + 14, secs % 60, 2);
    out[16] = 0;
}

// ---- Interrupted packs ---------------------------------------------------------

std::string PackTemp(const std::string& path) {
    // The temporary sits in the same folder as its target, so a rename can replace the target in
    // one step.
    return path + "~";
}

// Finishes or undoes a pack that stopped midway. With mayWrite it leaves one settled state and
// returns 0, or kErrWrite if the final rename fails. Without it no file is touched, and 1 means
// that the temporary data file is the valid one while path still holds the old rows.
int ResolvePack(const std::string& path, bool mayWrite, std::string* why) {
    std::string tmp = PackTemp(path);
    std::string memo = ExistingSibling(path, ".FPT");
    std::string memoTmp = PackTemp(memo);
    if (!FileExists(tmp)) {
        // Without a temporary data file, a temporary memo file has nothing to pair with and is
        // dropped.
        if (mayWrite && FileExists(memoTmp)) RemoveFile(memoTmp);
        return 0;
    }
    // The new data file is complete once the memo file has been replaced (the memo file
    // carries the new generation); before that the old pair is intact.
    bool complete = false;
    int tfd = OpenFile(tmp, O_RDONLY);
    int mfd = OpenFile(memo, O_RDONLY);
    if (tfd >= 0 && mfd >= 0) {
        char th[32];
        char mh[16];
        // A temporary memo file still present means the memo was not yet replaced. A file too
        // short for these reads also counts as incomplete.
        if (ReadAt(tfd, th, 32, 0) && ReadAt(mfd, mh, 16, 0) && !FileExists(memoTmp)) {
            complete = Le32(&mh[kMemoGeneration]) == Le32(&th[kHeaderGeneration]);
        }
    }
    CloseFile(tfd);
    CloseFile(mfd);
    if (!mayWrite) return complete ? 1 : 0;
    if (complete) {
        if (!RenameFile(tmp, path)) {
            *why = "the interrupted pack of " + path + " could not be completed";
            return kErrWrite;
        }
    } else {
        // The data temporary goes first; if this is cut short, the next call takes the early
        // branch above and removes the memo temporary.
        RemoveFile(tmp);
        if (FileExists(memoTmp)) RemoveFile(memoTmp);
    }
    // Makes the rename or the removals durable before the table is used.
    SyncFolderOf(path);
    return 0;
}

}  // namespace ax::platform::xbase
