/*
 * Holds text in a byte block: byte 0 is a length prefix that stops at 255, the characters follow
 * from byte 1, and a zero byte closes them, so n characters take n + 2 bytes. The true length is
 * m_length, which is why zero bytes may stand inside the text. Methods that change the text make
 * room with Reserve or build a second block, write the characters and then call SetLength, which
 * renews prefix, terminator and length together. Reading, searching and comparing go through
 * GetCString and the length.
 */
#include "foundation/values/ax_string.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <utility>

#include "platform/common/windows_1252.h"

namespace {

// Works on lengths rather than terminators, so a zero byte in the text does not end the search. An
// empty needle counts as not found, where memmem itself would report a hit at once.
const char* FindBytes(const char* hay, uint32_t hayLen, const char* needle, uint32_t needleLen) {
    if (needleLen == 0 || needleLen > hayLen) return nullptr;
    return static_cast<const char*>(memmem(hay, hayLen, needle, needleLen));
}

// dst may be src, since each byte is read before it is written. The cast is needed because tolower
// is undefined for negative char values.
void LowerCopy(char* dst, const char* src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
}

}  // namespace

CAXString::CAXString() = default;

CAXString::CAXString(const char* text) {
    if (text && *text) {
        size_t n = std::strlen(text);
        if (n <= kMaxLength && SetSize(static_cast<uint32_t>(n + 2))) {
            std::memcpy(m_block + 1, text, n);
            SetLength(static_cast<int32_t>(n));
        }
    }
}

CAXString::CAXString(const char* bytes, int32_t n) {
    if (bytes && n > 0 && static_cast<uint32_t>(n) <= kMaxLength && SetSize(static_cast<uint32_t>(n) + 2)) {
        std::memcpy(m_block + 1, bytes, static_cast<uint32_t>(n));
        SetLength(n);
    }
}

// The base is not copied: AssignString copies the characters, so the new string does not share the
// other's block, even a borrowed one.
CAXString::CAXString(const CAXString& other) : CAXBuffer() {
    AssignString(other);
}

// Takes the block over without copying. m_borrowed has to travel with it, since it tells how the
// block is held, and the source is left without a block so that two strings never hold the same
// one.
CAXString::CAXString(CAXString&& other) noexcept {
    m_block = other.m_block;
    m_size = other.m_size;
    m_borrowed = other.m_borrowed;
    m_length = other.m_length;
    other.m_block = nullptr;
    other.m_size = 0;
    other.m_borrowed = false;
    other.m_length = 0;
}

CAXString& CAXString::operator=(const CAXString& other) {
    if (this != &other) AssignString(other);
    return *this;
}

CAXString& CAXString::operator=(CAXString&& other) noexcept {
    if (this != &other) {
        Free();
        m_block = other.m_block;
        m_size = other.m_size;
        m_borrowed = other.m_borrowed;
        m_length = other.m_length;
        other.m_block = nullptr;
        other.m_size = 0;
        other.m_borrowed = false;
        other.m_length = 0;
    }
    return *this;
}

CAXString& CAXString::operator=(const char* text) {
    Assign(text);
    return *this;
}

CAXString::~CAXString() = default;

// Never shrinks: a block that is already large enough stays, also a borrowed one.
bool CAXString::Reserve(uint32_t blockBytes) {
    if (m_size >= blockBytes && m_block) return true;
    return SetSize(blockBytes);
}

// The caller must have made room first. For 300 characters the prefix byte holds 255 and m_length
// holds 300. The zero goes to index length + 1, for "abc" index 4 of a 5-byte block, and is left
// out when the block ends before it.
void CAXString::SetLength(int32_t length) {
    m_length = length;
    if (!m_block) return;
    m_block[0] = static_cast<uint8_t>(length >= 255 ? 255 : length);
    if (static_cast<uint32_t>(length) + 1 < m_size) m_block[length + 1] = 0;
}

