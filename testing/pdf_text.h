// The text of a PDF file as pdftotext (poppler-utils) lays it out, for tests
// that print to a PDF and check what was printed. A font that draws "fi" or
// "fl" as one ligature glyph makes pdftotext give that glyph's character
// (U+FB00-U+FB06); those come back as their letters, so a test finds the words
// it printed whatever font the machine has. Empty when the tool or the file is
// missing. Header only; any thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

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

// A word of a PDF page where pdftotext -bbox places it (points from the
// page's top left): its text (XML-escaped as pdftotext writes it) and box.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of every page, in pdftotext's reading order; empty when the tool
// or the file is missing. The runs of spaces between words, which the text
// above lays out in whole characters, show in these boxes as they were printed.
inline std::vector<PdfWord> PdfWords(const std::string& pdf) {
    const std::string command = "pdftotext -q -bbox '" + pdf + "' -";
    std::string html;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[4096];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) html.append(block, n);
        ::pclose(pipe);
    }
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5].str(), std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()),
                         std::atof((*it)[3].str().c_str()), std::atof((*it)[4].str().c_str())});
    return words;
}

}  // namespace ax::testing
