// The text of a PDF file as pdftotext (poppler-utils) lays it out, for tests
// that print to a PDF and check what was printed. Empty when the tool or the
// file is missing. Header only; any thread.
#pragma once

#include <cstdio>
#include <string>

namespace ax::testing {

inline std::string PdfText(const std::string& pdf) {
    const std::string command = "pdftotext -layout '" + pdf + "' -";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[4096];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
        ::pclose(pipe);
    }
    return text;
}

}  // namespace ax::testing