// Gives an empty text instead of null. The pointer leads into the block and is good only until the
// string changes.
const char* CAXString::GetCString() const {
    if (m_length <= 0 || !m_block || m_size < static_cast<uint32_t>(m_length) + 2) return "";
    return reinterpret_cast<const char*>(m_block + 1);
}

int32_t CAXString::GetLength() const {
    return m_length;
}

void CAXString::Empty() {
    Free();
    m_length = 0;
}

// n counts the characters and the closing zero; the prefix byte is added here, so n = 4 gives 5
// bytes, enough for "abc". The text is empty afterwards.
bool CAXString::ClearWithCapacity(int32_t n) {
    uint32_t want = n < 1 ? 2u : static_cast<uint32_t>(n) + 1;
    if (want < 2) want = 2;
    if (want > kMaxLength) return false;
    if (!Reserve(want)) return false;
    Zero();
    m_length = 0;
    return true;
}

bool CAXString::Assign(const char* text) {
    if (!text) {
        Empty();
        return true;
    }
    // One above the limit is enough for the other overload to refuse the text, so strlen is cut
    // there before the conversion.
    return Assign(text, static_cast<int32_t>(std::min<size_t>(std::strlen(text), kMaxLength + 1)));
}

// Copies into the caller's block and borrows it, so the block must outlive the string. The old
// content goes first, which means that bytes must not point into this string and that a refused
// call leaves it empty.
bool CAXString::AssignInBlock(uint8_t* block, uint32_t blockSize, const char* bytes, int32_t n) {
    Empty();
    if (!bytes || n <= 0) return true;
    if (!block || static_cast<uint32_t>(n) > kMaxLength || blockSize < static_cast<uint32_t>(n) + 2) return false;
    std::memcpy(block + 1, bytes, static_cast<uint32_t>(n));
    Borrow(block, blockSize);
    SetLength(n);
    return true;
}

bool CAXString::Assign(const char* bytes, int32_t n) {
    if (!bytes || n <= 0) {
        if (m_block) SetLength(0);
        m_length = 0;
        return true;
    }
    if (static_cast<uint32_t>(n) > kMaxLength) return false;
    // A source inside our own block is copied first: growing may move the block.
    if (m_block && bytes >= reinterpret_cast<const char*>(m_block) &&
        bytes < reinterpret_cast<const char*>(m_block) + m_size) {
        CAXString copy(bytes, n);
        if (copy.m_length != n) return false;
        // This second call cannot come back here, because the copy has a block of its own.
        return Assign(copy.GetCString(), n);
    }
    if (!Reserve(static_cast<uint32_t>(n) + 2)) return false;
    std::memmove(m_block + 1, bytes, static_cast<uint32_t>(n));
    SetLength(n);
    return true;
}

bool CAXString::AssignString(const CAXString& other) {
    if (&other == this) return true;
    if (other.m_length <= 0) {
        Assign(nullptr, 0);
        return true;
    }
    return Assign(other.GetCString(), other.m_length);
}

bool CAXString::AssignBuffer(const CAXString* other) {
    if (!other) {
        Empty();
        return true;
    }
    if (other == this) return true;
    if (!CopyFrom(*other)) {
        m_length = 0;
        return false;
    }
    m_length = m_block ? other->m_length : 0;
    return true;
}

// The other appends end here. Comparing n with kMaxLength - len avoids a sum that could overflow.
// Having nothing to append is a success.
bool CAXString::AppendRaw(const char* bytes, uint32_t n) {
    if (!bytes || n == 0) return true;
    uint32_t len = static_cast<uint32_t>(m_length);
    if (n > kMaxLength - len) return false;
    // Appending part of ourselves: remember the offset, the block may move.
    bool inside = m_block && bytes >= reinterpret_cast<const char*>(m_block) &&
                  bytes < reinterpret_cast<const char*>(m_block) + m_size;
    size_t offset = inside ? static_cast<size_t>(bytes - reinterpret_cast<const char*>(m_block)) : 0;
    if (!Reserve(len + n + 2)) return false;
    // When the "bc" of "abc" is appended to the string itself, the source starts at offset 2 of
    // the block, and that offset is still right after the block has moved.
    const char* src = inside ? reinterpret_cast<const char*>(m_block) + offset : bytes;
    std::memmove(m_block + 1 + len, src, n);
    SetLength(static_cast<int32_t>(len + n));
    return true;
}

