// The text of a PDF file as pdftotext (poppler-utils) lays it out, for tests
// that print to a PDF and check what was printed. A font that draws "fi" or
// "fl" as one ligature glyph makes pdftotext give that glyph's character
// (U+FB00-U+FB06); those come back as their letters, so a test finds the words
// it printed whatever font the machine has. Empty when the tool or the file is
// missing. Header only; any thread.
#pragma once

#include <cstdio>
#include <string>

namespace ax::testing {

inline std::string PdfText(const std::string& pdf) {
    const std::string command = "pdftotext -q -layout '" + pdf + "' -";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[4096];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
        ::pclose(pipe);
    }
    // UTF-8 of U+FB00 .. U+FB06: EF AC 80 .. EF AC 86.
    static const char* const kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
        if (i + 2 < text.size() && byte(i) == 0xEF && byte(i + 1) == 0xAC && byte(i + 2) <= 0x86 &&
            byte(i + 2) >= 0x80) {
            plain += kLetters[byte(i + 2) - 0x80];
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace ax::testing
