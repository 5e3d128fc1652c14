/*
 * Converts text between the code page and UTF-8 through Unicode code points: one 32-entry table
 * covers bytes 0x80 to 0x9F, and outside that range a byte equals its code point. DecodeUtf8 is
 * the single judge of what is well formed, so IsUtf8 and Utf8ToWindows1252 agree on every
 * sequence. Converting to UTF-8 cannot fail, while the way back puts "?" for what does not fit and
 * lists it for the caller.
 */
#include "platform/common/windows_1252.h"

namespace ax::platform {

namespace {

// 0x80..0x9F; 0 marks the bytes the code page leaves undefined.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character that starts at bytes[at] and its length in bytes; length 0
// for a malformed sequence.
char32_t DecodeUtf8(const std::string& bytes, size_t at, size_t& length) {
    // The cast matters where char is signed: 0xE2 would otherwise be negative and pass the test
    // for a one-byte character.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    length = 0;
    size_t count;
    char32_t c;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (at + count > bytes.size()) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82, then 0x20AC,
    // the euro sign.
    for (size_t i = 1; i < count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by sequence length, the least character that needs that many bytes. C0 80 decodes to
    // 0, below 0x80, and is refused as overlong.
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[count] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = count;
    return c;
}

}  // namespace

char32_t Windows1252Char(uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
    return byte;
}

int Windows1252Byte(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character < 0x100)) return static_cast<int>(character);
    // Of these numbers only the undefined bytes map to themselves: 0x81 gives 0x81, but 0x80 gives
    // -1 because that byte is the euro sign.
    if (character < 0xA0) return kHigh[character - 0x80] == 0 ? static_cast<int>(character) : -1;
    // Only characters from 0x100 up get here, so the table's 0 entries cannot match.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == character) return 0x80 + i;
    return -1;
}

std::string Windows1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        const char32_t c = Windows1252Char(static_cast<uint8_t>(byte));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough, since the largest character in the table is 0x2122.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsUtf8(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        size_t length = 0;
        DecodeUtf8(bytes, at, length);
        // The length tells failure, not the returned character: a zero byte is a valid character 0
        // of length 1.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string Utf8ToWindows1252(const std::string& utf8, std::vector<UnheldCharacter>* unheld) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 0;
        const char32_t c = DecodeUtf8(utf8, at, length);
        if (length == 0) {
            // A broken sequence: its first byte and the continuation bytes
            // after it (at most a character's length) are one "?".
            size_t end = at + 1;
            while (end < utf8.size() && end - at < 4 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80)
                ++end;
            // The offset is taken before the "?" is appended, so it is the index of that "?" in
            // the result.
            if (unheld != nullptr) unheld->push_back({out.size(), 0, utf8.substr(at, end - at)});
            out.push_back('?');
            at = end;
            continue;
        }
        at += length;
        // A control character of 0x80-0x9F is not text a user typed: the
        // code page's bytes of that number mean other characters.
        const int byte = c >= 0x80 && c < 0xA0 ? -1 : Windows1252Byte(c);
        if (byte < 0) {
            if (unheld != nullptr) unheld->push_back({out.size(), c, {}});
            out.push_back('?');
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

}  // namespace ax::platform
