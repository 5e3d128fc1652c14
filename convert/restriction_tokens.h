// The tokens of an old filter condition text, read one after another from
// the start. A FILTDISP restriction text (3.0e to 5.0) is one condition whose
// tokens each end at the next comma, which is consumed. A 2.0u "Restrict By"
// text is a sequence of entries, each ended by "&": a token ends at the next
// comma (consumed) or "&" (left for SkipEntry). Every read says whether the
// token was there (LastPresent tells the same of the last one read); at the
// end of the text a token is absent, except that a FILTDISP text reads as an
// empty one there. One thread at a time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/values/ax_datetime.h"

class COldRestrictionTokens {
public:
    enum class Layout { kOneCondition, kEntries };

    COldRestrictionTokens(const char* text, Layout layout)
        : m_text(text != nullptr ? text : ""), m_entries(layout == Layout::kEntries) {}

    // A decimal integer (blanks and a sign first; no digits read as 0); the
    // token's rest is passed over. Absent at the end of the text (0).
    int32_t Number() {
        if (AtEnd()) return Absent(0);
        const char* start = m_text.c_str() + m_pos;
        while (*start == ' ') ++start;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(start, &end, 10);
        SkipToken();
        return Present(end == start ? 0 : static_cast<int32_t>(value));
    }
    // A number whose low byte is not 0.
    bool Flag() { return (Number() & 0xFF) != 0; }
    double Float() {
        if (AtEnd()) return Absent(0.0);
        const char* start = m_text.c_str() + m_pos;
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        SkipToken();
        return Present(end == start ? 0.0 : value);
    }
    // The characters up to the token's end that is not escaped; a backslash
    // takes the next character literally (one at the very end is dropped).
    std::string Text() {
        std::string value;
        if (AtEnd()) {
            m_present = !m_entries;
            return value;
        }
        while (m_pos < m_text.size() && !IsTokenEnd(m_text[m_pos])) {
            if (m_text[m_pos] == '\\') {
                ++m_pos;
                if (m_pos < m_text.size()) value += m_text[m_pos++];
                continue;
            }
            value += m_text[m_pos++];
        }
        ConsumeComma();
        m_present = true;
        return value;
    }
    // The next 16 characters as a date stamp ("CCYYMMDDhh:mm:ss"; 16 blanks:
    // not set), then past its separator, never past the end of the text.
    // Absent at the end of the text; in entries also when the stamp is cut
    // short or malformed. withTime false keeps only the calendar day.
    CNVDate Date(bool withTime) {
        CNVDate date;
        if (AtEnd()) return Absent(date);
        const std::string stamp = m_text.substr(m_pos, 16);
        m_pos = std::min(m_text.size(), m_pos + 17);
        const bool parsed = date.ParseStamp(stamp.c_str(), withTime);
        if (m_entries && !parsed) return Absent(date);
        return Present(date);
    }
    // Past the "&" that ends the entry, or to the end of the text.
    void SkipEntry() {
        while (m_pos < m_text.size() && m_text[m_pos] != '&') ++m_pos;
        if (m_pos < m_text.size()) ++m_pos;
    }

    bool LastPresent() const { return m_present; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    bool IsTokenEnd(char c) const { return c == ',' || (m_entries && c == '&'); }
    void ConsumeComma() {
        if (m_pos < m_text.size() && m_text[m_pos] == ',') ++m_pos;
    }
    void SkipToken() {
        while (m_pos < m_text.size() && !IsTokenEnd(m_text[m_pos])) ++m_pos;
        ConsumeComma();
    }
    template <class T>
    T Absent(T value) {
        m_present = false;
        return value;
    }
    template <class T>
    T Present(T value) {
        m_present = true;
        return value;
    }

    std::string m_text;
    bool m_entries;
    size_t m_pos = 0;
    bool m_present = true;
};