bool CAXString::Append(const char* text) {
    if (!text || !*text) return true;
    return AppendRaw(text, static_cast<uint32_t>(std::min<size_t>(std::strlen(text), kMaxLength + 1)));
}

bool CAXString::Append(const CAXString& other) {
    if (other.m_length <= 0) return true;
    return AppendRaw(other.GetCString(), static_cast<uint32_t>(other.m_length));
}

bool CAXString::AppendChar(char ch) {
    return AppendRaw(&ch, 1);
}

CAXString& CAXString::operator+=(const char* text) {
    Append(text);
    return *this;
}

CAXString& CAXString::operator+=(const CAXString& other) {
    Append(other);
    return *this;
}

CAXString& CAXString::operator+=(char ch) {
    AppendChar(ch);
    return *this;
}

bool CAXString::AppendInt(int32_t value) {
    char tmp[34];
    std::snprintf(tmp, sizeof tmp, "%d", value);
    return Append(tmp);
}

bool CAXString::AppendUInt(uint32_t value) {
    char tmp[34];
    std::snprintf(tmp, sizeof tmp, "%u", value);
    return Append(tmp);
}

bool CAXString::AppendShort(int16_t value) {
    return AppendInt(value);
}

bool CAXString::AppendUShort(uint16_t value) {
    return AppendUInt(value);
}

bool CAXString::SetInt(int32_t value) {
    Assign(nullptr, 0);
    return AppendInt(value);
}

bool CAXString::SetUInt(uint32_t value) {
    Assign(nullptr, 0);
    return AppendUInt(value);
}

bool CAXString::SetShort(int16_t value) {
    return SetInt(value);
}

bool CAXString::SetUShort(uint16_t value) {
    return SetUInt(value);
}

bool CAXString::SetDouble(double value) {
    char tmp[66];
    // %g keeps six significant digits: 1234567.0 becomes "1.23457e+06".
    std::snprintf(tmp, sizeof tmp, "%g", value);
    return Assign(tmp);
}

// Cuts at max characters and still succeeds. The arguments must not point into this string,
// because Reserve may move the block and the output is written over it.
bool CAXString::Format(int32_t max, const char* format, ...) {
    if (!format || max < 0 || static_cast<uint32_t>(max) > kMaxLength) return false;
    if (!Reserve(static_cast<uint32_t>(max) + 2)) return false;
    va_list args;
    va_start(args, format);
    int written =
        std::vsnprintf(reinterpret_cast<char*>(m_block + 1), static_cast<size_t>(max) + 1, format, args);
    va_end(args);
    if (written < 0) {
        SetLength(0);
        return false;
    }
    // vsnprintf gives the length the full text would have had: with max 5 and 1234567 under %d it
    // gives 7, the block holds "12345" and the length becomes 5.
    SetLength(written > max ? max : written);
    return true;
}

