/*
 * These helpers change a string in place, append to a byte buffer, or build a copy of a text with
 * its absolute paths shortened. The path cutter goes through the text once, copying ordinary
 * characters and treating a word as a path only where a slash stands at its beginning.
 */
#include "server/runtime/server_text.h"

#include <string>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

bool EscapeXmlQuotes(CAXString& text, bool doubleQuotes) {
    if (text.GetLength() == 0) return true;
    // This must come before the quote replacement: the "&" of an inserted "&quot;" would otherwise
    // be escaped again, to "&amp;quot;".
    text.EscapeXml();
    if (doubleQuotes)
        text.Replace("\"", "&quot;");
    else
        text.Replace("'", "&apos;");
    return true;
}

void AppendRepeated(CAXBuffer& buffer, char character, uint32_t count) {
    const std::string run(count, character);
    buffer.AppendBytes(run.data(), count);
}

void AppendBufferText(CAXBuffer& buffer, const CAXBuffer* other) {
    if (other == nullptr || other->GetSize() == 0) return;
    buffer.AppendBytes(other->GetData(), other->GetSize());
}

std::string WithoutServerPaths(const std::string& text) {
    static const std::string kBefore = " \t\r\n[(\"'=";
    static const std::string kAfter = " \t\r\n])\"',;";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The slash in "a/b" starts nothing, because the character before it is not in kBefore.
        const bool starts = text[i] == '/' && (i == 0 || kBefore.find(text[i - 1]) != std::string::npos);
        if (!starts) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && kAfter.find(text[end]) == std::string::npos) ++end;
        std::string word = text.substr(i, end - i);
        while (word.size() > 1 && word.back() == '/') word.pop_back();
        const size_t last = word.find_last_of('/');
        // With no slash but the leading one the word stays whole, so "/help" is kept, while
        // "/srv/data/" has lost its closing slash above and becomes "data".
        out += last == 0 ? word : word.substr(last + 1);
        i = end;
    }
    return out;
}
