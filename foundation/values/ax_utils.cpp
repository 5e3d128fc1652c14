/*
 * Collects small helpers for text, "::" paths, files, time stamps and length-prefixed strings,
 * together with a reversible text scrambler. Most functions work only on their arguments and
 * report failure through the result, with null pointers mostly checked first. The one state kept
 * between calls is the scramble key, an atomic that ScrambleText and UnscrambleText each read once
 * at their start. A scrambled text comes back only under the same key and strength, because both
 * directions compute their shifts with the same function.
 */
#include "foundation/values/ax_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_file.h"
#include "platform/common/random_bytes.h"

// ---------------------------------------------------------------- text

int32_t TrimRightSpaces(char* text) {
    // The result is the index of the last character kept, so an empty or null text has none and
    // gives -1.
    if (text == nullptr || *text == '\0') return -1;
    size_t i = std::strlen(text) - 1;
    while (i > 0 && text[i] == ' ') --i;
    // The first character is not examined: "ab  " stops at 1 and ends after the b, while a text of
    // spaces only stops at 0 and keeps one space.
    text[i + 1] = '\0';
    return static_cast<int32_t>(i);
}

void TrimLeftSpaces(char* text) {
    if (text == nullptr) return;
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The ranges overlap, so this has to be memmove, and the + 1 brings the terminator along.
    if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
}

// A text of spaces only leaves the first call with one space, which the second call removes.
void TrimText(char* text) {
    TrimRightSpaces(text);
    TrimLeftSpaces(text);
}

// Removes an opening quote, and a closing one only if there was an opening one. Quotes inside stay
// as they are.
void UnquoteText(char* text) {
    if (text == nullptr || text[0] != '"') return;
    size_t len = std::strlen(text);
    std::memmove(text, text + 1, len);  // the terminator moves too
    --len;
    // The length check covers a text that was a single quote: nothing is left, and there is no
    // last character to look at.
    if (len > 0 && text[len - 1] == '"') text[len - 1] = '\0';
}

// Returns 1 when the text begins with a number and 0 otherwise, with 0 stored in that case. Blanks
// before the number and anything after its digits are accepted, so "12abc" gives 12.
int32_t ParseIntText(const char* text, int32_t* out) {
    if (out != nullptr) *out = 0;
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text) return 0;
    // strtol itself stops at the limits of long; these two lines bring the value into 32 bits, so
    // 4294967297 becomes INT32_MAX instead of wrapping to 1.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    if (out != nullptr) *out = static_cast<int32_t>(value);
    return 1;
}

void IntToText(int32_t value, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    // A number that does not fit is cut and still terminated: -42 in 3 bytes becomes "-4".
    std::snprintf(buffer, capacity, "%d", value);
}

void CopyBytes(const void* source, void* destination, size_t n) {
    // memmove lets the two ranges overlap. A null on either side or a count of 0 makes the call do
    // nothing.
    if (source != nullptr && destination != nullptr && n > 0) std::memmove(destination, source, n);
}

void CopyItemBytes(const void* source, void* destination, size_t n) {
    CopyBytes(source, destination, n);
}