// A number beyond the range gives the nearest end of it, as the platform's
// conversion does; atoi would wrap.
int32_t CAXString::ToInt() const {
    if (IsEmpty()) return 0;
    // The first character that is no digit ends the number, so "12ab" gives 12. Where long has 64
    // bits, "3000000000" is read in full and then becomes 2147483647.
    const long value = std::strtol(GetCString(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

long CAXString::ToLong() const {
    return IsEmpty() ? 0 : std::strtol(GetCString(), nullptr, 10);
}

double CAXString::ToDouble() const {
    return IsEmpty() ? 0.0 : std::atof(GetCString());
}

long CAXString::ToLongDecimal() const {
    return IsEmpty() ? 0 : std::strtol(GetCString(), nullptr, 10);
}

char CAXString::GetAt(int32_t pos) const {
    if (pos < 0 || pos >= m_length) return 0;
    return GetCString()[pos];
}

char CAXString::GetAtUnchecked(int32_t pos) const {
    if (pos < 0 || pos >= m_length) return 0;
    return GetCString()[pos];
}

// A position outside the text appends. Otherwise the text is cut at pos and put together again:
// "XY" at 2 in "abcd" gives "ab", then "abXY", then "abXYcd".
bool CAXString::Insert(const char* text, int32_t pos) {
    if (!text || !*text) return true;
    if (pos < 0 || pos >= m_length) return Append(text);
    // Build in a copy so that a text taken from this string stays intact.
    CAXString tail(GetCString() + pos, m_length - pos);
    CAXString inserted(text);
    if (!Reserve(static_cast<uint32_t>(m_length) + static_cast<uint32_t>(inserted.m_length) + 2))
        return false;
    SetLength(pos);
    return Append(inserted) && Append(tail);
}

// Start and count are clamped: 2 and 10 on "abcdef" replace "cdef". The result is built apart, so
// text may come from this string, and a null text just removes the range.
bool CAXString::ReplaceRange(int32_t start, int32_t count, const char* text) {
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (count < 0) count = 0;
    if (count > m_length - start) count = m_length - start;
    CAXString result(GetCString(), start);
    if (!result.Append(text) ||
        !result.AppendRaw(GetCString() + start + count, static_cast<uint32_t>(m_length - start - count)))
        return false;
    return AssignString(result);
}

// Replaces from the left, at most n times when n is above 0 and without limit otherwise. False
// means no match as well as a result that is too long or lacks memory, and the text is then
// unchanged.
bool CAXString::Replace(const char* search, const char* replacement, int32_t n) {
    if (!search || !*search || m_length <= 0) return false;
    if (!replacement) replacement = "";
    const uint32_t searchLen = static_cast<uint32_t>(std::strlen(search));
    const uint32_t replLen = static_cast<uint32_t>(std::strlen(replacement));
    const char* src = GetCString();
    const uint32_t len = static_cast<uint32_t>(m_length);

    // First pass: count the matches so that the result block has its exact size.
    uint64_t matches = 0;
    for (uint32_t at = 0;;) {
        const char* hit = FindBytes(src + at, len - at, search, searchLen);
        if (!hit) break;
        ++matches;
        // Going on behind the hit keeps matches apart: "aa" is found once in "aaa".
        at = static_cast<uint32_t>(hit - src) + searchLen;
        if (n > 0 && matches == static_cast<uint64_t>(n)) break;
    }
    if (matches == 0) return false;
    // Adding before subtracting keeps the unsigned sum from passing below zero. For "a-b-c" with
    // "-" replaced by " to " it is 5 + 2 * 4 - 2 * 1 = 11.
    uint64_t newLen = len + matches * replLen - matches * searchLen;
    if (newLen > kMaxLength) return false;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(newLen) + 2));
    if (!block) return false;
    uint8_t* out = block + 1;
    uint32_t at = 0;
    for (uint64_t done = 0; done < matches; ++done) {
        const char* hit = FindBytes(src + at, len - at, search, searchLen);
        uint32_t hitAt = static_cast<uint32_t>(hit - src);
        std::memcpy(out, src + at, hitAt - at);
        out += hitAt - at;
        std::memcpy(out, replacement, replLen);
        out += replLen;
        at = hitAt + searchLen;
    }
    std::memcpy(out, src + at, len - at);
    // Only now may the old block go, because src, and perhaps search or replacement, point into
    // it.
    Attach(block, static_cast<uint32_t>(newLen) + 2);
    SetLength(static_cast<int32_t>(newLen));
    return true;
}

// Works in place and tells whether anything matched. A newChar of 0 does not fill in zeros but
// ends the text at the first match.
bool CAXString::ReplaceChar(char oldChar, char newChar, bool ignoreCase) {
    if (m_length <= 0) return false;
    char* p = reinterpret_cast<char*>(m_block + 1);
    const int lowOld = std::tolower(static_cast<unsigned char>(oldChar));
    bool any = false;
    for (int32_t i = 0; i < m_length; ++i) {
        bool match = ignoreCase ? std::tolower(static_cast<unsigned char>(p[i])) == lowOld : p[i] == oldChar;
        if (!match) continue;
        any = true;
        if (newChar == 0) {
            SetLength(i);
            return true;
        }
        p[i] = newChar;
    }
    return any;
}

bool CAXString::Truncate(int32_t n) {
    if (n < 0 || m_length <= n) return false;
    SetLength(n);
    return true;
}

// Below 4 the limit is raised, so at least one character stands before the dots. "abcdefgh" with 6
// is cut to "abcdef" and its last three characters become dots: "abc...".
bool CAXString::Abbreviate(int32_t n) {
    if (n < 4) n = 4;
    if (m_length <= n) return false;
    SetLength(n);
    std::memcpy(m_block + 1 + n - 3, "...", 3);
    return true;
}

void CAXString::Trim() {
    TrimRight();
    TrimLeft();
}

void CAXString::TrimLeft() {
    if (m_length <= 0) return;
    const char* p = GetCString();
    int32_t skip = 0;
    while (skip < m_length && std::isspace(static_cast<unsigned char>(p[skip]))) ++skip;
    if (skip > 0) {
        std::memmove(m_block + 1, m_block + 1 + skip, static_cast<uint32_t>(m_length - skip));
        SetLength(m_length - skip);
    }
}

void CAXString::TrimRight() {
    if (m_length <= 0) return;
    const char* p = GetCString();
    int32_t len = m_length;
    while (len > 0 && std::isspace(static_cast<unsigned char>(p[len - 1]))) --len;
    if (len != m_length) SetLength(len);
}

void CAXString::MakeUpper() {
    if (m_length <= 0) return;
    char* p = reinterpret_cast<char*>(m_block + 1);
    for (int32_t i = 0; i < m_length; ++i)
        p[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
}

void CAXString::MakeLower() {
    if (m_length <= 0) return;
    LowerCopy(reinterpret_cast<char*>(m_block + 1), reinterpret_cast<char*>(m_block + 1),
              static_cast<uint32_t>(m_length));
}

// Makes every line end a CR LF pair: "a\nb" grows from 3 to 4 characters, and a pair already there
// stays one. When room for the result cannot be had at the start, the text stays as it was.
void CAXString::NormalizeLineEnds() {
    if (m_length <= 0) return;
    const char* p = GetCString();
    CAXString out;
    // Every character may become two.
    uint64_t room = static_cast<uint64_t>(m_length) * 2 + 2;
    if (room > kMaxLength) room = static_cast<uint64_t>(m_length) + 2;
    if (!out.Reserve(static_cast<uint32_t>(room))) return;
    for (int32_t i = 0; i < m_length; ++i) {
        if (p[i] == '\r') {
            out.AppendRaw("\r\n", 2);
            if (i + 1 < m_length && p[i + 1] == '\n') ++i;
        } else if (p[i] == '\n') {
            out.AppendRaw("\r\n", 2);
        } else {
            out.AppendRaw(p + i, 1);
        }
    }
    AssignString(out);
}

void CAXString::CRLFToCR() {
    if (m_length <= 0) return;
    char* p = reinterpret_cast<char*>(m_block + 1);
    int32_t w = 0;
    // w never runs ahead of r, so the text can shrink in place. "a\r\nb" becomes "a\rb"; an LF
    // without a CR before it is kept.
    for (int32_t r = 0; r < m_length; ++r) {
        p[w++] = p[r];
        if (p[r] == '\r' && r + 1 < m_length && p[r + 1] == '\n') ++r;
    }
    SetLength(w);
}

// Leaves the ampersand alone, so a second call changes nothing more.
void CAXString::EscapeMarkup() {
    Replace("<", "&lt;");
    Replace(">", "&gt;");
    Replace("\"", "&quot;");
}

bool CAXString::EscapeXmlQuotes(bool doubleQuotes, XmlBytes bytes) {
    if (m_length <= 0) return false;
    // Has to run before the quotes are replaced, or the ampersand of the new entity would itself
    // be escaped.
    EscapeXml(bytes);
    if (doubleQuotes)
        Replace("\"", "&quot;");
    else
        Replace("'", "&apos;");
    return true;
}

void CAXString::EscapeXml(XmlBytes bytes) {
    if (m_length <= 0) return;
    // One pass gives the same result as replacing "&", "<", ">", the control
    // characters and the bytes 128-255 one after the other over the whole text.
    const auto* p = reinterpret_cast<const unsigned char*>(GetCString());
    auto isDropped = [](unsigned char c) {
        // Tab (9), line feed (10) and carriage return (13) are kept.
        return (c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 25);
    };
    // Size the result once: "&amp;" 5, "&lt;"/"&gt;" 4, "&#NNN;" 6 and
    // "&#NNNN;" 7 for Windows-1252's characters above 255.
    uint64_t outLen = 0;
    for (int32_t i = 0; i < m_length; ++i) {
        unsigned char c = p[i];
        outLen += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : isDropped(c) ? 0 : c >= 128 ? 7 : 1;
    }
    if (outLen > kMaxLength) return;
    CAXString out;
    if (!out.Reserve(static_cast<uint32_t>(outLen) + 2)) return;
    char num[8];
    for (int32_t i = 0; i < m_length; ++i) {
        unsigned char c = p[i];
        if (c == '&') {
            out.AppendRaw("&amp;", 5);
        } else if (c == '<') {
            out.AppendRaw("&lt;", 4);
        } else if (c == '>') {
            out.AppendRaw("&gt;", 4);
        } else if (isDropped(c)) {
            continue;
        } else if (c >= 128) {
            // As Windows-1252 the byte 0x80 is the euro sign and gives 8364, four digits; in the
            // other mode it gives its own value, 128. num holds the longest form, 7 characters,
            // and the zero.
            const unsigned character = bytes == XmlBytes::kWindows1252
                                           ? static_cast<unsigned>(ax::platform::Windows1252Char(c))
                                           : static_cast<unsigned>(c);
            int n = std::snprintf(num, sizeof num, "&#%u;", character);
            out.AppendRaw(num, static_cast<uint32_t>(n));
        } else {
            out.AppendRaw(reinterpret_cast<const char*>(p + i), 1);
        }
    }
    AssignString(out);
}

// The caller owns the result and deletes it. A count of 0 or less takes everything from start on,
// a start equal to the length gives an empty string, and one beyond it gives null.
CAXString* CAXString::NewSubString(int32_t start, int32_t count) const {
    if (start < 0 || start > m_length) return nullptr;
    int32_t remaining = m_length - start;
    if (count <= 0 || count > remaining) count = remaining;
    auto* sub = new (std::nothrow) CAXString();
    if (!sub) return nullptr;
    if (count > 0 && !sub->Assign(GetCString() + start, count)) {
        delete sub;
        return nullptr;
    }
    return sub;
}

// Start and count are clamped rather than refused: 4 and 10 on "abcdef" give "ef". Unlike in
// NewSubString, a count of 0 gives an empty target unless toEnd is set.
void CAXString::Mid(CAXString& target, int32_t start, int32_t count, bool toEnd) const {
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    int32_t remaining = m_length - start;
    if (toEnd || count > remaining) count = remaining;
    if (count <= 0) {
        target.Assign(nullptr, 0);
        return;
    }
    if (&target == this) {
        CAXString copy(GetCString() + start, count);
        target.AssignString(copy);
        return;
    }
    target.Assign(GetCString() + start, count);
}

// The position handed out counts from the beginning of the string, not from start, and pos is
// untouched when nothing is found. A null pos is allowed.
bool CAXString::FindRaw(const char* text, uint32_t textLen, int32_t start, int32_t* pos,
                        bool ignoreCase) const {
    if (start < 0) start = 0;
    if (textLen == 0 || m_length <= 0 || textLen > static_cast<uint32_t>(m_length) || start >= m_length)
        return false;
    const char* hay = GetCString();
    const char* from = hay + start;
    const uint32_t fromLen = static_cast<uint32_t>(m_length - start);
    const char* hit;
    if (ignoreCase) {
        // Lower-cased copies of the searched part and of the text, in one block.
        char* low = static_cast<char*>(std::malloc(static_cast<size_t>(fromLen) + textLen));
        if (!low) return false;
        LowerCopy(low, from, fromLen);
        LowerCopy(low + fromLen, text, textLen);
        const char* found = FindBytes(low, fromLen, low + fromLen, textLen);
        // Lower-casing keeps every byte at its place, so the offset in the copy is valid in the
        // original.
        hit = found ? from + (found - low) : nullptr;
        std::free(low);
    } else {
        hit = FindBytes(from, fromLen, text, textLen);
    }
    if (!hit) return false;
    if (pos) *pos = static_cast<int32_t>(hit - hay);
    return true;
}

bool CAXString::Find(const char* text, int32_t* pos, bool ignoreCase) const {
    return FindFrom(text, 0, pos, ignoreCase);
}

bool CAXString::FindFrom(const char* text, int32_t start, int32_t* pos, bool ignoreCase) const {
    if (!text) return false;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(m_length)) return false;
    return FindRaw(text, static_cast<uint32_t>(n), start, pos, ignoreCase);
}

bool CAXString::FindString(const CAXString& other, int32_t* pos, bool ignoreCase) const {
    return FindStringFrom(other, 0, pos, ignoreCase);
}

bool CAXString::FindStringFrom(const CAXString& other, int32_t start, int32_t* pos, bool ignoreCase) const {
    if (other.m_length <= 0) return false;
    return FindRaw(other.GetCString(), static_cast<uint32_t>(other.m_length), start, pos, ignoreCase);
}

bool CAXString::ReverseFindChar(char ch, int32_t* pos) const {
    const char* p = GetCString();
    for (int32_t i = m_length - 1; i >= 0; --i) {
        if (p[i] == ch) {
            if (pos) *pos = i;
            return true;
        }
    }
    return false;
}

// Does no range check: at + other.m_length must not exceed m_length, which StartsWith and EndsWith
// make sure of first.
bool CAXString::MatchesAt(const CAXString& other, int32_t at, bool ignoreCase) const {
    const char* p = GetCString() + at;
    const char* q = other.GetCString();
    for (int32_t i = 0; i < other.m_length; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(q[i]);
        if (a != b && (!ignoreCase || std::tolower(a) != std::tolower(b))) return false;
    }
    return true;
}

bool CAXString::StartsWith(const CAXString& other, bool ignoreCase) const {
    // The first occurrence stands at 0 exactly when the string begins with it.
    return other.m_length > 0 && other.m_length <= m_length && MatchesAt(other, 0, ignoreCase);
}

// other must not be empty and must be shorter than this string; for "abcdef" and "ef" the
// comparison starts at 4.
bool CAXString::EndsWith(const CAXString& other, bool ignoreCase) const {
    return other.m_length > 0 && other.m_length < m_length &&
           MatchesAt(other, m_length - other.m_length, ignoreCase);
}

namespace {

// Only the sign of the result counts: strncasecmp may give other values than -1 and 1. It also
// stops at a zero byte, while memcmp covers all len bytes.
int32_t CompareSameLength(const char* a, const char* b, uint32_t len, bool ignoreCase) {
    if (len == 0) return 0;
    if (ignoreCase) return strncasecmp(a, b, len);
    int r = std::memcmp(a, b, len);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

// The length decides before the characters do, so "b" comes before "aa" and the order is not
// alphabetical. A null text comes before even an empty string.
int32_t CAXString::CompareText(const char* text, bool ignoreCase) const {
    if (!text) return 1;
    size_t otherLen = std::strlen(text);
    size_t len = static_cast<size_t>(m_length > 0 ? m_length : 0);
    if (len != otherLen) return len < otherLen ? -1 : 1;
    return CompareSameLength(GetCString(), text, static_cast<uint32_t>(len), ignoreCase);
}

int32_t CAXString::Compare(const CAXString* other, bool ignoreCase) const {
    if (!other) return 1;
    int32_t len = m_length > 0 ? m_length : 0;
    int32_t otherLen = other->m_length > 0 ? other->m_length : 0;
    if (len != otherLen) return len < otherLen ? -1 : 1;
    return CompareSameLength(GetCString(), other->GetCString(), static_cast<uint32_t>(len), ignoreCase);
}

int32_t CAXString::Compare(const CAXString& other, bool ignoreCase) const {
    return Compare(&other, ignoreCase);
}

int32_t CompareTextNoCase(const char* a, const char* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return strcasecmp(a, b);
}

// Compares token by token so that numbers go by value: "file2" comes before "file10" because 2 is
// less than 10 after four equal letters. A result of 0 does not mean identical texts, since case,
// spaces and leading zeros are ignored.
int32_t CompareNatural(const char* a, const char* b) {
    enum Kind { kEmpty, kLetter, kNumber, kMixed };
    // Spaces never count.
    auto strip = [](const char* s, CAXString& out) {
        if (!s) return;
        out.ClearWithCapacity(static_cast<int32_t>(std::min<size_t>(std::strlen(s), CAXString::kMaxLength)) +
                              1);
        for (; *s; ++s)
            if (*s != ' ') out.AppendChar(*s);
    };
    CAXString ca, cb;
    strip(a, ca);
    strip(b, cb);
    const char* pa = ca.GetCString();
    const char* pb = cb.GetCString();
    const int32_t la = ca.GetLength();
    const int32_t lb = cb.GetLength();
    int32_t ia = 0, ib = 0;

    // Cuts the next token: a letter token is one letter, a run of digits a
    // number token, anything else alphanumeric makes it mixed; a character
    // that is not alphanumeric is skipped and ends the token. A token keeps at
    // most 63 characters; the rest of a longer run still belongs to it.
    auto cut = [](const char* p, int32_t len, int32_t& i, char* token, Kind& kind) {
        int n = 0;
        kind = kEmpty;
        while (i < len) {
            unsigned char c = static_cast<unsigned char>(p[i]);
            if (std::isalpha(c)) {
                if (n == 0) {
                    token[n++] = static_cast<char>(c);
                    kind = kLetter;
                    ++i;
                }
                break;
            }
            if (std::isdigit(c)) {
                if (n < 63) token[n++] = static_cast<char>(c);
                if (kind == kEmpty) kind = kNumber;
                ++i;
                continue;
            }
            if (std::isalnum(c)) {
                if (n < 63) token[n++] = static_cast<char>(c);
                kind = kMixed;
                ++i;
                continue;
            }
            // A separator at the start of a token gives an empty token, so "a-1" is cut into a,
            // nothing and 1, and sorts before "a1"; right behind digits it merely ends the number.
            ++i;
            break;
        }
        token[n] = 0;
    };

    char ta[64], tb[64];
    // The side that has run out goes on giving empty tokens, which puts "ab" before "abc".
    while (ia < la || ib < lb) {
        Kind ka, kb;
        cut(pa, la, ia, ta, ka);
        cut(pb, lb, ib, tb, kb);
        Kind kind = ka == kb ? ka : kMixed;
        if (kind == kNumber) {
            long va = std::atol(ta);
            long vb = std::atol(tb);
            // Equal values go on to the next token, so "007" and "7" do not differ.
            if (va != vb) return va < vb ? -1 : 1;
            continue;
        }
        for (int k = 0;; ++k) {
            unsigned char ca2 = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ta[k])));
            unsigned char cb2 = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(tb[k])));
            if (ca2 != cb2) return ca2 < cb2 ? -1 : 1;
            if (ca2 == 0) break;
        }
    }
    return 0;
}

// Copied by length, so zero bytes inside the text are kept.
std::string StdString(const CAXString& text) {
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}
