// Windows-1252, the code of every stored text, against Unicode: the
// character of each byte, the byte of each character the code page holds,
// and UTF-8 text brought into the code page. Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ax::platform {

// The character of a byte. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// number, so that every byte has a character and comes back as itself.
char32_t Windows1252Char(uint8_t byte);

// The byte of a character (the inverse of Windows1252Char); -1 when the code
// page cannot hold it.
int Windows1252Byte(char32_t character);

// Windows-1252 text as UTF-8 (every byte its character, as Windows1252Char).
std::string Windows1252ToUtf8(const std::string& text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// characters above U+10FFFF).
bool IsUtf8(const std::string& bytes);

// A character of a UTF-8 text that the code page cannot hold, or a broken
// sequence (bytes that are no UTF-8 character), with the offset in the
// converted text where a "?" stands for it.
struct UnheldCharacter {
    size_t offset = 0;
    char32_t character = 0;
    // The bytes of a broken sequence; empty for a character.
    std::string broken;
};

// UTF-8 bytes in Windows-1252. A character the code page cannot hold becomes
// "?", and so does each broken sequence (a byte that starts no character,
// with the continuation bytes that follow it, or a start byte whose
// sequence ends early, is overlong, a surrogate or beyond U+10FFFF); each is
// listed in unheld (when given), in order.
std::string Utf8ToWindows1252(const std::string& utf8, std::vector<UnheldCharacter>* unheld);

}  // namespace ax::platform