void SwapBytes16(void* value) {
    uint8_t* p = static_cast<uint8_t*>(value);
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

// Exchanges the outer and then the inner pair, so 11 22 33 44 becomes 44 33 22 11. Working byte by
// byte means the address needs no alignment.
void SwapBytes32(void* value) {
    uint8_t* p = static_cast<uint8_t*>(value);
    uint8_t t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}

// Gives an LF to each CR that lacks one, also to a CR at the very end; existing pairs and lone LFs
// stay. The result is built apart because the characters being read belong to the string that is
// replaced at the end.
void ConvertLoneCrToCrLf(CAXString& text) {
    const char* s = text.GetCString();
    int32_t len = text.GetLength();
    std::string out;
    out.reserve(static_cast<size_t>(len) + 16);
    for (int32_t i = 0; i < len; ++i) {
        out.push_back(s[i]);
        if (s[i] == '\r' && (i + 1 >= len || s[i + 1] != '\n')) out.push_back('\n');
    }
    text.Assign(out.data(), static_cast<int32_t>(out.size()));
}

void ConvertCrLfToCr(CAXString& text) {
    // Only the LF of a CR LF pair goes; a lone CR keeps the character after it.
    text.CRLFToCR();
}

// Kinds other than 1 to 3, negative ones included, fall back to "System".
void GetFontFaceName(int32_t kind, CAXString& out) {
    switch (kind) {
        case 1: out.Assign("Helv"); break;
        case 2: out.Assign("Times New Roman"); break;
        case 3: out.Assign("MS Sans Serif"); break;
        default: out.Assign("System"); break;
    }
}

// ---------------------------------------------------------------- source-control paths

bool SplitAtDoubleColon(const CAXString& text, CAXString& before, CAXString& after) {
    int32_t pos = 0;
    // The first "::" counts, so "a::b::c" splits into "a" and "b::c". Without one both outputs
    // keep what they held.
    if (!text.Find("::", &pos, false)) return false;
    text.Mid(before, 0, pos);
    // The final true asks for everything up to the end, whatever the count of 0 says.
    text.Mid(after, pos + 2, 0, true);
    return true;
}

// Refuses empty parts and leaves the output alone then. The text is built in a local string first,
// so the output may be the same object as either part.
bool JoinWithDoubleColon(const CAXString& first, const CAXString& second, CAXString& out) {
    if (first.IsEmpty() || second.IsEmpty()) return false;
    CAXString joined(first);
    joined.Append("::");
    joined.Append(second);
    out = std::move(joined);
    return true;
}

// Splits at the first "::" and then divides what follows into directory and file name, with '/' as
// the separator.
bool SplitDoubleColonPath(const CAXString& text, CAXString& before, CAXString& directory, CAXString& name) {
    CAXString after;
    if (!SplitAtDoubleColon(text, before, after)) return false;
    SplitPathDirectory(after.GetCString(), directory, '/');
    GetFileNamePart(after.GetCString(), name);
    return true;
}

// Adds to whatever the output already holds and accepts empty parts, unlike JoinWithDoubleColon,
// which replaces the output.
bool JoinDoubleColonPath(const CAXString& first, const CAXString& second, CAXString& out) {
    out.Append(first);
    out.Append("::");
    out.Append(second);
    return true;
}

// ---------------------------------------------------------------- files

bool CheckFileAccess(const char* path, char mode, struct stat* status) {
    if (path == nullptr) return false;
    std::string p(path);
    if (status != nullptr) {
        std::memset(status, 0, sizeof *status);
        std::string forStat = p;
        // A closing backslash is dropped before stat, so "dir\" is asked about as "dir". After a
        // colon, as in "C:\", it stays.
        if (forStat.size() > 1 && forStat.back() == '\\' && forStat[forStat.size() - 2] != ':')
            forStat.pop_back();
        if (::stat(forStat.c_str(), status) != 0) return false;
    }
    // Modes other than read, write and x test only that the path exists; x is treated like read.
    int amode = F_OK;
    switch (mode) {
        case 'r':
        case 'R':
        case 'x':
        case 'X': amode = R_OK; break;
        case 'w':
        case 'W': amode = W_OK; break;
        default: break;
    }
    // A trailing "\" names a folder; here that is a trailing "/".
    if (!p.empty() && p.back() == '\\') p.back() = '/';
    if (::access(p.c_str(), amode) != 0) return false;
    if (amode == W_OK) {
        // The read-only state of a file holds for every user, root included.
        struct stat st {};
        // Mode 0444 has none of the three write bits, so it counts as not writable even where
        // access allows it. Folders are left out of this check.
        if (::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) return false;
    }
    return true;
}

bool IsFileReadOnly(const char* path) {
    // This is the plain opposite of a successful write check, so a null path or a missing file
    // also answers true.
    return !CheckFileAccess(path, 'w', nullptr);
}

int MakeFileReadOnly(const char* path) {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0) return -1;
    // The mask clears the write bits of owner, group and others and keeps the rest: 0644 becomes
    // 0444.
    return ::chmod(path, st.st_mode & 07555) == 0 ? 0 : -1;
}

int MakeFileWritable(const char* path) {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0) return -1;
    // Only the owner gets the write bit back, so this does not exactly undo MakeFileReadOnly: 0664
    // becomes 0444 there and 0644 here.
    return ::chmod(path, (st.st_mode & 07777) | S_IWUSR) == 0 ? 0 : -1;
}

bool CopyFileTo(const char* source, const char* target, bool failIfExists) {
    if (source == nullptr || target == nullptr) return false;
    int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // Only regular files are copied; folders, pipes and devices are refused before the target is
    // touched.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // Truncating the source itself would lose it.
    struct stat existing {};
    // Device and inode identify the file itself, so a hard link or a symbolic link to the source
    // is noticed as well. This must come before the open below, which truncates.
    if (::stat(target, &existing) == 0 && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
        ::close(in);
        // Set after the close, because close may change errno itself.
        errno = EINVAL;
        return false;
    }
    // With O_EXCL the open itself fails on an existing target, so no other process can create the
    // file between a check and the open.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int out = ::open(target, flags, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::unique_ptr<char[]> block(new char[65536]);
    for (;;) {
        ssize_t got = ::read(in, block.get(), 65536);
        // A signal may interrupt the call before any byte arrives; that is not an error and the
        // read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        ssize_t off = 0;
        // A write may take fewer bytes than offered, so the rest of the block is offered again
        // from the new offset.
        while (off < got) {
            ssize_t w = ::write(out, block.get() + off, static_cast<size_t>(got - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    // Mode and times come last, since later writes would change the modification time again. The
    // exact mode is set here because the umask may have removed bits when the file was created.
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // Some file systems report a write error only at close, so its result decides over success
    // too.
    if (::close(out) != 0) ok = false;
    ::close(in);
    return ok;
}

bool SetFileTimes(const char* path, const CNVBaseDateTime& when) {
    if (path == nullptr) return false;
    int64_t seconds = when.ToUnixTime();
    if (seconds < 0) return false;  // unset or before 1970
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    // Access and modification time get the same value, in whole seconds.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path, times, 0) == 0;
}

// ---------------------------------------------------------------- 1904 time stamps

uint32_t MakeSeconds1904(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second) {
    // Days before each month in a year without a leap day; the correction for leap years follows
    // below.
    static const int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // An impossible date gives the highest value, while a date too late for 32 bits gives 0. Hour,
    // minute and second are taken unchecked.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1904 || year > 2040) return 0xFFFFFFFFu;
    int32_t years = year - 1904;
    int32_t days = years * 365 + years / 4 + day - 1 + kDaysBefore[month - 1];
    // Makes up for the leap day of 1904, which years / 4 does not count, except in January and
    // February of a leap year, when that year's day is still to come. 1 January 1904 gives 0, 1
    // March 1904 gives 59 + 1 = 60 and 1 January 1905 gives 365 + 1 = 366.
    if (!(year % 4 == 0 && month <= 2)) days += 1;
    // 2^32 seconds are a little more than 49710 days.
    if (days > 49710) return 0;
    // Each step turns the total into the next smaller unit: day 1 at 02:03:04 is 26 hours, then
    // 1563 minutes, then 93784 seconds.
    uint32_t t = static_cast<uint32_t>(days);
    t = t * 24u + static_cast<uint32_t>(hour);
    t = t * 60u + static_cast<uint32_t>(minute);
    t = t * 60u + static_cast<uint32_t>(second);
    return t;
}

// The stamp counts local time, so it depends on the time zone set on the machine. The fields of tm
// count years from 1900 and months from 0, hence the additions.
void GetLocalTimeSeconds1904(uint32_t* out) {
    if (out == nullptr) return;
    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    *out = MakeSeconds1904(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec);
}

uint32_t GetTicks60() {
    struct timespec ts {};
    // The monotonic clock does not jump when someone sets the system time.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                        static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    // Sixty ticks make a second: 1000 ms * 6 / 100 = 60.
    return ms * 6u / 100u;
}

// ---------------------------------------------------------------- short strings

bool WriteShortString(CAXFile& file, const char* text, bool) {
    size_t len = text != nullptr ? std::strlen(text) : 0;
    // The length is stored in one byte, so a longer text is cut to 255 characters. A null text is
    // written like an empty one, as a single 0.
    if (len > 255) len = 255;
    uint8_t lengthByte = static_cast<uint8_t>(len);
    if (file.Write(&lengthByte, 1) != 1) return false;
    if (len > 0 && file.Write(text, static_cast<uint32_t>(len)) != static_cast<int32_t>(len)) return false;
    return true;
}

bool ReadShortString(CAXFile& file, char* buffer, int16_t capacity, bool) {
    uint8_t lengthByte = 0;
    // The length is read first. If the buffer is then too small, the characters stay unread and
    // the file stands right behind the length byte.
    if (buffer == nullptr || file.Read(&lengthByte, 1) != 1) return false;
    // The characters and their terminating zero must fit.
    if (capacity < static_cast<int32_t>(lengthByte) + 1) return false;
    if (lengthByte > 0 && file.Read(buffer, lengthByte) != lengthByte) return false;
    buffer[lengthByte] = '\0';
    // Zeros inside the text become spaces; otherwise the string would seem to end before the
    // length that was read.
    for (uint32_t i = 0; i < lengthByte; ++i)
        if (buffer[i] == '\0') buffer[i] = ' ';
    return true;
}

// ---------------------------------------------------------------- password scrambler

namespace {

constexpr int32_t kMinStrength = 1;
constexpr int32_t kMaxStrength = 20;
constexpr int32_t kSaltRange = 26;  // salt letters 'A'..'Z'
constexpr int32_t kPrintableLow = 0x20;
constexpr int32_t kPrintableCount = 95;  // 0x20..0x7E
constexpr int32_t kCheckInterval = 3;    // a check character after every third
// One letter for each value from 0 to 15. The letters must stay distinct and in this order, since
// AlphabetIndex turns a letter back into its place.
constexpr char kAlphabet[17] = "BDFGHJKLMNPQRSTV";

// Atomic, so that one thread may set the key while others scramble; a call already running goes on
// with the key it loaded.
std::atomic<uint32_t> g_scrambleKey{kDefaultScrambleKey};

int32_t ClampStrength(int32_t strength) {
    return strength < kMinStrength ? kMinStrength : strength > kMaxStrength ? kMaxStrength : strength;
}

// Gives a shift from 0 to 94 that both directions must compute from the same four values. The key
// supplies one byte per position, from the lowest up, and starts again after four. Strength 20,
// salt 25, position 0 and a key byte of 0 give 140 + 275 = 415, which leaves 35.
int32_t ShiftFor(int32_t strength, int32_t salt, uint32_t position, uint32_t key) {
    uint32_t keyByte = (key >> (8 * (position % 4))) & 0xFF;
    return static_cast<int32_t>((static_cast<uint32_t>(strength) * 7u + static_cast<uint32_t>(salt) * 11u +
                                 position * 13u + keyByte) %
                                kPrintableCount);
}

bool IsPrintable(uint8_t c) {
    return c >= kPrintableLow && c < kPrintableLow + kPrintableCount;
}

int32_t AlphabetIndex(char c) {
    for (int32_t i = 0; i < 16; ++i)
        if (kAlphabet[i] == c) return i;
    // Letters outside the alphabet, lower case included, have no value, and UnscrambleText then
    // gives up.
    return -1;
}

// A uniform salt, or -1 when the kernel gives no random bytes.
int32_t DrawSalt() {
    uint32_t salt = 0;
    if (ax::platform::RandomBelow(kSaltRange, &salt) != 0) return -1;
    return static_cast<int32_t>(salt);
}

}  // namespace

// Texts scrambled before the change need the former key to be read again.
void SetScrambleKey(uint32_t key) {
    g_scrambleKey.store(key);
}
uint32_t GetScrambleKey() {
    return g_scrambleKey.load();
}

// Shifts the characters from last to first, adds a check character after every third, spreads the
// bits over letters and ends with the salt letter. Three characters make 4 bytes, 8 letters and
// the salt, 9 in all. The salt is drawn anew each time, so the same text may give different
// results. The output is empty whenever the result is false.
bool ScrambleText(const char* text, CAXString& out, int32_t minLength, int32_t strength) {
    strength = ClampStrength(strength);
    const uint32_t key = g_scrambleKey.load();
    const int32_t salt = DrawSalt();
    out.Empty();
    if (salt < 0) return false;

    // Padding is added on the right as spaces. UnscrambleText trims its result, so blanks at the
    // ends of the text itself do not come back either.
    std::string padded(text != nullptr ? text : "");
    if (minLength > 0 && padded.size() < static_cast<size_t>(minLength))
        padded.resize(static_cast<size_t>(minLength), ' ');
    if (padded.empty()) return false;

    std::string mixed;
    mixed.reserve(padded.size() + padded.size() / kCheckInterval + 4);
    uint64_t sum = 0;
    uint32_t position = 0;
    // The last character has position 0. The decrement sits in the condition because i is unsigned
    // and could not go below 0.
    for (size_t i = padded.size(); i-- > 0; ++position) {
        uint8_t c = static_cast<uint8_t>(padded[i]);
        // A printable character stays printable after the shift and other bytes pass unchanged, so
        // UnscrambleText can make the same distinction on the result. For example 'A' is 33 above
        // the low end; a shift of 70 gives 103, which wraps to 8 and becomes '('.
        if (IsPrintable(c)) {
            int32_t shift = ShiftFor(strength, salt, position, key);
            c = static_cast<uint8_t>(kPrintableLow + (c - kPrintableLow + shift) % kPrintableCount);
        }
        mixed.push_back(static_cast<char>(c));
        sum += c;
        // This holds at positions 2, 5, 8 and so on, which puts the check characters at every
        // fourth place of the mixed text.
        if ((position + 1) % kCheckInterval == 0) {
            uint64_t average = sum / mixed.size();
            uint8_t check = static_cast<uint8_t>(kPrintableLow + (average + position) % kPrintableCount);
            mixed.push_back(static_cast<char>(check));
            // The sum covers everything in the mixed text, so earlier check characters take part
            // in later averages.
            sum += check;
        }
    }

    std::string letters;
    letters.reserve((mixed.size() + 3) / 4 * 8 + 1);
    for (size_t g = 0; g < mixed.size(); g += 4) {
        // A last group that is not full is filled with zeros. The text is a C string and holds no
        // zero of its own, so UnscrambleText can drop them.
        uint8_t bytes[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < 4 && g + k < mixed.size(); ++k) bytes[k] = static_cast<uint8_t>(mixed[g + k]);
        // Letter j carries bit j of each of the four bytes.
        for (int j = 0; j < 8; ++j) {
            int nibble = 0;
            // Byte k supplies bit k of the nibble. A lone 'A', 0x41, has bits 0 and 6 set, so
            // letters 0 and 6 are 'D' and the others 'B'.
            for (int k = 0; k < 4; ++k) nibble |= ((bytes[k] >> j) & 1) << k;
            letters.push_back(kAlphabet[nibble]);
        }
    }
    letters.push_back(static_cast<char>('A' + salt));
    out.Assign(letters.data(), static_cast<int32_t>(letters.size()));
    return true;
}

// Undoes the steps of ScrambleText in reverse order. A true result means that the letters were
// well formed; with another key or strength the text differs without any error. The output stays
// empty on false.
bool UnscrambleText(const char* text, CAXString& out, int32_t strength) {
    strength = ClampStrength(strength);
    const uint32_t key = g_scrambleKey.load();
    out.Empty();
    if (text == nullptr) return false;
    size_t len = std::strlen(text);
    if (len < 2) return false;
    char saltLetter = text[len - 1];
    // The last letter tells the salt, without which the shifts cannot be computed.
    if (saltLetter < 'A' || saltLetter >= 'A' + kSaltRange) return false;
    const int32_t salt = saltLetter - 'A';
    size_t body = len - 1;
    // Each group of four bytes was written as eight letters, so any other length cannot be
    // complete.
    if (body % 8 != 0) return false;

    std::string mixed;
    mixed.reserve(body / 2);
    for (size_t g = 0; g < body; g += 8) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        for (int j = 0; j < 8; ++j) {
            int32_t nibble = AlphabetIndex(text[g + static_cast<size_t>(j)]);
            if (nibble < 0) return false;
            for (int k = 0; k < 4; ++k) bytes[k] |= static_cast<uint8_t>(((nibble >> k) & 1) << j);
        }
        for (uint8_t b : bytes)
            if (b != 0) mixed.push_back(static_cast<char>(b));
    }

    std::string reversed;
    reversed.reserve(mixed.size());
    uint32_t position = 0;
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Skipping here also skips the increment of position. It must count text characters only,
        // as in ScrambleText, or the shifts after the first check character would be wrong.
        if ((i + 1) % (kCheckInterval + 1) == 0) continue;  // a check character
        uint8_t c = static_cast<uint8_t>(mixed[i]);
        if (IsPrintable(c)) {
            // Adding 95 before subtracting keeps the value from going negative, as the shift is at
            // most 94: 8 + 95 - 70 = 33 gives the 'A' back.
            int32_t shift = ShiftFor(strength, salt, position, key);
            c = static_cast<uint8_t>(kPrintableLow +
                                     (c - kPrintableLow + kPrintableCount - shift) % kPrintableCount);
        }
        reversed.push_back(static_cast<char>(c));
        ++position;
    }
    // The text was scrambled from its end, so it is turned round before the padding is trimmed.
    std::string plain(reversed.rbegin(), reversed.rend());
    out.Assign(plain.data(), static_cast<int32_t>(plain.size()));
    out.Trim();
    return true;
}
